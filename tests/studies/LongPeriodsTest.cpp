// Periods as long as the series or far longer: a window that never fills gives
// missing values, and no period sizes a buffer, wraps an index or costs more than the
// series itself.

#include "KernelTestSupport.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/SwingKernels.h"
#include "studies/framework/TurningPoints.h"
#include "studies/framework/VolatilityKernels.h"
#include "studies/framework/VolumeKernels.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace longperiodtest
{
using kerneltest::Bars;
using kerneltest::M;
using kerneltest::MakeOutput;

struct Case
{
    std::string name;
    int outputs;
    std::function<void(const Bars&, std::vector<std::unique_ptr<CField>>&, int start, int n)> run;
};

std::vector<Case> Cases()
{
    double gain = 0;
    double loss = 0;
    return {
        {"rsi", 1,
         [=](const Bars& b, auto& o, int s, int n) mutable
         { CalcWilderRSI(*b.close, *o[0], s, n, gain, loss); }},
        {"rate of change", 1,
         [](const Bars& b, auto& o, int s, int n) { CalcRateOfChange(*b.close, *o[0], s, n); }},
        {"momentum", 1, [](const Bars& b, auto& o, int s, int n) { CalcMomentum(*b.close, *o[0], s, n); }},
        {"cci", 2, [](const Bars& b, auto& o, int s, int n) { CalcCCI(*b.close, *o[0], *o[1], s, n); }},
        {"williams %r", 1,
         [](const Bars& b, auto& o, int s, int n)
         { CalcWilliamsPercentR(*b.high, *b.low, *b.close, *o[0], s, n); }},
        {"chaikin money flow", 1,
         [](const Bars& b, auto& o, int s, int n)
         { CalcChaikinMoneyFlow(*b.high, *b.low, *b.close, *b.volume, *o[0], s, n); }},
        {"money-flow index", 1,
         [](const Bars& b, auto& o, int s, int n)
         { CalcMoneyFlowIndex(*b.high, *b.low, *b.close, *b.volume, *o[0], s, n); }},
        {"bollinger", 3,
         [](const Bars& b, auto& o, int s, int n)
         { CalcBollingerBands(*b.close, *o[0], *o[1], *o[2], s, n, 2.0); }},
        {"historical volatility", 1,
         [](const Bars& b, auto& o, int s, int n)
         { CalcHistoricalVolatility(*b.close, *o[0], s, n, DIVISOR_SAMPLE); }},
        {"rolling deviation", 1,
         [](const Bars& b, auto& o, int s, int n)
         { CalcRollingStdDev(*b.close, *o[0], s, n, DIVISOR_POPULATION); }},
        {"adaptive average", 1,
         [](const Bars& b, auto& o, int s, int n) { CalcAdaptiveMA(*b.close, *o[0], s, n, 2, 30); }},
        {"volatility stop", 3,
         [](const Bars& b, auto& o, int s, int n)
         {
             int direction = 0;
             double upper = 0;
             double lower = 0;
             CalcVolatilityStop(*b.high, *b.low, *b.close, *o[0], *o[1], *o[2], s, n, n, 2.0, direction,
                                upper, lower);
         }},
    };
}

TEST(LongPeriods, GiveMissingValuesAndStayCheap)
{
    const Bars bars = kerneltest::MakeBars(40, true, 51);
    for (const Case& c : Cases())
        for (int n : {41, 1 << 30, INT_MAX})
            for (int start : {0, 39})
            {
                std::vector<std::unique_ptr<CField>> outputs;
                for (int i = 0; i < c.outputs; ++i)
                    outputs.push_back(MakeOutput(40));
                c.run(bars, outputs, start, n);
                // The first output of each: no value anywhere.
                for (int i = 0; i < outputs[0]->count(); ++i)
                    ASSERT_EQ(outputs[0]->value(i), M)
                        << c.name << " n " << n << " start " << start << " bar " << i;
            }
}

// The stochastic's windows reach back to bar 0: a %K period beyond the series is the
// whole series so far. Long smoothing periods sum every present value so far,
// divided by the period.
TEST(LongPeriods, StochasticWindowsLongerThanTheSeries)
{
    const Bars bars = kerneltest::MakeBars(40, false, 52);
    std::unique_ptr<CField> f[3] = {MakeOutput(40), MakeOutput(40), MakeOutput(40)};
    std::unique_ptr<CField> g[3] = {MakeOutput(40), MakeOutput(40), MakeOutput(40)};
    CalcStochastic(*bars.high, *bars.low, *bars.close, *f[0], *f[1], *f[2], 0, 40, 3, 3);
    for (int k : {1 << 30, INT_MAX})
    {
        CalcStochastic(*bars.high, *bars.low, *bars.close, *g[0], *g[1], *g[2], 0, k, 3, 3);
        EXPECT_EQ(kerneltest::Cells(*g[2]), kerneltest::Cells(*f[2])) << k;
    }
    for (int period : {100, INT_MAX})
    {
        CalcStochastic(*bars.high, *bars.low, *bars.close, *f[0], *f[1], *f[2], 0, 5, period, 1);
        double sum = 0;
        for (int i = 0; i < 40; ++i)
        {
            sum += f[0]->value(i);
            EXPECT_NEAR(f[1]->value(i), sum / period, 1e-9 * std::max(1.0, sum / period))
                << period << " " << i;
        }
    }
}

TEST(LongPeriods, SwingsCyclesAndHorizons)
{
    const Bars bars = kerneltest::MakeBars(40, false, 53);
    const auto highs = MakeOutput(40);
    const auto lows = MakeOutput(40);
    // Windows longer than the series: the overall high and low are the only swings.
    FindSwingPoints(*bars.high, *bars.low, *highs, *lows, 0, INT_MAX, INT_MAX, 0, 0.0);
    int marked = 0;
    for (int i = 0; i < 40; ++i)
        marked += (highs->value(i) != M) + (lows->value(i) != M);
    EXPECT_EQ(marked, 2);
    FindSwingPoints(*bars.high, *bars.low, *highs, *lows, 39, INT_MAX, INT_MAX, 0, 0.0);
    EXPECT_EQ(AverageSwingSpacing(*highs, *lows, INT_MAX), AverageSwingSpacing(*highs, *lows, 2));

    // Walking back from a bar past the end starts at the last bar.
    EXPECT_EQ(AverageSwingMove(*highs, *lows, INT_MAX, INT_MAX),
              AverageSwingMove(*highs, *lows, 39, INT_MAX));

    TurningPointSetup setup;
    setup.direction = 1;
    setup.bar = 3;
    setup.entry = 1e9;
    setup.stop = -1;
    COTPConfirmBar().ConfirmLong(setup, *bars.high, *bars.low, *bars.close, INT_MAX);
    EXPECT_TRUE(setup.confirmed); // the horizon lies beyond the data: still open
}
} // namespace longperiodtest

