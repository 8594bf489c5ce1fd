#include "studies/framework/MovingAverages.h"
#include "KernelTestSupport.h"
#include "studies/framework/SeriesOperators.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace averagetest
{
using kerneltest::Cells;
using kerneltest::M;
using kerneltest::MakeOutput;
using kerneltest::MakeSeries;

std::vector<double> Average(const std::vector<double>& input, int n, int shift, int type)
{
    const auto in = MakeSeries(input);
    const auto out = MakeOutput(static_cast<int>(input.size()) + shift);
    CalcMovingAverage(*in, *out, 0, n, shift, type);
    return Cells(*out);
}

void ExpectCells(const std::vector<double>& actual, const std::vector<double>& expected,
                 const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (expected[i] == M)
            EXPECT_EQ(actual[i], M) << what << " at " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " at " << i;
    }
}

TEST(MovingAverages, HandCheckedValues)
{
    struct Row
    {
        const char* name;
        std::vector<double> input;
        int n;
        int shift;
        int type;
        std::vector<double> expected;
    };
    const Row rows[] = {
        {"simple skips missing bars", {1, 2, M, 4, 5}, 3, 0, MA_SIMPLE, {M, M, M, 7.0 / 3, 11.0 / 3}},
        {"simple shifted", {1, 2, 3, 4}, 2, 2, MA_SIMPLE, {M, M, M, 1.5, 2.5, 3.5}},
        {"simple of 1 copies", {4, M, 6}, 1, 0, MA_SIMPLE, {4, M, 6}},
        {"simple, too few values", {1, M, 2}, 3, 0, MA_SIMPLE, {M, M, M}},
        {"exponential", {2, 4, M, 4}, 3, 0, MA_EXPONENTIAL, {2, 10.0 / 3, M, 3.25 / 0.875}},
        {"exponential starts at the first value", {M, M, 7}, 20, 1, MA_EXPONENTIAL, {M, M, M, 7}},
        {"weighted", {1, M, 3, 6}, 3, 0, MA_WEIGHTED, {M, M, 10.0 / 6, (0 + 2 * 3 + 3 * 6) / 6.0}},
        {"weighted of 1 writes 0 for a missing bar", {4, M, 6}, 1, 0, MA_WEIGHTED, {4, 0, 6}},
        {"weighted shifted", {1, 2, 3}, 2, 1, MA_WEIGHTED, {M, M, 5.0 / 3, 8.0 / 3}},
    };
    for (const Row& row : rows)
        ExpectCells(Average(row.input, row.n, row.shift, row.type), row.expected, row.name);
}

TEST(MovingAverages, ExponentialOfAConstantIsThatConstant)
{
    const std::vector<double> input(300, 42.5);
    for (double v : Average(input, 9, 0, MA_EXPONENTIAL))
        EXPECT_NEAR(v, 42.5, 1e-12);
}

// Textbook averages over full windows, computed directly.
TEST(MovingAverages, SimpleAndWeightedMatchDirectFormulas)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(400, false, 11);
    const std::vector<double> close = Cells(*bars.close);
    for (int n : {1, 5, 30, 100})
    {
        const std::vector<double> simple = Average(close, n, 0, MA_SIMPLE);
        const std::vector<double> weighted = Average(close, n, 0, MA_WEIGHTED);
        for (size_t i = 0; i < close.size(); ++i)
        {
            if (static_cast<int>(i) < n - 1)
            {
                EXPECT_EQ(simple[i], M);
                EXPECT_EQ(weighted[i], M);
                continue;
            }
            double sum = 0.0;
            double weightedSum = 0.0;
            for (int k = 0; k < n; ++k)
            {
                sum += close[i - static_cast<size_t>(k)];
                weightedSum += (n - k) * close[i - static_cast<size_t>(k)];
            }
            EXPECT_NEAR(simple[i], sum / n, 1e-9) << "n " << n << " bar " << i;
            EXPECT_NEAR(weighted[i], weightedSum / (n * (n + 1) / 2.0), 1e-9) << "n " << n << " bar " << i;
        }
    }
}

