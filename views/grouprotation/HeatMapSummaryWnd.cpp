/*
 * Paints the history charts and the figures of one heat map cell. Draw prepares the device context
 * and the line height, gives each chosen panel its part of the body and restores the context; the
 * panel methods rely on that preparation, so Draw has to come first. The history panel describes a
 * volume chart and then an open interest chart and passes each to the drawing method of the
 * current mode. That method scales the days to the largest value, draws bars up from a middle line
 * for calls and down for puts, and labels the latest day.
 */
#include "views/grouprotation/HeatMapSummaryWnd.h"

#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/DrawUtils.h"
#include "views/grouprotation/HeatMapCells.h"
#include "views/grouprotation/HeatMapSettings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace heatmapsummary_detail
{
// Mixes the colour with black. In the calls and puts mode this sets the earlier days and the
// average markers back, so that the latest day, drawn in the full colour, stands out.
COLORREF Faded(COLORREF color)
{
    return BlendColor(RGB(0, 0, 0), color, 191);
}

void HorizontalLine(CDC* dc, int left, int right, int y)
{
    dc->MoveTo(left, y);
    dc->LineTo(right, y);
}

// The ratio of the larger side to the smaller, upward when calls lead;
// not finite when the smaller side is 0.
double Imbalance(double call, double put, bool& upward)
{
    // Calls 300 and puts 100 give 3 upward; 100 and 300 give 3 downward. Equal sides count as
    // downward with a ratio of 1. A zero side gives infinity, and two zero sides give no number,
    // so callers test the result with isfinite.
    upward = call > put;
    return upward ? call / put : put / call;
}
} // namespace heatmapsummary_detail

// With 20 records and 5 days the range is 14 to 19, which is 6 bars: the latest day and the five
// before it. With 3 records it is 0 to 2. Without records the defaults stay, and their last of -1
// keeps a loop from first to last from running.
HeatMapHistoryRange GetHeatMapHistoryRange(int recordCount, int days)
{
    HeatMapHistoryRange range;
    if (recordCount <= 0)
        return range;
    range.last = recordCount - 1;
    range.first = range.last > days ? range.last - days : 0;
    range.bars = range.last - range.first + 1;
    return range;
}

void PushHeatMapLabelsApart(int& upperTop, int& lowerTop, int lineHeight)
{
    // For a line height of 13 and tops 50 and 56 the shortfall is 7: the upper label goes up 3 to
    // 47 and the lower down 4 to 60, exactly 13 apart. The lower one takes the odd pixel, so the
    // halves add up to the whole shortfall.
    const int shortfall = lineHeight - (lowerTop - upperTop);
    if (shortfall <= 0)
        return;
    upperTop -= shortfall / 2;
    lowerTop += shortfall - shortfall / 2;
}

// The painter keeps references, so the item and its settings must outlive it.
CHeatMapSummaryPainter::CHeatMapSummaryPainter(const CHeatMapItem& item)
    : m_item(item), m_settings(item.GetSettings())
{
}

CSize CHeatMapSummaryPainter::Draw(CDC* dc, const CRect& body, bool measureOnly)
{
    const CSize size = m_settings.SummarySize();
    // Returns before the device context is touched, so measuring needs no context prepared for
    // drawing.
    if (measureOnly || m_item.records.empty())
        return size;
    // Font, pen, colours, background mode and text alignment all change below; the one RestoreDC
    // at the end undoes them together.
    const int saved = dc->SaveDC();
    PrivateFonts& fonts = GetPrivateFonts();
    SelectFontIfAny(dc, fonts.font10.GetSafeHandle() != nullptr ? &fonts.font10 : nullptr);
    // The stored metrics may be empty; then the height is measured from a text with a tall letter
    // and a descender, in the font selected just above. The selection therefore has to come first.
    m_lineHeight = fonts.metrics10.tmHeight > 0 ? fonts.metrics10.tmHeight : dc->GetTextExtent("Xg").cy;
    CPen pen(PS_SOLID, 1, kHeatMapAccent);
    dc->SelectObject(&pen);
    dc->SetTextColor(kHeatMapText);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_LEFT | TA_TOP);

    const HeatMapSummaryMetrics& metrics = m_settings.metrics;
    const int top = body.top;
    const int bottom = body.top + metrics.height;
    // The summary panel starts at the body's left edge unless a history panel is drawn, which
    // moves it to that panel's right edge.
    int summaryLeft = body.left;
    if (m_settings.summaryDisplay == 0 || m_settings.summaryDisplay == 1)
    {
        const CRect history(body.left, top, body.left + metrics.chartWidth + metrics.valueWidth, bottom);
        DrawHistory(dc, history);
        summaryLeft = history.right;
        if (m_settings.summaryDisplay == 0)
        {
            dc->MoveTo(history.right, top);
            dc->LineTo(history.right, bottom);
        }
    }
    if (m_settings.summaryDisplay == 0 || m_settings.summaryDisplay == 2)
        DrawSummaryText(
            dc, CRect(summaryLeft, top, summaryLeft + metrics.labelWidth + metrics.valueWidth, bottom));
    // Takes the local pen out of the context before its destructor deletes it, since a GDI pen
    // should not be deleted while selected.
    dc->RestoreDC(saved);
    return size;
}

