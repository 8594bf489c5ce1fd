#include "platform/paint/Graphics.h"

#include "platform/paint/Fonts.h"
#include "platform/paint/Resources.h"
#include "platform/paint/detail/DcImpl.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace Gdiplus
{
namespace detail
{
struct BrushImpl
{
    QBrush brush;
    // Gradient geometry, kept so wrap mode and stops can change later.
    std::optional<QLinearGradient> linear;
    std::optional<QRadialGradient> radial;
    QRectF bounds;

    void Rebuild()
    {
        if (linear)
            brush = QBrush(*linear);
        else if (radial)
        {
            brush = QBrush(*radial);
            // The radial gradient is a circle on the box's width; stretch it to the ellipse.
            if (bounds.width() > 0 && bounds.height() > 0)
            {
                const QPointF c = bounds.center();
                QTransform t;
                t.translate(c.x(), c.y());
                t.scale(1.0, bounds.height() / bounds.width());
                t.translate(-c.x(), -c.y());
                brush.setTransform(t);
            }
        }
    }
};

struct PathImpl
{
    QPainterPath path;
    bool startNew = true;
};

struct ImageImpl
{
    QImage image; // Format_ARGB32_Premultiplied
};

struct GraphicsImpl
{
    QImage* image = nullptr;
    QPoint offset; // logical to image
    QRegion clip;  // image coordinates
    QTransform world;
    std::optional<QRectF> clipRect; // world coordinates
    SmoothingMode smoothing = SmoothingModeNone;
    PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
    InterpolationMode interpolation = InterpolationModeBilinear;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;

    bool AntiAliased() const
    {
        return smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeHighQuality;
    }

    template <class Draw> Status Paint(Draw draw, bool centredPixels = true)
    {
        if (image == nullptr || image->isNull())
            return WrongState;
        gdi_detail::ReleasePainters(image); // one painter per image at a time
        QPainter painter(image);
        painter.setClipRegion(clip);
        painter.translate(offset);
        // Pixel centres on integer coordinates, unless asked for the half-pixel shift.
        if (centredPixels && pixelOffset != PixelOffsetModeHalf && pixelOffset != PixelOffsetModeHighQuality)
            painter.translate(0.5, 0.5);
        painter.setTransform(world, true);
        if (clipRect)
            painter.setClipRect(*clipRect, Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing, AntiAliased());
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              interpolation != InterpolationModeNearestNeighbor);
        painter.setRenderHint(QPainter::TextAntialiasing,
                              textHint != TextRenderingHintSingleBitPerPixel &&
                                  textHint != TextRenderingHintSingleBitPerPixelGridFit);
        draw(painter);
        return Ok;
    }
};
} // namespace detail

namespace
{
QColor ToQColor(const Color& c)
{
    return QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA());
}
Color FromQColor(const QColor& c)
{
    return Color(static_cast<BYTE>(c.alpha()), static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()),
                 static_cast<BYTE>(c.blue()));
}
QPointF ToQ(const PointF& p)
{
    return QPointF(p.X, p.Y);
}
QRectF ToQ(const RectF& r)
{
    return QRectF(r.X, r.Y, r.Width, r.Height);
}
// An empty polygon for no points.
QPolygonF ToQPolygon(const PointF* points, INT count)
{
    QPolygonF polygon;
    for (INT i = 0; points != nullptr && i < count; ++i)
        polygon << ToQ(points[i]);
    return polygon;
}
Qt::FillRule ToQ(FillMode mode)
{
    return mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill;
}

