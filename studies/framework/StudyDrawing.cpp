// Lines, levels, histograms and fills of study outputs.

#include "chart/VerticalPriceScale.h"
#include "platform/paint/Graphics.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDrawingSupport.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/PenStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

using study_drawing::BarWalk;
using study_drawing::DcStateGuard;
using study_drawing::PenGuard;
using study_drawing::RectPainter;
using study_drawing::Rows;

namespace
{
// The comparative chart joins its lines across missing values.
constexpr int kComparativeChartCommand = 32832;
// A pen record of this style draws no line.
constexpr int kNoLinePenStyle = 5;

// The record's pen, or nothing for style 5 or a record no pen can be made of
// (a damaged file must not take the paint handler down).
std::optional<CSmartPen> MakeRecordPen(const CPenStyle& record)
{
    // Returned empty for a pen that must not draw. Callers test the optional and skip their line
    // drawing, so none of them ever selects a half-made pen.
    std::optional<CSmartPen> pen;
    if (record.penStyle == kNoLinePenStyle)
        return pen;
    try
    {
        pen.emplace(record.penStyle, record.width, static_cast<COLORREF>(record.color));
    }
    catch (const std::exception&)
    {
        // When the constructor throws, emplace leaves the optional without a value; the reset
        // spells out the empty result that callers test for.
        pen.reset();
    }
    return pen;
}

// Calls `emit` with each unbroken run of points, right to left; a missing
// value ends a run unless the study bridges gaps.
template <class Emit>
void ForEachRun(const BarWalk& walk, const COperator& series, const Rows& y, bool bridge, Emit emit)
{
    // One buffer serves all the runs. It is handed to `emit` by reference and cleared right after
    // the call, so an `emit` that needs the points later must copy them.
    std::vector<CPoint> run;
    // Reserves one slot per bar of the walk, both ends included: low 10 and high 14 give 5. The
    // vector then never reallocates while a run grows.
    run.reserve(static_cast<size_t>(walk.high - walk.low + 1));
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
        {
            // With values at bars 9 and 8, none at 7, and values at 6 and 5, this emits {9, 8} and
            // later {6, 5}. When bridging, the missing bar is merely skipped and one run {9, 8, 6,
            // 5} comes out.
            if (!bridge && !run.empty())
            {
                emit(run);
                run.clear();
            }
            continue;
        }
        run.emplace_back(walk.X(bar), y(value));
    }
    // The run that reaches the low end of the walk has no missing value after it, so it is emitted
    // here. Both emit calls are guarded against an empty run, and callers rely on that when they
    // take run.front().
    if (!run.empty())
        emit(run);
}

// The record's marker at every present value from the walk's high bar down to `lowBar`.
void PaintRecordMarkers(CDC* dc, const BarWalk& walk, int lowBar, const COperator& series, const Rows& y,
                        MarkerPainter painter, const CPenStyle& record)
{
    // A null painter means there is no marker to draw. DrawSeriesLineSmoothOrMarkers passes null
    // on purpose when the record has no marker type.
    if (painter == nullptr)
        return;
    // The lower end is the caller's bar, not walk.low. It is clamped at 0 so that the series is
    // not read at a negative index: with lowBar -3 the last bar looked at is 0.
    for (int bar = walk.high; bar >= std::max(lowBar, 0); --bar)
    {
        const double value = series.value(bar);
        if (value != NO_VALUE)
            painter(dc, walk.X(bar), y(value), record.markerSize, static_cast<COLORREF>(record.markerColor));
    }
}

// A COLORREF keeps red in its lowest byte while a GDI+ colour keeps blue there, so the channels
// are passed one by one instead of casting the number. Alpha 255 makes the colour opaque.
Gdiplus::Color ToArgb(COLORREF color)
{
    return Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color));
}

// The anti-aliased pen of a record: its RGB fully opaque, its width, its style as dash style.
void SetUpSmoothPen(Gdiplus::Pen& pen, const CPenStyle& record)
{
    pen.SetColor(ToArgb(static_cast<COLORREF>(record.color)));
    // A width of 0 or less in the record becomes 1, so the line has at least one unit of
    // thickness.
    pen.SetWidth(static_cast<Gdiplus::REAL>(std::max(1, record.width)));
    // PS_SOLID to PS_DASHDOTDOT are 0 to 4 and stand for the same patterns as the GDI+ dash styles
    // of those numbers, which is what makes the cast below valid. A style outside that range falls
    // back to solid.
    const int style =
        record.penStyle >= PS_SOLID && record.penStyle <= PS_DASHDOTDOT ? record.penStyle : PS_SOLID;
    pen.SetDashStyle(static_cast<Gdiplus::DashStyle>(style));
}

void SetUpSmoothGraphics(Gdiplus::Graphics& graphics)
{
    // The smoothing mode is what affects the lines drawn here; the interpolation mode governs
    // scaled images.
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
}

void DrawSmoothRun(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const std::vector<CPoint>& run)
{
    // GDI+ gets its own copy of the points as floats. DrawLines needs at least two of them, so
    // callers check the size of the run first.
    std::vector<Gdiplus::PointF> points;
    points.reserve(run.size());
    for (const CPoint& p : run)
        points.emplace_back(static_cast<Gdiplus::REAL>(p.x), static_cast<Gdiplus::REAL>(p.y));
    graphics.DrawLines(&pen, points.data(), static_cast<Gdiplus::INT>(points.size()));
}

