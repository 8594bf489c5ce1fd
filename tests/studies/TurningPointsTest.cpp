#include "studies/framework/TurningPoints.h"
#include "KernelTestSupport.h"
#include "studies/framework/KernelSupport.h"
#include "studies/framework/RegressionKernels.h"
#include "studies/framework/TrendKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace turningpointtest
{
using kerneltest::M;
using kerneltest::MakeOutput;
using kerneltest::MakeSeries;

// Every test here runs under the baseline body of the regression and under the wide one
// where the processor has it, with the same tolerances.
class TurningPoints : public kerneltest::UnderWidth
{
};

INSTANTIATE_TEST_SUITE_P(Widths, TurningPoints, ::testing::ValuesIn(kerneltest::BothWidths),
                         kerneltest::WidthParamName);

TEST_P(TurningPoints, LinearRegression)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        int a;
        int b;
        double intercept;
        double slope;
        double error;
    };
    const std::vector<Case> cases = {
        {"a line", {1, 2, 3}, 0, 2, 1, 1, 0},
        {"a missing middle bar: the present values are points 0 and 1", {1, M, 3}, 0, 2, 1, 2, 0},
        {"one point", {M, 4, M}, 0, 2, 4, 0, 0},
        {"the window inside the series", {9, 2, 4, 6, 9}, 1, 3, 2, 2, 0},
        // 1, 3, 2: slope 0.5, intercept 1.5; residuals -0.5, 1, -0.5.
        {"a scatter", {1, 3, 2}, 0, 2, 1.5, 0.5, std::sqrt(1.5 / 3)},
        {"no point", {M, M}, 0, 1, M, M, M},
        // Rounding may leave the residuals of a perfect fit below 0: the error stays 0.
        {"equal values", {5, M, 5, 5, 5}, 0, 4, 5, 0, 0},
        {"a line of large prices", {1e6, 1e6 + 0.25, M, 1e6 + 0.5, 1e6 + 0.75}, 0, 4, 1e6, 0.25, 0},
        {"out of range", {1, 2}, 5, 9, M, M, M},
    };
    for (const Case& c : cases)
    {
        const auto series = MakeSeries(c.values);
        double intercept = 0;
        double slope = 0;
        double error = 0;
        CalcLinearRegression(*series, c.a, c.b, intercept, slope, error);
        EXPECT_NEAR(intercept, c.intercept, 1e-12) << c.name;
        EXPECT_NEAR(slope, c.slope, 1e-12) << c.name;
        EXPECT_NEAR(error, c.error, 1e-12) << c.name;
    }
}

