#pragma once

#include "core/data/FeedCallback.h"
#include "core/data/LockOrder.h"
#include "core/util/BitArray.h"
#include "platform/system/CriticalSection.h"

#include <array>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Field ids of a quote. Tables and windows bind cells to quote fields by these ids.
enum SSX_FIELDS
{
    SSX_SYMBOL = 0,
    SSX_NAME = 1,
    SSX_OPEN = 2,
    SSX_HIGH = 3,
    SSX_LOW = 4,
    SSX_LAST = 5,
    SSX_LAST_SIZE = 6,
    SSX_VOLUME = 7,
    SSX_TIME = 8,
    SSX_NET_CHANGE = 9,
    SSX_BID = 10,
    SSX_BID_SIZE = 11,
    SSX_ASK = 12,
    SSX_ASK_SIZE = 13,
    SSX_PREV_CLOSE = 14,
    SSX_OPEN_INTEREST = 16,
    SSX_PERCENT_CHANGE = 23,
    SSX_TRADE = 25, // changed bit only: a trade print arrived in this update
    SSX_LAST_ID = 40,
};
inline constexpr int SSX_FIELD_COUNT = SSX_LAST_ID + 1;

// Codes sent to quote handles.
enum CSN_type
{
    CSN_LOADED = 1,
    CSN_FAILED = 2,
    CSN_UPDATED = 3,
};

enum SnapshotState
{
    SNAPSHOT_NEW = 0,
    SNAPSHOT_REQUESTED = 1,
    SNAPSHOT_LOADED = 2,
    SNAPSHOT_FAILED = 3,
    SNAPSHOT_WAITING_TIME = 4, // first update had no valid trade time
};

enum SnapshotMode
{
    SNAPSHOT_MODE_SNAPSHOT = 1, // told only that the quote loaded
    SNAPSHOT_MODE_STREAMING = 2,
    SNAPSHOT_MODE_ALT = 3, // served through the feed's own request
};

class CSnapshot;
class CSnapshotCache;
class CCompoundSnapshotCache;
class IQuoteCacheOwner;

using SnapshotCallback = void (*)(CSN_type code, CSnapshot* handle, FeedUserWord user);

// The quote data of one symbol. Writers store into the slots through
// CSnapshotCache::UpdateField / UpdateFieldWithTick (or directly, setting the changed bit)
// while they hold the record's lock.
struct CSnapshotData
{
    CSnapshotData();

    CBitArray changed; // one bit per field id, cleared at the start of every update
    std::string symbol;
    std::atomic<int> decimals{2}; // also read by the display formats without the record's lock
    double multiplier = 1.0;
    int kind = 0; // 11: quoted by bid and ask only
    std::string name;

    double open = DBL_MIN;
    double high = DBL_MIN;
    double low = DBL_MIN;
    double last = DBL_MIN;
    double lastSize = DBL_MIN;
    double volume = DBL_MIN;
    double openInterest = DBL_MIN;
    std::int32_t time = -1;
    double bid = DBL_MIN;
    double bidSize = DBL_MIN;
    double ask = DBL_MIN;
    double askSize = DBL_MIN;
    double netChange = DBL_MIN;
    double prevClose = DBL_MIN;
    double percentChange = DBL_MIN;

    int sessionStart = -1;
    int sessionEnd = -1;

    // '+' last change upwards, '-' downwards, 0 none yet.
    char tickLast = 0;
    char tickLastSize = 0;
    char tickBid = 0;
    char tickBidSize = 0;
    char tickAsk = 0;
    char tickAskSize = 0;
    char tickNetChange = 0;

    std::atomic<int> state{SNAPSHOT_NEW};
};

// A view's handle on a quote record. Reads are bracketed by Lock and Unlock so that the
// fields read together come from one update.
class CSnapshot
{
public:
    explicit CSnapshot(CSnapshotCache* owner);
    CSnapshot(const CSnapshot&) = delete;
    CSnapshot& operator=(const CSnapshot&) = delete;

    void Lock() const;
    void Unlock() const;

    bool GetValue(int id, double& out) const;
    bool GetInt(int id, int& out) const;
    bool GetText(int id, char* buffer, int size) const;
    bool GetText(int id, std::string& out) const;
    char GetTickFlag(int id) const;
    bool HasField(int id) const;
    int GetState() const;
    std::string GetSymbol() const;
    double GetLastPrice() const;
    double GetLastSize() const;
    bool IsCompound() const;

    // Highlight windows: deadlines in milliseconds of the tick count, 0 = not watched.
    bool WatchFields(const int* ids, int count, std::uint64_t deadline);
    bool IsWatching(int id) const;
    bool ExpireWatches(std::uint64_t now);

    void Notify(CSN_type code);

    CSnapshotCache* GetOwner() const { return m_owner; }
    int GetMode() const;
    void SetMode(int mode);
    void SetCallback(SnapshotCallback callback, FeedUserWord user);
    SnapshotCallback GetCallback() const;
    FeedUserWord GetUser() const;

private:
    CSnapshotCache* m_owner;
    std::map<int, std::uint64_t> m_watches;
    int m_mode = 0;
    SnapshotCallback m_callback = nullptr;
    FeedUserWord m_user = 0;
};

