/*
 * Turns the live trades of the chart's symbol into columns of price bins drawn right of the last
 * bar. The feed's callback checks each quote update and appends complete trades to the store; a
 * calculation later fixes the bin size once and has the aggregator catch up with the store under
 * the store's lock. Drawing reads only the aggregated columns, so it needs an earlier calculation
 * that found a bin size. Binding a data set comes first, since it obtains the quote handle and
 * decides whether calculations must wait for the session. The settings are a base class of the
 * study, saved and loaded as tagged records.
 */
#include "studies/trend/TradeFlow.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/TrendKernels.h"
#include "studies/trend/DlgPropTradeFlow.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <string>

// --- CTradeFlowProperties ----------------------------------------------------------------

void CTradeFlowProperties::SaveFields(CFlexiStore& store) const
{
    // Each value goes out under its own tag, and LoadField picks fields by tag, so the order of
    // these writes does not matter to it. A new field needs a tag of its own and a matching case
    // there.
    store.WriteInt(kTagAutoRange, autoRange);
    store.WriteInt(kTagAtrPeriod, atrPeriod);
    store.WriteDouble(kTagUserRange, userRange);
    store.WriteInt(kTagScaleMode, scaleMode);
    store.WriteInt(kTagDisplayDifference, displayDifference);
    // Colours travel as signed 32-bit integers; LoadField casts them back, which restores the same
    // bits.
    store.WriteInt(kTagCurrentAskColor, static_cast<std::int32_t>(currentAskColor));
    store.WriteInt(kTagCurrentBidColor, static_cast<std::int32_t>(currentBidColor));
    store.WriteInt(kTagPreviousAskColor, static_cast<std::int32_t>(previousAskColor));
    store.WriteInt(kTagPreviousBidColor, static_cast<std::int32_t>(previousBidColor));
    store.WriteInt(kTagTextColor, static_cast<std::int32_t>(textColor));
    store.WriteInt(kTagWidthFactor, widthFactor);
    store.WriteInt(kTagOffset, offset);
    store.WriteInt(kTagBackgroundColor, static_cast<std::int32_t>(backgroundColor));
}

void CTradeFlowProperties::LoadField(const FlexiRecord& record)
{
    // The user range is the one field kept as a double. A double under another tag falls through
    // to the kind test below and is ignored, as is an integer under this tag, which has no case in
    // the switch.
    if (record.kind == CFlexiStore::kindDouble && record.tag == kTagUserRange)
    {
        // A range that is no positive number would divide by zero: the current one stays.
        const double value = record.GetDouble();
        if (std::isfinite(value) && value > 0)
            userRange = value;
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagAutoRange:
        // Stored numbers are forced into the range the code relies on: flags become 0 or 1, and
        // the others are clamped. An ATR period of 5000 loads as 1000, a scale mode of 7 as 2.
        autoRange = value != 0 ? 1 : 0;
        break;
    case kTagAtrPeriod:
        atrPeriod = std::clamp(value, kMinAtrPeriod, kMaxAtrPeriod);
        break;
    case kTagScaleMode:
        scaleMode = std::clamp(value, 0, 2);
        break;
    case kTagDisplayDifference:
        displayDifference = value != 0 ? 1 : 0;
        break;
    case kTagCurrentAskColor:
        currentAskColor = static_cast<COLORREF>(value);
        break;
    case kTagCurrentBidColor:
        currentBidColor = static_cast<COLORREF>(value);
        break;
    case kTagPreviousAskColor:
        previousAskColor = static_cast<COLORREF>(value);
        break;
    case kTagPreviousBidColor:
        previousBidColor = static_cast<COLORREF>(value);
        break;
    case kTagTextColor:
        textColor = static_cast<COLORREF>(value);
        break;
    case kTagWidthFactor:
        widthFactor = std::clamp(value, kMinWidthFactor, kMaxWidthFactor);
        break;
    case kTagOffset:
        offset = std::clamp(value, kMinOffset, kMaxOffset);
        break;
    case kTagBackgroundColor:
        backgroundColor = static_cast<COLORREF>(value);
        break;
    // Unknown tags are skipped, leaving the fields as they were.
    default:
        break;
    }
}

