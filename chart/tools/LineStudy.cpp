/*
 * Draws, hit-tests, stores and moves the segments that chart tools are made of. A point keeps both
 * a time and a bar index: the time is what gets saved, and RemapAnchors turns it into an index
 * before a loaded segment can be drawn or hit. Drawing and hit-testing map bars and values to
 * pixels through the same two axes and branch on the segment's kind, so a change to one kind's
 * shape usually needs both. A note's hit box is recorded while it is painted. The tool base class
 * owns its segments and loops over them for drawing, selection, moving and storage.
 */
#include "chart/tools/LineStudy.h"

#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace
{
// Pixel mapping of anchors through both axes.
struct Mapper
{
    // Holds references to the caller's axes and scale, so a Mapper must not outlive the call that
    // builds it.
    const CVerticalPriceScale& axis;
    const ITimeScaleMapping& time;
    const ValueScale& scale;

    int X(int index) const { return time.IndexToX(index); }
    int Y(double value) const { return axis.ValueToY(scale, value); }
};

// The line through two points of different bars: value at any bar.
struct BarLine
{
    int leftIndex;
    double leftValue;
    double slope; // value per bar

    // The two bars must differ or the slope divides by zero; callers handle the same-bar case
    // first. Points may come in either order: (20, 10.0) and (10, 5.0) give left bar 10 and slope
    // 0.5, so At(14) is 7.0.
    BarLine(const LinePoint& a, const LinePoint& b)
    {
        const LinePoint& l = a.index <= b.index ? a : b;
        const LinePoint& r = a.index <= b.index ? b : a;
        leftIndex = l.index;
        leftValue = l.value;
        slope = (r.value - l.value) / static_cast<double>(r.index - l.index);
    }
    // Bars outside the two points are allowed, which is how rays and extended lines get their far
    // ends.
    double At(int index) const { return leftValue + (index - leftIndex) * slope; }
};

COLORREF SlopeColor(const CFillStyle& style, bool rising)
{
    // The single-colour switch overrides the direction.
    return (style.singleColor != 0 || rising) ? static_cast<COLORREF>(style.positiveColor)
                                              : static_cast<COLORREF>(style.negativeColor);
}

// Selects a pen into the DC for the lifetime of the object.
class PenScope
{
public:
    PenScope(CDC* dc, int style, int width, COLORREF color) : m_dc(dc), m_pen(style, width, color)
    {
        m_old = dc->SelectObject(&m_pen);
    }
    // The old pen goes back before the member pen is destroyed, because members are destroyed
    // after this body has run; a GDI pen should not be deleted while selected.
    ~PenScope() { m_dc->SelectObject(m_old); }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    CDC* m_dc;
    CSmartPen m_pen;
    CPen* m_old = nullptr;
};

// The polyline through the bar centres from bar `from` to bar `to`
// (from < to), limited to the visible bars and one bar beyond each side so
// that long lines cost only what is on screen.
void DrawBarPolyline(CDC* dc, const Mapper& m, const BarLine& line, int from, int to)
{
    // For visible bars 100 to 200, a line from bar 0 to 150 is drawn from 99 to 150. The extra bar
    // lets the line run off the edge instead of stopping at the last bar centre.
    const int lo = std::max(from, m.time.GetFirstVisibleIndex() - 1);
    const int hi = std::min(to, m.time.GetLastVisibleIndex() + 1);
    if (lo > hi)
        return;
    dc->MoveTo(m.X(lo), m.Y(line.At(lo)));
    // One bar gives no distance to draw, and LineTo leaves out its end pixel, so a step of one
    // pixel makes a dot.
    if (lo == hi)
    {
        dc->LineTo(m.X(lo) + 1, m.Y(line.At(lo)));
        return;
    }
    // A vertex on each bar makes the line follow the axes even where the pixel mapping is not
    // linear. HitPiece tests the same pieces.
    for (int k = lo + 1; k <= hi; ++k)
        dc->LineTo(m.X(k), m.Y(line.At(k)));
}

void DrawVertical(CDC* dc, int x, int y1, int y2)
{
    dc->MoveTo(x, std::min(y1, y2));
    // The extra pixel makes up for LineTo leaving out its end point, so the lower end is painted
    // too.
    dc->LineTo(x, std::max(y1, y2) + 1);
}

// The head sits on the second point, and its direction is the angle from the tip back along the
// line.
void DrawArrow(CDC* dc, const Mapper& m, const LineSegment& seg, COLORREF color)
{
    const int x2 = m.X(seg.second.index);
    const int y2 = m.Y(seg.second.value);
    double direction;
    if (seg.first.index == seg.second.index)
    {
        // Screen y grows downwards: a first point above the tip has the smaller y, so the way back
        // is up, at minus half pi.
        direction = m.Y(seg.first.value) < y2 ? -std::numbers::pi / 2 : std::numbers::pi / 2;
    }
    else
    {
        const BarLine line(seg.first, seg.second);
        // The neighbouring bar on the first point's side gives the angle of the piece that meets
        // the tip. For a line from bar 10 to bar 20 that is bar 19.
        const int next = seg.second.index + (seg.first.index < seg.second.index ? -1 : 1);
        direction =
            std::atan2(static_cast<double>(m.Y(line.At(next)) - y2), static_cast<double>(m.X(next) - x2));
    }
    const int size = seg.style.width;
    if (seg.style.arrowStyle == 1)
        FillArrowHead(dc, x2, y2, direction, size, color);
    else
        DrawArrowHead(dc, x2, y2, direction, size);
}

void DrawHandles(CDC* dc, const Mapper& m, const LineSegment& seg)
{
    // Handles grow with the line: width 1 gives a 7 pixel square that starts 3 pixels left of and
    // above the point.
    const int side = seg.style.width + 6;
    PenScope pen(dc, PS_SOLID, 1, dc->GetTextColor());
    // The null brush leaves the squares open, so the chart shows through them.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    for (const LinePoint* p : {&seg.first, &seg.second})
    {
        const int left = m.X(p->index) - side / 2;
        const int top = m.Y(p->value) - side / 2;
        dc->Rectangle(left, top, left + side, top + side);
    }
    dc->SelectObject(oldBrush);
}

void DrawTrend(CDC* dc, const Mapper& m, const LineSegment& seg)
{
    const CFillStyle& st = seg.style;
    if (seg.first.index == seg.second.index)
    {
        const int y1 = m.Y(seg.first.value);
        const int y2 = m.Y(seg.second.value);
        // In pixels a smaller y is higher, so this is true when the second point is level with or
        // above the first. On a single bar the order of the points decides the colour, as there is
        // no slope.
        const COLORREF color = SlopeColor(st, y2 <= y1);
        PenScope pen(dc, st.penStyle, st.width, color);
        DrawVertical(dc, m.X(seg.first.index), y1, y2);
        if (st.drawArrow != 0)
            DrawArrow(dc, m, seg, color);
        return;
    }
    const BarLine line(seg.first, seg.second);
    const int right = std::max(seg.first.index, seg.second.index);
    // Skips a line that lies wholly to one side of the visible bars before a pen is made.
    if (line.leftIndex > m.time.GetLastVisibleIndex() || right < m.time.GetFirstVisibleIndex())
        return;
    const COLORREF color = SlopeColor(st, line.slope >= 0);
    // The pen stays selected through DrawArrow, because the open arrow head is given no colour of
    // its own.
    PenScope pen(dc, st.penStyle, st.width, color);
    DrawBarPolyline(dc, m, line, line.leftIndex, right);
    if (st.drawArrow != 0)
        DrawArrow(dc, m, seg, color);
}

void DrawRay(CDC* dc, const CRect& plot, const Mapper& m, const LineSegment& seg)
{
    const CFillStyle& st = seg.style;
    if (seg.first.index == seg.second.index)
    {
        // On one bar the ray runs to the plot's edge instead of stopping at the second point;
        // equal values count as up.
        const bool down = seg.first.value > seg.second.value;
        PenScope pen(dc, st.penStyle, st.width, SlopeColor(st, !down));
        const int y = m.Y(seg.first.value);
        DrawVertical(dc, m.X(seg.first.index), y, down ? plot.bottom : plot.top);
        return;
    }
    const BarLine line(seg.first, seg.second);
    // The slope is measured from left to right, also for a ray that runs left, so its colour tells
    // how the line looks on screen and not which way it was drawn.
    const COLORREF color = SlopeColor(st, line.slope >= 0);
    if (seg.second.index > seg.first.index)
    {
        // The second point just gives the direction: the ray goes on to the last visible bar, and
        // is skipped when it starts beyond it.
        const int last = m.time.GetLastVisibleIndex();
        if (seg.first.index > last)
            return;
        PenScope pen(dc, st.penStyle, st.width, color);
        DrawBarPolyline(dc, m, line, seg.first.index, std::max(last, seg.first.index));
    }
    else
    {
        const int first = m.time.GetFirstVisibleIndex();
        if (seg.first.index < first)
            return;
        PenScope pen(dc, st.penStyle, st.width, color);
        DrawBarPolyline(dc, m, line, std::min(first, seg.first.index), seg.first.index);
    }
}

void DrawExtended(CDC* dc, const CRect& plot, const Mapper& m, const LineSegment& seg)
{
    const CFillStyle& st = seg.style;
    if (seg.first.index == seg.second.index)
    {
        PenScope pen(dc, st.penStyle, st.width,
                     SlopeColor(st, m.Y(seg.second.value) <= m.Y(seg.first.value)));
        DrawVertical(dc, m.X(seg.first.index), plot.top, plot.bottom);
        return;
    }
    const BarLine line(seg.first, seg.second);
    // The line runs across the visible bars wherever its two points lie, so no test for points off
    // screen is needed.
    const int first = m.time.GetFirstVisibleIndex();
    const int last = m.time.GetLastVisibleIndex();
    if (first > last)
        return;
    PenScope pen(dc, st.penStyle, st.width, SlopeColor(st, line.slope >= 0));
    DrawBarPolyline(dc, m, line, first, last);
}

std::string Formatted(double value, int code)
{
    std::string text;
    FormatPrice(text, value, code);
    return text;
}

void DrawLevel(CDC* dc, const Mapper& m, const LineSegment& seg)
{
    const int last = m.time.GetLastVisibleIndex();
    if (seg.first.index > last)
        return;
    const int row = m.Y(seg.first.value);
    // A level from bar 40 to 140 ends at 140 while the last visible bar is 200, and at the last
    // visible bar when that comes earlier. Equal bars mean the level has no end of its own.
    const int end =
        (seg.second.index != seg.first.index && seg.second.index < last) ? seg.second.index : last;
    COLORREF color = 0;
    // The label call also chooses the colour, so it has to come before the pen is made.
    const std::string label = seg.LevelLabel(m.scale.formatCode, &color);
    {
        PenScope pen(dc, seg.style.penStyle, seg.style.width, color);
        dc->MoveTo(m.X(seg.first.index), row);
        dc->LineTo(m.X(end), row);
    }
    if (label.empty())
        return;
    const UINT oldAlign = dc->SetTextAlign(TA_RIGHT | TA_BASELINE);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->SetTextColor(color);
    // Right alignment makes the text finish at the line's end, and the baseline sits just above
    // the upper edge of the pen stroke.
    dc->TextOut(m.X(end), row - seg.style.width / 2 - 1, label);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
    dc->SetTextAlign(oldAlign);
}

void DrawTextBlock(CDC* dc, LineText& note, bool selected, int x, int y)
{
    // Style 1 is italic, 2 is bold and 3 is both; any other number gives plain text.
    const bool bold = note.style == 2 || note.style == 3;
    const bool italic = note.style == 1 || note.style == 3;
    CFont font;
    // GDI face names hold 32 characters with the terminator, hence the cut to 31.
    font.CreateFont(PointsToLogicalHeight(note.size), 0, 0, 0, bold ? 700 : 400, italic ? 1 : 0, 0, 0, 0, 3,
                    2, 0, 0x22, note.fontFace.substr(0, 31).c_str());
    CFont* oldFont = dc->SelectObject(&font);
    int width = 0;
    int tallest = 0;
    int heights = 0;
    for (const std::string& line : note.lines)
    {
        const CSize size = dc->GetTextExtent(line);
        width = std::max(width, static_cast<int>(size.cx));
        tallest = std::max(tallest, static_cast<int>(size.cy));
        heights += size.cy;
    }
    // Draw calls this for notes that are not blank, so there is at least one line.
    const int count = static_cast<int>(note.lines.size());
    // Lines are spaced by the tallest one plus a quarter: a height of 16 gives a step of 20.
    const int pitch = (tallest * 5) / 4;
    const int blockHeight = heights + pitch * (count - 1);
    // The box is written back into the note because HitTest reads it; a note's clickable area is
    // therefore the one from its latest painting.
    note.left = x - width / 2;
    note.right = note.left + width;
    note.top = y - blockHeight / 2;
    note.bottom = note.top + blockHeight + 4;

    const COLORREF oldText = dc->GetTextColor();
    const COLORREF oldBack = dc->GetBkColor();
    int oldMode;
    // A selected note is shown inverted, with the background colour as text on a block of the
    // note's own colour.
    if (selected)
    {
        oldMode = dc->SetBkMode(OPAQUE);
        dc->SetTextColor(oldBack);
        dc->SetBkColor(note.color);
    }
    else
    {
        oldMode = dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(note.color);
    }
    const UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
    for (int k = 0; k < count; ++k)
        dc->TextOut(note.left, note.top + k * pitch, note.lines[static_cast<size_t>(k)]);
    dc->SetTextAlign(oldAlign);
    dc->SetBkMode(oldMode);
    dc->SetBkColor(oldBack);
    dc->SetTextColor(oldText);
    // The old font must be selected again before the local one is destroyed at the end of the
    // function.
    dc->SelectObject(oldFont);
}

void DrawPinGlyph(CDC* dc, LineText& note, bool selected, int x, int y)
{
    // Size 0 draws at single scale, 2 at double, and anything else at one and a half.
    const double unit = note.glyphSize == 0 ? 1.0 : note.glyphSize == 2 ? 2.0 : 1.5;
    int a[10];
    // Scaled offsets are cut to whole pixels: at scale 1.5, step 5 becomes 7. All strokes share
    // this table, so their corners still meet.
    for (int i = 0; i < 10; ++i)
        a[i] = static_cast<int>(i * unit);
    // Records the hit box as the text painter does. It reaches one step further to the left and
    // bottom, where the glyph's longest stroke ends.
    note.left = x - a[7];
    note.right = x + a[6];
    note.top = y - a[6];
    note.bottom = y + a[7];
    PenScope pen(dc, PS_SOLID, 1, note.color);
    // Strokes through the listed offsets from the centre; a closed shape has to repeat its first
    // point at the end.
    auto poly = [&](std::initializer_list<std::pair<int, int>> points)
    {
        bool start = true;
        for (const auto& [dx, dy] : points)
        {
            if (start)
                dc->MoveTo(x + dx, y + dy);
            else
                dc->LineTo(x + dx, y + dy);
            start = false;
        }
    };
    poly({{0, -a[4]}, {-a[4], 0}});
    poly({{0, a[4]}, {a[4], 0}});
    poly({{-a[1], -a[5]}, {0, -a[6]}, {a[6], 0}, {a[5], a[1]}, {-a[1], -a[5]}});
    poly({{-a[6], 0}, {-a[5], -a[1]}, {a[1], a[5]}, {0, a[6]}, {-a[6], 0}});
    poly({{-a[3], a[3]}, {-a[7], a[7]}});
    poly({{a[3], a[1]}, {-a[1], -a[3]}});
    poly({{a[2], a[2]}, {-a[2], -a[2]}});
    poly({{a[1], a[3]}, {-a[3], -a[1]}});
    if (selected)
        poly({{-a[9], a[9]}, {a[9], a[9]}, {a[9], -a[9]}, {-a[9], -a[9]}, {-a[9], a[9]}});
}

// Callers pass right and bottom one pixel further out, because GDI leaves those edges outside the
// shape.
void DrawOutline(CDC* dc, const LineSegment& seg, int left, int top, int right, int bottom)
{
    PenScope pen(dc, seg.style.penStyle, seg.style.width, static_cast<COLORREF>(seg.style.positiveColor));
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    if (seg.kind == LineSegment::kRectangle)
        dc->Rectangle(left, top, right, bottom);
    else
        dc->Ellipse(left, top, right, bottom);
    dc->SelectObject(oldBrush);
}

// The ellipse's bounding box as drawn, without the extra pixel.
CRect EllipseBox(const Mapper& m, const LineSegment& seg)
{
    // The first point is the centre and the second sets the two radii. A centre at pixel (100,
    // 100) and a second point at (130, 80) give a box from (70, 80) to (130, 120).
    const int cx = m.X(seg.first.index);
    const int cy = m.Y(seg.first.value);
    const int rx = std::abs(m.X(seg.second.index) - cx);
    const int ry = std::abs(m.Y(seg.second.value) - cy);
    return CRect(cx - rx, cy - ry, cx + rx, cy + ry);
}

bool Between(int v, int a, int b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

// The two polyline pieces next to bar j: the left one (j - 1 to j) and the right one (j to j + 1).
bool HitPiece(const Mapper& m, const BarLine& line, int j, int dir, int x, int y, int tolerance)
{
    // Measures against the straight piece between two neighbouring bars, the same piece the
    // polyline draws. The direction is -1 for the left neighbour and +1 for the right one.
    const int k = j + dir;
    return DistanceToSegment(m.X(j), m.Y(line.At(j)), m.X(k), m.Y(line.At(k)), x, y) <= tolerance;
}
} // namespace

// ---- Points, notes ----------------------------------------------------------

void LinePoint::Load(CFlexiStore& store)
{
    store.BeginGroup();
    // Fields are matched by tag, so their order does not matter, and a missing one leaves the
    // member as it was.
    while (const FlexiRecord* r = store.ReadNext())
    {
        if (r->tag == line_tags::kTime && r->kind == CFlexiStore::kindInt)
            time = r->GetInt();
        else if (r->tag == line_tags::kValue && r->kind == CFlexiStore::kindDouble &&
                 std::isfinite(r->GetDouble()))
            value = r->GetDouble(); // an infinite value or no number is damage: the point keeps its own
    }
    store.EndGroup();
}

void LinePoint::Save(CFlexiStore& store) const
{
    // The bar index is left out on purpose: it depends on the data loaded, and RemapAnchors finds
    // it again from the time.
    store.BeginGroup();
    store.WriteInt(line_tags::kTime, time);
    store.WriteDouble(line_tags::kValue, value);
    store.EndGroup();
}

void LineText::CopyFrom(const LineText& other)
{
    *this = other;
}

bool LineText::IsBlank() const
{
    // A note with no lines counts as blank too, since all_of is true for an empty range; Draw then
    // shows the pin instead of text.
    return std::all_of(lines.begin(), lines.end(),
                       [](const std::string& line)
                       { return line.find_first_not_of(" \t\r\n\v\f") == std::string::npos; });
}

void LineText::Load(CFlexiStore& store)
{
    int count = 0;
    store.BeginGroup();
    while (const FlexiRecord* r = store.ReadNext())
    {
        switch (r->tag)
        {
        case line_tags::kCount:
            // The count limits how many lines are taken below, so it must come before the text, as
            // Save writes it. A negative count becomes zero.
            count = std::max(0, r->GetInt());
            break;
        case line_tags::kTextLines:
        {
            lines.clear();
            std::string_view rest;
            // Short notes are stored as a string and long ones as a blob under the same tag, so
            // both forms are tried.
            if (const char* all = r->GetString())
            {
                rest = all;
            }
            else
            {
                std::int32_t length = 0;
                // A blob above the size limit is ignored, which leaves the note without lines.
                if (const std::uint8_t* bytes = r->GetBlob(length); bytes && length <= kMaxNoteBytes)
                    rest =
                        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            }
            // Each line ends with a line break: "a", break, "b", break with a count of 2 gives two
            // lines. Text after the last break is not taken.
            for (auto cut = rest.find("\r\n");
                 cut != std::string_view::npos && static_cast<int>(lines.size()) < count;
                 cut = rest.find("\r\n"))
            {
                // Copies the characters out, because the view points into the record and must not
                // be used after the next ReadNext.
                lines.emplace_back(rest.substr(0, cut));
                rest.remove_prefix(cut + 2);
            }
            break;
        }
        case line_tags::kCollapsed:
            collapsed = r->GetInt();
            break;
        case line_tags::kTextSize:
            size = r->GetInt();
            break;
        case line_tags::kGlyphSize:
            glyphSize = r->GetInt();
            break;
        case line_tags::kTextColor:
            color = static_cast<COLORREF>(r->GetInt());
            break;
        case line_tags::kFontFace:
            if (const char* face = r->GetString())
                fontFace = face;
            break;
        case line_tags::kTextStyle:
            style = r->GetInt();
            break;
        default:
            break;
        }
    }
    store.EndGroup();
}

void LineText::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    // Goes first because Load needs the count before it can split the text.
    store.WriteInt(line_tags::kCount, static_cast<std::int32_t>(lines.size()));
    if (!lines.empty())
    {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\r\n";
        // A text record holds 255 bytes at most: a longer note goes into a
        // blob under the same tag rather than losing its end.
        if (all.size() <= CFlexiStore::maxStringLength)
            store.WriteString(line_tags::kTextLines, all);
        else
            store.WriteBlob(line_tags::kTextLines, all.data(), std::min<size_t>(all.size(), kMaxNoteBytes));
    }
    store.WriteInt(line_tags::kCollapsed, collapsed);
    store.WriteInt(line_tags::kTextSize, size);
    store.WriteInt(line_tags::kGlyphSize, glyphSize);
    store.WriteInt(line_tags::kTextColor, static_cast<std::int32_t>(color));
    store.WriteString(line_tags::kFontFace, fontFace);
    store.WriteInt(line_tags::kTextStyle, style);
    store.EndGroup();
}

