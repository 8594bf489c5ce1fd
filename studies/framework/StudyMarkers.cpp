// Markers, labels and turning-point setups of study outputs.

#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDrawingSupport.h"
#include "studies/framework/TurningPoints.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/PenStyle.h"

#include <algorithm>
#include <limits>
#include <numbers>

using study_drawing::BarWalk;
using study_drawing::DcStateGuard;
using study_drawing::PenGuard;
using study_drawing::RectPainter;
using study_drawing::Rows;

namespace
{
// Every 30th bar of the data gets a period marker.
constexpr int kPeriodMarkerBars = 30;
// Rows of the pivot triangles.
constexpr int kPivotTriangleRows = 7;
// Line painter styles: signal changes and trailing marks, and the marks after a switch.
constexpr int kCircleMarkStyle = 2;
constexpr int kSwitchMarkStyle = 3;
// Arrow heads are drawn as strokes from their tip in the direction given.
constexpr double kUp = -std::numbers::pi / 2;
// Rows grow downward in the window, so the positive angle leads down and the negative one up. A
// head drawn with kUp lies above its tip and thus points down at what is beneath it; kDown gives
// the mirror image.
constexpr double kDown = std::numbers::pi / 2;

// The bar of a time on the axis, or -1 for a time before the data.
int MarkerTimeToX(const ITimeScaleMapping* timeAxis, std::int32_t time)
{
    const int bar = timeAxis->TimeToIndex(time);
    // The -1 returned here can also be read as a column just left of the window, so a caller has
    // to test for it explicitly and not leave it to its left bound.
    return bar < 0 ? -1 : timeAxis->IndexToX(bar);
}

// Calls `draw` for each setup whose bar is visible and at least minBar, in
// bar order, stopping at the first one past the last visible bar.
template <class Draw>
void ForEachVisibleSetup(const std::vector<TurningPointSetup>& setups, const ITimeScaleMapping* timeAxis,
                         int minBar, bool withFinished, Draw draw)
{
    // The setups have to be sorted by bar, ascending: the loop ends at the first one past the
    // right edge, and in an unsorted list that would hide visible ones behind it. With bars 5, 40
    // and 90 and a visible range of 30 to 80, 5 is skipped, 40 is drawn and 90 ends the loop.
    const int first = timeAxis->GetFirstVisibleIndex();
    const int last = timeAxis->GetLastVisibleIndex();
    for (const TurningPointSetup& setup : setups)
    {
        if (setup.bar > last)
            break;
        // Setups before the left edge are skipped instead of ending the loop, as later ones may be
        // visible. Finished setups pass only on request: DrawSetupMarkers asks for them, while
        // levels, zones and spans do not.
        if (setup.bar < first || setup.bar < minBar || (setup.finished && !withFinished))
            continue;
        draw(setup);
    }
}

// The last bar of a span: its end, or the series' last bar while it is open.
int SpanEnd(std::int32_t end, const COperator& series)
{
    // For an empty series an open span ends at -1, and the loop over the span then finds no bar to
    // draw.
    return end == -1 ? series.count() - 1 : end;
}

// Shared body of DrawMarkersAbove and DrawMarkersBelow. The offset is added to the row, so a
// negative one lifts the marker above the value and a positive one lowers it. The walk must be
// made from the count of this same series, so that each bar read exists.
void PaintMarkersAt(CDC* dc, const BarWalk& walk, const COperator& series, const Rows& y,
                    MarkerPainter painter, const CPenStyle& pen, int offset)
{
    if (painter == nullptr)
        return;
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = series.value(bar);
        // NO_VALUE marks a bar without a result and must not be mapped to a row as if it were a
        // price. Such bars leave a gap.
        if (value != NO_VALUE)
            painter(dc, walk.X(bar), y(value) + offset, pen.markerSize,
                    static_cast<COLORREF>(pen.markerColor));
    }
}
} // namespace

// --- Markers and labels --------------------------------------------------------

