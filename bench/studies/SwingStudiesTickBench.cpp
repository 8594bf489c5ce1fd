// A tick on a large chart carrying one of the studies that recompute their
// whole history on every pass: Roadblock, Used or the Dravik spreads.
//
// Tick: 100,000 five-minute bars; the last bar's close moves and the price
// study recalculates with the study. Used and the Dravik spreads go over
// every bar on each pass. Roadblock is measured twice: with its whole
// history recomputed on the tick (the study reset first), and resuming from
// its last computed bar as a live tick does. Baseline: a 21-bar simple
// average over the same closes, every bar. Goal: Roadblock's whole pass
// within 5x of the baseline, Used and Dravik within 30x ("ratio").
//
// Measure in an optimised build, e.g.
//   cmake --preset dev && cmake --build --preset dev --target bench_studies
//   build/dev/bench/bench_studies --benchmark_filter='SwingStudiesTick'

#include "bench/studies/BenchChart.h"
#include "bench/ui/PairedBench.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "studies/classic/DravikBVS.h"
#include "studies/classic/Roadblock.h"
#include "studies/classic/Used.h"
#include "studies/framework/Bars.h"
#include "studies/framework/MovingAverages.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <type_traits>

namespace
{
using benchchart::HeadlessGui;
using benchchart::QuietFeed;

constexpr int kSwingBars = 100000;
constexpr int kSwingInterval = 5;

// Slow swings with quick wiggles, so that swings, setups and blocks are found in earnest.
void FillSwingBars(CDataSet* set)
{
    set->Lock();
    const std::int32_t start = MakeLocalTime(2020, 1, 6, 9, 30, 0);
    for (int i = 0; i < kSwingBars; ++i)
    {
        const double mid = 100 + 15 * std::sin(i * 0.05) + 3 * std::sin(i * 0.7) + 10 * std::sin(i * 0.001);
        const double half = 1 + (i % 5) * 0.3;
        set->AppendBar(start + i * kSwingInterval * 60, mid - 0.2, mid + half, mid - half,
                       mid + ((i % 3) - 1) * 0.3, 1000, DBL_MIN);
    }
    set->Unlock();
}

template <class Study> struct SwingScene
{
    SwingScene()
    {
        chart.barsToLoad = CChartInfo::kMaxBarsToLoad;
        chart.LoadSymbol("BENCH", 0, kSwingInterval, 1);
        set = chart.GetRequestedDataSet();
        FillSwingBars(set);
        CChartInfo::OnChartDataSetEvent(CBN_LOADED, set, reinterpret_cast<FeedUserWord>(&chart));
        study = std::make_unique<Study>(&bars, &chart, 1);
        bars.OnDataSetBound(set);
        bars.Calculate();
    }

    HeadlessGui gui;
    QuietFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CBars bars{&chart, 0};
    std::unique_ptr<Study> study;
    CDataSet* set = nullptr;
    CField average{"SMA"};
};

enum class Pass
{
    Whole,   // the study's history recomputed from bar 0 on the tick
    Resumed, // the study resumes from its last computed bar
};

// Roadblock within 5 times the average, the others within 30 times; a resumed pass no slower
// than a whole one.
template <class Study> constexpr double Goal()
{
    return std::is_same_v<Study, CRoadblock> ? 5.0 : 30.0;
}

template <class Study, Pass pass> void BM_SwingStudiesTick(benchmark::State& state)
{
    SwingScene<Study> scene;
    int tick = 0;
    uibench::Paired(
        state, "tick_us",
        [&]
        {
            scene.set->Lock();
            const int last = scene.set->GetCount() - 1;
            const double close = 100 + (++tick % 7) * 0.01;
            scene.set->SetBarValues(last, close, close + 1, close - 1, close, 1000 + tick);
            scene.set->Unlock();
            if constexpr (pass == Pass::Whole)
                scene.bars.ResetDependents();
            scene.bars.Calculate();
        },
        [&] { CalcSimpleMA(*scene.bars.outputs[CBars::kClose], scene.average, 0, 21, 0); }, Goal<Study>());
}
BENCHMARK_TEMPLATE(BM_SwingStudiesTick, CRoadblock, Pass::Whole)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SwingStudiesTick, CRoadblock, Pass::Resumed)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SwingStudiesTick, CUsed, Pass::Whole)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SwingStudiesTick, CDravikBVS, Pass::Whole)->Unit(benchmark::kMillisecond);
} // namespace
