#pragma once
// The process-wide fonts of the user interface: the "Arial" UI font in four
// sizes, the two symbol fonts the program carries ("ZODuro", the icon glyphs
// of tool bars, and "DIRuzov", the glyphs of buttons, drop arrows and sort
// marks; registered for this process from the "BINARY" resources 411 and
// 412), the screen's DPI scale and the metrics that layouts use, and the
// conversion of dialog units to pixels with the UI font's average character
// size. Filled once on the UI thread before the first window; read-only after.

#include "platform/paint/Gdi.h"

#include <string>

class CComboBox;

constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE CLIP_STROKE_PRECIS = 2;

struct PrivateFonts
{
    double scale = 1.0; // LOGPIXELSY / 96
    // CreateFont heights of 10, 9, 8 and 7 points.
    int textHeights[4] = {};

    CFont font10;
    CFont font10Vertical; // text running upwards
    CFont font10Italic;
    CFont font10Bold;
    CFont font9;
    CFont font9Vertical;
    CFont font9Italic;
    CFont font9Bold;
    CFont font8;
    CFont font7;

    CFont iconGlyphs16; // "ZODuro", 16 pixels times the scale
    CSize iconCell16;   // tmHeight + (int)(scale * 4) both ways
    CFont iconGlyphs24;
    CSize iconCell24;
    CFont toolGlyphs; // "DIRuzov", 16 pixels times the scale
    int toolTextHeight = 0;
    CSize toolGlyphSize;  // G: tmHeight + (int)(scale * 4)
    CSize toolAscentSize; // tmAscent + (int)(scale * 4)
    CSize toolArrowSize;  // A: tmAscent - tmDescent + (int)(scale * 4)

    void* iconFontResource = nullptr;
    void* toolFontResource = nullptr;

    // Of the 10-point font: the dialog-unit base.
    int averageCharWidth = 0;
    int averageCharHeight = 0;
    TEXTMETRIC metrics10;
    int listItemHeight = 0; // tmHeight + 2
    int textHeight8 = 0;

    // At start-up, with the screen's LOGPIXELSY. A missing font resource
    // leaves its handle null and start-up goes on.
    void Load();
    // The same for a given LOGPIXELSY (a DPI other than the screen's).
    void LoadForDpi(int logPixelsY);
    // At exit: unregisters the font resources and deletes every font.
    void Unload();
};

// The one shared instance.
PrivateFonts& GetPrivateFonts();

// The text that draws the glyph of `code` in either symbol font. Their codes
// are single bytes, 0x21 to 0xE9, mapped to the code points of the same
// numbers; text is UTF-8, so a code from 0x80 on takes two bytes.
std::string GlyphText(char code);

// -(int)(logPixelsY * points / 72 + 0.5); the screen's LOGPIXELSY by default.
int PointsToLogicalHeight(double points);
int PointsToLogicalHeight(double points, int logPixelsY);
// An "Arial" font of that CreateFont height (swiss, variable pitch, stroke precision).
BOOL CreateFontForHeight(CFont* font, int height, bool bold, bool italic, bool vertical);
// The font's text metrics on the screen.
void GetFontMetrics(CFont* font, TEXTMETRIC* metrics);
// Width (cx / 26 + 1) / 2 with cx the extent of the 52 letters A-Z a-z; height tmHeight.
void GetAverageCharSize(CFont* font, int* width, int* height);
// Every TrueType family of the screen, then "Arial" once more.
void FillFontCombo(CComboBox* combo);

// Dialog units to pixels with the shared 10-point font's average size:
// x * width / 4 and y * height / 8, multiplied first, truncated.
namespace DlgUnits
{
int XToPixels(int x);
int YToPixels(int y);
CPoint ToPixels(CPoint point);
CRect RectToPixels(const CRect& rect);
} // namespace DlgUnits

// The rectangle {x, y, x + width, y + height} in dialog units, in pixels.
struct DlgRect : CRect
{
    DlgRect(int x, int y, int width, int height);
    // The same with the average size of `font`.
    static CRect DlgRectForFont(CFont* font, int x, int y, int width, int height);
};
CRect MakeDlgRect(int x, int y, int width, int height, int dx, int dy);
CRect MakeDlgRectForFont(CFont* font, int x, int y, int width, int height, int dx, int dy);