void CStudy::DrawMarkersAbove(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& series,
                              const CPenStyle& pen) const
{
    BarWalk walk;
    // A null time axis needs no test of its own: BarsWalk answers false for it, as for an empty
    // series or one with no visible bar. Marker type 0 draws nothing.
    if (dc == nullptr || pen.markerType == 0 || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    // With a marker size of 6 and a value on row 200, the painter is called with row 194.
    PaintMarkersAt(dc, walk, series, Rows{valueAxis, valueScale}, GetMarkerPainter(pen.markerType), pen,
                   -pen.markerSize);
}

void CStudy::DrawMarkersBelow(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& series,
                              const CPenStyle& pen) const
{
    BarWalk walk;
    if (dc == nullptr || pen.markerType == 0 || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    // The painter comes from GetLinePainter here and from GetMarkerPainter above the value, so the
    // two sides look one marker type up in different places. Changing a type's look means checking
    // both lookups.
    PaintMarkersAt(dc, walk, series, Rows{valueAxis, valueScale}, GetLinePainter(pen.markerType), pen,
                   pen.markerSize);
}

// Marks the bars where the signal takes a new value, coloured by that signal. The walk must go
// from left to right, since a change is judged against the last signal marked. It can start one
// bar before the visible ones, and the first usable signal met counts as new, wherever it really
// began.
void CStudy::DrawSignalChangeMarkers(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                     const ITimeScaleMapping* timeAxis, const COperator& series,
                                     const std::vector<COLORREF>& colors, int size) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::LineWalk(timeAxis, series.count(), walk))
        return;
    const MarkerPainter painter = GetLinePainter(kCircleMarkStyle);
    const Rows y{valueAxis, valueScale};
    int marked = -1;
    for (int bar = walk.low; bar <= walk.high; ++bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        const int signal = SignalAt(bar);
        // A negative signal, or one without a colour, is passed over and does not clear `marked`.
        // Signals 0, 0, -1, 0, 1 therefore give two markers, at the first 0 and at the 1. The
        // range test also has to come before the colour is indexed.
        if (signal < 0 || signal == marked || signal >= static_cast<int>(colors.size()))
            continue;
        painter(dc, walk.X(bar), y(value), size, colors[static_cast<size_t>(signal)]);
        marked = signal;
    }
}

void CStudy::DrawPivotMarkers(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const COperator& highs,
                              const COperator& lows, COLORREF color, int offset) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, std::max(highs.count(), lows.count()), walk))
        return;
    CPen pen(PS_SOLID, 1, color);
    // The guard is declared after the pen and so is destroyed first, putting the old pen back
    // before this one is deleted. GDI does not delete a pen that is still selected in a DC.
    PenGuard guard(dc, &pen);
    const Rows y{valueAxis, valueScale};
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const int x = walk.X(bar);
        const double high = highs.value(bar);
        // The two series are tested apart, so one bar can carry both triangles, the high's lifted
        // by the offset and the low's lowered by it.
        if (high != NO_VALUE)
            DrawDownTriangle(dc, x, y(high) - offset, kPivotTriangleRows);
        const double low = lows.value(bar);
        if (low != NO_VALUE)
            DrawUpTriangle(dc, x, y(low) + offset, kPivotTriangleRows);
    }
}

// Draws a dashed line over the full height of the plot for each time. The times must ascend,
// because the tests against lastTime and the right edge end the loop instead of skipping one time.
// A lastTime of -1 means no upper limit.
void CStudy::DrawVerticalMarkers(CDC* dc, const CRect& rect, const ITimeScaleMapping* timeAxis,
                                 const std::vector<std::int32_t>& times, std::int32_t lastTime,
                                 COLORREF color) const
{
    if (dc == nullptr || timeAxis == nullptr || times.empty())
        return;
    CPen pen(PS_DASH, 1, color);
    DcStateGuard state(dc);
    dc->SelectObject(&pen);
    // In opaque mode GDI fills the gaps of a dashed pen with the background colour.
    dc->SetBkMode(TRANSPARENT);
    for (const std::int32_t time : times)
    {
        if (lastTime != -1 && time > lastTime)
            break;
        const int x = MarkerTimeToX(timeAxis, time);
        if (x >= rect.right)
            break;
        // The separate test for -1 matters when rect.left is itself negative: a time before the
        // data would then pass the left bound and draw a line at column -1.
        if (x < rect.left || x == -1)
            continue;
        dc->MoveTo(x, rect.top);
        dc->LineTo(x, rect.bottom);
    }
}

