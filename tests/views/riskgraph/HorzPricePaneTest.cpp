// The horizontal price axis: value and column both ways, the tick ladder, and
// stretching, panning and zooming with their refusals.
#include "views/riskgraph/panes/HorzPricePane.h"

#include "chart/ChartInfo.h"
#include "core/util/DisplayFormat.h"
#include "platform/base/UiThread.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr int kFormat = 2; // two decimals: a tick size of 0.01

class HorzPricePaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        scale.SetRange(200.0, 100.0);
        scale.inverted = 1;
        pane.AddScale(&scale);
        pane.AddScale(&second);
    }
    bool Create(int width)
    {
        return pane.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(20, 20, 20 + width, 40), nullptr,
                             0);
    }

    CChartInfo chart{0, 0, nullptr, 0};
    ValueScale scale;
    ValueScale second;
    CHorzPricePane pane{&chart};
};

TEST_F(HorzPricePaneTest, ValuesAndColumnsConvertBothWaysForEitherKindAndMargin)
{
    struct Case
    {
        int kind;
        int margin;
        int minColumn;
        int maxColumn;
    } cases[] = {
        // W = 400 - 2M - 4; kind 1: min at M + 1, max at W + M + 1; kind 0 the other way about.
        {1, 0, 1, 397},
        {1, 5, 6, 392},
        {0, 0, 398, 2},
        {0, 5, 393, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " margin " << c.margin);
        scale.inverted = c.kind;
        pane.SetMargin(c.margin);
        pane.SetClientWidth(400);
        EXPECT_EQ(pane.ValueToX(scale, scale.min), c.minColumn);
        EXPECT_EQ(pane.ValueToX(scale, scale.max), c.maxColumn);
        const double pixel = scale.span / pane.GetDrawWidth();
        for (double v : {100.0, 123.45, 150.0, 199.99})
            EXPECT_NEAR(pane.XToValue(scale, pane.ValueToX(scale, v)), v, pixel) << v;
    }
}

TEST_F(HorzPricePaneTest, ColumnsRoundHalfAwayFromZeroAndLogScaleRoundTrips)
{
    scale.inverted = 0;
    scale.SetRange(10.0, 0.0);
    pane.SetClientWidth(24); // W = 20: two pixels per unit
    // f = (max - value) x W / span, then M + 2 is added.
    EXPECT_DOUBLE_EQ(pane.ValueToXExact(scale, 8.75), 2.5 + 2);
    EXPECT_EQ(pane.ValueToX(scale, 8.75), 3 + 2);
    EXPECT_EQ(pane.ValueToX(scale, 11.25), -3 + 2) << "a negative half rounds away from zero too";

    pane.m_logScale = true;
    scale.inverted = 1;
    scale.SetRange(1000.0, 10.0);
    pane.SetClientWidth(404);
    for (double v : {10.0, 31.6, 100.0, 500.0, 1000.0})
        EXPECT_NEAR(std::log10(pane.XToValue(scale, pane.ValueToX(scale, v))), std::log10(v), 2.0 / 400) << v;
}

TEST(HorzTickStep, TheLadderFromTheFormatsStep)
{
    const double b = TickSizeFromFormat(kFormat);
    struct Case
    {
        double span;
        int width;
        int labelWidth;
        double expected;
    } cases[] = {
        {3 * b, 1000, 10, b},     // room for many labels
        {3 * b, 10, 10, b},       // one label: 5b exceeds the span, back to b
        {1.0, 100, 10, 0.1},      // m = 0.1: rungs 0.01, 0.05, 0.1
        {1.0, 50, 10, 0.25},      // m = 0.2: 0.25
        {100.0, 400, 50, 25.0},   // m = 12.5: ... 10, 25
        {0.005, 1000, 10, b / 2}, // b is larger than the span
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(HorzTickStep(c.span, c.width, c.labelWidth, kFormat), c.expected)
            << c.span << " " << c.width;
}

TEST_F(HorzPricePaneTest, DraggingHasADeadZoneThenStretchesEveryScale)
{
    ASSERT_TRUE(Create(404));
    int signals = 0;
    chart.scaleChanged.connect(
        [&](CVerticalPriceScale* s)
        {
            EXPECT_EQ(s, nullptr);
            ++signals;
        });
    uitest::SendMouseDown(&pane, MK_LBUTTON, CPoint(200, 5));
    uitest::SendMouseMove(&pane, CPoint(210, 5), MK_LBUTTON);
    EXPECT_TRUE(scale.HasRange(200.0, 100.0)) << "ten pixels stay inside the dead zone";
    EXPECT_TRUE(scale.autoScale);

    uitest::SendMouseMove(&pane, CPoint(211, 5), MK_LBUTTON);
    EXPECT_FALSE(scale.autoScale);
    EXPECT_FALSE(scale.HasRange(200.0, 100.0));
    EXPECT_TRUE(second.HasRange(scale.max, scale.min));
    EXPECT_EQ(signals, 1);
    uitest::SendMouseUp(&pane, MK_LBUTTON, CPoint(211, 5));
}

// The columns of the label rows holding ink (anything but the background), as runs: one run a
// label.
std::vector<std::pair<int, int>> TextRuns(const uitest::WindowImage& image, COLORREF background, int top,
                                          int bottom)
{
    std::vector<std::pair<int, int>> runs;
    int gap = 100;
    for (int x = 0; x < image.width; ++x)
    {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y)
            ink = image.Pixel(x, y) != background;
        if (!ink)
        {
            ++gap;
            continue;
        }
        if (gap > 4 || runs.empty())
            runs.emplace_back(x, x);
        runs.back().second = x;
        gap = 0;
    }
    return runs;
}

