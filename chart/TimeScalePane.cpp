/*
 * Keeps the visible slot range of a time axis, maps slots to pixel columns and back, and paints
 * labels, grid lines and the cross-hair mark through that mapping. The stored anchor is the last
 * visible slot with the x of its column; the first visible slot is derived from these and the bar
 * spacing, so a change of spacing, size or position recomputes the right column first and the
 * first slot after it. Spacing and bar width live in the chart object. Cursor moves leave as times
 * through one shared broadcaster, and the mark is set only when a time arrives in SetMarkerTime.
 */
#include "chart/TimeScalePane.h"

#include "chart/ChartInfo.h"
#include "core/data/DataSet.h"
#include "core/util/DateTime.h"
#include "platform/paint/Dc.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{
std::function<void(std::int32_t)>& CursorTimeBroadcaster()
{
    // One broadcaster serves every chart in the process. As a function-local static it is built on
    // first use, so it does not depend on the initialisation order of other globals.
    static std::function<void(std::int32_t)> broadcaster;
    return broadcaster;
}

// The month stays 0 unless the split fills it in, and DrawMinuteLabels takes month 0 to mean that
// there is no usable time.
struct TimeFields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

TimeFields Split(std::int32_t t)
{
    TimeFields f;
    int second = 0;
    SplitLocalTime(t, f.year, f.month, f.day, f.hour, f.minute, second);
    return f;
}

// 0 = Sunday; the days since 1970 began on a Thursday.
int Weekday(std::int32_t t)
{
    // Day 0 gives 4, and day 3 gives 7 % 7 = 0, the first Sunday. Callers filter out negative
    // times first, because the remainder could then be negative.
    return (t / SECONDS_PER_DAY + 4) % 7;
}

const char* MonthName(int month)
{
    // The table is indexed by month number from 1, so anything outside 1 to 12 gives an empty text
    // instead of a read past its ends.
    return month >= 1 && month <= 12 ? MonthAbbreviations[month] : "";
}

// RGB() leaves the top byte zero, so this value cannot clash with a real colour. A palette whose
// grid colour equals it gets no vertical grid lines.
constexpr COLORREF kNoColour = 0xFFFFFFFF;
} // namespace

void SetCursorTimeBroadcaster(std::function<void(std::int32_t)> broadcaster)
{
    CursorTimeBroadcaster() = std::move(broadcaster);
}

void BroadcastCursorTime(std::int32_t time)
{
    if (CursorTimeBroadcaster())
        CursorTimeBroadcaster()(time);
}

CTimeScalePane::CTimeScalePane(CChartInfo* chart) : m_chart(chart) {}

// ---------------------------------------------------------------------------
// Mapping

int CTimeScalePane::Spacing() const
{
    // The stored spacing is clamped on load; guard the division all the same.
    return std::max(1, m_chart->barSpacing);
}

// Without a window the width counts as 0. With spacing 8 the right column is then -4, and -4 / 8
// truncates to 0, so the first visible slot equals the last until OnSize supplies a real width.
int CTimeScalePane::ClientRight() const
{
    if (GetSafeHwnd() == nullptr)
        return 0;
    CRect client;
    GetClientRect(&client);
    return client.right;
}

int CTimeScalePane::SlotCount() const
{
    CDataSet* set = m_chart->GetDataSet();
    DataSetLock lock(set);
    return set == nullptr ? 0 : set->GetTimeAxisSize();
}

bool CTimeScalePane::HasBars() const
{
    return m_chart->GetDataSet() != nullptr && m_chart->GetBarCount() > 0;
}

int CTimeScalePane::IndexToX(int index) const
{
    return m_rightX - (m_lastIndex - index) * Spacing();
}

// Adding half a spacing rounds to the nearest column. With spacing 8, right column 196 and last
// slot 100, x = 193 gives 7 / 8 = 0 and slot 100, while x = 192 gives 8 / 8 = 1 and slot 99. To
// the right of the last column truncation toward zero widens its reach: slot 101 starts only at x
// = 208.
int CTimeScalePane::XToIndex(int x) const
{
    const int spacing = Spacing();
    return m_lastIndex - (spacing / 2 + m_rightX - x) / spacing;
}