void CTradeFlowProperties::SetDefaults()
{
    autoRange = 1;
    atrPeriod = 14;
    userRange = 1.0;
    // The enum's default scales each bin by its own largest value, so bar lengths in different
    // bins are not comparable until a shared mode is set.
    scaleMode = kIndependent;
    displayDifference = 0;
    currentAskColor = RGB(0x33, 0x66, 0xCC);
    currentBidColor = RGB(0xCC, 0x33, 0x33);
    previousAskColor = RGB(0x00, 0x80, 0x80);
    previousBidColor = RGB(0x7F, 0x33, 0xCC);
    backgroundColor = RGB(0x66, 0x99, 0xFF);
    textColor = RGB(0x7F, 0x7F, 0x7F);
    widthFactor = 5;
    offset = 60;
}

// --- CTradeFlow: data --------------------------------------------------------------------

CTradeFlow::CTradeFlow(CStudy* source, CChartInfo* chartInfo, int id, IDataFeed* feed)
    : CStudy(chartInfo, id), m_feed(feed)
{
    overlay = true;
    // Prices keep two decimals whatever the source shows.
    numberFormat = 2;
    inheritsFormat = 0;
    valueScale.formatCode = numberFormat;
    input.outputIndex = 3;
    // Never read: being the price study's dependent has the chart calculate
    // this study after every bar update.
    if (source != nullptr)
        SetSource(source, 3);
}

CTradeFlow::~CTradeFlow()
{
    // The feed's thread must be done with the study before its store goes.
    ReleaseQuote();
}

IDataFeed* CTradeFlow::Feed() const
{
    // A feed given to the constructor wins over the process's feed. The result can be null, which
    // OnDataSetBound tests for.
    return m_feed != nullptr ? m_feed : GetDataFeed();
}

std::int32_t CTradeFlow::Now() const
{
    return clock ? clock() : NowLocal();
}

void CTradeFlow::ReleaseQuote()
{
    // The handle is swapped for null before unsubscribing, so a callback that arrives meanwhile
    // fails the handle comparison in OnQuote and records nothing. It also makes a second call
    // harmless: it finds null and has nothing to unsubscribe.
    CSnapshot* handle = m_quote.exchange(nullptr);
    if (handle != nullptr && m_quoteFeed != nullptr)
        m_quoteFeed->UnsubscribeSnapshot(handle, &CTradeFlow::OnQuote, reinterpret_cast<FeedUserWord>(this));
    m_quoteFeed = nullptr;
}

void CTradeFlow::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    if (set == nullptr)
        return;
    // Only the sums go here. The store keeps its trades when the symbol is unchanged, and the next
    // Update of the columns counts them again from the first record.
    m_columns.Reset();
    CSnapshot* handle = m_quote.load();
    if (handle != nullptr && handle->GetSymbol() != set->GetSymbol())
    {
        // Outside the store's lock: the feed calls back holding the quote's lock.
        ReleaseQuote();
        // Cleared after the release rather than before, so that trades of the old symbol recorded
        // up to that moment go as well and cannot mix with the new symbol's prices.
        m_store.Clear();
        handle = nullptr;
    }
    if (handle == nullptr)
        if (IDataFeed* feed = Feed())
            if (CSnapshot* fresh = feed->GetSnapshot(set->GetSymbol(), SNAPSHOT_MODE_STREAMING))
            {
                // Remembered because the handle must be given back to the feed that issued it.
                // Both members are set before subscribing: OnQuote drops updates whose handle is
                // not the one in m_quote, so a callback during the subscription would otherwise be
                // lost.
                m_quoteFeed = feed;
                m_quote.store(fresh);
                feed->SubscribeSnapshot(fresh, &CTradeFlow::OnQuote, reinterpret_cast<FeedUserWord>(this));
            }
    set->Lock();
    // Taken once per binding. Calculate can only clear the flag, so a study bound during the
    // session does not start waiting later unless it is bound again.
    m_beforeSession = set->IsBeforeSession(Now());
    set->Unlock();
}

void CTradeFlow::OnQuote(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    // The user word is the study's own address as passed when subscribing. Updates without a trade
    // field are passed over, since a bid or ask change alone is no trade.
    auto* self = reinterpret_cast<CTradeFlow*>(user);
    if (self != nullptr && handle != nullptr && handle == self->m_quote.load() && handle->HasField(SSX_TRADE))
        self->RecordTrade(handle);
}

void CTradeFlow::RecordTrade(CSnapshot* handle)
{
    int time = -1;
    TradeFlowTick tick;
    // The five fields are read under one lock so that price, quote and size belong to the same
    // update. The lock is released before the store is touched, so the two are not nested here.
    handle->Lock();
    const bool read = handle->GetInt(SSX_TIME, time) && handle->GetValue(SSX_LAST, tick.last) &&
                      handle->GetValue(SSX_BID, tick.bid) && handle->GetValue(SSX_ASK, tick.ask) &&
                      handle->GetValue(SSX_LAST_SIZE, tick.size);
    handle->Unlock();
    // DBL_MIN marks a missing value. One missing field drops the whole trade, because without the
    // bid and ask it could not be put on either side.
    if (!read || tick.last == DBL_MIN || tick.bid == DBL_MIN || tick.ask == DBL_MIN || tick.size == DBL_MIN)
        return;
    m_store.Record(time, tick);
}

