// Pixel checks of the price-bar drawings: OHLC bars, coloured bars, candles
// and the area fill, at bar spacing 20 and 1 on a 100-row image where value
// v lands on row 100 - v.
#include "tests/studies/BarDrawingTestSupport.h"
#include "tests/studies/StudyFakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using bartest::BarImage;
using bartest::FixedTimeAxis;
using studytest::FakeRoot;

constexpr COLORREF kPaper = BarImage::kPaper;
constexpr COLORREF kRising = RGB(0, 160, 0);
constexpr COLORREF kFalling = RGB(200, 0, 0);
constexpr COLORREF kFrame = RGB(0, 0, 255);

struct Ohlc
{
    double open, high, low, close;
};

// Four price columns and a study whose value scale spans 0..100.
class BarDrawingTest : public testing::Test
{
protected:
    BarDrawingTest() { study.valueScale.SetRange(100, 0); }

    void SetBars(const std::vector<Ohlc>& bars)
    {
        const int n = static_cast<int>(bars.size());
        for (CField* f : {&open, &high, &low, &close})
            f->SetCount(n);
        for (int i = 0; i < n; ++i)
        {
            open[i] = bars[static_cast<size_t>(i)].open;
            high[i] = bars[static_cast<size_t>(i)].high;
            low[i] = bars[static_cast<size_t>(i)].low;
            close[i] = bars[static_cast<size_t>(i)].close;
        }
    }
    void Candles(bool outlined, int barWidth = 3)
    {
        study.DrawCandles(&image.dc, image.valueAxis, &axis, open, high, low, close, kRising, kFalling,
                          barWidth, outlined, kFrame);
    }

    FakeRoot study{{}};
    CField open{"O"}, high{"H"}, low{"L"}, close{"C"};
    BarImage image;
    FixedTimeAxis axis;
};

// Bar 0 at x 10 rises 40 -> 60 (rows 60 -> 40), bar 1 at x 30 is a doji at
// 50, bar 2 at x 50 falls 60 -> 40; all span 20..80 (rows 80..20).
const std::vector<Ohlc> kThreeCandles = {{40, 80, 20, 60}, {50, 80, 20, 50}, {60, 80, 20, 40}};

TEST_F(BarDrawingTest, OutlinedCandlesFrameTheBodyAndDrawTheWickInTheOutlineColour)
{
    SetBars(kThreeCandles);
    Candles(true);
    // Wick from the high's row through the low's row.
    EXPECT_EQ(image.At(10, 20), kFrame);
    EXPECT_EQ(image.At(10, 80), kFrame);
    EXPECT_EQ(image.At(10, 19), kPaper);
    EXPECT_EQ(image.At(10, 81), kPaper);
    // Body: half width max(3, 2) each side of x, framed in the outline colour, filled in the
    // bar's colour over the wick.
    EXPECT_EQ(image.At(7, 50), kFrame);
    EXPECT_EQ(image.At(13, 50), kFrame);
    EXPECT_EQ(image.At(10, 40), kFrame);
    EXPECT_EQ(image.At(10, 60), kFrame);
    EXPECT_EQ(image.At(10, 50), kRising);
    EXPECT_EQ(image.At(6, 50), kPaper);
    EXPECT_EQ(image.At(14, 50), kPaper);
    EXPECT_EQ(image.At(50, 50), kFalling);
    // The doji is a line as wide as a body.
    EXPECT_EQ(image.At(27, 50), kFrame);
    EXPECT_EQ(image.At(33, 50), kFrame);
    EXPECT_EQ(image.At(26, 50), kPaper);
    EXPECT_EQ(image.At(34, 50), kPaper);
    EXPECT_EQ(image.At(28, 49), kPaper);
}

TEST_F(BarDrawingTest, WithoutOutlineTheWickTakesTheBodysColour)
{
    SetBars(kThreeCandles);
    Candles(false);
    EXPECT_EQ(image.At(10, 20), kRising);
    EXPECT_EQ(image.At(10, 80), kRising);
    EXPECT_EQ(image.At(7, 50), kRising); // the body's edge too
    EXPECT_EQ(image.At(50, 20), kFalling);
    EXPECT_EQ(image.At(50, 80), kFalling);
    EXPECT_EQ(image.At(53, 45), kFalling);
    // The doji's line and wick stay in the outline colour.
    EXPECT_EQ(image.At(27, 50), kFrame);
    EXPECT_EQ(image.At(30, 20), kFrame);
}

TEST_F(BarDrawingTest, BodyWithinOneRowIsStillDrawn)
{
    // Open and close differ but land on the same row.
    SetBars({{50, 80, 20, 50.2}, {50.2, 80, 20, 50}});
    axis.last = 1;
    Candles(false);
    EXPECT_EQ(image.At(7, 50), kRising);
    EXPECT_EQ(image.At(13, 50), kRising);
    EXPECT_EQ(image.At(27, 50), kFalling);
    image.Clear();
    Candles(true);
    EXPECT_EQ(image.At(7, 50), kFrame);
    EXPECT_EQ(image.At(33, 50), kFrame);
}

TEST_F(BarDrawingTest, WalksOnlyVisibleBarsThatHaveAllFourPrices)
{
    SetBars({{40, 80, 20, 60}, {NO_VALUE, 80, 20, 50}, {60, 80, 20, 40}});
    // The view reaches past both ends of the data.
    axis.first = -3;
    axis.last = 9;
    Candles(true);
    EXPECT_EQ(image.At(10, 50), kRising);
    EXPECT_FALSE(image.AnyPainted(24, 0, 36, 100)); // bar 1 lacks its open
    EXPECT_EQ(image.At(50, 50), kFalling);

    // Only bar 1..2 visible: bar 0 is not drawn.
    image.Clear();
    axis.first = 2;
    Candles(true);
    EXPECT_FALSE(image.AnyPainted(0, 0, 20, 100));
    EXPECT_EQ(image.At(50, 50), kFalling);
}

