/*
 * Gathers option contracts around the underlying's price, with gamma, delta and quotes, for the
 * live day and for past days picked by bar. Each day is a group; asOfDay -1 is the live one.
 * AddGroup subscribes the day's chain and the previous day's, their events set m_listsPending, and
 * Calculate then builds expirations, requests valuations and aggregates the selected group. List
 * and valuation callbacks reach the study through a shared Sink, whose lock guards the groups and
 * whose study pointer the destructor clears. Subscribing and releasing happen outside that lock
 * because the callbacks take it.
 */
#include "studies/optionsvolume/GammaSqz.h"

#include "studies/optionsvolume/DlgPropGammaSqz.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/data/OptionSpreadCalculatedNonsense.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/lookback/LookbackManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace gammasqzstudy
{
constexpr int kDay = 86400;
using Guard = std::lock_guard<lockorder::OrderedLock>;

// Midnight of the day of t, by integer division: 259700 / 86400 is 3, and 3 * 86400 gives 259200.
int Truncate(std::int32_t t)
{
    return t / kDay * kDay;
}

// Null when there is no manager or it is of another type; callers then go without valuations.
LookbackManager* Lookback()
{
    return dynamic_cast<LookbackManager*>(GetLookbackManager());
}

// The option of exactly that strike in a list ascending by strike, or null.
const COption* FindByStrike(const std::vector<COption*>& options, double strike)
{
    const auto it = std::lower_bound(options.begin(), options.end(), strike,
                                     [](const COption* o, double s) { return o->strike < s; });
    return it != options.end() && (*it)->strike == strike ? *it : nullptr;
}

// The list must be ascending by strike. The match is exact, without tolerance: in 95, 100, 105 the
// strike 100 gives 1 and 101 gives -1.
int IndexOfStrike(const std::vector<COption*>& options, double strike)
{
    const auto it = std::lower_bound(options.begin(), options.end(), strike,
                                     [](const COption* o, double s) { return o->strike < s; });
    return it != options.end() && (*it)->strike == strike ? static_cast<int>(it - options.begin()) : -1;
}
} // namespace gammasqzstudy

using namespace gammasqzstudy;

// ---- CGammaSqzProperties -------------------------------------------------------

void CGammaSqzProperties::SetDefaults()
{
    putsCVColor = 0x3333CC;
    callsCVColor = 0xCC6633;
    putsLastColor = 0xCC99FF;
    callsLastColor = 0xFF9966;
    putsOpenColor = 0x337FCC;
    callsOpenColor = 0x00FF00;
    backgroundCurrentColor = 0xFFFFFF;
    backgroundHistoricColor = 0x996699;
    putsCurrentColor = 0xCC99FF;
    callsCurrentColor = 0xFF9966;
    strikeCount = 10;
    lockToOpenPrice = 0;
    // These four choose the same expirations as preset 1. That preset has 5 for monthsMinDays, but
    // ChooseExpirations does not look at it while monthsToUse is 0.
    monthsToUse = 0;
    monthsMinDays = 0;
    weeksToUse = 2;
    weeksMinDays = 1;
    fontSize = 10.0;
    widthFactor = 15;
    offsetBars = 34;
    source = kSourceOpen;
    mode = kModeNet;
    thresholdStrikes = 0;
    thresholdLines = 1;
    thresholdPercent = 15.0;
    positiveCount = 4;
    negativeCount = 4;
    useAltThreshold = 1;
    maxGamma = 1.0;
    blendPercent = 95.0;
    copyThresholdPercent = 25.0;
    copyUseAltThreshold = 0;
    maxLineThickness = 8;
    removePrevCopied = 1;
    showLines = 1;
    limitLines = 1;
    zoneThresholdPercent = 5.0;
    zoneSkipCount = 1;
}

void CGammaSqzProperties::ApplyExpirationPreset(int preset)
{
    // Each row holds months, minimum days for months, weeks and minimum days for weeks. Preset 3
    // thus takes two monthly expirations at least 5 days away and two from the weekly list at
    // least 2 days away. A number outside 0 to 3 leaves the settings alone.
    static constexpr int kPresets[4][4] = {{0, 5, 2, 0}, {0, 5, 2, 1}, {1, 5, 2, 2}, {2, 5, 2, 2}};
    if (preset < 0 || preset >= 4)
        return;
    monthsToUse = kPresets[preset][0];
    monthsMinDays = kPresets[preset][1];
    weeksToUse = kPresets[preset][2];
    weeksMinDays = kPresets[preset][3];
}

