/*
 * Fills the shared set of user interface fonts for one DPI and derives from it the sizes that
 * layouts use. LoadForDpi registers the two symbol fonts first, then creates the fonts, then
 * measures them on a temporary screen DC, since a face can be created by name only once it is
 * registered and measured only once it exists. The average character size it stores last is the
 * factor of the DlgUnits conversions, so before a load these give 0 for any input. Unload gives
 * back the registrations and the fonts, after which a load may run again.
 */
#include "core/util/PrivateFonts.h"

#include "core/util/NumberBounds.h"
#include "platform/controls/Controls.h"
#include "platform/paint/Resources.h"

#include <cstring>

namespace
{
constexpr const char* kIconFace = "ZODuro";
constexpr const char* kToolFace = "DIRuzov";
constexpr UINT kIconFontResource = 411;
constexpr UINT kToolFontResource = 412;

// Gives null when the resource is missing or the registration fails. LoadForDpi tries again on
// null, and Unload skips it.
void* RegisterFontResource(UINT id)
{
    const ResourceData resource = FindResourceData("BINARY", id);
    if (!resource)
        return nullptr;
    DWORD added = 0;
    return AddFontMemResourceEx(resource.data, static_cast<DWORD>(resource.size), nullptr, &added);
}

// Runs `measure` on a screen-compatible DC with `font` selected.
template <typename Measure> void OnScreen(CFont* font, Measure measure)
{
    // A memory DC made from no other DC matches the screen, so what is measured here holds for
    // text drawn on it.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(font);
    measure(dc);
    // The font must leave the DC before its owner can delete it: GDI does not free a font that is
    // still selected.
    dc.SelectObject(old);
}

BOOL CreateGlyphFont(CFont* font, int height, const char* face)
{
    return font->CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, OUT_STROKE_PRECIS,
                            CLIP_STROKE_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, face);
}

// The padding of the glyph cells, 4 pixels at 96 DPI and cut to whole pixels: scale 1.25 gives 5,
// scale 1.5 gives 6.
int ScaledExtra(double scale)
{
    return static_cast<int>(scale * 4.0);
}

} // namespace

PrivateFonts& GetPrivateFonts()
{
    static PrivateFonts fonts;
    return fonts;
}

// Sizes come from files and typed text: the height is held to what a font can
// be, and a non-number gives 0 (the font's default height).
constexpr int kMaxLogicalFontHeight = 10000;

int PointsToLogicalHeight(double points, int logPixelsY)
{
    return -ClampToInt(logPixelsY * points / 72 + 0.5, -kMaxLogicalFontHeight, kMaxLogicalFontHeight, 0);
}

int PointsToLogicalHeight(double points)
{
    return PointsToLogicalHeight(points, GetScreenLogPixelsY());
}

// Deletes the font held so far before it creates the new one, so the same CFont can be filled
// again, as a second LoadForDpi does. The angles are in tenths of a degree, and both are set alike
// so that the letters turn with their line.
BOOL CreateFontForHeight(CFont* font, int height, bool bold, bool italic, bool vertical)
{
    if (font == nullptr)
        return FALSE;
    font->DeleteObject();
    return font->CreateFont(height, 0, vertical ? -900 : 0, vertical ? -900 : 0, bold ? FW_BOLD : FW_NORMAL,
                            italic ? 1 : 0, 0, 0, ANSI_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                            DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, "Arial");
}

void GetFontMetrics(CFont* font, TEXTMETRIC* metrics)
{
    OnScreen(font, [&](CDC& dc) { dc.GetTextMetrics(metrics); });
}

// Dividing by 26 rather than 52 gives twice the average width, which leaves room to round the
// half. An extent of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7 for a true average of 6.5.
void GetAverageCharSize(CFont* font, int* width, int* height)
{
    OnScreen(font,
             [&](CDC& dc)
             {
                 const CSize extent =
                     dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
                 TEXTMETRIC metrics;
                 dc.GetTextMetrics(&metrics);
                 *width = (extent.cx / 26 + 1) / 2;
                 *height = metrics.tmHeight;
             });
}

void PrivateFonts::Load()
{
    LoadForDpi(GetScreenLogPixelsY());
}

