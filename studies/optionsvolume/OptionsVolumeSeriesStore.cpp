/*
 * Keeps option volume series per strike, and their sums, for a window of strikes of one
 * expiration. LocateWindow places the window around the price, MakeSource subscribes a source for
 * a strike, and the source splits its option bars over the chart's bars into raw, running and
 * shown series. SplitAll runs that split over the sources, and Aggregate then sums them into the
 * store's own series. The order is SubscribeOptionList, BuildStrikeWindow, Reserve, then a split;
 * Reset ends it with the callbacks used to subscribe. m_sources stays ascending by strike, because
 * the window code reads the lowest and highest strike from its ends.
 */
#include "studies/optionsvolume/OptionsVolumeSeriesStore.h"

#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "studies/framework/MovingAverages.h"
#include "studies/optionsvolume/GammaSqzGroup.h"

#include <algorithm>
#include <cmath>

namespace ovstore
{
constexpr int kSpareCells = 60;
constexpr int kVolumeColumn = 4;
constexpr int kHighColumn = 1;
constexpr int kLowColumn = 2;
constexpr int kCloseColumn = 3;
constexpr int kStateLoaded = 2;
constexpr int kStateFailed = 3;

inline bool OvsPresent(double v)
{
    return gammasqz::Present(v);
}

// Lets a strike without a value in a bar count as nothing in a sum instead of spoiling the total
// of the others.
double OrZero(double v)
{
    return OvsPresent(v) ? v : 0.0;
}

// The maximum only rises: a bar rewritten with a smaller amount leaves it as it was until the
// values are cleared.
void Raise(double& maximum, double v)
{
    if (OvsPresent(v) && v > maximum)
        maximum = v;
}

// Measures size without sign, so a difference of -40 raises a maximum of 25 to 40.
void RaiseAbs(double& maximum, double v)
{
    if (OvsPresent(v))
        maximum = std::max(maximum, std::fabs(v));
}

// The locks a split reads under: the feed's threads write bars under them. The chart's set
// and the sides' together, in the sets' lock order.
class SplitLocks
{
public:
    // An unlisted side goes in as null, in line with VolumeSet and SidesReady, which leave such a
    // side out as well.
    SplitLocks(const CDataSet* prices, const StrikeLeg& call, const StrikeLeg& put)
        : m_locks{prices, call.Listed() ? call.bars : nullptr, put.Listed() ? put.bars : nullptr}
    {
    }

private:
    DataSetLocks m_locks;
};

// The bar set of a side that supplies volume: loaded and listed.
const CDataSet* VolumeSet(const StrikeLeg& leg)
{
    // A failed set gives null here although SidesReady lets it pass, so a strike whose bars could
    // not be loaded adds nothing rather than holding up the split.
    return leg.Listed() && leg.bars != nullptr && leg.bars->GetState() == kStateLoaded ? leg.bars : nullptr;
}

// The amount of the option's bar at time t, NO_VALUE without one.
double AmountAt(const CDataSet* set, std::int32_t t, bool premium)
{
    // A null set is what VolumeSet gives for a side that is unlisted or failed, so callers can
    // pass its result on unchecked.
    if (set == nullptr || t < 0)
        return NO_VALUE;
    // Option bars are matched to chart bars by time, not by index, because the two sets need not
    // hold the same bars. An index found for one says nothing about the other.
    const int j = set->FindIndexExact(t);
    if (j < 0 || j >= set->GetCount())
        return NO_VALUE;
    const double volume = set->GetValue(kVolumeColumn, j);
    if (!OvsPresent(volume))
        return NO_VALUE;
    if (!premium)
        return volume;
    const double high = set->GetValue(kHighColumn, j);
    const double low = set->GetValue(kLowColumn, j);
    const double close = set->GetValue(kCloseColumn, j);
    if (!OvsPresent(high) || !OvsPresent(low) || !OvsPresent(close))
        return NO_VALUE;
    // The bar's average price stands in for the price paid. High 1.2, low 1.0 and close 1.1
    // average 1.1, so a volume of 10 gives 1.1 * 10 * 100 = 1100.
    return (high + low + close) / 3.0 * volume * 100.0;
}

// One field is made per name in this order, so the list has to follow the Series enum. Some names
// occur twice, so a field cannot be told by its name alone.
const char* const kStrikeSeriesNames[StrikeVolumeSource::kSeriesCount] = {
    "RawCallVol",    "RawPutVol",   "CallVol",      "PutVol",      "CallVol",   "PutVol",     "CallPutRatio",
    "PutCallRatio",  "Diff",        "RawCallBuy",   "RawCallSell", "RawPutBuy", "RawPutSell", "AccumCallBuy",
    "AccumCallSell", "AccumPutBuy", "AccumPutSell", "CallBuy",     "CallSell",  "PutBuy",     "PutSell"};

// Goes by position as well: the constructor makes the store's fields in this order, which has to
// follow the store's own Series enum.
const char* const kStoreSeriesNames[OptionsVolumeSeriesStore::kSeriesCount] = {
    "CallVol",     "PutVol",          "CallPutRatio", "PutCallRatio", "Diff",          "CallBuyVol",
    "CallSellVol", "CallBuySellDiff", "PutBuyVol",    "PutSellVol",   "PutBuySellDiff"};

void GrowSeries(FieldVector& series, int n)
{
    for (auto& field : series)
    {
        // Room is made before the count is raised, so the count does not run ahead of the cells.
        field->Reserve(n, kSpareCells, NO_VALUE);
        field->SetCount(n);
    }
}

void ClearSeries(FieldVector& series)
{
    for (auto& field : series)
        field->ClearFrom(0);
}

int IndexOfStrike(const std::vector<const COption*>& options, double strike)
{
    // Needs the options ascending by strike, as SideOfExpiration leaves them. The strike has to
    // match exactly: among 95, 100 and 105, asking for 101 stops at 105 and gives -1.
    const auto it = std::lower_bound(options.begin(), options.end(), strike,
                                     [](const COption* o, double s) { return o->strike < s; });
    return it != options.end() && (*it)->strike == strike ? static_cast<int>(it - options.begin()) : -1;
}

const COption* OptionOfStrike(const std::vector<const COption*>& options, double strike)
{
    const int i = IndexOfStrike(options, strike);
    return i < 0 ? nullptr : options[static_cast<size_t>(i)];
}

std::vector<const COption*> SideOfExpiration(const std::vector<COption*>& side, std::int32_t expiry)
{
    std::vector<const COption*> out;
    for (const COption* option : side)
        if (option != nullptr && option->expiry == expiry)
            out.push_back(option);
    // The lookups by strike are binary searches and depend on this order. Being stable, the sort
    // keeps options of equal strike in list order, so a lookup finds the one listed first.
    std::stable_sort(out.begin(), out.end(),
                     [](const COption* a, const COption* b) { return a->strike < b->strike; });
    return out;
}

bool InsideBand(double price, double low, double high)
{
    // Both edges belong to the band, and a missing bound leaves that end open. With neither bound
    // set any price is inside, so ShiftStrikeWindow leaves the window alone.
    return (low == NO_VALUE || price >= low) && (high == NO_VALUE || price <= high);
}
} // namespace ovstore

