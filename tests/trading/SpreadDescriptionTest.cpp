/*
 * Checks the text that stands for a spread's legs and the link list that carries them. Legs()
 * builds the input for both tests: the first compares the text of fixed cases, the second writes
 * legs as "quantity|symbol" entries and reads those back into the same kind of text.
 */
#include "trading/account/SpreadDescription.h"

#include <gtest/gtest.h>

namespace spreaddescription_test
{
std::vector<OptionSpread::Leg> Legs(std::initializer_list<std::pair<const char*, int>> legs)
{
    std::vector<OptionSpread::Leg> result;
    for (const auto& [symbol, quantity] : legs)
    {
        OptionSpread::Leg leg;
        leg.symbol = symbol;
        leg.quantity = quantity;
        result.push_back(leg);
    }
    return result;
}
} // namespace spreaddescription_test

using spreaddescription_test::Legs;

TEST(SpreadDescription, LongLegsComeFirstThenTheShortOnesWithTheirMultipliers)
{
    struct Case
    {
        std::vector<OptionSpread::Leg> legs;
        const char* text;
    };
    // Short legs get a minus sign only beside a long one, so -1 A with -2 B reads =A+2*B. A lone
    // leg is its bare symbol whatever its quantity. A zero leg is left out but still counts as a
    // leg, so 1 A with 0 B gives =A and not A.
    const Case cases[] = {
        {Legs({{"A", -3}}), "A"},
        {Legs({{"A", 1}, {"B", -2}}), "=A-2*B"},
        {Legs({{"A", -1}, {"B", 2}, {"C", -1}}), "=2*B-A-C"},
        {Legs({{"A", -1}, {"B", -2}}), "=A+2*B"},
        {Legs({{"A", 1}, {"B", 0}}), "=A"},
        {Legs({{"A", 0}, {"B", 0}}), "=A+B"},
        {Legs({}), "="},
        {Legs({{"A", 3}, {"B", 1}, {"C", -10}}), "=3*A+B-10*C"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DescribeSpreadLegs(c.legs), c.text);
    }
}

TEST(SpreadDescription, ALinkListCarriesEachLegsQuantityAndSymbol)
{
    OptionSpread spread;
    spread.legs = Legs({{"AAPL/21G25C150", 1}, {"AAPL/21G25C155", -2}});
    const std::vector<std::string> list = SpreadLinkList(spread);
    EXPECT_EQ(list, (std::vector<std::string>{"1|AAPL/21G25C150", "-2|AAPL/21G25C155"}));
    EXPECT_EQ(DescribeLinkedSpreadLegs(list), "=AAPL/21G25C150-2*AAPL/21G25C155");

    // Texts that are no leg are skipped rather than read as a quantity of 0.
    EXPECT_EQ(DescribeLinkedSpreadLegs({"x|A", "|B", "2|", "nothing", "2|C"}), "C");
}