// May run again for another DPI: the font resources are registered just once, while the fonts and
// sizes are made anew. Sizes that a window has already taken from here do not follow.
void PrivateFonts::LoadForDpi(int logPixelsY)
{
    if (iconFontResource == nullptr)
        iconFontResource = RegisterFontResource(kIconFontResource);
    if (toolFontResource == nullptr)
        toolFontResource = RegisterFontResource(kToolFontResource);
    scale = logPixelsY / 96.0;
    const double points[4] = {10, 9, 8, 7};
    for (int i = 0; i < 4; ++i)
        textHeights[i] = PointsToLogicalHeight(points[i], logPixelsY);

    CreateFontForHeight(&font10, textHeights[0], false, false, false);
    CreateFontForHeight(&font10Vertical, textHeights[0], false, false, true);
    CreateFontForHeight(&font10Italic, textHeights[0], false, true, false);
    CreateFontForHeight(&font10Bold, textHeights[0], true, false, false);
    CreateFontForHeight(&font9, textHeights[1], false, false, false);
    CreateFontForHeight(&font9Vertical, textHeights[1], false, false, true);
    CreateFontForHeight(&font9Italic, textHeights[1], false, true, false);
    CreateFontForHeight(&font9Bold, textHeights[1], true, false, false);
    CreateFontForHeight(&font8, textHeights[2], false, false, false);
    CreateFontForHeight(&font7, textHeights[3], false, false, false);

    const int extra = ScaledExtra(scale);
    TEXTMETRIC tm;
    iconGlyphs16.DeleteObject();
    // Negative for the character height, as with the text fonts, but scaled from pixels, not
    // points: scale 1.25 turns 16 into 20.
    CreateGlyphFont(&iconGlyphs16, static_cast<int>(scale * -16.0), kIconFace);
    GetFontMetrics(&iconGlyphs16, &tm);
    iconCell16 = CSize(tm.tmHeight + extra, tm.tmHeight + extra);
    iconGlyphs24.DeleteObject();
    CreateGlyphFont(&iconGlyphs24, static_cast<int>(scale * -24.0), kIconFace);
    GetFontMetrics(&iconGlyphs24, &tm);
    iconCell24 = CSize(tm.tmHeight + extra, tm.tmHeight + extra);

    toolGlyphs.DeleteObject();
    CreateGlyphFont(&toolGlyphs, static_cast<int>(scale * -16.0), kToolFace);
    GetFontMetrics(&toolGlyphs, &tm);
    toolTextHeight = tm.tmHeight;
    toolGlyphSize = CSize(tm.tmHeight + extra, tm.tmHeight + extra);
    toolAscentSize = CSize(tm.tmAscent + extra, tm.tmAscent + extra);
    // Ascent less descent makes the arrow box smaller than the glyph cell. With ascent 14, descent
    // 2 and extra 4 it is 16, where the cell is 14 + 2 + 4 = 20.
    toolArrowSize = CSize(tm.tmAscent - tm.tmDescent + extra, tm.tmAscent - tm.tmDescent + extra);

    GetFontMetrics(&font10, &metrics10);
    listItemHeight = metrics10.tmHeight + 2;
    // From here on the DlgUnits conversions work, so dialog rectangles must not be computed before
    // this step.
    GetAverageCharSize(&font10, &averageCharWidth, &averageCharHeight);
    GetFontMetrics(&font8, &tm);
    textHeight8 = tm.tmHeight;
}

void PrivateFonts::Unload()
{
    if (iconFontResource != nullptr)
        RemoveFontMemResourceEx(iconFontResource);
    if (toolFontResource != nullptr)
        RemoveFontMemResourceEx(toolFontResource);
    // Null again, so that a second Unload does not remove them twice and a later load registers
    // them anew.
    iconFontResource = nullptr;
    toolFontResource = nullptr;
    for (CFont* font : {&font10, &font10Vertical, &font10Italic, &font10Bold, &font9, &font9Vertical,
                        &font9Italic, &font9Bold, &font8, &font7, &iconGlyphs16, &iconGlyphs24, &toolGlyphs})
        font->DeleteObject();
}

namespace
{
int AddTrueTypeFamily(const LOGFONT* logFont, const TEXTMETRIC*, DWORD fontType, LPARAM data)
{
    if (fontType & TRUETYPE_FONTTYPE)
        reinterpret_cast<CComboBox*>(data)->AddString(logFont->lfFaceName);
    // A non-zero result keeps the enumeration going; 0 would end it after this family.
    return 1;
}
} // namespace

void FillFontCombo(CComboBox* combo)
{
    if (combo == nullptr)
        return;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EnumFontFamilies(&dc, nullptr, &AddTrueTypeFamily, reinterpret_cast<LPARAM>(combo));
    combo->AddString("Arial");
}

namespace DlgUnits
{
int XToPixels(int x)
{
    // Dividing first would lose the fraction: 7 units at width 6 are 42 / 4 = 10 pixels, while 7 /
    // 4 * 6 would be 6.
    return x * GetPrivateFonts().averageCharWidth / 4;
}

int YToPixels(int y)
{
    return y * GetPrivateFonts().averageCharHeight / 8;
}

CPoint ToPixels(CPoint point)
{
    return CPoint(XToPixels(point.x), YToPixels(point.y));
}

CRect RectToPixels(const CRect& rect)
{
    // Converts the edges, not the width and height, so rectangles that touch in dialog units also
    // touch in pixels. The pixel width thus depends on the position: at average width 7, units 1
    // to 4 become pixels 1 to 7, which is 6 wide, while 0 to 3 become 0 to 5.
    return CRect(XToPixels(rect.left), YToPixels(rect.top), XToPixels(rect.right), YToPixels(rect.bottom));
}
} // namespace DlgUnits

std::string GlyphText(char code)
{
    const auto byte = static_cast<unsigned char>(code);
    if (byte < 0x80)
        return std::string(1, code);
    // The top two bits go into the first byte and the low six into the second: 0xE9 becomes 0xC3
    // 0xA9.
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

DlgRect::DlgRect(int x, int y, int width, int height)
    : CRect(DlgUnits::RectToPixels(CRect(x, y, x + width, y + height)))
{
}

// Measures the font on each call, so code that places many controls does this work for each of
// them.
CRect DlgRect::DlgRectForFont(CFont* font, int x, int y, int width, int height)
{
    int w = 0;
    int h = 0;
    GetAverageCharSize(font, &w, &h);
    return CRect(x * w / 4, y * h / 8, (x + width) * w / 4, (y + height) * h / 8);
}

CRect MakeDlgRect(int x, int y, int width, int height, int dx, int dy)
{
    CRect r = DlgRect(x, y, width, height);
    // The offset is in pixels and comes after the conversion, so it is not scaled with the font.
    r.OffsetRect(dx, dy);
    return r;
}

CRect MakeDlgRectForFont(CFont* font, int x, int y, int width, int height, int dx, int dy)
{
    CRect r = DlgRect::DlgRectForFont(font, x, y, width, height);
    r.OffsetRect(dx, dy);
    return r;
}
