// A tick on a large chart carrying the ten oscillator studies.
//
// Tick: 100,000 five-minute bars, RSI, cycle RSI, stochastic, cycle
// stochastic, MACD, price oscillator, Osc Trend, rate of change, Williams %R
// and CCI over the price study; the last bar's close moves and the price study
// recalculates with its dependents from the last bar. Baseline: the ten
// studies reset and computed over every bar.
// Goal: the tick at most 1/100 of the full pass ("ratio" <= 0.01).
//
// Measure in an optimised build, e.g.
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_studies && build/bench/bench/bench_studies
//   --benchmark_filter='OscillatorStudiesTick'

#include "bench/studies/BenchChart.h"
#include "bench/ui/PairedBench.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "studies/classic/CCI.h"
#include "studies/classic/MACD.h"
#include "studies/classic/ModRSI.h"
#include "studies/classic/ModStochastic.h"
#include "studies/classic/OscTrend.h"
#include "studies/classic/PriceOscillator.h"
#include "studies/classic/ROC.h"
#include "studies/classic/RSI.h"
#include "studies/classic/Stochastic.h"
#include "studies/classic/WilliamsPercentR.h"
#include "studies/framework/Bars.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using benchchart::HeadlessGui;
using benchchart::QuietFeed;

constexpr int kBars = 100000;
// Five-minute bars: 100,000 daily bars would not fit the time range.
constexpr int kInterval = 5;
constexpr int kBarSeconds = kInterval * 60;

// Slow swings with quick wiggles, so that swings and setups are found in earnest.
void FillSwings(CDataSet* set, int count)
{
    set->Lock();
    const std::int32_t start = MakeLocalTime(2020, 1, 6, 9, 30, 0);
    for (int i = 0; i < count; ++i)
    {
        const double mid = 100 + 15 * std::sin(i * 0.09) + 3 * std::sin(i * 0.7) + 10 * std::sin(i * 0.001);
        const double half = 1 + (i % 5) * 0.3;
        set->AppendBar(start + i * kBarSeconds, mid - 0.2, mid + half, mid - half, mid + ((i % 3) - 1) * 0.3,
                       1000 + (i * 37) % 900, DBL_MIN);
    }
    set->Unlock();
}

struct OscillatorScene
{
    OscillatorScene()
    {
        chart.barsToLoad = CChartInfo::kMaxBarsToLoad;
        chart.LoadSymbol("BENCH", 0, kInterval, 1);
        set = chart.GetRequestedDataSet();
        FillSwings(set, kBars);
        CChartInfo::OnChartDataSetEvent(CBN_LOADED, set, reinterpret_cast<FeedUserWord>(&chart));
        int id = 1;
        studies.push_back(std::make_unique<CRSI>(&bars, &chart, id++));
        studies.push_back(std::make_unique<CModRSI>(&bars, &chart, id++));
        studies.push_back(std::make_unique<CStochastic>(&bars, &chart, id++));
        studies.push_back(std::make_unique<CModStochastic>(&bars, &chart, id++));
        studies.push_back(std::make_unique<CMACD>(&bars, &chart, id++));
        studies.push_back(std::make_unique<COsc>(&bars, &chart, id++));
        studies.push_back(std::make_unique<COscTrend>(&bars, &chart, id++));
        studies.push_back(std::make_unique<CROC>(&bars, &chart, id++));
        studies.push_back(std::make_unique<CWilliamsPercentR>(&bars, &chart, id++));
        studies.push_back(std::make_unique<CCCI>(&bars, &chart, id++));
        bars.OnDataSetBound(set);
        bars.Calculate();
    }

    HeadlessGui gui;
    QuietFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CBars bars{&chart, 0};
    std::vector<std::unique_ptr<CStudy>> studies;
    CDataSet* set = nullptr;
};

void BM_OscillatorStudiesTick(benchmark::State& state)
{
    OscillatorScene scene;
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
            scene.bars.Calculate();
        },
        [&]
        {
            for (const auto& study : scene.studies)
            {
                study->Reset();
                study->Calculate();
            }
        },
        0.01);
}
BENCHMARK(BM_OscillatorStudiesTick)->Unit(benchmark::kMillisecond);
} // namespace