// ---- Segments ---------------------------------------------------------------

void LineSegment::CopyFrom(const LineSegment& other)
{
    kind = other.kind;
    style = other.style;
    flags = other.flags;
    first = other.first;
    second = other.second;
    // The extras are copied in depth, so a change to one segment's note or level never reaches the
    // other's.
    text = other.text ? std::make_unique<LineText>(*other.text) : nullptr;
    level = other.level ? std::make_unique<LineLevel>(*other.level) : nullptr;
    profit = other.profit ? std::make_unique<LineProfit>(*other.profit) : nullptr;
}

// Creates what the kind needs and keeps what is there, so repeated calls do no harm. The kind must
// be set beforehand. Profit levels get nothing here; their label treats missing data as an amount
// of zero.
void LineSegment::EnsureExtra()
{
    if ((kind == kPercentLevel || kind == kValueLevel) && !level)
        level = std::make_unique<LineLevel>();
    if (kind == kText && !text)
        text = std::make_unique<LineText>();
}

void LineSegment::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const ITimeScaleMapping* timeAxis, const ValueScale& scale)
{
    // Without a time axis or a bar for both points there are no pixel positions to work with.
    if (!timeAxis || (flags & kUnplaced))
        return;
    const Mapper m{valueAxis, *timeAxis, scale};
    // Handles come before the visibility test, so a hidden segment can still show where its points
    // are. Notes have none, as they mark selection in their own painting.
    if (HasFlags(kSelected | kHandles) && kind != kText)
        DrawHandles(dc, m, *this);
    if (!(flags & kVisible))
        return;
    switch (kind)
    {
    case kTrend:
        DrawTrend(dc, m, *this);
        break;
    case kRay:
        DrawRay(dc, plot, m, *this);
        break;
    case kExtended:
        DrawExtended(dc, plot, m, *this);
        break;
    case kPercentLevel:
    case kProfitLevel:
    case kValueLevel:
    case kPlainLevel:
        DrawLevel(dc, m, *this);
        break;
    case kText:
    {
        if (!text)
            break;
        // A note is placed by its second point; the first has no part in its drawing.
        const int x = m.X(second.index);
        const int y = m.Y(second.value);
        const bool selected = (flags & kSelected) != 0;
        // Text is shown when there is some and the note is expanded; a blank or collapsed note
        // becomes a pin that can still be clicked.
        if (!text->IsBlank() && text->collapsed == 0)
            DrawTextBlock(dc, *text, selected, x, y);
        else
            DrawPinGlyph(dc, *text, selected, x, y);
        break;
    }
    case kRectangle:
    {
        const int x1 = m.X(first.index), x2 = m.X(second.index);
        const int y1 = m.Y(first.value), y2 = m.Y(second.value);
        // One pixel is added to the right and bottom for GDI, which does not paint those edges.
        DrawOutline(dc, *this, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1,
                    std::max(y1, y2) + 1);
        break;
    }
    case kEllipse:
    {
        const CRect box = EllipseBox(m, *this);
        DrawOutline(dc, *this, box.left, box.top, box.right + 1, box.bottom + 1);
        break;
    }
    default: // regions are drawn by their tool
        break;
    }
}