// A value that is not finite anywhere in the window, also where it is the first present
// one or the window starts on a missing cell, leaves no line (NaN) and an error of 0,
// whichever body runs and whether the window is short or long.
TEST_P(TurningPoints, LinearRegressionOfAWindowWithAValueThatIsNotFinite)
{
    const double inf = INFINITY;
    const double nan = std::nan("");
    const std::vector<std::vector<double>> windows = {
        {inf, 1, 2, 3},
        {1, inf, 2, 3},
        {1, 2, 3, inf},
        {M, inf, 2, 3},
        {M, 1, 2, -inf},
        {nan, 1, 2, 3},
        {M, 1, nan, 3},
        {1, 2, M, M, inf, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {M, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, inf},
    };
    for (const std::vector<double>& values : windows)
    {
        const auto series = MakeSeries(values);
        double intercept = 0;
        double slope = 0;
        double error = -1;
        CalcLinearRegression(*series, 0, static_cast<int>(values.size()) - 1, intercept, slope, error);
        EXPECT_TRUE(std::isnan(intercept)) << values.size() << " cells, first " << values[0];
        EXPECT_TRUE(std::isnan(slope)) << values.size() << " cells, first " << values[0];
        EXPECT_EQ(error, 0.0) << values.size() << " cells, first " << values[0];
    }
}

// Independent least squares in two passes around the means, on prices of realistic size.
TEST_P(TurningPoints, LinearRegressionMatchesTwoPassFit)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(120, true, 41);
    for (int e = 10; e < 120; e += 7)
    {
        std::vector<double> y;
        for (int j = e - 9; j <= e; ++j)
            if (bars.close->value(j) != M)
                y.push_back(bars.close->value(j));
        const double n = static_cast<double>(y.size());
        double mx = (n - 1) / 2;
        double my = 0;
        for (double v : y)
            my += v / n;
        double sxy = 0;
        double sxx = 0;
        for (size_t x = 0; x < y.size(); ++x)
        {
            sxy += (x - mx) * (y[x] - my);
            sxx += (x - mx) * (x - mx);
        }
        const double slope = sxy / sxx;
        const double intercept = my - slope * mx;
        double residuals = 0;
        for (size_t x = 0; x < y.size(); ++x)
            residuals += (intercept + slope * x - y[x]) * (intercept + slope * x - y[x]);
        double a = 0;
        double b = 0;
        double error = 0;
        CalcLinearRegression(*bars.close, e - 9, e, a, b, error);
        EXPECT_NEAR(a, intercept, 1e-9) << e;
        EXPECT_NEAR(b, slope, 1e-10) << e;
        EXPECT_NEAR(error, std::sqrt(residuals / n), 1e-7) << e;
    }
}

// The two-pass fit of the present values of first .. last, around their means in long
// double, on the values less the first present one (exact for values this close), so that
// prices far from 0 keep their digits.
struct TwoPassFit
{
    double intercept = M;
    double slope = M;
    double error = M;
};

TwoPassFit FitTwoPass(const std::vector<double>& values, int first, int last)
{
    std::vector<double> y;
    for (int j = std::max(first, 0); j <= last && j < static_cast<int>(values.size()); ++j)
        if (values[static_cast<size_t>(j)] != M)
            y.push_back(values[static_cast<size_t>(j)]);
    if (y.empty())
        return {};
    const double origin = y.front();
    const long double n = static_cast<long double>(y.size());
    const long double mx = (n - 1) / 2;
    long double my = 0;
    for (double v : y)
        my += (v - origin) / n;
    long double sxy = 0;
    long double sxx = 0;
    for (size_t x = 0; x < y.size(); ++x)
    {
        sxy += (x - mx) * ((y[x] - origin) - my);
        sxx += (x - mx) * (x - mx);
    }
    const long double slope = y.size() > 1 ? sxy / sxx : 0;
    const long double offset = my - slope * mx;
    long double residuals = 0;
    for (size_t x = 0; x < y.size(); ++x)
    {
        const long double r = offset + slope * x - (y[x] - origin);
        residuals += r * r;
    }
    return {static_cast<double>(origin + offset), static_cast<double>(slope),
            static_cast<double>(std::sqrt(residuals / n))};
}

// Prices of one kind: ordinary ones, or ones near a million that move by thousandths.
struct Prices
{
    const char* name;
    double base;
    double deviation;
};

constexpr Prices PriceKinds[] = {{"ordinary", 100, 1}, {"large with a small spread", 1e6, 1e-3}};

// A random walk of `count` prices of the kind, each missing with the given chance and all
// of [runFrom, runTo) missing.
std::vector<double> Walk(const Prices& p, unsigned seed, int count, double missingChance, int runFrom,
                         int runTo)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values;
    double walk = 0;
    for (int i = 0; i < count; ++i)
    {
        walk += step(random) * p.deviation;
        const bool missing = unit(random) < missingChance || (i >= runFrom && i < runTo);
        values.push_back(missing ? M : p.base + walk);
    }
    return values;
}

