#pragma once
// The "/data/optionsvolumeheatmap" request of the options-volume heat map. Run
// queued (DataServiceClient::RequestHeatMap); the completion runs on the
// client's worker thread, always, with the shared response, whose sections the
// heat map reads.

#include "core/data/DataServiceRequest.h"

#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>

class CHeatMapResponse
{
public:
    std::uint8_t replied = 0; // the status was 200
    Json::Value reply;        // whatever JSON was parsed
};

struct HeatMapQuery
{
    std::string type;
    std::int32_t offset = 0;
    std::int32_t strikes = 0;
    std::int32_t group = 0;
    bool orderByOpenInterest = false;
};

class CHeatMapRequest : public CDataServiceRequest
{
public:
    using Completion = std::function<void(std::shared_ptr<CHeatMapResponse> response)>;

    CHeatMapRequest(HeatMapQuery query, Completion completion);

    void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                  const std::string& productCode) const override;
    Json::Value& GetReplyValue() override { return m_response->reply; }
    void OnStatus(int status) override;

    const HeatMapQuery& GetQuery() const { return m_query; }
    const std::shared_ptr<CHeatMapResponse>& GetResponse() const { return m_response; }

private:
    std::shared_ptr<CHeatMapResponse> m_response;
    Completion m_completion;
    HeatMapQuery m_query;
};
