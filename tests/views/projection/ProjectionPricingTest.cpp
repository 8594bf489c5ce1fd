/*
 * Checks the pricing behind the projection: the root step, a spread's projected value and Greeks,
 * its cost, and the search for the prices where value equals cost. Option and Shares build the
 * legs that the pricing functions take. The break-even tests first work out the cost with
 * BreakEvenCost or give it directly, then pass it to FindBreakEvens with a set of starting
 * guesses, which the search may change. Where no value can be worked out, the functions answer NaN
 * or an empty result.
 */
#include "views/projection/ProjectionPricing.h"

#include "core/util/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace projection_pricing_test
{
// The option legs share this expiration, and the break-even tests value them at whole days of
// 86400 seconds before it.
const int kExpiry = MakeLocalTime(2024, 6, 21, 16, 0, 0);

// The price matters just for the tests that work out a cost, hence the default of zero.
OptionSpread::Leg Option(bool call, double strike, int quantity, double price = 0.0)
{
    OptionSpread::Leg leg;
    leg.isCall = call;
    leg.strike = strike;
    leg.quantity = quantity;
    leg.expiration = kExpiry;
    leg.multiplier = 100.0;
    leg.price = price;
    return leg;
}

// With a multiplier of 1, 100 shares weigh as much as one option contract with its multiplier of
// 100.
OptionSpread::Leg Shares(int quantity, double price)
{
    OptionSpread::Leg leg;
    leg.isStock = true;
    leg.quantity = quantity;
    leg.multiplier = 1.0;
    leg.price = price;
    return leg;
}

// The expected result is the new x, not the step itself: the step d solves a*d*d + b*d + c = 0 and
// is added to x.
struct StepCase
{
    double a, b, c, x, expected;
};

// In the first row 2d - 4 = 0 gives d = 2, so x goes from 10 to 12. The window runs from 0.001 to
// 100000: 0.0005 * 1.01 is still below it and becomes 0.001.
TEST(ProjectionPricingTest, QuadraticStepTable)
{
    const StepCase cases[] = {
        {0, 2, -4, 10, 12},            // linear: both steps are 2
        {1, 0, 1, 5, 5},               // no real root: the vertex
        {0, 0, 0, 7, 7},               // c = 0: no step
        {1, -3, 2, 0, 1},              // roots 1 and 2: the nearer
        {0, 1, 1e9, 50, 50.5},         // both outside the window: x * 1.01
        {0, 1, 1e9, 0.0005, 0.001},    // ... raised to the window
        {0, 1, -1e9, 99999.5, 100000}, // ... lowered to the window
    };
    for (const auto& c : cases)
        EXPECT_NEAR(QuadraticStep(c.a, c.b, c.c, c.x), c.expected, 1e-9) << c.a << " " << c.b << " " << c.c;
    // With a and b both zero but c not, no step can solve the equation, unlike the row where c is
    // zero too.
    EXPECT_TRUE(std::isnan(QuadraticStep(0, 0, 1, 5)));
}

// With 0 days left the option is worth its intrinsic value: (110 - 100) * 100 = 1000. Delta counts
// in contracts, so the covered call has 1 - 1 = 0.
TEST(ProjectionPricingTest, ProjectedValueOnTheExpirationBar)
{
    const std::vector<OptionSpread::Leg> call{Option(true, 100, 1)};
    const auto itm = PriceProjectedSpread(call, 110, {0.3}, 5.0, 0);
    EXPECT_DOUBLE_EQ(itm.value, 1000.0);
    EXPECT_DOUBLE_EQ(itm.delta, 1.0);
    EXPECT_DOUBLE_EQ(itm.gamma, 0.0);
    const auto atm = PriceProjectedSpread(call, 100, {0.3}, 5.0, 0);
    EXPECT_DOUBLE_EQ(atm.value, 0.0);
    EXPECT_DOUBLE_EQ(atm.delta, 0.0);
    EXPECT_DOUBLE_EQ(atm.gamma, 0.0); // the undefined gamma of the strike is skipped

    // 100 shares and a short call: the shares add 100 x S and one contract's delta.
    const std::vector<OptionSpread::Leg> covered{Shares(100, 95.0), Option(true, 100, -1)};
    const auto c = PriceProjectedSpread(covered, 110, {0.3}, 5.0, 0);
    EXPECT_DOUBLE_EQ(c.value, 100 * 110.0 - 1000.0);
    EXPECT_DOUBLE_EQ(c.delta, 0.0);
}

// Stock takes no volatility, so two of them serve the call and the put of this three-leg spread. A
// single one serves both options.
TEST(ProjectionPricingTest, PerLegVolatilitiesSkipTheStockAndNeverReadPastTheSources)
{
    const std::vector<OptionSpread::Leg> legs{Shares(100, 95.0), Option(true, 100, -1), Option(false, 90, 1)};
    const auto single = PriceProjectedSpread(legs, 100, {0.3}, 5.0, 20);
    const auto perLeg = PriceProjectedSpread(legs, 100, {0.3, 0.3}, 5.0, 20);
    EXPECT_TRUE(std::isfinite(perLeg.value));
    EXPECT_DOUBLE_EQ(single.value, perLeg.value);
    // Changing the second volatility alone must change the value, which proves that the put reads
    // its own entry.
    EXPECT_NE(PriceProjectedSpread(legs, 100, {0.3, 0.5}, 5.0, 20).value, perLeg.value);
    // One source short, or none: no value rather than a read past the end.
    EXPECT_TRUE(
        std::isnan(PriceProjectedSpread({Option(true, 100, 1), Option(false, 90, 1)}, 100, {}, 5, 20).value));
    const std::vector<OptionSpread::Leg> three{Option(true, 100, 1), Option(true, 105, 1),
                                               Option(true, 110, 1)};
    EXPECT_TRUE(std::isnan(PriceProjectedSpread(three, 100, {0.3, 0.3}, 5.0, 20).value));
}

TEST(ProjectionPricingTest, StockLegWeighsTheSameInCostAndValue)
{
    const std::vector<OptionSpread::Leg> covered{Shares(100, 95.0), Option(true, 100, -1, 2.0)};
    // The cost is per share of one contract: 100 shares count as 1 * 95, and the short call brings
    // in 2, leaving 93.
    EXPECT_DOUBLE_EQ(BreakEvenCost(covered), 95.0 - 2.0);
    const auto e = SpreadValueAt({Shares(100, 95.0)}, 97.0, 0.3, kExpiry, 0.0);
    EXPECT_DOUBLE_EQ(e.value, 97.0);
    EXPECT_DOUBLE_EQ(e.delta, 1.0);
    auto shares = Shares(100, 95.0);
    shares.multiplier = 0.0; // not yet resolved from a quote: the same weight
    EXPECT_DOUBLE_EQ(BreakEvenCost({shares}), 95.0);
}

struct BreakEvenCase
{
    const char* name;
    std::vector<OptionSpread::Leg> legs;
    std::vector<double> near; // expected break-evens, ascending
    double within;
};

// One day before expiration the break-evens lie close to those at expiry: 100 + 2.5 for the call,
// 100 - 6 and 100 + 6 for the straddle, 95 - 2 for the covered call.
TEST(ProjectionPricingTest, BreakEvensOneDayBeforeExpiration)
{
    const int dayBefore = kExpiry - 86400;
    const BreakEvenCase cases[] = {
        {"long call", {Option(true, 100, 1, 2.5)}, {102.5}, 0.5},
        {"long straddle", {Option(true, 100, 1, 3.0), Option(false, 100, 1, 3.0)}, {94.0, 106.0}, 0.5},
        {"covered call", {Shares(100, 95.0), Option(true, 100, -1, 2.0)}, {93.0}, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OptionSpread spread;
        spread.legs = c.legs;
        std::set<double> guesses = BreakEvenGuesses(spread);
        // Two roots are searched from one start on either side of the strike.
        if (c.near.size() == 2)
            guesses = {90.0, 110.0};
        const auto found = FindBreakEvens(c.legs, BreakEvenCost(c.legs), 0.3, dayBefore, 0.0, guesses);
        ASSERT_EQ(found.size(), c.near.size());
        auto it = found.begin();
        for (double expected : c.near)
            EXPECT_NEAR(*it++, expected, c.within);
    }
    // The call keeps some time value: its break-even is below 102.50.
    std::set<double> guesses{100.0};
    const std::vector<OptionSpread::Leg> call{Option(true, 100, 1, 2.5)};
    const auto found = FindBreakEvens(call, 2.5, 0.3, dayBefore, 0.0, guesses);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LT(*found.begin(), 102.5);
}

// Both starts lead to the same root, which is counted once, and the guesses shrink to one entry
// with it.
TEST(ProjectionPricingTest, NoRootKeepsTheGuessesAndCloseRootsCountOnce)
{
    const std::vector<OptionSpread::Leg> call{Option(true, 100, 1, 2.5)};
    std::set<double> guesses{99.0, 99.001};
    const auto found = FindBreakEvens(call, 2.5, 0.3, kExpiry - 10 * 86400, 0.0, guesses);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(guesses.size(), 1u);

    std::set<double> kept{100.0};
    // On the expiration day no option leg can be valued: nothing found.
    EXPECT_TRUE(FindBreakEvens(call, 2.5, 0.3, kExpiry, 0.0, kept).empty());
    EXPECT_EQ(kept, (std::set<double>{100.0}));
}
} // namespace projection_pricing_test
