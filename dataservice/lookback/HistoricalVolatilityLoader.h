#pragma once
// A symbol's historical volatilities (5, 20, 45, 60, 90 and 180 days) and its
// call and put implied volatilities, in percent, for the symbol headers of the
// option views, from the data service ("/data/spreadsymbolheader"). When the
// service has no historical volatility at all, the six are computed from the
// symbol's daily bars of the feed. Loads run as chores of a process-wide task
// collection (RequestRunner); the owner keeps a disarm handle, after whose
// release no function of the loader is called.

#include "core/data/DataSetHeader.h"
#include "core/data/LockOrder.h"
#include "core/data/SymbolHeaderCache.h"
#include "dataservice/PassThroughRequests.h"
#include "platform/base/Types.h"
#include "platform/system/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

class CDataSet;
class DataServiceClient;
class IDataFeed;

struct SymbolHeaderRequest
{
    std::string symbol;
    std::int32_t asOfDate = -1; // yyyymmdd, or -1 for the current values
    std::string sessionToken;   // of the login when the owner built it; not sent

    bool operator==(const SymbolHeaderRequest& other) const
    {
        return symbol == other.symbol && asOfDate == other.asOfDate && sessionToken == other.sessionToken;
    }
};

// The volatility record of a symbol header. Volatilities in percent; a value
// the service did not give is DBL_MIN (the missing value); a new record has
// empty texts, the date -1 and zeros.
struct SymbolHeaderResponse
{
    std::string statusText;
    std::string secondText;
    std::string thirdText;
    std::string fourthText;
    std::string fifthText;
    std::string symbol;
    std::int32_t date = -1; // local seconds of the day a computed record was made
    double hv5 = 0.0;
    double hv20 = 0.0;
    double hv45 = 0.0;
    double hv60 = 0.0;
    double hv90 = 0.0;
    double hv180 = 0.0;
    double civCall = 0.0;
    double civPut = 0.0;

    // Holders skip an update that is equal under this order, so only what the
    // record says about the symbol counts: the symbol, the date, the fifth text
    // and the volatilities. The loader's first four status texts do not.
    bool operator<(const SymbolHeaderResponse& other) const
    {
        return std::tie(symbol, date, fifthText, hv5, hv20, hv45, hv60, hv90, hv180, civCall, civPut) <
               std::tie(other.symbol, other.date, other.fifthText, other.hv5, other.hv20, other.hv45,
                        other.hv60, other.hv90, other.hv180, other.civCall, other.civPut);
    }
};
using SymbolVolatilityInfo = SymbolHeaderResponse;

// The six historical volatilities of the closes of a daily data set (the
// caller holds its lock), in percent: the annualised sample deviation of the
// last n log returns; 0 for a period without any return. The symbol is the
// set's, the date today.
SymbolVolatilityInfo ComputeVolatilityFromBars(const CDataSet& set);

class HistoricalVolatilityLoader
{
public:
    using Completion = std::function<void(SymbolHeaderRequest request, SymbolVolatilityInfo info)>;
    using MessageFunction = std::function<void(const std::string& text)>;

    static constexpr DWORD DEFAULT_BAR_WAIT_MS = 15000;

    // client, feed: null for the process-wide ones.
    HistoricalVolatilityLoader(SymbolHeaderRequest request, Completion completion, MessageFunction message,
                               DataServiceClient* client = nullptr, IDataFeed* feed = nullptr);
    // Unsubscribes the data set if one is still held.
    ~HistoricalVolatilityLoader();
    HistoricalVolatilityLoader(const HistoricalVolatilityLoader&) = delete;
    HistoricalVolatilityLoader& operator=(const HistoricalVolatilityLoader&) = delete;

    // Released, it disarms the loader if that still exists.
    static std::shared_ptr<void> MakeDisarmHandle(const std::shared_ptr<HistoricalVolatilityLoader>& loader);
    // Unsubscribes the data set (if any) and clears both functions; waits for a
    // call of either in progress.
    void Disarm();

    // Sends the request once, synchronously; a loader sends one request in its life.
    void Run();
    void OnResponse(std::shared_ptr<CSymbolHeaderResponse> reply);

    // "&symbol=", then "&asofdate=" (yyyymmdd) unless the date is -1.
    std::string BuildQuery() const;
    const SymbolHeaderRequest& GetRequest() const { return m_request; }
    // How long the computation waits for the daily bars.
    void SetBarWait(DWORD milliseconds) { m_barWaitMs = milliseconds; }

private:
    static void OnDataSet(CBN_type code, CDataSet* set, FeedUserWord user);
    void ComputeFromBars();
    void Deliver(const SymbolVolatilityInfo& info);
    // Lock held: takes the data set from the loader; the caller gives it back to the feed
    // (UnsubscribeDataSet) after the lock is released.
    CDataSet* TakeDataSet();
    void UnsubscribeDataSet(CDataSet* set);
    IDataFeed* GetFeed() const;

    SymbolHeaderRequest m_request;
    Completion m_completion;
    MessageFunction m_message;
    // Held while the completion or the message function runs, so that Disarm waits for a call
    // in progress: it comes before the callers' own locks, and nothing of the feed (registry,
    // data set) is taken under it.
    lockorder::OrderedLock m_lock{lockorder::RANK_TIME_SALES, 1, "a volatility loader's completion"};
    CDataSet* m_dataSet = nullptr;             // guarded by the lock
    std::atomic<CDataSet*> m_watched{nullptr}; // read by the feed's callback, which takes no lock
    bool m_disarmed = false;
    CEvent m_barsEvent{false, true};
    std::shared_ptr<CSymbolHeaderResponse> m_reply;
    std::shared_ptr<CSymbolHeaderRequest> m_call;
    DataServiceClient* m_client;
    IDataFeed* m_feed;
    DWORD m_barWaitMs = DEFAULT_BAR_WAIT_MS;
};

// Runs a loader as one chore of the process-wide task collection, made by the
// first runner and kept until the process ends; the chore keeps the loader alive.
class RequestRunner
{
public:
    RequestRunner(HistoricalVolatilityLoader* loader, std::shared_ptr<HistoricalVolatilityLoader> shared);
    void Run();
    // Until every chore scheduled so far has finished (shut-down and tests).
    static void WaitForAll();

private:
    HistoricalVolatilityLoader* m_loader;
    std::shared_ptr<HistoricalVolatilityLoader> m_shared;
};

// The volatility headers' data service: each request is a loader run through a
// RequestRunner; the handle returned is the loader's disarm handle.
class SymbolHeaderService : public ISymbolHeaderService
{
public:
    static SymbolHeaderService& GetInstance();
    // client, feed: null for the process-wide ones.
    explicit SymbolHeaderService(DataServiceClient* client = nullptr, IDataFeed* feed = nullptr);

    std::shared_ptr<void> StartSymbolHeaderRequest(const std::string& symbol, int asOfYyyymmdd,
                                                   Completion completion) override;

private:
    DataServiceClient* m_client;
    IDataFeed* m_feed;
};
