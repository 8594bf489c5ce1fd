// Volatility, probability, regression, turning-point and signal kernels over a million
// bars with 5 % of the values missing, full and resumed at the last bar, each against its
// baseline in alternating rounds: plain loops of the bands, the returns, the standard
// deviations, the adaptive average and the linear regression on the same arrays where
// there is one (see KernelBenchHarness.h); and the projections over the 852 future slots
// of the data set, each against a bare loop of the same work in alternating rounds.

#include "KernelBenchHarness.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/RegressionKernels.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/TrendKernels.h"
#include "studies/framework/TurningPoints.h"
#include "studies/framework/VolatilityKernels.h"

#include <boost/math/distributions/normal.hpp>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace volatilitybench
{
using kernelharness::Arrays;
using kernelharness::BarCount;
using kernelharness::KernelCase;
using kernelharness::Market;
using kernelharness::Outputs;
using kernelharness::ReferenceCase;

// Derived series the kernels read, computed once: log returns, a momentum oscillator
// with its deviation band, two faster momenta and the Heikin-Ashi candles.
struct Derived
{
    CField returns{"Returns"}, oscillator{"Oscillator"}, band{"Band"}, fast{"Fast"}, medium{"Medium"};
    CField haOpen{"HAOpen"}, haHigh{"HAHigh"}, haLow{"HALow"}, haClose{"HAClose"};

    explicit Derived(const Market& m)
    {
        CalcLogReturns(m.close, returns, 0);
        CalcMomentum(m.close, oscillator, 0, 10);
        CalcRollingStdDev(oscillator, band, 0, 20, DIVISOR_SAMPLE);
        CalcMomentum(m.close, fast, 0, 3);
        CalcMomentum(m.close, medium, 0, 5);
        CalcHeikinAshi(m.open, m.high, m.low, m.close, haOpen, haHigh, haLow, haClose, 0);
    }
};

const Derived& Series()
{
    static const Derived derived(kernelharness::Bars());
    return derived;
}

// How far above the floor pass each kernel without a reference loop may be: the strength
// levels are one short window per bar; the stops, crossings, bar patterns and turning
// points test several rules per bar over derived series, each rule reading back a few bars.
double FloorGoal(const std::string& name)
{
    if (name == "StrengthLevels")
        return 6;
    for (const char* ruled :
         {"VolatilityStop", "CrossingSignals", "ThreeBarReversals", "BarPatterns", "TurningPointSetups"})
        if (name.starts_with(ruled))
            return 15;
    return 0;
}

std::vector<KernelCase> Cases()
{
    std::vector<KernelCase> cases;
    cases.push_back({"Bollinger/20", 3, [](const Market& m, Outputs& o, int s) {
                         CalcBollingerBands(m.close, o[0], o[1], o[2], s, 20, 2.0);
                     }});
    cases.push_back(
        {"LogReturns", 1, [](const Market& m, Outputs& o, int s) { CalcLogReturns(m.close, o[0], s); }});
    cases.push_back({"HistoricalVolatility/20", 1, [](const Market&, Outputs& o, int s) {
                         CalcHistoricalVolatility(Series().returns, o[0], s, 20, DIVISOR_SAMPLE);
                     }});
    cases.push_back({"RollingStdDev/20/population", 1, [](const Market& m, Outputs& o, int s) {
                         CalcRollingStdDev(m.close, o[0], s, 20, DIVISOR_POPULATION);
                     }});
    cases.push_back({"RollingStdDev/20/sample", 1, [](const Market& m, Outputs& o, int s) {
                         CalcRollingStdDev(m.close, o[0], s, 20, DIVISOR_SAMPLE);
                     }});
    // The regression line of the last 14 closes at every bar: its end value and slope.
    cases.push_back({"LinearRegression/14", 2,
                     [](const Market& m, Outputs& o, int s)
                     {
                         double* value = o[0].Values();
                         double* slope = o[1].Values();
                         for (int i = std::max(s, 13); i < BarCount; ++i)
                         {
                             double a = 0;
                             double b = 0;
                             double e = 0;
                             CalcLinearRegression(m.close, i - 13, i, a, b, e);
                             value[i] = a + 13 * b;
                             slope[i] = b;
                         }
                         o[0].SetCount(BarCount);
                         o[1].SetCount(BarCount);
                     }});
    cases.push_back({"VolatilityStop/14/10", 3,
                     [](const Market& m, Outputs& o, int s)
                     {
                         CalcVolatilityStop(m.high, m.low, m.close, o[0], o[1], o[2], s, 14, 10, 3.0,
                                            o.states[0], o.cells[0], o.cells[1]);
                     }});
    cases.push_back({"AdaptiveMA/10/2/30", 1, [](const Market& m, Outputs& o, int s) {
                         CalcAdaptiveMA(m.close, o[0], s, 10, 2, 30);
                     }});
    cases.push_back({"StrengthLevels", 1, [](const Market&, Outputs& o, int s) {
                         CalcStrengthLevelState(Series().oscillator, o[0], s, 2.0, 1.0, 3.0, o.states[0],
                                                o.states[1]);
                     }});
    cases.push_back({"CrossingSignals", 3,
                     [](const Market&, Outputs& o, int s)
                     {
                         const Derived& d = Series();
                         CalcZeroCrossSignal(d.oscillator, o[0], s, BarCount - 1);
                         CalcBandCrossSignal(d.oscillator, d.band, o[1], s, BarCount - 1, 1.0, true, 2.0);
                         CalcConfirmedZeroCross(d.oscillator, d.band, o[2], s, BarCount - 1, 1.0);
                     }});
    cases.push_back({"ThreeBarReversals", 6,
                     [](const Market& m, Outputs& o, int s)
                     {
                         const Derived& d = Series();
                         FindThreeBarReversals(m.open, m.high, m.low, m.close, d.oscillator, d.band, o[0],
                                               o[1], o[2], o[3], o[4], o[5], s, true, true, 0.5, 0.5);
                     }});
    cases.push_back({"BarPatterns", 2,
                     [](const Market&, Outputs& o, int s)
                     {
                         const Derived& d = Series();
                         FindBarPatternLong(d.haOpen, d.haLow, d.haClose, d.oscillator, d.band, o[0], s, 2, 2,
                                            1, true, true, 0.5);
                         FindBarPatternShort(d.haOpen, d.haHigh, d.haClose, d.oscillator, d.band, o[1], s, 1,
                                             1, 2, true, true, 0.5);
                     }});
    for (bool bands : {false, true})
        cases.push_back({bands ? "TurningPointSetupsAlt" : "TurningPointSetups", 1,
                         [bands](const Market& m, Outputs& o, int s)
                         {
                             const Derived& d = Series();
                             if (s == 0)
                             {
                                 o.longs.clear();
                                 o.shorts.clear();
                             }
                             if (bands)
                                 FindTurningPointSetupsAlt(
                                     d.oscillator, d.band, d.fast, d.medium, m.high, m.low, m.close,
                                     &d.haOpen, &d.haClose, d.band, d.band, o.longs, o.shorts, s, 0.5, 1.0,
                                     0.0, 0.5, 0.5, 1, 0.5, 1.0, 1.5, 1.0, 2.0, true, 5, true, o.tracker);
                             else
                                 FindTurningPointSetups(d.oscillator, d.band, d.fast, d.medium, m.high, m.low,
                                                        m.close, &d.haOpen, &d.haClose, d.band, d.band,
                                                        o.longs, o.shorts, s, 0.5, 1.0, 0.0, 0.5, 0.5, 1.0,
                                                        1.5, 1.0, 2.0, true, 5, true, o.tracker);
                         }});
    for (KernelCase& k : cases)
        k.floorGoal = FloorGoal(k.name);
    return cases;
}

// ---- plain reference loops over the raw arrays ----

// The deviation of the last n closes from running sums of the values and their squares.
void ReferenceDeviation(const Arrays& a, double* out, int n, bool sample)
{
    double sum = 0;
    double squares = 0;
    for (int i = 0; i < a.n; ++i)
    {
        sum += a.close[i];
        squares += a.close[i] * a.close[i];
        if (i >= n)
        {
            sum -= a.close[i - n];
            squares -= a.close[i - n] * a.close[i - n];
        }
        if (i >= n - 1)
        {
            const double variance =
                sample ? (squares - sum * sum / n) / (n - 1) : squares / n - (sum / n) * (sum / n);
            out[i] = variance > 0 ? std::sqrt(variance) : 0;
        }
    }
}

// The least-squares line of the last n closes, window by window: its end value and slope.
void ReferenceRegression(const Arrays& a, double* value, double* slope, int n)
{
    const double sumX = n * (n - 1) * 0.5;
    const double sumXSquared = n * (n - 1) * (2.0 * n - 1) / 6;
    const double divisor = sumX * sumX - n * sumXSquared;
    for (int i = n - 1; i < a.n; ++i)
    {
        double sumY = 0;
        double sumXY = 0;
        for (int x = 0; x < n; ++x)
        {
            const double y = a.close[i - n + 1 + x];
            sumY += y;
            sumXY += x * y;
        }
        const double b = (sumX * sumY - n * sumXY) / divisor;
        const double intercept = (sumY - b * sumX) / n;
        value[i] = intercept + b * (n - 1);
        slope[i] = b;
    }
}

// The mean of the last n closes and the bands `width` population deviations either side.
void ReferenceBollinger(const Arrays& a, double* middle, double* upper, double* lower, int n, double width)
{
    double sum = 0;
    double squares = 0;
    for (int i = 0; i < a.n; ++i)
    {
        sum += a.close[i];
        squares += a.close[i] * a.close[i];
        if (i >= n)
        {
            sum -= a.close[i - n];
            squares -= a.close[i - n] * a.close[i - n];
        }
        if (i >= n - 1)
        {
            const double mean = sum / n;
            const double variance = squares / n - mean * mean;
            const double deviation = variance > 0 ? std::sqrt(variance) : 0;
            middle[i] = mean;
            upper[i] = mean + width * deviation;
            lower[i] = mean - width * deviation;
        }
    }
}

void ReferenceLogReturns(const Arrays& a, double* out)
{
    for (int i = 1; i < a.n; ++i)
        out[i] = std::log(a.close[i] / a.close[i - 1]);
}

// The annualised sample deviation of the last n log returns.
void ReferenceHistoricalVolatility(const Arrays& a, double* out, int n)
{
    double sum = 0;
    double squares = 0;
    std::vector<double> window(static_cast<size_t>(n), 0.0);
    for (int i = 1; i < a.n; ++i)
    {
        const double r = std::log(a.close[i] / a.close[i - 1]);
        const size_t slot = static_cast<size_t>(i % n);
        sum += r - window[slot];
        squares += r * r - window[slot] * window[slot];
        window[slot] = r;
        if (i >= n)
        {
            const double variance = (squares - sum * sum / n) / (n - 1);
            out[i] = (variance > 0 ? std::sqrt(variance) : 0) * AnnualisationFactor;
        }
    }
}

// The adaptive average: the efficiency of the last n moves sets the smoothing between the
// fast and the slow constant, squared.
void ReferenceAdaptiveAverage(const Arrays& a, double* out, int n, int fast, int slow)
{
    const double fastest = 2.0 / (fast + 1);
    const double slowest = 2.0 / (slow + 1);
    double noise = 0;
    double average = a.close[0];
    for (int i = 1; i < a.n; ++i)
    {
        noise += std::fabs(a.close[i] - a.close[i - 1]);
        if (i > n)
            noise -= std::fabs(a.close[i - n] - a.close[i - n - 1]);
        if (i < n)
            continue;
        const double efficiency = noise > 0 ? std::fabs(a.close[i] - a.close[i - n]) / noise : 0;
        const double constant = efficiency * (fastest - slowest) + slowest;
        average += constant * constant * (a.close[i] - average);
        out[i] = average;
    }
}

std::vector<ReferenceCase> ReferenceCases()
{
    return {
        {"Bollinger/20", [](const Arrays& a, Outputs& o)
         { ReferenceBollinger(a, o[0].Values(), o[1].Values(), o[2].Values(), 20, 2.0); }},
        {"LogReturns", [](const Arrays& a, Outputs& o) { ReferenceLogReturns(a, o[0].Values()); }},
        {"HistoricalVolatility/20",
         [](const Arrays& a, Outputs& o) { ReferenceHistoricalVolatility(a, o[0].Values(), 20); }},
        {"AdaptiveMA/10/2/30",
         [](const Arrays& a, Outputs& o) { ReferenceAdaptiveAverage(a, o[0].Values(), 10, 2, 30); }},
        {"RollingStdDev/20/population",
         [](const Arrays& a, Outputs& o) { ReferenceDeviation(a, o[0].Values(), 20, false); }},
        {"RollingStdDev/20/sample",
         [](const Arrays& a, Outputs& o) { ReferenceDeviation(a, o[0].Values(), 20, true); }},
        {"LinearRegression/14",
         [](const Arrays& a, Outputs& o) { ReferenceRegression(a, o[0].Values(), o[1].Values(), 14); }},
    };
}

// ---- projections over the future slots ----
//
// Each against a bare implementation of the same work in alternating rounds: the same
// normal quantiles from the same library, the same exponentials, written to plain arrays
// and read from raw cells, with none of the kernels' output fields, clearing or locks.

namespace bare
{
double Quantile(double p)
{
    return boost::math::quantile(boost::math::normal_distribution<double>(), p);
}

// The lower and upper edge of the log-normal move after `years` at volatility s, drift r.
void Edges(double price, double z, double years, double s, double r, double& lower, double& upper)
{
    const double trend = (r - s * s / 2) * years;
    const double spread = z * s * std::sqrt(years);
    lower = price * std::exp(trend - spread);
    upper = price * std::exp(trend + spread);
}

// The cone's quantile on day d of `widening` days: 30 + d^2 x 38 / widening^2 percent
// while below 68, then one-sided 0.84.
double ConeZ(int d, int widening, double plateau)
{
    const double level =
        30.0 + static_cast<double>(d) * d * 38.0 / (static_cast<double>(widening) * widening);
    return level < 68 ? Quantile(level / 200 + 0.5) : plateau;
}

struct Slots
{
    std::vector<double> lower;
    std::vector<double> upper;
    explicit Slots(std::size_t n) : lower(n), upper(n) {}
};

void Cone(Slots& out, int first, int size, double price, double s, double r, int widening)
{
    const double plateau = Quantile(0.84);
    for (int i = first; i < size; ++i)
    {
        const int d = i - first;
        Edges(price, ConeZ(d, widening, plateau), d / TradingDaysPerYear, s, r,
              out.lower[static_cast<size_t>(i)], out.upper[static_cast<size_t>(i)]);
    }
}

void Envelope(Slots& out, int first, int size, double price, double p, double s, double r)
{
    const double z = Quantile(p);
    for (int i = first; i < size; ++i)
        Edges(price, z, (i - first) / TradingDaysPerYear, s, r, out.lower[static_cast<size_t>(i)],
              out.upper[static_cast<size_t>(i)]);
}

// The annualised sample deviation of the log returns of the last n closes, then the first
// slot from count + 8 on whose 41-day cone encloses the target.
std::int32_t TargetDate(const double* close, int count, std::span<const std::int32_t> times, double target,
                        int n)
{
    double previous = NO_VALUE;
    for (int j = count - 1 - n; j >= 0 && previous == NO_VALUE; --j)
        previous = close[j];
    double sum = 0;
    double squares = 0;
    for (int j = count - n; j < count; ++j)
    {
        if (close[j] == NO_VALUE)
            continue;
        if (previous != NO_VALUE)
        {
            const double r = std::log(close[j] / previous);
            sum += r;
            squares += r * r;
        }
        previous = close[j];
    }
    const double s = std::sqrt(std::max((squares - sum * sum / n) / (n - 1), 0.0)) * AnnualisationFactor;
    const double price = close[count - 1];
    const double plateau = Quantile(0.84);
    for (int i = count + 8; i < static_cast<int>(times.size()); ++i)
    {
        const int d = i - (count - 1);
        double lower = 0;
        double upper = 0;
        Edges(price, ConeZ(d, 41, plateau), d / TradingDaysPerYear, s, 0.0, lower, upper);
        if (lower <= target && target <= upper)
            return times[static_cast<size_t>(i)];
    }
    return -1;
}
} // namespace bare

// The cone and the envelope are the chart's own projections, so their bare loops do the same
// arithmetic; the kernels' extra is the output fields and the clearing of the moved cone.
constexpr double PROJECTION_GOAL = 1.1;
// The target date reads the closes under the data set's lock and through its columns.
constexpr double TARGET_DATE_GOAL = 1.2;
// Calls this short are timed in batches, so the clock's own cost stays out of the ratio.
constexpr int CALLS_PER_ROUND = 1000;

void ConeOverFutureSlots(benchmark::State& state)
{
    const Market& m = kernelharness::Bars();
    const auto axis = m.data->GetTimeAxis();
    const int size = static_cast<int>(axis.size());
    Outputs o(2);
    bare::Slots slots(axis.size());
    int first = BarCount - 1;
    int bareFirst = BarCount - 1;
    benchpair::Paired(
        state,
        [&]
        {
            // The last bar of a live chart: the cone moves with it.
            CalcProbabilityCone(axis, o[0], o[1], first, 100.0, 0.3, 0.02, 41);
            first = first == BarCount - 1 ? BarCount - 2 : BarCount - 1;
            benchmark::DoNotOptimize(o[0].Values());
        },
        [&]
        {
            bare::Cone(slots, bareFirst, size, 100.0, 0.3, 0.02, 41);
            bareFirst = bareFirst == BarCount - 1 ? BarCount - 2 : BarCount - 1;
            benchmark::DoNotOptimize(slots.lower.data());
        },
        PROJECTION_GOAL);
    state.counters["slots"] = static_cast<double>(axis.size()) - (BarCount - 1);
}

void EnvelopeOverFutureSlots(benchmark::State& state)
{
    const Market& m = kernelharness::Bars();
    const auto axis = m.data->GetTimeAxis();
    Outputs o(2);
    bare::Slots slots(axis.size());
    benchpair::Paired(
        state,
        [&]
        {
            CalcProbabilityEnvelope(m.data->GetTimeAxis(), o[0], o[1], m.data->GetTime(BarCount - 1), -1,
                                    100.0, 0.84, 0.3, 0.02);
            benchmark::DoNotOptimize(o[0].Values());
        },
        [&]
        {
            bare::Envelope(slots, BarCount - 1, static_cast<int>(axis.size()), 100.0, 0.84, 0.3, 0.02);
            benchmark::DoNotOptimize(slots.lower.data());
        },
        PROJECTION_GOAL);
}

void TargetDate(benchmark::State& state)
{
    const Market& m = kernelharness::Bars();
    const double last = SeriesLastValid(m.close, BarCount - 1);
    std::int32_t ours = 0;
    std::int32_t baseline = 0;
    benchpair::Paired(
        state,
        [&] { benchmark::DoNotOptimize(ours = ProjectTargetDate(*m.data, last * 1.15, 0.0, true, 20, 0)); },
        [&]
        {
            benchmark::DoNotOptimize(baseline = bare::TargetDate(m.close.Values(), BarCount,
                                                                 m.data->GetTimeAxis(), last * 1.15, 20));
        },
        TARGET_DATE_GOAL);
    // A baseline that finds another slot does other work: the ratio would mean nothing.
    if (ours != baseline)
        state.SkipWithError("the bare target date differs from the projection's");
}

void PriceAtProbability(benchmark::State& state)
{
    double days = 1;
    double bareDays = 1;
    benchpair::Paired(
        state,
        [&]
        {
            for (int k = 0; k < CALLS_PER_ROUND; ++k)
            {
                benchmark::DoNotOptimize(ProbabilityConePrice(100.0, 0.84, days, 0.3, 0.02, true));
                days = days < 800 ? days + 1 : 1;
            }
        },
        [&]
        {
            for (int k = 0; k < CALLS_PER_ROUND; ++k)
            {
                double lower = 0;
                double upper = 0;
                bare::Edges(100.0, bare::Quantile(0.84), bareDays / TradingDaysPerYear, 0.3, 0.02, lower,
                            upper);
                benchmark::DoNotOptimize(lower);
                bareDays = bareDays < 800 ? bareDays + 1 : 1;
            }
        },
        PROJECTION_GOAL);
}

const bool registered = []
{
    kernelharness::Register("Volatility", Cases(), ReferenceCases());
    benchmark::RegisterBenchmark("Volatility/Projection/Cone/852", ConeOverFutureSlots)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Volatility/Projection/Envelope/852", EnvelopeOverFutureSlots)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Volatility/Projection/TargetDate", TargetDate)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Volatility/Projection/PriceAtProbability", PriceAtProbability)
        ->Unit(benchmark::kMicrosecond);
    return true;
}();
} // namespace volatilitybench