bool LineSegment::HitTest(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                          const ValueScale& scale, int x, int y) const
{
    if (!timeAxis || (flags & kUnplaced))
        return false;
    // Follows Draw: a hidden segment can be hit while its handles show, and not otherwise.
    if (!(flags & kVisible) && !HasFlags(kSelected | kHandles))
        return false;
    const Mapper m{valueAxis, *timeAxis, scale};
    // The margin grows with the line: width 1 can be hit within about 5 pixels.
    const int t = style.width + 4;
    // The bar under the mouse limits the test to the one or two pieces beside it, however long the
    // line is.
    const int j = timeAxis->XToIndex(x);
    const bool sameBar = first.index == second.index;

    // Accepts the whole inside, not just the edge. The higher value has the smaller y, so the
    // margin is taken off its row and added to the lower one.
    auto regionHit = [&]
    {
        const double high = std::max(first.value, second.value);
        const double low = std::min(first.value, second.value);
        return Between(j, first.index, second.index) && y >= m.Y(high) - t && y <= m.Y(low) + t;
    };

    switch (kind)
    {
    case kTrend:
    {
        if (sameBar)
        {
            const int y1 = m.Y(first.value), y2 = m.Y(second.value);
            return std::abs(x - m.X(first.index)) < t && y > std::min(y1, y2) - t && y < std::max(y1, y2) + t;
        }
        const BarLine line(first, second);
        const int right = std::max(first.index, second.index);
        if (j < line.leftIndex || j > right)
            return false;
        // The end checks keep out the pieces beyond the two points, which BarLine would otherwise
        // compute as if the line went on.
        return (j > line.leftIndex && HitPiece(m, line, j, -1, x, y, t)) ||
               (j < right && HitPiece(m, line, j, +1, x, y, t));
    }
    case kRay:
    {
        if (sameBar)
        {
            // A ray on one bar is tested towards the end of the scale that lies in its direction.
            const int end = m.Y(first.value > second.value ? scale.min : scale.max);
            const int start = m.Y(first.value);
            return std::abs(x - m.X(first.index)) < t && y > std::min(start, end) - t &&
                   y < std::max(start, end) + t;
        }
        const BarLine line(first, second);
        if (second.index > first.index)
        {
            if (j < first.index)
                return false;
            // The ray has no end on the right, so the piece to the right is tested without a
            // limit; the one to the left needs a bar after the start.
            return (j > first.index && HitPiece(m, line, j, -1, x, y, t)) ||
                   HitPiece(m, line, j, +1, x, y, t);
        }
        if (j > first.index)
            return false;
        return HitPiece(m, line, j, -1, x, y, t) || (j < first.index && HitPiece(m, line, j, +1, x, y, t));
    }
    case kExtended:
    {
        if (sameBar)
            return std::abs(x - m.X(first.index)) < t;
        const BarLine line(first, second);
        return HitPiece(m, line, j, -1, x, y, t) || HitPiece(m, line, j, +1, x, y, t);
    }
    case kPercentLevel:
    case kProfitLevel:
    case kValueLevel:
    case kPlainLevel:
    {
        const int row = m.Y(first.value);
        // Equal bars mean an open level that can be hit anywhere to the right; otherwise it ends
        // at the second bar, as it does when drawn.
        return j >= first.index && (sameBar || j <= second.index) && y > row - t && y < row + t;
    }
    case kText:
        // Tests the box left by the latest painting, so a note that was never drawn has no
        // meaningful area yet.
        return text && x >= text->left && x <= text->right && y >= text->top && y <= text->bottom;
    case kRectangle:
    {
        // A selected rectangle can be grabbed anywhere inside, while an unselected one reacts at
        // its outline and leaves clicks inside it to other segments.
        if (HasFlags(kSelected | kHandles))
            return regionHit();
        if (!Between(j, first.index, second.index))
            return false;
        const int top = m.Y(std::max(first.value, second.value));
        const int bottom = m.Y(std::min(first.value, second.value));
        const int left = m.X(std::min(first.index, second.index));
        const int right = m.X(std::max(first.index, second.index));
        auto near = [t](int v, int edge) { return v >= edge - t && v < edge + t; };
        // The side edges count only over the rectangle's height, not the whole column.
        const bool withinHeight = y >= std::min(top, bottom) - t && y < std::max(top, bottom) + t;
        return near(y, top) || near(y, bottom) || (withinHeight && (near(x, left) || near(x, right)));
    }
    case kEllipse:
    {
        const CRect box = EllipseBox(m, *this);
        // An ellipse without width or height fails here for every point, so the divisions by its
        // radii below never meet zero.
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom)
            return false;
        if (HasFlags(kSelected | kHandles))
            return true;
        const double cx = (box.left + box.right) / 2;
        const double cy = (box.top + box.bottom) / 2;
        const double rx = box.Width() / 2.0;
        const double ry = box.Height() / 2.0;
        const double dy = (y - cy) / ry;
        const double dx = (x - cx) / rx;
        // The sum is 0 at the centre and 1 on the outline. With dy at 0, a dx of 0.96 gives 0.92
        // and hits, while 0.90 gives 0.81 and misses.
        return dy * dy + dx * dx > 0.9;
    }
    case kRegion:
        return regionHit();
    default:
        return false;
    }
}

