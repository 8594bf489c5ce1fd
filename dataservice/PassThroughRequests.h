#pragma once
// The requests whose query tail and reply belong to their owner: the scan of
// the trade seeker, the spread symbol header of the volatility loader, the
// historical option chain of the lookback download and the quote-sheet
// information. (The options-volume study's request has the same shape and
// lives with the data model, COVMStudyRequest.) Each runs synchronously on
// its owner's thread (DataServiceClient::ExecuteRequest) and always calls its
// completion there, with ok set for status 200.

#include "core/data/DataServiceRequest.h"

#include <cstdint>
#include <functional>
#include <json/json.h>
#include <memory>
#include <string>

struct CPassThroughResponse
{
    std::uint8_t ok = 0;
    Json::Value reply; // the parsed reply, null until one arrived
};

struct CTradeSeekerResponse : CPassThroughResponse
{
};
struct CSymbolHeaderResponse : CPassThroughResponse
{
};
struct CLookbackResponse : CPassThroughResponse
{
};
struct CQuoteSheetResponse : CPassThroughResponse
{
};

// path + the common query + the tail.
std::string BuildPassThroughUrl(const char* path, const std::string& userName, const std::string& token,
                                const std::string& productCode, const std::string& queryTail);

template <class Response> class CPassThroughRequest : public CDataServiceRequest
{
public:
    using Completion = std::function<void(std::shared_ptr<Response> response)>;

    // The tail follows the common query as it is: its owner percent-encodes the
    // values (AppendQueryValue).
    CPassThroughRequest(const char* path, std::shared_ptr<Response> response, Completion completion,
                        std::string queryTail)
        : m_path(path), m_response(std::move(response)), m_completion(std::move(completion)),
          m_queryTail(std::move(queryTail))
    {
    }

    void BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                  const std::string& productCode) const override
    {
        path = BuildPassThroughUrl(m_path, userName, token, productCode, m_queryTail);
    }
    Json::Value& GetReplyValue() override { return m_response->reply; }
    void OnStatus(int status) override
    {
        m_response->ok = status == 200 ? 1 : 0;
        if (m_completion)
            m_completion(m_response);
    }

    const std::shared_ptr<Response>& GetResponse() const { return m_response; }
    const std::string& GetQueryTail() const { return m_queryTail; }

private:
    const char* m_path;
    std::shared_ptr<Response> m_response;
    Completion m_completion;
    std::string m_queryTail;
};

// "/data/scan", owner: the trade seeker.
class CTradeSeekerRequest : public CPassThroughRequest<CTradeSeekerResponse>
{
public:
    CTradeSeekerRequest(std::shared_ptr<CTradeSeekerResponse> response, Completion completion,
                        std::string queryTail)
        : CPassThroughRequest("/data/scan", std::move(response), std::move(completion), std::move(queryTail))
    {
    }
};

// "/data/spreadsymbolheader", owner: the historical volatility loader.
class CSymbolHeaderRequest : public CPassThroughRequest<CSymbolHeaderResponse>
{
public:
    CSymbolHeaderRequest(std::shared_ptr<CSymbolHeaderResponse> response, Completion completion,
                         std::string queryTail)
        : CPassThroughRequest("/data/spreadsymbolheader", std::move(response), std::move(completion),
                              std::move(queryTail))
    {
    }
};

// "/data/lookback", owner: the historical option-chain download.
class CLookbackRequest : public CPassThroughRequest<CLookbackResponse>
{
public:
    CLookbackRequest(std::shared_ptr<CLookbackResponse> response, Completion completion,
                     std::string queryTail)
        : CPassThroughRequest("/data/lookback", std::move(response), std::move(completion),
                              std::move(queryTail))
    {
    }
};

// "/data/quotesheetinfo", owner: the quote sheet.
class CQuoteSheetRequest : public CPassThroughRequest<CQuoteSheetResponse>
{
public:
    CQuoteSheetRequest(std::shared_ptr<CQuoteSheetResponse> response, Completion completion,
                       std::string queryTail)
        : CPassThroughRequest("/data/quotesheetinfo", std::move(response), std::move(completion),
                              std::move(queryTail))
    {
    }
};