// One table serves both SaveFields and LoadField, so a new setting is added here once and the two
// cannot disagree about its tag or type.
PropertyFields CGammaSqzProperties::Fields() const
{
    // In the record's order; outside bytes are held to the ranges the dialog allows.
    using F = PropertyField;
    // The strike count has a lower limit only, because "All" is stored as the largest int.
    return {{kTagStrikeCount, F::kInt, PropertyAt(strikeCount), 1},
            {kTagLockToOpenPrice, F::kFlag, PropertyAt(lockToOpenPrice)},
            {kTagMonthsToUse, F::kInt, PropertyAt(monthsToUse), 0, 12},
            {kTagMonthsMinDays, F::kInt, PropertyAt(monthsMinDays), 0, 100},
            {kTagWeeksToUse, F::kInt, PropertyAt(weeksToUse), 0, 12},
            {kTagWeeksMinDays, F::kInt, PropertyAt(weeksMinDays), 0, 100},
            {kTagPutsCVColor, F::kColor, PropertyAt(putsCVColor)},
            {kTagCallsCVColor, F::kColor, PropertyAt(callsCVColor)},
            {kTagPutsLastColor, F::kColor, PropertyAt(putsLastColor)},
            {kTagCallsLastColor, F::kColor, PropertyAt(callsLastColor)},
            {kTagPutsOpenColor, F::kColor, PropertyAt(putsOpenColor)},
            {kTagCallsOpenColor, F::kColor, PropertyAt(callsOpenColor)},
            {kTagBackgroundCurrentColor, F::kColor, PropertyAt(backgroundCurrentColor)},
            {kTagBackgroundHistoricColor, F::kColor, PropertyAt(backgroundHistoricColor)},
            {kTagPutsCurrentColor, F::kColor, PropertyAt(putsCurrentColor)},
            {kTagCallsCurrentColor, F::kColor, PropertyAt(callsCurrentColor)},
            {kTagFontSize, F::kDouble, PropertyAt(fontSize), 4.0, 72.0},
            {kTagWidthFactor, F::kInt, PropertyAt(widthFactor), 1, 50},
            {kTagOffsetBars, F::kInt, PropertyAt(offsetBars), 0, 150},
            {kTagSource, F::kInt, PropertyAt(source), 0, kSourceCount - 1},
            {kTagMode, F::kInt, PropertyAt(mode), 0, 1},
            {kTagThresholdStrikes, F::kFlag, PropertyAt(thresholdStrikes)},
            {kTagThresholdLines, F::kFlag, PropertyAt(thresholdLines)},
            {kTagThresholdPercent, F::kDouble, PropertyAt(thresholdPercent)},
            {kTagPositiveCount, F::kInt, PropertyAt(positiveCount), 1, 100},
            {kTagNegativeCount, F::kInt, PropertyAt(negativeCount), 1, 100},
            {kTagUseAltThreshold, F::kFlag, PropertyAt(useAltThreshold)},
            {kTagMaxGamma, F::kDouble, PropertyAt(maxGamma)},
            {kTagBlendPercent, F::kDouble, PropertyAt(blendPercent)},
            {kTagCopyThresholdPercent, F::kDouble, PropertyAt(copyThresholdPercent)},
            {kTagCopyUseAltThreshold, F::kFlag, PropertyAt(copyUseAltThreshold)},
            {kTagMaxLineThickness, F::kInt, PropertyAt(maxLineThickness), 1, 100},
            {kTagRemovePrevCopied, F::kFlag, PropertyAt(removePrevCopied)},
            {kTagShowLines, F::kFlag, PropertyAt(showLines)},
            {kTagLimitLines, F::kFlag, PropertyAt(limitLines)},
            {kTagZoneThresholdPercent, F::kDouble, PropertyAt(zoneThresholdPercent)},
            {kTagZoneSkipCount, F::kInt, PropertyAt(zoneSkipCount), 0, 10}};
}

void CGammaSqzProperties::SaveFields(CFlexiStore& store) const
{
    SavePropertyFields(store, Fields());
}

void CGammaSqzProperties::LoadField(const FlexiRecord& record)
{
    LoadPropertyField(record, Fields());
}

// ---- CGammaSqz -----------------------------------------------------------------

CGammaSqz::CGammaSqz(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id), m_sink(std::make_shared<Sink>())
{
    // Callbacks hold the sink by shared_ptr, never the study, so they may outlive it.
    m_sink->study = this;
    commandId = kCommandId;
    overlay = true;
    numberFormat = 4000;
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
    RebuildFont();
}

