/*
 * Checks how prices are picked for sampling a curve over an evenly spaced grid and how the samples
 * are stored. The grid supplies the step, and a price is covered when a curve point lies less than
 * one step away. A seed set is built from required prices and the existing curve, seeding
 * evaluates the seeds that are still uncovered, and EvaluateInto puts each result into a shared
 * curve. The curve grows while seeding runs, so each evaluation can cause later seeds to be
 * skipped.
 */
#include "views/riskgraph/curves/SampleGrid.h"
#include "tests/options/SpreadFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace samplegridtest
{
// Each point stores its own price as its value, so a test can tell an original point from one that
// was evaluated again.
CurveMap CurveAt(std::initializer_list<double> prices)
{
    CurveMap curve;
    for (const double x : prices)
        curve.emplace(x, ValueGreeksPL{x, 0, 0, 0, 0, 0, x});
    return curve;
}

TEST(SampleGridTest, StepFromTheEndsAndEqualityWithoutIt)
{
    // Five points have four gaps, so the step is (104 - 100) / 4 = 1.
    const SampleGrid grid(5, 100, 104);
    EXPECT_EQ(grid.count, 5);
    EXPECT_EQ(grid.start, 100);
    EXPECT_EQ(grid.step, 1);
    EXPECT_EQ(grid.end, 104);
    // Compared with start plus 480 steps and not with 20: the step 10 / 480 has no exact binary
    // form, so the end need not be exactly 20.
    EXPECT_EQ(SampleGrid(481, 10, 20).end, 10 + SampleGrid(481, 10, 20).step * 480);

    EXPECT_EQ(grid, SampleGrid(5, 100, 104));
    SampleGrid otherStep = grid;
    otherStep.step = 2;
    // The step takes no part in equality, while a different count or end makes two grids unequal.
    EXPECT_EQ(grid, otherStep);
    EXPECT_FALSE(grid == SampleGrid(6, 100, 104));
    EXPECT_FALSE(grid == SampleGrid(5, 100, 104.5));
}

TEST(SampleGridTest, CoveredMeansLessThanAStepAway)
{
    const SampleGrid grid(11, 90, 100); // step 1
    const CurveMap curve = CurveAt({95});
    struct Case
    {
        double x;
        bool covered;
    };
    // Points on both sides count: 95.9 is covered from below and 94.1 from above. 96 and 94 are
    // exactly one step away and so are not covered.
    for (const Case c : std::vector<Case>{{95, true}, {95.9, true}, {94.1, true}, {96, false}, {94, false}})
        EXPECT_EQ(IsCovered(grid, curve, c.x), c.covered) << c.x;
    EXPECT_FALSE(IsCovered(grid, CurveMap{}, 95));
}

TEST(SampleGridTest, SeedSetsBetweenMustPrices)
{
    const SampleGrid grid(101, 100, 200); // step 1
    struct Case
    {
        const char* name;
        PriceSet must;
        CurveMap existing;
        PriceSet expected;
    };
    // Each gap between neighbouring must-prices is cut into quarters, so 100 to 200 offers 125,
    // 150 and 175. Such a price is dropped when a curve point lies within half a quarter of it,
    // lower edge included and upper edge not: for 125 that is 112.5 up to but not including 137.5.
    // Must-prices go by the grid step instead, so 100.5 removes 100 while 99 leaves it.
    const std::vector<Case> cases = {
        {"empty curve", {100, 200}, {}, {100, 125, 150, 175, 200}},
        {"a point near the half", {100, 200}, CurveAt({149}), {100, 125, 175, 200}},
        // 137.5 opens the half point's window and lies just outside the quarter point's.
        {"a point on the window edge", {100, 200}, CurveAt({137.5}), {100, 125, 175, 200}},
        {"a point just inside the quarter window", {100, 200}, CurveAt({137.4}), {100, 150, 175, 200}},
        {"must-prices a step from a point stay", {100, 200}, CurveAt({99, 201}), {100, 125, 150, 175, 200}},
        {"covered must-prices go", {100, 200}, CurveAt({100.5, 199.5}), {125, 150, 175}},
        {"one must-price", {150}, {}, {150}},
        {"three must-prices", {100, 120, 200}, {}, {100, 105, 110, 115, 120, 140, 160, 180, 200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*BuildSeedSet(grid, c.must, c.existing), c.expected);
    }
}

TEST(SampleGridTest, SeedingSkipsPricesCoveredSoFar)
{
    const SampleGrid grid(11, 90, 100); // step 1
    struct Case
    {
        const char* name;
        CurveMap curve;
        PriceSet seeds;
        std::vector<double> evaluated;
    };
    const std::vector<Case> cases = {
        {"an empty curve takes every seed", {}, {90, 95, 100}, {90, 95, 100}},
        // The last key is one step below: not covered.
        {"above the last key", CurveAt({100}), {101, 100.5}, {101}},
        {"below the first key", CurveAt({96, 99}), {95, 95.5}, {95}},
        // Each evaluation covers the seeds within a step after it.
        {"evaluated seeds cover later ones", {}, {90, 90.5, 91, 91.2, 93}, {90, 91, 93}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurveMap curve = c.curve;
        std::vector<double> evaluated;
        // The callback has to add the price to the same curve that is being checked, or later
        // seeds would not count as covered. In the last case 90 covers 90.5, 91 is a full step
        // away and is evaluated, it covers 91.2, and 93 is evaluated again.
        SeedUncovered(grid, curve, c.seeds,
                      [&](double x)
                      {
                          evaluated.push_back(x);
                          curve.emplace(x, ValueGreeksPL{});
                          return true;
                      });
        EXPECT_EQ(evaluated, c.evaluated);
    }
}

TEST(SampleGridTest, EvaluateIntoKeepsTheFirstValue)
{
    const OptionSpread spread = spreadfixture::Spread(
        {spreadfixture::Stock(100, 20), spreadfixture::Call(100, -1, 2, spreadfixture::Far)},
        strategy_type::CoveredCall);
    LegCurveParams params;
    params.volatility = 0.25;
    params.curveDate = spreadfixture::Near;
    params.rate = 0.03;
    // The spread has two legs, the shares and the call, and the vector holds one set of parameters
    // for each.
    const auto calc = std::make_shared<const OptionSpread_ValueCalc>(
        spread, std::vector<LegCurveParams>(2, params), LegValueCalc::Model::European);
    auto curve = std::make_shared<CurveMap>(CurveAt({100}));
    const EvaluateInto evaluate(curve, calc);

    EXPECT_TRUE(evaluate(105));
    // 100 is already in the curve with the value 100. The call still returns true, but the stored
    // point stays as it was and the curve grows only by 105.
    EXPECT_TRUE(evaluate(100));
    ASSERT_EQ(curve->size(), 2u);
    EXPECT_EQ(curve->at(100).value, 100);
    // Only the model-priced call is sampled: the shares are added back when the curve is read.
    EXPECT_EQ(curve->at(105), calc->EvaluatePart(105, true, 0).values);
    EXPECT_LT(curve->at(105).value, 0);
}
} // namespace samplegridtest