using namespace ovstore;

BuySellWeights ComputeBuySellWeights(double open, double close, double haOpen, double haClose, double x)
{
    BuySellWeights w;
    // A bar with a missing price gets the default weights, as no direction can be read from it.
    if (!OvsPresent(open) || !OvsPresent(close) || !OvsPresent(haOpen) || !OvsPresent(haClose))
        return w;
    const bool up = close > open;
    const bool haUp = haClose > haOpen;
    // Two directions choose the case, the bar's own and that of the ha prices; a close equal to
    // the open counts as not up. The ha direction decides which pair gets weight: call buys and
    // put sells when up, call sells and put buys when down. With x = 1, both up gives 1.5 and 1,
    // ha up alone 1 and 0.75, the bar up alone 0.75 and 1, both down 1 and 1.5.
    if (haUp && up)
    {
        w.callBuy = 1.5 * x;
        w.putSell = x;
    }
    else if (haUp)
    {
        w.callBuy = x;
        w.putSell = 0.75 * x;
    }
    else if (up)
    {
        w.callSell = 0.75 * x;
        w.putBuy = x;
    }
    else
    {
        w.callSell = x;
        w.putBuy = 1.5 * x;
    }
    return w;
}

// ---- StrikeVolumeSource -----------------------------------------------------------

StrikeVolumeSource::StrikeVolumeSource(double strikeValue, bool keepSeries) : strike(strikeValue)
{
    // A source made without series keeps only its legs: Reserve and the splits turn it down
    // through HasSeries.
    if (keepSeries)
        for (const char* name : kStrikeSeriesNames)
            m_series.push_back(std::make_unique<CField>(name));
}

StrikeVolumeSource::~StrikeVolumeSource() = default;

void StrikeVolumeSource::Subscribe(IDataFeed* feed, std::int32_t expiration, bool weekly,
                                   const std::string& callSymbol, const std::string& putSymbol,
                                   const OptionsVolumeChartKeys& keys, bool wantQuotes, bool wantBars,
                                   const OptionsVolumeCallbacks& callbacks)
{
    const auto side = [&](StrikeLeg& leg, const std::string& symbol, bool isCall)
    {
        // An empty symbol leaves the leg as it is, with no descriptor, quote or bars. MakeSource
        // passes one when a call's strike has no put.
        if (symbol.empty())
            return;
        leg.descriptor.Set(symbol, symbol, isCall, strike, expiration, weekly, false);
        // The descriptor is filled in even without a feed, so the leg still knows its option; only
        // the subscriptions are left out.
        if (feed == nullptr)
            return;
        if (wantQuotes)
        {
            leg.quote = feed->GetSnapshot(symbol, 2);
            if (leg.quote != nullptr)
                feed->SubscribeSnapshot(leg.quote, callbacks.quote, callbacks.user);
        }
        if (wantBars)
        {
            leg.bars = feed->GetDataSet(symbol, keys.interval, keys.intradaySession, 0, 0, keys.priceSide);
            // The same handler and user word have to be given to Unsubscribe later, as the feed is
            // asked to remove exactly that pair.
            if (leg.bars != nullptr)
                feed->SubscribeDataSet(leg.bars, callbacks.bars, callbacks.user);
        }
    };
    side(call, callSymbol, true);
    side(put, putSymbol, false);
}

void UnsubscribeLegs(IDataFeed* feed, StrikeLeg& call, StrikeLeg& put,
                     const OptionsVolumeCallbacks& callbacks)
{
    for (StrikeLeg* leg : {&call, &put})
    {
        // The pointers are cleared below even without a feed, so a second call finds nothing to
        // unsubscribe.
        if (feed != nullptr && leg->quote != nullptr)
            feed->UnsubscribeSnapshot(leg->quote, callbacks.quote, callbacks.user);
        if (feed != nullptr && leg->bars != nullptr)
            feed->UnsubscribeDataSet(leg->bars, callbacks.bars, callbacks.user);
        leg->quote = nullptr;
        leg->bars = nullptr;
    }
}

void StrikeVolumeSource::Unsubscribe(IDataFeed* feed, const OptionsVolumeCallbacks& callbacks)
{
    UnsubscribeLegs(feed, call, put, callbacks);
}

void StrikeVolumeSource::Reserve(int n)
{
    // Series only grow. capacity is also the bound the splits check, so a bar can be split only
    // after Reserve has been called with at least its index plus one.
    if (!HasSeries() || capacity >= n)
        return;
    GrowSeries(m_series, n);
    capacity = n;
}

