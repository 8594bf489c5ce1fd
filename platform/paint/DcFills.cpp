// Raster fills, XOR frames, 3-D edges, frame controls, regions, gradients and paths of CDC.
#include "platform/paint/Dc.h"

#include "platform/paint/detail/DcImpl.h"

#include <algorithm>
#include <atomic>

using gdi_detail::DcImpl;

namespace
{
// Normalizing first lets a negative width or height name the same pixels: PatBlt at x 10 with
// width -4 has edges 10 and 6 and covers columns 6 to 9. The QRect is built from a size, so its
// right() and bottom() are the last pixels inside, which is why loops over it use <=.
QRect ImageRectOf(const DcImpl& impl, CRect r)
{
    r.NormalizeRect();
    const QPoint o = impl.LogicalToImageOffset();
    return QRect(r.left + o.x(), r.top + o.y(), r.Width(), r.Height());
}

// Applies a ternary raster operation with the DC's brush as the pattern.
void PatternBlt(DcImpl& impl, const QRect& target, DWORD rop, const gdi_detail::BrushData* pattern)
{
    if (!impl.CanDraw() || target.isEmpty())
        return;
    gdi_detail::PixelSink sink = impl.Sink();
    // A null pointer and a null brush both end up as an opaque black pattern. InvertRect and
    // InvertRgn pass nullptr because DSTINVERT does not look at the pattern.
    const bool brush = pattern != nullptr && !pattern->IsNull();
    const bool hatched = brush && pattern->style == BS_HATCHED;
    const QRgb solid = brush ? gdi_detail::ToPixel(pattern->color) : 0xFF000000u;
    // With an unhatched brush these three operations give one colour whatever the destination
    // holds, so the whole rectangle goes to the sink at once. A hatched brush takes the per-pixel
    // loop below, even for BLACKNESS and WHITENESS.
    if (!hatched && (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS))
    {
        sink.Fill(target, rop == PATCOPY ? solid : rop == BLACKNESS ? 0xFF000000u : 0xFFFFFFFFu, R2_COPYPEN);
        return;
    }
    const QRgb background = gdi_detail::ToPixel(impl.state.bkColor);
    // The loop writes through raw row pointers, so it has to cut the target to the clip itself. A
    // clip rectangle that misses the target gives an empty QRect and no rows. Overlapping clip
    // rectangles would apply an inverting operation twice to the shared pixels.
    for (const QRect& clip : impl.Clip().rects)
    {
        const QRect r = clip.intersected(target);
        for (int y = r.top(); y <= r.bottom(); ++y)
        {
            QRgb* line = sink.Row(y);
            for (int x = r.left(); x <= r.right(); ++x)
            {
                QRgb p = solid;
                // The hatch is phased from the DC's origin, not from the target's corner, so
                // neighbouring fills line up.
                if (hatched && !pattern->HatchCovers(x - impl.origin.x(), y - impl.origin.y()))
                    p = background;
                // The source operand is passed as 0: there is no source bitmap here, and BitBlt
                // forwards to PatBlt just those codes whose result does not depend on one.
                line[x] = gdi_detail::ApplyRop3(p, 0, line[x], rop);
            }
        }
    }
}

// Fills with FillSolidRect but puts the caller's background colour back afterwards. Empty or
// inverted extents draw nothing, so edges shrunk past zero size leave no stray pixels.
void SolidFill(CDC& dc, int left, int top, int right, int bottom, COLORREF color)
{
    if (right > left && bottom > top)
    {
        const COLORREF bk = dc.GetBkColor();
        dc.FillSolidRect(left, top, right - left, bottom - top, color);
        dc.SetBkColor(bk);
    }
}

// The two colours of one ring: the first for its top and left sides, the second for its bottom and
// right.
struct EdgeColors
{
    COLORREF topLeft;
    COLORREF bottomRight;
};

// Colours of one border line of DrawEdge for its BDR_* bits.
EdgeColors BorderColors(UINT bits, bool outer, UINT flags)
{
    // BF_MONO is tested before BF_FLAT and wins when both are set. In either case the raised and
    // sunken bits no longer matter.
    if (flags & BF_MONO)
        return {GetSysColor(outer ? COLOR_WINDOWFRAME : COLOR_WINDOW),
                GetSysColor(outer ? COLOR_WINDOWFRAME : COLOR_WINDOW)};
    if (flags & BF_FLAT)
        return {GetSysColor(outer ? COLOR_BTNSHADOW : COLOR_BTNFACE),
                GetSysColor(outer ? COLOR_BTNSHADOW : COLOR_BTNFACE)};
    // Each ring looks at its own bits, and raised wins if both its bits are set. EDGE_RAISED
    // therefore gives 3DLIGHT over 3DDKSHADOW outside and 3DHILIGHT over 3DSHADOW inside.
    const bool raised = outer ? (bits & BDR_RAISEDOUTER) != 0 : (bits & BDR_RAISEDINNER) != 0;
    if (outer)
        return raised ? EdgeColors{GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW)}
                      : EdgeColors{GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT)};
    return raised ? EdgeColors{GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW)}
                  : EdgeColors{GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)};
}

