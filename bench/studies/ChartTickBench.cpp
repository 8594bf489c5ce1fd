// One tick through a whole chart: 10,000 daily bars, ten moving averages on
// the close (six over the bars, four in panes of their own), the last bar's
// close changed, then the chart's update step (the bars study and every
// dependent recalculated from the last bar, every pane rescaled) and every
// pane painted into a back buffer of its size. The baseline does the same
// recalculation and paints the same studies into the same buffers without
// the chart: the bars study fed directly, the studies drawn in a loop.
// Goal: the chart within 1.5x of the baseline ("ratio").
//
// Measure in an optimised build, e.g.
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_studies && build/bench/bench/bench_studies
//   --benchmark_filter=ChartTick

#include "bench/studies/BenchChart.h"
#include "bench/ui/PairedBench.h"

#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/Bars.h"
#include "studies/framework/StudyChartPane.h"
#include "ui/theme/PenStyle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr int kBars = 10000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kOverlays = 6;
constexpr int kPaneStudies = 4;

using benchchart::HeadlessGui;
using benchchart::QuietFeed;

// A simple moving average of its input, from the last computed bar on.
class AverageStudy : public CStudy
{
public:
    AverageStudy(CStudy* source, CChartInfo* chart, int id, int period) : CStudy(chart, id), m_period(period)
    {
        commandId = 32801;
        AddField(outputs, "Average", FIELD_PRIMARY);
        SetSource(source, CBars::kClose);
        pen.Init();
        pen.color = RGB(0, 0, 200);
    }

    void Calculate() override
    {
        int from = 0;
        const COperator* in = BeginCalculate(m_period, from);
        if (in == nullptr)
            return;
        const int n = in->count();
        GrowFields(outputs, from, n, kSpareCells, false);
        for (int i = from; i < n; ++i)
        {
            double sum = 0;
            for (int k = std::max(0, i - m_period + 1); k <= i; ++k)
                sum += in->value(k);
            (*outputs[0])[i] = i + 1 >= m_period ? sum / m_period : DBL_MIN;
        }
        SetFieldCounts(outputs, n);
        EndCalculate(n);
        RecalcDependents();
    }
    void Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
              const CTimeScalePane* timeAxis) override
    {
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
    }
    void GetValueRange(int first, int last) override
    {
        int from = 0;
        int to = 0;
        if (!GetComputedSpan(first, last, from, to))
            return;
        double low = DBL_MAX;
        double high = -DBL_MAX;
        for (int i = from; i <= to; ++i)
        {
            const double v = outputs[0]->value(i);
            if (v == DBL_MIN)
                continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        if (low <= high)
        {
            rangeLow = low;
            rangeHigh = high;
        }
    }
    void FillDataWindow(int, DataWindowRows&) override {}
    int EditProperties(CWnd*, const StudyInputChoices&, bool) override { return kStudyDialogCancel; }
    void GetTitle(std::string& title) const override { title = "MA(" + std::to_string(m_period) + ")"; }
    bool Load(CFlexiStore&) override { return true; }
    void Save(CFlexiStore&) const override {}

    CPenStyle pen;

private:
    int m_period;
};

int PeriodOf(int i)
{
    return 5 + 7 * i;
}

void FillSet(CDataSet* set)
{
    set->Lock();
    const std::int32_t start = MakeLocalTime(1990, 1, 3, 0, 0, 0);
    double price = 100;
    for (int i = 0; i < kBars; ++i)
    {
        const double open = price;
        price += std::sin(i * 0.37) * 1.5 + std::cos(i * 0.011);
        set->AppendBar(start + i * SECONDS_PER_DAY, open, std::max(open, price) + 1,
                       std::min(open, price) - 1, price, 1000, DBL_MIN);
    }
    set->Unlock();
}

// The last bar's close moves a little, as a trade would move it.
void MoveLastClose(CDataSet* set, int tick)
{
    set->Lock();
    const int last = set->GetCount() - 1;
    const double close = 150 + (tick % 7) * 0.01;
    set->SetBarValues(last, close, close + 1, close - 1, close, 1000 + tick);
    set->Unlock();
}