void StrikeVolumeSource::ClearValues()
{
    // Drops values and maxima together, since the maxima only rise and would otherwise describe
    // bars that are gone. Capacity and subscriptions stay.
    ClearSeries(m_series);
    maxVolume = maxCallPutRatio = maxPutCallRatio = maxDiff = 0.0;
}

bool StrikeVolumeSource::SidesReady() const
{
    for (const StrikeLeg* leg : {&call, &put})
    {
        if (!leg->Listed())
            continue; // a strike without this side counts no volume there
        if (leg->bars == nullptr)
            return false;
        const int state = leg->bars->GetState();
        // Failed counts as ready because nothing more will come from that load; a side still
        // loading makes the whole split wait.
        if (state != kStateLoaded && state != kStateFailed)
            return false;
    }
    return true;
}

bool StrikeVolumeSource::SplitVolume(const SplitPriceInputs& prices, const OptionsVolumeSplitRange& range,
                                     double x)
{
    return Split(prices, range, x, Amount::kVolume);
}

bool StrikeVolumeSource::SplitPremium(const SplitPriceInputs& prices, const OptionsVolumeSplitRange& range,
                                      double x)
{
    return Split(prices, range, x, Amount::kPremium);
}

bool StrikeVolumeSource::Split(const SplitPriceInputs& prices, const OptionsVolumeSplitRange& range, double x,
                               Amount amount)
{
    // Refuses bars without reserved cells, as the loop below writes by index. False tells the
    // caller that nothing was split.
    if (!HasSeries() || range.last >= capacity || prices.set == nullptr)
        return false;
    // Taken before SidesReady and held to the end, so the sets cannot change between the check of
    // their state and the reading of their bars.
    const SplitLocks locks(prices.set, call, put);
    if (!SidesReady())
        return false;
    const int start = std::max(range.start, 0);
    const bool premium = amount == Amount::kPremium;
    const CDataSet* callSet = VolumeSet(call);
    const CDataSet* putSet = VolumeSet(put);

    struct Side
    {
        const CDataSet* set;
        Series raw, buy, sell, run, accumBuy, accumSell;
        double runValue, accumBuyValue, accumSellValue;
    };
    Side sides[2] = {
        {callSet, kRawCallVol, kRawCallBuy, kRawCallSell, kRunCallVol, kAccumCallBuy, kAccumCallSell, 0, 0,
         0},
        {putSet, kRawPutVol, kRawPutBuy, kRawPutSell, kRunPutVol, kAccumPutBuy, kAccumPutSell, 0, 0, 0}};
    for (Side& side : sides)
    {
        // Continues from the bar before the range, so a tick need not go through the whole day
        // again. The seeds come from stored cells that this call does not rewrite, so splitting
        // the same range twice does not count a bar twice. For start 0 the cell asked for is -1,
        // which has to read as missing for the sums to begin at zero.
        side.runValue = OrZero(Get(side.run).value(start - 1));
        side.accumBuyValue = OrZero(Get(side.accumBuy).value(start - 1));
        side.accumSellValue = OrZero(Get(side.accumSell).value(start - 1));
    }
    for (int i = start; i <= range.last; ++i)
    {
        const std::int32_t t = prices.set->GetTime(i);
        const BuySellWeights w = ComputeBuySellWeights(prices.open->value(i), prices.close->value(i),
                                                       prices.haOpen->value(i), prices.haClose->value(i), x);
        const double buyWeights[2] = {w.callBuy, w.putBuy};
        const double sellWeights[2] = {w.callSell, w.putSell};
        for (int k = 0; k < 2; ++k)
        {
            Side& side = sides[k];
            const double v = AmountAt(side.set, t, premium);
            // A bar without an amount writes no raw cells, but the running cells are still written
            // with the sum so far. Volumes of 10, none and 5 give 10, 10 and 15, so the running
            // series can be read at any bar split.
            if (OvsPresent(v))
            {
                Get(side.raw)[i] = v;
                Get(side.buy)[i] = v * buyWeights[k];
                Get(side.sell)[i] = v * sellWeights[k];
                side.runValue += v;
                side.accumBuyValue += v * buyWeights[k];
                side.accumSellValue += v * sellWeights[k];
            }
            Get(side.run)[i] = side.runValue;
            Get(side.accumBuy)[i] = side.accumBuyValue;
            Get(side.accumSell)[i] = side.accumSellValue;
        }
    }
    // Passes the clamped start instead of the caller's, because ShowSeries uses it as an index
    // without checking it.
    ShowSeries({start, range.last, range.restartBars, range.accumulate}, true);
    return true;
}

bool StrikeVolumeSource::SplitWeighted(const SplitPriceInputs& prices, const COperator& callFactor,
                                       const COperator& putFactor, const OptionsVolumeSplitRange& range)
{
    // The same conditions as in Split: cells reserved up to the last bar, and a chart set to take
    // the times from.
    if (!HasSeries() || range.last >= capacity || prices.set == nullptr)
        return false;
    const SplitLocks locks(prices.set, call, put);
    if (!SidesReady())
        return false;
    const int start = std::max(range.start, 0);
    const CDataSet* sets[2] = {VolumeSet(call), VolumeSet(put)};
    const COperator* factors[2] = {&callFactor, &putFactor};
    const Series raws[2] = {kRawCallVol, kRawPutVol};
    const Series runs[2] = {kRunCallVol, kRunPutVol};
    double running[2] = {OrZero(Get(kRunCallVol).value(start - 1)), OrZero(Get(kRunPutVol).value(start - 1))};
    for (int i = start; i <= range.last; ++i)
    {
        const std::int32_t t = prices.set->GetTime(i);
        for (int k = 0; k < 2; ++k)
        {
            const double v = AmountAt(sets[k], t, false);
            if (OvsPresent(v))
            {
                // The running sum takes the plain volume and the raw cell the weighted one. A
                // volume of 40 with a factor of 0.5 adds 40 to the run and stores 20. Without a
                // factor the run still grows and no raw cell is written, so the store's totals
                // stay plain volume.
                running[k] += v;
                const double factor = factors[k]->value(i);
                if (OvsPresent(factor))
                    Get(raws[k])[i] = v * factor;
            }
            Get(runs[k])[i] = running[k];
        }
    }
    // No buy and sell parts are computed on this path, so the shown parts are left alone.
    ShowSeries({start, range.last, range.restartBars, range.accumulate}, false);
    return true;
}

