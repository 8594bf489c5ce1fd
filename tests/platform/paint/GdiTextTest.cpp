#include "platform/paint/Gdi.h"
#include "platform/paint/Graphics.h"
#include "platform/window/Application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace gdi_text_tests
{
constexpr COLORREF kPaper = RGB(255, 255, 255);

class TextDc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 200, 100);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 200, 100, kPaper);
        font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
    }
    // Bounding box of the inked pixels, empty when none.
    CRect Ink()
    {
        CRect box(200, 100, 0, 0);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (dc.GetPixel(x, y) != kPaper)
                    box.SetRect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                std::max(box.bottom, y + 1));
        return box;
    }
    void Clear() { dc.FillSolidRect(0, 0, 200, 100, kPaper); }
    CBitmap bitmap;
    CDC dc;
    CFont font;
};

TEST_F(TextDc, ArialMeasuresAsLiberationSans)
{
    TEXTMETRIC arial;
    ASSERT_TRUE(dc.GetTextMetrics(&arial));
    const CSize extent = dc.GetTextExtent("Hello, world");
    CFont liberation;
    liberation.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Liberation Sans");
    dc.SelectObject(&liberation);
    TEXTMETRIC real;
    dc.GetTextMetrics(&real);
    EXPECT_EQ(arial.tmHeight, real.tmHeight);
    EXPECT_EQ(arial.tmAscent, real.tmAscent);
    EXPECT_EQ(extent, dc.GetTextExtent("Hello, world"));
    // The stand-in's own table records a wider average than the face asked for.
    EXPECT_GT(real.tmAveCharWidth, arial.tmAveCharWidth);
    // Character height 16 px: the cell is about 18-19 px, as for the metric-compatible face.
    EXPECT_GE(arial.tmHeight, 18);
    EXPECT_LE(arial.tmHeight, 19);
    EXPECT_EQ(arial.tmHeight, arial.tmAscent + arial.tmDescent);
    EXPECT_EQ(arial.tmInternalLeading, arial.tmHeight - 16);
}

