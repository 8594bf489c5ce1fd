#include "studies/framework/OscillatorKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace oscillatortest
{
using kerneltest::M;
using kerneltest::MakeOutput;
using kerneltest::MakeSeries;

using kerneltest::ExpectCells;

struct Rsi
{
    std::unique_ptr<CField> out = MakeOutput(0);
    double gain = 0;
    double loss = 0;
    void Run(const COperator& in, int n) { CalcWilderRSI(in, *out, 0, n, gain, loss); }
};

TEST(OscillatorKernels, RsiHandChecked)
{
    // Seed over bars 1 and 2 (+1, -0.5), divided by n = 3: gain 1/3, loss 1/6; the
    // missing bar 4 is skipped and bar 5 measures its change from bar 3.
    const auto in = MakeSeries({10, 11, 10.5, 12, M, 12, 11});
    Rsi rsi;
    rsi.Run(*in, 3);
    // Bar 3: +1.5 gives gain 13/18, loss 1/9; bar 5: 0 gives 13/27, 2/27; bar 6: -1 gives 26/81, 31/81.
    const double bar3 = 100 - 100 / ((13.0 / 18) / (1.0 / 9) + 1);
    const double bar6 = 100 - 100 / ((26.0 / 81) / (31.0 / 81) + 1);
    ExpectCells(*rsi.out, {M, M, M, bar3, M, bar3, bar6}, "rsi");
    // The cells hold the averages before the last bar.
    EXPECT_NEAR(rsi.gain, 13.0 / 27, 1e-15);
    EXPECT_NEAR(rsi.loss, 2.0 / 27, 1e-15);
}

TEST(OscillatorKernels, RsiWarmUpRiseAndFlat)
{
    std::vector<double> rising;
    for (int i = 0; i < 30; ++i)
        rising.push_back(50 + i * 0.5);
    const auto up = MakeSeries(rising);
    Rsi rsi;
    rsi.Run(*up, 14);
    std::vector<double> expected(30, 100.0);
    std::fill(expected.begin(), expected.begin() + 14, M); // bars 1..13 only seed
    ExpectCells(*rsi.out, expected, "rising");

    // No movement at all: 0 / 0 has no value, so nothing is written (never a NaN).
    const auto flat = MakeSeries(std::vector<double>(20, 7.0));
    Rsi still;
    still.Run(*flat, 5);
    ExpectCells(*still.out, std::vector<double>(20, M), "flat");

    // A fall followed by a flat stretch keeps a loss and gives 0, not a gap.
    const auto fallThenFlat = MakeSeries({10, 9, 8, 8, 8, 8});
    Rsi falling;
    falling.Run(*fallThenFlat, 2);
    ExpectCells(*falling.out, {M, M, 0, 0, 0, 0}, "falling");
}

TEST(OscillatorKernels, RateOfChangeAndMomentum)
{
    const auto in = MakeSeries({10, M, 12, 0, 15, 5});
    const auto roc = MakeOutput(0);
    const auto momentum = MakeOutput(0);
    CalcRateOfChange(*in, *roc, 0, 2);
    CalcMomentum(*in, *momentum, 0, 2);
    // References: bar 2 and 3 use bar 0 (bar 1 is missing), bar 4 bar 2, bar 5 bar 3 (which is 0).
    ExpectCells(*roc, {M, M, 20, -100, 25, 0}, "rate of change");
    ExpectCells(*momentum, {M, M, 2, -10, 3, 5}, "momentum");
}

TEST(OscillatorKernels, RateOfChangeAndMomentumReachBackOverARunOfGaps)
{
    // Bars 2 to 4 are missing: bars 5 and 6 both reach back past the run to bar 1, however
    // the bars are grouped; bar 9, the last, to bar 7.
    const auto in = MakeSeries({10, 11, M, M, M, 14, 15, 16, 17, 18});
    const auto roc = MakeOutput(0);
    const auto momentum = MakeOutput(0);
    CalcRateOfChange(*in, *roc, 0, 2);
    CalcMomentum(*in, *momentum, 0, 2);
    ExpectCells(*momentum, {M, M, M, M, M, 3, 4, 2, 2, 2}, "momentum", 0);
    ExpectCells(*roc, {M, M, M, M, M, 3.0 / 11 * 100, 4.0 / 11 * 100, 2.0 / 14 * 100, 2.0 / 15 * 100, 12.5},
                "rate of change");
}

// Both kernels over x with lag n, a full pass and one resumed at `start`, against the direct
// look-back: the last present value at or before i - n, to the bit.
void ExpectDirectLookBack(const std::vector<double>& x, int n, int start, const std::string& what)
{
    const auto in = MakeSeries(x);
    const auto roc = MakeOutput(0);
    const auto momentum = MakeOutput(0);
    CalcRateOfChange(*in, *roc, 0, n);
    CalcMomentum(*in, *momentum, 0, n);
    CalcRateOfChange(*in, *roc, start, n);
    CalcMomentum(*in, *momentum, start, n);
    const int count = static_cast<int>(x.size());
    ASSERT_EQ(momentum->count(), count) << what;
    ASSERT_EQ(roc->count(), count) << what;
    for (int i = 0; i < count; ++i)
    {
        int r = i - n;
        while (r >= 0 && x[static_cast<size_t>(r)] == M)
            --r;
        const double v = x[static_cast<size_t>(i)];
        const double reference = r >= 0 ? x[static_cast<size_t>(r)] : M;
        const bool valued = i >= n && v != M && reference != M;
        const std::string where = what + ", n " + std::to_string(n) + " start " + std::to_string(start) +
                                  " bar " + std::to_string(i);
        EXPECT_EQ(momentum->value(i), valued ? v - reference : M) << where;
        EXPECT_EQ(roc->value(i), !valued          ? M
                                 : reference != 0 ? (v - reference) / reference * 100
                                                  : 0.0)
            << where;
    }
}

// Long enough for the block loops: scattered gaps, runs of two and three, a run longer than a block,
// a zero reference, and present values one bit away from the missing value (they must
// count as present), for lags below, at and past a block's mask word; every pass, also one
// resumed, gives the bits of the direct look-back, in both bodies.
TEST(OscillatorKernels, RateOfChangeAndMomentumMatchDirectLookBack)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(1200, true, 11);
    std::vector<double> x = kerneltest::Cells(*bars.close);
    x[200] = M;
    x[201] = M;
    for (int i = 400; i < 403; ++i)
        x[static_cast<size_t>(i)] = M;
    for (int i = 600; i < 750; ++i)
        x[static_cast<size_t>(i)] = M;
    x[500] = 0.0;
    const double nearMissing = std::nextafter(M, 1.0);
    x[300] = nearMissing;
    x[301] = nearMissing;
    x[311] = M;
    for (kernel::VectorWidth width : kerneltest::BothWidths)
    {
        const kerneltest::VectorWidthScope scope(width);
        for (int n : {1, 2, 10, 63, 64, 65, 130, 700})
            for (int start : {0, 250, 660})
            {
                ExpectDirectLookBack(x, n, start, kerneltest::WidthName(width));
                if (::testing::Test::HasFailure())
                    return;
            }
    }
}

