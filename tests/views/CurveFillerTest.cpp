#include "views/riskgraph/curves/CurveFiller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace curvefillertest
{
using namespace curve_filler_2;

std::shared_ptr<const CurveMap> Known(std::initializer_list<double> prices)
{
    auto curve = std::make_shared<CurveMap>();
    for (const double x : prices)
        curve->emplace(x, ValueGreeksPL{});
    return curve;
}

// The prices a run evaluates, in order, until it ends.
std::vector<double> RunOrder(const SampleGrid& grid, std::shared_ptr<const CurveMap> known, PriceSetPtr seeds)
{
    std::vector<double> order;
    Filler filler(
        known, grid,
        [&](double x)
        {
            order.push_back(x);
            return true;
        },
        std::move(seeds));
    while (filler.Step())
    {
    }
    return order;
}

PriceSetPtr Seeds(std::initializer_list<double> prices)
{
    return std::make_shared<PriceSet>(prices);
}

TEST(CurveFillerTest, FirstValidScatterIndexesCoverEveryIndexOnce)
{
    for (int n = 1; n <= 200; ++n)
    {
        std::vector<int> values;
        for (int i = 0; static_cast<int>(values.size()) < n && i < 4 * n + 4; ++i)
        {
            const ScatterValue scattered = ScatterIndex(i, n);
            if (scattered.valid)
                values.push_back(scattered.value);
        }
        std::sort(values.begin(), values.end());
        std::vector<int> expected(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            expected[static_cast<std::size_t>(k)] = k;
        ASSERT_EQ(values, expected) << "n = " << n;
    }
    EXPECT_FALSE(ScatterIndex(0, 0).valid);
    EXPECT_TRUE(ScatterIndex(0, 1).valid);
    EXPECT_FALSE(ScatterIndex(1, 1).valid);
}

struct OrderCase
{
    const char* name;
    SampleGrid grid;
    std::shared_ptr<const CurveMap> known;
    PriceSetPtr seeds;
    std::vector<double> expected;
};

TEST(CurveFillerTest, EvaluationOrderOnSmallGrids)
{
    const SampleGrid five(5, 0, 4);
    const std::vector<OrderCase> cases = {
        // (end + 2d, 4d) first: its midpoint is the end, then the start, then bisection with
        // equal halves split left first.
        {"nothing known", five, nullptr, nullptr, {4, 0, 2, 1, 3}},
        {"seeds at both ends", five, nullptr, Seeds({0, 4}), {0, 4, 2, 1, 3}},
        {"known ends are not evaluated again", five, Known({0, 4}), nullptr, {2, 1, 3}},
        {"seeds already known are skipped", five, Known({4}), Seeds({0, 4}), {0, 2, 1, 3}},
        // The middle of an even grid is a tie between two grid values: the upper one.
        {"a tie goes to the upper grid value", SampleGrid(4, 0, 3), nullptr, Seeds({0, 3}), {0, 3, 2, 1}},
        // Mirrored edges: the intervals (1, 2) and (5, 2) have their midpoints at the ends; three
        // equal widths go in scattered order.
        {"mirrored edge intervals", five, Known({1, 3}), nullptr, {2, 0, 4}},
        {"everything below the start", five, Known({-5}), nullptr, {4, 0, 2, 1, 3}},
        {"a price below the start bounds the first gap", five, Known({-2, 2}), nullptr, {0, 4, 1, 3}},
        // One gap from -2 to 6 over the whole grid: split inside first, then its mirrored halves.
        {"seeds outside the grid", five, nullptr, Seeds({-2, 6}), {-2, 6, 2, 0, 4, 1, 3}},
        {"an empty grid", SampleGrid(5, 3, 3), nullptr, nullptr, {}},
        {"a grid that is no number", SampleGrid(1, 0, 4), nullptr, nullptr, {}},
    };
    for (const OrderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunOrder(c.grid, c.known, c.seeds), c.expected);
    }
}

// Eight equal gaps from the left are split in the order 3, 5, 1, 6, 2, 4, 0, 7.
TEST(CurveFillerTest, TiedGapsAreSplitInScatteredOrder)
{
    EXPECT_EQ(RunOrder(SampleGrid(17, 0, 16), Known({0, 2, 4, 6, 8, 10, 12, 14, 16}), nullptr),
              (std::vector<double>{7, 11, 3, 13, 5, 9, 1, 15}));
    // Five: 3, 1, 2, 0, 4.
    EXPECT_EQ(RunOrder(SampleGrid(11, 0, 10), Known({0, 2, 4, 6, 8, 10}), nullptr),
              (std::vector<double>{7, 3, 5, 1, 9}));
}

// Plots up to 400 columns refine to every grid value; wider ones stop at gaps of two steps.
TEST(CurveFillerTest, WidePlotsStopAtTwoGridSteps)
{
    struct Case
    {
        int count;
        double widestGap; // in steps
    };
    for (const Case c : {Case{400, 1.0}, Case{401, 2.0}})
    {
        SCOPED_TRACE(c.count);
        const SampleGrid grid(c.count, 0, c.count - 1.0);
        std::vector<double> order = RunOrder(grid, nullptr, nullptr);
        std::sort(order.begin(), order.end());
        EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end()) << "a price evaluated twice";
        ASSERT_EQ(order.front(), grid.start);
        ASSERT_EQ(order.back(), grid.end);
        double widest = 0;
        for (std::size_t i = 1; i < order.size(); ++i)
            widest = std::max(widest, order[i] - order[i - 1]);
        EXPECT_EQ(widest, c.widestGap);
        if (c.widestGap == 1.0)
        {
            EXPECT_EQ(order.size(), 400u);
        }
    }
}

TEST(CurveFillerTest, AStoppedEvaluatorEndsTheRun)
{
    int calls = 0;
    Filler filler(
        nullptr, SampleGrid(9, 0, 8),
        [&](double)
        {
            ++calls;
            return calls < 3;
        },
        Seeds({0, 4, 8}));
    EXPECT_FALSE(filler.Step());
    EXPECT_EQ(calls, 3);
}

TEST(CurveFillerTest, IntervalsStayUniqueInX)
{
    struct Never : Filler_base
    {
        bool operator()(double) override { return false; }
    } never;
    Refiner refiner(never, SampleGrid(5, 0, 4), nullptr, nullptr);
    EXPECT_TRUE(refiner.InsertInterval({3, 2}));
    EXPECT_FALSE(refiner.InsertInterval({3, 1}));
    EXPECT_TRUE(refiner.InsertInterval({1, 2}));
    EXPECT_EQ(refiner.GetIntervalCount(), 2);
    refiner.SetWidth(3, 5);
    EXPECT_EQ(refiner.PickInterval(), (Interval{3, 5}));
    refiner.RemoveInterval(3);
    EXPECT_EQ(refiner.GetIntervals(), (std::vector<Interval>{{1, 2}}));
    refiner.SetWidth(1, -1);
    EXPECT_FALSE(refiner.PickInterval().has_value());
}
} // namespace curvefillertest