int CTimeScalePane::XToIndexChecked(int x) const
{
    const int index = XToIndex(x);
    return index < 0 || index >= SlotCount() ? -1 : index;
}

// Finds the slots on either side of x by taking the nearest one and comparing x with its column.
// With spacing 8 and slot 100 at 196, x = 198 gives 100 and 101, x = 194 gives 99 and 100, and x =
// 196 gives 100 with right = -1, meaning exactly on a column. The right slot is not checked
// against the end of the time axis.
bool CTimeScalePane::BracketX(int x, int& left, int& right) const
{
    left = XToIndex(x);
    if (left == -1)
        return false;
    const int barX = IndexToX(left);
    if (x > barX)
        right = left + 1;
    else if (x < barX)
    {
        right = left;
        left = left - 1;
        if (left < 0)
            return false;
    }
    else
        right = -1;
    return true;
}

std::int32_t CTimeScalePane::IndexToTime(int index) const
{
    CDataSet* set = m_chart->GetDataSet();
    DataSetLock lock(set);
    return set == nullptr ? -1 : set->GetTime(index);
}

int CTimeScalePane::TimeToIndex(std::int32_t t) const
{
    CDataSet* set = m_chart->GetDataSet();
    DataSetLock lock(set);
    return set == nullptr ? -1 : set->FindIndex(t);
}

int CTimeScalePane::TimeToX(std::int32_t t) const
{
    const int index = TimeToIndex(t);
    return index < 0 ? -1 : IndexToX(index);
}

// ---------------------------------------------------------------------------
// Range and zoom

void CTimeScalePane::RecomputeRight()
{
    m_rightX = ClientRight() - Spacing() / 2;
}

// With keepLast the current right edge stays; otherwise the view jumps to the last projected
// future slot. In a client 200 pixels wide with spacing 8 the right column is 196, and 196 / 8 =
// 24 puts the first slot 24 before the last. The first slot goes negative when there are fewer
// slots than columns, so the painting code raises it to 0.
void CTimeScalePane::UpdateVisibleRange(bool keepLast)
{
    if (!keepLast)
        m_lastIndex =
            m_chart->GetDataSet() == nullptr ? 0 : m_chart->GetBarCount() + m_chart->GetFutureBars() - 1;
    RecomputeRight();
    m_firstIndex = m_lastIndex - m_rightX / Spacing();
    if (m_chart->GetDataSet() != nullptr)
        m_chart->UpdateHomeButton();
}

void CTimeScalePane::ResetSpacing(bool restore)
{
    if (restore)
    {
        m_chart->barSpacing = m_chart->defaultBarSpacing;
        m_chart->barWidth = m_chart->defaultBarWidth;
    }
    UpdateVisibleRange(false);
    m_chart->EmitRangeChanged();
}

// A positive n moves the view toward older bars. The position is not limited here; DrawPane and
// DrawGridLines check for a range that lies wholly outside the time axis.
void CTimeScalePane::Scroll(int n)
{
    m_lastIndex -= n;
    UpdateVisibleRange(true);
    m_chart->EmitRangeChanged();
}

// Advances the view by one slot, but only while it reaches past the newest bar, so a user who has
// scrolled back into history is not moved. With 100 bars and last slot 104, the last becomes 105
// and the first also moves up by one. Unlike Scroll, it sends no range event.
void CTimeScalePane::FollowNewBar()
{
    if (m_chart->GetDataSet() == nullptr || m_lastIndex < m_chart->GetBarCount())
        return;
    const int oldLast = m_lastIndex;
    ++m_lastIndex;
    RecomputeRight();
    m_firstIndex = oldLast - m_rightX / Spacing() + 1;
}

