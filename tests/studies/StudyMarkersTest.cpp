#include "studies/framework/TurningPoints.h"
#include "tests/studies/DrawingTestSupport.h"
#include "ui/theme/PenStyle.h"

using namespace studytest;

namespace
{
CPenStyle SquareMarkers(int size, COLORREF color)
{
    CPenStyle pen;
    pen.markerType = 1;
    pen.markerSize = size;
    pen.markerColor = static_cast<std::int32_t>(color);
    return pen;
}

// Pixels of `color` in the rectangle.
int CountIn(const CDC& dc, const CRect& r, COLORREF color)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += dc.GetPixel(x, y) == color ? 1 : 0;
    return n;
}

int CountNonWhiteIn(const CDC& dc, const CRect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += dc.GetPixel(x, y) != kWhite ? 1 : 0;
    return n;
}
} // namespace

using Markers = DrawingTest;

TEST_F(Markers, AboveAndBelowSitOneMarkerSizeFromTheValueOnVisibleBarsOnly)
{
    // Bars 0..4, visible 1..3 at x = 10, 20, 30.
    const FakeTimeAxis axis(1, 3, 10, 30);
    auto series = MakeSeries({20, 20, NO_VALUE, 20, 20});
    CPenStyle none = SquareMarkers(3, kBlue);
    none.markerType = 0;
    study.DrawMarkersAbove(&dc, plot, valueAxis, &axis, *series, none);
    study.DrawMarkersBelow(&dc, plot, valueAxis, &axis, *series, none);
    EXPECT_EQ(CountNonWhite(), 0);

    study.DrawMarkersAbove(&dc, plot, valueAxis, &axis, *series, SquareMarkers(3, kBlue));
    study.DrawMarkersBelow(&dc, plot, valueAxis, &axis, *series, SquareMarkers(3, kRed));
    EXPECT_EQ(Column(10), Marks({{16, 19}, {22, 25}}));
    EXPECT_EQ(dc.GetPixel(10, 17), kBlue);
    EXPECT_EQ(dc.GetPixel(10, 23), kRed);
    EXPECT_EQ(Column(30), Column(10));
    EXPECT_EQ(CountNonWhite(), 4 * 9); // bars 1 and 3; not the missing bar 2 nor the hidden 0 and 4
}

TEST_F(Markers, SignalChangeMarkersMarkEachChangeOnce)
{
    // Bars 0..5 at x = 5..30; signals 0 0 0 -1 1 1 with a run of equal signals.
    const FakeTimeAxis axis(0, 5, 5, 30);
    auto series = MakeSeries({20, 20, 20, 20, 20, 20});
    study.signals = {0, 0, 0, -1, 1, 1};
    study.DrawSignalChangeMarkers(&dc, plot, valueAxis, &axis, *series, {kRed, kBlue}, 3);
    EXPECT_NE(dc.GetPixel(5, 20), kWhite);
    EXPECT_EQ(Row(20, 8, 22), std::string(14, '.'));
    EXPECT_NE(dc.GetPixel(25, 20), kWhite);
    EXPECT_EQ(dc.GetPixel(30, 20), kWhite);
    EXPECT_GT(CountPixels(kRed), 0);
    EXPECT_GT(CountPixels(kBlue), 0);
}

TEST_F(Markers, PeriodMarkersCountBarsFromTheStartOfTheData)
{
    // Visible bars 25..64 at x = bar - 25; bars 30 and 60 are marked, 25 is not.
    const FakeTimeAxis axis(25, 64, 1, 39);
    auto series = MakeSeries(std::vector<double>(70, 20));
    CPenStyle pen;
    pen.width = 1; // squares of side 7
    dc.SetTextColor(kRed);
    study.DrawPeriodMarkers(&dc, plot, valueAxis, &axis, *series, pen);
    EXPECT_EQ(Row(17), Marks({{2, 9}, {32, 39}}));
    EXPECT_EQ(Row(20), Marks({{2, 3}, {8, 9}, {32, 33}, {38, 39}}));
    EXPECT_EQ(CountPixels(kRed), 2 * 24);
}

TEST_F(Markers, LevelCrossArrowsNeedAPreviousValueOnTheOtherSide)
{
    // Bars 0..2 at x = 0, 19, 38; heads are 18 pixels long and 9 to each side.
    const FakeTimeAxis axis(0, 2, 19, 38);
    struct Case
    {
        std::vector<double> values;
        int fromRow; // the head lies within these rows
        int toRow;
    };
    const Case cases[] = {
        {{30, 30, 10}, 33, kSize}, // down to 10: its tip 3 rows below row 30
        {{10, 10, 30}, 0, 8},      // up to 30: its tip 3 rows above row 10
    };
    for (const Case& c : cases)
    {
        dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
        auto series = MakeSeries(c.values);
        study.DrawLevelCrossArrows(&dc, plot, valueAxis, &axis, *series, 20, kRed, 3);
        // Nothing at the first bar, although it lies beyond the level.
        EXPECT_EQ(CountIn(dc, CRect(0, 0, 29, kSize), kRed), 0) << c.values[0];
        EXPECT_GT(CountIn(dc, CRect(29, c.fromRow, kSize, c.toRow), kRed), 0) << c.values[0];
        EXPECT_EQ(CountPixels(kRed), CountIn(dc, CRect(29, c.fromRow, kSize, c.toRow), kRed)) << c.values[0];
    }
}