QPen ToQPen(const Pen& pen)
{
    QPen qpen(pen.brush != nullptr ? pen.brush->Impl().brush : QBrush(ToQColor(pen.color)), pen.GetWidth());
    if (pen.GetWidth() <= 0)
        qpen.setWidth(0);
    static const Qt::PenCapStyle caps[] = {Qt::FlatCap, Qt::SquareCap, Qt::RoundCap, Qt::FlatCap};
    qpen.setCapStyle(caps[std::clamp(static_cast<int>(pen.startCap), 0, 3)]);
    static const Qt::PenJoinStyle joins[] = {Qt::MiterJoin, Qt::BevelJoin, Qt::RoundJoin, Qt::SvgMiterJoin};
    qpen.setJoinStyle(joins[std::clamp(static_cast<int>(pen.lineJoin), 0, 3)]);
    QList<qreal> dashes;
    switch (pen.GetDashStyle())
    {
    case DashStyleDash:
        dashes = {3, 1};
        break;
    case DashStyleDot:
        dashes = {1, 1};
        break;
    case DashStyleDashDot:
        dashes = {3, 1, 1, 1};
        break;
    case DashStyleDashDotDot:
        dashes = {3, 1, 1, 1, 1, 1};
        break;
    case DashStyleCustom:
        for (REAL length : pen.dashPattern)
            dashes << std::max<qreal>(length, 0.001);
        break;
    default:
        break;
    }
    if (dashes.size() % 2 == 1)
        dashes += dashes;
    if (!dashes.isEmpty())
        qpen.setDashPattern(dashes);
    return qpen;
}

// Outlines: `draw` paints with `pen` and no fill.
template <class Draw> Status Outline(detail::GraphicsImpl& impl, const Pen& pen, Draw draw)
{
    return impl.Paint(
        [&](QPainter& p)
        {
            p.setPen(ToQPen(pen));
            p.setBrush(Qt::NoBrush);
            draw(p);
        });
}

Status StrokeWith(detail::GraphicsImpl& impl, const Pen& pen, const QPainterPath& path)
{
    return impl.Paint([&](QPainter& p) { p.strokePath(path, ToQPen(pen)); });
}

Status FillWith(detail::GraphicsImpl& impl, const Brush& brush, const QPainterPath& path)
{
    return impl.Paint([&](QPainter& p) { p.fillPath(path, brush.Impl().brush); });
}

// The path gradient's look: white from the centre of `bounds` out to its half width.
void CentreGradientOn(detail::BrushImpl& impl, const QRectF& bounds)
{
    impl.bounds = bounds;
    QRadialGradient gradient(bounds.center(), bounds.width() / 2.0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::white);
    impl.radial = gradient;
    impl.Rebuild();
}

// A cardinal spline through the points, as Bezier segments.
QPainterPath Curve(const PointF* points, INT count, REAL tension, bool closed)
{
    QPainterPath path(ToQ(points[0]));
    const int segments = closed ? count : count - 1;
    auto at = [&](int i)
    {
        if (closed)
            return ToQ(points[((i % count) + count) % count]);
        return ToQ(points[std::clamp(i, 0, count - 1)]);
    };
    const double k = tension / 3.0;
    for (int i = 0; i < segments; ++i)
    {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) * k;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * k;
        path.cubicTo(c1, c2, at(i + 1));
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QFont ToQFont(const Font& font)
{
    QFont qfont(QString::fromStdString(ResolveFontFamily(font.GetFamilyName())));
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.GetPixelSize()))));
    qfont.setBold((font.GetStyle() & FontStyleBold) != 0);
    qfont.setItalic((font.GetStyle() & FontStyleItalic) != 0);
    qfont.setUnderline((font.GetStyle() & FontStyleUnderline) != 0);
    qfont.setStrikeOut((font.GetStyle() & FontStyleStrikeout) != 0);
    return qfont;
}

QString Utf8(std::string_view text, INT length)
{
    if (length >= 0 && static_cast<size_t>(length) < text.size())
        text = text.substr(0, static_cast<size_t>(length));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int TextFlags(const StringFormat* format)
{
    int flags = 0;
    const StringAlignment h = format != nullptr ? format->GetAlignment() : StringAlignmentNear;
    const StringAlignment v = format != nullptr ? format->GetLineAlignment() : StringAlignmentNear;
    flags |= h == StringAlignmentCenter ? Qt::AlignHCenter
             : h == StringAlignmentFar  ? Qt::AlignRight
                                        : Qt::AlignLeft;
    flags |= v == StringAlignmentCenter ? Qt::AlignVCenter
             : v == StringAlignmentFar  ? Qt::AlignBottom
                                        : Qt::AlignTop;
    if (format == nullptr || (format->GetFormatFlags() & StringFormatFlagsNoWrap) == 0)
        flags |= Qt::TextWordWrap;
    return flags;
}
} // namespace