using kerneltest::ThroughValue;

// Short windows over a plain column sum the next anchor's window ahead of the roll; every
// start gives the cells of the same column read through value(), over several anchors.
TEST(MovingAverages, PlainColumnsGiveTheValuesReadBarByBar)
{
    kerneltest::Bars bars = kerneltest::MakeBars(3000, true, 5);
    const ThroughValue barByBar(*bars.close);
    for (int n : {1, 2, 20, 64, 65, 200})
        for (int start : {0, 255, 256, 1300, 2999})
        {
            const auto weighted = MakeOutput(3000);
            const auto weightedReads = MakeOutput(3000);
            const auto sums = MakeOutput(3000);
            const auto sumReads = MakeOutput(3000);
            CalcWeightedMA(*bars.close, *weighted, 0, n, 0);
            CalcWeightedMA(barByBar, *weightedReads, 0, n, 0);
            CalcWeightedMA(*bars.close, *weighted, start, n, 0);
            CalcWeightedMA(barByBar, *weightedReads, start, n, 0);
            CalcRollingSum(*bars.close, *sums, 0, n);
            CalcRollingSum(barByBar, *sumReads, 0, n);
            CalcRollingSum(*bars.close, *sums, start, n);
            CalcRollingSum(barByBar, *sumReads, start, n);
            ASSERT_EQ(Cells(*weighted), Cells(*weightedReads)) << "n " << n << " start " << start;
            ASSERT_EQ(Cells(*sums), Cells(*sumReads)) << "n " << n << " start " << start;
        }
}

// Averages of a derived series take its values in blocks (the true range and the
// average price of plain columns computed in one loop); the results are those of
// reading it bar by bar.
TEST(MovingAverages, DerivedInputsGiveTheValuesReadBarByBar)
{
    kerneltest::Bars bars = kerneltest::MakeBars(700, true, 3);
    bars.high->SetCount(690); // bars past the high's end have no true range
    const CTrueRangeOperator trueRange(*bars.high, *bars.low, *bars.close);
    const CAveragePriceOperator averagePrice(*bars.high, *bars.low);
    const ThroughValue barByBar(trueRange);
    for (const COperator* derived :
         {static_cast<const COperator*>(&trueRange), static_cast<const COperator*>(&averagePrice)})
    {
        const ThroughValue read(*derived);
        for (int type : {MA_SIMPLE, MA_EXPONENTIAL, MA_WEIGHTED})
            for (int n : {1, 14, 200})
                for (int start : {0, 350, 699})
                {
                    const auto blocks = MakeOutput(700);
                    const auto reads = MakeOutput(700);
                    CalcMovingAverage(*derived, *blocks, 0, n, 0, type);
                    CalcMovingAverage(read, *reads, 0, n, 0, type);
                    CalcMovingAverage(*derived, *blocks, start, n, 0, type);
                    CalcMovingAverage(read, *reads, start, n, 0, type);
                    ASSERT_EQ(Cells(*blocks), Cells(*reads))
                        << "type " << type << " n " << n << " start " << start;
                }
    }
    const auto blocks = MakeOutput(700);
    const auto reads = MakeOutput(700);
    CalcRollingSum(trueRange, *blocks, 0, 14);
    CalcRollingSum(barByBar, *reads, 0, 14);
    EXPECT_EQ(Cells(*blocks), Cells(*reads));
}

TEST(MovingAverages, UnknownTypeWritesNothing)
{
    const auto in = MakeSeries({1, 2, 3});
    const auto out = MakeOutput(3);
    (*out)[0] = 9.0;
    out->SetCount(1);
    CalcMovingAverage(*in, *out, 0, 2, 0, 3);
    EXPECT_EQ(out->count(), 1);
    EXPECT_EQ(out->value(0), 9.0);
}

