/*
 * Paints a time axis and a decay pane in real windows, captures each as an image and judges the
 * result by its pixels. Expected positions come from text measured in the chart's own fonts, so
 * the checks follow the font in use and not fixed pixel widths. The two helpers turn an image
 * region into an answer: which columns hold ink, or whether a colour occurs at all. Each test
 * needs the GUI application set up before its first window, and destroys its windows itself.
 */
#include "chart/ChartInfo.h"
#include "core/links/LinkManager.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/window/WndDc.h"
#include "tests/support/ui/UiTestSupport.h"
#include "views/decay/DecayPane.h"
#include "views/decay/DecayTimeScalePane.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace decay_axis_paint_test
{
// The first and last columns of [left, right) x [top, bottom) holding a pixel
// other than `background`; {-1, -1} for none.
std::pair<int, int> DecayInkColumns(const uitest::WindowImage& image, int left, int right, int top,
                                    int bottom, COLORREF background)
{
    // -1 means no ink so far, and both stay -1 when the region is empty or plain background.
    int first = -1;
    int last = -1;
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (image.Pixel(x, y) != background)
            {
                // Set once, at the leftmost inked column, while `last` moves on with each further
                // one.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Looks for one exact match, so blended pixels at the edge of a glyph do not count. An empty
// rectangle gives false.
bool DecayHasColorIn(const uitest::WindowImage& image, const CRect& rect, COLORREF color)
{
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (image.Pixel(x, y) == color)
                return true;
    return false;
}

TEST(DecayAxisPaintTest, TheYearEndLabelsDecemberWithTheYearThatEnded)
{
    EnsureGuiApplication();
    CChartInfo chart(LinkManager::kNoLink, 0, {}, 0);
    DecayTimeScalePane axis(&chart);
    ASSERT_TRUE(axis.CreateEx(0, nullptr, "TimeScale", WS_POPUP | WS_VISIBLE,
                              CRect(0, 0, 600, chart.timeAxisHeight), nullptr, 0));
    // 22 days of December and 18 of January: 40 days on 600 pixels leave room for day labels and
    // put the year end well inside the axis.
    const std::int32_t first = MakeLocalTime(2026, 12, 10, 0, 0, 0);
    axis.SetSpan(first, MakeLocalTime(2027, 1, 19, 0, 0, 0));
    axis.FitSpacing();
    ASSERT_GE(axis.Axis().spacing, 5) << "day labels, month names below";

    // The widths must be measured in the font the axis draws with, or the limits below would mean
    // nothing.
    CClientDC dc(&axis);
    CFont* old = dc.SelectObject(&chart.normalFont);
    const int withYear = dc.GetTextExtent("Dec 2026").cx;
    const int plain = dc.GetTextExtent("Dec").cx;
    dc.SelectObject(old);
    // Without this gap the ink width could not tell "Dec" from "Dec 2026".
    ASSERT_GT(withYear, plain + 10);

    const uitest::WindowImage image = uitest::PrintWindowToImage(&axis);
    // The scan takes anything that is not background for text, so it needs the colour really
    // painted, which depends on the gradient setting.
    const COLORREF background = chart.GetColors().scaleGradientOn ? chart.GetColors().scaleGradient
                                                                  : chart.GetColors().scaleBackground;
    // The month names stand on the second text line of the scale, below the day labels.
    const int top = chart.textHeight;
    const int bottom = 2 * chart.textHeight;
    // The scan stops at January 1, so that ink of the next month is not counted.
    const int newYear = axis.TimeToX(MakeLocalTime(2027, 1, 1, 0, 0, 0));
    const auto december = DecayInkColumns(image, axis.DayToX(0), newYear, top, bottom, background);
    ASSERT_GE(december.first, 0);
    // Both columns are inclusive: ink from column 10 to 12 is 3 pixels wide.
    const int decemberInk = december.second - december.first + 1;
    EXPECT_GT(decemberInk, plain + 10) << "the year follows the name";
    EXPECT_LE(decemberInk, withYear + 2);

    axis.DestroyWindow();
}

TEST(DecayAxisPaintTest, NoDataLabelsWrapToTheNextLineWhenTheyDoNotFit)
{
    EnsureGuiApplication();
    CChartInfo chart(LinkManager::kNoLink, 0, {}, 0);
    const COLORREF red = RGB(220, 0, 0);
    const COLORREF blue = RGB(0, 0, 220);
    // Two series without points: each shows only its label.
    DecayCommon::SeriesMap series;
    // The keys differ in the strike alone. The checks below expect the 95 series, in red, to take
    // the first label.
    series[DecayCommon::OptionKey{100, 95.0, true}] = DecayCommon::SeriesValue{red, {}, 0, 0};
    series[DecayCommon::OptionKey{100, 105.0, true}] = DecayCommon::SeriesValue{blue, {}, 0, 0};

    CSize extent;
    {
        // This pane is never shown. It only lends a device context for measuring the label, and is
        // gone before the panes under test are made.
        DecayPane measure(DecayCommon::OptionValue, {}, {}, {}, {}, {}, nullptr, nullptr, &chart);
        ASSERT_TRUE(measure.CreateEx(0, nullptr, "DecayPane", WS_POPUP, CRect(0, 0, 400, 120), nullptr, 0));
        CClientDC dc(&measure);
        CFont* old = dc.SelectObject(&GetPrivateFonts().font10Bold);
        extent = dc.GetTextExtent("No Data");
        dc.SelectObject(old);
        measure.DestroyWindow();
    }
    // A label takes its text size plus 5 pixels each way. The second label's expected place is
    // computed from this size.
    const CSize box(extent.cx + 5, extent.cy + 5);

    struct Case
    {
        int width;
        CPoint secondLabel;
    };
    // With a box 60 pixels wide the panes are 236 and 216 wide. Two labels from x = 106 end at
    // 226, which fits the first pane but not the second.
    const Case cases[] = {
        {106 + 2 * box.cx + 10, CPoint(106 + box.cx, 4)}, // both fit on the first line
        {106 + 2 * box.cx - 10, CPoint(0, 4 + box.cy)},   // the second wraps to x = 0
    };
    for (const Case& c : cases)
    {
        // The pane asks for its series through this callback, which holds a reference, so `series`
        // has to outlive the pane.
        DecayPane pane(
            DecayCommon::OptionValue, [&] { return series; }, {}, {}, {}, {}, nullptr, nullptr, &chart);
        ASSERT_TRUE(pane.CreateEx(0, nullptr, "DecayPane", WS_POPUP | WS_VISIBLE, CRect(0, 0, c.width, 120),
                                  nullptr, 0));
        const uitest::WindowImage image = uitest::PrintWindowToImage(&pane);
        EXPECT_TRUE(DecayHasColorIn(image, CRect(CPoint(106, 4), box), red)) << c.width;
        EXPECT_TRUE(DecayHasColorIn(image, CRect(c.secondLabel, box), blue)) << c.width;
        pane.DestroyWindow();
    }
}
} // namespace decay_axis_paint_test
