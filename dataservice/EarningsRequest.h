#pragma once
// The "/data/earnings" request: a symbol's expected next report and its past
// quarters. Run queued (DataServiceClient::RequestEarnings); the completion
// runs on the client's worker thread, always, with the shared response.

#include "core/data/DataServiceRequest.h"

#include <cfloat>
#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>
#include <vector>

// One report. Dates are local seconds (from the reply's yyyymmdd numbers);
// absent integers and dates are -1, absent numbers DBL_MIN.
struct EarningsRecord
{
    std::int32_t reportDate = -1; // expected (current) or actual (previous)
    std::int32_t periodEndDate = -1;
    std::int32_t timeOfDayCode = -1;
    std::int32_t nextReportDate = -1;
    double epsMeanEstimate = DBL_MIN;
    double actualEps = DBL_MIN;
    double adjustedActualEps = DBL_MIN;
    double surpriseAmount = DBL_MIN;
    double surprisePercent = DBL_MIN;
    double estimateStdDev = DBL_MIN;
    std::int32_t estimateCount = -1;
    std::int32_t fiscalYear = -1;
    std::int32_t fiscalQuarter = -1;
    std::int32_t calendarYear = -1;
    std::int32_t calendarQuarter = -1;
};

class CEarningsResponse
{
public:
    std::uint8_t replied = 0;            // 1 when a reply with status 200 was parsed
    std::vector<EarningsRecord> records; // newest report date first
};

class CEarningsRequest : public CDataServiceRequest
{
public:
    using Completion = std::function<void(std::shared_ptr<CEarningsResponse> response)>;

    CEarningsRequest(std::string symbol, Completion completion);

    void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                  const std::string& productCode) const override;
    Json::Value& GetReplyValue() override { return m_reply; }
    void OnStatus(int status) override;

    const std::string& GetSymbol() const { return m_symbol; }
    const std::shared_ptr<CEarningsResponse>& GetResponse() const { return m_response; }

    // "CurrentEarnings" and "PreviousEarnings" into the records, newest first.
    static void ParseReply(const Json::Value& reply, CEarningsResponse& response);

private:
    std::shared_ptr<CEarningsResponse> m_response;
    Completion m_completion;
    std::string m_symbol;
    Json::Value m_reply;
};
