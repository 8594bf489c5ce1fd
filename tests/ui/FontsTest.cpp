#include "UiTestSupport.h"

#include "core/util/PrivateFonts.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ui_tests
{
// The shared fonts, loaded for the screen; a test that loads them for
// another DPI puts them back.
class SharedFonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        fonts.Load();
    }
    void TearDown() override { fonts.Load(); }
    PrivateFonts& fonts = GetPrivateFonts();
};

TEST(FontHeights, FollowTheDpi)
{
    struct Case
    {
        double points;
        int dpi;
        int height;
    };
    const Case cases[] = {{10, 96, -13},
                          {9, 96, -12},
                          {10, 120, -17},
                          {9, 120, -15},
                          {8, 144, -16},
                          {7, 96, -9},
                          // Sizes from files or typed text: held to 10000 pixels, never cast out of range.
                          {1e300, 96, -10000},
                          {INFINITY, 96, -10000},
                          {-1e300, 96, 10000},
                          {NAN, 96, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PointsToLogicalHeight(c.points, c.dpi), c.height) << c.points << " pt at " << c.dpi;
}

TEST_F(SharedFonts, SymbolFontsAreRegisteredForTheProcess)
{
    EXPECT_NE(fonts.iconFontResource, nullptr);
    EXPECT_NE(fonts.toolFontResource, nullptr);
    const std::vector<std::string> families = GetScalableFontFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), "ZODuro"), families.end());
    EXPECT_NE(std::find(families.begin(), families.end(), "DIRuzov"), families.end());
}

TEST_F(SharedFonts, GlyphCellsGrowWithTheScale)
{
    fonts.LoadForDpi(144);
    EXPECT_DOUBLE_EQ(fonts.scale, 1.5);
    EXPECT_EQ(fonts.textHeights[0], -20);
    TEXTMETRIC tm;
    GetFontMetrics(&fonts.iconGlyphs16, &tm);
    EXPECT_EQ(fonts.iconCell16, CSize(tm.tmHeight + 6, tm.tmHeight + 6));
    GetFontMetrics(&fonts.toolGlyphs, &tm);
    EXPECT_EQ(fonts.toolTextHeight, tm.tmHeight);
    EXPECT_EQ(fonts.toolGlyphSize.cx, tm.tmHeight + 6);
    EXPECT_EQ(fonts.toolAscentSize.cy, tm.tmAscent + 6);
    EXPECT_EQ(fonts.toolArrowSize.cx, tm.tmAscent - tm.tmDescent + 6);
    EXPECT_NEAR(tm.tmHeight, 24, 1) << "the glyph fonts are 16 pixels times the scale";
}

TEST_F(SharedFonts, DialogUnitsUseTheUiFontsAverageCharacter)
{
    // The same measurement the conversion rests on, made here from what the
    // layer reports for a 10-point Arial.
    CFont arial;
    CreateFontForHeight(&arial, PointsToLogicalHeight(10), false, false, false);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&arial);
    const int cx = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").cx;
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const int width = (cx / 26 + 1) / 2;
    const int height = tm.tmHeight;
    ASSERT_EQ(fonts.averageCharWidth, width);
    ASSERT_EQ(fonts.averageCharHeight, height);
    EXPECT_EQ(fonts.listItemHeight, tm.tmHeight + 2);

    EXPECT_EQ(DlgUnits::XToPixels(0), 0);
    for (int du : {1, 3, 7, 100, 293})
    {
        EXPECT_EQ(DlgUnits::XToPixels(du), du * width / 4) << du;
        EXPECT_EQ(DlgUnits::YToPixels(du), du * height / 8) << du;
    }
    EXPECT_EQ(DlgUnits::ToPixels(CPoint(5, 9)), CPoint(5 * width / 4, 9 * height / 8));
    const CRect expected(2 * width / 4, 3 * height / 8, 12 * width / 4, 11 * height / 8);
    EXPECT_EQ(DlgUnits::RectToPixels(CRect(2, 3, 12, 11)), expected);
    EXPECT_EQ(CRect(DlgRect(2, 3, 10, 8)), expected);
    CRect moved = expected;
    moved.OffsetRect(4, -1);
    EXPECT_EQ(MakeDlgRect(2, 3, 10, 8, 4, -1), moved);
    EXPECT_EQ(MakeDlgRectForFont(&arial, 2, 3, 10, 8, 4, -1), moved);
}

