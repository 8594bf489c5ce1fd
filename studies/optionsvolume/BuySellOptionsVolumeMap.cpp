/*
 * Splits the option volume of the strikes around the price into buy and sell shares, bar by bar,
 * for a chart study. A loaded option list raises a flag from a feed callback; a later Calculate
 * picks the strikes per trading day, subscribes to their bars and gives each strike a record of
 * series. Each pass then runs in a fixed order: factors from the source study, the records, their
 * sums, the percentages. m_last links the passes: when a leg's bars are not ready it stays put,
 * and the next pass repeats the same bars. The list subscription, the records and the days that
 * index them live in m_set, and Clear drops them together.
 */
#include "studies/optionsvolume/BuySellOptionsVolumeMap.h"

#include "studies/optionsvolume/DlgPropBuySellOptionsVolumeMap.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "platform/paint/Dc.h"
#include "studies/framework/Bars.h"
#include "ui/theme/DrawUtils.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace buysellmap
{
// Seconds per day; DayOf divides bar times by it to group bars into trading days.
constexpr int kDaySeconds = 86400;
constexpr int kVolumeColumn = 4;
constexpr int kCloseColumn = 3;
constexpr int kHighColumn = 1;
constexpr int kLowColumn = 2;
// Data set states as GetState returns them. Both end the wait for a leg's bars, but only a loaded
// set contributes volume.
constexpr int kLoaded = 2;
constexpr int kFailed = 3;
// Extra cells asked for with each Reserve, so that a new bar does not cause a reallocation each
// time.
constexpr int kSpare = 60;
using Guard = std::lock_guard<lockorder::OrderedLock>;

// Indexed by BuySellStrikeSeries::Series. The constructor creates one field per name in this
// order, so a name moved here without its enum value would make Get return the wrong series.
const char* const kRecordSeriesNames[BuySellStrikeSeries::kSeriesCount] = {
    "RawCallVol", "RawPutVol",   "AccumCallVol", "AccumPutVol",   "CallVol", "PutVol",
    "RawCallBuy", "RawCallSell", "AccumCallBuy", "AccumCallSell", "CallBuy", "CallSell",
    "RawPutBuy",  "RawPutSell",  "AccumPutBuy",  "AccumPutSell",  "PutBuy",  "PutSell"};

// In the order of the Output enum, because the constructor adds the outputs by walking this table
// and the code then addresses them by enum value.
const char* const kOutputNames[CBuySellOptionsVolumeMap::kOutputCount] = {
    "CallBuyFactor", "CallSellFactor", "PutBuyFactor", "PutSellFactor", "Call",
    "Put",           "CallBuy",        "CallSell",     "PutBuy",        "PutSell",
    "CallBuyPct",    "CallSellPct",    "PutBuyPct",    "PutSellPct"};

bool BsmPresent(double v)
{
    return v != NO_VALUE && std::isfinite(v);
}

double ZeroIfMissing(double v)
{
    return BsmPresent(v) ? v : 0.0;
}

// Grows a series to n cells (+ spare) with `fill` in new cells; count n.
void GrowTo(CField& field, int n, double fill)
{
    // The capacity test includes the spare, so the reserve is renewed before it is used up: with
    // 100 cells, n = 41 already triggers a new Reserve.
    if (field.Capacity() < n + kSpare)
        field.Reserve(n, kSpare, fill);
    field.SetCount(n);
}

int DayOf(std::int32_t t)
{
    // 86399 gives day 0 and 86400 gives day 1. Negative times get -1 of their own, because integer
    // division rounds towards zero and would put them into day 0.
    return t < 0 ? -1 : t / kDaySeconds;
}

// Volume of the option's bar at exactly that time; 0 without one.
double VolumeAt(const CDataSet* set, std::int32_t t)
{
    if (set == nullptr || t < 0)
        return 0.0;
    // Only an exact time match counts. Taking the nearest bar instead could add one option bar's
    // volume to several chart bars.
    const int j = set->FindIndexExact(t);
    if (j < 0 || j >= set->GetCount())
        return 0.0;
    return ZeroIfMissing(set->GetValue(kVolumeColumn, j));
}

// The options of one expiration, ascending by strike. BuildStrikeRanges relies on this order:
// front and back are the lowest and highest strike, and neighbouring positions are neighbouring
// strikes.
std::vector<const COption*> SideOf(const std::vector<COption*>& side, std::int32_t expiry)
{
    std::vector<const COption*> out;
    for (const COption* o : side)
        if (o != nullptr && o->expiry == expiry)
            out.push_back(o);
    // Stable, so options with equal strikes keep the list's order and PositionOfStrike finds the
    // same one each time.
    std::stable_sort(out.begin(), out.end(),
                     [](const COption* a, const COption* b) { return a->strike < b->strike; });
    return out;
}

int PositionOfStrike(const std::vector<const COption*>& options, double strike)
{
    // Strikes are compared exactly, without a tolerance. The first match wins, and -1 means that
    // this side has no such strike.
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i]->strike == strike)
            return static_cast<int>(i);
    return -1;
}

