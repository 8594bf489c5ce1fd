#include "core/data/SnapshotCache.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace quotebench
{
constexpr int HANDLES = 50;
constexpr int UPDATES = 1000000;

void CountCall(CSN_type, CSnapshot*, FeedUserWord user)
{
    ++*reinterpret_cast<long*>(user);
}

// One record updated UPDATES times the way the price stream writes it, with HANDLES
// streaming handles subscribed; each update notifies every handle.
void UpdateOneRecordWithFiftyHandles(benchmark::State& state)
{
    long calls = 0;
    for (auto _ : state)
    {
        CSnapshotCache cache("IBM");
        for (int i = 0; i < HANDLES; ++i)
        {
            CSnapshot* handle = cache.AddHandle();
            handle->SetMode(SNAPSHOT_MODE_STREAMING);
            cache.AddModeCount(SNAPSHOT_MODE_STREAMING);
            handle->SetCallback(&CountCall, reinterpret_cast<FeedUserWord>(&calls));
        }
        cache.time = 36000;
        cache.SetLoaded();
        for (int i = 0; i < UPDATES; ++i)
        {
            cache.Lock();
            cache.BeginUpdate();
            const double price = 100.0 + (i % 200) * 0.01;
            cache.UpdateFieldWithTick(price, cache.last, cache.tickLast, SSX_LAST);
            cache.changed.SetBit(SSX_TRADE);
            cache.UpdateFieldWithTick(price - 0.01, cache.bid, cache.tickBid, SSX_BID);
            cache.UpdateFieldWithTick(price + 0.01, cache.ask, cache.tickAsk, SSX_ASK);
            cache.EndUpdate(true);
            cache.Unlock();
        }
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * UPDATES);
    state.counters["updates/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * UPDATES, benchmark::Counter::kIsRate);
    state.counters["callbacks"] = static_cast<double>(calls);
}
BENCHMARK(UpdateOneRecordWithFiftyHandles)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace quotebench
