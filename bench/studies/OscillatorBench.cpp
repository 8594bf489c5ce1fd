// Oscillator, volume and swing kernels over a million bars with 5 % of the values
// missing: a full pass, the resumed pass a live tick costs (the last bar again), and
// for the textbook indicators a plain reference loop over the same arrays, written
// the way a C indicator library computes them (no missing values, no resume), as the
// baseline of the same run. The ns_per_bar counter divides by the bars; the Paired
// runs time a kernel and its reference in turns and report their ratio, which a
// loaded machine skews far less than two separate runs.

#include "core/data/DataSet.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/SwingKernels.h"
#include "studies/framework/VolumeKernels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace oscillatorbench
{
constexpr int BarCount = 1000000;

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
        // 5 % of the values of every column missing, scattered.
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
    double cells[2] = {0, 0};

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

const std::vector<int> NoResets;

std::vector<KernelCase> Cases()
{
    std::vector<KernelCase> cases;
    cases.push_back({"RSI/14", 1, [](const Market& m, Outputs& o, int s) {
                         CalcWilderRSI(m.close, o[0], s, 14, o.cells[0], o.cells[1]);
                     }});
    cases.push_back({"RateOfChange/10", 1,
                     [](const Market& m, Outputs& o, int s) { CalcRateOfChange(m.close, o[0], s, 10); }});
    cases.push_back(
        {"Momentum/10", 1, [](const Market& m, Outputs& o, int s) { CalcMomentum(m.close, o[0], s, 10); }});
    cases.push_back({"Stochastic/14/3/3", 3, [](const Market& m, Outputs& o, int s) {
                         CalcStochastic(m.high, m.low, m.close, o[0], o[1], o[2], s, 14, 3, 3);
                     }});
    cases.push_back(
        {"CCI/20", 2, [](const Market& m, Outputs& o, int s) { CalcCCI(m.close, o[0], o[1], s, 20); }});
    cases.push_back({"WilliamsR/14", 1, [](const Market& m, Outputs& o, int s) {
                         CalcWilliamsPercentR(m.high, m.low, m.close, o[0], s, 14);
                     }});
    cases.push_back({"OnBalanceVolume", 1, [](const Market& m, Outputs& o, int s) {
                         CalcOnBalanceVolume(m.volume, m.close, o[0], s);
                     }});
    cases.push_back({"AccumDistribution", 1, [](const Market& m, Outputs& o, int s) {
                         CalcAccumDistribution(m.high, m.low, m.close, m.volume, o[0], s);
                     }});
    cases.push_back({"ChaikinMoneyFlow/20", 1, [](const Market& m, Outputs& o, int s) {
                         CalcChaikinMoneyFlow(m.high, m.low, m.close, m.volume, o[0], s, 20);
                     }});
    cases.push_back({"MoneyFlowIndex/14", 1, [](const Market& m, Outputs& o, int s) {
                         CalcMoneyFlowIndex(m.high, m.low, m.close, m.volume, o[0], s, 14);
                     }});
    cases.push_back({"VolumeByRange/20", 11,
                     [](const Market& m, Outputs& o, int s)
                     {
                         CalcBandRangeVolume(*m.data, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                                             o[9], o[10], s, 20, 5, 1.0, 2.0, 1.0, 2.0, NoResets);
                     }});
    cases.push_back({"VolumeByClose/20", 10,
                     [](const Market& m, Outputs& o, int s)
                     {
                         CalcBandCloseVolume(*m.data, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8],
                                             o[9], s, 20, 10, 0, 1.0, 2.0, 1.0, 2.0, 14, NoResets);
                     }});
    for (int preset : {SWING_WEAK, SWING_STRONG})
        cases.push_back({"SwingPoints/" + std::to_string(preset), 2,
                         [=](const Market& m, Outputs& o, int s)
                         {
                             int strength = 0;
                             double percent = 0;
                             GetSwingPreset(preset, strength, percent);
                             FindSwingPoints(m.high, m.low, o[0], o[1], s, strength, strength, 1, percent);
                         }});
    cases.push_back({"CycleRSI/weak/300", 3, [](const Market& m, Outputs& o, int s) {
                         CalcCycleRSI(m.high, m.low, m.close, o[0], o[1], o[2], s, SWING_WEAK, 300,
                                      o.cells[0], o.cells[1]);
                     }});
    cases.push_back({"CycleStochastic/weak/300", 5, [](const Market& m, Outputs& o, int s) {
                         CalcCycleStochastic(m.high, m.low, m.close, o[0], o[1], o[2], o[3], o[4], s,
                                             SWING_WEAK, 300, 3, 3);
                     }});
    cases.push_back({"CycleMFI/weak/300", 3, [](const Market& m, Outputs& o, int s) {
                         CalcCycleMFI(m.high, m.low, m.close, m.volume, o[0], o[1], o[2], s, SWING_WEAK, 300);
                     }});
    return cases;
}

