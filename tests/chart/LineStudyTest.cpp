// Drawing-tool segments: hit tests by kind, moving whole tools, re-anchoring,
// level labels, drawing and the stored records.
#include "chart/tools/LineStudy.h"
#include "core/store/FlexiStore.h"
#include "platform/base/UiThread.h"
#include "platform/paint/Gdi.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/core/FlexiStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace
{
using line_test::FakeOwner;
using line_test::FakeTimeAxis;
using line_test::PlainLine;

// A value axis 100 rows high over 0..100: value v sits on row 100 - v.
class LineAxes : public ::testing::Test
{
protected:
    // SetRange takes the maximum first. With 100 rows for 100 units one unit is one pixel, so
    // expected rows can be worked out by hand.
    void SetUp() override
    {
        valueAxis.top = 0;
        valueAxis.height = 100;
        scale.SetRange(100, 0);
        valueAxis.AddScale(&scale);
    }
    CVerticalPriceScale valueAxis;
    ValueScale scale;
    FakeTimeAxis timeAxis;
};

// Builds a segment whose times and bar indexes agree on FakeTimeAxis, visible and unselected
// unless flags say otherwise. EnsureExtra comes after the kind is set, because the extra data
// depends on the kind: the tests then find text on a note and level on a percent level.
LineSegment MakeSegment(std::int32_t kind, int i1, double v1, int i2, double v2, std::int32_t flags = 1)
{
    LineSegment seg;
    seg.kind = kind;
    seg.flags = flags;
    seg.first = LinePoint{1000 + 60 * i1, v1, i1};
    seg.second = LinePoint{1000 + 60 * i2, v2, i2};
    seg.EnsureExtra();
    return seg;
}

// ---- Hit tests ---------------------------------------------------------------

struct HitCase
{
    const char* name;
    // 0 is a trend, 1 a ray, 2 an extended line, 4 a text note, 8 a rectangle, 9 an ellipse and 10
    // a region; 3, 5, 6 and 7 are levels.
    std::int32_t kind;
    int i1;
    double v1;
    // What the second point means depends on the kind: the far end of a trend, a point that gives
    // a ray its direction, the opposite corner of a rectangle. For an ellipse the first point is
    // the centre and the second a corner of its box.
    int i2;
    double v2;
    // Bits: 1 visible, 2 selected, 4 with handles, 0x10 unplaced. So 6 is hidden but selected with
    // handles, which can still be hit, and 7 makes the inside of a rectangle or ellipse count.
    std::int32_t flags;
    // Mouse position in pixels. It may lie outside the plot, as in the ray cases with y = -10.
    int x;
    int y;
    bool hit;
};

// Joins the axes with a table row; each row gets a fresh fixture, so no case sees changes made by
// another.
class SegmentHitTest : public LineAxes, public ::testing::WithParamInterface<HitCase>
{
};

TEST_P(SegmentHitTest, HitsWithinTheToleranceOfWhatIsDrawn)
{
    const HitCase& c = GetParam();
    const LineSegment seg = MakeSegment(c.kind, c.i1, c.v1, c.i2, c.v2, c.flags);
    // Distance counts from the drawn shape, and exactly 6 pixels is a miss: a level on row 50 is
    // hit at 55 but not at 56. The trend case at (45, 36) is 6 rows below the line, yet on that 45
    // degree slope it is only about 4.2 pixels away.
    EXPECT_EQ(seg.HitTest(valueAxis, &timeAxis, scale, c.x, c.y), c.hit) << c.name;
}

// Width 2, so the tolerance is 6 pixels. Bar i is centred at x = 10 i + 5.
const HitCase kHitCases[] = {
    // Trend from bar 2 at 50 (25, 50) to bar 6 at 90 (65, 10): y = 75 - x.
    {"trend on the line", 0, 2, 50, 6, 90, 1, 45, 30, true},
    {"trend within tolerance", 0, 2, 50, 6, 90, 1, 45, 36, true},
    {"trend beyond tolerance", 0, 2, 50, 6, 90, 1, 45, 45, false},
    {"trend right of its end", 0, 2, 50, 6, 90, 1, 75, 0, false},
    {"trend left of its start", 0, 2, 50, 6, 90, 1, 15, 60, false},
    {"trend drawn right to left", 0, 6, 90, 2, 50, 1, 45, 30, true},
    {"trend invisible", 0, 2, 50, 6, 90, 0, 45, 30, false},
    {"trend invisible but selected with handles", 0, 2, 50, 6, 90, 6, 45, 30, true},
    {"trend unplaced", 0, 2, 50, 6, 90, 0x11, 45, 30, false},
    // Vertical trend at bar 4 (x 45) from row 80 to row 20.
    {"vertical near its x", 0, 4, 20, 4, 80, 1, 47, 50, true},
    {"vertical outside its x", 0, 4, 20, 4, 80, 1, 51, 50, false},
    {"vertical above its top within tolerance", 0, 4, 20, 4, 80, 1, 45, 15, true},
    {"vertical above its top beyond tolerance", 0, 4, 20, 4, 80, 1, 45, 14, false},
    // Ray from bar 2 at 50 through bar 4 at 70, to the right.
    {"ray beyond its second point", 1, 2, 50, 4, 70, 1, 85, -10, true},
    {"ray behind its start", 1, 2, 50, 4, 70, 1, 15, 60, false},
    // Ray from bar 6 at 50 through bar 4 at 70, to the left.
    {"left ray beyond its second point", 1, 6, 50, 4, 70, 1, 15, 0, true},
    {"left ray behind its start", 1, 6, 50, 4, 70, 1, 75, 60, false},
    // Vertical ray at bar 4 from 50 downwards (second point below): to the scale's min.
    {"vertical ray below its start", 1, 4, 50, 4, 40, 1, 45, 95, true},
    {"vertical ray above its start", 1, 4, 50, 4, 40, 1, 45, 40, false},
    // Extended line through bar 2 at 50 and bar 4 at 70.
    {"extended right", 2, 2, 50, 4, 70, 1, 85, -10, true},
    {"extended left", 2, 2, 50, 4, 70, 1, 5, 70, true},
    {"extended off the line", 2, 2, 50, 4, 70, 1, 5, 40, false},
    {"extended vertical anywhere on its x", 2, 4, 20, 4, 80, 1, 47, 99, true},
    // Levels at 50 from bar 2 to bar 6.
    {"level on the line", 3, 2, 50, 6, 50, 1, 45, 50, true},
    {"level within tolerance", 5, 2, 50, 6, 50, 1, 45, 55, true},
    {"level at the tolerance", 6, 2, 50, 6, 50, 1, 45, 56, false},
    {"level right of its end", 7, 2, 50, 6, 50, 1, 75, 50, false},
    {"level left of its start", 3, 2, 50, 6, 50, 1, 15, 50, false},
    {"level of one bar runs on to the right", 3, 2, 50, 2, 50, 1, 95, 50, true},
    // Rectangle over bars 2..6 (x 25..65) and values 20..80 (rows 20..80).
    {"rectangle left edge", 8, 2, 80, 6, 20, 1, 25, 50, true},
    {"rectangle top edge", 8, 2, 80, 6, 20, 1, 45, 20, true},
    {"rectangle inside", 8, 2, 80, 6, 20, 1, 45, 50, false},
    {"rectangle inside while selected with handles", 8, 2, 80, 6, 20, 7, 45, 50, true},
    {"rectangle outside its bars", 8, 2, 80, 6, 20, 1, 75, 50, false},
    {"rectangle side edge far above it", 8, 2, 80, 6, 20, 1, 25, -30, false},
    // Ellipse centred on bar 4 at 50 through bar 6 at 70: box (25, 30)-(65, 70).
    {"ellipse rim", 9, 4, 50, 6, 70, 1, 26, 50, true},
    {"ellipse inside", 9, 4, 50, 6, 70, 1, 45, 50, false},
    {"ellipse inside while selected with handles", 9, 4, 50, 6, 70, 7, 45, 50, true},
    {"ellipse outside its box", 9, 4, 50, 6, 70, 1, 70, 50, false},
    // Region over bars 2..6 and values 20..80.
    {"region inside", 10, 2, 80, 6, 20, 1, 45, 50, true},
    {"region outside its bars", 10, 2, 80, 6, 20, 1, 75, 50, false},
    {"unknown kind", 11, 2, 80, 6, 20, 1, 45, 50, false},
};

// Must follow the table, which ValuesIn copies while static objects are being initialised.
INSTANTIATE_TEST_SUITE_P(Kinds, SegmentHitTest, ::testing::ValuesIn(kHitCases));

TEST_F(LineAxes, TextNoteIsHitInsideItsLastDrawnBox)
{
    // The anchor lies at (25, 50), outside the box set below, so a hit there shows that the box
    // decides and not the point. Drawing normally fills the box in; here it is set by hand.
    LineSegment seg = MakeSegment(4, 2, 50, 2, 50);
    seg.text->left = 10;
    seg.text->right = 30;
    seg.text->top = 10;
    seg.text->bottom = 20;
    // The right and bottom edges belong to the box: the corner (30, 20) hits, and one pixel
    // further right misses.
    EXPECT_TRUE(seg.HitTest(valueAxis, &timeAxis, scale, 30, 20));
    EXPECT_FALSE(seg.HitTest(valueAxis, &timeAxis, scale, 31, 15));
}

TEST_F(LineAxes, TrendOnALogarithmicAxisIsHitBetweenBars)
{
    valueAxis.logarithmic = true;
    // The minimum is 1 because a logarithm needs positive values.
    scale.SetRange(1000, 1);
    // The value grows evenly from bar to bar, by (1000 - 10) / 4 = 247.5, which gives 505 at bar 4
    // and 752.5 at bar 5. On a logarithmic axis these points form a curve, drawn as straight
    // pieces between bars.
    const LineSegment seg = MakeSegment(0, 2, 10, 6, 1000);
    // Midway between the bar points of bars 4 and 5 of the polyline.
    const int x = (timeAxis.IndexToX(4) + timeAxis.IndexToX(5)) / 2;
    // Halfway between the two rows, which is on the straight piece joining the bar points, not the
    // row of the middle value.
    const int y = (valueAxis.ValueToY(scale, 505) + valueAxis.ValueToY(scale, 752.5)) / 2;
    EXPECT_TRUE(seg.HitTest(valueAxis, &timeAxis, scale, x, y));
    // The straight chord between the ends is far from the curve there.
    const int chordY = (valueAxis.ValueToY(scale, 10) + valueAxis.ValueToY(scale, 1000)) / 2;
    // Halfway up the chord a logarithmic axis shows about 100, while the line at bar 4 stands at
    // 505.
    EXPECT_FALSE(seg.HitTest(valueAxis, &timeAxis, scale, timeAxis.IndexToX(4), chordY));
}

TEST_F(LineAxes, ToolAnswersItsFirstSegmentHit)
{
    PlainLine tool;
    tool.segments.push_back(std::make_unique<LineSegment>(MakeSegment(3, 2, 80, 6, 80)));
    tool.segments.push_back(std::make_unique<LineSegment>(MakeSegment(3, 2, 50, 6, 50)));
    tool.segments.push_back(std::make_unique<LineSegment>(MakeSegment(0, 2, 50, 6, 50)));
    // Segments 1 and 2 both pass through (45, 50); the lower index wins.
    EXPECT_EQ(tool.HitTestSegments(valueAxis, &timeAxis, scale, 45, 50), 1);
    // No segment is near, so the answer is -1.
    EXPECT_EQ(tool.HitTestSegments(valueAxis, &timeAxis, scale, 45, 0), -1);
}

// ---- Moving and re-anchoring ----------------------------------------------

struct MoveCase
{
    const char* name;
    // Value and bar index under the mouse after the drag, not offsets.
    double value;
    int index;
    // False where the move must be refused as a whole.
    bool moved;
};

// Each drag starts from a newly built tool, so the offsets of the cases do not add up.
class ToolMoveTest : public LineAxes, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(ToolMoveTest, MovesEveryPointByTheDragOrRefusesBelowBarZero)
{
    const MoveCase& c = GetParam();
    FakeOwner owner(&timeAxis);
    PlainLine tool;
    // Bar 2 is the leftmost point of the tool, so it sets the limit for moving left.
    tool.segments.push_back(std::make_unique<LineSegment>(MakeSegment(0, 2, 50, 6, 90)));
    tool.segments.push_back(std::make_unique<LineSegment>(MakeSegment(3, 3, 60, 5, 60)));
    // The drag starts at bar 4 and value 70; MoveBy shifts the points by the difference between
    // the new position and this one.
    tool.dragIndex = 4;
    tool.dragValue = 70;

    tool.MoveBy(&owner, c.value, c.index);

    // A refused move must leave the value alone too, so both expected offsets become zero.
    const int d = c.moved ? c.index - 4 : 0;
    const double dv = c.moved ? c.value - 70 : 0;
    const LineSegment& a = tool.Segment(0);
    const LineSegment& b = tool.Segment(1);
    // The time follows the new index. With the mouse at bar 150 the offset is 146, so this point
    // lands on bar 148 with time 9880, beyond the 100 bars of data.
    EXPECT_EQ(a.first, (LinePoint{1000 + 60 * (2 + d), 50 + dv, 2 + d})) << c.name;
    EXPECT_EQ(a.second, (LinePoint{1000 + 60 * (6 + d), 90 + dv, 6 + d})) << c.name;
    EXPECT_EQ(b.first, (LinePoint{1000 + 60 * (3 + d), 60 + dv, 3 + d})) << c.name;
    EXPECT_EQ(b.second, (LinePoint{1000 + 60 * (5 + d), 60 + dv, 5 + d})) << c.name;
    // An accepted move makes its position the new drag origin, so the next call adds just the
    // further distance. A refused one keeps the old origin.
    EXPECT_EQ(tool.dragIndex, c.moved ? c.index : 4) << c.name;
    EXPECT_EQ(tool.dragValue, c.moved ? c.value : 70) << c.name;
}

// The leftmost point is on bar 2 and the drag starts at bar 4: moving to bar 2 puts it on bar 0
// and is allowed, moving to bar 1 would put it on -1 and is refused.
const MoveCase kMoveCases[] = {
    {"right and up", 80, 6, true},
    {"left onto bar 0", 60, 2, true},
    {"left beyond bar 0 is refused", 60, 1, false},
    {"value only", 40, 4, true},
    {"into the future", 70, 150, true},
};

INSTANTIATE_TEST_SUITE_P(Moves, ToolMoveTest, ::testing::ValuesIn(kMoveCases));

TEST_F(LineAxes, RemapPlacesAnchorsByTimeAndUnplacesWhatCannotBePlaced)
{
    PlainLine tool;
    tool.AddSegments(3);
    tool.Segment(0).first = LinePoint{1000 + 60 * 7, 1, -1};
    tool.Segment(0).second = LinePoint{500, 1, -1}; // before the first bar
    tool.Segment(1).first = LinePoint{-1, 1, 3};    // no time
    tool.Segment(1).second = LinePoint{1000, 1, 3};
    tool.Segment(2).first = LinePoint{1000 + 60 * 500, 1, -1}; // after the last bar
    tool.Segment(2).second = LinePoint{1000, 1, -1};

    tool.RemapAnchors(&timeAxis);
    // The index comes from the time: (1420 - 1000) / 60 = 7.
    EXPECT_EQ(tool.Segment(0).first.index, 7);
    // The axis answers -1 for a time before its data, but the anchor is put on bar 0 instead of
    // unplacing the segment.
    EXPECT_EQ(tool.Segment(0).second.index, 0);
    EXPECT_EQ(tool.Segment(0).flags & LineSegment::kUnplaced, 0);
    // The second point has a usable time, but one point without a time unplaces the whole segment.
    EXPECT_NE(tool.Segment(1).flags & LineSegment::kUnplaced, 0);
    // A time after the data is held at the last of the 100 bars.
    EXPECT_EQ(tool.Segment(2).first.index, 99);

    FakeTimeAxis empty;
    empty.bars = 0;
    tool.RemapAnchors(&empty);
    // An axis without bars unplaces a segment that was placed before, and a null axis leaves it
    // unplaced.
    EXPECT_NE(tool.Segment(0).flags & LineSegment::kUnplaced, 0);
    tool.RemapAnchors(nullptr);
    EXPECT_NE(tool.Segment(0).flags & LineSegment::kUnplaced, 0);
    tool.RemapAnchors(&timeAxis);
    // The anchors keep their times while unplaced, so the segment recovers as soon as the axis has
    // data again.
    EXPECT_EQ(tool.Segment(0).flags & LineSegment::kUnplaced, 0);
}

TEST(ConstrainPointTest, SnapsToTheNearerOfTheFixedPointsColumnAndRow)
{
    CVerticalPriceScale axis;
    axis.height = 100;
    ValueScale scale;
    scale.SetRange(100, 0);
    FakeTimeAxis time;
    const LinePoint fixed{1000 + 60 * 4, 50, 4}; // (45, 50)
    // Receives the result. The arguments before the fixed point are the mouse pixel, then the
    // time, value and index under it.
    LinePoint moving;
    // Mostly up: vertical at the fixed bar with the mouse's value.
    ConstrainPoint(axis, &time, scale, 48, 10, 1000 + 60 * 4, 90, 4, fixed, moving);
    // The mouse is 3 pixels to the side and 40 up, so the column wins: time and index come from
    // the fixed point and the value from the mouse.
    EXPECT_EQ(moving, (LinePoint{fixed.time, 90, 4}));
    // Mostly sideways: horizontal at the fixed value.
    ConstrainPoint(axis, &time, scale, 85, 45, 1000 + 60 * 8, 55, 8, fixed, moving);
    // Here it is 40 to the side and 5 up, so the row wins: the mouse's time and index are kept,
    // and its value 55 gives way to 50.
    EXPECT_EQ(moving, (LinePoint{1000 + 60 * 8, 50, 8}));
}

// ---- Labels ----------------------------------------------------------------

TEST(LevelLabelTest, LabelsAndColoursByKind)
{
    // The level stands at 48, which is the number that appears in parentheses when the value is
    // shown.
    LineSegment profit = MakeSegment(LineSegment::kProfitLevel, 2, 48, 6, 48);
    profit.style.positiveColor = 0x111111;
    profit.style.negativeColor = 0x222222;
    profit.profit = std::make_unique<LineProfit>();
    COLORREF color = 0;

    profit.profit->amount = -125.5;
    // The first argument is the number of decimals for the value. A loss is written in
    // parentheses, without a minus sign, and takes the negative colour.
    EXPECT_EQ(profit.LevelLabel(2, &color), "($125.50)");
    EXPECT_EQ(color, 0x222222u);
    profit.profit->amount = 125.5;
    EXPECT_EQ(profit.LevelLabel(2, &color), "$125.50");
    EXPECT_EQ(color, 0x111111u);
    profit.profit->amount = 0;
    profit.profit->showValue = 1;
    EXPECT_EQ(profit.LevelLabel(2, &color), "$0.00 (48.00)");
    // Zero counts as a gain and takes the positive colour.
    EXPECT_EQ(color, 0x111111u);

    LineSegment percent = MakeSegment(LineSegment::kPercentLevel, 2, 48, 6, 48);
    percent.level->level = 61.8;
    // The colour pointer may be null when the caller wants the text alone.
    EXPECT_EQ(percent.LevelLabel(2, nullptr), "61.8%");
    percent.level->showValue = 1;
    EXPECT_EQ(percent.LevelLabel(2, nullptr), "61.8% (48.00)");

    LineSegment value = MakeSegment(LineSegment::kValueLevel, 2, 48, 6, 48);
    // A value level has no text of its own, so the label is empty until showValue is set.
    EXPECT_EQ(value.LevelLabel(2, nullptr), "");
    value.level->showValue = 1;
    EXPECT_EQ(value.LevelLabel(2, nullptr), "(48.00)");

    LineSegment plain = MakeSegment(LineSegment::kPlainLevel, 2, 48, 6, 48);
    EXPECT_EQ(plain.LevelLabel(2, nullptr), "");
    // Plain levels are switched by a bit of the segment's flags, not by showValue, and their value
    // stands without parentheses.
    plain.flags |= LineSegment::kValueLabel;
    EXPECT_EQ(plain.LevelLabel(2, nullptr), "48.00");
}

// ---- Drawing ---------------------------------------------------------------

class SegmentDrawTest : public LineAxes
{
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the axes must be set up explicitly.
        LineAxes::SetUp();
        EnsureGuiApplication();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 100, 100));
        // A new memory context starts with a one-pixel bitmap; without this selection the drawing
        // would have nowhere to go.
        dc.SelectObject(&bitmap);
        // A new bitmap has no defined contents, and Painted relies on a white ground.
        dc.FillSolidRect(0, 0, 100, 100, kWhite);
        dc.SetTextColor(RGB(0, 0, 0));
    }
    // Counts the pixels that are no longer white, so drawing in pure white would go unnoticed.
    int Painted() const
    {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                n += dc.GetPixel(x, y) != kWhite ? 1 : 0;
        return n;
    }
    void Draw(LineSegment& seg) { seg.Draw(const_cast<CDC*>(&dc), plot, valueAxis, &timeAxis, scale); }

    static constexpr COLORREF kWhite = RGB(255, 255, 255);
    CRect plot{0, 0, 100, 100};
    // Declared before dc so that it is destroyed after it: the context still has this bitmap
    // selected when the test ends.
    CBitmap bitmap;
    CDC dc;
};