// Writes the upper and lower value at each time, with the text ending at the bar's column. The
// times must ascend here too, since the first column at or past the right edge ends the loop,
// while a time before the data is merely skipped.
void CStudy::DrawEnvelopeLabels(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                                const ITimeScaleMapping* timeAxis, const std::vector<std::int32_t>& times,
                                const COperator& upper, const COperator& lower, COLORREF textColor) const
{
    if (dc == nullptr || timeAxis == nullptr || times.empty())
        return;
    const Rows y{valueAxis, valueScale};
    DcStateGuard state(dc);
    dc->SetTextColor(textColor);
    dc->SetBkMode(TRANSPARENT);
    std::string text;
    for (const std::int32_t time : times)
    {
        const int bar = timeAxis->TimeToIndex(time);
        if (bar < 0)
            continue;
        const int x = timeAxis->IndexToX(bar);
        if (x >= rect.right)
            break;
        const double high = upper.value(bar);
        const double low = lower.value(bar);
        // Both values are required, so a bar that has only one of them gets no label at all.
        if (high == NO_VALUE || low == NO_VALUE)
            continue;
        FormatPrice(text, high, 2);
        // Baseline alignment sets the upper figure on top of its row, and the top alignment
        // further down hangs the lower one beneath its row, so both stand outside the envelope.
        // The two alternate, so the alignment has to be set anew before each text.
        dc->SetTextAlign(TA_RIGHT | TA_BASELINE);
        dc->TextOut(x, y(high), text);
        FormatPrice(text, low, 2);
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        dc->TextOut(x, y(low), text);
    }
}

void CStudy::DrawPeriodMarkers(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, const COperator& series,
                               const CPenStyle& pen) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    const int side = pen.width + 6;
    // The outline takes the text colour that the DC holds on entry; the pen style contributes only
    // its width, which sets the size of the squares.
    CPen outline(PS_SOLID, 1, dc->GetTextColor());
    DcStateGuard state(dc);
    dc->SelectObject(&outline);
    dc->SelectStockObject(NULL_BRUSH);
    // Counted from the first bar of the data, so the squares stay put while scrolling.
    const int firstMarked = (walk.low + kPeriodMarkerBars - 1) / kPeriodMarkerBars * kPeriodMarkerBars;
    // The start is walk.low rounded up to a multiple of 30: 31 becomes (31 + 29) / 30 * 30 = 60,
    // while 30 stays 30 and 0 stays 0. Rounding down could start before the walk.
    for (int bar = firstMarked; bar <= walk.high; bar += kPeriodMarkerBars)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        // Centres the square on the point. A pen width of 1 gives a side of 7, and 7 / 2 is 3, so
        // it covers x - 3 to x + 3, because Rectangle leaves out its right and bottom edges.
        const int left = walk.X(bar) - side / 2;
        const int top = y(value) - side / 2;
        dc->Rectangle(left, top, left + side, top + side);
    }
}

// Writes the glyph at the foot of the plot for each visible bar that has a value. How large the
// value is plays no part, which is why no price scale is passed.
void CStudy::DrawBarGlyphs(CDC* dc, const CRect& rect, const ITimeScaleMapping* timeAxis,
                           const COperator& series, COLORREF color, char glyph) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    DcStateGuard state(dc);
    CFont& font = GetPrivateFonts().font10Bold;
    if (font.GetSafeHandle() != nullptr)
        dc->SelectObject(&font);
    dc->SetTextColor(color);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
    const std::string text(1, glyph);
    for (int bar = walk.high; bar >= walk.low; --bar)
        if (series.value(bar) != NO_VALUE)
            dc->TextOut(walk.X(bar), rect.bottom, text);
}