std::string LineSegment::LevelLabel(int formatCode, COLORREF* color) const
{
    COLORREF lineColor = static_cast<COLORREF>(style.positiveColor);
    std::string label;
    switch (kind)
    {
    case kPercentLevel:
        // Gives a label such as 38.2%, followed by the price in brackets when the level asks for
        // it.
        label = NumberToGeneralText(level ? level->level : 0) + "%";
        if (level && level->showValue != 0)
            label += " (" + Formatted(first.value, formatCode) + ")";
        break;
    case kProfitLevel:
    {
        const double amount = profit ? profit->amount : 0;
        if (amount < 0)
        {
            // A loss is shown the accounting way: the amount without a minus sign, in brackets,
            // with the line in the negative colour.
            label = "($" + Formatted(std::fabs(amount), formatCode) + ")";
            lineColor = static_cast<COLORREF>(style.negativeColor);
        }
        else
        {
            label = "$" + Formatted(amount, formatCode);
        }
        if (profit && profit->showValue != 0)
            label += " (" + Formatted(first.value, formatCode) + ")";
        break;
    }
    case kValueLevel:
        // Without the show setting the label stays empty, and DrawLevel then paints just the line.
        if (level && level->showValue != 0)
            label = "(" + Formatted(first.value, formatCode) + ")";
        break;
    case kPlainLevel:
        if (flags & kValueLabel)
            label = Formatted(first.value, formatCode);
        break;
    default:
        break;
    }
    // The colour is optional; callers that need only the text pass null.
    if (color)
        *color = lineColor;
    return label;
}