namespace longperiodtest
{
// Single windows and signal ranges that end past the series, or start with it: the bars
// beyond the end hold nothing, so they neither change the result nor cost a loop.
TEST(LongPeriods, WindowsEndingPastTheSeries)
{
    const Bars bars = kerneltest::MakeBars(40, true, 54); // bar 0 is missing
    EXPECT_EQ(StdDevAt(*bars.close, INT_MAX, INT_MAX, DIVISOR_SAMPLE),
              StdDevAt(*bars.close, 39, INT_MAX, DIVISOR_SAMPLE));
    const std::vector<double> values{1, 2, 4};
    EXPECT_EQ(StdDevOfValues(values, INT_MAX, INT_MAX, DIVISOR_POPULATION),
              StdDevOfValues(values, 2, INT_MAX, DIVISOR_POPULATION));
    EXPECT_EQ(StdDevOfValues({}, 0, INT_MAX, DIVISOR_POPULATION), M);

    const auto all = MakeOutput(40);
    const auto last = MakeOutput(40);
    CalcZeroCrossSignal(*bars.close, *all, 0, INT_MAX);
    CalcZeroCrossSignal(*bars.close, *last, 0, 39);
    EXPECT_EQ(kerneltest::Cells(*all), kerneltest::Cells(*last));
    CalcBandCrossSignal(*bars.close, *bars.high, *all, 0, INT_MAX, 1.0, true, 1.0);
    CalcBandCrossSignal(*bars.close, *bars.high, *last, 0, 39, 1.0, true, 1.0);
    EXPECT_EQ(kerneltest::Cells(*all), kerneltest::Cells(*last));
}

// The volume analysis with its periods and the median shift far beyond the series:
// no band, no median average and no volume on any bar, and no line sized by the shift.
TEST(LongPeriods, VolumeAnalysis)
{
    const Bars bars = kerneltest::MakeBars(40, true, 55);
    const auto data = kerneltest::MakeDataSet(*bars.high, *bars.low, *bars.close, *bars.volume);
    std::unique_ptr<CField> f[11];
    for (auto& field : f)
        field = MakeOutput(0);
    for (int huge : {1 << 30, INT_MAX})
    {
        CalcBandCloseVolume(*data, *f[0], *f[1], *f[2], *f[3], *f[4], *f[5], *f[6], *f[7], *f[8], *f[9], 0, 3,
                            3, huge, 1, 2, 1.5, 2.5, huge, {});
        EXPECT_EQ(f[9]->count(), 40) << "median average";
        for (int column : {5, 6, 7, 8, 9})
            for (int i = 0; i < 40; ++i)
                ASSERT_EQ(f[column]->value(i), M) << huge << " column " << column << " bar " << i;
        CalcBandRangeVolume(*data, *f[0], *f[1], *f[2], *f[3], *f[4], *f[5], *f[6], *f[7], *f[8], *f[9],
                            *f[10], 0, huge, huge, 1, 2, 1, 2, {});
        for (int column : {0, 5, 9, 10})
            for (int i = 0; i < 40; ++i)
                ASSERT_EQ(f[column]->value(i), M) << huge << " column " << column << " bar " << i;
    }
}
} // namespace longperiodtest
