#include "tools/demo/DemoMarket.h"

#include "options/pricing/BlackScholes.h"
#include "tests/peers/FakeBroker.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <json/json.h>

namespace demomarket_detail
{
constexpr long long kDay = 86400;
constexpr int kSessionMinutes = 390;
// The history starts on 2019-01-02: years of daily bars, as long a look back as the charts ask for.
constexpr long long kFirstDay = 17898;

std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A small generator of its own, so that a seed gives the same market with any library.
class Random
{
public:
    explicit Random(std::uint64_t seed) : state_(Mix(seed)) {}
    double Uniform() // (0, 1)
    {
        state_ = Mix(state_);
        return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
    }
    double Normal()
    {
        const double u = Uniform();
        const double v = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
    }

private:
    std::uint64_t state_;
};

std::uint64_t Key(std::uint64_t seed, long long a, long long b = 0, long long c = 0)
{
    return Mix(Mix(Mix(seed ^ static_cast<std::uint64_t>(a)) ^ static_cast<std::uint64_t>(b)) ^
               static_cast<std::uint64_t>(c));
}

bool IsWeekday(long long day)
{
    const int weekday = static_cast<int>(((day % 7) + 11) % 7); // 0 Sunday
    return weekday != 0 && weekday != 6;
}

int MonthOf(long long day)
{
    const std::time_t t = static_cast<std::time_t>(day * kDay);
    std::tm parts{};
    gmtime_r(&t, &parts);
    return parts.tm_year * 12 + parts.tm_mon;
}

double Round(double value, double tick)
{
    return std::round(value / tick) * tick;
}

// The shape of a session's volume: heavy at the open and the close.
double MinuteVolumeShare(int minute)
{
    const double x = (minute + 0.5) / kSessionMinutes;
    return (1.0 + 2.5 * (x - 0.5) * (x - 0.5) * 4.0) / (kSessionMinutes * (1.0 + 2.5 / 3.0));
}
} // namespace demomarket_detail

DemoMarket::DemoMarket(std::uint64_t seed) : seed_(seed) {}

const DemoMarket::Series& DemoMarket::SeriesOf(int uic) const
{
    using namespace demomarket_detail;
    const long long today = static_cast<long long>(std::time(nullptr)) / kDay;
    Series& series = series_[uic];
    if (series.through >= today + 1)
        return series;
    // Each stock its own character: a price level, a typical volatility and a volume.
    Random traits(Key(seed_, uic, -1));
    const double startPrice = 15.0 * std::exp(2.6 * traits.Uniform());
    const double longRunSigma = (0.18 + 0.4 * traits.Uniform()) / std::sqrt(252.0);
    const double baseVolume = 2e5 * std::exp(3.0 * traits.Uniform());
    const double alpha = 0.08, beta = 0.9;
    const double omega = longRunSigma * longRunSigma * (1.0 - alpha - beta);

    series.firstDay = kFirstDay;
    series.through = today + 1;
    series.days.clear();
    double variance = longRunSigma * longRunSigma;
    double trend = 0;
    double lastReturn = 0;
    double close = startPrice;
    // Through tomorrow, so that a session running past midnight UTC has its day.
    for (long long day = kFirstDay; day <= today + 1; ++day)
    {
        if (!IsWeekday(day))
            continue;
        Random random(Key(seed_, uic, day));
        // Volatility clusters, but a gap does not feed it more than a bad day would, and it
        // stays within three times the stock's usual.
        const double shock = std::min(lastReturn * lastReturn, 9.0 * variance);
        variance = std::min(omega + alpha * shock + beta * variance, 9.0 * longRunSigma * longRunSigma);
        const double sigma = std::sqrt(variance);
        // A trend that wanders between rallies and slides, and a weak pull back to the
        // stock's level so that years of history stay in a believable range.
        trend = 0.985 * trend + 0.015 * random.Normal() * 0.004;
        const double pull = -0.002 * std::log(close / startPrice);
        double gap = 0.3 * sigma * random.Normal();
        if (random.Uniform() < 0.03)
            gap += (random.Uniform() < 0.45 ? -1.0 : 1.0) * sigma * (2.0 + 3.0 * random.Uniform());
        const double session = trend + pull + 0.9 * sigma * random.Normal();
        Day record;
        record.day = day;
        record.sigma = sigma;
        record.open = close * std::exp(gap);
        record.close = record.open * std::exp(session);
        const std::vector<double> path = SessionPath(uic, record);
        record.high = *std::max_element(path.begin(), path.end());
        record.low = *std::min_element(path.begin(), path.end());
        record.volume = std::round(baseVolume * std::exp(0.3 * random.Normal()) *
                                   (1.0 + std::fabs(gap + session) / longRunSigma));
        lastReturn = gap + session;
        close = record.close;
        series.days.push_back(record);
    }
    return series;
}

