// The gamma squeeze study's painting and mouse handling: the per-strike
// histogram at the right edge of the price pane, strike lines, zones, the
// day marker, labels, glyph buttons, tooltips, day selection and "Copy Strikes".

#include "chart/ChartInfo.h"
#include "chart/ChartPane.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/menus/Menu.h"
#include "platform/paint/Dc.h"
#include "platform/system/Clipboard.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/GammaSqz.h"
#include "studies/optionsvolume/GammaSqzSelection.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace gammasqzdisplay
{
using namespace gammasqz;
using Guard = std::lock_guard<lockorder::OrderedLock>;

// DrawLabels indexes this by source, so the order has to follow the kSource constants and the
// length has to match kSourceCount.
const char* const kSourceNames[] = {"Open",         "Current",      "CV",           "Last",    "Dual",
                                    "PriceOI Last", "PriceOI Open", "PriceOI Dual", "PriceVol"};
// Indexed by mode in DrawLabels, which clamps it to 0 or 1.
const char* const kModeNames[] = {"Raw", "Net"};

std::string F(double value)
{
    std::string text;
    FormatPrice(text, value, 4000);
    return text;
}

// An absent greek prints as zero, so the marker for a missing value does not reach the tooltip
// text.
std::string Decimals4(double value)
{
    return NumberToText(Present(value) ? value : 0.0, 4);
}

// Takes one slot of r from each row, in row order. The net slot goes through here to build a
// LargestN selector.
std::vector<double> RowValues(const std::vector<GammaSqzRow>& rows, int index)
{
    std::vector<double> values;
    values.reserve(rows.size());
    for (const GammaSqzRow& row : rows)
        values.push_back(row.r[static_cast<size_t>(index)]);
    return values;
}

// Puts as negative values, so one largest-N selector holds both sides of Raw mode.
std::vector<double> RawValues(const std::vector<GammaSqzRow>& rows, int callIndex, int putIndex)
{
    std::vector<double> values;
    values.reserve(2 * rows.size());
    for (const GammaSqzRow& row : rows)
    {
        values.push_back(row.r[static_cast<size_t>(callIndex)]);
        values.push_back(-row.r[static_cast<size_t>(putIndex)]);
    }
    return values;
}
} // namespace gammasqzdisplay

using namespace gammasqzdisplay;

// Maps a source to the row slots and colors that the painting, hit and copy code share. The call
// index k does double duty: it is the slot of the call value in a row and the index into
// figures.rawMax, netMax and netSum. The put and net slots are the same k shifted by kPutBase and
// kNetBase.
GammaSqzSourceView CGammaSqz::ViewOfSource(int sourceIndex) const
{
    GammaSqzSourceView view;
    const auto set = [&](int k, COLORREF calls, COLORREF puts)
    {
        view.callIndex = k;
        view.putIndex = kPutBase + k;
        view.netIndex = kNetBase + k;
        view.callsColor = calls;
        view.putsColor = puts;
    };
    // Only the two dual sources fill this second set. Other methods read secondCallIndex >= 0 as
    // the sign of a dual source, so it must stay negative in the default view.
    const auto second = [&](int k, COLORREF calls, COLORREF puts)
    {
        view.secondCallIndex = k;
        view.secondPutIndex = kPutBase + k;
        view.secondNetIndex = kNetBase + k;
        view.secondCallsColor = calls;
        view.secondPutsColor = puts;
    };
    switch (sourceIndex)
    {
    case kSourceCurrent:
        set(kBlendedGamma, callsCurrentColor, putsCurrentColor);
        break;
    case kSourceCV:
        set(kVolumeGamma, callsCVColor, putsCVColor);
        break;
    case kSourceLast:
        set(kOIGamma, callsLastColor, putsLastColor);
        break;
    case kSourceDual:
        set(kOIGamma, callsLastColor, putsLastColor);
        second(kOpenOIGamma, callsOpenColor, putsOpenColor);
        break;
    case kSourcePriceOILast:
        set(kPriceOIGamma, callsLastColor, putsLastColor);
        break;
    case kSourcePriceOIOpen:
        set(kOpenPriceOIGamma, callsOpenColor, putsOpenColor);
        break;
    case kSourcePriceOIDual:
        set(kPriceOIGamma, callsLastColor, putsLastColor);
        second(kOpenPriceOIGamma, callsOpenColor, putsOpenColor);
        break;
    case kSourcePriceVol:
        set(kPriceVolumeGamma, callsCVColor, putsCVColor);
        break;
    // An unknown source number is treated like Open, so callers get a usable first set whatever
    // the setting holds.
    default:
        set(kOpenOIGamma, callsOpenColor, putsOpenColor);
        break;
    }
    return view;
}

