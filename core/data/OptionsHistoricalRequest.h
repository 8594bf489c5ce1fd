#pragma once
// The "/data/optionshistorical" request: daily implied volatility, greeks and prices of
// option contracts. The request carries its own answer: the data-service client builds its
// URL, runs it and hands the outcome back, and the request fills its response and calls
// the completion.

#include "core/data/DataServiceRequest.h"

#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>
#include <vector>

// One day of one contract.
struct OptionsHistoricalBar
{
    std::int32_t barDate = -1; // local midnight of "BarDate"; -1 when not positive
    double impliedVolatility = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double theta = 0.0;
    double vega = 0.0;
    double rho = 0.0;
    double bid = 0.0;
    double ask = 0.0;
    double value = 0.0; // the last price carried forward, else the midpoint
};

class OptionsHistoricalBars : public std::vector<OptionsHistoricalBar>
{
public:
    // The first bar of that date, or null.
    const OptionsHistoricalBar* FindByKey(std::int32_t barDate) const;
};

struct OptionsHistoricalEntry
{
    std::string symbol;
    OptionsHistoricalBars bars;
};

struct COptionsHistoricalResponse
{
    bool ok = false;
    Json::Value reply;          // the raw reply when the request runs at once
    std::int32_t asOfDate = -1; // set by the requester
    std::vector<std::string> symbols;
    std::vector<OptionsHistoricalEntry> data;
};

class COptionsHistoricalRequest : public CDataServiceRequest
{
public:
    using Completion = std::function<void(std::shared_ptr<COptionsHistoricalResponse> response)>;

    // The URL ends with the given query tail, built by the requester with its values
    // already percent-encoded (AppendQueryValue).
    COptionsHistoricalRequest(std::shared_ptr<COptionsHistoricalResponse> response, Completion completion,
                              std::string queryTail, std::shared_ptr<void> owner);
    // The URL is built from the response's as-of date and symbols.
    COptionsHistoricalRequest(std::shared_ptr<COptionsHistoricalResponse> response, Completion completion,
                              std::shared_ptr<void> owner);

    void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                  const std::string& productCode) const override;
    Json::Value& GetReplyValue() override { return m_response->reply; }
    std::shared_ptr<CEvent> GetCancelEvent() const override { return m_cancel; }
    // Run at once: ok is status 200; the raw reply stays in the response.
    void OnStatus(int status) override { Complete(status); }
    // Run as a task: a reply counts only with status 200.
    void OnReply(int status) override;

    void Complete(int status);
    // ok when the reply is a JSON object; its "Data" fills the response's data.
    void ParseReply(const Json::Value& reply);
    // The event that cancels the running call, when the requester has one.
    void SetCancelEvent(std::shared_ptr<CEvent> cancel) { m_cancel = std::move(cancel); }

    const std::shared_ptr<COptionsHistoricalResponse>& GetResponse() const { return m_response; }

private:
    void CallCompletion();

    std::shared_ptr<COptionsHistoricalResponse> m_response;
    Completion m_completion;
    std::string m_queryTail;
    bool m_build = false;
    std::shared_ptr<void> m_owner; // kept alive while the request lives
    std::shared_ptr<CEvent> m_cancel;
};

// The bars of one element of the reply's "Data".
OptionsHistoricalBars ParseOptionsHistoricalBars(const Json::Value& rows);