CGammaSqz::~CGammaSqz()
{
    {
        // Taking the lock waits for a callback that is using the study; later ones see null and
        // return. This has to come before the groups are torn down.
        Guard guard(m_sink->lock);
        m_sink->study = nullptr;
    }
    ResetAll();
}

void CGammaSqz::RebuildFont()
{
    m_font.DeleteObject();
    CreateFontForHeight(&m_font, PointsToLogicalHeight(fontSize), false, false, false);
    m_textHeight = 0; // measured again at the next paint
}

void CGammaSqz::QueueRefresh()
{
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

// A failure matters as much as a load, because Calculate goes ahead without the previous day's
// chain once that has failed. The user word is the group that AddGroup subscribed with.
void CGammaSqz::OnOptionList(CON_type code, COptionList*, FeedUserWord user)
{
    if (code != CON_LOADED && code != CON_FAILED)
        return;
    auto* group = reinterpret_cast<GammaSqzGroup*>(user);
    if (group->onListEvent)
        group->onListEvent();
}

// Drops all groups and goes back to the live day. The groups are swapped out under the lock, so a
// callback running meanwhile finds none, and they are destroyed when the local vector goes out of
// scope.
void CGammaSqz::ResetAll()
{
    std::vector<std::unique_ptr<GammaSqzGroup>> groups;
    {
        Guard guard(m_sink->lock);
        groups.swap(m_groups);
        m_selectedDay = -1;
        m_listsPending = false;
        m_preSession = false;
        m_tipShown = false;
        m_dragging = false;
    }
    // Subscriptions end outside the study lock: their callbacks take it.
    LookbackManager* lookback = Lookback();
    for (auto& group : groups)
    {
        // The group's address is the key under which RequestValuations subscribed, so the release
        // must come while the group still exists.
        if (lookback != nullptr)
            lookback->ReleaseCachedValuation(reinterpret_cast<FeedUserWord>(group.get()));
        group->currentChain = group->previousChain = nullptr;
        group->ClearExpirations();
        group->listSet.Clear();
    }
}

CDataSet* CGammaSqz::DataSet() const
{
    return chart != nullptr ? chart->GetDataSet() : nullptr;
}

void CGammaSqz::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    // Set by ApplyProperties when the edit left the groups valid. It covers this one binding; the
    // next one rebuilds.
    if (m_skip)
    {
        m_skip = false;
        return;
    }
    ResetAll();
    if (set == nullptr)
        return;
    {
        DataSetLock lock(set);
        // This and m_daily are read by AddGroup and FindDayRange, so both are set before the live
        // group is added.
        m_preSession = set->IsBeforeSession(NowLocal());
    }
    m_daily = set->GetInterval() == 0;
    AddGroup(-1);
}

// The pointer is borrowed: the group belongs to m_groups and lasts until ResetAll.
GammaSqzGroup* CGammaSqz::FindGroup(int asOfDay) const
{
    for (const auto& group : m_groups)
        if (group->asOfDay == asOfDay)
            return group.get();
    return nullptr;
}

// Finds the last bar of the day before the bar's day and the last bar of that day itself. If bars
// 78 to 155 are one day, bar 80 gives 77 and 155; on daily data it gives 79 and 80. Returns false
// when there is no earlier day, with previousLast at -1.
bool CGammaSqz::FindDayRange(int bar, int& previousLast, int& dayLast) const
{
    previousLast = dayLast = -1;
    const CDataSet* set = DataSet();
    if (set == nullptr || bar < 0)
        return false;
    if (m_daily)
    {
        previousLast = bar - 1;
        dayLast = bar;
        return previousLast >= 0;
    }
    DataSetLock lock(set);
    const int count = set->GetCount();
    const std::int32_t day = set->GetTime(bar) / kDay;
    dayLast = bar;
    while (dayLast + 1 < count && set->GetTime(dayLast + 1) / kDay == day)
        ++dayLast;
    int p = bar - 1;
    while (p >= 0 && set->GetTime(p) / kDay == day)
        --p;
    previousLast = p;
    return previousLast >= 0;
}