TEST_F(SegmentDrawTest, RisingTrendInTheMainColourThroughTheBarPoints)
{
    LineSegment seg = MakeSegment(0, 2, 50, 6, 90);
    // One pixel wide, so the probed points lie clearly on or off the line.
    seg.style.width = 1;
    seg.style.positiveColor = RGB(255, 0, 0);
    Draw(seg);
    // The trend runs from (25, 50) to (65, 10) and its middle is (45, 30).
    EXPECT_EQ(dc.GetPixel(45, 30), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(45, 60), kWhite);
}

TEST_F(SegmentDrawTest, FallingTrendInTheSecondColourUnlessSingleColour)
{
    // Falls from (25, 10) to (65, 50), so it crosses the same middle pixel (45, 30) as the rising
    // trend.
    LineSegment seg = MakeSegment(0, 2, 90, 6, 50);
    seg.style.width = 1;
    seg.style.positiveColor = RGB(255, 0, 0);
    seg.style.negativeColor = RGB(0, 0, 255);
    Draw(seg);
    EXPECT_EQ(dc.GetPixel(45, 30), RGB(0, 0, 255));
    seg.style.singleColor = 1;
    Draw(seg);
    // The second drawing covers the first, so the pixel turns from the negative to the positive
    // colour although the line still falls.
    EXPECT_EQ(dc.GetPixel(45, 30), RGB(255, 0, 0));
}