bool LineSegment::Load(CFlexiStore& store)
{
    store.BeginGroup();
    // The outer group holds the whole segment and the inner one its kind and flags. The kind has
    // to be known first, as it decides which group follows the points.
    store.BeginGroup();
    while (const FlexiRecord* r = store.ReadNext())
    {
        if (r->tag == line_tags::kType)
            kind = r->GetInt();
        else if (r->tag == line_tags::kFlags)
            flags = r->GetInt() & ~(kSelected | kUnplaced);
    }
    store.EndGroup();
    style.Load(store);
    first.Load(store);
    second.Load(store);
    // Extras from before the load are dropped, so none are left that do not fit the new kind.
    text.reset();
    level.reset();
    if (kind == kPercentLevel || kind == kValueLevel)
    {
        level = std::make_unique<LineLevel>();
        store.BeginGroup();
        while (const FlexiRecord* r = store.ReadNext())
        {
            if (r->tag == line_tags::kEnabled)
                level->enabled = r->GetInt();
            else if (r->tag == line_tags::kShowValue)
                level->showValue = r->GetInt();
            else if (r->tag == line_tags::kLevel && std::isfinite(r->GetDouble()))
                level->level = r->GetDouble();
        }
        store.EndGroup();
    }
    else if (kind == kText)
    {
        text = std::make_unique<LineText>();
        text->Load(store);
    }
    store.EndGroup();
    // No bar is known yet; the points count as unplaced until RemapAnchors has looked up their
    // times.
    first.index = -1;
    second.index = -1;
    return !store.HasError();
}

