/*
 * Plays a broker for tests: an HTTPS gateway that answers from tables in memory, and a streaming
 * server that sends numbered binary records. A gateway request goes through Serve, which logs it,
 * may hold it, and checks the token; Answer then uses up a queued reply if one matches or builds
 * the regular one. Subscriptions posted to the gateway are remembered by reference id, and
 * PushQuote uses the price subscriptions to address its records. Server threads and the test share
 * the tables, logs and switches guarded by lock_, which is released before anything is sent on the
 * stream. Price history is computed from the time and the instrument, so repeated requests agree.
 */
#include "tests/peers/FakeBroker.h"

#include "core/util/QueryText.h"
#include "tests/peers/TestCertificates.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace fakebroker_detail
{
// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d)
{
    // January and February count as the end of the previous year. The leap day then falls on the
    // last day of the shifted year and does not disturb the month arithmetic.
    y -= m <= 2;
    // A block of 400 years has 146097 days. The correction for negative years makes the division
    // round down, not toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. For 1970-01-01 the shifted year is 1969, so the block
    // is 4, the year in it 369 and this value 306; 4 * 146097 + 135080 - 719468 = 0, the first day
    // of the count.
    const unsigned doy = static_cast<unsigned>((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year within the 400-year block. The three corrections take out the leap days gathered so
    // far, which a plain division by 365 would turn into extra years near the end of a block.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the shift of DaysFromCivil: January and February belong to the following calendar
    // year.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int Weekday(long long days) // 0 Sunday
{
    // Day 0 was a Thursday, and (0 + 11) % 7 = 4. The remainder of a negative day is at least -6,
    // so adding 11 keeps the sum positive before the second modulo.
    return static_cast<int>(((days % 7) + 11) % 7);
}

// The n-th Sunday of a month (n = 1, 2, ...), as days since 1970.
long long NthSunday(int year, int month, int n)
{
    const long long first = DaysFromCivil(year, month, 1);
    // The inner modulo gives the days from the first of the month to its first Sunday, and 0 when
    // the month starts on one. March 2030 starts on a Friday (5): (7 - 5) % 7 = 2 leads to the
    // 3rd, and n = 2 to the 10th.
    return first + (7 - Weekday(first)) % 7 + 7 * (n - 1);
}

// New York's offset from UTC on a local day: daylight saving from the second Sunday of
// March to the first Sunday of November (the change falls at night, before the session).
int NewYorkOffsetHours(long long localDay)
{
    int y = 0, m = 0, d = 0;
    CivilFromDays(localDay, y, m, d);
    // The day of the change in March already counts as summer, and the day of the change in
    // November already as winter.
    const bool summer = localDay >= NthSunday(y, 3, 2) && localDay < NthSunday(y, 11, 1);
    return summer ? 4 : 5;
}

// An empty text gives an empty list, not a list with one empty item; callers take that as "no
// filter" or "nothing asked for". Otherwise empty pieces are kept, so "a," yields "a" and an empty
// string.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty())
    {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string Upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F can have.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value Error(const std::string& code, const std::string& message)
{
    Json::Value reply(Json::objectValue);
    reply["ErrorCode"] = code;
    reply["Message"] = message;
    return reply;
}

Json::Value Stock(const char* symbol, const char* description, int uic, int group, const char* exchange)
{
    Json::Value element(Json::objectValue);
    element["AssetType"] = "Stock";
    element["Symbol"] = symbol;
    element["Description"] = description;
    element["ExchangeId"] = exchange;
    element["Identifier"] = uic;
    element["GroupId"] = group;
    element["IssuerCountry"] = "US";
    element["CurrencyCode"] = "USD";
    return element;
}

// Regular hours in winter: 14:30 to 21:00 UTC.
Json::Value Sessions()
{
    // Three sessions on one fixed day, each starting when the one before it ends. The times do not
    // depend on the clock, so replies stay the same from run to run.
    Json::Value sessions(Json::arrayValue);
    auto add = [&](const char* state, const char* start, const char* end)
    {
        Json::Value session(Json::objectValue);
        session["State"] = state;
        session["StartTime"] = start;
        session["EndTime"] = end;
        sessions.append(session);
    };
    add("PreMarket", "2030-01-15T09:00:00.000000Z", "2030-01-15T14:30:00.000000Z");
    add("AutomatedTrading", "2030-01-15T14:30:00.000000Z", "2030-01-15T21:00:00.000000Z");
    add("PostMarket", "2030-01-15T21:00:00.000000Z", "2030-01-16T01:00:00.000000Z");
    Json::Value holder(Json::objectValue);
    holder["Sessions"] = sessions;
    return holder;
}

Json::Value StockDetails(const Json::Value& element, int optionRoot)
{
    Json::Value details(Json::objectValue);
    details["Uic"] = element["Identifier"];
    details["AssetType"] = element["AssetType"];
    details["Symbol"] = element["Symbol"];
    details["Description"] = element["Description"];
    details["Exchange"]["ExchangeId"] = element["ExchangeId"];
    details["Format"]["Decimals"] = 2;
    details["Format"]["Format"] = "Normal";
    details["TradingSessions"] = Sessions();
    // A root of 0 or less means a stock without options: the member naming its option roots is
    // left out entirely. The id given here is the one a client then uses to ask for the contract
    // option space.
    if (optionRoot > 0)
    {
        Json::Value root(Json::objectValue);
        root["AssetType"] = "StockOption";
        root["OptionRootId"] = optionRoot;
        root["CanParticipateInMultiLegOrder"] = true;
        details["RelatedOptionRootsEnhanced"].append(root);
    }
    return details;
}

Json::Value OptionSpace()
{
    Json::Value reply(Json::objectValue);
    reply["Symbol"] = "AAA:xcbf";
    reply["Exchange"]["ExchangeId"] = "CBOE";
    reply["CanParticipateInMultiLegOrder"] = true;
    reply["PriceToContractFactor"] = 100;
    // Numbers the options in loop order: 2 expiries with 3 strikes and 2 sides make 12, from 7001
    // to 7012. The 42.5 put of the first expiry is 7004, and the second expiry starts at 7007.
    int uic = 7001;
    for (const char* expiry : {"2030-01-18", "2030-01-25"})
    {
        Json::Value expiration(Json::objectValue);
        expiration["Expiry"] = expiry;
        expiration["SpecificOptions"] = Json::Value(Json::arrayValue);
        for (double strike : {40.0, 42.5, 45.0})
            for (const char* side : {"Call", "Put"})
            {
                Json::Value option(Json::objectValue);
                option["PutCall"] = side;
                option["StrikePrice"] = strike;
                option["Uic"] = uic++;
                option["UnderlyingUic"] = 101;
                expiration["SpecificOptions"].append(option);
            }
        reply["OptionSpace"].append(expiration);
    }
    return reply;
}
} // namespace fakebroker_detail

// Returns the first value for the key. A missing key and an empty value look the same here; Has
// tells them apart.
std::string FakeBrokerCall::Get(const std::string& key) const
{
    for (const auto& [name, value] : query)
        if (name == key)
            return value;
    return {};
}

bool FakeBrokerCall::Has(const std::string& key) const
{
    return std::any_of(query.begin(), query.end(), [&](const auto& item) { return item.first == key; });
}

FakeBroker::FakeBroker()
    : server_(SharedTestCertificates().serverCertFile, SharedTestCertificates().serverKeyFile),
      streaming_(SharedTestCertificates().serverCertFile, SharedTestCertificates().serverKeyFile)
{
    user = Json::Value(Json::objectValue);
    user["MarketDataViaOpenApiTermsAccepted"] = true;
    user["LegalAssetTypes"].append("Stock");
    user["LegalAssetTypes"].append("StockOption");
    user["LegalAssetTypes"].append("StockIndexOption");
    client = Json::Value(Json::objectValue);
    client["ClientKey"] = "client-key-1";
    accounts = Json::Value(Json::objectValue);
    for (const char* id : {"ACC-1", "ACC-2"})
    {
        Json::Value account(Json::objectValue);
        account["AccountId"] = id;
        account["DisplayName"] = std::string(id) == "ACC-1" ? "Main" : "";
        account["Currency"] = "USD";
        account["ClientId"] = "C-1";
        account["AccountKey"] = std::string("key-") + id;
        account["CurrencyDecimals"] = 2;
        accounts["Data"].append(account);
    }
    rateLimitHeaders_ = {{"X-RateLimit-AppDay-Limit", "10000"},
                         {"X-RateLimit-AppDay-Remaining", "9990"},
                         {"X-RateLimit-AppDay-Reset", "3600"}};
    AddDefaults();
    // The handlers registered in this constructor capture this, so the object must stay at its
    // address and outlive both servers' activity.
    server_.HandlePrefix("/", [this](const TestHttpRequest& request) { return Serve(request); });
    AddSignInHandlers();
    streaming_.SetValidator(
        [this](const std::string& resource, const std::string& authorization)
        {
            // The check runs on behalf of the streaming server while a test may change the token
            // or the refusal count, so both are read under the lock. Refusals are used up first,
            // whatever path or token the connection brings.
            std::lock_guard guard(lock_);
            if (refuseConnections_ > 0)
            {
                --refuseConnections_;
                return false;
            }
            return resource.rfind(basePath + "streamingws/connect?contextId=", 0) == 0 &&
                   authorization == "Bearer " + accessToken;
        });
    streaming_.SetOpenHandler([this](const std::string& resource) { OnStreamingOpen(resource); });
    // The streaming host takes the re-authorisation after a token refresh as the gateway does.
    streaming_.SetHttpHandler(
        [this](const std::string& method, const std::string& resource, const std::string& authorization)
        {
            // The streaming server passes separate strings, so they are packed into the request
            // type that StreamingAuthorize takes. Just the status goes back.
            TestHttpRequest request;
            request.method = method;
            request.target = resource;
            const std::size_t query = resource.find('?');
            request.path = resource.substr(0, query);
            request.query = query == std::string::npos ? std::string() : resource.substr(query + 1);
            request.headers = {{"Authorization", authorization}};
            if (request.path != basePath + "streamingws/authorize")
                return 404;
            return StreamingAuthorize(request).status;
        });
}

FakeBroker::~FakeBroker()
{
    // Both servers are stopped before any member is destroyed, since their handlers use the
    // members.
    Stop();
}

bool FakeBroker::Start()
{
    // Stops at the first failure: without usable certificates neither server is started, and the
    // streaming server is not tried if the gateway failed.
    return SharedTestCertificates().ok && server_.Start() && streaming_.Start();
}

void FakeBroker::Stop()
{
    // Held calls are let go first. A request still waiting in Serve would otherwise have nothing
    // to wake it while the server is being stopped.
    ReleaseCalls();
    streaming_.Stop();
    server_.Stop();
}

// Makes calls whose target starts with the prefix wait in Serve until ReleaseCalls. The target is
// the path after basePath with its query, so the prefix can include parameters, and an empty
// prefix holds everything. One prefix applies at a time.
void FakeBroker::HoldCalls(const std::string& prefix)
{
    std::lock_guard guard(lock_);
    heldPrefix_ = prefix;
    holding_ = true;
}

void FakeBroker::ReleaseCalls()
{
    {
        std::lock_guard guard(lock_);
        holding_ = false;
    }
    // Waiting calls check the flag again when woken. It was cleared under the lock, so a call
    // about to wait cannot miss the change.
    released_.notify_all();
}

const std::string& FakeBroker::CaFile() const
{
    return SharedTestCertificates().caCertFile;
}

void FakeBroker::AddDefaults()
{
    using fakebroker_detail::Stock;
    const Json::Value aaa = Stock("AAA:xnys", "Alpha Corp", 101, 11, "NYSE");
    AddInstrument("NYSE", aaa);
    AddInstrument("NYSE", Stock("BBB:xnys", "Beta Inc", 102, 12, "NYSE"));
    AddInstrument("NASDAQ", Stock("CCC:xnas", "Gamma Systems", 103, 13, "NASDAQ"));
    AddInstrument("NYSE_ARCA", Stock("DDD:arcx", "Delta Fund", 104, 14, "NYSE_ARCA"));
    Json::Value fx(Json::objectValue);
    fx["AssetType"] = "FxSpot";
    fx["Symbol"] = "EURUSD";
    fx["Description"] = "Euro/US Dollar";
    fx["ExchangeId"] = "SBFX";
    fx["Identifier"] = 201;
    fx["GroupId"] = 0;
    AddInstrument("SBFX", fx);
    // Reached only through the keyword search.
    const Json::Value zzz = Stock("ZZZ", "Zeta Works", 109, 19, "NYSE");
    // InstrumentPage looks lists up by the requested exchange, and this list's key differs from
    // the element's own ExchangeId, NYSE. Search goes through all lists and so still finds it.
    AddInstrument("SEARCHONLY", zzz);
    Json::Value root(Json::objectValue);
    root["AssetType"] = "StockOption";
    root["Symbol"] = "AAA";
    root["Identifier"] = 5001;
    root["GroupId"] = 11;
    root["ExchangeId"] = "OPRA";
    AddInstrument("OPRA", root);
    // The same value is changed and added again. That does not touch the first root, because
    // AddInstrument stores a copy.
    root["AssetType"] = "StockIndexOption";
    root["Symbol"] = "SPX";
    root["Identifier"] = 5002;
    root["GroupId"] = 12;
    AddInstrument("OPRA", root);

    // Uic 101 is tied to option root 5001, whose option space is set two lines down, so a client
    // can go from the stock to its options. Of the default instruments, just 101 and 109 have
    // details.
    SetDetails(101, fakebroker_detail::StockDetails(aaa, 5001));
    SetDetails(109, fakebroker_detail::StockDetails(zzz, 0));
    SetOptionSpace(5001, fakebroker_detail::OptionSpace());
}

void FakeBroker::AddInstrument(const std::string& exchangeId, const Json::Value& element)
{
    std::lock_guard guard(lock_);
    lists_[exchangeId].push_back(element);
}

void FakeBroker::ClearInstruments()
{
    std::lock_guard guard(lock_);
    lists_.clear();
}

void FakeBroker::SetDetails(int uic, const Json::Value& details)
{
    std::lock_guard guard(lock_);
    details_[uic] = details;
}

void FakeBroker::SetOptionSpace(int rootId, const Json::Value& reply)
{
    std::lock_guard guard(lock_);
    optionSpaces_[rootId] = reply;
}

// Adds the reply as many times as asked. Each copy answers one matching call in Answer and is then
// gone, after which the regular answers return. Copies with the same prefix are used in the order
// they were queued.
void FakeBroker::QueueReply(const std::string& prefix, const FakeBrokerReply& reply, int times)
{
    std::lock_guard guard(lock_);
    for (int i = 0; i < times; ++i)
        queued_.emplace_back(prefix, reply);
}

void FakeBroker::ClearQueuedReplies()
{
    std::lock_guard guard(lock_);
    queued_.clear();
}

void FakeBroker::SetRateLimitHeaders(std::vector<std::pair<std::string, std::string>> headers)
{
    std::lock_guard guard(lock_);
    rateLimitHeaders_ = std::move(headers);
}

// Returns a copy, so a test can go through it while server threads go on logging.
std::vector<FakeBrokerCall> FakeBroker::Calls() const
{
    std::lock_guard guard(lock_);
    return calls_;
}

// Compares the path without its query. Calls are logged on arrival, so those still held or refused
// for their token are counted too.
int FakeBroker::CountCalls(const std::string& resource) const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(std::count_if(
        calls_.begin(), calls_.end(), [&](const FakeBrokerCall& call) { return call.resource == resource; }));
}

int FakeBroker::CountCalls(const std::string& method, const std::string& resourcePrefix) const
{
    std::lock_guard guard(lock_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const FakeBrokerCall& call) {
                                              return call.method == method &&
                                                     call.resource.rfind(resourcePrefix, 0) == 0;
                                          }));
}

void FakeBroker::ClearCalls()
{
    std::lock_guard guard(lock_);
    calls_.clear();
}

TestHttpResponse FakeBroker::Serve(const TestHttpRequest& request)
{
    TestHttpResponse response;
    if (request.path.compare(0, basePath.size(), basePath) != 0)
    {
        response.status = 404;
        return response;
    }
    FakeBrokerCall call;
    call.method = request.method;
    call.resource = request.path.substr(basePath.size());
    // The path together with its undecoded query. HoldCalls and QueueReply match their prefixes
    // against this text, not against the bare path.
    call.target = request.query.empty() ? call.resource : call.resource + "?" + request.query;
    call.query = DecodeQuery(request.query);
    call.body = request.body;
    call.authorization = request.Header("Authorization");
    call.contentType = request.Header("Content-Type");
    call.acceptEncoding = request.Header("Accept-Encoding");
    std::vector<std::pair<std::string, std::string>> headers;
    std::string expected; // the token can change with a refresh
    {
        std::unique_lock guard(lock_);
        // Logged before the wait, so a test can see that a held call has arrived and only then
        // release it.
        calls_.push_back(call);
        KeepLatest(calls_);
        headers = rateLimitHeaders_;
        // The wait gives up the lock, so other calls and the test's setters go on meanwhile. The
        // rate-limit headers were copied before it and therefore date from the arrival, whereas
        // the expected token is read afterwards.
        released_.wait(guard, [&]
                       { return !holding_ || call.target.compare(0, heldPrefix_.size(), heldPrefix_) != 0; });
        // A held call meets the token of the moment it is answered, as a broker checks it then.
        expected = tokenType + " " + accessToken;
    }
    // A refused call ends here: it does not use up a queued reply and carries no rate-limit
    // headers.
    if (call.authorization != expected)
    {
        response.status = 401;
        response.body = fakebroker_detail::Compact(fakebroker_detail::Error("Unauthorized", "Bad token"));
        response.headers = {{"Content-Type", "application/json"}};
        return response;
    }
    // Answer takes the lock itself, which is why it is called after the block above has released
    // it.
    response = Answer(call);
    response.headers.insert(response.headers.end(), headers.begin(), headers.end());
    return response;
}

TestHttpResponse FakeBroker::Answer(const FakeBrokerCall& call)
{
    using fakebroker_detail::Compact;
    TestHttpResponse response;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    {
        std::lock_guard guard(lock_);
        // Takes the earliest queued reply whose prefix fits, which need not be the front of the
        // queue. It comes before the regular answers, so a test can make any resource fail.
        const auto queued = std::find_if(
            queued_.begin(), queued_.end(),
            [&](const auto& item) { return call.target.compare(0, item.first.size(), item.first) == 0; });
        if (queued != queued_.end())
        {
            response.status = queued->second.status;
            response.body = queued->second.body;
            // Announces 100 bytes more than are sent, so the client sees the body end before its
            // declared length.
            if (queued->second.cutShort)
                response.contentLength = static_cast<long long>(response.body.size()) + 100;
            response.closeWithoutReply = queued->second.dropConnection;
            queued_.erase(queued);
            return response;
        }
    }
    if (AnswerAccounts(call, response))
        return response;
    const std::string& resource = call.resource;
    // Stays null until one of the branches fills it; a null at the end means that nothing matched
    // and becomes a 404. The instrument paths differ by the final slash alone: without it the call
    // lists an exchange, with it the call searches by keyword.
    Json::Value reply;
    if (call.method == "GET" && resource == "port/v1/users/me")
        reply = user;
    else if (call.method == "GET" && resource == "port/v1/clients/me")
        reply = client;
    else if (call.method == "GET" && resource == "port/v1/accounts/me")
        reply = accounts;
    else if (call.method == "PATCH" && resource == "root/v1/sessions/capabilities")
    {
        response.status = 202;
        return response;
    }
    else if (call.method == "GET" && resource == "ref/v1/instruments")
        reply = InstrumentPage(call);
    else if (call.method == "GET" && resource == "ref/v1/instruments/")
        reply = Search(call);
    else if (call.method == "GET" && resource == "ref/v1/instruments/details")
        reply = Details(call);
    else if (call.method == "POST" && resource == "trade/v1/infoprices/subscriptions")
        return PriceSubscription(call);
    else if (call.method == "DELETE" && resource.rfind("trade/v1/infoprices/subscriptions/", 0) == 0)
    {
        std::lock_guard guard(lock_);
        // The last part of the path is the reference id. erase returns the number of entries
        // removed, so deleting an unknown or already deleted subscription gives 404.
        response.status = priceSubscriptions_.erase(resource.substr(resource.rfind('/') + 1)) ? 202 : 404;
        return response;
    }
    else if (call.method == "GET" && resource == "chart/v1/charts/")
        reply = Chart(call);
    else if (call.method == "POST" && resource == "chart/v1/charts/subscriptions")
        return ChartSubscription(call);
    else if (call.method == "DELETE" && resource.rfind("chart/v1/charts/subscriptions/", 0) == 0)
    {
        std::lock_guard guard(lock_);
        response.status = chartSubscriptions_.erase(resource.substr(resource.rfind('/') + 1)) ? 202 : 404;
        return response;
    }
    else if (call.method == "GET" && resource.rfind("ref/v1/instruments/contractoptionspaces/", 0) == 0)
    {
        // An unknown root leaves the reply null and so ends in the 404 below.
        const int root = std::atoi(resource.substr(resource.rfind('/') + 1).c_str());
        std::lock_guard guard(lock_);
        const auto it = optionSpaces_.find(root);
        if (it != optionSpaces_.end())
            reply = it->second;
    }
    if (reply.isNull())
    {
        response.status = 404;
        response.body = Compact(fakebroker_detail::Error("NotFound", "No such resource"));
        return response;
    }
    response.body = Compact(reply);
    return response;
}

Json::Value FakeBroker::InstrumentPage(const FakeBrokerCall& call) const
{
    const std::vector<std::string> types = fakebroker_detail::SplitCommas(call.Get("AssetTypes"));
    // Matches are copied under the lock, and the page is cut from the copy after the lock is
    // released.
    std::vector<Json::Value> matching;
    {
        std::lock_guard guard(lock_);
        const auto list = lists_.find(call.Get("ExchangeId"));
        if (list != lists_.end())
            for (const Json::Value& element : list->second)
                if (types.empty() ||
                    std::find(types.begin(), types.end(), element["AssetType"].asString()) != types.end())
                    matching.push_back(element);
    }
    const int top = call.Has("$top") ? std::atoi(call.Get("$top").c_str()) : 1000;
    const int skip = std::atoi(call.Get("$skip").c_str());
    // A page holds at least one element, so a $top of 0 or a text that is no number still moves
    // the paging forward. A missing $skip reads as 0.
    const int take = std::max(top, 1);
    Json::Value reply(Json::objectValue);
    reply["Data"] = Json::Value(Json::arrayValue);
    for (int i = skip; i < static_cast<int>(matching.size()) && i < skip + take; ++i)
        reply["Data"].append(matching[static_cast<std::size_t>(i)]);
    // The link to another page appears only while elements remain. With two matches, $top=1
    // returns the first and a link; adding $skip=1 returns the second and no link.
    if (skip + take < static_cast<int>(matching.size()))
        reply["__next"] = basePath + "ref/v1/instruments?$top=" + std::to_string(top) +
                          "&$skip=" + std::to_string(skip + take);
    return reply;
}

Json::Value FakeBroker::Search(const FakeBrokerCall& call) const
{
    const std::vector<std::string> types = fakebroker_detail::SplitCommas(call.Get("AssetTypes"));
    const std::string keywords = fakebroker_detail::Upper(call.Get("Keywords"));
    Json::Value reply(Json::objectValue);
    reply["Data"] = Json::Value(Json::arrayValue);
    std::lock_guard guard(lock_);
    for (const auto& [exchange, list] : lists_)
        for (const Json::Value& element : list)
        {
            const bool typeMatches =
                types.empty() ||
                std::find(types.begin(), types.end(), element["AssetType"].asString()) != types.end();
            // Matches the start of the symbol without regard to case; the description is not
            // searched. "aa" finds both the stock AAA:xnys and the option root AAA, unless the
            // asset types exclude one. Empty keywords match every symbol.
            if (typeMatches && fakebroker_detail::Upper(element["Symbol"].asString()).rfind(keywords, 0) == 0)
                reply["Data"].append(element);
        }
    return reply;
}

Json::Value FakeBroker::Details(const FakeBrokerCall& call) const
{
    Json::Value reply(Json::objectValue);
    reply["Data"] = Json::Value(Json::arrayValue);
    std::lock_guard guard(lock_);
    // Uics without details are passed over, so the reply can hold fewer entries than were asked
    // for, or an empty list.
    for (const std::string& uic : fakebroker_detail::SplitCommas(call.Get("Uics")))
    {
        const auto it = details_.find(std::atoi(uic.c_str()));
        if (it != details_.end())
            reply["Data"].append(it->second);
    }
    return reply;
}

// ---- Streaming --------------------------------------------------------------------------

std::string FakeBroker::EncodeRecord(std::int64_t messageId, const std::string& referenceId,
                                     const std::string& payload)
{
    // Layout: 8 bytes message id, 2 zero bytes, 1 byte length of the reference id, the id, 1 byte
    // format, 4 bytes payload size, the payload. Numbers go lowest byte first. An id of one
    // character with the payload "[]" makes 8 + 2 + 1 + 1 + 1 + 4 + 2 = 19 bytes.
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((static_cast<std::uint64_t>(messageId) >> (8 * i)) & 0xFF);
    bytes += std::string(2, '\0');
    // The length has a single byte, so a reference id must not exceed 255 characters.
    bytes += static_cast<char>(referenceId.size());
    bytes += referenceId;
    bytes += '\0'; // payload format: JSON
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((payload.size() >> (8 * i)) & 0xFF);
    bytes += payload;
    return bytes;
}

void FakeBroker::SetQuote(int uic, const Json::Value& quote)
{
    std::lock_guard guard(lock_);
    quotes_[uic] = quote;
}

// Takes no lock, so the caller must hold it, as PriceSubscription does. A quote given to SetQuote
// wins; otherwise one is derived from the uic: 101 gives a price of 20 + 1 = 21, with a bid of
// 20.95 and an ask of 21.05.
Json::Value FakeBroker::QuoteOf(int uic) const
{
    const auto it = quotes_.find(uic);
    if (it != quotes_.end())
        return it->second;
    const double price = 20.0 + uic % 100;
    Json::Value quote(Json::objectValue);
    quote["Uic"] = uic;
    quote["LastUpdated"] = "2030-01-15T15:00:00.000000Z";
    quote["Quote"]["Bid"] = price - 0.05;
    quote["Quote"]["Ask"] = price + 0.05;
    quote["PriceInfo"]["High"] = price + 1;
    quote["PriceInfo"]["Low"] = price - 1;
    quote["PriceInfo"]["NetChange"] = 0.5;
    quote["PriceInfo"]["PercentChange"] = 2.5;
    quote["PriceInfoDetails"]["LastTraded"] = price;
    quote["PriceInfoDetails"]["LastTradedSize"] = 100;
    quote["PriceInfoDetails"]["Volume"] = 150000;
    quote["PriceInfoDetails"]["Open"] = price - 0.5;
    quote["PriceInfoDetails"]["LastClose"] = price - 0.5;
    quote["PriceInfoDetails"]["BidSize"] = 10;
    quote["PriceInfoDetails"]["AskSize"] = 12;
    quote["InstrumentPriceDetails"]["OpenInterest"] = 0;
    return quote;
}

TestHttpResponse FakeBroker::PriceSubscription(const FakeBrokerCall& call)
{
    TestHttpResponse response;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    Json::Value body;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream text(call.body);
    // The order of the checks matters: members are looked up only once the body is known to be an
    // object, since JsonCpp does not allow a lookup by name on other kinds of value.
    if (!Json::parseFromStream(builder, text, &body, &errors) || !body.isObject() ||
        !body["Arguments"].isObject() || !body["ReferenceId"].isString())
    {
        response.status = 400;
        response.body = fakebroker_detail::Compact(fakebroker_detail::Error("InvalidRequest", "Bad body"));
        return response;
    }
    const std::string referenceId = body["ReferenceId"].asString();
    std::vector<int> uics;
    for (const std::string& uic : fakebroker_detail::SplitCommas(body["Arguments"]["Uics"].asString()))
        uics.push_back(std::atoi(uic.c_str()));
    Json::Value reply(Json::objectValue);
    reply["ContextId"] = body["ContextId"];
    reply["ReferenceId"] = referenceId;
    reply["RefreshRate"] = 1000;
    reply["State"] = "Active";
    reply["Snapshot"]["Data"] = Json::Value(Json::arrayValue);
    // The market's quote source takes locks of its own: it is asked before the broker's lock.
    std::map<int, Json::Value> current;
    if (quoteSource)
        for (int uic : uics)
        {
            Json::Value quote;
            if (quoteSource(uic, quote))
                current[uic] = quote;
        }
    {
        std::lock_guard guard(lock_);
        // Remembered so that PushQuote can find the reference id for a uic. Subscribing again
        // under the same id replaces the earlier list.
        priceSubscriptions_[referenceId] = uics;
        for (int uic : uics)
        {
            const auto it = current.find(uic);
            // A uic the quote source did not answer for falls back to the broker's own quote, so
            // each uic asked for has an entry in the snapshot.
            reply["Snapshot"]["Data"].append(it != current.end() ? it->second : QuoteOf(uic));
        }
    }
    response.status = 201;
    response.body = fakebroker_detail::Compact(reply);
    return response;
}

bool FakeBroker::PushRecord(const std::string& referenceId, const Json::Value& payload)
{
    std::string bytes;
    {
        std::lock_guard guard(lock_);
        // While silent, the record gets no number and is not stored, so a later reconnection will
        // not replay it either.
        if (silent_)
            return false;
        const std::int64_t id = nextMessageId_++;
        bytes = EncodeRecord(id, referenceId, fakebroker_detail::Compact(payload));
        // Stored before sending, and whether or not the send succeeds, so a client that was away
        // can still get the record in OnStreamingOpen. Taking the number and storing under one
        // lock keeps sent_ in the order of the ids.
        sent_.emplace_back(id, bytes);
        KeepLatest(sent_);
    }
    return streaming_.Send(bytes);
}

bool FakeBroker::PushQuote(int uic, const Json::Value& update)
{
    std::string referenceId;
    {
        std::lock_guard guard(lock_);
        // If several subscriptions include the uic, the last one in the order of the reference ids
        // gets the update. With none the method returns false and sends nothing.
        for (const auto& [id, uics] : priceSubscriptions_)
            if (std::find(uics.begin(), uics.end(), uic) != uics.end())
                referenceId = id;
    }
    if (referenceId.empty())
        return false;
    Json::Value message = update;
    message["Uic"] = uic;
    Json::Value payload(Json::arrayValue);
    payload.append(message);
    return PushRecord(referenceId, payload);
}

// Sends one control message listing the given subscriptions as alive but without news. It goes
// through PushRecord, so heartbeats take message ids and are stored for replay like quotes.
bool FakeBroker::PushHeartbeat(const std::vector<std::string>& referenceIds)
{
    Json::Value control(Json::objectValue);
    control["ReferenceId"] = "_heartbeat";
    control["Heartbeats"] = Json::Value(Json::arrayValue);
    for (const std::string& id : referenceIds)
    {
        Json::Value heartbeat(Json::objectValue);
        heartbeat["OriginatingReferenceId"] = id;
        heartbeat["Reason"] = "NoNewData";
        control["Heartbeats"].append(heartbeat);
    }
    Json::Value payload(Json::arrayValue);
    payload.append(control);
    return PushRecord("_heartbeat", payload);
}

// The broker has dropped every subscription of the connection and asks for them anew.
bool FakeBroker::PushReset()
{
    {
        std::lock_guard guard(lock_);
        // The price subscriptions are forgotten before the message goes out, so PushQuote returns
        // false until the client subscribes again. The lock is released first because PushRecord
        // takes it. Entries in chartSubscriptions_ stay.
        priceSubscriptions_.clear();
    }
    Json::Value control(Json::objectValue);
    control["ReferenceId"] = "_resetsubscriptions";
    control["Reason"] = "SubscriptionsLost";
    Json::Value payload(Json::arrayValue);
    payload.append(control);
    return PushRecord("_resetsubscriptions", payload);
}

// Sends the bytes as they are, for records a test builds itself. They get no number from the
// broker and are not stored, so they are not replayed.
bool FakeBroker::PushRaw(const std::string& bytes)
{
    {
        std::lock_guard guard(lock_);
        if (silent_)
            return false;
    }
    return streaming_.Send(bytes);
}

// The next count connection attempts are refused by the validator. A new value replaces what was
// left of the earlier one.
void FakeBroker::RefuseStreamingConnections(int count)
{
    std::lock_guard guard(lock_);
    refuseConnections_ = count;
}

// Holds back PushRecord and PushRaw, with the quotes, bars, heartbeats and resets built on them.
// The connection stays up, and the gateway goes on answering.
void FakeBroker::SetSilent(bool silent)
{
    std::lock_guard guard(lock_);
    silent_ = silent;
}

bool FakeBroker::DropStreaming()
{
    return streaming_.Drop();
}

bool FakeBroker::CloseStreaming(int code, const std::string& reason)
{
    return streaming_.Close(code, reason);
}

std::map<std::string, std::vector<int>> FakeBroker::PriceSubscriptions() const
{
    std::lock_guard guard(lock_);
    return priceSubscriptions_;
}

std::int64_t FakeBroker::LastMessageId() const
{
    std::lock_guard guard(lock_);
    // nextMessageId_ is the number for the next record, so the last one given out is one less.
    return nextMessageId_ - 1;
}

// A connection that names the last message it saw gets what was sent after it.
void FakeBroker::OnStreamingOpen(const std::string& resource)
{
    const std::size_t at = resource.find("&messageid=");
    if (at == std::string::npos)
        return;
    // 11 is the length of "&messageid=", so the number starts right after it.
    const long long last = std::atoll(resource.c_str() + at + 11);
    std::vector<std::string> replay;
    {
        // The records are copied under the lock and sent after it is released. The comparison is
        // strict: with 4 to 7 stored, a client naming 5 gets 6 and 7.
        std::lock_guard guard(lock_);
        for (const auto& [id, bytes] : sent_)
            if (id > last)
                replay.push_back(bytes);
    }
    for (const std::string& bytes : replay)
        streaming_.Send(bytes);
}

// ---- Price history ----------------------------------------------------------------------

std::string FakeBroker::BarTimeText(long long utc)
{
    // Rounds down for times before 1970 as well: second -1 belongs to day -1, with 86399 seconds
    // into it, so the clock part is never negative.
    const long long days = utc >= 0 ? utc / 86400 : (utc - 86399) / 86400;
    const long long seconds = utc - days * 86400;
    int y = 0, m = 0, d = 0;
    fakebroker_detail::CivilFromDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.000000Z", y, m, d,
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

long long FakeBroker::ParseBarTime(const std::string& text)
{
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    // All six fields must be present, otherwise the result is -1, which Chart rejects. What
    // follows the seconds is ignored, and the time is taken as UTC.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &m, &d, &hh, &mm, &ss) != 6)
        return -1;
    return fakebroker_detail::DaysFromCivil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

// Start times of the newest count bars that begin at or before latest, oldest first. It walks back
// day by day and collects newest first, then reverses the list. The horizon is in minutes and must
// be positive, or the loop within a day would not advance; Chart checks that.
std::vector<long long> FakeBroker::BarTimes(int horizon, long long latest, int count)
{
    using namespace fakebroker_detail;
    std::vector<long long> times;
    // One day past the day of latest, because the loop steps back before it uses the day.
    long long day = (latest - (latest % 86400 + 86400) % 86400) / 86400 + 1;
    while (static_cast<int>(times.size()) < count && day > 0)
    {
        --day;
        int y = 0, m = 0, d = 0;
        CivilFromDays(day, y, m, d);
        const int weekday = Weekday(day);
        std::vector<long long> ofDay;
        // Monthly and weekly bars are decided before the weekend test, so a month that begins on a
        // Saturday still has its bar on the 1st. Weekly bars start on Mondays, and both kinds
        // start at midnight UTC, as daily bars do.
        if (horizon == 43200)
        {
            if (d == 1)
                ofDay.push_back(day * 86400);
        }
        else if (horizon == 10080)
        {
            if (weekday == 1)
                ofDay.push_back(day * 86400);
        }
        else if (weekday == 0 || weekday == 6)
            continue;
        else if (horizon == 1440)
            ofDay.push_back(day * 86400);
        else
        {
            // Bars within a day run from 9:30 to before 16:00 New York time, converted to UTC. A
            // horizon of 60 gives seven, from 9:30 to 15:30, which in winter is 14:30 to 20:30
            // UTC.
            const long long offset = NewYorkOffsetHours(day) * 3600LL;
            for (long long local = 9 * 3600 + 1800; local < 16 * 3600; local += horizon * 60LL)
                ofDay.push_back(day * 86400 + local + offset);
        }
        // Goes through the day backwards, so that when count is reached in the middle of a day the
        // later bars are the ones kept.
        for (auto it = ofDay.rbegin(); it != ofDay.rend() && static_cast<int>(times.size()) < count; ++it)
            if (*it <= latest)
                times.push_back(*it);
    }
    std::reverse(times.begin(), times.end());
    return times;
}

Json::Value FakeBroker::Bar(long long utc, int horizon, int uic, bool bidAsk) const
{
    // A bar source set by the test replaces the computed bars completely.
    return barSource ? barSource(utc, horizon, uic, bidAsk) : MakeBar(utc, uic, bidAsk);
}

long long FakeBroker::SessionStart(long long day)
{
    // 9:30 New York time in UTC seconds: 34200 plus 5 hours in winter is 14:30, plus 4 hours in
    // summer 13:30. It matches the first bar of the day in BarTimes.
    return day * 86400 + 9 * 3600 + 1800 + fakebroker_detail::NewYorkOffsetHours(day) * 3600LL;
}

Json::Value FakeBroker::MakeBar(long long utc, int uic, bool bidAsk)
{
    // Depends on nothing but the time and the uic, so a bar is the same on whichever page it
    // comes. Uic 101 at time 0 closes at 101.0, with an open of 100.75, a high of 101.5 and a low
    // of 100.5. The minute term adds 0 to 9.6.
    const double close = 100.0 + uic % 50 + static_cast<double>((utc / 60) % 97) / 10.0;
    Json::Value bar(Json::objectValue);
    bar["Time"] = BarTimeText(utc);
    // Currency pairs carry two sets of prices in place of one, with Bid or Ask added to the member
    // names. The ask side is 0.02 higher throughout.
    if (bidAsk)
    {
        for (const char* side : {"Bid", "Ask"})
        {
            const double shift = std::string(side) == "Ask" ? 0.02 : 0.0;
            bar[std::string("Open") + side] = close - 0.25 + shift;
            bar[std::string("High") + side] = close + 0.5 + shift;
            bar[std::string("Low") + side] = close - 0.5 + shift;
            bar[std::string("Close") + side] = close + shift;
        }
    }
    else
    {
        bar["Open"] = close - 0.25;
        bar["High"] = close + 0.5;
        bar["Low"] = close - 0.5;
        bar["Close"] = close;
    }
    bar["Volume"] = static_cast<int>(1000 + (utc / 60) % 500);
    return bar;
}

Json::Value FakeBroker::Chart(const FakeBrokerCall& call) const
{
    // A negative chartEnd means the current time. A test that needs the same bars on each run sets
    // a fixed end.
    const long long end = chartEnd >= 0 ? chartEnd : static_cast<long long>(std::time(nullptr));
    const long long upTo = ParseBarTime(call.Get("Time"));
    const int horizon = std::atoi(call.Get("Horizon").c_str());
    // A client may ask for more than chartPageLimit but gets at most that many bars, and has to
    // page back for the rest.
    const int count = std::min(std::atoi(call.Get("Count").c_str()), chartPageLimit);
    const int uic = std::atoi(call.Get("Uic").c_str());
    Json::Value reply(Json::objectValue);
    reply["DataVersion"] = 1;
    reply["Data"] = Json::Value(Json::arrayValue);
    if (upTo < 0 || horizon <= 0 || count <= 0 || call.Get("Mode") != "UpTo")
        return fakebroker_detail::Error("InvalidRequest", "Bad chart request");
    // No bar starts after the requested time or after the end of the data, whichever comes first.
    // Currency pairs get bid and ask prices.
    for (long long time : BarTimes(horizon, std::min(upTo, end), count))
        reply["Data"].append(Bar(time, horizon, uic, call.Get("AssetType") == "FxSpot"));
    return reply;
}

TestHttpResponse FakeBroker::ChartSubscription(const FakeBrokerCall& call)
{
    TestHttpResponse response;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    Json::Value body;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream text(call.body);
    if (!Json::parseFromStream(builder, text, &body, &errors) || !body.isObject() ||
        !body["Arguments"].isObject() || !body["ReferenceId"].isString())
    {
        response.status = 400;
        response.body = fakebroker_detail::Compact(fakebroker_detail::Error("InvalidRequest", "Bad body"));
        return response;
    }
    const int uic = body["Arguments"]["Uic"].asInt();
    const int horizon = body["Arguments"]["Horizon"].asInt();
    const std::string referenceId = body["ReferenceId"].asString();
    {
        std::lock_guard guard(lock_);
        // One instrument and horizon for each reference id; a repeated id overwrites its entry.
        // The snapshot in the reply is empty, so bars reach the client through PushBar or a
        // separate chart request.
        chartSubscriptions_[referenceId] = {uic, horizon};
    }
    Json::Value reply(Json::objectValue);
    reply["ContextId"] = body["ContextId"];
    reply["ReferenceId"] = referenceId;
    reply["Snapshot"]["Data"] = Json::Value(Json::arrayValue);
    response.status = 201;
    response.body = fakebroker_detail::Compact(reply);
    return response;
}

std::map<std::string, std::pair<int, int>> FakeBroker::ChartSubscriptions() const
{
    std::lock_guard guard(lock_);
    return chartSubscriptions_;
}

// Sends one bar wrapped in an array under the given reference id. The id is not looked up in
// chartSubscriptions_, so the test chooses a matching one, for instance from ChartSubscriptions.
// The result is false while the broker is silent.
bool FakeBroker::PushBar(const std::string& referenceId, const Json::Value& bar)
{
    Json::Value payload(Json::arrayValue);
    payload.append(bar);
    return PushRecord(referenceId, payload);
}
