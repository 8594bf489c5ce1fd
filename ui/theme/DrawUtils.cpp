/*
 * Stateless helpers that draw with GDI or compute points and colours. Shapes given a colour create
 * their own pen or brush and put the old ones back, while the line-drawing helpers without a
 * colour use what the caller has selected. Filled triangles and arrow heads share one polygon
 * routine, gradients share one two-vertex fill, and pie slices and labels share one circle
 * function, so they agree on angles.
 */
#include "ui/theme/DrawUtils.h"

#include "platform/paint/Image.h"
#include "platform/paint/Resources.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// The pen has the fill colour, so the outline does not show in whatever pen the caller had
// selected. The old objects go back before the local ones are destroyed, since GDI cannot delete a
// selected object.
void FillPolygonWith(CDC* dc, const CPoint* points, int count, COLORREF color)
{
    CPen pen(PS_SOLID, 1, color);
    CBrush brush(color);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->Polygon(points, count);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

TRIVERTEX Vertex(int x, int y, COLORREF color)
{
    TRIVERTEX v;
    v.x = x;
    v.y = y;
    // Gradient vertices take 16-bit channels, so 0xFF becomes 0xFF00.
    v.Red = static_cast<COLOR16>(GetRValue(color) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(color) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(color) << 8);
    v.Alpha = static_cast<COLOR16>(((color >> 24) & 0xFF) << 8);
    return v;
}

// The end points of the two strokes of an arrow head.
void ArrowHeadPoints(int x, int y, double direction, int size, CPoint* first, CPoint* second)
{
    // Size 5 gives strokes of 20. They leave the tip at 30 degrees to either side of the
    // direction, so the direction points back along the shaft. Positive angles turn clockwise on
    // screen here, because y grows downwards.
    const double length = size + 15;
    const double a = direction - std::numbers::pi / 6;
    const double b = direction + std::numbers::pi / 6;
    *first = CPoint(x + static_cast<int>(std::cos(a) * length), y + static_cast<int>(std::sin(a) * length));
    *second = CPoint(x + static_cast<int>(std::cos(b) * length), y + static_cast<int>(std::sin(b) * length));
}

// A point at fraction `f` of a turn, counter-clockwise from 3 o'clock.
CPoint PointOnCircle(CPoint centre, double radius, double f)
{
    const double angle = 2 * std::numbers::pi * f;
    // Sine is subtracted because y grows downwards, which makes 0.25 the top of the circle.
    return CPoint(centre.x + static_cast<int>(std::lround(radius * std::cos(angle))),
                  centre.y - static_cast<int>(std::lround(radius * std::sin(angle))));
}
} // namespace

int DistanceToSegment(int x1, int y1, int x2, int y2, int px, int py)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double lengthSquared = dx * dx + dy * dy;
    // Starting from the end point covers both a segment of length 0 and a projection beyond the
    // end.
    double qx = x2;
    double qy = y2;
    if (lengthSquared > 0)
    {
        // Position of the nearest point along the line, 0 at the start and 1 at the end. For (0,
        // 0) to (10, 0) and the point (13, 4), t is 1.3, so the end is used and the distance is 5.
        const double t = ((px - x1) * dx + (py - y1) * dy) / lengthSquared;
        if (t < 0)
            qx = x1, qy = y1;
        else if (t <= 1)
            qx = x1 + t * dx, qy = y1 + t * dy;
    }
    return static_cast<int>(std::hypot(px - qx, py - qy));
}

bool LineIntersection(CPoint* out, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    // Also 0 when either pair of points coincides, as such a pair defines no line.
    const float denominator = static_cast<float>((y4 - y3) * (x2 - x1) - (y2 - y1) * (x4 - x3));
    if (denominator == 0.0f)
        return false;
    // Not limited to 0..1, so the result may lie outside both segments. For (0, 0)-(10, 10) and
    // (0, 10)-(10, 0), t is -100 / -200 = 0.5, giving (5, 5).
    const float t = static_cast<float>((y1 - y3) * (x4 - x3) - (x1 - x3) * (y4 - y3)) / denominator;
    out->x = x1 + static_cast<int>(t * static_cast<float>(x2 - x1));
    out->y = y1 + static_cast<int>(t * static_cast<float>(y2 - y1));
    return true;
}

void DrawUpTriangle(CDC* dc, int x, int y, int rows)
{
    for (int i = 0; i < rows; ++i)
    {
        // The end pixel is not drawn, so row i is 2 * i + 1 pixels wide: 1, 3, 5.
        dc->MoveTo(x - i, y + i);
        dc->LineTo(x + 1 + i, y + i);
    }
}

