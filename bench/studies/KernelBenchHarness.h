#pragma once
// The bars and the timing frame of the oscillator and volatility kernel benchmarks: a
// million bars with 5 % of every column's values missing, a full pass, the resumed
// pass a live tick costs (the last bar again), and a plain reference loop over the same
// arrays, timed alone and in turns with the kernel (Paired), whose ratio a loaded
// machine skews far less than two separate runs.

#include "bench/PairedRounds.h"
#include "core/data/DataSet.h"
#include "studies/framework/TurningPoints.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kernelharness
{
inline constexpr int BarCount = 1000000;

struct Market
{
    CField open{"Open"}, high{"High"}, low{"Low"}, close{"Close"}, volume{"Volume"};
    std::unique_ptr<CDataSet> data;

    Market()
    {
        std::mt19937 random(2);
        std::uniform_real_distribution<double> step(-1.0, 1.0);
        std::uniform_real_distribution<double> wick(0.0, 0.8);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> lots(1, 500);
        for (CField* f : {&open, &high, &low, &close, &volume})
            f->Reserve(BarCount, 0);
        // A walk in percent, so prices stay positive over a million bars.
        double last = 100.0;
        for (int i = 0; i < BarCount; ++i)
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
            for (int i = 0; i < BarCount; ++i)
                if (unit(random) < 0.05)
                    (*f)[i] = NO_VALUE;
        for (CField* f : {&open, &high, &low, &close, &volume})
            f->SetCount(BarCount);
        data = std::make_unique<CDataSet>("BENCH", 5, true, 0, 0);
        data->AddStandardFields();
        data->Resize(BarCount);
        for (int i = 0; i < BarCount; ++i)
            data->SetBar(i, 1700006400 + i * 300, open.value(i), high.value(i), low.value(i), close.value(i),
                         volume.value(i), 0, false);
        data->FillProjectedTimes(BarCount);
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

inline void PerBar(benchmark::State& state)
{
    state.counters["ns_per_bar"] = benchmark::Counter(
        BarCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void Full(benchmark::State& state, const KernelCase& k)
{
    const Market& m = Bars();
    Outputs outputs(k.outputs);
    k.run(m, outputs, 0); // builds what the kernel reads and touches the outputs' pages
    for (auto _ : state)
    {
        k.run(m, outputs, 0);
        benchmark::DoNotOptimize(outputs[0].Values());
    }
    PerBar(state);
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
        state.counters["tick_ns"] = state.counters["ours_us"] * 1e3 / kTicks;
}

inline void Reference(benchmark::State& state, const ReferenceCase& r)
{
    const Arrays arrays = Raw(Bars());
    Outputs outputs(3);
    for (auto _ : state)
    {
        r.run(arrays, outputs);
        benchmark::DoNotOptimize(outputs[0].Values());
    }
    PerBar(state);
}

inline void Paired(benchmark::State& state, const KernelCase& k, const ReferenceCase& r)
{
    const Market& m = Bars();
    const Arrays arrays = Raw(m);
    Outputs outputs(std::max(k.outputs, 3));
    k.run(m, outputs, 0);
    r.run(arrays, outputs);
    double kernelSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        k.run(m, outputs, 0);
        benchmark::DoNotOptimize(outputs[0].Values());
        const auto t1 = std::chrono::steady_clock::now();
        r.run(arrays, outputs);
        benchmark::DoNotOptimize(outputs[0].Values());
        const auto t2 = std::chrono::steady_clock::now();
        kernelSeconds += std::chrono::duration<double>(t1 - t0).count();
        referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double bars = static_cast<double>(state.iterations()) * BarCount;
    state.counters["kernel_ns_per_bar"] = kernelSeconds * 1e9 / bars;
    state.counters["reference_ns_per_bar"] = referenceSeconds * 1e9 / bars;
    state.counters["ratio"] = kernelSeconds / referenceSeconds;
}

// Registers Full and Resumed for every kernel, Reference for every reference loop and
// Paired where a kernel and a reference share a name.
inline void Register(const std::string& group, const std::vector<KernelCase>& kernels,
                     const std::vector<ReferenceCase>& references)
{
    for (const KernelCase& k : kernels)
    {
        benchmark::RegisterBenchmark((group + "/Full/" + k.name).c_str(), Full, k)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((group + "/Resumed/" + k.name).c_str(), Resumed, k)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const ReferenceCase& r : references)
    {
        benchmark::RegisterBenchmark((group + "/Reference/" + r.name).c_str(), Reference, r)
            ->Unit(benchmark::kMillisecond);
        for (const KernelCase& k : kernels)
            if (k.name == r.name)
                benchmark::RegisterBenchmark((group + "/Paired/" + k.name).c_str(), Paired, k, r)
                    ->Unit(benchmark::kMillisecond);
    }
}
} // namespace kernelharness
