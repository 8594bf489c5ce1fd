#pragma once

#include "core/data/CompoundWorkQueue.h"
#include "core/data/DataSetRegistry.h"
#include "core/data/LockOrder.h"
#include "core/data/OptionList.h"
#include "core/data/QuoteCacheMap.h"
#include "core/data/SnapshotCache.h"
#include "core/data/SymbolHistory.h"
#include "core/data/TimeSales.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/TaskGroup.h"

#include <atomic>
#include <boost/signals2/connection.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class OptionSpread;
class CSymbolHeaderCache;
struct SymbolHeaderResponse;
class CCompoundDataSetHeader;

// A pair of counts for the connection window: (first, second) as each getter says.
using FeedCounts = std::pair<int, int>;

struct ServerTime
{
    bool valid = false;
    std::int32_t time = -1;
};

enum InterestRateTerm
{
    RATE_ONE_MONTH = 0,
    RATE_TWELVE_MONTHS = 1,
    RATE_THREE_MONTHS = 2,
    RATE_SIX_MONTHS = 3,
};

// Status code for a symbol refused because the data limit is reached.
inline constexpr int FEED_STATUS_DATA_LIMIT = 11;
// A symbol that every request fails at once.
inline constexpr const char* BAD_SYMBOL = "BADSYMBOL";

// The market-data source and owner of all shared market data: data sets, option lists,
// quote records and time and sales, each kept while references remain. A derived feed
// supplies the connection to the market through the virtual operations.
//
// Lock order (core/data/LockOrder.h): the registry lock, then the quote-cache map's lock,
// then an entry's own lock, then a quote record's, then a time and sales entry's. Subscribers of an entry
// already loaded or failed are called inside the subscribe call with those locks held; callbacks never call
// subscribe or unsubscribe operations.
class IDataFeed : public IQuoteCacheOwner
{
public:
    using StatusCallback = std::function<void(int code, const char* text)>;

    IDataFeed();
    IDataFeed(const IDataFeed&) = delete;
    IDataFeed& operator=(const IDataFeed&) = delete;

