/*
 * Runs GetStrikeRange over a table of leg sets and chart views, passing each row's spread cost as
 * a callable, and compares the price range that comes back with the expected one.
 */
#include "views/riskgraph/RiskGraphStrikeRange.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
OptionSpread::Leg StrikeLeg(double strike, bool isStock = false, std::int32_t quantity = 1)
{
    OptionSpread::Leg leg;
    leg.strike = strike;
    leg.isStock = isStock;
    leg.quantity = quantity;
    return leg;
}

TEST(RiskGraphStrikeRange, Table)
{
    // For strikes 90 and 110 the reset and the auto-scaled view both expect 80 to 120, ten beyond
    // each strike. The zoomed view shows 95 to 115, so 90 drops out and 100 to 110 comes back
    // without a margin.
    const StrikeRangeView reset{false, false, true, 0.0, 0.0};
    const StrikeRangeView zoomed{true, false, false, 95.0, 115.0};
    const StrikeRangeView autoScaled{true, true, false, 95.0, 115.0};
    struct Case
    {
        const char* name;
        std::vector<OptionSpread::Leg> legs;
        StrikeRangeView view;
        // Cost of the whole position: 5000 over 100 shares gives 50, widened by 1.5625 each way.
        double cost;
        StrikeRange expected;
    } cases[] = {
        {"no legs", {}, reset, 0.0, {}},
        {"two strikes reset", {StrikeLeg(90), StrikeLeg(110)}, reset, 0.0, {true, 80.0, 120.0}},
        {"strikes in view kept as they are",
         {StrikeLeg(90), StrikeLeg(100), StrikeLeg(110)},
         zoomed,
         0.0,
         {true, 100.0, 110.0}},
        {"auto-scaled chart takes all",
         {StrikeLeg(90), StrikeLeg(110)},
         autoScaled,
         0.0,
         {true, 80.0, 120.0}},
        {"one strike", {StrikeLeg(100)}, reset, 0.0, {true, 96.875, 103.125}},
        {"stock at its cost per share", {StrikeLeg(0.0, true, 100)}, reset, 5000.0, {true, 48.4375, 51.5625}},
        {"stock without a cost",
         {StrikeLeg(0.0, true, 100)},
         reset,
         std::numeric_limits<double>::quiet_NaN(),
         {}},
        {"stock out of a zoomed view", {StrikeLeg(0.0, true, 100)}, zoomed, 5000.0, {}},
        {"tiny price", {StrikeLeg(0.004)}, reset, 0.0, {true, -0.001, 0.009}},
    };
    for (const Case& c : cases)
    {
        OptionSpread spread;
        spread.legs = c.legs;
        const StrikeRange got = GetStrikeRange(spread, c.view, [&] { return c.cost; });
        EXPECT_EQ(got.set, c.expected.set) << c.name;
        // Bounds are compared only when both sides hold a range; a mismatch is already reported
        // above.
        if (got.set && c.expected.set)
        {
            EXPECT_DOUBLE_EQ(got.low, c.expected.low) << c.name;
            EXPECT_DOUBLE_EQ(got.high, c.expected.high) << c.name;
        }
    }
}
} // namespace
