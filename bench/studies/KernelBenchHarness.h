#pragma once
// The bars and the timing frame of the oscillator and volatility kernel benchmarks: a
// million bars with 5 % of every column's values missing, a full pass and the resumed
// pass a live tick costs (the last bar again), each timed against a baseline in
// alternating rounds of the same benchmark, whose ratio a loaded machine skews far less
// than two separate runs. A full pass is timed against the plain textbook loop of the
// same indicator over the raw arrays where there is one (Goal: no slower per bar,
// "ratio" <= 1, though the kernel also steps over missing values), else against the
// least any pass costs, the input columns read and every output written once in a
// plain loop: that ratio is what the kernel's own logic costs per bar, and each such
// kernel states how far above the floor it may be.
// A resumed pass is timed against a full one.

#include "bench/PairedRounds.h"
#include "core/data/DataSet.h"
#include "studies/framework/KernelSupport.h"
#include "studies/framework/TurningPoints.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kernelharness
{
inline constexpr int BarCount = 1000000;

struct Market
{
    CField open{"Open"}, high{"High"}, low{"Low"}, close{"Close"}, volume{"Volume"};
    std::unique_ptr<CDataSet> data;
    int bars;

    // `bars` bars, `missing` the share of every column's values made missing.
    explicit Market(int bars = BarCount, double missing = 0.05) : bars(bars)
    {
        std::mt19937 random(2);
        std::uniform_real_distribution<double> step(-1.0, 1.0);
        std::uniform_real_distribution<double> wick(0.0, 0.8);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> lots(1, 500);
        for (CField* f : {&open, &high, &low, &close, &volume})
            f->Reserve(bars, 0);
        // A walk in percent, so prices stay positive over a million bars.
        double last = 100.0;
        for (int i = 0; i < bars; ++i)
        {
            const double o = last * (1 + 0.002 * step(random));
            const double c = o * (1 + 0.01 * step(random));
            open[i] = o;
            close[i] = c;
            high[i] = std::max(o, c) * (1 + 0.008 * wick(random));
            low[i] = std::min(o, c) * (1 - 0.008 * wick(random));
            volume[i] = lots(random) * 100.0;
            last = c;
        }
        for (CField* f : {&open, &high, &low, &close, &volume})
            for (int i = 0; i < bars; ++i)
                if (unit(random) < missing)
                    (*f)[i] = NO_VALUE;
        for (CField* f : {&open, &high, &low, &close, &volume})
            f->SetCount(bars);
        data = std::make_unique<CDataSet>("BENCH", 5, true, 0, 0);
        data->AddStandardFields();
        data->Resize(bars);
        for (int i = 0; i < bars; ++i)
            data->SetBar(i, 1700006400 + i * 300, open.value(i), high.value(i), low.value(i), close.value(i),
                         volume.value(i), 0, false);
        data->FillProjectedTimes(bars);
    }
};

inline const Market& Bars()
{
    static const Market market;
    return market;
}

struct Outputs
{
    std::vector<std::unique_ptr<CField>> fields;
    double cells[3] = {0, 0, 0};
    int states[2] = {0, 0};
    std::vector<TurningPointSetup> longs;
    std::vector<TurningPointSetup> shorts;
    TurningPointTracker tracker;

    explicit Outputs(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            fields.push_back(std::make_unique<CField>("out"));
            fields.back()->Reserve(BarCount + 1000, 0);
        }
    }
    CField& operator[](int i) { return *fields[static_cast<size_t>(i)]; }
};

using Runner = std::function<void(const Market&, Outputs&, int)>;

struct KernelCase
{
    std::string name;
    int outputs;
    Runner run;
    // Where there is no reference loop: the highest ratio to the floor pass that counts as
    // met, set from what the kernel does per bar beyond reading and writing its columns.
    double floorGoal = 0;
};

// The raw arrays the reference loops read.
struct Arrays
{
    const double* high;
    const double* low;
    const double* close;
    const double* volume;
    int n;
};

inline Arrays Raw(const Market& m)
{
    return {m.high.Values(), m.low.Values(), m.close.Values(), m.volume.Values(), BarCount};
}

struct ReferenceCase
{
    std::string name;
    std::function<void(const Arrays&, Outputs&)> run;
};

// A full pass is to cost no more per bar than the plain loop of the same indicator.
inline constexpr double FullPassGoal = 1.0;