// Windows of every kind of length (one point, odd and even counts, past the lengths whose
// factors are tabled) over ordinary prices and over prices near a million that move by
// thousandths, with missing values: slope and error agree with the two-pass fit to 1e-9 of
// the prices' deviation, the intercept also to a few units in the last place of a price.
TEST_P(TurningPoints, LinearRegressionMatchesTwoPassFitAtEveryLength)
{
    for (const Prices& p : PriceKinds)
    {
        const std::vector<double> values = Walk(p, 23, 400, 0.1, 200, 202);
        const auto series = MakeSeries(values);
        for (int length : {1, 2, 3, 13, 14, 63, 64, 65, 66, 130})
            for (int end = 0; end < 400; end += 3)
            {
                const TwoPassFit expected = FitTwoPass(values, end - length + 1, end);
                double intercept = 0;
                double slope = 0;
                double error = 0;
                CalcLinearRegression(*series, end - length + 1, end, intercept, slope, error);
                const double digits = 1e-9 * p.deviation;
                const double lastPlace = 4 * p.base * DBL_EPSILON;
                EXPECT_NEAR(intercept, expected.intercept, digits + lastPlace)
                    << p.name << " length " << length << " end " << end;
                EXPECT_NEAR(slope, expected.slope, digits)
                    << p.name << " length " << length << " end " << end;
                EXPECT_NEAR(error, expected.error, digits)
                    << p.name << " length " << length << " end " << end;
            }
    }
}

// A plain column's cells and the same column read through value() give the same bits,
// also where a value that is not finite comes first.
TEST_P(TurningPoints, LinearRegressionOfAPlainColumnEqualsReadingItThroughValue)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(300, true, 29);
    std::vector<double> values = kerneltest::Cells(*bars.close);
    values[150] = INFINITY;
    values[151] = M;
    const auto plain = MakeSeries(values);
    const kerneltest::ThroughValue read(*plain);
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (int length : {1, 2, 3, 14, 15, 65})
        for (int end = -2; end < 305; ++end)
        {
            double plainFit[3];
            double readFit[3];
            CalcLinearRegression(*plain, end - length + 1, end, plainFit[0], plainFit[1], plainFit[2]);
            CalcLinearRegression(read, end - length + 1, end, readFit[0], readFit[1], readFit[2]);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(bits(plainFit[k]), bits(readFit[k]))
                    << "length " << length << " end " << end << " " << k;
        }
}

// The fit does not depend on what its outputs held before the call: a caller's NaN there
// once sent every window to the careful pass, whose other order of sums rounds otherwise.
TEST_P(TurningPoints, LinearRegressionIgnoresWhatItsOutputsHeld)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(200, true, 31);
    const kerneltest::ThroughValue read(*bars.close);
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const COperator* series :
         {static_cast<const COperator*>(bars.close.get()), static_cast<const COperator*>(&read)})
        for (int length : {2, 3, 14, 15, 20, 65})
            for (int end = 0; end < 200; ++end)
            {
                double cleared[3] = {0, 0, 0};
                double stale[3] = {std::nan(""), std::nan(""), std::nan("")};
                CalcLinearRegression(*series, end - length + 1, end, cleared[0], cleared[1], cleared[2]);
                CalcLinearRegression(*series, end - length + 1, end, stale[0], stale[1], stale[2]);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(bits(cleared[k]), bits(stale[k]))
                        << "length " << length << " end " << end << " " << k;
            }
}