int NarrowWidth(int spacing)
{
    // Three quarters of the spacing, cut down to a whole number: 8 gives 6 and 5 gives 3. Spacing
    // 1 would give 0, which the maximum raises to 1 so that bars do not vanish when zoomed out.
    return std::max(1, static_cast<int>(spacing * 0.75));
}

// Fills closed figures recorded as a path: the DC clips to them (within its
// own clip) and their bounding box is filled, solid or in a top-to-bottom
// gradient; the DC's clip and objects come back afterwards.
class PathFill
{
public:
    // The DC is borrowed and must outlive this object, which keeps only the pointer.
    explicit PathFill(CDC* dc) : m_dc(dc) {}

    void AddFigure(const std::vector<CPoint>& points)
    {
        // Fewer than three points enclose no area. Returning before BeginPath also means that such
        // input never opens a path that nothing would end.
        if (points.size() < 3)
            return;
        // The path is opened by the first figure and stays open until Fill. GDI drawing on this DC
        // in between would be recorded into the path instead of painted, so callers must only
        // compute between AddFigure and Fill.
        if (m_figures == 0)
            m_dc->BeginPath();
        m_dc->Polygon(points.data(), static_cast<int>(points.size()));
        // The box grows with each point, its right and bottom edges being exclusive, hence the +
        // 1. Points with x from 10 to 20 give left 10 and right 21.
        for (const CPoint& p : points)
        {
            m_box.left = std::min(m_box.left, p.x);
            m_box.top = std::min(m_box.top, p.y);
            m_box.right = std::max(m_box.right, p.x + 1);
            m_box.bottom = std::max(m_box.bottom, p.y + 1);
        }
        ++m_figures;
    }
    bool Empty() const { return m_figures == 0; }

    // Solid uses only the first colour given to Fill, gradient the first two, and gradient3 all
    // three.
    enum class Style
    {
        solid,
        gradient,
        gradient3
    };
    void Fill(Style style, COLORREF color1, COLORREF color2 = 0, COLORREF color3 = 0)
    {
        // Without figures no path was opened, so there is nothing to end or clip to. Callers can
        // therefore call Fill without checking Empty first.
        if (m_figures == 0)
            return;
        // The path must be ended before it can become a clip region. From here on, drawing calls
        // paint again instead of being recorded.
        m_dc->EndPath();
        {
            // Declared first in this inner scope and so destroyed last, after the painter below,
            // and before the members are reset.
            DcStateGuard state(m_dc);
            // RGN_AND intersects the path with the clip already in force, so a fill cannot spill
            // outside the area the DC was limited to. The call also uses up the path, which is why
            // one Fill paints the collected figures once.
            m_dc->SelectClipPath(RGN_AND);
            if (style == Style::solid)
            {
                RectPainter painter(m_dc, color1);
                painter.Fill(m_box.left, m_box.top, m_box.right, m_box.bottom);
            }
            else if (style == Style::gradient)
                FillGradientRect(m_dc, m_box, color1, color2, false);
            else
                FillGradientRect3(m_dc, m_box, color1, color2, color3, false);
        }
        // Back to the starting state, so that the same object can collect the next figures.
        // FillBeyondLevel and FillBetweenSeriesGradient3 reuse one object this way, once per part
        // or column.
        m_figures = 0;
        m_box = EmptyBox();
    }

private:
    static CRect EmptyBox()
    {
        // An inside-out box: any point replaces all four sides. A first point (10, 20) gives left
        // 10, top 20, right 11 and bottom 21, with no special case for it in AddFigure.
        return CRect(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                     std::numeric_limits<int>::min(), std::numeric_limits<int>::min());
    }
    CDC* m_dc;
    CRect m_box = EmptyBox();
    int m_figures = 0;
};

// One part of a series beyond a level, right to left: the points along the
// series, with the crossings on the level where it enters or leaves.
struct LevelPart
{
    // Holds at least one point in a finished part, because a part is opened by the value that lies
    // beyond the level. ClosedOnLevel relies on this for front() and back().
    std::vector<CPoint> points;
    // The start is the right end, since points run right to left. False means the part began at
    // the walk's edge or next to a missing value, so its first point is a value of the series and
    // not a crossing.
    bool crossesAtStart = false;
    bool crossesAtEnd = false;
};

int CrossingX(int rightX, double rightValue, int leftX, double leftValue, double level)
{
    // The share of the way from the right bar to the left one at which a straight line meets the
    // level. With 12 at x 100, 8 at x 90 and level 10, t is 2 / 4 = 0.5 and the result is 95.
    // Callers pass one value beyond the level and one that is not, so the two differ and the
    // divisor is not zero.
    const double t = (rightValue - level) / (rightValue - leftValue);
    // Adding 0.5 and taking the floor rounds to the nearest pixel, in the same direction for
    // negative coordinates left of the origin, where a plain cast would round towards zero.
    return static_cast<int>(std::floor(rightX + t * (leftX - rightX) + 0.5));
}