// The least a full pass costs: the high, low, close and volume read and `outputs` columns
// written once, in a plain loop.
inline void FloorPass(const Arrays& a, Outputs& o, int outputs)
{
    std::vector<double*> out;
    for (int f = 0; f < outputs; ++f)
        out.push_back(o[f].Values());
    for (int i = 0; i < a.n; ++i)
    {
        const double value = (a.high[i] - a.low[i]) * a.volume[i] + a.close[i];
        for (double* column : out)
            column[i] = value;
    }
}

// A full pass against its reference loop, or the floor pass where there is none.
inline void Full(benchmark::State& state, const KernelCase& k, const ReferenceCase* r)
{
    if (r == nullptr && k.floorGoal <= 0)
    {
        state.SkipWithError("a kernel without a reference loop needs a goal over the floor");
        return;
    }
    const Market& m = Bars();
    const Arrays arrays = Raw(m);
    Outputs outputs(k.outputs);
    Outputs baseline(std::max(k.outputs, 3));
    benchpair::Paired(
        state,
        [&]
        {
            k.run(m, outputs, 0);
            benchmark::DoNotOptimize(outputs[0].Values());
        },
        [&]
        {
            if (r != nullptr)
                r->run(arrays, baseline);
            else
                FloorPass(arrays, baseline, k.outputs);
            benchmark::DoNotOptimize(baseline[0].Values());
        },
        r != nullptr ? FullPassGoal : k.floorGoal);
    if (state.iterations() == 0)
        return;
    state.counters["ns_per_bar"] = state.counters["ours_us"] * 1e3 / BarCount;
    state.counters["wide"] = kernel::UseWide() ? 1 : 0;
    state.counters[r != nullptr ? "reference_ns_per_bar" : "floor_ns_per_bar"] =
        state.counters["baseline_us"] * 1e3 / BarCount;
}

inline void Resumed(benchmark::State& state, const KernelCase& k)
{
    // A thousand ticks against one full pass of the same kernel, in alternating rounds:
    // a tick is kept well under a microsecond, a full pass of a million bars costs
    // milliseconds, so the thousand ticks stay under a tenth of the pass.
    constexpr int kTicks = 1000;
    const Market& m = Bars();
    Outputs outputs(k.outputs);
    k.run(m, outputs, 0);
    benchpair::Paired(
        state,
        [&]
        {
            for (int i = 0; i < kTicks; ++i)
            {
                k.run(m, outputs, BarCount - 1);
                benchmark::DoNotOptimize(outputs[0].Values());
            }
        },
        [&]
        {
            k.run(m, outputs, 0);
            benchmark::DoNotOptimize(outputs[0].Values());
        },
        0.1);
    if (state.iterations() > 0)
    {
        state.counters["tick_ns"] = state.counters["ours_us"] * 1e3 / kTicks;
        state.counters["wide"] = kernel::UseWide() ? 1 : 0;
    }
}

// KV_KERNEL_WIDTH=baseline times the baseline bodies on a processor that has wide ones
// (the counter `wide` says which ran).
inline void ApplyWidthChoice()
{
    if (const char* width = std::getenv("KV_KERNEL_WIDTH"); width && std::string_view(width) == "baseline")
        kernel::LimitVectorWidth(kernel::VectorWidth::Baseline);
}

// Registers Full and Resumed for every kernel; a full pass is paired with the reference loop
// of the same name where there is one.
inline void Register(const std::string& group, const std::vector<KernelCase>& kernels,
                     const std::vector<ReferenceCase>& references)
{
    ApplyWidthChoice();
    for (const KernelCase& k : kernels)
    {
        const auto reference = std::find_if(references.begin(), references.end(),
                                            [&](const ReferenceCase& r) { return r.name == k.name; });
        // The registry keeps its own copy of the arguments; the reference is taken by value too.
        std::optional<ReferenceCase> matched;
        if (reference != references.end())
            matched = *reference;
        benchmark::RegisterBenchmark((group + "/Full/" + k.name).c_str(),
                                     [k, matched](benchmark::State& state)
                                     { Full(state, k, matched ? &*matched : nullptr); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/Resumed/" + k.name).c_str(), Resumed, k)
            ->Unit(benchmark::kMicrosecond);
    }
}
} // namespace kernelharness
