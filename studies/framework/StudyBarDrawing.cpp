// The price-bar drawings of CStudy: OHLC bars, coloured OHLC bars, candles
// and the area under a series. Studies call them from Draw and
// DrawBackground; they read the outputs and change no study state.

#include "chart/VerticalPriceScale.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "studies/framework/Study.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <vector>

namespace
{
// The shortest of the four series bounds the walk, so value() is not asked for a bar that one of
// them lacks. With counts 100, 100, 98 and 100 the last bar drawn is 97.
int MinCount(const COperator& a, const COperator& b, const COperator& c, const COperator& d)
{
    return std::min(std::min(a.count(), b.count()), std::min(c.count(), d.count()));
}

// Calls draw(bar, x) for the visible bars that have data, newest first.
template <typename DrawBar> void WalkVisibleBars(const ITimeScaleMapping* timeAxis, int count, DrawBar&& draw)
{
    if (timeAxis == nullptr || count <= 0)
        return;
    // The visible range can run past either end of the series, so both ends are clamped. Visible
    // bars 90 to 120 with a count of 100 give a walk from 99 down to 90; visible bars 100 to 120
    // give last 99 and first 100, and nothing is drawn.
    const int last = std::min(timeAxis->GetLastVisibleIndex(), count - 1);
    const int first = std::max(timeAxis->GetFirstVisibleIndex(), 0);
    if (last < first)
        return;
    const int spacing = timeAxis->GetBarSpacing();
    // The axis is asked for one position, that of the newest bar; each older bar lies one spacing
    // further left. With x 500 and a spacing of 6, the third bar drawn lands at 488.
    int x = timeAxis->IndexToX(last);
    for (int i = last; i >= first; --i, x -= spacing)
        draw(i, x);
}

// The four prices of one bar as rows; false when any price is missing.
struct BarRows
{
    // Prices are kept beside their rows because rising and falling are judged by price: two
    // different prices can fall on the same row.
    double open, high, low, close;
    int yOpen, yHigh, yLow, yClose;
    // The bar's rows top to bottom, whatever the axis orientation.
    int Top() const { return std::min(yHigh, yLow); }
    int Bottom() const { return std::max(yHigh, yLow); }
};

// All four prices are tested before any conversion, since NO_VALUE is a marker and must not be
// turned into a row. On false the row fields keep what the caller put there.
bool ReadBar(const CVerticalPriceScale& valueAxis, const ValueScale& scale, const COperator& open,
             const COperator& high, const COperator& low, const COperator& close, int i, BarRows& bar)
{
    bar.open = open.value(i);
    bar.high = high.value(i);
    bar.low = low.value(i);
    bar.close = close.value(i);
    if (bar.open == NO_VALUE || bar.high == NO_VALUE || bar.low == NO_VALUE || bar.close == NO_VALUE)
        return false;
    bar.yOpen = valueAxis.ValueToY(scale, bar.open);
    bar.yHigh = valueAxis.ValueToY(scale, bar.high);
    bar.yLow = valueAxis.ValueToY(scale, bar.low);
    bar.yClose = valueAxis.ValueToY(scale, bar.close);
    return true;
}

// One OHLC bar with the selected brush: the high-low rectangle w wide, the
// open tick reaching left and the close tick right. A bar shorter than the
// width gets thinner ticks (at least one row) so that they stay within it.
void PaintOHLCBar(CDC* dc, const BarRows& bar, int x, int w)
{
    const int top = bar.Top();
    const int bottom = bar.Bottom();
    // With w 3 and x 100 the stem covers columns 99 to 101, the open tick 96 to 100 and the close
    // tick 100 to 104, so both ticks overlap the stem and reach equally far out.
    dc->PatBlt(x - w / 2, top, w, bottom - top, PATCOPY);
    // For rows 50 to 52 and w 5 the tick is 2 rows high. When high and low share a row the stem
    // has no height and paints nothing, but the ticks keep one row and leave a dash.
    const int tick = std::min(w, std::max(1, bottom - top));
    // The topmost row a tick may start at without passing the stem's end. The max with top matters
    // for a flat bar, where bottom - 1 lies above top and std::clamp would get its bounds in the
    // wrong order.
    const int lowest = std::max(top, bottom - tick);
    // Each tick is centred on its price row and then pushed back inside the stem. With top 50,
    // bottom 60 and w 3, a price on row 60 would start at 59 and is moved to 57, so it fills rows
    // 57 to 59.
    const int yOpen = std::clamp(bar.yOpen - w / 2, top, lowest);
    dc->PatBlt(x - w - w / 2, yOpen, w / 2 + w + 1, tick, PATCOPY);
    const int yClose = std::clamp(bar.yClose - w / 2, top, lowest);
    dc->PatBlt(x, yClose, w + w / 2 + 1, tick, PATCOPY);
}
} // namespace