// Every glyph code the program draws with each symbol font shows something.
class GlyphCoverage : public SharedFonts
{
protected:
    // Dark pixels of the character drawn black on white, 16 pixels high.
    int InkOf(CFont* font, unsigned char code)
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, 24, 24);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 24, 24, kWhite);
        dc.SelectObject(font);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(2, 2, GlyphText(static_cast<char>(code)));
        int ink = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                ink += GetRValue(dc.GetPixel(x, y)) < 128;
        return ink;
    }
};

// The rotation pictures sit at codes 0xE0 to 0xE9, which as UTF-8 bytes would
// be invalid text: each must come from the font as its own picture, not as the
// replacement character another font supplies.
TEST_F(GlyphCoverage, CodesFromE0OnDrawTheirOwnPictures)
{
    const auto picture = [&](const std::string& text)
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, 24, 24);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 24, 24, kWhite);
        dc.SelectObject(&fonts.toolGlyphs);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(2, 2, text);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                pixels.push_back(dc.GetPixel(x, y));
        return pixels;
    };
    const auto idle = picture(GlyphText(static_cast<char>(0xE0)));
    EXPECT_NE(idle, picture("\xEF\xBF\xBD")) << "not the replacement character";
    EXPECT_NE(idle, picture(GlyphText(static_cast<char>(0xE5)))) << "idle and running differ";
    // The idle picture is a ring about (8, 8) of the em, whose centre stays empty.
    EXPECT_EQ(idle[(2 + 8) * 24 + 2 + 8], kWhite);
    EXPECT_EQ(GlyphText('d'), "d");
    EXPECT_EQ(GlyphText(static_cast<char>(0xE9)), "\xC3\xA9");
}

TEST_F(GlyphCoverage, IconGlyphFontDrawsEveryToolBarAndLegendCode)
{
    // Tool-bar rows and drawing tools, legend buttons, option-chain row marks.
    const std::string codes = "AaBbCDOPHEFGIJMNKLQRST^_UVWXYZc[ed\\]hnxij";
    for (unsigned char code : codes)
        EXPECT_GT(InkOf(&fonts.iconGlyphs16, code), 3) << "code 0x" << std::hex << int(code);
}

TEST_F(GlyphCoverage, ToolsGlyphFontDrawsEveryButtonArrowAndMarkCode)
{
    std::string codes = "!\"#$%&()*+-<>AFGHIJKLMNOQR]^cdefhijklnsvxy";
    for (int code = 0xE0; code <= 0xE9; ++code)
        codes += static_cast<char>(code);
    for (unsigned char code : codes)
        EXPECT_GT(InkOf(&fonts.toolGlyphs, code), 3) << "code 0x" << std::hex << int(code);
}

TEST_F(GlyphCoverage, GlyphsComeFromTheProgramsOwnOutlines)
{
    // '*' is the stop button: a solid square, which no text font's asterisk is.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 24, 24);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 24, 24, kWhite);
    dc.SelectObject(&fonts.toolGlyphs);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(0, 0, "*");
    // The square covers x 3..13 and y 3..13 of the 16-pixel em.
    for (CPoint p : {CPoint(4, 4), CPoint(12, 4), CPoint(4, 12), CPoint(12, 12), CPoint(8, 8)})
        EXPECT_EQ(dc.GetPixel(p), RGB(0, 0, 0)) << p.x << "," << p.y;
    EXPECT_EQ(dc.GetPixel(1, 1), kWhite);
}
} // namespace ui_tests
