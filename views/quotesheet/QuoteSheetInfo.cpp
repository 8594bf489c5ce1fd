/*
 * Turns a set of symbols into one analytics request and hands the parsed reply to the callbacks of
 * whoever asked. QuoteSheetContext::Send builds the query and runs it through an executor; the
 * completion reaches OnResult, which parses the reply into rows and calls one of two callbacks
 * under the context's lock. MergeInfoRow writes such a row over a symbol's shared record and keeps
 * the presence bits in step with the values. Detach empties both callbacks under that same lock.
 */
#include "views/quotesheet/QuoteSheetInfo.h"

#include "core/data/SymbolText.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/PassThroughRequests.h"

// Sector and group are ints, so their ids end in the default case. On a false return out keeps the
// caller's value.
bool QuoteSheetResult::GetValue(int id, double& out) const
{
    double value = DBL_MIN;
    switch (id)
    {
    case QSR_PAY_DAY:
        value = payDay;
        break;
    case QSR_PAY_RANGE:
        value = payRange;
        break;
    case QSR_PAY_RATIO:
        value = payRatio;
        break;
    case QSR_AVG_VOLUME:
        value = averageVolume;
        break;
    case QSR_ATR14:
        value = atr14;
        break;
    case QSR_ATR5:
        value = atr5;
        break;
    default:
        return false;
    }
    // DBL_MIN is the smallest positive normal double, so a real zero or a negative value still
    // counts as present.
    if (value == DBL_MIN)
        return false;
    out = value;
    return true;
}

void MergeInfoRow(const QuoteSheetInfoRow& row, QuoteSheetResult& record)
{
    // Bit numbers are ids less 100: QSR_ATR5 (109) takes bit 9, the last one the record's
    // Create(10) provides.
    const auto mark = [&record](int id, bool present)
    {
        if (present)
            record.presence.SetBit(id - 100);
        else
            record.presence.ClearRange(id - 100, id - 100);
    };
    record.payDay = row.payDay;
    mark(QSR_PAY_DAY, row.payDay != DBL_MIN);
    record.payRange = row.payRange;
    mark(QSR_PAY_RANGE, row.payRange != DBL_MIN);
    record.payRatio = row.payRatio;
    mark(QSR_PAY_RATIO, row.payRatio != DBL_MIN);
    record.averageVolume = row.averageVolume;
    mark(QSR_AVG_VOLUME, row.averageVolume != DBL_MIN);
    record.sector = row.sector;
    mark(QSR_SECTOR, row.sector != 0);
    record.group = row.group;
    mark(QSR_GROUP, row.group != 0);
    record.atr14 = row.atr14;
    mark(QSR_ATR14, row.atr14 != DBL_MIN);
    record.atr5 = row.atr5;
    mark(QSR_ATR5, row.atr5 != DBL_MIN);
}

std::string EncodeSymbol(const std::string& symbol)
{
    return PercentEncode(symbol);
}

std::string BuildQuoteSheetQuery(const std::set<std::string>& symbols)
{
    std::string query;
    // Rejected symbols are dropped without an error, so the query is empty if none pass.
    for (const std::string& symbol : symbols)
        if (IsValidSymbolText(symbol))
            query += "&symbols=" + EncodeSymbol(symbol);
    return query;
}

void ParseQuoteSheetInfo(const Json::Value& reply, QuoteSheetResponse& response)
{
    // Checked first because looking up a string key in a value that is neither an object nor null
    // is an error in JsonCpp.
    if (!reply.isObject())
        return;
    const Json::Value& data = reply["Data"];
    if (!data.isArray())
        return;
    for (const Json::Value& element : data)
    {
        if (!element.isObject())
            continue;
        QuoteSheetInfoRow row;
        row.symbol = JsonGetString(element, "Symbol");
        row.payDay = JsonGetDouble(element, "PayDay");
        row.payRange = JsonGetDouble(element, "PayRange");
        row.payRatio = JsonGetDouble(element, "PayRatio");
        row.averageVolume = JsonGetDouble(element, "AvgVol20");
        row.group = JsonGetInt(element, "Group");
        row.sector = JsonGetInt(element, "Sector");
        row.atr14 = JsonGetDouble(element, "ATR14");
        row.atr5 = JsonGetDouble(element, "ATR5");
        response.rows.push_back(std::move(row));
    }
}

QuoteSheetContext::QuoteSheetContext(std::set<std::string> symbols, ResponseCallback onResponse,
                                     FailureCallback onFailure)
    : m_symbols(std::move(symbols)), m_onResponse(std::move(onResponse)), m_onFailure(std::move(onFailure))
{
}

void QuoteSheetContext::Send(const Executor& executor)
{
    if (m_sent)
        return;
    m_sent = true;
    auto response = std::make_shared<CQuoteSheetResponse>();
    // The completion captures this, so the context must live until the request has finished. A
    // nonzero ok becomes status 200 and zero becomes 0, which OnResult takes as a failure.
    CQuoteSheetRequest request(
        response,
        [this](std::shared_ptr<CQuoteSheetResponse> done) { OnResult(done->ok != 0 ? 200 : 0, done->reply); },
        BuildQuoteSheetQuery(m_symbols));
    if (executor)
        executor(request);
    else
        DataServiceClient::GetInstance().ExecuteRequest(request);
}

void QuoteSheetContext::OnResult(int status, const Json::Value& reply)
{
    if (status != 200)
    {
        std::lock_guard guard(m_lock);
        if (m_onFailure)
            m_onFailure();
        return;
    }
    QuoteSheetResponse response;
    response.status = {"1", "0", "", "0", "0", ""};
    ParseQuoteSheetInfo(reply, response);
    // Taken only after parsing, so a Detach waits for the callback at most, not for the parse.
    std::lock_guard guard(m_lock);
    if (m_onResponse)
        m_onResponse(response);
}

void QuoteSheetContext::Detach()
{
    std::lock_guard guard(m_lock);
    m_onResponse = nullptr;
    m_onFailure = nullptr;
}

QuoteSheetRequestHolder::~QuoteSheetRequestHolder()
{
    // The temporary shared pointer keeps the context alive during Detach; if the context has
    // already gone there is nothing to do.
    if (auto context = m_context.lock())
        context->Detach();
}