// A run of missing values of each length that matters (one: the cell before the lagged one
// stands in; two: neither does; three; and longer than the lag), moved over every place of
// the eight-bar steps near the start of the series, where the references run out, and over
// the last bars, for lags that put the lagged cells at every place of a cache line. Each
// body gives the direct look-back's bits, over full and resumed passes alike.
TEST(OscillatorKernels, RateOfChangeAndMomentumOverRunsOfGapsInBothBodies)
{
    constexpr int Count = 120;
    const std::vector<double> walk = kerneltest::Cells(*kerneltest::MakeBars(Count, false, 5).close);
    std::vector<int> places;
    for (int at = 0; at < 40; ++at)
        places.push_back(at);
    for (int at = Count - 24; at < Count; ++at)
        places.push_back(at);
    for (kernel::VectorWidth width : kerneltest::BothWidths)
    {
        const kerneltest::VectorWidthScope scope(width);
        for (int length : {1, 2, 3, 13})
            for (int at : places)
            {
                std::vector<double> x = walk;
                std::fill(x.begin() + at, x.begin() + std::min(at + length, Count), M);
                // A second run one lag later, so that a bar's reference and its own cell both miss.
                std::fill(x.begin() + std::min(at + 11, Count), x.begin() + std::min(at + 11 + length, Count),
                          M);
                for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 11, 17})
                {
                    const std::string what = kerneltest::WidthName(width) + ", run of " +
                                             std::to_string(length) + " at " + std::to_string(at);
                    ExpectDirectLookBack(x, n, std::min(at + n, Count - 1), what);
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
    }
}