TEST_F(SegmentDrawTest, NothingOutsideTheVisibleBarsOrWhenUnplacedOrHidden)
{
    LineSegment right = MakeSegment(0, 12, 50, 16, 90); // starts right of the last visible bar
    Draw(right);
    LineSegment leftRay = MakeSegment(1, 6, 50, 4, 70); // runs left from before the first visible bar
    // The bars keep their pixel positions because origin is unchanged, so bar 6 is still at x = 65
    // inside the bitmap. A blank result therefore comes from the visible range and not from
    // clipping.
    timeAxis.firstVisible = 7;
    Draw(leftRay);
    timeAxis.firstVisible = 0;
    LineSegment unplaced = MakeSegment(0, 2, 50, 6, 90, 1 | LineSegment::kUnplaced);
    Draw(unplaced);
    LineSegment hidden = MakeSegment(0, 2, 50, 6, 90, 0);
    Draw(hidden);
    // One check serves the four drawings above: a single stray pixel from one of them fails it.
    EXPECT_EQ(Painted(), 0);

    // With bar 8 at the left edge, bar 12 is centred at 10 * (12 - 8) + 5 = 45. The segment that
    // drew nothing before now paints, so it was its place that kept it blank.
    timeAxis.origin = timeAxis.firstVisible = 8;
    timeAxis.lastVisible = 17; // scrolled into view
    Draw(right);
    EXPECT_GT(Painted(), 0);
}

