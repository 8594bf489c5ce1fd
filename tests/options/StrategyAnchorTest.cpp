/*
 * Checks how an option is chosen near a given price, through two functions with different limits.
 * FindStrategyAnchorOption needs strikes on both sides of the price or a price on an upper strike,
 * reports success by its return value and can choose the expiration itself. FindAtTheMoneyOption
 * takes a fixed expiration, falls back to the end strikes and returns null when that side is
 * absent. Chains come from the shared fixture, and most anchor tests pass the current time so that
 * the clock plays no part.
 */
#include "options/lists/StrategyAnchor.h"
#include "core/util/DateTime.h"
#include "tests/options/StrategyChainFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace strategyanchortest
{
using strategychainfixture::Chain;
using strategychainfixture::E0;
using strategychainfixture::E1;

// Long before every expiration of the fixture, so that expiration 0 picks E0.
constexpr std::int32_t NOW = E0 - 30 * 86400;

// Shared by the tests of both functions, which agree on the strike for a price between two
// strikes.
struct AnchorCase
{
    const char* name;
    bool useCalls;
    double price;
    double anchorStrike;
};

TEST(StrategyAnchorTest, PicksTheNeighbourByTheRatioRule)
{
    const Chain chain = Chain().Both(E0, {95, 100, 105});
    const AnchorCase cases[] = {
        {"call just above a strike keeps the lower", true, 101, 100},
        {"call near the upper strike takes it", true, 104.5, 105},
        {"call at ratio 2.33 keeps the lower", true, 103.5, 100},
        {"put just above a strike takes the lower", false, 101, 100},
        {"put nearer the middle keeps the upper", false, 103, 105},
        {"call on a strike takes it", true, 100, 100},
        {"put on a strike takes it", false, 100, 100},
        {"call on the highest strike takes it", true, 105, 105},
    };
    for (const AnchorCase& c : cases)
    {
        OptionDescriptor anchor;
        ASSERT_TRUE(FindStrategyAnchorOption(chain.List(), c.price, E0, c.useCalls, anchor, NOW)) << c.name;
        EXPECT_EQ(anchor.strike, c.anchorStrike) << c.name;
        EXPECT_EQ(anchor.isCall, c.useCalls) << c.name;
        EXPECT_EQ(anchor.expiry, E0) << c.name;
    }
}

// With only two strikes there is nothing above the price, so the pair below it has to be enough.
TEST(StrategyAnchorTest, PriceOnTheUpperOfTwoStrikesAnchorsBothSidesThere)
{
    const Chain chain = Chain().Both(E0, {95, 100});
    for (const bool useCalls : {true, false})
    {
        OptionDescriptor anchor;
        ASSERT_TRUE(FindStrategyAnchorOption(chain.List(), 100, E0, useCalls, anchor, NOW));
        EXPECT_EQ(anchor.strike, 100);
    }
}

TEST(StrategyAnchorTest, CopiesEveryFieldOfTheChosenOption)
{
    COptionTable empty;
    OptionListIndexed list(empty);
    // A lower neighbour is needed, since a single strike yields no anchor. At 99 the distances are
    // 9 and 1, so the call at 100 is chosen.
    list.AddOption(OptionDescriptor("XYZ/C90", "K:C90", true, 90, E0, false, false));
    // Both flags are true here and false on the neighbour, so a flag left uncopied would show.
    const OptionDescriptor weekly("XYZ/W100", "K:W100", true, 100, E0, true, true);
    list.AddOption(weekly);
    OptionDescriptor anchor;
    ASSERT_TRUE(FindStrategyAnchorOption(list, 99, E0, true, anchor, NOW));
    EXPECT_EQ(anchor, weekly);
    EXPECT_EQ(anchor.key, "K:W100");
}

TEST(StrategyAnchorTest, FindsNoAnchorAndLeavesTheOutputAlone)
{
    // E1 has calls alone, and just one strike, which serves both the single-strike case and the
    // missing put side.
    const Chain chain = Chain().Both(E0, {95, 100, 105}).Calls(E1, {100});
    // The lowest strike itself is refused while the highest is accepted in the earlier test, so
    // the valid range is above the lowest and up to the highest. NaN needs its own row because
    // every ordered comparison with it is false, and a plain range check could let it through.
    struct Case
    {
        const char* name;
        double price;
        std::int32_t expiry;
        bool useCalls;
    } cases[] = {
        {"price below the lowest strike", 90, E0, true},
        {"price on the lowest strike", 95, E0, false},
        {"price above the highest strike", 105.01, E0, true},
        {"unset price", DBL_MIN, E0, true},
        {"not a number", std::nan(""), E0, false},
        {"a single strike", 100, E1, true},
        {"expiration the side does not hold", 101, E1, false},
        {"expiration the chain does not hold", 101, E0 + 1, true},
    };
    for (const Case& c : cases)
    {
        // A recognisable starting value, so that a write on the failing path shows up in the
        // symbol.
        OptionDescriptor anchor("KEEP", "K", false, 1, 2, false, false);
        EXPECT_FALSE(FindStrategyAnchorOption(chain.List(), c.price, c.expiry, c.useCalls, anchor, NOW))
            << c.name;
        EXPECT_EQ(anchor.symbol, "KEEP") << c.name;
    }
}

TEST(StrategyAnchorTest, ExpirationZeroTakesTheFirstAtLeastElevenDaysAway)
{
    constexpr std::int32_t day = 86400;
    const Chain chain = Chain()
                            .Calls(E0 + 5 * day, {95, 105})
                            .Calls(E0 + 12 * day, {95, 105})
                            .Calls(E0 + 40 * day, {95, 105});
    OptionDescriptor anchor;
    // Seen from E0, the 5-day expiration is too close and the 12-day one is the first that
    // qualifies.
    ASSERT_TRUE(FindStrategyAnchorOption(chain.List(), 100, 0, true, anchor, E0));
    EXPECT_EQ(anchor.expiry, E0 + 12 * day);

    // The 12-day expiration exactly 950400 s away qualifies; one second later it does not.
    const std::int32_t exact = E0 + 12 * day - DEFAULT_EXPIRATION_LEAD;
    ASSERT_TRUE(FindStrategyAnchorOption(chain.List(), 100, 0, true, anchor, exact));
    EXPECT_EQ(anchor.expiry, E0 + 12 * day);
    ASSERT_TRUE(FindStrategyAnchorOption(chain.List(), 100, 0, true, anchor, exact + 1));
    EXPECT_EQ(anchor.expiry, E0 + 40 * day);

    // Nothing far enough away.
    EXPECT_FALSE(FindStrategyAnchorOption(chain.List(), 100, 0, true, anchor, E0 + 30 * day));
}

// The expirations lie 2 and 60 days out, far from the 11-day limit on either side, so time passing
// during the test cannot change the choice.
TEST(StrategyAnchorTest, WithoutAGivenTimeTheLocalClockDecides)
{
    const std::int32_t today = NowLocal();
    const Chain chain = Chain().Puts(today + 2 * 86400, {95, 105}).Puts(today + 60 * 86400, {90, 110});
    OptionDescriptor anchor;
    ASSERT_TRUE(FindStrategyAnchorOption(chain.List(), 100, 0, false, anchor));
    EXPECT_EQ(anchor.expiry, today + 60 * 86400);
}
// The strike rule matches the anchor's, but a price on or outside the ends still gives an option:
// 80 takes 95 and 120 takes 105.
TEST(AtTheMoneyOptionTest, PicksTheStrikeByTheRatioRuleAndClampsToTheChain)
{
    const Chain chain = Chain().Both(E0, {95, 100, 105});
    const AnchorCase cases[] = {
        {"call just above a strike keeps the lower", true, 101, 100},
        {"call near the upper strike takes it", true, 104.5, 105},
        {"put just above a strike takes the lower", false, 101, 100},
        {"put nearer the middle keeps the upper", false, 103, 105},
        {"call on the lowest strike takes it", true, 95, 95},
        {"put on the lowest strike takes it", false, 95, 95},
        {"call below the chain takes the lowest", true, 80, 95},
        {"put above the chain takes the highest", false, 120, 105},
    };
    for (const AnchorCase& c : cases)
    {
        const auto option = FindAtTheMoneyOption(chain.List(), c.price, E0, c.useCalls);
        // Stops here on null, because the lines below dereference the result.
        ASSERT_NE(option, nullptr) << c.name;
        EXPECT_EQ(option->strike, c.anchorStrike) << c.name;
        EXPECT_EQ(option->isCall, c.useCalls) << c.name;
    }
}

// One strike is enough for this function, unlike the anchor search. Null comes only from a side or
// expiration that the chain lacks.
TEST(AtTheMoneyOptionTest, MissingExpirationOrSideGivesNull)
{
    const Chain chain = Chain().Calls(E0, {100}).Puts(E1, {100});
    EXPECT_NE(FindAtTheMoneyOption(chain.List(), 100, E0, true), nullptr);
    EXPECT_EQ(FindAtTheMoneyOption(chain.List(), 100, E0, false), nullptr);
    EXPECT_EQ(FindAtTheMoneyOption(chain.List(), 100, E0 + 1, true), nullptr);
}
} // namespace strategyanchortest