// Left and top edges are inside, right and bottom edges outside, so a point on the border of two
// adjoining rectangles belongs to one of them only.
bool PointIn(const CRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
} // namespace buysellmap

using namespace buysellmap;

const char* BuySellCaption(int sellSide)
{
    return sellSide != 0 ? "Sell" : "Buy";
}

// ---- Properties -------------------------------------------------------------------

void CBuySellOptionsVolumeMapProperties::SetDefaults()
{
    callsColor = RGB(51, 102, 204);
    putsColor = RGB(204, 51, 51);
    callBuyColor = RGB(51, 204, 51);
    callSellColor = RGB(128, 128, 0);
    putBuyColor = RGB(127, 51, 204);
    putSellColor = RGB(102, 51, 0);
    for (CPenStyle* pen : {&oppositeCallLine, &oppositePutLine})
    {
        pen->width = 2;
        pen->color = static_cast<std::int32_t>(RGB(51, 51, 51));
    }
    strikeBackgroundColor = RGB(204, 127, 51);
    strikeCount = 3;
    autoReadjust = 0;
    accumulate = 1;
    sellSide = 0;
    splitFactor = 0.5;
    futureBars = 32;
}

void CBuySellOptionsVolumeMapProperties::SaveFields(CFlexiStore& store) const
{
    // Colours are stored as signed 32-bit integers; LoadField casts them back.
    const auto c = [&](std::int32_t tag, COLORREF v) { store.WriteInt(tag, static_cast<std::int32_t>(v)); };
    c(kTagCallsColor, callsColor);
    c(kTagPutsColor, putsColor);
    c(kTagCallBuyColor, callBuyColor);
    c(kTagCallSellColor, callSellColor);
    c(kTagPutBuyColor, putBuyColor);
    c(kTagPutSellColor, putSellColor);
    c(kTagStrikeBackgroundColor, strikeBackgroundColor);
    store.WriteInt(kTagStrikeCount, strikeCount);
    store.WriteInt(kTagAutoReadjust, autoReadjust);
    store.WriteInt(kTagAccumulate, accumulate);
    store.WriteInt(kTagSellSide, sellSide);
    store.WriteDouble(kTagSplitFactor, splitFactor);
    store.WriteInt(kTagFutureBars, futureBars);
}

void CBuySellOptionsVolumeMapProperties::SavePenList(CFlexiStore& store) const
{
    oppositeCallLine.Save(store);
    oppositePutLine.Save(store);
}

// Reads the pens in the order SavePenList writes them, the call line first. Keep the two methods
// in step.
void CBuySellOptionsVolumeMapProperties::LoadPenList(CFlexiStore& store)
{
    oppositeCallLine.Load(store);
    oppositePutLine.Load(store);
}

// Takes one stored record at a time and sets the field its tag names. An unknown tag or a record
// of another kind changes nothing, so a field without a record keeps its earlier value.
void CBuySellOptionsVolumeMapProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt && record.kind != CFlexiStore::kindDouble)
        return;
    const std::int32_t n = record.kind == CFlexiStore::kindInt ? record.GetInt() : 0;
    const auto color = static_cast<COLORREF>(n);
    // Outside bytes are held to the ranges the dialog allows.
    switch (record.tag)
    {
    case kTagCallsColor:
        callsColor = color;
        break;
    case kTagPutsColor:
        putsColor = color;
        break;
    case kTagCallBuyColor:
        callBuyColor = color;
        break;
    case kTagCallSellColor:
        callSellColor = color;
        break;
    case kTagPutBuyColor:
        putBuyColor = color;
        break;
    case kTagPutSellColor:
        putSellColor = color;
        break;
    case kTagStrikeBackgroundColor:
        strikeBackgroundColor = color;
        break;
    case kTagStrikeCount:
        // Only the lower end is bounded: -2 becomes 1, but a huge count passes. BuildStrikeRanges
        // therefore does its window arithmetic in 64 bits.
        strikeCount = std::max(n, 1);
        break;
    case kTagAutoReadjust:
        autoReadjust = n != 0;
        break;
    case kTagAccumulate:
        accumulate = n != 0;
        break;
    case kTagSellSide:
        sellSide = n != 0;
        break;
    case kTagSplitFactor:
        // A NaN or an infinity is dropped and the earlier factor stays.
        if (std::isfinite(record.GetDouble()))
            splitFactor = record.GetDouble();
        break;
    case kTagFutureBars:
        // For example, 250 becomes 100 and -5 becomes 0.
        futureBars = std::clamp(n, 0, 100);
        break;
    default:
        break;
    }
}

