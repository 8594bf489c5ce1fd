/*
 * Fixes the drawing behaviour of the device context down to single pixels. Most tests draw into
 * the fixture's white 40x40 bitmap and read pixels back, so whatever is not white counts as ink;
 * Row shows a stretch of one line as text and InkBox gives the bounds of the ink. Pens, brushes,
 * clips and drawing modes stay selected until changed, so the steps inside a test depend on their
 * order, while each test starts from a new context and bitmap.
 */
#include "platform/paint/Gdi.h"
#include "platform/window/Application.h"

#include <gtest/gtest.h>

namespace gdi_tests
{
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A white 40x40 memory DC.
class MemoryDc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 40, 40));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 40, 40, kWhite);
    }
    // One character for each x from "from" up to but not including "to", so expected strings show
    // gaps and lengths directly.
    std::string Row(int y, int from, int to)
    {
        std::string s;
        for (int x = from; x < to; ++x)
            s += dc.GetPixel(x, y) == kWhite ? '.' : '#';
        return s;
    }
    // Declared before the context so that it is destroyed after it: the bitmap is still selected
    // there when the context goes.
    CBitmap bitmap;
    CDC dc;
};

TEST_F(MemoryDc, FillsCoverLeftTopButNotRightBottom)
{
    // Covers x and y from 5 to 5 + 10 - 1 = 14; 15 is the first pixel outside.
    dc.FillSolidRect(5, 5, 10, 10, kRed);
    EXPECT_EQ(dc.GetPixel(5, 5), kRed);
    EXPECT_EQ(dc.GetPixel(14, 14), kRed);
    EXPECT_EQ(dc.GetPixel(15, 15), kWhite);
    EXPECT_EQ(dc.GetPixel(15, 10), kWhite);
    EXPECT_EQ(dc.GetBkColor(), kRed); // it leaves its colour as the background colour

    CBrush blue(kBlue);
    const CRect flipped(30, 30, 20, 20);
    dc.FillRect(&flipped, &blue); // a flipped rectangle is empty
    EXPECT_EQ(dc.GetPixel(25, 25), kWhite);
    // The frame is one pixel wide and lies inside the rectangle: columns and rows 20 and 29 are
    // inked, the middle and 30 are not.
    const CRect frame(20, 20, 30, 30);
    dc.FrameRect(&frame, &blue);
    EXPECT_EQ(dc.GetPixel(20, 20), kBlue);
    EXPECT_EQ(dc.GetPixel(29, 29), kBlue);
    EXPECT_EQ(dc.GetPixel(25, 25), kWhite);
    EXPECT_EQ(dc.GetPixel(30, 30), kWhite);
}

TEST_F(MemoryDc, LinesLeaveOutTheirEndPixelAndKeepThePosition)
{
    dc.MoveTo(2, 3);
    dc.LineTo(10, 3);
    // Eight pixels, x = 2 to 9; x = 10 is the end point and stays white.
    EXPECT_EQ(Row(3, 0, 12), "..########..");
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(10, 3));
    // Goes on from (10, 3), the pixel the first line left out, and inks it now as its own start;
    // this line in turn stops before y = 8.
    dc.LineTo(10, 8);
    EXPECT_EQ(dc.GetPixel(10, 3), kBlack);
    EXPECT_EQ(dc.GetPixel(10, 7), kBlack);
    EXPECT_EQ(dc.GetPixel(10, 8), kWhite);

    const CPoint zigzag[] = {{2, 20}, {6, 20}, {6, 24}};
    dc.Polyline(zigzag, 3);
    // The corner (6, 20) is the end of the first segment but the start of the second, so it is
    // inked: five pixels, x = 2 to 6. Only the end of the whole polyline, (6, 24), stays white.
    EXPECT_EQ(Row(20, 0, 8), "..#####.");
    EXPECT_EQ(dc.GetPixel(6, 23), kBlack);
    EXPECT_EQ(dc.GetPixel(6, 24), kWhite);
}

