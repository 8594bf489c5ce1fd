/*
 * Requests implied volatility and greeks per option symbol and day and hands the parsed result to
 * a completion. Start puts Run on a worker thread; Run sends the query, and OnResponse parses a
 * good reply and calls the completion under m_lock. Disarm takes the same lock, so an owner can
 * cut the completion off from another thread while the context itself lives on. Where a symbol or
 * a day repeats in the reply, the first entry is kept.
 */
#include "dataservice/lookback/HistoricalLegIV.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/lookback/WorkerThread.h"

#include <mutex>

namespace historicallegivdetail
{
using Guard = std::lock_guard<lockorder::OrderedLock>;

// The lookup accepts only an object or null, so a value of another type is treated as lacking the
// key. The length must equal the key's characters, such as 21 for "OptionsHistoricalInfo".
const Json::Value* Member(const Json::Value& object, const char* key, std::size_t length)
{
    return object.isObject() ? object.find(key, key + length) : nullptr;
}

HistoricalLegIVResponse::IVAndGreeks ParseRow(const Json::Value& row)
{
    HistoricalLegIVResponse::IVAndGreeks values;
    values.impliedVolatility = JsonGetDouble(row, "IV");
    values.delta = JsonGetDouble(row, "Delta");
    values.gamma = JsonGetDouble(row, "Gamma");
    values.theta = JsonGetDouble(row, "Theta");
    values.vega = JsonGetDouble(row, "Vega");
    values.rho = JsonGetDouble(row, "Rho");
    return values;
}

HistoricalLegIVResponse::DayMap ParseDays(const Json::Value& element)
{
    HistoricalLegIVResponse::DayMap days;
    const Json::Value* rows = Member(element, "OptionsHistoricalInfo", 21);
    if (!rows || !rows->isArray())
        return days;
    for (const Json::Value& row : *rows)
    {
        // A row whose date does not convert (-1) is dropped.
        const std::int32_t day = DateFromYyyymmdd(JsonGetInt(row, "BarDate"));
        if (day != -1)
            days.emplace(day, ParseRow(row)); // the first row of a day wins
    }
    return days;
}
} // namespace historicallegivdetail

HistoricalLegIVContext::HistoricalLegIVContext(HistoricalLegIVRequest request, Completion completion,
                                               DataServiceClient* client)
    : m_request(std::move(request)), m_completion(std::move(completion)), m_client(client)
{
}

HistoricalLegIVContext::~HistoricalLegIVContext()
{
    m_cancel->SetEvent();
}

bool HistoricalLegIVContext::Start(const std::shared_ptr<HistoricalLegIVContext>& context)
{
    // The thread function holds a plain pointer; the context passed beside it is what keeps the
    // object alive during Run.
    HistoricalLegIVContext* raw = context.get();
    return WorkerThread::Start([raw] { raw->Run(); }, context);
}

std::shared_ptr<void>
HistoricalLegIVContext::MakeDisarmHandle(const std::shared_ptr<HistoricalLegIVContext>& context)
{
    // Weak, so that holding the handle does not prolong the context's life. The int is only
    // something to own; the work is in the deleter, which runs when the last copy of the handle
    // goes.
    std::weak_ptr<HistoricalLegIVContext> weak = context;
    return std::shared_ptr<void>(new int(0),
                                 [weak](void* token)
                                 {
                                     delete static_cast<int*>(token);
                                     if (const std::shared_ptr<HistoricalLegIVContext> alive = weak.lock())
                                         alive->Disarm();
                                 });
}

void HistoricalLegIVContext::Disarm()
{
    historicallegivdetail::Guard guard(m_lock);
    m_completion = nullptr;
}

std::string HistoricalLegIVContext::BuildQuery() const
{
    std::string query;
    AppendQueryValue(query, "&asofdate=", FormatDate(m_request.asOfDate, false));
    for (const std::string& symbol : m_request.optionSymbols)
        AppendQueryValue(query, "&symbols=", symbol);
    return query;
}

void HistoricalLegIVContext::Run()
{
    m_event.ResetEvent();
    if (m_reply)
        return;
    m_reply = std::make_shared<COptionsHistoricalResponse>();
    // The callback captures a plain this: the context owns the call, and a shared pointer here
    // would form a cycle.
    m_call = std::make_shared<COptionsHistoricalRequest>(
        m_reply, [this](std::shared_ptr<COptionsHistoricalResponse> reply) { OnResponse(std::move(reply)); },
        BuildQuery(), nullptr);
    m_call->SetCancelEvent(m_cancel);
    DataServiceClient& client = m_client ? *m_client : DataServiceClient::GetInstance();
    client.RequestOptionsHistorical(m_call, false);
}

void HistoricalLegIVContext::OnResponse(std::shared_ptr<COptionsHistoricalResponse> reply)
{
    if (!reply || !reply->ok)
        return;
    HistoricalLegIVResponse response;
    // Parsed before the lock is taken, so Disarm waits at most for the completion and not for the
    // parsing.
    ParseReply(reply->reply, response);
    {
        historicallegivdetail::Guard guard(m_lock);
        if (m_completion)
            m_completion(m_request, response);
    }
    m_event.SetEvent();
}

void HistoricalLegIVContext::ParseReply(const Json::Value& reply, HistoricalLegIVResponse& response)
{
    const Json::Value* data = historicallegivdetail::Member(reply, "Data", 4);
    // Without the array values stays null, while an empty array gives an empty map, so a receiver
    // can tell the two apart.
    if (!data || !data->isArray())
        return;
    auto values = std::make_shared<HistoricalLegIVResponse::SymbolMap>();
    for (const Json::Value& element : *data)
    {
        const std::string symbol = JsonGetString(element, "Symbol");
        if (values->count(symbol))
            continue; // the first element of a symbol wins
        values->emplace(symbol, historicallegivdetail::ParseDays(element));
    }
    response.values = std::move(values);
}