TEST(MovingAverages, PeriodBelowOneGivesMissingValues)
{
    const auto in = MakeSeries({1, 2, 3});
    for (int type : {MA_SIMPLE, MA_EXPONENTIAL, MA_WEIGHTED})
        for (int n : {0, -1})
        {
            const auto out = MakeOutput(3);
            CalcMovingAverage(*in, *out, 0, n, 0, type);
            ExpectCells(Cells(*out), {M, M, M}, "type " + std::to_string(type));
        }
    const auto out = MakeOutput(3);
    CalcRollingSum(*in, *out, 0, 0);
    ExpectCells(Cells(*out), {M, M, M}, "rolling sum");
    EXPECT_EQ(CalcSMAAt(*in, 2, 0), M);
}

// A period as long as the series or longer fills no window; a huge one must
// neither wrap the rebuild block (a division by 0 at 2^30) nor size anything by it.
TEST(MovingAverages, PeriodsLongerThanTheSeriesGiveMissingValues)
{
    const auto in = MakeSeries({1, 2, M, 4, 5});
    for (int n : {6, 1 << 29, 1 << 30, INT_MAX})
    {
        for (int type : {MA_SIMPLE, MA_WEIGHTED})
            for (int start : {0, 3})
            {
                const auto out = MakeOutput(5);
                CalcMovingAverage(*in, *out, start, n, 0, type);
                ExpectCells(Cells(*out), {M, M, M, M, M},
                            "type " + std::to_string(type) + " n " + std::to_string(n));
            }
        const auto sum = MakeOutput(5);
        CalcRollingSum(*in, *sum, 0, n);
        ExpectCells(Cells(*sum), {M, M, M, M, M}, "rolling sum n " + std::to_string(n));
        const auto exponential = MakeOutput(5);
        CalcExponentialMA(*in, *exponential, 0, n, 0);
        CalcExponentialMA(*in, *exponential, 4, n, 0);
        EXPECT_NEAR(exponential->value(0), 1.0, 1e-6)
            << "n " << n; // about the first value, whatever the period
    }
}

TEST(MovingAverages, OutputTooSmallIsGrown)
{
    const auto in = MakeSeries({1, 2, 3, 4});
    CField out("unsized");
    CalcSimpleMA(*in, out, 0, 2, 3);
    ExpectCells(Cells(out), {M, M, M, M, 1.5, 2.5, 3.5}, "grown");
}

TEST(MovingAverages, SimpleAverageAtOneBar)
{
    const auto in = MakeSeries({1, 2, M, 4, 6});
    EXPECT_EQ(CalcSMAAt(*in, 4, 3), 4.0); // 6, 4, 2
    EXPECT_EQ(CalcSMAAt(*in, 1, 3), 1.5); // only two values before the start
    EXPECT_EQ(CalcSMAAt(*in, 2, 3), M);   // the bar itself is missing
    EXPECT_EQ(CalcSMAAt(*in, 9, 3), M);   // past the end
    EXPECT_EQ(CalcSMAAt(*in, 4, 1), 6.0);
}

TEST(MovingAverages, EnvelopeScalesTheAverage)
{
    const auto in = MakeSeries({10, 20, 30, 40});
    const auto envelope = MakeOutput(4);
    const auto average = MakeOutput(4);
    CalcMAEnvelope(*in, *envelope, *average, 0, 2, 0, MA_SIMPLE, -0.05);
    ExpectCells(Cells(*average), {M, 15, 25, 35}, "average");
    ExpectCells(Cells(*envelope), {M, 15 * 0.95, 25 * 0.95, 35 * 0.95}, "envelope");
}

TEST(MovingAverages, PriceOscillatorIsTheDifferenceOfTwoAverages)
{
    const auto in = MakeSeries({1, 2, 3, 4, 5});
    const auto diff = MakeOutput(5);
    const auto first = MakeOutput(5);
    const auto second = MakeOutput(5);
    CalcPriceOscillator(*in, *diff, *first, *second, 0, 2, 0, 4, 0, MA_SIMPLE);
    ExpectCells(Cells(*diff), {M, M, M, 3.5 - 2.5, 4.5 - 3.5}, "difference");
}

