/*
 * Draws with CStudy's line, histogram and fill methods on a small canvas and checks the pixels
 * they leave. A typical test puts bars on a FakeTimeAxis, builds a series, makes one drawing call
 * and compares rows, columns or pixel counts. Outside the Histograms fixture value v lands on row
 * 40 - v, so a flat series of 20 is a line on row 20. Row and Column give '#' for a coloured pixel
 * and '.' for a white one, and Marks builds such a string from half-open ranges. Pixels stay
 * between calls, so a second picture needs the canvas painted white first.
 */
#include "tests/studies/DrawingTestSupport.h"

using namespace studytest;

namespace
{
// Bars 0..4 at x = 10, 15, 20, 25, 30.
FakeTimeAxis FiveBars()
{
    // The arguments are the first and last visible bar, the spacing and the x of the last visible
    // bar. Bar i therefore sits at 30 - 5 * (4 - i), which puts bar 0 at x 10.
    return FakeTimeAxis(0, 4, 5, 30);
}
} // namespace

using ColoredLine = DrawingTest;

TEST_F(ColoredLine, DrawsRightToLeftAndRestoresThePen)
{
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({20, 20, 20, 20, 20});
    // Taken before the call so the last check can tell whether the method selected the old pen
    // back. GDI cannot delete a pen that is still selected into a DC.
    CPen* before = dc.GetCurrentPen();
    study.DrawColoredSeriesLine(&dc, plot, valueAxis, &axis, *series, kRed, 1, nullptr);
    // The leftmost point is the polyline's end: its pixel stays empty.
    EXPECT_EQ(Row(20, 8, 33), "...####################..");
    EXPECT_EQ(dc.GetPixel(20, 20), kRed);
    EXPECT_EQ(Row(19), std::string(kSize, '.'));
    EXPECT_EQ(dc.GetCurrentPen(), before);
}

TEST_F(ColoredLine, MissingValueBreaksTheLineExceptOnTheComparativeChart)
{
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({20, 20, NO_VALUE, 20, 20});
    study.DrawColoredSeriesLine(&dc, plot, valueAxis, &axis, *series, kRed, 1, nullptr);
    // Two separate pieces, each without its left end pixel: bars 4 to 3 colour x 26..30, and bars
    // 1 to 0 colour x 11..15. The gap is x 16..25.
    EXPECT_EQ(Row(20, 8, 33), "...#####..........#####..");

    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    // With this command id the missing bar is skipped instead of ending the line, so bar 3
    // connects straight to bar 1 and x 16..25 is coloured as well.
    study.commandId = 32832;
    study.DrawColoredSeriesLine(&dc, plot, valueAxis, &axis, *series, kRed, 1, nullptr);
    EXPECT_EQ(Row(20, 8, 33), "...####################..");
}

TEST_F(ColoredLine, NoColourOrNothingVisibleDrawsNothing)
{
    auto series = MakeSeries({20, 20, 20, 20, 20});
    struct Case
    {
        const char* what;
        FakeTimeAxis axis;
        COLORREF color;
    };
    // The series has indexes 0..4. The second axis starts just past its end and the third stops
    // just before its start, so both ranges miss it by a single bar.
    const Case cases[] = {
        {"colour -1", FiveBars(), CStudy::kNoColor},
        {"first visible past the series", FakeTimeAxis(5, 9, 5, 30), kRed},
        {"last visible before bar 0", FakeTimeAxis(-5, -1, 5, 30), kRed},
    };
    for (const Case& c : cases)
    {
        // The canvas is not cleared between cases, because each of them must leave it blank. A
        // case that draws something makes the later ones fail too, so look at the first failure.
        study.DrawColoredSeriesLine(&dc, plot, valueAxis, &c.axis, *series, c.color, 1, nullptr);
        EXPECT_EQ(CountNonWhite(), 0) << c.what;
    }
}