TEST_F(SegmentDrawTest, HiddenSegmentSelectedWithHandlesShowsOnlyItsHandles)
{
    // The visible bit is missing on purpose; selection together with handles is enough to draw the
    // handles.
    LineSegment seg = MakeSegment(0, 2, 50, 6, 90, LineSegment::kSelected | LineSegment::kHandles);
    Draw(seg);
    // Square of side 8 around (25, 50): its outline, not the line between.
    EXPECT_NE(dc.GetPixel(21, 50), kWhite);
    // The middle of the line, well away from the handles at both ends.
    EXPECT_EQ(dc.GetPixel(45, 30), kWhite);
}

TEST_F(SegmentDrawTest, BlankNoteShowsThePinGlyphAndKeepsItsBoxForHitTests)
{
    LineSegment seg = MakeSegment(4, 4, 50, 4, 50);
    // Lines that are empty or hold just spaces count as blank, so the glyph takes the place of the
    // text.
    seg.text->lines = {"  ", ""};
    Draw(seg);
    // Medium glyph: a[7] = 10, a[6] = 9 around (45, 50).
    EXPECT_EQ(seg.text->left, 35);
    // The box is not symmetric: 45 - 10 = 35 and 45 + 9 = 54 across, 50 - 9 = 41 and 50 + 10 = 60
    // down.
    EXPECT_EQ(seg.text->right, 54);
    EXPECT_EQ(seg.text->top, 41);
    EXPECT_EQ(seg.text->bottom, 60);
    EXPECT_GT(Painted(), 0);
    // The hit test uses the box that Draw has just stored in the segment.
    EXPECT_TRUE(seg.HitTest(valueAxis, &timeAxis, scale, 45, 50));
}

