/*
 * Draws onto small in-memory bitmaps through the Gdiplus wrappers and checks the result by reading
 * single pixels back through the DC. The fixture supplies a white 40 by 40 sheet, so a test can
 * tell ink from paper by exact colour. Graphics objects are built on that same DC, and their
 * smoothing mode and transform persist between calls, so the order of steps within a test matters.
 * The last test works without the fixture, loading strings and images by resource id and painting
 * one image onto its own bitmap.
 */
#include "platform/paint/Graphics.h"
#include "platform/paint/Gdi.h"
#include "platform/paint/Image.h"
#include "platform/paint/Resources.h"
#include "platform/window/Application.h"

#include <gtest/gtest.h>

namespace graphics_tests
{
class GraphicsDc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before any drawing object is created. The bitmap must then be selected before the
        // fill, since the fill paints whatever the DC currently holds.
        EnsureGuiApplication();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 40, 40);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    }
    // Pixels that are neither the white paper nor fully black.
    int PartlyInked()
    {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const COLORREF c = dc.GetPixel(x, y);
                // The comparison adds 1 or 0, so any colour other than pure white or pure black
                // counts, not only greys.
                n += c != RGB(255, 255, 255) && c != RGB(0, 0, 0);
            }
        return n;
    }
    // Members are destroyed in reverse order, so the DC goes before the bitmap selected into it.
    CBitmap bitmap;
    CDC dc;
};

TEST_F(GraphicsDc, AntiAliasedLinesBlendTheirEdges)
{
    Gdiplus::Graphics graphics(&dc);
    Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0), 1.5f);
    EXPECT_EQ(graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone), Gdiplus::Ok);
    EXPECT_EQ(graphics.DrawLine(&pen, 2.0f, 3.0f, 37.0f, 30.0f), Gdiplus::Ok);
    // Without smoothing a pixel is either full pen colour or untouched, so no blended ones appear.
    EXPECT_EQ(PartlyInked(), 0);

    // Wipes the first line; otherwise the smoothed one would blend over pixels that are already
    // black.
    dc.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.DrawLine(&pen, 2.0f, 3.0f, 37.0f, 30.0f);
    EXPECT_GT(PartlyInked(), 20);
    EXPECT_EQ(graphics.DrawLine(nullptr, 0.0f, 0.0f, 1.0f, 1.0f), Gdiplus::InvalidParameter);
    const Gdiplus::PointF none[1];
    EXPECT_EQ(graphics.DrawClosedCurve(&pen, none, 1), Gdiplus::InvalidParameter);
}

TEST_F(GraphicsDc, HorizontalLineOnIntegerRowIsCrispAndTranslated)
{
    Gdiplus::Graphics graphics(&dc);
    Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0), 1.0f);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.TranslateTransform(0.0f, 10.0f);
    graphics.DrawLine(&pen, 5.0f, 5.0f, 30.0f, 5.0f);
    // Row 5 plus the translation of 10 lands on row 15, and the rows on both sides must stay
    // white.
    EXPECT_EQ(dc.GetPixel(15, 15), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(15, 14), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(15, 16), RGB(255, 255, 255));

    Gdiplus::SolidBrush halfRed(Gdiplus::Color(128, 255, 0, 0));
    // With the translation still in force, the rectangle at y 30 would start at row 40, just below
    // the bitmap.
    graphics.ResetTransform();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    graphics.FillRectangle(&halfRed, 0.0f, 30.0f, 10.0f, 10.0f);
    const COLORREF blended = dc.GetPixel(5, 35);
    EXPECT_EQ(GetRValue(blended), 255);
    // Alpha 128 over white leaves 255 * (255 - 128) / 255 = 127 of the green, while red is 255 in
    // both colours.
    EXPECT_NEAR(GetGValue(blended), 127, 2);
}

TEST_F(GraphicsDc, GradientsAndPathsFill)
{
    Gdiplus::Graphics graphics(&dc);
    Gdiplus::LinearGradientBrush gradient(Gdiplus::RectF(0, 0, 40, 10), Gdiplus::Color(255, 255, 0, 0),
                                          Gdiplus::Color(255, 0, 0, 255), 0.0f);
    graphics.FillRectangle(&gradient, 0.0f, 0.0f, 40.0f, 10.0f);
    EXPECT_GT(GetRValue(dc.GetPixel(1, 5)), 200);
    EXPECT_GT(GetBValue(dc.GetPixel(38, 5)), 200);

    Gdiplus::GraphicsPath disc;
    disc.AddEllipse(10.0f, 15.0f, 20.0f, 20.0f);
    Gdiplus::PathGradientBrush glow(&disc);
    glow.SetCenterColor(Gdiplus::Color(255, 0, 0, 0));
    Gdiplus::Color edge(255, 255, 255, 255);
    int count = 1;
    glow.SetSurroundColors(&edge, &count);
    EXPECT_EQ(graphics.FillPath(&glow, &disc), Gdiplus::Ok);
    // The ellipse spans 10 to 30 across and 15 to 35 down, so (20, 25) is its centre and takes the
    // dark centre colour.
    EXPECT_LT(GetRValue(dc.GetPixel(20, 25)), 40);
    EXPECT_EQ(dc.GetPixel(11, 16), RGB(255, 255, 255)); // outside the disc
}

TEST(Resources, EmbeddedPngAndStrings)
{
    EnsureGuiApplication();
    EXPECT_EQ(LoadString(57344), "Chart Workstation");
    EXPECT_EQ(LoadString(101), "Two\nlines");
    EXPECT_EQ(LoadString(4242), "");
    EXPECT_TRUE(FindResourceData(10, 9002));
    EXPECT_FALSE(FindResourceData("PNG", 4242));

    auto image = Gdiplus::Image::FromResource(9001);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 2u);
    EXPECT_EQ(image->GetHeight(), 2u);
    EXPECT_EQ(Gdiplus::Image::FromResource(4242), nullptr);
    const char junk[] = "not an image";
    EXPECT_EQ(Gdiplus::Image(junk, sizeof junk).GetLastStatus(), Gdiplus::UnknownImageFormat);

    CImage holder;
    ASSERT_TRUE(holder.LoadFromResource(9001));
    EXPECT_EQ(holder.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(holder.GetPixel(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(holder.GetAlpha(1, 1), 0);
    EXPECT_FALSE(CImage().LoadFromResource(4242));

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 8, 8);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 8, 8, RGB(255, 255, 255));
    EXPECT_TRUE(holder.Draw(&dc, 2, 2));
    // Drawn at (2, 2), the image's pixel (0, 1) lands here and its transparent pixel (1, 1) lands
    // on (3, 3).
    EXPECT_EQ(dc.GetPixel(2, 3), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(255, 255, 255)); // the transparent pixel lets the paper show

    Gdiplus::Graphics graphics(&dc);
    EXPECT_EQ(graphics.DrawImage(image.get(), Gdiplus::RectF(0, 0, 8, 8)), Gdiplus::Ok);
}
} // namespace graphics_tests
