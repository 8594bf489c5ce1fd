/*
 * Checks how candidate spreads are built for a price target, from the small helpers up to the
 * complete run. The first tests pin down the strike snapping, the strike step with its width
 * ceiling, and the number of strikes to walk; the following ones run GenerateForTarget, which
 * shows the effect of these rules on small chains. ForTarget turns the result into text such as
 * "25: C95+1", that is strategy code, side, strike and signed quantity, so a whole result is
 * compared in order. The last tests cover the sorting and removal of equal spreads.
 */
#include "options/spread/StrategyGenerator.h"
#include "tests/options/StrategyChainFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <string>
#include <vector>

namespace targetcandidatestest
{
using namespace strategychainfixture;
namespace st = strategy_type;
using Kind = StrategyGenerator::StrikeCountKind;

// Makes the set of wanted strategies, one bit for each strategy code. The array must be created
// with its full size before bits are set.
CBitArray Types(std::initializer_list<StrategyType> codes)
{
    CBitArray types;
    types.Create(st::SetBitCount);
    for (const StrategyType code : codes)
        types.SetBit(code);
    return types;
}

// Runs the generator for the single expiration E0 and describes the result. The outcome flag is
// not looked at here; OutcomeWhenNothingIsFound checks it.
std::vector<std::string> ForTarget(const Chain& chain, std::initializer_list<StrategyType> codes, int mode,
                                   double minWidth, double current, double target)
{
    std::vector<OptionSpread> out;
    StrategyGenerator::GenerateForTarget(Types(codes), chain.List(), mode, minWidth, current, target, {E0},
                                         out);
    return Describe(out);
}

TEST(TargetCandidatesTest, SnapsToTheNeighbouringStrike)
{
    const Chain chain = Chain().Calls(E0, Strikes(95, 115, 5)).Calls(E1, {100});
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> expirations;
        double price;
        bool pickLower;
        double expected;
    };
    // Lower means strictly below the price and upper means at or above it, so 100 snaps down to 95
    // while 105 snaps up to itself. Without a neighbour on the wanted side the price comes back
    // unchanged. An expiration with one strike does not snap either: 102 stays 102 although 100
    // lies below it.
    const std::vector<Case> cases = {
        {"between strikes, lower", {E0}, 102, true, 100},
        {"between strikes, upper", {E0}, 102, false, 105},
        {"on a strike, lower takes the one below", {E0}, 100, true, 95},
        {"on a strike, upper stays", {E0}, 105, false, 105},
        {"on the lowest strike", {E0}, 95, true, 95},
        {"above the highest strike", {E0}, 120, false, 120},
        {"a single strike", {E1}, 102, true, 102},
        {"a missing expiration", {E2}, 102, true, 102},
        {"only the first expiration counts", {E2, E0}, 102, true, 102},
        {"no expiration", {}, 102, true, 102},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StrategyGenerator::SnapToStrike(chain.List(), c.expirations, true, c.price, c.pickLower),
                  c.expected);
    }
}