TEST_F(ColoredLine, RunsOneBarPastEachVisibleEdgeAndNoFurther)
{
    // Bars 0..9, visible 4..6 at x = 20, 25, 30: the line runs from bar 7 to bar 3.
    const FakeTimeAxis axis(4, 6, 5, 30);
    auto series = MakeSeries({20, 20, 20, 20, 20, 20, 20, 20, 20, 20});
    study.DrawColoredSeriesLine(&dc, plot, valueAxis, &axis, *series, kRed, 1, nullptr);
    // Bar 7 is at x 35 and bar 3 at x 15. With the end pixel left out that colours x 16..35,
    // although the series has values on both sides.
    EXPECT_EQ(Row(20, 10, 40), "......####################....");
}

TEST_F(ColoredLine, PenTableColoursSegmentsBySignal)
{
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({20, 20, 20, 20, 20});
    CPen bluePen(PS_SOLID, 1, kBlue);
    CPen greenPen(PS_SOLID, 1, kGreen);
    // A bar's signal is the index into this table, and the first field of an entry switches it on
    // or off.
    const CStudy::SignalPenTable pens = {{true, &bluePen, kBlue}, {false, &greenPen, kGreen}};
    // A segment takes its left bar's pen: bar 1 switches to blue; bar 2's
    // signal has no entry and bar 0's entry is disabled, so both keep the pen.
    study.signals = {1, 0, 5, -1, -1};
    study.DrawColoredSeriesLine(&dc, plot, valueAxis, &axis, *series, kRed, 1, &pens);
    EXPECT_EQ(dc.GetPixel(30, 20), kRed);
    EXPECT_EQ(dc.GetPixel(21, 20), kRed);
    // x 20 is both the end of the red segment from bar 3 and the start of the blue one from bar 2.
    // The end pixel is left out and the start pixel is drawn, so it is blue.
    EXPECT_EQ(dc.GetPixel(20, 20), kBlue);
    EXPECT_EQ(dc.GetPixel(11, 20), kBlue);
    EXPECT_EQ(CountPixels(kGreen), 0);
}

using SeriesLines = DrawingTest;

TEST_F(SeriesLines, MarkersStopAtTheFirstVisibleBarWhileTheLineRunsOnePast)
{
    // Bars 0..9, visible 3..5 at x = 20, 25, 30: the line runs over bars 6..2.
    const FakeTimeAxis axis(3, 5, 5, 30);
    auto series = MakeSeries(std::vector<double>(10, 20));
    CPenStyle pen;
    pen.width = 1;
    pen.color = kRed;
    pen.markerType = 1;
    pen.markerSize = 3;
    pen.markerColor = kBlue;
    study.DrawSeriesLine(&dc, plot, valueAxis, &axis, *series, pen);
    // These are bars 3 to 6. Bar 6 lies one past the right edge and still gets a marker, while bar
    // 2 on the left does not.
    for (const int x : {20, 25, 30, 35})
        EXPECT_EQ(dc.GetPixel(x, 20), kBlue) << x;
    EXPECT_EQ(dc.GetPixel(16, 20), kRed);
    // A marker of size 3 on bar 2 would colour rows 19..21 of this column. The line's own end
    // pixel at x 15 is left out too, so the column stays white.
    EXPECT_EQ(Column(15, 17, 24), ".......");

    // Style 5 keeps the markers and drops the line.
    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    pen.penStyle = 5;
    study.DrawSeriesLine(&dc, plot, valueAxis, &axis, *series, pen);
    EXPECT_EQ(CountPixels(kRed), 0);
    // Four markers of 3 by 3 pixels, the same bars as before.
    EXPECT_EQ(CountPixels(kBlue), 4 * 9);
}

TEST_F(SeriesLines, SmoothLineGivesALonePointItsMarkerOnly)
{
    // Bars 0..5 at x = 5..30: bars 0 and 2 stand alone, bars 4 and 5 form a run.
    const FakeTimeAxis axis(0, 5, 5, 30);
    auto series = MakeSeries({20, NO_VALUE, 20, NO_VALUE, 20, 20});
    CPenStyle pen;
    pen.width = 1;
    pen.color = kRed;
    pen.markerType = 1;
    pen.markerSize = 3;
    pen.markerColor = kBlue;
    study.DrawSeriesLineSmoothOrMarkers(&dc, plot, valueAxis, &axis, *series, pen);
    EXPECT_EQ(dc.GetPixel(5, 20), kBlue);
    EXPECT_EQ(dc.GetPixel(15, 20), kBlue);
    EXPECT_EQ(CountNonWhite(0, 20), 2 * 9); // the two markers, no line between them
    // Asks only for a pixel that is not white, so the check also holds where smoothing blends the
    // line's colour with the background.
    EXPECT_NE(dc.GetPixel(27, 20), kWhite); // the run is a line...
    EXPECT_EQ(CountPixels(kBlue), 2 * 9);   // ...without markers
    EXPECT_EQ(Column(27, 0, 18), std::string(18, '.'));
}

