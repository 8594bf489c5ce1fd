/*
 * Fills a fake broker with a small invented market of stocks, option chains, quotes, positions and
 * orders, then keeps it moving from a timer thread. AddSyntheticMarket does the filling: it builds
 * each instrument's JSON with the helpers below, hands it to the broker and installs callbacks
 * that price fills, bars and quotes later on. Prices come from the model when one is given,
 * otherwise from the broker's bars and a simple option formula. OptionSpace writes the terms of
 * each option it lists into one process-wide, mutex-guarded table, and the later option lookups
 * read them there, so a chain has to be built before its options can be priced.
 * FakeMarketTicker::Beat then walks the broker's subscriptions and pushes fresh quotes, bars,
 * account marks and heartbeats.
 */
#include "tests/peers/FakeMarket.h"

#include "tests/peers/FakeBroker.h"

#include "core/util/NumberText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <json/json.h>
#include <map>
#include <mutex>

namespace fakemarket_detail
{
// Seconds in a day, as long long so that products with day counts stay in 64 bits.
constexpr long long kDay = 24 * 3600;

// The instrument record of a stock. It goes to the broker as it is, and Details copies its fields
// from it, so a renamed key has to change in both places.
Json::Value Element(const FakeMarketStock& stock, const char* exchange)
{
    Json::Value element(Json::objectValue);
    element["AssetType"] = "Stock";
    // The std::string makes this a comparison of text, not of pointers. An exchange other than
    // NASDAQ gets the "xnys" suffix.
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
    // Rounds down to UTC midnight; the session times below are offsets from it.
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
    // The three sessions adjoin: 09:00 to 14:30, 14:30 to 21:00, and 21:00 to 25 hours after
    // midnight, which is 01:00 of the next day.
    add("PreMarket", day + 9 * 3600, day + 14 * 3600 + 1800);
    add("AutomatedTrading", day + 14 * 3600 + 1800, day + 21 * 3600);
    add("PostMarket", day + 21 * 3600, day + 25 * 3600);
    Json::Value holder(Json::objectValue);
    holder["Sessions"] = sessions;
    return holder;
}

// Builds the details reply from the record made by Element. An optionRoot of 0 means a stock
// without options, and the reply then has no RelatedOptionRootsEnhanced member at all.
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
        // Appending to a member that does not exist yet turns it into an array, so no empty array
        // has to be made first.
        details["RelatedOptionRootsEnhanced"].append(root);
    }
    return details;
}

// "2030-01-18" for a UTC moment.
std::string DateText(long long utc)
{
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm parts{};
    // gmtime_r writes into the caller's own struct, where gmtime would use a buffer shared by all
    // threads.
    gmtime_r(&t, &parts);
    char text[16];
    std::strftime(text, sizeof(text), "%Y-%m-%d", &parts);
    return text;
}

// The third Friday of the month `ahead` months after the one of `now` (UTC midnight).
long long ThirdFriday(long long now, int ahead)
{
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm parts{};
    gmtime_r(&t, &parts);
    std::tm first{};
    // Months count from 0, so the division carries into the year: November (10) plus 3 gives 13,
    // which is month 1, February, of the next year. `ahead` must not be negative.
    first.tm_year = parts.tm_year + (parts.tm_mon + ahead) / 12;
    first.tm_mon = (parts.tm_mon + ahead) % 12;
    first.tm_mday = 1;
    const long long start = static_cast<long long>(timegm(&first));
    // Day 0 of the epoch was a Thursday, hence the 4. 2030-01-01 is day 21915, which leaves 5 when
    // divided by 7; 5 + 4 wraps to 2, a Tuesday.
    const int weekday = static_cast<int>(((start / kDay) % 7 + 4) % 7); // 0 Sunday
    // The days to the first Friday, then two weeks more. From Tuesday 2030-01-01 that is 3 + 14 =
    // 17 days, giving 2030-01-18.
    return start + (((5 - weekday) + 7) % 7 + 14) * kDay;
}

// A strike's place in the uic: the fixed market's nine strikes count from 0; a market with a
// model lists up to eight more below them.
int StrikeIndex(int strike, const FakeMarketModel* model)
{
    // With a model the strike number can go below 0; the shift keeps it from being negative, which
    // would otherwise run into the uics of the expiry before.
    return model != nullptr ? strike + 8 : strike;
}

// Option uics of a root: 100000 * (root - 6000) + 100 * expiry + 2 * strike + side.
int OptionUic(int root, int expiry, int strike, int side)
{
    // The strike part has to stay below 100, so strike places up to 49 fit. Root 6001, expiry 1,
    // strike place 4 and a call give 100000 + 100 + 8 = 100108. Roots start at 6001, so option
    // uics lie far above the stocks' own, which start at 1001.
    return 100000 * (root - 6000) + 100 * expiry + 2 * strike + side;
}

