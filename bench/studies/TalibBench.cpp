// The indicator kernels against TA-Lib's C functions for the same indicators, built from
// TA-Lib's published sources when the build is configured with -DKV_TALIB_DIR=<them> (see
// bench/CMakeLists.txt); without them this file registers nothing.
//
// Each kernel's full pass over the million bars of KernelBenchHarness.h (5 % of every column
// missing, which TA-Lib reads as the numbers they are) is timed against the TA-Lib calls that
// give the same outputs, in alternating rounds of one benchmark: "ratio" is ours over TA-Lib's
// time, each the median of its rounds (which leaves out a round that another program took
// the processor from), "goal" the highest ratio that counts as met (0.9: a margin over the
// machine's noise), ns_per_bar and talib_ns_per_bar each side's time per bar, "wide" which
// of the kernels' bodies ran (KV_KERNEL_WIDTH=baseline selects the baseline bodies on a
// processor that has the wide).
//
// Before it is timed, each kernel that defines its values as TA-Lib does runs beside it over
// bars with no missing value (past the bars where their warm-ups differ): the benchmark stops
// with an error naming the first bar where the two differ by more than rounding, and reports
// the largest difference it found (talib_max_diff, relative to the value or 1) otherwise.
//
// Measure in an optimised build pinned to one core, e.g.
//   cmake --preset dev -DKV_TALIB_DIR=/path/to/talib && cmake --build --preset dev --target bench_studies
//   taskset -c 3 build/dev/bench/bench_studies --benchmark_filter='^TaLib/' --benchmark_repetitions=7
//   KV_KERNEL_WIDTH=baseline taskset -c 3 build/dev/bench/bench_studies --benchmark_filter='^TaLib/' ...

#if defined(KV_WITH_TALIB)

#include "KernelBenchHarness.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/RegressionKernels.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/TrendKernels.h"
#include "studies/framework/VolatilityKernels.h"
#include "studies/framework/VolumeKernels.h"