void CHeatMapSummaryPainter::DrawHistory(CDC* dc, const CRect& panel)
{
    const HeatMapSummaryMetrics& metrics = m_settings.metrics;
    // One text line at the bottom is set aside for the dates and the rest is halved. With a height
    // of 200 and a line of 14, half is 93: the charts span 1 to 91 and 94 to 184, and the dates
    // start at 186.
    const int half = (panel.Height() - m_lineHeight) / 2;
    const int days = m_settings.HistoryDays();
    const HeatMapHistoryRange range = GetHeatMapHistoryRange(static_cast<int>(m_item.records.size()), days);
    // Also guards the division by the number of bars below.
    if (range.bars <= 0)
        return;
    Chart chart;
    // The marker's width and 4 more pixels stay free at the right for the average triangles. A
    // chart width of 200 with markers of 8 and 6 bars gives a step of 31 and a bar width of 27.
    // The division rounds down, so the bars never need more than the room left.
    chart.step = (metrics.chartWidth - metrics.markerSize - 4) / range.bars;
    chart.barWidth = chart.step - 4;
    chart.first = range.first;
    chart.last = range.last;
    chart.fiveDay = days == 5;
    const int left = panel.left + 1;
    const int right = panel.left + metrics.chartWidth - 1;
    const CRect charts[2] = {CRect(left, panel.top + 1, right, panel.top + half - 2),
                             CRect(left, panel.top + half + 1, right, panel.top + 2 * half - 2)};
    for (int n = 0; n < 2; ++n)
    {
        chart.rect = charts[n];
        chart.volume = n == 0;
        if (m_settings.historyMode == 1)
            DrawDifference(dc, chart);
        else if (m_settings.historyMode == 2)
            DrawImbalance(dc, chart);
        else
            DrawCallsAndPuts(dc, chart);
        heatmapsummary_detail::HorizontalLine(dc, chart.rect.left, chart.rect.right, chart.rect.bottom);
    }
    // Dates are drawn for the shorter history only; ten-day charts have up to 11 narrower bars,
    // and the line below them stays empty.
    if (days == 5)
    {
        dc->SetTextColor(kHeatMapText);
        for (int i = range.first; i <= range.last; ++i)
        {
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
            SplitLocalTime(m_item.records[static_cast<size_t>(i)].date, year, month, day, hour, minute,
                           second);
            char text[16];
            std::snprintf(text, sizeof text, "%02d", day);
            // Uses the same start and step as DrawBar, so each day number sits under its bar; a
            // change to one must be made in the other.
            const int centre = left + 2 + chart.step / 2 + (i - range.first) * chart.step;
            dc->TextOut(centre - dc->GetTextExtent(text).cx / 2, panel.bottom - m_lineHeight, text);
        }
    }
    // Parts the bars from the value column, where DrawLabel writes.
    dc->MoveTo(panel.left + metrics.chartWidth, panel.top);
    dc->LineTo(panel.left + metrics.chartWidth, panel.bottom);
}