TEST_F(SeriesLines, PartsBeyondALevelStartAndEndOnTheInterpolatedCrossing)
{
    // Bar 0 (value 10) at x 20, bar 1 (value 30) at x 30; level 20 is crossed at x 25.
    const FakeTimeAxis axis(0, 1, 10, 30);
    auto series = MakeSeries({10, 30});
    CPenStyle pen;
    pen.width = 1;
    pen.color = kRed;
    // The crossing is 20 + 10 * (20 - 10) / (30 - 10) = 25, on row 20. The upper part runs from
    // there to x 30 on row 10, so columns 0..24 and the rows below the level must stay white.
    study.DrawSeriesAboveLevel(&dc, plot, valueAxis, &axis, *series, pen, 20);
    EXPECT_EQ(CountNonWhite(0, 25), 0);
    EXPECT_EQ(dc.GetPixel(30, 10), kRed);
    EXPECT_EQ(Row(21), std::string(kSize, '.'));

    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    study.DrawSeriesBelowLevel(&dc, plot, valueAxis, &axis, *series, pen, 20);
    EXPECT_EQ(CountNonWhite(26, kSize), 0);
    // The lower part also runs right to left, so the crossing is its start and gets its pixel. Its
    // far end is bar 0 at x 20, row 30.
    EXPECT_EQ(dc.GetPixel(25, 20), kRed);
    EXPECT_EQ(Row(19), std::string(kSize, '.'));
}

TEST_F(SeriesLines, SignalLineRestartsOrJoinsWhereTheSignalChanges)
{
    // Bars 0..4 at x = 10..30; signal 0 (blue) on bars 0-1, signal 1 (green) from bar 2.
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({20, 20, 20, 20, 20});
    CPen bluePen(PS_SOLID, 1, kBlue);
    CPen greenPen(PS_SOLID, 1, kGreen);
    CPen redPen(PS_SOLID, 1, kRed);
    const CStudy::SignalPenTable pens = {{true, &bluePen, kBlue}, {true, &greenPen, kGreen}};
    study.signals = {0, 0, 1, 1, 1};
    dc.SelectObject(&redPen);

    study.DrawSignalColoredLine(&dc, plot, valueAxis, &axis, *series, pens, true);
    // This line runs left to right, unlike DrawColoredSeriesLine: x 10 is coloured and the end
    // pixel at x 30 stays white.
    EXPECT_EQ(Row(20), Marks({{10, 30}}));
    EXPECT_EQ(dc.GetPixel(14, 20), kBlue);
    EXPECT_EQ(dc.GetPixel(15, 20), kGreen); // the segment into bar 2 takes its pen
    EXPECT_EQ(dc.GetCurrentPen(), &redPen);

    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    study.DrawSignalColoredLine(&dc, plot, valueAxis, &axis, *series, pens, false);
    // With the last argument false the segment that leads into the first bar of a new signal is
    // left out. The blue piece ends at bar 1 and the green one starts at bar 2, which leaves x
    // 15..19 white.
    EXPECT_EQ(Row(20), Marks({{10, 15}, {20, 30}}));
}

TEST_F(SeriesLines, LevelLineCrossesTheRect)
{
    const CRect band(5, 0, 35, kSize);
    study.DrawLevelLine(&dc, band, valueAxis, 12, kRed, 1);
    // Level 12 is on row 40 - 12 = 28. The right edge of the rect is exclusive, so x 5..34 gives
    // the 30 pixels counted next.
    EXPECT_EQ(Row(28), Marks({{5, 35}}));
    EXPECT_EQ(CountNonWhite(), 30);
}

