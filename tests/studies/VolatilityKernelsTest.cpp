#include "studies/framework/VolatilityKernels.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace volatilitytest
{
using kerneltest::M;
using kerneltest::MakeOutput;
using kerneltest::MakeSeries;

using kerneltest::ExpectCells;

// The deviation of the window's present values, computed in two passes around their
// mean and scaled back to the kernels' definition (S^2 / n with the period n).
double WindowDeviation(const CField& series, int bar, int n, int divisor)
{
    std::vector<double> values;
    for (int j = std::max(bar - n + 1, 0); j <= bar; ++j)
        if (series.value(j) != M)
            values.push_back(series.value(j));
    double sum = 0;
    for (double v : values)
        sum += v;
    const double k = static_cast<double>(values.size());
    const double mean = k > 0 ? sum / k : 0;
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    // Q - S^2 / n = sum of (v - mean)^2 + S^2 / k - S^2 / n.
    const double centred = squares + (k > 0 ? sum * sum / k : 0) - sum * sum / n;
    return std::sqrt(centred / (divisor == DIVISOR_POPULATION ? n : n - 1));
}

TEST(VolatilityKernels, AnnualisationFactorIsTheRootOf252)
{
    EXPECT_EQ(AnnualisationFactor, std::sqrt(252.0));
}

TEST(VolatilityKernels, LogReturns)
{
    const auto in = MakeSeries({100, 110, M, 99, 0, 5, -5, 10});
    const auto out = MakeOutput(0);
    CalcLogReturns(*in, *out, 0);
    // A zero gives 0; a change of sign has no logarithm.
    ExpectCells(*out, {M, std::log(1.1), M, std::log(0.9), 0, 0, M, M}, "returns");
}

// The wide body's log returns against the baseline body's: the same bars missing and the
// same zeros, and each logarithm within a few units in the last place of the library's
// scalar one (the wide body takes the library's vector logarithm). Missing values at the
// start, in runs that cross the blocks of eight and at the end, zeros, changes of sign, an
// infinity and a NaN. A pass resumed near either end gives the full pass's bits, and a
// series read through value() gives a plain column's.
TEST(VolatilityKernels, LogReturnsOfBothWidthsAgree)
{
    std::mt19937 random(19);
    std::uniform_real_distribution<double> step(-0.02, 0.02);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values;
    double price = 100;
    for (int i = 0; i < 300; ++i)
    {
        price *= std::exp(step(random));
        values.push_back(unit(random) < 0.15 ? M : price);
    }
    for (int i : {0, 1, 60, 61, 62, 63, 64, 65, 66, 67, 68, 297, 298})
        values[static_cast<size_t>(i)] = M;
    values[100] = 0;
    values[101] = 0;
    values[120] = -100.0;
    values[140] = HUGE_VAL;
    values[160] = std::nan("");
    const auto series = MakeSeries(values);
    const kerneltest::ThroughValue read(*series);
    std::vector<double> full[2];
    for (kernel::VectorWidth width : kerneltest::BothWidths)
    {
        const kerneltest::VectorWidthScope scope(width);
        const auto out = MakeOutput(0);
        CalcLogReturns(*series, *out, 0);
        full[width == kernel::VectorWidth::Wide] = kerneltest::Cells(*out);
        const auto throughValue = MakeOutput(0);
        CalcLogReturns(read, *throughValue, 0);
        EXPECT_EQ(kerneltest::Cells(*throughValue), full[width == kernel::VectorWidth::Wide])
            << kerneltest::WidthName(width);
        for (int start : {1, 2, 3, 7, 8, 9, 61, 66, 69, 291, 296, 297, 298, 299})
        {
            CalcLogReturns(*series, *out, start);
            ASSERT_EQ(std::memcmp(kerneltest::Cells(*out).data(),
                                  full[width == kernel::VectorWidth::Wide].data(),
                                  values.size() * sizeof(double)),
                      0)
                << kerneltest::WidthName(width) << " resumed at " << start;
        }
    }
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double baseline = full[0][i];
        const double wide = full[1][i];
        if (baseline == M || baseline == 0 || std::isinf(baseline))
            EXPECT_EQ(wide, baseline) << i;
        else if (std::isnan(baseline))
            EXPECT_TRUE(std::isnan(wide)) << i;
        else
            EXPECT_NEAR(wide, baseline, 4 * DBL_EPSILON * std::fabs(baseline)) << i;
    }
}

