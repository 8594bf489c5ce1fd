// The x-axis mapping of a chart (bars, then empty future slots), zooming by
// spacing and by dragging the axis, the marked bar and the time grid.
#include "chart/TimeScalePane.h"
#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "platform/paint/Dc.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using chart_test::DailyBars;
using chart_test::InstalledFeed;

// A chart of 100 daily bars whose time axis is `width` pixels wide.
class TimeScaleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        feed.SetHistory("IBM", DailyBars(100));
        ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_EQ(chart.GetBarCount(), 100);
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 100), nullptr, 0));
        chart.timeScalePane = &pane;
    }

    void Layout(int width, int spacing, int rightOffset)
    {
        chart.barSpacing = spacing;
        chart.rightOffset = rightOffset;
        if (pane.GetSafeHwnd() == nullptr)
            ASSERT_TRUE(pane.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, 40), &parent, 1));
        else
            pane.MoveWindow(0, 0, width, 40);
        pane.UpdateVisibleRange(false);
    }

    InstalledFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CWnd parent;
    CTimeScalePane pane{&chart};
};

TEST_F(TimeScaleTest, VisibleRangeEndsAtTheLastFutureSlot)
{
    struct Case
    {
        int width, spacing, rightOffset;
        int rightX, last, first;
    };
    const Case cases[] = {
        {603, 6, 5, 600, 104, 4},    // 100 slots fit: the first visible bar is bar 4
        {603, 10, 5, 598, 104, 45},  // wider bars, fewer of them
        {603, 6, 0, 600, 99, -1},    // no future slots: the newest bar at the right edge
        {200, 1, 20, 200, 119, -81}, // few bars fill less than the width
        {603, 50, 100, 578, 199, 188},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " spacing " << c.spacing);
        Layout(c.width, c.spacing, c.rightOffset);
        EXPECT_EQ(pane.GetRightX(), c.rightX);
        EXPECT_EQ(pane.GetLastVisibleIndex(), c.last);
        EXPECT_EQ(pane.GetFirstVisibleIndex(), c.first);
        EXPECT_EQ(pane.IndexToX(c.last), c.rightX);
        EXPECT_EQ(pane.XToIndex(pane.IndexToX(c.first)), c.first);
    }
}

TEST_F(TimeScaleTest, MapsPixelsToBarsAndBack)
{
    Layout(603, 6, 5);
    ASSERT_EQ(pane.IndexToX(4), 0);
    struct Case
    {
        int x, index;
    };
    // With spacing 6 a slot takes the pixels from two left to three right of
    // its x; right of the last slot the quotient turns negative and truncates
    // toward zero, so the last slot reaches a pixel further.
    const Case cases[] = {{600, 104}, {598, 104}, {597, 103}, {603, 104}, {608, 104}, {609, 105},
                          {0, 4},     {-2, 4},    {-3, 3},    {3, 4},     {4, 5},     {300, 54}};
    for (const Case& c : cases)
        EXPECT_EQ(pane.XToIndex(c.x), c.index) << "x " << c.x;

    // Future slots are valid up to the end of the data set's time axis.
    const int slots = chart.GetDataSet()->GetTimeAxisSize();
    ASSERT_GT(slots, 105);
    EXPECT_EQ(pane.XToIndexChecked(600), 104);
    EXPECT_EQ(pane.XToIndexChecked(-100), -1);
    pane.Scroll(104 - (slots - 1));
    EXPECT_EQ(pane.XToIndexChecked(600), slots - 1);
    pane.Scroll(-1);
    EXPECT_EQ(pane.XToIndexChecked(600), -1);
    EXPECT_EQ(pane.XToIndexChecked(594), slots - 1);
    pane.UpdateVisibleRange(false);

    // Times of future slots are the projected ones.
    EXPECT_GT(pane.IndexToTime(104), pane.IndexToTime(99));
    EXPECT_EQ(pane.TimeToIndex(pane.IndexToTime(102)), 102);
    EXPECT_EQ(pane.TimeToX(pane.IndexToTime(10)), pane.IndexToX(10));
    EXPECT_EQ(pane.TimeToX(0), -1);
}

TEST_F(TimeScaleTest, BracketsAPixelBetweenTwoBars)
{
    Layout(603, 6, 5);
    struct Case
    {
        int x;
        bool found;
        int left, right;
    };
    const Case cases[] = {
        {600, true, 104, -1}, // exactly on a bar
        {601, true, 104, 105},
        {598, true, 103, 104},
        {0, true, 4, -1},
    };
    for (const Case& c : cases)
    {
        int left = 0;
        int right = 0;
        EXPECT_EQ(pane.BracketX(c.x, left, right), c.found) << "x " << c.x;
        EXPECT_EQ(left, c.left) << "x " << c.x;
        EXPECT_EQ(right, c.right) << "x " << c.x;
    }
}