TEST_F(Markers, PivotTrianglesPointAtTheHighAndTheLow)
{
    const FakeTimeAxis axis(0, 0, 10, 20);
    auto highs = MakeSeries({30});
    auto lows = MakeSeries({10});
    study.DrawPivotMarkers(&dc, plot, valueAxis, &axis, *highs, *lows, kRed, 2);
    // Down triangle with its apex at row 8, widening upwards; up triangle from row 32 down.
    EXPECT_EQ(Row(8), Marks({{20, 21}}));
    EXPECT_EQ(Row(2), Marks({{14, 27}}));
    EXPECT_EQ(Row(32), Marks({{20, 21}}));
    EXPECT_EQ(Row(38), Marks({{14, 27}}));
    EXPECT_EQ(CountPixels(kRed), 2 * 49);
}

TEST_F(Markers, VerticalMarkersSkipTimesWithoutBarsAndStopAtTheEnd)
{
    // Bars 0..3 at x = 9, 19, 29, 39 with times 100, 200, 300, 400.
    FakeTimeAxis axis(0, 3, 10, 39);
    axis.times = {100, 200, 300, 400};
    const CRect rect(0, 0, 35, kSize);
    study.DrawVerticalMarkers(&dc, rect, &axis, {50, 100, 200, 300, 400}, 250, kRed);
    EXPECT_GT(CountIn(dc, CRect(9, 0, 10, kSize), kRed), 0);
    EXPECT_GT(CountIn(dc, CRect(19, 0, 20, kSize), kRed), 0);
    EXPECT_EQ(CountIn(dc, CRect(29, 0, 30, kSize), kRed), 0); // after the last time
    EXPECT_EQ(CountPixels(kRed), CountIn(dc, CRect(9, 0, 10, kSize), kRed) * 2);

    // Without an end, a marker right of the rect ends the walk.
    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    study.DrawVerticalMarkers(&dc, rect, &axis, {300, 400}, -1, kRed);
    EXPECT_GT(CountIn(dc, CRect(29, 0, 30, kSize), kRed), 0);
    EXPECT_EQ(CountIn(dc, CRect(39, 0, 40, kSize), kRed), 0);
}

TEST_F(Markers, EnvelopeLabelsSitBesideTheirPointsAndLeaveTheDcAsItWas)
{
    FakeTimeAxis axis(0, 1, 10, 38);
    axis.times = {100, 200};
    auto upper = MakeSeries({NO_VALUE, 30});
    auto lower = MakeSeries({NO_VALUE, 10});
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.SetTextColor(kBlue);
    dc.SetBkMode(OPAQUE);
    study.DrawEnvelopeLabels(&dc, plot, valueAxis, &axis, {100, 200}, *upper, *lower, kRed);
    // Bar 1 at x 38: "30.00" ends at x 38 with its baseline on row 10, "10.00" hangs from row 30.
    EXPECT_GT(CountNonWhiteIn(dc, CRect(0, 0, 38, 11)), 0);
    EXPECT_GT(CountNonWhiteIn(dc, CRect(0, 30, 38, kSize)), 0);
    EXPECT_EQ(CountNonWhiteIn(dc, CRect(0, 12, kSize, 30)), 0);
    EXPECT_EQ(CountNonWhiteIn(dc, CRect(39, 0, kSize, kSize)), 0);
    EXPECT_EQ(dc.GetTextAlign(), static_cast<UINT>(TA_LEFT | TA_TOP));
    EXPECT_EQ(dc.GetTextColor(), kBlue);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
}

TEST_F(Markers, ArrowLabelsStackArrowStemAndLabelAwayFromThePrice)
{
    const FakeTimeAxis axis(0, 0, 10, 20);
    auto signal = MakeSeries({1});
    auto price = MakeSeries({20}); // row 20
    dc.SetBkMode(TRANSPARENT);
    study.DrawArrowLabelsBelow(&dc, plot, valueAxis, &axis, *signal, *price, kRed, 1, 2, 4, 1, "B", kBlue);
    // Head tip at row 21, stem down to row 25, the label's top at row 27 on blue.
    EXPECT_EQ(CountNonWhiteIn(dc, CRect(0, 0, kSize, 21)), 0);
    EXPECT_EQ(dc.GetPixel(20, 23), kRed);
    EXPECT_GT(CountIn(dc, CRect(0, 27, kSize, kSize), kBlue), 0);
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);

    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    study.DrawArrowLabelsAbove(&dc, plot, valueAxis, &axis, *signal, *price, kRed, 0, 2, 4, 1, "S", kBlue);
    EXPECT_EQ(CountNonWhiteIn(dc, CRect(0, 20, kSize, kSize)), 0);
    EXPECT_EQ(dc.GetPixel(20, 16), kRed);
    EXPECT_GT(CountIn(dc, CRect(0, 0, kSize, 13), kBlue), 0);
}