struct Stochastic
{
    std::unique_ptr<CField> raw = MakeOutput(0);
    std::unique_ptr<CField> smoothed = MakeOutput(0);
    std::unique_ptr<CField> d = MakeOutput(0);
    void Run(const COperator& h, const COperator& l, const COperator& c, int k, int s, int dp)
    {
        CalcStochastic(h, l, c, *raw, *smoothed, *d, 0, k, s, dp);
    }
};

TEST(OscillatorKernels, StochasticHandChecked)
{
    const auto h = MakeSeries({10, 12, 11, M, 13});
    const auto l = MakeSeries({8, 9, 9, 9, 10});
    const auto c = MakeSeries({9, 11, 10, 10, 12});
    Stochastic st;
    st.Run(*h, *l, *c, 3, 3, 2);
    // Windows of 3 bars from the start of the data; the divisors stay 3 and 2 near the start.
    const double raw0 = 50;
    const double raw1 = 75;
    const double raw2 = 50;
    const double raw4 = 75; // bars 2..4 without bar 3's missing high: high 13, low 9
    ExpectCells(*st.raw, {raw0, raw1, raw2, M, raw4}, "raw %K");
    const double s0 = raw0 / 3;
    const double s1 = (raw1 + raw0) / 3;
    const double s2 = (raw2 + raw1 + raw0) / 3;
    const double s4 = (raw4 + raw2) / 3;
    ExpectCells(*st.smoothed, {s0, s1, s2, M, s4}, "smoothed %K");
    ExpectCells(*st.d, {s0 / 2, (s1 + s0) / 2, (s2 + s1) / 2, M, s4 / 2}, "%D");

    // A window without range gives 100.
    const auto flat = MakeSeries(std::vector<double>(6, 4.0));
    Stochastic still;
    still.Run(*flat, *flat, *flat, 3, 1, 1);
    ExpectCells(*still.raw, std::vector<double>(6, 100.0), "flat");
}

// Fast %K over complete windows, then two simple averages of 3: once every window is
// full (bar k + 3), the kernel gives the textbook stochastic.
// A full pass over a long series, by block extremes (also for a period past the buffers
// kept on the stack), gives the bits of a pass resumed in the middle, which follows each
// window on its own.
TEST(OscillatorKernels, StochasticFullPassEqualsAResumedOneOnALongSeries)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(20000, true, 3);
    for (auto [k, s, dp] : {std::tuple{14, 3, 3}, std::tuple{5, 1, 4}, std::tuple{600, 2, 40}})
    {
        Stochastic st;
        st.Run(*bars.high, *bars.low, *bars.close, k, s, dp);
        const std::vector<double> raw = kerneltest::Cells(*st.raw);
        const std::vector<double> smoothed = kerneltest::Cells(*st.smoothed);
        const std::vector<double> d = kerneltest::Cells(*st.d);
        CalcStochastic(*bars.high, *bars.low, *bars.close, *st.raw, *st.smoothed, *st.d, 7000, k, s, dp);
        const std::string what = "k " + std::to_string(k);
        ExpectCells(*st.raw, raw, what + " raw", 0);
        ExpectCells(*st.smoothed, smoothed, what + " smoothed", 0);
        ExpectCells(*st.d, d, what + " d", 0);
    }
}

TEST(OscillatorKernels, StochasticAfterWarmUpMatchesTextbook)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(200, false, 11);
    const int k = 14;
    Stochastic st;
    st.Run(*bars.high, *bars.low, *bars.close, k, 3, 3);
    std::vector<double> fast(200, M);
    for (int i = k - 1; i < 200; ++i)
    {
        double hh = -1e300;
        double ll = 1e300;
        for (int j = i - k + 1; j <= i; ++j)
        {
            hh = std::max(hh, bars.high->value(j));
            ll = std::min(ll, bars.low->value(j));
        }
        fast[static_cast<size_t>(i)] = (bars.close->value(i) - ll) / (hh - ll) * 100;
    }
    auto average3 = [](const std::vector<double>& v, int i) { return (v[i] + v[i - 1] + v[i - 2]) / 3; };
    std::vector<double> slow(200, M);
    for (int i = k + 1; i < 200; ++i)
        slow[static_cast<size_t>(i)] = average3(fast, i);
    for (int i = k + 3; i < 200; ++i)
    {
        EXPECT_NEAR(st.raw->value(i), fast[static_cast<size_t>(i)], 1e-9) << i;
        EXPECT_NEAR(st.smoothed->value(i), slow[static_cast<size_t>(i)], 1e-9) << i;
        EXPECT_NEAR(st.d->value(i), average3(slow, i), 1e-9) << i;
    }
}