class ExponentialPairWidths : public kerneltest::UnderWidth
{
};

// A price oscillator's two exponential averages, and the MACD's, run side by side in one
// pass with their difference: the bits of the two averages computed one after the other and
// of the difference's kernel over them, over a full pass, live ticks resumed from the state
// each output kept, passes begun later on outputs that kept none, periods past the series
// and shifted outputs; in both bodies.
TEST_P(ExponentialPairWidths, SideBySideGiveTheBitsOfSeparateOnes)
{
    kerneltest::Bars bars = kerneltest::MakeBars(2100, true, 7);
    struct Case
    {
        int first, firstShift, second, secondShift;
    };
    for (const Case c :
         {Case{3, 0, 10, 0}, Case{12, 0, 26, 0}, Case{1, 2, 200, 0}, Case{26, 1, 12, 3}, Case{5000, 0, 2, 0}})
    {
        const std::string name = std::to_string(c.first) + "/" + std::to_string(c.firstShift) + " and " +
                                 std::to_string(c.second) + "/" + std::to_string(c.secondShift);
        const auto oscillator = MakeOutput(2200);
        const auto first = MakeOutput(2200);
        const auto second = MakeOutput(2200);
        const auto macd = MakeOutput(2200);
        const auto fast = MakeOutput(2200);
        const auto slow = MakeOutput(2200);
        const auto wantFirst = MakeOutput(2200);
        const auto wantSecond = MakeOutput(2200);
        const auto wantOscillator = MakeOutput(2200);
        const auto pass = [&](int start)
        {
            CalcPriceOscillator(*bars.close, *oscillator, *first, *second, start, c.first, c.firstShift,
                                c.second, c.secondShift, MA_EXPONENTIAL);
            CalcMACD(*bars.close, *macd, nullptr, nullptr, *fast, *slow, start, c.first, c.second, 9);
            CalcExponentialMA(*bars.close, *wantFirst, start, c.first, c.firstShift);
            CalcExponentialMA(*bars.close, *wantSecond, start, c.second, c.secondShift);
            CalcSeriesDifference(*wantFirst, *wantSecond, *wantOscillator, start);
            ASSERT_EQ(Cells(*first), Cells(*wantFirst)) << name << " from " << start;
            ASSERT_EQ(Cells(*second), Cells(*wantSecond)) << name << " from " << start;
            ASSERT_EQ(Cells(*oscillator), Cells(*wantOscillator)) << name << " from " << start;
            if (c.firstShift == 0 && c.secondShift == 0)
            {
                ASSERT_EQ(Cells(*fast), Cells(*wantFirst)) << name << " from " << start;
                ASSERT_EQ(Cells(*slow), Cells(*wantSecond)) << name << " from " << start;
                ASSERT_EQ(Cells(*macd), Cells(*wantOscillator)) << name << " from " << start;
            }
        };
        bars.SetCount(2000);
        pass(0);
        for (int t = 2001; t <= 2100 && !HasFatalFailure(); ++t)
        {
            bars.SetCount(t);
            pass(t - 2);
            pass(t - 1);
        }
        // Outputs cleared of their kept state: the states rebuilt from the bars.
        for (CField* output :
             {first.get(), second.get(), fast.get(), slow.get(), wantFirst.get(), wantSecond.get()})
            output->DropCheckpoint();
        pass(1500);
        pass(2099);
        if (HasFatalFailure())
            return;
    }
}