// Brushes ---------------------------------------------------------------------------------

Brush::Brush() : m_impl(std::make_unique<detail::BrushImpl>()) {}
Brush::~Brush() = default;

SolidBrush::SolidBrush(const Color& color)
{
    SetColor(color);
}

Status SolidBrush::SetColor(const Color& color)
{
    m_impl->brush = QBrush(ToQColor(color));
    return Ok;
}

Status SolidBrush::GetColor(Color* color) const
{
    if (color == nullptr)
        return InvalidParameter;
    *color = FromQColor(m_impl->brush.color());
    return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& from, const PointF& to, const Color& color1,
                                         const Color& color2)
{
    QLinearGradient gradient(ToQ(from), ToQ(to));
    gradient.setColorAt(0, ToQColor(color1));
    gradient.setColorAt(1, ToQColor(color2));
    gradient.setSpread(QGradient::RepeatSpread);
    m_impl->linear = gradient;
    m_impl->Rebuild();
}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2,
                                         REAL angle, BOOL)
{
    // The gradient runs along `angle` (clockwise, degrees) across the whole rectangle.
    const double radians = angle * std::numbers::pi / 180.0;
    const QPointF direction(std::cos(radians), std::sin(radians));
    const QRectF box = ToQ(rect);
    const QPointF centre = box.center();
    double low = 0;
    double high = 0;
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
    {
        const QPointF d = corner - centre;
        const double along = d.x() * direction.x() + d.y() * direction.y();
        low = std::min(low, along);
        high = std::max(high, along);
    }
    QLinearGradient gradient(centre + direction * low, centre + direction * high);
    gradient.setColorAt(0, ToQColor(color1));
    gradient.setColorAt(1, ToQColor(color2));
    gradient.setSpread(QGradient::RepeatSpread);
    m_impl->linear = gradient;
    m_impl->Rebuild();
}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2,
                                         LinearGradientMode mode)
    : LinearGradientBrush(rect, color1, color2,
                          mode == LinearGradientModeVertical           ? 90.0f
                          : mode == LinearGradientModeForwardDiagonal  ? 45.0f
                          : mode == LinearGradientModeBackwardDiagonal ? 135.0f
                                                                       : 0.0f)
{
}

Status LinearGradientBrush::SetWrapMode(WrapMode mode)
{
    m_impl->linear->setSpread(mode == WrapModeClamp  ? QGradient::PadSpread
                              : mode == WrapModeTile ? QGradient::RepeatSpread
                                                     : QGradient::ReflectSpread);
    m_impl->Rebuild();
    return Ok;
}

Status LinearGradientBrush::SetInterpolationColors(const Color* colors, const REAL* positions, INT count)
{
    if (colors == nullptr || positions == nullptr || count < 2)
        return InvalidParameter;
    QGradientStops stops;
    for (INT i = 0; i < count; ++i)
        stops << QGradientStop(std::clamp<qreal>(positions[i], 0, 1), ToQColor(colors[i]));
    m_impl->linear->setStops(stops);
    m_impl->Rebuild();
    return Ok;
}

PathGradientBrush::PathGradientBrush(const GraphicsPath* path)
{
    CentreGradientOn(*m_impl, path != nullptr ? path->Impl().path.boundingRect() : QRectF());
    if (path == nullptr)
        m_status = InvalidParameter;
}

PathGradientBrush::PathGradientBrush(const PointF* points, INT count)
{
    CentreGradientOn(*m_impl, ToQPolygon(points, count).boundingRect());
}

