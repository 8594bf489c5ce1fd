#pragma once
// A risk graph chart state with its price axis and value axis, and the curve
// recomputation over them, without a view: spreads go straight into the chart
// state with their recorded cost, and the curves come from real sampler runs.

#include "chart/PriceScalePane.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "tests/options/SpreadFixture.h"
#include "views/riskgraph/RiskGraphCurves.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/panes/UnderlyingPricePane.h"

#include <gtest/gtest.h>

#include <memory>

namespace riskgraphcurves
{
// An expiration two months ahead, so that lines dated today are priced by the model.
inline std::int32_t FutureExpiry()
{
    return TodayLocal() + 61 * 86400;
}

class CurvesFixture : public testing::Test
{
protected:
    static constexpr int kHeight = 200;

    void SetUp() override { EnsureGuiApplication(); }
    void TearDown() override { curves.reset(); }

    // Price axis `width` pixels wide over [low, high]; P/L axis kHeight rows over [-1000, 1000].
    void Init(int width, double low = 80.0, double high = 120.0)
    {
        this->width = width;
        chart.m_probability.callsIdealStrikeZone = false;
        chart.m_probability.shadeStandardDeviation = false;
        chart.m_probability.displayProbability = false;
        for (RiskGraphPlotLineData& line : chart.m_plotLines)
            line.volatilities = {0.3};
        chart.m_scales[0].SetRange(high, low);
        axis.AddScale(&chart.m_scales[0]);
        axis.SetClientWidth(width);
        chart.m_underlyingPricePane = &axis;
        valueAxis.GetAxis().AddScale(&chart.m_scales[2]);
        valueAxis.GetAxis().SetPaneHeight(kHeight, 0);
        chart.m_priceScalePane = &valueAxis;
        chart.m_scales[2].SetRange(1000.0, -1000.0);

        RiskGraphCurveAxes axes;
        axes.pixelCount = [this] { return this->width; };
        axes.priceAt = [this](int column) { return axis.XToValue(chart.m_scales[0], column); };
        axes.columnOf = [this](double price) { return axis.ValueToX(chart.m_scales[0], price); };
        axes.plotWidth = [this] { return this->width; };
        curves = std::make_unique<RiskGraphCurves>(chart, std::move(axes));
        curves->spreadSpan = [low, high](const OptionSpread&) { return StrikeRange{true, low, high}; };
    }

    void AddSpread(const OptionSpread& spread, COLORREF colour)
    {
        chart.AddSpread({spread, colour, true});
        double cost = 0.0;
        for (const OptionSpread::Leg& leg : spread.legs)
            cost += leg.GetCost();
        chart.RecordSpreadPrices(spread.legs, cost, 0.0);
    }

    // Recalculates with the range refitted, then lets every sampler finish and collects.
    void RecalculateToEnd()
    {
        bool reset = true;
        curves->Recalculate(true, false, reset);
        curves->GetTasks().Wait();
        curves->CollectCurves();
    }

    int width = 0;
    RiskGraphInfo chart{0};
    CUnderlyingPricePane axis{&chart};
    CPriceScalePane valueAxis{&chart, 0};
    std::unique_ptr<RiskGraphCurves> curves;
};
} // namespace riskgraphcurves
