#include "studies/framework/SignalKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace signaltest
{
using kerneltest::M;
using kerneltest::MakeOutput;
using kerneltest::MakeSeries;

using kerneltest::ExpectCells;

struct Stop
{
    std::unique_ptr<CField> atr = MakeOutput(0);
    std::unique_ptr<CField> signal = MakeOutput(0);
    std::unique_ptr<CField> stop = MakeOutput(0);
    int direction = 7;
    double upper = 0;
    double lower = 0;
};

// Bars 2 wide around each close, so the true range is 2 until the close drops.
struct StopBars
{
    std::unique_ptr<CField> high, low, close;
    explicit StopBars(const std::vector<double>& closes)
    {
        std::vector<double> h, l;
        for (double c : closes)
        {
            h.push_back(c == M ? M : c + 1);
            l.push_back(c == M ? M : c - 1);
        }
        high = MakeSeries(h);
        low = MakeSeries(l);
        close = MakeSeries(closes);
    }
};

TEST(SignalKernels, VolatilityStopRisesThenTurns)
{
    const StopBars bars({10, 10.5, 11, 11.5, 12, 12.5, 13, 9});
    Stop s;
    CalcVolatilityStop(*bars.high, *bars.low, *bars.close, *s.atr, *s.signal, *s.stop, 0, 2, 2, 1.0,
                       s.direction, s.upper, s.lower);
    // The drop to 9 has a true range of 13 - 8 = 5: ATR (2 + 5) / 2.
    ExpectCells(*s.atr, {M, 2, 2, 2, 2, 2, 2, 3.5}, "atr");
    // Seeded at bar 1 with 10 + 2 and 10.5 - 2; the rise through 12 starts the trend,
    // the lower stop rises with the closes, and the close below it turns the trend to
    // the upper stop 9 + 3.5.
    ExpectCells(*s.stop, {M, M, M, M, M, 10.5, 11, 12.5}, "stop");
    ExpectCells(*s.signal, {M, M, M, M, M, -1, -1, 1}, "signal");
    // The cells hold the state before the last bar.
    EXPECT_EQ(s.direction, 1);
    EXPECT_EQ(s.lower, 11);
}

TEST(SignalKernels, VolatilityStopSeedsPastAMissingBar)
{
    StopBars bars({10, 10.5, 11, 11.5, 12, 12.5, 13, 9});
    (*bars.high)[1] = M; // no true range at bar n - 1
    Stop s;
    CalcVolatilityStop(*bars.high, *bars.low, *bars.close, *s.atr, *s.signal, *s.stop, 0, 2, 2, 1.0,
                       s.direction, s.upper, s.lower);
    // The ATR starts at bar 2 (the true ranges of bars 2 and 0), the stop there too.
    ExpectCells(*s.atr, {M, M, 2, 2, 2, 2, 2, 3.5}, "atr");
    EXPECT_EQ(s.stop->value(6), 11);
    EXPECT_EQ(s.stop->value(7), 12.5);
}

TEST(SignalKernels, VolatilityStopOfPlainColumnsEqualsTheDerivedSeriesOne)
{
    // Plain closes are taken a block of bars at a time, a derived series bar by bar: the
    // same stops to the bit across block edges and gaps, and over a stretch of zeros of
    // either sign.
    const kerneltest::Bars bars = kerneltest::MakeBars(5000, true, 17);
    std::vector<double> closes = kerneltest::Cells(*bars.close);
    for (int i = 3000; i < 3040; ++i)
        closes[static_cast<size_t>(i)] = i % 3 == 0 ? M : (i % 2 == 0 ? 0.0 : -0.0);
    const auto close = MakeSeries(closes);
    const kerneltest::ThroughValue derived(*close);
    for (const int m : {1, 3, 10, 50})
    {
        Stop plain;
        Stop through;
        CalcVolatilityStop(*bars.high, *bars.low, *close, *plain.atr, *plain.signal, *plain.stop, 0, 14, m,
                           3.0, plain.direction, plain.upper, plain.lower);
        CalcVolatilityStop(*bars.high, *bars.low, derived, *through.atr, *through.signal, *through.stop, 0,
                           14, m, 3.0, through.direction, through.upper, through.lower);
        const std::vector<double> a = kerneltest::Cells(*plain.stop);
        const std::vector<double> b = kerneltest::Cells(*through.stop);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::signbit(a[i]), std::signbit(b[i])) << m << " at " << i;
        EXPECT_EQ(a, b) << m;
        EXPECT_EQ(kerneltest::Cells(*plain.signal), kerneltest::Cells(*through.signal)) << m;
    }
}