class BenchChartPane : public CStudyChartPane
{
public:
    BenchChartPane() : CStudyChartPane(kLinkChannelAll, 1) {}
    void Loaded() { OnDataSetLoaded(); }
    void Tick() { OnDataUpdated(); }
};

// A back buffer the size of one window.
struct Buffer
{
    Buffer(int width, int height)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, std::max(1, width), std::max(1, height));
        dc.SelectObject(&bitmap);
    }
    CDC dc;
    CBitmap bitmap;
};

void BM_ChartTick(benchmark::State& state)
{
    HeadlessGui gui;
    QuietFeed feed;

    // The chart.
    BenchChartPane pane;
    pane.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kWidth, kHeight), nullptr, 0);
    CChartInfo& chart = pane.GetChartInfo();
    chart.barsToLoad = CChartInfo::kMaxBarsToLoad;
    pane.SetSymbol("BENCH", 0, 0, 0, 1);
    CDataSet* set = chart.GetRequestedDataSet();
    FillSet(set);
    CChartInfo::OnChartDataSetEvent(CBN_LOADED, set, reinterpret_cast<FeedUserWord>(&chart));
    for (int i = 0; i < kOverlays + kPaneStudies; ++i)
    {
        auto* study = new AverageStudy(pane.GetDefaultSource(), &chart, i + 1, PeriodOf(i));
        study->overlay = i < kOverlays;
        pane.AddStudy(study);
    }
    pane.Loaded();
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < pane.GetPaneCount(); ++i)
        buffers.push_back(
            std::make_unique<Buffer>(pane.GetPaneRect(i).Width(), pane.GetPaneRect(i).Height()));

    // The baseline: the same studies on a bars study of their own, no panes.
    CChartInfo baseChart{kLinkChannelAll, 1, {}, 1};
    baseChart.barsToLoad = CChartInfo::kMaxBarsToLoad;
    baseChart.timeScalePane = pane.GetTimeScale();
    baseChart.LoadSymbol("BASE", 0, 0, 1);
    CDataSet* baseSet = baseChart.GetRequestedDataSet();
    FillSet(baseSet);
    CChartInfo::OnChartDataSetEvent(CBN_LOADED, baseSet, reinterpret_cast<FeedUserWord>(&baseChart));
    CBars baseBars(&baseChart, 0);
    std::vector<std::unique_ptr<AverageStudy>> baseStudies;
    for (int i = 0; i < kOverlays + kPaneStudies; ++i)
        baseStudies.push_back(std::make_unique<AverageStudy>(&baseBars, &baseChart, i + 1, PeriodOf(i)));
    baseBars.OnDataSetBound(baseSet);
    CDataPane* barPane = pane.GetBarPane();
    const CVerticalPriceScale& priceAxis = barPane->GetPrimaryScale().GetAxis();

    int tick = 0;
    uibench::Paired(
        state, "chart_us",
        [&]
        {
            MoveLastClose(set, ++tick);
            pane.Tick();
            for (int i = 0; i < pane.GetPaneCount(); ++i)
                pane.GetPane(i)->DrawPane(&buffers[static_cast<size_t>(i)]->dc);
        },
        [&]
        {
            MoveLastClose(baseSet, tick);
            baseBars.OnDataUpdated(baseSet);
            const CRect plot(0, 0, pane.GetPaneRect(0).Width(), pane.GetPaneRect(0).Height());
            CDC& dc = buffers[0]->dc;
            dc.FillSolidRect(&plot, RGB(255, 255, 255));
            baseBars.Draw(&dc, plot, priceAxis, pane.GetTimeScale());
            for (int i = 0; i < kOverlays + kPaneStudies; ++i)
            {
                const size_t bufferIndex = i < kOverlays ? 0 : static_cast<size_t>(1 + i - kOverlays);
                CDC& target = buffers[std::min(bufferIndex, buffers.size() - 1)]->dc;
                baseStudies[static_cast<size_t>(i)]->Draw(&target, plot, priceAxis, pane.GetTimeScale());
            }
        },
        1.5);
    baseChart.timeScalePane = nullptr;
}

BENCHMARK(BM_ChartTick)->Unit(benchmark::kMillisecond);
} // namespace