namespace
{
// Carries the look of an arrow to the code shared by both sides. The callers fill it by position,
// and four plain ints stand next to each other: reordering them here without changing both callers
// would still compile and mix up the sizes.
struct ArrowLabel
{
    COLORREF color;
    int arrowKind;
    int headSize;
    // Counted from the tip and so including the head: with a head of 4 and a length of 10, the
    // stem fills the stretch from about 4 to 10 rows away from the tip.
    int stemLength;
    int offset;
    // Only a reference, so the struct must not outlive the caller's string. It is built for a
    // single DrawArrowLabels call and not kept.
    const std::string& label;
    COLORREF labelBackground;
};

// At every visible bar with both series: an arrow `offset` away from the
// price (above when `above`), a stem beyond its head and the label beyond the stem.
void DrawArrowLabels(CDC* dc, const BarWalk& walk, const Rows& y, const COperator& signal,
                     const COperator& price, const ArrowLabel& arrow, bool above)
{
    CPen pen(PS_SOLID, 1, arrow.color);
    DcStateGuard state(dc);
    dc->SelectObject(&pen);
    dc->SetTextColor(arrow.color);
    dc->SetBkColor(arrow.labelBackground);
    dc->SetBkMode(OPAQUE);
    // The alignment ties the text's near edge to the row given to TextOut, so on either side the
    // label grows away from the price.
    dc->SetTextAlign(TA_CENTER | (above ? TA_BOTTOM : TA_TOP));
    const int s = arrow.headSize;
    const int d = arrow.stemLength;
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        const double value = price.value(bar);
        // The signal only decides whether an arrow is drawn; the number it holds is ignored and
        // the position comes from the price.
        if (value == NO_VALUE || signal.value(bar) == NO_VALUE)
            continue;
        const int x = walk.X(bar);
        if (above)
        {
            const int y0 = y(value) - arrow.offset;
            dc->MoveTo(x, y0 - d);
            dc->LineTo(x, y0 - s);
            if (arrow.arrowKind == 1)
                FillArrowHead(dc, x, y0, kUp, s, arrow.color);
            else
                DrawArrowHead(dc, x, y0, kUp, s);
            // With the tip on row 100, a head of 4 and a stem length of 10, the stem reaches up to
            // row 90 and the text is anchored at row 86, one head size further on.
            dc->TextOut(x, y0 - s - d, arrow.label);
        }
        else
        {
            const int y0 = y(value) + arrow.offset;
            dc->MoveTo(x, y0 + s);
            // LineTo leaves out its end point, so the + 1 is needed for the stem to include row y0
            // + d.
            dc->LineTo(x, y0 + d + 1);
            if (arrow.arrowKind == 1)
                FillArrowHead(dc, x, y0, kDown, s, arrow.color);
            else
                DrawArrowHead(dc, x, y0, kDown, s);
            dc->TextOut(x, y0 + s + d, arrow.label);
        }
    }
}
} // namespace

void CStudy::DrawArrowLabelsAbove(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                  const ITimeScaleMapping* timeAxis, const COperator& signal,
                                  const COperator& price, COLORREF color, int arrowKind, int headSize,
                                  int stemLength, int offset, const std::string& label,
                                  COLORREF labelBackground) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, price.count(), walk))
        return;
    DrawArrowLabels(dc, walk, Rows{valueAxis, valueScale}, signal, price,
                    {color, arrowKind, headSize, stemLength, offset, label, labelBackground}, true);
}

void CStudy::DrawArrowLabelsBelow(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                  const ITimeScaleMapping* timeAxis, const COperator& signal,
                                  const COperator& price, COLORREF color, int arrowKind, int headSize,
                                  int stemLength, int offset, const std::string& label,
                                  COLORREF labelBackground) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, price.count(), walk))
        return;
    DrawArrowLabels(dc, walk, Rows{valueAxis, valueScale}, signal, price,
                    {color, arrowKind, headSize, stemLength, offset, label, labelBackground}, false);
}

// Marks the bars where the series reaches or passes the level. Each value is compared with the
// last one present, so a cross over a gap shows at the first bar after it. Only visible bars are
// walked, so the first value in view has no predecessor and gets no arrow, even if it would have
// one after scrolling back.
void CStudy::DrawLevelCrossArrows(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                                  const ITimeScaleMapping* timeAxis, const COperator& series, double level,
                                  COLORREF color, int size) const
{
    BarWalk walk;
    if (dc == nullptr || !study_drawing::BarsWalk(timeAxis, series.count(), walk))
        return;
    const Rows y{valueAxis, valueScale};
    double previous = NO_VALUE;
    for (int bar = walk.low; bar <= walk.high; ++bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        if (previous != NO_VALUE)
        {
            // One strict and one loose comparison make a touch count once. With a level of 50, the
            // values 48, 50, 52 give one arrow, at 50, since the step to 52 no longer starts below
            // the level. 48, 50, 47 also gives just one, because a step that starts on the level
            // crosses nothing.
            if (previous < level && value >= level)
                FillArrowHead(dc, walk.X(bar), y(value) - size, kUp, size, color);
            else if (previous > level && value <= level)
                FillArrowHead(dc, walk.X(bar), y(value) + size, kDown, size, color);
        }
        previous = value;
    }
}