// The wide body against the baseline body and against the two-pass fit, over every window
// of a series with missing values at each position of a window, a run of missing values
// whose windows hold no point, one point or two, and windows over either end of the
// series: on ordinary prices, and on prices near a million that move by thousandths.
TEST(LinearRegressionWidths, WideBodyAgreesWithTheBaselineAndTheTwoPassFit)
{
    const kerneltest::VectorWidthScope guard(kernel::ActiveVectorWidth());
    constexpr int Count = 300;
    for (const Prices& p : PriceKinds)
    {
        const std::vector<double> values = Walk(p, 7, Count, 0.15, 100, 120);
        const auto series = MakeSeries(values);
        const double digits = 1e-9 * p.deviation;
        const double lastPlace = 4 * p.base * DBL_EPSILON;
        for (int length : {1, 2, 3, 7, 8, 9, 13, 14, 15, 16, 17, 24, 33, 64, 65, 130})
            for (int end = -1; end < Count + length; ++end)
            {
                const std::string where =
                    std::string(p.name) + " length " + std::to_string(length) + " end " + std::to_string(end);
                double fit[2][3];
                for (kernel::VectorWidth width : kerneltest::BothWidths)
                {
                    kernel::LimitVectorWidth(width);
                    double* out = fit[width == kernel::VectorWidth::Wide];
                    CalcLinearRegression(*series, end - length + 1, end, out[0], out[1], out[2]);
                }
                const TwoPassFit expected = FitTwoPass(values, end - length + 1, end);
                if (expected.intercept == M)
                {
                    for (const double* out : fit)
                        for (int k = 0; k < 3; ++k)
                            ASSERT_EQ(out[k], M) << where;
                    continue;
                }
                const double wide[3] = {fit[1][0], fit[1][1], fit[1][2]};
                ASSERT_NEAR(wide[0], fit[0][0], digits + lastPlace) << where;
                ASSERT_NEAR(wide[1], fit[0][1], digits) << where;
                ASSERT_NEAR(wide[2], fit[0][2], digits) << where;
                ASSERT_NEAR(wide[0], expected.intercept, digits + lastPlace) << where;
                ASSERT_NEAR(wide[1], expected.slope, digits) << where;
                ASSERT_NEAR(wide[2], expected.error, digits) << where;
            }
    }
}

// Prices near 1e154 that move by a few 1e153, whose squared differences pass the largest
// double, and windows that hold an infinity or a value that is not a number: both bodies fit
// the huge prices as the two-pass fit does, with the spread of their residuals rather than a
// perfect fit, and give the same bits wherever a value is not finite.
TEST(LinearRegressionWidths, HugeAndNonFiniteValuesFitAlikeInBothBodies)
{
    const kerneltest::VectorWidthScope guard(kernel::ActiveVectorWidth());
    constexpr int Count = 200;
    const Prices huge{"near 1e154", 1e154, 3e153};
    std::vector<double> values = Walk(huge, 11, Count, 0.1, 60, 63);
    values[120] = std::numeric_limits<double>::infinity();
    values[150] = std::nan("");
    values[170] = -std::numeric_limits<double>::infinity();
    const auto series = MakeSeries(values);
    const double digits = 1e-9 * huge.deviation;
    const double lastPlace = 4 * huge.base * DBL_EPSILON;
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (int length : {2, 9, 14, 16, 17, 40})
        for (int end = length - 1; end < Count; ++end)
        {
            const std::string where = "length " + std::to_string(length) + " end " + std::to_string(end);
            double fit[2][3];
            for (kernel::VectorWidth width : kerneltest::BothWidths)
            {
                kernel::LimitVectorWidth(width);
                double* out = fit[width == kernel::VectorWidth::Wide];
                CalcLinearRegression(*series, end - length + 1, end, out[0], out[1], out[2]);
            }
            bool finite = true;
            for (int j = end - length + 1; j <= end; ++j)
                finite &= std::isfinite(values[static_cast<size_t>(j)]);
            if (!finite)
            {
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(bits(fit[0][k]), bits(fit[1][k])) << where << " " << k;
                continue;
            }
            const TwoPassFit expected = FitTwoPass(values, end - length + 1, end);
            if (expected.intercept == M)
                continue;
            for (const double* out : fit)
            {
                ASSERT_NEAR(out[0], expected.intercept, digits + lastPlace) << where;
                ASSERT_NEAR(out[1], expected.slope, digits) << where;
                ASSERT_NEAR(out[2], expected.error, digits) << where;
                if (expected.error > digits)
                {
                    ASSERT_GT(out[2], 0.0) << where << ": not a perfect fit";
                }
            }
        }
}