TEST_F(SegmentDrawTest, TextNoteBoxIsCentredOnItsSecondPoint)
{
    LineSegment seg = MakeSegment(4, 4, 50, 4, 50);
    seg.text->lines = {"Hi", "there"};
    Draw(seg);
    EXPECT_GT(Painted(), 0);
    // The size of the text depends on the font, so the test checks that the box surrounds the
    // point (45, 50) and not exact edges.
    EXPECT_LT(seg.text->left, 45);
    EXPECT_GT(seg.text->right, 45);
    EXPECT_LT(seg.text->top, 50);
    EXPECT_GT(seg.text->bottom, 50);
    // One pixel of slack allows for rounding when the width is odd.
    EXPECT_NEAR((seg.text->left + seg.text->right) / 2.0, 45, 1);
}

// ---- Records ---------------------------------------------------------------

class LineRecordTest : public ::testing::Test
{
protected:
    std::string Path() const { return folder.File("tool.dat"); }
    flexi_test::TempFolder folder;
};

TEST_F(LineRecordTest, ToolRoundTripKeepsSegmentsButNotSelectionOrPlacement)
{
    PlainLine tool;
    tool.typeId = 14001;
    tool.name = "support";
    tool.flags = 0x20;
    // Selected and unplaced on purpose: 7 | 0x10 must come back as 5, without the bits 2 and 0x10.
    tool.segments.push_back(std::make_unique<LineSegment>(MakeSegment(0, 2, 50.25, 6, 90, 7 | 0x10)));
    tool.Segment(0).style.width = 3;
    tool.Segment(0).style.drawArrow = 1;
    tool.segments.push_back(std::make_unique<LineSegment>(MakeSegment(3, 2, 61.8, 6, 61.8, 9)));
    tool.Segment(1).level->level = 61.8;
    tool.Segment(1).level->showValue = 1;
    tool.Segment(1).level->enabled = 0;
    tool.segments.push_back(std::make_unique<LineSegment>(MakeSegment(4, 3, 40, 3, 40)));
    LineText& note = *tool.Segment(2).text;
    // The empty middle line must survive, so lines cannot be rebuilt by skipping empty ones.
    note.lines = {"first", "", "third line"};
    note.fontFace = "Liberation Serif";
    note.color = 0x123456;
    note.collapsed = 1;
    note.style = 3;
    note.size = 14;
    note.glyphSize = 2;
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(Path(), CFlexiStore::modeWrite));
        tool.SaveTool(store);
        // The writer is closed before the same path is opened for reading.
        store.Close();
    }
    CFlexiStore store;
    ASSERT_TRUE(store.Open(Path(), CFlexiStore::modeRead));
    // LoadTool expects the type record to be consumed already: the caller reads it first to learn
    // which kind of tool to create.
    const FlexiRecord* r = store.ReadNext();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tag, 142);
    EXPECT_EQ(r->GetInt(), 14001);
    PlainLine read;
    ASSERT_TRUE(read.LoadTool(store));
    EXPECT_EQ(read.name, "support");
    EXPECT_EQ(read.flags, 0x20);
    ASSERT_EQ(read.SegmentCount(), 3);
    const LineSegment& a = read.Segment(0);
    EXPECT_EQ(a.flags, 5); // selection and placement are never stored
    // The time is stored but not the bar index, which stays -1 until RemapAnchors finds the bar on
    // an axis. 1120 is bar 2 and 1360 is bar 6.
    EXPECT_EQ(a.first, (LinePoint{1120, 50.25, -1}));
    EXPECT_EQ(a.second, (LinePoint{1360, 90, -1}));
    EXPECT_EQ(a.style.width, 3);
    EXPECT_EQ(a.style.drawArrow, 1);
    // The extra data is checked for presence before use, since it has to be recreated from the
    // stored kind.
    ASSERT_TRUE(read.Segment(1).level);
    EXPECT_EQ(read.Segment(1).level->level, 61.8);
    EXPECT_EQ(read.Segment(1).level->showValue, 1);
    EXPECT_EQ(read.Segment(1).level->enabled, 0);
    ASSERT_TRUE(read.Segment(2).text);
    const LineText& readNote = *read.Segment(2).text;
    EXPECT_EQ(readNote.lines, note.lines);
    EXPECT_EQ(readNote.fontFace, note.fontFace);
    EXPECT_EQ(readNote.color, note.color);
    EXPECT_EQ(readNote.collapsed, 1);
    EXPECT_EQ(readNote.style, 3);
    EXPECT_EQ(readNote.size, 14);
    EXPECT_EQ(readNote.glyphSize, 2);
}