Status PathGradientBrush::SetCenterColor(const Color& color)
{
    QGradientStops stops = m_impl->radial->stops();
    stops.front().second = ToQColor(color);
    m_impl->radial->setStops(stops);
    m_impl->Rebuild();
    return Ok;
}

Status PathGradientBrush::SetCenterPoint(const PointF& point)
{
    m_impl->radial->setFocalPoint(ToQ(point));
    m_impl->radial->setCenter(ToQ(point));
    m_impl->Rebuild();
    return Ok;
}

Status PathGradientBrush::SetSurroundColors(const Color* colors, INT* count)
{
    if (colors == nullptr || count == nullptr || *count < 1)
        return InvalidParameter;
    QGradientStops stops = m_impl->radial->stops();
    stops.back().second = ToQColor(colors[0]);
    m_impl->radial->setStops(stops);
    m_impl->Rebuild();
    return Ok;
}

// Pens ---------------------------------------------------------------------------------------

Pen::Pen(const Color& c, REAL width) : color(c), m_width(width) {}
Pen::Pen(const Brush* b, REAL width) : brush(b), m_width(width) {}
Pen::~Pen() = default;

Status Pen::SetColor(const Color& c)
{
    color = c;
    brush = nullptr;
    return Ok;
}
Status Pen::GetColor(Color* c) const
{
    if (c == nullptr)
        return InvalidParameter;
    *c = color;
    return Ok;
}
Status Pen::SetWidth(REAL width)
{
    m_width = width;
    return Ok;
}
Status Pen::SetDashStyle(DashStyle style)
{
    m_dashStyle = style;
    return Ok;
}
Status Pen::SetDashPattern(const REAL* lengths, INT count)
{
    if (lengths == nullptr || count < 1)
        return InvalidParameter;
    dashPattern.assign(lengths, lengths + count);
    m_dashStyle = DashStyleCustom;
    return Ok;
}
Status Pen::SetStartCap(LineCap cap)
{
    startCap = cap;
    return Ok;
}
Status Pen::SetEndCap(LineCap cap)
{
    endCap = cap;
    return Ok;
}
Status Pen::SetDashCap(DashCap)
{
    return Ok;
}
Status Pen::SetLineCap(LineCap start, LineCap end, DashCap)
{
    startCap = start;
    endCap = end;
    return Ok;
}
Status Pen::SetLineJoin(LineJoin join)
{
    lineJoin = join;
    return Ok;
}

// Fonts ----------------------------------------------------------------------------------------

FontFamily::FontFamily(const char* name) : m_name(name != nullptr ? name : "")
{
    if (m_name.empty())
        m_status = InvalidParameter;
}

namespace
{
REAL ToPixels(REAL size, Unit unit)
{
    switch (unit)
    {
    case UnitPoint:
        return size * static_cast<REAL>(GetScreenLogPixelsY()) / 72.0f;
    case UnitInch:
        return size * static_cast<REAL>(GetScreenLogPixelsY());
    default:
        return size;
    }
}
} // namespace

