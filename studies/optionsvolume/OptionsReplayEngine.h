#pragma once
// Replays one option spread from a past start date on a daily chart: asks
// the data service for the daily history of every option leg from the start
// date on and turns it into one value per bar (the spread's dollar value,
// its dollar change or its percent change since the start), and describes
// the spread for the hover text. UI thread only; the reply callback runs on
// a data-service task and never after the request was replaced, reset or
// the engine destroyed.

#include "core/data/OptionsHistoricalRequest.h"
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

    // client: null for the process-wide one.
    explicit OptionsReplayEngine(DataServiceClient* client = nullptr);
    // Cancels the running request; its callback does not run any more.
    ~OptionsReplayEngine();
    OptionsReplayEngine(const OptionsReplayEngine&) = delete;
    OptionsReplayEngine& operator=(const OptionsReplayEngine&) = delete;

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
    // Empties the spread and drops the reply, cancelling a request in flight.
    // The start time and price stay.
    void Reset();

    std::int32_t startTime = -1;
    double startPrice = DBL_MIN;
    OptionSpread spread;
    std::shared_ptr<COptionsHistoricalResponse> reply;

private:
    struct Link; // the running request's way back, cut on replacement
    void CutLink();
    // The reply entry of an option leg, found by its symbol; null when none.
    const OptionsHistoricalEntry* EntryOf(const OptionSpread::Leg& leg) const;

    DataServiceClient* m_client;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<COptionsHistoricalRequest> m_request;
    std::shared_ptr<COptionsHistoricalResponse> m_pending; // filled by the running request
};