// The inputs of the setup engines; every series shares the bar count.
struct Scan
{
    std::unique_ptr<CField> oscillator, deviation, a, b, high, low, haOpen, haClose, range, stopRange;
    std::vector<TurningPointSetup> longs, shorts;
    TurningPointTracker tracker;

    std::vector<CField*> Series() const
    {
        return {oscillator.get(), deviation.get(), a.get(),       b.get(),     high.get(),
                low.get(),        haOpen.get(),    haClose.get(), range.get(), stopRange.get()};
    }
    void SetCount(int n)
    {
        for (CField* f : Series())
            f->SetCount(n);
    }
};

struct Settings
{
    bool alt = false;
    bool walkBack = false;
    bool haConfirm = false;
    int rearm = 0;
};

void Search(Scan& s, int start, const Settings& k)
{
    if (k.alt)
        FindTurningPointSetupsAlt(*s.oscillator, *s.deviation, *s.a, *s.b, *s.high, *s.low, *s.high,
                                  s.haOpen.get(), s.haClose.get(), *s.range, *s.stopRange, s.longs, s.shorts,
                                  start, 0.5, 1.0, 0.0, 1.0, 0.4, k.rearm, 0.5, 1.0, 1.5, 1.0, 2.0,
                                  k.walkBack, 3, k.haConfirm, s.tracker);
    else
        FindTurningPointSetups(*s.oscillator, *s.deviation, *s.a, *s.b, *s.high, *s.low, *s.high,
                               s.haOpen.get(), s.haClose.get(), *s.range, *s.stopRange, s.longs, s.shorts,
                               start, 0.5, 1.0, 0.0, 1.0, 0.5, 1.0, 1.5, 1.0, 2.0, k.walkBack, 3, k.haConfirm,
                               s.tracker);
}

// A phase above zero with a long setup at bar 5, then one below zero with a short
// setup at bar 9.
Scan HandScan()
{
    Scan s;
    s.oscillator = MakeSeries({-1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1});
    s.deviation = MakeSeries(std::vector<double>(11, 1.0));
    s.a = MakeSeries({0, 0.5, 1.5, -0.5, -0.8, -0.3, -0.5, -1.5, 0.5, 0.2, 0.1});
    s.b = MakeSeries({0, 0, 0, 0, 0, 2, 0, 0, 0, -2, 0});
    s.high = MakeSeries({10, 10, 10, 10.5, 11, 11, 12, 12, 12.5, 12, 11});
    s.low = MakeSeries({9, 9, 9, 9.5, 9, 9.5, 10, 10, 10, 10.5, 10});
    s.haOpen = MakeSeries(std::vector<double>(11, 1.0));
    s.haClose = MakeSeries(std::vector<double>(11, 1.0));
    s.range = MakeSeries(std::vector<double>(11, 2.0));
    s.stopRange = MakeSeries(std::vector<double>(11, 1.0));
    return s;
}