Font::Font(const char* family, REAL emSize, INT style, Unit unit)
    : m_family(family != nullptr ? family : ""), m_pixels(ToPixels(emSize, unit)), m_style(style)
{
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : Font(family != nullptr ? family->Name().c_str() : nullptr, emSize, style, unit)
{
}

Font::Font(CDC*, const LOGFONT* logFont)
{
    if (logFont == nullptr)
        return;
    gdi_detail::FontData data;
    data.logFont = *logFont;
    const QFont font = data.ToQFont();
    m_family = logFont->lfFaceName[0] != '\0' ? logFont->lfFaceName : "Arial";
    m_pixels = static_cast<REAL>(font.pixelSize());
    m_style = (logFont->lfWeight >= FW_BOLD ? FontStyleBold : 0) | (logFont->lfItalic ? FontStyleItalic : 0) |
              (logFont->lfUnderline ? FontStyleUnderline : 0) |
              (logFont->lfStrikeOut ? FontStyleStrikeout : 0);
}

// Paths ------------------------------------------------------------------------------------------

GraphicsPath::GraphicsPath(FillMode mode) : m_impl(std::make_unique<detail::PathImpl>())
{
    SetFillMode(mode);
}
GraphicsPath::~GraphicsPath() = default;

namespace
{
// Joins a new segment to the open figure, or starts one.
void Connect(detail::PathImpl& impl, const QPointF& point)
{
    if (impl.startNew || impl.path.elementCount() == 0)
        impl.path.moveTo(point);
    else
        impl.path.lineTo(point);
    impl.startNew = false;
}
} // namespace

Status GraphicsPath::AddLine(const PointF& a, const PointF& b)
{
    Connect(*m_impl, ToQ(a));
    m_impl->path.lineTo(ToQ(b));
    return Ok;
}

Status GraphicsPath::AddLines(const PointF* points, INT count)
{
    if (points == nullptr || count < 2)
        return InvalidParameter;
    Connect(*m_impl, ToQ(points[0]));
    for (INT i = 1; i < count; ++i)
        m_impl->path.lineTo(ToQ(points[i]));
    return Ok;
}

Status GraphicsPath::AddRectangle(const RectF& rect)
{
    m_impl->path.addRect(ToQ(rect));
    m_impl->startNew = true;
    return Ok;
}

Status GraphicsPath::AddEllipse(const RectF& rect)
{
    m_impl->path.addEllipse(ToQ(rect));
    m_impl->startNew = true;
    return Ok;
}

Status GraphicsPath::AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle)
{
    // Clockwise angles here, counter-clockwise in the painter path.
    QPainterPath arc;
    arc.arcMoveTo(ToQ(rect), -startAngle);
    Connect(*m_impl, arc.currentPosition());
    m_impl->path.arcTo(ToQ(rect), -startAngle, -sweepAngle);
    return Ok;
}

Status GraphicsPath::AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4)
{
    Connect(*m_impl, ToQ(p1));
    m_impl->path.cubicTo(ToQ(p2), ToQ(p3), ToQ(p4));
    return Ok;
}

Status GraphicsPath::AddPolygon(const PointF* points, INT count)
{
    if (points == nullptr || count < 3)
        return InvalidParameter;
    m_impl->path.addPolygon(ToQPolygon(points, count));
    m_impl->path.closeSubpath();
    m_impl->startNew = true;
    return Ok;
}

Status GraphicsPath::AddCurve(const PointF* points, INT count, REAL tension)
{
    if (points == nullptr || count < 2)
        return InvalidParameter;
    Connect(*m_impl, ToQ(points[0]));
    QPainterPath curve = Curve(points, count, tension, false);
    m_impl->path.connectPath(curve);
    return Ok;
}

Status GraphicsPath::AddClosedCurve(const PointF* points, INT count, REAL tension)
{
    if (points == nullptr || count < 3)
        return InvalidParameter;
    m_impl->path.addPath(Curve(points, count, tension, true));
    m_impl->startNew = true;
    return Ok;
}

Status GraphicsPath::StartFigure()
{
    m_impl->startNew = true;
    return Ok;
}

Status GraphicsPath::CloseFigure()
{
    m_impl->path.closeSubpath();
    m_impl->startNew = true;
    return Ok;
}

Status GraphicsPath::CloseAllFigures()
{
    return CloseFigure();
}

Status GraphicsPath::Reset()
{
    const Qt::FillRule rule = m_impl->path.fillRule();
    m_impl->path = QPainterPath();
    m_impl->path.setFillRule(rule);
    m_impl->startNew = true;
    return Ok;
}

Status GraphicsPath::SetFillMode(FillMode mode)
{
    m_impl->path.setFillRule(ToQ(mode));
    return Ok;
}

Status GraphicsPath::GetBounds(RectF* bounds) const
{
    if (bounds == nullptr)
        return InvalidParameter;
    const QRectF r = m_impl->path.boundingRect();
    *bounds = RectF(static_cast<REAL>(r.x()), static_cast<REAL>(r.y()), static_cast<REAL>(r.width()),
                    static_cast<REAL>(r.height()));
    return Ok;
}

