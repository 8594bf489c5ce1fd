// Indicator kernels over a million bars: a full pass, and the resumed pass a live
// tick costs (the last bar recomputed). The ns_per_bar counter divides by the bars.

#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/TrendKernels.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kernelbench
{
constexpr int BarCount = 1000000;

struct Market
{
    CField open{"Open"}, high{"High"}, low{"Low"}, close{"Close"};

    Market()
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<double> step(-1.0, 1.0);
        std::uniform_real_distribution<double> wick(0.0, 0.8);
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
            f->SetCount(BarCount);
    }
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
            fields.back()->Reserve(BarCount + 64, 0);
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

std::vector<KernelCase> Cases()
{
    const char* typeNames[] = {"Simple", "Exponential", "Weighted"};
    std::vector<KernelCase> cases;
    for (int type : {MA_SIMPLE, MA_EXPONENTIAL, MA_WEIGHTED})
        for (int n : {20, 200})
            cases.push_back({std::string(typeNames[type]) + "MA/" + std::to_string(n), 1,
                             [=](const Market& m, Outputs& o, int s)
                             { CalcMovingAverage(m.close, o[0], s, n, 0, type); }});
    cases.push_back({"SimpleMA/20/TrueRangeInput", 1,
                     [](const Market& m, Outputs& o, int s)
                     {
                         const CTrueRangeOperator tr(m.high, m.low, m.close);
                         CalcSimpleMA(tr, o[0], s, 20, 0);
                     }});
    cases.push_back({"RollingSum/14", 1,
                     [](const Market& m, Outputs& o, int s) { CalcRollingSum(m.close, o[0], s, 14); }});
    cases.push_back({"MACD/12/26/9", 5, [](const Market& m, Outputs& o, int s) {
                         CalcMACD(m.close, o[0], &o[1], &o[2], o[3], o[4], s, 12, 26, 9);
                     }});
    cases.push_back({"MAEnvelope/20", 2, [](const Market& m, Outputs& o, int s) {
                         CalcMAEnvelope(m.close, o[0], o[1], s, 20, 0, MA_SIMPLE, 0.05);
                     }});
    cases.push_back({"SeriesRatio", 1,
                     [](const Market& m, Outputs& o, int s) { CalcSeriesRatio(m.close, m.open, o[0], s); }});
    cases.push_back({"TypicalPrice", 1, [](const Market& m, Outputs& o, int s) {
                         CalcTypicalPrice(m.high, m.low, m.close, o[0], s);
                     }});
    cases.push_back({"DirectionalMovement/14/14", 3,
                     [](const Market& m, Outputs& o, int s)
                     {
                         CalcDirectionalMovement(m.high, m.low, m.close, o[0], o[1], o[2], s, 14, 14,
                                                 o.cells[0], o.cells[1], o.cells[2]);
                     }});
    cases.push_back({"ParabolicSAR", 1, [](const Market& m, Outputs& o, int s) {
                         CalcParabolicSAR(m.high, m.low, o[0], s, 0.02, 0.2, 0.02, o.parabolic);
                     }});
    cases.push_back({"Choppiness/14", 3, [](const Market& m, Outputs& o, int s) {
                         CalcChoppiness(m.high, m.low, m.close, o[0], o[1], o[2], s, 14);
                     }});
    cases.push_back({"Donchian/20", 3, [](const Market& m, Outputs& o, int s) {
                         CalcDonchianChannel(m.high, m.low, o[0], o[1], o[2], s, 20, 0);
                     }});
    cases.push_back({"Keltner/20", 4, [](const Market& m, Outputs& o, int s) {
                         CalcKeltnerChannel(m.close, m.high, m.low, m.close, o[0], o[1], o[2], o[3], s, 20, 2,
                                            2);
                     }});
    cases.push_back({"HeikinAshi", 4, [](const Market& m, Outputs& o, int s) {
                         CalcHeikinAshi(m.open, m.high, m.low, m.close, o[0], o[1], o[2], o[3], s);
                     }});
    cases.push_back({"Ichimoku/9/26/52", 5, [](const Market& m, Outputs& o, int s) {
                         CalcIchimoku(m.high, m.low, m.close, o[0], o[1], o[2], o[3], o[4], s, 9, 26, 52, 26);
                     }});
    return cases;
}

void Full(benchmark::State& state, const KernelCase& k)
{
    const Market& m = Bars();
    Outputs outputs(k.outputs);
    for (auto _ : state)
    {
        k.run(m, outputs, 0);
        benchmark::DoNotOptimize(outputs[0].Values());
    }
    state.counters["ns_per_bar"] = benchmark::Counter(
        BarCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Resumed(benchmark::State& state, const KernelCase& k)
{
    const Market& m = Bars();
    Outputs outputs(k.outputs);
    k.run(m, outputs, 0);
    for (auto _ : state)
    {
        k.run(m, outputs, BarCount - 1);
        benchmark::DoNotOptimize(outputs[0].Values());
    }
}

void AverageTrueRangeAtLastBar(benchmark::State& state)
{
    const Market& m = Bars();
    for (auto _ : state)
        benchmark::DoNotOptimize(CalcAverageTrueRange(m.high, m.low, m.close, BarCount - 1, 14));
}

const bool registered = []
{
    for (const KernelCase& k : Cases())
    {
        benchmark::RegisterBenchmark(("Full/" + k.name).c_str(), Full, k)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Resumed/" + k.name).c_str(), Resumed, k)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("AverageTrueRangeAt/14", AverageTrueRangeAtLastBar);
    return true;
}();
} // namespace kernelbench