// Gives the scale for net values. A dual source takes the larger maximum of its two sets, so both
// bands are drawn to one scale: with maxima 80 and 200, the set that peaks at 80 fills at most 40
// percent of the bar length. Without a selected group the result is 0, which DrawBars turns into
// zero widths.
double CGammaSqz::NetMaximum(const GammaSqzSourceView& view) const
{
    const GammaSqzGroup* group = GetSelectedGroup();
    if (group == nullptr)
        return 0.0;
    double maximum = group->figures.netMax[static_cast<size_t>(view.callIndex)];
    if (view.secondCallIndex >= 0)
        maximum = std::max(maximum, group->figures.netMax[static_cast<size_t>(view.secondCallIndex)]);
    return maximum;
}

// Same rule as NetMaximum, but over the separate call and put sums, since Raw mode draws both
// sides of a strike and they need a common scale.
double CGammaSqz::RawMaximum(const GammaSqzSourceView& view) const
{
    const GammaSqzGroup* group = GetSelectedGroup();
    if (group == nullptr)
        return 0.0;
    double maximum = group->figures.rawMax[static_cast<size_t>(view.callIndex)];
    if (view.secondCallIndex >= 0)
        maximum = std::max(maximum, group->figures.rawMax[static_cast<size_t>(view.secondCallIndex)]);
    return maximum;
}

// Day -1 stands for the current day throughout this code; other values are historic days.
COLORREF CGammaSqz::DayColor() const
{
    return m_selectedDay == -1 ? backgroundCurrentColor : backgroundHistoricColor;
}

// Derives the geometry shared by painting, clicks and tooltips, so what is hit matches what was
// drawn. The histogram is two bar lengths wide with the axis in its middle. With pane.right 1000,
// spacing 6 and widthFactor 10, a bar is at most 60 pixels long, axisX is 940 and the left edge is
// 880.
GammaSqzLayout CGammaSqz::ComputeLayout(const GammaSqzGroup& group, const CRect& pane,
                                        const CVerticalPriceScale& valueAxis) const
{
    GammaSqzLayout layout;
    // The layout keeps a plain pointer to the group and does not own it, so it must not outlive
    // the group.
    layout.group = &group;
    const int spacing = chart != nullptr ? chart->barSpacing : 6;
    layout.barLength = static_cast<double>(spacing * widthFactor);
    const int length = static_cast<int>(layout.barLength);
    layout.axisX = pane.right - length;
    layout.half = group.strikeStep * 0.5;
    layout.quarter = group.strikeStep * 0.25;
    if (!group.rows.empty())
    {
        layout.histogram.left = layout.axisX - length;
        layout.histogram.right = pane.right;
        // Rows ascend by strike, so the last row sets the top edge and the first row the bottom.
        // The extra half step gives the outer strikes a full cell: strikes 90 to 110 with a step
        // of 5 cover 87.5 to 112.5.
        layout.histogram.top = valueAxis.ValueToY(valueScale, group.rows.back().strike + layout.half);
        layout.histogram.bottom = valueAxis.ValueToY(valueScale, group.rows.front().strike - layout.half);
    }
    const int h = chart != nullptr ? chart->textHeight : 12;
    // The glyph buttons sit in the two upper corners of the histogram, one text height square, and
    // start at y 1 of the pane whatever the price scale shows.
    layout.rightGlyph = CRect(layout.histogram.right - h - 1, 1, layout.histogram.right - 1, h + 1);
    layout.leftGlyph = CRect(layout.histogram.left + 1, 1, layout.histogram.left + h + 1, h + 1);
    return layout;
}

// Builds the layout for mouse handlers that have only a pane. It returns false and leaves the
// layout untouched when there is no pane, no selected group or no rows, so callers must test the
// result before reading layout.group.
bool CGammaSqz::PaneLayout(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                           GammaSqzLayout& layout) const
{
    const GammaSqzGroup* group = GetSelectedGroup();
    if (pane == nullptr || group == nullptr || group->rows.empty())
        return false;
    CRect plot;
    pane->GetPlotRect(plot);
    layout = ComputeLayout(*group, plot, valueAxis);
    return true;
}

// ---- Painting --------------------------------------------------------------------