// Images -------------------------------------------------------------------------------------------

Image::Image() : m_impl(std::make_unique<detail::ImageImpl>()) {}

Image::Image(const void* data, std::size_t size) : Image()
{
    if (data == nullptr || size == 0)
    {
        m_status = InvalidParameter;
        return;
    }
    QImage decoded;
    if (!decoded.loadFromData(static_cast<const uchar*>(data), static_cast<int>(size)))
    {
        m_status = UnknownImageFormat;
        return;
    }
    m_impl->image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Image::~Image() = default;

std::unique_ptr<Image> Image::FromBytes(const void* data, std::size_t size)
{
    auto image = std::make_unique<Image>(data, size);
    if (image->GetLastStatus() != Ok)
        return nullptr;
    return image;
}

std::unique_ptr<Image> Image::FromResource(UINT id)
{
    ResourceData blob = FindResourceData("PNG", id);
    if (!blob)
        blob = FindResourceData("IMAGE", id);
    if (!blob)
        return nullptr;
    return FromBytes(blob.data, blob.size);
}

UINT Image::GetWidth() const
{
    return static_cast<UINT>(m_impl->image.width());
}
UINT Image::GetHeight() const
{
    return static_cast<UINT>(m_impl->image.height());
}

Bitmap::Bitmap(INT width, INT height)
{
    if (width <= 0 || height <= 0)
    {
        m_status = InvalidParameter;
        return;
    }
    m_impl->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    m_impl->image.fill(0u);
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const
{
    if (color == nullptr || !m_impl->image.rect().contains(x, y))
        return InvalidParameter;
    *color = FromQColor(m_impl->image.pixelColor(x, y));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color)
{
    if (!m_impl->image.rect().contains(x, y))
        return InvalidParameter;
    m_impl->image.setPixelColor(x, y, ToQColor(color));
    return Ok;
}

// Graphics -------------------------------------------------------------------------------------------

Graphics::Graphics(CDC* dc) : m_impl(std::make_unique<detail::GraphicsImpl>())
{
    if (dc == nullptr)
    {
        m_status = InvalidParameter;
        return;
    }
    gdi_detail::DcImpl& impl = gdi_detail::DcAccess::Of(*dc);
    if (!impl.CanDraw())
    {
        m_status = InvalidParameter;
        return;
    }
    m_impl->image = impl.image;
    m_impl->offset = impl.LogicalToImageOffset();
    m_impl->clip = impl.EffectiveClip().intersected(impl.image->rect());
}

Graphics::Graphics(Image* image) : m_impl(std::make_unique<detail::GraphicsImpl>())
{
    if (image == nullptr || image->Impl().image.isNull())
    {
        m_status = InvalidParameter;
        return;
    }
    m_impl->image = &image->Impl().image;
    m_impl->clip = QRegion(m_impl->image->rect());
}

Graphics::~Graphics() = default;

Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    if (mode == SmoothingModeInvalid)
        return m_status = InvalidParameter;
    m_impl->smoothing = mode;
    return m_status = Ok;
}
SmoothingMode Graphics::GetSmoothingMode() const
{
    return m_impl->smoothing;
}
Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode)
{
    m_impl->pixelOffset = mode;
    return m_status = Ok;
}
Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    m_impl->interpolation = mode;
    return m_status = Ok;
}
Status Graphics::SetTextRenderingHint(TextRenderingHint hint)
{
    m_impl->textHint = hint;
    return m_status = Ok;
}