// What the market knows of each option it lists, so that its quotes follow the underlying.
struct OptionTerms
{
    int underlyingUic = 0;
    double strike = 0;
    bool call = true;
    // OptionSpace stores the midnight that begins the expiry date, not the hour at which trading
    // ends.
    long long expiry = 0; // UTC seconds
};

// The table outlives the process's exit handlers: peers shared by a whole test process keep
// answering on their own threads until the process ends, after statics are destroyed.
std::mutex& OptionTermsLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Hold OptionTermsLock while using the returned reference. The table is keyed by uic alone and
// shared by the whole process, so listing the same uic again, for another broker or at another
// moment, replaces its terms.
std::map<int, OptionTerms>& OptionTermsByUic()
{
    static auto* terms = new std::map<int, OptionTerms>;
    return *terms;
}

// A plain normal-model value (30% of the price a year), so that calls fall and puts rise
// with the strike and spreads price as a trader expects.
double OptionValue(const OptionTerms& terms, long long now)
{
    const double price = SyntheticPrice(terms.underlyingUic, now);
    // At least one day is counted, so an option at or past its expiry still gives a positive time
    // and the divisor below does not become zero through it.
    const double years = std::max(1.0, static_cast<double>(terms.expiry - now) / kDay) / 365.0;
    // The standard deviation in dollars up to expiry: at a price of 100 with one year left it is
    // 30.
    const double spread = 0.3 * price * std::sqrt(years);
    const double d = (price - terms.strike) / spread;
    const double density = std::exp(-0.5 * d * d) / std::sqrt(2.0 * M_PI);
    // The erfc term is the cumulative normal distribution at d. At a price and strike of 100 with
    // a year left, d is 0 and the call is worth 30 * 0.3989, about 11.97.
    const double call = (price - terms.strike) * 0.5 * std::erfc(-d / std::sqrt(2.0)) + spread * density;
    // Put-call parity without interest: the put is the call less the amount by which the price
    // exceeds the strike.
    const double value = terms.call ? call : call - (price - terms.strike);
    // Whole cents, and at least 0.10, so that the bid Quote sets 0.05 lower is still positive.
    return std::max(0.10, std::round(value * 100.0) / 100.0);
}

// Copies the terms out under the lock, so the caller can price the option without holding it.
// `terms` is left as it was when the uic is not listed.
bool OptionTermsOf(int uic, OptionTerms& terms)
{
    std::lock_guard guard(OptionTermsLock());
    const auto it = OptionTermsByUic().find(uic);
    if (it == OptionTermsByUic().end())
        return false;
    terms = it->second;
    return true;
}

// The option's value when the uic is a listed option.
bool OptionQuotePrice(int uic, long long now, double& value)
{
    // The value is computed while the lock is held, and std::mutex is not recursive: nothing that
    // OptionValue calls may take this lock again.
    std::lock_guard guard(OptionTermsLock());
    const auto it = OptionTermsByUic().find(uic);
    if (it == OptionTermsByUic().end())
        return false;
    value = OptionValue(it->second, now);
    return true;
}

