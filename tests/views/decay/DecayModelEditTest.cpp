/*
 * Checks the rules between the numbers of a model and the texts in its fields: formatting,
 * parsing, limits, and the conversion between a price and its offset. DBL_MIN stands for a missing
 * offset or volatility, shown as "N/A".
 */
#include "views/decay/DecayModelEdit.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace decay_model_edit_test
{
using namespace DecayModelEdit;

TEST(DecayModelEditTest, TextsCarryTheirSignsUnitsAndNA)
{
    EXPECT_EQ(FormatOffset(1.5), "+1.50");
    EXPECT_EQ(FormatOffset(0.0), "+0.00");
    EXPECT_EQ(FormatOffset(-2.0), "-2.00");
    EXPECT_EQ(FormatOffset(DBL_MIN), "N/A");
    EXPECT_EQ(FormatPrice(105.0), "$105.00");
    EXPECT_EQ(FormatVolatility(0.3125), "31.25%");
    EXPECT_EQ(FormatVolatility(DBL_MIN), "N/A");

    EXPECT_DOUBLE_EQ(ParsePriceOffset("+5.00"), 5.0);
    EXPECT_DOUBLE_EQ(ParsePriceOffset("-2.5%"), -2.5);
    EXPECT_EQ(ParsePriceOffset("N/A"), DBL_MIN);
    // Volatility offsets are typed in points and kept as fractions, so 2.50 becomes 0.025.
    // ParseValue does no such scaling: "31.25%" stays 31.25.
    EXPECT_DOUBLE_EQ(ParseVolatilityOffset("+2.50"), 0.025);
    EXPECT_EQ(ParseVolatilityOffset("N/A"), DBL_MIN);
    EXPECT_DOUBLE_EQ(ParseValue("$105.25"), 105.25);
    EXPECT_DOUBLE_EQ(ParseValue("31.25%"), 31.25);
    // Here "N/A" reads as 0, unlike in the two offset parsers, which return DBL_MIN.
    EXPECT_EQ(ParseValue("N/A"), 0.0);
}

TEST(DecayModelEditTest, TypedDigitsBeyondTheLimitsAreHeldToThem)
{
    EXPECT_EQ(ParseValue("$99999999999999999999"), kMaximumValue);
    // Values have their floor at 0, while offsets may go down to -kMaximumValue.
    EXPECT_EQ(ParseValue("-5"), 0.0);
    EXPECT_EQ(ParsePriceOffset("-99999999999999999999"), -kMaximumValue);
    EXPECT_EQ(ParsePriceOffset("+1e999"), 0.0) << "a number past a double's range reads as none";
    EXPECT_EQ(ParseVolatilityOffset("+99999999"), kMaximumVolatilityOffset);
}

TEST(DecayModelEditTest, ToggledUnitsKeepThePriceAndFloorsHold)
{
    // 5 dollars on 100 is $105.00, which is +5.00 percent as well.
    const double price = PriceFromOffset(100.0, 5.0, false);
    EXPECT_DOUBLE_EQ(price, 105.0);
    EXPECT_DOUBLE_EQ(OffsetFromPrice(100.0, price, true), 5.0);
    EXPECT_DOUBLE_EQ(PriceFromOffset(100.0, 5.0, true), 105.0);

    // -150 percent stops at -100 and a price of 0.
    const double offset = ClampPriceOffset(-150.0, true, 100.0);
    EXPECT_DOUBLE_EQ(offset, -100.0);
    EXPECT_DOUBLE_EQ(PriceFromOffset(100.0, offset, true), 0.0);
    // In dollars the floor is the whole reference price. With a reference of 100 it is the same
    // number as in percent.
    EXPECT_DOUBLE_EQ(ClampPriceOffset(-150.0, false, 100.0), -100.0);

    // A volatility offset below the floor leaves a model volatility of 1 %.
    EXPECT_NEAR(0.30 + ClampVolatilityOffset(-0.5, 0.30), kMinimumVolatility, 1e-12);
    EXPECT_DOUBLE_EQ(ClampVolatilityOffset(0.05, 0.30), 0.05);
}
} // namespace decay_model_edit_test
