#include "studies/framework/KernelLoops.h"
#include "KernelTestSupport.h"
#include "studies/framework/KernelWindows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace loopstest
{
using kerneltest::M;

TEST(KernelLoops, StretchEdgesInAnyColumn)
{
    // Gaps placed on both sides of the block boundaries the search works in.
    std::vector<double> a(70, 1.0);
    std::vector<double> b(70, 2.0);
    a[15] = M;
    b[16] = M;
    a[33] = M;
    b[50] = M;
    b[51] = M;
    struct Row
    {
        int from;
        int to;
        int missing;
        int complete;
    };
    const Row rows[] = {
        {0, 70, 15, 0},   {15, 70, 15, 17}, {16, 70, 16, 17}, {17, 70, 33, 17}, {34, 70, 50, 34},
        {50, 70, 50, 52}, {52, 70, 70, 52}, {17, 30, 30, 17}, {50, 52, 50, 52},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(kernel::NextMissing(row.from, row.to, a.data(), b.data()), row.missing)
            << "from " << row.from;
        EXPECT_EQ(kernel::NextComplete(row.from, row.to, a.data(), b.data()), row.complete)
            << "from " << row.from;
    }
    EXPECT_EQ(kernel::NextMissing(0, 70, b.data()), 16);
    EXPECT_EQ(kernel::NextMissing(40, 40, a.data()), 40);
}

TEST(KernelLoops, HoldsPresentCountsBackFromTheEnd)
{
    // Long enough for several vector blocks; gaps on block edges and a run of them.
    std::vector<double> cells(300, 1.0);
    for (int i : {0, 63, 64, 100, 171, 236, 299})
        cells[static_cast<size_t>(i)] = M;
    for (int i = 120; i < 160; ++i)
        cells[static_cast<size_t>(i)] = M;
    for (int to : {0, 1, 64, 65, 130, 237, 300})
        for (int from : {0, 5, 64})
        {
            if (from > to)
                continue;
            int present = 0;
            for (int i = from; i < to; ++i)
                present += cells[static_cast<size_t>(i)] != M;
            for (int wanted : {0, 1, present - 1, present, present + 1})
                EXPECT_EQ(kernel::HoldsPresent(cells.data(), from, to, wanted), present >= wanted)
                    << "[" << from << ", " << to << ") wanted " << wanted;
        }
}

// Both sliding extremes against a forward scan that keeps its first best value:
// same value (sign bit included, for signed zeros), and for the queue the same
// bar, with missing bars, infinite values and windows longer than the column.
TEST(KernelLoops, SlidingExtremesMatchAWindowScan)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(-3, 3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values(400);
    for (double& v : values)
    {
        const int x = level(random);
        v = unit(random) < 0.1 ? M : (x == 0 ? (unit(random) < 0.5 ? 0.0 : -0.0) : x);
    }
    for (size_t i = 200; i < 230; ++i)
        values[i] = M; // a window without values
    // Windows whose values are all infinite, the extremes' starting points: they have values.
    for (size_t i = 300; i < 330; ++i)
        values[i] = i % 3 == 0 ? M : -HUGE_VAL;
    for (size_t i = 340; i < 370; ++i)
        values[i] = i % 3 == 0 ? M : HUGE_VAL;
    const int count = static_cast<int>(values.size());
    auto same = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
    for (int window : {1, 2, 5, 17, 64, 400, 401})
    {
        kernel::SlidingMax highest(window);
        kernel::SlidingMin lowest(window);
        std::vector<double> blockHigh(values.size(), 42.0);
        std::vector<double> blockLow(values.size(), 42.0);
        kernel::SlidingHighLow(values.data(), values.data(), count, window,
                               [&](int k, double high, double low)
                               {
                                   blockHigh[static_cast<size_t>(k)] = high;
                                   blockLow[static_cast<size_t>(k)] = low;
                               });
        for (int i = 0; i < count; ++i)
        {
            highest.DropBefore(i - window + 1);
            lowest.DropBefore(i - window + 1);
            if (values[static_cast<size_t>(i)] != M)
            {
                highest.Push(i, values[static_cast<size_t>(i)]);
                lowest.Push(i, values[static_cast<size_t>(i)]);
            }
            int maxBar = -1;
            int minBar = -1;
            for (int j = std::max(i - window + 1, 0); j <= i; ++j)
            {
                const double v = values[static_cast<size_t>(j)];
                if (v == M)
                    continue;
                if (maxBar < 0 || v > values[static_cast<size_t>(maxBar)])
                    maxBar = j;
                if (minBar < 0 || v < values[static_cast<size_t>(minBar)])
                    minBar = j;
            }
            const std::string where = "window " + std::to_string(window) + " bar " + std::to_string(i);
            const double maxValue = maxBar < 0 ? M : values[static_cast<size_t>(maxBar)];
            const double minValue = minBar < 0 ? M : values[static_cast<size_t>(minBar)];
            if (i < window - 1)
                ASSERT_EQ(blockHigh[static_cast<size_t>(i)], 42.0) << where; // not a full window yet
            else
            {
                ASSERT_TRUE(same(blockHigh[static_cast<size_t>(i)], maxValue)) << where;
                ASSERT_TRUE(same(blockLow[static_cast<size_t>(i)], minValue)) << where;
            }
            ASSERT_EQ(highest.Empty(), maxBar < 0) << where;
            if (maxBar < 0)
                continue;
            ASSERT_EQ(highest.Bar(), maxBar) << where;
            ASSERT_EQ(lowest.Bar(), minBar) << where;
        }
    }
}

TEST(KernelLoops, SlidingExtremeCanKeepTheNewestOfEqualValues)
{
    kernel::SlidingExtreme<std::greater_equal<>> highest(3);
    highest.Push(0, 5.0);
    highest.Push(1, 5.0);
    EXPECT_EQ(highest.Bar(), 1);
    highest.Push(2, 4.0);
    highest.DropBefore(2);
    EXPECT_EQ(highest.Bar(), 2);
    highest.Clear();
    EXPECT_TRUE(highest.Empty());
}

// The bests of many windows at once, short windows (by doubling spans) and long ones (by
// the block scan) alike: each window's best present value and, among equal ones (+0 and -0),
// the oldest, as a scan of the window finds it; the worst value where none is present.
TEST(KernelLoops, BlockBestsAreTheOldestBestOfEachWindow)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<double> column;
    for (int i = 0; i < 300; ++i)
    {
        const int kind = pick(random);
        column.push_back(kind == 0 ? M : kind == 1 ? 0.0 : kind == 2 ? -0.0 : kind * 1.5 - 6);
    }
    for (int i = 120; i < 160; ++i)
        column[static_cast<size_t>(i)] = M; // windows without a present value
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto check = [&](auto greater, int w)
    {
        constexpr bool Greater = decltype(greater)::value;
        constexpr double none = kernel::BlockBests<Greater>::None;
        const int windows = 250;
        kernel::BlockBests<Greater> bests(w, windows);
        for (const int origin : {-w, -3, 0, 17, 300 - w - windows + 40})
        {
            const double* found = bests.Find(column.data(), 300, origin, windows);
            for (int k = 0; k < windows; ++k)
            {
                double best = none;
                for (int j = origin + k; j < origin + k + w; ++j)
                {
                    const double v = j >= 0 && j < 300 ? column[static_cast<size_t>(j)] : M;
                    if (v != M && (Greater ? v > best : v < best))
                        best = v;
                }
                ASSERT_EQ(bits(found[k]), bits(best))
                    << (Greater ? "highest" : "lowest") << " of " << w << " from " << origin + k;
            }
        }
    };
    for (int w = 1; w <= 40; ++w)
    {
        check(std::true_type{}, w);
        check(std::false_type{}, w);
    }
}
} // namespace loopstest
