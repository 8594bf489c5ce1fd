#pragma once
// The data behind drawing objects. Toolkit types allowed: included only by
// platform .cpp files.

#include "platform/paint/GdiObjects.h"
#include "platform/paint/detail/LruMap.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QStaticText>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace gdi_detail
{
struct PenData
{
    int style = PS_SOLID; // full style word (type, caps, joins, dash style)
    int width = 1;
    COLORREF color = 0;
    std::vector<DWORD> userDashes;

    int DashStyle() const { return style & PS_STYLE_MASK; }
    bool IsNull() const { return DashStyle() == PS_NULL; }
    // Drawn pixel by pixel with GDI's integer rules and dash lengths.
    bool IsCosmetic() const { return width <= 1 && DashStyle() != PS_USERSTYLE; }
};

struct BrushData
{
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;

    bool IsNull() const { return style == BS_NULL; }
    // True where a hatch brush paints its colour at device pixel (x, y).
    bool HatchCovers(int x, int y) const;
};

// The text cell of a font in whole pixels: the height is the rounded sum of
// the real font's ascent and descent, so it matches the metric-compatible face.
struct FontCell
{
    int ascent = 0;
    int descent = 0;
    int Height() const { return ascent + descent; }
};

// What text output and measurement need of a logical font, worked out once.
struct FontMetricsData
{
    QFont font; // aliases resolved, pixel size set
    FontCell cell;
    int aveCharWidth = 0; // as the face the program asked for records it
    int maxCharWidth = 0;
    int leading = 0;
    bool fixedPitch = false;
    double layoutAscent = 0; // from a laid-out run's top to its baseline

    // Runs of this font laid out once, with their advance: labels, scale
    // texts and table cells are drawn again and again, and laying a run out
    // costs more than drawing it. Sized for a full table's cells, so a table
    // repainted with more distinct texts than that still finds the ones it
    // reuses.
    struct LaidOutRun
    {
        QStaticText run;
        int advance = 0; // as the font's metrics measure the text
    };
    struct LaidOutRuns
    {
        static constexpr std::size_t kMaxRuns = 4096;
        std::mutex lock;
        LruMap<QString, LaidOutRun> runs{kMaxRuns};
    };
    mutable LaidOutRuns laidOut;
    // The run laid out for this font; the least recently drawn run makes room.
    LaidOutRun LaidOut(const QString& text) const;
};

struct FontData
{
    LOGFONT logFont;

    // Built on first use; `logFont` must not change after that.
    const FontMetricsData& Metrics() const;
    // The toolkit font for this logical font (face aliases resolved, pixel sizes).
    const QFont& ToQFont() const { return Metrics().font; }

private:
    mutable std::once_flag m_once;
    mutable std::unique_ptr<FontMetricsData> m_metrics;
};

struct RgnData
{
    QRegion region;
};

struct BitmapData
{
    QImage image; // Format_ARGB32_Premultiplied
};

// Reads the data out of the public wrappers.
struct Access
{
    template <class T> static std::shared_ptr<T> Data(const CGdiObject& object)
    {
        return std::static_pointer_cast<T>(object.m_data);
    }
    static void Set(CGdiObject& object, std::shared_ptr<void> data) { object.m_data = std::move(data); }
    // The data without taking a reference (the object keeps it alive).
    static const void* Raw(const CGdiObject& object) { return object.m_data.get(); }
};

inline std::shared_ptr<PenData> PenOf(const CGdiObject& o)
{
    return Access::Data<PenData>(o);
}
inline std::shared_ptr<BrushData> BrushOf(const CGdiObject& o)
{
    return Access::Data<BrushData>(o);
}
inline std::shared_ptr<FontData> FontOf(const CGdiObject& o)
{
    return Access::Data<FontData>(o);
}
inline std::shared_ptr<RgnData> RgnOf(const CGdiObject& o)
{
    return Access::Data<RgnData>(o);
}
inline std::shared_ptr<BitmapData> BitmapOf(const CGdiObject& o)
{
    return Access::Data<BitmapData>(o);
}

// Pixel words of 32-bit images are 0xAARRGGBB; GDI writes are opaque.
inline QRgb ToPixel(COLORREF c)
{
    return 0xFF000000u | (static_cast<QRgb>(GetRValue(c)) << 16) | (static_cast<QRgb>(GetGValue(c)) << 8) |
           GetBValue(c);
}
inline COLORREF FromPixel(QRgb p)
{
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

FontCell CellOf(const QFont& font);

QRegion RoundRectRegion(const QRect& rect, int ellipseWidth, int ellipseHeight);
QRegion EllipseRegion(const QRect& rect);
int RegionType(const QRegion& region);

} // namespace gdi_detail