TEST(TargetCandidatesTest, StrikeStepAndCeiling)
{
    const Chain chain = Chain().Calls(E0, {95, 97.5, 100, 110}).Calls(E1, {100});
    struct Case
    {
        const char* name;
        std::int32_t expiration;
        bool calls;
        int mode;
        double step;
        double ceiling;
    };
    // The step is the smallest gap between neighbouring strikes: 2.5 for 95, 97.5, 100 and 110.
    // The ceiling is a multiple of it that depends on the mode: 2 steps give 5, 3.5 steps give
    // 8.75, and 5 steps give 12.5. A side without the expiration falls back to a step of 0.5. The
    // doubled FLT_MAX of a single strike still fits in a double.
    const std::vector<Case> cases = {
        {"smallest gap, at the money", E0, true, MONEYNESS_AT, 2.5, 5},
        {"out of the money", E0, true, MONEYNESS_OUT, 2.5, 8.75},
        {"way out of the money", E0, true, MONEYNESS_WAY_OUT, 2.5, 12.5},
        {"an unknown mode acts as way out", E0, true, 9, 2.5, 12.5},
        {"side without the expiration", E0, false, MONEYNESS_AT, 0.5, 1},
        {"a single strike", E1, true, MONEYNESS_AT, FLT_MAX, 2.0 * FLT_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double step = 0;
        double ceiling = 0;
        StrategyGenerator::GetStrikeStep(chain.List(), c.expiration, c.calls, c.mode, step, ceiling);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(ceiling, c.ceiling);
    }
}

TEST(TargetCandidatesTest, StrikeCountGrowsWithTheDistanceInSteps)
{
    struct Case
    {
        Kind kind;
        int mode;
        double target;
        double anchor;
        double step;
        int expected;
    };
    // The count is the whole part of the quotient plus one, where the quotient is the root of the
    // distance in steps over a divisor for kind and mode. From 95 to 110 in steps of 5 the
    // distance is 3, and 1.73 / 1.5 = 1.15 gives 2. An exact 2 / 2 = 1 also gives 2, so this is
    // not rounding up. With a step of FLT_MAX the quotient is practically zero and the count is 1.
    const std::vector<Case> cases = {
        {Kind::SingleSide, MONEYNESS_AT, 110, 95, 5, 2},       // sqrt(3) / 1.5
        {Kind::SingleSide, MONEYNESS_AT, 98, 105, 5, 1},       // sqrt(1.4) / 1.5
        {Kind::SingleSide, MONEYNESS_WAY_OUT, 120, 100, 5, 3}, // 2 / 0.75
        {Kind::Strangle, MONEYNESS_OUT, 120, 100, 5, 2},       // 2 / 2
        {Kind::Strangle, MONEYNESS_AT, 120, 100, 5, 1},        // 2 / 3
        {Kind::SingleSide, MONEYNESS_AT, 120, 100, FLT_MAX, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrategyGenerator::TargetStrikeCount(c.kind, c.mode, c.target, c.anchor, c.step),
                  c.expected)
            << c.target << " from " << c.anchor;
}

TEST(TargetCandidatesTest, LongOptionsWalkTowardTheTarget)
{
    const Chain chain = Chain().Both(E0, Strikes(95, 115, 5));
    // Anchored two strikes below 102, two strikes walked up.
    EXPECT_EQ(ForTarget(chain, {st::LongCall, st::LongPut}, MONEYNESS_AT, 0, 102, 110),
              (std::vector<std::string>{"25: C95+1", "25: C100+1", "25: C105+1"}));
    // Anchored on the first put at or above 102, one strike walked down.
    EXPECT_EQ(ForTarget(chain, {st::LongCall, st::LongPut}, MONEYNESS_AT, 0, 102, 98),
              (std::vector<std::string>{"28: P100+1", "28: P105+1"}));
}

TEST(TargetCandidatesTest, VerticalsClimbAWidthLadderFromTheMinimum)
{
    const Chain chain = Chain().Both(E0, Strikes(95, 110, 1));
    // Widths 2.5 and 5 (the ceiling of 2 steps is below twice the minimum); one strike walked.
    EXPECT_EQ(ForTarget(chain, {st::BullCallSpread}, MONEYNESS_AT, 2.5, 100.5, 103),
              (std::vector<std::string>{"3: C100+1 C103-1", "3: C100+1 C105-1", "3: C101+1 C104-1",
                                        "3: C101+1 C106-1"}));
}

TEST(TargetCandidatesTest, StranglesWidenUpToTheCeiling)
{
    const Chain chain = Chain().Both(E0, Strikes(90, 110, 1));
    std::vector<std::string> expected;
    // The strike below a price of 100 is 99, and one step to each side gives calls at 98, 99 and
    // 100. Each is paired with the five puts beneath it, listed in ascending order because the
    // comparison includes the order.
    for (const int call : {98, 99, 100})
    {
        for (int put = call - 5; put < call; ++put)
            expected.push_back("12: C" + std::to_string(call) + "+1 P" + std::to_string(put) + "+1");
    }
    // Way out of the money: widths 1 to 5 around the strike below the price.
    EXPECT_EQ(ForTarget(chain, {st::LongStrangle}, MONEYNESS_WAY_OUT, 0, 100, 100), expected);
}

TEST(TargetCandidatesTest, ATargetOnThePriceRunsOnlyStraddlesAndStrangles)
{
    const Chain chain = Chain().Both(E0, Strikes(90, 110, 5));
    const std::vector<std::string> found = ForTarget(chain,
                                                     {st::LongCall, st::LongPut, st::BullCallSpread,
                                                      st::BearPutSpread, st::LongStraddle, st::LongStrangle},
                                                     MONEYNESS_OUT, 0, 102, 102);
    ASSERT_FALSE(found.empty());
    // With the target on the price there is no direction to bet on, so calls, puts and verticals
    // must be missing. The prefixes 6 and 12 are the codes of straddles and strangles, and rfind
    // with position 0 tests whether the text starts with them.
    for (const std::string& text : found)
        EXPECT_TRUE(text.rfind("6:", 0) == 0 || text.rfind("12:", 0) == 0) << text;
    // Straddles walk both ways around 100, the strike below the price, once each despite
    // three ladder widths.
    EXPECT_EQ(std::count(found.begin(), found.end(), "6: C95+1 P95+1"), 1);
    // The ladder widths 5, 10 and 15 lie under the ceiling of 3.5 steps, 17.5. A straddle has no
    // width, so each rung yields the same one and the duplicates must have been removed.
    EXPECT_EQ(std::count(found.begin(), found.end(), "6: C100+1 P100+1"), 1);
    EXPECT_EQ(std::count(found.begin(), found.end(), "6: C105+1 P105+1"), 1);
}

TEST(TargetCandidatesTest, ASingleStrikeStillGivesStraddles)
{
    const Chain chain = Chain().Both(E0, {100});
    // A vertical needs two different strikes and yields nothing here, while a straddle needs just
    // the one at 100.
    EXPECT_EQ(ForTarget(chain, {st::BullCallSpread, st::LongStraddle}, MONEYNESS_AT, 0, 101, 110),
              (std::vector<std::string>{"6: C100+1 P100+1"}));
}

TEST(TargetCandidatesTest, OutcomeWhenNothingIsFound)
{
    const Chain chain = Chain().Both(E0, {100});
    // One candidate is put in beforehand to tell the two failures apart. Without expirations the
    // vector is left alone; with an expiration but no match it is emptied. Both return false.
    std::vector<OptionSpread> out(1);
    out[0].strategyType = st::LongCall;

    // The straddle asked for does exist in this chain at E0, so it is the empty expiration list
    // that makes this call fail.
    EXPECT_FALSE(StrategyGenerator::GenerateForTarget(Types({st::LongStraddle}), chain.List(), MONEYNESS_AT,
                                                      0, 101, 110, {}, out));
    ASSERT_EQ(out.size(), 1u) << "no expirations leave the caller's candidates";

    EXPECT_FALSE(StrategyGenerator::GenerateForTarget(Types({st::BullCallSpread}), chain.List(), MONEYNESS_AT,
                                                      0, 101, 110, {E0}, out));
    EXPECT_TRUE(out.empty());
}

TEST(TargetCandidatesTest, SortUniqueKeepsTheFirstOfEqualLegs)
{
    const Chain chain = Chain().Both(E0, {100, 105});
    const OptionSideIndexed& calls = chain.Side(true, E0);
    const auto leg = [&](double strike)
    { return OptionSpread::Leg::LegFromOption(*calls.strikes.at(strike), 1, LegPriceBasis::BidAskMid); };
    // The first and last spreads have the same leg at 105 but different strategy types. Equality
    // looks at the legs alone, so one of them goes, and the earlier one, LongCall, must stay.
    std::vector<OptionSpread> spreads(3);
    spreads[0].legs = {leg(105)};
    spreads[0].strategyType = st::LongCall;
    spreads[1].legs = {leg(100)};
    spreads[1].strategyType = st::LongCall;
    spreads[2].legs = {leg(105)};
    spreads[2].strategyType = st::NotRecognised;

    StrategyGenerator::SortUniqueSpreads(spreads);
    ASSERT_EQ(spreads.size(), 2u);
    EXPECT_EQ(spreads[0].legs[0].strike, 100);
    EXPECT_EQ(spreads[1].legs[0].strike, 105);
    EXPECT_EQ(spreads[1].strategyType, st::LongCall);
}

// Symbols that share long starts, end within one another, hold bytes above 0x7F or a zero
// byte, spreads without legs and spreads whose first legs tie: the order is the one a plain
// stable sort by legs gives, and the first of each equal leg vector stays.
TEST(TargetCandidatesTest, SortUniqueOrdersAsTheLegsDo)
{
    const auto leg = [](std::string symbol, std::int32_t quantity)
    {
        OptionSpread::Leg made;
        made.symbol = std::move(symbol);
        made.quantity = quantity;
        return made;
    };
    const std::string shared = "XYZ/1718409600C00100.0";
    // The string with the zero byte is built with an explicit length, since a plain literal would
    // end at that byte. The two long "B" symbols differ in their last character only, after twenty
    // equal ones, so comparing just a leading part cannot put them in order.
    const std::vector<std::string> symbols = {shared + "00",
                                              shared + "0",
                                              shared,
                                              shared + std::string("\0", 1),
                                              shared + "00A",
                                              shared + "00B" + std::string(20, 'x') + "1",
                                              shared + "00B" + std::string(20, 'x') + "0",
                                              "XYZ/1718409600C00100.1",
                                              "XYZ/1718409600P\xC3\xA9",
                                              "XYZ/1718409600P0"};
    std::vector<OptionSpread> spreads;
    // A running number stored as the strategy type. It marks each spread, so the final comparison
    // shows which of several equal spreads survived.
    int type = 0;
    for (std::size_t i = 0; i < symbols.size(); ++i)
        for (const std::int32_t quantity : {1, -1})
        {
            OptionSpread& two = spreads.emplace_back();
            // Multiplying by 7 modulo the 10 symbols visits each symbol once as the second leg,
            // and never the one used as the first: i = 0 pairs with 3, i = 1 with 0, i = 2 with 7.
            // The one-leg spreads below reuse the same first legs, so first legs tie between the
            // two shapes.
            two.legs = {leg(symbols[i], quantity), leg(symbols[(i * 7 + 3) % symbols.size()], 1)};
            two.strategyType = static_cast<StrategyType>(type++);
            OptionSpread& one = spreads.emplace_back();
            one.legs = {leg(symbols[symbols.size() - 1 - i], quantity)};
            one.strategyType = static_cast<StrategyType>(type++);
        }
    spreads.push_back(spreads[5]); // a repeat, later
    spreads.back().strategyType = static_cast<StrategyType>(type++);
    // Two spreads without legs are equal to each other, so the second, which carries a number, has
    // to vanish.
    spreads.emplace_back(); // no legs
    spreads.emplace_back();
    spreads.back().strategyType = static_cast<StrategyType>(type++);

    // The reference result is made from a copy taken before the tested function changes the order.
    // A stable sort keeps equal spreads in input order, and unique then keeps the first of each
    // run.
    std::vector<OptionSpread> expected = spreads;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const OptionSpread& a, const OptionSpread& b)
                     { return CompareLegVectors(a.legs, b.legs); });
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [](const OptionSpread& a, const OptionSpread& b) {
                                   // Two leg vectors count as equal when neither sorts before the
                                   // other, so the reference relies on CompareLegVectors alone.
                                   return !CompareLegVectors(a.legs, b.legs) &&
                                          !CompareLegVectors(b.legs, a.legs);
                               }),
                   expected.end());

    StrategyGenerator::SortUniqueSpreads(spreads);
    ASSERT_EQ(spreads.size(), expected.size());
    for (std::size_t i = 0; i < spreads.size(); ++i)
    {
        // Comparing the type as well as the legs proves that the kept spread is the earliest of
        // its equals and not just one with the same legs.
        EXPECT_EQ(spreads[i].strategyType, expected[i].strategyType) << i;
        EXPECT_TRUE(LegsEqual(spreads[i].legs, expected[i].legs)) << i;
    }
}
} // namespace targetcandidatestest
