// The decay view's computation. "One point" values a single day by the tree,
// the cost every series pays per day, against the bare tree valuation of the same
// inputs in alternating rounds. Goal: within 1.1 times the bare valuation (the point only
// reads the rate and copies the greeks).
// "Twenty series" schedules 20 series of
// a 700-day option the way the view does and drains their points on this
// thread, as the UI thread would on each notice, until every series is
// complete; it reports the share of the wall time that this thread spent
// scheduling (the early points) and draining. Goal: ui_share at most 0.2.
// Against it, each first in every other round, the same points valued with no
// tasks, queue or curves in a bare parallel loop over the task pool. Goal: the
// series complete within 1.5 times that loop ("ratio" <= 1.5): ordering the
// days for refinement, filling the daily curves and the notices may cost half
// as much again, no more.

#include "bench/PairedRounds.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/OptionValue.h"
#include "platform/system/TaskGroup.h"
#include "views/decay/DecayCurves.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace DecayBench
{
constexpr int Days = 700;
constexpr int SeriesCount = 20;

void OnePoint(benchmark::State& state)
{
    SetInterestRatePercent(3.0);
    constexpr int kPoints = 20;
    double underlying = 100.0;
    const auto next = [&] { return underlying = underlying > 110.0 ? 95.0 : underlying + 0.37; };
    benchpair::Paired(
        state,
        [&]
        {
            for (int i = 0; i < kPoints; ++i)
                benchmark::DoNotOptimize(ComputeDecayPoint(100.0, true, next(), 350, 0.3));
        },
        [&]
        {
            for (int i = 0; i < kPoints; ++i)
            {
                OptionModelResult result;
                benchmark::DoNotOptimize(
                    OptionValueBinomial("a", "c", next(), 100.0, 350.0, 0.03, 0.0, 0.0, 0.3, &result));
                benchmark::DoNotOptimize(result);
            }
        },
        1.1);
}
BENCHMARK(OnePoint)->Unit(benchmark::kMillisecond);

// The notices of the tasks, as the view's pending bit and post would carry them.
struct Notices
{
    std::mutex lock;
    std::condition_variable changed;
    bool pending = false;

    void Notify()
    {
        std::lock_guard<std::mutex> guard(lock);
        pending = true;
        changed.notify_one();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::milliseconds(50), [&] { return pending; });
        pending = false;
    }
};

void TwentySeries(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    SetInterestRatePercent(3.0);
    const std::int32_t today = TodayLocal();
    const std::int32_t expiry = today + Days * SECONDS_PER_DAY;
    // The bare loop's work: every series' strike and days, as the tasks value them.
    std::vector<std::pair<double, int>> points;
    for (int i = 0; i < SeriesCount; ++i)
        for (const DecayTask::segment& s : DecayTask::BuildSegments(Days, expiry))
            points.emplace_back(80.0 + 2.0 * i, s.daysToExpiration);
    std::vector<DecayCommon::DataPoint> values(points.size());
    double uiSeconds = 0.0;
    double wallSeconds = 0.0;
    const auto series = [&]
    {
        Notices notices;
        DecayCurves curves([&notices] { notices.Notify(); });
        const auto start = Clock::now();
        for (int i = 0; i < SeriesCount; ++i)
        {
            const DecayCommon::SeriesKey key = DecayCommon::OptionKey{expiry, 80.0 + 2.0 * i, true};
            curves.ScheduleTasks(101.0, 0.3, Days, expiry, 80.0 + 2.0 * i, true, key);
            curves.Computed()[key].color = static_cast<COLORREF>(i);
        }
        curves.DrainQueue(today); // also starts the tasks
        auto ui = Clock::now() - start;
        while (curves.RunningCount() > 0)
        {
            notices.Wait();
            const auto drainStart = Clock::now();
            curves.DrainQueue(today);
            ui += Clock::now() - drainStart;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        wallSeconds += wall;
        uiSeconds += std::chrono::duration<double>(ui).count();
        return wall;
    };
    const auto bare = [&]
    {
        const auto start = Clock::now();
        ParallelForEach(
            points.size(), [&](std::size_t i)
            { values[i] = ComputeDecayPoint(points[i].first, true, 101.0, points[i].second, 0.3); });
        benchmark::DoNotOptimize(values.data());
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // A round takes seconds: no warm-up.
    benchpair::PairedTimed(state, series, bare, 1.5, false);
    state.counters["ui_seconds"] = uiSeconds / static_cast<double>(state.iterations());
    state.counters["wall_seconds"] = wallSeconds / static_cast<double>(state.iterations());
    state.counters["ui_share"] = wallSeconds > 0.0 ? uiSeconds / wallSeconds : 0.0;
    state.counters["ui_share_goal"] = 0.2;
}
BENCHMARK(TwentySeries)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
} // namespace DecayBench