// A long run's later half is stepped as a second chain from a guess, kept only where it meets
// the true one: after a run of huge values the guess, made from the first value of the later
// half, is still far off when checked, and the true chain steps those bars again. Missing bars
// among them keep both averages. The bits of the two averages computed one after the other.
TEST_P(ExponentialPairWidths, AGuessedHalfThatMissesTheTrueOneIsSteppedAgain)
{
    std::vector<double> values;
    for (int i = 0; i < 3000; ++i)
        values.push_back(i < 900 ? 1e300 : i % 7 == 3 ? M : 100.0 + (i * 37 % 101) * 0.25);
    const auto input = MakeSeries(values);
    const auto oscillator = MakeOutput(3000);
    const auto first = MakeOutput(3000);
    const auto second = MakeOutput(3000);
    const auto wantFirst = MakeOutput(3000);
    const auto wantSecond = MakeOutput(3000);
    const auto wantOscillator = MakeOutput(3000);
    CalcPriceOscillator(*input, *oscillator, *first, *second, 0, 3, 0, 10, 0, MA_EXPONENTIAL);
    CalcExponentialMA(*input, *wantFirst, 0, 3, 0);
    CalcExponentialMA(*input, *wantSecond, 0, 10, 0);
    CalcSeriesDifference(*wantFirst, *wantSecond, *wantOscillator, 0);
    EXPECT_EQ(Cells(*first), Cells(*wantFirst));
    EXPECT_EQ(Cells(*second), Cells(*wantSecond));
    EXPECT_EQ(Cells(*oscillator), Cells(*wantOscillator));
}

INSTANTIATE_TEST_SUITE_P(Widths, ExponentialPairWidths, ::testing::ValuesIn(kerneltest::BothWidths),
                         kerneltest::WidthParamName);

// A price oscillator's two simple averages over one input run side by side in one pass where
// their anchors fall on the same bars: the bits of the two averages and of their difference
// computed one after the other, over a full pass of bars with missing values and through an
// operator, live ticks resumed from the state each average kept, passes begun later on
// outputs that kept none; pairs that take the separate passes (anchors apart, a period of 1,
// shifts, a period past the series) alike.
TEST(MovingAverages, SimpleAveragesSideBySideGiveTheBitsOfSeparateOnes)
{
    kerneltest::Bars bars = kerneltest::MakeBars(2100, true, 11);
    const CAveragePriceOperator median(*bars.high, *bars.low);
    struct Case
    {
        int first, firstShift, second, secondShift;
    };
    for (const COperator* input :
         {static_cast<const COperator*>(bars.close.get()), static_cast<const COperator*>(&median)})
        for (const Case c : {Case{12, 0, 26, 0}, Case{64, 0, 2, 0}, Case{3, 0, 10, 0}, Case{50, 0, 200, 0},
                             Case{1, 0, 5, 0}, Case{26, 1, 12, 3}, Case{5000, 0, 20, 0}})
        {
            const std::string name = std::to_string(c.first) + "/" + std::to_string(c.firstShift) + " and " +
                                     std::to_string(c.second) + "/" + std::to_string(c.secondShift) +
                                     (input == &median ? " of the median" : " of the close");
            const auto oscillator = MakeOutput(2200);
            const auto first = MakeOutput(2200);
            const auto second = MakeOutput(2200);
            const auto wantFirst = MakeOutput(2200);
            const auto wantSecond = MakeOutput(2200);
            const auto wantOscillator = MakeOutput(2200);
            const auto pass = [&](int start)
            {
                CalcPriceOscillator(*input, *oscillator, *first, *second, start, c.first, c.firstShift,
                                    c.second, c.secondShift, MA_SIMPLE);
                CalcSimpleMA(*input, *wantFirst, start, c.first, c.firstShift);
                CalcSimpleMA(*input, *wantSecond, start, c.second, c.secondShift);
                CalcSeriesDifference(*wantFirst, *wantSecond, *wantOscillator, start);
                ASSERT_EQ(Cells(*first), Cells(*wantFirst)) << name << " from " << start;
                ASSERT_EQ(Cells(*second), Cells(*wantSecond)) << name << " from " << start;
                ASSERT_EQ(Cells(*oscillator), Cells(*wantOscillator)) << name << " from " << start;
            };
            bars.SetCount(2000);
            pass(0);
            for (int t = 2001; t <= 2100 && !HasFatalFailure(); t += 7)
            {
                bars.SetCount(t);
                pass(t - 2);
                pass(t - 1);
            }
            for (CField* output : {first.get(), second.get(), wantFirst.get(), wantSecond.get()})
                output->DropCheckpoint();
            pass(1500);
            pass(bars.close->count() - 1);
            if (HasFatalFailure())
                return;
        }
}

