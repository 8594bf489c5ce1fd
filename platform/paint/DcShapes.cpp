// Lines, shapes, fills and paths of CDC.
#include "platform/paint/Dc.h"

#include "platform/paint/detail/DcImpl.h"

#include <cmath>
#include <numbers>

namespace gdi_detail
{
namespace
{
// GDI's cosmetic dash lengths in pixels, on then off.
constexpr int kDash[] = {18, 6};
constexpr int kDot[] = {3, 3};
constexpr int kDashDot[] = {9, 6, 3, 6};
constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};
constexpr int kAlternate[] = {1, 1};

// The spans point at the static arrays above, so callers may keep them. Any style not listed,
// PS_USERSTYLE included, gives an empty span, which DashOnAt and the line code take as an unbroken
// line.
std::span<const int> CosmeticPattern(int dashStyle)
{
    switch (dashStyle)
    {
    case PS_DASH:
        return kDash;
    case PS_DOT:
        return kDot;
    case PS_DASHDOT:
        return kDashDot;
    case PS_DASHDOTDOT:
        return kDashDotDot;
    case PS_ALTERNATE:
        return kAlternate;
    default:
        return {};
    }
}

// Steps along a line with Bresenham's rule, end pixel excluded, calling
// `plot(x, y)` for each pixel in order.
template <class Plot> void WalkLine(QPoint a, QPoint b, Plot plot)
{
    // The longer axis advances on each step and the shorter one only when the error turns
    // positive, so exactly max(dx, dy) pixels are plotted. From (0,0) to (5,2) the error starts at
    // -1 and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2). Equal end points plot nothing.
    const int dx = std::abs(b.x() - a.x());
    const int dy = std::abs(b.y() - a.y());
    const int sx = b.x() >= a.x() ? 1 : -1;
    const int sy = b.y() >= a.y() ? 1 : -1;
    int x = a.x();
    int y = a.y();
    if (dx >= dy)
    {
        int error = 2 * dy - dx;
        for (int i = 0; i < dx; ++i)
        {
            plot(x, y);
            if (error > 0)
            {
                y += sy;
                error -= 2 * dx;
            }
            error += 2 * dy;
            x += sx;
        }
    }
    else
    {
        int error = 2 * dx - dy;
        for (int i = 0; i < dy; ++i)
        {
            plot(x, y);
            if (error > 0)
            {
                x += sx;
                error -= 2 * dy;
            }
            error += 2 * dx;
            y += sy;
        }
    }
}
} // namespace

std::span<const int> CosmeticPatternOf(const PenData& pen)
{
    return CosmeticPattern(pen.DashStyle());
}

// Tells whether the pixel at `phase`, counted from the start of the stroke, is inked. Even entries
// of the pattern are dashes, odd ones gaps. With {18, 6} the cycle is 24: phase 20 leaves 2 after
// the dash is subtracted, which falls in the gap, and phase 24 wraps back to 0 and is inked.
bool DashOnAt(std::span<const int> pattern, int phase)
{
    // This test also keeps the modulo below from dividing by a total of zero.
    if (pattern.empty())
        return true;
    int total = 0;
    for (int length : pattern)
        total += length;
    int position = phase % total;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        if (position < pattern[i])
            return i % 2 == 0;
        position -= pattern[i];
    }
    return true;
}

// Draws one segment in image coordinates, without its end pixel. `dashPhase` is both input and
// output: it counts the pixels walked so far, so a caller that passes the same variable for
// successive segments gets a pattern that runs on around the corners.
void DrawCosmeticLine(PixelSink& sink, QPoint a, QPoint b, const PenData& pen, const DcState& state,
                      int& dashPhase)
{
    const std::span<const int> pattern = CosmeticPattern(pen.DashStyle());
    const QRgb color = ToPixel(pen.color);
    // This is the number of pixels WalkLine would visit, so the rectangles below cover the same
    // pixels.
    const int length = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    // The end pixel has to stay out whichever way the line runs. Going left from x = 10 to x = 4,
    // the rectangle starts at 4 + 1 = 5 and is 6 wide, covering 5 to 10.
    if (pattern.empty())
    {
        // A solid horizontal or vertical line is a one-pixel-thick rectangle.
        if (a.y() == b.y() && length > 0)
            sink.Fill(
                QRect(QPoint(std::min(a.x(), b.x() + (b.x() < a.x() ? 1 : 0)), a.y()), QSize(length, 1)),
                color, state.rop2);
        else if (a.x() == b.x() && length > 0)
            sink.Fill(
                QRect(QPoint(a.x(), std::min(a.y(), b.y() + (b.y() < a.y() ? 1 : 0))), QSize(1, length)),
                color, state.rop2);
        else
            WalkLine(a, b, [&](int x, int y) { sink.Plot(x, y, color, state.rop2); });
        // Advances the counter just as the dashed branch does pixel by pixel.
        dashPhase += length;
        return;
    }
    const QRgb background = ToPixel(state.bkColor);
    WalkLine(a, b,
             [&](int x, int y)
             {
                 // The phase moves on for gap pixels too, even when a transparent background
                 // leaves them unpainted. In opaque mode the gaps go through the same raster
                 // operation as the dashes.
                 if (DashOnAt(pattern, dashPhase++))
                     sink.Plot(x, y, color, state.rop2);
                 else if (state.bkMode == OPAQUE)
                     sink.Plot(x, y, background, state.rop2);
             });
}

