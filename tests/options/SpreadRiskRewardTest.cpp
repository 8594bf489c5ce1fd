/*
 * Checks the risk, profit, break-evens and cost that ComputeSpreadRiskReward gives for a spread,
 * in two ways. Hand-worked examples pin exact figures, including calendars, missing prices and leg
 * counts that do not fit. A second group builds many positions, classifies each from its legs and
 * compares the result with an oracle that walks the payoff at expiration over a price grid. Both
 * ways share the Figures struct and its comparison, in which infinity means unlimited and NaN
 * means no figure.
 */
#include "options/spread/SpreadRiskReward.h"
#include "options/pricing/BlackScholes.h"
#include "options/spread/StrategyClassification.h"
#include "tests/options/SpreadFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace riskrewardtest
{
using spreadfixture::Call;
using spreadfixture::Far;
using spreadfixture::Put;
using spreadfixture::Spread;
using spreadfixture::Stock;
namespace st = strategy_type;

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The fields start at -1, a value that no expected result in these tests uses, so a test can tell
// whether a failed call wrote to its outputs. Their order matters, because the expected values are
// written as plain lists: risk, profit, upper break-even, lower break-even, cost.
struct Figures
{
    double risk = -1, profit = -1, up = -1, down = -1, cost = -1;
};

// Hands the fields over as output references and returns the engine's own success flag, so that
// tests can check the flag and the figures separately.
bool Compute(const OptionSpread& spread, Figures& f, bool includeStockCost = false)
{
    return ComputeSpreadRiskReward(spread, f.risk, f.profit, f.up, f.down, f.cost, includeStockCost);
}

// Equal, both NaN, or both the same infinity.
::testing::AssertionResult Same(const char* what, double actual, double expected, double tolerance)
{
    // NaN never equals itself, and infinity minus infinity is NaN, so neither can go through the
    // tolerance test. A NaN where a finite number is expected still fails, since a comparison with
    // NaN is false.
    if (std::isnan(expected)
            ? std::isnan(actual)
            : (std::isinf(expected) ? actual == expected : std::abs(actual - expected) <= tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << actual << " expected " << expected;
}

// Uses EXPECT rather than ASSERT, so one wrong figure does not hide the others.
void ExpectFigures(const Figures& actual, const Figures& expected, double tolerance = 1e-9)
{
    EXPECT_TRUE(Same("risk", actual.risk, expected.risk, tolerance));
    EXPECT_TRUE(Same("profit", actual.profit, expected.profit, tolerance));
    EXPECT_TRUE(Same("breakEvenUp", actual.up, expected.up, tolerance));
    EXPECT_TRUE(Same("breakEvenDown", actual.down, expected.down, tolerance));
    EXPECT_TRUE(Same("cost", actual.cost, expected.cost, tolerance));
}

// One hand-worked position. The flag decides whether the cost of shares counts in the reported
// cost.
struct ExampleCase
{
    const char* name;
    OptionSpread spread;
    bool includeStockCost;
    Figures expected;
};

TEST(SpreadRiskReward, Examples)
{
    // The bull call shows the arithmetic: 3.00 paid less 1.00 taken is 2.00, or 200 per contract;
    // the strikes are 10 apart, so profit is 1000 - 200 = 800 and the break-even is 100 + 2 = 102.
    // The put backspread of three takes in 100 and is worst at 90, where the short put costs 1000,
    // so risk is 900. Below 90 two puts net gain 200 per point, which recovers the 900 at 85.5,
    // and at zero the profit is 17100. The covered call pair differs in cost alone, -100 against
    // 4900, while its risk stays 4900.
    const std::vector<ExampleCase> cases = {
        {"bull call",
         Spread({Call(100, 1, 3.0), Call(110, -1, 1.0)}, st::BullCallSpread),
         false,
         {200, 800, 102, 102, 200}},
        {"long straddle",
         Spread({Call(100, 1, 2.5), Put(100, 1, 2.0)}, st::LongStraddle),
         false,
         {450, Inf, 104.5, 95.5, 450}},
        {"short put", Spread({Put(50, -1, 1.2)}, st::ShortPut), false, {4880, 120, 48.8, 48.8, -120}},
        {"long stock", Spread({Stock(100, 20.0)}, st::LongStock), false, {2000, Inf, 20, 20, 2000}},
        {"short stock", Spread({Stock(-100, 20.0)}, st::ShortStock), false, {Inf, 2000, 20, 20, -2000}},
        // Risk is the loss should the stock become worthless: 5000 paid less 100 taken.
        {"covered call",
         Spread({Stock(100, 50.0), Call(55, -1, 1.0)}, st::CoveredCall),
         false,
         {4900, 600, 49, 49, -100}},
        {"covered call with stock",
         Spread({Stock(100, 50.0), Call(55, -1, 1.0)}, st::CoveredCall),
         true,
         {4900, 600, 49, 49, 4900}},
        {"married put with stock",
         Spread({Stock(100, 50.0), Put(45, 1, 1.0)}, st::MarriedPut),
         true,
         {600, Inf, 51, 51, 5100}},
        {"call calendar",
         Spread({Call(100, -1, 2.0), Call(100, 1, 3.0, Far)}, st::CallCalendarSpread),
         false,
         {100, Inf, NaN, NaN, 100}},
        {"bear call diagonal",
         Spread({Call(100, -1, 2.0), Call(105, 1, 3.0, Far)}, st::BearCallDiagonal),
         false,
         {600, Inf, NaN, NaN, 100}},
        // The bought body makes it a debit: risk is what was paid, profit a wing less that.
        {"long iron butterfly",
         Spread({Put(95, -2, 1.0), Call(100, 2, 3.0), Put(100, 2, 2.5), Call(105, -2, 0.5)},
                st::LongIronButterfly),
         false,
         {800, 200, 104, 96, 800}},
        {"call ratio backspread of two shorts",
         Spread({Call(100, -2, 5.0), Call(110, 4, 1.5)}, st::CallRatioBackspread),
         false,
         {1600, Inf, 118, 102, -400}},
        {"put ratio backspread of three",
         Spread({Put(90, 3, 1.0), Put(100, -1, 4.0)}, st::PutRatioBackspread),
         false,
         {900, 17100, 99, 85.5, -100}},
        {"no legs", Spread({}, st::NoLegs), false, {0, 0, 0, 0, 0}},
        {"unclassified credit",
         Spread({Put(100, -1, 4.0), Call(110, 1, 1.0)}, st::NotRecognised),
         false,
         {9700, Inf, 97, 97, -300}},
        {"unclassified debit",
         Spread({Put(100, -1, 1.0), Call(110, 1, 4.0)}, st::NotRecognised),
         false,
         {10300, Inf, 113, 113, 300}},
        // Legs of different dates: no figures, the cost in currency like every other path.
        {"unclassified dates",
         Spread({Put(100, -1, 1.0), Call(110, 1, 4.0, Far)}, st::NotRecognised),
         false,
         {NaN, NaN, NaN, NaN, 300}},
        // Shares alone count in lots of 100 of a contract of 100, so figures stay in currency.
        {"two stocks",
         Spread({Stock(100, 20.0), Stock(-50, 30.0, "ABC")}, st::NotRecognised),
         false,
         {500, Inf, 10, 10, 500}},
    };
    for (const ExampleCase& c : cases)
    {
        // Names the case in a failure message, which would otherwise point at the same lines for
        // the whole table.
        SCOPED_TRACE(c.name);
        Figures f;
        ASSERT_TRUE(Compute(c.spread, f, c.includeStockCost));
        ExpectFigures(f, c.expected);
    }
}

// Three legs at three different strikes cannot form a two-leg vertical, so the call must report
// failure and leave the outputs as they were.
TEST(SpreadRiskReward, LegCountNotFittingTheTypeLeavesOutputsAlone)
{
    const OptionSpread spread =
        Spread({Call(100, 1, 3.0), Call(105, -1, 1.0), Call(110, -1, 0.5)}, st::BullCallSpread);
    Figures f;
    EXPECT_FALSE(Compute(spread, f));
    ExpectFigures(f, Figures{});
}

// For an unclassified spread a leg without a price is an error, and the outputs stay untouched. A
// recognised type behaves differently, as the next test shows.
TEST(SpreadRiskReward, GenericLegWithoutPriceFails)
{
    OptionSpread::Leg unpriced = Call(110, 1, 0.0);
    unpriced.price = LegPriceBasis::BidAskMid; // never resolved
    Figures f;
    EXPECT_FALSE(Compute(Spread({Put(100, -1, 1.0), unpriced}, st::NotRecognised), f));
    ExpectFigures(f, Figures{});
}

// The named formula still returns true here and lets the missing price turn the cost and
// break-even into NaN. A caller therefore has to look at the figures as well as the returned flag.
TEST(SpreadRiskReward, MissingPricePropagatesIntoFormulas)
{
    OptionSpread::Leg unpriced = Call(110, -1, 0.0);
    unpriced.price = LegPriceBasis::BidAskMid;
    Figures f;
    EXPECT_TRUE(Compute(Spread({Call(100, 1, 3.0), unpriced}, st::BullCallSpread), f));
    EXPECT_TRUE(std::isnan(f.cost));
    EXPECT_TRUE(std::isnan(f.up));
}

TEST(SpreadRiskReward, MergedLegsAverageTheirPrices)
{
    // Two buys of the 100 call at 3.00 and 2.00 count as two at 2.50.
    const OptionSpread spread =
        Spread({Call(100, 1, 3.0), Call(110, -2, 1.0), Call(100, 1, 2.0)}, st::BullCallSpread);
    // Three legs pass for a two-leg type here because two of them are the same option. The cost is
    // 300 + 200 - 200 = 300, or 1.50 per pair, which puts the break-even at 101.5; the width is
    // worth 2 x 10 x 100 = 2000, leaving 1700 of profit.
    Figures f;
    ASSERT_TRUE(Compute(spread, f));
    ExpectFigures(f, {300, 1700, 101.5, 101.5, 300});
}

// ---- Brute-force check against the payoff at expiration ----

// Pays a leg's holder at expiration, in currency: quantity x (value - price) x multiplier.
double LegPayoffAt(const OptionSpread::Leg& leg, double price)
{
    // A share is worth the price itself; an option replaces this with its intrinsic value, never
    // below zero.
    double value = price;
    if (!leg.isStock)
        value = leg.isCall ? std::max(price - leg.strike, 0.0) : std::max(leg.strike - price, 0.0);
    // A negative quantity turns the holder's gain into the writer's loss: one short 110 call sold
    // at 1.00 gives -1 x (5 - 1) x 100 = -400 with the stock at 115.
    return leg.quantity * (value - leg.GetUnitPrice()) * leg.multiplier;
}

// Values the legs at one common price, as if they expired together, so it does not suit spreads
// with several expirations.
double PayoffAt(const OptionSpread& spread, double price)
{
    double total = 0.0;
    for (const auto& leg : spread.legs)
        total += LegPayoffAt(leg, price);
    return total;
}

// The crossing count goes along with the figures because one crossing fills both break-evens, and
// the comparison must know when that happened.
struct Oracle
{
    Figures figures;
    int crossings = 0;
};

// Finds the figures without any strategy formula, by scanning the payoff from a stock price of
// zero upwards. Between strikes the payoff is a straight line, so its extremes lie at a strike, at
// zero or at the far end. The slope past the last point then tells whether risk or profit is
// unlimited.
Oracle BruteForce(const OptionSpread& spread)
{
    // One cent, so that strikes such as 110.01 fall on the grid and no peak or trough is stepped
    // over.
    constexpr double step = 0.01;
    // Unit prices count too, since a position of shares alone has no strike to set the range.
    // Shares at 100 are scanned up to 300.
    double highestStrike = 1.0;
    for (const auto& leg : spread.legs)
        highestStrike = std::max({highestStrike, leg.strike, leg.GetUnitPrice()});
    const int points = static_cast<int>(std::ceil(3.0 * highestStrike / step));

    Figures f;
    // NaN stands for no break-even until a crossing is found.
    f.down = f.up = NaN;
    double lowest = Inf, highest = -Inf, previous = 0.0;
    int crossingCount = 0;
    for (int i = 0; i <= points; ++i)
    {
        const double x = i * step;
        const double payoff = PayoffAt(spread, x);
        double crossing = NaN;
        // A zero on a grid point is taken as it stands. Otherwise a change of sign is placed by
        // linear interpolation: -0.5 at 102.00 and 0.5 at 102.01 give 102.005. The test on the
        // previous payoff keeps a zero that was just counted from being counted again at the next
        // point.
        if (std::abs(payoff) < 1e-9)
            crossing = x;
        else if (i > 0 && std::abs(previous) >= 1e-9 && (payoff > 0) != (previous > 0))
            crossing = x - step * payoff / (payoff - previous);
        if (!std::isnan(crossing))
        {
            ++crossingCount;
            // The first crossing stays as the lower break-even while the upper one is overwritten
            // until the last, so a single crossing ends up in both.
            if (std::isnan(f.down))
                f.down = crossing;
            f.up = crossing;
        }
        lowest = std::min(lowest, payoff);
        highest = std::max(highest, payoff);
        previous = payoff;
    }
    const double end = points * step;
    // The range ends well above the highest strike, where the payoff is linear, so one unit more
    // shows its direction. A lone short call loses 100 there, which makes the risk infinite.
    // Falling prices need no such test, because they stop at zero, the first grid point.
    const double slope = PayoffAt(spread, end + 1.0) - PayoffAt(spread, end);
    f.risk = slope < -1e-9 ? Inf : -lowest;
    f.profit = slope > 1e-9 ? Inf : highest;
    // Shares are included, so the engine must be asked for its cost with the stock counted as
    // well.
    f.cost = 0.0;
    for (const auto& leg : spread.legs)
        f.cost += leg.GetCost();
    return {f, crossingCount};
}

// Arbitrage-free prices from the closed form: underlying 100, 30% volatility, a quarter year.
double Premium(bool isCall, double strike)
{
    const double value = BlackScholesGreeks(isCall, 100.0, strike, 0.0, 0.0, 0.3, 0.25, nullptr);
    // Rounds to whole cents: 2.347 becomes 2.35.
    return std::round(value * 100.0) / 100.0;
}

OptionSpread::Leg C(double strike, int quantity)
{
    return Call(strike, quantity, Premium(true, strike));
}
OptionSpread::Leg P(double strike, int quantity)
{
    return Put(strike, quantity, Premium(false, strike));
}

// The type is the one that the classifier must find from the legs, not an input to it.
struct PayoffCase
{
    StrategyType type;
    std::vector<OptionSpread::Leg> legs;
};

std::vector<PayoffCase> PayoffCases()
{
    std::vector<PayoffCase> cases;
    // Three units as well as one, to show that money amounts grow with the quantity while
    // break-evens stay put.
    for (int n : {1, 3})
    {
        // Strikes such as 115.01 or 89.99 make one wing a cent wider than the other. That cent is
        // worth 1.00 per contract, far above the comparison's tolerance, so a formula using the
        // wrong wing fails. Shares come in 100 * n to match n contracts.
        const std::vector<PayoffCase> shapes = {
            {st::BullCallSpread, {C(95, n), C(105, -n)}},
            {st::BullPutSpread, {P(95, n), P(105, -n)}},
            {st::BearCallSpread, {C(95, -n), C(110, n)}},
            {st::BearPutSpread, {P(90, -n), P(105, n)}},
            {st::LongStraddle, {C(100, n), P(100, n)}},
            {st::ShortStraddle, {C(105, -n), P(105, -n)}},
            {st::LongStrangle, {P(95, n), C(110, n)}},
            {st::ShortStrangle, {P(90, -n), C(105, -n)}},
            {st::LongButterfly, {C(90, n), C(100, -2 * n), C(110, n)}},
            {st::ShortButterfly, {C(95, -n), C(100, 2 * n), C(105, -n)}},
            {st::LongPutButterfly, {P(90, n), P(100, -2 * n), P(110, n)}},
            {st::ShortPutButterfly, {P(95, -n), P(100, 2 * n), P(105, -n)}},
            {st::CallRatioBackspread, {C(95, -n), C(105, 2 * n)}},
            {st::CallRatioBackspread, {C(100, -n), C(110, 3 * n)}},
            {st::PutRatioBackspread, {P(90, 2 * n), P(100, -n)}},
            {st::PutRatioBackspread, {P(95, 3 * n), P(105, -n)}},
            {st::CallRatioSpread, {C(95, n), C(105, -2 * n)}},
            {st::CallRatioSpread, {C(100, n), C(110, -3 * n)}},
            {st::PutRatioSpread, {P(90, -2 * n), P(100, n)}},
            {st::PutRatioSpread, {P(95, -3 * n), P(105, n)}},
            {st::LongIronCondor, {P(85, -n), P(95, n), C(105, n), C(115, -n)}},
            {st::LongIronCondor, {P(85, -n), P(95, n), C(105, n), C(115.01, -n)}},
            {st::ShortIronCondor, {P(85, n), P(95, -n), C(105, -n), C(115, n)}},
            {st::ShortIronCondor, {P(85, n), P(94.99, -n), C(105, -n), C(115, n)}},
            {st::LongCallCondor, {C(90, n), C(95, -n), C(105, -n), C(110, n)}},
            {st::LongCallCondor, {C(90, n), C(95, -n), C(105, -n), C(110.01, n)}},
            {st::ShortCallCondor, {C(90, -n), C(95, n), C(105, n), C(110.01, -n)}},
            {st::ShortCallCondor, {C(89.99, -n), C(95, n), C(105, n), C(110, -n)}},
            {st::LongPutCondor, {P(90, n), P(95, -n), P(105, -n), P(110, n)}},
            {st::LongPutCondor, {P(89.99, n), P(95, -n), P(105, -n), P(110, n)}},
            {st::ShortPutCondor, {P(90, -n), P(95, n), P(105, n), P(110.01, -n)}},
            {st::ShortPutCondor, {P(89.99, -n), P(95, n), P(105, n), P(110, -n)}},
            {st::LongIronButterfly, {P(90, -n), C(100, n), P(100, n), C(110, -n)}},
            {st::LongIronButterfly, {P(90, -n), C(100, n), P(100, n), C(110.01, -n)}},
            {st::ShortIronButterfly, {P(90, n), C(100, -n), P(100, -n), C(110, n)}},
            {st::ShortIronButterfly, {P(89.99, n), C(100, -n), P(100, -n), C(110, n)}},
            {st::CoveredCall, {Stock(100 * n, 100.0), C(105, -n)}},
            {st::Collar, {Stock(100 * n, 100.0), P(95, n), C(105, -n)}},
            {st::MarriedPut, {Stock(100 * n, 100.0), P(95, n)}},
            {st::LongStock, {Stock(100 * n, 100.0)}},
            {st::ShortStock, {Stock(-100 * n, 100.0)}},
            {st::LongCall, {C(105, n)}},
            {st::ShortCall, {C(95, -n)}},
            {st::LongPut, {P(95, n)}},
            {st::ShortPut, {P(105, -n)}},
            {st::SyntheticShortStock, {C(100, -n), P(100, n)}},
            {st::SyntheticLongStock, {C(95, n), P(95, -n)}},
            {st::LongStrip, {C(100, n), P(100, 2 * n)}},
            {st::LongStrap, {C(100, 2 * n), P(100, n)}},
            {st::ShortStrip, {C(105, -n), P(105, -2 * n)}},
            {st::ShortStrap, {C(95, -2 * n), P(95, -n)}},
            {st::NotRecognised, {P(100, -n), C(110, n)}},
            {st::NotRecognised, {Stock(100 * n, 100.0), C(105, -2 * n)}},
            {st::NotRecognised, {P(90, n), C(100, -n), C(105, 2 * n), P(110, -n)}},
        };
        cases.insert(cases.end(), shapes.begin(), shapes.end());
    }
    // Credits large enough that the backspreads profit below the short strike.
    cases.push_back({st::CallRatioBackspread, {Call(100, -2, 6.0), Call(105, 4, 1.0)}});
    // Both rows take in 1200 - 400 = 800. The put row keeps it all above 100, is down 200 at 95
    // and so crosses zero at 96 and again at 94; the call row does the same at 104 and 106.
    cases.push_back({st::PutRatioBackspread, {Put(95, 4, 1.0), Put(100, -2, 6.0)}});
    return cases;
}

TEST(SpreadRiskReward, FiguresMatchThePayoffAtExpiration)
{
    for (const PayoffCase& c : PayoffCases())
    {
        OptionSpread spread;
        spread.legs = c.legs;
        // The type comes from the classifier, so each row tests recognition and formulas together.
        // The check below stops at a mismatch, before figures for a wrong type are compared.
        spread.strategyType = ClassifyStrategy(spread);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " legs " << c.legs.size()
                                        << " first quantity " << c.legs[0].quantity);
        ASSERT_EQ(spread.strategyType, c.type);
        Figures engine;
        // Stock cost is switched on because the oracle adds up the cost of all legs.
        ASSERT_TRUE(Compute(spread, engine, true));
        Oracle oracle = BruteForce(spread);
        // With a single crossing a formula may name only the side it lies on.
        if (oracle.crossings == 1 && std::isnan(engine.down) != std::isnan(engine.up))
            (std::isnan(engine.down) ? oracle.figures.down : oracle.figures.up) = NaN;
        // The looser tolerance leaves room for rounding in the grid prices and the interpolation.
        ExpectFigures(engine, oracle.figures, 1e-6);
    }
}
} // namespace riskrewardtest