// The parts of the series beyond the level (above or below) over the walk;
// a missing value ends a part.
std::vector<LevelPart> PartsBeyondLevel(const BarWalk& walk, const COperator& series, const Rows& y,
                                        double level, bool above)
{
    // Strict on both sides: a value exactly on the level is not beyond it and ends a part. The
    // crossing then falls on that bar itself, as t in CrossingX becomes 1.
    const auto beyond = [&](double v) { return above ? v > level : v < level; };
    const int levelY = y(level);
    std::vector<LevelPart> parts;
    LevelPart part;
    bool inPart = false;
    // Tells whether the bar to the right had a value. It separates a part that enters across the
    // level from one that starts at a gap or at the walk's right edge.
    bool havePrevious = false;
    double previous = 0;
    int previousX = 0;
    // Closes the open part and makes a fresh one. The new LevelPart replaces the moved-from
    // object, so the next part starts with no points and both flags false.
    const auto finish = [&](bool crossing)
    {
        part.crossesAtEnd = crossing;
        parts.push_back(std::move(part));
        part = LevelPart();
        inPart = false;
    };
    // Example with level 10, `above` true and values 8, 12, 14, 9 at x 40, 30, 20, 10. The part
    // enters at x 35, takes the points at 30 and 20, and leaves at x 12, because t is 4 / 5
    // between 14 and 9. Both crossing flags are true.
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
        {
            if (inPart)
                finish(false);
            // Forgetting the previous value keeps a part that starts after the gap from getting a
            // crossing interpolated across it.
            havePrevious = false;
            continue;
        }
        const int x = walk.X(bar);
        const bool isBeyond = beyond(value);
        if (inPart)
        {
            if (isBeyond)
                part.points.emplace_back(x, y(value));
            else
            {
                // The first value back on or behind the level is not added itself; the point where
                // the line meets the level stands in for it. The previous value exists here, since
                // a gap would already have ended the part.
                part.points.emplace_back(CrossingX(previousX, previous, x, value, level), levelY);
                finish(true);
            }
        }
        else if (isBeyond)
        {
            inPart = true;
            // No part was open, so a previous value, if there is one, was not beyond the level and
            // the line must have crossed it between the two bars.
            part.crossesAtStart = havePrevious;
            if (havePrevious)
                part.points.emplace_back(CrossingX(previousX, previous, x, value, level), levelY);
            part.points.emplace_back(x, y(value));
        }
        havePrevious = true;
        previous = value;
        previousX = x;
    }
    // A part still open at the low end of the walk ends at its last value, without a crossing.
    if (inPart)
        finish(false);
    return parts;
}

// A part closed on the level line: vertically where it does not cross it.
std::vector<CPoint> ClosedOnLevel(const LevelPart& part, int levelY)
{
    std::vector<CPoint> figure;
    // Room for the two extra corners that a part crossing at neither end needs.
    figure.reserve(part.points.size() + 2);
    // Drops a vertical side from the first value to the level. A part that crosses already has its
    // end on the level and needs no corner. The side along the level itself is not added here:
    // Polygon joins the last point to the first.
    if (!part.crossesAtStart)
        figure.emplace_back(part.points.front().x, levelY);
    figure.insert(figure.end(), part.points.begin(), part.points.end());
    if (!part.crossesAtEnd)
        figure.emplace_back(part.points.back().x, levelY);
    return figure;
}

void FillBeyondLevel(CDC* dc, const BarWalk& walk, const COperator& series, const Rows& y, double level,
                     bool above, PathFill::Style style, COLORREF color1, COLORREF color2)
{
    const int levelY = y(level);
    PathFill fill(dc);
    for (const LevelPart& part : PartsBeyondLevel(walk, series, y, level, above))
    {
        fill.AddFigure(ClosedOnLevel(part, levelY));
        // Filling after each part gives it a gradient across its own bounding box. Collecting all
        // the parts first would stretch one gradient over the highest of them and leave the lower
        // ones with a slice of it.
        fill.Fill(style, color1, color2);
    }
}

// The series' parts beyond the level, each drawn as one line with the record's pen.
void LineBeyondLevel(CDC* dc, const ITimeScaleMapping* timeAxis, const COperator& series, const Rows& y,
                     const CPenStyle& pen, double level, bool above)
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    // Declared before the guard, so the pen outlives the guard that has it selected into the DC.
    std::optional<CSmartPen> linePen = MakeRecordPen(pen);
    if (!linePen)
        return;
    PenGuard guard(dc, &*linePen);
    // A part of one point, a lone value between gaps, has no line to draw. A value between two
    // bars that are not beyond the level still gives three points, a peak between two crossings.
    for (const LevelPart& part : PartsBeyondLevel(walk, series, y, level, above))
        if (part.points.size() >= 2)
            dc->Polyline(part.points.data(), static_cast<int>(part.points.size()));
}

// The bars of each run beyond the level as one band between rows ya and yb.
void FillRunsBeyondLevel(CDC* dc, const BarWalk& walk, const COperator& series, double level, bool above,
                         int ya, int yb, COLORREF color)
{
    const RectPainter painter(dc, color);
    const int half = walk.spacing / 2;
    // The two rows may come in either order; they are sorted here so that the rectangles have
    // their top above their bottom.
    const int top = std::min(ya, yb);
    const int bottom = std::max(ya, yb);
    // The rightmost bar of the open run, or -1 while none is open. Bar indexes in the walk are not
    // negative, so the two cannot be confused.
    int runRight = -1;
    const auto close = [&](int leftBar)
    {
        // Covers the whole cells from leftBar to runRight. With spacing 10, bars at x 50 to 70
        // give 45 to 75. The right edge is half a cell back plus a full spacing, so an odd spacing
        // loses no pixel: 7 gives 3 to the left and 4 to the right.
        if (runRight >= 0)
            painter.Fill(walk.X(leftBar) - half, top, walk.X(runRight) - half + walk.spacing, bottom);
        runRight = -1;
    };
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        const bool beyond = value != NO_VALUE && (above ? value > level : value < level);
        // Only the first bar of a run is stored; later bars leave runRight alone. The first bar
        // that fails, or has no value, closes the run at its right neighbour, bar + 1.
        if (beyond && runRight < 0)
            runRight = bar;
        else if (!beyond)
            close(bar + 1);
    }
    // Closes a run that reaches the low end of the walk. Does nothing when no run is open.
    close(walk.low);
}

