/*
 * Checks the break-even level of one option leg and the chances of it finishing in the money and
 * past break-even. Inputs travel in one struct, the two chances come back through reference
 * arguments, and the return value tells whether they were computed.
 */
#include "options/spread/LegProbabilities.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace legprobabilities_test
{
TEST(LegProbabilities, BreakEvenLiesBeyondTheStrikeOnTheOptionsOwnSide)
{
    // A call adds the premium to the strike, 100 + 2.5, and a put subtracts it, 100 - 2.5.
    EXPECT_DOUBLE_EQ(LegBreakEvenLevel(true, 100, 2.5), 102.5);
    EXPECT_DOUBLE_EQ(LegBreakEvenLevel(false, 100, 2.5), 97.5);

    struct Case
    {
        bool isCall;
        double strike;
    };
    for (const Case c : {Case{true, 100}, Case{false, 100}, Case{true, 90}, Case{false, 110}})
    {
        LegProbabilityInputs in;
        in.isCall = c.isCall;
        in.strike = c.strike;
        in.legPrice = 3.0;
        in.underlying = 100;
        in.volatility = 0.3;
        in.days = 45;
        in.rate = 0.02;
        double itm = 0;
        double breakeven = 0;
        ASSERT_TRUE(ComputeLegProbabilities(in, itm, breakeven));
        // The bounds are those of a percentage, not of a fraction up to 1.
        EXPECT_GT(itm, 0.0);
        EXPECT_LT(itm, 100.0);
        EXPECT_LT(breakeven, itm) << "paying for the option moves the break-even further away, call "
                                  << c.isCall;
    }
}

TEST(LegProbabilities, NoneWithoutAPriceOrAVolatility)
{
    for (const auto& [underlying, volatility] :
         {std::pair{DBL_MIN, 0.3}, std::pair{-1.0, 0.3}, std::pair{0.0, 0.3}, std::pair{100.0, 0.0},
          std::pair{100.0, std::nan("")}})
    {
        LegProbabilityInputs in;
        in.strike = 100;
        in.underlying = underlying;
        in.volatility = volatility;
        in.days = 30;
        // The -5 marks the outputs, so that a failed call can be seen to leave itm as it was.
        double itm = -5;
        double breakeven = -5;
        EXPECT_FALSE(ComputeLegProbabilities(in, itm, breakeven)) << underlying << " " << volatility;
        EXPECT_EQ(itm, -5);
    }
    LegProbabilityInputs in;
    in.strike = 100;
    in.underlying = 100;
    in.volatility = 0.3;
    in.days = 30;
    // With a NaN premium the call still succeeds, and only the break-even chance becomes DBL_MIN.
    in.legPrice = NAN;
    double itm = 0;
    double breakeven = 0;
    ASSERT_TRUE(ComputeLegProbabilities(in, itm, breakeven));
    EXPECT_EQ(breakeven, DBL_MIN) << "no leg price, no break-even";
}
} // namespace legprobabilities_test
