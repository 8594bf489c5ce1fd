#pragma once
// Line style records of study lines and trend-line tools, saved field by
// field under fixed tags of the tagged-record store, the point-marker
// painters they select, and the pen that keeps wide dashed lines patterned.

#include "platform/paint/Dc.h"

#include <cstdint>

class CFlexiStore;

// Draws a marker of `size` pixels centred on (x, y); restores the DC's pen and brush.
using MarkerPainter = void (*)(CDC* dc, int x, int y, int size, COLORREF color);

// Marker types: 0 none, 1 square, 2 circle, 3 diamond, 4 triangle, 5 arrow,
// 6 chevron, 7 cross, 8 dash. The second set points triangles, arrows and
// chevrons downwards (the second marker of a signal pair).
constexpr int kMarkerTypeCount = 8;

// A study output line and its optional point marker: six signed 32-bit words.
struct CPenStyle
{
    std::int32_t penStyle = PS_SOLID; // 0 solid .. 4 dash-dot-dot, 5 none
    std::int32_t width = 2;
    std::int32_t color = 0;
    std::int32_t markerType = 0;
    std::int32_t markerSize = 7;
    std::int32_t markerColor = 0;

    void Init() { *this = CPenStyle(); }
    // One group: tags 129..134 in word order.
    void Save(CFlexiStore& store) const;
    // Words without a record in the group keep their values; unknown tags are skipped.
    void Load(CFlexiStore& store);
    // The first-set painter of the marker type, or null (type 0 or unknown).
    MarkerPainter GetPainter() const;
};

// The same record used as the second marker of a pair: its painter points down.
struct CMarkerStyle : CPenStyle
{
    MarkerPainter GetPainter() const;
};

// The style of a trend-line tool: seven signed 32-bit words, stored as a group
// nested one level deeper than its records.
struct CFillStyle
{
    std::int32_t penStyle = PS_SOLID;
    std::int32_t width = 2;                  // "Thickness:"
    std::int32_t positiveColor = 0x00CC6633; // "Positive Slope Color:"
    std::int32_t negativeColor = 0x003333CC; // "Negative Slope Color:"
    std::int32_t singleColor = 0;            // "Use Single Color": every slope in the positive colour
    std::int32_t drawArrow = 0;              // "Draw Arrow:"
    std::int32_t arrowStyle = 0;             // 0 "Line Style" (open head), 1 "Solid" (filled head)

    void Init() { *this = CFillStyle(); }
    // Two group starts, records 129, 130, 186, 187, 401, 402, 403, two group ends.
    void Save(CFlexiStore& store) const;
    void Load(CFlexiStore& store);
};

// Painters of a bare marker type from the first and the second (downward) set; null when none.
MarkerPainter GetLinePainter(int type);
MarkerPainter GetMarkerPainter(int type);

void PaintSquareMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintCircleMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintDiamondMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintUpTriangleMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintDownTriangleMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintUpArrowMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintDownArrowMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintUpChevronMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintDownChevronMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintXMarker(CDC* dc, int x, int y, int size, COLORREF color);
void PaintDashMarker(CDC* dc, int x, int y, int size, COLORREF color);

// A pen for (style, width, colour): lines wider than one pixel with a dashed
// or dotted style get a geometric pen so that they keep their pattern; every
// other combination is a cosmetic pen. Throws std::runtime_error when the pen
// cannot be made.
class CSmartPen : public CPen
{
public:
    CSmartPen(int style, int width, COLORREF color);
};