// One ring of an edge on the sides named by `flags`; shrinks `r` past it.
void EdgeRing(CDC& dc, CRect& r, EdgeColors colors, UINT flags)
{
    // Bottom and right run the full length, and top and left stop a pixel short of them, so the
    // shared corners keep the bottom-right colour. In a 10 by 10 ring with all sides, the top
    // covers columns 0 to 8 and the right side owns column 9. Without BF_RIGHT the top runs the
    // full width.
    if (flags & BF_BOTTOM)
        SolidFill(dc, r.left, r.bottom - 1, r.right, r.bottom, colors.bottomRight);
    if (flags & BF_RIGHT)
        SolidFill(dc, r.right - 1, r.top, r.right, r.bottom, colors.bottomRight);
    if (flags & BF_TOP)
        SolidFill(dc, r.left, r.top, r.right - ((flags & BF_RIGHT) ? 1 : 0), r.top + 1, colors.topLeft);
    if (flags & BF_LEFT)
        SolidFill(dc, r.left, r.top, r.left + 1, r.bottom - ((flags & BF_BOTTOM) ? 1 : 0), colors.topLeft);
    // Only the sides just drawn move inwards, so the next ring or the middle fill starts flush
    // against a side that was left out.
    r.DeflateRect((flags & BF_LEFT) ? 1 : 0, (flags & BF_TOP) ? 1 : 0, (flags & BF_RIGHT) ? 1 : 0,
                  (flags & BF_BOTTOM) ? 1 : 0);
}

// The pen has the brush's colour so that the outline belongs to the triangle. RestoreDC deselects
// both local objects, and resets the raster operation, before they are destroyed.
void FillTriangle(CDC& dc, const CPoint (&points)[3], COLORREF color)
{
    CPen pen(PS_SOLID, 1, color);
    CBrush brush(color);
    const int saved = dc.SaveDC();
    dc.SetROP2(R2_COPYPEN);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.Polygon(points, 3);
    dc.RestoreDC(saved);
}

// A filled arrow pointing in `direction` (0 up, 1 down, 2 left, 3 right) centred in `r`.
void DrawArrow(CDC& dc, const CRect& r, UINT direction, COLORREF color)
{
    // A quarter of the shorter side, but at least 2 so tiny buttons still show an arrow. A 16 by
    // 16 area centred on (8, 8) gives 4: the up arrow then has its base from (4, 10) to (12, 10)
    // and its tip at (8, 5).
    const int size = std::max(2, std::min(r.Width(), r.Height()) / 4);
    const CPoint c = r.CenterPoint();
    CPoint points[3];
    switch (direction)
    {
    case DFCS_SCROLLUP:
        points[0] = {c.x - size, c.y + size / 2}, points[1] = {c.x + size, c.y + size / 2},
        points[2] = {c.x, c.y - size / 2 - 1};
        break;
    case DFCS_SCROLLLEFT:
        points[0] = {c.x + size / 2, c.y - size}, points[1] = {c.x + size / 2, c.y + size},
        points[2] = {c.x - size / 2 - 1, c.y};
        break;
    case DFCS_SCROLLRIGHT:
        points[0] = {c.x - size / 2, c.y - size}, points[1] = {c.x - size / 2, c.y + size},
        points[2] = {c.x + size / 2 + 1, c.y};
        break;
    default: // down and the combo box drop arrow
        points[0] = {c.x - size, c.y - size / 2}, points[1] = {c.x + size, c.y - size / 2},
        points[2] = {c.x, c.y + size / 2 + 1};
        break;
    }
    FillTriangle(dc, points, color);
}