void CGammaSqz::DrawBars(CDC* dc, const GammaSqzLayout& layout, const CVerticalPriceScale& valueAxis)
{
    const GammaSqzGroup& group = *layout.group;
    const GammaSqzSourceView view = ViewOfSource(source);
    const bool net = mode == kModeNet;
    const bool dual = view.secondCallIndex >= 0;
    const double maximum = net ? NetMaximum(view) : RawMaximum(view);
    const double length = layout.barLength;
    // Chooses which values get a bar. With thresholdStrikes off the share is 0; otherwise it is a
    // percentage of the maximum, so 25 becomes 0.25, or the largest positiveCount and
    // negativeCount values. A dual source gets one selector per set, so LargestN counts each set
    // separately.
    const auto selector = [&](int callIndex, int putIndex, int netIndex)
    {
        if (!thresholdStrikes)
            return StrikeSelector::Threshold(maximum, 0.0);
        if (!useAltThreshold)
            return StrikeSelector::Threshold(maximum, thresholdPercent / 100.0);
        return net ? StrikeSelector::LargestN(RowValues(group.rows, netIndex), positiveCount, negativeCount)
                   : StrikeSelector::LargestN(RawValues(group.rows, callIndex, putIndex), positiveCount,
                                              negativeCount);
    };
    const StrikeSelector first = selector(view.callIndex, view.putIndex, view.netIndex);
    const StrikeSelector second =
        dual ? selector(view.secondCallIndex, view.secondPutIndex, view.secondNetIndex) : first;
    // Scales a value to pixels by its size alone: with a maximum of 200 and a length of 80, -50
    // gives 20. The test on maximum avoids a division by zero when all values are zero.
    const auto width = [&](double v)
    { return maximum > 0.0 ? static_cast<int>(std::fabs(v) / maximum * length) : 0; };
    // One band: the net value by its sign, or the call left and the put right.
    const auto band = [&](const GammaSqzRow& row, int top, int height, const StrikeSelector& keep,
                          int callIndex, int putIndex, int netIndex, COLORREF calls, COLORREF puts)
    {
        if (net)
        {
            const double v = row.r[static_cast<size_t>(netIndex)];
            if (!keep.Keeps(v))
                return;
            // Bars start beside the axis pixel, not on it: a call bar ends at axisX - 1 and a put
            // bar begins at axisX + 1. A zero net takes the put branch with a width of 0.
            if (v > 0)
                dc->FillSolidRect(layout.axisX - width(v), top, width(v), height, calls);
            else
                dc->FillSolidRect(layout.axisX + 1, top, width(v), height, puts);
            return;
        }
        const double call = row.r[static_cast<size_t>(callIndex)];
        const double put = row.r[static_cast<size_t>(putIndex)];
        if (keep.Keeps(call))
            dc->FillSolidRect(layout.axisX - width(call), top, width(call), height, calls);
        // The put is negated because RawValues gave it to the selector as a negative value.
        // Passing it unsigned would compare it with the call side.
        if (keep.Keeps(-put))
            dc->FillSolidRect(layout.axisX + 1, top, width(put), height, puts);
    };
    for (const GammaSqzRow& row : group.rows)
    {
        const double s = row.strike;
        // A single set fills half of the strike step and leaves a gap between cells, while a dual
        // source uses the whole step to fit two bands. With a step of 5, strike 100 spans 98.75 to
        // 101.25, or 97.5 to 102.5 for dual.
        const double reach = dual ? layout.half : layout.quarter;
        const int top = valueAxis.ValueToY(valueScale, s + reach);
        const int bottom = valueAxis.ValueToY(valueScale, s - reach);
        // The axis piece is at least one pixel high, so it remains visible when the price scale
        // squeezes a cell to nothing.
        dc->FillSolidRect(layout.axisX, top, 1, std::max(bottom - top, 1), backgroundCurrentColor);
        if (!dual)
        {
            band(row, top, bottom - top, first, view.callIndex, view.putIndex, view.netIndex, view.callsColor,
                 view.putsColor);
            continue;
        }
        const int middle = valueAxis.ValueToY(valueScale, s);
        band(row, top, middle - top, first, view.callIndex, view.putIndex, view.netIndex, view.callsColor,
             view.putsColor);
        // The lower band reuses the height of the upper one, so both sets look equally thick even
        // when rounding makes the two half cells differ by a pixel.
        band(row, middle, middle - top, second, view.secondCallIndex, view.secondPutIndex,
             view.secondNetIndex, view.secondCallsColor, view.secondPutsColor);
    }
}

