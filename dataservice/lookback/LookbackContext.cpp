/*
 * Fetches one historical option chain and turns its JSON rows into a LookbackResponse. Start puts
 * Run on a worker thread; Run sends the query through the client, the reply comes back to
 * OnResponse, and Deliver hands the parsed answer to the completion. On the way the parser writes
 * prices into quote records shared through the manager, each under that record's own lock. A
 * failed download is delivered as a null response, after which the manager lets the next
 * connection start a new one.
 */
#include "dataservice/lookback/LookbackContext.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"
#include "core/util/QueryText.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/lookback/LookbackManager.h"
#include "dataservice/lookback/WorkerThread.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace lookbackcontextdetail
{
// Positions within one reply row. The enumerators count up from ROW_TYPE, so one inserted in the
// middle shifts all that follow: ROW_SYMBOL is 14 only because fourteen stand before it.
enum RowColumn
{
    ROW_TYPE = 0,
    ROW_EXPIRATION,
    ROW_STRIKE,
    ROW_VOLUME,
    ROW_OPEN_INTEREST,
    ROW_LAST,
    ROW_IV,
    ROW_DELTA,
    ROW_GAMMA,
    ROW_THETA,
    ROW_VEGA,
    ROW_RHO,
    ROW_BID,
    ROW_ASK,
    ROW_SYMBOL,
};

const Json::Value& At(const Json::Value& row, int index)
{
    // Static because the function returns a reference. A row that is too short, or no array, reads
    // as null instead of failing; a negative index turns into a huge unsigned one and ends here
    // too.
    static const Json::Value none;
    if (!row.isArray() || static_cast<Json::ArrayIndex>(index) >= row.size())
        return none;
    return row[static_cast<Json::ArrayIndex>(index)];
}

// A number, DBL_MIN when missing or not numeric. NaN is no number either: it
// would break the order of the option set.
double Number(const Json::Value& value)
{
    const double number = JsonAsDouble(value);
    return std::isnan(number) ? DBL_MIN : number;
}

// A computed value: +infinity when the reply left it null, as the live valuation
// marks a quote it could not solve.
double Computed(const Json::Value& value)
{
    // A column beyond the end of a short row is null through At and so gives infinity as well; a
    // value that is present but not numeric gives DBL_MIN.
    return value.isNull() ? std::numeric_limits<double>::infinity() : Number(value);
}
} // namespace lookbackcontextdetail

std::string OptionRootOfSymbol(const std::string& symbol)
{
    // "ABC 240119C50" gives "ABC"; a symbol that starts with a blank gives an empty root.
    const std::string::size_type blank = symbol.find(' ');
    return blank == std::string::npos ? std::string() : symbol.substr(0, blank);
}

bool LookbackOptionLess::operator()(const LookbackOption& a, const LookbackOption& b) const
{
    // Both value pointers are dereferenced unchecked, so a record needs its option and values
    // before it is inserted.
    const OptionSpreadCalculatedNonsense& x = *a.values;
    const OptionSpreadCalculatedNonsense& y = *b.values;
    // Fields count from left to right: the symbol decides first, and for equal symbols a put
    // (false) comes before a call (true). Expiry and strike are not compared, so records that
    // differ only there are equivalent.
    return std::tie(a.option->symbol, a.isCall, a.last, a.volume, a.openInterest, a.netChange,
                    x.impliedVolatility, x.delta, x.gamma, x.vega, x.theta, x.rho) <
           std::tie(b.option->symbol, b.isCall, b.last, b.volume, b.openInterest, b.netChange,
                    y.impliedVolatility, y.delta, y.gamma, y.vega, y.theta, y.rho);
}

LookbackContext::LookbackContext(LookbackRequest request, Completion completion, LookbackManager& manager,
                                 DataServiceClient& client)
    : m_request(std::move(request)), m_completion(std::move(completion)), m_manager(manager), m_client(client)
{
}

bool LookbackContext::Start(const std::shared_ptr<LookbackContext>& context)
{
    // The task uses a plain pointer; the shared pointer passed beside it is what keeps the context
    // alive. On false Run is never called, and the manager reports the failure itself.
    LookbackContext* raw = context.get();
    return WorkerThread::Start([raw] { raw->Run(); }, context);
}

std::string LookbackContext::BuildQuery() const
{
    std::string query;
    AppendQueryValue(query, "&symbol=", m_request.symbol);
    AppendQueryValue(query, "&asofdate=", FormatDate(m_request.asOfDate, false));
    query += "&includebidask=1";
    return query;
}

void LookbackContext::Run()
{
    m_event.ResetEvent();
    if (m_reply)
        return;
    // Set before sending and never cleared, so it also marks the request as sent. Even after a
    // failure this context does not send again; the manager makes a new one for the next try.
    m_reply = std::make_shared<CLookbackResponse>();
    // The callback captures this rather than a shared pointer: m_call belongs to the context, and
    // an owning capture stored in it would keep both alive for good.
    m_call = std::make_shared<CLookbackRequest>(
        m_reply, [this](std::shared_ptr<CLookbackResponse> reply) { OnResponse(std::move(reply)); },
        BuildQuery());
    try
    {
        m_client.ExecuteRequest(*m_call);
    }
    catch (...)
    {
        // A parser or completion failure is a failed download: it may be asked for again.
        Deliver(nullptr);
    }
}