TEST(OscillatorKernels, CciMatchesTextbookAndSkipsFlatWindows)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(120, false, 5);
    std::vector<double> typical;
    for (int i = 0; i < 120; ++i)
        typical.push_back((bars.high->value(i) + bars.low->value(i) + bars.close->value(i)) / 3);
    const auto in = MakeSeries(typical);
    const auto average = MakeOutput(0);
    const auto cci = MakeOutput(0);
    const int n = 20;
    CalcCCI(*in, *average, *cci, 0, n);
    ASSERT_EQ(cci->count(), 120);
    for (int e = 0; e < 120; ++e)
    {
        if (e < n - 1)
        {
            EXPECT_EQ(cci->value(e), M) << e;
            continue;
        }
        double mean = 0;
        for (int j = e - n + 1; j <= e; ++j)
            mean += typical[static_cast<size_t>(j)] / n;
        double deviation = 0;
        for (int j = e - n + 1; j <= e; ++j)
            deviation += std::fabs(typical[static_cast<size_t>(j)] - mean) / n;
        EXPECT_NEAR(cci->value(e), (typical[static_cast<size_t>(e)] - mean) / (0.015 * deviation), 1e-7) << e;
    }

    const auto flat = MakeSeries(std::vector<double>(10, 3.0));
    CalcCCI(*flat, *average, *cci, 0, 4);
    ExpectCells(*cci, std::vector<double>(10, M), "flat");
}

TEST(OscillatorKernels, CciCountsOnlyPresentValues)
{
    // Window 2, 4, M, 6 (n = 4): the average of the last 4 present values at bar 4 is
    // (1 + 2 + 4 + 6) / 4 = 3.25; deviations from it over the present window values
    // 2, 4, 6 average 4.75 / 3.
    const auto in = MakeSeries({1, 2, 4, M, 6});
    const auto average = MakeOutput(0);
    const auto cci = MakeOutput(0);
    CalcCCI(*in, *average, *cci, 0, 4);
    ExpectCells(*average, {M, M, M, M, 3.25}, "average");
    ExpectCells(*cci, {M, M, M, M, (6 - 3.25) / (4.75 / 3 * 0.015)}, "cci");
}

TEST(OscillatorKernels, WilliamsPercentRMatchesDirectWindows)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(150, true, 8);
    const int n = 10;
    const auto out = MakeOutput(0);
    CalcWilliamsPercentR(*bars.high, *bars.low, *bars.close, *out, 0, n);
    ASSERT_EQ(out->count(), 150);
    for (int a = 0; a < 150; ++a)
    {
        double expected = M;
        const double c = bars.close->value(a);
        if (a >= n - 1 && c != M)
        {
            const double hh = SeriesMax(*bars.high, a - n + 1, a);
            const double ll = SeriesMin(*bars.low, a - n + 1, a);
            if (hh != M && ll != M && hh != ll)
                expected = (c - hh) * 100 / (hh - ll);
        }
        EXPECT_EQ(out->value(a), expected) << a;
    }

    // At the top of the window 0, at the bottom -100, a window without range nothing.
    const auto h = MakeSeries({5, 6, 7, 7, 7});
    const auto l = MakeSeries({4, 5, 5, 7, 7});
    const auto c = MakeSeries({4.5, 6, 5, 7, 7});
    CalcWilliamsPercentR(*h, *l, *c, *out, 0, 2);
    ExpectCells(*out, {M, 0, -100, 0, M}, "extremes");
}

TEST(OscillatorKernels, PeriodsBelowOneWriteNothing)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(12, false);
    const std::vector<double> none(12, M);
    Rsi rsi;
    rsi.Run(*bars.close, 0);
    ExpectCells(*rsi.out, none, "rsi");
    Stochastic st;
    st.Run(*bars.high, *bars.low, *bars.close, 5, 0, 3);
    ExpectCells(*st.d, none, "stochastic");
    const auto out = MakeOutput(0);
    const auto average = MakeOutput(0);
    CalcCCI(*bars.close, *average, *out, 0, 0);
    ExpectCells(*out, none, "cci");
    CalcWilliamsPercentR(*bars.high, *bars.low, *bars.close, *out, 0, -1);
    ExpectCells(*out, none, "williams");
    CalcRateOfChange(*bars.close, *out, 0, 0);
    ExpectCells(*out, none, "rate of change");
}
} // namespace oscillatortest