TEST_F(LineRecordTest, NoteLongerThanATextRecordKeepsAllItsLines)
{
    LineText note;
    // Twelve numbered lines of 56 or 57 characters, 674 in total before any line breaks. The
    // numbers make a lost, repeated or swapped line visible.
    for (int i = 0; i < 12; ++i)
        note.lines.push_back("line " + std::to_string(i) + std::string(50, 'x'));
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(Path(), CFlexiStore::modeWrite));
        note.Save(store);
        store.Close();
    }
    CFlexiStore store;
    ASSERT_TRUE(store.Open(Path(), CFlexiStore::modeRead));
    LineText read;
    read.Load(store);
    // Checked apart from the lines, so a note that looks right but left the store in error still
    // fails.
    EXPECT_FALSE(store.HasError());
    EXPECT_EQ(read.lines, note.lines);
}

TEST_F(LineRecordTest, NoteLinesAreCutAtLineBreaksUpToTheCountReadBeforeThem)
{
    struct Case
    {
        const char* name;
        // Whether the count record (165) comes before or after the text record (335).
        bool countFirst;
        int count;
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"all lines", true, 2, "a\r\nb\r\n", {"a", "b"}},
        {"text after the last break is dropped", true, 3, "a\r\nb", {"a"}},
        {"no more than counted", true, 1, "a\r\nb\r\n", {"a"}},
        {"count after the text", false, 2, "a\r\nb\r\n", {}},
    };
    for (const Case& c : cases)
    {
        // The record is put together by hand, which allows counts and orders that disagree with
        // the text.
        flexi_test::Bytes bytes;
        bytes.Begin();
        if (c.countFirst)
            bytes.Int(165, c.count);
        bytes.String(335, c.text);
        if (!c.countFirst)
            bytes.Int(165, c.count);
        bytes.End();
        flexi_test::WriteFileBytes(folder.File("note.dat"), bytes.bytes);
        CFlexiStore store;
        ASSERT_TRUE(store.Open(folder.File("note.dat"), CFlexiStore::modeRead));
        LineText note;
        note.Load(store);
        // The count is an upper limit that applies while the text is being cut. In the last case
        // no count has been read at that moment, so no line is accepted and the later count does
        // not bring any back.
        EXPECT_EQ(note.lines, c.lines) << c.name;
    }
}