// The deviations run under the baseline body and under the wide one where the processor
// has it, with the same tolerances.
class VolatilityWidths : public kerneltest::UnderWidth
{
};
INSTANTIATE_TEST_SUITE_P(Widths, VolatilityWidths, ::testing::ValuesIn(kerneltest::BothWidths),
                         kerneltest::WidthParamName);

TEST_P(VolatilityWidths, HistoricalVolatilityMatchesTwoPassDeviation)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(300, true, 31);
    const auto returns = MakeOutput(0);
    const auto volatility = MakeOutput(0);
    CalcLogReturns(*bars.close, *returns, 0);
    for (int divisor : {DIVISOR_SAMPLE, DIVISOR_POPULATION})
    {
        CalcHistoricalVolatility(*returns, *volatility, 0, 20, divisor);
        ASSERT_EQ(volatility->count(), 300);
        for (int i = 0; i < 300; ++i)
        {
            if (i < 20)
            {
                EXPECT_EQ(volatility->value(i), M) << i; // returns start at bar 1
                continue;
            }
            const double expected = WindowDeviation(*returns, i, 20, divisor) * AnnualisationFactor;
            EXPECT_NEAR(volatility->value(i), expected, 1e-12) << divisor << " at " << i;
        }
    }
}

TEST_P(VolatilityWidths, HistoricalVolatilityOfReturnsSummingToZero)
{
    // Returns of +1 % and -1 % sum to exactly 0: the window still has a deviation.
    const auto returns = MakeSeries({M, 0.01, -0.01, 0.01, -0.01, M, M, M, M});
    const auto volatility = MakeOutput(0);
    CalcHistoricalVolatility(*returns, *volatility, 0, 4, DIVISOR_SAMPLE);
    const double expected = std::sqrt(4 * 0.0001 / 3) * AnnualisationFactor;
    const double af = AnnualisationFactor;
    // Bar 8's window holds no return at all: nothing.
    ExpectCells(*volatility,
                {M, M, M, M, expected, std::sqrt((3 * 0.0001 - 0.0001 / 4) / 3) * af,
                 std::sqrt(2 * 0.0001 / 3) * af, std::sqrt((0.0001 - 0.0001 / 4) / 3) * af, M},
                "volatility", 1e-12);
    EXPECT_NEAR(HistoricalVolatilityAt(*MakeSeries({0.01, -0.01, 0.01, -0.01}), 4, DIVISOR_SAMPLE), expected,
                1e-12);
    EXPECT_EQ(HistoricalVolatilityAt(*MakeSeries({M, M}), 4, DIVISOR_SAMPLE), 0.0);
}

TEST_P(VolatilityWidths, RollingDeviationMatchesTwoPassDeviation)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(200, true, 32);
    const auto out = MakeOutput(0);
    for (int divisor : {DIVISOR_SAMPLE, DIVISOR_POPULATION})
    {
        CalcRollingStdDev(*bars.close, *out, 0, 10, divisor);
        for (int i = 0; i < 200; ++i)
        {
            const double expected = i < 9 ? M : WindowDeviation(*bars.close, i, 10, divisor);
            if (expected == M)
                EXPECT_EQ(out->value(i), M) << i;
            else
                EXPECT_NEAR(out->value(i), expected, 1e-9) << divisor << " at " << i;
            if (i >= 9)
            {
                EXPECT_NEAR(StdDevAt(*bars.close, i, 10, divisor), expected, 1e-9) << i;
            }
        }
    }
    // A window of missing values has deviation 0; one value has no sample deviation.
    const auto holes = MakeSeries({1, M, M, M, 2});
    CalcRollingStdDev(*holes, *out, 0, 3, DIVISOR_POPULATION);
    ExpectCells(*out, {M, M, std::sqrt((1 - 1.0 / 3) / 3), 0, std::sqrt((4 - 4.0 / 3) / 3)}, "holes");
    CalcRollingStdDev(*holes, *out, 0, 1, DIVISOR_SAMPLE);
    ExpectCells(*out, {M, M, M, M, M}, "sample of one");
    CalcRollingStdDev(*holes, *out, 0, 9, DIVISOR_SAMPLE);
    ExpectCells(*out, {M, M, M, M, M}, "fewer bars than the period");
}

