/*
 * Checks RoundToIncrement against a table of values, including an increment of 0, which gives 0.
 */
#include "core/util/Rounding.h"

#include <gtest/gtest.h>

TEST(Rounding, RoundToIncrement)
{
    struct Case
    {
        double value;
        double increment;
        double expected;
    };
    // The increment's sign does not matter: 12.4 by -5 gives 10. Halves go away from zero.
    const Case cases[] = {
        {10.26, 0.05, 10.25}, {10.275, 0.05, 10.3}, {-10.26, 0.05, -10.25},
        {7.0, 0.0, 0.0},      {12.4, -5.0, 10.0},   {-2.5, 5.0, -5.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RoundToIncrement(c.value, c.increment), c.expected, 1e-9)
            << c.value << " by " << c.increment;
}