void CTimeScalePane::SetSpacing(int spacing)
{
    spacing = std::clamp(spacing, CChartInfo::kMinSpacing, CChartInfo::kMaxSpacing);
    const int old = m_chart->barSpacing;
    if (spacing == old)
        return;
    m_chart->barSpacing = spacing;
    // The bar width follows the zoom only as far as needed: zooming in raises it to at least w0,
    // zooming out lowers it to at most w0, and a width already on the right side stays. With a
    // default width of 2, going from spacing 8 to 16 makes w0 4 and widens a bar of 2 to 4; going
    // back makes w0 2 and narrows it again.
    const int w0 = std::max(spacing / 4, m_chart->defaultBarWidth);
    if (spacing > old && m_chart->barWidth < w0)
        m_chart->barWidth = w0;
    else if (spacing < old && m_chart->barWidth > w0)
        m_chart->barWidth = w0;
    // The last visible slot stays, so zooming keeps the right edge.
    RecomputeRight();
    m_firstIndex = m_lastIndex - m_rightX / spacing;
    if (m_chart->GetDataSet() != nullptr)
        m_chart->UpdateHomeButton();
    m_chart->EmitRangeChanged();
}

void CTimeScalePane::StepBarSpacing(int step)
{
    SetSpacing(std::clamp(m_chart->barSpacing + step, CChartInfo::kMinSpacing, CChartInfo::kMaxSpacing));
}

void CTimeScalePane::StepBarWidth(int step)
{
    // Bar width takes no part in the slot mapping, so the visible range needs no update; only the
    // width and general change events are sent.
    m_chart->barWidth =
        std::clamp(m_chart->barWidth + step, CChartInfo::kMinSpacing, CChartInfo::kMaxSpacing);
    m_chart->EmitBarWidthChanged();
    m_chart->EmitChanged();
}

void CTimeScalePane::FitBarsToWidth(int n)
{
    CRect client;
    if (GetSafeHwnd() != nullptr)
        GetClientRect(&client);
    // Fitting 100 bars into 600 pixels gives a spacing of 6. The division rounds down, and the
    // clamp can still raise the result, in which case fewer than n bars fit.
    const int spacing = n > 0 ? client.Width() / n : 1;
    m_chart->barSpacing = std::clamp(spacing, CChartInfo::kMinSpacing, CChartInfo::kMaxSpacing);
    m_chart->barWidth = m_chart->defaultBarWidth;
    UpdateVisibleRange(false);
    m_chart->EmitRangeChanged();
}

// ---------------------------------------------------------------------------
// Marker

void CTimeScalePane::BroadcastTimeAtX(int x)
{
    if (!HasBars())
        return;
    // A position outside the time axis snaps to its first or last slot. The inner max keeps the
    // upper bound from falling below 0, since std::clamp requires ordered bounds.
    const int index = std::clamp(XToIndex(x), 0, std::max(0, SlotCount() - 1));
    if (CursorTimeBroadcaster())
        CursorTimeBroadcaster()(IndexToTime(index));
}

// Returns true only when the mark moved to another slot. A time with no slot leaves the old mark
// in place, and repainting is left to the caller.
bool CTimeScalePane::SetMarkerTime(std::int32_t t)
{
    const int index = TimeToIndex(t);
    if (index < 0 || index == m_markedIndex)
        return false;
    m_markedIndex = index;
    return true;
}

void CTimeScalePane::MoveMarker(int n)
{
    if (!HasBars())
        return;
    // Starting without a mark (-1), a step of 1 lands on slot 0, and so does any step back. The
    // new position is only sent out; m_markedIndex does not change here.
    const int index = std::clamp(m_markedIndex + n, 0, std::max(0, SlotCount() - 1));
    if (CursorTimeBroadcaster())
        CursorTimeBroadcaster()(IndexToTime(index));
}

// With the cross hairs off, the mark is kept and false is returned, so nothing is repainted.
bool CTimeScalePane::ClearMarker()
{
    if (m_chart->crossHairs == 0)
        return false;
    m_markedIndex = -1;
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return true;
}

// Excludes the newest bar as well as the future slots. With 100 bars, marks 0 to 98 give a time,
// mark 99 gives -1, and IsMarkerInFuture starts at 100, so the newest bar belongs to neither
// answer.
std::int32_t CTimeScalePane::GetMarkedTime() const
{
    if (m_markedIndex < 0 || !HasBars() || m_markedIndex >= m_chart->GetBarCount() - 1)
        return -1;
    return IndexToTime(m_markedIndex);
}