TEST_F(TimeScaleTest, SpacingChangesKeepTheRightEdgeAndAdjustTheWidth)
{
    Layout(603, 6, 5);
    int rangeSignals = 0;
    chart.rangeChanged.connect([&] { ++rangeSignals; });

    struct Case
    {
        int from, width, to;
        int newWidth, first;
    };
    const Case cases[] = {
        {6, 1, 20, 5, 104 - 593 / 20}, // growing raises the width to a quarter of the spacing
        {20, 5, 6, 1, 4},              // shrinking lowers it again, not below the default
        {6, 3, 8, 3, 104 - 599 / 8},   // a width above the quarter stays while growing
        {8, 1, 4, 1, 104 - 601 / 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        chart.barSpacing = c.from;
        chart.barWidth = c.width;
        pane.SetSpacing(c.to);
        EXPECT_EQ(chart.barSpacing, c.to);
        EXPECT_EQ(chart.barWidth, c.newWidth);
        EXPECT_EQ(pane.GetLastVisibleIndex(), 104);
        EXPECT_EQ(pane.GetFirstVisibleIndex(), c.first);
    }
    EXPECT_EQ(rangeSignals, 4);

    // The same spacing again changes nothing; steps stop at 1 and 50.
    pane.SetSpacing(4);
    EXPECT_EQ(rangeSignals, 4);
    chart.barSpacing = 50;
    pane.StepBarSpacing(1);
    EXPECT_EQ(chart.barSpacing, 50);
    chart.barSpacing = 1;
    pane.StepBarSpacing(-1);
    EXPECT_EQ(chart.barSpacing, 1);
}

TEST_F(TimeScaleTest, FitsBarsAndResetsSpacing)
{
    Layout(603, 6, 5);
    chart.barWidth = 4;
    pane.FitBarsToWidth(30);
    EXPECT_EQ(chart.barSpacing, 20);
    EXPECT_EQ(chart.barWidth, 1);
    pane.FitBarsToWidth(0);
    EXPECT_EQ(chart.barSpacing, 1);
    pane.FitBarsToWidth(2);
    EXPECT_EQ(chart.barSpacing, 50);

    chart.barWidth = 7;
    pane.ResetSpacing(true);
    EXPECT_EQ(chart.barSpacing, 6);
    EXPECT_EQ(chart.barWidth, 1);
    EXPECT_EQ(pane.GetFirstVisibleIndex(), 4);
}

TEST_F(TimeScaleTest, ScrollingAndFollowingNewBars)
{
    Layout(603, 6, 5);
    pane.FollowNewBar(); // the view shows the newest bar: it moves on by one slot
    EXPECT_EQ(pane.GetLastVisibleIndex(), 105);
    EXPECT_EQ(pane.GetFirstVisibleIndex(), 5);

    pane.Scroll(6);
    EXPECT_EQ(pane.GetLastVisibleIndex(), 99);
    EXPECT_EQ(pane.GetFirstVisibleIndex(), -1);
    EXPECT_FALSE(chart.homeShown); // the newest bar, 99, is still in view
    pane.Scroll(24);
    EXPECT_TRUE(chart.homeShown);

    // Looking at older bars, a new bar leaves the view where it is.
    pane.FollowNewBar();
    EXPECT_EQ(pane.GetLastVisibleIndex(), 75);
}

TEST_F(TimeScaleTest, DraggingTheAxisZoomsInStepsOfFourPixels)
{
    Layout(603, 6, 5);
    struct Case
    {
        int startSpacing, fromX, toX, spacing;
    };
    // Presses far apart, so that none counts as a double click.
    const Case cases[] = {
        {6, 100, 97, 6},    // 3 pixels: nothing
        {6, 200, 192, 8},   // 8 pixels to the left: wider bars
        {6, 300, 312, 3},   // to the right: narrower
        {2, 400, 408, 2},   // would reach 0: ignored
        {49, 500, 492, 49}, // would reach 51: ignored
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.startSpacing << ": " << c.fromX << " -> " << c.toX);
        chart.barSpacing = c.startSpacing;
        uitest::SendMouseDown(&pane, MK_LBUTTON, CPoint(c.fromX, 10));
        uitest::SendMouseMove(&pane, CPoint(c.toX, 10), MK_LBUTTON);
        uitest::SendMouseUp(&pane, MK_LBUTTON, CPoint(c.toX, 10));
        EXPECT_EQ(chart.barSpacing, c.spacing);
    }

    // Without the axis-drag interaction the axis does not zoom.
    chart.interactionFlags = ~2;
    chart.barSpacing = 6;
    uitest::SendMouseDown(&pane, MK_LBUTTON, CPoint(300, 10));
    uitest::SendMouseMove(&pane, CPoint(280, 10), MK_LBUTTON);
    uitest::SendMouseUp(&pane, MK_LBUTTON, CPoint(280, 10));
    EXPECT_EQ(chart.barSpacing, 6);
}