// The chart's volume flag picks the series, so the drawing methods serve volume and open interest
// alike. The index is not checked here: it must come from the chart's first to last.
double CHeatMapSummaryPainter::Call(const Chart& chart, int index) const
{
    const HeatMapValueRecord& record = m_item.records[static_cast<size_t>(index)];
    return HeatMapPresent(chart.volume ? record.callVolume : record.callOpenInterest);
}

double CHeatMapSummaryPainter::Put(const Chart& chart, int index) const
{
    const HeatMapValueRecord& record = m_item.records[static_cast<size_t>(index)];
    return HeatMapPresent(chart.volume ? record.putVolume : record.putOpenInterest);
}

// A bar of the record at `index`, upward from the middle for a positive length.
void CHeatMapSummaryPainter::DrawBar(CDC* dc, const Chart& chart, int index, double length,
                                     COLORREF color) const
{
    const int middle = (chart.rect.top + chart.rect.bottom) / 2;
    const int x = chart.rect.left + 2 + (index - chart.first) * chart.step;
    // Cuts the fraction towards zero, so a length between -1 and 1 draws nothing.
    const int pixels = static_cast<int>(length);
    if (pixels == 0 || chart.barWidth - 1 <= 0)
        return;
    // For a negative length, subtracting it moves the lower edge down: a middle of 46 and -12
    // pixels fill 46 to 58. Both cases give a rectangle whose top is above its bottom.
    const CRect bar = pixels > 0 ? CRect(x, middle - pixels, x + chart.barWidth - 1, middle)
                                 : CRect(x, middle, x + chart.barWidth - 1, middle - pixels);
    dc->FillSolidRect(&bar, color);
}

void CHeatMapSummaryPainter::DrawLabel(CDC* dc, const Chart& chart, int top, const std::string& text) const
{
    dc->SetTextColor(kHeatMapText);
    dc->TextOut(chart.rect.right + kHeatMapTextMargin, top, text);
}

// Draws each day's calls above the middle line and its puts below it. Both sides share one scale,
// so their lengths can be compared directly.
void CHeatMapSummaryPainter::DrawCallsAndPuts(CDC* dc, const Chart& chart)
{
    using heatmapsummary_detail::Faded;
    const COLORREF callColor = chart.volume ? kHeatMapVolumeCall : kHeatMapOpenIntCall;
    const COLORREF putColor = chart.volume ? kHeatMapVolumePut : kHeatMapOpenIntPut;
    double scale = 0.0;
    for (int i = chart.first; i <= chart.last; ++i)
        scale = std::max({scale, Call(chart, i), Put(chart, i)});
    // Written as a negated comparison so that a scale that is no number also leaves, along with 0.
    // This chart then gets neither bars nor labels.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    const int middle = (chart.rect.top + chart.rect.bottom) / 2;
    const double half = middle - chart.rect.top;
    // Stops before the latest day, which is drawn further down in the full colours.
    for (int i = chart.first; i < chart.last; ++i)
    {
        DrawBar(dc, chart, i, Call(chart, i) / scale * half, Faded(callColor));
        DrawBar(dc, chart, i, -(Put(chart, i) / scale * half), Faded(putColor));
    }
    // The last argument asks for the ten-day average, so the markers follow the same span as the
    // bars.
    const double callAverage = m_item.GetAverage(chart.volume, true, !chart.fiveDay);
    const double putAverage = m_item.GetAverage(chart.volume, false, !chart.fiveDay);
    const int marker = m_settings.metrics.markerSize;
    // An average over no days has no place on the chart.
    if (callAverage != DBL_MIN)
        FillTriangleLeft(dc, chart.rect.right - marker, middle - static_cast<int>(callAverage / scale * half),
                         marker, marker + 2, Faded(callColor));
    if (putAverage != DBL_MIN)
        FillTriangleLeft(dc, chart.rect.right - marker, middle + static_cast<int>(putAverage / scale * half),
                         marker, marker + 2, Faded(putColor));
    // Cut to whole pixels once, so the bar and its label use the same end. A value of 4500 on a
    // scale of 9000 with 45 pixels of room gives 22.
    const int callLength = static_cast<int>(Call(chart, chart.last) / scale * half);
    const int putLength = static_cast<int>(Put(chart, chart.last) / scale * half);
    DrawBar(dc, chart, chart.last, callLength, callColor);
    DrawBar(dc, chart, chart.last, -putLength, putColor);

    // Each label is centred on the end of its bar and kept within the chart. Short bars would put
    // both near the middle: with a line height of 14 and both tops at 39, the push leaves them at
    // 32 and 46.
    int callTop = std::max(middle - callLength - m_lineHeight / 2, static_cast<int>(chart.rect.top));
    int putTop =
        std::min(middle + putLength - m_lineHeight / 2, static_cast<int>(chart.rect.bottom) - m_lineHeight);
    PushHeatMapLabelsApart(callTop, putTop, m_lineHeight);
    DrawLabel(dc, chart, callTop, HeatMapFormatted(Call(chart, chart.last), 4000));
    DrawLabel(dc, chart, putTop, HeatMapFormatted(Put(chart, chart.last), 4000));
}

