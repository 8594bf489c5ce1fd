#pragma once
// Paired rounds: the layer and bare Qt do the same work in alternating
// rounds of one benchmark, so both see the same machine state; each one's
// time per round and their ratio are reported as counters, with the highest
// ratio that counts as met as "goal" where one is set. Painting pairs are
// checked first: both must leave the same pixels.

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace platformbench
{
// Windows are headless here.
inline const bool kOffscreen = []
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

using Round = std::function<void()>;

inline double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// `ours` and `bare` each do one round of the same work; the order alternates. `goal`: the
// highest ratio of ours to bare Qt that counts as met; 0 where none is set.
inline void PairedRounds(benchmark::State& state, const Round& ours, const Round& bare, double goal = 0)
{
    ours(); // warm both up: fonts, glyph caches, first allocations
    bare();
    double oursTime = 0;
    double bareTime = 0;
    std::int64_t rounds = 0;
    for (auto _ : state)
    {
        const bool oursFirst = (rounds % 2) == 0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool runOurs = (turn == 0) == oursFirst;
            const auto start = std::chrono::steady_clock::now();
            (runOurs ? ours : bare)();
            const double took = Seconds(std::chrono::steady_clock::now() - start);
            (runOurs ? oursTime : bareTime) += took;
        }
        ++rounds;
    }
    state.counters["layer_us"] = benchmark::Counter(oursTime * 1e6 / static_cast<double>(rounds));
    state.counters["qt_us"] = benchmark::Counter(bareTime * 1e6 / static_cast<double>(rounds));
    state.counters["ratio"] = benchmark::Counter(bareTime > 0 ? oursTime / bareTime : 0);
    if (goal > 0)
        state.counters["goal"] = benchmark::Counter(goal);
}

// True when both images hold the same colours (alpha aside); names the first difference.
inline bool SamePixels(const QImage& a, const QImage& b, std::string* where)
{
    if (a.size() != b.size())
    {
        *where = "sizes differ";
        return false;
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu))
            {
                *where = "first difference at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
    return true;
}
} // namespace platformbench