// Both series present at the bar: the rows of A and B.
bool PairAt(const COperator& a, const COperator& b, int bar, const Rows& y, int& ya, int& yb)
{
    // Both values are read before either row is written, so on false the caller's rows are
    // untouched and must not be used.
    const double va = a.value(bar);
    const double vb = b.value(bar);
    if (va == NO_VALUE || vb == NO_VALUE)
        return false;
    ya = y(va);
    yb = y(vb);
    return true;
}
} // namespace

bool CStudy::BridgesGaps() const
{
    // Consulted by the run-based lines and the two signal-coloured ones. DrawSeriesPolylineGdiplus
    // joins across missing values whatever this returns, and the fills break at them whatever it
    // returns.
    return commandId == kComparativeChartCommand;
}

// --- Lines -------------------------------------------------------------------

void CStudy::DrawSeriesLine(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const COperator& series,
                            const CPenStyle& pen) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    if (std::optional<CSmartPen> linePen = MakeRecordPen(pen))
    {
        PenGuard guard(dc, &*linePen);
        // A run of one point leaves no trace as a line; such a value shows only if the record has
        // markers.
        ForEachRun(walk, series, y, BridgesGaps(),
                   [&](const std::vector<CPoint>& run)
                   {
                       if (run.size() >= 2)
                           dc->Polyline(run.data(), static_cast<int>(run.size()));
                   });
    }
    // Markers come after the line so that they lie on top of it, and outside the pen block so that
    // a record without a line still gets them. They run down to the first visible bar, not to
    // walk.low.
    if (pen.markerType != 0)
        PaintRecordMarkers(dc, walk, timeAxis->GetFirstVisibleIndex(), series, y, pen.GetPainter(), pen);
}

void CStudy::DrawSeriesLineSmooth(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                  const ITimeScaleMapping* timeAxis, const COperator& series,
                                  const CPenStyle& pen) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    if (pen.penStyle != kNoLinePenStyle)
    {
        // The Graphics object lives only in this block. It is destroyed, and its pending output
        // flushed, before the markers below draw on the same DC through plain GDI.
        Gdiplus::Graphics graphics(dc);
        SetUpSmoothGraphics(graphics);
        // The black is only a starting colour; SetUpSmoothPen replaces it.
        Gdiplus::Pen smoothPen(Gdiplus::Color(0, 0, 0));
        SetUpSmoothPen(smoothPen, pen);
        ForEachRun(walk, series, y, BridgesGaps(),
                   [&](const std::vector<CPoint>& run)
                   {
                       if (run.size() >= 2)
                           DrawSmoothRun(graphics, smoothPen, run);
                   });
    }
    if (pen.markerType != 0)
        PaintRecordMarkers(dc, walk, timeAxis->GetFirstVisibleIndex(), series, y, pen.GetPainter(), pen);
}

void CStudy::DrawSeriesLineSmoothOrMarkers(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                           const ITimeScaleMapping* timeAxis, const COperator& series,
                                           const CPenStyle& pen) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    const MarkerPainter painter = pen.markerType != 0 ? pen.GetPainter() : nullptr;
    // Without a line, markers go on all the present values. With a line, they go only on values
    // that have no neighbour to be joined to.
    if (pen.penStyle == kNoLinePenStyle)
    {
        PaintRecordMarkers(dc, walk, timeAxis->GetFirstVisibleIndex(), series, y, painter, pen);
        return;
    }
    // Lone values are gathered during the run walk and marked after the block, once the Graphics
    // object has let go of the DC. With values at bars 9, 8 and 6 and none at 7 and 5, the line
    // joins 9 to 8 and only bar 6 gets a marker.
    std::vector<CPoint> lonePoints;
    {
        Gdiplus::Graphics graphics(dc);
        SetUpSmoothGraphics(graphics);
        Gdiplus::Pen smoothPen(Gdiplus::Color(0, 0, 0));
        SetUpSmoothPen(smoothPen, pen);
        ForEachRun(walk, series, y, BridgesGaps(),
                   [&](const std::vector<CPoint>& run)
                   {
                       if (run.size() >= 2)
                           DrawSmoothRun(graphics, smoothPen, run);
                       else
                           lonePoints.push_back(run.front());
                   });
    }
    if (painter != nullptr)
        for (const CPoint& p : lonePoints)
            painter(dc, p.x, p.y, pen.markerSize, static_cast<COLORREF>(pen.markerColor));
}

