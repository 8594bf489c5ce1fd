/*
 * Builds the query for daily option history and turns the JSON reply into bars per contract. The
 * client gets the URL from BuildUrl, then reports the outcome either through OnStatus, which
 * leaves the reply raw, or through OnReply, which parses it on status 200. Both paths fill the
 * shared response before they call the completion once, so the requester sees a finished response.
 */
#include "core/data/OptionsHistoricalRequest.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"

#include <cfloat>
#include <utility>

namespace optionshistoricaldetail
{
constexpr int HTTP_OK = 200;

bool HasValue(double x)
{
    return x != DBL_MIN && x != 0.0;
}

// carried holds the latest nonzero Last across rows and is updated here for the next one. Rows
// with Last 0, 2.4, 0 and bid/ask 2/3 throughout give the values 2.5, 2.4, 2.4: the midpoint
// serves only until a first last price is known, and it is not carried itself.
OptionsHistoricalBar ParseBar(const Json::Value& row, double& carried)
{
    OptionsHistoricalBar bar;
    bar.barDate = DateFromYyyymmdd(JsonGetInt(row, "BarDate"));
    bar.impliedVolatility = JsonGetDouble(row, "IV");
    bar.delta = JsonGetDouble(row, "Delta");
    bar.gamma = JsonGetDouble(row, "Gamma");
    bar.theta = JsonGetDouble(row, "Theta");
    bar.vega = JsonGetDouble(row, "Vega");
    bar.rho = JsonGetDouble(row, "Rho");
    bar.bid = JsonGetDouble(row, "Bid");
    bar.ask = JsonGetDouble(row, "Ask");
    double last = JsonGetDouble(row, "Last");
    if (last != 0.0)
        carried = last;
    else
        last = carried;
    // A missing side is no price: half of the other side would pass for a midpoint.
    if (last == 0.0 && HasValue(bar.bid) && HasValue(bar.ask))
        bar.value = (bar.bid + bar.ask) * 0.5;
    else
        bar.value = last;
    return bar;
}
} // namespace optionshistoricaldetail

const OptionsHistoricalBar* OptionsHistoricalBars::FindByKey(std::int32_t barDate) const
{
    // Dates must match exactly, so pass a local midnight as DateFromYyyymmdd gives it. The pointer
    // may dangle once the vector grows.
    for (const OptionsHistoricalBar& bar : *this)
        if (bar.barDate == barDate)
            return &bar;
    return nullptr;
}

OptionsHistoricalBars ParseOptionsHistoricalBars(const Json::Value& rows)
{
    OptionsHistoricalBars bars;
    if (!rows.isArray())
        return bars;
    // Starts at 0 for each call, so one contract's price cannot leak into the next. The carry
    // follows array order; rows are not sorted here.
    double carried = 0.0;
    for (const Json::Value& row : rows)
        bars.push_back(optionshistoricaldetail::ParseBar(row, carried));
    return bars;
}

COptionsHistoricalRequest::COptionsHistoricalRequest(std::shared_ptr<COptionsHistoricalResponse> response,
                                                     Completion completion, std::string queryTail,
                                                     std::shared_ptr<void> owner)
    : m_response(std::move(response)), m_completion(std::move(completion)), m_queryTail(std::move(queryTail)),
      m_owner(std::move(owner))
{
}

COptionsHistoricalRequest::COptionsHistoricalRequest(std::shared_ptr<COptionsHistoricalResponse> response,
                                                     Completion completion, std::shared_ptr<void> owner)
    : m_response(std::move(response)), m_completion(std::move(completion)), m_build(true),
      m_owner(std::move(owner))
{
}

void COptionsHistoricalRequest::BuildUrl(std::string& path, const std::string& userName,
                                         const std::string& token, const std::string& productCode) const
{
    path = BuildCommonQuery("/data/optionshistorical", userName, token, productCode);
    if (!m_build)
    {
        path += m_queryTail;
        return;
    }
    AppendQueryValue(path, "&asofdate=", FormatDate(m_response->asOfDate, false));
    // One parameter per symbol: A and B become &symbols=A&symbols=B.
    for (const std::string& symbol : m_response->symbols)
        AppendQueryValue(path, "&symbols=", symbol);
    path += "&includebidasklast=true";
}

void COptionsHistoricalRequest::Complete(int status)
{
    m_response->ok = status == optionshistoricaldetail::HTTP_OK;
    CallCompletion();
}

// A failed call or an error page is reported as a failure with no data, so the requester
// can tell it from a day without prices.
void COptionsHistoricalRequest::OnReply(int status)
{
    if (status == optionshistoricaldetail::HTTP_OK)
    {
        // ParseReply calls the completion itself, hence the return; falling through would report a
        // second time.
        ParseReply(m_response->reply);
        return;
    }
    m_response->ok = false;
    m_response->data.clear();
    CallCompletion();
}

void COptionsHistoricalRequest::ParseReply(const Json::Value& reply)
{
    // An object without a Data array still counts as ok, with no entries. The type test comes
    // before find because JsonCpp rejects find on an array or scalar.
    m_response->ok = reply.isObject();
    m_response->data.clear();
    const Json::Value* data = reply.isObject() ? reply.find("Data", "Data" + 4) : nullptr;
    if (data && data->isArray())
    {
        for (const Json::Value& element : *data)
        {
            OptionsHistoricalEntry entry;
            entry.symbol = JsonGetCString(element, "Symbol");
            const Json::Value* rows =
                element.isObject() ? element.find("OptionsHistoricalInfo", "OptionsHistoricalInfo" + 21)
                                   : nullptr;
            if (rows)
                entry.bars = ParseOptionsHistoricalBars(*rows);
            // Pushed even without rows, so a contract with no history keeps its entry with empty
            // bars.
            m_response->data.push_back(std::move(entry));
        }
    }
    CallCompletion();
}

void COptionsHistoricalRequest::CallCompletion()
{
    if (m_completion)
        m_completion(m_response);
}
