/*
 * Runs a horizontal price axis: it converts between values and pixel columns, chooses the tick
 * spacing, paints labels and badges, and turns dragging and zooming into new ranges. The
 * conversions share the width, the margin and the log flag, so the width has to be set through
 * SetClientWidth before ticks can be computed. Pan, zoom and drag all end in ApplyRange, which
 * gives every scale the range of the first one, recomputes the ticks and notifies the chart.
 */
#include "views/riskgraph/panes/HorzPricePane.h"

#include "chart/ChartInfo.h"
#include "core/util/DisplayFormat.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Factors between the rungs of the tick ladder after the first two.
constexpr double kRepeatingFactors[3] = {2.5, 2.0, 2.0};

std::string LabelText(double value, int code)
{
    std::string text;
    FormatPrice(text, value, code);
    return text;
}
} // namespace

// Finds the smallest ladder step whose labels fit side by side. With a base of 0.01, span 40,
// width 800 and labels 80 wide, 10 labels fit, so a step must be at least 4; the ladder runs 0.01,
// 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5 and stops at 5.
double HorzTickStep(double span, int width, int labelWidth, int formatCode)
{
    const double base = TickSizeFromFormat(formatCode);
    const int labels = labelWidth > 0 ? width / labelWidth : 0;
    const double minimum = span / std::max(labels, 1);
    double step = base;
    double factor = 2.0;
    if (minimum > base)
    {
        // b, 5b, 10b, then x2.5, x2, x2 over and over.
        int rung = 0;
        // The finite check ends the climb when the span is infinite and no step could reach the
        // minimum.
        while (step < minimum && std::isfinite(step))
        {
            factor = rung == 0 ? 5.0 : rung == 1 ? 2.0 : kRepeatingFactors[(rung - 2) % 3];
            step *= factor;
            ++rung;
        }
    }
    // Goes back one rung when the step is wider than the whole axis. If only one label fits a span
    // of 40, the ladder stops at 50 and this returns 25.
    if (step > span)
        step /= factor;
    return step;
}

CHorzPricePane::CHorzPricePane(CChartInfo* chart) : m_chartInfo(chart) {}

void CHorzPricePane::AddScale(ValueScale* scale)
{
    // The pane keeps the pointer itself, so the scale has to outlive its use here. The first scale
    // added is the one that panning, zooming and dragging work on.
    if (scale && std::find(m_valueScales.begin(), m_valueScales.end(), scale) == m_valueScales.end())
        m_valueScales.push_back(scale);
}

// Distances are measured from the maximum, and an inverted scale mirrors them so that higher
// values lie further right. With max 110, span 20 and width 200, the value 105 gives 50, or 149
// when inverted, before the margin and 2 pixels are added.
double CHorzPricePane::ValueToXExact(const ValueScale& scale, double value) const
{
    double f = 0.0;
    if (m_logScale)
    {
        // The logarithm of 0 would be minus infinity, so the smallest normal double stands in for
        // it.
        const double logValue = std::log10(value == 0.0 ? DBL_MIN : value);
        f = scale.logSpan != 0.0 ? (scale.logMax - logValue) * m_width / scale.logSpan : 0.0;
    }
    else
    {
        f = scale.span != 0.0 ? (scale.max - value) * m_width / scale.span : 0.0;
    }
    return (scale.inverted != 0 ? m_width - f - 1 : f) + m_margin + 2;
}

int CHorzPricePane::ValueToX(const ValueScale& scale, double value) const
{
    double f = 0.0;
    if (m_logScale)
    {
        const double logValue = std::log10(value == 0.0 ? DBL_MIN : value);
        f = scale.logSpan != 0.0 ? (scale.logMax - logValue) * m_width / scale.logSpan : 0.0;
    }
    else
    {
        f = scale.span != 0.0 ? (scale.max - value) * m_width / scale.span : 0.0;
    }
    // Values far off the axis still map to a pixel a painter can use.
    f = std::clamp(std::round(f), -1e8, 1e8);
    // NaN passes through the clamp, and converting it to int would be undefined.
    if (std::isnan(f))
        f = 0.0;
    const int column = static_cast<int>(f);
    return (scale.inverted != 0 ? m_width - column - 1 : column) + m_margin + 2;
}