TEST_F(MemoryDc, RectangleOutlineStaysInsideAndFillsWithTheBrush)
{
    CBrush red(kRed);
    dc.SelectObject(&red);
    // Outline included, the shape takes x = 5 to 14 and y = 5 to 11.
    dc.Rectangle(5, 5, 15, 12);
    EXPECT_EQ(dc.GetPixel(5, 5), kBlack);
    EXPECT_EQ(dc.GetPixel(14, 11), kBlack);
    EXPECT_EQ(dc.GetPixel(15, 11), kWhite);
    EXPECT_EQ(dc.GetPixel(14, 12), kWhite);
    EXPECT_EQ(dc.GetPixel(10, 8), kRed);

    // With no brush only the outline is drawn, and the ground inside shows through.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(20, 20, 30, 30);
    EXPECT_EQ(dc.GetPixel(25, 25), kWhite);

    const CPoint triangle[] = {{20, 2}, {30, 2}, {25, 12}};
    dc.SelectObject(&red);
    dc.Polygon(triangle, 3);
    EXPECT_EQ(dc.GetPixel(25, 5), kRed);
    EXPECT_EQ(dc.GetPixel(25, 2), kBlack);
    EXPECT_EQ(dc.GetPixel(30, 2), kBlack); // closed: the last edge returns to the start
}

// Bounding box of the pixels that are not white, empty when none.
CRect InkBox(CDC& dc, int size)
{
    // Begins inside out, so the first inked pixel sets all four sides. Without ink it stays (size,
    // size, 0, 0), which the tests expect as the value for nothing drawn.
    CRect box(size, size, 0, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (dc.GetPixel(x, y) != kWhite)
                box.SetRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                            std::max(box.bottom, y + 1));
    return box;
}

// Ellipse, RoundRect and Rectangle ink the same box: left and top included,
// right and bottom excluded; with a null pen one pixel less each way.
TEST_F(MemoryDc, EllipseAndRoundRectInkTheBoxOfRectangle)
{
    CBrush red(kRed);
    dc.SelectObject(&red);
    enum Shape
    {
        kRectangle,
        kEllipse,
        kRoundRect
    };
    for (const bool nullPen : {false, true})
        for (const Shape shape : {kRectangle, kEllipse, kRoundRect})
            for (int size = 2; size <= 13; ++size)
            {
                SCOPED_TRACE(std::to_string(shape) + (nullPen ? " null pen " : " pen ") +
                             std::to_string(size));
                // The context is reused for all shapes and sizes, so the ink of the previous round
                // has to go before the box is measured.
                dc.FillSolidRect(0, 0, 40, 40, kWhite);
                dc.SelectStockObject(nullPen ? NULL_PEN : BLACK_PEN);
                // Twice as high as wide, so mixed-up axes would show: size 2 gives (3, 4, 5, 8).
                const CRect r(3, 4, 3 + size, 4 + 2 * size);
                if (shape == kRectangle)
                    dc.Rectangle(&r);
                else if (shape == kEllipse)
                    dc.Ellipse(&r);
                else
                    dc.RoundRect(&r, CPoint(5, 5));
                const int less = nullPen ? 1 : 0;
                // For size 2 a null pen leaves (3, 4, 4, 7), one column and one row less.
                const CRect expected(r.left, r.top, r.right - less, r.bottom - less);
                EXPECT_EQ(InkBox(dc, 40), expected.IsRectEmpty() ? CRect(40, 40, 0, 0) : expected);
            }
}

// Under an XOR mode every pixel of a filled shape is inked once: the outline by
// the pen, the inside by the brush, never both.
TEST_F(MemoryDc, FilledShapesInkEachPixelOnceUnderXor)
{
    CPen red(PS_SOLID, 1, kRed);
    CBrush blue(kBlue);
    dc.SelectObject(&red);
    dc.SelectObject(&blue);
    for (const bool ellipse : {false, true})
    {
        SCOPED_TRACE(ellipse ? "ellipse" : "rectangle");
        // On black, XOR leaves a colour as it is, so a pixel inked once reads plain red or blue.
        dc.FillSolidRect(0, 0, 40, 40, kBlack);
        dc.SetROP2(R2_XORPEN);
        if (ellipse)
            dc.Ellipse(5, 5, 25, 19);
        else
            dc.Rectangle(5, 5, 25, 19);
        dc.SetROP2(R2_COPYPEN);
        int outline = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const COLORREF c = dc.GetPixel(x, y);
                // A pixel inked by both pen and brush would be red XOR blue, magenta, and fail
                // here. One inked twice by the pen would fall back to black and be missing from
                // the outline count.
                EXPECT_TRUE(c == kBlack || c == kRed || c == kBlue) << x << "," << y;
                outline += c == kRed ? 1 : 0;
            }
        // The rectangle's outline has 2 * 20 + 2 * 12 = 64 pixels; the ellipse's is shorter, hence
        // the loose limit.
        EXPECT_GT(outline, 40);
        if (!ellipse)
        {
            EXPECT_EQ(dc.GetPixel(5, 5), kRed);
            EXPECT_EQ(dc.GetPixel(24, 18), kRed);
            EXPECT_EQ(dc.GetPixel(6, 6), kBlue);
        }
    }
}