// Moves zero to the middle of the canvas, so that positive bars grow up from row 20 and negative
// ones down. The base SetUp has to run first, or anything it sets could replace this range.
class Histograms : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        study.valueScale.SetRange(20, -20); // value v at row 20 - v
    }
};

TEST_F(Histograms, BarWidthFollowsSpacingAndNarrowFlag)
{
    struct Case
    {
        int spacing;
        bool narrow;
        int width;
    };
    // The narrow flag takes spacing 8 down to 6 and 3 down to 2, but spacing 1 keeps one pixel so
    // the bar does not vanish.
    const Case cases[] = {{1, true, 1}, {1, false, 1}, {8, false, 8}, {8, true, 6}, {3, true, 2}};
    auto series = MakeSeries({5});
    for (const Case& c : cases)
    {
        dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
        const FakeTimeAxis axis(0, 0, c.spacing, 20);
        study.DrawHistogram(&dc, plot, valueAxis, &axis, *series, kRed, c.narrow);
        // From x - width / 2, rows 15..20 (value and zero line both included).
        const std::string expected = std::string(static_cast<size_t>(20 - c.width / 2), '.') +
                                     std::string(static_cast<size_t>(c.width), '#');
        // Compares only up to the bar's right end: width 6 starts at x 20 - 3 = 17 and ends at x
        // 22. The pixel count below catches anything drawn beyond that or on other rows.
        EXPECT_EQ(Row(17).substr(0, expected.size()), expected) << c.spacing << " " << c.narrow;
        EXPECT_EQ(CountPixels(kRed), 6 * c.width) << c.spacing << " " << c.narrow;
    }
}

TEST_F(Histograms, OnlyVisibleBarsWithValuesAreDrawn)
{
    // Bars 0..9, visible 3..5 at x = 20, 25, 30; bar 4 is missing.
    const FakeTimeAxis axis(3, 5, 5, 30);
    auto series = MakeSeries({5, 5, 5, 5, NO_VALUE, -5, 5, 5, 5, 5});
    study.DrawSignedHistogram(&dc, plot, valueAxis, &axis, *series, kRed, kBlue, false);
    // Bars 2 and 6 hold values but are not drawn, since a histogram does not run one bar past the
    // edges as the lines do. Spacing 5 makes bar 3 cover x 18..22.
    EXPECT_EQ(Row(17), Marks({{18, 23}}));
    EXPECT_EQ(Row(23), Marks({{28, 33}}));
    EXPECT_EQ(dc.GetPixel(20, 17), kRed);
    EXPECT_EQ(dc.GetPixel(30, 23), kBlue);
}

TEST_F(Histograms, LevelHistogramColoursThePartsBeyondTheLevels)
{
    const FakeTimeAxis axis(0, 1, 10, 30);
    auto series = MakeSeries({15, -15});
    study.DrawLevelHistogram(&dc, plot, valueAxis, &axis, *series, kRed, kGreen, kBlue, 10, -10);
    // Bar 0 at x 20: rows 5..9 beyond the upper level, 10..20 middle.
    EXPECT_EQ(dc.GetPixel(20, 4), kWhite);
    // The row of a level belongs to the middle part: level 10 is row 10 and level -10 is row 30,
    // and both are green. The outer colours start one row further out.
    EXPECT_EQ(dc.GetPixel(20, 5), kRed);
    EXPECT_EQ(dc.GetPixel(20, 9), kRed);
    EXPECT_EQ(dc.GetPixel(20, 10), kGreen);
    EXPECT_EQ(dc.GetPixel(20, 20), kGreen);
    EXPECT_EQ(dc.GetPixel(20, 21), kWhite);
    // Bar 1 at x 30: rows 20..30 middle, 31..35 beyond the lower level.
    EXPECT_EQ(dc.GetPixel(30, 19), kWhite);
    EXPECT_EQ(dc.GetPixel(30, 20), kGreen);
    EXPECT_EQ(dc.GetPixel(30, 30), kGreen);
    EXPECT_EQ(dc.GetPixel(30, 31), kBlue);
    EXPECT_EQ(dc.GetPixel(30, 35), kBlue);
    EXPECT_EQ(dc.GetPixel(30, 36), kWhite);
}