// The wide body computes eight bars' divisions and square roots at once, the same correctly
// rounded operations as a bar on its own: both widths give the same bits, in full passes
// and passes resumed anywhere, over missing values, a long run without a value, and values
// that are not finite.
TEST(VolatilityKernels, RollingDeviationsAreTheSameBitsUnderBothWidths)
{
    constexpr int Count = 700;
    const kerneltest::Bars bars = kerneltest::MakeBars(Count, true, 33);
    std::vector<double> values(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i)
        values[static_cast<size_t>(i)] = bars.close->value(i);
    std::fill(values.begin() + 100, values.begin() + 140, M);
    values[400] = HUGE_VAL;
    values[520] = std::nan("");
    const auto series = MakeSeries(values);
    const auto returns = MakeOutput(0);
    CalcLogReturns(*bars.close, *returns, 0);
    for (int n : {1, 2, 3, 8, 9, 20, 64, 300})
        for (int divisor : {DIVISOR_SAMPLE, DIVISOR_POPULATION})
            for (int start : {0, 1, 7, 8, 299, 600, Count - 9, Count - 1})
            {
                std::vector<double> cells[2][2];
                for (kernel::VectorWidth width : kerneltest::BothWidths)
                {
                    const kerneltest::VectorWidthScope scope(width);
                    const auto deviation = MakeOutput(0);
                    const auto volatility = MakeOutput(0);
                    CalcRollingStdDev(*series, *deviation, 0, n, divisor);
                    CalcRollingStdDev(*series, *deviation, start, n, divisor);
                    CalcHistoricalVolatility(*returns, *volatility, 0, n, divisor);
                    CalcHistoricalVolatility(*returns, *volatility, start, n, divisor);
                    const int w = width == kernel::VectorWidth::Wide;
                    cells[w][0] = kerneltest::Cells(*deviation);
                    cells[w][1] = kerneltest::Cells(*volatility);
                }
                for (int k = 0; k < 2; ++k)
                {
                    ASSERT_EQ(cells[0][k].size(), cells[1][k].size());
                    EXPECT_EQ(std::memcmp(cells[0][k].data(), cells[1][k].data(),
                                          cells[0][k].size() * sizeof(double)),
                              0)
                        << (k == 0 ? "deviation" : "volatility") << " n " << n << " divisor " << divisor
                        << " start " << start;
                }
            }
}