void DrawDownTriangle(CDC* dc, int x, int y, int rows)
{
    for (int i = 0; i < rows; ++i)
    {
        dc->MoveTo(x - i, y - i);
        dc->LineTo(x + 1 + i, y - i);
    }
}

void FillTriangleLeft(CDC* dc, int x, int y, int length, int height, COLORREF color)
{
    // The base reaches height / 2 + 1 to each side of y, so an odd height gives the same triangle
    // as the even one below it.
    const CPoint points[] = {{x, y}, {x + length, y - height / 2 - 1}, {x + length, y + height / 2 + 1}};
    FillPolygonWith(dc, points, 3, color);
}

void FillTriangleRight(CDC* dc, int x, int y, int length, int height, COLORREF color)
{
    const CPoint points[] = {
        {x - length + 2, y - height / 2 - 1}, {x - length + 2, y + height / 2 + 1}, {x + 1, y}};
    FillPolygonWith(dc, points, 3, color);
}

void DrawArrowHead(CDC* dc, int x, int y, double direction, int size)
{
    CPoint first;
    CPoint second;
    ArrowHeadPoints(x, y, direction, size, &first, &second);
    dc->MoveTo(x, y);
    dc->LineTo(first);
    dc->MoveTo(x, y);
    dc->LineTo(second);
}

void FillArrowHead(CDC* dc, int x, int y, double direction, int size, COLORREF color)
{
    CPoint points[3] = {{x, y}, {}, {}};
    ArrowHeadPoints(x, y, direction, size, &points[1], &points[2]);
    FillPolygonWith(dc, points, 3, color);
}