#include <ta_func.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace talibbench
{
using kernelharness::BarCount;
using kernelharness::Market;
using kernelharness::Outputs;

// A kernel is to cost at most this much of TA-Lib's time per bar.
constexpr double Goal = 0.9;
// The bars the agreement runs over, none of them missing.
constexpr int CompleteCount = 20000;

const Market& CompleteBars()
{
    static const Market market(CompleteCount, 0.0);
    return market;
}

// TA-Lib's inputs: the market's columns as arrays (the missing value is a number to it).
struct Inputs
{
    const double* open;
    const double* high;
    const double* low;
    const double* close;
    const double* volume;
    int n;
};

Inputs ArraysOf(const Market& m)
{
    return {m.open.Values(), m.high.Values(), m.low.Values(), m.close.Values(), m.volume.Values(), m.bars};
}

// TA-Lib's outputs, each placed at the bar it belongs to (TA-Lib writes its first value at 0).
struct TaOutputs
{
    std::vector<std::vector<double>> cells;
    std::vector<double> work;
    int begin = 0;

    TaOutputs() : cells(4, std::vector<double>(BarCount + 1000, NO_VALUE)), work(BarCount + 1000) {}
    double* operator[](int i) { return cells[static_cast<size_t>(i)].data(); }
    // TA-Lib's value of output `i` at `bar`; the missing value before its first.
    double At(int i, int bar, int n) const
    {
        return bar >= begin && bar - begin < n
                   ? cells[static_cast<size_t>(i)][static_cast<size_t>(bar - begin)]
                   : NO_VALUE;
    }
};

// One output of ours against one of TA-Lib's, from bar `from` on: |ours - theirs| is to stay
// within `tolerance` of max(|theirs|, 1), after `theirs` is mapped by `convert` where their
// scales differ.
struct Agreement
{
    int ours;
    int theirs;
    int from;
    double tolerance = 1e-9;
    std::function<double(double, int)> convert = {};
};

using Ours = std::function<void(const Market&, Outputs&)>;
using Theirs = std::function<void(const Inputs&, TaOutputs&)>;

struct Pair
{
    std::string name;
    int outputs;
    Ours ours;
    Theirs theirs;
    std::vector<Agreement> agreements = {};
    // The TA-Lib call the agreement runs, where its parameters must differ from the timed
    // one's to define the value as ours (a band's width in sample deviations, say).
    Theirs theirsAlike = {};
};

// Where TA-Lib's first value stands: the first bar its call reports.
void Begin(int outBeg, TaOutputs& o)
{
    o.begin = outBeg;
}

// Runs both over the complete bars; an error message naming the first difference, or empty.
std::string Disagreement(const Pair& p, double& largest)
{
    const Market& m = CompleteBars();
    Outputs ours(p.outputs);
    p.ours(m, ours);
    TaOutputs theirs;
    (p.theirsAlike ? p.theirsAlike : p.theirs)(ArraysOf(m), theirs);
    largest = 0;
    for (const Agreement& a : p.agreements)
    {
        const CField& column = ours[a.ours];
        for (int i = a.from; i < m.bars; ++i)
        {
            const double mine = column.value(i);
            double other = theirs.At(a.theirs, i, m.bars);
            if (a.convert && other != NO_VALUE)
                other = a.convert(other, i);
            const double scale = std::max(std::fabs(other), 1.0);
            const double difference = std::fabs(mine - other) / scale;
            if (mine == NO_VALUE || other == NO_VALUE || !(difference <= a.tolerance))
            {
                std::ostringstream text;
                text.precision(17);
                text << "output " << a.ours << " differs from TA-Lib's " << a.theirs << " at bar " << i
                     << ": " << mine << " against " << other;
                return text.str();
            }
            largest = std::max(largest, difference);
        }
    }
    return {};
}

void Timed(benchmark::State& state, const Pair& p)
{
    if (!p.agreements.empty())
    {
        double largest = 0;
        if (const std::string error = Disagreement(p, largest); !error.empty())
        {
            state.SkipWithError(error.c_str());
            return;
        }
        state.counters["talib_max_diff"] = largest;
    }
    const Market& m = kernelharness::Bars();
    const Inputs in = ArraysOf(m);
    Outputs ours(p.outputs);
    TaOutputs theirs;
    benchpair::PairedMedians(
        state,
        [&]
        {
            p.ours(m, ours);
            benchmark::DoNotOptimize(ours[0].Values());
        },
        [&]
        {
            p.theirs(in, theirs);
            benchmark::DoNotOptimize(theirs[0]);
        },
        Goal);
    if (state.iterations() == 0)
        return;
    state.counters["ns_per_bar"] = state.counters["ours_us"] * 1e3 / BarCount;
    state.counters["talib_ns_per_bar"] = state.counters["baseline_us"] * 1e3 / BarCount;
    state.counters["wide"] = kernel::UseWide() ? 1 : 0;
}

// ---- the pairs ----

// Every bar's value of an operator into the column, fetched as a kernel takes its input.
void Fetched(const CSeriesOperator& series, CField& column)
{
    series.Fetch(0, series.count(), column.Values());
    column.SetCount(series.count());
}

std::vector<Pair> Pairs()
{
    std::vector<Pair> pairs;

    // Averages.
    for (int n : {20, 200})
    {
        const std::string period = "/" + std::to_string(n);
        pairs.push_back({"SMA" + period,
                         1,
                         [n](const Market& m, Outputs& o) { CalcSimpleMA(m.close, o[0], 0, n, 0); },
                         [n](const Inputs& in, TaOutputs& o)
                         {
                             int b = 0;
                             int k = 0;
                             TA_SMA(0, in.n - 1, in.close, n, &b, &k, o[0]);
                             Begin(b, o);
                         },
                         {{0, 0, n - 1}}});
        // Their first value is the simple average of the first n, ours starts from the first
        // value with its weight corrected: the two meet once the start has faded.
        pairs.push_back({"EMA" + period,
                         1,
                         [n](const Market& m, Outputs& o) { CalcExponentialMA(m.close, o[0], 0, n, 0); },
                         [n](const Inputs& in, TaOutputs& o)
                         {
                             int b = 0;
                             int k = 0;
                             TA_EMA(0, in.n - 1, in.close, n, &b, &k, o[0]);
                             Begin(b, o);
                         },
                         {{0, 0, 10000}}});
        pairs.push_back({"WMA" + period,
                         1,
                         [n](const Market& m, Outputs& o) { CalcWeightedMA(m.close, o[0], 0, n, 0); },
                         [n](const Inputs& in, TaOutputs& o)
                         {
                             int b = 0;
                             int k = 0;
                             TA_WMA(0, in.n - 1, in.close, n, &b, &k, o[0]);
                             Begin(b, o);
                         },
                         {{0, 0, n - 1}}});
    }
    pairs.push_back({"KAMA/10",
                     1,
                     [](const Market& m, Outputs& o) { CalcAdaptiveMA(m.close, o[0], 0, 10, 2, 30); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_KAMA(0, in.n - 1, in.close, 10, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 10000}}});
    for (int type : {MA_SIMPLE, MA_EXPONENTIAL})
    {
        const TA_MAType theirType = type == MA_SIMPLE ? TA_MAType_SMA : TA_MAType_EMA;
        pairs.push_back(
            {std::string("PriceOscillator/") + (type == MA_SIMPLE ? "simple" : "exponential") + "/12/26",
             3,
             [type](const Market& m, Outputs& o)
             { CalcPriceOscillator(m.close, o[0], o[1], o[2], 0, 12, 0, 26, 0, type); },
             [theirType](const Inputs& in, TaOutputs& o)
             {
                 int b = 0;
                 int k = 0;
                 TA_APO(0, in.n - 1, in.close, 12, 26, theirType, &b, &k, o[0]);
                 Begin(b, o);
             },
             {{0, 0, type == MA_SIMPLE ? 25 : 10000}}});
    }
    pairs.push_back({"MACD/12/26/9",
                     5,
                     [](const Market& m, Outputs& o)
                     { CalcMACD(m.close, o[0], &o[1], &o[2], o[3], o[4], 0, 12, 26, 9); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_MACD(0, in.n - 1, in.close, 12, 26, 9, &b, &k, o[0], o[1], o[2]);
                         Begin(b, o);
                     },
                     {{0, 0, 10000}, {1, 1, 10000}, {2, 2, 10000}}});
    pairs.push_back({"RollingSum/14",
                     1,
                     [](const Market& m, Outputs& o) { CalcRollingSum(m.close, o[0], 0, 14); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_SUM(0, in.n - 1, in.close, 14, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 13}}});

    // Prices of a bar.
    pairs.push_back({"MedianPrice",
                     1,
                     [](const Market& m, Outputs& o) { CalcMedianPrice(m.high, m.low, o[0], 0); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_MEDPRICE(0, in.n - 1, in.high, in.low, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 0, 0}}});
    pairs.push_back({"TypicalPrice",
                     1,
                     [](const Market& m, Outputs& o) { CalcTypicalPrice(m.high, m.low, m.close, o[0], 0); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_TYPPRICE(0, in.n - 1, in.high, in.low, in.close, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 0, 0}}});
    // The series operators as a kernel reads them: every bar's value into cells, a block at a time.
    pairs.push_back({"AveragePriceOperator",
                     1,
                     [](const Market& m, Outputs& o) { Fetched(CAveragePriceOperator(m.high, m.low), o[0]); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_MEDPRICE(0, in.n - 1, in.high, in.low, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 0, 0}}});
    pairs.push_back({"TypicalPriceOperator",
                     1,
                     [](const Market& m, Outputs& o)
                     { Fetched(CTypicalPriceOperator(m.high, m.low, m.close), o[0]); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_TYPPRICE(0, in.n - 1, in.high, in.low, in.close, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 0, 0}}});
    pairs.push_back({"TrueRangeOperator",
                     1,
                     [](const Market& m, Outputs& o)
                     { Fetched(CTrueRangeOperator(m.high, m.low, m.close), o[0]); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_TRANGE(0, in.n - 1, in.high, in.low, in.close, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 1, 0}}});
    pairs.push_back({"SeriesRatio",
                     1,
                     [](const Market& m, Outputs& o) { CalcSeriesRatio(m.close, m.open, o[0], 0); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_DIV(0, in.n - 1, in.close, in.open, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 0, 0}}});
    // Their log of the ratio against our log return, as a study would have to call them.
    pairs.push_back({"LogReturns",
                     1,
                     [](const Market& m, Outputs& o) { CalcLogReturns(m.close, o[0], 0); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_ROCR(0, in.n - 1, in.close, 1, &b, &k, o.work.data());
                         int b2 = 0;
                         TA_LN(0, k - 1, o.work.data(), &b2, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 1, 1e-14}}});

    // Windows of highs and lows.
    for (int n : {20, 200})
    {
        const std::string period = "/" + std::to_string(n);
        pairs.push_back({"MidPrice" + period,
                         1,
                         [n](const Market& m, Outputs& o) { CalcMidRange(m.high, m.low, o[0], 0, n, 0); },
                         [n](const Inputs& in, TaOutputs& o)
                         {
                             int b = 0;
                             int k = 0;
                             TA_MIDPRICE(0, in.n - 1, in.high, in.low, n, &b, &k, o[0]);
                             Begin(b, o);
                         },
                         {{0, 0, n - 1, 0}}});
        pairs.push_back({"MidPoint" + period,
                         1,
                         [n](const Market& m, Outputs& o) { CalcMidRange(m.close, m.close, o[0], 0, n, 0); },
                         [n](const Inputs& in, TaOutputs& o)
                         {
                             int b = 0;
                             int k = 0;
                             TA_MIDPOINT(0, in.n - 1, in.close, n, &b, &k, o[0]);
                             Begin(b, o);
                         },
                         {{0, 0, n - 1, 0}}});
        // The channel's highest high and lowest low, and their middle in a plain loop.
        pairs.push_back({"Donchian" + period,
                         3,
                         [n](const Market& m, Outputs& o)
                         { CalcDonchianChannel(m.high, m.low, o[0], o[1], o[2], 0, n, 0); },
                         [n](const Inputs& in, TaOutputs& o)
                         {
                             int b = 0;
                             int k = 0;
                             TA_MAX(0, in.n - 1, in.high, n, &b, &k, o[0]);
                             TA_MIN(0, in.n - 1, in.low, n, &b, &k, o[1]);
                             double* upper = o[0];
                             double* lower = o[1];
                             double* middle = o[2];
                             for (int i = 0; i < k; ++i)
                                 middle[i] = (upper[i] + lower[i]) * 0.5;
                             Begin(b, o);
                         },
                         {{0, 0, n - 1, 0}, {1, 1, n - 1, 0}, {2, 2, n - 1, 0}}});
    }
    pairs.push_back({"WilliamsR/14",
                     1,
                     [](const Market& m, Outputs& o)
                     { CalcWilliamsPercentR(m.high, m.low, m.close, o[0], 0, 14); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_WILLR(0, in.n - 1, in.high, in.low, in.close, 14, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 13}}});
    pairs.push_back({"Stochastic/14/3/3",
                     3,
                     [](const Market& m, Outputs& o)
                     { CalcStochastic(m.high, m.low, m.close, o[0], o[1], o[2], 0, 14, 3, 3); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_STOCH(0, in.n - 1, in.high, in.low, in.close, 14, 3, TA_MAType_SMA, 3,
                                  TA_MAType_SMA, &b, &k, o[1], o[2]);
                         Begin(b, o);
                     },
                     {{1, 1, 17}, {2, 2, 17}}});

    // Oscillators.
    pairs.push_back({"RSI/14",
                     1,
                     [](const Market& m, Outputs& o)
                     { CalcWilderRSI(m.close, o[0], 0, 14, o.cells[0], o.cells[1]); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_RSI(0, in.n - 1, in.close, 14, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 10000}}});
    pairs.push_back({"Momentum/10",
                     1,
                     [](const Market& m, Outputs& o) { CalcMomentum(m.close, o[0], 0, 10); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_MOM(0, in.n - 1, in.close, 10, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 10}}});
    pairs.push_back({"RateOfChange/10",
                     1,
                     [](const Market& m, Outputs& o) { CalcRateOfChange(m.close, o[0], 0, 10); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_ROC(0, in.n - 1, in.close, 10, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 10}}});
    // Over the typical price, which TA-Lib's CCI takes its high, low and close for: a column
    // of it first, as the price study keeps it for the studies that read it.
    pairs.push_back({"CCI/20",
                     3,
                     [](const Market& m, Outputs& o)
                     {
                         CalcTypicalPrice(m.high, m.low, m.close, o[2], 0);
                         CalcCCI(o[2], o[0], o[1], 0, 20);
                     },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_CCI(0, in.n - 1, in.high, in.low, in.close, 20, &b, &k, o[1]);
                         Begin(b, o);
                     },
                     {{1, 1, 19}}});
    pairs.push_back({"MoneyFlowIndex/14",
                     1,
                     [](const Market& m, Outputs& o)
                     { CalcMoneyFlowIndex(m.high, m.low, m.close, m.volume, o[0], 0, 14); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_MFI(0, in.n - 1, in.high, in.low, in.close, in.volume, 14, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 14}}});
    // All three lines: TA-Lib computes each in a call of its own.
    pairs.push_back({"DirectionalMovement/14",
                     3,
                     [](const Market& m, Outputs& o)
                     {
                         CalcDirectionalMovement(m.high, m.low, m.close, o[0], o[1], o[2], 0, 14, 14,
                                                 o.cells[0], o.cells[1], o.cells[2]);
                     },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_PLUS_DI(0, in.n - 1, in.high, in.low, in.close, 14, &b, &k, o[0]);
                         TA_MINUS_DI(0, in.n - 1, in.high, in.low, in.close, 14, &b, &k, o[1]);
                         int adxBegin = 0;
                         TA_ADX(0, in.n - 1, in.high, in.low, in.close, 14, &adxBegin, &k, o.work.data());
                         // The ADX begins later than the two lines: placed on their bars.
                         std::copy(o.work.begin(), o.work.begin() + k, o[2] + (adxBegin - b));
                         Begin(b, o);
                     },
                     {{0, 0, 10000}, {1, 1, 10000}, {2, 2, 10000}}});
    pairs.push_back({"ParabolicSAR", 1,
                     [](const Market& m, Outputs& o)
                     {
                         ParabolicState state;
                         CalcParabolicSAR(m.high, m.low, o[0], 0, 0.02, 0.2, 0.02, state);
                     },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_SAR(0, in.n - 1, in.high, in.low, 0.02, 0.2, &b, &k, o[0]);
                         Begin(b, o);
                     }});

    // Volume.
    pairs.push_back(
        {"OnBalanceVolume",
         1,
         [](const Market& m, Outputs& o) { CalcOnBalanceVolume(m.volume, m.close, o[0], 0); },
         [](const Inputs& in, TaOutputs& o)
         {
             int b = 0;
             int k = 0;
             TA_OBV(0, in.n - 1, in.close, in.volume, &b, &k, o[0]);
             Begin(b, o);
         },
         // Ours counts in thousands from 0 at the first bar, theirs from its volume.
         {{0, 0, 1, 1e-9, [](double v, int) { return (v - CompleteBars().volume.Cell(0)) / 1000; }}}});
    pairs.push_back({"AccumDistribution",
                     1,
                     [](const Market& m, Outputs& o)
                     { CalcAccumDistribution(m.high, m.low, m.close, m.volume, o[0], 0); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_AD(0, in.n - 1, in.high, in.low, in.close, in.volume, &b, &k, o[0]);
                         Begin(b, o);
                     },
                     {{0, 0, 0}}});
    // The line and its oscillator (the difference of its 3- and 10-bar exponential averages), as
    // the program computes it: the price oscillator study over the A/D study's line, each study
    // its own pass (no study computes the oscillator from the bars).
    pairs.push_back({"AccumDistributionOscillator/3/10",
                     4,
                     [](const Market& m, Outputs& o)
                     {
                         CalcAccumDistribution(m.high, m.low, m.close, m.volume, o[0], 0);
                         CalcPriceOscillator(o[0], o[1], o[2], o[3], 0, 3, 0, 10, 0, MA_EXPONENTIAL);
                     },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_ADOSC(0, in.n - 1, in.high, in.low, in.close, in.volume, 3, 10, &b, &k, o[1]);
                         Begin(b, o);
                     },
                     {{1, 1, 10000}}});

    // Deviations and regressions.
    for (int divisor : {DIVISOR_POPULATION, DIVISOR_SAMPLE})
    {
        const bool sample = divisor == DIVISOR_SAMPLE;
        // TA-Lib's is the population deviation: scaled, the sample one.
        const double scale = sample ? std::sqrt(20.0 / 19.0) : 1.0;
        pairs.push_back({std::string("StdDev/20/") + (sample ? "sample" : "population"),
                         1,
                         [divisor](const Market& m, Outputs& o)
                         { CalcRollingStdDev(m.close, o[0], 0, 20, divisor); },
                         [scale](const Inputs& in, TaOutputs& o)
                         {
                             int b = 0;
                             int k = 0;
                             TA_STDDEV(0, in.n - 1, in.close, 20, scale, &b, &k, o[0]);
                             Begin(b, o);
                         },
                         {{0, 0, 19, 1e-7}}});
    }
    pairs.push_back(
        {"Bollinger/20/2",
         3,
         [](const Market& m, Outputs& o) { CalcBollingerBands(m.close, o[0], o[1], o[2], 0, 20, 2.0); },
         [](const Inputs& in, TaOutputs& o)
         {
             int b = 0;
             int k = 0;
             TA_BBANDS(0, in.n - 1, in.close, 20, 2.0, 2.0, TA_MAType_SMA, &b, &k, o[1], o[0], o[2]);
             Begin(b, o);
         },
         {{0, 0, 19}, {1, 1, 19}, {2, 2, 19}},
         // Our bands are sample deviations wide.
         [](const Inputs& in, TaOutputs& o)
         {
             int b = 0;
             int k = 0;
             const double width = 2.0 * std::sqrt(20.0 / 19.0);
             TA_BBANDS(0, in.n - 1, in.close, 20, width, width, TA_MAType_SMA, &b, &k, o[1], o[0], o[2]);
             Begin(b, o);
         }});
    // The annualised sample deviation of log returns, TA-Lib's over the same returns.
    pairs.push_back({"HistoricalVolatility/20",
                     2,
                     [](const Market& m, Outputs& o)
                     {
                         CalcLogReturns(m.close, o[1], 0);
                         CalcHistoricalVolatility(o[1], o[0], 0, 20, DIVISOR_SAMPLE);
                     },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_ROCR(0, in.n - 1, in.close, 1, &b, &k, o.work.data());
                         int b2 = 0;
                         TA_LN(0, k - 1, o.work.data(), &b2, &k, o[1]);
                         TA_STDDEV(0, k - 1, o[1], 20, std::sqrt(20.0 / 19.0) * AnnualisationFactor, &b2, &k,
                                   o.work.data());
                         std::copy(o.work.begin(), o.work.begin() + k, o[0] + b2);
                         std::fill(o[0], o[0] + b2, NO_VALUE);
                         Begin(b, o);
                     },
                     {{0, 0, 21, 1e-7}}});
    // The fitted line's end and slope over the last 14 closes at every bar.
    pairs.push_back({"LinearRegression/14",
                     2,
                     [](const Market& m, Outputs& o)
                     {
                         double* value = o[0].Values();
                         double* slope = o[1].Values();
                         std::fill(value, value + 13, NO_VALUE);
                         std::fill(slope, slope + 13, NO_VALUE);
                         for (int i = 13; i < m.bars; ++i)
                         {
                             double a = 0;
                             double s = 0;
                             double e = 0;
                             CalcLinearRegression(m.close, i - 13, i, a, s, e);
                             value[i] = a + 13 * s;
                             slope[i] = s;
                         }
                         o[0].SetCount(m.bars);
                         o[1].SetCount(m.bars);
                     },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_LINEARREG(0, in.n - 1, in.close, 14, &b, &k, o[0]);
                         TA_LINEARREG_SLOPE(0, in.n - 1, in.close, 14, &b, &k, o[1]);
                         Begin(b, o);
                     },
                     {{0, 0, 13, 1e-7}, {1, 1, 13, 1e-7}}});

    // The volatility stop: Wilder's average true range, the closes' extremes over the last m
    // bars and the stop stepped from them; TA-Lib has the first two, the step is a plain loop.
    pairs.push_back({"VolatilityStop/14/10",
                     3,
                     [](const Market& m, Outputs& o)
                     {
                         CalcVolatilityStop(m.high, m.low, m.close, o[0], o[1], o[2], 0, 14, 10, 3.0,
                                            o.states[0], o.cells[0], o.cells[1]);
                     },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_ATR(0, in.n - 1, in.high, in.low, in.close, 14, &b, &k, o[0]);
                         int b2 = 0;
                         int k2 = 0;
                         TA_MINMAX(b, in.n - 1, in.close, 10, &b2, &k2, o[1], o[2]);
                         // From the bar both begin: the bands of the first bar decide the
                         // direction, then the stop trails the price until it is crossed.
                         const double* atr = o[0];
                         const double* lowest = o[1];
                         const double* highest = o[2];
                         double* stop = o[3];
                         double* signal = o.work.data();
                         int direction = 0;
                         double upper = lowest[0] + 3.0 * atr[0];
                         double lower = highest[0] - 3.0 * atr[0];
                         for (int i = 0; i < k2; ++i)
                         {
                             const double a = 3.0 * atr[i];
                             const double c = in.close[b2 + i];
                             double s = NO_VALUE;
                             if (direction == 1)
                             {
                                 const double previous = lower;
                                 lower = std::max(previous, std::max(highest[i], c) - a);
                                 s = lower;
                                 if (previous > c)
                                 {
                                     direction = -1;
                                     s = upper = c + a;
                                 }
                             }
                             else if (direction == -1)
                             {
                                 const double previous = upper;
                                 upper = std::min(previous, std::min(lowest[i], c) + a);
                                 s = upper;
                                 if (c > previous)
                                 {
                                     direction = 1;
                                     s = lower = c - a;
                                 }
                             }
                             else if (c > upper)
                             {
                                 direction = 1;
                                 s = lower = c - a;
                             }
                             else if (c < lower)
                             {
                                 direction = -1;
                                 s = upper = c + a;
                             }
                             stop[i] = s;
                             signal[i] = s > c ? 1.0 : -1.0;
                         }
                         Begin(b, o);
                     },
                     // The average true range: Wilder's, as TA-Lib's.
                     {{0, 0, 10000}}});
    // The average true range as the study computes it, a simple average of the true range;
    // TA-Lib's is Wilder's, which costs the same.
    pairs.push_back({"AverageTrueRange/14", 1,
                     [](const Market& m, Outputs& o)
                     { CalcSimpleMA(CTrueRangeOperator(m.high, m.low, m.close), o[0], 0, 14, 0); },
                     [](const Inputs& in, TaOutputs& o)
                     {
                         int b = 0;
                         int k = 0;
                         TA_ATR(0, in.n - 1, in.high, in.low, in.close, 14, &b, &k, o[0]);
                         Begin(b, o);
                     }});
    return pairs;
}