// ---- Records ----------------------------------------------------------------------

BuySellStrikeSeries::BuySellStrikeSeries(double strikeValue) : strike(strikeValue)
{
    for (const char* name : kRecordSeriesNames)
        series.push_back(std::make_unique<CField>(name));
}

// New cells start at 0, not NO_VALUE. A bar for which this strike was not chosen thus adds nothing
// when AggregateRecords sums over the records.
void BuySellStrikeSeries::Grow(int n)
{
    for (auto& field : series)
        GrowTo(*field, n, 0.0);
}

void BuySellStrikeSeries::Zero()
{
    // Clears the whole capacity, not just the counted cells, since a later Grow within the
    // capacity only raises the count and would otherwise expose old values.
    for (auto& field : series)
        std::fill(field->Values(), field->Values() + field->Capacity(), 0.0);
    largest = 0.0;
}

void BuySellStrikeSeries::Unsubscribe(IDataFeed* feed, const OptionsVolumeCallbacks& callbacks)
{
    UnsubscribeLegs(feed, call, put, callbacks);
}

// Fills the raw, accumulated and shown series for a span of bars. Both forms are kept and the
// shown series copies the one chosen. A false return comes before the first write, so the caller
// can simply try the same span again.
bool BuySellStrikeSeries::Calculate(const CDataSet& chartSet, const COperator& callBuyFactor,
                                    const COperator& callSellFactor, const COperator& putBuyFactor,
                                    const COperator& putSellFactor, int from, int to, bool accumulate)
{
    // The chart's and the legs' bars and states are read under their sets' locks, taken
    // together in the sets' lock order.
    DataSetLocks locks{&chartSet, call.Listed() ? call.bars : nullptr, put.Listed() ? put.bars : nullptr};
    for (const StrikeLeg* leg : {&call, &put})
    {
        if (!leg->Listed())
            continue; // no option on this side: no volume
        if (leg->bars == nullptr)
            return false;
        const int state = leg->bars->GetState();
        if (state != kLoaded && state != kFailed)
            return false;
    }
    // The span is cut to the cells that Grow has made available.
    from = std::max(from, 0);
    to = std::min(to, Get(kRawCallVol).count());
    // A failed leg becomes a null set, for which VolumeAt returns 0, so one failed side does not
    // hold back the other.
    const CDataSet* callSet = call.Listed() && call.bars->GetState() == kLoaded ? call.bars : nullptr;
    const CDataSet* putSet = put.Listed() && put.bars->GetState() == kLoaded ? put.bars : nullptr;

    const Series accums[6] = {kAccumCallVol,  kAccumPutVol, kAccumCallBuy,
                              kAccumCallSell, kAccumPutBuy, kAccumPutSell};
    double carry[6];
    // The running sums resume from the bar before the span, which makes recomputing a bar
    // harmless. If bar 4 holds 30 and bar 5 is first seen with 10, it gets 40; seen again with 12
    // it gets 42, not 52.
    for (int k = 0; k < 6; ++k)
        carry[k] = ZeroIfMissing(Get(accums[k]).value(from - 1));
    // -1 at the start of the chart, so the first bar with a valid time counts as a new day and
    // starts from zero.
    int previousDay = from > 0 ? DayOf(chartSet.GetTime(from - 1)) : -1;
    for (int i = from; i < to; ++i)
    {
        const std::int32_t t = chartSet.GetTime(i);
        const int day = DayOf(t);
        // Accumulation is per day: the first bar of each day starts again from its own volume.
        if (day != previousDay)
            std::fill(std::begin(carry), std::end(carry), 0.0);
        previousDay = day;
        const double callVol = VolumeAt(callSet, t);
        const double putVol = VolumeAt(putSet, t);
        // The order of raw matches accums, raws and shown, which are walked with the same index.
        // With a volume of 200 and a buy factor of 0.75, the call buy share is 150. A missing
        // factor counts as 0.
        const double raw[6] = {callVol,
                               putVol,
                               callVol * ZeroIfMissing(callBuyFactor.value(i)),
                               callVol * ZeroIfMissing(callSellFactor.value(i)),
                               putVol * ZeroIfMissing(putBuyFactor.value(i)),
                               putVol * ZeroIfMissing(putSellFactor.value(i))};
        const Series raws[6] = {kRawCallVol, kRawPutVol, kRawCallBuy, kRawCallSell, kRawPutBuy, kRawPutSell};
        const Series shown[6] = {kCallVol, kPutVol, kCallBuy, kCallSell, kPutBuy, kPutSell};
        for (int k = 0; k < 6; ++k)
        {
            carry[k] += raw[k];
            Get(raws[k])[i] = raw[k];
            Get(accums[k])[i] = carry[k];
            Get(shown[k])[i] = accumulate ? carry[k] : raw[k];
        }
        // Only rises while bars are added; Zero sets it back.
        largest = std::max({largest, Get(kCallVol)[i], Get(kPutVol)[i]});
    }
    return true;
}