namespace
{
void Combine(QTransform& world, const QTransform& step, MatrixOrder order)
{
    world = order == MatrixOrderPrepend ? step * world : world * step;
}
} // namespace

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    Combine(m_impl->world, QTransform::fromTranslate(dx, dy), order);
    return m_status = Ok;
}
Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order)
{
    Combine(m_impl->world, QTransform::fromScale(sx, sy), order);
    return m_status = Ok;
}
Status Graphics::RotateTransform(REAL degrees, MatrixOrder order)
{
    QTransform rotation;
    rotation.rotate(degrees);
    Combine(m_impl->world, rotation, order);
    return m_status = Ok;
}
Status Graphics::ResetTransform()
{
    m_impl->world.reset();
    return m_status = Ok;
}
Status Graphics::SetClip(const RectF& rect)
{
    m_impl->clipRect = ToQ(rect);
    return m_status = Ok;
}
Status Graphics::ResetClip()
{
    m_impl->clipRect.reset();
    return m_status = Ok;
}
Status Graphics::Clear(const Color& color)
{
    return m_status = m_impl->Paint(
               [&](QPainter& p)
               {
                   p.setCompositionMode(QPainter::CompositionMode_Source);
                   p.resetTransform();
                   p.fillRect(m_impl->image->rect(), ToQColor(color));
               });
}

Status Graphics::DrawLine(const Pen* pen, const PointF& a, const PointF& b)
{
    if (pen == nullptr)
        return m_status = InvalidParameter;
    return m_status = Outline(*m_impl, *pen, [&](QPainter& p) { p.drawLine(ToQ(a), ToQ(b)); });
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count)
{
    if (pen == nullptr || points == nullptr || count < 2)
        return m_status = InvalidParameter;
    const QPolygonF line = ToQPolygon(points, count);
    return m_status = Outline(*m_impl, *pen, [&](QPainter& p) { p.drawPolyline(line); });
}

Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count)
{
    if (pen == nullptr || points == nullptr || count < 2)
        return m_status = InvalidParameter;
    const QPolygonF polygon = ToQPolygon(points, count);
    return m_status = Outline(*m_impl, *pen, [&](QPainter& p) { p.drawPolygon(polygon); });
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode)
{
    if (brush == nullptr || points == nullptr || count < 3)
        return m_status = InvalidParameter;
    QPainterPath path;
    path.addPolygon(ToQPolygon(points, count));
    path.closeSubpath();
    path.setFillRule(ToQ(mode));
    return m_status = FillWith(*m_impl, *brush, path);
}

Status Graphics::DrawRectangle(const Pen* pen, const RectF& rect)
{
    if (pen == nullptr)
        return m_status = InvalidParameter;
    return m_status = Outline(*m_impl, *pen, [&](QPainter& p) { p.drawRect(ToQ(rect)); });
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& rect)
{
    if (brush == nullptr)
        return m_status = InvalidParameter;
    return m_status = m_impl->Paint([&](QPainter& p) { p.fillRect(ToQ(rect), brush->Impl().brush); });
}

Status Graphics::DrawEllipse(const Pen* pen, const RectF& rect)
{
    if (pen == nullptr)
        return m_status = InvalidParameter;
    return m_status = Outline(*m_impl, *pen, [&](QPainter& p) { p.drawEllipse(ToQ(rect)); });
}

Status Graphics::FillEllipse(const Brush* brush, const RectF& rect)
{
    if (brush == nullptr)
        return m_status = InvalidParameter;
    return m_status = m_impl->Paint(
               [&](QPainter& p)
               {
                   p.setPen(Qt::NoPen);
                   p.setBrush(brush->Impl().brush);
                   p.drawEllipse(ToQ(rect));
               });
}

Status Graphics::DrawArc(const Pen* pen, const RectF& rect, REAL startAngle, REAL sweepAngle)
{
    if (pen == nullptr)
        return m_status = InvalidParameter;
    QPainterPath arc;
    arc.arcMoveTo(ToQ(rect), -startAngle);
    arc.arcTo(ToQ(rect), -startAngle, -sweepAngle);
    return m_status = StrokeWith(*m_impl, *pen, arc);
}

Status Graphics::FillPie(const Brush* brush, const RectF& rect, REAL startAngle, REAL sweepAngle)
{
    if (brush == nullptr)
        return m_status = InvalidParameter;
    QPainterPath pie(ToQ(rect).center());
    pie.arcTo(ToQ(rect), -startAngle, -sweepAngle);
    pie.closeSubpath();
    return m_status = FillWith(*m_impl, *brush, pie);
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    if (pen == nullptr || path == nullptr)
        return m_status = InvalidParameter;
    return m_status = StrokeWith(*m_impl, *pen, path->Impl().path);
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path)
{
    if (brush == nullptr || path == nullptr)
        return m_status = InvalidParameter;
    return m_status = FillWith(*m_impl, *brush, path->Impl().path);
}