// Draws a horizontal line across the price bars for each kept strike, in Net mode only. A dual
// source draws just its first set, though the thickness is scaled by the maximum of both sets.
void CGammaSqz::DrawStrikeLines(CDC* dc, const GammaSqzLayout& layout, const CVerticalPriceScale& valueAxis,
                                const CTimeScalePane* timeAxis)
{
    if (mode != kModeNet || !showLines || timeAxis == nullptr)
        return;
    const GammaSqzGroup& group = *layout.group;
    const GammaSqzSourceView view = ViewOfSource(source);
    const double maximum = NetMaximum(view);
    // A limited line begins at the first bar of the group's day, or at the pane edge when that bar
    // is scrolled off to the left.
    const int start = limitLines ? std::max(timeAxis->IndexToX(group.firstBar), 0) : 0;
    // For the current day the line stops short of the histogram; for a historic day it ends at
    // that day's last bar.
    const int end =
        group.asOfDay == -1 ? layout.histogram.left - maxLineThickness : timeAxis->IndexToX(group.lastBar);
    // When the day is scrolled out of view the end can lie left of the start, and the floor of 0
    // prevents a negative width.
    const int width = std::max(end - start, 0);
    StrikeSelector keep = StrikeSelector::Threshold(maximum, 0.0);
    if (thresholdLines)
        keep = useAltThreshold ? StrikeSelector::LargestN(RowValues(group.rows, view.netIndex), positiveCount,
                                                          negativeCount)
                               : StrikeSelector::Threshold(maximum, thresholdPercent / 100.0);
    for (const GammaSqzRow& row : group.rows)
    {
        const double v = row.r[static_cast<size_t>(view.netIndex)];
        if (!keep.Keeps(v))
            continue;
        const int thickness = LineThickness(maxLineThickness, v, maximum);
        // Half the thickness is taken off to center the line on the strike: at y 120 a thickness
        // of 5 covers pixels 118 to 122.
        const int y = valueAxis.ValueToY(valueScale, row.strike) - thickness / 2;
        dc->FillSolidRect(start, y, width, thickness, v > 0 ? view.callsColor : view.putsColor);
    }
}

// Shades runs of strikes found by FindZones, call zones left of the axis and put zones right of
// it. The marker color is changed in place when the underlying price lies inside a zone. Puts are
// handled last, so a put zone wins if the price is in both kinds.
void CGammaSqz::DrawZones(CDC* dc, const GammaSqzLayout& layout, const CVerticalPriceScale& valueAxis,
                          int index, double maximum, COLORREF callsColor, COLORREF putsColor,
                          COLORREF& marker, COLORREF bg)
{
    const GammaSqzGroup& group = *layout.group;
    const double share = zoneThresholdPercent / 100.0;
    const double half = layout.half;
    const double price = group.underlyingPrice;
    for (const StrikeZone& zone : FindZones(group.rows, index, maximum, share, zoneSkipCount, true))
    {
        const int top = valueAxis.ValueToY(valueScale, zone.end + half);
        const int bottom = valueAxis.ValueToY(valueScale, zone.start - half);
        FillGradientRect(dc, CRect(layout.histogram.left, top, layout.axisX, bottom),
                         BlendColor(bg, callsColor, 95), bg, true);
        if (zone.start - half <= price && price <= zone.end + half)
            marker = callsColor;
    }
    for (const StrikeZone& zone : FindZones(group.rows, index, maximum, share, zoneSkipCount, false))
    {
        // Put zones run downward, so start is the upper strike and end the lower one, the reverse
        // of the call loop. A zone from 100 down to 90 with half a step of 2.5 spans 102.5 to
        // 87.5.
        const int top = valueAxis.ValueToY(valueScale, zone.start + half);
        const int bottom = valueAxis.ValueToY(valueScale, zone.end - half);
        FillGradientRect(dc, CRect(layout.axisX + 1, top, layout.histogram.right, bottom), bg,
                         BlendColor(bg, putsColor, 95), true);
        if (zone.end - half <= price && price <= zone.start + half)
            marker = putsColor;
    }
}