void LineSegment::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(line_tags::kType, kind);
    store.WriteInt(line_tags::kFlags, flags & ~(kSelected | kUnplaced));
    store.EndGroup();
    style.Save(store);
    first.Save(store);
    second.Save(store);
    if (kind == kPercentLevel || kind == kValueLevel)
    {
        const LineLevel defaults;
        // Load expects a level group for these kinds, so a segment without level data writes the
        // defaults rather than nothing.
        const LineLevel& lv = level ? *level : defaults;
        store.BeginGroup();
        store.WriteInt(line_tags::kEnabled, lv.enabled);
        store.WriteInt(line_tags::kShowValue, lv.showValue);
        store.WriteDouble(line_tags::kLevel, lv.level);
        store.EndGroup();
    }
    else if (kind == kText && text)
    {
        text->Save(store);
    }
    store.EndGroup();
}

void ConstrainPoint(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                    const ValueScale& scale, int x, int y, std::int32_t time, double value, int index,
                    const LinePoint& fixed, LinePoint& moving)
{
    // Compares pixel distances from the fixed point to choose the direction. With 4 across and 30
    // down the moving point takes the fixed bar and time and keeps its own value; a tie goes to
    // horizontal.
    const int dx = timeAxis ? std::abs(timeAxis->IndexToX(fixed.index) - x) : 0;
    const int dy = std::abs(valueAxis.ValueToY(scale, fixed.value) - y);
    if (dx < dy)
        moving = LinePoint{fixed.time, value, fixed.index};
    else
        moving = LinePoint{time, fixed.value, index};
}

