// Pixels, block transfers and alpha blending of CDC.
#include "platform/paint/Dc.h"

#include "platform/paint/detail/DcImpl.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using gdi_detail::DcImpl;

namespace
{
// The source pixels of a scaled or blended blit, copied out so a DC may blit
// onto itself; outside the source image they are black.
QImage SourcePixels(const DcImpl& source, int x, int y, int width, int height)
{
    const QPoint o = source.LogicalToImageOffset();
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(0xFF000000u);
    if (!source.CanDraw())
        return pixels;
    const QRect wanted(x + o.x(), y + o.y(), width, height);
    const QRect available = wanted.intersected(source.image->rect());
    const bool opaque = source.image->format() == QImage::Format_RGB32;
    for (int row = available.top(); row <= available.bottom(); ++row)
    {
        const auto* from = reinterpret_cast<const QRgb*>(source.image->constScanLine(row)) + available.left();
        auto* to =
            reinterpret_cast<QRgb*>(pixels.scanLine(row - wanted.top())) + (available.left() - wanted.left());
        if (opaque)
            for (int i = 0; i < available.width(); ++i)
                to[i] = from[i] | 0xFF000000u;
        else
            std::memcpy(to, from, static_cast<size_t>(available.width()) * sizeof(QRgb));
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

// Combines `pixels` (placed at `target`) into the destination under its clip,
// `combine(source row, destination row, count, x, y)` doing one run.
template <class Combine>
void ComposeRuns(DcImpl& dest, const QRect& target, const QImage& pixels, Combine combine)
{
    if (!dest.CanDraw())
        return;
    gdi_detail::PixelSink sink = dest.Sink();
    for (const QRect& clip : dest.Clip().rects)
    {
        const QRect r = clip.intersected(target);
        for (int y = r.top(); y <= r.bottom(); ++y)
        {
            const auto* from = reinterpret_cast<const QRgb*>(pixels.constScanLine(y - target.top())) +
                               (r.left() - target.left());
            combine(from, sink.Row(y) + r.left(), r.width(), r.left(), y);
        }
    }
}

// Per-pixel combination, alpha forced opaque on a 32-bit RGB destination.
template <class Combine>
void Compose(DcImpl& dest, const QRect& target, const QImage& pixels, Combine combine)
{
    const bool opaqueOnly = dest.CanDraw() && dest.image->format() == QImage::Format_RGB32;
    ComposeRuns(dest, target, pixels,
                [&](const QRgb* from, QRgb* to, int count, int x0, int y)
                {
                    for (int i = 0; i < count; ++i)
                    {
                        const QRgb result = combine(from[i], to[i], x0 + i, y);
                        to[i] = opaqueOnly ? (result | 0xFF000000u) : result;
                    }
                });
}

void RopCompose(DcImpl& dest, const QRect& target, const QImage& pixels, DWORD rop)
{
    const gdi_detail::BrushData& brush = dest.Brush();
    const bool hatched = !brush.IsNull() && brush.style == BS_HATCHED;
    const QRgb solid = brush.IsNull() ? 0xFF000000u : gdi_detail::ToPixel(brush.color);
    const QRgb background = gdi_detail::ToPixel(dest.state.bkColor);
    Compose(dest, target, pixels,
            [&](QRgb s, QRgb d, int x, int y)
            {
                if (rop == SRCCOPY)
                    return s; // alpha travels with the pixels
                QRgb p = solid;
                if (hatched && !brush.HatchCovers(x - dest.origin.x(), y - dest.origin.y()))
                    p = background;
                return gdi_detail::ApplyRop3(p, s, d, rop);
            });
}

// Copies a run of pixels into an RGB image, whose alpha must stay opaque.
// Every double-buffered paint ends here, so it goes sixteen pixels at a time
// rather than trusting the compiler to vectorise it at every optimisation level.
// All four loads of a block come before its stores: compiled as load, store,
// load, store through one register, the copy ran at less than half this speed
// wherever the rows lay.
void CopyOpaque(QRgb* __restrict to, const QRgb* __restrict from, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 16 <= count; i += 16)
    {
        const auto* in = reinterpret_cast<const __m128i*>(from + i);
        auto* out = reinterpret_cast<__m128i*>(to + i);
        __m128i a = _mm_loadu_si128(in);
        __m128i b = _mm_loadu_si128(in + 1);
        __m128i c = _mm_loadu_si128(in + 2);
        __m128i d = _mm_loadu_si128(in + 3);
#if defined(__GNUC__)
        asm("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d)); // keeps the loads ahead of the stores
#endif
        _mm_storeu_si128(out, _mm_or_si128(a, alpha));
        _mm_storeu_si128(out + 1, _mm_or_si128(b, alpha));
        _mm_storeu_si128(out + 2, _mm_or_si128(c, alpha));
        _mm_storeu_si128(out + 3, _mm_or_si128(d, alpha));
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), alpha));
#endif
    for (; i < count; ++i)
        to[i] = from[i] | 0xFF000000u;
}

// SRCCOPY between 32-bit images, row by row along the clip. An RGB
// destination keeps its pixels opaque; where the source image ends the
// pixels are black. Rows are copied in the order that keeps an overlapping
// copy within one image intact.
void CopyRows(DcImpl& dest, const QRect& target, const DcImpl& source, QPoint sourceAt)
{
    const bool toOpaque = dest.image->format() == QImage::Format_RGB32;
    const bool fromOpaque = source.image->format() == QImage::Format_RGB32;
    const bool sameImage = dest.image->constBits() == source.image->constBits();
    const QRect sourceRect = source.image->rect();
    gdi_detail::PixelSink sink = dest.Sink();
    const uchar* bits = source.image->constBits(); // after the destination's detach
    const qsizetype stride = source.image->bytesPerLine();
    const QPoint shift = sourceAt - target.topLeft(); // destination to source
    const bool upwards = sameImage && shift.y() < 0;
    for (const QRect& clip : dest.Clip().rects)
    {
        const QRect r = clip.intersected(target);
        if (r.isEmpty())
            continue;
        for (int k = 0; k < r.height(); ++k)
        {
            const int y = upwards ? r.bottom() - k : r.top() + k;
            QRgb* to = sink.Row(y) + r.left();
            const int sy = y + shift.y();
            // The part of this row the source image covers; black around it.
            const int first = std::clamp(sourceRect.left() - shift.x(), r.left(), r.right() + 1);
            const int last = std::clamp(sourceRect.right() - shift.x(), r.left() - 1, r.right());
            if (sy < sourceRect.top() || sy > sourceRect.bottom() || last < first)
            {
                std::fill_n(to, r.width(), 0xFF000000u);
                continue;
            }
            std::fill_n(to, first - r.left(), 0xFF000000u);
            std::fill_n(to + (last + 1 - r.left()), r.right() - last, 0xFF000000u);
            const auto* from =
                reinterpret_cast<const QRgb*>(bits + static_cast<qsizetype>(sy) * stride) + first + shift.x();
            QRgb* into = to + (first - r.left());
            const int count = last - first + 1;
            if (toOpaque && !fromOpaque) // different images: formats differ
                CopyOpaque(into, from, count);
            else
                std::memmove(into, from, static_cast<size_t>(count) * sizeof(QRgb));
        }
    }
}

bool Is32Bit(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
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
    if (!m_impl->CanDraw() || !m_impl->Clip().Contains(p.x(), p.y()))
        return CLR_INVALID;
    return gdi_detail::FromPixel(reinterpret_cast<const QRgb*>(m_impl->image->constScanLine(p.y()))[p.x()]);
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
    DcImpl& from = *source->m_impl;
    const QRect target = TargetRect(*m_impl, x, y, width, height);
    if (rop == SRCCOPY && m_impl->CanDraw() && from.CanDraw() && Is32Bit(*m_impl->image) &&
        Is32Bit(*from.image))
    {
        const QPoint at =
            QPoint(std::min(srcX, srcX + width), std::min(srcY, srcY + height)) + from.LogicalToImageOffset();
        // A copy within one image along several clip rectangles could read
        // pixels it already wrote: that one goes through a copy of the source.
        const bool overlapping = m_impl->image->constBits() == from.image->constBits() &&
                                 m_impl->Clip().rects.size() > 1 &&
                                 QRect(at, target.size()).intersects(target);
        if (!overlapping)
        {
            CopyRows(*m_impl, target, from, at);
            return 1;
        }
    }
    const QImage pixels = SourcePixels(from, srcX, srcY, std::abs(width), std::abs(height));
    RopCompose(*m_impl, target, pixels, rop);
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
    if (flipX == 1 && flipY == 1 && std::abs(width) == from.Width() && std::abs(height) == from.Height())
        return BitBlt(std::min(x, x + width), std::min(y, y + height), std::abs(width), std::abs(height),
                      source, from.left, from.top, rop);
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