void CStudy::DrawSeriesPolylineGdiplus(Gdiplus::Graphics* graphics, const CRect&,
                                       const CVerticalPriceScale& valueAxis,
                                       const ITimeScaleMapping* timeAxis, const COperator& series,
                                       const CPenStyle& pen) const
{
    BarWalk walk;
    // The Graphics object is borrowed and its smoothing mode is left as the caller set it.
    if (graphics == nullptr || pen.penStyle == kNoLinePenStyle ||
        !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    std::vector<CPoint> points;
    // Collects the present values into one list, left to right, so the result is a single polyline
    // that spans any gaps.
    for (int bar = walk.low; bar <= walk.high; ++bar)
    {
        const double value = series.value(bar);
        if (value != NO_VALUE)
            points.emplace_back(walk.X(bar), y(value));
    }
    if (points.size() < 2)
        return;
    Gdiplus::Pen smoothPen(Gdiplus::Color(0, 0, 0));
    SetUpSmoothPen(smoothPen, pen);
    DrawSmoothRun(*graphics, smoothPen, points);
}

void CStudy::DrawColoredSeriesLine(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                   const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                                   int width, const SignalPenTable* pens) const
{
    BarWalk walk;
    // kNoColor suppresses the line altogether, even when a table of signal pens is given.
    if (dc == nullptr || color == kNoColor || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    CPen pen(PS_SOLID, width, color);
    PenGuard guard(dc, &pen);
    const Rows y{valueAxis, valueScale};
    const bool bridge = BridgesGaps();

    // Without a table the whole line has one colour, so complete runs can be drawn in one call
    // each.
    if (pens == nullptr)
    {
        ForEachRun(walk, series, y, bridge,
                   [&](const std::vector<CPoint>& run)
                   {
                       if (run.size() >= 2)
                           dc->Polyline(run.data(), static_cast<int>(run.size()));
                   });
        return;
    }

    bool joined = false;
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
        {
            // After a gap the next value starts a new line unless gaps are bridged. The condition
            // also keeps `joined` false while no value has been met yet.
            joined = joined && bridge;
            continue;
        }
        const CPoint point(walk.X(bar), y(value));
        if (joined)
        {
            // The walk goes right to left, so the segment from the right neighbour to this bar
            // takes the signal of its left end. A signal outside the table, or an entry that is
            // disabled or has no pen, keeps the pen in use, which is the plain `color` pen until a
            // usable entry turns up.
            const int signal = SignalAt(bar);
            if (signal >= 0 && signal < static_cast<int>(pens->size()))
            {
                const SignalPen& entry = (*pens)[static_cast<size_t>(signal)];
                if (entry.enabled && entry.pen != nullptr)
                    dc->SelectObject(entry.pen);
            }
            dc->LineTo(point);
        }
        else
            dc->MoveTo(point);
        joined = true;
    }
}

void CStudy::DrawSignalColoredLine(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                   const ITimeScaleMapping* timeAxis, const COperator& series,
                                   const SignalPenTable& pens, bool join) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    // Remembered because the table's pens are selected directly into the DC; it is put back at the
    // end. It also draws the line until the first usable signal, so the caller chooses the colour
    // for that stretch.
    CPen* const startPen = dc->GetCurrentPen();
    const bool bridge = BridgesGaps();
    // No table index equals -1, so the first valid signal counts as a change and selects its pen.
    int current = -1;
    bool joined = false;
    for (int bar = walk.low; bar <= walk.high; ++bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
        {
            joined = joined && bridge;
            continue;
        }
        const CPoint point(walk.X(bar), y(value));
        const int signal = SignalAt(bar);
        bool restart = !joined;
        // Pens are switched only when the signal changes. The walk goes left to right, so a
        // segment takes the signal of its right end, the opposite of DrawColoredSeriesLine.
        if (signal >= 0 && signal < static_cast<int>(pens.size()) && signal != current)
        {
            current = signal;
            const SignalPen& entry = pens[static_cast<size_t>(signal)];
            if (entry.enabled && entry.pen != nullptr)
                dc->SelectObject(entry.pen);
            // Without `join` a change of signal breaks the line, even when the new entry is
            // disabled. Signals 0, 0, 1, 1 on bars 1 to 4 draw 1-2 and 3-4; with `join` the
            // segment 2-3 is drawn too, in the pen of signal 1.
            restart = restart || !join;
        }
        if (restart)
            dc->MoveTo(point);
        else
            dc->LineTo(point);
        joined = true;
    }
    if (startPen != nullptr)
        dc->SelectObject(startPen);
}

void CStudy::DrawLevelLine(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis, double level,
                           COLORREF color, int width) const
{
    if (dc == nullptr || level == NO_VALUE)
        return;
    CPen pen(PS_SOLID, width, color);
    PenGuard guard(dc, &pen);
    const int y = valueAxis.ValueToY(valueScale, level);
    // LineTo leaves out its end point, which fits a rectangle whose right edge is exclusive.
    dc->MoveTo(rect.left, y);
    dc->LineTo(rect.right, y);
}

void CStudy::DrawLinearSegment(CDC* dc, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, double start, double step, int firstBar,
                               int lastBar) const
{
    if (dc == nullptr || timeAxis == nullptr || start == NO_VALUE)
        return;
    const Rows y{valueAxis, valueScale};
    // Drawn with whatever pen the DC holds, so the caller must select one first. If lastBar is not
    // greater than firstBar, only the current position moves and nothing is drawn.
    dc->MoveTo(timeAxis->IndexToX(firstBar), y(start));
    double value = start;
    for (int bar = firstBar + 1; bar <= lastBar; ++bar)
    {
        // The value is built up bar by bar: start 10 and step 0.5 over bars 3 to 6 give 10, 10.5,
        // 11 and 11.5.
        value += step;
        dc->LineTo(timeAxis->IndexToX(bar), y(value));
    }
}

