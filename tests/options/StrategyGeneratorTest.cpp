/*
 * Runs the strategy generator over small hand-made option chains and compares the spreads it
 * builds, in order, with short texts. Each text gives the type code, then the legs with side,
 * strike and signed quantity; a slash and a number after the strike mark a later expiration. The
 * tests cover how strikes are walked around the anchor, how expirations are paired, how calls are
 * combined with puts, and what happens when a piece of the chain is absent.
 */
#include "options/spread/StrategyGenerator.h"
#include "tests/options/StrategyChainFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace strategygeneratortest
{
using namespace strategychainfixture;
namespace st = strategy_type;

// Each code is its own bit index, so the set records only membership and the order in which a test
// lists its codes is lost here.
CBitArray Types(std::initializer_list<StrategyType> codes)
{
    CBitArray types;
    types.Create(st::SetBitCount);
    for (const StrategyType code : codes)
        types.SetBit(code);
    return types;
}

// The generator's return value is dropped, so tests about success or failure call the generator
// directly. This helper takes direction before width while the generator takes width first; both
// are numbers, so a swap is easy to miss.
std::vector<std::string> Generate(const Chain& chain, std::initializer_list<StrategyType> codes,
                                  const std::vector<std::int32_t>& expirations, double anchor, int strikes,
                                  int direction, double width = 5, bool skipWeekly = false)
{
    std::vector<OptionSpread> out;
    StrategyGenerator::Generate(Types(codes), chain.List(), expirations, anchor, strikes, width, direction,
                                out, skipWeekly);
    return Describe(out);
}

struct WalkCase
{
    const char* name;
    StrategyType code;
    double anchor;
    // Counts steps away from the anchor, not strikes visited: 2 gives three strikes in one
    // direction and five in both.
    int strikes;
    int direction;
    std::vector<std::string> expected;
};

// Calls anchor on the highest strike not above the price and puts on the lowest not below it, so
// 97 gives C95 but P100. A two-way walk aims for 2n+1 strikes: from 95 with n = 3 only 90 lies
// below, so the two missing steps are made up above and the walk ends at 120. A walk upward has no
// such repair: from 125 with n = 2 it stops at 130.
TEST(StrategyGeneratorTest, WalksTheStrikesAroundTheAnchor)
{
    const Chain chain = Chain().Both(E0, Strikes(90, 130, 5));
    const std::vector<WalkCase> cases = {
        {"above", st::LongCall, 100, 2, WALK_ABOVE, {"25: C100+1", "25: C105+1", "25: C110+1"}},
        {"both",
         st::LongCall,
         100,
         2,
         WALK_BOTH,
         {"25: C90+1", "25: C95+1", "25: C100+1", "25: C105+1", "25: C110+1"}},
        {"below", st::LongCall, 100, 2, WALK_BELOW, {"25: C90+1", "25: C95+1", "25: C100+1"}},
        {"call anchor between strikes is the one below", st::LongCall, 97, 0, WALK_ABOVE, {"25: C95+1"}},
        {"put anchor between strikes is the one above", st::LongPut, 97, 0, WALK_ABOVE, {"28: P100+1"}},
        {"both sides anchor on an exact strike", st::ShortPut, 100, 0, WALK_BOTH, {"26: P100-1"}},
        {"below never visits a put anchor above the price",
         st::LongPut,
         97,
         2,
         WALK_BELOW,
         {"28: P90+1", "28: P95+1"}},
        {"a short start extends the walk upward",
         st::LongCall,
         95,
         3,
         WALK_BOTH,
         {"25: C90+1", "25: C95+1", "25: C100+1", "25: C105+1", "25: C110+1", "25: C115+1", "25: C120+1"}},
        {"the side ends the walk", st::ShortCall, 125, 2, WALK_ABOVE, {"27: C125-1", "27: C130-1"}},
        {"no call below the price", st::LongCall, 85, 2, WALK_ABOVE, {}},
        {"no put above the price", st::LongPut, 135, 2, WALK_BELOW, {}},
    };
    for (const WalkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Generate(chain, {c.code}, {E0}, c.anchor, c.strikes, c.direction), c.expected);
    }
}

// The output follows neither the order of the request nor the numeric order of the codes: 25, 45,
// then 24.
TEST(StrategyGeneratorTest, TypesRunInDispatchOrder)
{
    const Chain chain = Chain().Both(E0, {100});
    EXPECT_EQ(
        Generate(chain, {st::ShortStock, st::SyntheticLongStock, st::LongCall}, {E0}, 100, 0, WALK_ABOVE),
        (std::vector<std::string>{"25: C100+1", "45: C100+1 P100-1", "24: S-100"}));
}

