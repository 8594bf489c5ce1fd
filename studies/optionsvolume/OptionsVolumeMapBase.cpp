/*
 * Draws per-expiration ladders of call and put bars right of a daily chart and handles the mouse
 * on them. Binding a data set creates the live day's record (date -1); Calculate fills the
 * selected day and its history days, then aggregates them, and the paint methods only read the
 * result. Painting, clicks and hover each derive their positions from BlockOf, LadderTop,
 * LadderBottom and m_lineHeight, so a layout change has to be made in all three. m_selectedDate
 * picks the record shown, while m_mouseState changes the view temporarily during a press.
 */
#include "studies/optionsvolume/OptionsVolumeMapBase.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "studies/framework/Bars.h"
#include "studies/framework/DataPane.h"
#include "studies/optionsvolume/OptionContextMenu.h"
#include "studies/optionsvolume/OptionsVolumeDialog.h"
#include "studies/optionsvolume/OptionsVolumeMap.h"
#include "studies/optionsvolume/OptionsVolumeStudyProperties.h"
#include "studies/optionsvolume/StudyFontMetrics.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ovmap
{
// Tests for the NO_VALUE marker as well as for infinities and NaN, so a value that passes can be
// divided and cast to pixels.
bool Present(double v)
{
    return v != NO_VALUE && std::isfinite(v);
}

// Sets alignment and colour on each call and leaves them in the DC; an empty string returns first
// and leaves both as they were.
void Text(CDC* dc, int x, int y, UINT align, COLORREF color, const std::string& text)
{
    if (text.empty())
        return;
    dc->SetTextAlign(align);
    dc->SetTextColor(color);
    dc->TextOut(x, y, text);
}

// (int)(value / scale * room), 0 without a scale.
int BarHeight(double value, double scale, int room)
{
    // A value of 50 on a scale of 200 with 40 pixels of room gives 10. The cast truncates, so a
    // small value can come out as 0 and draw nothing.
    return scale > 0 && Present(value) ? static_cast<int>(value / scale * room) : 0;
}

// The day the user points at: a bar's date, -1 past the last finished day.
std::int32_t PickedDate(const CDataSet& set, int bar, bool beforeSession)
{
    // The count and the time are read under one lock so that they belong together. With 100 bars,
    // bar 99 gives -1 (the live day) and bar 98 its date; before the session bar 99 is already a
    // finished day and gives its date too.
    DataSetLock lock(&set);
    const int limit = beforeSession ? set.GetCount() : set.GetCount() - 1;
    return bar >= 0 && bar < limit ? set.GetTime(bar) : -1;
}
} // namespace ovmap

std::string OvmPriceText(double value, int code)
{
    std::string out;
    FormatPrice(out, value, code);
    return out;
}

// NO_VALUE stands for a null quote, a missing field and a non-finite price alike, so callers need
// a single test. The quote stays locked just for the read.
double OvmQuoteLast(const CSnapshot* quote)
{
    double last = NO_VALUE;
    if (quote == nullptr)
        return NO_VALUE;
    quote->Lock();
    if (!quote->GetValue(SSX_LAST, last) || !ovmap::Present(last))
        last = NO_VALUE;
    quote->Unlock();
    return last;
}

// Adds no line when either number is missing or the divisor is 0; 300 against an average of 200
// adds a ratio of 1.5.
void OvmAppendRatio(std::string& text, double value, double divisor)
{
    if (ovmap::Present(divisor) && divisor != 0 && ovmap::Present(value))
        text += "\nRatio:\t" + OvmPriceText(value / divisor, 2);
}

// Divides the larger side by the smaller, so the figure is at least 1: 300 calls and 100 puts give
// 3 tagged Call. Equal sides give 1 tagged Put, and a side at 0 or below adds nothing.
void OvmAppendImbalance(std::string& text, double call, double put)
{
    if (std::min(call, put) > 0)
        text += "\nImb:\t" + OvmPriceText(call > put ? call / put : put / call, 2) +
                (call > put ? " (Call)" : " (Put)");
}

// ---- History slots --------------------------------------------------------------

int OvmHistorySlots::Width(int halfWidth, int n)
{
    // The block is 2 * halfWidth + 1 pixels wide and holds n history days plus today, with one
    // pixel between slots. For halfWidth 30 and n 5 that is (60 - 5 + 1) / 6 = 9 pixels per slot;
    // six slots and five gaps use 59 of the 61.
    return (2 * halfWidth - n + 1) / (n + 1);
}

int OvmHistorySlots::Start(int left, int halfWidth, int n)
{
    // Centres the slots by putting half of the unused pixels on the left. In the same example (60
    // - 10 * 6 + 2) / 2 = 1, so the first slot starts one pixel inside the block.
    return left + (2 * halfWidth - (Width(halfWidth, n) + 1) * (n + 1) + 2) / 2;
}

// Inverse of the layout above: p is the pitch from slot to slot and r the pixels left over. For a
// 61 pixel block and n 5, p is 10 and r is 1, so x = left + 25 falls in slot 2. The far right edge
// can yield n + 1 (left + 60 gives 6), so callers must check the upper bound; a block narrower
// than its slots gives -1.
int OvmHistorySlots::At(int x, int left, int halfWidth, int n)
{
    const int p = (2 * halfWidth + 1) / (n + 1);
    const int r = (2 * halfWidth + 1) - p * (n + 1);
    return p > 0 ? (x - r / 2 - left) / p : -1;
}

// ---- The study ------------------------------------------------------------------

template <class P>
COptionsVolumeMapBase<P>::COptionsVolumeMapBase(CStudy* source, CChartInfo* chartInfo, int id, int command,
                                                IDataFeed* feed)
    : CStudy(chartInfo, id), m_days([this] { QueueRefresh(); }, feed)
{
    // The day records get a callback that ends in QueueRefresh. The font is built here already
    // because the layout needs its line height.
    commandId = command;
    overlay = true;
    numberFormat = 4000;
    inheritsFormat = 0;
    input.outputIndex = CBars::kClose;
    if (source != nullptr)
        SetSource(source, CBars::kClose);
    RebuildFont();
}

template <class P> COptionsVolumeMapBase<P>::~COptionsVolumeMapBase()
{
    // The records' subscriptions go before anything their callbacks reach.
    m_days.ClearDays();
}

// The gate for the whole study: null unless the chart's set has interval 0 (daily) and at least
// one bar. A non-null result also proves that chart is not null, which DayBarIndex and
// RunContextCommand rely on.
template <class P> CDataSet* COptionsVolumeMapBase<P>::DataSet() const
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    return set != nullptr && set->GetInterval() == 0 && LockedBarCount(set) > 0 ? set : nullptr;
}

