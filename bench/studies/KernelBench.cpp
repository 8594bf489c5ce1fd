// Indicator kernels over a million bars in which 5% of the cells of every column
// are missing, scattered: a full pass, and the resumed pass a live tick costs (the
// last bar recomputed).
//
// Each full pass is timed against a plain reference loop for the same indicator
// (KernelReference.h), run alternately in the same benchmark, each first in every
// other round: ns_per_bar is the
// kernel's time per bar, reference_ns_per_bar the reference's, ratio the first over
// the second, goal the highest ratio that meets it. max_rel_diff and presence_mismatch compare their outputs
// (past the first 5000 bars, where the references start differently), so a reference that drifts away from
// the indicator shows. A resumed pass, what a tick costs, is kept well under a microsecond: a thousand of
// them are timed against one full pass in alternating rounds ("ratio" <= 0.1; tick_ns is one tick).
//
// Measure in an optimised build, e.g.
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_studies && build/bench/bench/bench_studies

#include "KernelReference.h"
#include "bench/PairedRounds.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/TrendKernels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kernelbench
{
constexpr int BarCount = 1000000;
constexpr int Spare = 64; // cells past the bars, for shifted and displaced outputs
// A full pass is to cost no more per bar than the plain reference loop.
constexpr double FULL_PASS_GOAL = 1.0;

struct Market
{
    CField open{"Open"}, high{"High"}, low{"Low"}, close{"Close"};

    Market()
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<double> step(-1.0, 1.0);
        std::uniform_real_distribution<double> wick(0.0, 0.8);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (CField* f : {&open, &high, &low, &close})
            f->Reserve(BarCount, 0);
        double last = 100.0;
        for (int i = 0; i < BarCount; ++i)
        {
            const double o = last + 0.2 * step(random);
            const double c = o + step(random);
            open[i] = o;
            close[i] = c;
            high[i] = std::max(o, c) + wick(random);
            low[i] = std::min(o, c) - wick(random);
            last = c;
        }
        for (CField* f : {&open, &high, &low, &close})
        {
            for (int i = 0; i < BarCount; ++i)
                if (unit(random) < 0.05)
                    (*f)[i] = NO_VALUE;
            f->SetCount(BarCount);
        }
    }

    const double* O() const { return open.Values(); }
    const double* H() const { return high.Values(); }
    const double* L() const { return low.Values(); }
    const double* C() const { return close.Values(); }
};

const Market& Bars()
{
    static const Market market;
    return market;
}

struct Outputs
{
    std::vector<std::unique_ptr<CField>> fields;
    double cells[3] = {0, 0, 0};
    ParabolicState parabolic;

    explicit Outputs(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            fields.push_back(std::make_unique<CField>("out"));
            fields.back()->Reserve(BarCount + Spare, 0);
        }
    }
    CField& operator[](int i) { return *fields[static_cast<size_t>(i)]; }
};

struct ReferenceOutputs
{
    std::vector<std::vector<double>> cells;
    std::vector<double> work = std::vector<double>(BarCount + Spare);

    explicit ReferenceOutputs(int n) : cells(static_cast<size_t>(n), std::vector<double>(BarCount + Spare)) {}
    double* operator[](int i) { return cells[static_cast<size_t>(i)].data(); }
};

using Runner = std::function<void(const Market&, Outputs&, int)>;
using ReferenceRunner = std::function<void(const Market&, ReferenceOutputs&)>;

struct KernelCase
{
    std::string name;
    int outputs;
    Runner run;
    ReferenceRunner reference;
};