// The shown series, difference and ratios from the raw ones. The maxima are
// raised over the bars written rather than rescanned, so a tick costs the
// bars it computes.
void StrikeVolumeSource::ShowSeries(const OptionsVolumeSplitRange& range, bool withParts)
{
    const Series rawParts[4] = {kRawCallBuy, kRawCallSell, kRawPutBuy, kRawPutSell};
    const Series shownParts[4] = {kCallBuy, kCallSell, kPutBuy, kPutSell};
    const int start = range.start;
    const std::vector<int> none;
    const std::vector<int>& restarts = range.restartBars != nullptr ? *range.restartBars : none;
    // The restart bars have to be ascending. Those before the range are passed over, as their
    // effect is already in the sums read from the bar before it.
    auto nextRestart = std::lower_bound(restarts.begin(), restarts.end(), start);

    double callSum = OrZero(Get(kCallVol).value(start - 1));
    double putSum = OrZero(Get(kPutVol).value(start - 1));
    double partSums[4];
    for (int k = 0; k < 4; ++k)
        partSums[k] = OrZero(Get(shownParts[k]).value(start - 1));

    for (int i = start; i <= range.last; ++i)
    {
        const double rawCall = Get(kRawCallVol).value(i);
        const double rawPut = Get(kRawPutVol).value(i);
        if (range.accumulate)
        {
            // The sums drop to zero before the restart bar's own amount is added. Raw volumes of
            // 10, 20 and 5 with a restart at the third bar show 10, 30 and 5. The running series
            // are not reset here.
            if (nextRestart != restarts.end() && *nextRestart == i)
            {
                callSum = putSum = 0.0;
                std::fill(std::begin(partSums), std::end(partSums), 0.0);
                ++nextRestart;
            }
            if (OvsPresent(rawCall))
                callSum += rawCall;
            if (OvsPresent(rawPut))
                putSum += rawPut;
            Raise(maxVolume, callSum);
            Raise(maxVolume, putSum);
            Get(kCallVol)[i] = callSum;
            Get(kPutVol)[i] = putSum;
            Get(kDiff)[i] = callSum - putSum;
        }
        else
        {
            // Without accumulation a missing amount writes nothing, and the difference needs both
            // sides; a one-sided bar does not pass for a full difference.
            if (OvsPresent(rawCall))
            {
                Get(kCallVol)[i] = rawCall;
                Raise(maxVolume, rawCall);
            }
            if (OvsPresent(rawPut))
            {
                Get(kPutVol)[i] = rawPut;
                Raise(maxVolume, rawPut);
            }
            if (OvsPresent(rawCall) && OvsPresent(rawPut))
                Get(kDiff)[i] = rawCall - rawPut;
        }
        // A side without volume in the bar has no ratio against it.
        if (OvsPresent(rawCall) && OvsPresent(rawPut))
        {
            // The ratios come from the bar's raw amounts even when the volumes are accumulated.
            // Call 30 and put 10 give 3 and about 0.33. A zero side has the ratio over it left
            // out, which avoids dividing by zero.
            if (rawPut != 0.0)
                Get(kCallPutRatio)[i] = rawCall / rawPut;
            if (rawCall != 0.0)
                Get(kPutCallRatio)[i] = rawPut / rawCall;
        }
        if (withParts)
        {
            for (int k = 0; k < 4; ++k)
            {
                const double part = Get(rawParts[k]).value(i);
                if (range.accumulate)
                {
                    // The sum is written even when the bar has no part, so the accumulated line
                    // carries on level instead of breaking.
                    if (OvsPresent(part))
                        partSums[k] += part;
                    Get(shownParts[k])[i] = partSums[k];
                }
                else if (OvsPresent(part))
                {
                    Get(shownParts[k])[i] = part;
                }
            }
        }
        // Read back from the series because the branches above may have written nothing in this
        // bar; RaiseAbs passes over a missing cell.
        RaiseAbs(maxCallPutRatio, Get(kCallPutRatio).value(i));
        RaiseAbs(maxPutCallRatio, Get(kPutCallRatio).value(i));
        RaiseAbs(maxDiff, Get(kDiff).value(i));
    }
}

// ---- OptionsVolumeSeriesStore -------------------------------------------------------

OptionsVolumeSeriesStore::OptionsVolumeSeriesStore(IDataFeed* feed) : m_feed(feed)
{
    for (const char* name : kStoreSeriesNames)
        m_series.push_back(std::make_unique<CField>(name));
}

OptionsVolumeSeriesStore::~OptionsVolumeSeriesStore()
{
    // Owners reset with their callbacks first; whatever is left goes unsubscribed by nobody.
    m_removalHook = nullptr;
}

void OptionsVolumeSeriesStore::SubscribeOptionList(const std::string& symbol,
                                                   const OptionsVolumeCallbacks& callbacks)
{
    IDataFeed* feed = m_feed != nullptr ? m_feed : GetDataFeed();
    if (feed == nullptr || symbol.empty())
        return;
    // Replaces the list pointer without unsubscribing an earlier list, so Reset has to come first
    // when one is held, as OnDataSetBound does.
    m_optionList = feed->GetOptionList(symbol);
    m_listCallbacks = callbacks;
    if (m_optionList != nullptr)
        feed->SubscribeOptionList(m_optionList, callbacks.list, callbacks.user);
}

