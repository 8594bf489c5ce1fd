// The regression tool on a chart: the fit by source, the channels, the drags
// it refuses, and its record.
#include "chart/tools/RegressionLine.h"
#include "tests/chart/PriceToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace regressionlinetest
{
namespace
{
using price_tool_test::Hlc;
using price_tool_test::PriceToolTest;

// Checks the line a regression tool fits between two bars, along with its channels and end line.
// Draw makes a tool from a prototype and finishes it with a mouse release, after which the tests
// read its segments. Bars have to be loaded before Draw, because the fit takes its values from the
// owner's outputs. Later changes go through Recompute, a drag, or a save and reload.
class RegressionLineTest : public PriceToolTest
{
protected:
    // A tool clicked at bar a and dragged to bar b.
    std::unique_ptr<CRegressionLine> Draw(int a, int b, int source = CRegressionLine::kClose)
    {
        auto prototype = CRegressionLine::MakePrototype();
        // The source is set on the prototype because the new tool takes its settings from there.
        static_cast<CRegressionLine&>(*prototype).source = source;
        auto made = CRegressionLine::Create(*prototype, &owner, axis.IndexToTime(a), 1.0, a);
        std::unique_ptr<CRegressionLine> tool(static_cast<CRegressionLine*>(made.release()));
        // The prices 1.0 and 2.0 are only click positions; the fit replaces them with the line's
        // values at bars a and b.
        tool->OnMouseUp(&owner, valueAxis, &axis, axis.IndexToTime(b), 2.0, b, 0, 0, 0);
        return tool;
    }
};

TEST_F(RegressionLineTest, FitsTheChosenSeriesAndPlacesChannelsAndEndLine)
{
    struct Case
    {
        const char* name;
        std::vector<Hlc> prices;
        int source;
        // ya and yb are the line's values at bars 0 and 3, and sd is the deviation of the fitted
        // values from that line.
        double ya;
        double yb;
        double sd;
    };
    // In the flat case the first and last closes are both 10, though a line through all four
    // closes would slope by -0.2; expecting the lows means that slope doesn't decide. In the
    // deviation case the squared residuals add up to 3.2, and dividing by all 4 values gives the
    // 0.8 under the root.
    const Case cases[] = {
        {"closes 10..13", {{11, 9, 10}, {12, 10, 11}, {13, 11, 12}, {14, 12, 13}}, 3, 10, 13, 0},
        {"highs", {{11, 9, 10}, {12, 10, 11}, {13, 11, 12}, {14, 12, 13}}, 1, 11, 14, 0},
        {"H+L / 2", {{12, 8, 0}, {12, 10, 0}, {13, 11, 0}, {15, 11, 0}}, 4, 10, 13, 0},
        // Falling closes: Auto H-L fits the highs; rising or flat ones the lows.
        {"auto falling", {{20, 1, 13}, {22, 2, 12}, {24, 3, 11}, {26, 4, 10}}, 6, 20, 26, 0},
        {"auto rising", {{20, 1, 10}, {22, 2, 11}, {24, 3, 12}, {26, 4, 13}}, 6, 1, 4, 0},
        {"auto flat", {{20, 1, 10}, {22, 2, 11}, {24, 3, 9}, {26, 4, 10}}, 6, 1, 4, 0},
        // 1, 3, 1, 3: slope 0.4 from 1.4, residuals 0.4, 1.2, 1.2, 0.4.
        {"deviation", {{2, 0, 1}, {4, 2, 3}, {2, 0, 1}, {4, 2, 3}}, 3, 1.4, 2.6, std::sqrt(0.8)},
    };
    for (const Case& c : cases)
    {
        Load(c.prices);
        auto tool = Draw(0, 3, c.source);
        // Where sd is 0 the points lie exactly on the line, so both channels must coincide with it
        // whatever the multipliers are.
        const double up = c.sd * tool->upperMultiplier;
        const double down = c.sd * tool->lowerMultiplier;
        const LineSegment& line = tool->Segment(CRegressionLine::kLine);
        EXPECT_NEAR(line.first.value, c.ya, 1e-9) << c.name;
        EXPECT_NEAR(line.second.value, c.yb, 1e-9) << c.name;
        EXPECT_NEAR(tool->Segment(CRegressionLine::kUpper).first.value, c.ya + up, 1e-9) << c.name;
        EXPECT_NEAR(tool->Segment(CRegressionLine::kUpper).second.value, c.yb + up, 1e-9) << c.name;
        EXPECT_NEAR(tool->Segment(CRegressionLine::kLower).second.value, c.yb - down, 1e-9) << c.name;
        // The end line is vertical on the last fitted bar and runs from the upper channel down to
        // the lower one.
        const LineSegment& end = tool->Segment(CRegressionLine::kEndLine);
        EXPECT_EQ(end.first.index, 3) << c.name;
        EXPECT_EQ(end.second.index, 3) << c.name;
        EXPECT_NEAR(end.first.value, c.yb + up, 1e-9) << c.name;
        EXPECT_NEAR(end.second.value, c.yb - down, 1e-9) << c.name;
    }
}

TEST_F(RegressionLineTest, SkipsMissingValuesAndNeedsTwoOfThem)
{
    price_tool_test::ValueSeries study({10, NO_VALUE, 11, 12, NO_VALUE, 5});
    LoadCloses({1, 2, 3, 4, 5, 6});
    owner.commandId = 32900; // another study: its primary output is fitted
    owner.primary = &study;
    auto tool = Draw(0, 3);
    // The present values are numbered 0, 1, 2: slope 1 per value, drawn per bar.
    EXPECT_NEAR(tool->Segment(0).first.value, 10, 1e-9);
    // Values 10, 11 and 12 give a slope of 1, and the line spans three bars, so it ends at 10 + 3
    // = 13 rather than on the last value, 12.
    EXPECT_NEAR(tool->Segment(0).second.value, 13, 1e-9);
    EXPECT_NEAR(tool->Segment(CRegressionLine::kUpper).first.value, 10, 1e-9);

    // Bars 3..4 hold one value: there is no line to fit and nothing changes.
    auto before = tool->Clone();
    // The anchors are moved by hand to a price of 1, so a fit that ran anyway would show up as a
    // changed value.
    tool->Segment(0).first = Bar(3, 1);
    tool->Segment(0).second = Bar(4, 1);
    tool->Recompute(&owner);
    EXPECT_EQ(tool->Segment(CRegressionLine::kUpper).first.value,
              before->Segment(CRegressionLine::kUpper).first.value);
    EXPECT_EQ(tool->Segment(0).first.value, 1);
}

TEST_F(RegressionLineTest, RefusesDragsThatCrossTheOtherPointOrLeaveTheData)
{
    LoadCloses({10, 11, 12, 13, 14, 15});
    auto tool = Draw(1, 4);
    struct Case
    {
        std::int32_t toolFlags;
        int bar;
    };
    // The first point may not reach or pass bar 4, nor the second reach or pass bar 1. Bars 6 and
    // -1 lie just outside the six loaded bars.
    const Case refused[] = {{CLineStudy::kDragFirst, 4},  {CLineStudy::kDragFirst, 5},
                            {CLineStudy::kDragSecond, 1}, {CLineStudy::kDragSecond, 0},
                            {CLineStudy::kDragSecond, 6}, {CLineStudy::kDragFirst, -1}};
    for (const Case& c : refused)
    {
        // The flag says which end the drag moves. One tool serves all cases, since a refused drag
        // leaves it at bars 1 and 4.
        tool->flags = c.toolFlags;
        tool->OnMouseDrag(&owner, valueAxis, &axis, axis.IndexToTime(c.bar), 50, c.bar, 0, 0, 0);
        EXPECT_EQ(tool->Segment(0).first.index, 1) << c.bar;
        EXPECT_EQ(tool->Segment(0).second.index, 4) << c.bar;
    }
    tool->flags = CLineStudy::kDragFirst;
    tool->OnMouseDrag(&owner, valueAxis, &axis, axis.IndexToTime(0), 50, 0, 0, 0, 0);
    EXPECT_EQ(tool->Segment(0).first.index, 0);
    // The drag's price of 50 is ignored: the line is fitted again and starts at 10, the close of
    // bar 0.
    EXPECT_NEAR(tool->Segment(0).first.value, 10, 1e-9);
}

TEST_F(RegressionLineTest, SavedAndReloadedKeepsSegmentsAndSettings)
{
    LoadCloses({10, 12, 11, 13, 15});
    auto tool = Draw(0, 4, CRegressionLine::kTypical);
    tool->upperMultiplier = 1.5;
    tool->lowerMultiplier = 0.5;
    // The channels were placed with the earlier multipliers, so they are worked out again before
    // saving.
    tool->Recompute(&owner);
    CRegressionLine read;
    RoundTrip(*tool, read);
    EXPECT_EQ(read.source, CRegressionLine::kTypical);
    EXPECT_EQ(read.upperMultiplier, 1.5);
    EXPECT_EQ(read.lowerMultiplier, 0.5);
    price_tool_test::ExpectSameSegments(*tool, read);
    // ExpectSameSegments compares times and values but no bar indexes, so the index after the
    // anchors are remapped is checked here.
    EXPECT_EQ(read.Segment(CRegressionLine::kUpper).second.index, 4);
}
} // namespace
} // namespace regressionlinetest