template <class P> void COptionsVolumeMapBase<P>::QueueRefresh()
{
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

// Has to run after each change of fontSize, as the constructor, Load and ApplyProperties do. The
// two metrics position the labels, and the line height also sets the click and hover zones.
template <class P> void COptionsVolumeMapBase<P>::RebuildFont()
{
    const StudyFontMetrics metrics = BuildStudyFont(m_font, this->fontSize);
    m_lineHeight = metrics.lineHeight;
    m_spaceWidth = metrics.spaceWidth;
}

// The settings that decide which expirations and strikes are gathered. ApplyProperties compares
// two of these to tell whether the day records can stay, so a new setting of that kind belongs in
// here.
template <class P> OptionsVolumeWindow COptionsVolumeMapBase<P>::Window() const
{
    return {this->strikeCount, this->monthsOut, this->skipMonthly, this->monthlySkipDays,
            this->useWeeklies, this->weeksOut,  this->skipWeekly,  this->weeklySkipDays};
}

// Open interest has its own pair of colours; premium volume and contract volume share the other
// pair.
template <class P> COLORREF COptionsVolumeMapBase<P>::CallsColor() const
{
    return this->model == kOvmOpenInterest ? this->oiCallColor : this->volumeCallColor;
}

template <class P> COLORREF COptionsVolumeMapBase<P>::PutsColor() const
{
    return this->model == kOvmOpenInterest ? this->oiPutColor : this->volumePutColor;
}

// The current colour is used only while the live day is selected and no history day is held down
// in the history box.
template <class P> COLORREF COptionsVolumeMapBase<P>::MarkerColor() const
{
    return m_selectedDate == -1 && m_mouseState != kMouseHistory ? this->currentColor : this->historicColor;
}

template <class P> COLORREF COptionsVolumeMapBase<P>::Background() const
{
    return chart != nullptr ? chart->GetColors().chartBackground : RGB(255, 255, 255);
}

template <class P> COLORREF COptionsVolumeMapBase<P>::TextColor() const
{
    return chart != nullptr ? chart->GetColors().text : RGB(0, 0, 0);
}

// Bar width in pixels, from the time axis if there is one, else from the chart, else 6. It is at
// least 1 because BlockGap divides by it.
template <class P> int COptionsVolumeMapBase<P>::Spacing() const
{
    const int s = chart != nullptr && chart->timeScalePane != nullptr ? chart->timeScalePane->GetBarSpacing()
                  : chart != nullptr                                  ? chart->barSpacing
                                                                      : 6;
    return std::max(s, 1);
}

// ---- Day records ----------------------------------------------------------------

template <class P> OptionsVolumeDay* COptionsVolumeMapBase<P>::CreateDay(std::int32_t date)
{
    // A date of -1 asks for the live day's record. Without a daily set nothing is created and the
    // result is null.
    CDataSet* set = DataSet();
    return set != nullptr ? m_days.CreateDay(set, date) : nullptr;
}

// The selections go with the records, since rows, history indices and strikes refer to them. It
// also clears m_beforeSession, so OnDataSetBound must read the session state after this call.
template <class P> void COptionsVolumeMapBase<P>::ClearDays()
{
    m_days.ClearDays();
    m_selectedDate = -1;
    m_beforeSession = false;
    m_mouseState = kMouseNone;
    m_pressedHistory = -1;
    m_selectedStrike = NO_VALUE;
    m_selectedRow = -1;
}

// The live day sits on the last bar, or one past it before the session opens: with 100 bars that
// is 99 or 100. Without a data set the result is -1.
template <class P> int COptionsVolumeMapBase<P>::DayBarIndex(std::int32_t date) const
{
    const CDataSet* set = DataSet();
    if (set == nullptr)
        return -1;
    DataSetLock lock(set);
    if (date == -1)
        return m_beforeSession ? set->GetCount() : set->GetCount() - 1;
    return chart->timeScalePane != nullptr ? chart->timeScalePane->TimeToIndex(date) : set->FindIndex(date);
}

// Returns false when the date is already selected. A record that exists is reused, so going back
// to a visited day creates nothing new.
template <class P> bool COptionsVolumeMapBase<P>::SelectDate(std::int32_t date)
{
    if (date == m_selectedDate)
        return false;
    m_selectedDate = date;
    // The strike selection belonged to the rows of the day left.
    m_selectedStrike = NO_VALUE;
    m_selectedRow = -1;
    m_pressedHistory = -1;
    // Created only after m_selectedDate is set; until its rows are built, Calculate skips the day.
    if (FindDay(date) == nullptr)
        CreateDay(date);
    QueueRefresh();
    return true;
}

// Fills the record for the current model, so it has to run again after the model changes. A model
// that is neither premium volume nor open interest is computed as contract volume.
template <class P> void COptionsVolumeMapBase<P>::ComputeDay(OptionsVolumeDay& day) const
{
    if (this->model == kOvmPriceVolume)
        day.ComputePremium();
    else
        day.ComputeQuoteField(this->model == kOvmOpenInterest ? SSX_OPEN_INTEREST : SSX_VOLUME);
}

// Runs in a fixed order: rebuild if a bar was added, take in option lists that have arrived, then
// recompute the selected day. Other records are left alone until they are selected.
template <class P> void COptionsVolumeMapBase<P>::Calculate()
{
    CDataSet* set = DataSet();
    if (set == nullptr)
        return;
    int count = 0;
    bool beforeSession = false;
    {
        // Read up front: the pending lists below are subscribed at the feed.
        DataSetLock lock(set);
        count = set->GetCount();
        beforeSession = set->IsBeforeSession(NowLocal());
    }
    // With m_lastIndex 99 and 101 bars, 99 < 100 means a new bar, so the study starts over. Reset
    // sets the index to -1, which keeps this test from firing again before a full pass has stored
    // a new one.
    if (RebuildsOnNewBar() && m_lastIndex > 0 && m_lastIndex < count - 1)
    {
        Reset();
        // Drops the old records and creates a fresh live day. The method returns without
        // computing, because that day has no values yet.
        OnDataSetBound(set);
        QueueRefresh();
        return;
    }
    // Comes before the rowsBuilt test below so that rows built from a list that has just arrived
    // are computed in the same pass.
    if (m_days.IsPending())
        m_days.ProcessPendingLists(set, Window());
    // The flag can only fall here; binding a set is what raises it. Once it falls, the live day's
    // marker moves from the slot after the last bar onto the last bar.
    if (m_beforeSession && !beforeSession)
        m_beforeSession = false;
    // Nothing is computed for a day whose list has not yet been turned into rows.
    if (OptionsVolumeDay* day = SelectedDay(); day != nullptr && day->rowsBuilt)
    {
        ComputeDay(*day);
        for (auto& history : day->historyDays)
            ComputeDay(*history);
        // Last, because the totals, averages and scales have to see the new values of the day and
        // of its history days.
        day->Aggregate();
    }
    m_lastIndex = count - 1;
    SetLastComputed(count - 1);
}

// Clearing m_lastIndex tells Calculate that no bar count has been seen yet.
template <class P> void COptionsVolumeMapBase<P>::Reset()
{
    CStudy::Reset();
    m_lastIndex = -1;
}

// Starts over with a single live day unless ApplyProperties has asked to keep the records for
// exactly this set. That request counts once: it is cleared whether or not it matches.
template <class P> void COptionsVolumeMapBase<P>::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Kept only for the set the settings were applied on: another symbol rebuilds.
    const bool keep = m_keepFor != nullptr && m_keepFor == set;
    m_keepFor = nullptr;
    if (keep)
        return;
    ClearDays();
    if (set == nullptr)
        return;
    {
        DataSetLock lock(set);
        // Read after ClearDays, which would otherwise reset it to false.
        m_beforeSession = set->IsBeforeSession(NowLocal());
    }
    CreateDay(-1);
}

