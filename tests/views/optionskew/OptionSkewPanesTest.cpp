// The skew plot and its strike axis painted and driven with the mouse.
#include "views/optionskew/OptionSkewPanes.h"
#include "chart/ChartInfo.h"
#include "chart/PriceScalePane.h"
#include "platform/paint/Graphics.h"
#include "platform/window/Application.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/optionskew/OptionSkewModel.h"
#include "platform/base/UiThread.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace optionskewpanestest
{
// Paints the skew plot and sends mouse input to the plot and its strike axis, checking pixels,
// badges and ranges. One model is shared by the plot and the strike axis, and its two scales are
// added to the axes, so a drag or hover in a pane can be read back from the model. The fixture
// sets fixed ranges with auto scaling off, which makes pixel positions predictable. Panes are
// created first, then the plot is given both axes, then ticks and width are worked out.
class SkewPaneHost : public CWnd
{
};

constexpr std::int32_t kExpiry = 1718409600;
constexpr COLORREF kCurve = RGB(255, 0, 0);

class SkewPanesFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        chart.RebuildFonts();
        chart.grid = 0;
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
        ASSERT_TRUE(axis.Create(nullptr, "UnderlyingPriceScale", WS_CHILD | WS_VISIBLE,
                                CRect(0, 300, 500, 340), &host, 3));
        axis.SetMeasuringFont(nullptr);
        axis.AddScale(&model.xScale);
        ASSERT_TRUE(
            values.Create(nullptr, "PriceScale", WS_CHILD | WS_VISIBLE, CRect(500, 0, 560, 300), &host, 4));
        values.GetAxis().AddScale(&model.yScale);
        ASSERT_TRUE(
            plot.Create(nullptr, "OptionSkew2DPane", WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 300), &host, 6));
        plot.SetAxes(&axis, &values);
        // SetRange takes the maximum first: max becomes 120 and min 80.
        model.xScale.SetRange(120, 80);
        model.yScale.SetRange(50, 10);
        // With auto scaling on, the ranges could follow the points a test adds, and the expected
        // positions would move.
        model.xScale.autoScale = false;
        model.yScale.autoScale = false;
        axis.RecomputeTicks();
        values.UpdateWidth();
        model.lastPrice = -1; // no price line
    }
    void TearDown() override
    {
        host.DestroyWindow();
        uitest::Pump(0);
    }
    // Points go into the calls set only and share one expiry, so they form a single curve.
    void AddPoint(const char* symbol, double strike, double value)
    {
        SkewPoint point;
        point.symbol = symbol;
        point.strike = strike;
        point.expiry = kExpiry;
        point.value = value;
        model.index.calls.Upsert(point);
    }

    // The panes below are given the addresses of the model and the chart, so these are declared
    // first and destroyed last.
    OptionSkewModel model;
    CChartInfo chart{0, 0, nullptr, 0};
    SkewPaneHost host;
    OptionSkewHorzPricePane axis{&chart, &model};
    CPriceScalePane values{&chart, 0};
    OptionSkewPane plot{&chart, &model};
};

// Accepts red softened by smoothing at the line's edge but not the background: (255, 80, 80)
// passes, while white fails on green and blue.
bool NearCurveColour(COLORREF colour)
{
    return GetRValue(colour) > 180 && GetGValue(colour) < 110 && GetBValue(colour) < 110;
}