TEST(VolatilityKernels, StdDevOfValues)
{
    const std::vector<double> values = {2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_DOUBLE_EQ(StdDevOfValues(values, 7, 8, DIVISOR_POPULATION), 2.0);
    EXPECT_DOUBLE_EQ(StdDevOfValues(values, 1, 2, DIVISOR_SAMPLE), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(StdDevOfValues(values, 20, 2, DIVISOR_SAMPLE),
                     std::sqrt(2.0)); // last index clamped: 7, 9
    EXPECT_EQ(StdDevOfValues({}, 3, 2, DIVISOR_SAMPLE), M);
    EXPECT_EQ(StdDevOfValues(values, -1, 2, DIVISOR_SAMPLE), M);
}

TEST(VolatilityKernels, BollingerBands)
{
    const auto constant = MakeSeries(std::vector<double>(12, 50.0));
    const auto average = MakeOutput(0);
    const auto upper = MakeOutput(0);
    const auto lower = MakeOutput(0);
    CalcBollingerBands(*constant, *average, *upper, *lower, 0, 5, 2.0);
    std::vector<double> expected(12, 50.0);
    std::fill(expected.begin(), expected.begin() + 4, M);
    ExpectCells(*upper, expected, "upper");
    ExpectCells(*lower, expected, "lower");

    // 1, 2, 3: average 2, sample deviation 1; with a hole the window's present values only.
    const auto in = MakeSeries({1, 2, 3, M, 5});
    CalcBollingerBands(*in, *average, *upper, *lower, 0, 3, 2.0);
    ExpectCells(
        *upper,
        {M, M, 4, M,
         10.0 / 3 + 2 * std::sqrt(((5 - 10.0 / 3) * (5 - 10.0 / 3) + (3 - 10.0 / 3) * (3 - 10.0 / 3)) / 2)},
        "upper");
    CalcBollingerBands(*in, *average, *upper, *lower, 0, 1, 2.0);
    ExpectCells(*upper, {M, M, M, M, M}, "a period of one has no bands");
}

// Prices near 1e6 moving by less than 1e-3, over several anchors, with a run of missing
// values that covers a whole window at an anchor: the bands must keep the digits of the
// deviation, taken here in two passes around the kernel's own average. A width of 1e6
// deviations lifts the bands' offset above the rounding of the prices.
TEST(VolatilityKernels, BollingerBandsOfLargePricesWithATinySpreadKeepTheirDigits)
{
    constexpr int Bars = 1300;
    constexpr int N = 20;
    constexpr double K = 1e6;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values(Bars);
    for (int i = 0; i < Bars; ++i)
        values[static_cast<size_t>(i)] = (i >= 495 && i < 530) ? M : 1e6 + 1e-3 * unit(random);
    const auto in = MakeSeries(values);
    const auto average = MakeOutput(0);
    const auto upper = MakeOutput(0);
    const auto lower = MakeOutput(0);
    CalcBollingerBands(*in, *average, *upper, *lower, 0, N, K);
    int checked = 0;
    for (int i = N - 1; i < Bars; ++i)
    {
        if (values[static_cast<size_t>(i)] == M)
        {
            EXPECT_EQ(upper->value(i), M) << i;
            continue;
        }
        const double m = average->value(i);
        double squares = 0;
        for (int j = i - N + 1; j <= i; ++j)
            if (in->value(j) != M)
                squares += (in->value(j) - m) * (in->value(j) - m);
        const double deviation = std::sqrt(squares / (N - 1));
        ASSERT_GT(deviation, 0) << i;
        EXPECT_NEAR((upper->value(i) - m) / K, deviation, 1e-9 * deviation) << "upper at " << i;
        EXPECT_NEAR((m - lower->value(i)) / K, deviation, 1e-9 * deviation) << "lower at " << i;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

// A pass resumed at any bar, over a plain column or read through value(), gives the bits
// of one full pass, also past the bars where the running sums start again.
TEST(VolatilityKernels, BollingerBandsResumedAroundTheirAnchorsGiveTheFullPass)
{
    constexpr int Bars = 1200;
    const kerneltest::Bars bars = kerneltest::MakeBars(Bars, true, 33);
    const kerneltest::ThroughValue derived(*bars.close);
    const struct
    {
        int n;
        std::vector<int> starts;
    } cases[] = {{20, {1, 19, 20, 255, 256, 257, 700, 1023, 1024, 1199}}, {100, {99, 399, 400, 401, 801}}};
    for (const auto& c : cases)
    {
        std::unique_ptr<CField> full[3] = {MakeOutput(0), MakeOutput(0), MakeOutput(0)};
        CalcBollingerBands(*bars.close, *full[0], *full[1], *full[2], 0, c.n, 2.0);
        for (const COperator* input :
             {static_cast<const COperator*>(bars.close.get()), static_cast<const COperator*>(&derived)})
            for (int start : c.starts)
            {
                std::unique_ptr<CField> resumed[3] = {MakeOutput(0), MakeOutput(0), MakeOutput(0)};
                CalcBollingerBands(*input, *resumed[0], *resumed[1], *resumed[2], 0, c.n, 2.0);
                for (auto& field : resumed)
                    for (int i = start; i < Bars; ++i)
                        (*field)[i] = 4242.0; // stale cells the resumed pass must overwrite
                CalcBollingerBands(*input, *resumed[0], *resumed[1], *resumed[2], start, c.n, 2.0);
                for (int f = 0; f < 3; ++f)
                {
                    ASSERT_EQ(resumed[f]->count(), Bars);
                    EXPECT_EQ(std::memcmp(resumed[f]->Values(), full[f]->Values(), sizeof(double) * Bars), 0)
                        << "n " << c.n << " output " << f << " resumed at " << start
                        << (input == &derived ? " through value()" : "");
                }
            }
    }
}

TEST(VolatilityKernels, PriceAtProbability)
{
    const double z84 = 0.9944578832097535; // standard normal quantile of 0.84
    const double price = 100;
    const double s = 0.3;
    const double t = 63 / 252.0;
    const double trend = (0.05 - s * s / 2) * t;
    EXPECT_NEAR(ProbabilityConePrice(price, 0.84, 63, s, 0.05, false),
                price * std::exp(trend + z84 * s * std::sqrt(t)), 1e-9);
    EXPECT_NEAR(ProbabilityConePrice(price, 0.84, 63, s, 0.05, true),
                price * std::exp(trend - z84 * s * std::sqrt(t)), 1e-9);
    // 1 counts as 0.9999999999999; 0 and below as its mirror, so the edges swap places.
    const double top = ProbabilityConePrice(price, 1.0, 63, s, 0.05, false);
    EXPECT_EQ(top, ProbabilityConePrice(price, 0.9999999999999, 63, s, 0.05, false));
    EXPECT_NEAR(ProbabilityConePrice(price, 0.0, 63, s, 0.05, true), top, 1e-9);
    EXPECT_NEAR(ProbabilityConePrice(price, -2.0, 63, s, 0.05, true), top, 1e-9);
    EXPECT_TRUE(std::isfinite(ProbabilityConePrice(price, std::nan(""), 63, s, 0.05, true)));
    EXPECT_EQ(ProbabilityConePrice(price, 0.84, 0, s, 0.05, true), price);
    EXPECT_EQ(ProbabilityConePrice(M, 0.84, 10, s, 0.05, true), M);
}

TEST(VolatilityKernels, ProbabilityConeWidensForNDaysThenHolds68Percent)
{
    const std::vector<std::int32_t> axis(120, 0);
    const auto lower = MakeOutput(0);
    const auto upper = MakeOutput(0);
    const int first = 10;
    CalcProbabilityCone(axis, *lower, *upper, first, 100, 0.25, 0.0, 41);
    ASSERT_EQ(lower->count(), 120);
    EXPECT_EQ(lower->value(first - 1), M);
    EXPECT_EQ(lower->value(first), 100.0);
    EXPECT_EQ(upper->value(first), 100.0);
    for (int d = 1; d < 110; ++d)
    {
        const double level = 30 + d * d * 38.0 / (41 * 41);
        const double p = level < 68 ? level / 200 + 0.5 : 0.84;
        EXPECT_NEAR(lower->value(first + d), ProbabilityConePrice(100, p, d, 0.25, 0.0, true), 1e-9) << d;
        EXPECT_NEAR(upper->value(first + d), ProbabilityConePrice(100, p, d, 0.25, 0.0, false), 1e-9) << d;
    }
    // The cone of the next bar clears the head of the one before.
    CalcProbabilityCone(axis, *lower, *upper, first + 2, 101, 0.25, 0.0, 41);
    for (int i = 0; i < first + 2; ++i)
    {
        EXPECT_EQ(lower->value(i), M) << i;
        EXPECT_EQ(upper->value(i), M) << i;
    }
    EXPECT_EQ(upper->value(first + 2), 101.0);
    CalcProbabilityCone(axis, *lower, *upper, first, 100, 0.25, 0.0, 41);
    // Day 41 is the first at the 68 % level.
    EXPECT_LT(30 + 40 * 40 * 38.0 / (41 * 41), 68);
    EXPECT_NEAR(upper->value(first + 41), ProbabilityConePrice(100, 0.84, 41, 0.25, 0.0, false), 1e-12);
}

TEST(VolatilityKernels, ProbabilityEnvelopeFollowsTheTimeAxis)
{
    const std::vector<std::int32_t> axis = {100, 200, 300, 400, 500, 600};
    const auto lower = MakeOutput(0);
    const auto upper = MakeOutput(0);
    CalcProbabilityEnvelope(axis, *lower, *upper, 300, 500, 50, 0.7, 0.4, 0.01);
    ASSERT_EQ(lower->count(), 5); // stops at the first slot after the end time
    EXPECT_EQ(lower->value(1), M);
    for (int d = 0; d < 3; ++d)
    {
        EXPECT_NEAR(lower->value(2 + d), ProbabilityConePrice(50, 0.7, d, 0.4, 0.01, true), 1e-12);
        EXPECT_NEAR(upper->value(2 + d), ProbabilityConePrice(50, 0.7, d, 0.4, 0.01, false), 1e-12);
    }
    CalcProbabilityEnvelope(axis, *lower, *upper, 0, -1, 50, 0.7, 0.4, 0.01);
    EXPECT_EQ(lower->count(), 6);
}

// A live envelope moves its start on; the slots before the new start hold no edges, whether
// an earlier envelope or the output's unused cells held something there.
TEST(VolatilityKernels, ProbabilityEnvelopeClearsTheSlotsBeforeAMovedStart)
{
    std::vector<std::int32_t> axis;
    for (int i = 0; i < 40; ++i)
        axis.push_back(100 * (i + 1));
    const auto lower = MakeOutput(0);
    const auto upper = MakeOutput(0);
    // Unused cells past the count that are not the missing value.
    lower->Reserve(64, 0, 0.0);
    upper->Reserve(64, 0, 0.0);
    CalcProbabilityEnvelope(axis, *lower, *upper, axis[10], axis[20], 50, 0.7, 0.4, 0.01);
    ASSERT_EQ(lower->count(), 21);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(lower->value(i), M) << i;
        EXPECT_EQ(upper->value(i), M) << i;
    }
    EXPECT_NE(lower->value(10), M);
    for (const int start : {15, 30})
    {
        CalcProbabilityEnvelope(axis, *lower, *upper, axis[static_cast<size_t>(start)], -1, 50, 0.7, 0.4,
                                0.01);
        ASSERT_EQ(lower->count(), 40);
        for (int i = 0; i < start; ++i)
        {
            EXPECT_EQ(lower->value(i), M) << start << " " << i;
            EXPECT_EQ(upper->value(i), M) << start << " " << i;
        }
        EXPECT_NEAR(upper->value(start + 1), ProbabilityConePrice(50, 0.7, 1, 0.4, 0.01, false), 1e-12);
    }
}

TEST(VolatilityKernels, TargetDate)
{
    std::vector<double> closes;
    for (int i = 0; i < 60; ++i)
        closes.push_back(100 * std::exp(0.01 * std::sin(i * 1.3)));
    const auto c = MakeSeries(closes);
    const auto v = MakeSeries(std::vector<double>(60, 1000));
    const auto data = kerneltest::MakeDataSet(*c, *c, *c, *v);
    const double last = closes.back();
    // The first candidate slot already holds a target at the last close.
    EXPECT_EQ(ProjectTargetDate(*data, last, 0.0, true, 20, 0), data->GetTime(60 + 8));
    EXPECT_EQ(ProjectTargetDate(*data, last, 0.0, false, 20, 0.3), data->GetTime(60 + 8));
    // A target 10 % up comes inside the cone some days later; one 10 times up never does.
    const std::int32_t later = ProjectTargetDate(*data, last * 1.1, 0.0, false, 20, 0.3);
    ASSERT_NE(later, -1);
    EXPECT_GT(later, data->GetTime(60 + 8));
    EXPECT_EQ(ProjectTargetDate(*data, last * 10, 0.0, false, 20, 0.3), -1);
    EXPECT_EQ(ProjectTargetDate(*data, last, 0.0, false, 20, M), -1);
    const CDataSet empty("NONE", 60, true, 0, 0);
    EXPECT_EQ(ProjectTargetDate(empty, 100, 0.0, true, 20, 0), -1);
}
} // namespace volatilitytest
