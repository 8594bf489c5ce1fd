// The speed-bumps tool on a chart: the pullback and break scan, the bumps'
// levels, sizes and places, following new bars until the break, and its
// record.
#include "chart/tools/SpeedBumps.h"
#include "tests/chart/PriceToolFixture.h"

#include <gtest/gtest.h>

namespace speedbumpstest
{
namespace
{
using price_tool_test::Hlc;
using price_tool_test::PriceToolTest;

// Checks the three bumps a speed-bumps tool projects beyond a high pivot, from the size of the
// pullback below it. Place creates the tool with one click on a bar of the loaded prices. Segment
// 0 leads from the pivot to the first bump, and segments 1 to 3 are the bumps themselves. Until
// the break confirms the tool, each recalculation of its owner may move the bumps; afterwards they
// stay.
class SpeedBumpsTest : public PriceToolTest
{
protected:
    std::unique_ptr<CQSBLine> Place(int i)
    {
        auto prototype = CQSBLine::MakePrototype();
        auto made = CQSBLine::Create(*prototype, &owner, axis.IndexToTime(i), 1.0, i);
        return std::unique_ptr<CQSBLine>(static_cast<CQSBLine*>(made.release()));
    }
    // A high pivot 110 over 100 on bar 2 (two lower highs before, lows below it).
    static std::vector<Hlc> HighPivot() { return {{105, 99, 102}, {106, 99.5, 103}, {110, 100, 105}}; }
};

TEST_F(SpeedBumpsTest, BumpsAfterTheBreakLieAtTheirFactorsOfThePullback)
{
    std::vector<Hlc> prices = HighPivot();
    prices.push_back({109, 101, 105});
    prices.push_back({111.5, 102, 111}); // 110 + 0.1 * 10 broken
    Load(prices);
    auto tool = Place(2);
    EXPECT_TRUE(tool->confirmed);
    struct Bump
    {
        double centre;
        double halfHeight;
        int left;
    };
    // The pullback ended on the pivot bar (d = 2), the break two bars later:
    // span max(25, 2 * 1.62) = 25, q = 6.
    const Bump bumps[3] = {{112.7, 0.05, 2}, {113.8, 0.1, 4}, {116.2, 0.15, 8}};
    for (int j = 1; j <= 3; ++j)
    {
        const LineSegment& bump = tool->Segment(j);
        const Bump& expected = bumps[j - 1];
        // The first point is the bump's top left corner and the second its bottom right one.
        EXPECT_NEAR(bump.first.value, expected.centre + expected.halfHeight, 1e-9) << j;
        EXPECT_NEAR(bump.second.value, expected.centre - expected.halfHeight, 1e-9) << j;
        EXPECT_EQ(bump.first.index, expected.left) << j;
        EXPECT_EQ(bump.second.index, expected.left + 25) << j;
        EXPECT_EQ(bump.first.time, axis.IndexToTime(expected.left)) << j;
        EXPECT_EQ(bump.style.positiveColor, static_cast<std::int32_t>(RGB(204, 51, 204))) << j;
    }
    EXPECT_DOUBLE_EQ(tool->Segment(0).first.value, 110);
    EXPECT_EQ(tool->Segment(0).second.index, 2);
    // The lead line stops at the centre of the first bump, not at its edge.
    EXPECT_NEAR(tool->Segment(0).second.value, 112.7, 1e-9);
}

TEST_F(SpeedBumpsTest, WithNoLaterBarTheBumpsStartAtThePivotAndAreTwentyFiveBarsWide)
{
    // The pivot is the last bar, so no break can have happened and the least width of 25 bars
    // applies.
    Load(HighPivot());
    auto tool = Place(2);
    EXPECT_FALSE(tool->confirmed);
    const int lefts[3] = {2, 4, 8};
    for (int j = 1; j <= 3; ++j)
    {
        EXPECT_EQ(tool->Segment(j).first.index, lefts[j - 1]) << j;
        EXPECT_EQ(tool->Segment(j).second.index, lefts[j - 1] + 25) << j;
    }
}

TEST_F(SpeedBumpsTest, NothingChangesOffThePriceStudyOrOnABarThatIsNoPivot)
{
    // Bar 1 lies inside bar 0, with a lower high and a higher low, so it is a pivot in neither
    // direction.
    Load({{110, 90, 100}, {105, 95, 100}, {110, 100, 105}});
    auto noPivot = Place(1);
    for (int j = 1; j <= 3; ++j)
        EXPECT_EQ(noPivot->Segment(j).first.value, 1.0) << j;
    owner.commandId = 32900;
    auto offPrice = Place(2);
    for (int j = 1; j <= 3; ++j)
        EXPECT_EQ(offPrice->Segment(j).first.value, 1.0) << j;
}

TEST_F(SpeedBumpsTest, FollowsNewBarsUntilTheBreakThenStays)
{
    std::vector<Hlc> prices = HighPivot();
    prices.push_back({108, 98, 99});  // deeper pullback
    prices.push_back({107, 97, 98});  // deeper still
    prices.push_back({112, 99, 111}); // the break
    prices.push_back({109, 90, 91});  // after the break: no longer followed
    Load(prices);
    // Four steps back hide every bar after the pivot, so the tool is placed knowing only bars 0 to
    // 2.
    for (int k = 0; k < 4; ++k)
        chart.StepTrainingMode(-1);
    ASSERT_EQ(chart.GetBarCount(), 3);
    auto tool = Place(2);
    // Stepping the replay doesn't reach this tool by itself here, so the recalculation is passed
    // on by hand after each new bar.
    auto reveal = [&]
    {
        chart.StepTrainingMode(1);
        tool->OnOwnerRecalculated(&owner);
    };
    struct Step
    {
        bool confirmed;
        double firstBumpCentre;
    };
    // base + 1.27 * (110 - base) for the lowest low so far.
    const Step steps[4] = {
        {false, 98 + 1.27 * 12}, {false, 97 + 1.27 * 13}, {true, 97 + 1.27 * 13}, {true, 97 + 1.27 * 13}};
    for (const Step& step : steps)
    {
        reveal();
        EXPECT_EQ(tool->confirmed, step.confirmed) << chart.GetBarCount();
        const LineSegment& bump = tool->Segment(1);
        EXPECT_NEAR((bump.first.value + bump.second.value) / 2, step.firstBumpCentre, 1e-9)
            << chart.GetBarCount();
    }
    // The first bump has moved from the pivot to bar 4, the bar with the lowest low before the
    // break.
    EXPECT_EQ(tool->Segment(1).first.index, 4);
}

TEST_F(SpeedBumpsTest, SavedAndReloadedKeepsBothStyles)
{
    Load(HighPivot());
    auto tool = Place(2);
    // One member of each style is changed, so the reload must keep both changes as well as the
    // resistance colour left alone.
    tool->support.color = RGB(1, 2, 3);
    tool->resistance.width = 5;
    CQSBLine read;
    RoundTrip(*tool, read);
    EXPECT_EQ(read.support.color, static_cast<std::int32_t>(RGB(1, 2, 3)));
    EXPECT_EQ(read.resistance.width, 5);
    EXPECT_EQ(read.resistance.color, static_cast<std::int32_t>(RGB(204, 51, 204)));
    price_tool_test::ExpectSameSegments(*tool, read);
}
} // namespace
} // namespace speedbumpstest
