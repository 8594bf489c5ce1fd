// The launcher's market: the same seed gives the same market; its bars behave like a
// stock's (trends, clustered volatility, gaps, intraday bars that add up to the day) and
// its options are priced with a smile, quoted with a spread and traded unevenly.

#include "tools/demo/DemoMarket.h"
#include "tests/peers/FakeBroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <json/json.h>
#include <set>
#include <vector>

namespace
{
// 2026-03-10, a Tuesday, 18:00 UTC (the session is open): a fixed moment, so the test does
// not depend on the day it runs.
constexpr long long kMoment = 20522LL * 86400 + 18 * 3600;
// The stock used where one is enough; the daily bar test goes through several.
constexpr int kStock = 1001;

// Logarithmic returns from close to close, one fewer than the days given: 750 days give 749
// returns. A rise from 100 to 110 gives ln(1.1), about 0.095, and the fall back gives the same
// amount with the opposite sign.
std::vector<double> Returns(const std::vector<DemoMarket::Day>& days)
{
    std::vector<double> returns;
    for (std::size_t i = 1; i < days.size(); ++i)
        returns.push_back(std::log(days[i].close / days[i - 1].close));
    return returns;
}

// Pearson correlation of two series, which must have the same length since b is read by a's
// indices. The result lies between -1 and 1.
double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ma += a[i] / n;
        mb += b[i] / n;
    }
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    // The sums are not divided by n, because the factor would cancel between numerator and root. A
    // series that never varies gives 0 / 0, which is not a number and fails the comparisons made
    // with it.
    return ab / std::sqrt(aa * bb);
}

TEST(DemoMarket, TheSameSeedGivesTheSameMarketAndAnotherSeedAnother)
{
    const DemoMarket one(7), again(7), other(8);
    // The whole bar is compared, every field of it, first for one minute and then for a day of
    // 1440 minutes.
    EXPECT_EQ(one.Bar(kStock, 1, kMoment - 3600, false), again.Bar(kStock, 1, kMoment - 3600, false));
    EXPECT_EQ(one.Bar(kStock, 1440, kMoment - 86400 * 7, false),
              again.Bar(kStock, 1440, kMoment - 86400 * 7, false));
    EXPECT_EQ(one.Stock(kStock, kMoment).last, again.Stock(kStock, kMoment).last);
    EXPECT_NE(one.Stock(kStock, kMoment).last, other.Stock(kStock, kMoment).last);
    EXPECT_NE(one.Stock(kStock, kMoment).last, one.Stock(kStock + 1, kMoment).last)
        << "each stock its own walk";
}

TEST(DemoMarket, DailyBarsTrendClusterAndGapLikeAStock)
{
    const DemoMarket market(20261216);
    for (int uic : {1001, 1002, 1005, 1020})
    {
        SCOPED_TRACE(uic);
        const std::vector<DemoMarket::Day> days = market.Days(uic, kMoment, 750);
        ASSERT_EQ(days.size(), 750u);
        int gaps = 0;
        for (std::size_t i = 0; i < days.size(); ++i)
        {
            const DemoMarket::Day& day = days[i];
            // ASSERT rather than EXPECT, so that one broken bar ends the test instead of reporting
            // hundreds; the logarithms below also need positive prices.
            ASSERT_GE(day.high, std::max(day.open, day.close));
            ASSERT_LE(day.low, std::min(day.open, day.close));
            ASSERT_GT(day.low, 0.0);
            ASSERT_GT(day.volume, 0.0);
            // A gap is measured against the day's own sigma, so a calm stock and a wild one are
            // held to the same standard: with a sigma of 0.01, an open about 2 percent from the
            // last close counts. The first day has no close before it.
            if (i > 0 && std::fabs(std::log(day.open / days[i - 1].close)) > 2 * day.sigma)
                ++gaps;
        }
        EXPECT_GT(gaps, 3) << "some opens gap away from the last close";
        const std::vector<double> returns = Returns(days);
        int ups = 0;
        for (double r : returns)
            ups += r > 0 ? 1 : 0;
        // Of 749 returns, between about a third and two thirds may be rises, so neither direction
        // takes over.
        EXPECT_GT(ups, 250);
        EXPECT_LT(ups, 500);
        // Not a saw-tooth: one day's return says little about the next one's...
        const std::vector<double> today(returns.begin() + 1, returns.end());
        // Shifted by one, both series have 748 values, and index k pairs return k + 1 with return
        // k.
        const std::vector<double> yesterday(returns.begin(), returns.end() - 1);
        EXPECT_LT(std::fabs(Correlation(today, yesterday)), 0.2);
        // ...but a wild day is followed by wild days.
        std::vector<double> size, previousSize;
        // The same pairing on absolute values: the direction drops out and only the size of the
        // moves is compared.
        for (std::size_t i = 1; i < returns.size(); ++i)
        {
            size.push_back(std::fabs(returns[i]));
            previousSize.push_back(std::fabs(returns[i - 1]));
        }
        EXPECT_GT(Correlation(size, previousSize), 0.05);
        const double volatility = market.HistoricalVolatility(uic, kMoment, 250);
        EXPECT_GT(volatility, 0.08);
        EXPECT_LT(volatility, 1.2);
    }
}