    // Virtual operations, in slot order.
    ~IDataFeed() override;
    virtual int Connect() = 0;
    virtual void ApplyDefaultRates();
    virtual void StopAll() = 0;
    virtual void OnExit() {}
    virtual ServerTime GetServerTime();
    virtual CDataSet* GetDataSet(const std::string& symbol, int interval, bool intradaySession,
                                 int requestedBars, int extraKey, int priceSide);
    virtual void SubscribeDataSet(CDataSet* set, DataSetCallback callback, FeedUserWord user);
    virtual void UnsubscribeDataSet(CDataSet* set, DataSetCallback callback, FeedUserWord user);
    virtual COptionList* GetOptionList(const std::string& symbol);
    virtual void SubscribeOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user);
    virtual int UnsubscribeOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user);
    virtual void SpareA(std::uintptr_t, std::uintptr_t, std::uintptr_t) {}
    virtual void SendSpreadToTicket(const OptionSpread& legs, const std::string& symbol) {}
    virtual void SendOptionOrderToTicket(const std::string& symbol, double price, int orderFields) {}
    virtual void SendStockOrderToTicket(const std::string& symbol, int side, int type, double price,
                                        double secondPrice)
    {
    }
    virtual CSnapshot* GetSnapshot(const std::string& symbol, int mode);
    virtual void SubscribeSnapshot(CSnapshot* handle, SnapshotCallback callback, FeedUserWord user);
    virtual void ReleaseSnapshot(CSnapshot* handle);
    virtual void UnsubscribeSnapshot(CSnapshot* handle, SnapshotCallback callback, FeedUserWord user);
    virtual void SpareB(std::uintptr_t, std::uintptr_t) {}
    virtual CTimeSales* GetTimeSales(const TimeSalesKey& key);
    virtual void SubscribeTimeSales(CTimeSales* entry, int mode, TimeSalesNotify callback, FeedUserWord user);
    virtual void UnsubscribeTimeSales(CTimeSales* entry, TimeSalesNotify callback, FeedUserWord user);
    virtual int SpareC() { return 0; }
    virtual int SpareD() { return 0; }
    int GetDecimals(const std::string& symbol) override { return 2; }
    virtual int GetDisplayDecimals(const std::string& symbol) { return 2; }
    virtual bool IsBrokerSymbol(const std::string& symbol) { return false; }
    virtual void GetSymbolKey(std::string& key, const std::string& symbol) { key = symbol; }
    virtual bool ParseOptionSymbol(const std::string& symbol, std::string& root, double& strike,
                                   std::int32_t& expiry, bool& isCall) = 0;
    virtual bool SpareE(const std::string&) { return false; }
    virtual void SetFeedFlag() { m_feedFlag = true; }
    virtual void ClearFeedFlag() { m_feedFlag = false; }
    virtual void MarkTimeSalesLoaded(CTimeSales* entry) = 0;
    virtual void SpareF() = 0;
    virtual void SpareG(std::uintptr_t, std::uintptr_t) = 0;
    virtual void SpareH() = 0;
    virtual void MakeOptionListKey(std::string& key, const std::string& symbol) { key = symbol; }
    virtual void RequestOptionList(COptionList* list) = 0;
    virtual void CancelOptionList(COptionList* list) {}
    virtual void RequestHistory(CDataSetHeader* entry) = 0;
    virtual void StopBarStreaming(const std::string& symbol, std::uint16_t requestId) {}
    virtual void AfterBarStreamStopped(const std::string& symbol, std::uint16_t requestId) {}
    virtual bool IsConnected() { return true; }
    virtual void SubscribeQuote(const std::string& symbol) = 0;
    virtual bool RequestAltQuote(const std::string& symbol) = 0;
    virtual bool MayRequestQuote(const std::string& symbol) = 0;
    virtual bool IsRefusedSymbol(const std::string& symbol) { return false; }
    virtual void UnsubscribeQuote(CSnapshotCache* entry) = 0;
    virtual void ReleaseAltQuote(const std::string& symbol) = 0;

    // "O:%s %02d%c%02.2fD%d": root, year mod 100, month letter (A.. calls, M.. puts), strike, day.
    static void MakeOptionKey(std::string& key, const std::string& root, double strike, std::int32_t expiry,
                              bool isCall);

    // Whether the entry is still one of the feed's live time-and-sales entries (by identity).
    bool HoldsTimeSales(const CTimeSales* entry) const;

    // Counts for the connection window.
    FeedCounts GetQuoteCounts() const;      // (loaded, not new)
    FeedCounts GetDataSetCounts() const;    // (loaded, all)
    FeedCounts GetOptionListCounts() const; // (loaded, all)

    // Compound quotes computed from a member's quote.
    void AddCompoundDependent(CSnapshotCache* member, CCompoundSnapshotCache* compound);
    void RemoveCompoundDependent(CSnapshotCache* member, CCompoundSnapshotCache* compound);
    // Called by a quote writer for each dependent of a member it wrote, after releasing the
    // member: recomputes the compound (registry, map, then the compound's and its members'
    // records in their one order).
    void NotifyCompoundDependent(CCompoundSnapshotCache* compound, CSnapshotCache* member);
    // Asked for from member callbacks, which hold a member's lock and so must not take the
    // compound's: the work runs later on the feed's compound thread, in lock order.
    void QueueCompoundCombine(CCompoundDataSetHeader* entry);
    void QueueCompoundQuoteCheck(CCompoundSnapshotCache* entry);
    std::unique_ptr<CSnapshotCache> CreateCompoundCache(const std::string& symbol) override;

    // Volatility headers of the option views: connects a window's slot to the symbol's
    // reply (a cached reply arrives at once, on the calling thread; a fresh one on the data
    // service's task thread). The window keeps the connection and disconnects on close.
    boost::signals2::connection ConnectSymbolSignal(const std::string& symbol,
                                                    std::function<void(const SymbolHeaderResponse&)> slot);
    // Drops the headers nobody listens to and asks again for those older than five minutes.
    void PurgeSymbolSignals();

    // Set by the application before start-up; called without any feed lock held.
    void SetStatusCallback(StatusCallback callback);
    double GetInterestRate(InterestRateTerm term) const;
    void SetInterestRate(InterestRateTerm term, double percent);
    bool GetFeedFlag() const { return m_feedFlag; }
    // Whether views offer to fill the trade ticket: set when the feed is
    // built, since every feed of this program can take orders.
    bool AllowsTrading() const { return m_tradingFlag != 0; }
    void SetTradingFlag(bool on) { m_tradingFlag = on ? 1 : 0; }

    // For derived feeds: runs the writer with the registry lock held when the entry that
    // issued the ticket is still registered and the ticket is its latest request; false
    // otherwise (the reply is stale or the entry is gone).
    bool WithHistoryEntry(const HistoryRequestTicket& ticket,
                          const std::function<void(CDataSetHeader&)>& writer);
    // The same for a registered option list.
    bool WithOptionList(COptionList* list, const std::function<void(COptionList&)>& writer);