bool CTimeScalePane::IsMarkerInFuture() const
{
    return m_markedIndex >= 0 && HasBars() && m_markedIndex >= m_chart->GetBarCount();
}

std::int32_t CTimeScalePane::GetMarkedFutureTime() const
{
    return IsMarkerInFuture() ? IndexToTime(m_markedIndex) : -1;
}

void CTimeScalePane::DrawMarker(CDC* dc, COLORREF colour, const CRect& rect) const
{
    if (m_markedIndex < 0)
        return;
    // Columns are relative to the pane's left edge, so rect.left moves them into the target
    // rectangle. The mark may have been scrolled out of view, hence the bounds test.
    const int x = IndexToX(m_markedIndex) + rect.left;
    if (x >= rect.left && x < rect.right)
        dc->FillSolidRect(x, rect.top, 1, rect.Height(), colour);
}

void CTimeScalePane::DrawGridLines(CDC* dc, const CMXChartPalette& colours, const CRect& rect) const
{
    CDataSet* set = m_chart->GetDataSet();
    if (m_chart->grid == 0 || colours.grid == kNoColour || set == nullptr || m_chart->GetBarCount() <= 0 ||
        m_lastIndex < 0)
        return;
    // SlotCount takes the same lock again while this one is held, so the lock has to allow nesting
    // on one thread.
    DataSetLock lock(set);
    const int slots = SlotCount();
    const int first = std::max(m_firstIndex, 0);
    if (first >= slots)
        return;
    const int interval = set->GetInterval();
    // Numbers the period a time falls in; a grid line goes where the number changes between
    // neighbouring slots. Multiplying the year by 12 keeps months of different years apart:
    // December 2023 is 24288 and January 2024 is 24289. Hours and days are counted from 1970, so
    // the same hour on two days also differs.
    auto period = [&](std::int32_t t) -> int
    {
        const TimeFields f = Split(t);
        if (interval == -2)
            return f.year;
        if (interval <= 0)
            return f.year * 12 + f.month;
        if (interval < 15)
            return (t / 3600);
        if (interval <= 60)
            return t / SECONDS_PER_DAY;
        return 0; // weeks are found by the weekday below
    };
    // Starting from the slot just left of the view lets a period that begins exactly at the first
    // visible slot get its line. Slot 0 has no predecessor and gets none.
    std::int32_t previous = first > 0 ? set->GetTime(first - 1) : -1;
    for (int i = first; i <= m_lastIndex && i < slots; ++i)
    {
        const std::int32_t t = set->GetTime(i);
        if (t < 0)
        {
            // A negative previous time suppresses the comparison, so the first slot after a gap
            // draws no line.
            previous = t;
            continue;
        }
        bool changed = false;
        if (previous >= 0)
        {
            if (interval > 60)
                changed = Weekday(t) < Weekday(previous);
            else
                changed = period(t) != period(previous);
        }
        if (changed)
            dc->FillSolidRect(IndexToX(i) + rect.left, rect.top, 1, rect.Height(), colours.grid);
        previous = t;
    }
}

// ---------------------------------------------------------------------------
// Painting

int CTimeScalePane::DailyMonthStep(int spacing, int widestMonth)
{
    // e is how many month names fit side by side in the width of 260 slots. With spacing 1 and a
    // name 30 pixels wide, 260 / 30 = 8 gives a step of 2; spacing 3 gives 26 and labels every
    // month. Each step divides 12, so the same months are labelled every year. An unmeasured width
    // of 0 avoids the division and labels every month.
    const int e = widestMonth > 0 ? spacing * 260 / widestMonth : 12;
    if (e >= 12)
        return 1;
    if (e >= 6)
        return 2;
    if (e >= 4)
        return 3;
    if (e >= 2)
        return 6;
    return 12;
}