double CTradeFlow::ChooseBinSize(const CDataSet& set) const
{
    if (autoRange == 0)
        return userRange;
    const CField* high = set.GetField(COL_HIGH);
    const CField* low = set.GetField(COL_LOW);
    const CField* close = set.GetField(COL_CLOSE);
    // Stays at the missing-value mark when one of the three columns is absent, so that case takes
    // the same path as an ATR that could not be computed.
    double atr = DBL_MIN;
    if (high != nullptr && low != nullptr && close != nullptr)
        atr = CalcAverageTrueRange(*high, *low, *close, set.GetCount() - 1, atrPeriod);
    // A missing ATR is below every step: half a tick.
    return NiceStepBelow(atr, set.GetDecimals());
}

void CTradeFlow::Calculate()
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set == nullptr)
        return;
    set->Lock();
    const int count = set->GetCount();
    // The ATR period is the minimum bar count even when the user range is in force. Too few bars
    // leave the study as it was, without marking anything computed.
    if (count < atrPeriod || count <= 0)
    {
        set->Unlock();
        return;
    }
    // Until the session starts no bin size is chosen and the columns are not updated. Trades that
    // arrive in the meantime wait in the store and are counted by the first update afterwards.
    if (m_beforeSession && !set->IsBeforeSession(Now()))
        m_beforeSession = false;
    // Chosen once and then kept: a bin size that followed the ATR from bar to bar would make
    // SetBinSize discard and recount the columns each time. Reset puts it back to 0, which lets it
    // be chosen again.
    if (!m_beforeSession && m_binSize <= 0)
        m_binSize = ChooseBinSize(*set);
    // The data set is released before the store's lock is taken, so this method never holds both.
    set->Unlock();
    if (!m_beforeSession && m_binSize > 0)
    {
        m_columns.SetBinSize(m_binSize);
        const std::lock_guard<lockorder::OrderedLock> guard(m_store.GetLock());
        m_columns.Update(m_store);
    }
    SetLastComputed(count - 1);
}

void CTradeFlow::GetValueRange(int, int)
{
    // An inverted range, high below low, is the neutral start for taking a minimum and maximum.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void CTradeFlow::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type is ignored. Only the settings part of the study is assigned; a bin
    // size already chosen stays until Reset clears it.
    if (const auto* edited = dynamic_cast<const CTradeFlowProperties*>(&block))
        static_cast<CTradeFlowProperties&>(*this) = *edited;
}

int CTradeFlow::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropTradeFlow, CTradeFlowProperties>(*this, *this, parent, choices, isNew,
                                                                        ChartBackground());
}

bool CTradeFlow::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CTradeFlow::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}

void CTradeFlow::Reset()
{
    CStudy::Reset();
    // Zero is the mark for not chosen yet, tested by both Calculate and Draw. The stored trades
    // are kept, so the columns can be rebuilt with another bin size.
    m_binSize = 0;
    m_columns.Reset();
}

// --- CTradeFlow: drawing -----------------------------------------------------------------

int CTradeFlow::ColumnStartIndex(int barCount, int column) const
{
    // One column's width is left free after the last bar, and two slots between columns. With 100
    // bars and a width factor of 5, columns start at 105, 112, 119 and so on.
    return barCount + widthFactor + column * (widthFactor + 2);
}

namespace tradeflow_draw
{
// A bar of `height` pixels from the middle line, up for a positive height.
void FillFromMid(CDC* dc, int x, int width, int mid, int height, COLORREF color)
{
    // With the middle at 100, a height of 10 fills rows 90 to 99 and a height of -10 rows 100 to
    // 109, so opposite bars meet without overlapping. Zero draws nothing.
    if (height > 0)
        dc->FillSolidRect(x, mid - height, width, height, color);
    else if (height < 0)
        dc->FillSolidRect(x, mid, width, -height, color);
}

int Scaled(double value, double divisor, int height)
{
    // Truncates toward zero and keeps the sign: 30 of 40 at height 10 gives 7, and -30 gives -7.
    // The divisor must not be 0.
    return static_cast<int>(value / divisor * height);
}
} // namespace tradeflow_draw