// Builds the option chain of one stock and, as a side effect, records the terms of each option in
// the shared table. Quotes, bars and position marks find an option only after this has run.
Json::Value OptionSpace(const FakeMarketStock& stock, long long now, const FakeMarketModel* model)
{
    Json::Value reply(Json::objectValue);
    reply["Symbol"] = stock.symbol + ":xcbf";
    reply["Exchange"]["ExchangeId"] = "CBOE";
    reply["CanParticipateInMultiLegOrder"] = true;
    reply["PriceToContractFactor"] = 100;
    const double price =
        model != nullptr ? model->Stock(stock.uic, now).last : SyntheticPrice(stock.uic, now);
    const double step = model != nullptr ? model->StrikeStep(price) : 5.0;
    // The listed strike nearest to the price: 173.20 with a step of 5 gives 35 steps, so 175.
    const double centre = std::round(price / step) * step;
    // Fridays: 1970-01-01 was a Thursday.
    long long friday = now - now % kDay + ((8 - ((now / kDay) % 7)) % 7) * kDay;
    // True only when today is a Friday, where the offset above is 0. The list then starts a week
    // later, so no option expires on the day it is listed.
    if (friday <= now - now % kDay)
        friday += 7 * kDay;
    // The next three Fridays; a market with a model lists as a real one does: weeklies for a
    // month and the monthly expirations (third Fridays) for half a year, wider in strikes
    // the further out they are.
    std::vector<std::pair<long long, int>> expiries; // (UTC midnight, strikes either side)
    // Four strikes on either side of the centre make the nine strikes, numbered 0 to 8.
    for (int week = 0; week < (model != nullptr ? 4 : 3); ++week)
        expiries.emplace_back(friday + week * 7 * kDay, 4);
    if (model != nullptr)
        for (int month = 0; month < 7; ++month)
        {
            const long long day = ThirdFriday(now, month);
            // This month's third Friday may be today or already past; it is then left out.
            if (day <= now - now % kDay)
                continue;
            // A third Friday can also be one of the weeklies. The date must appear once, so the
            // existing entry is widened and no second one is added.
            const auto known = std::find_if(expiries.begin(), expiries.end(),
                                            [day](const auto& entry) { return entry.first == day; });
            // Five strikes either side for this month, up to eleven six months out. The cap of 12
            // matches the shift of 8 in StrikeIndex: 4 - 12 + 8 is 0, the lowest place there is.
            const int wing = std::min(12, 5 + month);
            if (known != expiries.end())
                known->second = std::max(known->second, wing);
            else
                expiries.emplace_back(day, wing);
        }
    // The place in this date order becomes the expiry number in the option uics, so expiry 1 is
    // the second date listed.
    std::sort(expiries.begin(), expiries.end());
    for (std::size_t expiry = 0; expiry < expiries.size(); ++expiry)
    {
        const auto [date, wing] = expiries[expiry];
        Json::Value expiration(Json::objectValue);
        expiration["Expiry"] = DateText(date);
        expiration["SpecificOptions"] = Json::Value(Json::arrayValue);
        // Number 4 is the centre strike whatever the width: a wing of 4 runs from 0 to 8, a wing
        // of 11 from -7 to 15.
        for (int strike = 4 - wing; strike <= 4 + wing; ++strike)
        {
            // A low-priced stock with wide wings would reach strikes of zero or less. Skipping
            // them leaves the numbers, and so the uics, of the other strikes unchanged.
            if (centre + step * (strike - 4) <= 0)
                continue;
            for (int side = 0; side < 2; ++side)
            {
                Json::Value option(Json::objectValue);
                option["PutCall"] = side == 0 ? "Call" : "Put";
                option["StrikePrice"] = centre + step * (strike - 4);
                option["Uic"] =
                    OptionUic(stock.optionRoot, static_cast<int>(expiry), StrikeIndex(strike, model), side);
                option["UnderlyingUic"] = stock.uic;
                std::lock_guard guard(OptionTermsLock());
                // Must hold the same uic, strike, side and date as the JSON option, since later
                // prices are worked out from this entry and not from the reply.
                OptionTermsByUic()[option["Uic"].asInt()] = {stock.uic, option["StrikePrice"].asDouble(),
                                                             side == 0, date};
                expiration["SpecificOptions"].append(option);
            }
        }
        reply["OptionSpace"].append(expiration);
    }
    return reply;
}

// "ALPN/25Z26C175:xcbf" and "Alpine Foods Dec 25 2026 175 Call", as the broker names a listed option.
Json::Value OptionDetails(const FakeMarketStock& stock, const Json::Value& option, const std::string& expiry,
                          long long now)
{
    // The usual futures month letters, January to December; they are not consecutive, so they need
    // a table.
    static const char kMonthCodes[] = "FGHJKMNQUVXZ";
    static const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int year = std::atoi(expiry.substr(0, 4).c_str());
    // The clamp keeps the index inside both month tables even when the text holds no valid month,
    // for which atoi gives 0.
    const int month = std::clamp(std::atoi(expiry.substr(5, 2).c_str()), 1, 12);
    // Expects the "YYYY-MM-DD" form that DateText writes; substr throws on a text shorter than
    // eight characters.
    const std::string day = expiry.substr(8, 2);
    const bool call = option["PutCall"].asString() == "Call";
    const double strike = option["StrikePrice"].asDouble();
    const std::string strikeText = NumberToGeneralText(strike);
    char yearText[8];
    std::snprintf(yearText, sizeof(yearText), "%02d", year % 100);
    Json::Value details(Json::objectValue);
    details["Uic"] = option["Uic"];
    details["AssetType"] = "StockOption";
    // The order is day, month letter, two-digit year, side, strike: 2026-12-25 with a 175 call
    // gives "25" "Z" "26" "C" "175".
    details["Symbol"] = stock.symbol + "/" + day + kMonthCodes[month - 1] + yearText + (call ? "C" : "P") +
                        strikeText + ":xcbf";
    details["Description"] = stock.description + " " + kMonthNames[month - 1] + " " + day + " " +
                             std::to_string(year) + " " + strikeText + (call ? " Call" : " Put");
    details["Exchange"]["ExchangeId"] = "CBOE";
    details["Format"]["Decimals"] = 2;
    details["Format"]["Format"] = "Normal";
    details["ExpiryDate"] = expiry;
    details["PutCall"] = option["PutCall"];
    details["StrikePrice"] = strike;
    details["UnderlyingUic"] = stock.uic;
    details["UnderlyingAssetType"] = "Stock";
    details["PriceToContractFactor"] = 100;
    details["TradingSessions"] = Sessions(now);
    return details;
}