// Creates the group of one day and subscribes its two chains; the expirations follow in Calculate
// once the chains have settled. Nothing is added when there is no earlier day or no price.
void CGammaSqz::AddGroup(int asOfDay)
{
    CDataSet* set = DataSet();
    if (set == nullptr || set->GetInterval() < 0)
        return;
    int p = -1;
    int e = -1;
    double price = NO_VALUE;
    int previousDay = -1;
    {
        // Read under the set's lock; the chains are asked of the feed after it.
        DataSetLock lock(set);
        const int count = set->GetCount();
        if (count < 1)
            return;
        int c = count - 1;
        // n decides which day the group stands for, c which bar gives the close. With 250 daily
        // bars in session both are 249 and the previous day is bar 248. Before the session n is
        // 250, so bar 249 already counts as the previous day while its close still gives the
        // price.
        int n = m_preSession ? count : count - 1;
        if (asOfDay != -1)
        {
            n = c = std::min(set->FindIndexSameDay(asOfDay), count - 1);
        }
        if (n <= 0)
            return;
        if (!FindDayRange(n, p, e))
            return;
        // p + 1 is the first bar of the group's day, so the locked price is that day's open and
        // does not move with later bars.
        price = lockToOpenPrice ? set->GetValue(0, p + 1) : set->GetValue(3, c);
        if (!gammasqz::Present(price))
            return;
        previousDay = Truncate(set->GetTime(p));
    }
    auto group = std::make_unique<GammaSqzGroup>();
    group->id = m_nextGroupId++;
    group->asOfDay = asOfDay;
    group->previousDay = previousDay;
    group->underlyingPrice = price;
    group->firstBar = p + 1;
    // The live group has no last bar, as its day is still growing; -1 says so.
    group->lastBar = asOfDay == -1 ? -1 : e;
    // The callback captures the sink and not this, so an event arriving after the study has gone
    // finds a null study and does nothing.
    const std::shared_ptr<Sink> sink = m_sink;
    group->onListEvent = [sink]
    {
        Guard guard(sink->lock);
        if (sink->study == nullptr)
            return;
        sink->study->m_listsPending = true;
        sink->study->QueueRefresh();
    };
    // The reference stays good after the move, because the vector owns the group through a
    // unique_ptr and the object itself does not move.
    GammaSqzGroup& added = *group;
    {
        Guard guard(m_sink->lock);
        m_groups.push_back(std::move(group));
    }
    const std::string symbol = set->GetSymbol();
    const auto word = reinterpret_cast<FeedUserWord>(&added);
    added.currentChain = added.listSet.GetOptionList(symbol, asOfDay);
    added.previousChain = added.listSet.GetOptionList(symbol, added.previousDay);
    // Subscribed only after the group is in m_groups and has both chain pointers, so that
    // Calculate can find it whenever an event comes. Either chain may be null.
    if (added.currentChain != nullptr)
        added.listSet.SubscribeOptionList(added.currentChain, &CGammaSqz::OnOptionList, word);
    if (added.previousChain != nullptr)
        added.listSet.SubscribeOptionList(added.previousChain, &CGammaSqz::OnOptionList, word);
}

// Takes the first expirations, in the chain's order, that are far enough from the day. The limits
// are whole days: with monthsMinDays 5, an expiration 4 days ahead is skipped and one 5 days ahead
// is taken.
void CGammaSqz::ChooseExpirations(const COptionList& list, std::int32_t day,
                                  std::vector<std::int32_t>& weekly,
                                  std::vector<std::int32_t>& nonWeekly) const
{
    const COptionList* chain = &list;
    if (monthsToUse > 0)
    {
        std::vector<std::int32_t> expirations;
        chain->GetExpirations(expirations, true);
        for (std::int32_t expiry : expirations)
        {
            if (static_cast<int>(nonWeekly.size()) >= monthsToUse)
                break;
            if (expiry >= day + monthsMinDays * kDay)
                nonWeekly.push_back(expiry);
        }
    }
    if (weeksToUse > 0)
    {
        std::vector<OptionExpirationKind> kinds;
        // When no months are asked for, the second argument is true. Entries not marked weekly
        // then go to nonWeekly, but still count towards weeksToUse.
        chain->GetExpirationsByKind(kinds, monthsToUse == 0, true);
        int accepted = 0;
        for (const OptionExpirationKind& kind : kinds)
        {
            if (accepted >= weeksToUse)
                break;
            if (kind.expiry < day + weeksMinDays * kDay)
                continue;
            (kind.weekly ? weekly : nonWeekly).push_back(kind.expiry);
            ++accepted;
        }
    }
}