// ---- Tools ------------------------------------------------------------------

void CLineStudy::DrawExtra(CDC*, const CRect&, const CVerticalPriceScale&, const ITimeScaleMapping*,
                           const ValueScale&, int)
{
}

bool CLineStudy::OnDoubleClick(CWnd* parent, ILineStudyOwner* owner)
{
    // Reports true when the properties were accepted, which EditProperties signals with 1.
    return EditProperties(parent, owner) == 1;
}

void CLineStudy::OnOwnerEvent(ILineStudyOwner*, int) {}

void CLineStudy::OnOwnerRecalculated(ILineStudyOwner*) {}

void CLineStudy::RemapAnchors(const ITimeScaleMapping* timeAxis)
{
    // Without data no anchor can be placed; with data an anchor before the
    // first bar lands on bar 0, so a symbol with less history keeps its tools.
    const bool hasData = timeAxis && timeAxis->IndexToTime(0) != -1;
    auto remap = [timeAxis, hasData](LinePoint& p)
    { p.index = (!hasData || p.time < 0) ? -1 : std::max(timeAxis->TimeToIndex(p.time), 0); };
    for (auto& seg : segments)
    {
        // Clearing the mark first lets a segment return once its times can be mapped again; a
        // single missing end is enough to set it anew.
        seg->flags &= ~LineSegment::kUnplaced;
        remap(seg->first);
        remap(seg->second);
        if (seg->first.index == -1 || seg->second.index == -1)
            seg->flags |= LineSegment::kUnplaced;
    }
}

