// Painting 10,000 candles into a 1920x1080 buffer through the chart's price
// study, against a bare loop that draws the same candles with the same
// device context, pens and brushes from plain arrays. The view scrolls
// through the bars a screen at a time, so every candle is painted once per
// iteration and lands on the buffer; the two run in alternating rounds of one
// benchmark. Goal: the study within 1.5x of the loop ("ratio" <= 1.5).
//
// Measure in an optimised build, e.g.
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_studies && build/bench/bench/bench_studies
//   --benchmark_filter=Candles

#include "bench/PairedRounds.h"
#include "bench/studies/BenchChart.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "studies/framework/Bars.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int kBars = 10000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBarWidth = 2;

using benchchart::QuietFeed;

// Bars first..last on screen, `spacing` apart, the last at the right edge.
class ScrollingAxis : public CTimeScalePane
{
public:
    ScrollingAxis() : CTimeScalePane(nullptr) {}
    int IndexToX(int index) const override { return kWidth - spacing / 2 - 1 - (last - index) * spacing; }
    int GetFirstVisibleIndex() const override { return first; }
    int GetLastVisibleIndex() const override { return last; }
    int GetBarSpacing() const override { return spacing; }
    int first = 0;
    int last = 0;
    int spacing = 1;
};

using benchchart::HeadlessGui;

struct Scene
{
    explicit Scene(int barSpacing)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, kWidth, kHeight);
        dc.SelectObject(&bitmap);
        valueAxis.height = kHeight;
        axis.spacing = barSpacing;

        chart.barsToLoad = CChartInfo::kMaxBarsToLoad;
        chart.followTheme = false;
        chart.chartType = ID_CHART_CANDLES;
        chart.barWidth = kBarWidth;
        ChartColorTable& colours = chart.GetOwnColors();
        colours.upBars = RGB(0, 160, 0);
        colours.downBars = RGB(200, 0, 0);
        colours.candleOutline = RGB(0, 0, 0);
        colours.candleOutlineOn = 1;
        chart.LoadSymbol("BENCH", 0, 0, 1);
        CDataSet* set = chart.GetRequestedDataSet();
        set->Lock();
        const std::int32_t start = MakeLocalTime(2000, 1, 3, 0, 0, 0);
        double price = 100;
        for (int i = 0; i < kBars; ++i)
        {
            const double open = price;
            price += std::sin(i * 0.37) * 1.5 + std::cos(i * 0.011);
            set->AppendBar(start + i * SECONDS_PER_DAY, open, std::max(open, price) + 1,
                           std::min(open, price) - 1, price, 1000, DBL_MIN);
        }
        count = set->GetCount();
        set->Unlock();
        CChartInfo::OnChartDataSetEvent(CBN_LOADED, set, reinterpret_cast<FeedUserWord>(&chart));
        bars.OnDataSetBound(set);
        bars.valueScale.SetRange(SeriesMax(*bars.outputs[CBars::kHigh], 0, count - 1),
                                 SeriesMin(*bars.outputs[CBars::kLow], 0, count - 1));
    }

    // Calls paint once per screen until every bar was on screen.
    template <typename Paint> void EachScreen(Paint&& paint)
    {
        const int perScreen = kWidth / axis.spacing;
        for (int first = 0; first < count; first += perScreen)
        {
            axis.first = first;
            axis.last = std::min(first + perScreen, count) - 1;
            paint();
        }
    }

    HeadlessGui gui;
    QuietFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CBars bars{&chart, 0};
    CDC dc;
    CBitmap bitmap;
    CVerticalPriceScale valueAxis;
    ScrollingAxis axis;
    int count = 0;
};

// The study's paint against the same candles drawn from plain arrays: no series
// interface, no study.
void BM_CandlesThroughPriceStudy(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    const CRect plot(0, 0, kWidth, kHeight);
    std::vector<double> open, high, low, close;
    for (int i = 0; i < scene.count; ++i)
    {
        open.push_back(scene.bars.outputs[CBars::kOpen]->value(i));
        high.push_back(scene.bars.outputs[CBars::kHigh]->value(i));
        low.push_back(scene.bars.outputs[CBars::kLow]->value(i));
        close.push_back(scene.bars.outputs[CBars::kClose]->value(i));
    }
    const ValueScale& scale = scene.bars.valueScale;
    CDC& dc = scene.dc;
    const int e = std::max(kBarWidth, 2);
    CPen outline(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush up(RGB(0, 160, 0));
    CBrush down(RGB(200, 0, 0));
    const auto bareLoop = [&]
    {
        CPen* oldPen = dc.SelectObject(&outline);
        CBrush* oldBrush = dc.SelectObject(&up);
        int x = scene.axis.IndexToX(scene.axis.last);
        for (int i = scene.axis.last; i >= scene.axis.first; --i, x -= scene.axis.spacing)
        {
            const auto u = static_cast<size_t>(i);
            const int yo = scene.valueAxis.ValueToY(scale, open[u]);
            const int yh = scene.valueAxis.ValueToY(scale, high[u]);
            const int yl = scene.valueAxis.ValueToY(scale, low[u]);
            const int yc = scene.valueAxis.ValueToY(scale, close[u]);
            dc.MoveTo(x, yh);
            dc.LineTo(x, yl + 1);
            if (close[u] != open[u])
            {
                dc.SelectObject(close[u] > open[u] ? &up : &down);
                dc.Rectangle(x - e, std::min(yo, yc), x + e + 1, std::max(yo, yc) + 1);
            }
            else
            {
                dc.MoveTo(x - e, yo);
                dc.LineTo(x + e + 1, yo);
            }
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    };
    benchpair::Paired(
        state,
        [&] { scene.EachScreen([&] { scene.bars.Draw(&scene.dc, plot, scene.valueAxis, &scene.axis); }); },
        [&] { scene.EachScreen(bareLoop); }, 1.5);
    state.SetItemsProcessed(state.iterations() * scene.count);
}
BENCHMARK(BM_CandlesThroughPriceStudy)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
} // namespace
