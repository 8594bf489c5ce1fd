#pragma once
// Paired rounds for any library's benchmarks: the code and its baseline do
// the same work in alternating order within each iteration, so both see the
// same machine state; each one's time per round, their ratio and the ratio
// aimed for are reported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace benchpair
{
inline double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Each side's time per round, their ratio and, where one is set, the goal.
inline void Report(benchmark::State& state, double oursTime, double baseTime, std::int64_t rounds,
                   double goal)
{
    if (rounds == 0)
        return;
    state.counters["ours_us"] = oursTime * 1e6 / static_cast<double>(rounds);
    state.counters["baseline_us"] = baseTime * 1e6 / static_cast<double>(rounds);
    state.counters["ratio"] = baseTime > 0 ? oursTime / baseTime : 0;
    if (goal > 0)
        state.counters["goal"] = goal;
}

// `goal` is the highest ratio of ours to the baseline that counts as met; 0 where no goal
// is set and the ratio is reported as what the extra work costs. `afterOurs`, untimed,
// clears up after each of our rounds (a cancelled task waited for, say).
inline void Paired(benchmark::State& state, const std::function<void()>& ours,
                   const std::function<void()>& baseline, double goal,
                   const std::function<void()>& afterOurs = {})
{
    ours(); // warm both up
    if (afterOurs)
        afterOurs();
    baseline();
    double oursTime = 0;
    double baseTime = 0;
    std::int64_t rounds = 0;
    for (auto _ : state)
    {
        const bool oursFirst = rounds % 2 == 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool runOurs = (turn == 0) == oursFirst;
            const auto start = std::chrono::steady_clock::now();
            (runOurs ? ours : baseline)();
            (runOurs ? oursTime : baseTime) += Seconds(std::chrono::steady_clock::now() - start);
            if (runOurs && afterOurs)
                afterOurs();
        }
        ++rounds;
    }
    Report(state, oursTime, baseTime, rounds, goal);
}
// As Paired, with each side's time per round the median of its rounds rather than their mean:
// on a machine busy with other work, a round that loses the processor to another program for
// a while says nothing of either side, and the median leaves it out.
inline void PairedMedians(benchmark::State& state, const std::function<void()>& ours,
                          const std::function<void()>& baseline, double goal)
{
    ours(); // warm both up
    baseline();
    std::vector<double> oursTimes;
    std::vector<double> baseTimes;
    for (auto _ : state)
    {
        const bool oursFirst = oursTimes.size() % 2 == 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool runOurs = (turn == 0) == oursFirst;
            const auto start = std::chrono::steady_clock::now();
            (runOurs ? ours : baseline)();
            (runOurs ? oursTimes : baseTimes).push_back(Seconds(std::chrono::steady_clock::now() - start));
        }
    }
    const auto median = [](std::vector<double>& times)
    {
        std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                         times.end());
        return times[times.size() / 2];
    };
    if (oursTimes.empty())
        return;
    Report(state, median(oursTimes), median(baseTimes), 1, goal);
}

// As Paired, for rounds that time themselves and leave out what they set up: each returns
// the seconds its own work took. Where the benchmark uses manual time, an iteration's time is
// ours. `warmUp` runs both once first, untimed (left out where one round takes seconds).
inline void PairedTimed(benchmark::State& state, const std::function<double()>& ours,
                        const std::function<double()>& baseline, double goal, bool warmUp = true)
{
    if (warmUp)
    {
        ours();
        baseline();
    }
    double oursTime = 0;
    double baseTime = 0;
    std::int64_t rounds = 0;
    for (auto _ : state)
    {
        const bool oursFirst = rounds % 2 == 0;
        double oursRound = 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            if ((turn == 0) == oursFirst)
                oursRound = ours();
            else
                baseTime += baseline();
        }
        oursTime += oursRound;
        state.SetIterationTime(oursRound);
        ++rounds;
    }
    Report(state, oursTime, baseTime, rounds, goal);
}
} // namespace benchpair