class Setups : public DrawingTest
{
protected:
    // A long setup at bar 1 with its levels at whole values.
    static TurningPointSetup LongSetup(int bar)
    {
        TurningPointSetup setup;
        setup.direction = 1;
        setup.bar = bar;
        setup.reference = 10;
        setup.entry = 15;
        setup.firstLevel = 20;
        setup.secondLevel = 22;
        setup.thirdLevel = 30;
        setup.fullLevel = 34;
        setup.stop = 5;
        setup.regressionLevel = NO_VALUE;
        return setup;
    }
};

TEST_F(Setups, FinishedSetupKeepsOnlyItsMarker)
{
    // Bars 0..3 at x = 9, 19, 29, 39.
    const FakeTimeAxis axis(0, 3, 10, 39);
    std::vector<TurningPointSetup> setups = {LongSetup(1)};
    setups[0].finished = true;
    setups[0].studyBars[0] = 1;
    auto series = MakeSeries({20, 20, 20, 20});

    study.DrawSetupLevels(&dc, plot, valueAxis, &axis, setups, 0, kRed, 2, 2, 0);
    study.FillSetupZones(&dc, plot, valueAxis, &axis, setups, 0, kRed, 2, 2, 0);
    study.DrawSetupSpans(&dc, plot, valueAxis, &axis, setups, *series, *series, 0, 0, kRed, 3);
    EXPECT_EQ(CountNonWhite(), 0);

    // A long marker below the reference: row 30 + 3 / 2 + 4.
    study.DrawSetupMarkers(&dc, plot, valueAxis, &axis, setups, true, SquareMarkers(3, kBlue));
    EXPECT_EQ(Column(19), Marks({{34, 37}}));
    EXPECT_EQ(CountPixels(kBlue), 9);
}

TEST_F(Setups, LevelsAndZonesStartAtTheNextBar)
{
    const FakeTimeAxis axis(0, 3, 10, 39);
    const std::vector<TurningPointSetup> setups = {LongSetup(0)};
    // From x 19 (bar 1): levels 30 and 34 over 1 spacing, stop, first and second over 2.
    study.DrawSetupLevels(&dc, plot, valueAxis, &axis, setups, 0, kRed, 1, 2, 0);
    EXPECT_EQ(Row(10), Marks({{19, 29}}));
    EXPECT_EQ(Row(6), Marks({{19, 29}}));
    EXPECT_EQ(Row(20), Marks({{19, 39}}));
    EXPECT_EQ(Row(18), Marks({{19, 39}}));
    EXPECT_EQ(Row(25), std::string(kSize, '.')); // the entry only with kind 2
    EXPECT_NE(Row(35), std::string(kSize, '.')); // the dotted stop
    EXPECT_EQ(Row(35, 0, 19), std::string(19, '.'));

    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    study.FillSetupZones(&dc, plot, valueAxis, &axis, setups, 0, kRed, 1, 2,
                         2); // mode 2: the outer zone only
    EXPECT_EQ(Column(20), Marks({{6, 10}}));
    EXPECT_EQ(CountPixels(kRed), 10 * 4);

    // Below the minimum bar nothing is drawn.
    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    study.FillSetupZones(&dc, plot, valueAxis, &axis, setups, 1, kRed, 1, 2, 0);
    EXPECT_EQ(CountNonWhite(), 0);
}

TEST_F(Setups, OpenSpanTrailsTheRunningExtremeToTheLastBar)
{
    // Bars 0..4 at x = 10..30; the span starts at bar 1 and is still open.
    const FakeTimeAxis axis = FakeTimeAxis(0, 4, 5, 30);
    std::vector<TurningPointSetup> setups = {LongSetup(1)};
    setups[0].studyBars[0] = 1;
    auto seriesA = MakeSeries({5, 20, 25, 15, 30});
    study.DrawSetupSpans(&dc, plot, valueAxis, &axis, setups, *seriesA, *seriesA, 0, 0, kRed, 3);
    // Running maximum 20, 25, 25, 30 at bars 1..4.
    EXPECT_NE(dc.GetPixel(15, 20), kWhite);
    EXPECT_NE(dc.GetPixel(20, 15), kWhite);
    EXPECT_NE(dc.GetPixel(25, 15), kWhite);
    EXPECT_EQ(dc.GetPixel(25, 25), kWhite);
    EXPECT_NE(dc.GetPixel(30, 10), kWhite);
    EXPECT_EQ(CountNonWhiteIn(dc, CRect(0, 0, 12, kSize)), 0);

    // The short side trails the running minimum.
    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
    setups[0].direction = -1;
    study.DrawSetupSpans2(&dc, plot, valueAxis, &axis, setups, *seriesA, *seriesA, 0, 0, kRed, 3);
    EXPECT_NE(dc.GetPixel(25, 25), kWhite);
    EXPECT_NE(dc.GetPixel(30, 25), kWhite);
    EXPECT_EQ(dc.GetPixel(30, 10), kWhite);
}
