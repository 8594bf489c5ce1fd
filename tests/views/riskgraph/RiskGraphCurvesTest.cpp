// Curve recomputation: the curve cache from real sampler runs, the preview
// shown until the accurate curve has more points, the refitted price range and
// the P/L scales rounded to cents.
#include "RiskGraphCurvesFixture.h"

#include <cmath>

namespace riskgraphcurves
{
namespace
{
using namespace spreadfixture;

class RiskGraphCurvesTest : public CurvesFixture
{
protected:
    // The displayed curve of the spread on the given plot line.
    NowAndLaterPtr Displayed(const OptionSpread& spread, int line)
    {
        const CurveKey key = MakeCurveKey(chart, spread, chart.m_plotLines[line], line == 0);
        const auto found = chart.m_currentCurves.find(key);
        return found != chart.m_currentCurves.end() ? found->second : nullptr;
    }
};

TEST_F(RiskGraphCurvesTest, WithNothingToFitTheRangeToNothingIsBuiltAndTheResetStaysPending)
{
    Init(200);
    chart.m_probability.displayProbability = true;
    bool reset = true;
    curves->Recalculate(true, false, reset);
    EXPECT_TRUE(reset);
    EXPECT_TRUE(curves->GetCache().empty());
    EXPECT_TRUE(chart.m_currentCurves.empty());
    EXPECT_TRUE(chart.m_scales[0].HasRange(120.0, 80.0));
}

TEST_F(RiskGraphCurvesTest, TheSampledCurveMatchesTheModelOnceTheSamplerEnds)
{
    Init(200);
    const std::int32_t expiry = FutureExpiry();
    const OptionSpread spread = Spread({Call(100, 1, 3.0, expiry)}, strategy_type::NotClassified);
    AddSpread(spread, RGB(0, 0, 255));

    bool reset = true;
    curves->Recalculate(true, false, reset);
    EXPECT_FALSE(reset);
    EXPECT_TRUE(chart.m_scales[0].HasRange(120.0, 80.0));
    ASSERT_EQ(curves->GetCache().size(), 2u) << "the expiration line and today's line";

    // Today's line is model-priced: until the accurate curve holds more points, its preview shows.
    const CurveKey todayKey = MakeCurveKey(chart, spread, chart.m_plotLines[1], false);
    const std::shared_ptr<SplineInfo> entry = curves->GetCache().at(todayKey);
    ASSERT_NE(entry->GetPreview(), nullptr);
    const bool previewAhead = entry->GetPreviewCurve()->size() > entry->GetCurve()->size();
    EXPECT_EQ(Displayed(spread, 1), previewAhead ? entry->GetPreview() : entry->GetAmerican());

    curves->GetTasks().Wait();
    curves->CollectCurves();
    EXPECT_EQ(Displayed(spread, 1), entry->GetAmerican());
    EXPECT_GE(entry->GetCurve()->size(), static_cast<size_t>(width));

    const OptionSpread_ValueCalc direct(spread, entry->GetDescriptor()->legParams,
                                        LegValueCalc::Model::American);
    for (double x : {81.3, 95.0, 99.7, 100.0, 104.2, 118.9})
        EXPECT_NEAR(Displayed(spread, 1)->ValueAt(x, ValueGreeksPL::ProfitLoss, 0.0),
                    direct.Evaluate(x, 0.0).values.Get(ValueGreeksPL::ProfitLoss), 1.0)
            << x;

    // At expiration the call is worth what it is in the money, exactly.
    const NowAndLaterPtr atExpiry = Displayed(spread, 0);
    ASSERT_NE(atExpiry, nullptr);
    EXPECT_EQ(atExpiry->GetMode(), 0);
    EXPECT_NEAR(atExpiry->ValueAt(110.0, ValueGreeksPL::ProfitLoss, 0.0), 1000.0, 1e-6);
    EXPECT_NEAR(atExpiry->ValueAt(90.0, ValueGreeksPL::ProfitLoss, 0.0), 0.0, 1e-6);
}

TEST_F(RiskGraphCurvesTest, UnchangedCurvesAreReusedAndTwoIdenticalLinesShareOne)
{
    Init(100);
    const OptionSpread spread = Spread({Call(100, 1, 3.0, FutureExpiry())}, strategy_type::NotClassified);
    AddSpread(spread, RGB(0, 0, 255));
    chart.m_plotLines[2] = chart.m_plotLines[1];
    chart.m_plotLines[2].enabled = true;
    RecalculateToEnd();
    EXPECT_EQ(curves->GetCache().size(), 2u);
    const std::shared_ptr<SplineInfo> before = curves->GetCache().begin()->second;

    bool reset = false;
    curves->Recalculate(true, true, reset);
    EXPECT_EQ(curves->GetCache().begin()->second, before) << "an unchanged key keeps its entry";
    curves->Recalculate(true, false, reset);
    EXPECT_NE(curves->GetCache().begin()->second, before);
}

TEST_F(RiskGraphCurvesTest, NoSeedBelowZeroWhenTheRangeStartsAtZero)
{
    Init(100, 0.0, 40.0);
    // A sold 20 put: at an underlying price of 0 it owes its whole strike, which the models (that
    // need a positive price) cannot say: the leg's limit there, its intrinsic value, does.
    const OptionSpread spread = Spread({Put(20, -1, 1.0, FutureExpiry())}, strategy_type::NotClassified);
    AddSpread(spread, RGB(255, 0, 0));
    RecalculateToEnd();
    const CurveKey key = MakeCurveKey(chart, spread, chart.m_plotLines[1], false);
    const std::shared_ptr<SplineInfo> entry = curves->GetCache().at(key);
    const CurveMapPtr curve = entry->GetCurve();
    ASSERT_FALSE(curve->empty());
    EXPECT_GE(curve->begin()->first, 0.0);
    const OptionSpread_ValueCalc direct(spread, entry->GetDescriptor()->legParams,
                                        LegValueCalc::Model::American);
    const CurveEvaluation atZero = direct.Evaluate(0.0, 0.0);
    EXPECT_EQ(atZero.status, 0);
    EXPECT_DOUBLE_EQ(atZero.values.Get(ValueGreeksPL::ProfitLoss), -2000.0);
    EXPECT_DOUBLE_EQ(atZero.values.delta, 1.0) << "a sold put's delta per contract, in the money";
    EXPECT_NEAR(Displayed(spread, 1)->ValueAt(0.0, ValueGreeksPL::ProfitLoss, 0.0), -2000.0, 1.0);
    // Deep in the money the American put is worth what it is in the money, so the curve runs on
    // from its value at 0 without a step.
    for (double x : {0.2, 1.0, 5.0})
        EXPECT_NEAR(Displayed(spread, 1)->ValueAt(x, ValueGreeksPL::ProfitLoss, 0.0), -(20.0 - x) * 100.0,
                    5.0)
            << x;
}

TEST_F(RiskGraphCurvesTest, ProfitScalesAreRoundedToCentsAndAFlatOneGetsACent)
{
    struct Case
    {
        double profit; // the constant P/L of a hedged stock position
        double low;
        double high;
    } cases[] = {
        {1.235, 1.23, 1.24},
        {2.0, 2.0, 2.01},
        {-0.5, -0.5, -0.49},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.profit);
        chart.m_spreads.clear();
        chart.m_spreadPrices.clear();
        Init(100);
        // Long and short the same shares: the P/L is minus the cost, everywhere.
        const OptionSpread spread =
            Spread({Stock(100, 0.0), Stock(-100, 0.0, "XYZ2")}, strategy_type::NotClassified);
        chart.AddSpread({spread, RGB(0, 0, 0), true});
        chart.RecordSpreadPrices(spread.legs, -c.profit, 0.0);
        RecalculateToEnd();
        EXPECT_NEAR(chart.m_scales[2].min, c.low, 1e-9);
        EXPECT_NEAR(chart.m_scales[2].max, c.high, 1e-9);
        EXPECT_TRUE(chart.m_scales[4].HasRange(chart.m_scales[2].max, chart.m_scales[2].min));
    }
}
} // namespace
} // namespace riskgraphcurves