// A quote of the market without a model, with every price derived from one number and the sizes
// and volume fixed. Serves both stocks and options.
Json::Value Quote(int uic, long long now, double price)
{
    Json::Value quote(Json::objectValue);
    quote["Uic"] = uic;
    quote["LastUpdated"] = FakeBroker::BarTimeText(now);
    quote["Quote"]["Bid"] = price - 0.05;
    quote["Quote"]["Ask"] = price + 0.05;
    quote["PriceInfo"]["High"] = price + 1;
    quote["PriceInfo"]["Low"] = price - 1;
    // Agrees with the LastClose set below, which is the price less 0.5. The percentage is a
    // constant and does not depend on the price.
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

// Quotes of the market with a model: what a broker's snapshot carries.
Json::Value StockQuote(int uic, long long now, const FakeStockQuote& stock)
{
    Json::Value quote(Json::objectValue);
    quote["Uic"] = uic;
    quote["LastUpdated"] = FakeBroker::BarTimeText(now);
    quote["Quote"]["Bid"] = stock.bid;
    quote["Quote"]["Ask"] = stock.ask;
    quote["PriceInfo"]["High"] = stock.high;
    quote["PriceInfo"]["Low"] = stock.low;
    const double change = stock.last - stock.previousClose;
    quote["PriceInfo"]["NetChange"] = std::round(change * 100.0) / 100.0;
    // Percent with two decimals: from 200 to 203 the change is 3, 10000 * 3 / 200 is 150, and the
    // result is 1.5. Without a previous close it is 0, which avoids dividing by zero.
    quote["PriceInfo"]["PercentChange"] =
        stock.previousClose > 0 ? std::round(10000.0 * change / stock.previousClose) / 100.0 : 0.0;
    quote["PriceInfoDetails"]["LastTraded"] = stock.last;
    quote["PriceInfoDetails"]["LastTradedSize"] = 100;
    quote["PriceInfoDetails"]["Volume"] = stock.volume;
    quote["PriceInfoDetails"]["Open"] = stock.open;
    quote["PriceInfoDetails"]["LastClose"] = stock.previousClose;
    quote["PriceInfoDetails"]["BidSize"] = static_cast<Json::Int64>(stock.bidSize);
    quote["PriceInfoDetails"]["AskSize"] = static_cast<Json::Int64>(stock.askSize);
    return quote;
}

// The option counterpart of StockQuote. It carries no open, high or low, but does carry the open
// interest.
Json::Value OptionQuote(int uic, long long now, const FakeOptionQuote& option)
{
    Json::Value quote(Json::objectValue);
    quote["Uic"] = uic;
    quote["LastUpdated"] = FakeBroker::BarTimeText(now);
    quote["Quote"]["Bid"] = option.bid;
    quote["Quote"]["Ask"] = option.ask;
    // An option without a previous close gets no change, percentage or LastClose member at all,
    // rather than zeros.
    if (option.previousClose > 0)
    {
        const double change = option.last - option.previousClose;
        quote["PriceInfo"]["NetChange"] = std::round(change * 100.0) / 100.0;
        quote["PriceInfo"]["PercentChange"] = std::round(10000.0 * change / option.previousClose) / 100.0;
        quote["PriceInfoDetails"]["LastClose"] = option.previousClose;
    }
    quote["PriceInfoDetails"]["LastTraded"] = option.last;
    quote["PriceInfoDetails"]["LastTradedSize"] = option.lastSize;
    quote["PriceInfoDetails"]["Volume"] = option.volume;
    quote["PriceInfoDetails"]["BidSize"] = 10;
    quote["PriceInfoDetails"]["AskSize"] = 10;
    quote["InstrumentPriceDetails"]["OpenInterest"] = option.openInterest;
    return quote;
}

// An option's bar: its value through the bar's part of the sessions, and the volume it traded.
Json::Value OptionBar(const FakeMarketModel& model, const OptionTerms& terms, int horizon, long long utc)
{
    // The clock, not a moment from the caller: it bounds the bar so that the one still forming
    // ends at the present.
    const long long now = static_cast<long long>(std::time(nullptr));
    long long from = utc, to = utc + horizon * 60LL;
    if (horizon >= 1440)
    {
        // Daily and longer bars start at midnight: the session opens later.
        from = FakeBroker::SessionStart(utc / kDay);
        // A daily bar ends at the next midnight, which already belongs to the following day; the 1
        // taken off brings it back to its own session. The session lasts 390 minutes, six and a
        // half hours.
        to = FakeBroker::SessionStart((utc + horizon * 60LL) / kDay - (horizon == 1440 ? 1 : 0)) + 390 * 60;
    }
    // Nothing is sampled in the future or after 20:00 UTC on the expiry date.
    to = std::min({to, now, terms.expiry + 20 * 3600});
    // A bar that would begin after that limit shrinks to a single moment, so its samples coincide
    // and the bar is flat.
    from = std::min(from, to);
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    constexpr int kSamples = 6;
    // Seven samples, both ends included: an hour's bar is read every ten minutes. High and low are
    // those of the samples, so a swing between two of them does not show.
    for (int i = 0; i <= kSamples; ++i)
    {
        // Multiplying before dividing keeps the integer steps even and makes the last sample fall
        // exactly on `to`.
        const long long at = from + (to - from) * i / kSamples;
        const FakeOptionQuote quote =
            model.Option(terms.underlyingUic, terms.strike, terms.call, terms.expiry, at);
        if (i == 0)
            open = high = low = quote.last;
        high = std::max(high, quote.last);
        low = std::min(low, quote.last);
        close = quote.last;
        // Ends up as the volume at the last sample. Scaled below, 39000 for the day becomes 500 in
        // a five-minute bar.
        volume = quote.volume;
    }
    // The day's volume is the quote's; a shorter bar has its share of it.
    if (horizon < 1440)
        volume = std::round(volume * horizon / 390.0);
    Json::Value bar(Json::objectValue);
    bar["Time"] = FakeBroker::BarTimeText(utc);
    bar["Open"] = open;
    bar["High"] = high;
    bar["Low"] = low;
    bar["Close"] = close;
    bar["Volume"] = volume;
    return bar;
}

// The model's quote of any instrument of the market; false for one it does not list.
bool ModelQuote(const FakeMarketModel& model, int uic, long long now, Json::Value& quote)
{
    OptionTerms terms;
    // The option table is asked first; a uic missing there is looked for among the stocks. `quote`
    // is not touched when neither has it.
    if (OptionTermsOf(uic, terms))
    {
        quote = OptionQuote(uic, now,
                            model.Option(terms.underlyingUic, terms.strike, terms.call, terms.expiry, now));
        return true;
    }
    for (const FakeMarketStock& stock : SyntheticMarketStocks())
        if (stock.uic == uic)
        {
            quote = StockQuote(uic, now, model.Stock(uic, now));
            return true;
        }
    return false;
}

// One open position in the broker's shape. A negative amount is a short position, and the sign
// carries through to the profit and the exposure.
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
    // An option contract is 100 shares; its prices are a share's.
    const double shares = FakeBroker::ContractSize(assetType);
    position["PositionView"]["CurrentPrice"] = currentPrice;
    // The signed amount makes one formula serve both directions: five calls bought at 2.40 and now
    // at 2.65 gain 0.25 * 5 * 100 = 125, while a short position gains when the price falls.
    position["PositionView"]["ProfitLossOnTradeInBaseCurrency"] =
        (currentPrice - openPrice) * amount * shares;
    position["PositionView"]["ExposureInBaseCurrency"] = currentPrice * amount * shares;
    position["PositionView"]["ExposureCurrency"] = "USD";
    return position;
}