Status Graphics::DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension)
{
    if (pen == nullptr || points == nullptr || count < 2)
        return m_status = InvalidParameter;
    return m_status = StrokeWith(*m_impl, *pen, Curve(points, count, tension, false));
}

Status Graphics::DrawClosedCurve(const Pen* pen, const PointF* points, INT count, REAL tension)
{
    if (pen == nullptr || points == nullptr || count < 3)
        return m_status = InvalidParameter;
    return m_status = StrokeWith(*m_impl, *pen, Curve(points, count, tension, true));
}

Status Graphics::FillClosedCurve(const Brush* brush, const PointF* points, INT count, FillMode mode,
                                 REAL tension)
{
    if (brush == nullptr || points == nullptr || count < 3)
        return m_status = InvalidParameter;
    QPainterPath curve = Curve(points, count, tension, true);
    curve.setFillRule(ToQ(mode));
    return m_status = FillWith(*m_impl, *brush, curve);
}

Status Graphics::DrawString(std::string_view text, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush)
{
    if (font == nullptr || brush == nullptr)
        return m_status = InvalidParameter;
    const QString qtext = Utf8(text, length);
    const QFont qfont = ToQFont(*font);
    int flags = TextFlags(format);
    QRectF box = ToQ(layout);
    if (box.width() <= 0 || box.height() <= 0)
    {
        box.setSize(QSizeF(1e6, 1e6)); // no layout box: no wrapping, anchored at its corner
        flags = Qt::AlignLeft | Qt::AlignTop;
    }
    return m_status = m_impl->Paint(
               [&](QPainter& p)
               {
                   p.setFont(qfont);
                   p.setPen(QPen(brush->Impl().brush, 1));
                   p.drawText(box, flags, qtext);
               },
               false);
}

Status Graphics::DrawString(std::string_view text, INT length, const Font* font, const PointF& origin,
                            const Brush* brush)
{
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::MeasureString(std::string_view text, INT length, const Font* font, const RectF& layout,
                               RectF* bounds) const
{
    if (font == nullptr || bounds == nullptr)
        return InvalidParameter;
    const QFontMetricsF metrics(ToQFont(*font));
    const QString qtext = Utf8(text, length);
    QRectF box = ToQ(layout);
    const bool unbounded = box.width() <= 0;
    if (unbounded)
        box.setWidth(1e6);
    const QRectF used = metrics.boundingRect(box, unbounded ? 0 : Qt::TextWordWrap, qtext);
    *bounds = RectF(layout.X, layout.Y, static_cast<REAL>(used.width()), static_cast<REAL>(used.height()));
    return Ok;
}

Status Graphics::DrawImage(Image* image, const RectF& dest)
{
    if (image == nullptr)
        return m_status = InvalidParameter;
    const QImage& pixels = image->Impl().image;
    return DrawImage(image, dest, 0, 0, static_cast<REAL>(pixels.width()),
                     static_cast<REAL>(pixels.height()));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y)
{
    if (image == nullptr)
        return m_status = InvalidParameter;
    return DrawImage(
        image, RectF(x, y, static_cast<REAL>(image->GetWidth()), static_cast<REAL>(image->GetHeight())));
}

Status Graphics::DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth,
                           REAL srcHeight, Unit)
{
    if (image == nullptr || image->Impl().image.isNull())
        return m_status = InvalidParameter;
    const QImage& pixels = image->Impl().image;
    return m_status = m_impl->Paint(
               [&](QPainter& p) { p.drawImage(ToQ(dest), pixels, QRectF(srcX, srcY, srcWidth, srcHeight)); },
               false);
}

} // namespace Gdiplus
