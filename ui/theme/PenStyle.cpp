/*
 * Stores line and marker styles as tagged integers, draws point markers and creates the pens for
 * lines. Save and Load of each style must agree on tags and group depth, and Load limits widths
 * and marker sizes while taking other values as they come. A loaded marker type then picks a
 * painter from one of two tables, where the second set points its triangles, arrows and chevrons
 * down. The painters share small helpers that select pen and brush and put the old ones back, so a
 * DC leaves each painter with the tools it came with.
 */
#include "ui/theme/PenStyle.h"

#include "core/store/FlexiStore.h"

#include <algorithm>
#include <stdexcept>

namespace
{
// The ranges of the line editors' spins (kMinLineWidth, kMinMarkerSize and
// kMaxLineSize of the controls). A stored value is held to them when read: the
// marker painters work row by row, so a size from a damaged file would make
// every marker take seconds.
constexpr std::int32_t kMinPenWidth = 1;
constexpr std::int32_t kMinPenMarkerSize = 3;
// Caps both the pen width and the marker size of CPenStyle: a stored marker size of 5000 is read
// as 100, and one of 0 as 3.
constexpr std::int32_t kMaxPenSize = 100;
// A trend line's "Thickness:" is typed in the drawing tools' dialogs up to 1000
// (their spins stop at 100): a width saved from there comes back as it was.
constexpr std::int32_t kMaxFillWidth = 1000;

// These numbers are written to the store, so changing one makes existing records unreadable under
// it. Both style records share the tags for pen style and width, which is harmless because each
// has its own group.
enum PenTag : std::int32_t
{
    kTagPenStyle = 129,
    kTagWidth = 130,
    kTagColor = 131,
    kTagMarkerType = 132,
    kTagMarkerSize = 133,
    kTagMarkerColor = 134,
    kTagPositiveColor = 186,
    kTagNegativeColor = 187,
    kTagSingleColor = 401,
    kTagDrawArrow = 402,
    kTagArrowStyle = 403,
};

// Saves and restores the pen and brush around a painter.
class MarkerTools
{
public:
    MarkerTools(CDC* dc, COLORREF color, bool fill) : m_dc(dc), m_pen(PS_SOLID, 1, color), m_brush(color)
    {
        m_oldPen = dc->SelectObject(&m_pen);
        // A null old brush marks that none was selected, so the destructor leaves the DC's brush
        // alone.
        m_oldBrush = fill ? dc->SelectObject(&m_brush) : nullptr;
    }
    ~MarkerTools()
    {
        // The destructor body runs before the members are destroyed. The old tools must be back in
        // the DC by then, because GDI objects shouldn't be deleted while selected.
        m_dc->SelectObject(m_oldPen);
        if (m_oldBrush != nullptr)
            m_dc->SelectObject(m_oldBrush);
    }
    // A copy would restore the DC a second time, so copying is ruled out.
    MarkerTools(const MarkerTools&) = delete;
    MarkerTools& operator=(const MarkerTools&) = delete;

private:
    CDC* m_dc;
    CPen m_pen;
    CBrush m_brush;
    CPen* m_oldPen = nullptr;
    CBrush* m_oldBrush = nullptr;
};

// LineTo leaves out its end point, so x2 and y2 lie one step past the last pixel: a line from 3 to
// 6 in one row covers 3, 4 and 5. The row painters below count on this.
void Line(CDC* dc, int x1, int y1, int x2, int y2)
{
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
}

// A filled polygon through a closed path, as the arrows are drawn.
void FillPathPolygon(CDC* dc, const CPoint* points, int count, COLORREF color)
{
    // FillPath uses the selected brush, so the tools are asked for with fill set.
    MarkerTools tools(dc, color, true);
    dc->BeginPath();
    dc->MoveTo(points[0]);
    for (int i = 1; i < count; ++i)
        dc->LineTo(points[i]);
    // Joins the last point to the first, so callers don't repeat the starting point. At least one
    // point is required, since points[0] is read unconditionally.
    dc->CloseFigure();
    dc->EndPath();
    dc->FillPath();
}

// Rows of a triangle `size` high from `top` downwards (step 1) or upwards (step -1).
void TriangleRows(CDC* dc, int x, int top, int size, int step, COLORREF color)
{
    MarkerTools tools(dc, color, false);
    const bool odd = (size % 2) != 0;
    for (int row = 0; row < size; ++row)
    {
        // The row grows after every second row: after rows 0, 2, 4... for an
        // odd size, after rows 1, 3, 5... for an even one.
        const int grow = odd ? (row + 1) / 2 : row / 2;
        const int y = top + step * row;
        // The last row is as wide as the triangle is high. Size 7 gives widths 1, 3, 3, 5, 5, 7, 7
        // and size 6 gives 2, 2, 4, 4, 6, 6; even sizes start with two pixels and so reach one
        // further to the right of x.
        Line(dc, x - grow, y, (odd ? x + 1 : x + 2) + grow, y);
    }
}

// The index is the stored marker type, so the order is fixed by saved data. Entry 0 stands for no
// marker.
constexpr MarkerPainter kFirstSet[kMarkerTypeCount + 1] = {nullptr,
                                                           PaintSquareMarker,
                                                           PaintCircleMarker,
                                                           PaintDiamondMarker,
                                                           PaintUpTriangleMarker,
                                                           PaintUpArrowMarker,
                                                           PaintUpChevronMarker,
                                                           PaintXMarker,
                                                           PaintDashMarker};
// Differs from the first set in entries 4, 5 and 6 only; the other shapes have no direction.
constexpr MarkerPainter kSecondSet[kMarkerTypeCount + 1] = {nullptr,
                                                            PaintSquareMarker,
                                                            PaintCircleMarker,
                                                            PaintDiamondMarker,
                                                            PaintDownTriangleMarker,
                                                            PaintDownArrowMarker,
                                                            PaintDownChevronMarker,
                                                            PaintXMarker,
                                                            PaintDashMarker};

// Goes through the records of the group that the caller has opened, until ReadNext returns null.
// The caller closes the group afterwards.
template <typename Apply> void ReadGroupRecords(CFlexiStore& store, Apply apply)
{
    while (const FlexiRecord* record = store.ReadNext())
        apply(record->tag, record->GetInt());
}
} // namespace