// What a position in the instrument is worth at a moment: the model's last trade (the plain
// market's price without a model) and, for an option of the model, its greeks.
bool MarkPosition(const FakeMarketModel* model, long long now, int uic, double& price, Json::Value& greeks)
{
    if (model == nullptr)
    {
        // Without a model a uic that is not a listed option is priced as a stock, and `greeks`
        // stays as the caller passed it.
        if (!OptionQuotePrice(uic, now, price))
            price = SyntheticPrice(uic, now);
        return price > 0;
    }
    Json::Value quote;
    if (!ModelQuote(*model, uic, now, quote))
        return false;
    price = quote["PriceInfoDetails"]["LastTraded"].asDouble();
    OptionTerms terms;
    // The quote JSON does not carry the greeks, so the option is valued a second time, at the same
    // moment, to get them.
    if (OptionTermsOf(uic, terms))
    {
        const FakeOptionQuote option =
            model->Option(terms.underlyingUic, terms.strike, terms.call, terms.expiry, now);
        // The model says whether it has greeks for this option; if not, none are written and the
        // price still counts.
        if (option.greeks)
        {
            greeks["InstrumentDelta"] = option.delta;
            greeks["InstrumentGamma"] = option.gamma;
            greeks["InstrumentTheta"] = option.theta;
            greeks["InstrumentVega"] = option.vega;
            greeks["MidVol"] = option.volatility;
        }
    }
    return price > 0;
}

