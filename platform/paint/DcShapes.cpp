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
std::vector<int> CosmeticPattern(int dashStyle)
{
    switch (dashStyle)
    {
    case PS_DASH:
        return {18, 6};
    case PS_DOT:
        return {3, 3};
    case PS_DASHDOT:
        return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
        return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE:
        return {1, 1};
    default:
        return {};
    }
}

bool DashOn(const std::vector<int>& pattern, int phase)
{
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
} // namespace

void DrawCosmeticLine(PixelSink& sink, QPoint a, QPoint b, const PenData& pen, const DcState& state,
                      int& dashPhase)
{
    const std::vector<int> pattern = CosmeticPattern(pen.DashStyle());
    const QRgb color = ToPixel(pen.color);
    const QRgb background = ToPixel(state.bkColor);
    auto plot = [&](int x, int y)
    {
        const bool on = pattern.empty() || DashOn(pattern, dashPhase);
        ++dashPhase;
        if (on)
            sink.Plot(x, y, color, state.rop2);
        else if (state.bkMode == OPAQUE)
            sink.Plot(x, y, background, state.rop2);
    };
    const int dx = std::abs(b.x() - a.x());
    const int dy = std::abs(b.y() - a.y());
    const int sx = b.x() >= a.x() ? 1 : -1;
    const int sy = b.y() >= a.y() ? 1 : -1;
    int x = a.x();
    int y = a.y();
    // The end pixel is left out, so polylines join without double pixels.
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

QPen ToQPen(const PenData& pen)
{
    if (pen.IsNull())
        return Qt::NoPen;
    QPen qpen(QColor::fromRgb(ToPixel(pen.color)));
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
    QList<qreal> dashes;
    if (pen.DashStyle() == PS_USERSTYLE)
        for (DWORD length : pen.userDashes)
            dashes << std::max(0.01, static_cast<double>(length) / width);
    else
        for (int length : CosmeticPattern(pen.DashStyle()))
            dashes << static_cast<double>(length) / (pen.width <= 1 ? 1 : 3);
    if (dashes.size() >= 2)
        qpen.setDashPattern(dashes.size() % 2 == 0 ? dashes : dashes + dashes);
    return qpen;
}

} // namespace gdi_detail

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
    const auto& state = impl.state;
    impl.Paint(
        [&](QPainter& painter)
        {
            painter.setPen(usePen ? gdi_detail::ToQPen(impl.Pen()) : QPen(Qt::NoPen));
            painter.setBrush(useBrush ? gdi_detail::ToQBrush(impl.Brush(), state.bkColor, state.bkMode)
                                      : QBrush(Qt::NoBrush));
            painter.setBackgroundMode(state.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
            painter.setBackground(QColor::fromRgb(gdi_detail::ToPixel(state.bkColor)));
            draw(painter);
        },
        state.rop2);
}

// Strokes a polyline with GDI rules: cosmetic pens pixel by pixel, others by the painter.
void StrokePolyline(DcImpl& impl, const std::vector<QPoint>& logical)
{
    if (logical.size() < 2 || impl.Pen().IsNull() || !impl.CanDraw())
        return;
    if (impl.Pen().IsCosmetic())
    {
        gdi_detail::PixelSink sink = impl.Sink();
        const QPoint offset = impl.LogicalToImageOffset();
        int phase = 0;
        for (size_t i = 1; i < logical.size(); ++i)
            gdi_detail::DrawCosmeticLine(sink, logical[i - 1] + offset, logical[i] + offset, impl.Pen(),
                                         impl.state, phase);
        return;
    }
    PaintWithObjects(impl, true, false,
                     [&](QPainter& p) { p.drawPolyline(logical.data(), int(logical.size())); });
}

// Records a figure while a path is open; true when it did.
bool RecordPath(DcImpl& impl, const QPainterPath& figure)
{
    if (!impl.recordingPath)
        return false;
    impl.recording.addPath(figure);
    return true;
}

QRect NormalRect(int left, int top, int right, int bottom)
{
    CRect r(left, top, right, bottom);
    r.NormalizeRect();
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The outline box of Rectangle and friends: last column and row left out.
QRect OutlineBox(const QRect& r)
{
    return QRect(r.left(), r.top(), r.width() - 1, r.height() - 1);
}

double RadialAngle(const QRect& box, int x, int y)
{
    const double cx = box.left() + box.width() / 2.0;
    const double cy = box.top() + box.height() / 2.0;
    return std::atan2(-(y - cy), x - cx) * 180.0 / std::numbers::pi;
}

void ArcAngles(const QRect& box, int sx, int sy, int ex, int ey, int& start16, int& span16)
{
    const double start = RadialAngle(box, sx, sy);
    double span = RadialAngle(box, ex, ey) - start;
    if (span <= 0)
        span += 360.0;
    start16 = static_cast<int>(std::lround(start * 16));
    span16 = static_cast<int>(std::lround(span * 16));
}
} // namespace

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
    const QPoint from = m_impl->state.currentPos;
    m_impl->state.currentPos = QPoint(x, y);
    if (m_impl->recordingPath)
    {
        if (m_impl->recording.elementCount() == 0)
            m_impl->recording.moveTo(from);
        m_impl->recording.lineTo(x, y);
        return 1;
    }
    StrokePolyline(*m_impl, {from, QPoint(x, y)});
    return 1;
}

CPoint CDC::GetCurrentPosition() const
{
    return CPoint(m_impl->state.currentPos.x(), m_impl->state.currentPos.y());
}

