/*
 * Checks the trend kernels against small series worked out by hand and against slower direct
 * calculations of the same values. A test builds its input columns, runs a kernel from a start bar
 * into output columns, and compares the cells one by one. M marks a missing cell, so the expected
 * lists pin down where the warm-up ends as well as the numbers after it. The small holder structs
 * own the outputs of one run and, where the kernel has it, the state it leaves behind; tests
 * create their own holders, so no run sees another's state.
 */
#include "studies/framework/TrendKernels.h"
#include "KernelTestSupport.h"
#include "studies/framework/SeriesOperators.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace trendtest
{
using kerneltest::Cells;
using kerneltest::M;
using kerneltest::MakeOutput;
using kerneltest::MakeSeries;

// Returns void because the ASSERT inside needs it. That ASSERT leaves only this helper, so the
// calling test goes on after a mismatch in length.
void ExpectCells(const CField& field, const std::vector<double>& expected, const std::string& what)
{
    // Must come before the loop, which indexes expected by the field's count.
    ASSERT_EQ(field.count(), static_cast<int>(expected.size())) << what;
    for (int i = 0; i < field.count(); ++i)
    {
        const double want = expected[static_cast<size_t>(i)];
        // A missing cell has to match exactly; the tolerance is for calculated values only.
        if (want == M)
            EXPECT_EQ(field.value(i), M) << what << " at " << i;
        else
            EXPECT_NEAR(field.value(i), want, 1e-9) << what << " at " << i;
    }
}

// The columns start with no cells, so the counts checked after a run also show that the kernel
// sized its outputs.
struct Directional
{
    std::unique_ptr<CField> plus = MakeOutput(0);
    std::unique_ptr<CField> minus = MakeOutput(0);
    std::unique_ptr<CField> adx = MakeOutput(0);
    // Passed by reference and filled by the kernel with its running sums: true range, +DM, -DM.
    double cells[3] = {0, 0, 0};

    void Run(const COperator& h, const COperator& l, const COperator& c, int p, int q)
    {
        CalcDirectionalMovement(h, l, c, *plus, *minus, *adx, 0, p, q, cells[0], cells[1], cells[2]);
    }
};

TEST(TrendKernels, DirectionalMovementHandChecked)
{
    const auto h = MakeSeries({10, 12, 13, 12, 11, 12});
    const auto l = MakeSeries({8, 9, 10, 7, 8, 10});
    const auto c = MakeSeries({9, 11, 12, 8, 10, 11});
    Directional dm;
    dm.Run(*h, *l, *c, 2, 2);
    // Bars 1 and 2 seed the sums (TR 3 + 3, +DM 2 + 1); from bar 3 on the sums are smoothed by 1/2.
    ExpectCells(*dm.plus, {M, M, M, 18.75, 0.75 / 7 * 100, 25}, "+DI");
    // Bar 3 halves the seeds and adds its own move: true range 6 / 2 + 5 = 8, +DM 3 / 2 + 0 = 1.5,
    // -DM 0 + 3 = 3, so the lines are 1.5 / 8 = 18.75% and 3 / 8 = 37.5%.
    ExpectCells(*dm.minus, {M, M, M, 37.5, 1.5 / 7 * 100, 0.75 / 5.5 * 100}, "-DI");
    // The true range cancels out of DX: at bar 4 it is (1.5 - 0.75) / (1.5 + 0.75) * 100.
    const double dx4 = 100.0 / 3;
    const double dx5 = (25 - 0.75 / 5.5 * 100) / (25 + 0.75 / 5.5 * 100) * 100;
    ExpectCells(*dm.adx, {M, M, M, M, dx4 / 2, dx4 / 2 * 0.5 + dx5 / 2}, "ADX");
    // The cells hold the sums before the last processed bar.
    EXPECT_DOUBLE_EQ(dm.cells[0], 7.0);
    // These are the sums of bar 4. Bar 5 follows from them: true range 7 / 2 + 2 = 5.5 and +DM
    // 0.75 / 2 + 1 = 1.375, which gives the +DI of 25.
    EXPECT_DOUBLE_EQ(dm.cells[1], 0.75);
    EXPECT_DOUBLE_EQ(dm.cells[2], 1.5);
}

TEST(TrendKernels, DirectionalMovementTieGoesToPlus)
{
    const auto h = MakeSeries({10, 10, 11});
    const auto l = MakeSeries({8, 8, 7});
    const auto c = MakeSeries({9, 9, 9});
    Directional dm;
    // With a period of 1 the smoothing drops the whole earlier sum, so bar 2 stands alone: 1 / 4 *
    // 100 = 25.
    dm.Run(*h, *l, *c, 1, 1);
    EXPECT_EQ(dm.plus->value(2), 25.0); // up 1 = down 1, true range 4
    EXPECT_EQ(dm.minus->value(2), 0.0);
}

TEST(TrendKernels, DirectionalMovementWarmUp)
{
    std::vector<double> high, low, close;
    for (int i = 0; i < 60; ++i)
    {
        close.push_back(50 + 5 * std::sin(i * 0.4));
        // The high stays at least 0.7 above the close and the low 1 below it, so no true range is
        // 0 and no line goes missing after the warm-up.
        high.push_back(close.back() + 1 + 0.3 * std::cos(i));
        low.push_back(close.back() - 1);
    }
    const auto h = MakeSeries(high);
    const auto l = MakeSeries(low);
    const auto c = MakeSeries(close);
    Directional dm;
    dm.Run(*h, *l, *c, 14, 14);
    // Bar 0 is the reference, bars 1..14 seed, the first ADX stands 14 bars after the seed.
    double value = 0;
    EXPECT_EQ(SeriesFirstValidIndex(*dm.plus, 0, value), 15);
    EXPECT_EQ(SeriesFirstValidIndex(*dm.minus, 0, value), 15);
    EXPECT_EQ(SeriesFirstValidIndex(*dm.adx, 0, value), 28);
    for (int i = 15; i < 60; ++i)
    {
        EXPECT_GE(dm.plus->value(i), 0.0);
        // A bar's directional move cannot exceed its true range, which bounds the ratio of the
        // sums by 100.
        EXPECT_LE(dm.plus->value(i), 100.0);
    }
}

TEST(TrendKernels, DirectionalMovementZeroRangeAndBadPeriods)
{
    // With no range at all the sums of true range are 0, and the lines must be missing rather than
    // the result of a division by 0.
    const std::vector<double> flat(30, 5.0);
    const auto f = MakeSeries(flat);
    Directional dm;
    dm.Run(*f, *f, *f, 3, 3);
    ExpectCells(*dm.plus, std::vector<double>(30, M), "flat +DI");
    ExpectCells(*dm.adx, std::vector<double>(30, M), "flat ADX");
    const kerneltest::Bars bars = kerneltest::MakeBars(30, false);
    // One bad period is enough to leave +DI missing, even when the other is valid.
    for (auto [p, q] : {std::pair{0, 14}, std::pair{14, 0}, std::pair{-3, -3}})
    {
        Directional bad;
        bad.Run(*bars.high, *bars.low, *bars.close, p, q);
        ExpectCells(*bad.plus, std::vector<double>(30, M), "period below one");
    }
}

// The state is written by the kernel and read by the tests: direction is 0 before a turn, 1 while
// rising and 2 while falling.
struct Parabolic
{
    std::unique_ptr<CField> out = MakeOutput(0);
    ParabolicState state;
    void Run(const COperator& h, const COperator& l, double a0, double amax, double da)
    {
        CalcParabolicSAR(h, l, *out, 0, a0, amax, da, state);
    }
};

TEST(TrendKernels, ParabolicHandChecked)
{
    const auto h = MakeSeries({10, 9.5, 9, 10, 11, 12, 11, 10.5});
    const auto l = MakeSeries({9, 8.5, 8, 8.5, 9.5, 10.5, 8, 7.5});
    Parabolic sar;
    sar.Run(*h, *l, 0.02, 0.2, 0.02);
    // Falling lows turn up at bar 3 (stop = lowest low 8); the stop climbs toward the
    // previous high; bar 6 reverses and prints the extreme point of the ended trend.
    const double s5 = 8.04 + 0.04 * (11 - 8.04);
    // Bar 4 adds 0.02 * (10 - 8) to the stop. Its new high of 11 raises the acceleration to 0.04
    // for bar 5. The low of 8 at bar 6 breaks the stop, so 12, the highest high, is printed, and
    // the fall starts again at 0.02.
    ExpectCells(*sar.out, {M, M, M, 8, 8.04, s5, 12, 12 + 0.02 * (8 - 12)}, "stop");
    EXPECT_EQ(sar.state.direction, 2);
    EXPECT_NEAR(sar.state.stop, 12, 1e-12); // saved before the last bar
}

TEST(TrendKernels, ParabolicAccelerationStopsGrowingAtTheMaximum)
{
    std::vector<double> high = {10, 9, 10};
    std::vector<double> low = {9, 8, 9};
    for (int i = 0; i < 10; ++i)
    {
        high.push_back(high.back() + 1);
        low.push_back(low.back() + 1);
    }
    const auto h = MakeSeries(high);
    const auto l = MakeSeries(low);
    Parabolic sar;
    sar.Run(*h, *l, 0.02, 0.05, 0.02);
    // M is a marker and not a price, so a missing left neighbour is replaced by a number below any
    // stop.
    for (int i = 3; i < 13; ++i)
        EXPECT_GT(sar.out->value(i), sar.out->value(i - 1) == M ? -1e300 : sar.out->value(i - 1)) << i;
    // 0.02, 0.04, then one more step past 0.05, never more.
    EXPECT_NEAR(sar.state.acceleration, 0.06, 1e-12);
    EXPECT_EQ(sar.state.direction, 1);
}

TEST(TrendKernels, ParabolicWithoutATurnWritesNothing)
{
    // The series rises from its first bar, so there is no change of direction to start a stop
    // from.
    const auto h = MakeSeries({1, 2, 3, 4, 5});
    const auto l = MakeSeries({0, 1, 2, 3, 4});
    Parabolic sar;
    sar.Run(*h, *l, 0.02, 0.2, 0.02);
    ExpectCells(*sar.out, {M, M, M, M, M}, "no turn");
    EXPECT_EQ(sar.state.direction, 0);
}

TEST(TrendKernels, ChoppinessHandChecked)
{
    const auto h = MakeSeries({10, 11, 10.5, 10});
    const auto l = MakeSeries({9, 9, 9.5, 10});
    const auto c = MakeSeries({9.5, 10, 10, 10});
    const auto chop = MakeOutput(4);
    const auto th = MakeOutput(4);
    const auto tl = MakeOutput(4);
    CalcChoppiness(*h, *l, *c, *chop, *th, *tl, 0, 2);
    ExpectCells(*th, {M, 11, 10.5, 10}, "true high");
    ExpectCells(*tl, {M, 9, 9.5, 10}, "true low");
    // At bar 2 the true ranges 2 + 1 are divided by the span 11 - 9, giving log(1.5) / log(2). At
    // bar 3 the sum 1 + 0 equals the span 10.5 - 9.5, and the log of 1 is 0.
    ExpectCells(*chop, {M, M, std::log(1.5) / std::log(2.0) * 100, 0}, "choppiness");
}

TEST(TrendKernels, ChoppinessOfAFlatSeriesIsMissing)
{
    const auto f = MakeSeries(std::vector<double>(20, 3.0));
    const auto chop = MakeOutput(20);
    const auto th = MakeOutput(20);
    const auto tl = MakeOutput(20);
    // Period 1 would divide by log(1) = 0, period 0 has no window, and 5 is a valid period over a
    // span of 0.
    for (int n : {1, 0, 5})
    {
        CalcChoppiness(*f, *f, *f, *chop, *th, *tl, 0, n);
        ExpectCells(*chop, std::vector<double>(20, M), "n " + std::to_string(n));
    }
}

// The channel computed directly over complete windows.
TEST(TrendKernels, DonchianMatchesDirectWindows)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(120, true, 3);
    const int n = 10;
    const int shift = 2;
    const auto upper = MakeOutput(0);
    const auto lower = MakeOutput(0);
    const auto middle = MakeOutput(0);
    CalcDonchianChannel(*bars.high, *bars.low, *upper, *lower, *middle, 0, n, shift);
    // The shift of 2 adds two cells on the right; the loop below reads up to cell 119 + 2.
    ASSERT_EQ(upper->count(), 122);
    for (int e = 0; e < 120; ++e)
    {
        double hh = M;
        double ll = M;
        // A bar that lacks its own high or low gets no channel, while missing cells earlier in the
        // window are just skipped. Since bar e itself is present, the start values of 1e300 are
        // replaced.
        if (e >= n - 1 && bars.high->value(e) != M && bars.low->value(e) != M)
        {
            hh = -1e300;
            ll = 1e300;
            for (int j = e - n + 1; j <= e; ++j)
            {
                if (bars.high->value(j) != M)
                    hh = std::max(hh, bars.high->value(j));
                if (bars.low->value(j) != M)
                    ll = std::min(ll, bars.low->value(j));
            }
        }
        EXPECT_EQ(upper->value(e + shift), hh) << e;
        EXPECT_EQ(lower->value(e + shift), ll) << e;
        EXPECT_EQ(middle->value(e + shift), hh == M ? M : (hh + ll) * 0.5) << e;
    }
}