void CTimeScalePane::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const CMXChartPalette& colours = m_chart->GetColors();
    const COLORREF background = colours.scaleGradientOn ? colours.scaleGradient : colours.scaleBackground;
    // The lock covers all reads of bars and slots below, so any new exit from this method must
    // also unlock and put the old font back.
    m_chart->LockData();
    CFont* oldFont = dc->SelectObject(&m_chart->normalFont);
    dc->SetTextColor(colours.text);
    dc->SetBkColor(background);
    dc->FillSolidRect(&client, background);

    CDataSet* set = m_chart->GetDataSet();
    const int first = std::max(m_firstIndex, 0);
    if (set != nullptr && m_chart->GetBarCount() > 0 && m_lastIndex >= 0 && first < SlotCount())
        DrawLabels(dc, first, std::min(m_lastIndex, SlotCount() - 1));
    // Drawn after the labels because its opaque text has to cover those beneath it.
    if (set != nullptr && m_chart->crossHairs != 0 && m_markedIndex >= 0)
        DrawMarkerLabel(dc, colours);
    dc->FillSolidRect(0, 0, client.Width(), 1, colours.grid);

    dc->SelectObject(oldFont);
    m_chart->UnlockData();
}

void CTimeScalePane::DrawLabels(CDC* dc, int first, int last) const
{
    const int interval = m_chart->GetDataSet()->GetInterval();
    const int x = IndexToX(first);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    if (interval == -2)
        DrawMonthlyLabels(dc, first, last, x);
    else if (interval == -1)
        DrawWeeklyLabels(dc, first, last, x);
    else if (interval == 0)
        DrawDailyLabels(dc, first, last, x);
    else if (interval < 15)
        DrawMinuteLabels(dc, first, last, x);
    else
        DrawHourLabels(dc, first, last, x);
}

// Centres a second-row label in its span and clips it there, so a long text cannot run into the
// next period. The alignment is restored because first-row labels, drawn in turn with these, rely
// on left alignment.
void CTimeScalePane::DrawSpan(CDC* dc, int left, int right, const std::string& text) const
{
    const int h = m_chart->textHeight;
    const CRect clip(left, h, right, 2 * h);
    const UINT align = dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->ExtTextOut((left + right) / 2, h, ETO_OPAQUE | ETO_CLIPPED, &clip, text);
    dc->SetTextAlign(align);
}

// A row-2 label runs over the bars of one period; `key` tells periods apart
// and `label` gives the text of the period that ends.
namespace
{
// Walks the slots once and feeds both label rows. row1 sees each valid slot with the time before
// it; row2 is called when the key changes and once more for the span still open at the end. With
// spacing 10, x = 4 and keys A, A, B, row1 runs at 4, 14 and 24, and row2 gets A from 4 to 24 and
// B from 24 to 34. Slots without a time are skipped but still advance x.
template <typename Key, typename Row1, typename Row2>
void WalkLabels(const CDataSet& set, int first, int last, int x, int spacing, Key key, Row1 row1, Row2 row2)
{
    int spanLeft = x;
    std::int32_t spanTime = set.GetTime(first);
    std::int32_t previous = -1;
    for (int i = first; i <= last; ++i, x += spacing)
    {
        const std::int32_t t = set.GetTime(i);
        if (t < 0)
            continue;
        row1(t, previous, x);
        if (previous >= 0 && key(t) != key(previous))
        {
            row2(spanTime, t, spanLeft, x, false);
            spanLeft = x;
            spanTime = t;
        }
        previous = t;
    }
    if (spanTime >= 0)
        row2(spanTime, -1, spanLeft, x, true);
}
} // namespace

