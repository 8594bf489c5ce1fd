/*
 * Maps whole days to pixels for the decay view and paints the date labels, the day grid and the
 * hover mark. The stored state is the span and the hover day; spacing and margin live in the chart
 * state, and Axis() joins them with the client width whenever a position is needed. After SetSpan
 * the caller must run FitSpacing, or the old spacing is applied to the new span. A hover goes out
 * through OnHoverX as a broadcast time, returns through SetHoverTime, and shows at the next paint.
 */
#include "views/decay/DecayTimeScalePane.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/util/DateTime.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"

#include <algorithm>
#include <cstdint>
#include <string>

// Whole pixels per day: 60 days in a width of 606 with margin 6 give 600 / 60 = 10. The floor of 1
// means that a span with more days than pixels runs off the left edge. An empty span answers the
// margin.
int DecayDayAxis::FitSpacing(int width) const
{
    const int days = Days();
    return days > 0 ? std::max(1, (width - margin) / days) : margin;
}

int DecayDayAxis::DayToX(int day) const
{
    // Counts back from the last day. With right 606, margin 6, spacing 10 and 60 days, day 60 lies
    // at 606 - 3 = 603 and day 0 at 603 - 600 = 3.
    const int n = Days() + 1;
    const int c = right - margin / 2;
    if (n > 0 && day < n)
        return c - (n - day - 1) * spacing;
    return c;
}

int DecayDayAxis::XToDay(int x) const
{
    if (spacing <= 0)
        return Days();
    // Half a spacing is added so that the nearest day wins: with last day 60 at 603 and spacing
    // 10, x 599 gives 60 and x 598 gives 59. The result can fall outside the span, so OnHoverX
    // clamps it.
    return Days() - (spacing / 2 + right - margin / 2 - x) / spacing;
}

DecayTimeScalePane::DecayTimeScalePane(CChartInfo* chart) : m_chart(chart) {}

// The spacing, margin and right edge held in m_axis are overwritten in the copy; just its two days
// count.
DecayDayAxis DecayTimeScalePane::Axis() const
{
    DecayDayAxis axis = m_axis;
    axis.spacing = m_chart->barSpacing;
    axis.margin = m_chart->defaultBarSpacing;
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    axis.right = client.right;
    return axis;
}

namespace
{
// The day of `time` counted from `firstDay`, truncated toward zero; -1 before that: a time
// less than a day before the first day is still day 0.
int DayFrom(std::int64_t time, std::int32_t firstDay)
{
    const std::int64_t day = (time - firstDay) / SECONDS_PER_DAY;
    return day >= 0 ? static_cast<int>(day) : -1;
}

// The time of a day counted from `firstDay`.
std::int64_t TimeOfDay(std::int32_t firstDay, int day)
{
    // Widened before multiplying, since a far hover day can pass the 32-bit range; DrawPane clamps
    // the result before it narrows it.
    return firstDay + std::int64_t{day} * SECONDS_PER_DAY;
}
} // namespace

void DecayTimeScalePane::SetSpan(std::int32_t firstDay, std::int32_t lastDay)
{
    // The hover day counts from the first day: it keeps naming its date when the first day
    // moves (at midnight, or when a span first arrives), and none where that date now lies a
    // day or more before it. Kept as a count, it would name another date, and one that came
    // before any span (counted from day 0 of the clock) one decades on.
    if (m_hoverDay != -1 && firstDay != m_axis.firstDay)
        m_hoverDay = DayFrom(TimeOfDay(m_axis.firstDay, m_hoverDay), firstDay);
    // Stored after the conversion above, which still needs the old first day: hover day 3 becomes
    // 2 when the first day moves on by one.
    m_axis.firstDay = firstDay;
    m_axis.lastDay = lastDay;
}

// The result goes to the chart's barSpacing, where Axis() reads it back, so all panes that use
// this axis move together.
void DecayTimeScalePane::FitSpacing()
{
    CRect client;
    if (GetSafeHwnd())
        GetClientRect(&client);
    DecayDayAxis axis = Axis();
    m_chart->barSpacing = axis.FitSpacing(client.Width());
}

void DecayTimeScalePane::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    FitSpacing();
}