TEST_F(Histograms, VolumeBarIsDownOnlyWhenTheReferenceFellFromItsLastValue)
{
    // Bars 0..4 at x = 10..30; the reference skips bar 2, so bar 3 compares with bar 1.
    const FakeTimeAxis axis = FiveBars();
    auto volume = MakeSeries({5, 5, 5, 5, 5});
    auto reference = MakeSeries({10, 12, NO_VALUE, 11, 11});
    study.DrawVolumeHistogram(&dc, plot, valueAxis, &axis, *volume, *reference, kGreen, kRed);
    // Bar 0 has nothing to compare with and bar 2 has no reference value, so both count as up. Bar
    // 3 falls from 12 to 11 and is down. Bar 4 equals bar 3, and an unchanged reference is not a
    // fall.
    const COLORREF expected[] = {kGreen, kGreen, kGreen, kRed, kGreen};
    for (int bar = 0; bar < 5; ++bar)
        EXPECT_EQ(dc.GetPixel(axis.IndexToX(bar), 18), expected[bar]) << bar;
}

using Fills = DrawingTest;

TEST_F(Fills, RegionAboveTheLevelStartsVerticallyAtTheWalksEdgeAndKeepsTheCallersClip)
{
    // Bars 0..4 at x = 10..30 with level 20: above from the right edge down to
    // bar 2, crossing between bars 1 and 2 at x 18.
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({10, 10, 30, 30, 30});
    study.FillAboveLevelSolid(&dc, plot, valueAxis, &axis, *series, kRed, 20);
    // The region lies between row 10, the value 30, and row 20, the level. Both points are inside
    // it, and the four checks after them look just outside each of its sides.
    EXPECT_EQ(dc.GetPixel(29, 15), kRed);
    EXPECT_EQ(dc.GetPixel(22, 12), kRed);
    EXPECT_EQ(dc.GetPixel(31, 15), kWhite);
    EXPECT_EQ(dc.GetPixel(16, 15), kWhite);
    EXPECT_EQ(Row(25), std::string(kSize, '.'));
    EXPECT_EQ(Row(8), std::string(kSize, '.'));

    // Under a clip the fill stays inside it, and the clip is still there afterwards.
    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    // The canvas must be cleared before the clip is set. Under the clip only x 0..24 would turn
    // white, and the red of the first fill would remain at x 27.
    dc.IntersectClipRect(0, 0, 25, kSize);
    study.FillAboveLevel(&dc, plot, valueAxis, &axis, *series, kRed, kBlue, 20);
    EXPECT_FALSE(dc.PtVisible(30, 5));
    // GetPixel gives CLR_INVALID for a point outside the clip, so the clip has to go before the
    // colours are read, but only after PtVisible has shown that it survived the call.
    dc.SelectClipRgn(nullptr);
    EXPECT_NE(dc.GetPixel(22, 12), kWhite);
    EXPECT_EQ(dc.GetPixel(27, 15), kWhite);
}

TEST_F(Fills, BelowLevelAndZones)
{
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({35, 35, 20, 5, 5});
    study.FillLevelZones(&dc, plot, valueAxis, &axis, *series, kRed, kBlue, 30, 10);
    // Value 35 is row 5 and level 30 is row 10, so row 7 is inside the upper zone. The lower zone
    // mirrors it between rows 30 and 35.
    EXPECT_EQ(dc.GetPixel(12, 7), kRed);   // above 30 at bars 0-1
    EXPECT_EQ(dc.GetPixel(28, 33), kBlue); // below 10 at bars 3-4
    EXPECT_EQ(Row(20), std::string(kSize, '.'));
}

TEST_F(Fills, ColumnsCoverEachRunsBarsBetweenTwoValues)
{
    // Bars 0..4 at x = 10..30, spacing 5: runs above 20 are bar 0 and bars 2-3.
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({25, 15, 25, 25, NO_VALUE});
    study.FillColumnsAboveLevel(&dc, plot, valueAxis, &axis, *series, kRed, 20, 35, 30);
    // The column's rows come from the two fixed values, not the series: 35 and 30 give rows 5..9.
    // A run reaches half a bar to each side, so bars 2-3 cover x 18..27, and the missing bar 4
    // adds nothing.
    EXPECT_EQ(Row(7), Marks({{8, 13}, {18, 28}}));
    EXPECT_EQ(Column(20), Marks({{5, 10}}));
}