// Fills a group from its loaded chains and sets built only if at least one expiration was usable.
// AddExpiration takes the study lock itself, so the lock is taken here only for the rows at the
// end.
void CGammaSqz::BuildExpirations(GammaSqzGroup& group)
{
    const COptionList* chain = group.currentChain;
    if (chain == nullptr)
        return;
    const std::int32_t day = group.asOfDay == -1 ? TodayLocal() : group.asOfDay;
    std::vector<std::int32_t> nonWeekly;
    std::vector<std::int32_t> weekly;
    ChooseExpirations(*chain, day, weekly, nonWeekly);
    // Serves as the upper limit, since AddExpiration only lowers it: a smallest gap of 2.5 makes
    // it 2.5, a gap of 10 leaves it at 5.
    group.strikeStep = 5.0;
    for (std::int32_t expiry : weekly)
        AddExpiration(group, expiry, true);
    for (std::int32_t expiry : nonWeekly)
        AddExpiration(group, expiry, false);
    if (group.expirations.empty())
        return;
    // The set merges and sorts the strikes of all expirations: 95, 100, 105 and 97.5, 100 give the
    // four rows 95, 97.5, 100 and 105.
    std::set<double> strikes;
    for (const auto& expiration : group.expirations)
        for (const auto& strike : expiration->strikes)
            strikes.insert(strike->strike);
    Guard guard(m_sink->lock);
    group.rows.clear();
    for (double s : strikes)
    {
        GammaSqzRow row;
        row.strike = s;
        group.rows.push_back(row);
    }
    group.built = true;
}

// Adds one expiration with the strikes around the price, or nothing if a side is empty, no nearest
// strike exists, or the price lies outside the listed strikes of either side. Contracts are looked
// up and quotes subscribed without the lock; it is taken just to append the finished object.
void CGammaSqz::AddExpiration(GammaSqzGroup& group, std::int32_t expiry, bool weekly)
{
    const COptionList* chain = group.currentChain;
    const double price = group.underlyingPrice;
    const double nearestCall = chain->GetNearestStrike(expiry, price, true);
    const double nearestPut = chain->GetNearestStrike(expiry, price, false);
    if (nearestCall == DBL_MIN || nearestPut == DBL_MIN)
        return;
    std::vector<COption*> calls;
    std::vector<COption*> puts;
    chain->GetOptionsForExpiration(expiry, calls, puts);
    if (calls.empty() || puts.empty())
        return;
    if (price < calls.front()->strike || price < puts.front()->strike || price > calls.back()->strike ||
        price > puts.back()->strike)
        return;
    const int i = IndexOfStrike(calls, nearestCall);
    const int j = IndexOfStrike(puts, nearestPut);
    if (i < 0 || j < 0)
        return;
    // 64-bit bounds: "All" strikes is the largest int.
    const std::int64_t wanted = strikeCount;
    // Takes strikeCount strikes on both sides of the nearest ones, cut to the lists. With i and j
    // both 20 and a count of 10, k runs from 10 to 30, which is 21 strikes. The largest int plus 1
    // would overflow in 32 bits.
    const std::int64_t first = std::max<std::int64_t>(std::min(i, j) - wanted, 0);
    const std::int64_t last =
        std::min<std::int64_t>({std::max(i, j) + wanted + 1, static_cast<std::int64_t>(calls.size()),
                                static_cast<std::int64_t>(puts.size())});

    auto expiration = std::make_unique<GammaSqzExpiration>();
    expiration->expiry = expiry;
    expiration->weekly = weekly;
    FormatExpiryDate(expiration->label, expiry, weekly);
    // The bounds are what Recentre tests the price against. With both sides at 100 and the next
    // lower strike at 95, half is 2.5 and the band is 97.5 to 102.5. The lowest strike uses the
    // gap above it instead, and a lone strike gets a band of zero width.
    if (i == j)
    {
        double half = 0.0;
        if (i > 0)
            half = (nearestCall - calls[static_cast<size_t>(i - 1)]->strike) * 0.5;
        else if (calls.size() > 1)
            half = (calls[1]->strike - nearestCall) * 0.5;
        expiration->upperBound = nearestCall + half;
        expiration->lowerBound = nearestCall - half;
    }
    else
    {
        // With the call at 100 and the put at 105, e is 3.75 and the band is 101.25 to 103.75,
        // centred between the two strikes.
        const double e = (nearestPut - nearestCall) * 0.75;
        expiration->upperBound = nearestCall + e;
        expiration->lowerBound = nearestPut - e;
    }

    // The previous day's contracts of this expiration, ascending by strike.
    std::vector<COption*> previousCalls;
    // Both lists stay empty unless the previous chain is loaded; the lookups below then return
    // null and the previous side of the strike is left unset.
    std::vector<COption*> previousPuts;
    if (group.previousChain != nullptr && ChainState(*group.previousChain) == OPTIONLIST_LOADED)
        group.previousChain->GetOptionsForExpiration(expiry, previousCalls, previousPuts);

    const std::string symbol = chain->symbol;
    const auto word = reinterpret_cast<FeedUserWord>(&group);
    // Fills one side of a strike: the contract and quote of the group's day and, where that strike
    // existed, of the day before. A null contract leaves its symbol empty, which RequestValuations
    // takes as nothing to value. m_shareFrom is the old quote set during Recentre and null at
    // other times.
    const auto side = [&](GammaSqzOptionValues& values, const COption* now, const COption* before,
                          bool isCall, double strike)
    {
        if (now != nullptr)
        {
            values.current.Set(now->symbol, std::string(), isCall, strike, expiry, weekly, false);
            values.currentQuote = group.quoteSet.GetSnapshot(now->symbol, symbol, group.asOfDay);
            if (values.currentQuote != nullptr)
                group.quoteSet.SubscribeQuote(values.currentQuote, &CGammaSqz::OnQuote, word, m_shareFrom);
        }
        // When this is true the previous contract is recorded for its valuation only, and no quote
        // is subscribed for it.
        values.indexProducts = !TakesPreviousQuotes();
        if (before != nullptr && values.indexProducts)
            values.previous.Set(before->symbol, std::string(), isCall, strike, expiry, weekly, false);
        else if (before != nullptr)
        {
            values.previous.Set(before->symbol, std::string(), isCall, strike, expiry, weekly, false);
            // The previous day's quote comes with the underlying's chain of that day.
            values.previousQuote = group.quoteSet.GetSnapshot(before->symbol, symbol, group.previousDay);
            if (values.previousQuote != nullptr)
                group.quoteSet.SubscribeQuote(values.previousQuote, &CGammaSqz::OnQuote, word, m_shareFrom);
        }
    };
    // Starting at 0 makes the first difference the strike itself: with 95, 100, 105 it is 95, and
    // the next one, 5, replaces it.
    double previousStrike = 0.0;
    for (std::int64_t k = first; k < last; ++k)
    {
        const COption* call = calls[static_cast<size_t>(k)];
        const double s = call->strike;
        auto strike = std::make_unique<GammaSqzStrike>();
        strike->strike = s;
        expiration->smallestGap = std::min(expiration->smallestGap, s - previousStrike);
        previousStrike = s;
        side(strike->call, call, FindByStrike(previousCalls, s), true, s);
        // The put of the same strike, never merely the one at the same position.
        side(strike->put, FindByStrike(puts, s), FindByStrike(previousPuts, s), false, s);
        expiration->strikes.push_back(std::move(strike));
    }
    group.strikeStep = std::min(group.strikeStep, expiration->smallestGap);
    Guard guard(m_sink->lock);
    group.expirations.push_back(std::move(expiration));
}