TEST_F(SkewPanesFixture, ANaNPointIsSkippedAndTheCurveJoinsItsNeighbours)
{
    model.requests.requests = {SkewLineRequest{kCurve, 2.0, SkewLineValue(kExpiry), true, 0}};
    AddPoint("A", 90, 20);
    AddPoint("B", 100, std::numeric_limits<double>::quiet_NaN());
    AddPoint("C", 110, 40);
    const auto points =
        CollectSkewCurvePoints(model, model.requests.requests[0], false, kExpiry, axis, values, 0);
    // An assertion rather than an expectation, because the code below reads points[0] and
    // points[1].
    ASSERT_EQ(points.size(), 2u);

    const uitest::WindowImage image = uitest::PrintWindowToImage(&plot);
    // The middle of the joining segment is drawn in the curve's colour.
    const int midX = static_cast<int>(std::lround((points[0].X + points[1].X) / 2));
    const int midY = static_cast<int>(std::lround((points[0].Y + points[1].Y) / 2));
    bool found = false;
    // Looks at the 3 by 3 pixels around the middle, which absorbs the rounding of both
    // coordinates.
    for (int dx = -1; dx <= 1 && !found; ++dx)
        for (int dy = -1; dy <= 1 && !found; ++dy)
            found = NearCurveColour(image.Pixel(midX + dx, midY + dy));
    EXPECT_TRUE(found) << "segment from " << points[0].X << "," << points[0].Y;
    // Where a line through the missing point at 30 would not pass: the plot background.
    const int upper = values.GetAxis().ValueToY(model.yScale, 48);
    EXPECT_FALSE(NearCurveColour(image.Pixel(midX, upper)));
}

TEST_F(SkewPanesFixture, HoverBadgesFollowTheMouseAndLeaveWithIt)
{
    uitest::SendMouseMove(&plot, CPoint(250, 150));
    const ValueScaleBadge* badge = model.xScale.GetBadge(0);
    ASSERT_NE(badge, nullptr);
    EXPECT_NE(badge->value, DBL_MIN);
    // The plot and the axis both start at the host's left edge, so x 250 in the plot is x 250 on
    // the axis.
    EXPECT_NEAR(badge->value, axis.XToValue(model.xScale, 250), 1e-9);
    uitest::SendMouseLeave(&plot);
    // DBL_MIN in a badge means that no value is shown. The reset may come only after further
    // messages, so it is polled.
    EXPECT_TRUE(uitest::PumpUntil([&] { return model.xScale.GetBadge(0)->value == DBL_MIN; }, 3000));
}

TEST_F(SkewPanesFixture, TheAxisMapsTheMinimumLeftAndIgnoresSmallDragsWhileAutoScaled)
{
    const int left = axis.ValueToX(model.xScale, 80);
    const int right = axis.ValueToX(model.xScale, 120);
    EXPECT_EQ(left, axis.GetTextHeight() + 1);
    EXPECT_GT(right, left);
    // A position is a whole pixel, so the way back is not exact. One pixel covers about 40 / 500 =
    // 0.08, which the tolerance of 0.1 allows for.
    EXPECT_NEAR(axis.XToValue(model.xScale, right), 120, 0.1);

    model.xScale.autoScale = true;
    uitest::SendMouseDown(&axis, MK_LBUTTON, CPoint(200, 10));
    // Eight pixels from the press at 200 are still ignored; the later move to 215, fifteen pixels
    // away, counts as a drag and turns auto scaling off.
    uitest::SendMouseMove(&axis, CPoint(208, 10), MK_LBUTTON);
    EXPECT_TRUE(model.xScale.autoScale);
    EXPECT_EQ(model.xScale.max, 120);
    uitest::SendMouseMove(&axis, CPoint(215, 10), MK_LBUTTON);
    uitest::SendMouseUp(&axis, MK_LBUTTON, CPoint(215, 10));
    EXPECT_FALSE(model.xScale.autoScale);
    EXPECT_LT(model.xScale.max - model.xScale.min, 40) << "dragging right narrows the range";

    // The drag changed the range, so it is put back before the zoom is measured.
    model.xScale.SetRange(120, 80);
    axis.ZoomBy(std::pow(2.0, 0.25));
    // The factor is about 1.189, so the span of 40 shrinks to about 33.6. The centre stays at 100,
    // giving roughly 83.2 to 116.8.
    EXPECT_NEAR(model.xScale.max - model.xScale.min, 40 / std::pow(2.0, 0.25), 1e-9);
    EXPECT_NEAR((model.xScale.max + model.xScale.min) / 2, 100, 1e-9);
}
} // namespace optionskewpanestest
