// One update-timer tick of a risk graph on a 1920-pixel plot with three spreads in compare
// mode and four plot lines: the curves collected, the ranges fitted and the plot and greek
// panes repainted from fresh samples, against a repaint of both panes from current samples,
// alternating in the rounds of one run. Goal: the tick takes at most 10 times the plain
// repaint ("ratio" <= 10).

#include "bench/PairedRounds.h"
#include "chart/PriceScalePane.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "views/riskgraph/RiskGraphCurves.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/panes/RiskGraphPane.h"
#include "views/riskgraph/panes/RiskGraphStudyPane.h"
#include "views/riskgraph/panes/UnderlyingPricePane.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace RiskGraphTickBench
{
constexpr int Width = 1920;
constexpr int Height = 400;

// The symbol holds the strike cut to a whole number and no expiration, so Option(true, 100, ...)
// gives "XYZ C100"; two calls or two puts need different whole strikes to get different symbols.
OptionSpread::Leg Option(bool isCall, double strike, std::int32_t quantity, std::int32_t expiration)
{
    OptionSpread::Leg leg;
    leg.symbol = (isCall ? "XYZ C" : "XYZ P") + std::to_string(static_cast<int>(strike));
    leg.isCall = isCall;
    leg.strike = strike;
    leg.expiration = expiration;
    leg.quantity = quantity;
    leg.price = 1.0;
    leg.multiplier = 100;
    return leg;
}

// The chart holds pointers to the axes and panes in here, and the curve functions capture this, so
// a Graph has to stay at the address where it was built.
struct Graph
{
    Graph()
    {
        chart.m_mode = RiskGraphCommon::CompareSpreads;
        chart.m_greekPaneShown = true;
        const std::int32_t expiry = TodayLocal() + 60 * 86400;
        // One, two and four legs make seven in all, with strikes from 85 to 115, inside the 70 to
        // 130 price range set below.
        const OptionSpread spreads[3] = {
            {{Option(true, 100, 1, expiry)}, strategy_type::NotClassified},
            {{Option(true, 95, 1, expiry), Option(true, 105, -1, expiry)}, strategy_type::NotClassified},
            {{Option(false, 90, -1, expiry), Option(false, 85, 1, expiry), Option(true, 110, -1, expiry),
              Option(true, 115, 1, expiry)},
             strategy_type::NotClassified},
        };
        const COLORREF colours[3] = {RGB(0, 0, 255), RGB(0, 128, 0), RGB(200, 0, 0)};
        for (int i = 0; i < 3; ++i)
        {
            chart.AddSpread({spreads[i], colours[i], true});
            double cost = 0;
            for (const OptionSpread::Leg& leg : spreads[i].legs)
                cost += leg.GetCost();
            chart.RecordSpreadPrices(spreads[i].legs, cost, 0.0);
        }
        for (size_t i = 0; i < chart.m_plotLines.size(); ++i)
        {
            chart.m_plotLines[i].enabled = true;
            chart.m_plotLines[i].date = -1;
            // The volatility steps up by 0.05 from 0.20, so the fourth line gets 0.35 and no two
            // lines share their inputs.
            chart.m_plotLines[i].volatilities = {0.2 + 0.05 * static_cast<double>(i)};
        }
        // This is the same 70 to 130 span that spreadSpan returns further down; change both
        // together.
        chart.m_scales[0].SetRange(130.0, 70.0);
        axis.AddScale(&chart.m_scales[0]);
        axis.SetClientWidth(Width);
        chart.m_underlyingPricePane = &axis;
        valueAxis.GetAxis().AddScale(&chart.m_scales[2]);
        valueAxis.GetAxis().SetPaneHeight(Height, 0);
        chart.m_priceScalePane = &valueAxis;
        studyAxis.GetAxis().AddScale(&chart.m_scales[3]);
        studyAxis.GetAxis().SetPaneHeight(Height, 0);
        chart.m_studyScalePane = &studyAxis;
        plot.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, Width, Height), nullptr, 0);
        greek.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, Width, Height), nullptr, 0);
        chart.m_plotPane = &plot;
        chart.m_greekPane = &greek;

        // The plot is sampled by pixel column, 1920 of them, and priceAt and columnOf convert in
        // opposite directions through scale 0. Both read the scale when they are called, so a
        // later change of its range counts without new functions.
        RiskGraphCurveAxes axes;
        axes.pixelCount = [] { return Width; };
        axes.priceAt = [this](int column) { return axis.XToValue(chart.m_scales[0], column); };
        axes.columnOf = [this](double price) { return axis.ValueToX(chart.m_scales[0], price); };
        axes.plotWidth = [] { return Width; };
        curves = std::make_unique<RiskGraphCurves>(chart, std::move(axes));
        curves->spreadSpan = [](const OptionSpread&) { return StrikeRange{true, 70.0, 130.0}; };
        bool reset = true;
        curves->Recalculate(true, false, reset);
        // The wait stands between the two calls so that the calculation tasks have ended before
        // their curves are collected for the first repaint.
        curves->GetTasks().Wait();
        curves->CollectCurves();

        // Both panes paint into this one off-screen bitmap, which has the size of a single pane;
        // nothing reads the picture back.
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, Width, Height);
        dc.SelectObject(&bitmap);
    }
    // The curves hold a reference to the chart and functions that use the axis, so they go before
    // any other member is destroyed.
    ~Graph() { curves.reset(); }

    void Repaint()
    {
        plot.DrawPane(&dc);
        greek.DrawPane(&dc);
    }

    // The chart is declared first because the axes and panes below are constructed from it; it is
    // also destroyed last, after all of them.
    RiskGraphInfo chart{0};
    CUnderlyingPricePane axis{&chart};
    CPriceScalePane valueAxis{&chart, 0};
    CPriceScalePane studyAxis{&chart, 0};
    RiskGraphPane plot{chart};
    RiskGraphStudyPane greek{chart};
    std::unique_ptr<RiskGraphCurves> curves;
    CDC dc;
    CBitmap bitmap;
};

void TickAgainstRepaint(benchmark::State& state)
{
    // The last argument 0 keeps a platform that is already set. Qt reads the variable when the
    // application object is created, so this comes before EnsureGuiApplication.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureGuiApplication();
    Graph graph;
    // One untimed repaint first keeps the work of a first paint out of both measurements.
    graph.Repaint();
    const auto timed = [](const std::function<void()>& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        return benchpair::Seconds(std::chrono::steady_clock::now() - start);
    };
    benchpair::PairedTimed(
        state,
        [&]
        {
            return timed(
                [&]
                {
                    graph.curves->CollectCurves();
                    graph.Repaint();
                });
        },
        [&] { return timed([&] { graph.Repaint(); }); }, 10.0);
}

BENCHMARK(TickAgainstRepaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace RiskGraphTickBench