void CLineStudy::AddSegments(int count)
{
    for (int i = 0; i < count; ++i)
        segments.push_back(std::make_unique<LineSegment>());
}

// Appends to the segments already there, so a copy that must match the source has to start empty.
// Name, type and the tool's flags are left to the caller.
void CLineStudy::CopyFrom(const CLineStudy& source)
{
    for (const auto& seg : source.segments)
        segments.push_back(std::make_unique<LineSegment>(*seg));
}

void CLineStudy::DrawSegments(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const ValueScale& scale)
{
    // Later segments paint over earlier ones.
    for (auto& seg : segments)
        seg->Draw(dc, plot, valueAxis, timeAxis, scale);
}

int CLineStudy::HitTestSegments(const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                                const ValueScale& scale, int x, int y) const
{
    // The lowest index wins where segments overlap, and -1 means no hit.
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i]->HitTest(valueAxis, timeAxis, scale, x, y))
            return static_cast<int>(i);
    return -1;
}

int CLineStudy::SetSelectedAll(bool on)
{
    for (auto& seg : segments)
    {
        if (on)
            seg->flags |= LineSegment::kSelected;
        else
            seg->flags &= ~LineSegment::kSelected;
    }
    // Returns the number of segments, whether or not their selection changed.
    return SegmentCount();
}

void CLineStudy::MoveBy(ILineStudyOwner* owner, double value, int index)
{
    // The offset is measured from the previous step and not from the start of the drag.
    const int d = index - dragIndex;
    // All points are checked before one is moved, so the tool keeps its shape. With an offset of
    // -3, a point on bar 2 blocks the step, its value change included. The drag origin then stays
    // put, so the next allowed step catches up.
    for (const auto& seg : segments)
        if (seg->first.index + d < 0 || seg->second.index + d < 0)
            return;
    const double dv = value - dragValue;
    // Without an owner or its time axis the points still move, but their times stay as they were.
    const ITimeScaleMapping* timeAxis = owner ? owner->GetTimeScale() : nullptr;
    for (auto& seg : segments)
    {
        for (LinePoint* p : {&seg->first, &seg->second})
        {
            p->index += d;
            p->value += dv;
            if (timeAxis)
                p->time = timeAxis->IndexToTime(p->index);
        }
    }
    // The new origin is needed because the points have moved already; keeping the old one would
    // add this offset again on the next call.
    dragIndex = index;
    dragValue = value;
}

bool CLineStudy::Load(CFlexiStore& store)
{
    int count = 0;
    // Everything is read into locals and taken over at the end, so a failed load leaves the tool
    // unchanged. Starting from the current values keeps those the record does not mention.
    std::int32_t newFlags = flags;
    std::string newName = name;
    store.BeginGroup();
    while (const FlexiRecord* r = store.ReadNext())
    {
        if (r->tag == line_tags::kFlags)
            newFlags = r->GetInt();
        else if (r->tag == line_tags::kCount)
            count = r->GetInt();
        else if (r->tag == line_tags::kName && r->GetString())
            newName = r->GetString();
    }
    store.EndGroup();
    // The count is checked before the loop, so a damaged number cannot make it allocate segments
    // without end.
    if (count < 0 || count > kMaxLineSegments || store.HasError())
        return false;

    std::vector<std::unique_ptr<LineSegment>> read;
    store.BeginGroup();
    for (int i = 0; i < count; ++i)
    {
        auto seg = std::make_unique<LineSegment>();
        if (!seg->Load(store))
            return false;
        read.push_back(std::move(seg));
    }
    store.EndGroup();
    if (store.HasError())
        return false;
    // A count of zero keeps the segments the tool already had.
    if (count > 0)
        segments = std::move(read);
    flags = newFlags;
    name = std::move(newName);
    return true;
}

void CLineStudy::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteInt(line_tags::kFlags, flags);
    // The count must be in the first group, because Load uses it to decide how many segments to
    // read from the second.
    store.WriteInt(line_tags::kCount, SegmentCount());
    // An empty name is not written, and Load then keeps the name the tool has.
    if (!name.empty())
        store.WriteString(line_tags::kName, name);
    store.EndGroup();
    store.BeginGroup();
    for (const auto& seg : segments)
        seg->Save(store);
    store.EndGroup();
}