void CStudy::DrawSeriesAboveLevel(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                  const ITimeScaleMapping* timeAxis, const COperator& series,
                                  const CPenStyle& pen, double level) const
{
    LineBeyondLevel(dc, timeAxis, series, Rows{valueAxis, valueScale}, pen, level, true);
}

void CStudy::DrawSeriesBelowLevel(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                  const ITimeScaleMapping* timeAxis, const COperator& series,
                                  const CPenStyle& pen, double level) const
{
    LineBeyondLevel(dc, timeAxis, series, Rows{valueAxis, valueScale}, pen, level, false);
}

void CStudy::DrawForwardTicks(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& series,
                              const CPenStyle& pen, int length) const
{
    BarWalk walk;
    // A length below 2 would give a reach of zero or less, so nothing is drawn.
    if (dc == nullptr || length < 2 || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    std::optional<CSmartPen> linePen = MakeRecordPen(pen);
    if (!linePen)
        return;
    PenGuard guard(dc, &*linePen);
    const Rows y{valueAxis, valueScale};
    // A length of n bars spans n - 1 gaps: length 3 at spacing 8 reaches 16 pixels to the right of
    // the value's own bar, whether or not those later bars have values.
    const int reach = (length - 1) * walk.spacing;
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        const int x = walk.X(bar);
        const int row = y(value);
        dc->MoveTo(x, row);
        dc->LineTo(x + reach, row);
    }
}

// --- Histograms ----------------------------------------------------------------

void CStudy::DrawHistogram(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                           const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                           bool narrow) const
{
    // The same colour for both signs makes the sign irrelevant.
    DrawSignedHistogram(dc, rect, valueAxis, timeAxis, series, color, color, narrow);
}

void CStudy::DrawSignedHistogram(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                 const ITimeScaleMapping* timeAxis, const COperator& series,
                                 COLORREF positive, COLORREF negative, bool narrow) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    // Wide bars take the full spacing and touch their neighbours; narrow ones leave a quarter of
    // it free. Neither is thinner than one pixel.
    const int width = narrow ? NarrowWidth(walk.spacing) : std::max(1, walk.spacing);
    const int zero = y(0.0);
    RectPainter painter(dc, positive);
    CBrush negativeBrush(negative);
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        // Zero counts as positive here. Own() goes back to the painter's first brush, so it must
        // be chosen again after a negative bar.
        painter.Use(value < 0 ? &negativeBrush : painter.Own());
        // The row of a positive value lies above the zero row and that of a negative one below it,
        // so the two rows reach Bar in either order.
        painter.Bar(walk.X(bar) - width / 2, width, zero, y(value));
    }
}

void CStudy::DrawLevelHistogram(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF upper,
                                COLORREF middle, COLORREF lower, double upperLevel, double lowerLevel) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    const int width = NarrowWidth(walk.spacing);
    const int zero = y(0.0);
    // The split below expects the upper level at or above zero and the lower level at or below it,
    // since each sign is compared only with the level on its own side.
    const int upperY = y(upperLevel);
    const int lowerY = y(lowerLevel);
    RectPainter painter(dc, middle);
    CBrush upperBrush(upper);
    CBrush lowerBrush(lower);
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        const int left = walk.X(bar) - width / 2;
        const int row = y(value);
        if (value >= 0)
        {
            // Rows run downwards: the tip above the upper level's row is the upper part.
            if (row < upperY)
            {
                // With zero at row 100, the upper level at 60 and the value at 40, this fills from
                // 40 to 60 and the middle colour takes the rest down to zero.
                painter.Use(&upperBrush);
                painter.Fill(left, row, left + width, upperY);
            }
            painter.Use(painter.Own());
            // The middle part stops at the level or at the value, whichever is nearer to zero: row
            // 40 is held at 60, while a value at row 80 that never reaches the level keeps 80.
            painter.Bar(left, width, std::max(row, upperY), zero);
        }
        else
        {
            if (row > lowerY)
            {
                painter.Use(&lowerBrush);
                // Starts one row below the level and ends one past the value's row, as the bottom
                // edge is exclusive. With the level at 140 and the value at 160 it covers 141 to
                // 160 and leaves row 140 to the middle part.
                painter.Fill(left, lowerY + 1, left + width, row + 1);
            }
            painter.Use(painter.Own());
            painter.Bar(left, width, zero, std::min(row, lowerY));
        }
    }
}

void CStudy::DrawVolumeHistogram(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                 const ITimeScaleMapping* timeAxis, const COperator& series,
                                 const COperator& reference, COLORREF up, COLORREF down) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    const int width = NarrowWidth(walk.spacing);
    const int zero = y(0.0);
    RectPainter painter(dc, up);
    CBrush downBrush(down);
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        const double now = reference.value(bar);
        // The colour comes from `reference`, the height from `series`. Looking back from bar - 1
        // is skipped when the reference has no value at this bar, as there is nothing to compare.
        const double before = now == NO_VALUE ? NO_VALUE : SeriesLastValid(reference, bar - 1);
        // Only a strict fall gives the down colour: 101 followed by 100 is down. An unchanged
        // value, or a missing one on either side of the comparison, gives the up colour.
        const bool fell = before != NO_VALUE && before > now;
        painter.Use(fell ? &downBrush : painter.Own());
        painter.Bar(walk.X(bar) - width / 2, width, zero, y(value));
    }
}