TEST_F(TimeScaleTest, MarksTheBarAtATime)
{
    Layout(603, 6, 5);
    EXPECT_EQ(pane.GetMarkedTime(), -1);
    EXPECT_TRUE(pane.SetMarkerTime(pane.IndexToTime(50) + 3600));
    EXPECT_EQ(pane.GetMarkedIndex(), 50);
    EXPECT_FALSE(pane.SetMarkerTime(pane.IndexToTime(50)));
    EXPECT_EQ(pane.GetMarkedTime(), pane.IndexToTime(50));
    EXPECT_FALSE(pane.IsMarkerInFuture());

    EXPECT_TRUE(pane.SetMarkerTime(pane.IndexToTime(102)));
    EXPECT_TRUE(pane.IsMarkerInFuture());
    EXPECT_EQ(pane.GetMarkedTime(), -1);
    EXPECT_EQ(pane.GetMarkedFutureTime(), pane.IndexToTime(102));

    chart.crossHairs = 0;
    EXPECT_FALSE(pane.ClearMarker());
    EXPECT_EQ(pane.GetMarkedIndex(), 102);
    chart.crossHairs = 1;
    EXPECT_TRUE(pane.ClearMarker());
    EXPECT_EQ(pane.GetMarkedIndex(), -1);

    std::int32_t broadcast = 0;
    SetCursorTimeBroadcaster([&](std::int32_t t) { broadcast = t; });
    pane.BroadcastTimeAtX(-1000); // clamped to the first slot
    EXPECT_EQ(broadcast, pane.IndexToTime(0));
    SetCursorTimeBroadcaster(nullptr);
}

TEST(TimeScaleLabels, DailyMonthStepFollowsTheRoomPerYear)
{
    struct Case
    {
        int spacing, widest, step;
    };
    const Case cases[] = {{2, 20, 1}, {1, 30, 2}, {1, 65, 3}, {1, 130, 6}, {1, 300, 12}, {6, 20, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CTimeScalePane::DailyMonthStep(c.spacing, c.widest), c.step)
            << c.spacing << " / " << c.widest;
}

TEST_F(TimeScaleTest, GridLinesMarkTheFirstBarOfEachMonth)
{
    Layout(603, 6, 5);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 603, 20));
    CBitmap* old = dc.SelectObject(&bitmap);
    const CRect rect(0, 0, 603, 20);
    dc.FillSolidRect(&rect, RGB(255, 255, 255));
    ChartColorTable colours = chart.GetColors();
    colours.grid = RGB(255, 0, 0);
    pane.DrawGridLines(&dc, colours, rect);

    // Bars 4..99 run from 6 January to 10 April 2024: lines on 1 February
    // (bar 30), 1 March (bar 59) and 1 April (bar 90), and nowhere else.
    std::vector<int> lines;
    for (int x = 0; x < 603; ++x)
        if (dc.GetPixel(x, 10) == RGB(255, 0, 0))
            lines.push_back(x);
    EXPECT_EQ(lines, (std::vector<int>{pane.IndexToX(30), pane.IndexToX(59), pane.IndexToX(90)}));
    dc.SelectObject(old);
}

TEST_F(TimeScaleTest, PaintsLabelsAndAStoredZeroSpacingCannotBreakTheMapping)
{
    Layout(603, 6, 5);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&pane);
    const COLORREF background = chart.GetColors().scaleGradientOn ? chart.GetColors().scaleGradient
                                                                  : chart.GetColors().scaleBackground;
    int inked = 0;
    for (int x = 0; x < image.width; ++x)
        for (int y = 2; y < image.height; ++y)
            inked += image.Pixel(x, y) != background ? 1 : 0;
    EXPECT_GT(inked, 0);

    // A page that stored spacing 0 loads as spacing 1.
    flexi_test::TempFolder folder;
    flexi_test::Bytes bytes;
    bytes.Begin().Begin().Int(CChartInfo::kTagBarSpacing, 0).End().Begin().End().End();
    const std::string path = folder.File("zero.rec");
    flexi_test::WriteFileBytes(path, bytes.bytes);
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    chart.Load(store);
    pane.UpdateVisibleRange(false);
    EXPECT_EQ(chart.barSpacing, 1);
    EXPECT_EQ(pane.XToIndex(pane.IndexToX(50)), 50);
}
} // namespace