TEST_P(TurningPoints, LongAndShortSetupHandChecked)
{
    Scan s = HandScan();
    Search(s, 0, {});
    ASSERT_EQ(s.longs.size(), 1u);
    const TurningPointSetup& up = s.longs[0];
    EXPECT_EQ(up.direction, 1);
    EXPECT_EQ(up.bar, 5);
    EXPECT_EQ(up.reference, 9); // the lower of the lows of bars 4 and 5
    EXPECT_DOUBLE_EQ(up.entry, 11 + 0.05 * 2);
    EXPECT_DOUBLE_EQ(up.firstLevel, 10);
    EXPECT_DOUBLE_EQ(up.secondLevel, 11);
    EXPECT_DOUBLE_EQ(up.thirdLevel, 12);
    EXPECT_DOUBLE_EQ(up.fullLevel, 11);
    EXPECT_DOUBLE_EQ(up.stop, 7);
    // Highs 10, 10.5, 11 of bars 2..4: the line 10 + 0.5 x, at x = 3.
    EXPECT_DOUBLE_EQ(up.regressionLevel, 11.5);
    EXPECT_DOUBLE_EQ(up.slope, 0.5);
    EXPECT_FALSE(up.confirmed);
    EXPECT_FALSE(up.finished);
    EXPECT_EQ(up.studyBars[0], -1);

    ASSERT_EQ(s.shorts.size(), 1u);
    const TurningPointSetup& down = s.shorts[0];
    EXPECT_EQ(down.direction, -1);
    EXPECT_EQ(down.bar, 9);
    EXPECT_EQ(down.reference, 12.5); // the higher of the highs of bars 8 and 9
    EXPECT_DOUBLE_EQ(down.entry, 10.5 - 0.05 * 2);
    EXPECT_DOUBLE_EQ(down.firstLevel, 11.5);
    EXPECT_DOUBLE_EQ(down.stop, 14.5);
    // Lows 10, 10, 10 of bars 6..8, minus two standard errors of 0.
    EXPECT_DOUBLE_EQ(down.regressionLevel, 10);

    EXPECT_EQ(s.tracker.direction, -1);
    EXPECT_EQ(s.tracker.phaseStart, 6);
    EXPECT_EQ(s.tracker.previousPhaseStart, 1);
}

TEST_P(TurningPoints, EachConditionOfALongSetup)
{
    struct Case
    {
        const char* name;
        int bar;
        double value;
        CField* (*series)(Scan&);
    };
    auto oscillator = [](Scan& s) { return s.oscillator.get(); };
    auto a = [](Scan& s) { return s.a.get(); };
    auto b = [](Scan& s) { return s.b.get(); };
    const std::vector<Case> cases = {
        {"not armed: the oscillator never above 0.5 x deviation", -1, 0.4, oscillator},
        {"A's extreme below the threshold", 2, 0.9, a},
        {"A never dips below 0", 3, 0.5, a},
        {"B not above its threshold", 5, 1.0, b},
        {"B missing", 5, M, b},
    };
    for (const Case& c : cases)
    {
        Scan s = HandScan();
        CField& series = *c.series(s);
        if (c.bar < 0)
            for (int i = 1; i <= 5; ++i)
                series[i] = c.value;
        else
            series[c.bar] = c.value;
        if (std::string(c.name) == "A never dips below 0")
            series[4] = 0.2;
        Search(s, 0, {});
        EXPECT_TRUE(s.longs.empty()) << c.name;
        EXPECT_EQ(s.shorts.size(), 1u) << c.name;
    }

    // With the candle confirmation the setup waits for the first rising candle.
    Scan s = HandScan();
    (*s.haClose)[6] = 2;
    Search(s, 0, {false, false, true});
    ASSERT_EQ(s.longs.size(), 1u);
    EXPECT_EQ(s.longs[0].bar, 6);
    // With the walk-back flag the extreme takes in the positive run before it.
    Scan w = HandScan();
    (*w.a)[0] = 3;
    (*w.a)[2] = 0.9;
    Search(w, 0, {});
    EXPECT_TRUE(w.longs.empty());
    Search(w, 0, {false, true});
    EXPECT_EQ(w.longs.size(), 1u);
}

// A setup found on the last bar of a phase whose rising candle comes on the first bar
// of the next one: going back to that next phase must keep it, since it is not found
// again from there.
TEST_P(TurningPoints, ResumeKeepsASetupConfirmedInTheNextPhase)
{
    Scan s = HandScan();
    (*s.haClose)[6] = 2;     // bar 6 rises; the phase below zero starts there
    (*s.oscillator)[10] = 1; // and ends at bar 10
    const Settings candles{false, false, true};
    Search(s, 0, candles);
    ASSERT_EQ(s.longs.size(), 1u);
    ASSERT_EQ(s.longs[0].bar, 6);
    ASSERT_EQ(s.tracker.previousPhaseStart, 6);
    Search(s, 10, candles); // the live tick on the last bar
    ASSERT_EQ(s.longs.size(), 1u);
    EXPECT_EQ(s.longs[0].bar, 6);
}

