#pragma once
// Replays one option spread from a past start date on a daily chart: takes
// the underlying's chain as it was on that date, builds the default spread of
// a strategy type around the start price, asks the data service for the daily
// history of every option leg from the start date on and turns it into one
// value per bar (the spread's dollar value, its dollar change or its percent
// change since the start), and describes the spread for the hover text. UI
// thread only; the callbacks never run after the request or chain was
// replaced, reset or the engine destroyed.

#include "core/data/FeedSubscriptionSet.h"
#include "core/data/OptionTable.h"
#include "core/data/OptionsHistoricalRequest.h"
#include "options/lists/OptionListIndexed.h"
#include "options/spread/OptionSpread.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CDataSet;
class CEvent;
class CField;
class DataServiceClient;

class OptionsReplayEngine
{
public:
    enum Mode
    {
        kDollarValue = 0,
        kDollarChange = 1,
        kPercentChange = 2,
    };
    using ReplyCallback = std::function<void(std::shared_ptr<COptionsHistoricalResponse> reply)>;

    // client: null for the replays' one (GetReplayDataServiceClient).
    explicit OptionsReplayEngine(DataServiceClient* client = nullptr);
    // Cancels the running request; its callback does not run any more.
    ~OptionsReplayEngine();
    OptionsReplayEngine(const OptionsReplayEngine&) = delete;
    OptionsReplayEngine& operator=(const OptionsReplayEngine&) = delete;

    // The chain of `symbol` as of the start time (the live one without a
    // start time), subscribed with the owner's callback and user word. The
    // callback runs on a feed or historical-data worker, or at once when the
    // list has already loaded or failed; never after Reset or destruction.
    void SubscribeOptionList(const std::string& symbol, OptionListCallback callback, FeedUserWord user);
    // A copy of the loaded chain, and a new index of it.
    void BuildIndexedList();
    // The default spread of the strategy type around the start price at the
    // first strike range 0..4 that yields one; the spread stays as it was
    // when none does.
    void BuildSpread(int strategyType);

    // True when a reply is held (compute at once); false when a request was
    // queued or is still running, or there are no legs.
    bool RequestHistory(ReplyCallback callback);
    // UI thread, after the callback handed `delivered` over: it becomes the
    // engine's reply when it answers the current request (false otherwise).
    bool AcceptReply(const std::shared_ptr<COptionsHistoricalResponse>& delivered);
    // Writes cells of `output` below both `stop` and its count; clears none.
    void ComputeValues(int mode, const CDataSet& set, CField& output, int stop) const;
    void BuildHoverText(const std::string& underlying, std::string& title, std::string& body) const;
    bool IsSingleStockLeg() const;
    // The next RequestHistory asks again.
    void ReleaseReply();
    // Forgets the chain (unsubscribed), empties the spread and drops the
    // reply, cancelling a request in flight. The start time and price stay.
    void Reset();

    std::int32_t startTime = -1;
    double startPrice = DBL_MIN;
    OptionSpread spread;
    std::shared_ptr<COptionsHistoricalResponse> reply;
    COptionList* optionList = nullptr; // not owned; held by the subscriptions
    COptionTable optionTable;
    OptionListIndexedPtr indexedList;

private:
    struct Link; // the running request's way back, cut on replacement
    void CutLink();
    // The reply entry of an option leg, found by its symbol; null when none.
    const OptionsHistoricalEntry* EntryOf(const OptionSpread::Leg& leg) const;

    void DropOptionList();

    DataServiceClient* m_client;
    FeedSubscriptionSet m_subscriptions;
    // The key under which the owner's list callback is reachable; 0 when none.
    FeedUserWord m_listRoute = 0;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<COptionsHistoricalRequest> m_request;
    std::shared_ptr<COptionsHistoricalResponse> m_pending; // filled by the running request
};