void DecayTimeScalePane::OnHoverX(int x)
{
    const DecayDayAxis axis = Axis();
    const int days = axis.Days();
    // A last day before the first would give std::clamp an upper bound below its lower one. A span
    // of zero days passes and yields day 0.
    if (days + 1 <= 0)
        return;
    const int day = std::clamp(axis.XToDay(x), 0, days);
    BroadcastCursorTime(axis.firstDay + day * SECONDS_PER_DAY);
}

// False for the day already marked, so moves within one day cause no repaint. A day past the span
// is accepted, and DayToX puts it on the last day.
bool DecayTimeScalePane::SetHoverTime(std::int32_t time)
{
    const int day = DayFrom(time, m_axis.firstDay);
    if (day < 0 || day == m_hoverDay)
        return false;
    m_hoverDay = day;
    return true;
}

void DecayTimeScalePane::DrawDayGrid(CDC* dc, const CMXChartPalette& colors, const CRect& rect) const
{
    const DecayDayAxis axis = Axis();
    // The lines need grid mode 1, a real grid colour and a span that is not empty; the hover line
    // further down depends on none of these.
    if (m_chart->grid == 1 && colors.grid != static_cast<COLORREF>(-1) && axis.firstDay < axis.lastDay)
    {
        CPen pen(PS_SOLID, 1, colors.grid);
        CPen* old = dc->SelectObject(&pen);
        int x = axis.DayToX(0) + rect.left;
        int previousMonth = 0;
        int previousWeekday = 7;
        for (int i = 0; i <= axis.Days(); ++i, x += axis.spacing)
        {
            const std::int32_t t = axis.firstDay + i * SECONDS_PER_DAY;
            int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
            SplitLocalTime(t, year, month, day, hour, minute, second);
            // Day 0 of the Unix clock was a Thursday, so adding 4 makes Sunday 0 and Saturday 6.
            const int weekday = (t / SECONDS_PER_DAY + 4) % 7;
            // Below 5 pixels a day the lines mark new months, otherwise new weeks, seen by the
            // weekday number falling from 6 to 0. The first day gets no line.
            const bool line = axis.spacing < 5 ? (i > 0 && month != previousMonth) : (i > 0 && weekday < previousWeekday);
            if (line)
            {
                dc->MoveTo(x, rect.top);
                dc->LineTo(x, rect.bottom);
            }
            previousMonth = month;
            previousWeekday = weekday;
        }
        dc->SelectObject(old);
    }
    if (m_chart->crossHairs != 0 && m_hoverDay != -1)
    {
        const int x = axis.DayToX(m_hoverDay) + rect.left;
        if (x >= rect.left && x < rect.right)
            dc->FillSolidRect(x, rect.top, 1, rect.Height(), colors.crosshairs);
    }
}

void DecayTimeScalePane::DrawPane(CDC* dc)
{
    const CMXChartPalette& colors = m_chart->GetColors();
    CRect client;
    GetClientRect(&client);
    CFont* oldFont = dc->SelectObject(&m_chart->normalFont);
    dc->SetTextColor(colors.text);
    const COLORREF background = colors.scaleGradientOn ? colors.scaleGradient : colors.scaleBackground;
    dc->FillSolidRect(&client, background);
    dc->SetBkColor(background);

    const DecayDayAxis axis = Axis();
    if (axis.firstDay < axis.lastDay)
    {
        // The same limit of 5 as in DrawDayGrid, so that lines and labels change over together.
        if (axis.spacing < 5)
            DrawMonthLabels(dc, client.Width());
        else
            DrawDayLabels(dc);
    }
    // Drawn after the ordinary labels so that the opaque date covers them; it is centred on the
    // day, with the scale's background as text colour.
    if (m_chart->crossHairs != 0 && m_hoverDay != -1)
    {
        const std::int64_t hovered = std::min<std::int64_t>(TimeOfDay(axis.firstDay, m_hoverDay), INT32_MAX);
        const std::string text = FormatDate(static_cast<std::int32_t>(hovered), false);
        const CSize extent = dc->GetTextExtent(text);
        const int x = axis.DayToX(m_hoverDay) - extent.cx / 2;
        dc->SetBkMode(OPAQUE);
        dc->SetTextColor(colors.scaleBackground);
        dc->SetBkColor(colors.crosshairs);
        dc->TextOut(x, 0, text);
    }
    dc->FillSolidRect(client.left, client.top, client.Width(), 1, colors.grid);
    dc->SelectObject(oldFont);
}