// Draws one bar a day for calls minus puts, upward when calls are larger. The label shows the size
// without a sign, so its position tells which side leads.
void CHeatMapSummaryPainter::DrawDifference(CDC* dc, const Chart& chart)
{
    using heatmapsummary_detail::Faded;
    const COLORREF callColor = Faded(chart.volume ? kHeatMapVolumeCall : kHeatMapOpenIntCall);
    const COLORREF putColor = Faded(chart.volume ? kHeatMapVolumePut : kHeatMapOpenIntPut);
    double scale = 0.0;
    for (int i = chart.first; i <= chart.last; ++i)
        scale = std::max(scale, std::fabs(Call(chart, i) - Put(chart, i)));
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    const int middle = (chart.rect.top + chart.rect.bottom) / 2;
    const double half = middle - chart.rect.top;
    // Overwritten for each day, so after the loop it holds the end of the latest bar, where the
    // label goes. Equal sides leave it at the middle.
    int end = middle;
    for (int i = chart.first; i <= chart.last; ++i)
    {
        const double difference = Call(chart, i) - Put(chart, i);
        const int length = static_cast<int>(std::fabs(difference) / scale * half);
        const bool upward = difference > 0.0;
        DrawBar(dc, chart, i, upward ? length : -length, upward ? callColor : putColor);
        end = upward ? middle - length : middle + length;
    }
    DrawLabel(dc, chart, end - m_lineHeight / 2,
              HeatMapFormatted(std::fabs(Call(chart, chart.last) - Put(chart, chart.last)), 4000));
}

// Draws one bar a day for how many times the larger side exceeds the smaller. The length follows
// the ratio itself: 3 on a scale of 4 with 40 pixels of room gives 30. A day with equal sides
// above 0 has the ratio 1 and still gets a bar, downward in the put colour.
void CHeatMapSummaryPainter::DrawImbalance(CDC* dc, const Chart& chart)
{
    using heatmapsummary_detail::Faded;
    using heatmapsummary_detail::Imbalance;
    const COLORREF callColor = Faded(chart.volume ? kHeatMapVolumeCall : kHeatMapOpenIntCall);
    const COLORREF putColor = Faded(chart.volume ? kHeatMapVolumePut : kHeatMapOpenIntPut);
    // Days whose smaller side is 0 have no ratio: they neither scale the chart nor get a bar.
    double scale = 0.0;
    // Each Imbalance call overwrites this, so it must be read before the next day's call. The
    // scaling loop ignores it.
    bool upward = false;
    for (int i = chart.first; i <= chart.last; ++i)
    {
        const double ratio = Imbalance(Call(chart, i), Put(chart, i), upward);
        if (std::isfinite(ratio))
            scale = std::max(scale, ratio);
    }
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    const int middle = (chart.rect.top + chart.rect.bottom) / 2;
    const double half = middle - chart.rect.top;
    for (int i = chart.first; i <= chart.last; ++i)
    {
        const double ratio = Imbalance(Call(chart, i), Put(chart, i), upward);
        if (!std::isfinite(ratio))
            continue;
        const int length = static_cast<int>(ratio / scale * half);
        DrawBar(dc, chart, i, upward ? length : -length, upward ? callColor : putColor);
    }
    // Worked out again because the loop keeps no ratio. If the latest day has none, the label is
    // left out while the earlier days keep their bars.
    const double lastRatio = Imbalance(Call(chart, chart.last), Put(chart, chart.last), upward);
    if (!std::isfinite(lastRatio))
        return;
    const int length = static_cast<int>(lastRatio / scale * half);
    const int end = upward ? middle - length : middle + length;
    DrawLabel(dc, chart, end - m_lineHeight / 2, HeatMapFormatted(lastRatio, 1));
}

