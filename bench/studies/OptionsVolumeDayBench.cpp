// One calculation of an options volume map after a quote change: a day of 6
// expirations by 20 strikes with five history days (1440 quotes), every value
// computed and the day aggregated, against reading each of those quotes once
// under its lock. Goal: at most twice the reads ("ratio" <= 2).
//
// Measure in an optimised build:
//   cmake --preset dev && cmake --build build/dev --target bench_studies
//   build/dev/bench/bench_studies --benchmark_filter=OptionsVolumeDay

#include "bench/ui/PairedBench.h"

#include "core/data/SnapshotCache.h"
#include "studies/optionsvolume/OptionsVolumeDay.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace ovdaybench
{
constexpr int kExpirations = 6;
constexpr int kStrikes = 20;
constexpr int kHistoryDays = 5;

struct World
{
    World()
    {
        for (int k = 0; k < kHistoryDays; ++k)
            day.historyDays.push_back(std::make_unique<OptionsVolumeDay>(1000 + k, 100.0, nullptr));
        Fill(day);
        for (auto& history : day.historyDays)
            Fill(*history);
    }

    CSnapshot* NewQuote(double volume)
    {
        caches.push_back(std::make_unique<CSnapshotCache>("Q" + std::to_string(caches.size())));
        CSnapshotCache& cache = *caches.back();
        cache.volume = volume;
        cache.last = 2.0;
        cache.openInterest = 1000.0;
        cache.state = SNAPSHOT_LOADED;
        CSnapshot* handle = cache.AddHandle();
        quotes.push_back(handle);
        return handle;
    }

    void Fill(OptionsVolumeDay& target)
    {
        for (int e = 0; e < kExpirations; ++e)
        {
            auto row = std::make_unique<OptionsVolumeExpiry>();
            row->expiration = 2000000 + e * 604800;
            for (std::vector<double>* series : {&row->callsPerDay, &row->putsPerDay, &row->differencesPerDay})
                series->assign(kHistoryDays + 1, 0.0);
            for (int s = 0; s < kStrikes; ++s)
            {
                auto entry = std::make_unique<OptionsVolumeStrike>();
                entry->strike = 80.0 + s * 2.5;
                entry->call = NewQuote(100.0 + s);
                entry->put = NewQuote(50.0 + s);
                row->strikes.push_back(std::move(entry));
            }
            target.rows.push_back(std::move(row));
        }
        target.rowsBuilt = true;
    }

    // Declared first: the quotes outlive the day records that point at them.
    std::vector<std::unique_ptr<CSnapshotCache>> caches;
    std::vector<CSnapshot*> quotes;
    OptionsVolumeDay day{-1, 100.0, nullptr};
};
} // namespace ovdaybench

static void BM_OptionsVolumeDayCalculation(benchmark::State& state)
{
    ovdaybench::World world;
    CSnapshotCache& changing = *world.caches.front();
    double sink = 0;
    uibench::Paired(
        state, "calculation_us",
        [&]
        {
            changing.Lock();
            changing.volume += 1.0;
            changing.Unlock();
            world.day.ComputeQuoteField(SSX_VOLUME);
            for (auto& history : world.day.historyDays)
                history->ComputeQuoteField(SSX_VOLUME);
            world.day.Aggregate();
            sink += world.day.rows[0]->callTotal;
        },
        [&]
        {
            int read = 0;
            for (const CSnapshot* quote : world.quotes)
            {
                double value = 0;
                quote->Lock();
                if (quote->GetValue(SSX_VOLUME, value))
                {
                    sink += value;
                    ++read;
                }
                quote->Unlock();
            }
            // Every quote must hold its field, or both sides would measure a miss.
            if (read != static_cast<int>(world.quotes.size()))
                state.SkipWithError("a quote without its volume");
        },
        2.0);
    benchmark::DoNotOptimize(sink);
    state.counters["quotes"] = static_cast<double>(world.quotes.size());
}
BENCHMARK(BM_OptionsVolumeDayCalculation)->Unit(benchmark::kMicrosecond);