void LookbackContext::OnResponse(std::shared_ptr<CLookbackResponse> reply)
{
    if (!reply || !reply->ok || !reply->reply.isObject())
    {
        Deliver(nullptr);
        return;
    }
    auto response = std::make_shared<LookbackResponse>();
    response->status = "1";
    response->firstResult = "0";
    response->secondResult = "0";
    // The answer is filled completely before Deliver, because from then on the manager shares it
    // with its slots.
    ParseResponse(reply->reply, *response);
    Deliver(std::move(response));
    m_event.SetEvent();
}

// The completion is set once, at construction, and called on the download's thread with no
// lock held: it takes the manager's lock, then calls slots that lock lists and records.
void LookbackContext::Deliver(std::shared_ptr<LookbackResponse> response)
{
    if (m_completion)
        m_completion(m_request, std::move(response));
}

// The underlying's record is the requested symbol's on the requested date; the
// reply's "Sym" only names it.
void LookbackContext::ParseResponse(const Json::Value& reply, LookbackResponse& response)
{
    response.date = DateFromYyyymmdd(JsonGetInt(reply, "AsOf"));
    std::string name = JsonGetString(reply, "Sym");
    if (name.empty())
        name = m_request.symbol;
    // The underlying is filed as its own underlying, since the manager's release picks records by
    // date and underlying symbol; under another name this one would stay behind.
    response.underlyingQuote =
        m_manager.FindOrCreateSnapshot(m_request.symbol, m_request.symbol, m_request.asOfDate);
    CSnapshotCache* quote = response.underlyingQuote->GetOwner();
    quote->Lock();
    quote->name = name;
    quote->last = JsonGetDouble(reply, "Last");
    quote->state.store(SNAPSHOT_LOADED);
    quote->Unlock();
    response.underlying = m_request.symbol;
    // Must come before the loop below, which copies the kept options into the plain list in the
    // set's order.
    ParseOptionData(reply, response);
    for (const LookbackOption& option : response.lookbackOptions)
        response.options.push_back({*option.option, option.isCall});
}

void LookbackContext::ParseOptionData(const Json::Value& reply, LookbackResponse& response)
{
    namespace d = lookbackcontextdetail;
    // The second pointer is the end of the key, 10 characters on; it has to change with the name.
    // A missing key gives null and the answer simply has no options.
    const Json::Value* rows = reply.isObject() ? reply.find("OptionData", "OptionData" + 10) : nullptr;
    if (!rows || !rows->isArray())
        return;
    for (const Json::Value& row : *rows)
    {
        LookbackOption record;
        record.option = std::make_shared<COption>();
        record.values = std::make_shared<OptionSpreadCalculatedNonsense>();
        COption& option = *record.option;
        option.symbol = JsonAsString(d::At(row, d::ROW_SYMBOL));
        option.root = OptionRootOfSymbol(option.symbol);
        option.expirationType = 0;
        option.expiry = DateFromYyyymmdd(JsonAsInt(d::At(row, d::ROW_EXPIRATION)));
        option.strike = d::Number(d::At(row, d::ROW_STRIKE));
        record.volume = JsonAsInt(d::At(row, d::ROW_VOLUME));
        record.openInterest = d::Number(d::At(row, d::ROW_OPEN_INTEREST));
        record.last = d::Number(d::At(row, d::ROW_LAST));
        OptionSpreadCalculatedNonsense& values = *record.values;
        // Infinity for a null here matches what SubscribeOptionValue reports for an option the
        // answer does not contain.
        values.impliedVolatility = d::Computed(d::At(row, d::ROW_IV));
        values.delta = d::Computed(d::At(row, d::ROW_DELTA));
        values.gamma = d::Computed(d::At(row, d::ROW_GAMMA));
        values.theta = d::Computed(d::At(row, d::ROW_THETA));
        values.vega = d::Computed(d::At(row, d::ROW_VEGA));
        values.rho = d::Computed(d::At(row, d::ROW_RHO));
        record.isCall = JsonAsString(d::At(row, d::ROW_TYPE)) == "C";

        // The quote is filed and filled before the row is checked, so a row dropped below for its
        // expiry or strike still leaves a quote record. The manager's lock is free again when this
        // returns, so taking the record's lock next keeps the lock order.
        record.quote = m_manager.FindOrCreateSnapshot(option.symbol, m_request.symbol, m_request.asOfDate);
        CSnapshotCache* quote = record.quote->GetOwner();
        quote->Lock();
        quote->last = record.last;
        quote->volume = record.volume;
        quote->openInterest = record.openInterest;
        quote->bid = d::Number(d::At(row, d::ROW_BID));
        quote->ask = d::Number(d::At(row, d::ROW_ASK));
        quote->state.store(SNAPSHOT_LOADED);
        quote->Unlock();

        // A missing strike reads as no value, which is no strike either.
        if (option.expiry != -1 && option.strike != 0.0 && option.strike != DBL_MIN)
            response.lookbackOptions.insert(std::move(record));
    }
}