// Under each vector width.
class AdaptiveAverageKernel : public kerneltest::UnderWidth
{
};

TEST_P(AdaptiveAverageKernel, AgreesWithTheDirectCalculation)
{
    const auto in = MakeSeries({1, 2, 4, 3, 5});
    const auto out = MakeOutput(0);
    // Equal periods: an exponential average with constant (2 / (3 + 1))^2, from 4 at bar 2.
    CalcAdaptiveMA(*in, *out, 0, 2, 3, 3);
    ExpectCells(*out, {M, M, M, 3.75, 3.75 + 0.25 * (5 - 3.75)}, "equal periods");
    // Bar 3: change |3 - 2| over noise |3 - 4| + |4 - 2|.
    CalcAdaptiveMA(*in, *out, 0, 2, 2, 30);
    const double f = 2.0 / 3;
    const double s = 2.0 / 31;
    const double smoothing = (1.0 / 3 * (f - s) + s) * (1.0 / 3 * (f - s) + s);
    EXPECT_NEAR(out->value(3), 4 + smoothing * (3 - 4), 1e-12);
    // Without change in the window the bar is left missing.
    const auto flat = MakeSeries({2, 2, 2, 2, 2});
    CalcAdaptiveMA(*flat, *out, 0, 2, 2, 30);
    ExpectCells(*out, {M, M, M, M, M}, "flat");
}

INSTANTIATE_TEST_SUITE_P(Widths, AdaptiveAverageKernel, ::testing::ValuesIn(kerneltest::BothWidths),
                         kerneltest::WidthParamName);

TEST(SignalKernels, StrengthLevels)
{
    struct Case
    {
        const char* name;
        std::vector<double> input;
        std::vector<double> levels;
    };
    const std::vector<Case> cases = {
        // 0, then above 2, back inside 1 (level), below 0, above 0, below 0 again: ends.
        {"positive", {0, 2.5, 0.5, -0.5, 0.5, -0.2}, {M, M, 1, 1, 1, M}},
        {"negative", {0, -2.5, -0.5, 0.5, -0.5, 0.2}, {M, M, -1, -1, -1, M}},
        // Back inside 1 but below -3 at once: no level; a level ends at or above 1.
        {"outer exits", {2.5, -3.5, 2.5, 0.5, 1.0, 0.5}, {M, M, M, 1, M, M}},
        {"missing values keep the state", {2.5, M, 0.5, M, -0.5}, {M, M, 1, M, 1}},
    };
    for (const Case& c : cases)
    {
        const auto in = MakeSeries(c.input);
        const auto out = MakeOutput(0);
        int state = 5;
        int sub = 0;
        EXPECT_EQ(CalcStrengthLevelState(*in, *out, 0, 2, 1, 3, state, sub),
                  static_cast<int>(c.input.size()));
        ExpectCells(*out, c.levels, c.name);
    }
}

TEST(SignalKernels, CrossingSignals)
{
    const auto in = MakeSeries({1, -1, 0, 2, M, 3, -2});
    const auto out = MakeOutput(0);
    CalcZeroCrossSignal(*in, *out, 0, 6);
    ExpectCells(*out, {M, -1, M, 1, M, M, -1}, "zero cross");
    CalcZeroCrossSignal(*in, *out, 3, 5); // resumed; the last bar excluded
    ExpectCells(*out, {M, -1, M, 1, M, M, M}, "zero cross to bar 5");

    const auto band = MakeSeries(std::vector<double>(6, 1.0));
    const auto swings = MakeSeries({3, 1.5, 1, -3, -1.5, 0.5});
    CalcBandCrossSignal(*swings, *band, *out, 0, 5, 2.0, false, 0.0);
    ExpectCells(*out, {M, -1, M, M, 1, M}, "band cross");
    CalcBandCrossSignal(*swings, *band, *out, 0, 5, 2.0, true, 4.0);
    ExpectCells(*out, {M, M, M, M, M, M}, "band cross, runs short of 4 bands");
    CalcBandCrossSignal(*swings, *band, *out, 0, 5, 2.0, true, 2.5);
    ExpectCells(*out, {M, -1, M, M, 1, M}, "band cross, runs reach 2.5 bands");

    const auto crosses = MakeSeries({-1, -3, -0.5, 1, 2, 0.5, -1, 1});
    const auto wide = MakeSeries(std::vector<double>(8, 1.0));
    CalcConfirmedZeroCross(*crosses, *wide, *out, 0, 7, 2.0);
    // The last cross up follows a run of -1 only.
    ExpectCells(*out, {M, M, M, 1, M, M, -1, M}, "confirmed zero cross");
}