// Paints, in order, the band of the day being dragged over, the histogram tint, the zones, the
// price triangle and the day marker. Later items cover earlier ones, so the order matters.
void CGammaSqz::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                               const CTimeScalePane* timeAxis)
{
    if (!IsComputed() || timeAxis == nullptr)
        return;
    const COLORREF bg = ChartBackground();
    if (m_dragging)
    {
        const CDataSet* set = DataSet();
        // The current day's end is read afresh from the data set, since bars can be added while
        // the drag goes on. A historic day keeps the last bar stored by OnMouseDown or
        // OnMouseDrag.
        const int last = m_dragDay == -1 && set != nullptr ? set->GetCount() - 1 : m_dragLast;
        const int left = timeAxis->IndexToX(m_dragFirst);
        const int right = timeAxis->IndexToX(last);
        const COLORREF c = m_dragDay == -1 ? backgroundCurrentColor : backgroundHistoricColor;
        dc->FillSolidRect(left, plot.top, right - left + 1, plot.Height(), BlendColor(bg, c, 63));
    }
    const GammaSqzGroup* group = GetSelectedGroup();
    if (group == nullptr || group->rows.empty())
        return;
    Guard guard(m_sink->lock);
    const GammaSqzLayout layout = ComputeLayout(*group, plot, valueAxis);
    const COLORREF day = DayColor();
    const COLORREF tint = BlendColor(bg, day, 95);
    FillGradientRect3(dc, layout.histogram, tint, bg, tint, true);
    COLORREF marker = day;
    // Zones apply to net values of a single set that includes open interest. The two pure volume
    // sources and the two dual sources have none.
    const bool zoned =
        mode == kModeNet && (source == kSourceLast || source == kSourceOpen || source == kSourceCurrent ||
                             source == kSourcePriceOILast || source == kSourcePriceOIOpen);
    if (zoned)
    {
        const GammaSqzSourceView view = ViewOfSource(source);
        DrawZones(dc, layout, valueAxis, view.netIndex, NetMaximum(view), view.callsColor, view.putsColor,
                  marker, bg);
    }
    // Draw measures m_textHeight; the floor of 2 keeps t / 2 at 1 or more for the triangle when no
    // usable height has been stored.
    const int t = std::max(m_textHeight, 2);
    FillTriangleRight(dc, layout.histogram.left + 1, valueAxis.ValueToY(valueScale, group->underlyingPrice),
                      t / 2, t, marker);
    const int x = timeAxis->IndexToX(group->firstBar);
    const int w = std::max(chart != nullptr ? chart->barSpacing : 1, 1);
    // Two solid squares mark the ends of the day's first bar, and the paler strip fills only the
    // space between them, hence the height less 2 * w.
    dc->FillSolidRect(x - w / 2, plot.top, w, w, day);
    dc->FillSolidRect(x - w / 2, plot.bottom - w, w, w, day);
    dc->FillSolidRect(x - w / 2, plot.top + w, w, plot.Height() - 2 * w, BlendColor(bg, day, 63));
}

// Stacks text outward from the histogram along the axis: the source name and non-weekly
// expirations upward, the mode name and weekly ones downward. With the top at 200 and a text
// height of 12, the source name is at 200, two expirations at 188 and 176, and the net total at
// 164.
void CGammaSqz::DrawLabels(CDC* dc, const GammaSqzLayout& layout)
{
    const GammaSqzGroup& group = *layout.group;
    const int t = m_textHeight;
    dc->SetTextColor(DayColor());
    dc->SetTextAlign(TA_CENTER | TA_BASELINE);
    dc->TextOut(layout.axisX, layout.histogram.top, kSourceNames[std::clamp(source, 0, kSourceCount - 1)]);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->TextOut(layout.axisX, layout.histogram.bottom, kModeNames[std::clamp(mode, 0, 1)]);
    int above = layout.histogram.top - t;
    int below = layout.histogram.bottom + t;
    for (const auto& expiration : group.expirations)
    {
        if (expiration->weekly)
        {
            dc->SetTextAlign(TA_CENTER | TA_TOP);
            dc->TextOut(layout.axisX, below, expiration->label);
            below += t;
        }
        else
        {
            dc->SetTextAlign(TA_CENTER | TA_BASELINE);
            dc->TextOut(layout.axisX, above, expiration->label);
            above -= t;
        }
    }
    // The total is drawn at the position the loop left in above, so it must come after the
    // expirations. It is left out for Raw mode and for the one dual source that has no second
    // figure here.
    if (mode != kModeNet || source == kSourcePriceOIDual)
        return;
    const GammaSqzSourceView view = ViewOfSource(source);
    std::string total = F(group.figures.netSum[static_cast<size_t>(view.callIndex)] / 1.618);
    if (source == kSourceDual)
        total += " : " + F(group.figures.netSum[kOpenOIGamma] / 1.618);
    dc->SetTextAlign(TA_CENTER | TA_BASELINE);
    dc->TextOut(layout.axisX, above, total);
}