// ---- plain reference loops over the raw arrays ----

struct Arrays
{
    const double* high;
    const double* low;
    const double* close;
    const double* volume;
    int n;
};

Arrays Raw(const Market& m)
{
    return {m.high.Values(), m.low.Values(), m.close.Values(), m.volume.Values(), BarCount};
}

void ReferenceRsi(const Arrays& a, double* out, int period)
{
    double gain = 0;
    double loss = 0;
    for (int i = 1; i <= period; ++i)
    {
        const double d = a.close[i] - a.close[i - 1];
        (d > 0 ? gain : loss) += std::fabs(d);
    }
    gain /= period;
    loss /= period;
    for (int i = period + 1; i < a.n; ++i)
    {
        const double d = a.close[i] - a.close[i - 1];
        gain = (gain * (period - 1) + (d > 0 ? d : 0)) / period;
        loss = (loss * (period - 1) + (d < 0 ? -d : 0)) / period;
        const double total = gain + loss;
        out[i] = total != 0 ? 100 * gain / total : 0;
    }
}

void ReferenceRoc(const Arrays& a, double* out, int period)
{
    for (int i = period; i < a.n; ++i)
    {
        const double before = a.close[i - period];
        out[i] = before != 0 ? (a.close[i] - before) / before * 100 : 0;
    }
}

void ReferenceMomentum(const Arrays& a, double* out, int period)
{
    for (int i = period; i < a.n; ++i)
        out[i] = a.close[i] - a.close[i - period];
}

// The extreme of a window kept by its index and found again only when it leaves.
struct TrackedExtreme
{
    int index = -1;
    double value = 0;
    template <class Better> void Update(const double* x, int from, int to, Better better)
    {
        if (index < from)
        {
            index = from;
            value = x[from];
            for (int j = from + 1; j <= to; ++j)
                if (!better(value, x[j]))
                {
                    index = j;
                    value = x[j];
                }
        }
        else if (!better(value, x[to]))
        {
            index = to;
            value = x[to];
        }
    }
};

void ReferenceWilliams(const Arrays& a, double* out, int period)
{
    TrackedExtreme highest;
    TrackedExtreme lowest;
    for (int i = period - 1; i < a.n; ++i)
    {
        highest.Update(a.high, i - period + 1, i, [](double best, double v) { return best > v; });
        lowest.Update(a.low, i - period + 1, i, [](double best, double v) { return best < v; });
        const double range = highest.value - lowest.value;
        out[i] = range != 0 ? (highest.value - a.close[i]) / range * -100 : 0;
    }
}

void ReferenceStochastic(const Arrays& a, double* fast, double* slow, double* d, int k, int s, int dp)
{
    TrackedExtreme highest;
    TrackedExtreme lowest;
    double slowSum = 0;
    double dSum = 0;
    for (int i = k - 1; i < a.n; ++i)
    {
        highest.Update(a.high, i - k + 1, i, [](double best, double v) { return best > v; });
        lowest.Update(a.low, i - k + 1, i, [](double best, double v) { return best < v; });
        const double range = highest.value - lowest.value;
        fast[i] = range != 0 ? (a.close[i] - lowest.value) / range * 100 : 0;
        slowSum += fast[i];
        if (i >= k - 1 + s)
            slowSum -= fast[i - s];
        slow[i] = slowSum / s;
        dSum += slow[i];
        if (i >= k - 1 + dp)
            dSum -= slow[i - dp];
        d[i] = dSum / dp;
    }
}

void ReferenceCci(const Arrays& a, double* out, int period)
{
    for (int i = period - 1; i < a.n; ++i)
    {
        double average = 0;
        for (int j = i - period + 1; j <= i; ++j)
            average += a.close[j];
        average /= period;
        double deviation = 0;
        for (int j = i - period + 1; j <= i; ++j)
            deviation += std::fabs(a.close[j] - average);
        deviation /= period;
        out[i] = deviation != 0 ? (a.close[i] - average) / (0.015 * deviation) : 0;
    }
}

void ReferenceObv(const Arrays& a, double* out)
{
    double total = 0;
    for (int i = 1; i < a.n; ++i)
    {
        if (a.close[i] > a.close[i - 1])
            total += a.volume[i];
        else if (a.close[i] < a.close[i - 1])
            total -= a.volume[i];
        out[i] = total;
    }
}