// --- Setups ----------------------------------------------------------------------

void CStudy::DrawSetupMarkers(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                              bool isLong, const CPenStyle& pen) const
{
    if (dc == nullptr || timeAxis == nullptr)
        return;
    const MarkerPainter painter = isLong ? GetLinePainter(pen.markerType) : GetMarkerPainter(pen.markerType);
    if (painter == nullptr)
        return;
    const Rows y{valueAxis, valueScale};
    // The distance from the reference price grows with the marker: a size of 8 gives 8 / 2 + 4 = 8
    // rows, added for a long setup, which puts it below, and subtracted otherwise.
    const int gap = pen.markerSize / 2 + 4;
    // There is no lower bar limit and finished setups are included, so a marker stays on the chart
    // when the setup's levels and zones are no longer drawn.
    ForEachVisibleSetup(setups, timeAxis, std::numeric_limits<int>::min(), true,
                        [&](const TurningPointSetup& setup)
                        {
                            const int row = y(setup.reference) + (isLong ? gap : -gap);
                            painter(dc, timeAxis->IndexToX(setup.bar), row, pen.markerSize,
                                    static_cast<COLORREF>(pen.markerColor));
                        });
}

// Picks the setups and leaves each to DrawSetupLevels2. A setup whose own bar lies left of the
// view is skipped even if its lines would still reach into it.
void CStudy::DrawSetupLevels(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                             const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                             int minBar, COLORREF color, int levelLength, int stopLength, int kind) const
{
    if (dc == nullptr || timeAxis == nullptr)
        return;
    ForEachVisibleSetup(
        setups, timeAxis, minBar, false,
        [&](const TurningPointSetup& setup)
        { DrawSetupLevels2(dc, rect, valueAxis, timeAxis, setup, color, levelLength, stopLength, kind); });
}

void CStudy::DrawSetupLevels2(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const TurningPointSetup& setup,
                              COLORREF color, int levelLength, int stopLength, int kind) const
{
    if (dc == nullptr || timeAxis == nullptr)
        return;
    const Rows y{valueAxis, valueScale};
    // The levels start one bar after the setup, and their lengths are counted in bars: a length of
    // 5 at a spacing of 8 pixels gives a line of 40 pixels.
    const int x0 = timeAxis->IndexToX(setup.bar + 1);
    const int spacing = timeAxis->GetBarSpacing();
    CPen dotted(PS_DOT, 1, color);
    CPen solid(PS_SOLID, 1, color);
    CPen thick(PS_SOLID, 3, color);
    // Declared after the three pens, so that its restore deselects whichever one is in use before
    // they are destroyed.
    DcStateGuard state(dc);
    // The dots of the stop line leave the chart showing between them.
    dc->SetBkMode(TRANSPARENT);
    const auto level = [&](double value, int length)
    {
        if (value == NO_VALUE)
            return;
        const int row = y(value);
        dc->MoveTo(x0, row);
        dc->LineTo(x0 + length * spacing, row);
    };
    dc->SelectObject(&dotted);
    level(setup.stop, stopLength);
    dc->SelectObject(&solid);
    level(setup.thirdLevel, levelLength);
    level(setup.fullLevel, levelLength);
    // The solid pen is still selected, so the further levels are solid too. Kind 2 adds the entry,
    // kind 3 a sloped line, and other kinds the first and second level.
    if (kind == 2)
        level(setup.entry, stopLength);
    else if (kind == 3)
    {
        if (setup.regressionLevel != NO_VALUE)
        {
            dc->SelectObject(&thick);
            // Unlike the levels, this segment is given the setup's own bar as its start. The - 1
            // makes stopLength the number of bars covered: from bar 100 with a length of 10 it
            // runs to bar 109.
            DrawLinearSegment(dc, valueAxis, timeAxis, setup.regressionLevel, setup.slope, setup.bar,
                              setup.bar + stopLength - 1);
        }
    }
    else
    {
        level(setup.firstLevel, stopLength);
        level(setup.secondLevel, stopLength);
    }
}

