#pragma once

#include "core/data/DataFeed.h"

#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A feed for tests in place of the broker. Its own worker threads answer history and
// option-chain requests (scripted or synthetic, optionally delayed), deliver pushed quotes
// to the quote records of symbols that stream, and record what "the broker" was asked.
//
//   CFakeFeed feed;                          // two worker threads
//   feed.SetHistory("IBM", bars);            // else synthetic bars; SetHistoryFails for failure
//   CDataSet* set = feed.GetDataSet("IBM", 0, false, 100, 0, 0);
//   feed.SubscribeDataSet(set, callback, user);
//   feed.WaitIdle();                         // every queued answer delivered
//
// Quote subscriptions are queued and applied in batches, as the broker does; a pushed quote
// reaches a record only while its symbol streams, and then the compound records computed
// from it. Everything is safe to call from any thread.
class CFakeFeed : public IDataFeed
{
public:
    struct Bar
    {
        std::int32_t time = -1;
        double open = DBL_MIN;
        double high = DBL_MIN;
        double low = DBL_MIN;
        double close = DBL_MIN;
        double volume = DBL_MIN;
        double openInterest = DBL_MIN;
    };

    // Fields left at DBL_MIN (time -1) are not written.
    struct Quote
    {
        double last = DBL_MIN;
        double lastSize = DBL_MIN;
        double bid = DBL_MIN;
        double bidSize = DBL_MIN;
        double ask = DBL_MIN;
        double askSize = DBL_MIN;
        double volume = DBL_MIN;
        std::int32_t time = -1;
        int decimals = 2; // copied into the record by its first update
        double netChange = DBL_MIN;
        double prevClose = DBL_MIN;
        double openInterest = DBL_MIN;
    };

    struct ChainOption
    {
        COption option;
        bool isCall = true;
    };

    explicit CFakeFeed(int workerThreads = 2);
    ~CFakeFeed() override;

    // History: scripted bars of a symbol for every interval, else synthetic ones
    // (min(requested bars, 500), 100 when none are asked for).
    void SetHistory(const std::string& symbol, std::vector<Bar> bars);
    // Scripted bars of one interval of a symbol, before those of every interval.
    void SetHistory(const std::string& symbol, int interval, std::vector<Bar> bars);
    void SetHistoryFails(const std::string& symbol, bool fails = true);
    // Delay before each history and chain answer.
    void SetAnswerDelay(int milliseconds);
    // Ends the delay: the answers held back are due now, in the order they
    // were asked for, and later ones come at once. A test holds answers back
    // with a delay longer than it can take, then releases them at the moment
    // it wants them to arrive.
    void ReleaseAnswers();

    // Option chains: scripted ones load; a symbol without a chain fails.
    void SetOptionChain(const std::string& symbol, std::vector<ChainOption> options);

    // Queues a quote for a worker to write into the symbol's record.
    void PushQuote(const std::string& symbol, const Quote& quote);
    // Marks the symbol's quote record failed, as the broker answers a symbol it does not know;
    // its handles hear code 2 on the calling thread.
    void FailQuote(const std::string& symbol);
    // Queues a streamed bar for every data set of the symbol whose bar stream runs: the last
    // bar's time updates it (code 3), a later time appends (code 4), an earlier existing
    // time rewrites that bar (code 9).
    void PushBar(const std::string& symbol, const Bar& bar);
    // Pushed bars not yet written: a test that pushes without end keeps it bounded.
    std::size_t QueuedBars() const;

    void SetConnected(bool connected);
    void SetRefusedSymbol(const std::string& symbol, bool refused = true);

    // Waits until no work is queued or running, compound recomputations included; false
    // after the timeout.
    bool WaitIdle(int timeoutMs = 20000);

    // Quote records the feed holds now.
    int GetQuoteRecordCount();

    // What the broker saw.
    std::set<std::string> GetStreamingSymbols() const;
    int GetQuoteSubscribeCount(const std::string& symbol) const;
    int GetQuoteUnsubscribeCount(const std::string& symbol) const;
    // Each applied batch of queued quote requests, "+SYM" to add and "-SYM" to remove.
    std::vector<std::vector<std::string>> GetQuoteBatches() const;
    int GetHistoryRequestCount(const std::string& symbol) const;
    int GetOptionListRequestCount(const std::string& symbol) const;
    // Bar streams started after a history answer and not yet stopped, by (symbol, request id).
    std::set<std::pair<std::string, std::uint16_t>> GetBarStreams() const;
    std::vector<std::pair<std::string, std::uint16_t>> GetStoppedBarStreams() const;

    // Feed operations.
    int Connect() override;
    void StopAll() override;
    bool ParseOptionSymbol(const std::string& symbol, std::string& root, double& strike, std::int32_t& expiry,
                           bool& isCall) override;
    void MarkTimeSalesLoaded(CTimeSales* entry) override;
    void SpareF() override {}
    void SpareG(std::uintptr_t, std::uintptr_t) override {}
    void SpareH() override {}
    void RequestOptionList(COptionList* list) override;
    void RequestHistory(CDataSetHeader* entry) override;
    void StopBarStreaming(const std::string& symbol, std::uint16_t requestId) override;
    bool IsConnected() override;
    void SubscribeQuote(const std::string& symbol) override;
    bool RequestAltQuote(const std::string& symbol) override { return false; }
    bool MayRequestQuote(const std::string& symbol) override { return true; }
    bool IsRefusedSymbol(const std::string& symbol) override;
    void UnsubscribeQuote(CSnapshotCache* entry) override;
    void ReleaseAltQuote(const std::string& symbol) override {}

private:
    struct State;

    void AnswerHistory(const HistoryRequestTicket& ticket, const std::string& symbol, int interval, int bars);
    void AnswerOptionList(COptionList* list, const std::string& key);
    void WriteQuote(const std::string& symbol, const Quote& quote);
    void WriteStreamedBar(const HistoryRequestTicket& ticket, const Bar& bar);
    void QueueQuoteRequest(const std::string& request);
    void FlushQuoteRequests();
    // Applies the queued subscription requests as one batch; the record lock is held.
    void ApplyQuoteRequests();

    std::unique_ptr<State> m_state;
};