// tmAveCharWidth is the figure of the face the program asked for, scaled from
// its OS/2 table (Arial 904, Arial Bold 983, Times New Roman 821, Courier New
// 1229, Arial Narrow 742 per 2048 em) and rounded, as Win32 reports it.
TEST_F(TextDc, AverageCharWidthIsThatOfTheFaceAskedFor)
{
    struct Case
    {
        const char* face;
        int height;
        int weight;
        int expected;
    } const cases[] = {
        {"Arial", -13, FW_NORMAL, 6},
        {"Arial", -16, FW_NORMAL, 7},
        {"Arial", -11, FW_NORMAL, 5},
        {"Arial", -27, FW_NORMAL, 12},
        {"Arial", -16, FW_BOLD, 8},
        {"Times New Roman", -16, FW_NORMAL, 6},
        {"Courier New", -13, FW_NORMAL, 8},
        {"Arial Narrow", -13, FW_NORMAL, 5},
        {"Liberation Sans", -16, FW_NORMAL, 9}, // a face of its own keeps its own table's figure
    };
    for (const Case& c : cases)
    {
        CFont font;
        font.CreateFont(c.height, 0, 0, 0, c.weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, c.face);
        dc.SelectObject(&font);
        TEXTMETRIC tm;
        ASSERT_TRUE(dc.GetTextMetrics(&tm));
        EXPECT_EQ(tm.tmAveCharWidth, c.expected) << c.face << " " << c.height << " " << c.weight;
    }
    // A width asked for is measured against that average: 14 is twice Arial's 7.
    CFont wide;
    wide.CreateFont(-16, 14, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    dc.SelectObject(&wide);
    const int wideExtent = dc.GetTextExtent("MMMM").cx;
    CFont normal;
    normal.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    dc.SelectObject(&normal);
    EXPECT_NEAR(wideExtent, 2 * dc.GetTextExtent("MMMM").cx, 4);
}

TEST_F(TextDc, DrawTextAlignsAndMeasures)
{
    CRect calc(10, 10, 10, 10);
    const int height = dc.DrawText("Wide text", &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.Width(), dc.GetTextExtent("Wide text").cx);
    EXPECT_EQ(height, calc.Height());
    EXPECT_EQ(Ink(), CRect(200, 100, 0, 0)); // measuring draws nothing

    struct Case
    {
        UINT format;
        int expectedCentreX;
    };
    const Case cases[] = {
        {DT_LEFT, 10 + calc.Width() / 2}, {DT_CENTER, 100}, {DT_RIGHT, 190 - calc.Width() / 2}};
    for (const Case& c : cases)
    {
        Clear();
        CRect box(10, 0, 190, 100);
        dc.DrawText("Wide text", &box, c.format | DT_SINGLELINE | DT_VCENTER);
        const CRect ink = Ink();
        EXPECT_NEAR(ink.CenterPoint().x, c.expectedCentreX, 3) << c.format;
        EXPECT_NEAR(ink.CenterPoint().y, 50, 4) << c.format;
    }

    CRect wrapped(0, 0, 60, 0);
    dc.DrawText("one two three four", &wrapped, DT_WORDBREAK | DT_CALCRECT);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    EXPECT_GT(wrapped.Height(), tm.tmHeight); // more than one line
    EXPECT_LE(wrapped.Width(), 60);

    CRect prefix(0, 0, 0, 0);
    dc.DrawText("A&&B", &prefix, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(prefix.Width(), dc.GetTextExtent("A&B").cx);
    dc.DrawText("A&&B", &prefix, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(prefix.Width(), dc.GetTextExtent("A&&B").cx);

    Clear();
    CRect narrow(0, 0, 50, 40);
    dc.DrawText("A much longer caption", &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(Ink().right, 50);
}

TEST_F(TextDc, UpdateCpWithRightAlignmentMovesLeft)
{
    dc.SetTextAlign(TA_RIGHT | TA_TOP | TA_UPDATECP);
    dc.MoveTo(150, 10);
    const int width = dc.GetTextExtent("abc").cx;
    dc.TextOut(0, 0, "abc");
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(150 - width, 10));
    dc.TextOut(0, 0, "abc");
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(150 - 2 * width, 10));
    const CRect ink = Ink();
    EXPECT_LE(ink.right, 151);
    EXPECT_GE(ink.left, 150 - 2 * width - 1);

    dc.SetTextAlign(TA_LEFT | TA_BASELINE);
    Clear();
    dc.TextOut(20, 50, "x");
    EXPECT_LE(Ink().bottom, 51); // sits on the baseline
}

TEST_F(TextDc, OpaqueTextFillsItsCellAndEscapementTurnsIt)
{
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(0, 0, 255));
    dc.TextOut(10, 10, "ab");
    const CSize size = dc.GetTextExtent("ab");
    EXPECT_EQ(Ink(), CRect(10, 10, 10 + size.cx, 10 + size.cy));

    Clear();
    dc.SetBkMode(TRANSPARENT);
    CFont vertical;
    vertical.CreateFont(-16, 0, -900, -900, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    dc.SelectObject(&vertical);
    dc.TextOut(100, 10, "Vertical");
    const CRect ink = Ink();
    EXPECT_GT(ink.Height(), 2 * ink.Width());
    EXPECT_LE(ink.right, 101); // turned clockwise: the cell's top faces right, so the text lies to the left
}

// Without DT_NOCLIP a line is cut at its box, whether it overflows a side or
// the bottom; a line that fits looks the same either way, and the DC's own
// clip still holds for it.
TEST_F(TextDc, DrawTextClipsToItsBoxUnlessAskedNotTo)
{
    struct Case
    {
        const char* name;
        CRect box;
        UINT format;
        CRect inkWithin; // the ink's box must lie in this one
    };
    const Case cases[] = {
        {"overflows right", CRect(10, 10, 40, 40), DT_SINGLELINE, CRect(10, 10, 40, 40)},
        {"overflows left", CRect(150, 10, 180, 40), DT_SINGLELINE | DT_RIGHT, CRect(150, 10, 180, 40)},
        {"overflows bottom", CRect(10, 10, 190, 16), DT_SINGLELINE, CRect(10, 10, 190, 16)},
    };
    for (const Case& c : cases)
    {
        Clear();
        CRect box = c.box;
        dc.DrawText("A much longer caption", &box, c.format);
        const CRect ink = Ink();
        EXPECT_FALSE(ink.IsRectEmpty()) << c.name;
        EXPECT_GE(ink.left, c.inkWithin.left) << c.name;
        EXPECT_LE(ink.right, c.inkWithin.right) << c.name;
        EXPECT_GE(ink.top, c.inkWithin.top) << c.name;
        EXPECT_LE(ink.bottom, c.inkWithin.bottom) << c.name;

        Clear();
        box = c.box;
        dc.DrawText("A much longer caption", &box, c.format | DT_NOCLIP);
        const CRect free = Ink();
        EXPECT_TRUE(free.left < c.inkWithin.left || free.right > c.inkWithin.right ||
                    free.bottom > c.inkWithin.bottom)
            << c.name;
    }

    Clear();
    CRect fits(10, 10, 190, 60);
    dc.DrawText("Wide", &fits, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    const CRect clipped = Ink();
    Clear();
    fits = CRect(10, 10, 190, 60);
    dc.DrawText("Wide", &fits, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOCLIP);
    EXPECT_EQ(Ink(), clipped);

    Clear();
    dc.IntersectClipRect(0, 0, clipped.left + 5, 100);
    fits = CRect(10, 10, 190, 60);
    dc.DrawText("Wide", &fits, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(Ink().right, clipped.left + 5);
}

// Text follows the DC's clip as it changes between calls, and several DCs and
// anti-aliased drawing may take turns on one bitmap.
TEST_F(TextDc, TextFollowsClipChangesAndSharesTheBitmap)
{
    dc.TextOut(10, 10, "Wide");
    const CRect first = Ink();
    Clear();
    dc.IntersectClipRect(0, 0, first.left + 5, 100);
    dc.TextOut(10, 10, "Wide");
    dc.SelectClipRgn(nullptr);
    EXPECT_EQ(Ink().right, first.left + 5);
    Clear();
    dc.TextOut(10, 10, "Wide");
    EXPECT_EQ(Ink(), first);

    // A second DC on the same bitmap, then anti-aliased drawing, then the first again.
    CDC other;
    other.CreateCompatibleDC(&dc);
    other.SelectObject(&bitmap);
    other.SelectObject(&font);
    other.SetBkMode(TRANSPARENT);
    Clear();
    other.TextOut(100, 10, "Wide");
    {
        Gdiplus::Graphics graphics(&dc);
        Gdiplus::SolidBrush blue(Gdiplus::Color(255, 0, 0, 255));
        graphics.FillRectangle(&blue, 150, 60, 10, 10);
    }
    dc.TextOut(10, 10, "Wide");
    other.TextOut(100, 50, "Wide");
    EXPECT_EQ(dc.GetPixel(155, 65), RGB(0, 0, 255));
    dc.FillSolidRect(140, 55, 60, 45, kPaper);
    EXPECT_EQ(Ink(), CRect(first.left, first.top, 100 + first.right - 10, 50 + first.bottom - 10));

    // Giving up a bitmap after drawing text on it, then deleting it, leaves the DC sound.
    {
        CBitmap scratch;
        scratch.CreateCompatibleBitmap(&other, 50, 50);
        other.SelectObject(&scratch);
        other.TextOut(0, 0, "Wide");
        other.SelectObject(&bitmap);
    }
    Clear();
    other.TextOut(10, 10, "Wide");
    EXPECT_EQ(Ink(), first);
}

TEST(GdiFonts, RegistrationEnumerationAndDpi)
{
    EnsureGuiApplication();
    const auto families = GetScalableFontFamilies();
    EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
    EXPECT_EQ(ResolveFontFamily("Arial"), "Liberation Sans");
    int calls = 0;
    EnumFontFamilies(
        nullptr, "Liberation Sans",
        [](const LOGFONT* lf, const TEXTMETRIC*, DWORD type, LPARAM data)
        {
            EXPECT_STREQ(lf->lfFaceName, "Liberation Sans");
            EXPECT_EQ(type, TRUETYPE_FONTTYPE);
            ++*reinterpret_cast<int*>(data);
            return 1;
        },
        reinterpret_cast<LPARAM>(&calls));
    EXPECT_EQ(calls, 1);

    std::ifstream file("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    DWORD added = 0;
    void* handle = AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &added);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(added, 1u);
    EXPECT_TRUE(RemoveFontMemResourceEx(handle));
    EXPECT_EQ(AddFontMemResourceEx("not a font", 10, nullptr, &added), nullptr);

    EXPECT_EQ(GetScreenLogPixelsY(), 96);
    EXPECT_DOUBLE_EQ(GetDpiScale(), 1.0);
    CFont tenPoint;
    tenPoint.CreatePointFont(100, "Arial");
    LOGFONT lf;
    tenPoint.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -MulDiv(10, 96, 72));
}
} // namespace gdi_text_tests