std::vector<KernelCase> Cases()
{
    const char* typeNames[] = {"Simple", "Exponential", "Weighted"};
    using ReferenceAverage = void (*)(const double*, double*, int, int);
    const ReferenceAverage referenceAverages[] = {reference::SimpleMA, reference::ExponentialMA,
                                                  reference::WeightedMA};
    std::vector<KernelCase> cases;
    for (int type : {MA_SIMPLE, MA_EXPONENTIAL, MA_WEIGHTED})
        for (int n : {20, 200})
        {
            const ReferenceAverage average = referenceAverages[type];
            cases.push_back(
                {std::string(typeNames[type]) + "MA/" + std::to_string(n), 1,
                 [=](const Market& m, Outputs& o, int s) { CalcMovingAverage(m.close, o[0], s, n, 0, type); },
                 [=](const Market& m, ReferenceOutputs& r) { average(m.C(), r[0], BarCount, n); }});
        }
    cases.push_back({"AverageTrueRange/14", 1,
                     [](const Market& m, Outputs& o, int s)
                     {
                         const CTrueRangeOperator trueRange(m.high, m.low, m.close);
                         CalcSimpleMA(trueRange, o[0], s, 14, 0);
                     },
                     [](const Market& m, ReferenceOutputs& r) {
                         reference::AverageTrueRange(m.H(), m.L(), m.C(), r[0], r.work.data(), BarCount, 14);
                     }});
    cases.push_back(
        {"RollingSum/14", 1, [](const Market& m, Outputs& o, int s) { CalcRollingSum(m.close, o[0], s, 14); },
         [](const Market& m, ReferenceOutputs& r) { reference::RollingSum(m.C(), r[0], BarCount, 14); }});
    cases.push_back({"MACD/12/26/9", 5,
                     [](const Market& m, Outputs& o, int s)
                     { CalcMACD(m.close, o[0], &o[1], &o[2], o[3], o[4], s, 12, 26, 9); },
                     [](const Market& m, ReferenceOutputs& r)
                     { reference::Macd(m.C(), r[0], r[1], r[2], r[3], r[4], BarCount); }});
    cases.push_back({"MAEnvelope/20", 2,
                     [](const Market& m, Outputs& o, int s)
                     { CalcMAEnvelope(m.close, o[0], o[1], s, 20, 0, MA_SIMPLE, 0.05); },
                     [](const Market& m, ReferenceOutputs& r)
                     { reference::Envelope(m.C(), r[0], r[1], BarCount, 20, 0.05); }});
    cases.push_back({"SeriesRatio", 1,
                     [](const Market& m, Outputs& o, int s) { CalcSeriesRatio(m.close, m.open, o[0], s); },
                     [](const Market& m, ReferenceOutputs& r)
                     { reference::Ratio(m.C(), m.O(), r[0], BarCount); }});
    cases.push_back({"MedianPrice", 1,
                     [](const Market& m, Outputs& o, int s) { CalcMedianPrice(m.high, m.low, o[0], s); },
                     [](const Market& m, ReferenceOutputs& r)
                     { reference::MedianPrice(m.H(), m.L(), r[0], BarCount); }});
    cases.push_back({"TypicalPrice", 1,
                     [](const Market& m, Outputs& o, int s)
                     { CalcTypicalPrice(m.high, m.low, m.close, o[0], s); },
                     [](const Market& m, ReferenceOutputs& r)
                     { reference::TypicalPrice(m.H(), m.L(), m.C(), r[0], BarCount); }});
    cases.push_back(
        {"DirectionalMovement/14/14", 3,
         [](const Market& m, Outputs& o, int s)
         {
             CalcDirectionalMovement(m.high, m.low, m.close, o[0], o[1], o[2], s, 14, 14, o.cells[0],
                                     o.cells[1], o.cells[2]);
         },
         [](const Market& m, ReferenceOutputs& r)
         { reference::DirectionalMovement(m.H(), m.L(), m.C(), r[0], r[1], r[2], BarCount, 14, 14); }});
    cases.push_back({"ParabolicSAR", 1,
                     [](const Market& m, Outputs& o, int s)
                     { CalcParabolicSAR(m.high, m.low, o[0], s, 0.02, 0.2, 0.02, o.parabolic); },
                     [](const Market& m, ReferenceOutputs& r)
                     { reference::ParabolicSAR(m.H(), m.L(), r[0], BarCount, 0.02, 0.2, 0.02); }});
    cases.push_back({"Choppiness/14", 3,
                     [](const Market& m, Outputs& o, int s)
                     { CalcChoppiness(m.high, m.low, m.close, o[0], o[1], o[2], s, 14); },
                     [](const Market& m, ReferenceOutputs& r)
                     { reference::Choppiness(m.H(), m.L(), m.C(), r[0], r[1], r[2], BarCount, 14); }});
    for (int n : {20, 200})
    {
        cases.push_back({"Donchian/" + std::to_string(n), 3,
                         [=](const Market& m, Outputs& o, int s)
                         { CalcDonchianChannel(m.high, m.low, o[0], o[1], o[2], s, n, 0); },
                         [=](const Market& m, ReferenceOutputs& r)
                         { reference::Donchian(m.H(), m.L(), r[0], r[1], r[2], BarCount, n); }});
        cases.push_back({"MidRange/" + std::to_string(n), 1,
                         [=](const Market& m, Outputs& o, int s)
                         { CalcMidRange(m.high, m.low, o[0], s, n, 0); },
                         [=](const Market& m, ReferenceOutputs& r)
                         { reference::MidRange(m.H(), m.L(), r[0], BarCount, n); }});
    }
    cases.push_back(
        {"Keltner/20", 4,
         [](const Market& m, Outputs& o, int s)
         { CalcKeltnerChannel(m.close, m.high, m.low, m.close, o[0], o[1], o[2], o[3], s, 20, 2, 2); },
         [](const Market& m, ReferenceOutputs& r) {
             reference::Keltner(m.C(), m.H(), m.L(), m.C(), r[0], r[1], r[2], r[3], r.work.data(), BarCount,
                                20);
         }});
    cases.push_back({"HeikinAshi", 4,
                     [](const Market& m, Outputs& o, int s)
                     { CalcHeikinAshi(m.open, m.high, m.low, m.close, o[0], o[1], o[2], o[3], s); },
                     [](const Market& m, ReferenceOutputs& r) {
                         reference::HeikinAshi(m.O(), m.H(), m.L(), m.C(), r[0], r[1], r[2], r[3], BarCount);
                     }});
    cases.push_back({"Ichimoku/9/26/52", 5,
                     [](const Market& m, Outputs& o, int s) {
                         CalcIchimoku(m.high, m.low, m.close, o[0], o[1], o[2], o[3], o[4], s, 9, 26, 52, 26);
                     },
                     [](const Market& m, ReferenceOutputs& r)
                     { reference::Ichimoku(m.H(), m.L(), m.C(), r[0], r[1], r[2], r[3], r[4], BarCount); }});
    return cases;
}