TEST(DemoMarket, IntradayBarsMakeUpTheDay)
{
    const DemoMarket market(20261216);
    const long long day = kMoment / 86400 - 1; // Monday, a whole session
    // Asking for one day as of Monday's last second makes Monday the latest day, with its session
    // over.
    const DemoMarket::Day daily = market.Days(kStock, day * 86400 + 86399, 1).back();
    ASSERT_EQ(daily.day, day);
    // 78 bars of 5 minutes are 390 minutes, the full session; the first must therefore start at
    // its opening.
    const std::vector<long long> times = FakeBroker::BarTimes(5, day * 86400 + 86399, 78);
    ASSERT_EQ(times.size(), 78u);
    ASSERT_EQ(times.front(), FakeBroker::SessionStart(day));
    // Start values outside the range of prices, so the first bar replaces both.
    double high = 0, low = 1e9;
    std::set<double> closes;
    for (long long time : times)
    {
        const Json::Value bar = market.Bar(kStock, 5, time, false);
        high = std::max(high, bar["High"].asDouble());
        low = std::min(low, bar["Low"].asDouble());
        closes.insert(bar["Close"].asDouble());
        EXPECT_GT(bar["Volume"].asInt64(), 0);
    }
    const Json::Value first = market.Bar(kStock, 5, times.front(), false);
    const Json::Value last = market.Bar(kStock, 5, times.back(), false);
    // 0.006 is just over half a cent, so a price rounded to the cent still matches an unrounded
    // one.
    EXPECT_NEAR(first["Open"].asDouble(), daily.open, 0.006);
    EXPECT_NEAR(last["Close"].asDouble(), daily.close, 0.006);
    EXPECT_NEAR(high, daily.high, 0.006);
    EXPECT_NEAR(low, daily.low, 0.006);
    EXPECT_GT(closes.size(), 40u) << "the price moves through the session";
    // The day's bar, asked for through the same call as the intraday ones, must agree with Days
    // too.
    const Json::Value dayBar = market.Bar(kStock, 1440, day * 86400, false);
    EXPECT_NEAR(dayBar["High"].asDouble(), daily.high, 0.006);
    EXPECT_NEAR(dayBar["Close"].asDouble(), daily.close, 0.006);
}

TEST(DemoMarket, TicksMoveWithinTheSessionAndStandStillOutsideIt)
{
    const DemoMarket market(20261216);
    std::set<double> ticks;
    // One quote a second for 20 seconds; more than five different prices show that the market
    // ticks, while repeats are allowed.
    for (int second = 0; second < 20; ++second)
        ticks.insert(market.Stock(kStock, kMoment + second).last);
    EXPECT_GT(ticks.size(), 5u);
    // The integer division drops the time of day, which gives midnight UTC, and three hours are
    // added to it.
    const long long night = kMoment / 86400 * 86400 + 3 * 3600; // before the open
    EXPECT_EQ(market.Stock(kStock, night).last, market.Stock(kStock, night + 600).last);
    const FakeStockQuote quote = market.Stock(kStock, kMoment);
    EXPECT_LT(quote.bid, quote.ask);
    EXPECT_GE(quote.high, quote.last);
    EXPECT_LE(quote.low, quote.last);
    EXPECT_NE(quote.last, quote.previousClose);
}