TEST(TrendKernels, WindowsLongerThanTheSeriesGiveMissingValues)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(30, true, 6);
    const std::vector<double> missing(30, M);
    // Adding a bar index to INT_MAX does not fit in an int, so these lengths exercise the window
    // arithmetic as well as the missing result. Start 29 calculates the last bar only.
    for (int n : {31, 1 << 30, INT_MAX})
        for (int start : {0, 29})
        {
            const std::string what = "n " + std::to_string(n) + " start " + std::to_string(start);
            std::unique_ptr<CField> lines[3] = {MakeOutput(30), MakeOutput(30), MakeOutput(30)};
            CalcDonchianChannel(*bars.high, *bars.low, *lines[0], *lines[1], *lines[2], start, n, 0);
            EXPECT_EQ(Cells(*lines[0]), missing) << "donchian " << what;
            CalcMidRange(*bars.high, *bars.low, *lines[0], start, n, 0);
            EXPECT_EQ(Cells(*lines[0]), missing) << "mid-range " << what;
            CalcChoppiness(*bars.high, *bars.low, *bars.close, *lines[0], *lines[1], *lines[2], start, n);
            EXPECT_EQ(Cells(*lines[0]), missing) << "choppiness " << what;
        }
}

TEST(TrendKernels, KeltnerBandsAroundTheAverage)
{
    const auto h = MakeSeries({11, 12, 13, 14});
    const auto l = MakeSeries({9, 10, 11, 12});
    const auto c = MakeSeries({10, 11, 12, 13});
    const auto average = MakeOutput(4);
    const auto range = MakeOutput(4);
    const auto upper = MakeOutput(4);
    const auto lower = MakeOutput(4);
    CalcKeltnerChannel(*c, *h, *l, *c, *average, *range, *upper, *lower, 0, 2, 2.0, 1.0);
    // True ranges 2, 2, 2, 2 (previous close inside each bar).
    ExpectCells(*average, {M, 10.5, 11.5, 12.5}, "average");
    ExpectCells(*range, {M, 2, 2, 2}, "true-range average");
    // The two factors differ, which would show them swapped: at bar 1 the upper band is 10.5 + 2 *
    // 2 and the lower 10.5 - 1 * 2.
    ExpectCells(*upper, {M, 14.5, 15.5, 16.5}, "upper");
    ExpectCells(*lower, {M, 8.5, 9.5, 10.5}, "lower");
}

