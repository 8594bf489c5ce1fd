// Appending bars to a data set and reading them back, and finding a value by time, each
// against plain vectors doing the same with the same bars in alternating rounds of one
// run: the ratio is what the set's bookkeeping (alignment, projected times, spare cells,
// missing values) costs. Goals: appending and reading within 1.5 times the vectors, the
// bookkeeping being per bar; a search by time within 1.2 times the same binary search.

#include "bench/PairedRounds.h"

#include "core/data/DataSet.h"
#include "core/util/DateTime.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <vector>

namespace datasetbench
{
constexpr int BARS = 100000;
constexpr double APPEND_GOAL = 1.5;
constexpr double SEARCH_GOAL = 1.2;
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

// The baseline: the same bars pushed onto one vector per column.
struct PlainBars
{
    std::vector<std::int32_t> times;
    std::array<std::vector<double>, 6> columns;
};

PlainBars MakePlainBars()
{
    PlainBars bars;
    for (int i = 0; i < BARS; ++i)
    {
        const double v = 100.0 + (i % 50);
        bars.times.push_back(FIRST_BAR + i * STEP);
        const double values[6] = {v, v + 1, v - 1, v + 0.5, 1000.0, 0.0};
        for (std::size_t c = 0; c < bars.columns.size(); ++c)
            bars.columns[c].push_back(values[c]);
    }
    return bars;
}

void AppendBarsAndReadColumns(benchmark::State& state)
{
    benchpair::Paired(
        state,
        []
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
        },
        []
        {
            PlainBars bars = MakePlainBars();
            double sum = 0.0;
            for (const auto& column : bars.columns)
                for (double value : column)
                    sum += value;
            benchmark::DoNotOptimize(sum);
        },
        APPEND_GOAL);
    state.SetItemsProcessed(state.iterations() * BARS);
}
BENCHMARK(AppendBarsAndReadColumns)->Unit(benchmark::kMillisecond);

// 10,000 values found by time, between bars so the whole search runs, against the same
// times searched in a plain vector.
void ValueAtTime(benchmark::State& state)
{
    constexpr int kLookups = 10000;
    const auto set = MakeSet();
    const PlainBars bars = MakePlainBars();
    const std::vector<double>& close = bars.columns[COL_CLOSE];
    const auto times = [](auto look)
    {
        std::int32_t t = FIRST_BAR;
        for (int i = 0; i < kLookups; ++i)
        {
            look(t);
            t += 7 * STEP + 13;
            if (t > FIRST_BAR + BARS * STEP)
                t = FIRST_BAR;
        }
    };
    benchpair::Paired(
        state,
        [&]
        {
            times(
                [&](std::int32_t t)
                {
                    double value = 0.0;
                    benchmark::DoNotOptimize(set->GetValueAtTime(COL_CLOSE, t, value));
                    benchmark::DoNotOptimize(value);
                });
        },
        [&]
        {
            times(
                [&](std::int32_t t)
                {
                    const auto after = std::upper_bound(bars.times.begin(), bars.times.end(), t);
                    double value = after == bars.times.begin()
                                       ? DBL_MIN
                                       : close[static_cast<std::size_t>(after - bars.times.begin() - 1)];
                    benchmark::DoNotOptimize(value);
                });
        },
        SEARCH_GOAL);
}
BENCHMARK(ValueAtTime)->Unit(benchmark::kMillisecond);
} // namespace datasetbench