void CStudy::FillSetupZones(CDC* dc, const CRect& rect, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                            int minBar, COLORREF color, int lengthC, int lengthD, int mode) const
{
    if (dc == nullptr || timeAxis == nullptr)
        return;
    ForEachVisibleSetup(
        setups, timeAxis, minBar, false,
        [&](const TurningPointSetup& setup)
        { FillSetupZone(dc, rect, valueAxis, timeAxis, setup, color, lengthC, lengthD, mode); });
}

// Fills up to two bands that begin one bar after the setup. The band between third and full level
// is tried in each mode, the one between first and second level only in modes 0 and 1. A band with
// either level at NO_VALUE is left out.
void CStudy::FillSetupZone(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                           const ITimeScaleMapping* timeAxis, const TurningPointSetup& setup, COLORREF color,
                           int lengthC, int lengthD, int mode) const
{
    if (dc == nullptr || timeAxis == nullptr)
        return;
    const Rows y{valueAxis, valueScale};
    const int x0 = timeAxis->IndexToX(setup.bar + 1);
    const int spacing = timeAxis->GetBarSpacing();
    RectPainter painter(dc, color);
    const auto zone = [&](double a, double b, int length)
    {
        if (a == NO_VALUE || b == NO_VALUE)
            return;
        const int ya = y(a);
        const int yb = y(b);
        // Taking the smaller row as the top makes the order of the two levels irrelevant. The
        // bottom row is left out: rows 120 and 150 fill 120 to 149, and two levels on the same row
        // fill nothing.
        painter.Fill(x0, std::min(ya, yb), x0 + length * spacing, std::max(ya, yb));
    };
    zone(setup.thirdLevel, setup.fullLevel, lengthC);
    if (mode == 0 || mode == 1)
        zone(setup.firstLevel, setup.secondLevel, lengthD);
}

namespace
{
using RatchetMarks = void (CStudy::*)(CDC*, const CVerticalPriceScale&, const ITimeScaleMapping*,
                                      const COperator&, int, int, int, COLORREF, int) const;

// The trailing marks of one setup's span.
void DrawSpanMarks(const CStudy& study, RatchetMarks marks, CDC* dc, const CVerticalPriceScale& valueAxis,
                   const ITimeScaleMapping* timeAxis, const TurningPointSetup& setup,
                   const COperator& seriesA, const COperator& seriesB, int kind, COLORREF color, int size)
{
    // The three entries are the span's first bar, the bar where the second series takes over and
    // the last bar. A negative first bar means that there is no span to draw.
    const std::int32_t start = setup.studyBars[0];
    const std::int32_t switchBar = setup.studyBars[1];
    const std::int32_t end = setup.studyBars[2];
    if (start < 0)
        return;
    // With start 10, switch 15 and end 20, series A is drawn for bars 10 to 14 and series B for 15
    // to 20. Each call keeps its own running extreme, so B begins afresh at bar 15 and does not
    // carry on from A.
    if (kind == 2 && switchBar != -1)
    {
        (study.*marks)(dc, valueAxis, timeAxis, seriesA, start, switchBar - 1, kCircleMarkStyle, color, size);
        (study.*marks)(dc, valueAxis, timeAxis, seriesB, switchBar, SpanEnd(end, seriesB), kSwitchMarkStyle,
                       color, size);
        return;
    }
    // Kind 2 also comes here while its span has no switch bar, and then shows series A throughout.
    // Kind 1 takes series B from the start.
    const COperator& series = kind == 1 ? seriesB : seriesA;
    (study.*marks)(dc, valueAxis, timeAxis, series, start, SpanEnd(end, series), kCircleMarkStyle, color,
                   size);
}
// The trailing marks of every visible setup's span.
void DrawVisibleSpanMarks(const CStudy& study, RatchetMarks marks, CDC* dc,
                          const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                          const std::vector<TurningPointSetup>& setups, const COperator& seriesA,
                          const COperator& seriesB, int minBar, int kind, COLORREF color, int size)
{
    if (dc == nullptr || timeAxis == nullptr)
        return;
    // Whether a span is drawn hangs on the setup's own bar: once that has scrolled out to the
    // left, the whole trail goes, even where its later bars are in view.
    ForEachVisibleSetup(setups, timeAxis, minBar, false,
                        [&](const TurningPointSetup& setup) {
                            DrawSpanMarks(study, marks, dc, valueAxis, timeAxis, setup, seriesA, seriesB,
                                          kind, color, size);
                        });
}
} // namespace