TEST_F(MemoryDc, CosmeticDashesUseGdiLengthsAndOpaqueGaps)
{
    CPen dash(PS_DASH, 1, kBlack);
    dc.SelectObject(&dash);
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(0, 1);
    dc.LineTo(40, 1);
    // A dash is 18 pixels and its gap 6, counted from the start of the line: 18 + 6 + 6 of the
    // next dash make the 30 compared.
    EXPECT_EQ(Row(1, 0, 30), std::string(18, '#') + std::string(6, '.') + std::string(6, '#'));

    CPen dot(PS_DOT, 1, kBlack);
    dc.SelectObject(&dot);
    // In opaque mode the gaps are painted in the background colour. Dots and gaps are 3 pixels
    // each, so x = 3 is a red gap and x = 6 starts the next dot.
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kRed);
    dc.MoveTo(0, 5);
    dc.LineTo(12, 5);
    EXPECT_EQ(dc.GetPixel(0, 5), kBlack);
    EXPECT_EQ(dc.GetPixel(3, 5), kRed);
    EXPECT_EQ(dc.GetPixel(6, 5), kBlack);

    CPen none(PS_NULL, 1, kBlack);
    dc.SelectObject(&none);
    dc.MoveTo(0, 9);
    dc.LineTo(12, 9);
    EXPECT_EQ(Row(9, 0, 12), "............");
}

TEST_F(MemoryDc, XorDrawingTwiceRestores)
{
    dc.FillSolidRect(10, 10, 10, 10, kRed);
    const CRect box(5, 5, 25, 25);
    dc.DrawFocusRect(&box);
    EXPECT_NE(dc.GetPixel(5, 5), kWhite);
    dc.DrawFocusRect(&box);
    EXPECT_EQ(dc.GetPixel(5, 5), kWhite);

    dc.SetROP2(R2_NOTXORPEN);
    // Keeps the brush out of it, so that only the outline is combined with the ground.
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(&box);
    EXPECT_EQ(dc.GetPixel(5, 5), kBlack); // NOT(black XOR white)
    // Now NOT(black XOR black) gives white, the ground as it was.
    dc.Rectangle(&box);
    EXPECT_EQ(dc.GetPixel(5, 5), kWhite);
    dc.SetROP2(R2_COPYPEN);

    // The pixel (12, 12) is in the red square from above: inverted it becomes cyan, and the
    // DSTINVERT over the same 20x20 area turns it back to red.
    dc.InvertRect(&box);
    EXPECT_EQ(dc.GetPixel(12, 12), RGB(0, 255, 255));
    dc.PatBlt(5, 5, 20, 20, DSTINVERT);
    EXPECT_EQ(dc.GetPixel(12, 12), kRed);
    dc.PatBlt(0, 0, 2, 2, BLACKNESS);
    EXPECT_EQ(dc.GetPixel(1, 1), kBlack);
}