// Wraps MarkPosition as the callback that MarkToMarket takes. The lambda owns a share of the
// model, so the model lives as long as the callback does. A negative moment means the clock is
// read at each call; otherwise all positions are marked at that one moment.
FakeBroker::PositionMark MarketMark(std::shared_ptr<const FakeMarketModel> model, long long moment = -1)
{
    return [model = std::move(model), moment](int uic, const std::string&, double& price, Json::Value& greeks)
    {
        const long long now = moment >= 0 ? moment : static_cast<long long>(std::time(nullptr));
        return MarkPosition(model.get(), now, uic, price, greeks);
    };
}

// A working day order with a limit price, for stocks only: the asset type is fixed here.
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
    // A fixed text: it does not follow the `now` of the market.
    order["OrderTime"] = "2030-03-12T14:30:00Z";
    order["DisplayAndFormat"]["Currency"] = "USD";
    order["DisplayAndFormat"]["Decimals"] = 2;
    return order;
}
} // namespace fakemarket_detail

// The stock list, built once on first use. The position of a name decides its uic, its exchange
// and whether it has options, and AddSyntheticMarket uses the first three by index for its
// positions and orders. New names therefore belong at the end.
const std::vector<FakeMarketStock>& SyntheticMarketStocks()
{
    // Immortal, as the option table: the shared peers read it until the process ends.
    static const auto* stocks = new std::vector<FakeMarketStock>(
        []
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
                // Counts up from 1001. ALPN gets 1001 and option root 6001, BRKT gets 1002 and no
                // options, CMPX gets 1003 and root 6003.
                stock.uic = 1001 + index;
                // Every other stock has options.
                stock.optionRoot = index % 2 == 0 ? 6001 + index : 0;
                made.push_back(stock);
                ++index;
            }
            return made;
        }());
    return *stocks;
}

// The close of the bar at the start of the minute that holds `utc`, so calls within one minute ask
// for the same bar.
double SyntheticPrice(int uic, long long utc)
{
    return FakeBroker::MakeBar(utc - utc % 60, uic, false)["Close"].asDouble();
}