namespace
{
// Draws `text` centred, clipped and opaque in a label box.
void DecayBoxLabel(CDC* dc, const std::string& text, int left, int right, int top, int bottom)
{
    // A box without width, such as one whose month has not advanced a pixel, draws nothing.
    if (right <= left)
        return;
    CRect box(left, top, right, bottom);
    dc->SetBkMode(OPAQUE);
    dc->DrawText(text, &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    dc->SetBkMode(TRANSPARENT);
}
} // namespace

// Day numbers at week starts go in the top row and month boxes in the second. A box is drawn when
// the next month begins, because its right edge is not known sooner.
void DecayTimeScalePane::DrawDayLabels(CDC* dc) const
{
    const DecayDayAxis axis = Axis();
    const int textHeight = m_chart->textHeight;
    dc->SetBkMode(TRANSPARENT);
    int boxStart = axis.DayToX(0);
    int nextFree = boxStart;
    int x = boxStart;
    int previousYear = 0, previousMonth = 0, previousWeekday = 7;
    for (int i = 0; i <= axis.Days(); ++i, x += axis.spacing)
    {
        const std::int32_t t = axis.firstDay + i * SECONDS_PER_DAY;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        SplitLocalTime(t, year, month, day, hour, minute, second);
        const int weekday = (t / SECONDS_PER_DAY + 4) % 7;
        if (i > 0 && month != previousMonth)
        {
            std::string label = MonthAbbreviations[previousMonth];
            // The month number falls at a change of year, so just the box that ends a year carries
            // the year.
            if (month < previousMonth)
                label += " " + std::to_string(previousYear);
            DecayBoxLabel(dc, label, boxStart, x, textHeight, 2 * textHeight);
            boxStart = x;
        }
        if (i > 0 && weekday < previousWeekday && x >= nextFree)
        {
            dc->SetTextAlign(TA_LEFT | TA_TOP);
            dc->TextOut(x, 0, std::to_string(day));
            nextFree = x + 3 * m_chart->spaceWidth;
        }
        previousYear = year;
        previousMonth = month;
        previousWeekday = weekday;
    }
    // The last month has no successor to close its box; by now x is one spacing past the last day.
    if (previousMonth >= 1 && previousMonth <= 12)
        DecayBoxLabel(dc, MonthAbbreviations[previousMonth], boxStart, x, textHeight, 2 * textHeight);
}

// Month names go in the top row and year boxes in the second, closed at the next year as the month
// boxes are in DrawDayLabels.
void DecayTimeScalePane::DrawMonthLabels(CDC* dc, int width) const
{
    const DecayDayAxis axis = Axis();
    const int textHeight = m_chart->textHeight;
    const int widest = std::max(1, m_chart->widestMonth);
    int perYear = 1;
    for (int k : {12, 6, 4, 2})
    {
        // Takes the largest count that fits the width: 200 pixels with names 30 wide hold 6, so
        // the step is 2 and January, March, May and so on may be labelled. If not even 2 fit,
        // January alone remains.
        if (k <= width / widest)
        {
            perYear = k;
            break;
        }
    }
    const int step = 12 / perYear;
    dc->SetBkMode(TRANSPARENT);
    int boxStart = axis.DayToX(0);
    int nextFree = boxStart;
    int x = boxStart;
    int previousYear = 0, previousMonth = 0;
    for (int i = 0; i <= axis.Days(); ++i, x += axis.spacing)
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        SplitLocalTime(axis.firstDay + i * SECONDS_PER_DAY, year, month, day, hour, minute, second);
        if (i > 0 && year != previousYear)
        {
            DecayBoxLabel(dc, std::to_string(previousYear), boxStart, x, textHeight, 2 * textHeight);
            boxStart = x;
        }
        if (i > 0 && month != previousMonth && (month - 1) % step == 0 && x >= nextFree)
        {
            dc->SetTextAlign(TA_LEFT | TA_TOP);
            dc->TextOut(x, 0, MonthAbbreviations[month]);
            // The step assumes one year in the width; over a longer span this keeps the names from
            // overlapping.
            nextFree = x + widest;
        }
        previousYear = year;
        previousMonth = month;
    }
    if (previousYear != 0)
        DecayBoxLabel(dc, std::to_string(previousYear), boxStart, x, textHeight, 2 * textHeight);
}
