#pragma once
// Internal state of a CDC and the pixel helpers its drawing functions share.
// Toolkit types allowed: included only by platform .cpp files.

#include "platform/paint/Dc.h"
#include "platform/paint/detail/GdiData.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <optional>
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

// Writes pixels under a clip with a binary raster operation.
class PixelSink
{
public:
    PixelSink(QImage* image, const QRegion& clip);
    bool Visible(int x, int y) const;
    void Plot(int x, int y, QRgb color, int rop2);
    void Fill(const QRect& rect, QRgb color, int rop2);
    QRgb Get(int x, int y) const;

private:
    QImage* m_image;
    std::vector<QRect> m_rects;
    QRect m_bounds;
};

QRgb ApplyRop2(QRgb pen, QRgb dest, int rop2);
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
    void ResetState();

    // Logical to device (relative to the DC's own origin).
    QPoint ToDevice(int x, int y) const;
    QPoint ToDevice(QPoint p) const { return ToDevice(p.x(), p.y()); }
    QRect ToDevice(const CRect& r) const;
    // Device to image coordinates.
    QPoint DeviceOffset() const { return origin; }
    QPoint LogicalToImageOffset() const;
    QRegion EffectiveClip() const; // image coordinates
    bool CanDraw() const { return image != nullptr && !image->isNull(); }
    PixelSink Sink() const { return PixelSink(image, EffectiveClip()); }

    // Runs `draw` with a painter in logical coordinates (no anti-aliasing);
    // raster operations other than copy are applied pixel by pixel.
    void Paint(const std::function<void(QPainter&)>& draw, int rop2);
    // Fills a region given in image coordinates with a brush.
    void FillImageRegion(const QRegion& region, const BrushData& brush, int rop2);

    const PenData& Pen() const { return *state.penData; }
    const BrushData& Brush() const { return *state.brushData; }
};

struct DcAccess
{
    static DcImpl& Of(CDC& dc) { return *dc.m_impl; }
};

// Cosmetic line from a to b in image coordinates, end pixel excluded; the
// dash phase carries over between segments of one polyline.
void DrawCosmeticLine(PixelSink& sink, QPoint a, QPoint b, const PenData& pen, const DcState& state,
                      int& dashPhase);
// GDI's dash lengths of a cosmetic pen (empty for solid), and whether the
// dash is on at a pixel count along the line.
std::vector<int> CosmeticPatternOf(const PenData& pen);
bool DashOnAt(const std::vector<int>& pattern, int phase);
QPen ToQPen(const PenData& pen);
QBrush ToQBrush(const BrushData& brush, COLORREF bkColor, int bkMode);

} // namespace gdi_detail