void CStudy::DrawSignBars(CDC* dc, const CRect& rect, const CVerticalPriceScale&,
                          const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF positive,
                          COLORREF other) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    const int width = NarrowWidth(walk.spacing);
    RectPainter painter(dc, positive);
    CBrush otherBrush(other);
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        // Zero takes the other colour here, whereas DrawSignedHistogram counts it as positive.
        painter.Use(value > 0 ? painter.Own() : &otherBrush);
        const int left = walk.X(bar) - width / 2;
        // The bar spans the full height of the rectangle. The value only picks the colour, which
        // is why the price scale is not needed.
        painter.Fill(left, rect.top, left + width, rect.bottom);
    }
}

// --- Fills -------------------------------------------------------------------------

void CStudy::FillAboveLevel(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color1,
                            COLORREF color2, double level) const
{
    BarWalk walk;
    if (dc != nullptr && study_drawing::LineWalk(timeAxis, series.count(), walk))
        FillBeyondLevel(dc, walk, series, Rows{valueAxis, valueScale}, level, true, PathFill::Style::gradient,
                        color1, color2);
}

void CStudy::FillBelowLevel(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color1,
                            COLORREF color2, double level) const
{
    BarWalk walk;
    // The colours go in the same order as in FillAboveLevel, but here the level is the top of each
    // part and not its bottom. The colour found at the far tip of a part above the level therefore
    // lies on the level line here.
    if (dc != nullptr && study_drawing::LineWalk(timeAxis, series.count(), walk))
        FillBeyondLevel(dc, walk, series, Rows{valueAxis, valueScale}, level, false,
                        PathFill::Style::gradient, color1, color2);
}

void CStudy::FillAboveLevelSolid(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                 const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                                 double level) const
{
    BarWalk walk;
    // The colour is passed twice only to fill both parameters; the solid style reads the first.
    if (dc != nullptr && study_drawing::LineWalk(timeAxis, series.count(), walk))
        FillBeyondLevel(dc, walk, series, Rows{valueAxis, valueScale}, level, true, PathFill::Style::solid,
                        color, color);
}

void CStudy::FillBelowLevelSolid(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                 const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                                 double level) const
{
    BarWalk walk;
    if (dc != nullptr && study_drawing::LineWalk(timeAxis, series.count(), walk))
        FillBeyondLevel(dc, walk, series, Rows{valueAxis, valueScale}, level, false, PathFill::Style::solid,
                        color, color);
}

void CStudy::FillLevelZones(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF upper,
                            COLORREF lower, double upperLevel, double lowerLevel) const
{
    // The two zones are independent fills. With upperLevel at or above lowerLevel they stay apart;
    // otherwise the lower one, painted second, covers the upper where they meet.
    FillAboveLevelSolid(dc, rect, valueAxis, timeAxis, series, upper, upperLevel);
    FillBelowLevelSolid(dc, rect, valueAxis, timeAxis, series, lower, lowerLevel);
}

void CStudy::FillColumnsAboveLevel(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                   const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                                   double level, double valueA, double valueB) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    // The series only decides which bars are filled. The band's height comes from valueA and
    // valueB, in either order, and need not have anything to do with the level.
    FillRunsBeyondLevel(dc, walk, series, level, true, y(valueA), y(valueB), color);
}

void CStudy::FillColumnsBelowLevel(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                   const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF color,
                                   double level, double valueA, double valueB) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    FillRunsBeyondLevel(dc, walk, series, level, false, y(valueA), y(valueB), color);
}

void CStudy::FillBetweenSeries(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, const COperator& seriesA,
                               const COperator& seriesB, COLORREF color) const
{
    BarWalk walk;
    // The shorter series sets the bar count, so neither is read past its end.
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, std::min(seriesA.count(), seriesB.count()), walk))
        return;
    const Rows y{valueAxis, valueScale};
    PathFill fill(dc);
    int rightA = 0;
    int rightB = 0;
    bool haveRight = false;
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        int ya = 0;
        int yb = 0;
        if (!PairAt(seriesA, seriesB, bar, y, ya, yb))
        {
            // A bar that lacks either value drops the columns on both its sides: the one to its
            // right is not added now, and the one to its left finds no right edge.
            haveRight = false;
            continue;
        }
        const int x = walk.X(bar);
        // One column between this bar and its right neighbour: leftwards along A, down the bar's
        // side to B, and back along B. If the series cross in between, the figure becomes two
        // triangles that meet at the crossing, and both are filled.
        if (haveRight)
            fill.AddFigure({{x + walk.spacing, rightA}, {x, ya}, {x, yb}, {x + walk.spacing, rightB}});
        rightA = ya;
        rightB = yb;
        haveRight = true;
    }
    // A single colour needs no box per column, so all the columns are painted as one path.
    fill.Fill(PathFill::Style::solid, color);
}