TurningPointSetup LongSetup()
{
    TurningPointSetup s;
    s.direction = 1;
    s.bar = 2;
    s.entry = 11;
    s.firstLevel = 12;
    s.secondLevel = 13;
    s.stop = 9;
    s.regressionLevel = 11.5;
    s.slope = 0.5;
    return s;
}

TEST_P(TurningPoints, ConfirmationRules)
{
    // Bars after the setup bar 2: highs climb by one, lows stay above the stop until bar 7.
    const auto high = MakeSeries({10, 10, 10, 11, 12, 13, 14, 15, 16, 17});
    const auto low = MakeSeries({9, 9, 9, 10, 11, 12, 13, 8, 15, 16});
    struct Case
    {
        int mode;
        int horizon;
        bool confirmed;
    };
    const std::vector<Case> cases = {
        {2, 10, true}, // entry 11 at bar 3
        {1, 10, true}, // first level 12 at bar 4
        {0, 10, true}, // second level 13 at bar 5
        {3, 10, true}, // regression 11.5 + 0.5 (k - 2): reached at bar 5 (13), not at bars 3 and 4
        {0, 3, false}, // horizon 3 scans bars 3 and 4 only
        {0, 20, true}, // data ends first: still open, and the level comes before the stop
    };
    for (const Case& c : cases)
    {
        TurningPointSetup setup = LongSetup();
        MakeTurningPointConfirm(c.mode)->ConfirmLong(setup, *high, *low, *high, c.horizon);
        EXPECT_EQ(setup.confirmed, c.confirmed) << "mode " << c.mode << " horizon " << c.horizon;
    }
    EXPECT_EQ(MakeTurningPointConfirm(4), nullptr);

    // A stop and the level on the same bar: stopped.
    const auto wideHigh = MakeSeries({10, 10, 10, 14});
    const auto wideLow = MakeSeries({9, 9, 9, 8});
    TurningPointSetup setup = LongSetup();
    COTPConfirmConservative().ConfirmLong(setup, *wideHigh, *wideLow, *wideHigh, 2);
    EXPECT_FALSE(setup.confirmed);
    // Horizon 10 with three bars after the setup and no stop: open, so confirmed.
    const auto quiet = MakeSeries({10, 10, 10, 10.5, 10.5, 10.5});
    const auto quietLow = MakeSeries({9.5, 9.5, 9.5, 9.5, 9.5, 9.5});
    setup = LongSetup();
    COTPConfirmBar().ConfirmLong(setup, *quiet, *quietLow, *quiet, 10);
    EXPECT_TRUE(setup.confirmed);
    // Once the whole horizon is in the data, an open setup that was stopped is not confirmed.
    const auto stoppedLow = MakeSeries({9.5, 9.5, 9.5, 9.5, 8.5, 9.5});
    COTPConfirmBar().ConfirmLong(setup, *quiet, *stoppedLow, *quiet, 4);
    EXPECT_FALSE(setup.confirmed);

    // Short: the high at or above the stop stops it, the low at or below the level confirms it.
    TurningPointSetup shortSetup;
    shortSetup.direction = -1;
    shortSetup.bar = 0;
    shortSetup.entry = 9;
    shortSetup.stop = 12;
    const auto h = MakeSeries({10, 11, 10});
    const auto l = MakeSeries({9.5, 9.5, 8.5});
    COTPConfirmBar().ConfirmShort(shortSetup, *h, *l, *h, 3);
    EXPECT_TRUE(shortSetup.confirmed);
}

