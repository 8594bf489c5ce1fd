// One tick of the options-volume series store: the buy/sell split of the
// last bar of 25 strikes over 400 five-minute bars, summed over the strikes,
// against the first full calculation of the same 400 bars.
// Goal: the one-bar calculation at most a tenth of the full one ("ratio" <= 0.1);
// the maxima are kept as bars arrive, so a tick does not rescan the day.
//
// Measure in an optimised build:
//   cmake --preset dev && cmake --build --preset dev --target bench_studies
//   build/dev/bench/bench_studies --benchmark_filter=OptionsVolumeStore

#include "bench/ui/PairedBench.h"

#include "core/data/DataSet.h"
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace ovstorebench
{
constexpr int kStrikes = 25;
constexpr int kBars = 400;
constexpr std::int32_t kStart = 1700000000 / 86400 * 86400 + 34200;

std::unique_ptr<CDataSet> MakeSet(const std::string& symbol, double volume)
{
    auto set = std::make_unique<CDataSet>(symbol, 5, false, 0, 0);
    set->Lock();
    set->AddStandardFields();
    for (int i = 0; i < kBars; ++i)
        set->AppendBar(kStart + i * 300, 2.0, 2.1, 1.9, 2.0, volume + i % 7, 0.0);
    set->SetState(2);
    set->Unlock();
    return set;
}

struct World
{
    World()
    {
        underlying = MakeSet("U", 1000.0);
        for (CField* f : {&open, &close, &haOpen, &haClose})
        {
            f->Reserve(kBars, 0);
            f->SetCount(kBars);
        }
        for (int i = 0; i < kBars; ++i)
        {
            open[i] = 100.0 + i % 3;
            close[i] = 100.0 + i % 5;
            haOpen[i] = 100.0 + i % 4;
            haClose[i] = 100.0 + i % 2;
        }
        // The sources are filled in directly; the store only computes.
        for (int s = 0; s < kStrikes; ++s)
        {
            calls.push_back(MakeSet("C" + std::to_string(s), 50.0 + s));
            puts.push_back(MakeSet("P" + std::to_string(s), 30.0 + s));
        }
        store = std::make_unique<OptionsVolumeSeriesStore>();
        for (int s = 0; s < kStrikes; ++s)
        {
            auto source = std::make_unique<StrikeVolumeSource>(90.0 + s, true);
            source->call.descriptor.symbol = calls[static_cast<size_t>(s)]->GetSymbol();
            source->call.bars = calls[static_cast<size_t>(s)].get();
            source->put.descriptor.symbol = puts[static_cast<size_t>(s)]->GetSymbol();
            source->put.bars = puts[static_cast<size_t>(s)].get();
            source->Reserve(kBars);
            store->AddSource(std::move(source));
        }
        restarts = {120, 260};
    }

    SplitPriceInputs Inputs() const { return {underlying.get(), &open, &close, &haOpen, &haClose}; }

    // The store's split over its sources, the way the studies drive it.
    bool Split(int start)
    {
        return store->SplitAllVolume(Inputs(), {start, kBars - 1, &restarts, true}, 0.55);
    }

    std::unique_ptr<CDataSet> underlying;
    CField open{"Open"}, close{"Close"}, haOpen{"HAOpen"}, haClose{"HAClose"};
    std::vector<std::unique_ptr<CDataSet>> calls, puts;
    std::unique_ptr<OptionsVolumeSeriesStore> store;
    std::vector<int> restarts;
};
} // namespace ovstorebench

static void BM_OptionsVolumeStoreTick(benchmark::State& state)
{
    ovstorebench::World world;
    world.store->Reserve(ovstorebench::kBars);
    double sink = 0;
    uibench::Paired(
        state, "tick_us",
        [&]
        {
            world.Split(ovstorebench::kBars - 1);
            sink += world.store->totalCallVol;
        },
        [&]
        {
            world.store->ClearValues();
            world.Split(0);
            sink += world.store->totalCallVol;
        },
        0.1);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_OptionsVolumeStoreTick)->Unit(benchmark::kMicrosecond);