std::vector<double> DemoMarket::SessionPath(int uic, const Day& day) const
{
    using namespace demomarket_detail;
    // A Brownian bridge from the open to the close.
    Random random(Key(seed_, uic, day.day, 1));
    std::vector<double> walk(kSessionMinutes + 1, 0.0);
    const double step = day.sigma / std::sqrt(static_cast<double>(kSessionMinutes));
    for (int i = 1; i <= kSessionMinutes; ++i)
        walk[i] = walk[i - 1] + step * random.Normal();
    std::vector<double> path(kSessionMinutes + 1);
    const double from = std::log(day.open), to = std::log(day.close);
    for (int i = 0; i <= kSessionMinutes; ++i)
    {
        const double share = static_cast<double>(i) / kSessionMinutes;
        path[i] = std::exp(from + (to - from) * share + walk[i] - share * walk[kSessionMinutes]);
    }
    path.front() = day.open;
    path.back() = day.close;
    return path;
}

const DemoMarket::Day* DemoMarket::DayAt(const Series& series, long long dayNumber) const
{
    const auto it = std::lower_bound(series.days.begin(), series.days.end(), dayNumber,
                                     [](const Day& day, long long number) { return day.day < number; });
    return it != series.days.end() && it->day == dayNumber ? &*it : nullptr;
}

std::vector<DemoMarket::Day> DemoMarket::Days(int uic, long long utc, int count) const
{
    using namespace demomarket_detail;
    std::vector<Day> days;
    std::vector<double> path;
    Day today;
    {
        std::lock_guard guard(lock_);
        const Series& series = SeriesOf(uic);
        const long long dayNumber = utc / kDay;
        auto end = std::upper_bound(series.days.begin(), series.days.end(), dayNumber,
                                    [](long long number, const Day& day) { return number < day.day; });
        if (end == series.days.begin())
            return days;
        // One more than asked for: today's day drops out before its session begins.
        const auto begin = end - std::min<long long>(count + 1LL, end - series.days.begin());
        days.assign(begin, end);
    }
    // Today only so far: before the open it has not begun, during the session it ends now.
    if (days.back().day == utc / kDay)
    {
        const long long open = FakeBroker::SessionStart(days.back().day);
        const long long minutes = (utc - open) / 60;
        if (minutes < 0)
            days.pop_back();
        else if (minutes < kSessionMinutes)
        {
            Day& last = days.back();
            path = SessionPath(uic, last);
            last.close = PriceAt(uic, utc);
            last.high = std::max(last.close, *std::max_element(path.begin(), path.begin() + minutes + 1));
            last.low = std::min(last.close, *std::min_element(path.begin(), path.begin() + minutes + 1));
            double share = 0;
            for (int minute = 0; minute < minutes; ++minute)
                share += MinuteVolumeShare(minute);
            last.volume = std::round(last.volume * share);
        }
    }
    if (days.size() > static_cast<std::size_t>(std::max(count, 0)))
        days.erase(days.begin(), days.end() - std::max(count, 0));
    return days;
}