void OptionsVolumeSeriesStore::Reset(const OptionsVolumeCallbacks& callbacks)
{
    IDataFeed* feed = m_feed != nullptr ? m_feed : GetDataFeed();
    // Expects the handler and user word given at subscription. The pointer is dropped afterwards
    // in any case.
    if (m_optionList != nullptr && feed != nullptr && callbacks.list != nullptr)
        feed->UnsubscribeOptionList(m_optionList, callbacks.list, callbacks.user);
    m_optionList = nullptr;
    ready = false;
    maxPremium = maxQuoteVolume = maxOpenInterest = NO_VALUE;
    // Makes the next Reserve set up the store's series again, even for the same number of bars.
    capacity = 0;
    ClearSeries(m_series);
    maxVolume = maxCallPutRatio = maxPutCallRatio = maxDiff = maxBuy = maxSell = maxBuySellDiff = 0.0;
    for (auto& source : m_sources)
        DeleteSource(source, callbacks);
    m_sources.clear();
    callAtm = putAtm = NO_VALUE;
    bandLow = bandHigh = NO_VALUE;
}

void OptionsVolumeSeriesStore::DeleteSource(std::unique_ptr<StrikeVolumeSource>& source,
                                            const OptionsVolumeCallbacks& callbacks)
{
    if (!source)
        return;
    // The hook sees the source while it is still whole and subscribed; after the next steps there
    // would be nothing left to look at.
    if (m_removalHook)
        m_removalHook(*source);
    source->Unsubscribe(m_feed != nullptr ? m_feed : GetDataFeed(), callbacks);
    source.reset();
}

bool OptionsVolumeSeriesStore::LocateWindow(double price, std::int32_t expiry, int strikeCount,
                                            Window& window)
{
    window = Window{};
    // These members and the band are overwritten even when the method then returns false, so a
    // caller that needs the old strikes has to save them first.
    callAtm = m_optionList->GetNearestStrike(expiry, price, true);
    putAtm = m_optionList->GetNearestStrike(expiry, price, false);
    bandLow = bandHigh = NO_VALUE;
    if (callAtm == NO_VALUE || putAtm == NO_VALUE)
        return false;
    window.calls = SideOfExpiration(m_optionList->calls, expiry);
    window.puts = SideOfExpiration(m_optionList->puts, expiry);
    // Both sides must have options of this expiration, since the window is built over the calls
    // and their puts are looked up by strike.
    if (window.calls.empty() || window.puts.empty())
        return false;
    const int c = IndexOfStrike(window.calls, callAtm);
    if (c < 0 || IndexOfStrike(window.puts, putAtm) < 0)
        return false;
    // The window runs over the calls; each strike finds its put by strike, so
    // the put ATM is placed among the calls by its strike too.
    const auto at = std::lower_bound(window.calls.begin(), window.calls.end(), putAtm,
                                     [](const COption* o, double s) { return o->strike < s; });
    // Takes the first call at or above the put's strike. When there is none, the search ends past
    // the last call, and the index is brought back to the last one.
    const int p =
        std::min(static_cast<int>(at - window.calls.begin()), static_cast<int>(window.calls.size()) - 1);
    const auto strikeAt = [&](int i) { return window.calls[static_cast<size_t>(i)]->strike; };
    if (callAtm == putAtm)
    {
        // With one common strike the band reaches half a gap to each side, using the gap below or,
        // at the lowest strike, the one above. For 95, 100 and 105 with 100 nearest it is 97.5 to
        // 102.5. A single listed strike gives a band of that one price.
        double half = 0.0;
        if (c > 0)
            half = (callAtm - strikeAt(c - 1)) / 2.0;
        else if (window.calls.size() > 1)
            half = (strikeAt(c + 1) - callAtm) / 2.0;
        bandLow = callAtm - half;
        bandHigh = callAtm + half;
    }
    else
    {
        // With two different strikes the band lies between them. A call strike of 100 and a put
        // strike of 105 give d = 3.75 and a band from 101.25 to 103.75.
        const double d = (putAtm - callAtm) * 0.75;
        bandLow = putAtm - d;
        bandHigh = callAtm + d;
    }
    // 64-bit bounds: "All" strikes is the largest int.
    const std::int64_t n = std::max(strikeCount, 0);
    // strikeCount is counted to each side of the nearest strikes and cut off at the ends of the
    // list. A count of 2 around index 10 gives 8 to 12, five strikes; around index 1 it gives 0 to
    // 3.
    window.first = static_cast<int>(std::max<std::int64_t>(0, std::min(c, p) - n));
    window.last = static_cast<int>(
        std::min<std::int64_t>(std::max(c, p) + n, static_cast<std::int64_t>(window.calls.size()) - 1));
    window.found = true;
    return true;
}

std::unique_ptr<StrikeVolumeSource> OptionsVolumeSeriesStore::MakeSource(const Window& window, int index,
                                                                         const WindowRequest& request)
{
    const COption* callOption = window.calls[static_cast<size_t>(index)];
    // Null when no put is listed at this strike. The source is made all the same, with the call
    // side only.
    const COption* putOption = OptionOfStrike(window.puts, callOption->strike);
    auto source = std::make_unique<StrikeVolumeSource>(callOption->strike, true);
    // Uses the members expiration and m_weekly, so both have to be set before a source is made.
    source->Subscribe(m_feed != nullptr ? m_feed : GetDataFeed(), expiration, m_weekly, callOption->symbol,
                      putOption != nullptr ? putOption->symbol : std::string(), request.keys,
                      request.wantQuotes, true, request.callbacks);
    return source;
}