// Builds the Qt pen for strokes done by QPainter. Qt measures dash lengths in pen widths, not
// pixels, so most of the work here is converting units.
QPen ToQPen(const PenData& pen)
{
    if (pen.IsNull())
        return Qt::NoPen;
    QPen qpen(QColor::fromRgb(ToPixel(pen.color)));
    // Used as a divisor for the user dashes, so it must not be zero. The pen itself gets width 0
    // for thin lines, which Qt draws one pixel wide under any transform.
    const int width = std::max(pen.width, 1);
    qpen.setWidth(pen.width <= 1 ? 0 : pen.width);
    switch (pen.style & PS_ENDCAP_MASK)
    {
    case PS_ENDCAP_FLAT:
        qpen.setCapStyle(Qt::FlatCap);
        break;
    case PS_ENDCAP_SQUARE:
        qpen.setCapStyle(Qt::SquareCap);
        break;
    // A thin pen gets flat caps, since round ones could lengthen its short dashes and close the
    // gaps.
    default:
        qpen.setCapStyle(pen.width <= 1 ? Qt::FlatCap : Qt::RoundCap);
        break;
    }
    switch (pen.style & PS_JOIN_MASK)
    {
    case PS_JOIN_BEVEL:
        qpen.setJoinStyle(Qt::BevelJoin);
        break;
    case PS_JOIN_MITER:
        qpen.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        qpen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    // A user dash of 10 with a pen 4 wide becomes 2.5 pen widths; the 0.01 floor keeps a zero
    // length from reaching Qt. The stock patterns are divided by 3 for wide pens, so {18, 6}
    // becomes 6 widths on and 2 off, while thin pens keep 18 and 6.
    QList<qreal> dashes;
    if (pen.DashStyle() == PS_USERSTYLE)
        for (DWORD length : pen.userDashes)
            dashes << std::max(0.01, static_cast<double>(length) / width);
    else
        for (int length : CosmeticPattern(pen.DashStyle()))
            dashes << static_cast<double>(length) / (pen.width <= 1 ? 1 : 3);
    // Qt expects dash and gap in pairs, so an odd list is written twice: {5, 3, 2} becomes {5, 3,
    // 2, 5, 3, 2}, and dashes and gaps swap roles in the second half. With fewer than two entries
    // the pen stays solid.
    if (dashes.size() >= 2)
        qpen.setDashPattern(dashes.size() % 2 == 0 ? dashes : dashes + dashes);
    return qpen;
}

} // namespace gdi_detail

using gdi_detail::CosmeticPatternOf;
using gdi_detail::DashOnAt;
using gdi_detail::DcImpl;