// ---- Geometry -------------------------------------------------------------------

template <class P> int COptionsVolumeMapBase<P>::BlockGap() const
{
    // The gap in bars that leaves room for labels beside a block, rounded to the nearest bar. With
    // spacing 6 and a label width of 40 it is (3 + 40) / 6 = 7; without labels one bar is enough.
    if (this->displayLabels == 0)
        return 1;
    const int s = Spacing();
    return (s / 2 + (chart != nullptr ? chart->scaleLabelWidth : 0)) / s;
}

template <class P>
typename COptionsVolumeMapBase<P>::Block
COptionsVolumeMapBase<P>::BlockOf(int row, const OptionsVolumeExpiry& expiry,
                                  const CTimeScalePane* timeAxis) const
{
    // Without a time axis only index is filled in, which is all GetValueRange needs; the pixel
    // fields and visible must not be used then.
    Block block;
    const CDataSet* set = DataSet();
    const int g = this->widthFactor;
    const int e = BlockGap();
    // On actual dates a block is centred on its expiration's own bar. Otherwise the blocks stand
    // side by side after the last bar: with 100 bars, g 5 and e 7 the first centre is 112 and the
    // next 112 + 24 = 136, leaving 13 bars between the two.
    if (this->expirationsOnActualDate != 0)
        block.index = expiry.barIndex;
    else
        block.index = LockedBarCount(set) + g + e + row * 2 * (g + e);
    if (timeAxis == nullptr)
        return block;
    // Widened by g on both sides so that a block whose centre has scrolled off still shows its
    // remaining half.
    block.visible = block.index >= timeAxis->GetFirstVisibleIndex() - g &&
                    block.index <= timeAxis->GetLastVisibleIndex() + g;
    block.xc = timeAxis->IndexToX(block.index);
    // right is exclusive. With g 5 and spacing 6 the half width is 30 and the block 61 pixels
    // wide, the centre pixel xc dividing calls from puts.
    block.halfWidth = g * Spacing();
    block.left = block.xc - block.halfWidth;
    block.right = block.xc + block.halfWidth + 1;
    return block;
}

// Returns the first row that covers the bar, which decides between blocks that overlap on actual
// dates. `block` belongs to the result only when that is not -1; after a miss it holds the last
// block tried.
template <class P>
int COptionsVolumeMapBase<P>::FindBlock(const OptionsVolumeDay& day, const CTimeScalePane* timeAxis, int bar,
                                        bool inclusive, Block& block) const
{
    const int g = this->widthFactor;
    for (size_t i = 0; i < day.rows.size(); ++i)
    {
        block = BlockOf(static_cast<int>(i), *day.rows[i], timeAxis);
        // For centre 112 and g 5, bars 107 to 116 count, and 117 as well when inclusive. Presses
        // use the narrow form, hover and the context menu the wide one.
        const int end = inclusive ? block.index + g + 1 : block.index + g;
        if (block.index - g <= bar && bar < end)
            return static_cast<int>(i);
    }
    return -1;
}

// Half an interval beyond the outer strikes leaves room for their bars: strikes 95 to 105 at
// interval 5 span 107.5 down to 92.5. The row must have strikes, so callers test for an empty one
// first.
template <class P>
int COptionsVolumeMapBase<P>::LadderTop(const CVerticalPriceScale& valueAxis,
                                        const OptionsVolumeExpiry& row) const
{
    return valueAxis.ValueToY(valueScale, row.LastStrike() + row.strikeInterval / 2);
}

template <class P>
int COptionsVolumeMapBase<P>::LadderBottom(const CVerticalPriceScale& valueAxis,
                                           const OptionsVolumeExpiry& row) const
{
    return valueAxis.ValueToY(valueScale, row.FirstStrike() - row.strikeInterval / 2);
}

// The selected day, or the history day held down in the history box. The index is checked against
// the list, so one that no longer fits falls back to the selected day.
template <class P>
const OptionsVolumeDay* COptionsVolumeMapBase<P>::DisplayDay(const OptionsVolumeDay& day) const
{
    if (m_mouseState == kMouseHistory && m_pressedHistory >= 0 &&
        m_pressedHistory < static_cast<int>(day.historyDays.size()))
        return day.historyDays[static_cast<size_t>(m_pressedHistory)].get();
    return &day;
}

template <class P> void COptionsVolumeMapBase<P>::GetValueRange(int firstBar, int lastBar)
{
    // Starts inverted, and stays so when no block lies in the bar range.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    const OptionsVolumeDay* day = SelectedDay();
    if (!IsComputed() || day == nullptr)
        return;
    const int g = this->widthFactor;
    // Value span of the history area under the ladder: two lines of distance plus a box of twice
    // the height factor. With factor 3 and 1.5 per line it is 8 * 1.5 = 12. m_valuePerLine comes
    // from the last DrawBackground, so the range follows the scale of the paint before.
    const double below =
        this->historicVolume != 0 ? (2.0 * this->historicHeightFactor + 2) * m_valuePerLine : 0.0;
    for (size_t i = 0; i < day->rows.size(); ++i)
    {
        const OptionsVolumeExpiry& row = *day->rows[i];
        if (row.strikes.empty())
            continue;
        // The bar index alone decides here, so no time axis is passed; a block counts as soon as
        // its edge reaches into the range.
        const int index = BlockOf(static_cast<int>(i), row, nullptr).index;
        if (index < firstBar - g || index > lastBar + g)
            continue;
        // The same limits as LadderTop and LadderBottom, as values instead of pixels.
        rangeHigh = std::max(rangeHigh, row.LastStrike() + row.strikeInterval / 2);
        const double low = row.FirstStrike() - row.strikeInterval / 2 - below;
        if (low != 0)
            rangeLow = std::min(rangeLow, low);
    }
}