TEST_F(LineRecordTest, DamagedSegmentCountRejectsTheToolAndKeepsItsSegments)
{
    flexi_test::Bytes bytes;
    // Record 165 holds the number of segments, here -3.
    bytes.Begin().Int(190, 0).Int(165, -3).End().Begin().End();
    flexi_test::WriteFileBytes(folder.File("bad.dat"), bytes.bytes);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(folder.File("bad.dat"), CFlexiStore::modeRead));
    PlainLine tool;
    // Existing segments, to show that the count is checked before anything is replaced.
    tool.AddSegments(2);
    // Load reports the bad count as failure, which is how a caller knows to drop the tool.
    EXPECT_FALSE(tool.Load(store));
    EXPECT_EQ(tool.SegmentCount(), 2);
}

TEST(LineCopyTest, CopyIsDeep)
{
    PlainLine source;
    source.segments.push_back(std::make_unique<LineSegment>(MakeSegment(4, 1, 2, 3, 4)));
    source.Segment(0).text->lines = {"one"};
    source.segments.push_back(std::make_unique<LineSegment>(MakeSegment(5, 1, 2, 3, 4)));
    // Added by hand so that the copy has a profit record to duplicate.
    source.Segment(1).profit = std::make_unique<LineProfit>();
    source.Segment(1).profit->quantity = 7;
    PlainLine copy;
    copy.CopyFrom(source);
    // Changed after the copy: if the two tools shared their text or profit data, the copy would
    // show "changed" and 8.
    source.Segment(0).text->lines[0] = "changed";
    source.Segment(1).profit->quantity = 8;
    ASSERT_EQ(copy.SegmentCount(), 2);
    EXPECT_EQ(copy.Segment(0).text->lines, std::vector<std::string>{"one"});
    EXPECT_EQ(copy.Segment(1).profit->quantity, 7);
    EXPECT_EQ(copy.Segment(0).first, source.Segment(0).first);
}
} // namespace