namespace
{
QPoint ToQ(CPoint p)
{
    return QPoint(p.x, p.y);
}

// Runs a painter-based draw with the DC's pen, brush and background mode.
void PaintWithObjects(DcImpl& impl, bool usePen, bool useBrush, const std::function<void(QPainter&)>& draw)
{
    // Callers pass `draw` logical coordinates, unlike the PixelSink code, which adds
    // LogicalToImageOffset itself.
    const auto& state = impl.state;
    impl.Paint(
        [&](QPainter& painter)
        {
            // A tool that is not wanted is set to none explicitly, so that no pen or brush already
            // on the painter takes part in the drawing.
            painter.setPen(usePen ? gdi_detail::ToQPen(impl.Pen()) : QPen(Qt::NoPen));
            painter.setBrush(useBrush ? gdi_detail::ToQBrush(impl.Brush(), state.bkColor, state.bkMode)
                                      : QBrush(Qt::NoBrush));
            painter.setBackgroundMode(state.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
            painter.setBackground(QColor::fromRgb(gdi_detail::ToPixel(state.bkColor)));
            draw(painter);
        },
        state.rop2);
}

// Strokes the polyline through `count` logical points, `at(i)` giving each,
// with GDI rules: cosmetic pens pixel by pixel, others by the painter.
template <class At> void StrokePolyline(DcImpl& impl, int count, At at)
{
    // Every caller may pass a null pen or a short list, because both end here without touching the
    // image.
    if (count < 2 || impl.Pen().IsNull() || !impl.CanDraw())
        return;
    if (impl.Pen().IsCosmetic())
    {
        gdi_detail::PixelSink sink = impl.Sink();
        const QPoint offset = impl.LogicalToImageOffset();
        // One phase serves the whole polyline. As each segment omits its end pixel and the next
        // one starts on it, a joint is plotted once, which matters for raster operations such as
        // XOR. The last point of an open polyline stays unplotted.
        int phase = 0;
        QPoint previous = at(0) + offset;
        for (int i = 1; i < count; ++i)
        {
            const QPoint next = at(i) + offset;
            gdi_detail::DrawCosmeticLine(sink, previous, next, impl.Pen(), impl.state, phase);
            previous = next;
        }
        return;
    }
    // drawPolyline needs contiguous QPoints, while `at` computes them one at a time. The offset is
    // not added here, as it is in the branch above.
    std::vector<QPoint> logical;
    logical.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        logical.push_back(at(i));
    PaintWithObjects(impl, true, false,
                     [&](QPainter& p) { p.drawPolyline(logical.data(), static_cast<int>(logical.size())); });
}

// Records a figure while a path is open; true when it did.
bool RecordPath(DcImpl& impl, const QPainterPath& figure)
{
    if (!impl.recordingPath)
        return false;
    // addPath appends the figure as a separate one, with no line joining it to what was recorded
    // before.
    impl.recording.addPath(figure);
    return true;
}

// Accepts corners in any order and treats right and bottom as exclusive. (10, 10, 4, 2) becomes a
// QRect at (4, 2) of size 6 x 8, whose right() is 9, the last column covered.
QRect NormalRect(int left, int top, int right, int bottom)
{
    CRect r(left, top, right, bottom);
    r.NormalizeRect();
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The outline box of Rectangle and friends: last column and row left out.
QRect OutlineBox(const QRect& r)
{
    // Qt strokes an outline through left + width, so a rectangle 10 wide is handed over as 9 and
    // its right edge lands on the tenth column.
    return QRect(r.left(), r.top(), r.width() - 1, r.height() - 1);
}

// Direction from the centre of the box to a point, in degrees counter-clockwise from three
// o'clock, between -180 and 180. The y difference is negated because y grows downwards: for a 10 x
// 10 box at the origin, (5, 0) gives 90.
double RadialAngle(const QRect& box, int x, int y)
{
    const double cx = box.left() + box.width() / 2.0;
    const double cy = box.top() + box.height() / 2.0;
    return std::atan2(-(y - cy), x - cx) * 180.0 / std::numbers::pi;
}

// Turns two radial points into the start and sweep that Qt takes, in sixteenths of a degree. The
// sweep is kept above 0 and at most 360, so arcs run counter-clockwise: from 90 to 0 the
// difference is -90, which becomes 270, giving 1440 and 4320. Coinciding directions give a full
// turn.
void ArcAngles(const QRect& box, int sx, int sy, int ex, int ey, int& start16, int& span16)
{
    const double start = RadialAngle(box, sx, sy);
    double span = RadialAngle(box, ex, ey) - start;
    if (span <= 0)
        span += 360.0;
    start16 = static_cast<int>(std::lround(start * 16));
    span16 = static_cast<int>(std::lround(span * 16));
}

// A convex shape as one run of pixels per row: row `top + i` covers
// [left[i], right[i]] (inclusive), empty when right < left.
struct Spans
{
    // `left` and `right` must have the same length, as Rows() looks at `left` alone. Coordinates
    // are logical until DrawSpans adds its offset.
    int top = 0;
    std::vector<int> left;
    std::vector<int> right;

    int Rows() const { return static_cast<int>(left.size()); }
    // Rows outside the shape count as empty, and are tested before the vectors are indexed.
    // InteriorOf relies on this when it asks for the rows above the first and below the last.
    bool Empty(int i) const { return i < 0 || i >= Rows() || right[i] < left[i]; }
};

// The ellipse inscribed in the pixels of `box` (box.left()..box.right()):
// pixel centres inside it, and each row at least its middle pixel(s), so the
// shape reaches every edge of the box.
Spans EllipseSpans(const QRect& box)
{
    Spans spans;
    spans.top = box.top();
    const int rows = box.height();
    // An empty box can arrive with a negative height; it yields no rows, and the loop that divides
    // by `ry` does not run.
    spans.left.resize(static_cast<size_t>(std::max(0, rows)));
    spans.right.resize(spans.left.size());
    const double cx = box.left() + box.width() / 2.0;
    const double cy = box.top() + box.height() / 2.0;
    const double rx = box.width() / 2.0;
    const double ry = box.height() / 2.0;
    // Each row is sampled at its middle, hence the 0.5. For a 4 x 4 box at the origin, row 0 has
    // dy = -0.75 and half = 1.32, giving columns 1 to 2; row 1 has half = 1.94, giving 0 to 3.
    for (int i = 0; i < rows; ++i)
    {
        const double dy = (box.top() + i + 0.5 - cy) / ry;
        const double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        int left = static_cast<int>(std::ceil(cx - half - 0.5));
        int right = static_cast<int>(std::floor(cx + half - 0.5));
        // Happens for an even width when `half` is under 0.5. In a box 4 wide and 40 high, row 0
        // has half = 0.44, so left is 2 and right is 1; the row then takes columns 1 and 2.
        if (right < left)
        {
            // The middle pixel, or the middle two of an even width.
            left = static_cast<int>(std::floor(cx - 0.5));
            right = static_cast<int>(std::ceil(cx - 0.5));
        }
        spans.left[static_cast<size_t>(i)] = std::max(left, box.left());
        spans.right[static_cast<size_t>(i)] = std::min(right, box.right());
    }
    return spans;
}

// A rectangle with corners rounded by quarters of an ellipse `ew` x `eh`.
Spans RoundRectSpans(const QRect& box, int ew, int eh)
{
    // A corner ellipse larger than the box is cut down to it, so at the limit the shape becomes
    // the full ellipse.
    ew = std::clamp(ew, 0, box.width());
    eh = std::clamp(eh, 0, box.height());
    Spans spans;
    spans.top = box.top();
    const int rows = box.height();
    spans.left.assign(static_cast<size_t>(std::max(0, rows)), box.left());
    spans.right.assign(spans.left.size(), box.right());
    // Corners this small have nothing to round off, so the plain rectangle set up above is
    // returned.
    if (ew < 2 || eh < 2)
        return spans;
    // One ellipse in the top left corner supplies the insets for all four corners.
    const Spans corner = EllipseSpans(QRect(box.left(), box.top(), ew, eh));
    const int upper = (eh + 1) / 2; // rows of the corner's upper half
    // Each inset is applied to both ends of a row and of its mirror row. In a 10 x 10 box with 4 x
    // 4 corners the first inset is 1 and the second 0, so rows 0 and 9 cover columns 1 to 8 and
    // the others 0 to 9. A middle row that is its own mirror just gets the same values twice.
    for (int i = 0; i < upper && i < rows; ++i)
    {
        const int inset = corner.left[static_cast<size_t>(i)] - box.left();
        const int mirror = rows - 1 - i;
        for (int row : {i, mirror})
        {
            spans.left[static_cast<size_t>(row)] = box.left() + inset;
            spans.right[static_cast<size_t>(row)] = box.right() - inset;
        }
    }
    return spans;
}

// The part of row i inside the shape that is not on its outline: pixels
// whose row neighbours above and below are in the shape too.
std::pair<int, int> InteriorOf(const Spans& spans, int i)
{
    // The first and last rows of a shape are all outline. {1, 0} is the empty range; the code
    // below may also return left > right, so callers must test for that.
    if (spans.Empty(i) || spans.Empty(i - 1) || spans.Empty(i + 1))
        return {1, 0};
    const auto at = [](const std::vector<int>& v, int k) { return v[static_cast<size_t>(k)]; };
    // For the 4 x 4 ellipse, row 1 covers 0 to 3 and row 0 above it 1 to 2, so the interior is
    // max(1, 1, 0) = 1 to min(2, 2, 3) = 2, and columns 0 and 3 are left to the pen.
    const int left = std::max({at(spans.left, i) + 1, at(spans.left, i - 1), at(spans.left, i + 1)});
    const int right = std::min({at(spans.right, i) - 1, at(spans.right, i - 1), at(spans.right, i + 1)});
    return {left, right};
}

// Fills pixels [x0, x1] of row y (image coordinates) with a brush.
void FillRun(DcImpl& impl, gdi_detail::PixelSink& sink, int y, int x0, int x1,
             const gdi_detail::BrushData& brush)
{
    if (x1 < x0 || brush.IsNull())
        return;
    const int rop2 = impl.state.rop2;
    const QRgb color = gdi_detail::ToPixel(brush.color);
    // Every style but the hatched one is painted in the plain brush colour, as a single rectangle.
    if (brush.style != BS_HATCHED)
    {
        sink.Fill(QRect(x0, y, x1 - x0 + 1, 1), color, rop2);
        return;
    }
    const QRgb background = gdi_detail::ToPixel(impl.state.bkColor);
    for (int x = x0; x <= x1; ++x)
    {
        // The hatch is looked up relative to the DC's origin, not the shape, so the lines of
        // neighbouring shapes meet. Pixels between them are left alone in transparent mode.
        if (brush.HatchCovers(x - impl.origin.x(), y - impl.origin.y()))
            sink.Plot(x, y, color, rop2);
        else if (impl.state.bkMode == OPAQUE)
            sink.Plot(x, y, background, rop2);
    }
}

// Draws a convex shape given in logical coordinates with GDI's cosmetic
// rules: the pen inks the outline pixels, the brush the pixels inside it;
// under a raster operation each pixel is combined once.
void DrawSpans(DcImpl& impl, const Spans& logical, bool outlined)
{
    if (!impl.CanDraw())
        return;
    const QPoint offset = impl.LogicalToImageOffset();
    gdi_detail::PixelSink sink = impl.Sink();
    const gdi_detail::BrushData& brush = impl.Brush();
    const int rows = logical.Rows();
    // Outline pixels are gathered first and plotted after the fill, because a dashed pen needs
    // them in order around the shape, not row by row. The two sets do not overlap.
    std::vector<QPoint> outline;
    for (int i = 0; i < rows; ++i)
    {
        if (logical.Empty(i))
            continue;
        const int y = logical.top + i + offset.y();
        const int left = logical.left[static_cast<size_t>(i)] + offset.x();
        const int right = logical.right[static_cast<size_t>(i)] + offset.x();
        // Without a pen the brush gets the whole row, edges included.
        if (!outlined)
        {
            FillRun(impl, sink, y, left, right, brush);
            continue;
        }
        auto [inLeft, inRight] = InteriorOf(logical, i);
        // A row with no interior, such as the top or bottom one, belongs wholly to the outline.
        if (inRight < inLeft)
        {
            for (int x = left; x <= right; ++x)
                outline.emplace_back(x, y);
            continue;
        }
        // InteriorOf answers in logical coordinates, whereas `left`, `right` and the sink use
        // image coordinates.
        inLeft += offset.x();
        inRight += offset.x();
        FillRun(impl, sink, y, inLeft, inRight, brush);
        for (int x = left; x < inLeft; ++x)
            outline.emplace_back(x, y);
        for (int x = inRight + 1; x <= right; ++x)
            outline.emplace_back(x, y);
    }
    if (!outlined)
        return;
    const gdi_detail::PenData& pen = impl.Pen();
    const std::span<const int> pattern = CosmeticPatternOf(pen);
    const QRgb color = gdi_detail::ToPixel(pen.color);
    if (pattern.empty())
    {
        for (const QPoint& p : outline)
            sink.Plot(p.x(), p.y(), color, impl.state.rop2);
        return;
    }
    // Dashes run counter-clockwise from three o'clock, as arcs do.
    double cx = 0;
    double cy = 0;
    for (const QPoint& p : outline)
    {
        cx += p.x();
        cy += p.y();
    }
    // The mean of the outline pixels serves as the centre for the angles. If there are none, the
    // quotient is not used, as the sort and the loop have nothing to visit.
    cx /= static_cast<double>(outline.size());
    cy /= static_cast<double>(outline.size());
    const auto angle = [&](const QPoint& p)
    {
        // Negative angles are moved up a full turn so that the order starts at three o'clock: a
        // pixel straight below the centre gives -pi/2, becomes 3pi/2 and comes three quarters of
        // the way round.
        const double a = std::atan2(-(p.y() - cy), p.x() - cx);
        return a < 0 ? a + 2 * std::numbers::pi : a;
    };
    std::sort(outline.begin(), outline.end(),
              [&](const QPoint& a, const QPoint& b) { return angle(a) < angle(b); });
    const QRgb background = gdi_detail::ToPixel(impl.state.bkColor);
    // The phase counts pixels in sorted order, so dash lengths are in outline pixels.
    int phase = 0;
    for (const QPoint& p : outline)
    {
        if (DashOnAt(pattern, phase++))
            sink.Plot(p.x(), p.y(), color, impl.state.rop2);
        else if (impl.state.bkMode == OPAQUE)
            sink.Plot(p.x(), p.y(), background, impl.state.rop2);
    }
}
} // namespace

// Returns the position it replaces. While a path is open, the move also starts a new figure in it.
CPoint CDC::MoveTo(int x, int y)
{
    const QPoint previous = m_impl->state.currentPos;
    m_impl->state.currentPos = QPoint(x, y);
    if (m_impl->recordingPath)
        m_impl->recording.moveTo(x, y);
    return CPoint(previous.x(), previous.y());
}

BOOL CDC::LineTo(int x, int y)
{
    // The old position is saved before it is overwritten, as it is the start of the line. The new
    // one is kept even if nothing can be drawn.
    const QPoint from = m_impl->state.currentPos;
    m_impl->state.currentPos = QPoint(x, y);
    if (m_impl->recordingPath)
    {
        // A QPainterPath with no elements would start its first line at (0, 0), so the current
        // position is put in first.
        if (m_impl->recording.elementCount() == 0)
            m_impl->recording.moveTo(from);
        m_impl->recording.lineTo(x, y);
        return 1;
    }
    const QPoint to(x, y);
    StrokePolyline(*m_impl, 2, [&](int i) { return i == 0 ? from : to; });
    return 1;
}

CPoint CDC::GetCurrentPosition() const
{
    return CPoint(m_impl->state.currentPos.x(), m_impl->state.currentPos.y());
}

// Neither reads nor changes the current position; PolylineTo adds that on top.
BOOL CDC::Polyline(const CPoint* points, int count)
{
    if (points == nullptr || count < 2)
        return 0;
    if (m_impl->recordingPath)
    {
        QPainterPath figure(ToQ(points[0]));
        for (int i = 1; i < count; ++i)
            figure.lineTo(ToQ(points[i]));
        return RecordPath(*m_impl, figure);
    }
    StrokePolyline(*m_impl, count, [&](int i) { return ToQ(points[i]); });
    return 1;
}

BOOL CDC::PolylineTo(const CPoint* points, int count)
{
    if (points == nullptr || count < 1)
        return 0;
    // The current position becomes the first vertex, which is why a single point is enough here.
    // It is copied before currentPos moves to the last point.
    std::vector<CPoint> all{CPoint(m_impl->state.currentPos.x(), m_impl->state.currentPos.y())};
    all.insert(all.end(), points, points + count);
    m_impl->state.currentPos = ToQ(points[count - 1]);
    return Polyline(all.data(), static_cast<int>(all.size()));
}

BOOL CDC::PolyPolyline(const CPoint* points, const DWORD* counts, int polylines)
{
    if (points == nullptr || counts == nullptr)
        return 0;
    // `points` advances even past a run that Polyline rejects for being too short, so later runs
    // stay aligned. Counts of {3, 1, 2} start at points 0, 3 and 4, and the middle run draws
    // nothing.
    for (int i = 0; i < polylines; ++i)
    {
        Polyline(points, static_cast<int>(counts[i]));
        points += counts[i];
    }
    return 1;
}

BOOL CDC::Polygon(const CPoint* points, int count)
{
    if (points == nullptr || count < 2)
        return 0;
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << ToQ(points[i]);
    if (m_impl->recordingPath)
    {
        QPainterPath figure;
        figure.addPolygon(polygon);
        figure.closeSubpath();
        return RecordPath(*m_impl, figure);
    }
    const Qt::FillRule rule = m_impl->state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    // The fill is painted without a pen, then the outline goes over it. The outline asks for count
    // + 1 points, and the modulo maps the extra one back to point 0.
    if (!m_impl->Brush().IsNull())
        PaintWithObjects(*m_impl, false, true, [&](QPainter& p) { p.drawPolygon(polygon, rule); });
    // The outline closes itself.
    StrokePolyline(*m_impl, count + 1, [&](int i) { return polygon[i % count]; });
    return 1;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    const QRect r = NormalRect(left, top, right, bottom);
    if (m_impl->recordingPath)
    {
        QPainterPath figure;
        figure.addRect(r);
        return RecordPath(*m_impl, figure);
    }
    // A box less than two pixels wide or high draws nothing, yet the call still reports success.
    if (r.width() < 2 || r.height() < 2 || !m_impl->CanDraw())
        return 1;
    const QPoint offset = m_impl->LogicalToImageOffset();
    const QRect box = OutlineBox(r);
    // The pen frames the box; the brush fills what lies inside the frame (the
    // box less its last column and row without a pen), so no pixel is inked twice.
    const bool cosmeticFrame = m_impl->Pen().IsCosmetic() && !m_impl->Pen().IsNull();
    // For a 10 x 10 rectangle at the origin, a cosmetic frame takes rows and columns 0 and 9 and
    // leaves 1 to 8 to the brush. Otherwise the brush gets 0 to 8.
    const QRect inside = cosmeticFrame ? r.adjusted(1, 1, -1, -1) : QRect(r.topLeft(), box.size());
    if (!m_impl->Brush().IsNull() && !inside.isEmpty())
        m_impl->FillImageRect(inside.translated(offset), m_impl->Brush(), m_impl->state.rop2);
    if (m_impl->Pen().IsNull())
        return 1;
    if (m_impl->Pen().IsCosmetic())
    {
        // `box` is already one smaller, so right() + 1 is the last column of the full rectangle.
        // In the 10 x 10 case the corners lie at 0 and 9, and four segments of 9 pixels cover the
        // 36 frame pixels once each.
        const QPoint corners[] = {box.topLeft(), QPoint(box.right() + 1, box.top()),
                                  QPoint(box.right() + 1, box.bottom() + 1),
                                  QPoint(box.left(), box.bottom() + 1), box.topLeft()};
        StrokePolyline(*m_impl, 5, [&](int i) { return corners[i]; });
        return 1;
    }
    QRect frame = box;
    // Qt centres a wide stroke on its path, so the frame moves in by half the pen width to keep
    // the stroke within the box. A width of 5 gives an inset of 2.
    if ((m_impl->Pen().style & PS_STYLE_MASK) == PS_INSIDEFRAME)
    {
        const int inset = m_impl->Pen().width / 2;
        frame.adjust(inset, inset, -inset, -inset);
    }
    PaintWithObjects(*m_impl, true, false, [&](QPainter& p) { p.drawRect(frame); });
    return 1;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    const QRect r = NormalRect(left, top, right, bottom);
    if (m_impl->recordingPath)
    {
        QPainterPath figure;
        figure.addEllipse(r);
        return RecordPath(*m_impl, figure);
    }
    // Without a pen the shape shrinks by the last column and row. A cosmetic pen uses the full
    // box, with its outline on the outermost pixels. Wide pens leave both fill and stroke to the
    // painter.
    if (m_impl->Pen().IsNull())
        DrawSpans(*m_impl, EllipseSpans(OutlineBox(r)), false);
    else if (m_impl->Pen().IsCosmetic())
        DrawSpans(*m_impl, EllipseSpans(r), true);
    else
        PaintWithObjects(*m_impl, true, true, [&](QPainter& p) { p.drawEllipse(OutlineBox(r)); });
    return 1;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    const QRect r = NormalRect(left, top, right, bottom);
    if (m_impl->recordingPath)
    {
        QPainterPath figure;
        // The arguments are full ellipse diameters, while Qt takes radii, hence the halving here
        // and in the painter call below.
        figure.addRoundedRect(r, ellipseWidth / 2.0, ellipseHeight / 2.0);
        return RecordPath(*m_impl, figure);
    }
    if (m_impl->Pen().IsNull())
        DrawSpans(*m_impl, RoundRectSpans(OutlineBox(r), ellipseWidth, ellipseHeight), false);
    else if (m_impl->Pen().IsCosmetic())
        DrawSpans(*m_impl, RoundRectSpans(r, ellipseWidth, ellipseHeight), true);
    else
        PaintWithObjects(
            *m_impl, true, true,
            [&](QPainter& p)
            { p.drawRoundedRect(OutlineBox(r), ellipseWidth / 2.0, ellipseHeight / 2.0, Qt::AbsoluteSize); });
    return 1;
}

BOOL CDC::Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY)
{
    const QRect r = NormalRect(left, top, right, bottom);
    int start16 = 0;
    int span16 = 0;
    ArcAngles(r, startX, startY, endX, endY, start16, span16);
    if (m_impl->recordingPath)
    {
        QPainterPath figure;
        // arcMoveTo puts the start on the curve, so no line from the origin is recorded. The path
        // functions take whole degrees as doubles, whereas drawArc takes the sixteenths directly.
        figure.arcMoveTo(r, start16 / 16.0);
        figure.arcTo(r, start16 / 16.0, span16 / 16.0);
        return RecordPath(*m_impl, figure);
    }
    PaintWithObjects(*m_impl, true, false, [&](QPainter& p) { p.drawArc(OutlineBox(r), start16, span16); });
    return 1;
}

BOOL CDC::Arc(const CRect* rect, CPoint start, CPoint end)
{
    // A null rectangle returns 0 without drawing.
    return rect != nullptr &&
           Arc(rect->left, rect->top, rect->right, rect->bottom, start.x, start.y, end.x, end.y);
}

BOOL CDC::Pie(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY)
{
    const QRect r = NormalRect(left, top, right, bottom);
    int start16 = 0;
    int span16 = 0;
    ArcAngles(r, startX, startY, endX, endY, start16, span16);
    if (m_impl->recordingPath)
    {
        // Starting at the centre makes arcTo add the first radius, and closing the figure adds the
        // second. QRectF is used because the centre of an integer QRect is rounded.
        QPainterPath figure(QRectF(r).center());
        figure.arcTo(r, start16 / 16.0, span16 / 16.0);
        figure.closeSubpath();
        return RecordPath(*m_impl, figure);
    }
    PaintWithObjects(*m_impl, true, true, [&](QPainter& p) { p.drawPie(OutlineBox(r), start16, span16); });
    return 1;
}

BOOL CDC::Pie(const CRect* rect, CPoint start, CPoint end)
{
    return rect != nullptr &&
           Pie(rect->left, rect->top, rect->right, rect->bottom, start.x, start.y, end.x, end.y);
}

// Fills ---------------------------------------------------------------------------------------

namespace
{
// A rectangle with swapped edges counts as empty too, so callers must normalise first if they want
// it filled.
QRect ImageRect(const DcImpl& impl, const CRect& rect)
{
    if (rect.IsRectEmpty())
        return {};
    const QPoint o = impl.LogicalToImageOffset();
    return QRect(rect.left + o.x(), rect.top + o.y(), rect.Width(), rect.Height());
}
} // namespace

void CDC::FillRect(const CRect* rect, CBrush* brush)
{
    if (rect == nullptr || brush == nullptr)
        return;
    const auto* data = static_cast<const gdi_detail::BrushData*>(gdi_detail::Access::Raw(*brush));
    // The brush replaces what is there, whatever raster operation the DC has set; only the shape
    // functions use rop2.
    if (data != nullptr)
        m_impl->FillImageRect(ImageRect(*m_impl, *rect), *data, R2_COPYPEN);
}

void CDC::FillSolidRect(const CRect* rect, COLORREF color)
{
    if (rect != nullptr)
        FillSolidRect(rect->left, rect->top, rect->Width(), rect->Height(), color);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF color)
{
    // Like its namesake, this leaves `color` as the background colour.
    SetBkColor(color);
    // Negative sizes extend to the left or upwards: x = 10 with width -4 covers 6 to 9. The
    // background colour has changed by now even if nothing is filled.
    CRect r(x, y, x + width, y + height);
    r.NormalizeRect();
    if (!m_impl->CanDraw() || r.IsRectEmpty())
        return;
    gdi_detail::PixelSink sink = m_impl->Sink();
    sink.Fill(ImageRect(*m_impl, r), gdi_detail::ToPixel(color), R2_COPYPEN);
}

void CDC::FrameRect(const CRect* rect, CBrush* brush)
{
    if (rect == nullptr || rect->IsRectEmpty())
        return;
    const CRect& r = *rect;
    // Four strips one pixel thick, all inside the rectangle. They overlap at the corners, which
    // does no harm because FillRect overwrites instead of combining. A null brush is caught there
    // as well.
    const CRect sides[] = {
        CRect(r.left, r.top, r.right, r.top + 1), CRect(r.left, r.bottom - 1, r.right, r.bottom),
        CRect(r.left, r.top, r.left + 1, r.bottom), CRect(r.right - 1, r.top, r.right, r.bottom)};
    for (const CRect& side : sides)
        FillRect(&side, brush);
}