// The long call is requested too but adds nothing without an expiration, and the run still
// succeeds through the stock. The step count does not multiply stock spreads: each type gives one.
TEST(StrategyGeneratorTest, StockTypesNeedNoExpiration)
{
    const Chain chain = Chain().Both(E0, {100});
    std::vector<OptionSpread> out;
    EXPECT_TRUE(StrategyGenerator::Generate(Types({st::LongStock, st::ShortStock, st::LongCall}),
                                            chain.List(), {}, 100, 2, 5, WALK_BOTH, out));
    EXPECT_EQ(Describe(out), (std::vector<std::string>{"23: S+100", "24: S-100"}));
}

// Nothing built is reported as a failure, and whatever the caller's vector held is gone.
TEST(StrategyGeneratorTest, ReportsFailureWhenNothingWasBuilt)
{
    const Chain chain = Chain().Both(E0, Strikes(90, 110, 5));
    std::vector<OptionSpread> out(2);
    EXPECT_FALSE(
        StrategyGenerator::Generate(Types({st::LongCall}), chain.List(), {}, 100, 2, 5, WALK_BOTH, out));
    EXPECT_TRUE(out.empty());

    // A zero width builds verticals on one strike; classification drops every one of them.
    out.resize(1);
    EXPECT_FALSE(StrategyGenerator::Generate(Types({st::BullCallSpread}), chain.List(), {E0}, 100, 2, 0,
                                             WALK_BOTH, out));
    EXPECT_TRUE(out.empty());

    // The same chain and type succeed with a width of 5: 100 + 5 finds the 105 call to sell.
    EXPECT_TRUE(StrategyGenerator::Generate(Types({st::BullCallSpread}), chain.List(), {E0}, 100, 0, 5,
                                            WALK_BOTH, out));
    EXPECT_EQ(Describe(out), (std::vector<std::string>{"3: C100+1 C105-1"}));
}

TEST(StrategyGeneratorTest, PutButterfliesAreKeptWithoutACatalogueRow)
{
    const Chain chain = Chain().Both(E0, Strikes(90, 110, 5));
    EXPECT_EQ(Generate(chain, {st::LongPutButterfly, st::ShortPutButterfly}, {E0}, 100, 0, WALK_ABOVE),
              (std::vector<std::string>{"37: P95+1 P100-2 P105+1", "38: P95-1 P100+2 P105-1"}));
}

// The gap ends the walk instead of being stepped over: 105 and 110 have both a call and a put, yet
// give no straddle.
TEST(StrategyGeneratorTest, StraddlesStopWhereThePutsLackACallStrike)
{
    const Chain chain =
        Chain().Calls(E0, Strikes(90, 110, 5)).Puts(E0, {90, 95, 105, 110}).Both(E1, Strikes(90, 110, 5));
    // The straddles end at 100 for every later expiration too; other types still run.
    EXPECT_EQ(Generate(chain, {st::LongStraddle, st::LongCall}, {E0, E1}, 100, 2, WALK_BOTH),
              (std::vector<std::string>{"6: C90+1 P90+1", "6: C95+1 P95+1", "25: C90+1", "25: C95+1",
                                        "25: C100+1", "25: C105+1", "25: C110+1", "25: C90/1+1",
                                        "25: C95/1+1", "25: C100/1+1", "25: C105/1+1", "25: C110/1+1"}));
}

// An expiration with no puts at all is passed over, unlike a single missing put strike, which ends
// the type.
TEST(StrategyGeneratorTest, StraddlesSkipAnExpirationWithoutPuts)
{
    const Chain chain = Chain().Calls(E0, {100}).Both(E1, {100});
    EXPECT_EQ(Generate(chain, {st::LongStraddle}, {E0, E1}, 100, 0, WALK_ABOVE),
              (std::vector<std::string>{"6: C100/1+1 P100/1+1"}));
}

// The pairs are ordered by near expiration, then by far one, so three expirations give 2 + 1 = 3
// spreads.
TEST(StrategyGeneratorTest, CalendarsPairEachNearWithEachLaterExpiration)
{
    const Chain chain = Chain().Calls(E0, {100}).Calls(E1, {100}).Calls(E2, {100});
    EXPECT_EQ(Generate(chain, {st::CallCalendarSpread}, {E0, E1, E2}, 100, 0, WALK_ABOVE),
              (std::vector<std::string>{"8: C100-1 C100/1+1", "8: C100-1 C100/2+1", "8: C100/1-1 C100/2+1"}));
}

