#include "studies/framework/SeriesOperators.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace operatortest
{
using kerneltest::M;
using kerneltest::MakeSeries;

TEST(SeriesOperators, TrueRangeUsesThePreviousCloseOrTheBarRange)
{
    const auto high = MakeSeries({12, 15, 11, 13, 14});
    const auto low = MakeSeries({10, 13, 8, M, 12});
    const auto close = MakeSeries({11, 14, M, 12, 13});
    const CTrueRangeOperator tr(*high, *low, *close);
    EXPECT_EQ(tr.count(), 5);
    EXPECT_EQ(tr.value(0), 2.0); // bar 0: high - low
    EXPECT_EQ(tr.value(1), 4.0); // gap up: high - previous close (15 - 11)
    EXPECT_EQ(tr.value(2), 6.0); // gap down: previous close - low (14 - 8)
    EXPECT_EQ(tr.value(3), M);   // low missing
    EXPECT_EQ(tr.value(4), 2.0); // previous close 12 inside the bar: high - low
    const auto close2 = MakeSeries({11, 14, 20});
    const CTrueRangeOperator tr2(*high, *low, *close2);
    EXPECT_EQ(tr2.count(), 3); // the close's count
}

TEST(SeriesOperators, TrueRangeReadsThePreviousCloseDirectly)
{
    // The close at i - 1 is missing: no search for an earlier close.
    const auto high = MakeSeries({20, 21, 12});
    const auto low = MakeSeries({19, 20, 10});
    const auto close = MakeSeries({20, M, 11});
    EXPECT_EQ(CTrueRangeOperator(*high, *low, *close).value(2), 2.0);
}

TEST(SeriesOperators, AbsMomentumIsMissingBeforeTheLag)
{
    const auto x = MakeSeries({5, 7, 4, 9, 1, M, 3});
    const CAbsMomentumOperator momentum(*x, 3);
    EXPECT_EQ(momentum.count(), 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(momentum.value(i), M) << i;
    EXPECT_EQ(momentum.value(3), 4.0);
    EXPECT_EQ(momentum.value(4), 6.0);
    EXPECT_EQ(momentum.value(5), M); // the value itself is missing
    EXPECT_EQ(momentum.value(6), 6.0);
    EXPECT_EQ(CAbsMomentumOperator(*x, 1).value(6), M); // the lagged value is missing
}

TEST(SeriesOperators, CountsFollowTheShortestInput)
{
    std::vector<double> ten(10, 1.0);
    std::vector<double> nine(9, 1.0);
    const auto a = MakeSeries(ten);
    const auto b = MakeSeries(ten);
    const auto c = MakeSeries(nine);
    EXPECT_EQ(CTypicalPriceOperator(*a, *b, *c).count(), 9);
    EXPECT_EQ(CAveragePriceOperator(*a, *c).count(), 9);
    EXPECT_EQ(CAbsDiffOperator(*c, *a).count(), 9);
    EXPECT_EQ(CTypicalPriceOperator(*a, *b, *c).value(9), M);
}

TEST(SeriesOperators, ValuesAndMissingInputs)
{
    const auto a = MakeSeries({12, M, 3, -4});
    const auto b = MakeSeries({9, 8, M, 6});
    const auto c = MakeSeries({6, 5, 4, M});
    struct Row
    {
        const char* name;
        const COperator& op;
        std::vector<double> expected;
    };
    const CTypicalPriceOperator typical(*a, *b, *c);
    const CAveragePriceOperator average(*a, *b);
    const CInvertOperator invert(*a, 100.0);
    const CAbsDiffOperator diff(*a, *b);
    const CAbsValueOperator abs(*a);
    const Row rows[] = {
        {"typical", typical, {9, M, M, M}},   {"average", average, {10.5, M, M, 1}},
        {"invert", invert, {88, M, 97, 104}}, {"abs diff", diff, {3, M, M, 10}},
        {"abs value", abs, {12, M, 3, 4}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.op.value(i), row.expected[static_cast<size_t>(i)]) << row.name << " at " << i;
}

// Counts the reads of its input.
class CCountingOperator : public COperator
{
public:
    explicit CCountingOperator(const COperator& x) : m_x(x) {}
    double value(int i) const override
    {
        ++reads;
        return m_x.value(i);
    }
    int count() const override { return m_x.count(); }
    mutable int reads = 0;

private:
    const COperator& m_x;
};

TEST(SeriesOperators, InputsAreReadInOrderUpToTheFirstMissingOne)
{
    const auto a = MakeSeries({1, M});
    const auto b = MakeSeries({M, 2});
    const CCountingOperator ca(*a), cb(*b), cc(*a);
    const CTypicalPriceOperator typical(ca, cb, cc);
    EXPECT_EQ(typical.value(0), M); // b is missing: c is never read
    EXPECT_EQ(typical.value(1), M); // a is missing: neither b nor c is read
    EXPECT_EQ(ca.reads, 2);
    EXPECT_EQ(cb.reads, 1);
    EXPECT_EQ(cc.reads, 0);
}

TEST(SeriesOperators, OperatorsReflectTheirInputsAndNest)
{
    auto x = MakeSeries({1, 2, 3});
    const CInvertOperator invert(*x, 10.0);
    const CAbsValueOperator nested(invert);
    EXPECT_EQ(nested.value(2), 7.0);
    (*x)[2] = 15.0; // no caching: the next read sees the new input
    EXPECT_EQ(nested.value(2), 5.0);
}

// A kernel takes an operator's values a block of bars at a time: the same bits value() gives
// bar by bar, over blocks that begin before the first bar and end past an input's count,
// across a momentum's lag, around values that are not numbers or infinite, and with inputs
// that are plain columns, other operators or series read through value() alone.
TEST(SeriesOperators, BlocksHoldTheValuesReadBarByBar)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const auto a = MakeSeries({12, M, 3, -4, 7, 8, M, 1, nan, 9, 5, -3, -0.0, 2});
    const auto b = MakeSeries({9, 8, M, 6, 2, M, 4, 4, 1, 0, 3}); // the shortest
    const auto c = MakeSeries({6, 5, 4, M, 3, Inf, 2, 8, 8, 7, 1, 2, 0.0, -Inf});
    const kerneltest::ThroughValue readC(*c);
    const CAbsValueOperator absB(*b);
    const CInvertOperator invertC(readC, 10.0);
    struct Row
    {
        const char* name;
        const CSeriesOperator& op;
    };
    const CTypicalPriceOperator typical(*a, *b, *c);
    const CTypicalPriceOperator typicalNested(*a, absB, readC);
    const CAveragePriceOperator average(*a, *c);
    const CAbsMomentumOperator momentum(*a, 3);
    const CAbsMomentumOperator momentumNested(invertC, 1);
    const CTrueRangeOperator trueRange(*a, *b, *c);
    const CTrueRangeOperator trueRangeNested(readC, *a, absB);
    const CAbsDiffOperator diff(*a, readC);
    const CAbsValueOperator absNested(invertC);
    const Row rows[] = {
        {"typical", typical},
        {"typical of nested", typicalNested},
        {"average", average},
        {"momentum", momentum},
        {"momentum of nested", momentumNested},
        {"true range", trueRange},
        {"true range of nested", trueRangeNested},
        {"abs diff", diff},
        {"abs of nested", absNested},
        {"invert", invertC},
    };
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const Row& row : rows)
        for (const auto& [from, to] :
             {std::pair{-3, 17}, {0, row.op.count()}, {2, 7}, {5, 5}, {-2, 1}, {9, 16}})
        {
            std::vector<double> block(static_cast<size_t>(to - from), 42.0);
            row.op.Fetch(from, to, block.data());
            for (int i = from; i < to; ++i)
                ASSERT_EQ(bits(block[static_cast<size_t>(i - from)]), bits(row.op.value(i)))
                    << row.name << " [" << from << ", " << to << ") at " << i;
        }
}

// Long enough for the wide body's whole-line steps: blocks fetched from many first bars (so
// that every alignment of the output and the inputs comes up) hold the bits of value() in
// both bodies, with missing bars, NaNs, infinities, signed zeros and closes tied with the high
// or the low.
TEST(SeriesOperators, LongBlocksHoldTheValuesReadBarByBarInBothBodies)
{
    std::mt19937 random(135);
    std::uniform_int_distribution<int> pick(0, 39);
    std::uniform_int_distribution<int> level(-4, 4);
    const double specials[] = {M, std::nan(""), std::numeric_limits<double>::infinity(), -0.0, 0.0};
    std::vector<double> columns[3];
    for (int i = 0; i < 300; ++i)
        for (std::vector<double>& column : columns)
        {
            const int k = pick(random);
            column.push_back(k < 5 ? specials[k] : level(random));
        }
    const auto high = MakeSeries(columns[0]);
    const auto low = MakeSeries(columns[1]);
    const auto close = MakeSeries(columns[2]);
    const CTrueRangeOperator trueRange(*high, *low, *close);
    const CAveragePriceOperator average(*high, *low);
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (kernel::VectorWidth width : kerneltest::BothWidths)
    {
        const kerneltest::VectorWidthScope scope(width);
        for (const CSeriesOperator* op : std::initializer_list<const CSeriesOperator*>{&trueRange, &average})
            for (int from = -9; from < 24; ++from)
                for (int to : {from + 17, from + 40, 300})
                {
                    std::vector<double> block(static_cast<size_t>(to - from), 42.0);
                    op->Fetch(from, to, block.data());
                    for (int i = from; i < to; ++i)
                        ASSERT_EQ(bits(block[static_cast<size_t>(i - from)]), bits(op->value(i)))
                            << kerneltest::WidthName(width) << (op == &average ? " average" : " true range")
                            << " [" << from << ", " << to << ") at " << i;
                }
    }
}
} // namespace operatortest
