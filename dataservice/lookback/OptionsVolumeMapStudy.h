#pragma once
// The daily options-volume table of an underlying ("/data/ovmstudy") for the
// options-sentiment study: one context per distinct request runs on a worker
// thread of its own and hands the parsed table to its completion (the study
// manager's), which passes it on to the studies.

#include "core/data/OVMStudyRequest.h"
#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"

#include <cstdint>
#include <functional>
#include <json/json.h>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class DataServiceClient;

// One request; also the key under which the study manager shares a download.
struct OptionsVolumeMapStudyRequest
{
    std::string symbol;             // the underlying
    std::int32_t numbars = 0;       // the chart's bar count
    std::int32_t expswitchdays = 0; // 0 front month, n switch n days before expiry, -1 next month
    std::int32_t atmplusminus = 0;  // strikes each side of the money; -1 all
    std::string token;              // the data-service session token when made

    // numbars, symbol, expswitchdays, atmplusminus, token.
    bool operator<(const OptionsVolumeMapStudyRequest& other) const
    {
        return std::tie(numbars, symbol, expswitchdays, atmplusminus, token) <
               std::tie(other.numbars, other.symbol, other.expswitchdays, other.atmplusminus, other.token);
    }
};

class OptionsVolumeMapStudyResponse
{
public:
    virtual ~OptionsVolumeMapStudyResponse() = default;

    std::string statusText = "1";
    std::string furtherTexts[3] = {"0", "0", "0"};
    // Bar date (the reply's yyyymmdd number) -> field name -> value.
    std::map<std::int32_t, std::map<std::string, double>> rows;
    std::vector<std::string> fields; // the reply's field names, in order
};

class OptionsVolumeMapStudyContext
{
public:
    using Completion = std::function<void(const OptionsVolumeMapStudyRequest& request,
                                          std::shared_ptr<OptionsVolumeMapStudyResponse> response)>;

    // client: null for the process-wide one.
    OptionsVolumeMapStudyContext(OptionsVolumeMapStudyRequest request, Completion completion,
                                 DataServiceClient* client = nullptr);
    OptionsVolumeMapStudyContext(const OptionsVolumeMapStudyContext&) = delete;
    OptionsVolumeMapStudyContext& operator=(const OptionsVolumeMapStudyContext&) = delete;

    // Starts Run on a worker thread of its own, which keeps the context alive.
    static bool Start(const std::shared_ptr<OptionsVolumeMapStudyContext>& context);

    // Sends the request once; nothing for an empty symbol or a second run.
    void Run();
    void OnResponse(std::shared_ptr<COVMStudyResponse> reply);
    // "Fields" is a comma-separated list whose names may be quoted with " or '
    // and use \ as escape; a value that is not a number is left out of its row.
    static void ParseReply(const Json::Value& reply, OptionsVolumeMapStudyResponse& response);

    // "&numbars=", "&symbol=", "&expswitchdays=", "&atmplusminus=" (0 is sent empty).
    std::string BuildQuery() const;
    const OptionsVolumeMapStudyRequest& GetRequest() const { return m_request; }
    CEvent& GetEvent() { return m_event; }

private:
    OptionsVolumeMapStudyRequest m_request;
    Completion m_completion;
    CEvent m_event{true, true};
    std::shared_ptr<COVMStudyResponse> m_reply;
    std::shared_ptr<COVMStudyRequest> m_call;
    DataServiceClient* m_client;
};