MarkerPainter GetLinePainter(int type)
{
    // Load doesn't limit the marker type, so this range test keeps a stored 9 or -1 from reading
    // outside the table.
    return type >= 1 && type <= kMarkerTypeCount ? kFirstSet[type] : nullptr;
}

MarkerPainter GetMarkerPainter(int type)
{
    return type >= 1 && type <= kMarkerTypeCount ? kSecondSet[type] : nullptr;
}

MarkerPainter CPenStyle::GetPainter() const
{
    return GetLinePainter(markerType);
}

// Hides the base method rather than overriding it, as neither is virtual. Called through a
// CPenStyle reference, the same object gives the first-set painter.
MarkerPainter CMarkerStyle::GetPainter() const
{
    return GetMarkerPainter(markerType);
}

// Values are written as they are; the limits apply on reading.
void CPenStyle::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteInt(kTagPenStyle, penStyle);
    store.WriteInt(kTagWidth, width);
    store.WriteInt(kTagColor, color);
    store.WriteInt(kTagMarkerType, markerType);
    store.WriteInt(kTagMarkerSize, markerSize);
    store.WriteInt(kTagMarkerColor, markerColor);
    store.EndGroup();
}

// Fields are matched by tag, so the order of the records doesn't matter. Pen style and colours are
// taken unchecked.
void CPenStyle::Load(CFlexiStore& store)
{
    store.BeginGroup();
    ReadGroupRecords(store,
                     [this](std::int32_t tag, std::int32_t value)
                     {
                         switch (tag)
                         {
                         case kTagPenStyle:
                             penStyle = value;
                             break;
                         case kTagWidth:
                             width = std::clamp(value, kMinPenWidth, kMaxPenSize);
                             break;
                         case kTagColor:
                             color = value;
                             break;
                         case kTagMarkerType:
                             markerType = value;
                             break;
                         case kTagMarkerSize:
                             markerSize = std::clamp(value, kMinPenMarkerSize, kMaxPenSize);
                             break;
                         case kTagMarkerColor:
                             markerColor = value;
                             break;
                         default:
                             break;
                         }
                     });
    store.EndGroup();
}

void CFillStyle::Save(CFlexiStore& store) const
{
    // Both levels have to be opened and closed here exactly as in Load, or the reader would look
    // for the records at the wrong depth.
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(kTagPenStyle, penStyle);
    store.WriteInt(kTagWidth, width);
    store.WriteInt(kTagPositiveColor, positiveColor);
    store.WriteInt(kTagNegativeColor, negativeColor);
    store.WriteInt(kTagSingleColor, singleColor);
    store.WriteInt(kTagDrawArrow, drawArrow);
    store.WriteInt(kTagArrowStyle, arrowStyle);
    store.EndGroup();
    store.EndGroup();
}

void CFillStyle::Load(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    ReadGroupRecords(store,
                     [this](std::int32_t tag, std::int32_t value)
                     {
                         switch (tag)
                         {
                         case kTagPenStyle:
                             penStyle = value;
                             break;
                         case kTagWidth:
                             // The wider limit applies here: a thickness of 500 stays 500, where
                             // CPenStyle would cut it to 100.
                             width = std::clamp(value, kMinPenWidth, kMaxFillWidth);
                             break;
                         case kTagPositiveColor:
                             positiveColor = value;
                             break;
                         case kTagNegativeColor:
                             negativeColor = value;
                             break;
                         case kTagSingleColor:
                             singleColor = value;
                             break;
                         case kTagDrawArrow:
                             drawArrow = value;
                             break;
                         case kTagArrowStyle:
                             arrowStyle = value;
                             break;
                         default:
                             break;
                         }
                     });
    store.EndGroup();
    store.EndGroup();
}

void PaintSquareMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    CBrush brush(color);
    // Right and bottom are exclusive in FillRect, so the square is exactly size pixels wide for
    // odd and even sizes. At x = 10, size 7 covers 7 to 13 and size 6 covers 7 to 12.
    const CRect r(x - h, y - h, x - h + size, y - h + size);
    dc->FillRect(&r, &brush);
}

void PaintCircleMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    MarkerTools tools(dc, color, true);
    // Uses the same bounds as the square. Pen and brush have one colour, so the outline merges
    // with the filling.
    dc->Ellipse(x - h, y - h, x + size - h, y + size - h);
}

void PaintDiamondMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    MarkerTools tools(dc, color, false);
    // An odd size starts with one pixel and an even one with two, which makes the widest row equal
    // to size. Size 7 gives widths 1, 3, 5, 7, 5, 3, 1 and size 6 gives 2, 4, 6, 6, 4, 2.
    const int firstRight = (size % 2) != 0 ? x + 1 : x + 2;
    // Pairs of rows from both ends towards the middle, each one pixel longer at each side.
    for (int i = 0, top = y - h, bottom = y - h + size - 1; top <= bottom; ++i, ++top, --bottom)
    {
        Line(dc, x - i, top, firstRight + i, top);
        // With an odd size the two ends meet in one middle row, which is drawn once.
        if (bottom != top)
            Line(dc, x - i, bottom, firstRight + i, bottom);
    }
}

void PaintUpTriangleMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    TriangleRows(dc, x, y - size / 2, size, 1, color);
}

void PaintDownTriangleMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    // Starts at the lowest row with the tip and widens upwards.
    TriangleRows(dc, x, y + size / 2, size, -1, color);
}

void PaintUpArrowMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    const int q = size / 4;
    // Runs from the tip down the left side and back up the right. For size 8 the head is 8 wide
    // and the shaft 4; for size 3, q is 0, so the shaft has no width and only the head is filled.
    const CPoint points[] = {{x, y - h},     {x - h, y}, {x - q, y}, {x - q, y + h},
                             {x + q, y + h}, {x + q, y}, {x + h, y}};
    FillPathPolygon(dc, points, 7, color);
}

void PaintDownArrowMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    const int q = size / 4;
    // The up arrow turned by half a turn, with the same head and shaft widths.
    const CPoint points[] = {{x, y + h},     {x + h, y}, {x + q, y}, {x + q, y - h},
                             {x - q, y - h}, {x - q, y}, {x - h, y}};
    FillPathPolygon(dc, points, 7, color);
}

void PaintUpChevronMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    MarkerTools tools(dc, color, false);
    dc->MoveTo(x - h, y + h + 1);
    dc->LineTo(x, y - h);
    // The end point is left out, so it lies one column and two rows further along the slope. The
    // right arm then ends in row y + h + 1, level with the start of the left arm.
    dc->LineTo(x + h + 1, y + h + 2);
}

void PaintDownChevronMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    MarkerTools tools(dc, color, false);
    dc->MoveTo(x - h, y - h);
    dc->LineTo(x, y + h + 1);
    // Ends one row above the last one drawn, so both arms reach row y - h.
    dc->LineTo(x + h + 1, y - h - 1);
}

void PaintXMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    MarkerTools tools(dc, color, false);
    // Both strokes go one step past the corner to include it. The cross is therefore 2 * h + 1
    // pixels wide, 7 for size 6 as well as for size 7.
    Line(dc, x - h, y - h, x + h + 1, y + h + 1);
    Line(dc, x - h, y + h, x + h + 1, y - h - 1);
}

void PaintDashMarker(CDC* dc, int x, int y, int size, COLORREF color)
{
    const int h = size / 2;
    MarkerTools tools(dc, color, false);
    // One pixel high at any size; size 7 covers x - 3 to x + 2.
    Line(dc, x - h, y, x + h, y);
}

CSmartPen::CSmartPen(int style, int width, COLORREF color)
{
    BOOL made = FALSE;
    // GDI draws a plain CreatePen pen wider than one pixel as a solid line when a dashed style is
    // asked for. PS_NULL stays on the plain path, as it has no pattern to keep.
    if (width > 1 && style != PS_SOLID && style != PS_NULL)
    {
        const LOGBRUSH brush{BS_SOLID, color, 0};
        made = CreatePen(PS_GEOMETRIC | style, width, &brush);
    }
    else
    {
        made = CreatePen(style, width, color);
    }
    // Both ways of creating the pen end here, so a constructed CSmartPen holds a usable pen.
    if (!made)
        throw std::runtime_error("CSmartPen: the pen could not be created");
}