void CTimeScalePane::DrawMinuteLabels(CDC* dc, int first, int last, int x) const
{
    const CDataSet& set = *m_chart->GetDataSet();
    if (Split(set.GetTime(first)).month == 0)
        return;
    int nextX = x;
    const int gap = 3 * m_chart->spaceWidth + m_chart->decWidth;
    WalkLabels(
        set, first, last, x, Spacing(), [](std::int32_t t) { return t / SECONDS_PER_DAY; },
        [&](std::int32_t t, std::int32_t previous, int barX)
        {
            // Only the first bar of each hour is a candidate. One dropped for lack of room is not
            // retried on the next bar, since the comparison is with the previous bar and not with
            // the last label drawn.
            if (previous >= 0 && t / 3600 == previous / 3600)
                return;
            if (barX < nextX)
                return;
            const TimeFields f = Split(t);
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d", f.hour, f.minute);
            dc->TextOut(barX, 0, text);
            // nextX is the first pixel free for another label. A text 30 wide at 100 with a gap of
            // 12 sets it to 142, so a candidate at 130 is dropped.
            nextX = barX + dc->GetTextExtent(text).cx + gap;
        },
        [&](std::int32_t t, std::int32_t, int left, int right, bool)
        {
            const TimeFields f = Split(t);
            char text[16];
            std::snprintf(text, sizeof text, "%s %02d", MonthName(f.month), f.day);
            DrawSpan(dc, left, right, text);
        });
}

void CTimeScalePane::DrawHourLabels(CDC* dc, int first, int last, int x) const
{
    const CDataSet& set = *m_chart->GetDataSet();
    int nextX = x;
    const int gap = 3 * m_chart->spaceWidth;
    WalkLabels(
        set, first, last, x, Spacing(),
        [](std::int32_t t)
        {
            const TimeFields f = Split(t);
            return f.year * 12 + f.month;
        },
        [&](std::int32_t t, std::int32_t previous, int barX)
        {
            // The first row shows the day of the month at the first bar of a new week, found by
            // the drop in weekday number.
            if (previous < 0 || Weekday(t) >= Weekday(previous) || barX < nextX)
                return;
            char text[8];
            std::snprintf(text, sizeof text, "%d", Split(t).day);
            dc->TextOut(barX, 0, text);
            nextX = barX + dc->GetTextExtent(text).cx + gap;
        },
        [&](std::int32_t t, std::int32_t next, int left, int right, bool lastSpan)
        {
            const TimeFields f = Split(t);
            char text[16];
            // The year is added only to a month after which the month number falls, as from 12 to
            // 1. lastSpan is tested first because the final span passes -1 as the next time.
            if (!lastSpan && Split(next).month < f.month)
                std::snprintf(text, sizeof text, "%s %d", MonthName(f.month), f.year);
            else
                std::snprintf(text, sizeof text, "%s", MonthName(f.month));
            DrawSpan(dc, left, right, text);
        });
}

void CTimeScalePane::DrawDailyLabels(CDC* dc, int first, int last, int x) const
{
    const CDataSet& set = *m_chart->GetDataSet();
    const int step = DailyMonthStep(Spacing(), m_chart->widestMonth);
    int nextX = x;
    WalkLabels(
        set, first, last, x, Spacing(), [](std::int32_t t) { return Split(t).year; },
        [&](std::int32_t t, std::int32_t previous, int barX)
        {
            const TimeFields f = Split(t);
            if (previous >= 0 && Split(previous).month == f.month)
                return;
            // With a step of 3 this keeps months 1, 4, 7 and 10.
            if ((f.month - 1) % step != 0 || barX < nextX)
                return;
            dc->TextOut(barX, 0, MonthName(f.month));
            nextX = barX + m_chart->widestMonth;
        },
        [&](std::int32_t t, std::int32_t, int left, int right, bool lastSpan)
        {
            // A year cut short by the left edge may be too narrow for its number; with
            // halfAverageCharWidth 4, spans under 16 pixels are left blank. The last span is
            // always labelled, though clipped.
            if (!lastSpan && right - left < 4 * m_chart->halfAverageCharWidth)
                return;
            DrawSpan(dc, left, right, std::to_string(Split(t).year));
        });
}