void DrawCheckMark(CDC& dc, const CRect& box, COLORREF color)
{
    CPen pen(PS_SOLID, 1, color);
    CPen* old = dc.SelectObject(&pen);
    const int unit = std::max(1, box.Width() / 7);
    const CPoint start(box.left + unit, box.top + box.Height() / 2 - unit / 2);
    for (int thick = 0; thick < 3 * unit; ++thick)
    {
        dc.MoveTo(start.x, start.y + thick);
        dc.LineTo(start.x + 2 * unit, start.y + 2 * unit + thick);
        // LineTo leaves out the end pixel, so the end point is set one step further along the 45
        // degree stroke. With unit 1 the stroke runs from (2, 2) towards (7, -3), relative to the
        // start, and last paints (6, -2).
        dc.LineTo(start.x + 6 * unit + 1, start.y - 2 * unit + thick - 1);
    }
    // The local pen has to leave the DC before it goes out of scope.
    dc.SelectObject(old);
}
} // namespace

// Reports success even when the rectangle is empty or the DC has no image; PatternBlt then simply
// draws nothing.
BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    PatternBlt(*m_impl, ImageRectOf(*m_impl, CRect(x, y, x + width, y + height)), rop, &m_impl->Brush());
    return 1;
}

// Unlike PatBlt, a rectangle with swapped edges counts as empty here and is not normalized.
// Inverting the same rectangle twice restores it.
void CDC::InvertRect(const CRect* rect)
{
    if (rect != nullptr && !rect->IsRectEmpty())
        PatternBlt(*m_impl, ImageRectOf(*m_impl, *rect), DSTINVERT, nullptr);
}

void CDC::DrawFocusRect(const CRect* rect)
{
    if (rect == nullptr || rect->IsRectEmpty() || !m_impl->CanDraw())
        return;
    // A dotted XOR frame: drawing it again restores the pixels.
    const QRect r = ImageRectOf(*m_impl, *rect);
    gdi_detail::PixelSink sink = m_impl->Sink();
    // Plots every other pixel, as on a chessboard fixed to the DC's origin: offset (3, 1) is drawn
    // and (4, 1) is not. The phase does not depend on the rectangle, and a negative odd sum still
    // leaves a non-zero remainder.
    auto dot = [&](int x, int y)
    {
        if (((x - m_impl->origin.x()) + (y - m_impl->origin.y())) % 2 == 0)
            sink.Plot(x, y, 0xFFFFFFFFu, R2_XORPEN);
    };
    // The horizontal pass owns the corners and the vertical pass stays strictly between them.
    // Together with the checks for frames one pixel high or wide, this plots no pixel twice; a
    // second XOR would erase the dot.
    for (int x = r.left(); x <= r.right(); ++x)
    {
        dot(x, r.top());
        if (r.bottom() != r.top())
            dot(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y)
    {
        dot(r.left(), y);
        if (r.right() != r.left())
            dot(r.right(), y);
    }
}

void CDC::Draw3dRect(const CRect* rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (rect != nullptr)
        Draw3dRect(rect->left, rect->top, rect->Width(), rect->Height(), topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight)
{
    // Top and left stop a pixel short, leaving the top-right and bottom-left corners to the other
    // colour. The right and bottom sides are given as extents of -1 from the far edge: with x 10
    // and width 5, that is column 14. The background colour is not put back as SolidFill does.
    FillSolidRect(x, y, width - 1, 1, topLeft);
    FillSolidRect(x, y, 1, height - 1, topLeft);
    FillSolidRect(x + width, y, -1, height, bottomRight);
    FillSolidRect(x, y + height, width, -1, bottomRight);
}

namespace
{
// Both hooks are shared by all DCs of the process. They are atomic so that one thread can change a
// hook while another is painting.
std::atomic<DrawEdgeHook> g_drawEdgeHook{nullptr};
std::atomic<DrawFrameControlHook> g_drawFrameControlHook{nullptr};
} // namespace

// Replaces the hook in force; passing null brings back the built-in drawing.
void SetDrawEdgeHook(DrawEdgeHook hook)
{
    g_drawEdgeHook = hook;
}

void SetDrawFrameControlHook(DrawFrameControlHook hook)
{
    g_drawFrameControlHook = hook;
}

BOOL CDC::DrawEdge(CRect* rect, UINT edge, UINT flags)
{
    if (rect == nullptr)
        return 0;
    BOOL hooked = 0;
    // The pointer is loaded once, so the null test and the call see the same hook even if it is
    // replaced meanwhile. A non-zero return means the hook has handled the call and `hooked` is
    // the result; otherwise the built-in drawing goes on.
    if (DrawEdgeHook hook = g_drawEdgeHook.load(); hook != nullptr && hook(this, rect, edge, flags, &hooked))
        return hooked;
    // Work on a copy, as the caller's rectangle may change only under BF_ADJUST. EDGE_RAISED with
    // BF_RECT and BF_ADJUST turns (0, 0, 20, 20) into (2, 2, 18, 18).
    CRect r = *rect;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER))
        EdgeRing(*this, r, BorderColors(edge, true, flags), flags);
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER))
        EdgeRing(*this, r, BorderColors(edge, false, flags), flags);
    // By now `r` lies inside the rings, so the fill cannot paint over them.
    if (flags & BF_MIDDLE)
        SolidFill(*this, r.left, r.top, r.right, r.bottom,
                  GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    if (flags & BF_ADJUST)
        *rect = r;
    return 1;
}