void CStudy::DrawSetupSpans(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                            const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                            const COperator& seriesA, const COperator& seriesB, int minBar, int kind,
                            COLORREF color, int size) const
{
    DrawVisibleSpanMarks(*this, &CStudy::DrawRatchetMarksMax, dc, valueAxis, timeAxis, setups, seriesA,
                         seriesB, minBar, kind, color, size);
}

void CStudy::DrawSetupSpans2(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                             const ITimeScaleMapping* timeAxis, const std::vector<TurningPointSetup>& setups,
                             const COperator& seriesA, const COperator& seriesB, int minBar, int kind,
                             COLORREF color, int size) const
{
    DrawVisibleSpanMarks(*this, &CStudy::DrawRatchetMarksMin, dc, valueAxis, timeAxis, setups, seriesA,
                         seriesB, minBar, kind, color, size);
}

void CStudy::DrawSetupSegment(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                              const ITimeScaleMapping* timeAxis, const TurningPointSetup& setup,
                              const COperator& seriesA, const COperator& seriesB, int kind, COLORREF color,
                              int size) const
{
    if (dc == nullptr || timeAxis == nullptr)
        return;
    // The setup's direction picks the variant here, whereas DrawSetupSpans and DrawSetupSpans2
    // each fix one. Neither visibility nor the finished flag is checked.
    DrawSpanMarks(*this, setup.direction == 1 ? &CStudy::DrawRatchetMarksMax : &CStudy::DrawRatchetMarksMin,
                  dc, valueAxis, timeAxis, setup, seriesA, seriesB, kind, color, size);
}

namespace
{
// Paints at each bar the highest or lowest value since the span began, not the bar's own. For a
// maximum, 5, 7, 6, 8 is marked at 5, 7, 7, 8; for a minimum, 8, 6, 7, 5 at 8, 6, 6, 5. The walk
// ignores the visible range, because the extreme at a visible bar depends on the bars before it.
void DrawRatchetMarks(CDC* dc, const Rows& y, const ITimeScaleMapping* timeAxis, const COperator& series,
                      int firstBar, int lastBar, int painterStyle, COLORREF color, int size, bool maximum)
{
    const MarkerPainter painter = GetLinePainter(painterStyle);
    if (dc == nullptr || timeAxis == nullptr || painter == nullptr)
        return;
    // Together with the lower bound of 0 in the loop this keeps the reads inside the series. If
    // the first bar then lies past the last, nothing is drawn.
    lastBar = std::min(lastBar, series.count() - 1);
    double extreme = NO_VALUE;
    for (int bar = std::max(firstBar, 0); bar <= lastBar; ++bar)
    {
        const double value = series.value(bar);
        if (value == NO_VALUE)
            continue;
        // The first value is taken as it is, since NO_VALUE must not take part in the comparison.
        // Bars without a value get no mark but leave the extreme standing for the next one.
        if (extreme == NO_VALUE || (maximum ? value > extreme : value < extreme))
            extreme = value;
        painter(dc, timeAxis->IndexToX(bar), y(extreme), size, color);
    }
}
} // namespace

void CStudy::DrawRatchetMarksMax(CDC* dc, const CVerticalPriceScale& valueAxis,
                                 const ITimeScaleMapping* timeAxis, const COperator& series, int firstBar,
                                 int lastBar, int painterStyle, COLORREF color, int size) const
{
    DrawRatchetMarks(dc, Rows{valueAxis, valueScale}, timeAxis, series, firstBar, lastBar, painterStyle,
                     color, size, true);
}

void CStudy::DrawRatchetMarksMin(CDC* dc, const CVerticalPriceScale& valueAxis,
                                 const ITimeScaleMapping* timeAxis, const COperator& series, int firstBar,
                                 int lastBar, int painterStyle, COLORREF color, int size) const
{
    DrawRatchetMarks(dc, Rows{valueAxis, valueScale}, timeAxis, series, firstBar, lastBar, painterStyle,
                     color, size, false);
}