// One symbol's quote record, owned by the feed's quote-cache map. Its lock is recursive, so
// callbacks running under it may read the quote. Lock order: after the data set the record
// belongs to; two or more records held together are taken in ascending GetLockOrder()
// (through QuoteRecordLocks), whichever thread holds them (core/data/LockOrder.h).
class CSnapshotCache : public CSnapshotData
{
public:
    explicit CSnapshotCache(std::string symbolText, IQuoteCacheOwner* feed = nullptr);
    virtual ~CSnapshotCache();
    CSnapshotCache(const CSnapshotCache&) = delete;
    CSnapshotCache& operator=(const CSnapshotCache&) = delete;

    virtual CCompoundSnapshotCache* GetCompoundView() { return nullptr; }
    virtual CCompoundSnapshotCache* GetCompoundSource() { return nullptr; }
    virtual std::string GetDisplaySymbol() const { return symbol; }

    void Lock() const { m_lock.Lock(); }
    void Unlock() const { m_lock.Unlock(); }
    lockorder::OrderedLock& GetLock() const { return m_lock; }
    // The record's place in the one order in which records are locked together: records made
    // earlier come first. Unique for the process's lifetime; needs no lock.
    std::uint64_t GetLockOrder() const { return m_lock.GetOrder(); }

    // Handles, kept in creation order; the record deletes those still listed.
    CSnapshot* AddHandle();
    void RemoveHandle(CSnapshot* handle);
    int GetHandleCount() const;

    // Notifications, each to every handle in creation order, with the record locked.
    void SetLoaded();
    bool SetFailed();
    void NotifyUpdated();
    // Tells a handle that just subscribed what it missed: code 1 with every field marked
    // changed for the call when loaded, code 2 when failed, nothing while waiting.
    void NotifyNewHandle(CSnapshot* handle);

    // The writer's frame around one update (record locked): BeginUpdate clears the changed
    // set; EndUpdate notifies when anything changed, loading the record on its first update
    // unless that update had no valid trade time.
    void BeginUpdate();
    void EndUpdate(bool tradeTimeValid);
    bool AnyChanged() const;

    bool UpdateField(double value, double& slot, int id);
    bool UpdateFieldWithTick(double value, double& slot, char& tick, int id);

    bool GetValue(int id, double& out) const;
    bool GetInt(int id, int& out) const;
    bool GetText(int id, std::string& out) const;
    // Copies at most size - 1 bytes and always ends the text with a zero.
    bool GetText(int id, char* buffer, int size) const;
    char GetTickFlag(int id) const;
    bool HasField(int id) const;
    int GetState() const { return state.load(); }

    int GetDecimals() const { return decimals.load(std::memory_order_relaxed); }
    void SetDecimals(int value) { decimals.store(value, std::memory_order_relaxed); }

    // Modes of the handles: 1 snapshot, 2 streaming, 3 the feed's own request.
    void AddModeCount(int mode);
    void RemoveModeCount(int mode);
    int GetModeCount(int mode) const;
    int GetEffectiveMode() const;
    int GetSubscribedMode() const;
    void SetSubscribedMode(int mode);

    // The feed's outstanding handles; returns the new count.
    int AddReference() { return ++m_references; }
    int ReleaseReference() { return --m_references; }
    int GetReferenceCount() const { return m_references.load(); }

    // Compound records computed from this one (kept by the feed, record locked).
    bool AddDependent(CCompoundSnapshotCache* dependent);
    bool RemoveDependent(CCompoundSnapshotCache* dependent);
    std::vector<CCompoundSnapshotCache*> GetDependents() const;
    // Record locked: whether any compound record is computed from this one.
    bool HasDependents() const { return !m_dependents.empty(); }

    IQuoteCacheOwner* GetFeed() const { return m_feed; }

private:
    void NotifyAll(CSN_type code);

    std::vector<CSnapshot*> m_handles;
    std::atomic<std::int32_t> m_references{0};
    std::set<CCompoundSnapshotCache*> m_dependents;
    mutable lockorder::OrderedLock m_lock;
    std::array<int, 3> m_modeCounts{};
    int m_subscribedMode = 0;
    IQuoteCacheOwner* m_feed;
};

// Holds several quote records for a scope, taken in ascending GetLockOrder() whatever order
// they are given in; null entries and repeats are skipped. Let go in the reverse order.
class QuoteRecordLocks
{
public:
    explicit QuoteRecordLocks(std::vector<const CSnapshotCache*> records);
    ~QuoteRecordLocks();
    QuoteRecordLocks(const QuoteRecordLocks&) = delete;
    QuoteRecordLocks& operator=(const QuoteRecordLocks&) = delete;

private:
    std::vector<const CSnapshotCache*> m_records;
};

// What the quote records need of the feed that owns them. The feed implements it; the
// defaults are those of a feed without a market connection.
class IQuoteCacheOwner
{
public:
    virtual ~IQuoteCacheOwner() = default;
    // Decimals of a new record.
    virtual int GetDecimals(const std::string& symbol) { return 2; }
    // A record reached the loaded state (called once per told handle).
    virtual void OnSymbolLoaded(const std::string& symbol) {}
    // The record of a compound "=" symbol; null makes a plain record.
    virtual std::unique_ptr<CSnapshotCache> CreateCompoundCache(const std::string& symbol) { return nullptr; }
};