void BuySellStrikeSet::Grow(int n)
{
    for (auto& record : records)
        record->Grow(n);
}

void BuySellStrikeSet::Reset()
{
    largestTotal = 0.0;
    for (auto& record : records)
        record->Zero();
}

// ---- The study ------------------------------------------------------------------

CBuySellOptionsVolumeMap::CBuySellOptionsVolumeMap(CStudy* source, CChartInfo* chartInfo, int id,
                                                   IDataFeed* feed)
    : CStudy(chartInfo, id), m_feed(feed)
{
    commandId = kCommandId;
    numberFormat = 4000;
    overlay = false;
    input.outputIndex = 3;
    // The order of creation gives each output its index, see kOutputNames.
    for (const char* name : kOutputNames)
        AddField(outputs, name, FIELD_NO_INPUT);
    if (source != nullptr)
        SetSource(source, 3);
}

// The feed holds this object's address as the user word, so the subscriptions must end before the
// object does.
CBuySellOptionsVolumeMap::~CBuySellOptionsVolumeMap()
{
    Clear();
}

// The feed given at construction wins; without one the process's feed is looked up at each call.
IDataFeed* CBuySellOptionsVolumeMap::Feed() const
{
    return m_feed != nullptr ? m_feed : GetDataFeed();
}

CDataSet* CBuySellOptionsVolumeMap::DataSet() const
{
    return chart != nullptr ? chart->GetDataSet() : nullptr;
}

// Subscribing and unsubscribing both use this set of functions and user word, so the feed is given
// the same values each time.
OptionsVolumeCallbacks CBuySellOptionsVolumeMap::Callbacks() const
{
    return {reinterpret_cast<FeedUserWord>(this), &OnOptionListEvent, &OnQuoteEvent, &OnBarsEvent};
}

