#pragma once
// Day-by-day implied volatility and greeks of a spread's option legs from the
// data service ("/data/optionshistorical"), for the projection studies. One
// context per request runs on a worker thread of its own; its owner keeps a
// disarm handle and can stop the completion at any time.

#include "core/data/LockOrder.h"
#include "core/data/OptionsHistoricalRequest.h"
#include "platform/system/Event.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DataServiceClient;

struct HistoricalLegIVRequest
{
    std::vector<std::string> optionSymbols; // the spread's option legs, in order
    std::int32_t asOfDate = -1;             // local seconds, or -1
    std::string sessionToken;               // of the login when the owner built it; not sent
};

struct HistoricalLegIVResponse
{
    // A value the reply did not give holds DBL_MIN (the missing value).
    struct IVAndGreeks
    {
        double impliedVolatility = DBL_MIN;
        double delta = DBL_MIN;
        double gamma = DBL_MIN;
        double theta = DBL_MIN;
        double vega = DBL_MIN;
        double rho = DBL_MIN;
    };
    using DayMap = std::map<long, IVAndGreeks>; // day at 00:00 local, in seconds
    using SymbolMap = std::map<std::string, DayMap>;

    std::string statusText = "1";
    std::string secondText;
    std::string thirdText = "0";
    std::string fourthText = "0";
    std::string fifthText = "0";
    std::shared_ptr<const SymbolMap> values; // null when the reply has no "Data" array
};

class HistoricalLegIVContext
{
public:
    using Completion =
        std::function<void(const HistoricalLegIVRequest& request, const HistoricalLegIVResponse& response)>;

    // client: null for the process-wide one.
    HistoricalLegIVContext(HistoricalLegIVRequest request, Completion completion,
                           DataServiceClient* client = nullptr);
    // Signals the cancel event, so a call still running ends.
    ~HistoricalLegIVContext();
    HistoricalLegIVContext(const HistoricalLegIVContext&) = delete;
    HistoricalLegIVContext& operator=(const HistoricalLegIVContext&) = delete;

    // Starts Run on a worker thread of its own, which keeps the context alive.
    static bool Start(const std::shared_ptr<HistoricalLegIVContext>& context);
    // Released, it clears the completion of the context if that still exists:
    // waits for a completion in progress; none starts afterwards.
    static std::shared_ptr<void> MakeDisarmHandle(const std::shared_ptr<HistoricalLegIVContext>& context);

    // Sends the request once; a second run sends nothing.
    void Run();
    void OnResponse(std::shared_ptr<COptionsHistoricalResponse> reply);
    static void ParseReply(const Json::Value& reply, HistoricalLegIVResponse& response);

    // "&asofdate=" (mm/dd/yy, empty for -1), then "&symbols=" once per symbol.
    std::string BuildQuery() const;
    const HistoricalLegIVRequest& GetRequest() const { return m_request; }
    CEvent& GetEvent() { return m_event; }
    void Disarm();

private:
    HistoricalLegIVRequest m_request;
    Completion m_completion;
    CEvent m_event{true, true};
    // Held while the completion runs, so that Disarm waits for a call in progress: it comes
    // before the callers' own locks.
    lockorder::OrderedLock m_lock{lockorder::RANK_TIME_SALES, 1, "a leg history's completion"};
    std::shared_ptr<COptionsHistoricalResponse> m_reply;
    std::shared_ptr<COptionsHistoricalRequest> m_call;
    std::shared_ptr<CEvent> m_cancel = std::make_shared<CEvent>(false, false);
    DataServiceClient* m_client;
};