// ---- Painting -------------------------------------------------------------------

template <class P>
void COptionsVolumeMapBase<P>::DrawBackground(CDC* dc, const CRect& plot,
                                              const CVerticalPriceScale& valueAxis,
                                              const CTimeScalePane* timeAxis)
{
    const OptionsVolumeDay* day = SelectedDay();
    if (!IsComputed() || day == nullptr || timeAxis == nullptr)
        return;
    const int h = m_lineHeight;
    // Kept for GetValueRange, which has no access to the pixel scale.
    m_valuePerLine = valueAxis.PixelsToSpan(valueScale, h);
    const int s = Spacing();
    // The live day goes by bar index because before the session it lies one past the last bar,
    // where no date exists yet.
    const int x =
        m_selectedDate == -1 ? timeAxis->IndexToX(DayBarIndex(-1)) : timeAxis->TimeToX(m_selectedDate);
    const COLORREF marker = MarkerColor();
    const COLORREF background = Background();
    // Solid squares cap the marker column at both ends; the part between them is blended with the
    // background.
    dc->FillSolidRect(x - s / 2, plot.top, s, s, marker);
    dc->FillSolidRect(x - s / 2, plot.bottom - s, s, s, marker);
    dc->FillSolidRect(x - s / 2, plot.top + s, s, plot.Height() - 2 * s, BlendColor(background, marker, 63));
    if (this->expirationBackground == 0)
        return;
    const COLORREF band = BlendColor(background, marker, 95);
    for (size_t i = 0; i < day->rows.size(); ++i)
    {
        const OptionsVolumeExpiry& row = *day->rows[i];
        const Block block = BlockOf(static_cast<int>(i), row, timeAxis);
        if (!block.visible || row.strikes.empty())
            continue;
        const int upper = LadderTop(valueAxis, row);
        const int lower = LadderBottom(valueAxis, row);
        FillGradientRect3(dc, CRect(block.left, upper, block.right, lower), band, background, band, true);
        if (this->historicVolume == 0)
            continue;
        // The box starts two lines under the ladder, leaving space for the totals line. DrawBlock,
        // OnMouseDown and HoverText use the same offset and height and must change together with
        // this.
        const int top = lower + 2 * h;
        const int boxHeight = 2 * this->historicHeightFactor * h;
        FillGradientRect3(dc, CRect(block.left, top, block.right, top + boxHeight), band, background, band,
                          false);
        // While a strike is held down, lines above and below mark the box as showing that strike's
        // history.
        if (m_mouseState == kMouseStrike && m_selectedRow == static_cast<int>(i))
        {
            dc->FillSolidRect(block.left, top - 1, block.right - block.left, 1, this->historicColor);
            dc->FillSolidRect(block.left, top + boxHeight + 1, block.right - block.left, 1,
                              this->historicColor);
        }
    }
}

template <class P>
void COptionsVolumeMapBase<P>::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                    const CTimeScalePane* timeAxis)
{
    if (!IsComputed() || timeAxis == nullptr)
        return;
    // Paired with RestoreDC at the end, which undoes the font, background mode and text alignment
    // set on the way; an early return between the two would leak them into the next drawing.
    const int saved = dc->SaveDC();
    dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    const OptionsVolumeDay* day = SelectedDay();
    // The bars are scaled to largestValue, so no block is drawn until the day has one.
    if (day != nullptr && day->largestValue != NO_VALUE)
    {
        const OptionsVolumeDay& display = *DisplayDay(*day);
        for (size_t i = 0; i < day->rows.size(); ++i)
        {
            const OptionsVolumeExpiry& own = *day->rows[i];
            // While a history day is held down, the values come from its row of the same
            // expiration but the position stays that of the selected day's row. An expiration
            // which that day lacks is not drawn.
            const OptionsVolumeExpiry* shown = &display == day ? &own : display.FindRow(own.expiration);
            const Block block = BlockOf(static_cast<int>(i), own, timeAxis);
            if (shown != nullptr && block.visible && !own.strikes.empty())
                DrawBlock(dc, valueAxis, block, static_cast<int>(i), *day, display, own, *shown);
        }
    }
    const int s = Spacing();
    if (m_mouseState == kMouseMarker)
    {
        // The dragged marker previews the date that releasing the button would select; -1 keeps it
        // at the live day in the current colour.
        COLORREF color = this->currentColor;
        int x = timeAxis->IndexToX(DayBarIndex(-1));
        if (m_dragDate != -1)
        {
            x = timeAxis->TimeToX(m_dragDate);
            // Full colour when the date already has a record, a blend with the background when one
            // would still have to be created.
            color = FindDay(m_dragDate) != nullptr ? this->historicColor
                                                   : BlendColor(Background(), this->historicColor, 127);
        }
        dc->FillSolidRect(x - s / 2, plot.top, s, plot.Height(), color);
    }
    if (DrawsTitle())
    {
        std::string title;
        GetTitle(title);
        ovmap::Text(dc, (plot.left + plot.right) / 2, plot.top, TA_CENTER | TA_TOP,
                    BlendColor(Background(), TextColor(), 191), title);
    }
    dc->RestoreDC(saved);
}

template <class P>
void COptionsVolumeMapBase<P>::DrawBlock(CDC* dc, const CVerticalPriceScale& valueAxis, const Block& block,
                                         int row, const OptionsVolumeDay& day,
                                         const OptionsVolumeDay& display, const OptionsVolumeExpiry& own,
                                         const OptionsVolumeExpiry& shown)
{
    const int h = m_lineHeight;
    const int upper = LadderTop(valueAxis, own);
    const int lower = LadderBottom(valueAxis, own);
    // Text is stacked upwards from the ladder: the header line if labels are on, then the
    // expiration with the model's suffix. OnMouseDown looks for clicks on these same two lines.
    int y = upper;
    if (this->displayLabels != 0)
    {
        const char* header = this->labelKind == 1 ? "PRICE" : this->labelKind == 2 ? "STRIKE" : HeaderWord();
        ovmap::Text(dc, block.xc, y, TA_CENTER | TA_BOTTOM, TextColor(), header);
        y -= h;
    }
    ovmap::Text(dc, block.xc, y, TA_CENTER | TA_BOTTOM, MarkerColor(),
                FormatDate(shown.expiration, false) + ModelSuffix());
    // Bars reach a quarter interval to either side of their strike, which leaves half an interval
    // free between neighbours.
    const double quarter = day.strikeInterval * 0.25;
    const bool strikePressed = m_mouseState == kMouseStrike && m_selectedRow == row;
    // Frames the held strike just outside its bar's upper and lower edges.
    if (strikePressed)
    {
        const int width = block.right - block.left;
        dc->FillSolidRect(block.left, valueAxis.ValueToY(valueScale, m_selectedStrike + quarter) - 1, width,
                          1, this->historicColor);
        dc->FillSolidRect(block.left, valueAxis.ValueToY(valueScale, m_selectedStrike - quarter) + 1, width,
                          1, this->historicColor);
    }
    CPen pen(PS_SOLID, 1, MarkerColor());
    CPen* oldPen = dc->SelectObject(&pen);
    // The ladder's limits are those of the selected day. A history day may hold strikes beyond
    // them, which would be drawn over the labels or the history box.
    for (const auto& entry : shown.strikes)
        if (entry->strike >= own.FirstStrike() && entry->strike <= own.LastStrike())
            DrawEntry(dc, valueAxis, block, display, shown, *entry, quarter);
    // The old pen goes back in before the local one is destroyed.
    dc->SelectObject(oldPen);
    if (this->displayLabels != 0)
        DrawTotals(dc, block, lower, shown);
    // Where the date line goes: one line under the ladder, or below the box and its caption when
    // DrawHistoryBox returns a new position.
    int next = lower + h;
    if (this->historicVolume != 0)
        next = DrawHistoryBox(dc, block, lower + 2 * h, row, day, own);
    if (display.date != -1)
        ovmap::Text(dc, block.xc, next, TA_CENTER | TA_TOP, this->historicColor,
                    "On:" + FormatDate(display.date, false));
}