// Draws one cell per bin, the previous period's bars at the left edge and the current one's at the
// right. In volume mode ask volume rises from the middle line and bid volume hangs below it; in
// difference mode a single bar points up or down by its sign. Lines use the pen that Draw has
// selected.
void CTradeFlow::DrawColumn(CDC* dc, const CVerticalPriceScale& valueAxis, const TradeFlowPeriod& period,
                            int x, int spacing, COLORREF tint, COLORREF chartBackground) const
{
    const int width = widthFactor * spacing;
    using tradeflow_draw::FillFromMid;
    using tradeflow_draw::Scaled;
    // With a width factor of 5 and 8 pixels per bar, the cell is 40 wide and each half 16, which
    // leaves a gap between the previous and current bars.
    const int half = (width - spacing) / 2;
    const int right = x + width + 1;
    for (const TradeFlowBin& bin : period.bins)
    {
        const int upper = valueAxis.ValueToY(valueScale, bin.level + m_binSize);
        const int lower = valueAxis.ValueToY(valueScale, bin.level);
        const int mid = (upper + lower) / 2;
        // Two pixels are kept free at the cell's edge. For a cell from 100 to 120 the middle is
        // 110 and the longest bar 8. Very flat cells get 0, so their bars vanish instead of
        // turning over.
        const int height = std::max(mid - upper - 2, 0);
        // In each mode the divisor is a maximum that covers this bin's own values, so no scaled
        // bar can exceed the height.
        double divisor = 0;
        if (displayDifference != 0)
            divisor = scaleMode == kSharedInterval ? period.largestDifference
                      : scaleMode == kShared
                          ? m_columns.GetLargestDifference()
                          : std::max(std::abs(bin.difference), std::abs(bin.previousDifference));
        else
            divisor =
                scaleMode == kSharedInterval ? period.largestVolume
                : scaleMode == kShared
                    ? m_columns.GetLargestVolume()
                    : std::max({bin.askVolume, bin.bidVolume, bin.previousAskVolume, bin.previousBidVolume});
        // Zero volumes skip the cell. A zero difference does not: a bin with 50 bought and 50 sold
        // still gets its middle line below, only without background or bars.
        if (divisor == 0 && displayDifference == 0)
            continue;
        if (divisor != 0)
        {
            FillGradientRect3(dc, CRect(x, upper, right, lower), tint, chartBackground, tint, false);
            dc->MoveTo(x, upper);
            dc->LineTo(right, upper);
            dc->MoveTo(x, lower);
            dc->LineTo(right, lower);
            if (displayDifference != 0)
            {
                const int previous = Scaled(bin.previousDifference, divisor, height);
                FillFromMid(dc, x, half, mid, previous, previous > 0 ? previousAskColor : previousBidColor);
                const int current = Scaled(bin.difference, divisor, height);
                FillFromMid(dc, right - half, half, mid, current,
                            current > 0 ? currentAskColor : currentBidColor);
            }
            else
            {
                FillFromMid(dc, x, half, mid, std::max(Scaled(bin.previousAskVolume, divisor, height), 0),
                            previousAskColor);
                FillFromMid(dc, x, half, mid, -std::max(Scaled(bin.previousBidVolume, divisor, height), 0),
                            previousBidColor);
                FillFromMid(dc, right - half, half, mid, std::max(Scaled(bin.askVolume, divisor, height), 0),
                            currentAskColor);
                FillFromMid(dc, right - half, half, mid, -std::max(Scaled(bin.bidVolume, divisor, height), 0),
                            currentBidColor);
            }
        }
        dc->MoveTo(x, mid);
        dc->LineTo(right, mid);
    }
}

TradeFlowLadderSteps ChooseLadderSteps(double lowest, double top, double binSize, double shownLow,
                                       double shownHigh, int rows)
{
    TradeFlowLadderSteps steps;
    // Written as negated comparisons so that NaN is rejected too; the returned default has count
    // 0.
    if (!(binSize > 0) || !(shownLow <= shownHigh) || rows < 1)
        return steps;
    const double low = std::max(lowest, shownLow - binSize);
    const double high = std::min(top, shownHigh + binSize);
    if (!(low <= high))
        return steps;
    // Rounding inward keeps the rungs inside the limits. With lowest 100, bin size 0.5 and a shown
    // range of 102 to 104, low is 101.5 and high 104.5, giving rungs 3 to 9.
    const double first = std::ceil((low - lowest) / binSize);
    const double last = std::floor((high - lowest) / binSize);
    if (!std::isfinite(first) || !std::isfinite(last) || last < first)
        return steps;
    steps.first = first;
    steps.last = last;
    // Those 7 rungs on 3 rows give a stride of 3 and a count of 3: rungs 3, 6 and 9.
    steps.stride = std::max(1.0, std::ceil((last - first + 1) / rows));
    // Limited by the row count while still a double, since a huge quotient would not fit the int.
    steps.count =
        static_cast<int>(std::min(std::floor((last - first) / steps.stride), static_cast<double>(rows))) + 1;
    return steps;
}