TEST_F(MemoryDc, SaveDcRestoresObjectsColoursAndClip)
{
    CPen red(PS_SOLID, 1, kRed);
    CPen* original = dc.GetCurrentPen();
    // The number returned names this saved state. Everything changed afterwards, from the pen to
    // the clip, has to come back with a single RestoreDC.
    const int saved = dc.SaveDC();
    EXPECT_EQ(dc.SelectObject(&red), original);
    dc.SetTextColor(kBlue);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_RIGHT);
    dc.MoveTo(7, 7);
    dc.IntersectClipRect(0, 0, 5, 5);
    EXPECT_TRUE(dc.RestoreDC(saved));
    EXPECT_EQ(dc.GetCurrentPen(), original);
    EXPECT_EQ(dc.GetTextColor(), kBlack);
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetTextAlign(), TA_LEFT | TA_TOP);
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(0, 0));
    CRect clip;
    dc.GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(0, 0, 40, 40));
    EXPECT_FALSE(dc.RestoreDC(saved)); // already popped

    dc.SaveDC();
    dc.SaveDC();
    dc.SetTextColor(kRed);
    // -1 restores the latest saved state and removes it: two saves allow two restores, and the
    // third finds nothing.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST_F(MemoryDc, ClipRegionsLimitFills)
{
    CRgn left;
    left.CreateRectRgn(0, 0, 20, 40);
    dc.SelectClipRgn(&left);
    // The clip is now the left 20 columns without their top-left 5x5 corner, and the fill over the
    // whole bitmap may reach only that.
    dc.ExcludeClipRect(0, 0, 5, 5);
    dc.FillSolidRect(0, 0, 40, 40, kRed);
    EXPECT_EQ(dc.GetPixel(19, 10), kRed);
    // The clip is removed before the white pixels are read, because GetPixel answers CLR_INVALID
    // outside the clip.
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(dc.GetPixel(20, 10), kWhite);
    EXPECT_EQ(dc.GetPixel(2, 2), kWhite);

    // Regions in device coordinates: a moved viewport does not move the clip.
    dc.SetViewportOrg(10, 10);
    CRgn corner;
    corner.CreateRectRgn(0, 0, 10, 10);
    dc.SelectClipRgn(&corner);
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    // The region covers device pixels 0 to 10, and logical coordinates are device minus the origin
    // of 10, hence -10 to 0.
    EXPECT_EQ(box, CRect(-10, -10, 0, 0));
}

TEST(GdiRegions, CombineHitTestAndBounds)
{
    CRgn a, b, both;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRoundRectRgn(5, 5, 25, 25, 11, 11);
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(both.PtInRegion(2, 2));
    EXPECT_TRUE(both.PtInRegion(20, 15));
    EXPECT_FALSE(both.PtInRegion(5, 24)); // rounded corner cut away
    // The point (10, 10) is just outside the first square, so the union may contain it only if the
    // rounded region does.
    EXPECT_FALSE(both.PtInRegion(10, 10) && !b.PtInRegion(10, 10));
    CRect box;
    both.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 25, 25));

    CRgn overlap, rest;
    EXPECT_EQ(overlap.CombineRgn(&a, &b, RGN_AND), COMPLEXREGION); // with a rounded corner
    // What is left of the square after its lower right part is taken out is no longer a rectangle.
    EXPECT_EQ(rest.CombineRgn(&a, &overlap, RGN_DIFF), COMPLEXREGION);
    const CRect inside(1, 1, 3, 3), outside(30, 30, 35, 35);
    EXPECT_TRUE(rest.RectInRegion(&inside));
    EXPECT_FALSE(rest.RectInRegion(&outside));
    CRgn none;
    EXPECT_EQ(none.CombineRgn(&a, nullptr, RGN_OR), RGN_ERROR);
}