// Maps each contract symbol to the values it fills, then subscribes the valuations. The maps point
// into the expirations' strikes, so they must be cleared whenever the expirations are, as Recentre
// does.
void CGammaSqz::RequestValuations(GammaSqzGroup& group)
{
    struct Request
    {
        OptionDescriptor contract;
        bool previous;
    };
    std::vector<Request> requests;
    {
        Guard guard(m_sink->lock);
        for (const auto& expiration : group.expirations)
        {
            for (const auto& strike : expiration->strikes)
            {
                for (GammaSqzOptionValues* values : {&strike->call, &strike->put})
                {
                    if (!values->current.symbol.empty())
                    {
                        group.currentTargets[values->current.symbol] = values;
                        requests.push_back({values->current, false});
                    }
                    if (!values->previous.symbol.empty())
                    {
                        group.previousTargets[values->previous.symbol] = values;
                        requests.push_back({values->previous, true});
                    }
                }
            }
        }
    }
    LookbackManager* lookback = Lookback();
    if (lookback == nullptr || group.currentChain == nullptr)
        return;
    // Outside the study lock: a valuation may be delivered at once, on this thread.
    const std::shared_ptr<Sink> sink = m_sink;
    // The callback carries the id and not a pointer, so a late result for a group that is gone
    // finds no match in StoreValuation. The address serves only as the key for releasing the
    // subscriptions.
    const int groupId = group.id;
    const auto word = reinterpret_cast<FeedUserWord>(&group);
    for (const Request& request : requests)
    {
        const bool previous = request.previous;
        lookback->SubscribeOptionValue(
            group.currentChain->symbol, request.contract.symbol,
            [sink, groupId, previous](const std::string& optionSymbol,
                                      const OptionSpreadCalculatedNonsense& result)
            {
                // The study pointer is checked and used under one hold of the lock, so the
                // destructor cannot clear it in between.
                Guard guard(sink->lock);
                if (sink->study != nullptr &&
                    sink->study->StoreValuation(groupId, previous, optionSymbol, result))
                    sink->study->QueueRefresh();
            },
            word, previous ? group.previousDay : group.asOfDay);
    }
}