// Synthetic oscillators with turns in both directions and missing values.
Scan RandomScan(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.25);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> osc, dev, a, b;
    for (int i = 0; i < n; ++i)
    {
        osc.push_back(1.5 * std::sin(i / 9.0) + noise(random));
        dev.push_back(1.0 + 0.3 * std::cos(i / 13.0));
        a.push_back(2.0 * std::sin(i / 2.7) + 0.8 * std::sin(i / 9.0) + noise(random));
        b.push_back(2.0 * std::sin(i / 9.0 + 0.4) + noise(random));
    }
    for (auto* column : {&osc, &dev, &a, &b})
        for (double& v : *column)
            if (unit(random) < 0.04)
                v = M;
    const kerneltest::Bars bars = kerneltest::MakeBars(n, true, seed);
    Scan s;
    s.oscillator = MakeSeries(osc);
    s.deviation = MakeSeries(dev);
    s.a = MakeSeries(a);
    s.b = MakeSeries(b);
    s.high = MakeSeries(kerneltest::Cells(*bars.high));
    s.low = MakeSeries(kerneltest::Cells(*bars.low));
    s.haOpen = MakeOutput(n);
    s.haClose = MakeOutput(n);
    const auto haHigh = MakeOutput(n);
    const auto haLow = MakeOutput(n);
    CalcHeikinAshi(*bars.open, *bars.high, *bars.low, *bars.close, *s.haOpen, *haHigh, *haLow, *s.haClose, 0);
    std::vector<double> ranges;
    for (int i = 0; i < n; ++i)
    {
        const double h = bars.high->value(i);
        const double l = bars.low->value(i);
        ranges.push_back(h == M || l == M ? M : h - l + 0.5);
    }
    s.range = MakeSeries(ranges);
    s.stopRange = MakeSeries(ranges);
    return s;
}

void ExpectSameSetups(const std::vector<TurningPointSetup>& want, const std::vector<TurningPointSetup>& got,
                      const std::string& where)
{
    ASSERT_EQ(want.size(), got.size()) << where;
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ(want[i].bar, got[i].bar) << where << ", setup " << i;
        EXPECT_EQ(want[i].entry, got[i].entry) << where << ", setup " << i;
        EXPECT_EQ(want[i].stop, got[i].stop) << where << ", setup " << i;
        EXPECT_EQ(want[i].regressionLevel, got[i].regressionLevel) << where << ", setup " << i;
    }
}

// Followed bar by bar, with the last bar ticking before it settles, the engines find
// exactly the setups of one full calculation.
TEST_P(TurningPoints, BarByBarEqualsFullCalculation)
{
    const int n = 500;
    const std::vector<std::pair<std::string, Settings>> variants = {
        {"zero phases", {}},
        {"zero phases, walk-back and candles", {false, true, true, 0}},
        {"band phases", {true, false, false, 0}},
        {"band phases, re-arm and candles", {true, false, true, 1}},
    };
    for (const auto& [name, settings] : variants)
    {
        Scan full = RandomScan(n, 5);
        Search(full, 0, settings);
        ASSERT_FALSE(full.longs.empty()) << name;
        ASSERT_FALSE(full.shorts.empty()) << name;
        const Scan truth = RandomScan(n, 5);
        for (int r : {0, 30, 200})
        {
            Scan live = RandomScan(n, 5);
            live.SetCount(r);
            Search(live, 0, settings);
            for (int t = r + 1; t <= n; ++t)
            {
                live.SetCount(t);
                for (CField* f : live.Series())
                    (*f)[t - 1] = t % 3 == 0 ? M : f->value(t - 1) * -1.5 + 0.25;
                Search(live, std::max(t - 2, 0), settings);
                const std::vector<CField*> settled = truth.Series();
                const std::vector<CField*> ticked = live.Series();
                for (size_t c = 0; c < ticked.size(); ++c)
                    (*ticked[c])[t - 1] = settled[c]->value(t - 1);
                Search(live, t - 1, settings);
            }
            ExpectSameSetups(full.longs, live.longs, name + ", long, live from " + std::to_string(r));
            ExpectSameSetups(full.shorts, live.shorts, name + ", short, live from " + std::to_string(r));
        }
    }
}
} // namespace turningpointtest
