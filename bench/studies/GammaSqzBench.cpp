// One aggregation of the gamma squeeze study: a group of 8 expirations by 50
// strikes (both sides, every quote field present, each option's products
// computed from its quote record) summed into the group's rows, against a
// single pass over the same options that computes the same products and adds
// them into a flat array without matching strikes to rows.
// Goal: the aggregation within 2x of the single pass ("ratio" <= 2).
//
// Measure in an optimised build:
//   cmake --preset dev && cmake --build --preset dev --target bench_studies
//   build/dev/bench/bench_studies --benchmark_filter=GammaSqz

#include "bench/ui/PairedBench.h"

#include "core/data/SnapshotCache.h"
#include "studies/optionsvolume/GammaSqzGroup.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace gammasqzbench
{
constexpr int kExpirations = 8;
constexpr int kStrikes = 50;

struct World
{
    World()
    {
        for (int i = 0; i < kExpirations * kStrikes * 2; ++i)
        {
            auto cache = std::make_unique<CSnapshotCache>("OPT");
            cache->openInterest = 1000 + i;
            cache->volume = 100 + i;
            cache->last = 1.5;
            handles.push_back(cache->AddHandle());
            cache->SetLoaded();
            caches.push_back(std::move(cache));
        }
        int next = 0;
        for (int e = 0; e < kExpirations; ++e)
        {
            auto expiration = std::make_unique<GammaSqzExpiration>();
            for (int s = 0; s < kStrikes; ++s)
            {
                auto strike = std::make_unique<GammaSqzStrike>();
                strike->strike = 50.0 + 2.5 * s;
                for (GammaSqzOptionValues* side : {&strike->call, &strike->put})
                {
                    side->currentQuote = handles[static_cast<size_t>(next++)];
                    side->gamma = 0.03;
                    side->delta = 0.5;
                }
                expiration->strikes.push_back(std::move(strike));
            }
            group.expirations.push_back(std::move(expiration));
        }
        for (int s = 0; s < kStrikes; ++s)
        {
            GammaSqzRow row;
            row.strike = 50.0 + 2.5 * s;
            group.rows.push_back(row);
        }
    }

    std::vector<std::unique_ptr<CSnapshotCache>> caches;
    std::vector<CSnapshot*> handles;
    GammaSqzGroup group;
};

// The same products added into one array per side, no rows.
double SinglePass(World& world)
{
    std::array<double, gammasqz::kRowValues> sums{};
    for (const auto& expiration : world.group.expirations)
    {
        for (const auto& strike : expiration->strikes)
        {
            int base = 0;
            for (GammaSqzOptionValues* side : {&strike->call, &strike->put})
            {
                if (side->Compute(1.0, 1.0, 0.95, 0.05))
                    for (int k = 0; k < gammasqz::kQuantityCount; ++k)
                        if (gammasqz::Present(side->products[static_cast<size_t>(k)]))
                            sums[static_cast<size_t>(base + k)] += side->products[static_cast<size_t>(k)];
                base = gammasqz::kPutBase;
            }
        }
    }
    return sums[0];
}
} // namespace gammasqzbench

static void BM_GammaSqzAggregate(benchmark::State& state)
{
    gammasqzbench::World world;
    double sink = 0;
    uibench::Paired(
        state, "aggregate_us",
        [&]
        {
            world.group.Aggregate(1.0, 1.0, 0.95, 0.05);
            sink += world.group.rows[0].r[0];
        },
        [&] { sink += gammasqzbench::SinglePass(world); }, 2.0);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_GammaSqzAggregate)->Unit(benchmark::kMicrosecond);