std::int32_t OptionsVolumeSeriesStore::BuildStrikeWindow(const WindowRequest& request,
                                                         const CDataSet* chartSet)
{
    // -1 tells the caller to keep its own choice of expiration; other returns name the expiration
    // used, even when no strikes were selected.
    if (m_optionList == nullptr)
        return -1;
    std::vector<std::int32_t> expirations;
    m_optionList->GetExpirations(expirations, false);
    if (expirations.empty())
        return -1;
    // The first expiration is the fallback when the chosen one is not in the list, as with a
    // choice left from another symbol or with the initial -1.
    std::int32_t expiry = expirations.front();
    if (std::find(expirations.begin(), expirations.end(), request.selectedExpiration) != expirations.end())
        expiry = request.selectedExpiration;

    callAtm = m_optionList->GetNearestStrike(expiry, request.price, true);
    putAtm = m_optionList->GetNearestStrike(expiry, request.price, false);
    bandLow = bandHigh = NO_VALUE;
    if (callAtm != NO_VALUE && putAtm != NO_VALUE)
    {
        const std::vector<const COption*> calls = SideOfExpiration(m_optionList->calls, expiry);
        const std::vector<const COption*> puts = SideOfExpiration(m_optionList->puts, expiry);
        // The price has to lie within the strikes of both sides. With calls from 90 to 110 and
        // puts from 95 to 110, a price of 92 selects nothing. ready stays false, so the caller can
        // try again with a later price.
        if (calls.empty() || puts.empty() || !OvsPresent(request.price) ||
            request.price < calls.front()->strike || request.price < puts.front()->strike ||
            request.price > calls.back()->strike || request.price > puts.back()->strike)
            return expiry; // outside the listed strikes: stays empty and not ready
        Window window;
        if (LocateWindow(request.price, expiry, request.strikeCount, window))
        {
            // Set before the loop because MakeSource reads it, as it does m_weekly below.
            expiration = expiry;
            {
                DataSetLock lock(chartSet);
                expirationBar = chartSet != nullptr ? chartSet->FindIndex(expiry) : -1;
            }
            strikeGap = strikeStep = 5.0;
            m_weekly = m_optionList->GetExpirationType(expiry) == EXPIRATION_WEEKLY;
            double previous = 0.0;
            for (int index = window.first; index <= window.last; ++index)
            {
                auto source = MakeSource(window, index, request);
                // Finds the smallest distance between neighbouring strikes, never more than the
                // starting 5. The first strike is measured from zero. Strikes of 100, 101 and 102
                // give 5, then 1, then 1.
                strikeGap = std::min(strikeGap, source->strike - previous);
                previous = source->strike;
                m_sources.push_back(std::move(source));
            }
            strikeStep = std::min(strikeStep, strikeGap);
        }
    }
    // Also reached when no nearest strike or no window was found, so a ready store can have no
    // sources, and loops over them must allow for that.
    ready = true;
    return expiry;
}

bool OptionsVolumeSeriesStore::ShiftStrikeWindow(const WindowRequest& request, int lastBar, bool autoReadjust)
{
    // The band keeps the window still while the price moves around the same strikes. With a band
    // from 97.5 to 102.5, a price of 102 changes nothing and the option list is not even asked.
    if (!ready || m_optionList == nullptr || !OvsPresent(request.price) ||
        InsideBand(request.price, bandLow, bandHigh))
        return false;
    const double oldCall = callAtm;
    const double oldPut = putAtm;
    const double newCall = m_optionList->GetNearestStrike(expiration, request.price, true);
    const double newPut = m_optionList->GetNearestStrike(expiration, request.price, false);
    // Leaving the band is not enough: while the nearest strikes are the same, the window would
    // come out the same too.
    if (newCall == oldCall && newPut == oldPut)
        return false;
    Window window;
    // LocateWindow stands first in the condition on purpose or not, but its effect matters: the
    // nearest strikes and the band follow the price even without autoReadjust, while the sources
    // stay as they are.
    if (!LocateWindow(request.price, expiration, request.strikeCount, window) || !autoReadjust)
        return false;

    const auto strikeAt = [&](int i) { return window.calls[static_cast<size_t>(i)]->strike; };
    // Strikes in both the old and the new window keep their source, and with it their
    // subscriptions and loaded bars.
    RemoveOutside(strikeAt(window.first), strikeAt(window.last), request.callbacks);
    const double lowest = LowestStrike();
    const double highest = HighestStrike();
    // Counts the sources put in front, so that new low strikes keep their order. With 100 kept and
    // a new window from 90, 90 goes to position 0 and 95 to position 1, giving 90, 95, 100. If
    // nothing was kept, lowest is missing and the whole window enters this way.
    size_t inFront = 0;
    for (int index = window.first; index <= window.last; ++index)
    {
        const double strike = strikeAt(index);
        const bool below = lowest == NO_VALUE || strike < lowest;
        const bool above = lowest != NO_VALUE && strike > highest;
        if (!below && !above)
            continue;
        auto source = MakeSource(window, index, request);
        // A source joining late needs cells up to the current bar, or the next split would refuse
        // it.
        source->Reserve(lastBar + 1);
        if (below)
            m_sources.insert(m_sources.begin() + static_cast<std::ptrdiff_t>(inFront++), std::move(source));
        else
            m_sources.push_back(std::move(source));
    }
    // True tells the caller that strikes were exchanged. The new ones are empty, so the sums have
    // to be split again from the session start.
    return true;
}

void OptionsVolumeSeriesStore::RemoveOutside(double low, double high, const OptionsVolumeCallbacks& callbacks)
{
    for (auto& source : m_sources)
        if (source->strike < low || source->strike > high)
            DeleteSource(source, callbacks);
    // DeleteSource leaves a null pointer in its place. These have to go before anyone else walks
    // the list, as the other loops use the sources without checking for null.
    std::erase_if(m_sources, [](const std::unique_ptr<StrikeVolumeSource>& s) { return !s; });
}

void OptionsVolumeSeriesStore::AddSource(std::unique_ptr<StrikeVolumeSource> source)
{
    if (!source)
        return;
    // Keeps the list ascending, which LowestStrike and HighestStrike depend on; a source of equal
    // strike goes behind those already there.
    const auto at = std::upper_bound(m_sources.begin(), m_sources.end(), source->strike,
                                     [](double s, const std::unique_ptr<StrikeVolumeSource>& o)
                                     { return s < o->strike; });
    m_sources.insert(at, std::move(source));
}

