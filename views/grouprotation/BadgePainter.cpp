/*
 * Measures and draws strength badges: a rounded frame with a coloured header, a label, and up to
 * two rows of trend bars over a scale of level lines. PaintBadge leads the drawing from the frame
 * through the label to PaintRows, which goes down to columns and single glyphs. The Measure
 * methods add up the insets and cell sizes that the painting takes off again, so the two sides
 * must change together. Shapes and text go through the GDI+ Graphics of the target, the bars
 * through its device context, which needs its own vertical offset.
 */
#include "views/grouprotation/BadgePainter.h"

#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"
#include "views/grouprotation/StrengthBadge.h"

#include <algorithm>
#include <cmath>

namespace badgepainter_detail
{
// A COLORREF keeps red in its lowest byte, unlike a GDI+ colour, so the value must be converted
// and not cast. The result has full alpha.
Gdiplus::Color Opaque(COLORREF color)
{
    Gdiplus::Color result;
    result.SetFromCOLORREF(color);
    return result;
}

// Tries the second family when Arial is not installed and returns null when the font cannot be
// made; PaintLabel then leaves the text out. GDI+ must be started before this runs, which is to
// say before a badgeparts is constructed. The size is in pixels and does not follow the resolution
// of the device.
std::unique_ptr<Gdiplus::Font> MakeLabelFont()
{
    Gdiplus::FontFamily arial("Arial");
    Gdiplus::FontFamily fallback("Sans Serif");
    const Gdiplus::FontFamily* family = arial.IsAvailable() ? &arial : &fallback;
    auto font = std::make_unique<Gdiplus::Font>(family, 11.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    if (!font->IsAvailable())
        return nullptr;
    return font;
}
} // namespace badgepainter_detail

// Each side is cut to whole pixels on its own, so an inset of 1.9 moves its edge by 1. A rectangle
// smaller than its insets comes out inverted.
CRect BadgeInsets::Apply(const CRect& rect) const
{
    return CRect(rect.left + static_cast<int>(left), rect.top + static_cast<int>(top),
                 rect.right - static_cast<int>(right), rect.bottom - static_cast<int>(bottom));
}

badgeparts::badgeparts() : m_labelFont(badgepainter_detail::MakeLabelFont())
{
    // The default header colour, which an owner may replace. The scheme is fetched at each call,
    // so a change of theme shows with the next painting. A null record counts as not highlighted.
    headerColor = [](const boost::shared_ptr<strength_badge_s>& record)
    {
        const CMXColorScheme& scheme = GetColorScheme();
        return record && record->highlighted ? scheme.badgePartOn : scheme.badgePartOff;
    };
}

badgeparts::~badgeparts() = default;

// The width is that of the columns or the minimum for the header, whichever is larger. When the
// header wins, PaintRows centres the columns in the spare width.
CSize badgeparts::MeasureContent() const
{
    const int rowWidth = columnCount * CellWidth() + rowInsets.Horizontal();
    const int rowHeight = kGlyphHeight + barCell.Vertical() + rowInsets.Vertical();
    const int innerWidth = std::max(kHeaderMinWidth, rowWidth);
    const int innerHeight = rowCount * rowHeight + kHeaderBandHeight;
    return CSize(innerWidth + contentInsets.Horizontal(), innerHeight + contentInsets.Vertical());
}

CSize badgeparts::MeasureBadge() const
{
    const CSize content = MeasureContent();
    const int minimum = static_cast<int>(2 * penWidth);
    // Half the corner radius and the pen are added on both sides: a radius of 8 and a pen of 2 add
    // (4 + 2) * 2 = 12 pixels. FrameInsetX and FrameInsetY take the frame off again in PaintBadge
    // and have to agree with this sum.
    return CSize(std::max(minimum, content.cx + static_cast<int>((radiusX / 2 + penWidth) * 2)),
                 std::max(minimum, content.cy + static_cast<int>((radiusY / 2 + penWidth) * 2)));
}

CSize badgeparts::MeasureTail() const
{
    const CSize badge = MeasureBadge();
    return CSize(spacer.cx + badge.cx, badge.cy);
}

std::string badgeparts::LabelText(const strength_badge_s& record)
{
    switch (record.kind)
    {
    case strength_badge_s::kindMarket:
        return "Market: " + record.name;
    case strength_badge_s::kindSector:
        return "Sector: " + record.name;
    case strength_badge_s::kindGroup:
        return "Group: " + record.name;
    case strength_badge_s::kindStock:
        return record.symbol + ": " + record.name;
    // An unknown kind shows the bare name without a prefix.
    default:
        return record.name;
    }
}

COLORREF badgeparts::LabelColor(const strength_badge_s& record, const CMXColorScheme& scheme) const
{
    // Marks the levels above a stock that differ from the badge's own label level: with labelLevel
    // at kindSector, a market or group label takes badgePartOn and a sector label the normal text
    // colour. The range test depends on the order of the kind constants.
    const bool parentLevel = record.kind >= strength_badge_s::kindMarket &&
                             record.kind <= strength_badge_s::kindGroup && record.kind != labelLevel;
    return parentLevel ? scheme.badgePartOn : scheme.badgeText;
}

// Maps the size of the value to a length and ignores its sign: 3 and -3 give half of
// kMaxBarLength, and anything beyond 6, such as -9, gives the full length. Fractions of a pixel
// are dropped.
int badgeparts::BarLength(double value)
{
    return static_cast<int>(std::min(std::fabs(value), 6.0) / 6.0 * kMaxBarLength);
}

// The order of the tests matters: 2 and above is strong, 1.5 is plain up, -2 and below is strong
// down, and what is left, such as -1.5, is plain down. Zero would also end there, but PaintGlyph
// draws it as a ring before asking for a colour.
COLORREF badgeparts::BarColor(double value, const CMXColorScheme& scheme)
{
    if (value >= 2)
        return scheme.strengthStronglyUp;
    if (value > 0)
        return scheme.strengthUp;
    if (value <= -2)
        return scheme.strengthStronglyDown;
    return scheme.strengthDown;
}

void badgeparts::PaintTail(const BadgePaintTarget& target, const CRect& rect,
                           const boost::shared_ptr<strength_badge_s>& record) const
{
    const int left = rect.left + spacer.cx;
    // When the space is too narrow the badge is squeezed to end at rect.right and does not run
    // over its neighbour.
    PaintBadge(target, CRect(left, rect.top, std::min(left + MeasureBadge().cx, rect.right), rect.bottom),
               record);
}

void badgeparts::PaintBadge(const BadgePaintTarget& target, const CRect& rect,
                            const boost::shared_ptr<strength_badge_s>& record) const
{
    if (target.graphics == nullptr)
        return;
    const CMXColorScheme& scheme = GetColorScheme();
    const COLORREF frame = record && record->highlighted ? scheme.badgePartOn : scheme.badgePartOff;
    const COLORREF header = headerColor ? headerColor(record) : scheme.badgePartOff;
    PaintFrame(*target.graphics, rect, frame, header, scheme.badgePen);

    const CRect content = contentInsets.Apply(CRect(rect.left + FrameInsetX(), rect.top + FrameInsetY(),
                                                    rect.right - FrameInsetX(), rect.bottom - FrameInsetY()));
    const CRect band(content.left, content.top, content.right, content.top + kHeaderBandHeight);
    const CRect body(content.left, band.bottom, content.right, content.bottom);
    // Without a record the empty frame and its header are still drawn, so the badge keeps its
    // place.
    if (!record)
        return;
    PaintLabel(*target.graphics, band, *record, scheme);
    PaintRows(target, body, *record, scheme);
}

void badgeparts::PaintFrame(Gdiplus::Graphics& graphics, const CRect& rect, COLORREF frame, COLORREF header,
                            COLORREF body) const
{
    using namespace badgepainter_detail;
    // The pen is centred on the path, so the path is moved inwards to keep the stroke inside the
    // rectangle. For 0 to 100 and a pen of 2 it runs from 1 to 98, and the stroke covers 0 to 99.
    const float left = rect.left + penWidth / 2;
    const float top = rect.top + penWidth / 2;
    const float right = rect.right - penWidth;
    const float bottom = rect.bottom - penWidth;
    const float arcW = 2 * radiusX;
    const float arcH = 2 * radiusY;

    // The four corners are added clockwise from the top left. GDI+ joins consecutive arcs with
    // straight lines, which form the sides, and CloseFigure adds the last one.
    Gdiplus::GraphicsPath path;
    path.AddArc(left, top, arcW, arcH, 180, 90);
    path.AddArc(right - arcW, top, arcW, arcH, 270, 90);
    path.AddArc(right - arcW, bottom - arcH, arcW, arcH, 0, 90);
    path.AddArc(left, bottom - arcH, arcW, arcH, 90, 90);
    path.CloseFigure();
    Gdiplus::SolidBrush bodyBrush(Opaque(body));
    graphics.FillPath(&bodyBrush, &path);

    Gdiplus::GraphicsPath headerShape;
    const float headerBottom = static_cast<float>(rect.top + kHeaderShapeHeight);
    headerShape.AddArc(left, top, arcW, arcH, 180, 90);
    headerShape.AddArc(right - arcW, top, arcW, arcH, 270, 90);
    headerShape.AddLine(right, headerBottom, static_cast<float>(rect.left), headerBottom);
    headerShape.CloseFigure();
    Gdiplus::SolidBrush headerBrush(Opaque(header));
    graphics.FillPath(&headerBrush, &headerShape);

    // The outline comes last so that it covers the edges of both fills.
    Gdiplus::Pen pen(Opaque(frame), penWidth);
    graphics.DrawPath(&pen, &path);
}

void badgeparts::PaintLabel(Gdiplus::Graphics& graphics, const CRect& band, const strength_badge_s& record,
                            const CMXColorScheme& scheme) const
{
    if (!m_labelFont)
        return;
    // Texts are UTF-8 throughout the program; the Graphics takes them as they are.
    const std::string text = LabelText(record);
    Gdiplus::SolidBrush brush(badgepainter_detail::Opaque(LabelColor(record, scheme)));
    graphics.DrawString(text, -1, m_labelFont.get(),
                        Gdiplus::RectF(static_cast<float>(band.left), static_cast<float>(band.top),
                                       static_cast<float>(band.Width()), static_cast<float>(band.Height())),
                        &m_labelFormat, &brush);
}

void badgeparts::PaintRows(const BadgePaintTarget& target, const CRect& body, const strength_badge_s& record,
                           const CMXColorScheme& scheme) const
{
    // The test of rowCount also guards the division below.
    if (record.points.empty() || rowCount <= 0)
        return;
    // There are two trends to show, so at most two rows are drawn. The height is still divided by
    // rowCount: with 3, each row takes a third of the body and the last third stays empty.
    const int rows = std::min(rowCount, 2);
    const int rowHeight = body.Height() / rowCount;
    for (int i = 0; i < rows; ++i)
    {
        const CRect row(body.left, body.top + i * rowHeight, body.right, body.top + (i + 1) * rowHeight);
        PaintStrengthLines(*target.graphics, row, scheme);
        CRect area = rowInsets.Apply(row);
        // Half of the spare space goes to each side, which centres the columns: 100 pixels for 90
        // pixels of cells give 5 on the left and right.
        const int shrinkX = (area.Width() - columnCount * CellWidth()) / 2;
        const int shrinkY = (area.Height() - kGlyphHeight - barCell.Vertical()) / 2;
        area.DeflateRect(shrinkX, shrinkY);
        PaintColumns(target, area, record, i == 0, scheme);
    }
}

void badgeparts::PaintStrengthLines(Gdiplus::Graphics& graphics, const CRect& row,
                                    const CMXColorScheme& scheme) const
{
    using namespace badgepainter_detail;
    const CRect lines(row.left, row.top + 5, row.right, row.bottom - 5);
    Gdiplus::SolidBrush body(Opaque(scheme.badgePen));
    graphics.FillRectangle(
        &body, Gdiplus::RectF(static_cast<float>(lines.left), static_cast<float>(lines.top),
                              static_cast<float>(lines.Width()), static_cast<float>(lines.Height())));
    const int mid = (lines.top + lines.bottom) / 2;
    // One unit is the distance between neighbouring lines, two levels apart. For lines from 5 to
    // 35 the middle is 20 and the unit 5, so +6 lies at 5, +2 at 15 and -6 at 35. The division
    // drops a remainder, so with other heights the outer lines may stay short of the edges.
    const int unit = lines.Height() / 6;
    // Levels +6 .. -6; the scheme keeps the line colours as +2, +4, +6, -2, -4, -6.
    const struct
    {
        int level;
        COLORREF color;
    } levels[] = {{6, scheme.badgeFills[2]},   {4, scheme.badgeFills[1]},  {2, scheme.badgeFills[0]},
                  {0, scheme.strengthNeutral}, {-2, scheme.badgeFills[3]}, {-4, scheme.badgeFills[4]},
                  {-6, scheme.badgeFills[5]}};
    for (const auto& line : levels)
    {
        const float y = mid - line.level * 0.5f * unit;
        Gdiplus::Pen pen(Opaque(line.color), 1.0f);
        graphics.DrawLine(&pen, static_cast<float>(lines.left), y, static_cast<float>(lines.right), y);
    }
}

void badgeparts::PaintColumns(const BadgePaintTarget& target, const CRect& area,
                              const strength_badge_s& record, bool medium, const CMXColorScheme& scheme) const
{
    const int cell = CellWidth();
    int right = area.right;
    int shown = 0;
    // Walks backwards from the last point and fills the cells from the right. With fewer points
    // than columns the left cells stay empty; with more, the earliest ones are not shown.
    for (auto point = record.points.rbegin(); point != record.points.rend() && shown < columnCount;
         ++point, ++shown, right -= cell)
    {
        const CRect inner = barCell.Apply(CRect(right - cell, area.top, right, area.bottom));
        const int centre = inner.top + inner.Height() / 2;
        PaintGlyph(target, inner.left, centre, medium ? point->mtrend : point->ltrend, scheme);
    }
}

void badgeparts::PaintGlyph(const BadgePaintTarget& target, int x, int centre, double value,
                            const CMXColorScheme& scheme) const
{
    using namespace badgepainter_detail;
    // Zero has no bar. Three discs around one centre leave a neutral ring: the largest clears the
    // level lines behind it and the smallest opens the middle. This part uses the Graphics alone
    // and works without a device context.
    if (value == 0)
    {
        const struct
        {
            float diameter;
            COLORREF color;
        } discs[] = {{10, scheme.badgePen}, {7, scheme.strengthNeutral}, {4, scheme.badgePen}};
        for (const auto& disc : discs)
        {
            Gdiplus::SolidBrush brush(Opaque(disc.color));
            target.graphics->FillEllipse(&brush, x + 4 - disc.diameter / 2, centre - disc.diameter / 2,
                                         disc.diameter, disc.diameter);
        }
        return;
    }
    const int length = BarLength(value);
    // Bars of 2 pixels or less would be empty or inverted rectangles: they draw nothing.
    if (length <= 2 || target.dc == nullptr)
        return;
    const COLORREF color = BarColor(value, scheme);
    const COLORREF faded = BlendColor(color, scheme.badgePen, value > 0 ? 96 : 48);
    const int c = centre + target.offsetY; // the device context ignores the world transform
    // Up and down bars mirror each other around the centre and leave a gap. With c = 50 and a
    // length of 10 the bar covers 41 to 49 upwards or 52 to 60 downwards, 8 pixels each; the
    // outline adds one pixel on each side and brings it to the full 10.
    const CRect bar = value > 0 ? CRect(x, c + 1 - length, x + kGlyphWidth, c - 1)
                                : CRect(x, c + 2, x + kGlyphWidth, c + length);
    // Saving and restoring puts back whatever state the gradient and the frame change in the
    // shared device context.
    const int saved = target.dc->SaveDC();
    if (value > 0)
        FillGradientRect(target.dc, bar, color, faded, false);
    else
        FillGradientRect(target.dc, bar, faded, color, false);
    CRect outline = bar;
    outline.InflateRect(1, 1);
    CBrush outlineBrush(scheme.badgePen);
    target.dc->FrameRect(&outline, &outlineBrush);
    target.dc->RestoreDC(saved);
}
