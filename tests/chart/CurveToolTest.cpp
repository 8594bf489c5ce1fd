// The curve tool: where each of its four lines starts, how far the lines
// reach, the shaded bands, and its record.
#include "chart/tools/CurveTool.h"
#include "tests/chart/PriceToolFixture.h"

#include <gtest/gtest.h>

namespace curvetooltest
{
namespace
{
using price_tool_test::PriceToolTest;

// Each test draws one curve with two mouse points and then inspects the four lines the tool
// derives from that move.
class CurveToolTest : public PriceToolTest
{
protected:
    // Sixty bars are loaded, indexes 0 to 59, so a line end at bar 90 lies past the last loaded
    // bar.
    void SetUp() override { LoadCloses(std::vector<double>(60, 100.0)); }
    // The first point goes in through Create and the second through OnMouseUp, because the lines
    // are checked only after the move is complete. The limit length is 50 even with the limit off,
    // so only the flag decides whether it counts.
    std::unique_ptr<COTACurve> Draw(int i1, double y1, int i2, double y2, int limit = 0)
    {
        auto prototype = COTACurve::MakePrototype();
        static_cast<COTACurve&>(*prototype).limit = limit;
        static_cast<COTACurve&>(*prototype).limitLength = 50;
        auto made = COTACurve::Create(*prototype, &owner, axis.IndexToTime(i1), y1, i1);
        made->OnMouseUp(&owner, valueAxis, &axis, axis.IndexToTime(i2), y2, i2, 0, 0, 0);
        // Create hands back a pointer to a more general type; release gives up its ownership so
        // that the returned pointer is the sole owner.
        return std::unique_ptr<COTACurve>(static_cast<COTACurve*>(made.release()));
    }
};

TEST_F(CurveToolTest, EachLineStartsWhereTheMoveCrossesIt)
{
    struct Case
    {
        const char* name;
        int i1;
        double y1;
        int i2;
        double y2;
        int bars[4];
        double values[4];
    };
    const Case cases[] = {
        {"rising", 10, 100, 40, 130, {40, 30, 20, 10}, {130, 120, 110, 100}},
        {"falling", 10, 130, 40, 100, {10, 20, 30, 40}, {130, 120, 110, 100}},
        {"drawn right to left", 40, 130, 10, 100, {40, 30, 20, 10}, {130, 120, 110, 100}},
        {"within one bar", 12, 100, 12, 130, {12, 12, 12, 12}, {130, 120, 110, 100}},
        {"flat", 10, 100, 40, 100, {10, 40, 40, 40}, {100, 100, 100, 100}},
        // 100 to 110 over 7 bars: a third lies 2.33 bars along, truncated to 2.
        {"truncated toward zero", 0, 100, 7, 110, {7, 4, 2, 0}, {110, 106.666666667, 103.333333333, 100}},
    };
    for (const Case& c : cases)
    {
        auto curve = Draw(c.i1, c.y1, c.i2, c.y2);
        for (int k = 1; k <= 4; ++k)
        {
            const LineSegment& line = curve->Segment(k);
            EXPECT_EQ(line.first.index, c.bars[k - 1]) << c.name << " line " << k;
            EXPECT_EQ(line.first.time, axis.IndexToTime(c.bars[k - 1])) << c.name << " line " << k;
            EXPECT_NEAR(line.first.value, c.values[k - 1], 1e-6) << c.name << " line " << k;
            // Draw leaves the limit off here, and then each segment's second point stays on its
            // starting bar.
            EXPECT_EQ(line.second.index, line.first.index) << c.name << " line " << k;
        }
    }
}

TEST_F(CurveToolTest, LimitedLinesEndFiftyBarsAfterTheMoveAlsoAfterAReload)
{
    // The end is counted from the later bar of the move, 40 + 50 = 90, and not from each line's
    // own start at 40, 30, 20 or 10.
    auto curve = Draw(10, 100, 40, 130, 1);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(curve->Segment(k).second.index, 90) << k;
    COTACurve read;
    RoundTrip(*curve, read);
    EXPECT_EQ(read.limit, 1);
    EXPECT_EQ(read.limitLength, 50);
    EXPECT_EQ(read.highColor, RGB(204, 51, 51));
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(read.Segment(k).second.index, 90) << k;
    price_tool_test::ExpectSameSegments(*curve, read);
}

// A limit length from a file is added to the move's later bar only within the dialog's
// 20..1000; with the limit off it is never added and comes back as saved.
TEST_F(CurveToolTest, AStoredLimitLengthIsHeldToTheDialogsRangeWhileTheLimitIsOn)
{
    struct Case
    {
        std::int32_t limit;
        std::int32_t stored;
        std::int32_t kept;
    };
    // The extremes would overflow or run backwards if added to bar 40 as they are; held to 1000,
    // the end is bar 1040. The pair 19 and 1000 tests the edges of the range.
    const Case cases[] = {
        {1, INT32_MAX, 1000}, {1, INT32_MIN, 20}, {1, 19, 20}, {1, 1000, 1000}, {0, INT32_MAX, INT32_MAX}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + " length " + std::to_string(c.stored));
        auto curve = Draw(10, 100, 40, 130, c.limit);
        // Set after drawing, so the out-of-range number goes into the record as it stands and the
        // reading side has to deal with it.
        curve->limitLength = c.stored;
        COTACurve read;
        RoundTrip(*curve, read);
        read.Recompute(&axis);
        EXPECT_EQ(read.limitLength, c.kept);
        // The loop is skipped with the limit off, where 40 + INT32_MAX would overflow in the
        // expectation itself.
        for (int k = 1; k <= 4 && c.limit != 0; ++k)
            EXPECT_EQ(read.Segment(k).second.index, 40 + c.kept) << k;
    }
}
} // namespace
} // namespace curvetooltest
