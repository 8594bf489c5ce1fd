#include "tests/studies/DrawingTestSupport.h"

using namespace studytest;

namespace
{
// Bars 0..4 at x = 10, 15, 20, 25, 30.
FakeTimeAxis FiveBars()
{
    return FakeTimeAxis(0, 4, 5, 30);
}
} // namespace

using ColoredLine = DrawingTest;

TEST_F(ColoredLine, DrawsRightToLeftAndRestoresThePen)
{
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({20, 20, 20, 20, 20});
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
    EXPECT_EQ(Row(20, 8, 33), "...#####..........#####..");

    dc.FillSolidRect(0, 0, kSize, kSize, kWhite);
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
    const Case cases[] = {
        {"colour -1", FiveBars(), CStudy::kNoColor},
        {"first visible past the series", FakeTimeAxis(5, 9, 5, 30), kRed},
        {"last visible before bar 0", FakeTimeAxis(-5, -1, 5, 30), kRed},
    };
    for (const Case& c : cases)
    {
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
    EXPECT_EQ(Row(20, 10, 40), "......####################....");
}

TEST_F(ColoredLine, PenTableColoursSegmentsBySignal)
{
    const FakeTimeAxis axis = FiveBars();
    auto series = MakeSeries({20, 20, 20, 20, 20});
    CPen bluePen(PS_SOLID, 1, kBlue);
    CPen greenPen(PS_SOLID, 1, kGreen);
    const CStudy::SignalPenTable pens = {{true, &bluePen, kBlue}, {false, &greenPen, kGreen}};
    // A segment takes its left bar's pen: bar 1 switches to blue; bar 2's
    // signal has no entry and bar 0's entry is disabled, so both keep the pen.
    study.signals = {1, 0, 5, -1, -1};
    study.DrawColoredSeriesLine(&dc, plot, valueAxis, &axis, *series, kRed, 1, &pens);
    EXPECT_EQ(dc.GetPixel(30, 20), kRed);
    EXPECT_EQ(dc.GetPixel(21, 20), kRed);
    EXPECT_EQ(dc.GetPixel(20, 20), kBlue);
    EXPECT_EQ(dc.GetPixel(11, 20), kBlue);
    EXPECT_EQ(CountPixels(kGreen), 0);
}
