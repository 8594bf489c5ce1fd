/*
 * Checks how a set of strategy codes, an option chain and a price become concrete spreads. Each
 * test fills a Chain and runs BuildStrategyForSymbol against the fixed time NOW, so the choice of
 * expiration does not depend on the clock. The cases cover the side of the anchor, the anchor
 * strike, the expiration, and prices or chains that give no anchor.
 */
#include "trading/StrategyLegs.h"

#include "options/spread/StrategyType.h"
#include "tests/options/StrategyChainFixture.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace strategylegs_test
{
using namespace strategychainfixture;

// Now is 12 days before E1, so E0 (5 days) is too near and E1 is the expiration used.
constexpr std::int32_t NOW = E1 - 12 * 86400;

CBitArray Set(std::initializer_list<int> codes)
{
    CBitArray set;
    // A strategy code is used as the bit's index, so codes have to stay below 52.
    set.Create(52);
    for (int code : codes)
        set.SetBit(code);
    return set;
}

std::vector<OptionSpread> Build(const Chain& chain, std::initializer_list<int> codes, double price,
                                int range = 0)
{
    // Starts from an empty list, so whatever comes back was built by this call. The call has to
    // return true even when it finds no spread; callers tell that case by the empty list.
    std::vector<OptionSpread> out;
    EXPECT_TRUE(BuildStrategyForSymbol(Set(codes), chain.List(), price, range, out, 1, NOW));
    return out;
}
} // namespace strategylegs_test

using namespace strategylegs_test;

TEST(StrategyLegsTest, SideOfTheAnchor)
{
    EXPECT_FALSE(IsCallAnchoredStrategySet(Set({strategy_type::BullPutSpread})));
    // One call strategy is enough to anchor the whole set on calls, even with a put spread beside
    // it.
    EXPECT_TRUE(
        IsCallAnchoredStrategySet(Set({strategy_type::BullCallSpread, strategy_type::BullPutSpread})));
    EXPECT_TRUE(IsCallAnchoredStrategySet(Set({14})));
    EXPECT_FALSE(IsCallAnchoredStrategySet(Set({strategy_type::LongPut, strategy_type::PutCalendarSpread})));
}

TEST(StrategyLegsTest, SingleOptionsAroundTheAnchor)
{
    Chain chain;
    chain.Both(E0, {95, 100, 105}).Both(E1, {95, 100, 105}).Both(E2, {95, 100, 105});
    // The in-the-money neighbour is preferred unless it is several times farther away than the
    // other strike. A put at 103 takes 105 although 100 is nearly as close (2 against 3), but at
    // 101 the distances are 4 and 1, so it takes 100.
    struct Case
    {
        int code;
        double price;
        // Reads as code, then C or P with the strike, the number of the E constant, and the signed
        // quantity: C100/1+1 is one long 100 call on E1.
        const char* spread;
    } cases[] = {
        {strategy_type::LongCall, 101, "25: C100/1+1"},   // the in-the-money neighbour
        {strategy_type::LongCall, 104.5, "25: C105/1+1"}, // 9 times as far: the other one
        {strategy_type::LongPut, 101, "28: P100/1+1"},    // 4 times as far
        {strategy_type::LongPut, 103, "28: P105/1+1"},
        {strategy_type::LongCall, 100, "25: C100/1+1"}, // on a strike
        {strategy_type::LongPut, 100, "28: P100/1+1"},
    };
    for (const Case& c : cases)
    {
        const auto out = Build(chain, {c.code}, c.price);
        ASSERT_FALSE(out.empty()) << c.code << " at " << c.price;
        EXPECT_EQ(Describe(out.front()), c.spread) << c.code << " at " << c.price;
    }
}

TEST(StrategyLegsTest, AVerticalFromItsAnchorWithAWiderRange)
{
    Chain chain;
    chain.Both(E1, Strikes(90, 110, 5));
    const auto out = Build(chain, {strategy_type::BullCallSpread}, 101, 1);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front().strategyType, strategy_type::BullCallSpread);
    for (const OptionSpread& spread : out)
        for (const OptionSpread::Leg& leg : spread.legs)
            EXPECT_EQ(leg.expiration, E1);
}

TEST(StrategyLegsTest, WeekliesAreSkippedWhenAStandardExpirationQualifies)
{
    Chain chain;
    // The last argument marks E1 as weekly, so the later E2 is used although E1 is far enough out.
    chain.Both(E1, {95, 100, 105}, true).Both(E2, {95, 100, 105});
    EXPECT_EQ(Describe(Build(chain, {strategy_type::LongCall}, 101).front()), "25: C100/2+1");
    // Only weeklies: the first of them.
    Chain weeklies;
    weeklies.Both(E1, {95, 100, 105}, true);
    EXPECT_EQ(Describe(Build(weeklies, {strategy_type::LongCall}, 101).front()), "25: C100/1+1");
}

TEST(StrategyLegsTest, NoAnchorLeavesTheOutputAsItWas)
{
    Chain chain;
    chain.Both(E1, {95, 100, 105});
    // Below the lowest strike, exactly on it, above the highest, and a price of almost zero.
    for (double price : {90.0, 95.0, 106.0, DBL_MIN})
    {
        std::vector<OptionSpread> out(1);
        // A marked entry shows that the list is neither cleared nor added to.
        out[0].strategyType = 99;
        EXPECT_TRUE(
            BuildStrategyForSymbol(Set({strategy_type::LongCall}), chain.List(), price, 2, out, 1, NOW));
        ASSERT_EQ(out.size(), 1u) << price;
        EXPECT_EQ(out[0].strategyType, 99);
    }
    // No expiration far enough out.
    Chain near;
    near.Both(E0, {95, 100, 105});
    EXPECT_TRUE(Build(near, {strategy_type::LongCall}, 101).empty());
}