// Selects the font and measures it before anything else, because DrawLabels and the click areas in
// OnMouseDown depend on m_textHeight. SaveDC and RestoreDC give the caller back its font, text
// color and alignment.
void CGammaSqz::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                     const CTimeScalePane* timeAxis)
{
    const GammaSqzGroup* group = GetSelectedGroup();
    if (!IsComputed() || group == nullptr || group->rows.empty())
        return;
    const int saved = dc->SaveDC();
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(&m_font);
    m_textHeight = std::max(dc->GetTextExtent("0").cy, 1);
    {
        // Held while the layout and the rows it points to are in use. The helpers called below
        // take no lock themselves and rely on this one.
        Guard guard(m_sink->lock);
        const GammaSqzLayout layout = ComputeLayout(*group, plot, valueAxis);
        DrawBars(dc, layout, valueAxis);
        DrawStrikeLines(dc, layout, valueAxis, timeAxis);
        if (CMXVisualManager* manager = GetMXVisualManager())
        {
            manager->DrawAlignedText(dc, layout.leftGlyph, 0, 'c');
            manager->DrawAlignedText(dc, layout.rightGlyph, 0, 'h');
        }
        if (m_dragging && timeAxis != nullptr)
        {
            const int w = std::max(chart != nullptr ? chart->barSpacing : 1, 1);
            COLORREF color = backgroundCurrentColor;
            if (m_dragDay != -1)
                color = FindGroup(m_dragDay) != nullptr
                            ? backgroundHistoricColor
                            : BlendColor(ChartBackground(), backgroundHistoricColor, 127);
            dc->FillSolidRect(timeAxis->IndexToX(m_dragBar) - w / 2, plot.top, w, plot.Height(), color);
        }
        DrawLabels(dc, layout);
    }
    dc->RestoreDC(saved);
}

// ---- Mouse -------------------------------------------------------------------------

bool CGammaSqz::OnMouseDown(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                            const CTimeScalePane* timeAxis, UINT keys, int x, int y)
{
    const CDataSet* set = DataSet();
    GammaSqzGroup* group = GetSelectedGroup();
    if (set == nullptr || group == nullptr || timeAxis == nullptr)
        return false;
    {
        DataSetLock lock(set);
        if (set->GetCount() < 1)
            return false;
    }
    const int bar = timeAxis->XToIndex(x);
    // The marker can be grabbed before the group is computed, so this comes ahead of the
    // IsComputed test. The drag starts on the selected day itself, which lets OnMouseUp recognize
    // a drop without a change.
    if (bar == group->firstBar)
    {
        m_dragging = true;
        m_dragBar = bar;
        m_dragDay = m_selectedDay;
        m_dragFirst = group->firstBar;
        m_dragLast = group->lastBar;
        return true;
    }
    if (!IsComputed())
        return false;
    if (!group->rows.empty() && pane != nullptr)
    {
        CRect plot;
        pane->GetPlotRect(plot);
        const GammaSqzLayout layout = ComputeLayout(*group, plot, valueAxis);
        const CPoint point(x, y);
        const int t = m_textHeight;
        bool hit = true;
        if (layout.rightGlyph.PtInRect(point))
            showLines = !showLines;
        else if (layout.leftGlyph.PtInRect(point))
            source = source == kSourceOpen ? kSourceCurrent : kSourceOpen;
        else if (x >= layout.histogram.left && x < layout.histogram.right && y >= layout.histogram.top - t &&
                 y < layout.histogram.top)
            source = (source + 1) % kSourceCount;
        else if (x >= layout.histogram.left && x < layout.histogram.right &&
                 y >= layout.histogram.bottom - t && y < layout.histogram.bottom + t)
            mode = mode == kModeNet ? kModeRaw : kModeNet;
        else
            hit = false;
        if (hit)
        {
            pane->Invalidate(FALSE);
            return false;
        }
    }
    if ((keys & MK_CONTROL) != 0)
        return SelectDayAtBar(bar);
    return false;
}

// Follows the mouse by bar and returns true only when the bar changed, so moves within one bar
// cost nothing. The day's range is looked up again only when the day changes.
bool CGammaSqz::OnMouseDrag(double, int bar)
{
    if (!m_dragging || bar < 0 || bar == m_dragBar)
        return false;
    m_dragBar = bar;
    const int day = DayOfBar(bar);
    if (day != m_dragDay)
    {
        m_dragDay = day;
        int previousLast = -1;
        int dayLast = -1;
        FindDayRange(bar, previousLast, dayLast);
        // The day starts one bar after the previous day's last bar: 77 gives 78, and the preset -1
        // gives bar 0 when there is no earlier day.
        m_dragFirst = previousLast + 1;
        m_dragLast = dayLast;
    }
    return true;
}