// Null without a source study or with an index beyond its outputs; ComputeFactors checks for it.
const COperator* CBuySellOptionsVolumeMap::SourceOutput(int index) const
{
    if (input.source == nullptr || index < 0 || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CBuySellOptionsVolumeMap::QueueRecalc()
{
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

void CBuySellOptionsVolumeMap::QueueRepaint()
{
    if (chart != nullptr)
        chart->QueueSegmentRefresh(this);
}

bool CBuySellOptionsVolumeMap::IsRebuildPending()
{
    Guard guard(m_lock);
    return m_rebuildPending;
}

// Runs on a feed thread, so it builds nothing here: it leaves the flag for Calculate, which does
// the work on the UI thread. Events for a list that is not fully loaded are ignored.
void CBuySellOptionsVolumeMap::OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user)
{
    auto* study = reinterpret_cast<CBuySellOptionsVolumeMap*>(user);
    if (code != CON_LOADED || list == nullptr || list->state != OPTIONLIST_LOADED)
        return;
    Guard guard(study->m_lock);
    study->m_rebuildPending = true;
    study->QueueRecalc();
}

void CBuySellOptionsVolumeMap::OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    auto* study = reinterpret_cast<CBuySellOptionsVolumeMap*>(user);
    // A quote update matters only when the snapshot has loaded or the last price is among its
    // fields; other updates would cause needless recalculation.
    if (code == CSN_LOADED || (handle != nullptr && handle->HasField(SSX_LAST)))
        study->QueueRecalc();
}

void CBuySellOptionsVolumeMap::OnBarsEvent(CBN_type code, CDataSet*, FeedUserWord user)
{
    // Failure also queues a pass, because a failed leg counts as 0 and may be the last one
    // Calculate was waiting for.
    if (code == CBN_LOADED || code == CBN_FAILED)
        reinterpret_cast<CBuySellOptionsVolumeMap*>(user)->QueueRecalc();
}

// Returns the study to its unbound state. The subscriptions end while the list pointer and the
// records still exist. m_selectedExpiration is kept, so the user's choice survives a rebind.
void CBuySellOptionsVolumeMap::Clear()
{
    IDataFeed* feed = Feed();
    const OptionsVolumeCallbacks callbacks = Callbacks();
    if (m_set.optionList != nullptr && feed != nullptr)
        feed->UnsubscribeOptionList(m_set.optionList, callbacks.list, callbacks.user);
    m_set.optionList = nullptr;
    m_set.built = false;
    m_set.largestTotal = 0.0;
    for (auto& record : m_set.records)
        record->Unsubscribe(feed, callbacks);
    m_set.records.clear();
    m_set.days.clear();
    {
        Guard guard(m_lock);
        m_rebuildPending = false;
    }
    m_selectedStrike = NO_VALUE;
    m_selectedRecord = -1;
    m_last = 0;
}

void CBuySellOptionsVolumeMap::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Set by ApplyProperties when neither the strike count nor the expiration changed. It works
    // once: this binding keeps the list, records and subscriptions, and the next one rebuilds as
    // usual.
    if (m_skipRebind)
    {
        m_skipRebind = false;
        return;
    }
    Clear();
    IDataFeed* feed = Feed();
    // Without a feed, a positive bar interval or, as checked next, any bars, no list is requested
    // and the study stays empty.
    if (set == nullptr || feed == nullptr || set->GetInterval() <= 0)
        return;
    {
        DataSetLock lock(set);
        if (set->GetCount() <= 0)
            return;
    }
    m_set.optionList = feed->GetOptionList(set->GetSymbol());
    if (m_set.optionList != nullptr)
        feed->SubscribeOptionList(m_set.optionList, &OnOptionListEvent, reinterpret_cast<FeedUserWord>(this));
}