// ---- per-bar deviations: one call per bar, against TA-Lib's function over that one bar ----

constexpr int CallsPerRound = 1000;

// The bars called for: the last ones, spread over a few windows.
std::vector<int> CalledBars(int count)
{
    std::vector<int> bars;
    for (int k = 0; k < 64; ++k)
        bars.push_back(count - 1 - 7 * k);
    return bars;
}

void StdDevAtBar(benchmark::State& state)
{
    const Market& complete = CompleteBars();
    for (int bar : CalledBars(complete.bars))
    {
        int b = 0;
        int k = 0;
        double theirs = 0;
        TA_STDDEV(bar, bar, complete.close.Values(), 20, std::sqrt(20.0 / 19.0), &b, &k, &theirs);
        const double ours = StdDevAt(complete.close, bar, 20, DIVISOR_SAMPLE);
        if (!(std::fabs(ours - theirs) <= 1e-7 * std::max(std::fabs(theirs), 1.0)))
        {
            state.SkipWithError("the deviation at a bar differs from TA-Lib's");
            return;
        }
    }
    const Market& m = kernelharness::Bars();
    const std::vector<int> bars = CalledBars(m.bars);
    const double scale = std::sqrt(20.0 / 19.0);
    benchpair::PairedMedians(
        state,
        [&]
        {
            for (int c = 0; c < CallsPerRound; ++c)
                benchmark::DoNotOptimize(
                    StdDevAt(m.close, bars[static_cast<size_t>(c % 64)], 20, DIVISOR_SAMPLE));
        },
        [&]
        {
            for (int c = 0; c < CallsPerRound; ++c)
            {
                const int bar = bars[static_cast<size_t>(c % 64)];
                int b = 0;
                int k = 0;
                double theirs = 0;
                TA_STDDEV(bar, bar, m.close.Values(), 20, scale, &b, &k, &theirs);
                benchmark::DoNotOptimize(theirs);
            }
        },
        Goal);
    state.counters["wide"] = kernel::UseWide() ? 1 : 0;
}

