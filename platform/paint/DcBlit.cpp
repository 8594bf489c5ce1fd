// Pixels, block transfers and alpha blending of CDC.
#include "platform/paint/Dc.h"

#include "platform/paint/detail/DcImpl.h"

using gdi_detail::DcImpl;

namespace
{
// The source pixels of a blit, copied out so a DC may blit onto itself.
QImage SourcePixels(const DcImpl& source, int x, int y, int width, int height)
{
    const QPoint o = source.LogicalToImageOffset();
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(0xFF000000u);
    if (!source.CanDraw())
        return pixels;
    const QRect wanted(x + o.x(), y + o.y(), width, height);
    const QRect available = wanted.intersected(source.image->rect());
    for (int row = available.top(); row <= available.bottom(); ++row)
    {
        const auto* from = reinterpret_cast<const QRgb*>(source.image->constScanLine(row));
        auto* to = reinterpret_cast<QRgb*>(pixels.scanLine(row - wanted.top()));
        for (int col = available.left(); col <= available.right(); ++col)
        {
            QRgb p = from[col];
            if (source.image->format() == QImage::Format_RGB32)
                p |= 0xFF000000u;
            to[col - wanted.left()] = p;
        }
    }
    return pixels;
}

// Scales (and mirrors, for negative sizes) to the destination size.
QImage FitTo(const QImage& pixels, int width, int height, bool smooth)
{
    QImage fitted = pixels;
    if (pixels.width() != std::abs(width) || pixels.height() != std::abs(height))
        fitted = pixels.scaled(std::abs(width), std::abs(height), Qt::IgnoreAspectRatio,
                               smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (width < 0 || height < 0)
        fitted = fitted.mirrored(width < 0, height < 0);
    return fitted;
}

QRect TargetRect(const DcImpl& dest, int x, int y, int width, int height)
{
    CRect r(x, y, x + width, y + height);
    r.NormalizeRect();
    const QPoint o = dest.LogicalToImageOffset();
    return QRect(r.left + o.x(), r.top + o.y(), r.Width(), r.Height());
}

// Combines `pixels` (placed at `target`) into the destination under its clip.
template <class Combine>
void Compose(DcImpl& dest, const QRect& target, const QImage& pixels, Combine combine)
{
    if (!dest.CanDraw())
        return;
    const bool opaqueOnly = dest.image->format() == QImage::Format_RGB32;
    const QRegion visible = dest.EffectiveClip().intersected(target).intersected(dest.image->rect());
    for (const QRect& r : visible)
        for (int y = r.top(); y <= r.bottom(); ++y)
        {
            auto* line = reinterpret_cast<QRgb*>(dest.image->scanLine(y));
            const auto* from = reinterpret_cast<const QRgb*>(pixels.constScanLine(y - target.top()));
            for (int x = r.left(); x <= r.right(); ++x)
            {
                QRgb result = combine(from[x - target.left()], line[x], x, y);
                line[x] = opaqueOnly ? (result | 0xFF000000u) : result;
            }
        }
}

void RopCompose(DcImpl& dest, const QRect& target, const QImage& pixels, DWORD rop)
{
    const gdi_detail::BrushData& brush = dest.Brush();
    Compose(dest, target, pixels,
            [&](QRgb s, QRgb d, int x, int y)
            {
                if (rop == SRCCOPY)
                    return s; // alpha travels with the pixels
                QRgb p = 0xFF000000u;
                if (!brush.IsNull())
                {
                    const bool on = brush.style != BS_HATCHED ||
                                    brush.HatchCovers(x - dest.origin.x(), y - dest.origin.y());
                    p = gdi_detail::ToPixel(on ? brush.color : dest.state.bkColor);
                }
                return gdi_detail::ApplyRop3(p, s, d, rop);
            });
}

int Blend(int s, int d, int sourceAlpha, int constant)
{
    // Premultiplied: result = s * constant + d * (1 - alpha * constant).
    return (s * constant + 127) / 255 + (d * (255 - sourceAlpha) + 127) / 255;
}
} // namespace

COLORREF CDC::GetPixel(int x, int y) const
{
    const QPoint p = QPoint(x, y) + m_impl->LogicalToImageOffset();
    if (!m_impl->CanDraw() || !m_impl->image->rect().contains(p) || !m_impl->EffectiveClip().contains(p))
        return CLR_INVALID;
    return gdi_detail::FromPixel(m_impl->image->pixel(p));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    if (!m_impl->CanDraw())
        return CLR_INVALID;
    const QPoint p = QPoint(x, y) + m_impl->LogicalToImageOffset();
    gdi_detail::PixelSink sink = m_impl->Sink();
    if (!sink.Visible(p.x(), p.y()))
        return CLR_INVALID;
    sink.Plot(p.x(), p.y(), gdi_detail::ToPixel(color), R2_COPYPEN);
    return color;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, DWORD rop)
{
    const unsigned table = (rop >> 16) & 0xFF;
    const bool needsSource = ((table >> 2) & 0x33) != (table & 0x33);
    if (!needsSource)
        return PatBlt(x, y, width, height, rop);
    if (source == nullptr || width == 0 || height == 0)
        return 0;
    const QImage pixels = SourcePixels(*source->m_impl, srcX, srcY, std::abs(width), std::abs(height));
    RopCompose(*m_impl, TargetRect(*m_impl, x, y, width, height), pixels, rop);
    return 1;
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, int srcWidth,
                     int srcHeight, DWORD rop)
{
    if (source == nullptr || width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return 0;
    // A negative size on either side mirrors the image.
    CRect from(srcX, srcY, srcX + srcWidth, srcY + srcHeight);
    from.NormalizeRect();
    const int flipX = (width < 0) != (srcWidth < 0) ? -1 : 1;
    const int flipY = (height < 0) != (srcHeight < 0) ? -1 : 1;
    const QImage pixels = SourcePixels(*source->m_impl, from.left, from.top, from.Width(), from.Height());
    const QImage fitted = FitTo(pixels, std::abs(width) * flipX, std::abs(height) * flipY,
                                m_impl->state.stretchMode == HALFTONE);
    RopCompose(*m_impl, TargetRect(*m_impl, x, y, width, height), fitted, rop);
    return 1;
}

BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC* source, int srcX, int srcY, int srcWidth,
                     int srcHeight, BLENDFUNCTION blend)
{
    if (source == nullptr || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    const QImage pixels =
        FitTo(SourcePixels(*source->m_impl, srcX, srcY, srcWidth, srcHeight), width, height, true);
    const int constant = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    Compose(*m_impl, TargetRect(*m_impl, x, y, width, height), pixels,
            [&](QRgb s, QRgb d, int, int)
            {
                const int sa = perPixel ? (qAlpha(s) * constant + 127) / 255 : constant;
                const int a = perPixel ? qAlpha(s) : 255;
                const int r = Blend(qRed(s), qRed(d), sa, constant);
                const int g = Blend(qGreen(s), qGreen(d), sa, constant);
                const int b = Blend(qBlue(s), qBlue(d), sa, constant);
                const int alpha = Blend(a, qAlpha(d), sa, constant);
                return qRgba(std::min(r, 255), std::min(g, 255), std::min(b, 255), std::min(alpha, 255));
            });
    return 1;
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* source, int srcX, int srcY, int srcWidth,
                         int srcHeight, UINT transparentColor)
{
    if (source == nullptr || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    const QImage pixels =
        FitTo(SourcePixels(*source->m_impl, srcX, srcY, srcWidth, srcHeight), width, height, false);
    const QRgb key = gdi_detail::ToPixel(transparentColor) & 0xFFFFFFu;
    Compose(*m_impl, TargetRect(*m_impl, x, y, width, height), pixels,
            [&](QRgb s, QRgb d, int, int) { return (s & 0xFFFFFFu) == key ? d : (s | 0xFF000000u); });
    return 1;
}