template <class P>
void COptionsVolumeMapBase<P>::DrawEntry(CDC* dc, const CVerticalPriceScale& valueAxis, const Block& block,
                                         const OptionsVolumeDay& display, const OptionsVolumeExpiry&,
                                         const OptionsVolumeStrike& entry, double quarter)
{
    // Pixel y grows downwards, so the higher price gives top. At interval 5 the bar of strike 100
    // runs from 101.25 to 98.75.
    const int y = valueAxis.ValueToY(valueScale, entry.strike);
    const int top = valueAxis.ValueToY(valueScale, entry.strike + quarter);
    const int bottom = valueAxis.ValueToY(valueScale, entry.strike - quarter);
    dc->MoveTo(block.left, y);
    dc->LineTo(block.right, y);
    dc->MoveTo(block.xc, top);
    dc->LineTo(block.xc, bottom);
    const double largest = display.largestValue;
    // The largest value fills half the block: 500 of 2000 at half width 30 gives 7 pixels,
    // truncated from 7.5.
    const auto width = [&](double value)
    {
        return value != NO_VALUE && value != 0 && largest != 0
                   ? static_cast<int>(value / largest * block.halfWidth)
                   : 0;
    };
    // Calls grow leftwards from the centre and puts start one pixel right of it, so the centre
    // line stays visible.
    if (const int w = width(entry.callValue); w > 0)
        dc->FillSolidRect(block.xc - w, top, w, bottom - top, CallsColor());
    if (const int w = width(entry.putValue); w > 0)
        dc->FillSolidRect(block.xc + 1, top, w, bottom - top, PutsColor());
    DrawEntryLabels(dc, block, y, entry, entry.callValue, entry.putValue);
}

template <class P>
void COptionsVolumeMapBase<P>::DrawEntryLabels(CDC* dc, const Block& block, int y,
                                               const OptionsVolumeStrike& entry, double callValue,
                                               double putValue) const
{
    if (this->displayLabels == 0)
        return;
    // Kind 2 writes the strike on both sides, kind 1 the last price of each side's quote, any
    // other kind the model's value. Whatever is missing becomes an empty string, which Text skips.
    const auto label = [&](double value, const CSnapshot* quote) -> std::string
    {
        if (this->labelKind == 2)
            return OvmPriceText(entry.strike, 2);
        if (this->labelKind == 1)
        {
            const double last = OvmQuoteLast(quote);
            return last != NO_VALUE ? "$" + NumberToText(last, 2) : std::string();
        }
        return value != NO_VALUE && value != 0 ? OvmPriceText(value, 4000) : std::string();
    };
    // Half a line up, so that the label is centred on its strike.
    const int textY = y - m_lineHeight / 2;
    ovmap::Text(dc, block.left - m_spaceWidth, textY, TA_RIGHT | TA_TOP, CallsColor(),
                label(callValue, entry.call));
    ovmap::Text(dc, block.right + m_spaceWidth, textY, TA_LEFT | TA_TOP, PutsColor(),
                label(putValue, entry.put));
}

template <class P>
void COptionsVolumeMapBase<P>::DrawTotals(CDC* dc, const Block& block, int y, const OptionsVolumeExpiry& row)
{
    // A side with a total of 0 gets no number, and the ratio needs both. It divides the larger by
    // the smaller: 300 calls and 200 puts show 1.5 in the calls' colour, with the glyph at the
    // left edge. Equal totals show 1 in the puts' colour.
    const double call = row.callTotal;
    const double put = row.putTotal;
    if (call != 0)
        ovmap::Text(dc, block.left - m_spaceWidth, y, TA_RIGHT | TA_TOP, CallsColor(),
                    OvmPriceText(call, 4000));
    if (put != 0)
        ovmap::Text(dc, block.right + m_spaceWidth, y, TA_LEFT | TA_TOP, PutsColor(),
                    OvmPriceText(put, 4000));
    if (call == 0 || put == 0)
        return;
    const bool callsLead = call > put;
    const COLORREF color = callsLead ? CallsColor() : PutsColor();
    ovmap::Text(dc, block.xc, y, TA_CENTER | TA_TOP, color,
                OvmPriceText(callsLead ? call / put : put / call, 1));
    // The glyphs need another font for a moment; the study's own font must be back before the next
    // text is drawn.
    CFont* old = dc->SelectObject(&GetPrivateFonts().toolGlyphs);
    if (callsLead)
        ovmap::Text(dc, block.left + m_spaceWidth, y, TA_LEFT | TA_TOP, color, "<");
    else
        ovmap::Text(dc, block.right - m_spaceWidth, y, TA_RIGHT | TA_TOP, color, ">");
    dc->SelectObject(old);
    dc->SetTextColor(TextColor());
}