TEST(SignalKernels, ThreeBarReversals)
{
    // Bars 1-2 fall with lower highs and lows, bar 3 rises with a lower low (three-bar
    // warning A), bar 4 makes a higher high (four-bar turn up); bars 5-8 mirror it.
    const auto o = MakeSeries({10, 10, 9, 7.8, 8.5, 9, 10, 11.2, 10.5});
    const auto h = MakeSeries({10.5, 10.2, 9.5, 8.8, 9.2, 10.2, 11.5, 11.8, 10.8});
    const auto l = MakeSeries({9.5, 8.8, 7.5, 7.2, 8.4, 8.9, 9.9, 10.4, 10.1});
    const auto c = MakeSeries({10, 9, 8, 8.5, 9, 10, 11, 10.5, 10.2});
    std::vector<double> osc(9, 1.0);
    osc[4] = 0; // fails the confirmation
    const auto oscillator = MakeSeries(osc);
    const auto band = MakeSeries(std::vector<double>(9, 1.0));
    std::unique_ptr<CField> f[6];
    for (auto& field : f)
        field = MakeOutput(0);
    auto run = [&](bool excludeLast, bool confirm)
    {
        FindThreeBarReversals(*o, *h, *l, *c, *oscillator, *band, *f[0], *f[1], *f[2], *f[3], *f[4], *f[5], 0,
                              excludeLast, confirm, 0.5, -2.0);
    };
    run(false, false);
    ExpectCells(*f[0], {M, M, M, M, 8.4, M, M, M, M}, "Up");
    ExpectCells(*f[1], {M, M, M, 7.2, M, M, M, M, M}, "UpWarningA");
    ExpectCells(*f[2], std::vector<double>(9, M), "UpWarningB");
    ExpectCells(*f[3], {M, M, M, M, M, M, M, M, 10.8}, "Down");
    ExpectCells(*f[4], {M, M, M, M, M, M, M, 11.8, M}, "DownWarningA");
    ExpectCells(*f[5], std::vector<double>(9, M), "DownWarningB");
    run(true, true);
    ExpectCells(*f[0], std::vector<double>(8, M), "Up, confirmation failing at bar 4");
    EXPECT_EQ(f[1]->value(3), 7.2);
    EXPECT_EQ(f[3]->count(), 8); // the last bar is not judged
    EXPECT_EQ(f[4]->value(7), 11.8);
}

TEST(SignalKernels, BarPatterns)
{
    // Colours falling, falling, rising, rising, falling, falling, rising.
    const auto haOpen = MakeSeries({2, 2, 1, 1, 2, 2, 1});
    const auto haClose = MakeSeries({1, 1, 2, 2, 1, 1, 2});
    const auto haLow = MakeSeries({10, 11, 12, 13, 14, 15, 16});
    const auto band = MakeSeries(std::vector<double>(7, 1.0));
    const auto oscillator = MakeSeries({0, 0, 2, 0, 0, 0, 0});
    const auto out = MakeOutput(0);
    FindBarPatternLong(*haOpen, *haLow, *haClose, *oscillator, *band, *out, 0, CANDLE_FALLING, CANDLE_FALLING,
                       CANDLE_RISING, false, false, 1.0);
    ExpectCells(*out, {M, M, 12, M, M, M, 16}, "falling, falling, rising");
    FindBarPatternLong(*haOpen, *haLow, *haClose, *oscillator, *band, *out, 0, CANDLE_FALLING, CANDLE_FALLING,
                       CANDLE_RISING, true, true, 1.0);
    ExpectCells(*out, {M, M, 12, M, M, M}, "confirmed, the last bar excluded");
    // Code 0 accepts any colour; the short pattern marks its value series.
    FindBarPatternShort(*haOpen, *haLow, *haClose, *oscillator, *band, *out, 0, 0, CANDLE_RISING,
                        CANDLE_FALLING, false, false, 1.0);
    ExpectCells(*out, {M, M, M, M, 14, M, M}, "any, rising, falling");
}
} // namespace signaltest