void ReferenceAccumDistribution(const Arrays& a, double* out)
{
    double total = 0;
    for (int i = 0; i < a.n; ++i)
    {
        const double range = a.high[i] - a.low[i];
        if (range > 0)
            total += ((a.close[i] - a.low[i]) - (a.high[i] - a.close[i])) / range * a.volume[i];
        out[i] = total;
    }
}

void ReferenceMfi(const Arrays& a, double* out, int period, std::vector<double>& up,
                  std::vector<double>& down)
{
    up.assign(static_cast<size_t>(period), 0.0);
    down.assign(static_cast<size_t>(period), 0.0);
    double positive = 0;
    double negative = 0;
    double previous = (a.high[0] + a.low[0] + a.close[0]) / 3;
    size_t slot = 0;
    for (int i = 1; i < a.n; ++i)
    {
        const double typical = (a.high[i] + a.low[i] + a.close[i]) / 3;
        const double flow = typical * a.volume[i];
        positive -= up[slot];
        negative -= down[slot];
        up[slot] = typical > previous ? flow : 0;
        down[slot] = typical < previous ? flow : 0;
        positive += up[slot];
        negative += down[slot];
        slot = slot + 1 == up.size() ? 0 : slot + 1;
        previous = typical;
        if (i >= period)
        {
            const double total = positive + negative;
            out[i] = total != 0 ? 100 * positive / total : 0;
        }
    }
}

struct ReferenceCase
{
    std::string name;
    std::function<void(const Arrays&, Outputs&)> run;
};

std::vector<ReferenceCase> ReferenceCases()
{
    std::vector<ReferenceCase> cases;
    cases.push_back({"RSI/14", [](const Arrays& a, Outputs& o) { ReferenceRsi(a, o[0].Values(), 14); }});
    cases.push_back(
        {"RateOfChange/10", [](const Arrays& a, Outputs& o) { ReferenceRoc(a, o[0].Values(), 10); }});
    cases.push_back(
        {"Momentum/10", [](const Arrays& a, Outputs& o) { ReferenceMomentum(a, o[0].Values(), 10); }});
    cases.push_back({"Stochastic/14/3/3", [](const Arrays& a, Outputs& o)
                     { ReferenceStochastic(a, o[0].Values(), o[1].Values(), o[2].Values(), 14, 3, 3); }});
    cases.push_back({"CCI/20", [](const Arrays& a, Outputs& o) { ReferenceCci(a, o[0].Values(), 20); }});
    cases.push_back(
        {"WilliamsR/14", [](const Arrays& a, Outputs& o) { ReferenceWilliams(a, o[0].Values(), 14); }});
    cases.push_back({"OnBalanceVolume", [](const Arrays& a, Outputs& o) { ReferenceObv(a, o[0].Values()); }});
    cases.push_back({"AccumDistribution",
                     [](const Arrays& a, Outputs& o) { ReferenceAccumDistribution(a, o[0].Values()); }});
    cases.push_back({"MoneyFlowIndex/14", [](const Arrays& a, Outputs& o)
                     {
                         std::vector<double> up;
                         std::vector<double> down;
                         ReferenceMfi(a, o[0].Values(), 14, up, down);
                     }});
    return cases;
}

void PerBar(benchmark::State& state)
{
    state.counters["ns_per_bar"] = benchmark::Counter(
        BarCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
    PerBar(state);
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

void Reference(benchmark::State& state, const ReferenceCase& k)
{
    const Arrays arrays = Raw(Bars());
    Outputs outputs(3);
    for (auto _ : state)
    {
        k.run(arrays, outputs);
        benchmark::DoNotOptimize(outputs[0].Values());
    }
    PerBar(state);
}

// The kernel and its reference loop in turns, so that both see the same load; the
// counters give each one's time per bar and their ratio.
void Paired(benchmark::State& state, const KernelCase& k, const ReferenceCase& r)
{
    const Market& m = Bars();
    const Arrays arrays = Raw(m);
    Outputs outputs(std::max(k.outputs, 3));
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

const bool registered = []
{
    for (const KernelCase& k : Cases())
    {
        benchmark::RegisterBenchmark(("Oscillators/Full/" + k.name).c_str(), Full, k)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Oscillators/Resumed/" + k.name).c_str(), Resumed, k)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const ReferenceCase& r : ReferenceCases())
    {
        benchmark::RegisterBenchmark(("Oscillators/Reference/" + r.name).c_str(), Reference, r)
            ->Unit(benchmark::kMillisecond);
        for (const KernelCase& k : Cases())
            if (k.name == r.name)
                benchmark::RegisterBenchmark(("Oscillators/Paired/" + k.name).c_str(), Paired, k, r)
                    ->Unit(benchmark::kMillisecond);
    }
    return true;
}();
} // namespace oscillatorbench
