#include "tests/peers/FakeMarket.h"

#include "tests/peers/FakeBroker.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <json/json.h>
#include <map>
#include <mutex>

namespace fakemarket_detail
{
constexpr long long kDay = 24 * 3600;

Json::Value Element(const FakeMarketStock& stock, const char* exchange)
{
    Json::Value element(Json::objectValue);
    element["AssetType"] = "Stock";
    element["Symbol"] = stock.symbol + ":" + (std::string(exchange) == "NASDAQ" ? "xnas" : "xnys");
    element["Description"] = stock.description;
    element["ExchangeId"] = exchange;
    element["Identifier"] = stock.uic;
    // One group per issuer, as the broker gives it: the program finds a stock's option root by it.
    element["GroupId"] = stock.uic;
    element["IssuerCountry"] = "US";
    element["CurrencyCode"] = "USD";
    return element;
}

// Today's regular session and its neighbours, in UTC (summer hours are close enough).
Json::Value Sessions(long long now)
{
    const long long day = now - now % kDay;
    Json::Value sessions(Json::arrayValue);
    auto add = [&](const char* state, long long start, long long end)
    {
        Json::Value session(Json::objectValue);
        session["State"] = state;
        session["StartTime"] = FakeBroker::BarTimeText(start);
        session["EndTime"] = FakeBroker::BarTimeText(end);
        sessions.append(session);
    };
    add("PreMarket", day + 9 * 3600, day + 14 * 3600 + 1800);
    add("AutomatedTrading", day + 14 * 3600 + 1800, day + 21 * 3600);
    add("PostMarket", day + 21 * 3600, day + 25 * 3600);
    Json::Value holder(Json::objectValue);
    holder["Sessions"] = sessions;
    return holder;
}

Json::Value Details(const Json::Value& element, int optionRoot, long long now)
{
    Json::Value details(Json::objectValue);
    details["Uic"] = element["Identifier"];
    details["AssetType"] = element["AssetType"];
    details["Symbol"] = element["Symbol"];
    details["Description"] = element["Description"];
    details["Exchange"]["ExchangeId"] = element["ExchangeId"];
    details["Format"]["Decimals"] = 2;
    details["Format"]["Format"] = "Normal";
    details["TradingSessions"] = Sessions(now);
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

// "2030-01-18" for a UTC moment.
std::string DateText(long long utc)
{
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[16];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &parts);
    return text;
}

// Option uics of a root: 100000 * (root - 6000) + 100 * expiry + 2 * strike + side.
int OptionUic(int root, int expiry, int strike, int side)
{
    return 100000 * (root - 6000) + 100 * expiry + 2 * strike + side;
}

// What the market knows of each option it lists, so that its quotes follow the underlying.
struct OptionTerms
{
    int underlyingUic = 0;
    double strike = 0;
    bool call = true;
    long long expiry = 0; // UTC seconds
};

std::mutex& OptionTermsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<int, OptionTerms>& OptionTermsByUic()
{
    static std::map<int, OptionTerms> terms;
    return terms;
}

// A plain normal-model value (30% of the price a year), so that calls fall and puts rise
// with the strike and spreads price as a trader expects.
double OptionValue(const OptionTerms& terms, long long now)
{
    const double price = SyntheticPrice(terms.underlyingUic, now);
    const double years = std::max(1.0, static_cast<double>(terms.expiry - now) / kDay) / 365.0;
    const double spread = 0.3 * price * std::sqrt(years);
    const double d = (price - terms.strike) / spread;
    const double density = std::exp(-0.5 * d * d) / std::sqrt(2.0 * M_PI);
    const double call = (price - terms.strike) * 0.5 * std::erfc(-d / std::sqrt(2.0)) + spread * density;
    const double value = terms.call ? call : call - (price - terms.strike);
    return std::max(0.10, std::round(value * 100.0) / 100.0);
}

// The option's value when the uic is a listed option.
bool OptionQuotePrice(int uic, long long now, double& value)
{
    std::lock_guard guard(OptionTermsLock());
    const auto it = OptionTermsByUic().find(uic);
    if (it == OptionTermsByUic().end())
        return false;
    value = OptionValue(it->second, now);
    return true;
}

Json::Value OptionSpace(const FakeMarketStock& stock, long long now)
{
    Json::Value reply(Json::objectValue);
    reply["Symbol"] = stock.symbol + ":xcbf";
    reply["Exchange"]["ExchangeId"] = "CBOE";
    reply["CanParticipateInMultiLegOrder"] = true;
    reply["PriceToContractFactor"] = 100;
    const double price = SyntheticPrice(stock.uic, now);
    const double centre = std::round(price / 5.0) * 5.0;
    // Fridays: 1970-01-01 was a Thursday.
    long long friday = now - now % kDay + ((8 - ((now / kDay) % 7)) % 7) * kDay;
    if (friday <= now - now % kDay)
        friday += 7 * kDay;
    for (int expiry = 0; expiry < 3; ++expiry)
    {
        Json::Value expiration(Json::objectValue);
        expiration["Expiry"] = DateText(friday + expiry * 7 * kDay);
        expiration["SpecificOptions"] = Json::Value(Json::arrayValue);
        for (int strike = 0; strike < 9; ++strike)
            for (int side = 0; side < 2; ++side)
            {
                Json::Value option(Json::objectValue);
                option["PutCall"] = side == 0 ? "Call" : "Put";
                option["StrikePrice"] = centre + 5.0 * (strike - 4);
                option["Uic"] = OptionUic(stock.optionRoot, expiry, strike, side);
                option["UnderlyingUic"] = stock.uic;
                std::lock_guard guard(OptionTermsLock());
                OptionTermsByUic()[option["Uic"].asInt()] = {stock.uic, option["StrikePrice"].asDouble(), side == 0,
                                                            friday + expiry * 7 * kDay};
                expiration["SpecificOptions"].append(option);
            }
        reply["OptionSpace"].append(expiration);
    }
    return reply;
}

Json::Value Quote(int uic, long long now, double price)
{
    Json::Value quote(Json::objectValue);
    quote["Uic"] = uic;
    quote["LastUpdated"] = FakeBroker::BarTimeText(now);
    quote["Quote"]["Bid"] = price - 0.05;
    quote["Quote"]["Ask"] = price + 0.05;
    quote["PriceInfo"]["High"] = price + 1;
    quote["PriceInfo"]["Low"] = price - 1;
    quote["PriceInfo"]["NetChange"] = 0.5;
    quote["PriceInfo"]["PercentChange"] = 0.5;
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

Json::Value Position(const std::string& id, const std::string& account, int uic, const char* assetType,
                     double amount, double openPrice, double currentPrice)
{
    Json::Value position(Json::objectValue);
    position["PositionId"] = id;
    position["NetPositionId"] = std::to_string(uic) + "__" + assetType;
    position["PositionBase"]["AccountId"] = account;
    position["PositionBase"]["Uic"] = uic;
    position["PositionBase"]["AssetType"] = assetType;
    position["PositionBase"]["Amount"] = amount;
    position["PositionBase"]["OpenPrice"] = openPrice;
    position["PositionBase"]["Status"] = "Open";
    position["PositionView"]["CurrentPrice"] = currentPrice;
    position["PositionView"]["ProfitLossOnTradeInBaseCurrency"] = (currentPrice - openPrice) * amount;
    position["PositionView"]["ExposureCurrency"] = "USD";
    return position;
}

Json::Value Order(const std::string& id, const std::string& account, int uic, const char* side, double amount,
                  double price)
{
    Json::Value order(Json::objectValue);
    order["OrderId"] = id;
    order["AccountId"] = account;
    order["Uic"] = uic;
    order["AssetType"] = "Stock";
    order["Amount"] = amount;
    order["BuySell"] = side;
    order["OpenOrderType"] = "Limit";
    order["Price"] = price;
    order["Duration"]["DurationType"] = "DayOrder";
    order["Status"] = "Working";
    order["OrderTime"] = "2030-03-12T14:30:00Z";
    return order;
}
} // namespace fakemarket_detail

const std::vector<FakeMarketStock>& SyntheticMarketStocks()
{
    static const std::vector<FakeMarketStock> stocks = []
    {
        const char* names[][2] = {
            {"ALPN", "Alpine Foods"},
            {"BRKT", "Bracket Tools"},
            {"CMPX", "Compass Logistics"},
            {"DYNA", "Dynamo Power"},
            {"ELMR", "Elmer Pharmaceuticals"},
            {"FJRD", "Fjord Shipping"},
            {"GRVT", "Gravity Software"},
            {"HLIX", "Helix Biotech"},
            {"IRON", "Ironside Mining"},
            {"JUNO", "Juno Telecom"},
            {"KELP", "Kelp Farms"},
            {"LUMN", "Lumen Lighting"},
            {"MRSH", "Marsh Water"},
            {"NOVA", "Nova Semiconductors"},
            {"ORCH", "Orchard Retail"},
            {"PLSM", "Plasma Displays"},
            {"QUIL", "Quill Publishing"},
            {"RDGE", "Ridge Homebuilders"},
            {"SOLR", "Solaris Energy"},
            {"TIDE", "Tide Insurance"},
            {"UMBR", "Umbra Security"},
            {"VALE", "Valley Banks"},
            {"WYND", "Wynd Airlines"},
            {"XENO", "Xeno Materials"},
            {"YARO", "Yarrow Health"},
            {"ZEPH", "Zephyr Motors"},
            {"ANVL", "Anvil Steel"},
            {"BEAC", "Beacon Media"},
            {"CRST", "Crest Hotels"},
            {"DUNE", "Dune Chemicals"},
            {"EMBR", "Ember Restaurants"},
            {"FLUX", "Flux Networks"},
        };
        std::vector<FakeMarketStock> made;
        int index = 0;
        for (const auto& name : names)
        {
            FakeMarketStock stock;
            stock.symbol = name[0];
            stock.description = name[1];
            stock.uic = 1001 + index;
            // Every other stock has options.
            stock.optionRoot = index % 2 == 0 ? 6001 + index : 0;
            made.push_back(stock);
            ++index;
        }
        return made;
    }();
    return stocks;
}

double SyntheticPrice(int uic, long long utc)
{
    return FakeBroker::MakeBar(utc - utc % 60, uic, false)["Close"].asDouble();
}

void AddSyntheticMarket(FakeBroker& broker, long long now)
{
    using namespace fakemarket_detail;
    int index = 0;
    for (const FakeMarketStock& stock : SyntheticMarketStocks())
    {
        const char* exchange = index % 3 == 0 ? "NASDAQ" : "NYSE";
        const Json::Value element = Element(stock, exchange);
        broker.AddInstrument(exchange, element);
        broker.SetDetails(stock.uic, Details(element, stock.optionRoot, now));
        broker.SetQuote(stock.uic, Quote(stock.uic, now, SyntheticPrice(stock.uic, now)));
        if (stock.optionRoot != 0)
        {
            Json::Value root(Json::objectValue);
            root["AssetType"] = "StockOption";
            root["Symbol"] = stock.symbol;
            root["Identifier"] = stock.optionRoot;
            root["GroupId"] = element["GroupId"];
            root["ExchangeId"] = "OPRA";
            broker.AddInstrument("OPRA", root);
            const Json::Value space = OptionSpace(stock, now);
            broker.SetOptionSpace(stock.optionRoot, space);
            for (const Json::Value& expiration : space["OptionSpace"])
                for (const Json::Value& option : expiration["SpecificOptions"])
                {
                    const int uic = option["Uic"].asInt();
                    double value = 0;
                    if (OptionQuotePrice(uic, now, value))
                        broker.SetQuote(uic, Quote(uic, now, value));
                }
        }
        ++index;
    }

    // Orders fill at the market's own quotes, as the ticker moves them.
    broker.fillQuote = [](int uic, double& bid, double& ask)
    {
        const long long moment = static_cast<long long>(std::time(nullptr));
        double price = 0;
        if (!OptionQuotePrice(uic, moment, price))
            price = SyntheticPrice(uic, moment);
        bid = price - 0.05;
        ask = price + 0.05;
        return price > 0;
    };

    // The first account holds two stocks and a call, and has two working orders.
    const std::vector<FakeMarketStock>& stocks = SyntheticMarketStocks();
    const std::string account = broker.accounts["Data"][0]["AccountId"].asString();
    const double first = SyntheticPrice(stocks[0].uic, now);
    const double second = SyntheticPrice(stocks[1].uic, now);
    broker.positions = Json::Value(Json::arrayValue);
    broker.positions.append(Position("9001", account, stocks[0].uic, "Stock", 200, first - 3.0, first));
    broker.positions.append(Position("9002", account, stocks[1].uic, "Stock", -100, second + 1.5, second));
    broker.positions.append(
        Position("9003", account, OptionUic(stocks[0].optionRoot, 1, 4, 0), "StockOption", 5, 2.40, 2.65));
    broker.orders = Json::Value(Json::arrayValue);
    broker.orders.append(
        Order("8001", account, stocks[2].uic, "Buy", 100, SyntheticPrice(stocks[2].uic, now) - 2));
    broker.orders.append(Order("8002", account, stocks[0].uic, "Sell", 200, first + 5));
    for (const Json::Value& entry : broker.accounts["Data"])
    {
        Json::Value balance(Json::objectValue);
        balance["CashBalance"] = 100000.0;
        balance["TotalValue"] = 125000.0;
        balance["Currency"] = "USD";
        broker.balances[entry["AccountKey"].asString()] = balance;
    }
}

void FakeMarketTicker::Start(int periodMs)
{
    Stop();
    {
        std::lock_guard guard(lock_);
        stopping_ = false;
    }
    thread_ = std::thread(
        [this, periodMs]
        {
            std::unique_lock guard(lock_);
            while (!wake_.wait_for(guard, std::chrono::milliseconds(periodMs), [this] { return stopping_; }))
            {
                guard.unlock();
                Beat();
                guard.lock();
            }
        });
}

void FakeMarketTicker::Stop()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

int FakeMarketTicker::Beat()
{
    using namespace fakemarket_detail;
    const long long now = static_cast<long long>(std::time(nullptr));
    const int beat = ++beats_;
    int sent = 0;
    for (const auto& [referenceId, uics] : broker_.PriceSubscriptions())
        for (int uic : uics)
        {
            // A small swing around the bars' price, so that quotes visibly move.
            double price = 0;
            if (OptionQuotePrice(uic, now, price))
                price += 0.01 * (beat % 3 - 1);
            else
                price = SyntheticPrice(uic, now) + 0.05 * (beat % 7 - 3);
            Json::Value update(Json::objectValue);
            update["LastUpdated"] = FakeBroker::BarTimeText(now);
            update["Quote"]["Bid"] = price - 0.05;
            update["Quote"]["Ask"] = price + 0.05;
            update["PriceInfoDetails"]["LastTraded"] = price;
            sent += broker_.PushQuote(uic, update) ? 1 : 0;
        }
    for (const auto& [referenceId, subscription] : broker_.ChartSubscriptions())
    {
        const std::vector<long long> latest = FakeBroker::BarTimes(subscription.second, now, 1);
        if (latest.empty())
            continue;
        sent += broker_.PushBar(referenceId, FakeBroker::MakeBar(latest.back(), subscription.first, false))
                    ? 1
                    : 0;
    }
    // The broker client ends a session whose account streams stay silent; a real broker keeps
    // every quiet subscription alive with heartbeats.
    const std::vector<std::string> live = broker_.LiveReferences();
    if (!live.empty())
        sent += broker_.PushHeartbeat(live) ? 1 : 0;
    return sent;
}
