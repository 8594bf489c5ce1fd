// Spread select's two filter verdicts: the per-strategy leg filters with
// both bounds always applied, and the option spread filters with 0 meaning
// no bound, the ideal strike zones, the leg blocks' modes and risk/reward.
#include "tests/views/spreadselect/SpreadSelectFixture.h"

namespace spreadselectfilters_test
{
class SpreadSelectFiltersTest : public spreadselect_test::FiguresFixture
{
protected:
    // A 100/105 bull call spread for a debit of 1, both legs quoted and valued.
    OptionSpread QuotedVertical()
    {
        OptionSpread spread = Spread(strategy_type::BullCallSpread, {Leg(true, 100, 1), Leg(true, 105, -1)});
        Quote(spread.legs[0].symbol, 3, 3);
        Quote(spread.legs[1].symbol, 2, 2);
        Value(spread.legs[0].symbol, 0.55, 0.04, 0.2);
        Value(spread.legs[1].symbol, 0.35, 0.03, 0.15);
        return spread;
    }
};

TEST_F(SpreadSelectFiltersTest, LegFiltersApplyBothBounds)
{
    OptionSpread spread = QuotedVertical();
    SpreadLegFilter& filter = info->criteria.legFilters[0];
    filter.Set(1, 0.4, 0.7, 0, 0, 0, 1, 0.2, 0.5, 0, 0, 0, 1, 0.12, 0.3);
    EXPECT_EQ(info->ApplyStrategyFilters(spread), 1);
    filter.netDeltaMin = 0.0;
    filter.netDeltaMax = 0.1; // the 0 lower bound applies as well
    EXPECT_EQ(info->ApplyStrategyFilters(spread), 0);
    filter.Set(0, 0, 0, 1, 40, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0); // 30 days to go
    EXPECT_EQ(info->ApplyStrategyFilters(spread), 0);

    OptionSpread straddle = Spread(strategy_type::LongStraddle, {Leg(true, 100, 1), Leg(false, 100, 1)});
    EXPECT_EQ(info->ApplyStrategyFilters(straddle), -1);
    OptionSpread oneLeg = Spread(strategy_type::BullCallSpread, {Leg(true, 100, 1)});
    EXPECT_EQ(info->ApplyStrategyFilters(oneLeg), 0);
}

TEST_F(SpreadSelectFiltersTest, OptionSpreadFiltersApplicability)
{
    SpreadFilterSettings& f = info->criteria.optionSpreadFilters;
    f.ResetToFactory();
    f.m_onlySimpleStrategies = 0;
    OptionSpread call = Spread(strategy_type::LongCall, {Leg(true, 100, 1)});
    Quote(call.legs[0].symbol, 3, 3.2);
    EXPECT_EQ(info->EvaluateFilters(call), -1) << "no valuation yet";
    Value(call.legs[0].symbol, 0.5);
    EXPECT_EQ(info->EvaluateFilters(call), 1);

    f.m_onlySimpleStrategies = 1;
    OptionSpread straddle = Spread(strategy_type::LongStraddle, {Leg(true, 100, 1), Leg(false, 100, 1)});
    EXPECT_EQ(info->EvaluateFilters(straddle), -1);
    OptionSpread empty = Spread(strategy_type::LongCall, {});
    EXPECT_EQ(info->EvaluateFilters(empty), -1);
}

TEST_F(SpreadSelectFiltersTest, IdealStrikeZones)
{
    StrikeZoneLevels zones;
    zones.Set(106, 104, 110, 94, 90, 96);
    info->criteria.zoneLevels[kExpiry] = zones;
    SpreadFilterSettings& f = info->criteria.optionSpreadFilters;
    f.ResetToFactory();
    f.m_onlySimpleStrategies = 0;
    const struct
    {
        bool call;
        int zone;
        double premium;
        int verdict;
    } cases[] = {
        // A call at 100 breaks even at 100 + premium: Full 104..110, Shaded 104..106, Outside 110 on.
        {true, 0, 5, 1},
        {true, 0, 12, 0},
        {true, 1, 5, 1},
        {true, 1, 7, 0},
        {true, 2, 12, 1},
        {true, 2, 5, 0},
        // A put at 100 breaks even at 100 - premium: Full 90..96, Shaded 94..96, Outside 90 and below.
        {false, 0, 5, 1},
        {false, 0, 12, 0},
        {false, 1, 5, 1},
        {false, 1, 8, 0},
        {false, 2, 12, 1},
        {false, 2, 5, 0},
    };
    for (const auto& c : cases)
    {
        OptionSpread spread =
            Spread(c.call ? strategy_type::LongCall : strategy_type::LongPut, {Leg(c.call, 100, 1)});
        Quote(spread.legs[0].symbol, c.premium, c.premium);
        Value(spread.legs[0].symbol, c.call ? 0.5 : -0.5);
        f.m_longZone = c.zone;
        EXPECT_EQ(info->EvaluateFilters(spread), c.verdict)
            << c.call << " zone " << c.zone << " at " << c.premium;
    }
    info->criteria.zoneLevels.clear(); // no zones for the expiration: passes
    OptionSpread far = Spread(strategy_type::LongCall, {Leg(true, 100, 1)});
    Quote(far.legs[0].symbol, 30, 30);
    Value(far.legs[0].symbol, 0.5);
    EXPECT_EQ(info->EvaluateFilters(far), 1);
}

TEST_F(SpreadSelectFiltersTest, LegBlockModes)
{
    SpreadFilterSettings& f = info->criteria.optionSpreadFilters;
    f.ResetToFactory();
    f.m_onlySimpleStrategies = 0;
    f.m_longEnabled = 0;
    f.m_shortEnabled = 1;
    f.m_shortZoneEnabled = 0;
    f.m_shortVolumeEnabled = 1;
    f.m_shortVolumeMin = 300;
    OptionSpread puts = Spread(strategy_type::NotRecognised, {Leg(false, 95, -1), Leg(false, 90, -1)});
    Quote(puts.legs[0].symbol, 1, 1).volume = 500;
    Quote(puts.legs[1].symbol, 0.5, 0.5).volume = 100;
    Value(puts.legs[0].symbol, -0.3);
    Value(puts.legs[1].symbol, -0.2);
    f.m_shortMultiLeg = 1; // at least one leg must pass
    EXPECT_EQ(info->EvaluateFilters(puts), 1);
    f.m_shortMultiLeg = 0; // all legs must pass
    EXPECT_EQ(info->EvaluateFilters(puts), 0);
    f.m_shortVolumeMin = 0; // no bound: never fails
    EXPECT_EQ(info->EvaluateFilters(puts), 1);
}

TEST_F(SpreadSelectFiltersTest, RiskAndReward)
{
    SpreadFilterSettings& f = info->criteria.optionSpreadFilters;
    f.ResetToFactory();
    f.m_longEnabled = 0;
    f.m_shortEnabled = 0;
    f.m_riskRewardEnabled = 1;

    // A credit of 1 on a 7 wide bull put spread: risk 6 for a profit of 1.
    OptionSpread credit = Spread(strategy_type::BullPutSpread, {Leg(false, 93, 1), Leg(false, 100, -1)});
    Quote(credit.legs[0].symbol, 0.5, 0.5);
    Quote(credit.legs[1].symbol, 1.5, 1.5);
    Value(credit.legs[0].symbol, -0.1);
    Value(credit.legs[1].symbol, -0.4);
    f.m_riskFactorEnabled = 1;
    f.m_riskFactorMax = 5.25;
    EXPECT_EQ(info->EvaluateFilters(credit), 0);
    f.m_riskFactorMax = 6.5;
    EXPECT_EQ(info->EvaluateFilters(credit), 1);
    f.m_riskFactorEnabled = 0;

    // A debit of 1 on a 5 wide bull call spread: risk 100; P/L 15 at 101.15.
    OptionSpread debit = QuotedVertical();
    info->criteria.targetPrice = 101.15;
    f.m_roiEnabled = 1;
    f.m_roiBasis = 1; // "Exp"
    f.m_roiMin = 20;
    EXPECT_EQ(info->EvaluateFilters(debit), 0);
    f.m_roiMin = 10;
    EXPECT_EQ(info->EvaluateFilters(debit), 1);
    f.m_maxRiskEnabled = 1;
    f.m_maxRiskMin = 0;
    f.m_maxRiskMax = 50;
    EXPECT_EQ(info->EvaluateFilters(debit), 0);
}

TEST_F(SpreadSelectFiltersTest, NetGreeks)
{
    SpreadFilterSettings& f = info->criteria.optionSpreadFilters;
    f.ResetToFactory();
    f.m_longEnabled = 0;
    f.m_netGreeksEnabled = 1;
    f.m_netDeltaEnabled = 1;
    f.m_netDeltaMin = 0.1;
    f.m_netDeltaMax = 0.3;
    OptionSpread spread = QuotedVertical();
    EXPECT_EQ(info->EvaluateFilters(spread), 1); // net delta 0.2
    f.m_netDeltaMax = 0.15;
    EXPECT_EQ(info->EvaluateFilters(spread), 0);
    f.m_netDeltaEnabled = 0;
    f.m_netVegaEnabled = 1;
    f.m_netVegaMin = 0.1; // net vega 0.05
    f.m_netVegaMax = 0;
    EXPECT_EQ(info->EvaluateFilters(spread), 0);
}
} // namespace spreadselectfilters_test