// A lone expiration gets its far leg from the chain, outside the caller's list. With the middle
// two marked weekly, the skip flag moves the far leg from the second expiration to the fourth. The
// last expiration has none after it and yields nothing.
TEST(StrategyGeneratorTest, OneExpirationTakesTheNextAsBackMonth)
{
    const Chain chain =
        Chain().Calls(E0, {100}).Calls(E1, {100}, true).Calls(E2, {100}, true).Calls(E3, {100});
    EXPECT_EQ(Generate(chain, {st::CallCalendarSpread}, {E0}, 100, 0, WALK_ABOVE),
              (std::vector<std::string>{"8: C100-1 C100/1+1"}));
    EXPECT_EQ(Generate(chain, {st::CallCalendarSpread}, {E0}, 100, 0, WALK_ABOVE, 5, true),
              (std::vector<std::string>{"8: C100-1 C100/3+1"}));
    EXPECT_EQ(Generate(chain, {st::CallCalendarSpread}, {E3}, 100, 0, WALK_ABOVE),
              std::vector<std::string>{});
}

// A near strike without a far option is not counted: the walk goes one strike further.
TEST(StrategyGeneratorTest, CalendarWalkPassesNearStrikesWithoutAFarOption)
{
    // One step both ways asks for 3 spreads; 95 has no far call, so 110 is added to reach the
    // count.
    const Chain chain = Chain().Calls(E0, {95, 100, 105, 110}).Calls(E1, {100, 105, 110});
    EXPECT_EQ(Generate(chain, {st::CallCalendarSpread}, {E0, E1}, 100, 1, WALK_BOTH),
              (std::vector<std::string>{"8: C100-1 C100/1+1", "8: C105-1 C105/1+1", "8: C110-1 C110/1+1"}));
}

// On the put side the far option is the nearest strike above the near one.
TEST(StrategyGeneratorTest, PutDiagonalFindsItsFarOptionAbove)
{
    // The far search from 100 finds 102.5. The sold put must then lie a width below that, 102.5 -
    // 5 = 97.5, and the nearest strike at or below it is 95.
    const Chain chain = Chain().Puts(E0, {90, 95, 100}).Puts(E1, {102.5});
    EXPECT_EQ(Generate(chain, {st::BearPutDiagonal}, {E0, E1}, 100, 0, WALK_ABOVE),
              (std::vector<std::string>{"47: P95-1 P102.5/1+1"}));
}

TEST(StrategyGeneratorTest, CallPutPairsSpanNPlusOneStrikesEachWay)
{
    // One step gives two calls, 105 and 110, each paired with the puts 100 and 95: four collars,
    // with the call changing slowest.
    EXPECT_EQ(Generate(Chain().Both(E0, Strikes(85, 115, 5)), {st::Collar}, {E0}, 100, 1, WALK_ABOVE),
              (std::vector<std::string>{"16: S+100 P100+1 C105-1", "16: S+100 P95+1 C105-1",
                                        "16: S+100 P100+1 C110-1", "16: S+100 P95+1 C110-1"}));
    // Stepping down stopped at the lowest put, which then is never paired.
    EXPECT_EQ(Generate(Chain().Calls(E0, Strikes(85, 115, 5)).Puts(E0, {95, 100}), {st::Collar}, {E0}, 100, 1,
                       WALK_ABOVE),
              (std::vector<std::string>{"16: S+100 P100+1 C105-1", "16: S+100 P100+1 C110-1"}));
    // A count of -1 leaves -1 + 1 = 0 strikes, so no pair is formed.
    EXPECT_EQ(Generate(Chain().Both(E0, Strikes(85, 115, 5)), {st::Collar}, {E0}, 100, -1, WALK_ABOVE),
              std::vector<std::string>{});
}

// Zero steps leave one pair, the 100 put and the 110 call, a width of 10 apart. The wings lie
// another 10 out, at 90 and 120.
TEST(StrategyGeneratorTest, IronCondorsFromTheCallPutPairs)
{
    const Chain chain = Chain().Both(E0, Strikes(80, 120, 5));
    EXPECT_EQ(Generate(chain, {st::LongIronCondor}, {E0}, 100, 0, WALK_BOTH, 10),
              (std::vector<std::string>{"22: P90-1 P100+1 C110+1 C120-1"}));
}
} // namespace strategygeneratortest