// The price badge (the skew's and the risk graph's current price) hides the labels it would
// cover in part rather than overprinting them, and the labels at either end show whole.
TEST_F(HorzPricePaneTest, TheBadgeHidesTheLabelsItWouldCoverAndEdgeLabelsShowWhole)
{
    ASSERT_TRUE(Create(400));
    scale.formatCode = kFormat;
    second.formatCode = kFormat;
    pane.SetClientWidth(400);
    CRect client;
    pane.GetClientRect(&client);
    const COLORREF background = chart.GetColors().scaleBackground;
    const auto paint = [&]
    {
        pane.Invalidate(FALSE);
        return uitest::PrintWindowToImage(&pane);
    };
    const uitest::WindowImage plain = paint();
    // Below the border line along the top.
    const auto labels = TextRuns(plain, background, 1, client.Height());
    ASSERT_GE(labels.size(), 3u);
    for (const auto& [left, right] : labels)
    {
        EXPECT_GE(left, 0);
        EXPECT_LE(right, client.right - 1);
        EXPECT_NEAR(right - left, labels[1].second - labels[1].first, 3)
            << "every label as wide as the others";
    }

    // A badge centred a little right of a label's end: it covers that label's right half.
    const double between = pane.XToValue(scale, labels[1].second + 5);
    const COLORREF fill = RGB(0, 0, 255);
    scale.KeepFirstBadge();
    scale.AddBadge(between, kFormat, RGB(255, 255, 255), fill);
    const uitest::WindowImage badged = paint();
    int bandLeft = -1, bandRight = -1;
    for (int x = 0; x < badged.width; ++x)
        if (badged.Pixel(x, client.Height() / 2) == fill)
        {
            bandLeft = bandLeft < 0 ? x : bandLeft;
            bandRight = x;
        }
    ASSERT_GE(bandLeft, 0);
    ASSERT_LT(bandLeft, labels[1].second) << "the badge covers part of the label";
    for (const auto& [left, right] : labels)
    {
        if (right < bandLeft || left > bandRight)
            continue;
        for (int x = left; x <= right; ++x)
        {
            if (x >= bandLeft && x <= bandRight)
                continue;
            for (int y = 1; y < client.Height(); ++y)
                ASSERT_EQ(badged.Pixel(x, y), background) << "a label beside the badge overprinted at " << x;
        }
    }
}

TEST_F(HorzPricePaneTest, PanZoomAndTheSmallestRange)
{
    pane.SetClientWidth(404);
    pane.PanBetween(100, 100);
    EXPECT_TRUE(scale.HasRange(200.0, 100.0));
    pane.PanBetween(100, 140); // 40 pixels of 400 move the prices by a tenth of the span
    EXPECT_NEAR(scale.min, 90.0, 1e-9);
    EXPECT_NEAR(scale.max, 190.0, 1e-9);

    EXPECT_TRUE(pane.ZoomAboutCentre(2.0));
    EXPECT_NEAR(scale.min, 115.0, 1e-9);
    EXPECT_NEAR(scale.max, 165.0, 1e-9);
    EXPECT_TRUE(second.HasRange(scale.max, scale.min));

    scale.SetRange(100.02, 100.0);
    EXPECT_FALSE(pane.ZoomAboutCentre(2.0)) << "0.01 between min and max is refused";
    EXPECT_TRUE(scale.HasRange(100.02, 100.0));

    CHorzPricePane empty(&chart);
    empty.SetClientWidth(404);
    EXPECT_FALSE(empty.ZoomAboutCentre(2.0));
    empty.PanBetween(0, 50); // nothing to move
}
} // namespace