void CHeatMapSummaryPainter::DrawSummaryText(CDC* dc, const CRect& panel)
{

    const CHeatMapItem& item = m_item;
    const int labelX = panel.left + kHeatMapTextMargin;
    const int valueX = labelX + m_settings.metrics.labelWidth;
    const int days = m_settings.HistoryDays();
    const bool tenDay = days == 10;
    char callAverageLabel[32];
    char putAverageLabel[32];
    std::snprintf(callAverageLabel, sizeof callAverageLabel, "%d Day Call Avg:", days);
    std::snprintf(putAverageLabel, sizeof putAverageLabel, "%d Day Put Avg:", days);

    // Writes one line, the label in the accent colour and the value in its own, at fixed columns
    // so that the rows of both blocks line up.
    const auto row = [&](int top, const char* label, const std::string& value, COLORREF valueColor)
    {
        dc->SetTextColor(kHeatMapAccent);
        dc->TextOut(labelX, top, label);
        dc->SetTextColor(valueColor);
        dc->TextOut(valueX, top, value);
    };
    struct Block
    {
        const char* totalLabel;
        double total, call, put, callAverage, putAverage;
        COLORREF callLeads, putLeads;
    };
    // Filled by position, so the order must match the fields of Block: total, call, put, the two
    // averages, then the colours for calls and puts leading.
    const Block blocks[2] = {
        {"Total Volume:", item.latestTotalVolume, item.latestCallVolume, item.latestPutVolume,
         item.GetAverage(true, true, tenDay), item.GetAverage(true, false, tenDay), RGB(64, 127, 255),
         RGB(255, 64, 64)},
        {"Total Open Int:", item.latestTotalOpenInterest, item.latestCallOpenInterest,
         item.latestPutOpenInterest, item.GetAverage(false, true, tenDay),
         item.GetAverage(false, false, tenDay), RGB(63, 255, 63), RGB(255, 64, 255)},
    };
    // The same split as in DrawHistory, so the line between the blocks meets the gap between the
    // two charts when both panels are shown.
    const int separator = panel.top + (panel.Height() - m_lineHeight) / 2;
    const int starts[2] = {panel.top + m_lineHeight / 2, separator + m_lineHeight / 2};
    for (int b = 0; b < 2; ++b)
    {
        const Block& block = blocks[b];
        int top = starts[b];
        row(top, block.totalLabel, HeatMapFormatted(block.total, 4000), kHeatMapText);
        // Each row moves top down before it is passed on, so a row added or removed shifts those
        // after it without further changes.
        row(top += m_lineHeight, "Total Calls:", HeatMapFormatted(block.call, 4000), kHeatMapText);
        row(top += m_lineHeight, "Total Puts:", HeatMapFormatted(block.put, 4000), kHeatMapText);
        // Equal sides take the put colour, in line with Imbalance.
        row(top += m_lineHeight, "Imbalance Ratio:", HeatMapRatioText(block.call, block.put),
            block.call > block.put ? block.callLeads : block.putLeads);
        row(top += m_lineHeight, callAverageLabel, HeatMapFormatted(block.callAverage, 4000), kHeatMapText);
        row(top += m_lineHeight, putAverageLabel, HeatMapFormatted(block.putAverage, 4000), kHeatMapText);
    }
    heatmapsummary_detail::HorizontalLine(dc, panel.left, panel.right, separator);
    // The last line of the panel lies below both halves and is filled for single symbols only.
    if (item.GetLevel() == CHeatMapItem::kSymbol)
        row(panel.bottom - m_lineHeight, "Last Price:", HeatMapFormatted(item.lastPrice, 2), kHeatMapText);
}