// Ends the drag. A drop on the day already selected only repaints, to remove the drag line, and
// returns false. Another day becomes the selection, gets a group if it has none, and returns true.
bool CGammaSqz::OnMouseUp(CDataPane* pane)
{
    if (!m_dragging)
        return false;
    m_dragging = false;
    if (m_dragDay == m_selectedDay)
    {
        if (pane != nullptr)
            pane->Invalidate(FALSE);
        return false;
    }
    m_selectedDay = m_dragDay;
    if (FindGroup(m_selectedDay) == nullptr)
        AddGroup(m_selectedDay);
    return true;
}

// Builds the tip for one row and remembers its group and strike. It returns false, with title and
// text unset, when the tip for that strike is already showing. The caller must pass a valid row
// index.
bool CGammaSqz::FormatStrikeTip(const GammaSqzGroup& group, int rowIndex, std::string& title,
                                std::string& text)
{
    const GammaSqzRow& row = group.rows[static_cast<size_t>(rowIndex)];
    if (m_tipShown && m_tipGroup == group.id && m_tipStrike == row.strike)
        return false;
    m_tipShown = true;
    m_tipGroup = group.id;
    m_tipStrike = row.strike;
    const auto r = [&](int i) { return F(row.r[static_cast<size_t>(i)]); };
    const auto summary = [&](const char* name, const char* tabs, int net) {
        return std::string(name) + " Net:" + tabs + r(net) + "\t" +
               F(row.r[static_cast<size_t>(net)] / 1.618);
    };
    title = "Strike:\t\t" + NumberToText(row.strike, 2);
    text.clear();
    // The literal slots come in threes: a call slot n, its put at n + 13 and its net at n + 26, as
    // in 1, 14 and 27 for Open. They must be changed together with the row layout behind kPutBase
    // and kNetBase. The price sources fall to the default and show only the greeks per expiration.
    switch (source)
    {
    case kSourceOpen:
        text = summary("Open", "\t", 27) + "\nPrev OI Calls:\t" + r(1) + "\nPrev OI Puts:\t" + r(14) +
               "\nDelta Net:\t\t" + r(36) + "\nDelta Calls:\t" + r(10) + "\nDelta Puts:\t" + r(23);
        break;
    case kSourceCurrent:
        text = summary("Current", "\t", 34) + "\nBlend Calls:\t" + r(8) + "\nBlend Puts:\t" + r(21) +
               "\nDelta Net:\t\t" + r(38) + "\nDelta Calls:\t" + r(12) + "\nDelta Puts:\t" + r(25);
        break;
    case kSourceCV:
        text = summary("CV", "\t\t", 30) + "\nVol Calls:\t\t" + r(4) + "\nVol Puts:\t\t" + r(17) +
               "\nDelta Net:\t\t" + r(37) + "\nDelta Calls:\t" + r(11) + "\nDelta Puts:\t" + r(24);
        break;
    case kSourceLast:
        text = summary("Last", "\t\t", 26) + "\nOI Calls:\t\t" + r(0) + "\nOI Puts:\t\t" + r(13) +
               "\nDelta Net:\t\t" + r(35) + "\nDelta Calls:\t" + r(9) + "\nDelta Puts:\t" + r(22);
        break;
    case kSourceDual:
        text = summary("Last", "\t\t", 26) + "\nOI Calls:\t\t" + r(0) + "\nOI Puts:\t\t" + r(13) + "\n" +
               summary("Open", "\t", 27) + "\nPrev OI Calls:\t" + r(1) + "\nPrev OI Puts:\t" + r(14);
        break;
    default:
        break;
    }
    for (const auto& expiration : group.expirations)
    {
        text += "\n" + expiration->label;
        // Needs strikes in ascending order. With duplicates it finds the first entry, the same one
        // Aggregate counts. An expiration that lacks the strike shows only its label.
        const auto it = std::lower_bound(expiration->strikes.begin(), expiration->strikes.end(), row.strike,
                                         [](const auto& s, double strike) { return s->strike < strike; });
        if (it == expiration->strikes.end() || (*it)->strike != row.strike)
            continue;
        const GammaSqzStrike& strike = **it;
        text += "\nGamma Call:\t" + Decimals4(strike.call.gamma) + "\nPrev Gamma Call:\t" +
                Decimals4(strike.call.previousGamma) + "\nGamma Put:\t" + Decimals4(strike.put.gamma) +
                "\nPrev Gamma Put:\t" + Decimals4(strike.put.previousGamma);
    }
    return true;
}