BOOL CDC::DrawFrameControl(CRect* rect, UINT type, UINT state)
{
    if (rect == nullptr || rect->IsRectEmpty())
        return 0;
    BOOL hooked = 0;
    // Same protocol as in DrawEdge. The DrawEdge calls further down also pass through the edge
    // hook, so installing that one alone already changes these controls.
    if (DrawFrameControlHook hook = g_drawFrameControlHook.load();
        hook != nullptr && hook(this, rect, type, state, &hooked))
        return hooked;
    CRect r = *rect;
    const bool inactive = (state & DFCS_INACTIVE) != 0;
    const bool pushed = (state & DFCS_PUSHED) != 0;
    if (type == DFC_SCROLL || (type == DFC_BUTTON && (state & DFCS_BUTTONPUSH)))
    {
        // A flat button looks the same pushed or not, apart from the shifted scroll arrow.
        // BF_ADJUST leaves `r` as the interior in which the arrow is centred; the caller's
        // rectangle stays as it was.
        if (state & DFCS_FLAT)
            DrawEdge(&r, BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE | BF_ADJUST | BF_FLAT);
        else
            DrawEdge(&r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
        if (type == DFC_SCROLL)
        {
            if (pushed)
                r.OffsetRect(1, 1);
            const UINT direction = (state & 0xF) == DFCS_SCROLLCOMBOBOX ? DFCS_SCROLLDOWN : (state & 0x3);
            // A disabled arrow looks engraved: a highlight copy one pixel down and right goes
            // first, then the shadow-coloured arrow covers all but its rim.
            if (inactive)
            {
                CRect shadow = r;
                shadow.OffsetRect(1, 1);
                DrawArrow(*this, shadow, direction, GetSysColor(COLOR_3DHILIGHT));
            }
            DrawArrow(*this, r, direction, GetSysColor(inactive ? COLOR_3DSHADOW : COLOR_BTNTEXT));
        }
        return 1;
    }
    // Other control types draw nothing and return 0, so a caller can tell that they were not
    // handled.
    if (type != DFC_BUTTON)
        return 0;
    // Check boxes and radio buttons in a square at the left of the rectangle.
    const int side = std::min(r.Width(), r.Height());
    // The square is as large as the shorter side, flush left and centred vertically: in (0, 0, 13,
    // 21) the side is 13 and the box is (0, 4, 13, 17).
    CRect box(r.left, r.top + (r.Height() - side) / 2, r.left + side, r.top + (r.Height() - side) / 2 + side);
    const COLORREF face = GetSysColor(inactive || pushed ? COLOR_BTNFACE : COLOR_WINDOW);
    const COLORREF mark = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    // Button kinds other than radio fall through to the check box drawing.
    if ((state & 0xF) == DFCS_BUTTONRADIO)
    {
        // One saved state covers the pen, brush and raster operation changed below, including
        // those for the dot.
        const int saved = SaveDC();
        CPen pen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
        CBrush brush(face);
        SelectObject(&pen);
        SelectObject(&brush);
        SetROP2(R2_COPYPEN);
        Ellipse(&box);
        if (state & DFCS_CHECKED)
        {
            CBrush dot(mark);
            CPen dotPen(PS_SOLID, 1, mark);
            SelectObject(&dot);
            SelectObject(&dotPen);
            CRect inner = box;
            // The dot is inset by a third of the side: 13 gives 4 on each side and a dot 5 wide.
            inner.DeflateRect(side / 3, side / 3);
            Ellipse(&inner);
        }
        RestoreDC(saved);
        return 1;
    }
    // Flat and mono boxes get one ring, others two. BF_MIDDLE is left out because the face colour
    // depends on the state; `inner`, shrunk by BF_ADJUST, is filled separately and then bounds the
    // tick.
    CRect inner = box;
    if (state & (DFCS_FLAT | DFCS_MONO))
        DrawEdge(&inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST | ((state & DFCS_MONO) ? BF_MONO : BF_FLAT));
    else
        DrawEdge(&inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    SolidFill(*this, inner.left, inner.top, inner.right, inner.bottom, face);
    if (state & DFCS_CHECKED)
        DrawCheckMark(*this, inner, mark);
    return 1;
}

// Regions --------------------------------------------------------------------------------------

BOOL CDC::FillRgn(CRgn* region, CBrush* brush)
{
    // Returns 0 for a null argument and for a wrapper with no region or brush behind it. Because
    // the region is in device units, just the DC's origin is added, not the viewport and window
    // offsets that ImageRectOf applies.
    auto rgn = region != nullptr ? gdi_detail::RgnOf(*region) : nullptr;
    auto fill = brush != nullptr ? gdi_detail::BrushOf(*brush) : nullptr;
    if (!rgn || !fill)
        return 0;
    // Regions are in device coordinates.
    m_impl->FillImageRegion(rgn->region.translated(m_impl->origin), *fill, R2_COPYPEN);
    return 1;
}

BOOL CDC::PaintRgn(CRgn* region)
{
    // With no brush selected the pointer is null and FillRgn returns 0.
    return FillRgn(region, m_impl->state.brush);
}

BOOL CDC::FrameRgn(CRgn* region, CBrush* brush, int width, int height)
{
    auto rgn = region != nullptr ? gdi_detail::RgnOf(*region) : nullptr;
    auto fill = brush != nullptr ? gdi_detail::BrushOf(*brush) : nullptr;
    // Sizes below 1 must be turned away here: the loops below step by width and height, and a step
    // of 0 would never end.
    if (!rgn || !fill || width < 1 || height < 1)
        return 0;
    // The frame is the region less itself eroded by the frame size.
    const QRegion& source = rgn->region;
    // A pixel stays in the eroded region only if the source also holds the pixels at the tested
    // offsets around it. For a 10 by 10 square with width 2 and height 1, columns 2 to 7 and rows
    // 1 to 8 survive, so the frame is two columns and one row thick and lies inside the region.
    QRegion eroded = source;
    for (int dx = -width; dx <= width; dx += width)
        for (int dy = -height; dy <= height; dy += height)
            eroded &= source.translated(dx, dy);
    // The nine shifts above test just the full frame distance. The steps between, along each axis,
    // catch holes and notches thinner than the frame: with width 3, a one-pixel gap right beside a
    // pixel would otherwise be missed.
    for (int dx = 1; dx < width; ++dx)
        eroded &= source.translated(dx, 0) & source.translated(-dx, 0);
    for (int dy = 1; dy < height; ++dy)
        eroded &= source.translated(0, dy) & source.translated(0, -dy);
    m_impl->FillImageRegion(source.subtracted(eroded).translated(m_impl->origin), *fill, R2_COPYPEN);
    return 1;
}

BOOL CDC::InvertRgn(CRgn* region)
{
    auto rgn = region != nullptr ? gdi_detail::RgnOf(*region) : nullptr;
    if (!rgn)
        return 0;
    // The rectangles of a QRegion do not overlap, so each pixel is inverted once.
    for (const QRect& r : rgn->region.translated(m_impl->origin))
        PatternBlt(*m_impl, r, DSTINVERT, nullptr);
    return 1;
}

// Gradients ------------------------------------------------------------------------------------

BOOL CDC::GradientFill(const TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount, DWORD mode)
{
    // Triangle meshes are not drawn and return 0.
    if (vertices == nullptr || mesh == nullptr ||
        (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V))
        return 0;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG i = 0; i < meshCount; ++i)
    {
        // Indices are checked as the mesh is walked, so rectangles before a bad one have already
        // been painted when this returns 0.
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount)
            return 0;
        const TRIVERTEX& a = vertices[rects[i].UpperLeft];
        const TRIVERTEX& b = vertices[rects[i].LowerRight];
        if (a.x == b.x || a.y == b.y || !m_impl->CanDraw())
            continue;
        // The start colour sits on the left (top) edge, the end colour on the last column (row).
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        // The vertices may come in either order; the one further left (or higher) supplies the
        // start colour.
        const TRIVERTEX& first = (horizontal ? a.x <= b.x : a.y <= b.y) ? a : b;
        const TRIVERTEX& last = &first == &a ? b : a;
        // In image coordinates and 64 bits: a band of a zoomed scale may reach far past the bitmap,
        // and only the steps the clip shows are drawn, each in the colour of its place.
        const QPoint offset = m_impl->LogicalToImageOffset();
        const long long left = std::min<long long>(a.x, b.x) + offset.x();
        const long long right = std::max<long long>(a.x, b.x) + offset.x();
        const long long top = std::min<long long>(a.y, b.y) + offset.y();
        const long long bottom = std::max<long long>(a.y, b.y) + offset.y();
        const QRect bounds = m_impl->Clip().bounds;
        if (bounds.isEmpty())
            continue;
        const long long start = horizontal ? left : top;
        // The index of the last column or row, not their number: edges 10 and 15 give 4, so `k`
        // runs from 0 to 4 and the end colour falls exactly on the last one.
        const long long steps = (horizontal ? right - left : bottom - top) - 1;
        // `k` is counted from the true start even when that lies off the image, so clipping skips
        // steps without shifting colours. If the clip misses the band, `from` exceeds `to` and
        // nothing is drawn.
        const long long from = std::max<long long>(0, (horizontal ? bounds.left() : bounds.top()) - start);
        const long long to =
            std::min<long long>(steps, (horizontal ? bounds.right() : bounds.bottom()) - start);
        // The other extent, cut to the clip.
        const long long across0 =
            std::max<long long>(horizontal ? top : left, horizontal ? bounds.top() : bounds.left());
        // The clip's bottom() and right() are the last pixels inside, while this end is excluded,
        // hence the 1.
        const long long across1 = std::min<long long>(horizontal ? bottom : right,
                                                      (horizontal ? bounds.bottom() : bounds.right()) + 1LL);
        if (across1 <= across0)
            continue;
        gdi_detail::PixelSink sink = m_impl->Sink();
        for (long long k = from; k <= to; ++k)
        {
            // Interpolates in 16 bits and keeps the high byte: from 0 to 0xFF00 with 4 steps, k =
            // 2 gives 32640, which becomes 127. A band one pixel long has 0 steps and takes the
            // start colour instead of dividing by zero. The vertices' alpha is ignored.
            auto mix = [&](COLOR16 from16, COLOR16 to16)
            {
                const long long value =
                    steps == 0 ? from16 : from16 + (static_cast<long long>(to16) - from16) * k / steps;
                return static_cast<int>(value >> 8);
            };
            const QRgb color = 0xFF000000u | (mix(first.Red, last.Red) << 16) |
                               (mix(first.Green, last.Green) << 8) | mix(first.Blue, last.Blue);
            // The values fit an int again, since `k` and the cross extent have been cut to the
            // clip.
            const int at = static_cast<int>(start + k);
            const int low = static_cast<int>(across0);
            const int extent = static_cast<int>(across1 - across0);
            const QRect band = horizontal ? QRect(at, low, 1, extent) : QRect(low, at, extent, 1);
            sink.Fill(band, color, R2_COPYPEN);
        }
    }
    return 1;
}

