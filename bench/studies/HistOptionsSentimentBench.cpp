// A full options-sentiment calculation over 2,500 daily bars with a 250-bar
// look-back, against the same with a 10-bar look-back.
// Goal: at most 1.5 times the short look-back ("ratio" <= 1.5); the range
// bands keep their highs and lows as the window moves instead of rescanning it.
//
// Measure in an optimised build:
//   cmake --preset dev && cmake --build build/dev --target bench_studies
//   build/dev/bench/bench_studies --benchmark_filter=HistOptionsSentiment

#include "bench/ui/PairedBench.h"

#include "core/util/DateTime.h"
#include "dataservice/lookback/OptionsVolumeMapStudy.h"
#include "studies/optionsvolume/HistOptionsSentimentCalc.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace histsentimentbench
{
constexpr int kBars = 2500;

struct World
{
    World()
    {
        const std::int32_t first = DateFromYyyymmdd(20100104);
        for (CField* f : {&open, &high, &close})
        {
            f->Reserve(kBars, 0);
            f->SetCount(kBars);
        }
        for (int i = 0; i < kBars; ++i)
        {
            const std::int32_t t = first + i * 86400;
            times.push_back(t);
            const int date = ToYyyymmdd(t);
            reply.rows[date] = {{"CallVolume", 1000.0 + (i * 37) % 500}, {"PutVolume", 800.0 + (i * 53) % 700},
                                {"CallPV", 5e4 + i}, {"PutPV", 4e4 + i}, {"CallOI", 2e4}, {"PutOI", 1.8e4}};
            open[i] = 100.0 + (i % 7);
            close[i] = 100.0 + (i % 5);
            high[i] = 102.0 + (i % 9);
        }
        hist_sentiment::AddOutputs(outputs);
    }

    void Run(int lookBack)
    {
        hist_sentiment::Parameters parameters;
        parameters.putCall.lookBack = lookBack;
        parameters.callPut.lookBack = lookBack;
        hist_sentiment::Calculate(times, reply, {open, high, close}, parameters, outputs);
    }

    std::vector<std::int32_t> times;
    OptionsVolumeMapStudyResponse reply;
    CField open{"HAOpen"}, high{"HAHigh"}, close{"HAClose"};
    FieldVector outputs;
};
} // namespace histsentimentbench

static void BM_HistOptionsSentimentLookBack(benchmark::State& state)
{
    histsentimentbench::World world;
    double sink = 0;
    uibench::Paired(
        state, "lookback250_us",
        [&]
        {
            world.Run(250);
            sink += world.outputs[hist_sentiment::kPCRngHigh]->value(histsentimentbench::kBars - 1);
        },
        [&]
        {
            world.Run(10);
            sink += world.outputs[hist_sentiment::kPCRngHigh]->value(histsentimentbench::kBars - 1);
        },
        1.5);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_HistOptionsSentimentLookBack)->Unit(benchmark::kMicrosecond);