double CHorzPricePane::XToValue(const ValueScale& scale, int x) const
{
    double position = x;
    // Undoes the mirroring of ValueToX: with width 200 and margin 0, column 151 becomes position
    // 52, which is 50 pixels from the maximum.
    if (scale.inverted != 0)
        position = m_width + 2.0 * m_margin - x + 3;
    const double t = m_width > 0 ? (position - m_margin - 2) / m_width : 0.0;
    if (m_logScale)
        return std::pow(10.0, scale.logMax - t * scale.logSpan);
    return scale.max - scale.span * t;
}

void CHorzPricePane::RecomputeTicks()
{
    if (m_width < 1)
        return;
    // Measured on a memory DC, so that a pane without a window gets the same ticks.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (m_chartInfo && m_chartInfo->normalFont.GetSafeHandle())
        dc.SelectObject(&m_chartInfo->normalFont);
    // At least 1, so that a failed measurement cannot make the label width 0.
    const int zeroWidth = std::max(static_cast<int>(dc.GetTextExtent("0").cx), 1);
    for (auto it = m_valueScales.rbegin(); it != m_valueScales.rend(); ++it)
    {
        ValueScale& scale = **it;
        const int labelWidth =
            zeroWidth * (FormatFieldWidth(scale.max, scale.min, scale.formatCode) + labelPaddingChars);
        scale.tickStep = HorzTickStep(scale.span, m_width, labelWidth, scale.formatCode);
        // The highest multiple of the step within a positive maximum: 107.3 with step 2.5 gives
        // 105. Ticks thus stay on round values while the range moves.
        scale.topTick =
            scale.tickStep > 0 ? std::trunc(scale.max / scale.tickStep) * scale.tickStep : scale.max;
        scale.dirty = false;
    }
}

bool CHorzPricePane::UpdateDirtyTicks()
{
    const bool any = std::any_of(m_valueScales.begin(), m_valueScales.end(),
                                 [](const ValueScale* scale) { return scale->dirty; });
    // Without a width the dirty flags stay set, so the work is done on a later call.
    if (!any || m_width < 1)
        return false;
    RecomputeTicks();
    if (GetSafeHwnd())
        Invalidate(FALSE);
    return true;
}

namespace
{
// Tick values from the highest tick down to the minimum, bounded for damaged ranges.
template <typename F> void ForEachTick(const ValueScale& scale, F&& f)
{
    // Written as a negation so that a NaN step is refused as well; a step of 0 would never move
    // the tick.
    if (!(scale.tickStep > 0) || !std::isfinite(scale.topTick))
        return;
    int count = 0;
    for (double tick = scale.topTick; tick >= scale.min && count < 10000; tick -= scale.tickStep, ++count)
        f(tick);
}
} // namespace