void HistoricalVolatilityAtLastBar(benchmark::State& state)
{
    // The returns of the closes, as the studies keep them in a column.
    const auto returnsOf = [](const Market& m)
    {
        auto returns = std::make_unique<CField>("Returns");
        CalcLogReturns(m.close, *returns, 0);
        return returns;
    };
    const double scale = std::sqrt(20.0 / 19.0) * AnnualisationFactor;
    {
        const auto returns = returnsOf(CompleteBars());
        const int last = returns->count() - 1;
        int b = 0;
        int k = 0;
        double theirs = 0;
        TA_STDDEV(last, last, returns->Values(), 20, scale, &b, &k, &theirs);
        const double ours = HistoricalVolatilityAt(*returns, 20, DIVISOR_SAMPLE);
        if (!(std::fabs(ours - theirs) <= 1e-7 * std::max(std::fabs(theirs), 1.0)))
        {
            state.SkipWithError("the volatility at the last bar differs from TA-Lib's");
            return;
        }
    }
    const auto returns = returnsOf(kernelharness::Bars());
    const int last = returns->count() - 1;
    benchpair::PairedMedians(
        state,
        [&]
        {
            for (int c = 0; c < CallsPerRound; ++c)
                benchmark::DoNotOptimize(HistoricalVolatilityAt(*returns, 20, DIVISOR_SAMPLE));
        },
        [&]
        {
            for (int c = 0; c < CallsPerRound; ++c)
            {
                int b = 0;
                int k = 0;
                double theirs = 0;
                TA_STDDEV(last, last, returns->Values(), 20, scale, &b, &k, &theirs);
                benchmark::DoNotOptimize(theirs);
            }
        },
        Goal);
    state.counters["wide"] = kernel::UseWide() ? 1 : 0;
}

const bool registered = []
{
    kernelharness::ApplyWidthChoice();
    for (const Pair& p : Pairs())
        benchmark::RegisterBenchmark(("TaLib/" + p.name).c_str(),
                                     [p](benchmark::State& state) { Timed(state, p); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TaLib/StdDevAt/20", StdDevAtBar)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("TaLib/HistoricalVolatilityAt/20", HistoricalVolatilityAtLastBar)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace talibbench

#endif