TEST(DemoMarket, OptionsHaveASmileATermStructureSpreadsAndUnevenTrading)
{
    const DemoMarket market(20261216);
    const double price = market.Stock(kStock, kMoment).last;
    const double step = market.StrikeStep(price);
    // The listed strike nearest to the price: with a price of 101 and a step of 2.5, 40.4 rounds
    // to 40 and the strike is 100.
    const double atm = std::round(price / step) * step;
    const long long expiry = (kMoment / 86400 + 10) * 86400; // a Friday
    const double years = 10.0 / 365.0;
    // Lower strikes carry more volatility than the money, and the wings more than it.
    EXPECT_GT(market.Volatility(kStock, kMoment, atm - 4 * step, years),
              market.Volatility(kStock, kMoment, atm, years));
    // The two wings are taken together because the skew may put the upper one below the money.
    // With 0.34 and 0.29 around 0.30, 0.63 is still more than 0.60, so the curve bends upward.
    EXPECT_GT(market.Volatility(kStock, kMoment, atm - 4 * step, years) +
                  market.Volatility(kStock, kMoment, atm + 4 * step, years),
              2 * market.Volatility(kStock, kMoment, atm, years));
    // About a week against a year: the volatility has to depend on the time to expiry.
    EXPECT_NE(market.AtTheMoneyVolatility(kStock, kMoment, 0.02),
              market.AtTheMoneyVolatility(kStock, kMoment, 1.0));

    std::set<double> volumes, interests;
    // Start values that the first strike passes whatever its prices are, as long as the put is
    // worth something.
    double previousCall = 1e9, previousPut = 0;
    for (int k = -4; k <= 4; ++k)
    {
        const double strike = atm + k * step;
        const FakeOptionQuote call = market.Option(kStock, strike, true, expiry, kMoment);
        const FakeOptionQuote put = market.Option(kStock, strike, false, expiry, kMoment);
        for (const FakeOptionQuote& quote : {call, put})
        {
            EXPECT_GT(quote.bid, 0.0) << strike;
            EXPECT_LT(quote.bid, quote.ask) << strike;
            EXPECT_GE(quote.last, quote.bid);
            EXPECT_LE(quote.last, quote.ask);
            volumes.insert(quote.volume);
            interests.insert(quote.openInterest);
        }
        EXPECT_LT(call.last, previousCall) << "calls fall with the strike";
        EXPECT_GT(put.last, previousPut) << "puts rise with the strike";
        previousCall = call.last;
        previousPut = put.last;
        // Put-call parity within the spreads.
        const double parity = price - strike * std::exp(-DemoMarket::kRate * years);
        EXPECT_NEAR(call.last - put.last, parity, call.ask - call.bid + put.ask - put.bid + 0.05) << strike;
    }
    // Nine strikes with a call and a put each make 18 quotes, of which at least 13 must differ.
    EXPECT_GT(volumes.size(), 12u);
    EXPECT_GT(interests.size(), 12u);
    // Options close as their stock does: the last close is the value the option had at the
    // previous session's close, so that each option has a net change of its own.
    const std::vector<DemoMarket::Day> days = market.Days(kStock, kMoment, 2);
    ASSERT_EQ(days.size(), 2u);
    // The session is 390 minutes long, so this is the moment the previous day's trading ended.
    const long long lastClose = FakeBroker::SessionStart(days.front().day) + 390 * 60;
    std::set<double> changes;
    for (int k = -4; k <= 4; ++k)
        for (bool call : {true, false})
        {
            const double strike = atm + k * step;
            const FakeOptionQuote now = market.Option(kStock, strike, call, expiry, kMoment);
            const FakeOptionQuote then = market.Option(kStock, strike, call, expiry, lastClose);
            EXPECT_GT(now.previousClose, 0.0) << strike;
            EXPECT_NEAR(now.previousClose, then.last, 0.011) << strike;
            // Rounded to whole cents, so that floating-point noise does not count as a different
            // change.
            changes.insert(std::round((now.last - now.previousClose) * 100));
        }
    EXPECT_GT(changes.size(), 9u) << "net changes vary";
    // A later expiry is worth more.
    EXPECT_GT(market.Option(kStock, atm, true, expiry + 28 * 86400, kMoment).last,
              market.Option(kStock, atm, true, expiry, kMoment).last);
}

TEST(DemoMarket, OptionPrintsAreMostlySmallWithABlockNowAndThen)
{
    const DemoMarket market(20261216);
    const double price = market.Stock(kStock, kMoment).last;
    const double step = market.StrikeStep(price);
    const double atm = std::round(price / step) * step;
    const long long expiry = (kMoment / 86400 + 10) * 86400;
    int blocks = 0;
    int prints = 0;
    // One quote for each second of ten minutes, all for the same option, so only the time can vary
    // the size.
    for (long long second = 0; second < 600; ++second)
    {
        const double size = market.Option(kStock, atm, true, expiry, kMoment + second).lastSize;
        ASSERT_GE(size, 1.0);
        ASSERT_LE(size, 200.0);
        blocks += size >= 20 ? 1 : 0;
        ++prints;
    }
    // For 600 prints the limits are 30 and 150: blocks of 20 contracts or more must number from 31
    // to 149.
    EXPECT_GT(blocks, prints / 20) << "the profiles' large trades come up near the money";
    EXPECT_LT(blocks, prints / 4) << "most prints are a few contracts";
}
} // namespace