struct Candles
{
    std::unique_ptr<CField> o = MakeOutput(0), h = MakeOutput(0), l = MakeOutput(0), c = MakeOutput(0);
};

TEST(TrendKernels, HeikinAshiHandChecked)
{
    const auto o = MakeSeries({M, 10, 11, M});
    const auto h = MakeSeries({5, 12, 13, 9});
    const auto l = MakeSeries({4, 9, 10, 8});
    const auto c = MakeSeries({4.5, 11, 12, 8.5});
    Candles ha;
    CalcHeikinAshi(*o, *h, *l, *c, *ha.o, *ha.h, *ha.l, *ha.c, 0);
    // Bar 1 has no candle before it and takes its own open, 10. Bar 2 takes the middle of the
    // previous candle's open and close, (10 + 10.5) / 2 = 10.25.
    ExpectCells(*ha.o, {M, 10, 10.25, M}, "open");
    ExpectCells(*ha.h, {M, 12, 13, M}, "high");
    ExpectCells(*ha.l, {M, 9, 10, M}, "low");
    ExpectCells(*ha.c, {M, 10.5, 11.5, M}, "close");
}

TEST(TrendKernels, HeikinAshiOfAConstantIsThatConstant)
{
    const auto f = MakeSeries(std::vector<double>(10, 7.25));
    Candles ha;
    CalcHeikinAshi(*f, *f, *f, *f, *ha.o, *ha.h, *ha.l, *ha.c, 0);
    for (CField* column : {ha.o.get(), ha.h.get(), ha.l.get(), ha.c.get()})
        ExpectCells(*column, std::vector<double>(10, 7.25), "constant");
}