void DrawRectOutline(CDC* dc, const CRect& rect, COLORREF color, int width)
{
    CPen pen(PS_SOLID, width, color);
    CPen* oldPen = dc->SelectObject(&pen);
    // The null brush keeps Rectangle from filling the inside.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&rect);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void FillGradientRect(CDC* dc, const CRect& rect, COLORREF color1, COLORREF color2, bool horizontal)
{
    const TRIVERTEX vertices[2] = {Vertex(rect.left, rect.top, color1),
                                   Vertex(rect.right, rect.bottom, color2)};
    // The mesh names the two vertices by index: opposite corners, each with its own colour.
    GRADIENT_RECT mesh{0, 1};
    dc->GradientFill(vertices, 2, &mesh, 1, horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}

void FillGradientRect3(CDC* dc, const CRect& rect, COLORREF color1, COLORREF color2, COLORREF color3,
                       bool horizontal)
{
    CRect first = rect;
    CRect second = rect;
    // Both halves use the same middle coordinate, which leaves no gap or overlap: 0 to 101 splits
    // into 0 to 50 and 50 to 101.
    if (horizontal)
        first.right = second.left = (rect.left + rect.right) / 2;
    else
        first.bottom = second.top = (rect.top + rect.bottom) / 2;
    FillGradientRect(dc, first, color1, color2, horizontal);
    FillGradientRect(dc, second, color2, color3, horizontal);
}

// The caller must have begun a path and added its lines. The path becomes the clip, so filling a
// plain rectangle colours only the shape.
void FillPathGradient(CDC* dc, COLORREF color1, COLORREF color2)
{
    dc->CloseFigure();
    dc->EndPath();
    // RGN_COPY replaces the current clip, and the last call removes clipping altogether; a caller
    // that needs its own clip has to save the DC around this.
    dc->SelectClipPath(RGN_COPY);
    CRect box;
    // The box bounds the clipped shape, so the gradient spans the shape and not the whole window.
    dc->GetClipBox(&box);
    FillGradientRect(dc, box, color1, color2, false);
    dc->SelectClipRgn(nullptr);
}

// Needs the same open path as FillPathGradient and has the same effect on the clip.
void FillPathSolid(CDC* dc, COLORREF color)
{
    dc->CloseFigure();
    dc->EndPath();
    dc->SelectClipPath(RGN_COPY);
    CRect box;
    dc->GetClipBox(&box);
    dc->FillSolidRect(&box, color);
    dc->SelectClipRgn(nullptr);
}

void FillRectAlpha(CDC* dc, const CRect& rect, COLORREF color, int opacity)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap bitmap;
    // Made from the target DC, because a new memory DC holds a monochrome bitmap and would lose
    // the colour.
    bitmap.CreateCompatibleBitmap(dc, rect.Width(), rect.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, rect.Width(), rect.Height(), color);
    BLENDFUNCTION blend;
    // Clamped before the cast, since 256 would wrap to 0 and make the fill invisible.
    blend.SourceConstantAlpha = static_cast<BYTE>(std::clamp(opacity, 0, 255));
    dc->AlphaBlend(rect.left, rect.top, rect.Width(), rect.Height(), &memory, 0, 0, rect.Width(),
                   rect.Height(), blend);
    memory.SelectObject(old);
}

COLORREF BlendColor(COLORREF a, COLORREF b, int alpha)
{
    // Alpha 0 gives exactly a and 255 exactly b. A channel of 200 blended 25 towards 0 becomes 200
    // * 230 / 255 = 180. Alpha is not clamped, so callers keep it within 0..255.
    auto mix = [alpha](int ca, int cb) { return (ca * (255 - alpha) + cb * alpha) / 255; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
               mix(GetBValue(a), GetBValue(b)));
}

COLORREF DarkenColor(COLORREF color, int percent)
{
    // A fixed amount, not a share of the channel: 10 percent takes 25 off each, so 200 becomes 175
    // and 20 becomes 0.
    const int d = percent * 255 / 100;
    auto darken = [d](int c) { return std::max(c - d, 0); };
    return RGB(darken(GetRValue(color)), darken(GetGValue(color)), darken(GetBValue(color)));
}

COLORREF LightenColor(COLORREF color)
{
    // The limit of 179 keeps the sum within a byte: 178 becomes 254.
    auto lighten = [](int c) { return c < 179 ? c + 76 : 255; };
    return RGB(lighten(GetRValue(color)), lighten(GetGValue(color)), lighten(GetBValue(color)));
}

COLORREF ContrastTextColor(COLORREF background, COLORREF lightText, COLORREF darkText)
{
    // Green weighs most, so pure green (about 150) gets the dark text and pure red (about 76) the
    // light one.
    const double luma =
        0.299 * GetRValue(background) + 0.587 * GetGValue(background) + 0.114 * GetBValue(background);
    return luma > 127 ? darkText : lightText;
}

void DrawLockedMenuBackground(CDC* dc, const CRect& rect, COLORREF color)
{
    dc->FillSolidRect(&rect, color);
    CRect lower = rect;
    // Truncated, so a height of 20 darkens the bottom 6 rows.
    lower.top = rect.bottom - rect.Height() / 3;
    dc->FillSolidRect(&lower, BlendColor(color, RGB(0, 0, 0), 25));
}

void DrawPieSlice(CDC* dc, const CRect& rect, double start, double end, COLORREF color)
{
    end = std::min(end, 1.0);
    // Rounding can bring the end points of a thin slice together, and Pie draws the whole ellipse
    // when they coincide; the minimum makes that less likely. A slice from 0.2 to 0.201 is drawn
    // from 0.196. A full slice from 0 to 1 relies on the same behaviour.
    if (end - start < 0.005)
        start = end - 0.005;
    const CPoint centre = rect.CenterPoint();
    const double radius = rect.right - centre.x - 1;
    const int saved = dc->SaveDC();
    CBrush brush(color);
    // Without the null pen, Pie would outline the slice.
    dc->SelectStockObject(NULL_PEN);
    dc->SelectObject(&brush);
    dc->Pie(&rect, PointOnCircle(centre, radius, start), PointOnCircle(centre, radius, end));
    dc->RestoreDC(saved);
}

void DrawPieLabel(CDC* dc, const CRect& rect, double start, double end, const char* text, COLORREF color)
{
    if (text == nullptr)
        return;
    const CPoint centre = rect.CenterPoint();
    const double radius = rect.right - centre.x - 1;
    // Uses the same cap on the end as DrawPieSlice, but not its minimum width. A slice from 0.5 to
    // 1 has its label at 0.75, straight below the centre.
    const CPoint at = PointOnCircle(centre, radius / 2, (start + std::min(end, 1.0)) / 2);
    const int saved = dc->SaveDC();
    // Makes the point passed to TextOut the middle of the baseline instead of the top left corner.
    dc->SetTextAlign(TA_CENTER | TA_BASELINE);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(color);
    dc->TextOut(at.x, at.y, text);
    dc->RestoreDC(saved);
}

bool LoadPngIntoImage(CImage& image, UINT id)
{
    const ResourceData resource = FindResourceData("PNG", id);
    // Returns before the image is touched, so the caller's old picture stays in place.
    if (!resource || resource.size == 0)
        return false;
    return image.LoadFromMemory(resource.data, resource.size);
}