// Chooses the strikes for each day and creates their records. Each early return comes before m_set
// is changed and leaves built false, so Calculate stops there until another loaded list event
// raises the flag.
void CBuySellOptionsVolumeMap::BuildStrikeRanges()
{
    CDataSet* set = DataSet();
    COptionList* list = m_set.optionList;
    if (set == nullptr || list == nullptr)
        return;
    std::vector<std::int32_t> expirations;
    list->GetExpirations(expirations, false);
    if (expirations.empty())
        return;
    // An expiration that is unset or no longer in the list is replaced by the first one listed.
    if (std::find(expirations.begin(), expirations.end(), m_selectedExpiration) == expirations.end())
        m_selectedExpiration = expirations.front();
    const std::int32_t expiry = m_selectedExpiration;

    const std::vector<const COption*> calls = SideOf(list->calls, expiry);
    const std::vector<const COption*> puts = SideOf(list->puts, expiry);
    // Day ranges, most recent first; the oldest day (the one reaching bar 0) gets none.
    std::vector<BuySellDayRange> days;
    {
        // The bars are read under the set's lock; the legs are subscribed after it.
        DataSetLock lock(set);
        const int last = set->GetCount() - 1;
        const double price = set->GetValue(kCloseColumn, last);
        if (last < 0 || !BsmPresent(price))
            return;
        // Both sides must have strikes on either side of the current price; otherwise there is no
        // window around the money to choose.
        if (calls.empty() || puts.empty() || price < calls.front()->strike || price > calls.back()->strike ||
            price < puts.front()->strike || price > puts.back()->strike)
            return;

        // Walks back from the last bar one day at a time. With days at bars 0-9, 10-19 and 20-25
        // it yields 20-25, then 10-19, and stops at the day that starts at bar 0.
        int end = last;
        while (end >= 0)
        {
            const int day = DayOf(set->GetTime(end));
            int first = end;
            while (first > 0 && DayOf(set->GetTime(first - 1)) == day)
                --first;
            if (first == 0)
                break;
            BuySellDayRange range;
            range.firstBar = first;
            range.lastBar = end;
            if (days.empty())
            {
                // The most recent day is centred on the last close, since that day may still be
                // running. Older days use the middle of their range: a high of 110 and a low of
                // 100 give 105.
                range.referencePrice = price;
            }
            else
            {
                const double high = SeriesMax(*set->GetField(kHighColumn), first, end);
                const double low = SeriesMin(*set->GetField(kLowColumn), first, end);
                range.referencePrice = BsmPresent(high) && BsmPresent(low) ? (high + low) * 0.5 : NO_VALUE;
            }
            // An older day without usable prices is skipped; the most recent one has had its price
            // checked above.
            if (days.empty() || BsmPresent(range.referencePrice))
                days.push_back(range);
            end = first - 1;
        }
    }
    if (days.empty())
        return;

    // The records run over the calls; each finds its put by strike.
    const std::int64_t n = std::max(strikeCount, 0);
    std::int64_t smallestFirst = static_cast<std::int64_t>(calls.size());
    std::int64_t largestEnd = 0;
    for (BuySellDayRange& range : days)
    {
        range.nearestCall = list->GetNearestStrike(expiry, range.referencePrice, true);
        range.nearestPut = list->GetNearestStrike(expiry, range.referencePrice, false);
        range.firstRecord = range.endRecord = -1;
        const int ci = PositionOfStrike(calls, range.nearestCall);
        // The put's strike is also looked up among the calls, since record positions count calls.
        // If no call has that strike, the day gets no records.
        const int pi = PositionOfStrike(calls, range.nearestPut);
        if (range.nearestCall == NO_VALUE || range.nearestPut == NO_VALUE || ci < 0 || pi < 0)
            continue;
        // The window spans both nearest strikes plus n on each side, cut to the chain. With 20
        // calls, n = 3, ci = 5 and pi = 6, it runs from 2 up to but not including 10, which is
        // eight strikes.
        const std::int64_t first = std::max<std::int64_t>(std::min(ci, pi) - n, 0);
        const std::int64_t stop =
            std::min<std::int64_t>(std::max(ci, pi) + n + 1, static_cast<std::int64_t>(calls.size()));
        range.firstRecord = static_cast<int>(first);
        range.endRecord = static_cast<int>(stop);
        // The union of the windows decides which records are created, so a strike used on several
        // days has one record and one subscription per leg.
        smallestFirst = std::min(smallestFirst, first);
        largestEnd = std::max(largestEnd, stop);
    }
    if (largestEnd <= smallestFirst)
        return;

    IDataFeed* feed = Feed();
    const OptionsVolumeCallbacks callbacks = Callbacks();
    // The legs are requested with the chart's own interval, session and price side, because
    // VolumeAt finds an option bar only at the exact time of a chart bar.
    const OptionsVolumeChartKeys keys{set->GetInterval(), set->IsIntradaySession(), set->GetPriceSide()};
    const bool weekly = list->GetExpirationType(expiry) == EXPIRATION_WEEKLY;
    for (std::int64_t k = smallestFirst; k < largestEnd; ++k)
    {
        const COption* callOption = calls[static_cast<size_t>(k)];
        auto record = std::make_unique<BuySellStrikeSeries>(callOption->strike);
        // A call strike without a put still gets a record; the empty symbol stands for the absent
        // side.
        const int putAt = PositionOfStrike(puts, callOption->strike);
        const std::string putSymbol = putAt >= 0 ? puts[static_cast<size_t>(putAt)]->symbol : std::string();
        // The subscription of a strike volume source, reused for the legs.
        StrikeVolumeSource legs(callOption->strike, false);
        legs.Subscribe(feed, expiry, weekly, callOption->symbol, putSymbol, keys, true, true, callbacks);
        // The record takes over the legs, and its Unsubscribe ends their subscriptions later.
        record->call = legs.call;
        record->put = legs.put;
        m_set.records.push_back(std::move(record));
    }
    for (BuySellDayRange& range : days)
    {
        if (range.firstRecord < 0)
        {
            // An empty range, so the loops over this day's records do nothing.
            range.firstRecord = range.endRecord = 0;
            continue;
        }
        // Positions in the call list become positions in records, which start at smallestFirst:
        // with 12 as the smallest, a window of 14 to 21 becomes 2 to 9.
        range.firstRecord -= static_cast<int>(smallestFirst);
        range.endRecord -= static_cast<int>(smallestFirst);
        range.lowestStrike = m_set.records[static_cast<size_t>(range.firstRecord)]->strike;
        range.highestStrike = m_set.records[static_cast<size_t>(range.endRecord - 1)]->strike;
    }
    m_set.days = std::move(days);
    m_set.expiration = expiry;
    // Set last, once the records and days are in place, because Calculate uses them as soon as it
    // is true.
    m_set.built = true;
}