template <class P>
int COptionsVolumeMapBase<P>::DrawHistoryBox(CDC* dc, const Block& block, int top, int row,
                                             const OptionsVolumeDay& day, const OptionsVolumeExpiry& own)
{
    const int h = m_lineHeight;
    // The box is two halves around a middle line, calls or a call surplus above it and puts or a
    // put surplus below.
    const int half = this->historicHeightFactor * h;
    const int middle = top + half;
    const int n = static_cast<int>(day.historyDays.size());
    // A narrow block can give a width of 0 or less; one pixel keeps the bars drawable.
    const int w = std::max(OvmHistorySlots::Width(block.halfWidth, n), 1);
    const int x0 = OvmHistorySlots::Start(block.left, block.halfWidth, n);
    const COLORREF background = Background();
    const COLORREF calls = CallsColor(), puts = PutsColor();
    const COLORREF fadedCalls = BlendColor(calls, background, 95),
                   fadedPuts = BlendColor(puts, background, 95);
    // Slot k holds history day k, and slot n today. Today's bar has the full colour, earlier days
    // a faded one; heights of 0 or less are dropped.
    const auto slot = [&](int k, int height, bool up, bool callSide)
    {
        if (height <= 0)
            return;
        const COLORREF color = callSide ? (k == n ? calls : fadedCalls) : (k == n ? puts : fadedPuts);
        const int x = x0 + k * (w + 1);
        dc->FillSolidRect(x, up ? middle - height : middle, w, height, color);
    };
    // Draws one series in the chosen display mode and returns its scale, so that the caller can
    // place numbers and markers level with the bars. It serves both the row's totals and a single
    // strike.
    const auto series = [&](const std::vector<double>& c, const std::vector<double>& p,
                            const std::vector<double>& d, double largestCall, double largestPut,
                            double largestDiff, double smallestDiff, double largestRatio)
    {
        const int mode = this->historicDisplay;
        // The shortest of the three vectors sets the limit, capped at today's slot, so no index
        // runs past a vector that is not filled yet.
        const size_t count = std::min({c.size(), p.size(), d.size(), static_cast<size_t>(n + 1)});
        // Calls and puts share one scale, which keeps the two halves comparable. Differences are
        // scaled to the larger of the highest and the lowest by size: with 300 and -500 the scale
        // is 500.
        const double scale = mode == 0   ? std::max(largestCall, largestPut)
                             : mode == 1 ? std::max(largestDiff, std::fabs(smallestDiff))
                                         : largestRatio;
        for (size_t k = 0; k < count; ++k)
        {
            const int slotIndex = static_cast<int>(k);
            if (mode == 0)
            {
                if (c[k] != 0)
                    slot(slotIndex, ovmap::BarHeight(c[k], scale, half), true, true);
                if (p[k] != 0)
                    slot(slotIndex, ovmap::BarHeight(p[k], scale, half), false, false);
            }
            else if (mode == 1)
            {
                // A positive difference means more calls and goes up; a negative one is turned
                // round for its height and goes down.
                if (d[k] > 0)
                    slot(slotIndex, ovmap::BarHeight(d[k], scale, half), true, true);
                else if (d[k] < 0)
                    slot(slotIndex, ovmap::BarHeight(-d[k], scale, half), false, false);
            }
            else if (c[k] > 0 && p[k] > 0 && c[k] != p[k])
            {
                // Needs trading on both sides and unequal values, so a balanced day or one with an
                // empty side shows no bar. The larger side sets direction and colour.
                const bool up = c[k] > p[k];
                slot(slotIndex, ovmap::BarHeight(OptionsVolumeImbalance(c[k], p[k]), scale, half), up, up);
            }
        }
        return scale;
    };
    const char* word = nullptr;
    // Only the row with the held strike switches to that strike's series, and only once the series
    // has data; the other rows go on showing their totals.
    if (m_mouseState == kMouseStrike && m_selectedRow == row && !day.selected.Empty())
    {
        const OptionsVolumeStrikeSeries& s = day.selected;
        ovmap::Text(dc, block.xc, top, TA_CENTER | TA_BOTTOM, TextColor(), OvmPriceText(m_selectedStrike, 2));
        const double scale = series(s.calls, s.puts, s.differences, s.largestCall, s.largestPut,
                                    s.largestDifference, s.smallestDifference, s.largestRatio);
        if (this->historicDisplay == 0)
        {
            // The numbers stand level with the tallest bars: with largest values of 400 and 100
            // and a half of 36 pixels they sit 36 above and 9 below the middle line.
            const int callHeight = ovmap::BarHeight(s.largestCall, scale, half);
            const int putHeight = ovmap::BarHeight(s.largestPut, scale, half);
            ovmap::Text(dc, block.right + m_spaceWidth, middle - callHeight - h / 2, TA_LEFT | TA_TOP, calls,
                        s.largestCall != 0 ? OvmPriceText(s.largestCall, 4000) : std::string());
            ovmap::Text(dc, block.right + m_spaceWidth, middle + putHeight - h / 2, TA_LEFT | TA_TOP, puts,
                        s.largestPut != 0 ? OvmPriceText(s.largestPut, 4000) : std::string());
        }
        word = "Strike";
    }
    else
    {
        // Taken from the selected day's row even while a history day is held down, so the box
        // itself does not change during that press.
        const OptionsVolumeExpiry& r = own;
        const double scale =
            series(r.callsPerDay, r.putsPerDay, r.differencesPerDay, r.largestCallTotal, r.largestPutTotal,
                   r.largestDifference, r.smallestDifference, r.largestRatio);
        if (this->historicDisplay == 0)
        {
            const int callHeight = ovmap::BarHeight(r.largestCallTotal, scale, half);
            const int putHeight = ovmap::BarHeight(r.largestPutTotal, scale, half);
            if (r.largestCallTotal != 0)
                ovmap::Text(dc, block.left - m_spaceWidth, middle - callHeight, TA_RIGHT | TA_TOP, calls,
                            OvmPriceText(r.largestCallTotal, 4000));
            if (r.largestPutTotal != 0)
                ovmap::Text(dc, block.left - m_spaceWidth, middle + putHeight, TA_RIGHT | TA_BASELINE, puts,
                            OvmPriceText(r.largestPutTotal, 4000));
            // No average without history days, and none to mark without a scale.
            const int t = static_cast<int>(8 * GetPrivateFonts().scale);
            if (scale > 0 && r.averageCallTotal != NO_VALUE)
                FillTriangleLeft(dc, block.right, middle - ovmap::BarHeight(r.averageCallTotal, scale, half),
                                 t, t, fadedCalls);
            if (scale > 0 && r.averagePutTotal != NO_VALUE)
                FillTriangleLeft(dc, block.right, middle + ovmap::BarHeight(r.averagePutTotal, scale, half),
                                 t, t, fadedPuts);
        }
        word = this->historicDisplay == 0 ? "Total" : this->historicDisplay == 1 ? "Diff" : "Imbalance";
    }
    // This caption line is also the click target that steps through the display modes in
    // OnMouseDown.
    ovmap::Text(dc, block.xc, top + 2 * half, TA_CENTER | TA_TOP, TextColor(),
                std::string(word) + ModelSuffix());
    // The first free line below the caption, used by DrawBlock for the date.
    return top + 2 * half + h;
}

// ---- Mouse ----------------------------------------------------------------------