void CStudy::DrawOHLCBars(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                          const COperator& open, const COperator& high, const COperator& low,
                          const COperator& close, COLORREF colour, int barWidth) const
{
    if (dc == nullptr)
        return;
    CBrush brush(colour);
    // The previous brush goes back before the function ends, because a GDI object must not be
    // destroyed while it is still selected.
    CBrush* old = dc->SelectObject(&brush);
    WalkVisibleBars(timeAxis, MinCount(open, high, low, close),
                    [&](int i, int x)
                    {
                        BarRows bar{};
                        if (ReadBar(valueAxis, valueScale, open, high, low, close, i, bar))
                            PaintOHLCBar(dc, bar, x, barWidth);
                    });
    dc->SelectObject(old);
}

void CStudy::DrawColorOHLCBars(CDC* dc, const CVerticalPriceScale& valueAxis,
                               const ITimeScaleMapping* timeAxis, const COperator& open,
                               const COperator& high, const COperator& low, const COperator& close,
                               COLORREF up, COLORREF down, int barWidth) const
{
    if (dc == nullptr)
        return;
    CBrush upBrush(up);
    CBrush downBrush(down);
    // This selection serves to obtain the previous brush; each bar then picks its own brush before
    // it is painted.
    CBrush* old = dc->SelectObject(&upBrush);
    WalkVisibleBars(timeAxis, MinCount(open, high, low, close),
                    [&](int i, int x)
                    {
                        BarRows bar{};
                        if (!ReadBar(valueAxis, valueScale, open, high, low, close, i, bar))
                            return;
                        // A bar that closes exactly at its open takes the down colour here, while
                        // DrawCandles gives such a bar the outline pen.
                        dc->SelectObject(bar.close > bar.open ? &upBrush : &downBrush);
                        PaintOHLCBar(dc, bar, x, barWidth);
                    });
    dc->SelectObject(old);
}