TEST(MovingAverages, MacdLinesStartAtTheFirstBar)
{
    const auto in = MakeSeries({10, 12, 11, 15, 14, 18});
    const auto macd = MakeOutput(6);
    const auto signal = MakeOutput(6);
    const auto histogram = MakeOutput(6);
    const auto fast = MakeOutput(6);
    const auto slow = MakeOutput(6);
    CalcMACD(*in, *macd, signal.get(), histogram.get(), *fast, *slow, 0, 2, 4, 3);
    EXPECT_EQ(macd->value(0), 0.0);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(macd->value(i), fast->value(i) - slow->value(i));
        EXPECT_EQ(histogram->value(i), macd->value(i) - signal->value(i));
    }
    EXPECT_GT(macd->value(5), 0.0);
    // Without a signal output only the MACD line is made.
    const auto macd2 = MakeOutput(6);
    CalcMACD(*in, *macd2, nullptr, histogram.get(), *fast, *slow, 0, 2, 4, 3);
    EXPECT_EQ(Cells(*macd2), Cells(*macd));
}

TEST(MovingAverages, SeriesArithmetic)
{
    const auto a = MakeSeries({6, 8, M, 9, 5});
    const auto b = MakeSeries({3, 0, 1, 2});
    const auto out = MakeOutput(5);
    CalcSeriesDifference(*a, *b, *out, 0);
    ExpectCells(Cells(*out), {3, 8, M, 7}, "difference");
    CalcSeriesRatio(*a, *b, *out, 0);
    ExpectCells(Cells(*out), {2, M, M, 4.5}, "ratio");
    CalcSeriesPercentRatio(*a, *b, *out, 0);
    ExpectCells(Cells(*out), {200, M, M, 450}, "percent ratio");

    // A start past the shorter input visits nothing: the count becomes the start.
    for (auto* kernel : {&CalcSeriesDifference, &CalcSeriesRatio, &CalcSeriesPercentRatio})
    {
        const auto fresh = MakeOutput(2);
        kernel(*a, *b, *fresh, 6);
        EXPECT_EQ(fresh->count(), 6);
        kernel(*a, *b, *fresh, 4);
        EXPECT_EQ(fresh->count(), 4);
        kernel(*a, *b, *fresh, 2);
        EXPECT_EQ(fresh->count(), 4);
    }
}

TEST(MovingAverages, RollingSum)
{
    const auto in = MakeSeries({1, M, 3, 4, M, M, M});
    const auto out = MakeOutput(7);
    CalcRollingSum(*in, *out, 0, 3);
    ExpectCells(Cells(*out), {M, M, 4, 7, 7, 4, 0}, "rolling sum");
}

TEST(MovingAverages, MedianAndTypicalPrice)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(50, true, 5);
    const auto median = MakeOutput(50);
    const auto typical = MakeOutput(50);
    CalcMedianPrice(*bars.high, *bars.low, *median, 0);
    CalcTypicalPrice(*bars.high, *bars.low, *bars.close, *typical, 0);
    for (int i = 0; i < 50; ++i)
    {
        const double h = bars.high->value(i);
        const double l = bars.low->value(i);
        const double c = bars.close->value(i);
        EXPECT_EQ(median->value(i), h == M || l == M ? M : (h + l) / 2);
        EXPECT_EQ(typical->value(i), h == M || l == M || c == M ? M : (h + l + c) / 3);
    }
}

TEST(MovingAverages, PriceFieldNames)
{
    EXPECT_STREQ(PriceFieldName(0), "Open");
    EXPECT_STREQ(PriceFieldName(4), "(H + L) / 2");
    EXPECT_STREQ(PriceFieldName(5), "(H + L + C) / 3");
    EXPECT_STREQ(PriceFieldName(7), "OpenInt");
    EXPECT_STREQ(PriceFieldName(8), "");
    EXPECT_STREQ(PriceFieldName(-1), "");
}
} // namespace averagetest