void CTradeFlow::DrawLadder(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis, int x) const
{
    const double lowest = m_columns.GetLowestLevel();
    // The upper edge of the highest bin lies one bin above its level; the extra half absorbs
    // rounding without admitting another rung. With highest level 101.5 and bin size 0.5, 102.0 is
    // drawn and 102.5 is not.
    const double top = m_columns.GetHighestLevel() + 1.5 * m_binSize;
    const int halfText = (chart != nullptr ? chart->textHeight : 0) / 2;
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    std::string text;
    // Both edges are widened by half a text height, so labels that are only partly visible still
    // count. Their values are ordered by min and max, which makes the axis direction irrelevant.
    const double edgeA = valueAxis.YToValue(valueScale, plot.top - halfText);
    const double edgeB = valueAxis.YToValue(valueScale, plot.bottom + halfText);
    const TradeFlowLadderSteps steps =
        ChooseLadderSteps(lowest, top, m_binSize, std::min(edgeA, edgeB), std::max(edgeA, edgeB),
                          plot.Height() + 2 * halfText + 1);
    // Counted rather than summed, so that the steps do not drift.
    for (int i = 0; i < steps.count; ++i)
    {
        const double v = lowest + (steps.first + i * steps.stride) * m_binSize;
        if (v > top)
            break;
        const int y = valueAxis.ValueToY(valueScale, v);
        // Rows off the plot are not drawn.
        if (y < plot.top - halfText || y > plot.bottom + halfText)
            continue;
        FormatPrice(text, v, numberFormat);
        dc->TextOut(x, y - halfText, text);
    }
}

void CTradeFlow::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                      const CTimeScalePane* timeAxis)
{
    // DBL_MIN from the aggregator means that it holds no bins, so there is nothing to place.
    const double lowest = m_columns.GetLowestLevel();
    const double highest = m_columns.GetHighestLevel();
    if (dc == nullptr || timeAxis == nullptr || chart == nullptr || !IsComputed() || lowest == DBL_MIN ||
        highest == DBL_MIN || !(m_binSize > 0))
        return;
    const int barCount = chart->GetBarCount();
    const int width = widthFactor * timeAxis->GetBarSpacing();
    const int yUpper = valueAxis.ValueToY(valueScale, highest + m_binSize);
    const int yBottom = valueAxis.ValueToY(valueScale, lowest);
    const COLORREF background = ChartBackground();
    const COLORREF tint = BlendColor(background, backgroundColor, 95);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, textColor);
    // The old pen is selected back at the end, before the local pen is destroyed, as a pen must
    // not be deleted while a device context holds it.
    CPen* previousPen = dc->SelectObject(&pen);
    const COLORREF previousText = dc->SetTextColor(textColor);
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    const auto& periods = m_columns.GetPeriods();
    for (size_t k = 0; k < periods.size(); ++k)
    {
        const TradeFlowPeriod& period = periods[k];
        const int x = timeAxis->IndexToX(ColumnStartIndex(barCount, static_cast<int>(k)));
        DrawColumn(dc, valueAxis, period, x, timeAxis->GetBarSpacing(), tint, background);
        // A column without a period length is the accumulated total.
        const std::string label = period.minutes > 0 ? std::to_string(period.minutes) : "Acc";
        const int centre = x + (width + 1) / 2;
        dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
        dc->TextOut(centre, yUpper, label);
        dc->SetTextAlign(TA_CENTER | TA_TOP);
        dc->TextOut(centre, yBottom, label);
    }
    // The ladder starts one free slot after the last column. With 100 bars, width factor 5 and six
    // columns, the last one starts at slot 140 and the ladder at 146.
    const int lastColumn = static_cast<int>(periods.size()) - 1;
    DrawLadder(dc, plot, valueAxis,
               timeAxis->IndexToX(ColumnStartIndex(barCount, lastColumn) + widthFactor + 1));
    dc->SetBkMode(previousMode);
    dc->SetTextColor(previousText);
    dc->SelectObject(previousPen);
}
