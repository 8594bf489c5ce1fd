#pragma once
// Paired rounds that name the measured code's time per round after what it is ("grid_us"):
// the shared pairing of bench/PairedRounds.h, with the goal where one is set.

#include "bench/PairedRounds.h"

#include <string>

namespace uibench
{
using benchpair::Seconds;

inline void Paired(benchmark::State& state, const std::string& oursCounter, const std::function<void()>& ours,
                   const std::function<void()>& baseline, double goal = 0)
{
    benchpair::Paired(state, ours, baseline, goal);
    if (const auto found = state.counters.find("ours_us"); found != state.counters.end())
    {
        const benchmark::Counter time = found->second;
        state.counters.erase(found);
        state.counters[oursCounter] = time;
    }
}
} // namespace uibench