// Writes the four split factors per bar from the source's plain and Heikin-Ashi open and close.
// Must run before the records, which multiply their volumes by these outputs. If one of the four
// inputs is absent, the weights keep their default values.
void CBuySellOptionsVolumeMap::ComputeFactors(int from, int n)
{
    const COperator* open = SourceOutput(CBars::kOpen);
    const COperator* close = SourceOutput(CBars::kClose);
    const COperator* haOpen = SourceOutput(CBars::kHAOpen);
    const COperator* haClose = SourceOutput(CBars::kHAClose);
    for (int i = std::max(from, 0); i < n; ++i)
    {
        BuySellWeights w;
        if (open != nullptr && close != nullptr && haOpen != nullptr && haClose != nullptr)
            w = ComputeBuySellWeights(open->value(i), close->value(i), haOpen->value(i), haClose->value(i),
                                      splitFactor);
        (*outputs[kCallBuyFactor])[i] = w.callBuy;
        (*outputs[kCallSellFactor])[i] = w.callSell;
        (*outputs[kPutBuyFactor])[i] = w.putBuy;
        (*outputs[kPutSellFactor])[i] = w.putSell;
    }
    for (int k = kCallBuyFactor; k <= kPutSellFactor; ++k)
        outputs[static_cast<size_t>(k)]->SetCount(n);
}

// Sums the shown series over all records, also those outside a bar's day window, whose cells are 0
// there. Run only after every record of the pass has succeeded, so that a partial sum is never
// shown.
void CBuySellOptionsVolumeMap::AggregateRecords(int from, int to)
{
    using R = BuySellStrikeSeries;
    const R::Series parts[6] = {R::kCallVol, R::kPutVol, R::kCallBuy, R::kCallSell, R::kPutBuy, R::kPutSell};
    const Output targets[6] = {kCall, kPut, kCallBuy, kCallSell, kPutBuy, kPutSell};
    for (int i = std::max(from, 0); i < to; ++i)
    {
        double sums[6] = {};
        for (const auto& record : m_set.records)
            for (int k = 0; k < 6; ++k)
                sums[k] += ZeroIfMissing(record->Get(parts[k]).value(i));
        if (!m_set.records.empty())
        {
            // The call and put totals are written only when positive. Otherwise the cell keeps
            // NO_VALUE from Reserve, and the percentages of that bar are missing too.
            for (int k = 0; k < 2; ++k)
                if (sums[k] > 0.0)
                {
                    (*outputs[targets[k]])[i] = sums[k];
                    m_set.largestTotal = std::max(m_set.largestTotal, sums[k]);
                }
        }
        for (int k = 2; k < 6; ++k)
            (*outputs[targets[k]])[i] = sums[k];
    }
    for (Output k : targets)
        outputs[k]->SetCount(to);
}

// Brings the outputs up to the newest bar. The work is incremental from m_last, and each return
// before the end leaves m_last alone, so nothing is skipped when the next event queues another
// pass.
void CBuySellOptionsVolumeMap::Calculate()
{
    CDataSet* set = DataSet();
    if (set == nullptr || set->GetInterval() <= 0)
        return;
    int n = 0;
    bool beforeSession = false;
    {
        DataSetLock lock(set);
        n = set->GetCount();
        beforeSession = set->IsBeforeSession(NowLocal());
    }
    if (n <= 0)
        return;
    // New cells start as NO_VALUE, so bars not yet computed read as missing rather than as 0.
    for (auto& output : outputs)
        if (output->Capacity() < n + kSpare)
            output->Reserve(n, kSpare, NO_VALUE);

    // Before the study's lock: the list's subscribers take that lock under the list's.
    const bool listLoaded = m_set.optionList != nullptr && ChainState(*m_set.optionList) == OPTIONLIST_LOADED;
    bool build = false;
    {
        Guard guard(m_lock);
        // A loaded list is not enough: before the session the flag stays up and the build waits
        // for a later pass. Once built, the strikes stay until Clear.
        if (m_rebuildPending && !beforeSession && listLoaded && !m_set.built)
        {
            m_rebuildPending = false;
            build = true;
        }
    }
    // Done after the study's lock is released, since building takes the data set's lock and
    // subscribes to the feed.
    if (build)
        BuildStrikeRanges();
    if (!m_set.built)
        return;

    // Starts at the last computed bar, not after it, because that bar may have changed since the
    // previous pass.
    const int from = m_last;
    ComputeFactors(from, n);
    if (n - 1 != m_last)
        m_set.Grow(n);
    const COperator& cb = *outputs[kCallBuyFactor];
    const COperator& cs = *outputs[kCallSellFactor];
    const COperator& pb = *outputs[kPutBuyFactor];
    const COperator& ps = *outputs[kPutSellFactor];
    const bool acc = accumulate != 0;
    const auto calcRange = [&](const BuySellDayRange& range, int start, int stop)
    {
        // Each record takes the chart's set with its legs' sets, in the sets' lock order.
        for (int r = range.firstRecord; r < range.endRecord; ++r)
            if (!m_set.records[static_cast<size_t>(r)]->Calculate(*set, cb, cs, pb, ps, start, stop, acc))
                return false;
        return true;
    };
    // Earlier days are computed only while nothing has been computed yet, oldest first. Index 0,
    // the most recent day, is left to the code below.
    if (m_last == 0 && m_set.days.size() >= 2)
        for (size_t d = m_set.days.size() - 1; d >= 1; --d)
            if (!calcRange(m_set.days[d], m_set.days[d].firstBar, m_set.days[d].lastBar + 1))
                return;
    BuySellDayRange& recent = m_set.days.front();
    // The most recent range grows with the chart. Bars of a following day join it with the same
    // strikes, while the records still restart their sums at the day change.
    recent.lastBar = n - 1;
    if (!calcRange(recent, std::max(recent.firstBar, m_last), n))
        return;

    AggregateRecords(from, n);
    const auto pct = [&](Output total, Output part, Output target, int i)
    {
        const double t = outputs[total]->value(i);
        // A call total of 200 with a buy share of 50 gives 25. Without a positive total the result
        // is NO_VALUE, which avoids a division by zero.
        const double p = outputs[part]->value(i);
        (*outputs[target])[i] = BsmPresent(t) && t > 0.0 && BsmPresent(p) ? p / t * 100.0 : NO_VALUE;
    };
    for (int i = from; i < n; ++i)
    {
        pct(kCall, kCallBuy, kCallBuyPct, i);
        pct(kCall, kCallSell, kCallSellPct, i);
        pct(kPut, kPutBuy, kPutBuyPct, i);
        pct(kPut, kPutSell, kPutSellPct, i);
    }
    for (int k = kCallBuyPct; k <= kPutSellPct; ++k)
        outputs[static_cast<size_t>(k)]->SetCount(n);
    m_last = n - 1;
    SetLastComputed(m_last);
}