// Lists the market in the broker and gives it its opening state. `now` fixes the expiries, the
// first quotes and the opening positions; the callbacks installed here read the clock instead.
// They hold shares of the model and so keep it alive.
void AddSyntheticMarket(FakeBroker& broker, long long now, std::shared_ptr<const FakeMarketModel> model)
{
    using namespace fakemarket_detail;
    int index = 0;
    for (const FakeMarketStock& stock : SyntheticMarketStocks())
    {
        // Every third stock, beginning with the first, is on NASDAQ.
        const char* exchange = index % 3 == 0 ? "NASDAQ" : "NYSE";
        const Json::Value element = Element(stock, exchange);
        broker.AddInstrument(exchange, element);
        broker.SetDetails(stock.uic, Details(element, stock.optionRoot, now));
        broker.SetQuote(stock.uic, model != nullptr ? StockQuote(stock.uic, now, model->Stock(stock.uic, now))
                                                    : Quote(stock.uic, now, SyntheticPrice(stock.uic, now)));
        // The option root is an instrument of its own. It takes the GroupId of its stock, which
        // ties the two together.
        if (stock.optionRoot != 0)
        {
            Json::Value root(Json::objectValue);
            root["AssetType"] = "StockOption";
            root["Symbol"] = stock.symbol;
            root["Identifier"] = stock.optionRoot;
            root["GroupId"] = element["GroupId"];
            root["ExchangeId"] = "OPRA";
            broker.AddInstrument("OPRA", root);
            // Has to come before the loop below: it records the option terms without which neither
            // ModelQuote nor OptionQuotePrice knows these uics.
            const Json::Value space = OptionSpace(stock, now, model.get());
            broker.SetOptionSpace(stock.optionRoot, space);
            for (const Json::Value& expiration : space["OptionSpace"])
                for (const Json::Value& option : expiration["SpecificOptions"])
                {
                    const int uic = option["Uic"].asInt();
                    // Positions and orders name options by uic: the program looks their details up.
                    broker.SetDetails(uic,
                                      OptionDetails(stock, option, expiration["Expiry"].asString(), now));
                    double value = 0;
                    Json::Value quote;
                    if (model != nullptr && ModelQuote(*model, uic, now, quote))
                        broker.SetQuote(uic, quote);
                    else if (OptionQuotePrice(uic, now, value))
                        broker.SetQuote(uic, Quote(uic, now, value));
                }
        }
        ++index;
    }

    // Orders fill at the market's own quotes, as the ticker moves them.
    broker.fillQuote = [model](int uic, double& bid, double& ask)
    {
        // Returning false, for an unknown uic or a price that is not positive, tells the broker
        // there is no quote to fill at.
        if (model != nullptr)
        {
            Json::Value quote;
            if (!ModelQuote(*model, uic, static_cast<long long>(std::time(nullptr)), quote))
                return false;
            bid = quote["Quote"]["Bid"].asDouble();
            ask = quote["Quote"]["Ask"].asDouble();
            return ask > 0;
        }
        // The same steps as MarkPosition without a model, with the 0.05 either side that Quote
        // uses.
        const long long moment = static_cast<long long>(std::time(nullptr));
        double price = 0;
        if (!OptionQuotePrice(uic, moment, price))
            price = SyntheticPrice(uic, moment);
        bid = price - 0.05;
        ask = price + 0.05;
        return price > 0;
    };

    // Without a model these two stay unset here, and the bars and quotes are the broker's own.
    if (model != nullptr)
    {
        broker.barSource = [model](long long utc, int horizon, int uic, bool bidAsk)
        {
            // One callback serves both kinds: a uic in the option table gets an option bar,
            // anything else goes to the model. `bidAsk` has no effect on option bars.
            OptionTerms terms;
            return OptionTermsOf(uic, terms) ? OptionBar(*model, terms, horizon, utc)
                                             : model->Bar(uic, horizon, utc, bidAsk);
        };
        broker.quoteSource = [model](int uic, Json::Value& quote)
        { return ModelQuote(*model, uic, static_cast<long long>(std::time(nullptr)), quote); };
    }

    // The first account holds two stocks and a call, and has two working orders.
    const std::vector<FakeMarketStock>& stocks = SyntheticMarketStocks();
    // The broker's accounts must exist before this function is called; the first one gets the
    // positions and orders.
    const std::string account = broker.accounts["Data"][0]["AccountId"].asString();
    // Prices at `now`, the moment of the quotes set above, so that positions and quotes agree from
    // the start.
    const auto priceOf = [&](int uic)
    {
        Json::Value quote;
        if (model != nullptr && ModelQuote(*model, uic, now, quote))
            return quote["PriceInfoDetails"]["LastTraded"].asDouble();
        double value = 0;
        return OptionQuotePrice(uic, now, value) ? value : SyntheticPrice(uic, now);
    };
    const double first = priceOf(stocks[0].uic);
    const double second = priceOf(stocks[1].uic);
    // Prices in whole cents, as a trader types them.
    const auto limit = [&](double price)
    { return model != nullptr ? std::round(price * 100.0) / 100.0 : price; };
    // Replaces whatever positions the broker held; the orders are replaced the same way below.
    broker.positions = Json::Value(Json::arrayValue);
    // Bought 3 below the current price, so the 200 shares open with a profit of about 600.
    broker.positions.append(
        Position("9001", account, stocks[0].uic, "Stock", 200, limit(first - 3.0), first));
    // Sold short 1.50 above the current price, a profit of about 150 on 100 shares.
    broker.positions.append(
        Position("9002", account, stocks[1].uic, "Stock", -100, limit(second + 1.5), second));
    if (model != nullptr)
    {
        // Bought a little below today's value, as a holder who bought days ago would have.
        const int call = OptionUic(stocks[0].optionRoot, 1, StrikeIndex(4, model.get()), 0);
        // The call at the centre strike of the second expiry. Its opening price is 90% of the
        // value in whole cents: 3.00 gives 270 / 100 = 2.70.
        const double value = priceOf(call);
        broker.positions.append(
            Position("9003", account, call, "StockOption", 5, std::round(value * 90.0) / 100.0, value));
        // And wrote puts below the money against it.
        const int put = OptionUic(stocks[0].optionRoot, 1, StrikeIndex(2, model.get()), 1);
        // Strike number 2 lies two steps below the centre. The two puts are sold at 115% of
        // today's value, so 2.00 becomes 2.30 and the short position shows a profit.
        const double premium = priceOf(put);
        broker.positions.append(
            Position("9004", account, put, "StockOption", -2, std::round(premium * 115.0) / 100.0, premium));
    }
    else
        broker.positions.append(Position("9003", account, OptionUic(stocks[0].optionRoot, 1, 4, 0),
                                         "StockOption", 5, 2.40, 2.65));
    broker.orders = Json::Value(Json::arrayValue);
    // The buy limit is 2 below the price and the sell limit 5 above it, so both orders start away
    // from the market.
    broker.orders.append(
        Order("8001", account, stocks[2].uic, "Buy", 100, limit(priceOf(stocks[2].uic) - 2)));
    broker.orders.append(Order("8002", account, stocks[0].uic, "Sell", 200, limit(first + 5)));
    // Each account is kept as a broker keeps it: fills move its cash, its positions and
    // balances follow the market (the ticker marks them), its options carry their greeks.
    for (const Json::Value& entry : broker.accounts["Data"])
        broker.SetAccountCash(entry["AccountId"].asString(), 100000.0);
    // Comes last because it values the positions and cash set up above. It uses the fixed `now`,
    // in line with the quotes already set.
    broker.MarkToMarket(MarketMark(model, now));
}