// Holds the lock for the whole call, since the layout points into the group. Buttons are tested
// before the strikes because they can overlap the histogram.
bool CGammaSqz::GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane*, UINT,
                           int x, int y)
{
    Guard guard(m_sink->lock);
    GammaSqzLayout layout;
    if (!PaneLayout(pane, valueAxis, layout))
        return false;
    const GammaSqzGroup* group = layout.group;
    const CPoint point(x, y);
    if (layout.rightGlyph.PtInRect(point))
    {
        pane->ShowTooltip("Gamma Squeeze", showLines ? "Hide Lines" : "Show Lines");
        return true;
    }
    if (layout.leftGlyph.PtInRect(point))
    {
        pane->ShowTooltip("Gamma Squeeze",
                          std::string("Show ") + (source == kSourceOpen ? "Current" : "Open"));
        return true;
    }
    if (x >= layout.histogram.left && x < layout.histogram.right)
    {
        const double price = valueAxis.YToValue(valueScale, y);
        for (size_t i = 0; i < group->rows.size(); ++i)
        {
            const double s = group->rows[i].strike;
            // Each strike owns half a step on both sides. A price on the border goes to the lower
            // strike, because rows ascend: with a step of 5, 102.5 matches 100 before 105.
            if (s - layout.half <= price && price <= s + layout.half)
            {
                std::string title;
                std::string text;
                if (FormatStrikeTip(*group, static_cast<int>(i), title, text))
                    pane->ShowTooltip(title, text);
                // True is returned even when the tip was not rebuilt, because the one on screen
                // still applies.
                return true;
            }
        }
    }
    // Forgetting the last tip here makes the same strike build its text again when the mouse comes
    // back to it.
    m_tipShown = false;
    return false;
}

// Reads the rows without locking, so the caller must hold the sink lock. An empty result means
// there is nothing to copy: Raw mode, the Dual source, no rows or no data set.
std::string CGammaSqz::BuildCopyText() const
{
    const GammaSqzGroup* group = GetSelectedGroup();
    const CDataSet* set = DataSet();
    if (mode != kModeNet || source == kSourceDual || group == nullptr || group->rows.empty() ||
        set == nullptr)
        return std::string();
    ChartLines lines;
    lines.symbol = set->GetSymbol();
    lines.source = "gammasqz";
    lines.removePrevious = removePrevCopied != 0;
    // Only the open, volume and open-interest nets are lines worth copying.
    if (source == kSourceOpen || source == kSourceCV || source == kSourceLast)
    {
        const GammaSqzSourceView view = ViewOfSource(source);
        const double maximum = group->figures.netMax[static_cast<size_t>(view.callIndex)];
        // Copying has its own threshold switch and percentage, so the copied set can differ from
        // the drawn lines, while the counts and the maximum thickness are shared with drawing.
        const StrikeSelector keep = copyUseAltThreshold
                                        ? StrikeSelector::LargestN(RowValues(group->rows, view.netIndex),
                                                                   positiveCount, negativeCount)
                                        : StrikeSelector::Threshold(maximum, copyThresholdPercent / 100.0);
        AppendStrikeLines(lines, group->rows, view.netIndex, maximum, keep, view.callsColor, view.putsColor,
                          maxLineThickness);
    }
    return FormatChartLines(lines);
}

// The lock covers only the building of the text and is released before the clipboard call, which
// can wait on other programs. Returns false for an empty text or a failed clipboard write.
bool CGammaSqz::CopyStrikesToClipboard()
{
    std::string text;
    {
        Guard guard(m_sink->lock);
        text = BuildCopyText();
    }
    if (text.empty())
        return false;
    return SetClipboardText(text) != FALSE;
}

// Offers the copy menu only under conditions where BuildCopyText can give a result. PaneLayout
// stands before the rectangle test because it fills the layout that the test reads.
bool CGammaSqz::OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis, const CTimeScalePane*,
                              UINT, int x, int y)
{
    GammaSqzLayout layout;
    if (mode != kModeNet || source == kSourceDual || !PaneLayout(pane, valueAxis, layout) ||
        !layout.histogram.PtInRect(CPoint(x, y)))
        return false;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kCopyStrikesCommand, "Copy Strikes");
    // The popup needs screen coordinates, while x and y are relative to the pane.
    CPoint screen(x, y);
    pane->ClientToScreen(&screen);
    if (TrackContextMenu(menu.GetSafeHmenu(), screen.x, screen.y, pane, false) == kCopyStrikesCommand)
        CopyStrikesToClipboard();
    // The click counts as handled even when the menu was closed without a choice.
    return true;
}
