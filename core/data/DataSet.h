#pragma once

#include "core/data/Field.h"
#include "core/data/LockOrder.h"
#include "platform/system/CriticalSection.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

class CSnapshot;

// Column numbers of the standard columns.
enum DataSetColumn
{
    COL_OPEN = 0,
    COL_HIGH,
    COL_LOW,
    COL_CLOSE,
    COL_VOLUME,
    COL_OPENINT,
};

enum DataSetState
{
    DATASET_NEW = 0,
    DATASET_REQUESTED = 1,
    DATASET_LOADED = 2,
    DATASET_FAILED = 3,
};

// Kind code of an instrument quoted by bid and ask only.
inline constexpr int KIND_BID_ASK = 11;

// The six standard columns of a run of bars, one value per bar each; a span may be shared
// by several columns.
struct BarColumns
{
    std::span<const double> open;
    std::span<const double> high;
    std::span<const double> low;
    std::span<const double> close;
    std::span<const double> volume;
    std::span<const double> openInterest;
};

// The quote prices the current-day bar is compared with (DBL_MIN when missing).
struct SnapshotPrices
{
    double last = DBL_MIN;
    double open = DBL_MIN;
    double high = DBL_MIN;
    double low = DBL_MIN;
};

// One symbol's bars for one interval: bar start times followed by projected future bar
// times, the price columns and the instrument properties.
//
// Times are int32 local seconds (wall clock, no zone offset; core/util/DateTime.h), -1
// for none. The time axis holds GetCount() bars in ascending order, then projected times
// of the bars to come, then unused slots holding -1; GetTimeAxisSize() counts all three.
// Values are doubles; DBL_MIN (NO_VALUE) marks a missing one.
//
// Locking: the feed threads fill the set while views and studies read it. The identity
// (symbol, interval, session flag, extra key, price side) is fixed at construction and
// DefaultBarCount reads nothing else; every other member, the properties and the bars
// alike, must be read and written only while the lock is held (Lock/Unlock; recursive). The
// columns handed out by GetFields and GetField live as long as the set, but their cells
// move when the set grows: read them under the lock too. Lock order: the set before its
// quote record; two or more sets held together are taken in ascending GetLockOrder() (through
// DataSetLocks), whichever thread holds them (core/data/LockOrder.h).
class CDataSet
{
public:
    CDataSet(std::string symbol, int interval, bool intradaySession, int extraKey, int priceSide);
    ~CDataSet();
    CDataSet(const CDataSet&) = delete;
    CDataSet& operator=(const CDataSet&) = delete;

    void Lock() const
    {
        if constexpr (lockorder::CHECKED)
            lockorder::Acquiring(this, lockorder::RANK_ENTRY, m_lockOrder, "a data set");
        m_lock.Lock();
    }
    void Unlock() const
    {
        m_lock.Unlock();
        if constexpr (lockorder::CHECKED)
            lockorder::Released(this);
    }
    // The set's place in the one order in which sets are locked together: sets made
    // earlier come first. Unique for the process's lifetime; needs no lock.
    std::uint64_t GetLockOrder() const { return m_lockOrder; }

    // Identity: needs no lock. interval: minutes when positive, else INTERVAL_DAILY,
    // INTERVAL_WEEKLY or INTERVAL_MONTHLY (core/data/Interval.h).
    const std::string& GetSymbol() const { return m_symbol; }
    int GetInterval() const { return m_interval; }
    bool IsIntradaySession() const { return m_intradaySession; }
    int GetExtraKey() const { return m_extraKey; }
    int GetPriceSide() const { return m_priceSide; }

    // Properties.
    const std::string& GetDisplayName() const { return m_displayName; }
    void SetDisplayName(std::string name) { m_displayName = std::move(name); }
    int GetSectorId() const { return m_sectorId; }
    const std::string& GetSectorName() const { return m_sectorName; }
    void SetSector(int id, std::string name);
    int GetGroupId() const { return m_groupId; }
    const std::string& GetGroupName() const { return m_groupName; }
    void SetGroup(int id, std::string name);
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    int GetDecimals() const { return m_decimals; }
    void SetDecimals(int decimals) { m_decimals = decimals; }
    double GetMultiplier() const { return m_multiplier; }
    void SetMultiplier(double multiplier) { m_multiplier = multiplier; }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    CSnapshot* GetQuote() const { return m_quote; }
    void SetQuote(CSnapshot* quote) { m_quote = quote; }
    // Seconds of the local day; start after end for a session through midnight.
    int GetSessionStart() const { return m_sessionStart; }
    int GetSessionEnd() const { return m_sessionEnd; }
    void SetSession(int start, int end);

