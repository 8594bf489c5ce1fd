// Spread select's per-leg figures: which quotes price a leg, the break-even
// probability on the right side of the strike, and the P/L at the target.
#include "tests/views/spreadselect/SpreadSelectFixture.h"

#include "options/pricing/NormalDistribution.h"

#include <cmath>

namespace spreadselectfigures_test
{
using SpreadSelectFiguresTest = spreadselect_test::FiguresFixture;

TEST_F(SpreadSelectFiguresTest, LegPricesResolveOnlyFromLoadedQuotes)
{
    const struct
    {
        double bid, ask, last;
        bool loaded;
        bool resolves;
        double price;
    } cases[] = {
        {1.0, 1.4, 1.1, true, true, 1.2},         // the mid
        {DBL_MIN, 1.4, 1.1, true, true, 1.4},     // one side
        {DBL_MIN, DBL_MIN, 1.1, true, true, 1.1}, // the last
        {DBL_MIN, DBL_MIN, DBL_MIN, true, false, 0.0},
        {1.0, 1.4, 1.1, false, false, 0.0}, // not loaded reads as 0: no price
    };
    for (const auto& c : cases)
    {
        OptionSpread spread = Spread(strategy_type::LongCall, {Leg(true, 100, 1)});
        Quote(spread.legs[0].symbol, c.bid, c.ask, c.last, c.loaded);
        EXPECT_EQ(info->ResolveLegPrices(spread), c.resolves) << c.bid << " " << c.loaded;
        EXPECT_DOUBLE_EQ(spread.legs[0].marketPrice, c.price);
        if (c.resolves)
        {
            EXPECT_EQ(spread.legs[0].multiplier, 100);
        }
    }
    OptionSpread unquoted = Spread(strategy_type::LongPut, {Leg(false, 90, 1)});
    EXPECT_FALSE(info->ResolveLegPrices(unquoted));
    EXPECT_TRUE(info->ResolveLegPrices(*std::make_unique<OptionSpread>()));
}

TEST_F(SpreadSelectFiguresTest, BreakevenProbabilityOnTheStrikesSide)
{
    for (const bool call : {true, false})
    {
        const OptionSpread::Leg leg = Leg(call, 100, 1);
        Quote(leg.symbol, 3.0, 3.0);
        const double itm = info->LegProbITM(leg);
        const double breakeven = info->LegProbBreakeven(leg, info->FindLegQuote(leg.symbol));
        // The premium moves the level away from the money on both sides.
        EXPECT_LT(breakeven, itm) << (call ? "call" : "put");
        const double level = call ? 103 : 97;
        EXPECT_NEAR(breakeven, ProbabilityBeyondPrice(level, 100, 0.3, 30, call, 0.02) * 100, 1e-9);
    }
}

TEST_F(SpreadSelectFiguresTest, ProfitAtExpirationAndAtTarget)
{
    OptionSpread spread = Spread(strategy_type::LongCall, {Leg(true, 100, 1)});
    Quote(spread.legs[0].symbol, 2.0, 2.0);
    ASSERT_TRUE(info->ResolveLegPrices(spread));
    info->criteria.targetPrice = 110;
    EXPECT_DOUBLE_EQ(info->ProfitAtTarget(spread, false), (10.0 - 2.0) * 100);
    info->criteria.targetDate = kToday + 10 * 86400;
    const double early = info->ProfitAtTarget(spread, true);
    EXPECT_GT(early, (10.0 - 2.0) * 100); // time value is left
    spread.legs[0].marketPrice = 0.0;
    EXPECT_TRUE(std::isnan(info->ProfitAtTarget(spread, false)));
}
} // namespace spreadselectfigures_test
