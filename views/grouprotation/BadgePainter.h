#pragma once
// How one strength badge is measured and painted: a rounded card with a header band holding
// its label, and one or two rows of daily trend bars over a ladder of strength lines. All
// badges of a grid share one size, which follows from the parameters alone (no record, no
// device context). Painting goes through the anti-aliased Graphics of the badge window, the
// bars through its device context; colours are read from the active scheme at each paint.
// UI thread only.

#include "platform/base/Types.h"
#include "platform/paint/Graphics.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <string>

class CDC;
struct CMXColorScheme;
struct strength_badge_s;

// Where a badge is painted: the graphics (with the scroll as its world translation), the
// device context under it, and that vertical translation, which GDI drawing adds itself.
struct BadgePaintTarget
{
    Gdiplus::Graphics* graphics = nullptr;
    CDC* dc = nullptr;
    int offsetY = 0;
};

struct BadgeInsets
{
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    int Horizontal() const { return static_cast<int>(left + right); }
    int Vertical() const { return static_cast<int>(top + bottom); }
    // The rectangle moved in by the truncated insets.
    CRect Apply(const CRect& rect) const;
};

class badgeparts
{
public:
    using HeaderColorFunction = std::function<COLORREF(const boost::shared_ptr<strength_badge_s>&)>;

    static constexpr int kHeaderBandHeight = 28;
    static constexpr int kHeaderMinWidth = 100;
    static constexpr int kHeaderShapeHeight = 32;
    static constexpr int kGlyphWidth = 10;
    static constexpr int kGlyphHeight = 124;
    static constexpr int kMaxBarLength = 62;

    badgeparts();
    virtual ~badgeparts();
    badgeparts(const badgeparts&) = delete;
    badgeparts& operator=(const badgeparts&) = delete;

    // The frame: corner radii and pen width.
    float radiusX = 2.0f;
    float radiusY = 2.0f;
    float penWidth = 2.0f;
    // Header band colour of a record; by default the highlight's frame colour.
    HeaderColorFunction headerColor;
    // Badges of kinds 0..2 other than this level show their label in the accent colour.
    int labelLevel = 1;
    CSize spacer{5, 0};
    BadgeInsets barCell{1.0f, 0, 0, 0};
    int columnCount = 10;
    BadgeInsets rowInsets{7.0f, 2.0f, 7.0f, 2.0f};
    int rowCount = 1;
    BadgeInsets contentInsets{3.0f, 2.0f, 5.0f, 0};

    int CellWidth() const { return kGlyphWidth + barCell.Horizontal(); }
    CSize MeasureContent() const;
    CSize MeasureBadge() const;
    CSize MeasureTail() const;

    void PaintBadge(const BadgePaintTarget& target, const CRect& rect,
                    const boost::shared_ptr<strength_badge_s>& record) const;
    // The spacer takes the first pixels; the badge the rest, at most a badge wide.
    void PaintTail(const BadgePaintTarget& target, const CRect& rect,
                   const boost::shared_ptr<strength_badge_s>& record) const;

    // The label's text and colour by the record's kind.
    static std::string LabelText(const strength_badge_s& record);
    COLORREF LabelColor(const strength_badge_s& record, const CMXColorScheme& scheme) const;
    // Bar length in pixels of a value: min(|v|, 6) / 6 of 62, truncated.
    static int BarLength(double value);
    static COLORREF BarColor(double value, const CMXColorScheme& scheme);

private:
    int FrameInsetX() const { return static_cast<int>(radiusX / 2 + penWidth); }
    int FrameInsetY() const { return static_cast<int>(radiusY / 2 + penWidth); }
    void PaintFrame(Gdiplus::Graphics& graphics, const CRect& rect, COLORREF frame, COLORREF header,
                    COLORREF body) const;
    void PaintLabel(Gdiplus::Graphics& graphics, const CRect& band, const strength_badge_s& record,
                    const CMXColorScheme& scheme) const;
    void PaintRows(const BadgePaintTarget& target, const CRect& body, const strength_badge_s& record,
                   const CMXColorScheme& scheme) const;
    void PaintStrengthLines(Gdiplus::Graphics& graphics, const CRect& row,
                            const CMXColorScheme& scheme) const;
    void PaintColumns(const BadgePaintTarget& target, const CRect& area, const strength_badge_s& record,
                      bool medium, const CMXColorScheme& scheme) const;
    void PaintGlyph(const BadgePaintTarget& target, int x, int centre, double value,
                    const CMXColorScheme& scheme) const;

    std::unique_ptr<Gdiplus::Font> m_labelFont;
    Gdiplus::StringFormat m_labelFormat;
};