TEST_F(Fills, BetweenSeriesStopsAtAMissingValue)
{
    const FakeTimeAxis axis = FiveBars();
    auto upper = MakeSeries({30, 30, NO_VALUE, 30, 30});
    auto lower = MakeSeries({10, 10, 10, 10, 10});
    study.FillBetweenSeries(&dc, plot, valueAxis, &axis, *upper, *lower, kRed);
    EXPECT_EQ(dc.GetPixel(12, 20), kRed);
    EXPECT_EQ(dc.GetPixel(27, 20), kRed);
    // Bars 1 and 3 at x 15 and 25 bound the gap. The range stays two pixels inside it so that edge
    // rounding does not matter.
    EXPECT_EQ(Row(20, 17, 24), ".......");
}

TEST_F(Fills, WhereAboveFillsOnlyWhereTheFirstSeriesLeads)
{
    // A above B on bars 0-1, below from bar 2; the lines cross at x 17.5.
    const FakeTimeAxis axis = FiveBars();
    auto a = MakeSeries({30, 30, 10, 10, 10});
    auto b = MakeSeries({20, 20, 20, 20, 20});
    study.FillWhereAbove(&dc, plot, valueAxis, &axis, *a, *b, kRed);
    EXPECT_EQ(dc.GetPixel(12, 15), kRed);
    // Near the crossing: at x 16 series A has fallen to 26, which is row 14, and B is on row 20,
    // so row 17 is still between them.
    EXPECT_EQ(dc.GetPixel(16, 17), kRed);
    EXPECT_EQ(dc.GetPixel(22, 15), kWhite);
    EXPECT_EQ(Row(25), std::string(kSize, '.'));
}

TEST_F(Fills, ShadesAndSquaresSitOnVisibleBars)
{
    const FakeTimeAxis axis(1, 3, 10, 30); // bars 1..3 at x 10, 20, 30
    auto series = MakeSeries({1, 1, NO_VALUE, 1, 1});
    study.ShadeBars(&dc, CRect(0, 0, kSize, 20), &axis, *series, kRed);
    study.DrawFloorSquares(&dc, plot, &axis, *series, kBlue);
    // Each shade is as wide as the spacing, so bar 1 covers x 5..14. Bars 0 and 4 have values but
    // are not visible, and bar 2 is visible but has none.
    EXPECT_EQ(Row(5), Marks({{5, 15}, {25, 35}}));
    // The shade fills the rect's rows 0..19. The square stands on the bottom edge of the plot with
    // the spacing as its height, rows 30..39.
    EXPECT_EQ(Column(10), Marks({{0, 20}, {30, 40}}));
    EXPECT_EQ(dc.GetPixel(20, 35), kWhite);
}

TEST(StudyValueRange, WidensByPresentValuesOnly)
{
    FakeRoot study({});
    study.rangeHigh = 10;
    study.rangeLow = 5;
    auto series = MakeSeries({12, NO_VALUE, 3});
    study.ExtendValueRange(*series, 1);
    // Index 1 has no value and index 7 is past the end of the three values. Both must leave the
    // range as it was.
    study.ExtendValueRange(*series, 7);
    EXPECT_EQ(study.rangeHigh, 10);
    study.ExtendValueRange(*series, 0);
    EXPECT_EQ(study.rangeHigh, 12);
    study.ExtendValueRangeByList({4, 1, NO_VALUE, -100});
    // 4 and 1 lower the bound from 5 to 1. The -100 stands behind NO_VALUE and does not count.
    EXPECT_EQ(study.rangeLow, 1);
    EXPECT_FALSE(CStudy::ShowsLevels(0));
    EXPECT_TRUE(CStudy::ShowsLevels(1));
    EXPECT_TRUE(CStudy::ShowsLevels(2));
    EXPECT_FALSE(CStudy::ShowsLevels(3));
}