double DemoMarket::PriceAt(int uic, long long utc) const
{
    using namespace demomarket_detail;
    Day day;
    Day previous;
    bool found = false;
    {
        std::lock_guard guard(lock_);
        const Series& series = SeriesOf(uic);
        auto end = std::upper_bound(series.days.begin(), series.days.end(), utc / kDay,
                                    [](long long number, const Day& d) { return number < d.day; });
        if (end == series.days.begin())
            return series.days.empty() ? 0.0 : series.days.front().open;
        day = *(end - 1);
        found = end - 1 != series.days.begin();
        if (found)
            previous = *(end - 2);
    }
    const long long open = FakeBroker::SessionStart(day.day);
    if (utc < open)
        return found ? previous.close : day.open;
    const double minutes = static_cast<double>(utc - open) / 60.0;
    if (minutes >= kSessionMinutes)
        return day.close;
    const std::vector<double> path = SessionPath(uic, day);
    const int minute = static_cast<int>(minutes);
    const double share = minutes - minute;
    // Ticks between the minutes: the line between them and a little noise of each second.
    Random tick(Key(seed_, uic, utc, 2));
    const double noise = 0.25 * day.sigma / std::sqrt(static_cast<double>(kSessionMinutes)) * tick.Normal();
    return (path[minute] * (1.0 - share) + path[minute + 1] * share) * std::exp(noise);
}

FakeStockQuote DemoMarket::Stock(int uic, long long utc) const
{
    using namespace demomarket_detail;
    FakeStockQuote quote;
    const std::vector<Day> days = Days(uic, utc, 2);
    if (days.empty())
        return quote;
    const Day& day = days.back();
    const bool todayTrades = day.day == utc / demomarket_detail::kDay;
    quote.last = Round(PriceAt(uic, utc), 0.01);
    quote.open = Round(day.open, 0.01);
    quote.high = Round(std::max(day.high, quote.last), 0.01);
    quote.low = Round(std::min(day.low, quote.last), 0.01);
    quote.previousClose = Round(days.size() > 1 && todayTrades ? days.front().close : day.close, 0.01);
    if (!todayTrades)
        quote.previousClose = Round(days.size() > 1 ? days.front().close : day.open, 0.01);
    quote.volume = day.volume;
    const double spread = std::max(0.01, Round(quote.last * 0.0004, 0.01));
    quote.bid = Round(quote.last - spread / 2, 0.01);
    quote.ask = std::max(quote.bid + 0.01, Round(quote.last + spread / 2, 0.01));
    demomarket_detail::Random sizes(demomarket_detail::Key(seed_, uic, utc, 3));
    quote.bidSize = 1 + static_cast<long long>(40 * sizes.Uniform());
    quote.askSize = 1 + static_cast<long long>(40 * sizes.Uniform());
    return quote;
}

double DemoMarket::AtTheMoneyVolatility(int uic, long long utc, double years) const
{
    const std::vector<Day> days = Days(uic, utc, 60);
    if (days.empty())
        return 0.3;
    double longRun = 0;
    for (const Day& day : days)
        longRun += day.sigma * day.sigma;
    longRun = std::sqrt(longRun / static_cast<double>(days.size()) * 252.0);
    const double now = days.back().sigma * std::sqrt(252.0);
    // Near expiries follow today's volatility, far ones its average; options trade a little
    // above what the stock realises.
    return 1.08 * (longRun + (now - longRun) * std::exp(-years / 0.25));
}

double DemoMarket::Volatility(int uic, long long utc, double strike, double years) const
{
    const double atm = AtTheMoneyVolatility(uic, utc, years);
    const double price = PriceAt(uic, utc);
    if (price <= 0 || strike <= 0)
        return atm;
    // Lower strikes carry more volatility than higher ones, and both wings more than the
    // money: a skewed smile, flatter for later expiries.
    const double moneyness = std::log(strike / price) / std::sqrt(std::max(years, 1.0 / 52.0));
    const double factor = 1.0 - 0.15 * moneyness + 0.12 * moneyness * moneyness;
    return atm * std::clamp(factor, 0.7, 2.5);
}

double DemoMarket::YearsToExpiry(long long expiry, long long utc)
{
    // Options expire at the close of their day.
    return std::max(static_cast<double>(expiry + 20 * 3600 - utc), 1800.0) /
           (365.0 * demomarket_detail::kDay);
}

double DemoMarket::OptionValue(int underlyingUic, double strike, bool call, long long expiry,
                               long long utc) const
{
    const double price = PriceAt(underlyingUic, utc);
    const double years = YearsToExpiry(expiry, utc);
    const double sigma = Volatility(underlyingUic, utc, strike, years);
    try
    {
        return BlackScholesGreeks(call, price, strike, kRate, kRate, sigma, years, nullptr);
    }
    catch (const OptionModelError&)
    {
        return std::max(0.0, call ? price - strike : strike - price);
    }
}