template <class P>
bool COptionsVolumeMapBase<P>::OnMouseDown(CDataPane*, const CVerticalPriceScale& valueAxis,
                                           const CTimeScalePane* timeAxis, UINT keys, int x, int y)
{
    CDataSet* set = DataSet();
    if (set == nullptr || timeAxis == nullptr)
        return false;
    // Targets are tried in order: marker, empty chart, label lines, strikes, history box, caption.
    // The marker comes first, so it can be grabbed even where a block covers it.
    const int bar = timeAxis->XToIndex(x);
    if (bar == DayBarIndex(m_selectedDate))
    {
        // Starting from the selected date means that a release without movement selects the same
        // day and changes nothing.
        m_dragDate = m_selectedDate;
        m_mouseState = kMouseMarker;
        return true;
    }
    const bool ctrl = (keys & MK_CONTROL) != 0;
    OptionsVolumeDay* day = SelectedDay();
    Block block;
    const int row = IsComputed() && day != nullptr ? FindBlock(*day, timeAxis, bar, false, block) : -1;
    // Outside the blocks only Ctrl has an effect. A Ctrl+click at or beyond the live day's bar
    // yields -1 from PickedDate and so returns to the live day.
    if (row < 0)
    {
        if (!ctrl)
            return false;
        return SelectDate(ovmap::PickedDate(*set, bar, m_beforeSession));
    }
    const OptionsVolumeExpiry& r = *day->rows[static_cast<size_t>(row)];
    if (r.strikes.empty())
        return false;
    const int h = m_lineHeight;
    const int upper = LadderTop(valueAxis, r);
    // With a line height of 12 and a ladder top at 200, y 189 to 200 is the header and 177 to 188
    // the expiration line. Without labels the expiration line moves down to 189 to 200.
    int lineEnd = upper;
    if (this->displayLabels != 0)
    {
        if (upper - h < y && y <= upper)
        {
            // Steps through value, price and strike labels and back to value.
            this->labelKind = (this->labelKind + 1) % 3;
            QueueRefresh();
            return false;
        }
        lineEnd = upper - h;
    }
    if (lineEnd - h < y && y <= lineEnd)
    {
        // The derived study chooses which model follows, so the set of models on offer is its own
        // decision.
        this->model = NextModel(this->model);
        QueueRefresh();
        return false;
    }
    // The presses below need the history box; without it there is nothing for them to show.
    if (this->historicVolume == 0)
        return false;
    const double price = valueAxis.YToValue(valueScale, y);
    const double quarter = day->strikeInterval * 0.25;
    // Matches the height of the drawn bars, so a press between two strikes falls through to the
    // tests below.
    for (const auto& entry : r.strikes)
        if (entry->strike - quarter <= price && price <= entry->strike + quarter)
        {
            m_mouseState = kMouseStrike;
            m_selectedStrike = entry->strike;
            m_selectedRow = row;
            // Emptied first so that nothing of an earlier strike remains, then filled with this
            // strike's history, which DrawHistoryBox shows until the button is released.
            day->selected.Clear();
            day->SelectStrike(row, entry->strike, this->model);
            return true;
        }
    // The same geometry as in DrawBackground and DrawBlock.
    const int top = LadderBottom(valueAxis, r) + 2 * h;
    const int boxEnd = top + 2 * this->historicHeightFactor * h;
    const int n = static_cast<int>(day->historyDays.size());
    if (top <= y && y < boxEnd)
    {
        const int k = OvmHistorySlots::At(x, block.left, block.halfWidth, n);
        // Slot n is today, which is the day already on display, so only the slots before it react.
        if (k < 0 || k >= n)
            return false;
        // Ctrl selects that day for good, while a plain press shows it only until the button is
        // released.
        if (ctrl)
            return SelectDate(day->historyDays[static_cast<size_t>(k)]->date);
        // A day with neither calls nor puts in this row has nothing to show.
        if (r.callsPerDay[static_cast<size_t>(k)] == 0 && r.putsPerDay[static_cast<size_t>(k)] == 0)
            return false;
        m_pressedHistory = k;
        m_mouseState = kMouseHistory;
        return true;
    }
    if (boxEnd <= y && y < boxEnd + h)
    {
        // Steps through calls and puts, difference and imbalance, then starts again.
        this->historicDisplay = (this->historicDisplay + 1) % 3;
        return true;
    }
    return false;
}

// Moves just the preview date, and returns true only when that date has changed; the selection
// waits for the release, so no records are created along the way.
template <class P> bool COptionsVolumeMapBase<P>::OnMouseDrag(double, int bar)
{
    const CDataSet* set = DataSet();
    if (m_mouseState != kMouseMarker || bar < 0 || set == nullptr)
        return false;
    const std::int32_t date = ovmap::PickedDate(*set, bar, m_beforeSession);
    if (date == m_dragDate)
        return false;
    m_dragDate = date;
    return true;
}

template <class P> bool COptionsVolumeMapBase<P>::OnMouseUp(CDataPane*)
{
    // Copied and cleared first, so that each branch leaves the study out of the pressed state.
    const int state = m_mouseState;
    m_mouseState = kMouseNone;
    switch (state)
    {
    case kMouseMarker:
        // Creates the record here if the date has none yet; an unchanged date returns false.
        return SelectDate(m_dragDate);
    case kMouseHistory:
        m_pressedHistory = -1;
        return true;
    case kMouseStrike:
        // Ends the single-strike view, so the history box returns to the row's totals.
        m_selectedStrike = NO_VALUE;
        m_selectedRow = -1;
        if (OptionsVolumeDay* day = SelectedDay())
            day->selected.Clear();
        return true;
    default:
        return false;
    }
}

// ---- Hover and context menu -----------------------------------------------------

template <class P>
void COptionsVolumeMapBase<P>::StrikeHoverText(const Block&, const CTimeScalePane*, int,
                                               const OptionsVolumeDay&, const OptionsVolumeExpiry& row,
                                               const OptionsVolumeStrike& entry, std::string& title,
                                               std::string& text) const
{
    // The tab parts label from value within a line. A side without a last price gets no line.
    title = FormatDate(row.expiration, false);
    text = "Strike:\t" + NumberToText(entry.strike, 2);
    if (const double last = OvmQuoteLast(entry.call); last != NO_VALUE)
        text += "\nCall:\t" + NumberToText(last, 2);
    if (const double last = OvmQuoteLast(entry.put); last != NO_VALUE)
        text += "\nPut:\t" + NumberToText(last, 2);
}