double OptionsVolumeSeriesStore::LowestStrike() const
{
    return m_sources.empty() ? NO_VALUE : m_sources.front()->strike;
}

double OptionsVolumeSeriesStore::HighestStrike() const
{
    return m_sources.empty() ? NO_VALUE : m_sources.back()->strike;
}

int OptionsVolumeSeriesStore::FindSource(double strike) const
{
    // Compares exactly, so the strike has to be the value a source was made with, not one that was
    // computed or rounded.
    for (size_t i = 0; i < m_sources.size(); ++i)
        if (m_sources[i]->strike == strike)
            return static_cast<int>(i);
    return -1;
}

void OptionsVolumeSeriesStore::UpdateFromQuotes()
{
    // The maxima are built anew on each call, so unlike those of the bar series they can fall.
    maxPremium = maxQuoteVolume = maxOpenInterest = 0.0;
    for (auto& source : m_sources)
    {
        const auto side = [&](const StrikeLeg& leg, double& premium, double& volume, double& openInterest)
        {
            if (leg.quote == nullptr)
                return;
            const gammasqz::QuoteFields fields = gammasqz::ReadQuoteFields(leg.quote);
            // A quote lacking one of the three fields is passed over whole. The source keeps its
            // earlier figures, and they take no part in the new maxima.
            if (!OvsPresent(fields.last) || !OvsPresent(fields.volume) || !OvsPresent(fields.openInterest))
                return;
            // A volume of 50 at a last price of 2.0 gives 50 * 100 * 2.0 = 10000.
            premium = fields.volume * 100.0 * fields.last;
            volume = fields.volume;
            openInterest = fields.openInterest;
            maxPremium = std::max(maxPremium, premium);
            maxQuoteVolume = std::max(maxQuoteVolume, volume);
            maxOpenInterest = std::max(maxOpenInterest, openInterest);
        };
        side(source->call, source->callPremium, source->callVolume, source->callOpenInterest);
        side(source->put, source->putPremium, source->putVolume, source->putOpenInterest);
    }
}

void OptionsVolumeSeriesStore::Reserve(int n)
{
    if (capacity < n)
    {
        GrowSeries(m_series, n);
        capacity = n;
    }
    // Runs even when the store's own series are large enough, as a source added later can have
    // less room than the store.
    for (auto& source : m_sources)
        source->Reserve(n);
}

void OptionsVolumeSeriesStore::ClearValues()
{
    // Unlike Reset, this keeps the strikes, their subscriptions and the reserved cells, so the
    // bars can be split again at once.
    ClearSeries(m_series);
    maxVolume = maxCallPutRatio = maxPutCallRatio = maxDiff = maxBuy = maxSell = maxBuySellDiff = 0.0;
    for (auto& source : m_sources)
        if (source->HasSeries())
            source->ClearValues();
}

double OptionsVolumeSeriesStore::SumOf(StrikeVolumeSource::Series s, int i) const
{
    // A strike without a value adds zero, so the result is a number even when no strike has one;
    // Aggregate therefore tests for amounts above zero.
    double sum = 0.0;
    for (const auto& source : m_sources)
        sum += OrZero(source->Value(s, i));
    return sum;
}

void OptionsVolumeSeriesStore::Aggregate(int from, int last)
{
    using S = StrikeVolumeSource;
    from = std::max(from, 0);
    // Keeps the writes below within the reserved cells. With nothing reserved, last becomes -1 and
    // neither the loop nor the totals run.
    if (last >= capacity)
        last = capacity - 1;
    for (int a = from; a <= last; ++a)
    {
        const double call = SumOf(S::kCallVol, a);
        const double put = SumOf(S::kPutVol, a);
        const double rawCall = SumOf(S::kRawCallVol, a);
        const double rawPut = SumOf(S::kRawPutVol, a);
        if (!m_sources.empty())
        {
            // SumOf cannot tell no volume from zero volume, so a sum of zero is not written and
            // does not show as a volume.
            if (call > 0.0)
            {
                Get(kCallVol)[a] = call;
                Raise(maxVolume, call);
            }
            if (put > 0.0)
            {
                Get(kPutVol)[a] = put;
                Raise(maxVolume, put);
            }
            // The ratios are taken over the summed raw amounts, not averaged over the strikes.
            // Calls of 300 against puts of 100 give 3 and about 0.33. Both sides must be above
            // zero, as each is a divisor once.
            if (rawCall > 0.0 && rawPut > 0.0)
            {
                Get(kCallPutRatio)[a] = rawCall / rawPut;
                Get(kPutCallRatio)[a] = rawPut / rawCall;
            }
        }
        const double callBuy = SumOf(S::kCallBuy, a);
        const double callSell = SumOf(S::kCallSell, a);
        const double putBuy = SumOf(S::kPutBuy, a);
        const double putSell = SumOf(S::kPutSell, a);
        Get(kDiff)[a] = SumOf(S::kDiff, a);
        Get(kCallBuyVol)[a] = callBuy;
        Get(kCallSellVol)[a] = callSell;
        Get(kPutBuyVol)[a] = putBuy;
        Get(kPutSellVol)[a] = putSell;
        Raise(maxBuy, callBuy);
        Raise(maxBuy, putBuy);
        Raise(maxSell, callSell);
        Raise(maxSell, putSell);
        // Only a surplus of buying is kept. Buys of 80 against sells of 50 give 30, the reverse
        // gives 0.
        Get(kCallBuySellDiff)[a] = std::max(0.0, callBuy - callSell);
        Get(kPutBuySellDiff)[a] = std::max(0.0, putBuy - putSell);
        Raise(maxBuySellDiff, Get(kCallBuySellDiff)[a]);
        Raise(maxBuySellDiff, Get(kPutBuySellDiff)[a]);
        RaiseAbs(maxCallPutRatio, Get(kCallPutRatio).value(a));
        RaiseAbs(maxPutCallRatio, Get(kPutCallRatio).value(a));
        RaiseAbs(maxDiff, Get(kDiff).value(a));
    }
    if (last < 0)
        return;
    // These series hold running sums, so their value at the last bar is already the total and no
    // bars need adding up.
    totalCallVol = SumOf(S::kRunCallVol, last);
    totalPutVol = SumOf(S::kRunPutVol, last);
    totalCallBuy = SumOf(S::kAccumCallBuy, last);
    totalCallSell = SumOf(S::kAccumCallSell, last);
    totalPutBuy = SumOf(S::kAccumPutBuy, last);
    totalPutSell = SumOf(S::kAccumPutSell, last);
}