    // Bars.
    int GetCount() const { return m_count; }
    int GetAllocatedBars() const { return m_allocatedBars; }
    int GetTimeAxisSize() const { return static_cast<int>(m_times.size()); }
    // Bar times followed by the projected future slots (-1 where none is set yet).
    std::span<const std::int32_t> GetTimeAxis() const { return m_times; }
    const FieldVector& GetFields() const { return m_fields; }
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    // Null for a column the set does not have.
    CField* GetField(int column) const;
    // DBL_MIN for a column the set does not have, for i outside 0 .. the column's count - 1,
    // and for a missing value.
    double GetValue(int column, int i) const;
    // -1 for i outside the time axis; from GetCount() on, a projected time or -1.
    std::int32_t GetTime(int i) const;
    // The last slot of the whole axis, projected ones included, whose time is at or before
    // t: may be GetCount() or beyond. -1 when no time is at or before t.
    int FindIndex(std::int32_t t) const;
    // The slot whose time is exactly t; -1 when none (always for t = -1).
    int FindIndexExact(std::int32_t t) const;
    // The last slot whose time falls on t's day; -1 when none.
    int FindIndexSameDay(std::int32_t t) const;
    // The column's value at the last bar at or before t. False, with `value` untouched,
    // without such a column, without bars, or for t before the first or after the last bar.
    bool GetValueAtTime(int column, std::int32_t t, double& value) const;

    // Titles.
    std::string GetTitle() const;
    std::string GetShortTitle() const;

    int DefaultBarCount() const;
    int EstimateBarCount(int otherInterval) const;

    // Session tests: s is a time of day in seconds, t a full time.
    bool InSession(int s) const;
    bool AfterSessionStart(int s) const;
    bool IsBeforeSession(std::int32_t t) const;

    // Building bars (callers hold the lock). SetBar aligns daily, weekly and monthly times
    // to their bar and stores minute times as given; AppendBar aligns every time.
    void AddStandardFields();
    void Resize(int n);
    void InsertFront(int n);
    void SetBar(int index, std::int32_t time, double open, double high, double low, double close,
                double volume, double openInterest, bool grow);
    void SetBarValues(int i, double open, double high, double low, double close, double volume);
    // True when a new last bar was added (a missing open, high or low takes the close).
    // False when no bar was added: the time does not align to a bar (nothing changes), or
    // its bar is not after the last one, in which case an existing bar at that time is
    // updated in place and any other is dropped.
    bool AppendBar(std::int32_t time, double open, double high, double low, double close, double volume,
                   double openInterest);
    // Drops the bars from index n on, when a rewrite leaves fewer bars than before.
    void TruncateBars(int n);
    // Rewrites the set as exactly times.size() bars in one pass: what SetBar for each bar in
    // turn (no growth), then TruncateBars and FillProjectedTimes at the new count would leave.
    // Every column span holds one value per time.
    void ReplaceBars(std::span<const std::int32_t> times, const BarColumns& columns);
    bool SnapshotDiffers(const SnapshotPrices& quote) const;
    std::int32_t AlignTime(std::int32_t t) const;
    void FillProjectedTimes(int start);

private:
    bool IsMinutes() const { return m_interval > 0; }
    std::int32_t NextProjectedTime(std::int32_t t) const;
    int FirstUnusedTailSlot() const;
    std::string PriceSideSuffix() const;
    void WriteBar(int index, double open, double high, double low, double close, double volume,
                  double openInterest);

    std::string m_symbol;
    int m_interval;
    bool m_intradaySession;
    int m_extraKey;
    int m_priceSide;
    std::string m_displayName;
    int m_sectorId = -1;
    std::string m_sectorName = "Sector";
    int m_groupId = -1;
    std::string m_groupName = "Group";
    int m_kind = 0;
    int m_decimals = 2;
    double m_multiplier = 1.0;
    int m_count = 0;
    int m_allocatedBars = 0;
    std::vector<std::int32_t> m_times;
    FieldVector m_fields;
    CSnapshot* m_quote = nullptr; // attached and released by the feed's registry
    int m_sessionStart;
    int m_sessionEnd;
    mutable CCriticalSection m_lock;
    int m_state = DATASET_NEW;
    const std::uint64_t m_lockOrder;
};

// Holds a data set's lock for a scope; a null set holds nothing. A feed thread may grow the
// set at any time, so a reader on another thread keeps this for as long as it reads. Never
// call into the feed while holding it: the feed takes its registry before a set.
class DataSetLock
{
public:
    explicit DataSetLock(const CDataSet* set) : m_set(set)
    {
        if (m_set != nullptr)
            m_set->Lock();
    }
    ~DataSetLock()
    {
        if (m_set != nullptr)
            m_set->Unlock();
    }
    DataSetLock(const DataSetLock&) = delete;
    DataSetLock& operator=(const DataSetLock&) = delete;

private:
    const CDataSet* m_set;
};

// Holds the locks of several sets for a scope, taken in ascending lock order whatever the
// order given (a set listed twice, or null, is taken once or not at all), released in
// reverse. Any code that holds two sets at once goes through this, so two threads holding
// overlapping sets never wait on each other in a circle. The same rule as for one set holds:
// never call into the feed while holding it.
class DataSetLocks
{
public:
    DataSetLocks(std::initializer_list<const CDataSet*> sets);
    explicit DataSetLocks(std::vector<const CDataSet*> sets);
    ~DataSetLocks();
    DataSetLocks(const DataSetLocks&) = delete;
    DataSetLocks& operator=(const DataSetLocks&) = delete;

private:
    void LockAll();
    std::vector<const CDataSet*> m_sets;
};

// A set's bar count read under its lock; 0 for a null set. For a reader that needs nothing
// else of the set at that point.
inline int LockedBarCount(const CDataSet* set)
{
    DataSetLock lock(set);
    return set != nullptr ? set->GetCount() : 0;
}