protected:
    CCriticalSection& GetRegistryLock() const { return m_registryLock; }
    // Holds the registry lock for a scope, checked against the locks this thread holds
    // (core/data/LockOrder.h).
    class RegistryGuard
    {
    public:
        explicit RegistryGuard(const IDataFeed& feed) : m_lock(feed.m_registryLock)
        {
            if constexpr (lockorder::CHECKED)
                lockorder::Acquiring(&m_lock, lockorder::RANK_REGISTRY, 0, "the feed's registry");
            m_lock.Lock();
        }
        ~RegistryGuard()
        {
            m_lock.Unlock();
            if constexpr (lockorder::CHECKED)
                lockorder::Released(&m_lock);
        }
        RegistryGuard(const RegistryGuard&) = delete;
        RegistryGuard& operator=(const RegistryGuard&) = delete;

    private:
        CCriticalSection& m_lock;
    };
    QuoteCacheMap& GetQuoteCacheMap() { return m_quotes; }
    DataSetRegistry& GetDataSetRegistry() { return m_dataSets; }
    COptionListRegistry& GetOptionListRegistry() { return m_optionLists; }
    CTaskGroup& GetTasks() { return m_tasks; }
    SymbolHistory* GetSymbolHistory() const { return m_symbolHistory.get(); }
    void ReportStatus(int code, const char* text);
    // Brings the broker subscription in line with the modes of the record's handles.
    void ModeChanged(const std::string& symbol, CSnapshotCache* entry);
    // Until no queued compound work is left (for feeds that wait for quiet, and tests).
    void WaitCompoundWork();

private:
    bool IsRegisteredTimeSales(const CTimeSales* entry) const;
    void FreeDataSetEntry(std::unique_ptr<CDataSetHeader> entry);
    void RunCompoundCombine(const CDataSet* set, std::uint64_t serial);
    void RunCompoundQuoteCheck(const CSnapshotCache* entry, std::uint64_t serial);

    CTaskGroup m_tasks;
    CompoundWorkQueue m_compoundWork;
    COptionListRegistry m_optionLists;
    QuoteCacheMap m_quotes{this};
    DataSetRegistry m_dataSets;
    std::vector<CTimeSales*> m_timeSales; // owned
    std::unique_ptr<SymbolHistory> m_symbolHistory;
    std::unique_ptr<CSymbolHeaderCache> m_symbolHeaders;
    std::uint16_t m_requestCounter = 0;
    mutable CCriticalSection m_registryLock;
    StatusCallback m_status;
    mutable lockorder::OrderedLock m_statusLock{lockorder::RANK_LEAF, 0, "the feed's status"};
    std::atomic<double> m_rates[4] = {0.0, 0.0, 0.0, 0.0};
    std::atomic<bool> m_feedFlag{false};
    std::atomic<std::int32_t> m_tradingFlag{1};
};

// The process-wide feed that views and subscription sets use; null until one is set.
IDataFeed* GetDataFeed();
void SetDataFeed(IDataFeed* feed);