// The caller holds the sink's lock. Returns true only if a value changed, so that a repeated
// result causes no refresh. An unknown group or symbol is ignored, as happens for contracts
// dropped by Recentre.
bool CGammaSqz::StoreValuation(int groupId, bool previous, const std::string& symbol,
                               const OptionSpreadCalculatedNonsense& result)
{
    // A failed valuation is not finite; it leaves the last good values.
    if (!std::isfinite(result.gamma))
        return false;
    for (const auto& group : m_groups)
    {
        if (group->id != groupId)
            continue;
        auto& targets = previous ? group->previousTargets : group->currentTargets;
        const auto it = targets.find(symbol);
        if (it == targets.end())
            return false;
        GammaSqzOptionValues& values = *it->second;
        double& gamma = previous ? values.previousGamma : values.gamma;
        double& delta = previous ? values.previousDelta : values.delta;
        // Delta is kept without its sign, so a put's -0.4 is stored as 0.4. If only the delta is
        // not finite, the old one stays and the gamma is still taken.
        const double newDelta = std::isfinite(result.delta) ? std::fabs(result.delta) : delta;
        const bool changed = gamma != result.gamma || delta != newDelta;
        gamma = result.gamma;
        delta = newDelta;
        return changed;
    }
    return false;
}

// Rebuilds the strikes around the price once it has left the bands, and does nothing while it is
// inside.
void CGammaSqz::Recentre(GammaSqzGroup& group)
{
    if (group.InsideBands(group.underlyingPrice))
        return;
    if (LookbackManager* lookback = Lookback())
        lookback->ReleaseCachedValuation(reinterpret_cast<FeedUserWord>(&group));
    // The old quote handles stay subscribed until the new ones exist.
    FeedSubscriptionSet old;
    group.quoteSet.Swap(old);
    {
        // Cleared together under one lock, because the target maps point into the expirations and
        // a valuation may arrive at this moment.
        Guard guard(m_sink->lock);
        group.expirations.clear();
        group.rows.clear();
        group.currentTargets.clear();
        group.previousTargets.clear();
        group.built = false;
    }
    m_shareFrom = &old;
    BuildExpirations(group);
    // The old set is local to this function, so the pointer must not outlast the rebuild.
    m_shareFrom = nullptr;
    RequestValuations(group);
    // Only now are the old subscriptions given up; by this point BuildExpirations has subscribed
    // the new ones.
    old.Clear();
    SetLastComputed(0);
    QueueRefresh();
}

// The group key for a bar: -1 from the live group's first bar on, otherwise midnight of the bar's
// day. With that first bar at 156, bar 160 gives -1.
int CGammaSqz::DayOfBar(int bar) const
{
    const GammaSqzGroup* live = FindGroup(-1);
    if (live != nullptr && bar >= live->firstBar)
        return -1;
    const CDataSet* set = DataSet();
    DataSetLock lock(set);
    return set != nullptr ? Truncate(set->GetTime(bar)) : -1;
}

// Selects the day of a bar, a bar outside the computed range meaning the last computed one.
// Returns true only when the selection changes. A past day's group is created at its first
// selection and found again after that.
bool CGammaSqz::SelectDayAtBar(int bar)
{
    if (bar < 0 || bar > GetLastComputed())
        bar = GetLastComputed();
    if (bar < 0)
        return false;
    const int day = DayOfBar(bar);
    if (day == m_selectedDay)
        return false;
    m_selectedDay = day;
    if (FindGroup(day) == nullptr)
        AddGroup(day);
    QueueRefresh();
    return true;
}