// Paths ------------------------------------------------------------------------------------------

BOOL CDC::BeginPath()
{
    m_impl->recordingPath = true;
    m_impl->recording = QPainterPath();
    m_impl->path.reset();
    return 1;
}

BOOL CDC::EndPath()
{
    if (!m_impl->recordingPath)
        return 0;
    m_impl->recordingPath = false;
    // The fill rule is fixed here, so a later SetPolyFillMode does not affect this path. The
    // finished path is what SelectClipPath, FillPath, StrokePath and StrokeAndFillPath need; until
    // EndPath has run they return 0.
    m_impl->recording.setFillRule(m_impl->state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    m_impl->path = m_impl->recording;
    m_impl->recording = QPainterPath();
    return 1;
}

// Succeeds even if no path was begun, and also drops a finished one.
BOOL CDC::AbortPath()
{
    m_impl->recordingPath = false;
    m_impl->recording = QPainterPath();
    m_impl->path.reset();
    return 1;
}

BOOL CDC::CloseFigure()
{
    if (!m_impl->recordingPath)
        return 0;
    m_impl->recording.closeSubpath();
    return 1;
}

BOOL CDC::SelectClipPath(int mode)
{
    if (!m_impl->path)
        return 0;
    // The path is kept in logical coordinates while SelectClipRgn wants device ones. A viewport
    // origin of 10 and a window origin of 3 move it by 7.
    const QPoint toDevice = m_impl->state.viewportOrg - m_impl->state.windowOrg;
    QPainterPath path = *m_impl->path;
    if (m_impl->CanDraw())
    {
        // Only the part over the image can clip anything. A polygon reaching far past it (a
        // band to a far-off value's row) is cut to it first: the toolkit loses memory making
        // the region of one that tall.
        QPainterPath over;
        // The image's rectangle is moved back into logical coordinates to match the path, and
        // grown by a pixel so that the cut edges fall outside the image.
        over.addRect(
            QRectF(m_impl->image->rect().adjusted(-1, -1, 1, 1)).translated(-m_impl->LogicalToImageOffset()));
        path = path.intersected(over);
    }
    QRegion region;
    // Combining with XOR makes an area covered by two of the polygons drop out again. toPolygon
    // rounds the points to whole pixels.
    for (const QPolygonF& polygon : path.toFillPolygons())
        region = region.xored(QRegion(polygon.toPolygon(), path.fillRule()));
    region.translate(toDevice);
    // The path is used up even if selecting the clip fails.
    m_impl->path.reset();
    CRgn rgn;
    // The empty rectangle gives the wrapper a region object to hold; its content is then replaced.
    rgn.CreateRectRgn(0, 0, 0, 0);
    gdi_detail::RgnOf(rgn)->region = region;
    return SelectClipRgn(&rgn, mode) != RGN_ERROR;
}

BOOL CDC::FillPath()
{
    if (!m_impl->path)
        return 0;
    // Painting uses the path up, so it is copied out before the member is cleared. A second
    // FillPath or StrokePath without a new path returns 0.
    const QPainterPath path = *m_impl->path;
    m_impl->path.reset();
    const auto& state = m_impl->state;
    m_impl->Paint([&](QPainter& p)
                  { p.fillPath(path, gdi_detail::ToQBrush(m_impl->Brush(), state.bkColor, state.bkMode)); },
                  state.rop2);
    return 1;
}

BOOL CDC::StrokePath()
{
    if (!m_impl->path)
        return 0;
    const QPainterPath path = *m_impl->path;
    m_impl->path.reset();
    m_impl->Paint([&](QPainter& p) { p.strokePath(path, gdi_detail::ToQPen(m_impl->Pen())); },
                  m_impl->state.rop2);
    return 1;
}

// Needed as one call because FillPath followed by StrokePath would find the path already gone.
BOOL CDC::StrokeAndFillPath()
{
    if (!m_impl->path)
        return 0;
    const QPainterPath path = *m_impl->path;
    m_impl->path.reset();
    const auto& state = m_impl->state;
    m_impl->Paint(
        [&](QPainter& p)
        {
            // The fill goes first so that the outline stays whole on top of it.
            p.fillPath(path, gdi_detail::ToQBrush(m_impl->Brush(), state.bkColor, state.bkMode));
            p.strokePath(path, gdi_detail::ToQPen(m_impl->Pen()));
        },
        state.rop2);
    return 1;
}