BOOL CDC::Polyline(const CPoint* points, int count)
{
    if (points == nullptr || count < 2)
        return 0;
    std::vector<QPoint> logical;
    for (int i = 0; i < count; ++i)
        logical.push_back(ToQ(points[i]));
    QPainterPath figure(logical.front());
    for (size_t i = 1; i < logical.size(); ++i)
        figure.lineTo(logical[i]);
    if (RecordPath(*m_impl, figure))
        return 1;
    StrokePolyline(*m_impl, logical);
    return 1;
}

BOOL CDC::PolylineTo(const CPoint* points, int count)
{
    if (points == nullptr || count < 1)
        return 0;
    std::vector<CPoint> all{CPoint(m_impl->state.currentPos.x(), m_impl->state.currentPos.y())};
    all.insert(all.end(), points, points + count);
    m_impl->state.currentPos = ToQ(points[count - 1]);
    return Polyline(all.data(), static_cast<int>(all.size()));
}

BOOL CDC::PolyPolyline(const CPoint* points, const DWORD* counts, int polylines)
{
    if (points == nullptr || counts == nullptr)
        return 0;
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
    QPainterPath figure;
    figure.addPolygon(polygon);
    figure.closeSubpath();
    if (RecordPath(*m_impl, figure))
        return 1;
    const Qt::FillRule rule = m_impl->state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    if (!m_impl->Brush().IsNull())
        PaintWithObjects(*m_impl, false, true, [&](QPainter& p) { p.drawPolygon(polygon, rule); });
    std::vector<QPoint> outline(polygon.begin(), polygon.end());
    outline.push_back(polygon.front()); // closes itself
    StrokePolyline(*m_impl, outline);
    return 1;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    const QRect r = NormalRect(left, top, right, bottom);
    QPainterPath figure;
    figure.addRect(r);
    if (RecordPath(*m_impl, figure))
        return 1;
    if (r.width() < 2 || r.height() < 2 || !m_impl->CanDraw())
        return 1;
    const QPoint offset = m_impl->LogicalToImageOffset();
    const QRect box = OutlineBox(r);
    // The brush covers the box less its last column and row; the pen frames it.
    if (!m_impl->Brush().IsNull())
        m_impl->FillImageRegion(QRegion(QRect(r.topLeft() + offset, QSize(box.width(), box.height()))),
                                m_impl->Brush(), m_impl->state.rop2);
    if (m_impl->Pen().IsNull())
        return 1;
    if (m_impl->Pen().IsCosmetic())
    {
        StrokePolyline(*m_impl, {box.topLeft(), QPoint(box.right() + 1, box.top()),
                                 QPoint(box.right() + 1, box.bottom() + 1),
                                 QPoint(box.left(), box.bottom() + 1), box.topLeft()});
        return 1;
    }
    QRect frame = box;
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
    QPainterPath figure;
    figure.addEllipse(r);
    if (RecordPath(*m_impl, figure))
        return 1;
    PaintWithObjects(*m_impl, true, true, [&](QPainter& p) { p.drawEllipse(OutlineBox(r)); });
    return 1;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    const QRect r = NormalRect(left, top, right, bottom);
    QPainterPath figure;
    figure.addRoundedRect(r, ellipseWidth / 2.0, ellipseHeight / 2.0);
    if (RecordPath(*m_impl, figure))
        return 1;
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
    QPainterPath figure;
    figure.arcMoveTo(r, start16 / 16.0);
    figure.arcTo(r, start16 / 16.0, span16 / 16.0);
    if (RecordPath(*m_impl, figure))
        return 1;
    PaintWithObjects(*m_impl, true, false, [&](QPainter& p) { p.drawArc(OutlineBox(r), start16, span16); });
    return 1;
}

BOOL CDC::Arc(const CRect* rect, CPoint start, CPoint end)
{
    return rect != nullptr &&
           Arc(rect->left, rect->top, rect->right, rect->bottom, start.x, start.y, end.x, end.y);
}

BOOL CDC::Pie(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY)
{
    const QRect r = NormalRect(left, top, right, bottom);
    int start16 = 0;
    int span16 = 0;
    ArcAngles(r, startX, startY, endX, endY, start16, span16);
    QPainterPath figure(QRectF(r).center());
    figure.arcTo(r, start16 / 16.0, span16 / 16.0);
    figure.closeSubpath();
    if (RecordPath(*m_impl, figure))
        return 1;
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
QRegion ImageRect(const DcImpl& impl, const CRect& rect)
{
    if (rect.IsRectEmpty())
        return {};
    const QPoint o = impl.LogicalToImageOffset();
    return QRegion(QRect(rect.left + o.x(), rect.top + o.y(), rect.Width(), rect.Height()));
}
} // namespace

void CDC::FillRect(const CRect* rect, CBrush* brush)
{
    auto data = brush != nullptr ? gdi_detail::BrushOf(*brush) : nullptr;
    if (rect == nullptr || !data)
        return;
    m_impl->FillImageRegion(ImageRect(*m_impl, *rect), *data, R2_COPYPEN);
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
    CRect r(x, y, x + width, y + height);
    r.NormalizeRect();
    if (!m_impl->CanDraw() || r.IsRectEmpty())
        return;
    gdi_detail::PixelSink sink = m_impl->Sink();
    sink.Fill(ImageRect(*m_impl, r).boundingRect(), gdi_detail::ToPixel(color), R2_COPYPEN);
}

void CDC::FrameRect(const CRect* rect, CBrush* brush)
{
    if (rect == nullptr || rect->IsRectEmpty())
        return;
    const CRect& r = *rect;
    const CRect sides[] = {
        CRect(r.left, r.top, r.right, r.top + 1), CRect(r.left, r.bottom - 1, r.right, r.bottom),
        CRect(r.left, r.top, r.left + 1, r.bottom), CRect(r.right - 1, r.top, r.right, r.bottom)};
    for (const CRect& side : sides)
        FillRect(&side, brush);
}
