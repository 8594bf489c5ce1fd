/*
 * Tests the functions that turn a starting strike into the finished legs of a spread. Two tables
 * drive them: one for builders that work on one side of one expiration, one for builders that take
 * two positions, either a call and a put or a near and a far option. Each row's starting strikes
 * are looked up in its chain, the builder is called and its output is compared as text; a builder
 * that cannot find a strike adds nothing. A last test looks at the fields of the legs themselves.
 */
#include "options/spread/StrategyLegBuilder.h"
#include "tests/options/StrategyChainFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strategylegbuildertest
{
using namespace strategychainfixture;
namespace legs = strategy_legs;

struct SingleCase
{
    const char* name;
    bool isCall;
    std::vector<double> strikes;
    // The lookup is exact, so this must be one of the row's strikes, or the builder would be
    // handed the end iterator.
    double at;
    double width;
    StrategyLegBuilder builder;
    std::vector<std::string> expected;
};

// For verticals, calls search upward from the start for the first strike at least a width away,
// and puts search downward. From 100 a width of 5 passes over 102.5 to 105, while 0.01 stops at
// 102.5. A vertical may end on the lowest put, but butterflies and condors refuse a lower wing on
// the lowest strike, so starting at 95 on a ladder that begins at 90 gives nothing.
std::vector<SingleCase> SingleCases()
{
    const std::vector<double> by5 = Strikes(90, 110, 5);
    const std::vector<double> to115 = Strikes(90, 115, 5);
    // Ratio builders add two spreads per call, with 2 and with 3 options on the larger leg.
    // Butterfly and condor builders serve both sides, and the side picks the type code: the short
    // butterfly on puts gives 38, the short condor on puts 35. A condor's lower wing need not be
    // exact: 95.005 is accepted for 100 - 5 = 95.
    return {
        {"bull call five wide", true, {100, 102.5, 105}, 100, 5, legs::BullCallSpread, {"3: C100+1 C105-1"}},
        {"bull call narrow",
         true,
         {100, 102.5, 105},
         100,
         0.01,
         legs::BullCallSpread,
         {"3: C100+1 C102.5-1"}},
        {"bull call runs out of strikes", true, {100, 102.5}, 100, 5, legs::BullCallSpread, {}},
        {"width 0 takes the start", true, {100, 105}, 100, 0, legs::BullCallSpread, {"3: C100+1 C100-1"}},
        {"bear call", true, {100, 105}, 100, 5, legs::BearCallSpread, {"5: C100-1 C105+1"}},
        {"bull put takes the lowest", false, {95, 100}, 100, 5, legs::BullPutSpread, {"4: P95+1 P100-1"}},
        {"bear put", false, {95, 100}, 100, 5, legs::BearPutSpread, {"11: P95-1 P100+1"}},
        {"bull put runs out of strikes", false, {97, 100}, 100, 5, legs::BullPutSpread, {}},
        {"call ratio backspread, both ratios",
         true,
         {100, 105},
         100,
         5,
         legs::CallRatioBackspread,
         {"20: C100-1 C105+2", "20: C100-1 C105+3"}},
        {"call ratio spread",
         true,
         {100, 105},
         100,
         5,
         legs::CallRatioSpread,
         {"41: C100+1 C105-2", "41: C100+1 C105-3"}},
        {"put ratio backspread",
         false,
         {95, 100},
         100,
         5,
         legs::PutRatioBackspread,
         {"21: P95+2 P100-1", "21: P95+3 P100-1"}},
        {"put ratio spread",
         false,
         {95, 100},
         100,
         5,
         legs::PutRatioSpread,
         {"42: P95-2 P100+1", "42: P95-3 P100+1"}},
        {"long call butterfly", true, by5, 100, 5, legs::LongButterfly, {"7: C95+1 C100-2 C105+1"}},
        {"butterfly wing on the lowest strike", true, by5, 95, 5, legs::LongButterfly, {}},
        {"short put butterfly", false, by5, 100, 5, legs::ShortButterfly, {"38: P95-1 P100+2 P105-1"}},
        {"long call condor", true, to115, 100, 5, legs::LongCondor, {"31: C95+1 C100-1 C105-1 C110+1"}},
        {"condor wing on the lowest strike", true, to115, 95, 5, legs::LongCondor, {}},
        {"condor upper wing runs out", true, to115, 110, 5, legs::LongCondor, {}},
        {"condor lower wing within tolerance",
         true,
         {90, 95.005, 100, 105, 110},
         100,
         5,
         legs::LongCondor,
         {"31: C95.005+1 C100-1 C105-1 C110+1"}},
        {"short put condor", false, to115, 100, 5, legs::ShortCondor, {"35: P95-1 P100+1 P105+1 P110-1"}},
        {"long put", false, by5, 100, 5, legs::LongOption, {"28: P100+1"}},
        {"short call", true, by5, 100, 5, legs::ShortOption, {"27: C100-1"}},
        {"covered call", true, by5, 100, 5, legs::CoveredCall, {"10: S+100 C100-1"}},
        {"married put", false, by5, 100, 5, legs::MarriedPut, {"43: S+100 P100+1"}},
    };
}

TEST(StrategyLegBuilderTest, SingleSideBuildersFindTheirStrikes)
{
    for (const SingleCase& c : SingleCases())
    {
        SCOPED_TRACE(c.name);
        Chain chain;
        if (c.isCall)
            chain.Calls(E0, c.strikes);
        else
            chain.Puts(E0, c.strikes);
        // The side and the iterator taken from it refer into the chain, so the chain must outlive
        // the builder call.
        const OptionSideIndexed& side = chain.Side(c.isCall, E0);
        std::vector<OptionSpread> out;
        c.builder(chain.List(), side, side.strikes.find(c.at), out, c.width);
        EXPECT_EQ(Describe(out), c.expected);
    }
}

// Names a place in a chain by plain values. An iterator would belong to the chain it was taken
// from, while each row holds its own copy of a chain.
struct Position
{
    bool isCall;
    std::int32_t expiration;
    double strike;
};

struct PairCase
{
    const char* name;
    Chain chain;
    // Holds the call in call and put pairs and the near option in pairs across expirations; the
    // put or the far option goes second. Builders rely on this order.
    Position first;
    Position second;
    double width;
    StrategyPairLegBuilder builder;
    std::vector<std::string> expected;
};

// The put wing of an iron butterfly must be a full width away: with 5 wanted below 100, 95.01 is
// too close and 94 is taken, unless 94 is the lowest put, when nothing is built. An iron condor
// refuses the lowest put as well: 95 - 10 = 85 is the bottom of its ladder. A strangle may use it.
std::vector<PairCase> PairCases()
{
    const std::vector<double> to110 = Strikes(90, 110, 5);
    const std::vector<double> wide = Strikes(85, 115, 5);
    const Chain calendars = Chain().Both(E0, to110).Both(E1, to110);
    // Diagonals differ in which strike is kept. Bear call and bull put keep the near strike and
    // look for the far one a width away: from 100 that is 105 or 95. Bull call and bear put keep
    // the far strike and look for the near one: far 95 gives a sold 100 call, far 100 a sold 95
    // put.
    return {
        {"iron butterfly takes the next put a whole wing away",
         Chain().Calls(E0, {95, 100, 105, 110}).Puts(E0, {90, 94, 95.01, 100}),
         {true, E0, 100},
         {false, E0, 100},
         5,
         legs::LongIronButterfly,
         {"39: P94-1 C100+1 P100+1 C105-1"}},
        {"iron butterfly put wing on the lowest strike",
         Chain().Calls(E0, {95, 100, 105, 110}).Puts(E0, {94, 95.01, 100}),
         {true, E0, 100},
         {false, E0, 100},
         5,
         legs::LongIronButterfly,
         {}},
        {"short iron butterfly",
         Chain().Both(E0, to110),
         {true, E0, 100},
         {false, E0, 100},
         5,
         legs::ShortIronButterfly,
         {"40: P95+1 C100-1 P100-1 C105+1"}},
        {"strangle put a width below",
         Chain().Calls(E0, {100}).Puts(E0, {90, 95, 100}),
         {true, E0, 100},
         {false, E0, 100},
         5,
         legs::LongStrangle,
         {"12: C100+1 P95+1"}},
        {"strangle put may be the lowest",
         Chain().Calls(E0, {100}).Puts(E0, {95, 100}),
         {true, E0, 100},
         {false, E0, 100},
         5,
         legs::ShortStrangle,
         {"30: C100-1 P95-1"}},
        {"short strap",
         Chain().Both(E0, {100}),
         {true, E0, 100},
         {false, E0, 100},
         5,
         legs::ShortStrap,
         {"51: C100-2 P100-1"}},
        {"long strip",
         Chain().Both(E0, {100}),
         {true, E0, 100},
         {false, E0, 100},
         5,
         legs::LongStrip,
         {"48: C100+1 P100+2"}},
        {"iron condor outer put on the lowest strike",
         Chain().Both(E0, wide),
         {true, E0, 105},
         {false, E0, 95},
         10,
         legs::LongIronCondor,
         {}},
        {"long iron condor",
         Chain().Both(E0, wide),
         {true, E0, 105},
         {false, E0, 95},
         5,
         legs::LongIronCondor,
         {"22: P90-1 P95+1 C105+1 C110-1"}},
        {"short iron condor",
         Chain().Both(E0, wide),
         {true, E0, 105},
         {false, E0, 95},
         5,
         legs::ShortIronCondor,
         {"33: P90+1 P95-1 C105-1 C110+1"}},
        {"collar",
         Chain().Both(E0, wide),
         {true, E0, 105},
         {false, E0, 95},
         5,
         legs::Collar,
         {"16: S+100 P95+1 C105-1"}},
        {"put calendar",
         calendars,
         {false, E0, 100},
         {false, E1, 100},
         5,
         legs::Calendar,
         {"9: P100-1 P100/1+1"}},
        {"bear call diagonal buys a width above the near strike",
         calendars,
         {true, E0, 100},
         {true, E1, 100},
         5,
         legs::BearCallDiagonal,
         {"18: C100-1 C105/1+1"}},
        {"bull call diagonal sells a width above the far strike",
         calendars,
         {true, E0, 100},
         {true, E1, 95},
         5,
         legs::BullCallDiagonal,
         {"46: C100-1 C95/1+1"}},
        {"bear put diagonal sells a width below the far strike",
         calendars,
         {false, E0, 100},
         {false, E1, 100},
         5,
         legs::BearPutDiagonal,
         {"47: P95-1 P100/1+1"}},
        {"bull put diagonal buys a width below the near strike",
         calendars,
         {false, E0, 100},
         {false, E1, 100},
         5,
         legs::BullPutDiagonal,
         {"19: P100-1 P95/1+1"}},
        {"put diagonal never takes the lowest strike",
         calendars,
         {false, E0, 100},
         {false, E1, 90},
         5,
         legs::BullPutDiagonal,
         {}},
    };
}

TEST(StrategyLegBuilderTest, PairBuildersFindTheirStrikes)
{
    // The table is a temporary that the loop keeps alive until it ends, so the references into a
    // row's chain stay valid through the call.
    for (const PairCase& c : PairCases())
    {
        SCOPED_TRACE(c.name);
        const OptionSideIndexed& first = c.chain.Side(c.first.isCall, c.first.expiration);
        const OptionSideIndexed& second = c.chain.Side(c.second.isCall, c.second.expiration);
        std::vector<OptionSpread> out;
        c.builder(c.chain.List(), first, first.strikes.find(c.first.strike), second,
                  second.strikes.find(c.second.strike), out, c.width);
        EXPECT_EQ(Describe(out), c.expected);
    }
}

// The builder leaves market price and multiplier at zero, so a new leg's zeros must not be read as
// real quotes.
TEST(StrategyLegBuilderTest, LegsCarryTheOptionAndAMarketPriceBasis)
{
    const Chain chain = Chain().Calls(E1, {100}, true);
    const OptionSideIndexed& side = chain.Side(true, E1);
    std::vector<OptionSpread> out;
    legs::CoveredCall(chain.List(), side, side.strikes.begin(), out, 5);
    // These checks are fatal because the lines below index into both vectors.
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].legs.size(), 2u);

    const OptionSpread::Leg& stock = out[0].legs[0];
    EXPECT_EQ(stock.symbol, "XYZ");
    EXPECT_TRUE(stock.key.empty());
    EXPECT_TRUE(stock.isStock);
    // A stock leg has isCall set as well, so isCall says something about a leg only once isStock
    // is known to be false.
    EXPECT_TRUE(stock.isCall);
    EXPECT_EQ(stock.strike, 0.0);
    EXPECT_EQ(stock.expiration, 0);
    EXPECT_EQ(stock.price, LegPrice(LegPriceBasis::Last));

    const OptionSpread::Leg& call = out[0].legs[1];
    const OptionDescriptor& option = *side.strikes.begin()->second;
    EXPECT_EQ(call.symbol, option.symbol);
    EXPECT_EQ(call.key, option.key);
    EXPECT_EQ(call.expiration, E1);
    EXPECT_TRUE(call.weeklyExpiration);
    EXPECT_EQ(call.price, LegPrice(LegPriceBasis::BidAskMid));
    EXPECT_EQ(call.marketPrice, 0.0);
    EXPECT_EQ(call.multiplier, 0.0);
}
} // namespace strategylegbuildertest