// Builds the groups whose chains have settled, handles the start of the session, then refreshes
// the selected group. Groups that are not selected are built but not aggregated.
void CGammaSqz::Calculate()
{
    CDataSet* set = DataSet();
    if (set == nullptr || set->GetInterval() < 0)
        return;
    int count = 0;
    bool beforeSession = false;
    double lastClose = NO_VALUE;
    {
        // Read up front: building the expirations below calls into the feed.
        DataSetLock lock(set);
        count = set->GetCount();
        if (count < 1)
            return;
        beforeSession = set->IsBeforeSession(NowLocal());
        lastClose = set->GetValue(3, count - 1);
    }
    bool pending = false;
    {
        Guard guard(m_sink->lock);
        pending = m_listsPending;
        // Cleared under the same lock that read it and before the chains are looked at, so an
        // event during the loop sets it again for the next run.
        m_listsPending = false;
    }
    if (pending)
    {
        for (size_t i = 0; i < m_groups.size(); ++i)
        {
            GammaSqzGroup& group = *m_groups[i];
            if (group.built || group.currentChain == nullptr)
                continue;
            // Without a historical side the previous chain counts as failed.
            const int previousState =
                group.previousChain ? ChainState(*group.previousChain) : OPTIONLIST_FAILED;
            // The current chain must be loaded and the previous one loaded or failed. If the
            // previous one is still loading, the group waits, and that chain's own event sets the
            // flag again.
            if (ChainState(*group.currentChain) != OPTIONLIST_LOADED ||
                (previousState != OPTIONLIST_LOADED && previousState != OPTIONLIST_FAILED))
                continue;
            BuildExpirations(group);
            if (group.built)
                RequestValuations(group);
        }
    }
    // Runs once, when the session begins after the data set was bound before it.
    if (m_preSession && !beforeSession)
    {
        m_preSession = false;
        Guard guard(m_sink->lock);
        for (const auto& group : m_groups)
            group->Unfreeze();
    }
    GammaSqzGroup* group = GetSelectedGroup();
    if (group != nullptr && group->built)
    {
        group->ReadQuotes(); // the records' locks come before the study's
        {
            Guard guard(m_sink->lock);
            // The two weights add up to 1: a blendPercent of 95 gives 0.95 and 0.05.
            const double weight = blendPercent / 100.0;
            group->Aggregate(maxGamma, 1.0, weight, 1.0 - weight);
        }
        // Only the live group follows the market, and only in session and with the price not
        // locked to the open. The new price is stored first because Recentre tests it against the
        // bands and rebuilds around it.
        if (!lockToOpenPrice && group->asOfDay == -1 && !m_preSession)
        {
            const double close = lastClose;
            if (gammasqz::Present(close))
            {
                group->underlyingPrice = close;
                Recentre(*group);
            }
        }
    }
    SetLastComputed(count - 1);
}

void CGammaSqz::GetValueRange(int, int)
{
    // The histogram never widens the price scale.
    rangeHigh = -DBL_MAX;
    // An inverted pair, high below low, so that a merge by maximum and minimum leaves the other
    // range as it was.
    rangeLow = DBL_MAX;
}

// Takes over the edited settings and decides whether the next binding may keep the groups. They
// depend on the strike count, the four expiration settings and the price lock; colours, modes and
// thresholds can change without a rebuild.
void CGammaSqz::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CGammaSqzProperties*>(&block);
    if (edited == nullptr)
        return;
    const int count = StrikeCountOfBlock(block, edited->strikeCount);
    // Compared before the copy below, while the members still hold the old settings. Without any
    // group there is nothing to keep, so the binding must build one.
    m_skip = !m_groups.empty() && count == strikeCount && edited->monthsToUse == monthsToUse &&
             edited->monthsMinDays == monthsMinDays && edited->weeksToUse == weeksToUse &&
             edited->weeksMinDays == weeksMinDays && edited->lockToOpenPrice == lockToOpenPrice;
    const bool fontChanged = edited->fontSize != fontSize;
    const bool offsetChanged = edited->offsetBars != offsetBars;
    static_cast<CGammaSqzProperties&>(*this) = *edited;
    // The copy has just overwritten this with the block's own number, so the count worked out
    // above is put back.
    strikeCount = count;
    if (fontChanged)
        RebuildFont();
    if (offsetChanged && chart != nullptr && chart->timeScalePane != nullptr)
        chart->timeScalePane->ResetSpacing(false);
}

int CGammaSqz::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const int result = EditOptionsVolumeProperties<CDlgPropGammaSqz, CGammaSqzProperties>(
        *this, *this, parent, choices, isNew, nullptr, -1);
    // A new study took its font size from the default files.
    if (isNew)
        RebuildFont();
    return result;
}

bool CGammaSqz::Load(CFlexiStore& store)
{
    const bool loaded = LoadStudyRecord(store, this);
    // The font is made from fontSize, which the record may have changed.
    RebuildFont();
    return loaded;
}

void CGammaSqz::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