TEST_F(BarDrawingTest, OHLCBarHasTicksLeftForOpenAndRightForClose)
{
    SetBars({{40, 80, 20, 60}});
    study.DrawOHLCBars(&image.dc, image.valueAxis, &axis, open, high, low, close, kFrame, 3);
    // Bar 3 wide centred on x 10, rows 20..79.
    EXPECT_EQ(image.At(9, 20), kFrame);
    EXPECT_EQ(image.At(11, 79), kFrame);
    EXPECT_EQ(image.At(8, 30), kPaper);
    EXPECT_EQ(image.At(12, 30), kPaper);
    EXPECT_EQ(image.At(10, 80), kPaper);
    // Open tick: rows 59..61 (y - w/2, w high), columns 6..10.
    EXPECT_EQ(image.At(6, 59), kFrame);
    EXPECT_EQ(image.At(6, 61), kFrame);
    EXPECT_EQ(image.At(5, 60), kPaper);
    EXPECT_EQ(image.At(6, 62), kPaper);
    EXPECT_EQ(image.At(12, 60), kPaper);
    // Close tick: rows 39..41, columns 10..14.
    EXPECT_EQ(image.At(14, 40), kFrame);
    EXPECT_EQ(image.At(15, 40), kPaper);
    EXPECT_EQ(image.At(8, 40), kPaper);
}

TEST_F(BarDrawingTest, OHLCTicksStayWithinTheHighLowRows)
{
    struct Case
    {
        const char* what;
        Ohlc bar;
        int top, bottom; // rows the bar may paint, bottom exclusive
    };
    const Case cases[] = {
        {"open and close at the extremes", {80, 80, 20, 20}, 20, 80},
        {"bar shorter than the width", {60, 61, 58, 59}, 39, 42},
        {"flat bar", {50, 50, 50, 50}, 50, 51},
        {"open and close outside the bar", {95, 61, 58, 5}, 39, 42},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        image.Clear();
        SetBars({c.bar});
        study.DrawOHLCBars(&image.dc, image.valueAxis, &axis, open, high, low, close, kFrame, 5);
        EXPECT_TRUE(image.AnyPainted(0, c.top, 60, c.bottom));
        EXPECT_FALSE(image.AnyPainted(0, 0, 60, c.top));
        EXPECT_FALSE(image.AnyPainted(0, c.bottom, 60, 100));
    }
}

TEST_F(BarDrawingTest, ColouredBarsAtSpacingOne)
{
    // Rising, falling, unchanged (down colour) and a missing bar, one pixel apart.
    SetBars({{30, 40, 20, 35}, {70, 80, 60, 65}, {50, 55, 45, 50}, {NO_VALUE, 90, 85, 88}});
    axis.spacing = 1;
    axis.last = 3;
    study.DrawColorOHLCBars(&image.dc, image.valueAxis, &axis, open, high, low, close, kRising, kFalling, 1);
    EXPECT_EQ(image.At(10, 70), kRising);  // bar 0, rows 60..79
    EXPECT_EQ(image.At(11, 30), kFalling); // bar 1, rows 20..39
    EXPECT_EQ(image.At(12, 48), kFalling); // bar 2
    EXPECT_EQ(image.At(10, 25), kPaper);
    EXPECT_FALSE(image.AnyPainted(0, 5, 60, 16)); // bar 3 skipped
}

TEST_F(BarDrawingTest, CandlesAtSpacingOneKeepTheirMinimumBody)
{
    SetBars({{40, 80, 20, 60}, {60, 80, 20, 40}});
    axis.spacing = 1;
    axis.last = 1;
    Candles(false, 1);
    // Bar 1 (x 11) is drawn first, then bar 0 (x 10) over it: half width 2.
    EXPECT_EQ(image.At(8, 50), kRising);
    EXPECT_EQ(image.At(12, 50), kRising);
    EXPECT_EQ(image.At(13, 50), kFalling);
    EXPECT_EQ(image.At(14, 50), kPaper);
    EXPECT_EQ(image.At(7, 50), kPaper);
}

TEST_F(BarDrawingTest, AreaFillFollowsTheSeriesAndKeepsTheCallersClip)
{
    CField series("C");
    series.SetCount(3);
    series[0] = 50;
    series[1] = NO_VALUE;
    series[2] = 50;
    image.dc.IntersectClipRect(0, 0, 40, 100);
    CRect clipBefore;
    image.dc.GetClipBox(&clipBefore);

    study.DrawAreaFill(&image.dc, CRect(0, 0, 60, 100), image.valueAxis, &axis, series, kRising, kRising);
    CRect clipAfter;
    image.dc.GetClipBox(&clipAfter);
    EXPECT_EQ(clipAfter, clipBefore);
    image.dc.SelectClipRgn(nullptr);
    EXPECT_EQ(image.At(20, 70), kRising); // below the line, across the missing bar
    EXPECT_EQ(image.At(20, 40), kPaper);
    EXPECT_EQ(image.At(45, 70), kPaper); // outside the caller's clip
    EXPECT_EQ(image.At(5, 70), kPaper);  // left of the first point

    // Nothing present: nothing painted.
    image.Clear();
    CField empty("E");
    study.DrawAreaFill(&image.dc, CRect(0, 0, 60, 100), image.valueAxis, &axis, empty, kRising, kRising);
    EXPECT_FALSE(image.AnyPainted(0, 0, 60, 100));
}
} // namespace