// Largest relative difference of the cells both hold past the warm-up, and the
// number of cells only one of them holds.
void CompareWithReference(benchmark::State& state, Outputs& kernel, ReferenceOutputs& reference)
{
    double largest = 0.0;
    double mismatches = 0.0;
    for (size_t f = 0; f < kernel.fields.size(); ++f)
    {
        const CField& k = *kernel.fields[f];
        const double* r = reference.cells[f].data();
        for (int i = 5000; i < k.count(); ++i)
        {
            const double a = k.Cell(i);
            const double b = r[i];
            if ((a == NO_VALUE) != (b == NO_VALUE))
                ++mismatches;
            else if (a != NO_VALUE)
                largest = std::max(largest, std::fabs(a - b) / std::max(1.0, std::fabs(b)));
        }
    }
    state.counters["max_rel_diff"] = largest;
    state.counters["presence_mismatch"] = mismatches;
}

void Full(benchmark::State& state, const KernelCase& k)
{
    using Clock = std::chrono::steady_clock;
    const Market& m = Bars();
    Outputs outputs(k.outputs);
    ReferenceOutputs reference(k.outputs);
    double kernelSeconds = 0.0;
    double referenceSeconds = 0.0;
    std::int64_t round = 0;
    for (auto _ : state)
    {
        // Each goes first in every other round, so neither always finds the other's
        // inputs warm in the caches.
        const bool kernelFirst = round++ % 2 == 0;
        double kernelTime = 0.0;
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool runKernel = (turn == 0) == kernelFirst;
            const auto t0 = Clock::now();
            if (runKernel)
            {
                k.run(m, outputs, 0);
                benchmark::DoNotOptimize(outputs[0].Values());
            }
            else
            {
                k.reference(m, reference);
                benchmark::DoNotOptimize(reference[0]);
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            (runKernel ? kernelTime : referenceSeconds) += seconds;
        }
        state.SetIterationTime(kernelTime);
        kernelSeconds += kernelTime;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ns_per_bar"] = kernelSeconds / runs / BarCount * 1e9;
    state.counters["reference_ns_per_bar"] = referenceSeconds / runs / BarCount * 1e9;
    state.counters["ratio"] = kernelSeconds / referenceSeconds;
    state.counters["goal"] = FULL_PASS_GOAL;
    CompareWithReference(state, outputs, reference);
}

void Resumed(benchmark::State& state, const KernelCase& k)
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

// The average true range at one bar, what a study's last-bar readout costs, against a bare
// loop over the raw cells that walks back over the same bars for the same 14 true ranges,
// inlined into the benchmark. The kernel is a call into the library that first finds the
// columns' cells behind their series (a type check each) and the bounds they allow: on a
// window of 14 bars that is a good part of the work, which the goal allows for.
constexpr double AVERAGE_TRUE_RANGE_AT_GOAL = 1.5;

double BareAverageTrueRangeAt(const Market& m, int bar, int n)
{
    const double* h = m.H();
    const double* l = m.L();
    const double* c = m.C();
    double sum = 0.0;
    int summed = 0;
    for (int j = bar; j >= 0 && summed < n; --j)
    {
        const double range = reference::TrueRange(h, l, c, j);
        if (j == bar && range == NO_VALUE)
            return NO_VALUE;
        if (range != NO_VALUE)
        {
            sum += range;
            ++summed;
        }
    }
    return sum / summed;
}

void AverageTrueRangeAtLastBar(benchmark::State& state)
{
    // Calls this short are timed in batches, so the clock's own cost stays out of the ratio.
    constexpr int kCalls = 1000;
    const Market& m = Bars();
    // The last bars with a true range, so neither side stops at a missing one.
    std::vector<int> bars;
    for (int i = BarCount - 1; bars.size() < 16; --i)
        if (reference::TrueRange(m.H(), m.L(), m.C(), i) != NO_VALUE)
            bars.push_back(i);
    if (CalcAverageTrueRange(m.high, m.low, m.close, bars[0], 14) != BareAverageTrueRangeAt(m, bars[0], 14))
    {
        state.SkipWithError("the bare average true range differs from the kernel's");
        return;
    }
    benchpair::Paired(
        state,
        [&]
        {
            for (int k = 0; k < kCalls; ++k)
                benchmark::DoNotOptimize(
                    CalcAverageTrueRange(m.high, m.low, m.close, bars[static_cast<size_t>(k % 16)], 14));
        },
        [&]
        {
            for (int k = 0; k < kCalls; ++k)
                benchmark::DoNotOptimize(BareAverageTrueRangeAt(m, bars[static_cast<size_t>(k % 16)], 14));
        },
        AVERAGE_TRUE_RANGE_AT_GOAL);
    if (state.iterations() > 0)
        state.counters["call_ns"] = state.counters["ours_us"] * 1e3 / kCalls;
}

const bool registered = []
{
    for (const KernelCase& k : Cases())
    {
        benchmark::RegisterBenchmark(("Full/" + k.name).c_str(), Full, k)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Resumed/" + k.name).c_str(), Resumed, k)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("AverageTrueRangeAt/14", AverageTrueRangeAtLastBar)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace kernelbench