// Drops the computed values but keeps the records, days and subscriptions. With m_last back at 0,
// the next Calculate goes through all the days again.
void CBuySellOptionsVolumeMap::Reset()
{
    CStudy::Reset();
    m_last = 0;
    m_set.Reset();
    for (auto& output : outputs)
        output->ClearFrom(0);
}

void CBuySellOptionsVolumeMap::GetTitle(std::string& title) const
{
    title = std::string("Buy/Sell Options Volume Map(") + BuySellCaption(sellSide) + ")";
}

COLORREF CBuySellOptionsVolumeMap::GetColor() const
{
    return chart != nullptr ? chart->GetColors().text : RGB(0, 0, 0);
}

// Takes over the edited settings and decides whether the strikes must be chosen anew. A block of
// another type is ignored.
void CBuySellOptionsVolumeMap::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CBuySellOptionsVolumeMapProperties*>(&block);
    if (edited == nullptr)
        return;
    const int count = StrikeCountOfBlock(block, edited->strikeCount);
    const std::int32_t expiration = ExpirationOfBlock(block, m_selectedExpiration);
    // Must come before the assignment below, which overwrites the strike count it compares with. A
    // change of colour, for example, leaves both values equal and keeps the subscriptions.
    m_skipRebind = m_set.optionList != nullptr && count == strikeCount && expiration == m_selectedExpiration;
    const bool offsetChanged = edited->futureBars != futureBars;
    // Assigns only the properties base, so the study's own state stays untouched.
    static_cast<CBuySellOptionsVolumeMapProperties&>(*this) = *edited;
    strikeCount = count;
    m_selectedExpiration = expiration;
    // The time scale reserves room for the future bars, so a new count requires new spacing.
    if (offsetChanged && chart != nullptr && chart->timeScalePane != nullptr)
        chart->timeScalePane->ResetSpacing(false);
}

int CBuySellOptionsVolumeMap::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    std::vector<OptionExpirationText> expirations;
    // The expirations are offered only from a loaded list; otherwise the dialog receives null in
    // their place.
    const bool loaded = m_set.optionList != nullptr && ChainState(*m_set.optionList) == OPTIONLIST_LOADED;
    if (loaded)
        expirations = ListExpirations(*m_set.optionList);
    return EditOptionsVolumeProperties<CDlgPropBuySellOptionsVolumeMap, CBuySellOptionsVolumeMapProperties>(
        *this, *this, parent, choices, isNew, loaded ? &expirations : nullptr, m_selectedExpiration);
}

bool CBuySellOptionsVolumeMap::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CBuySellOptionsVolumeMap::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