void CStudy::FillWhereAbove(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const COperator& seriesA,
                            const COperator& seriesB, COLORREF color) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, std::min(seriesA.count(), seriesB.count()), walk))
        return;
    const Rows y{valueAxis, valueScale};
    PathFill fill(dc);
    bool haveRight = false;
    bool rightAbove = false;
    int rightA = 0;
    int rightB = 0;
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double a = seriesA.value(bar);
        const double b = seriesB.value(bar);
        if (a == NO_VALUE || b == NO_VALUE)
        {
            haveRight = false;
            continue;
        }
        const int x = walk.X(bar);
        const int xr = x + walk.spacing;
        const int ya = y(a);
        const int yb = y(b);
        // Strict, so equal values count as not above.
        const bool above = a > b;
        // A column where A is above at neither end is skipped, which leaves the stretches where B
        // leads unpainted.
        if (haveRight && (above || rightAbove))
        {
            if (above && rightAbove)
                fill.AddFigure({{xr, rightA}, {x, ya}, {x, yb}, {xr, rightB}});
            else
            {
                CPoint cross;
                // A is above at one end only, so the column is cut where the two lines meet. Rows
                // 20 and 40 at xr 60 against rows 40 and 20 at x 50 meet at (55, 30). If no
                // meeting point is reported, the column adds nothing.
                if (LineIntersection(&cross, xr, rightA, x, ya, xr, rightB, x, yb))
                {
                    // Keeps the triangle on the side where A leads: in the example above, (60,
                    // 20), (55, 30) and (60, 40) when that is the right side.
                    if (rightAbove)
                        fill.AddFigure({{xr, rightA}, cross, {xr, rightB}});
                    else
                        fill.AddFigure({cross, {x, ya}, {x, yb}});
                }
            }
        }
        haveRight = true;
        rightAbove = above;
        rightA = ya;
        rightB = yb;
    }
    fill.Fill(PathFill::Style::solid, color);
}

void CStudy::FillBetweenSeriesGradient3(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                        const ITimeScaleMapping* timeAxis, const COperator& seriesA,
                                        const COperator& seriesB, COLORREF color1, COLORREF color2,
                                        COLORREF color3) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, std::min(seriesA.count(), seriesB.count()), walk))
        return;
    const Rows y{valueAxis, valueScale};
    PathFill fill(dc);
    int rightA = 0;
    int rightB = 0;
    bool haveRight = false;
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        int ya = 0;
        int yb = 0;
        if (!PairAt(seriesA, seriesB, bar, y, ya, yb))
        {
            haveRight = false;
            continue;
        }
        const int x = walk.X(bar);
        if (haveRight)
        {
            fill.AddFigure({{x + walk.spacing, rightA}, {x, ya}, {x, yb}, {x + walk.spacing, rightB}});
            // Filled column by column so that the three colours run over the height between the
            // series at that place. One Fill after the loop would stretch them over the whole
            // shape.
            fill.Fill(PathFill::Style::gradient3, color1, color2, color3);
        }
        rightA = ya;
        rightB = yb;
        haveRight = true;
    }
}

void CStudy::FillBandGradient3(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis, double upper,
                               double lower, COLORREF color1, COLORREF color2, COLORREF color3) const
{
    if (dc == nullptr || upper == NO_VALUE || lower == NO_VALUE)
        return;
    // The + 1 takes in the row of the lower value, so equal values still give a band one row high.
    const CRect band(rect.left, valueAxis.ValueToY(valueScale, upper), rect.right,
                     valueAxis.ValueToY(valueScale, lower) + 1);
    // If `upper` lies below `lower` on the screen the band is inside out and nothing is painted:
    // rows 50 and 40 give top 50 and bottom 41.
    if (band.bottom > band.top)
        FillGradientRect3(dc, band, color1, color2, color3, false);
}

void CStudy::ShadeBars(CDC* dc, const CRect& rect, const ITimeScaleMapping* timeAxis, const COperator& series,
                       COLORREF color) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    const RectPainter painter(dc, color);
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        // Only the presence of a value matters; a bar with the value 0 is shaded too.
        if (series.value(bar) == NO_VALUE)
            continue;
        // The rectangle is a full cell centred on the bar, so neighbouring shaded bars join
        // without a gap.
        const int left = walk.X(bar) - walk.spacing / 2;
        painter.Fill(left, rect.top, left + walk.spacing, rect.bottom);
    }
}

void CStudy::DrawFloorSquares(CDC* dc, const CRect& rect, const ITimeScaleMapping* timeAxis,
                              const COperator& series, COLORREF color) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    const RectPainter painter(dc, color);
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        if (series.value(bar) == NO_VALUE)
            continue;
        const int left = walk.X(bar) - walk.spacing / 2;
        // A square whose side is the bar spacing, standing on the bottom edge of the rectangle;
        // the value itself has no influence on its place or size.
        painter.Fill(left, rect.bottom - walk.spacing, left + walk.spacing, rect.bottom);
    }
}

// --- Value range ---------------------------------------------------------------------

void CStudy::ExtendValueRange(const COperator& series, int bar)
{
    const double value = series.value(bar);
    // The marker for a missing value is an ordinary number, so letting it through would distort
    // the range.
    if (value == NO_VALUE)
        return;
    // The range only ever widens here, so rangeHigh and rangeLow must be reset elsewhere before a
    // new pass over the bars.
    rangeHigh = std::max(rangeHigh, value);
    rangeLow = std::min(rangeLow, value);
}

void CStudy::ExtendValueRangeByList(std::span<const double> values)
{
    for (const double value : values)
    {
        // The first missing value ends the list instead of being skipped: 3, 7, NO_VALUE, 9
        // extends the range to 3 and 7, and the 9 is not looked at.
        if (value == NO_VALUE)
            break;
        rangeHigh = std::max(rangeHigh, value);
        rangeLow = std::min(rangeLow, value);
    }
}

bool CStudy::ShowsLevels(int displayMode)
{
    // Any mode other than 1 and 2, including 0 and negative ones, hides the levels.
    return displayMode == 1 || displayMode == 2;
}