FakeOptionQuote DemoMarket::Option(int underlyingUic, double strike, bool call, long long expiry,
                                   long long utc) const
{
    using namespace demomarket_detail;
    FakeOptionQuote quote;
    const double price = PriceAt(underlyingUic, utc);
    const double years = YearsToExpiry(expiry, utc);
    const double sigma = Volatility(underlyingUic, utc, strike, years);
    const double value = OptionValue(underlyingUic, strike, call, expiry, utc);
    OptionModelResult figures;
    try
    {
        BlackScholesGreeks(call, price, strike, kRate, kRate, sigma, years, &figures);
        // The closed form gives theta a year and vega for 1.0 of volatility; a broker shows
        // them a day and a point.
        quote.greeks = true;
        quote.delta = figures.delta;
        quote.gamma = figures.gamma;
        quote.theta = figures.theta / 365.0;
        quote.vega = figures.vega / 100.0;
        quote.volatility = sigma;
    }
    catch (const OptionModelError&)
    {
    }
    // The option's close is its value at the close of the session before the last one begun,
    // the session the stock's own net change counts from.
    const std::vector<Day> days = Days(underlyingUic, utc, 2);
    if (days.size() == 2)
    {
        const long long close = FakeBroker::SessionStart(days.front().day) + kSessionMinutes * 60LL;
        quote.previousClose =
            std::max(0.01, Round(OptionValue(underlyingUic, strike, call, expiry, close), 0.01));
    }
    const double tick = value < 3.0 ? 0.01 : 0.05;
    const double halfSpread = std::max(tick, 0.02 + 0.03 * value) / 2.0;
    // Even a far option has a bid of a cent: someone always takes a lottery ticket back.
    quote.bid = std::max(0.01, std::floor((value - halfSpread) / tick + 1e-9) * tick);
    quote.ask = std::max(quote.bid + tick, std::ceil((value + halfSpread) / tick - 1e-9) * tick);
    quote.last = std::clamp(Round(value, 0.01), quote.bid, quote.ask);
    // Interest gathers at the money and in the nearer expiries, out-of-the-money puts more
    // than calls; the day's volume builds through the session.
    Random random(
        Key(seed_, underlyingUic, static_cast<long long>(strike * 100) * 2 + (call ? 1 : 0), expiry));
    const double distance = std::log(strike / price) / (sigma * std::sqrt(years));
    const double weeks = years * 52.0;
    double interest = (800.0 + 6000.0 * random.Uniform()) * std::exp(-0.35 * distance * distance) *
                      (1.0 + 1.5 / (1.0 + weeks));
    if (!call && strike < price)
        interest *= 1.4;
    quote.openInterest = std::round(interest);
    double elapsed = 1.0;
    const long long open = FakeBroker::SessionStart(utc / kDay);
    if (IsWeekday(utc / kDay) && utc >= open)
        elapsed = std::min(1.0, 0.1 + static_cast<double>(utc - open) / (kSessionMinutes * 60.0));
    // Each day trades its own share of the interest.
    Random day(Key(seed_, underlyingUic, static_cast<long long>(strike * 100) * 2 + (call ? 1 : 0),
                   expiry + utc / kDay));
    quote.volume = std::round(quote.openInterest * (0.02 + 0.3 * day.Uniform() * day.Uniform()) * elapsed);
    // The print of the moment: mostly a few contracts, now and then a block of 20 to 200 (the
    // large trades the profiles look for), more often near the money.
    Random print(
        Key(seed_, underlyingUic, static_cast<long long>(strike * 100) * 2 + (call ? 1 : 0), expiry + utc));
    const double block = 0.15 * std::exp(-0.5 * distance * distance);
    quote.lastSize = print.Uniform() < block ? 20.0 + std::floor(181.0 * print.Uniform())
                                             : 1.0 + std::floor(9.0 * print.Uniform());
    return quote;
}

