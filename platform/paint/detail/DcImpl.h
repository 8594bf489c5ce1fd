#pragma once
// Internal state of a CDC and the pixel helpers its drawing functions share.
// Toolkit types allowed: included only by platform .cpp files.

#include "platform/paint/Dc.h"
#include "platform/paint/detail/GdiData.h"

#include <QPainter>
#include <QPainterPath>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace gdi_detail
{
struct DcState
{
    CPen* pen = nullptr;
    std::shared_ptr<PenData> penData;
    CBrush* brush = nullptr;
    std::shared_ptr<BrushData> brushData;
    CFont* font = nullptr;
    std::shared_ptr<FontData> fontData;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    QPoint viewportOrg;
    QPoint windowOrg;
    QPoint currentPos;           // logical
    std::optional<QRegion> clip; // device coordinates
};

// A clip as rectangles in image coordinates, all inside the image.
struct ClipRects
{
    std::vector<QRect> rects;
    QRect bounds;
    bool Empty() const { return rects.empty(); }
    bool Contains(int x, int y) const
    {
        if (!bounds.contains(x, y))
            return false;
        if (rects.size() == 1)
            return true;
        for (const QRect& r : rects)
            if (r.contains(x, y))
                return true;
        return false;
    }
    void Assign(const QRegion& region);
};

// Writes pixels of a 32-bit image under a clip with a binary raster operation.
// The image is detached once, when the sink is made; the sink must not
// outlive the clip it was given.
class PixelSink
{
public:
    PixelSink(QImage* image, const ClipRects& clip);
    bool Visible(int x, int y) const { return m_clip->Contains(x, y); }
    void Plot(int x, int y, QRgb color, int rop2)
    {
        if (!Visible(x, y))
            return;
        QRgb* p = Row(y) + x;
        *p = rop2 == R2_COPYPEN ? (color | 0xFF000000u) : ApplyRop2(color, *p, rop2);
    }
    void Fill(const QRect& rect, QRgb color, int rop2);
    QRgb Get(int x, int y) const;
    QRgb* Row(int y) const { return reinterpret_cast<QRgb*>(m_bits + static_cast<qsizetype>(y) * m_stride); }

    static QRgb ApplyRop2(QRgb pen, QRgb dest, int rop2);

private:
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    QRect m_imageRect;
    const ClipRects* m_clip;
};

inline QRgb ApplyRop2(QRgb pen, QRgb dest, int rop2)
{
    return PixelSink::ApplyRop2(pen, dest, rop2);
}
QRgb ApplyRop3(QRgb pattern, QRgb source, QRgb dest, DWORD rop);

struct DcImpl
{
    DcState state;
    std::vector<DcState> saved;

    QImage* image = nullptr;
    QPoint origin;
    QRegion systemClip;

    bool isMemory = false;
    CBitmap* bitmap = nullptr;
    std::shared_ptr<BitmapData> bitmapData;

    bool recordingPath = false;
    QPainterPath recording; // device coordinates
    std::optional<QPainterPath> path;

    DcImpl();
    ~DcImpl();
    DcImpl(const DcImpl&) = delete;
    DcImpl& operator=(const DcImpl&) = delete;
    void ResetState();

    // Logical to device (relative to the DC's own origin).
    QPoint ToDevice(int x, int y) const;
    QPoint ToDevice(QPoint p) const { return ToDevice(p.x(), p.y()); }
    QRect ToDevice(const CRect& r) const;
    // Device to image coordinates.
    QPoint DeviceOffset() const { return origin; }
    QPoint LogicalToImageOffset() const { return origin + state.viewportOrg - state.windowOrg; }
    QRegion EffectiveClip() const; // image coordinates
    // The effective clip within the image, worked out again only when the
    // clip, the image or the origin changed.
    const ClipRects& Clip() const;
    bool CanDraw() const { return image != nullptr && !image->isNull(); }
    PixelSink Sink() const { return PixelSink(image, Clip()); }

    // Runs `draw` with a painter in logical coordinates (no anti-aliasing);
    // raster operations other than copy are applied pixel by pixel.
    void Paint(const std::function<void(QPainter&)>& draw, int rop2);
    // Fills a region given in image coordinates with a brush.
    void FillImageRegion(const QRegion& region, const BrushData& brush, int rop2);
    // Fills a rectangle in image coordinates with a brush.
    void FillImageRect(const QRect& rect, const BrushData& brush, int rop2);

    // A painter on the image kept from one call to the next, clipped to the
    // DC's clip (set again when it changed); callers leave it with an
    // identity transform and no anti-aliasing. With `clipSetByCaller` the
    // caller sets a clip of its own, and the DC's is set again next time.
    // Null when nothing can be drawn.
    QPainter* Painter(bool clipSetByCaller = false);
    // The font and text colour last set on the painter, kept to skip setting
    // them again (reset when a new painter starts; 0 is no colour).
    const FontData* painterFont = nullptr;
    QRgb painterTextColor = 0;
    void EndPainter();

    const PenData& Pen() const { return *state.penData; }
    const BrushData& Brush() const { return *state.brushData; }

private:
    mutable ClipRects m_clip;
    mutable std::uint64_t m_clipGeneration = 0;
    // What the cached clip was worked out from.
    mutable const QImage* m_clipImage = nullptr;
    mutable QRect m_clipImageRect;
    mutable QPoint m_clipOrigin;
    mutable QRegion m_clipSystem;
    mutable std::optional<QRegion> m_clipState;

    std::unique_ptr<QPainter> m_painter;
    const uchar* m_painterBits = nullptr;
    std::uint64_t m_painterClip = 0;
};

// Ends any painter a DC keeps on `image`: before another painter, or a
// change of the image itself (a window resized, a bitmap replaced).
void ReleasePainters(const QImage* image);

struct DcAccess
{
    static DcImpl& Of(CDC& dc) { return *dc.m_impl; }
};

// GDI's cosmetic dash lengths of a pen, on then off (empty for solid).
std::span<const int> CosmeticPatternOf(const PenData& pen);
// Whether the dash is on `phase` pixels along a line.
bool DashOnAt(std::span<const int> pattern, int phase);
// Cosmetic line from a to b in image coordinates, end pixel excluded; the
// dash phase carries over between segments of one polyline.
void DrawCosmeticLine(PixelSink& sink, QPoint a, QPoint b, const PenData& pen, const DcState& state,
                      int& dashPhase);
QPen ToQPen(const PenData& pen);
QBrush ToQBrush(const BrushData& brush, COLORREF bkColor, int bkMode);

} // namespace gdi_detail
