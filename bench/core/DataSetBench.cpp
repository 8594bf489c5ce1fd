#include "core/data/DataSet.h"
#include "core/util/DateTime.h"

#include <benchmark/benchmark.h>

namespace datasetbench
{
constexpr int BARS = 100000;
constexpr int STEP = 300;
const std::int32_t FIRST_BAR = MakeLocalTime(2024, 1, 2, 0, 0, 0);

// A 24-hour five-minute set of BARS bars appended one at a time, as the bar stream does.
std::unique_ptr<CDataSet> MakeSet()
{
    auto set = std::make_unique<CDataSet>("IBM", 5, true, 0, 0);
    for (int i = 0; i < BARS; ++i)
    {
        const double v = 100.0 + (i % 50);
        set->AppendBar(FIRST_BAR + i * STEP, v, v + 1, v - 1, v + 0.5, 1000.0, 0.0);
    }
    return set;
}

void AppendBarsAndReadColumns(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto set = MakeSet();
        double sum = 0.0;
        for (const auto& field : set->GetFields())
        {
            const COperator& series = *field;
            for (int i = 0; i < series.count(); ++i)
                sum += series.value(i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * BARS);
}
BENCHMARK(AppendBarsAndReadColumns)->Unit(benchmark::kMillisecond);

void ValueAtTime(benchmark::State& state)
{
    const auto set = MakeSet();
    std::int32_t t = FIRST_BAR;
    for (auto _ : state)
    {
        double value = 0.0;
        benchmark::DoNotOptimize(set->GetValueAtTime(COL_CLOSE, t, value));
        benchmark::DoNotOptimize(value);
        t += 7 * STEP + 13; // between bars: exercises the whole search
        if (t > FIRST_BAR + BARS * STEP)
            t = FIRST_BAR;
    }
}
BENCHMARK(ValueAtTime);
} // namespace datasetbench