void CStudy::DrawCandles(CDC* dc, const CVerticalPriceScale& valueAxis, const ITimeScaleMapping* timeAxis,
                         const COperator& open, const COperator& high, const COperator& low,
                         const COperator& close, COLORREF up, COLORREF down, int barWidth, bool outlined,
                         COLORREF outline) const
{
    if (dc == nullptr)
        return;
    // The body's reach on either side of x, so a body is 2 * e + 1 columns wide and at least 5.
    // With x 100 and e 2 the rectangle runs from 98 to 103, and its right edge is left out.
    const int e = std::max(barWidth, 2);
    CPen outlinePen(PS_SOLID, 1, outline);
    CPen upPen(PS_SOLID, 1, up);
    CPen downPen(PS_SOLID, 1, down);
    CBrush upBrush(up);
    CBrush downBrush(down);
    CPen* oldPen = dc->SelectObject(&outlinePen);
    CBrush* oldBrush = dc->SelectObject(&upBrush);
    WalkVisibleBars(timeAxis, MinCount(open, high, low, close),
                    [&](int i, int x)
                    {
                        BarRows bar{};
                        if (!ReadBar(valueAxis, valueScale, open, high, low, close, i, bar))
                            return;
                        const int bodyTop = std::min(bar.yOpen, bar.yClose);
                        // Rectangle leaves out its bottom edge, hence the one row more. An open on
                        // row 40 and a close on row 44 give 40 to 45, which paints rows 40 to 44.
                        const int bodyBottom = std::max(bar.yOpen, bar.yClose) + 1;
                        const bool rising = bar.close > bar.open;
                        const bool falling = bar.close < bar.open;
                        // With an outline the wick comes first, so the filled body covers its
                        // middle part. Without one it is drawn last, in the body's own colour,
                        // where covering makes no difference.
                        if (outlined)
                        {
                            dc->SelectObject(&outlinePen);
                            dc->MoveTo(x, bar.Top());
                            // LineTo does not paint its end point; the extra row makes the wick
                            // include the low.
                            dc->LineTo(x, bar.Bottom() + 1);
                        }
                        if (rising || falling)
                        {
                            if (!outlined)
                                dc->SelectObject(rising ? &upPen : &downPen);
                            dc->SelectObject(rising ? &upBrush : &downBrush);
                            if (bodyBottom - bodyTop >= 2)
                                dc->Rectangle(x - e, bodyTop, x + e + 1, bodyBottom);
                            else
                            {
                                // Open and close share a row: a rectangle that
                                // thin has no inside, so the body is its one line.
                                dc->MoveTo(x - e, bodyTop);
                                dc->LineTo(x + e + 1, bodyTop);
                            }
                        }
                        else
                        {
                            // Open equals close: the bar is a cross bar in the outline pen, even
                            // when outlined is false. The pen stays selected, so the wick below
                            // takes the same colour.
                            dc->SelectObject(&outlinePen);
                            dc->MoveTo(x - e, bar.yOpen);
                            dc->LineTo(x + e + 1, bar.yOpen);
                        }
                        if (!outlined)
                        {
                            // The wick in the pen of the body just drawn.
                            dc->MoveTo(x, bar.Top());
                            dc->LineTo(x, bar.Bottom() + 1);
                        }
                    });
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

// Builds a closed outline from the series down to the plot's bottom, makes it the clip region and
// paints one gradient rectangle through it. The points run from right to left, so front() is the
// newest bar and back() the oldest.
void CStudy::DrawAreaFill(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const ITimeScaleMapping* timeAxis, const COperator& series, COLORREF topColour,
                          COLORREF bottomColour) const
{
    if (dc == nullptr || timeAxis == nullptr)
        return;
    const int count = series.count();
    const int last = std::min(timeAxis->GetLastVisibleIndex(), count - 1);
    // One bar left of the view, so the area reaches the plot's left edge.
    const int first = std::max(timeAxis->GetFirstVisibleIndex() - 1, 0);
    if (last < first)
        return;
    std::vector<CPoint> points;
    points.reserve(static_cast<size_t>(last - first + 1));
    const int spacing = timeAxis->GetBarSpacing();
    int x = timeAxis->IndexToX(last);
    // Rows grow downwards, so the smallest y is the highest point. Starting at the plot's bottom
    // leaves the rectangle without height when no value lies above that edge.
    int highest = plot.bottom;
    for (int i = last; i >= first; --i, x -= spacing)
    {
        const double v = series.value(i);
        // A bar without a value adds no point, yet x still steps on in the loop header. The
        // outline therefore crosses a gap in a straight line between the neighbouring values.
        if (v == NO_VALUE)
            continue;
        const int y = valueAxis.ValueToY(valueScale, v);
        points.emplace_back(x, y);
        highest = std::min(highest, y);
    }
    if (points.empty())
        return;

    // The clip set below would otherwise stay on the device context and cut off whatever is drawn
    // next; RestoreDC puts the earlier clip back.
    const int saved = dc->SaveDC();
    dc->BeginPath();
    dc->MoveTo(points.front().x, plot.bottom);
    for (const CPoint& p : points)
        dc->LineTo(p.x, p.y);
    dc->LineTo(points.back().x, plot.bottom);
    dc->CloseFigure();
    dc->EndPath();
    // Within whatever clip the pane already set.
    dc->SelectClipPath(RGN_AND);
    // The gradient begins at the highest value in view, not at the plot's top, so the top colour
    // falls on that peak. The right edge is exclusive, hence the extra column.
    const CRect fill(points.back().x, highest, points.front().x + 1, plot.bottom);
    FillGradientRect(dc, fill, topColour, bottomColour, false);
    dc->RestoreDC(saved);
}
