// Recalculating a four-level probability cone.
//
// Ours: a daily chart of 2,000 bars with its 852 projected slots; the cone
// study (historical volatility on level 1, user volatility on the others)
// recalculates every level from the last bar over all future slots, as it
// does on every tick. Baseline: the bare kernel calls for the same four
// levels over the same time axis (one envelope each at the level's
// probability, with the volatility already known).
// Goal: the study within 1.2 times the bare kernels ("ratio" <= 1.2).
//
// Measure in an optimised build:
//   cmake --preset dev && cmake --build --preset dev --target bench_studies
//   build/dev/bench/bench_studies --benchmark_filter='ProbabilityCone'

#include "bench/studies/BenchChart.h"
#include "bench/ui/PairedBench.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "studies/classic/ProbabilityEnvelope.h"
#include "studies/framework/Bars.h"
#include "studies/framework/VolatilityKernels.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace
{
using benchchart::HeadlessGui;
using benchchart::QuietFeed;

constexpr int kConeBars = 2000;

struct ConeScene
{
    ConeScene()
    {
        chart.LoadSymbol("BENCH", 0, 0, 1);
        set = chart.GetRequestedDataSet();
        set->Lock();
        const std::int32_t start = MakeLocalTime(2015, 1, 2, 0, 0, 0);
        for (int i = 0; i < kConeBars; ++i)
        {
            const double price = 100 + 10 * std::sin(i * 0.05) + (i % 7) * 0.3;
            set->AppendBar(start + i * SECONDS_PER_DAY, price, price + 1, price - 1, price, 1000, DBL_MIN);
        }
        set->Unlock();
        CChartInfo::OnChartDataSetEvent(CBN_LOADED, set, reinterpret_cast<FeedUserWord>(&chart));
        bars.OnDataSetBound(set);
        bars.Calculate();
        for (int k = 0; k < CProbabilityEnvelope::kLevels; ++k)
        {
            ProbabilityLevel& level = cone.levels[static_cast<size_t>(k)];
            level.enabled = 1;
            level.source = k == 0 ? ProbabilityLevel::kHistorical : ProbabilityLevel::kUser;
            level.userVolatility = 30.0;
        }
        cone.Calculate();
        lower.Reserve(set->GetTimeAxisSize(), 0);
        upper.Reserve(set->GetTimeAxisSize(), 0);
    }

    HeadlessGui gui;
    QuietFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CBars bars{&chart, 0};
    CProbabilityEnvelope cone{&bars, &chart, 1, true};
    CDataSet* set = nullptr;
    CField lower{"Lower"};
    CField upper{"Upper"};
};

void BM_ProbabilityConeRecalc(benchmark::State& state)
{
    ConeScene scene;
    const int last = scene.set->GetCount() - 1;
    const double price = scene.bars.outputs[3]->value(last);
    const double hv = scene.cone.outputs[static_cast<size_t>(CProbabilityEnvelope::HvOutput(0))]->value(last);
    const std::int32_t anchorTime = scene.set->GetTime(last);
    uibench::Paired(
        state, "cone_us", [&] { scene.cone.Calculate(); },
        [&]
        {
            for (int k = 0; k < CProbabilityEnvelope::kLevels; ++k)
            {
                const ProbabilityLevel& level = scene.cone.levels[static_cast<size_t>(k)];
                CalcProbabilityEnvelope(scene.set->GetTimeAxis(), scene.lower, scene.upper, anchorTime, -1,
                                        price, level.probability / 200.0 + 0.5, k == 0 ? hv : 0.30, 0.0);
                benchmark::DoNotOptimize(scene.upper.value(last + 10));
            }
        },
        1.2);
}
BENCHMARK(BM_ProbabilityConeRecalc)->Unit(benchmark::kMicrosecond);
} // namespace