void CHorzPricePane::DrawGridLines(CDC* dc, COLORREF color, const ValueScale& scale, const CRect& rect) const
{
    // A colour with all bits set means that no grid is drawn.
    if (color == static_cast<COLORREF>(-1))
        return;
    CPen pen(PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    ForEachTick(scale,
                [&](double tick)
                {
                    const int x = rect.left + ValueToX(scale, tick);
                    dc->MoveTo(x, rect.top);
                    dc->LineTo(x, rect.bottom);
                });
    // The pen must be out of the DC before it is destroyed at the end of this function.
    dc->SelectObject(old);
}

void CHorzPricePane::DrawCrosshairLine(CDC* dc, COLORREF color, const ValueScale& scale,
                                       const CRect& rect) const
{
    const ValueScaleBadge* badge = scale.GetBadge(0);
    // DBL_MIN marks a badge without a value; ClearCrosshair stores it to hide the line.
    if (!badge || badge->value == DBL_MIN)
        return;
    CPen pen(PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    const int x = ValueToX(scale, badge->value);
    dc->MoveTo(x, rect.top);
    dc->LineTo(x, rect.bottom);
    dc->SelectObject(old);
}

void CHorzPricePane::ApplyRange(double newMax, double newMin)
{
    // Needs at least one scale; the callers check for that.
    ValueScale* first = m_valueScales.front();
    first->SetRange(newMax, newMin);
    // The others copy what the first scale holds after SetRange, not the arguments, so all scales
    // end up with the same limits.
    for (size_t i = 1; i < m_valueScales.size(); ++i)
        m_valueScales[i]->SetRange(first->max, first->min);
    RecomputeTicks();
    if (m_chartInfo)
        m_chartInfo->EmitScaleChanged(nullptr);
}

// On a linear axis the value that was at x1 ends up at x2. If x1 reads 100 and x2 reads 98, both
// limits rise by 2 and the span stays the same.
void CHorzPricePane::PanBetween(int x1, int x2)
{
    if (m_valueScales.empty())
        return;
    const ValueScale& first = *m_valueScales.front();
    const double d = XToValue(first, x1) - XToValue(first, x2);
    if (d == 0.0 || !std::isfinite(d))
        return;
    ApplyRange(first.max + d, first.min + d);
}

bool CHorzPricePane::ZoomAboutCentre(double factor)
{
    if (m_valueScales.empty() || !(factor > 0))
        return false;
    const ValueScale& first = *m_valueScales.front();
    const double h = (first.max - first.min) / 2;
    if (h == 0.0)
        return false;
    const double c = (first.max + first.min) / 2;
    // A factor of 2 turns 90 to 110 into 95 to 105, and 0.5 turns it into 80 to 120.
    const double low = c - h / factor;
    const double high = c + h / factor;
    // A range that would become too narrow is refused whole, leaving the scales as they were.
    if (low + kMinimumRange >= high)
        return false;
    ApplyRange(high, low);
    return true;
}

// Each scale converts the column with its own range and keeps the result in badge 0, where
// DrawCrosshairLine and DrawPane find it. UpdateWindow repaints at once, so the badge keeps up
// with the pointer.
void CHorzPricePane::ShowCrosshairAt(int x)
{
    if (!m_chartInfo || !m_chartInfo->crossHairs)
        return;
    const ChartColorTable& colours = m_chartInfo->GetColors();
    for (auto it = m_valueScales.rbegin(); it != m_valueScales.rend(); ++it)
        (*it)->SetBadge(0, XToValue(**it, x), (*it)->formatCode, colours.scaleBackground, colours.crosshairs);
    if (GetSafeHwnd())
    {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

bool CHorzPricePane::ClearCrosshair()
{
    if (!m_chartInfo || !m_chartInfo->crossHairs)
        return false;
    for (ValueScale* scale : m_valueScales)
        scale->SetBadge(0, DBL_MIN, scale->formatCode, 0, 0);
    if (GetSafeHwnd())
    {
        Invalidate(FALSE);
        UpdateWindow();
    }
    return true;
}

void CHorzPricePane::FillBackground(CDC* dc, const CRect& rect)
{
    dc->FillSolidRect(&rect, m_chartInfo ? m_chartInfo->GetColors().scaleBackground : RGB(255, 255, 255));
}

void CHorzPricePane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const ChartColorTable* colours = m_chartInfo ? &m_chartInfo->GetColors() : nullptr;
    CFont* oldFont = m_chartInfo ? dc->SelectObject(&m_chartInfo->normalFont) : nullptr;
    if (colours)
    {
        dc->SetTextColor(colours->text);
        dc->SetBkColor(colours->scaleBackground);
    }
    FillBackground(dc, client);

    dc->SetTextAlign(TA_CENTER | TA_TOP);
    // Badges first in the layout, as they are drawn over the labels: a label that a badge
    // would cover in part is left out, and so is one that would run into the label before
    // it; every text is kept whole inside the pane.
    struct Placed
    {
        std::string text;
        int centre;
        int left;
        int right;
        const ValueScaleBadge* badge;
    };
    const auto place =
        [&](std::string text, double value, const ValueScale& scale, const ValueScaleBadge* badge)
    {
        const int width = dc->GetTextExtent(text).cx;
        const int half = (width + 1) / 2;
        // In a pane 300 wide, a text 41 wide has its centre held between 21 and 279. The inner max
        // keeps the upper limit from falling below the lower one when the text is wider than the
        // pane, which std::clamp does not allow.
        const int centre = std::clamp(ValueToX(scale, value), half, std::max(half, client.Width() - half));
        return Placed{std::move(text), centre, centre - half, centre - half + width, badge};
    };
    std::vector<Placed> badges;
    const bool crosshairs = m_chartInfo && m_chartInfo->crossHairs;
    for (auto it = m_valueScales.rbegin(); it != m_valueScales.rend(); ++it)
    {
        const ValueScale& scale = **it;
        // Badge 0 belongs to the crosshair and is skipped while crosshairs are off.
        const int lowest = crosshairs ? 0 : 1;
        for (int b = scale.GetBadgeCount() - 1; b >= lowest; --b)
        {
            const ValueScaleBadge* badge = scale.GetBadge(b);
            if (!badge || badge->value == DBL_MIN || !std::isfinite(badge->value))
                continue;
            // A value off the axis has no place on it (a badge left at 0 far left of the prices).
            const int x = ValueToX(scale, badge->value);
            if (x < 0 || x >= client.Width())
                continue;
            badges.push_back(
                place(" " + LabelText(badge->value, badge->formatCode) + " ", badge->value, scale, badge));
        }
    }
    // The comparisons are strict, so texts that merely touch do not count as overlapping.
    const auto overlaps = [](const Placed& a, const Placed& b)
    { return a.left < b.right && b.left < a.right; };
    const int gap = std::max(2, m_chartInfo ? m_chartInfo->spaceWidth : 2);
    dc->SetBkMode(TRANSPARENT);
    for (size_t i = 0; i < m_valueScales.size(); ++i)
    {
        if (i > 0 && m_firstScaleLabelsOnly)
            break;
        const ValueScale& scale = *m_valueScales[i];
        std::vector<Placed> labels;
        ForEachTick(scale,
                    [&](double tick)
                    {
                        Placed label = place(LabelText(tick, scale.formatCode), tick, scale, nullptr);
                        if (std::any_of(badges.begin(), badges.end(),
                                        [&](const Placed& badge) { return overlaps(label, badge); }))
                            return;
                        // Only the new label is widened by the gap, and the unwidened one is
                        // stored, so the gap between two neighbours is counted once.
                        Placed spaced = label;
                        spaced.left -= gap;
                        spaced.right += gap;
                        if (std::any_of(labels.begin(), labels.end(),
                                        [&](const Placed& other) { return overlaps(spaced, other); }))
                            return;
                        dc->TextOut(label.centre, labelRow, label.text);
                        labels.push_back(std::move(label));
                    });
    }

    // Opaque mode fills each badge's background. The list runs from the last scale to the first
    // and from high badge numbers to low, so the first scale's lowest badge is painted last and
    // lies on top.
    dc->SetBkMode(OPAQUE);
    for (const Placed& placed : badges)
    {
        dc->SetTextColor(placed.badge->textColor);
        dc->SetBkColor(placed.badge->fillColor);
        dc->TextOut(placed.centre, labelRow, placed.text);
    }

    CPen border(PS_SOLID, 1, colours ? colours->grid : RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&border);
    dc->MoveTo(client.left, client.top);
    dc->LineTo(client.right, client.top);
    dc->SelectObject(oldPen);
    if (oldFont)
        dc->SelectObject(oldFont);
}

void CHorzPricePane::SetClientWidth(int width)
{
    // The 4 pixels are 2 on each side, matching the 2 that ValueToX adds: a client width of 504
    // with margin 10 leaves 480. The ticks depend on this width and are recomputed at once.
    m_width = width - 2 * m_margin - 4;
    RecomputeTicks();
}

void CHorzPricePane::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    SetClientWidth(client.Width());
}

void CHorzPricePane::OnLButtonDown(UINT, CPoint point)
{
    if (!m_dragEnabled)
        return;
    // The drag position follows the pointer with each applied step, while the press position stays
    // put for the dead zone test.
    m_dragX = point.x;
    m_pressX = point.x;
    SetCapture();
}

void CHorzPricePane::OnLButtonUp(UINT, CPoint)
{
    if (m_dragEnabled && GetCapture() == this)
        ReleaseCapture();
}

void CHorzPricePane::OnMouseMove(UINT, CPoint point)
{
    // Holding the mouse capture is what marks a drag in progress; no separate flag is kept.
    if (!m_dragEnabled || GetCapture() != this || m_valueScales.empty())
        return;
    ValueScale& first = *m_valueScales.front();
    // A small movement must not end automatic scaling. Once the pointer leaves the dead zone the
    // flag is cleared, and later moves skip this test.
    if (first.autoScale)
    {
        if (std::abs(m_pressX - point.x) <= kDragDeadZone)
            return;
        first.autoScale = false;
    }
    const double d = XToValue(first, m_dragX) - XToValue(first, point.x);
    if (d == 0.0 || !std::isfinite(d))
        return;
    // Dragging stretches or squeezes the range around its middle instead of shifting it: with 90
    // to 110, a d of 2 gives 88 to 112 and -2 gives 92 to 108.
    const double low = first.min - d;
    const double high = first.max + d;
    if (low + kMinimumRange >= high)
        return;
    ApplyRange(high, low);
    // Moves only after a range was applied, so the distance of refused moves still counts towards
    // the next one.
    m_dragX = point.x;
}

BOOL CHorzPricePane::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_dragEnabled && hitTest == HTCLIENT)
    {
        ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        // TRUE tells Windows that the cursor is set, which keeps the default handling from
        // replacing it.
        return TRUE;
    }
    return CBufferedWnd::OnSetCursor(wnd, hitTest, message);
}