void CTimeScalePane::DrawWeeklyLabels(CDC* dc, int first, int last, int x) const
{
    const CDataSet& set = *m_chart->GetDataSet();
    int nextX = x;
    WalkLabels(
        set, first, last, x, Spacing(), [](std::int32_t t) { return Split(t).year; },
        [&](std::int32_t t, std::int32_t previous, int barX)
        {
            const TimeFields f = Split(t);
            // Groups months into quarters: March gives 2 / 3 = 0 and April 3 / 3 = 1. The label
            // names the month of the quarter's first bar in view.
            if (previous >= 0 && (Split(previous).month - 1) / 3 == (f.month - 1) / 3)
                return;
            if (barX < nextX)
                return;
            dc->TextOut(barX, 0, MonthName(f.month));
            nextX = barX + m_chart->widestMonth;
        },
        [&](std::int32_t t, std::int32_t, int left, int right, bool)
        { DrawSpan(dc, left, right, std::to_string(Split(t).year)); });
}

void CTimeScalePane::DrawMonthlyLabels(CDC* dc, int first, int last, int x) const
{
    const CDataSet& set = *m_chart->GetDataSet();
    WalkLabels(
        set, first, last, x, Spacing(), [](std::int32_t t) { return Split(t).year; },
        [](std::int32_t, std::int32_t, int) {},
        [&](std::int32_t t, std::int32_t, int left, int right, bool)
        { DrawSpan(dc, left, right, std::to_string(Split(t).year)); });
}

// Expects a data set, which DrawPane checks before calling. Daily and longer intervals show a
// date; intraday ones add the time.
void CTimeScalePane::DrawMarkerLabel(CDC* dc, const CMXChartPalette& colours) const
{
    const std::int32_t t = IndexToTime(m_markedIndex);
    if (t < 0)
        return;
    std::string text;
    if (m_chart->GetDataSet()->GetInterval() < 1)
        text = FormatDate(t, false);
    else
    {
        const TimeFields f = Split(t);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%02d/%02d %02d:%02d", f.month, f.day, f.hour, f.minute);
        text = buffer;
    }
    dc->SetBkMode(OPAQUE);
    dc->SetTextColor(colours.scaleBackground);
    dc->SetBkColor(colours.crosshairs);
    const UINT align = dc->SetTextAlign(TA_CENTER | TA_TOP);
    dc->TextOut(IndexToX(m_markedIndex), 0, text);
    dc->SetTextAlign(align);
}

// ---------------------------------------------------------------------------
// Input

void CTimeScalePane::OnSize(UINT type, int cx, int cy)
{
    CBufferedWnd::OnSize(type, cx, cy);
    RecomputeRight();
    // The last slot stays put, so resizing shows or hides older bars at the left.
    m_firstIndex = m_lastIndex - m_rightX / Spacing();
}

BOOL CTimeScalePane::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if ((m_chart->interactionFlags & 2) != 0)
    {
        ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        return TRUE;
    }
    return CBufferedWnd::OnSetCursor(wnd, hitTest, message);
}

void CTimeScalePane::OnLButtonDown(UINT flags, CPoint point)
{
    if ((m_chart->interactionFlags & 2) == 0)
        return;
    // Capture keeps the moves and the button release coming when the pointer leaves this narrow
    // pane.
    SetCapture();
    m_dragging = true;
    m_dragStartX = point.x;
}

void CTimeScalePane::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_dragging || CWnd::GetCapture() != this)
        return;
    // Dragging to the left widens the bars, four pixels a step.
    const int d = (m_dragStartX - point.x) / 4;
    // Dragging from 100 to 91 gives 9 / 4 = 2, so spacing 8 becomes 10 and the origin moves to 91.
    // Moves too short for a step keep the origin, so slow dragging still adds up. A step beyond a
    // limit is refused whole.
    const int spacing = m_chart->barSpacing;
    if (d == 0 || spacing + d < CChartInfo::kMinSpacing || spacing + d > CChartInfo::kMaxSpacing)
        return;
    SetSpacing(spacing + d);
    m_dragStartX = point.x;
    Invalidate(FALSE);
}

void CTimeScalePane::OnLButtonUp(UINT flags, CPoint point)
{
    // Capture is released only if this pane began a drag, since ReleaseCapture acts on whichever
    // window of the thread holds it.
    if (m_dragging)
    {
        m_dragging = false;
        ReleaseCapture();
    }
}
