#include "studies/framework/SwingKernels.h"
#include "KernelTestSupport.h"
#include "studies/framework/OscillatorKernels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace swingtest
{
using kerneltest::Cells;
using kerneltest::M;
using kerneltest::MakeOutput;
using kerneltest::MakeSeries;

struct Swings
{
    std::unique_ptr<CField> highs = MakeOutput(0);
    std::unique_ptr<CField> lows = MakeOutput(0);
    void Run(const std::vector<double>& high, const std::vector<double>& low, int strength, int excluded,
             double percent)
    {
        const auto h = MakeSeries(high);
        const auto l = MakeSeries(low);
        FindSwingPoints(*h, *l, *highs, *lows, 0, strength, strength, excluded, percent);
    }
};

// Bar lists of the marked swings, compared row by row.
std::vector<int> Marked(const CField& column)
{
    std::vector<int> bars;
    for (int i = 0; i < column.count(); ++i)
        if (column.value(i) != M)
            bars.push_back(i);
    return bars;
}

TEST(SwingKernels, FinderRules)
{
    struct Case
    {
        const char* name;
        std::vector<double> high;
        std::vector<double> low;
        int strength;
        int excluded;
        double percent;
        std::vector<int> highs;
        std::vector<int> lows;
    };
    const std::vector<Case> cases = {
        // Of two equal highs the right one qualifies: an equal high to the left is allowed.
        {"equal highs", {1, 2, 5, 3, 5, 2, 1, 0}, {0, 1, 2, 2, 2, 1, 0, -1}, 2, 0, 0, {4}, {0, 7}},
        // A later, higher high without a low between replaces the earlier one...
        {"higher high replaces", {1, 5, 1, 1, 6, 1, 1}, {0, 4, M, M, 5, 0, 0}, 1, 0, 0, {4}, {0, 6}},
        // ...and a later, lower one is dropped.
        {"lower high dropped", {1, 6, 1, 1, 5, 1, 1}, {0, 5, M, M, 4, 0.5, 0.5}, 1, 0, 0, {1}, {0, 6}},
        // The excluded last bar is never judged; the bar before it can be a swing.
        {"excluded last bar", {1, 2, 3, 4, 5, 3}, {0, 1, 2, 3, 4, 2}, 1, 1, 0, {4}, {0}},
        // Near the end the right window is cut at the last bar.
        {"short right window", {1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}, 3, 0, 0, {4}, {0}},
        // A missing high never qualifies and does not block its neighbours.
        {"missing high", {1, 3, M, 2, 1}, {0, 2, 1, 1, 0}, 1, 0, 0, {1}, {0, 4}},
    };
    for (const Case& c : cases)
    {
        Swings s;
        s.Run(c.high, c.low, c.strength, c.excluded, c.percent);
        EXPECT_EQ(Marked(*s.highs), c.highs) << c.name;
        EXPECT_EQ(Marked(*s.lows), c.lows) << c.name;
        for (int b : c.highs)
            EXPECT_EQ(s.highs->value(b), c.high[static_cast<size_t>(b)]) << c.name;
    }
}

TEST(SwingKernels, PercentFilterSparesTheFirstSwings)
{
    // Swings of strength 1: highs at bars 0, 5 and 9, lows at bars 2, 6 and 11.
    const std::vector<double> high = {105, 103, 101, 104, 108, 110, 108, 107.5, 109, 111, 109, 104};
    const std::vector<double> low = {103, 101, 100, 102, 106, 108, 107, 107.1, 107.5, 109, 107, 95};
    Swings unfiltered;
    unfiltered.Run(high, low, 1, 0, 0.0);
    EXPECT_EQ(Marked(*unfiltered.highs), (std::vector<int>{0, 5, 9}));
    EXPECT_EQ(Marked(*unfiltered.lows), (std::vector<int>{2, 6, 11}));
    Swings filtered;
    filtered.Run(high, low, 1, 0, 5.0);
    // The first high and low are never filtered; the low of bar 6 is only 2.7 % below
    // 110 and is dropped, so the high of bar 9 follows the high of bar 5 and replaces it.
    EXPECT_EQ(Marked(*filtered.highs), (std::vector<int>{0, 9}));
    EXPECT_EQ(Marked(*filtered.lows), (std::vector<int>{2, 11}));
}

TEST(SwingKernels, CycleLengthAndMoves)
{
    std::vector<double> highCells(31, M);
    std::vector<double> lowCells(31, M);
    highCells[10] = 12;
    lowCells[20] = 7;
    highCells[30] = 13;
    const auto highs = MakeSeries(highCells);
    const auto lows = MakeSeries(lowCells);
    EXPECT_EQ(AverageSwingSpacing(*highs, *lows, 3), 11); // spacings 11 and 11, counted inclusively
    EXPECT_EQ(AverageSwingSpacing(*highs, *lows, 2), 11);
    EXPECT_EQ(AverageSwingSpacing(*highs, *lows, 1), 0);
    // Moves walking back from bar 30: 13 - 7 = 6, then 12 - 7 = 5.
    EXPECT_DOUBLE_EQ(AverageSwingMove(*highs, *lows, 30, 1), 5.5);
    EXPECT_DOUBLE_EQ(AverageSwingMove(*highs, *lows, 30, 0), 6);
    EXPECT_EQ(AverageSwingMove(*highs, *lows, 9, 3), M);

    int strength = 0;
    double percent = -1;
    GetSwingPreset(SWING_STRONG, strength, percent);
    EXPECT_EQ(strength, 21);
    EXPECT_EQ(percent, 8.0);
    GetSwingPreset(7, strength, percent);
    EXPECT_EQ(strength, 5);
    EXPECT_EQ(percent, 0.0);
}

TEST(SwingKernels, CycleRsiUsesTheSwingSpacingAsPeriod)
{
    const kerneltest::Bars bars = kerneltest::MakeBars(300, true, 17);
    const auto rsi = MakeOutput(0);
    const auto highs = MakeOutput(0);
    const auto lows = MakeOutput(0);
    double gain = 0;
    double loss = 0;
    const int cycle =
        CalcCycleRSI(*bars.high, *bars.low, *bars.close, *rsi, *highs, *lows, 0, SWING_WEAK, 8, gain, loss);
    ASSERT_GT(cycle, 1);
    EXPECT_EQ(cycle, AverageSwingSpacing(*highs, *lows, 8));
    const auto plain = MakeOutput(0);
    double plainGain = 0;
    double plainLoss = 0;
    CalcWilderRSI(*bars.close, *plain, 0, cycle, plainGain, plainLoss);
    EXPECT_EQ(Cells(*rsi), Cells(*plain));

    // The live tick: the last bar again with the cells of the run before.
    CalcCycleRSI(*bars.high, *bars.low, *bars.close, *rsi, *highs, *lows, 299, SWING_WEAK, 8, gain, loss);
    EXPECT_EQ(Cells(*rsi), Cells(*plain));
}

TEST(SwingKernels, CycleOfZeroLeavesTheOscillatorsEmpty)
{
    // A steady rise has one swing low at bar 0 and no other swing: cycle 0.
    std::vector<double> rising;
    for (int i = 0; i < 20; ++i)
        rising.push_back(10 + i);
    const auto h = MakeSeries(rising);
    const auto v = MakeSeries(std::vector<double>(20, 100));
    std::unique_ptr<CField> f[5];
    for (auto& field : f)
        field = MakeOutput(0);
    double gain = 3;
    double loss = 4;
    EXPECT_EQ(CalcCycleRSI(*h, *h, *h, *f[0], *f[1], *f[2], 0, SWING_WEAK, 10, gain, loss), 0);
    EXPECT_EQ(Cells(*f[0]), std::vector<double>(20, M));
    EXPECT_EQ(gain, 0.0);
    EXPECT_EQ(loss, 0.0);
    EXPECT_EQ(CalcCycleStochastic(*h, *h, *h, *f[0], *f[3], *f[4], *f[1], *f[2], 0, SWING_WEAK, 10, 3, 3), 0);
    EXPECT_EQ(Cells(*f[4]), std::vector<double>(20, M));
    EXPECT_EQ(CalcCycleMFI(*h, *h, *h, *v, *f[0], *f[1], *f[2], 0, SWING_WEAK, 10), 0);
    EXPECT_EQ(Cells(*f[0]), std::vector<double>(20, M));
}
using kerneltest::ThroughValue;

TEST(SwingKernels, PlainColumnsFindWhatBarByBarWindowsFind)
{
    // Plain columns are judged a block of bars at a time, a derived series bar by bar:
    // both find the same swings, across block edges, with gaps, flat bars and ties, the
    // right window cut at the last bar, unequal sides and swings excluded at the end.
    const kerneltest::Bars bars = kerneltest::MakeBars(5000, true, 31);
    // Prices on a coarse tick, so that equal highs and equal lows are common.
    auto coarse = [](const CField& column)
    {
        std::vector<double> cells = Cells(column);
        for (double& x : cells)
            x = x == M ? M : std::round(x * 2) / 2;
        return MakeSeries(cells);
    };
    const auto plainHigh = coarse(*bars.high);
    const auto plainLow = coarse(*bars.low);
    const ThroughValue high(*plainHigh);
    const ThroughValue low(*plainLow);
    struct Case
    {
        int left;
        int right;
        int excluded;
        double percent;
    };
    for (const Case c : {Case{5, 5, 1, 0.0}, Case{21, 21, 1, 8.0}, Case{3, 7, 0, 0.0}, Case{7, 2, 2, 5.0},
                         Case{0, 4, 1, 0.0}, Case{4, 0, 0, 0.0}, Case{64, 64, 1, 0.0}})
    {
        Swings plain;
        Swings derived;
        FindSwingPoints(*plainHigh, *plainLow, *plain.highs, *plain.lows, 0, c.left, c.right, c.excluded,
                        c.percent);
        FindSwingPoints(high, low, *derived.highs, *derived.lows, 0, c.left, c.right, c.excluded, c.percent);
        const std::string what = std::to_string(c.left) + "/" + std::to_string(c.right);
        ASSERT_FALSE(Marked(*plain.highs).empty()) << what;
        EXPECT_EQ(Cells(*plain.highs), Cells(*derived.highs)) << what;
        EXPECT_EQ(Cells(*plain.lows), Cells(*derived.lows)) << what;
    }
}
// The spacing as the walk back bar by bar gives it: every spacing of the last `swings`
// swing bars added up one by one.
int SpacingBarByBar(const COperator& highs, const COperator& lows, int swings)
{
    long long sum = 0;
    int spacings = 0;
    int counted = 0;
    int later = -1;
    for (int b = highs.count() - 1; b >= 0 && counted < swings; --b)
    {
        if (highs.value(b) == M && lows.value(b) == M)
            continue;
        ++counted;
        if (later >= 0)
        {
            sum += later - b + 1;
            ++spacings;
        }
        later = b;
    }
    return spacings == 0 ? 0 : static_cast<int>(sum / spacings);
}

// The spacing of plain columns, of series read through value() and of one of each, all
// against the bar-by-bar walk, for counts of swings from none to more than there are.
void ExpectSpacingAsBarByBar(const CField& highs, const CField& lows, const std::string& what)
{
    const ThroughValue highsThrough(highs);
    const ThroughValue lowsThrough(lows);
    for (int swings : {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 7, 63, 64, 65, 100, 1000, INT_MAX})
    {
        const int expected = SpacingBarByBar(highs, lows, swings);
        const std::string at = what + ", " + std::to_string(swings) + " swings";
        EXPECT_EQ(AverageSwingSpacing(highs, lows, swings), expected) << at;
        EXPECT_EQ(AverageSwingSpacing(highsThrough, lowsThrough, swings), expected) << at;
        EXPECT_EQ(AverageSwingSpacing(highs, lowsThrough, swings), expected) << at;
        EXPECT_EQ(AverageSwingSpacing(highsThrough, lows, swings), expected) << at;
    }
}

TEST(SwingKernels, SpacingCountsTheSwingBarsTheWalkBackCounts)
{
    // Columns as bar lists: the bars holding a swing high and a swing low, and the counts.
    struct Case
    {
        const char* name;
        int highCount;
        std::vector<int> highBars;
        int lowCount;
        std::vector<int> lowBars;
    };
    std::vector<int> everyBar(150);
    for (int b = 0; b < 150; ++b)
        everyBar[static_cast<size_t>(b)] = b;
    const std::vector<Case> cases = {
        {"empty columns", 0, {}, 0, {}},
        {"no highs counted", 0, {}, 40, {3, 20}},
        {"no swing", 50, {}, 50, {}},
        {"one swing", 50, {17}, 50, {}},
        {"a high and a low on one bar", 50, {17}, 50, {17}},
        {"swings at bar 0 and the last bar", 50, {0, 49}, 50, {0}},
        {"every bar a swing", 150, everyBar, 150, {}},
        {"swings on the word edges", 300, {0, 63, 64, 127, 128, 191, 192, 255, 256}, 300, {1, 62, 65, 299}},
        {"a long run without swings", 1000, {2, 999}, 1000, {5}},
        {"lows shorter: later bars hold no low", 200, {10, 150}, 120, {30, 90, 119}},
        {"lows longer: bars past the highs are not looked at", 70, {10, 40}, 200, {20, 69, 70, 130, 199}},
        {"highs shorter than a word", 5, {1, 4}, 5, {2}},
    };
    for (const Case& c : cases)
    {
        std::vector<double> high(static_cast<size_t>(c.highCount), M);
        std::vector<double> low(static_cast<size_t>(c.lowCount), M);
        for (int b : c.highBars)
            high[static_cast<size_t>(b)] = 100 + b;
        for (int b : c.lowBars)
            low[static_cast<size_t>(b)] = 50 - b;
        // A column shortened after it was written keeps values in the cells past its
        // count: they are no swings.
        const auto highs = MakeSeries(high);
        std::vector<double> lowCells = low;
        lowCells.resize(lowCells.size() + 70, 7.0);
        const auto lows = MakeSeries(lowCells);
        lows->SetCount(c.lowCount);
        ExpectSpacingAsBarByBar(*highs, *lows, c.name);
    }
}

TEST(SwingKernels, SpacingOfFoundSwingsMatchesTheWalkBack)
{
    // Swings as the finder marks them over a long series with gaps, the lows' column a
    // bar shorter than the highs'.
    const kerneltest::Bars bars = kerneltest::MakeBars(5000, true, 23);
    Swings found;
    FindSwingPoints(*bars.high, *bars.low, *found.highs, *found.lows, 0, 5, 5, 1, 0.0);
    ASSERT_GT(Marked(*found.highs).size() + Marked(*found.lows).size(), 300u);
    ExpectSpacingAsBarByBar(*found.highs, *found.lows, "found swings");
    found.lows->SetCount(found.lows->count() - 1);
    ExpectSpacingAsBarByBar(*found.highs, *found.lows, "lows a bar shorter");
}
} // namespace swingtest