template <class Kernel> bool OptionsVolumeSeriesStore::SplitAll(int start, int last, Kernel&& kernel)
{
    // Stops at the first source that refuses, mostly one still loading, and leaves the sums as
    // they were, so they do not mix split strikes with waiting ones. Sources already split can be
    // split again over the same range, since each split starts from the bar before it. With no
    // sources the result is true.
    for (auto& source : m_sources)
        if (!kernel(*source))
            return false;
    Aggregate(start, last);
    return true;
}

bool OptionsVolumeSeriesStore::SplitAllVolume(const SplitPriceInputs& prices,
                                              const OptionsVolumeSplitRange& range, double x)
{
    return SplitAll(range.start, range.last,
                    [&](StrikeVolumeSource& s) { return s.SplitVolume(prices, range, x); });
}

bool OptionsVolumeSeriesStore::SplitAllPremium(const SplitPriceInputs& prices,
                                               const OptionsVolumeSplitRange& range, double x)
{
    return SplitAll(range.start, range.last,
                    [&](StrikeVolumeSource& s) { return s.SplitPremium(prices, range, x); });
}

bool OptionsVolumeSeriesStore::SplitAllWeighted(const SplitPriceInputs& prices, const COperator& callFactor,
                                                const COperator& putFactor,
                                                const OptionsVolumeSplitRange& range)
{
    // The buy and sell parts are not filled by this kernel, so their sums and totals reflect only
    // what the sources already hold.
    return SplitAll(range.start, range.last,
                    [&](StrikeVolumeSource& s)
                    { return s.SplitWeighted(prices, callFactor, putFactor, range); });
}

void ComputeExcitedFactors(const COperator& high, const COperator& low, const COperator& mid, CField& ma,
                           CField& callFactor, CField& putFactor, int from, int n)
{
    from = std::max(from, 0);
    // The average comes first because the loop below compares each bar's middle with it.
    CalcMovingAverage(mid, ma, from, 2, 2, MA_SIMPLE);
    for (CField* factor : {&callFactor, &putFactor})
        if (factor->Capacity() < n)
            factor->Reserve(n, 60, NO_VALUE);
    double previousHigh = NO_VALUE;
    double previousLow = NO_VALUE;
    int i = from;
    if (from > 0)
    {
        // Continues the comparison from the bars before the range, as if the loop had run through
        // them.
        previousHigh = SeriesLastValid(high, from - 1);
        previousLow = SeriesLastValid(low, from - 1);
    }
    else
    {
        // The first bar with both prices only supplies the values to compare with. It gets no
        // factor, and the loop below goes on with the bar after it.
        for (; i < n; ++i)
            if (OvsPresent(high.value(i)) && OvsPresent(low.value(i)))
            {
                previousHigh = high.value(i);
                previousLow = low.value(i);
                ++i;
                break;
            }
    }
    if (OvsPresent(previousHigh) && OvsPresent(previousLow))
    {
        for (; i < n; ++i)
        {
            const double h = high.value(i);
            const double l = low.value(i);
            const double average = ma.value(i);
            // Skipping leaves the previous high and low alone, so the next complete bar is
            // compared with the last complete one across the gap.
            if (!OvsPresent(h) || !OvsPresent(l) || !OvsPresent(average))
                continue;
            const double middle = (h + l) * 0.5;
            // Each factor is made of two halves: a new extreme against the previous bar, and the
            // middle's side of the average. High 12 and low 8 after 11 and 9, with an average of
            // 10.5, have a middle of 10: the call gets 0.5 for the higher high, the put 1.0 for
            // the lower low and the middle below the average.
            const double c = (h > previousHigh ? 0.5 : 0.0) + (middle > average ? 0.5 : 0.0);
            const double p = (l < previousLow ? 0.5 : 0.0) + (middle < average ? 0.5 : 0.0);
            // Zero is stored as missing, and SplitWeighted then writes no weighted volume for that
            // bar instead of a zero.
            callFactor[i] = c != 0.0 ? c : NO_VALUE;
            putFactor[i] = p != 0.0 ? p : NO_VALUE;
            previousHigh = h;
            previousLow = l;
        }
    }
    // Set even if no bar could be compared, so both factors cover the same bars as the prices.
    callFactor.SetCount(n);
    putFactor.SetCount(n);
}

OptionsVolumeSeriesStore::WindowRequest MakeWindowRequest(const CDataSet* chartSet, double price,
                                                          std::int32_t expiration, int strikeCount,
                                                          bool wantQuotes,
                                                          const OptionsVolumeCallbacks& callbacks)
{
    OptionsVolumeSeriesStore::WindowRequest request;
    request.price = price;
    request.selectedExpiration = expiration;
    request.strikeCount = strikeCount;
    // The strikes' bars are asked for with the chart's interval, session and price side, because
    // the split matches them to the chart's bars by exact time. Without a chart set the keys keep
    // their defaults.
    if (chartSet != nullptr)
        request.keys = {chartSet->GetInterval(), chartSet->IsIntradaySession(), chartSet->GetPriceSide()};
    request.wantQuotes = wantQuotes;
    request.callbacks = callbacks;
    return request;
}
