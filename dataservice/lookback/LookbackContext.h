#pragma once
// One download of a historical option chain ("/data/lookback"), run on a
// worker thread of its own: the query, the call through the data-service
// client, and the parser that fills the lookback manager's quote records and
// builds the shared LookbackResponse handed to the manager.
//
// The reply's rows are positional:
//   0 type ("C" call, anything else put)   1 expiration yyyymmdd   2 strike
//   3 volume   4 open interest   5 last   6 implied volatility   7 delta
//   8 gamma   9 theta   10 vega   11 rho   12 bid   13 ask   14 option symbol
// Quote records are filed under the requested underlying and date, whatever
// the reply's own "Sym" and "AsOf" say, so that the subscribers of the request
// find them and the request's end releases them.

#include "dataservice/PassThroughRequests.h"
#include "dataservice/lookback/LookbackResponse.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"

#include <functional>
#include <json/json.h>
#include <memory>
#include <string>

class DataServiceClient;
class LookbackManager;

// The part of an option symbol before its first blank; empty without a blank.
std::string OptionRootOfSymbol(const std::string& symbol);

class LookbackContext
{
public:
    // Called on the download's thread with the parsed answer, or with none when
    // the download failed (transport, status other than 200, a parser failure).
    using Completion = std::function<void(const LookbackRequest& request, std::shared_ptr<LookbackResponse>)>;

    LookbackContext(LookbackRequest request, Completion completion, LookbackManager& manager,
                    DataServiceClient& client);
    LookbackContext(const LookbackContext&) = delete;
    LookbackContext& operator=(const LookbackContext&) = delete;

    // Starts Run on a worker thread of its own, which keeps the context alive.
    static bool Start(const std::shared_ptr<LookbackContext>& context);

    // Sends the request once; a second run sends nothing.
    void Run();
    void OnResponse(std::shared_ptr<CLookbackResponse> reply);
    void ParseResponse(const Json::Value& reply, LookbackResponse& response);
    void ParseOptionData(const Json::Value& reply, LookbackResponse& response);

    // "&symbol=", "&asofdate=" (mm/dd/yy, empty for -1), "&includebidask=1".
    std::string BuildQuery() const;
    const LookbackRequest& GetRequest() const { return m_request; }
    // Signalled while idle and after a delivered answer; reset while running.
    CEvent& GetEvent() { return m_event; }

private:
    void Deliver(std::shared_ptr<LookbackResponse> response);

    LookbackRequest m_request;
    Completion m_completion;
    CEvent m_event{true, true};
    std::shared_ptr<CLookbackResponse> m_reply;
    std::shared_ptr<CLookbackRequest> m_call;
    LookbackManager& m_manager;
    DataServiceClient& m_client;
};