// Starts the timer thread, or restarts it with a new period. The first beat comes one full period
// after the call.
void FakeMarketTicker::Start(int periodMs)
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier thread has
    // to be joined first.
    Stop();
    {
        std::lock_guard guard(lock_);
        stopping_ = false;
    }
    thread_ = std::thread(
        [this, periodMs]
        {
            std::unique_lock guard(lock_);
            // wait_for returns the predicate's value: false after a full period, which runs a
            // beat, and true once Stop has set the flag, which ends the loop.
            while (!wake_.wait_for(guard, std::chrono::milliseconds(periodMs), [this] { return stopping_; }))
            {
                // The lock is released during the beat so that Stop can set the flag meanwhile;
                // the wait below needs it held again.
                guard.unlock();
                Beat();
                guard.lock();
            }
        });
}

// May be called repeatedly or without a Start. It waits for a beat in progress to finish, so it
// must not be called from the ticker's own thread, which cannot join itself.
void FakeMarketTicker::Stop()
{
    {
        // Setting the flag under the lock keeps the notification from falling between the thread's
        // check of the flag and its wait, which would delay the stop by a period.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// Performs one round of updates and returns how many were sent. The timer thread calls it, without
// holding lock_.
int FakeMarketTicker::Beat()
{
    using namespace fakemarket_detail;
    // One moment for the whole round, so quotes, bars and account marks agree with each other.
    const long long now = static_cast<long long>(std::time(nullptr));
    const int beat = ++beats_;
    int sent = 0;
    for (const auto& [referenceId, uics] : broker_.PriceSubscriptions())
        for (int uic : uics)
        {
            Json::Value quote;
            if (model_ != nullptr && ModelQuote(*model_, uic, now, quote))
            {
                // The whole quote moves: the trade, both sides, the day's range and volume.
                quote.removeMember("Uic");
                sent += broker_.PushQuote(uic, quote) ? 1 : 0;
                continue;
            }
            // A small swing around the bars' price, so that quotes visibly move.
            double price = 0;
            // The beat number drives the swing: options move by -0.01, 0 or 0.01 in turn, stocks
            // in steps of 0.05 between -0.15 and 0.15. On beat 1 a stock is at 0.05 * (1 - 3),
            // which is -0.10.
            if (OptionQuotePrice(uic, now, price))
                price += 0.01 * (beat % 3 - 1);
            else
                price = SyntheticPrice(uic, now) + 0.05 * (beat % 7 - 3);
            // Only the members that move are sent, unlike the whole quote of the model above.
            Json::Value update(Json::objectValue);
            update["LastUpdated"] = FakeBroker::BarTimeText(now);
            update["Quote"]["Bid"] = price - 0.05;
            update["Quote"]["Ask"] = price + 0.05;
            update["PriceInfoDetails"]["LastTraded"] = price;
            sent += broker_.PushQuote(uic, update) ? 1 : 0;
        }
    for (const auto& [referenceId, subscription] : broker_.ChartSubscriptions())
    {
        // The subscription pair holds the uic first and the horizon second. Only the latest bar is
        // asked for, and it is sent again on each beat, so a bar still forming keeps changing for
        // the subscriber.
        const std::vector<long long> latest = FakeBroker::BarTimes(subscription.second, now, 1);
        if (latest.empty())
            continue;
        sent += broker_.PushBar(referenceId,
                                broker_.Bar(latest.back(), subscription.second, subscription.first, false))
                    ? 1
                    : 0;
    }
    // The accounts follow the market: positions, their greeks and the balances.
    sent += broker_.MarkToMarket(MarketMark(model_, now));
    // The broker client ends a session whose account streams stay silent; a real broker keeps
    // every quiet subscription alive with heartbeats.
    const std::vector<std::string> live = broker_.LiveReferences();
    // With no live references there is nothing to keep alive. One heartbeat covers the whole list
    // and counts as one message.
    if (!live.empty())
        sent += broker_.PushHeartbeat(live) ? 1 : 0;
    return sent;
}
