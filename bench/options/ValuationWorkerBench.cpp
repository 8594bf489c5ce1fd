// The valuation worker draining a burst: a chain of 2,000 American options
// whose quotes all changed at once, each solved for implied volatility and
// greeks on the 1200-step tree. The worker runs its valuations as task-group
// chores, one per hardware thread, against two baselines in the same run, the
// three taking turns at going first: the same valuations one after another on
// the worker thread ("speedup", against "speedup_goal", 0.8 per hardware
// thread), and a bare parallel loop over the same solves on the task pool, what
// the machine reaches with no tracker at all ("ratio" of the drain to the loop).
// Goal: the drain within 1.25 times the bare loop ("ratio" <= 1.25): the
// tracker's queue, callbacks and cache may cost a quarter more, no further.
// Each drain starts with an empty cache, so every option is solved. The
// "cached" variant drains the same burst from a full cache and so measures the
// tracker's own cost per callback; its bare loop answers the same options from
// the same cache, so the ratio is what the hand-over to the worker and the callbacks
// cost. Goal: within twice the bare loop: each answer is cheap, and handing it over and
// calling back may cost as much again, no more.

#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/BinomialTree.h"
#include "options/pricing/IVTracker.h"
#include "options/pricing/ImpliedVolatilityCache.h"
#include "platform/system/TaskGroup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ValuationWorkerBench
{
constexpr double Underlying = 100.0;
constexpr int Strikes = 50;     // 80 to 129
constexpr int Expirations = 20; // every 14 days
const std::int32_t Now = MakeLocalTime(2024, 3, 1, 10, 0, 0);

struct ChainOption
{
    OptionDescriptor contract;
    double price = 0.0;
};

// Prices from the tree on a smile, in cents, as a broker would quote them.
std::vector<ChainOption> MakeChain()
{
    std::vector<ChainOption> chain;
    const std::int32_t today = MakeLocalTime(2024, 3, 1, 0, 0, 0);
    for (int e = 1; e <= Expirations; ++e)
    {
        const int days = 14 * e;
        const std::int32_t expiry = today + days * 86400;
        for (int k = 0; k < Strikes; ++k)
        {
            const double strike = 80.0 + k;
            const double volatility = 0.25 + 0.004 * std::fabs(strike - Underlying);
            for (bool isCall : {true, false})
            {
                const OptionModelInputs inputs =
                    MakeOptionModelInputs("a", isCall ? "c" : "p", Underlying, strike, days, 0.05, 0.0, 0.0);
                ChainOption option;
                char symbol[32];
                std::snprintf(symbol, sizeof(symbol), "UND/%03d%c%d", days, isCall ? 'C' : 'P',
                              static_cast<int>(strike));
                option.contract =
                    OptionDescriptor(symbol, std::string(), isCall, strike, expiry, false, false);
                option.price = std::max(
                    0.05,
                    std::round(BinomialTree(nullptr, inputs, volatility, OptionTreeSteps) * 100.0) / 100.0);
                chain.push_back(option);
            }
        }
    }
    return chain;
}

int HardwareThreads()
{
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// A quote record outside any feed whose one handle feeds the tracker.
class Quote
{
public:
    Quote(IVTracker& tracker, const std::string& symbol, SnapshotCallback callback) : m_cache(symbol)
    {
        m_cache.AddHandle()->SetCallback(callback, tracker.GetQuoteUserWord());
    }
    void Write(double price, int id)
    {
        m_cache.Lock();
        m_cache.BeginUpdate();
        m_cache.UpdateField(price, id == SSX_LAST ? m_cache.last : m_cache.bid, id);
        if (id == SSX_BID)
            m_cache.UpdateField(price, m_cache.ask, SSX_ASK);
        m_cache.time = Now;
        m_cache.EndUpdate(true);
        m_cache.Unlock();
    }

private:
    CSnapshotCache m_cache;
};

// Seconds from the worker's start until the last option's callback.
double Drain(const std::vector<ChainOption>& chain, int parallel, ImpliedVolatilityCache& cache)
{
    IVTracker tracker([] { return static_cast<IDataFeed*>(nullptr); }, [] { return Now; });
    tracker.SetParallelValuations(parallel);
    const int total = static_cast<int>(chain.size());
    std::atomic<int> callbacks{0};
    CEvent drained(false, true);
    std::vector<std::unique_ptr<Quote>> quotes;
    for (const ChainOption& option : chain)
    {
        tracker.Add(
            "UND", option.contract,
            [&](const std::string&, const OptionSpreadCalculatedNonsense&)
            {
                if (++callbacks == total)
                    drained.SetEvent();
            },
            1);
        quotes.push_back(std::make_unique<Quote>(tracker, option.contract.symbol, &IVTracker::OnOptionQuote));
        quotes.back()->Write(option.price, SSX_BID);
    }
    Quote underlying(tracker, "UND", &IVTracker::OnUnderlyingQuote);
    underlying.Write(Underlying, SSX_LAST); // the burst: every option is pending now

    WorkerTask worker;
    worker.run = [&] { tracker.Run([&cache](IVCurrentState& state) { ValueOptionState(state, cache); }); };
    worker.stop = [&] { tracker.Stop(); };
    const auto start = std::chrono::steady_clock::now();
    StartWorkerTask(worker);
    drained.Wait(INFINITE);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    StopWorkerTask(worker);
    worker.thread->Join(INFINITE);
    return elapsed.count();
}

// The same solves with no tracker: a parallel loop over the task pool. Its seconds.
double RawLoop(const std::vector<IVCurrentState>& states, ImpliedVolatilityCache& cache)
{
    std::vector<IVCurrentState> copy = states;
    const auto start = std::chrono::steady_clock::now();
    ParallelForEach(copy.size(), [&](std::size_t i) { ValueOptionState(copy[i], cache); });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<IVCurrentState> States(const std::vector<ChainOption>& chain)
{
    std::vector<IVCurrentState> states(chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i)
    {
        states[i].call = chain[i].contract.isCall;
        states[i].strike = chain[i].contract.strike;
        states[i].days = DaysToExpiration(chain[i].contract.expiry, Now);
        states[i].latestUnderlying = Underlying;
        states[i].latestOptionPrice = chain[i].price;
    }
    return states;
}

struct Sums
{
    double sequential = 0.0;
    double chores = 0.0;
    double choresCpu = 0.0;
    double raw = 0.0;
};

// choresCpu: CPU seconds of every thread of the process during the parallel
// drains; over their time it says how many threads were busy, which falls
// below the thread count when other work holds the cores and then bounds the
// speedup whatever the worker does.
void Report(benchmark::State& state, const Sums& sums, std::size_t options, double goal)
{
    const double rounds = static_cast<double>(state.iterations());
    const int threads = HardwareThreads();
    state.counters["sequential_ms"] = 1000.0 * sums.sequential / rounds;
    state.counters["chores_ms"] = 1000.0 * sums.chores / rounds;
    state.counters["raw_loop_ms"] = 1000.0 * sums.raw / rounds;
    state.counters["ratio"] = sums.chores / sums.raw;
    if (goal > 0)
        state.counters["goal"] = goal;
    state.counters["speedup"] = sums.sequential / sums.chores;
    state.counters["speedup_goal"] = 0.8 * threads;
    state.counters["callbacks_per_s"] = static_cast<double>(options) * rounds / sums.chores;
    state.counters["sequential_callbacks_per_s"] = static_cast<double>(options) * rounds / sums.sequential;
    state.counters["hardware_threads"] = threads;
    state.counters["threads_busy"] = sums.choresCpu / sums.chores;
    // Against 0.8 when the machine is not free: what the worker made of the
    // threads it actually got.
    state.counters["speedup_per_busy_thread"] =
        (sums.sequential / sums.chores) / (sums.choresCpu / sums.chores);
}

// One round of the three, in the order the round number gives; `cache` makes each one's
// cache (a fresh one, or the shared full one).
template <class MakeCache>
void Round(benchmark::State& state, std::int64_t round, const std::vector<ChainOption>& chain,
           const std::vector<IVCurrentState>& states, Sums& sums, MakeCache cache)
{
    for (int turn = 0; turn < 3; ++turn)
        switch ((turn + round) % 3)
        {
        case 0:
            sums.sequential += Drain(chain, 1, cache());
            break;
        case 1:
        {
            ImpliedVolatilityCache& used = cache();
            const std::clock_t cpuStart = std::clock();
            const double seconds = Drain(chain, HardwareThreads(), used);
            sums.choresCpu += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            sums.chores += seconds;
            state.SetIterationTime(seconds);
            break;
        }
        default:
            sums.raw += RawLoop(states, cache());
        }
}

// Every option solved: the user opening a chain.
void BurstDrain(benchmark::State& state)
{
    SetInterestRatePercent(5.0);
    const std::vector<ChainOption> chain = MakeChain();
    const std::vector<IVCurrentState> states = States(chain);
    Sums sums;
    std::int64_t round = 0;
    std::unique_ptr<ImpliedVolatilityCache> empty;
    for (auto _ : state)
        Round(state, round++, chain, states, sums,
              [&]() -> ImpliedVolatilityCache&
              {
                  empty = std::make_unique<ImpliedVolatilityCache>();
                  return *empty;
              });
    Report(state, sums, chain.size(), 1.25);
}
BENCHMARK(BurstDrain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Every option answered from the cache: the tracker's own cost per callback.
void BurstDrainCached(benchmark::State& state)
{
    SetInterestRatePercent(5.0);
    const std::vector<ChainOption> chain = MakeChain();
    const std::vector<IVCurrentState> states = States(chain);
    ImpliedVolatilityCache cache;
    Drain(chain, HardwareThreads(), cache);
    Sums sums;
    std::int64_t round = 0;
    for (auto _ : state)
        Round(state, round++, chain, states, sums, [&]() -> ImpliedVolatilityCache& { return cache; });
    Report(state, sums, chain.size(), 2.0);
}
BENCHMARK(BurstDrainCached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace ValuationWorkerBench