TEST(TrendKernels, MidRangeAndIchimokuPlacement)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(80, false, 9);
    const auto mid = MakeOutput(0);
    CalcMidRange(*bars.high, *bars.low, *mid, 0, 9, 3);
    ASSERT_EQ(mid->count(), 83);
    for (int i = 0; i < 80; ++i)
    {
        // The first full window of 9 ends at bar 8; its value stands 3 cells further right.
        const double expected =
            i < 8 ? M : (SeriesMax(*bars.high, i - 8, i) + SeriesMin(*bars.low, i - 8, i)) * 0.5;
        EXPECT_EQ(mid->value(i + 3), expected) << i;
    }

    std::unique_ptr<CField> lines[5];
    // All five columns start with 106 cells, so the counts of 80 and 54 below show that the kernel
    // also shortens its outputs.
    for (auto& line : lines)
        line = MakeOutput(80 + 26);
    CalcIchimoku(*bars.high, *bars.low, *bars.close, *lines[0], *lines[1], *lines[2], *lines[3], *lines[4], 0,
                 9, 26, 52, 26);
    const CField& conversion = *lines[0];
    const CField& base = *lines[1];
    EXPECT_EQ(conversion.count(), 80);
    EXPECT_EQ(lines[2]->count(), 106);
    EXPECT_EQ(lines[3]->count(), 106);
    EXPECT_EQ(lines[4]->count(), 54);
    for (int i = 0; i < 80; ++i)
    {
        // The base line needs 26 bars, more than the conversion line's 9, so it decides where the
        // average of the two begins.
        const double a = i < 25 ? M : (conversion.value(i) + base.value(i)) * 0.5;
        const double b =
            i < 51 ? M : (SeriesMax(*bars.high, i - 51, i) + SeriesMin(*bars.low, i - 51, i)) * 0.5;
        EXPECT_EQ(lines[2]->value(i + 26), a) << i;
        EXPECT_EQ(lines[3]->value(i + 26), b) << i;
    }
    EXPECT_EQ(lines[4]->value(53), bars.close->value(79)); // the last close, 26 bars to the left
    EXPECT_EQ(lines[4]->value(0), bars.close->value(26));
}

TEST(TrendKernels, AverageTrueRangeAtABar)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(40, true, 4);
    const CTrueRangeOperator tr(*bars.high, *bars.low, *bars.close);
    // Bars outside the columns included: the plain cells are read within them only.
    for (int bar = -1; bar < 42; ++bar)
    {
        double sum = 0;
        int found = 0;
        // Walks back over missing bars until five true ranges are found. Near the start fewer
        // exist, and the sum is divided by the number found. The comparison is exact, so the order
        // of adding, newest first, matters.
        for (int j = bar; j >= 0 && found < 5; --j)
            if (tr.value(j) != M)
            {
                sum += tr.value(j);
                ++found;
            }
        // A missing true range at the bar itself gives M, which also keeps a count of 0 out of the
        // division.
        const double expected = tr.value(bar) == M ? M : sum / found;
        EXPECT_EQ(CalcAverageTrueRange(*bars.high, *bars.low, *bars.close, bar, 5), expected) << bar;
    }
}
} // namespace trendtest