// A gradient far larger than the bitmap (a study's band on a zoomed scale) is drawn where it shows,
// in the colour of its place along the whole gradient.
TEST_F(MemoryDc, GradientFarLargerThanTheBitmap)
{
    struct Case
    {
        LONG top;
        LONG bottom;
    };
    // The second gradient spans 4,000,000,000 rows, more than a signed 32-bit integer holds.
    for (const Case& c : {Case{-50'000'000, 50'000'000}, Case{-2'000'000'000, 2'000'000'000}})
    {
        dc.FillSolidRect(0, 0, 40, 40, kWhite);
        TRIVERTEX ends[2] = {};
        ends[0].x = 0, ends[0].y = c.top, ends[0].Red = 0xFF00;
        ends[1].x = 40, ends[1].y = c.bottom, ends[1].Blue = 0xFF00;
        GRADIENT_RECT mesh{0, 1};
        EXPECT_TRUE(dc.GradientFill(ends, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
        // Zero lies halfway between top and bottom, and 20 rows are nothing against the span, so
        // red has fallen and blue risen to half of 255. The colours of the vertices are 16 bits
        // wide: 0xFF00 is a full channel.
        const COLORREF middle = dc.GetPixel(20, 20);
        EXPECT_NEAR(GetRValue(middle), 127, 2) << c.top;
        EXPECT_NEAR(GetBValue(middle), 127, 2) << c.top;
    }
}

TEST_F(MemoryDc, GradientEndsAndAlphaBlend)
{
    TRIVERTEX ends[2];
    ends[0].x = 0, ends[0].y = 0, ends[0].Red = 0xFF00;
    ends[1].x = 32, ends[1].y = 4, ends[1].Blue = 0xFF00;
    // The mesh names its two corners by their index in the vertex array.
    GRADIENT_RECT mesh{0, 1};
    EXPECT_TRUE(dc.GradientFill(ends, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(dc.GetPixel(0, 2), kRed);
    EXPECT_EQ(dc.GetPixel(31, 2), kBlue);
    EXPECT_EQ(dc.GetPixel(32, 2), kWhite);
    const COLORREF middle = dc.GetPixel(16, 2);
    // The 32 columns make 31 steps from full red to none, so at x = 16 red is 255 * 15 / 31, about
    // 123.
    EXPECT_NEAR(GetRValue(middle), 123, 4);

    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap black;
    black.CreateCompatibleBitmap(&dc, 8, 8);
    source.SelectObject(&black);
    // One alpha for the whole source, with no alpha per pixel: black at 127 over white leaves 255
    // - 127 = 128. The test counts on a new bitmap being black.
    BLENDFUNCTION half{AC_SRC_OVER, 0, 127, 0};
    EXPECT_TRUE(dc.AlphaBlend(10, 10, 8, 8, &source, 0, 0, 8, 8, half));
    EXPECT_EQ(dc.GetPixel(12, 12), RGB(128, 128, 128));

    // Per-pixel premultiplied alpha: a transparent pixel leaves the target alone.
    CBitmap argb;
    void* bits = nullptr;
    ASSERT_TRUE(argb.CreateBitmap32(2, 1, &bits));
    auto* pixels = static_cast<std::uint32_t*>(bits);
    pixels[0] = 0x80800000u; // red at half alpha, premultiplied
    pixels[1] = 0x00000000u;
    source.SelectObject(&argb);
    BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    dc.AlphaBlend(20, 20, 2, 1, &source, 0, 0, 2, 1, perPixel);
    // Premultiplied colour is added as it is: red 128 + 255 * (255 - 128) / 255 = 255, while green
    // and blue keep only the ground's 127.
    EXPECT_EQ(dc.GetPixel(20, 20), RGB(255, 127, 127));
    EXPECT_EQ(dc.GetPixel(21, 20), kWhite);
}

// A gradient far taller than the device (a band reaching a far-off value's row) keeps its colours
// where it crosses the device: its steps are counted past what an int multiplies.
TEST_F(MemoryDc, AGradientFarTallerThanTheDeviceKeepsItsColours)
{
    TRIVERTEX ends[2];
    ends[0].x = 0, ends[0].y = -60000, ends[0].Red = 0xFF00;
    ends[1].x = 8, ends[1].y = 60000, ends[1].Blue = 0xFF00;
    GRADIENT_RECT mesh{0, 1};
    EXPECT_TRUE(dc.GradientFill(ends, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
    // Row 2 is 60002 of 120000 rows down, practically the middle, so both colours stand at half.
    const COLORREF middle = dc.GetPixel(4, 2);
    EXPECT_NEAR(GetRValue(middle), 127, 2);
    EXPECT_NEAR(GetBValue(middle), 127, 2);
}

// A clip path far taller than the device clips as the part of it over the device does.
TEST_F(MemoryDc, AClipPathFarTallerThanTheDeviceClipsWhereItCrossesIt)
{
    dc.BeginPath();
    // A band between two lines crossing, one end far above and one far below.
    const CPoint band[] = {{6, -40000}, {2, 30000}, {2, -20000}, {6, 50000}};
    // At row 10 the sides of the band cross at about x = 2, 3.1, 3.7 and 6. Column 4 is therefore
    // inside, and column 10 lies to the right of it all.
    dc.Polygon(band, 4);
    dc.EndPath();
    ASSERT_TRUE(dc.SelectClipPath(RGN_AND));
    dc.FillSolidRect(0, 0, 20, 20, kRed);
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(dc.GetPixel(4, 10), kRed);
    EXPECT_EQ(dc.GetPixel(10, 10), kWhite);
}

TEST_F(MemoryDc, BlitsCopyAndInvert)
{
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap red;
    red.CreateCompatibleBitmap(&dc, 4, 4);
    source.SelectObject(&red);
    source.FillSolidRect(0, 0, 4, 4, kRed);
    EXPECT_TRUE(dc.BitBlt(2, 2, 4, 4, &source, 0, 0, SRCCOPY));
    EXPECT_EQ(dc.GetPixel(5, 5), kRed);
    EXPECT_EQ(dc.GetPixel(6, 6), kWhite);
    // Red XOR the red copied just before gives black.
    dc.BitBlt(2, 2, 4, 4, &source, 0, 0, SRCINVERT);
    EXPECT_EQ(dc.GetPixel(3, 3), kBlack);
    EXPECT_TRUE(dc.StretchBlt(10, 10, 8, 8, &source, 0, 0, 4, 4, SRCCOPY));
    // Each source pixel becomes 2x2, so the copy covers 10 to 17.
    EXPECT_EQ(dc.GetPixel(17, 17), kRed);
    EXPECT_EQ(dc.GetPixel(18, 18), kWhite);
}

// Copies within one bitmap (scrolling) come out as if the source were read
// first, in every direction, with one clip rectangle or several; what lies
// outside the source bitmap arrives black.
TEST_F(MemoryDc, CopiesWithinOneBitmapReadTheSourceFirst)
{
    struct Case
    {
        // Offsets of both signs on both axes: the source and target overlap, and a copy in the
        // wrong order would read pixels it had already overwritten.
        int dx, dy;
        bool splitClip;
    } const cases[] = {{0, 3, false}, {0, -3, false},  {3, 0, false}, {-3, 0, false},
                       {2, 2, false}, {-2, -2, false}, {0, 3, true},  {-3, 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + (c.splitClip ? " split" : ""));
        dc.SelectClipRgn(nullptr);
        // Each pixel carries its own coordinates in red and green, so any misplaced one is
        // noticed; 39 * 6 = 234 still fits a channel.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                dc.SetPixel(x, y, RGB(x * 6, y * 6, 77));
        if (c.splitClip)
        {
            CRgn left, right;
            left.CreateRectRgn(0, 0, 20, 40);
            // Leaves column 20 out, so the clip consists of two rectangles and the copy has to
            // respect both.
            right.CreateRectRgn(21, 0, 40, 40);
            left.CombineRgn(&left, &right, RGN_OR);
            dc.SelectClipRgn(&left);
        }
        ASSERT_TRUE(dc.BitBlt(10 + c.dx, 10 + c.dy, 20, 20, &dc, 10, 10, SRCCOPY));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
            {
                const int tx = 10 + c.dx + x;
                if (c.splitClip && tx == 20)
                    continue; // outside the clip
                ASSERT_EQ(dc.GetPixel(tx, 10 + c.dy + y), RGB((10 + x) * 6, (10 + y) * 6, 77))
                    << x << "," << y;
            }
    }
    dc.SelectClipRgn(nullptr);
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap small;
    small.CreateCompatibleBitmap(&dc, 4, 4);
    source.SelectObject(&small);
    source.FillSolidRect(0, 0, 4, 4, kRed);
    dc.FillSolidRect(0, 0, 40, 40, kWhite);
    // Starts at source column 2 of 4, so only two of the eight columns have source pixels; the
    // other six come from beyond its edge.
    dc.BitBlt(0, 0, 8, 2, &source, 2, 0, SRCCOPY);
    EXPECT_EQ(Row(0, 0, 8), "########");
    EXPECT_EQ(dc.GetPixel(1, 0), kRed);
    EXPECT_EQ(dc.GetPixel(2, 0), kBlack); // past the source's right edge
}

// Solid horizontal and vertical lines run in either direction and leave out
// their end pixel, under copy and XOR alike.
TEST_F(MemoryDc, StraightLinesEitherWayLeaveOutTheEndPixel)
{
    struct Case
    {
        CPoint from, to;
        // Right and bottom are exclusive. A line drawn backwards from 15 to 5 inks 6 to 15, giving
        // a box from 6 to 16; a line without length inks nothing and leaves the inside-out box.
        CRect inked;
    } const cases[] = {
        {{5, 5}, {15, 5}, {5, 5, 15, 6}}, {{15, 5}, {5, 5}, {6, 5, 16, 6}}, {{5, 5}, {5, 15}, {5, 5, 6, 15}},
        {{5, 15}, {5, 5}, {5, 6, 6, 16}}, {{5, 5}, {5, 5}, {40, 40, 0, 0}},
    };
    for (const int rop : {R2_COPYPEN, R2_XORPEN})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(rop) + ": " + std::to_string(c.from.x) + "," +
                         std::to_string(c.from.y));
            // XOR with a white pen needs a black ground to give white ink; the inversion below
            // turns that into black on white, so one scan serves both modes.
            dc.FillSolidRect(0, 0, 40, 40, rop == R2_XORPEN ? kBlack : kWhite);
            CPen pen(PS_SOLID, 1, rop == R2_XORPEN ? kWhite : kBlack);
            CPen* old = dc.SelectObject(&pen);
            dc.SetROP2(rop);
            dc.MoveTo(c.from);
            dc.LineTo(c.to);
            dc.SetROP2(R2_COPYPEN);
            if (rop == R2_XORPEN)
                dc.BitBlt(0, 0, 40, 40, &dc, 0, 0, DSTINVERT); // ink shows as black on white
            CRect box(40, 40, 0, 0);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    if (dc.GetPixel(x, y) != kWhite)
                        box.SetRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                    std::max(box.bottom, y + 1));
            EXPECT_EQ(box, c.inked);
            // The pen lives for one round only, so the previous one is selected again before it is
            // destroyed.
            dc.SelectObject(old);
        }
}

TEST_F(MemoryDc, EdgesUseTheThemedSystemColours)
{
    const int index = COLOR_3DHILIGHT;
    const COLORREF themed = RGB(1, 2, 3);
    SetSysColors(1, &index, &themed);
    EXPECT_EQ(GetSysColor(COLOR_3DHILIGHT), themed);
    LOGBRUSH lb;
    // The system brush must follow the changed colour too, not keep the one it had before.
    GetSysColorBrush(COLOR_3DHILIGHT)->GetLogBrush(&lb);
    EXPECT_EQ(lb.lbColor, themed);

    CRect box(0, 0, 10, 10);
    dc.DrawEdge(&box, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // BF_ADJUST shrinks the rectangle by the edge just drawn, two pixels on each side.
    EXPECT_EQ(box, CRect(2, 2, 8, 8));
    EXPECT_EQ(dc.GetPixel(1, 1), themed); // inner raised edge: highlight top-left
    EXPECT_EQ(dc.GetPixel(9, 9), GetSysColor(COLOR_3DDKSHADOW));

    // Switching to the system's colours only hides the themed ones, as the switch back shows;
    // ResetSysColors discards them.
    UseSystemColors();
    EXPECT_NE(GetSysColor(COLOR_3DHILIGHT), themed);
    UseSchemeColors();
    EXPECT_EQ(GetSysColor(COLOR_3DHILIGHT), themed);
    ResetSysColors();
    EXPECT_NE(GetSysColor(COLOR_3DHILIGHT), themed);

    CRect check(20, 20, 33, 33);
    EXPECT_TRUE(dc.DrawFrameControl(&check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    // Counts the check mark's pixels in the inner 9x9 of the 13x13 box, without fixing the exact
    // shape of the mark.
    int marked = 0;
    for (int y = 22; y < 31; ++y)
        for (int x = 22; x < 31; ++x)
            marked += dc.GetPixel(x, y) == GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_GT(marked, 10);
    EXPECT_EQ(dc.GetPixel(22, 22), GetSysColor(COLOR_WINDOW));
    CRect arrow(0, 20, 16, 36);
    EXPECT_TRUE(dc.DrawFrameControl(&arrow, DFC_SCROLL, DFCS_SCROLLDOWN));
    // The middle of the 16x16 button, which the arrow has to cover.
    EXPECT_EQ(dc.GetPixel(8, 28), GetSysColor(COLOR_BTNTEXT));
}

TEST_F(MemoryDc, PathClipLimitsAGradient)
{
    dc.BeginPath();
    dc.Rectangle(10, 10, 20, 20);
    dc.EndPath();
    EXPECT_EQ(dc.GetPixel(10, 10), kWhite); // recorded, not painted
    // The recorded path becomes the whole clip, so the fill that follows shows only inside the
    // rectangle.
    EXPECT_TRUE(dc.SelectClipPath(RGN_COPY));
    dc.FillSolidRect(0, 0, 40, 40, kRed);
    EXPECT_EQ(dc.GetPixel(25, 25), CLR_INVALID); // outside the clip
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(dc.GetPixel(15, 15), kRed);
    EXPECT_EQ(dc.GetPixel(25, 25), kWhite);
}
} // namespace gdi_tests