Json::Value DemoMarket::Bar(int uic, int horizon, long long utc, bool bidAsk) const
{
    using namespace demomarket_detail;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
    const long long now = static_cast<long long>(std::time(nullptr));
    if (horizon < 1440)
    {
        Day day;
        bool found = false;
        {
            std::lock_guard guard(lock_);
            if (const Day* generated = DayAt(SeriesOf(uic), utc / kDay))
            {
                day = *generated;
                found = true;
            }
        }
        if (found)
        {
            const long long sessionOpen = FakeBroker::SessionStart(day.day);
            const std::vector<double> path = SessionPath(uic, day);
            const int first =
                static_cast<int>(std::clamp((utc - sessionOpen) / 60, 0LL, kSessionMinutes - 1LL));
            const int last = static_cast<int>(std::clamp(first + horizon, first + 1, kSessionMinutes));
            // The bar now forming ends at the latest tick.
            const bool live = utc + horizon * 60LL > now;
            const int upTo =
                live ? static_cast<int>(std::clamp((now - sessionOpen) / 60, first + 0LL, last + 0LL)) : last;
            open = path[first];
            close = live ? PriceAt(uic, now) : path[upTo];
            high = std::max(open, close);
            low = std::min(open, close);
            for (int minute = first; minute <= upTo; ++minute)
            {
                high = std::max(high, path[minute]);
                low = std::min(low, path[minute]);
            }
            // Each minute's volume: the day's share of it, a little uneven.
            Random random(Key(seed_, uic, utc, 4));
            for (int minute = first; minute < std::max(upTo, first + 1); ++minute)
                volume += day.volume * MinuteVolumeShare(minute);
            volume = std::round(volume * (0.6 + 0.8 * random.Uniform()));
        }
        else
        {
            close = open = high = low = PriceAt(uic, utc);
        }
    }
    else
    {
        // A day, or every trading day of the week or the month that starts at `utc`.
        const long long firstDay = utc / kDay;
        const long long lastDay = horizon == 1440    ? firstDay
                                  : horizon == 10080 ? firstDay + 6
                                                     : firstDay + 30;
        const std::vector<Day> days = Days(uic, std::min(now, lastDay * kDay + kDay - 1), 31);
        bool any = false;
        for (const Day& day : days)
        {
            if (day.day < firstDay || day.day > lastDay ||
                (horizon == 43200 && MonthOf(day.day) != MonthOf(firstDay)))
                continue;
            if (!any)
            {
                open = day.open;
                high = day.high;
                low = day.low;
            }
            high = std::max(high, day.high);
            low = std::min(low, day.low);
            close = day.close;
            volume += day.volume;
            any = true;
        }
        if (!any)
            close = open = high = low = PriceAt(uic, utc);
    }
    Json::Value bar(Json::objectValue);
    bar["Time"] = FakeBroker::BarTimeText(utc);
    if (bidAsk)
    {
        for (const char* side : {"Bid", "Ask"})
        {
            const double shift = std::string(side) == "Ask" ? 0.02 : 0.0;
            bar[std::string("Open") + side] = Round(open, 0.01) + shift;
            bar[std::string("High") + side] = Round(high, 0.01) + shift;
            bar[std::string("Low") + side] = Round(low, 0.01) + shift;
            bar[std::string("Close") + side] = Round(close, 0.01) + shift;
        }
    }
    else
    {
        bar["Open"] = Round(open, 0.01);
        bar["High"] = Round(high, 0.01);
        bar["Low"] = Round(low, 0.01);
        bar["Close"] = Round(close, 0.01);
    }
    bar["Volume"] = static_cast<Json::Int64>(volume);
    return bar;
}

double DemoMarket::StrikeStep(double price) const
{
    return price < 30 ? 1.0 : price < 80 ? 2.5 : price < 250 ? 5.0 : 10.0;
}

double DemoMarket::HistoricalVolatility(int uic, long long utc, int days) const
{
    const std::vector<Day> history = Days(uic, utc, days + 1);
    if (history.size() < 3)
        return 0;
    double sum = 0, squares = 0;
    for (std::size_t i = 1; i < history.size(); ++i)
    {
        const double r = std::log(history[i].close / history[i - 1].close);
        sum += r;
        squares += r * r;
    }
    const double n = static_cast<double>(history.size() - 1);
    return std::sqrt(std::max(0.0, (squares - sum * sum / n) / (n - 1)) * 252.0);
}