template <class P>
bool COptionsVolumeMapBase<P>::HoverText(const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                                         int x, int y, std::string& title, std::string& text) const
{
    const OptionsVolumeDay* day = SelectedDay();
    if (day == nullptr || timeAxis == nullptr)
        return false;
    Block block;
    // Tries the strikes first and the history box second, as a press does, but the block's last
    // bar counts here too.
    const int row = FindBlock(*day, timeAxis, timeAxis->XToIndex(x), true, block);
    if (row < 0)
        return false;
    const OptionsVolumeExpiry& r = *day->rows[static_cast<size_t>(row)];
    if (r.strikes.empty())
        return false;
    const double price = valueAxis.YToValue(valueScale, y);
    const double quarter = day->strikeInterval * 0.25;
    for (const auto& entry : r.strikes)
        if (entry->strike - quarter <= price && price <= entry->strike + quarter)
        {
            StrikeHoverText(block, timeAxis, x, *day, r, *entry, title, text);
            return true;
        }
    if (this->historicVolume == 0)
        return false;
    const int top = LadderBottom(valueAxis, r) + 2 * m_lineHeight;
    if (y < top || y >= top + 2 * this->historicHeightFactor * m_lineHeight)
        return false;
    const int n = static_cast<int>(day->historyDays.size());
    const int k = OvmHistorySlots::At(x, block.left, block.halfWidth, n);
    // Today's slot n is allowed here, unlike for a press. The size check covers per-day values
    // that are shorter than the list of history days.
    if (k < 0 || k > n || static_cast<size_t>(k) >= r.callsPerDay.size())
        return false;
    title = k == n ? "Today" : FormatDate(day->historyDays[static_cast<size_t>(k)]->date, false);
    const double c = r.callsPerDay[static_cast<size_t>(k)];
    const double p = r.putsPerDay[static_cast<size_t>(k)];
    text = "Call:\t" + OvmPriceText(c, 4000);
    if (r.averageCallTotal != NO_VALUE)
        text += "\nCall Avg:\t" + OvmPriceText(r.averageCallTotal, 4000);
    // Compares the day with the average on the line above it: 300 calls against an average of 200
    // give 1.5. A missing average leaves out both lines.
    OvmAppendRatio(text, c, r.averageCallTotal);
    text += "\n------\nPut:\t" + OvmPriceText(p, 4000);
    if (r.averagePutTotal != NO_VALUE)
        text += "\nPutAvg:\t" + OvmPriceText(r.averagePutTotal, 4000);
    OvmAppendRatio(text, p, r.averagePutTotal);
    text += "\n------";
    OvmAppendImbalance(text, c, p);
    return true;
}

template <class P>
bool COptionsVolumeMapBase<P>::GetTooltip(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                                          const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    std::string title, text;
    if (pane == nullptr || !HoverText(valueAxis, timeAxis, x, y, title, text))
        return false;
    pane->ShowTooltip(title, text);
    return true;
}

template <class P>
bool COptionsVolumeMapBase<P>::OnMarkerClick(CDataPane* pane, const CVerticalPriceScale& valueAxis,
                                             const CTimeScalePane* timeAxis, UINT, int x, int y)
{
    // The menu works on the live day alone, so nothing opens while a past date is selected.
    const OptionsVolumeDay* day = FindDay(-1);
    if (pane == nullptr || timeAxis == nullptr || DataSet() == nullptr || m_selectedDate != -1 ||
        day == nullptr)
        return false;
    const int bar = timeAxis->XToIndex(x);
    Block block;
    const int row = FindBlock(*day, timeAxis, bar, true, block);
    if (row < 0)
        return false;
    const OptionsVolumeExpiry& r = *day->rows[static_cast<size_t>(row)];
    const double price = valueAxis.YToValue(valueScale, y);
    const double quarter = day->strikeInterval * 0.25;
    const auto hit =
        std::find_if(r.strikes.begin(), r.strikes.end(),
                     [&](const auto& entry)
                     { return entry->strike - quarter <= price && price <= entry->strike + quarter; });
    if (hit == r.strikes.end())
        return false;
    const UINT command = TrackOptionContextMenu(pane, x, y);
    // The side follows from the bar, the centre bar counting as a call: for a block at 112, bar
    // 112 is a call and bar 113 a put.
    RunContextCommand(command, r.expiration, (*hit)->strike, bar <= block.index);
    return true;
}

template <class P>
void COptionsVolumeMapBase<P>::RunContextCommand(UINT command, std::int32_t expiration, double strike,
                                                 bool call)
{
    // Looks the option up by expiration and strike in the live day's record; if either is not
    // found, the command does nothing.
    const CDataSet* set = DataSet();
    const OptionsVolumeDay* day = FindDay(-1);
    const OptionsVolumeExpiry* row = day != nullptr ? day->FindRow(expiration) : nullptr;
    const OptionsVolumeStrike* entry = row != nullptr ? row->FindStrike(strike) : nullptr;
    if (set == nullptr || entry == nullptr)
        return;
    // A side without a quote has no option to chart.
    const CSnapshot* quote = call ? entry->call : entry->put;
    RunOptionContextCommand(command, set->GetSymbol(), strike, expiration, call,
                            quote != nullptr ? quote->GetSymbol() : std::string(), chart->linkChannel);
}

// ---- Properties -----------------------------------------------------------------

template <class P> void COptionsVolumeMapBase<P>::ApplyProperties(const CStudyProperties& block)
{
    // A block of another study's type is ignored as a whole.
    const auto* edited = dynamic_cast<const P*>(&block);
    if (edited == nullptr)
        return;
    // Taken before the copy below overwrites the settings it is compared with.
    const OptionsVolumeWindow before = Window();
    const bool fontChanged = edited->fontSize != this->fontSize;
    const bool offsetChanged = edited->futureBars != this->futureBars;
    static_cast<P&>(*this) = *edited;
    // A dialog's block carries the combo index instead of the count, so the copied value is
    // replaced at once. It must happen before Window() is compared, or an index would be held
    // against a count.
    this->strikeCount = StrikeCountOfBlock(block, edited->strikeCount);
    // Only display settings changed: the rebind that follows keeps the gathered days.
    m_keepFor =
        !m_days.Days().empty() && Window() == before && chart != nullptr ? chart->GetDataSet() : nullptr;
    // Compared before the copy but rebuilt after it, because RebuildFont reads the new size from
    // this object.
    if (fontChanged)
        RebuildFont();
    // The number of future bars affects the time axis, which has to work out its layout again.
    if (offsetChanged && chart != nullptr && chart->timeScalePane != nullptr)
        chart->timeScalePane->ResetSpacing(false);
}

template <class P> bool COptionsVolumeMapBase<P>::Load(CFlexiStore& store)
{
    // The record has to be read first, since the font is built from the stored size.
    LoadStudyRecord(store, this);
    RebuildFont();
    return true;
}

template <class P> void COptionsVolumeMapBase<P>::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

// The member definitions are in this source file, so only the property types instantiated here can
// be linked; a further map type needs its own line.
template class COptionsVolumeMapBase<COptionsVolumeMapProperties>;
template class COptionsVolumeMapBase<CQPOptionsVolumeMapProperties>;
