/*
 * Computes one series for the whole spread: either the money value of its legs or the sum of one
 * Greek, chosen by m_mode. Value modes read each leg's own bars from the data feed, while Greek
 * modes read a history map for past bars and m_liveGreeks for the last one. Calculate first
 * subscribes to the legs' data sets and returns; the feed's callback or a later refresh brings it
 * back to do the sums. The single output is shared by all modes, so a mode change has to clear and
 * refill it. m_legData holds raw set pointers that stay subscribed until ReleaseLegData runs.
 */
#include "views/projection/SpreadValue.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "ui/theme/DrawUtils.h"
#include "views/projection/DlgPropSpreadValue.h"

#include <array>
#include <cmath>

namespace spread_value
{
constexpr const char* kLegendPrefix = "Historical Values: ";
// Both tables are indexed by m_mode, so their entries must stay in the order of the mode numbers.
// This one completes the title, the next names the output.
constexpr std::array<const char*, 7> kSuffixes = {"Profit/Loss", "Delta", "Gamma",       "Theta",
                                                  "Vega",        "Rho",   "Spread Value"};
constexpr std::array<const char*, 7> kOutputNames = {"Profit Loss", "Delta", "Gamma",       "Theta",
                                                     "Vega",        "Rho",   "Spread Value"};
constexpr int kCloseColumn = 3;

bool IsValueMode(int mode)
{
    return mode == SpreadValue::kProfitLoss || mode == SpreadValue::kSpreadValue;
}

// Relies on the Greek modes being numbered without a gap from kDelta to kRho. A mode that is
// neither a value nor a Greek gets nothing calculated.
bool IsGreekMode(int mode)
{
    return mode >= SpreadValue::kDelta && mode <= SpreadValue::kRho;
}
} // namespace spread_value

void SpreadValueProperties::SetDefaults()
{
    pen.width = 2;
    pen.color = RGB(204, 51, 51);
}

SpreadValue::SpreadValue(CStudy* source, CChartInfo* chartIn, int instanceIdIn,
                         ProjectionSpreadSignal* spreadSignal, ProjectionLegQuoteSignal* legQuoteSignal,
                         LegValuesLookup lookup)
    : CStudy(chartIn, instanceIdIn), m_history(
                                         [this]
                                         {
                                             if (chart != nullptr)
                                                 chart->QueueSegmentRefresh2(this);
                                         },
                                         true),
      m_lookup(std::move(lookup))
{
    commandId = kSpreadValueCommand;
    numberFormat = 2;
    inheritsFormat = 0;
    AddField(outputs, std::string(spread_value::kLegendPrefix) + spread_value::kSuffixes[0], FIELD_PRIMARY);
    if (source != nullptr)
        SetSource(source, source->GetPrimaryOutputIndex());
    if (spreadSignal != nullptr)
        m_spreadConnection = spreadSignal->connect([this](const OptionSpreadData& data, bool force)
                                                   { OnSpread(data, force); });
    if (legQuoteSignal != nullptr)
        m_quoteConnection = legQuoteSignal->connect(
            [this](CSnapshot* quote, bool flag, const SpreadSignals::SpreadSnapshotCriteria& criteria)
            { OnLegQuote(quote, flag, criteria); });
}

// The feed holds this object's address as its user word, so the subscriptions must end before the
// object does.
SpreadValue::~SpreadValue()
{
    m_spreadConnection.disconnect();
    m_quoteConnection.disconnect();
    ReleaseLegData();
}

// Unsubscribes with the same callback and user word that Calculate subscribed with. Emptying the
// map also tells the next Calculate to subscribe afresh.
void SpreadValue::ReleaseLegData()
{
    IDataFeed* feed = GetDataFeed();
    if (feed != nullptr)
        for (const auto& [symbol, set] : m_legData)
            feed->UnsubscribeDataSet(set, &SpreadValue::OnLegBars, reinterpret_cast<FeedUserWord>(this));
    m_legData.clear();
}

void SpreadValue::OnLegBars(CBN_type, CDataSet*, FeedUserWord user)
{
    // The user word is the study's address, as passed on subscribing. New bars only queue a
    // refresh; the sums are left to Calculate.
    auto* study = reinterpret_cast<SpreadValue*>(user);
    if (study != nullptr && study->chart != nullptr)
        study->chart->QueueSegmentRefresh2(study);
}

double SpreadValue::SelectGreek(const HistoricalLegIVResponse::IVAndGreeks& record, int mode)
{
    switch (mode)
    {
    case kDelta:
        return record.delta;
    case kGamma:
        return record.gamma;
    case kTheta:
        return record.theta;
    case kVega:
        return record.vega;
    case kRho:
        return record.rho;
    default:
        return 0.0;
    }
}

// The sign follows the quantity: 250 shares give 2.5 and a quantity of -100 gives -1. Dividing by
// 100.0 rather than 100 keeps the fraction.
double SpreadValue::StockDelta(const OptionSpread::Leg& leg)
{
    // As the projected study counts shares: 100 shares are one option's worth of delta.
    return leg.quantity / 100.0;
}

void SpreadValue::SetMode(int mode)
{
    m_mode = mode;
    UpdateOutputNames();
    // Makes the next Greek pass refill the past bars from the map already received, without a new
    // request. The output is cleared so that numbers of the old mode do not remain under the new
    // name.
    m_history.historyFilled = false;
    outputs[0]->Clear();
    Calculate();
}

void SpreadValue::OnSpread(const OptionSpreadData& data, bool force)
{
    // Has to be worked out before the members below are overwritten, as it compares the payload
    // with what is held.
    const bool unchanged =
        data.active == m_flag && data.color == m_colour && LegsEqual(data.spread.legs, spread.legs);
    spread = data.spread;
    m_colour = data.color;
    m_flag = data.active;
    if (!force && unchanged)
        return;
    m_spreadChanged = true;
    // These belong to the previous spread's legs. Until new quotes arrive for each option leg, the
    // live sum counts as incomplete.
    m_liveGreeks.clear();
    Calculate();
}

void SpreadValue::OnLegQuote(CSnapshot* quote, bool, const SpreadSignals::SpreadSnapshotCriteria& criteria)
{
    if (!m_lookup || quote == nullptr || quote->GetOwner() == nullptr || spread.legs.empty())
        return;
    // A quote for the underlying is of use only when the spread's first leg is stock.
    if (SpreadSignals::NamesUnderlying(criteria) && !spread.legs.front().isStock)
        return;
    OptionSpreadCalculatedNonsense values{};
    // Greeks are stored only when the valuation also gave a finite implied volatility.
    if (!m_lookup(quote, values) || !std::isfinite(values.impliedVolatility))
        return;
    HistoricalLegIVResponse::IVAndGreeks greeks;
    // SelectGreek never reads this field, so the NaN cannot reach a sum.
    greeks.impliedVolatility = std::nan("");
    greeks.delta = values.delta;
    greeks.gamma = values.gamma;
    greeks.theta = values.theta;
    greeks.vega = values.vega;
    greeks.rho = values.rho;
    // Keyed by the quote's symbol, while CalculateLiveGreeks looks up the leg's symbol: the two
    // must match for a leg to count. A newer quote replaces the older one.
    m_liveGreeks[quote->GetSymbol()] = greeks;
    if (chart != nullptr)
        chart->QueueSegmentRefresh2(this);
}

// Sums the legs' closes for every chart bar on each call, not just the new ones. Returns false
// when a leg has no data set or an empty one, and Calculate then leaves the dependents alone.
bool SpreadValue::CalculateValues(int n)
{
    GrowFields(outputs, 0, n, kSpareCells, false);
    CField& out = *outputs[0];
    const CDataSet& chartSet = *chart->GetDataSet();
    // The chart's set and every leg's, held together in the sets' lock order.
    std::vector<const CDataSet*> sets{&chartSet};
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        const auto found = m_legData.find(leg.symbol);
        if (found == m_legData.end())
            return false;
        sets.push_back(found->second);
    }
    DataSetLocks locks(std::move(sets));
    for (int u = 0; u < n; ++u)
    {
        const std::int32_t t = chartSet.GetTime(u);
        double sum = 0;
        bool before = false;
        for (const OptionSpread::Leg& leg : spread.legs)
        {
            const auto found = m_legData.find(leg.symbol);
            if (found == m_legData.end())
                return false;
            const CDataSet& set = *found->second;
            if (set.GetCount() == 0)
                return false;
            double close = 0;
            // The chart reaches further back than this leg. A sum without the leg would not be the
            // spread's value, so the whole bar is marked empty rather than partly added up.
            if (t < set.GetTime(0))
            {
                before = true;
                break;
            }
            if (!set.GetValueAtTime(spread_value::kCloseColumn, t, close))
                close = set.GetValue(spread_value::kCloseColumn, set.GetCount() - 1);
            // A quantity of 2 at 3.50 with multiplier 100 adds 700; a quantity of -1 at 5.20 then
            // takes off 520, leaving 180.
            sum += leg.quantity * close * set.GetMultiplier();
        }
        out[u] = before ? DBL_MIN : sum;
        out.SetCount(u + 1);
    }
    SetLastComputed(n - 1);
    return true;
}

// Shared by the past bars and the live bar, which differ only in how find gets a leg's record. A
// null record with skip set leaves the leg out; a null record without it makes the sum incomplete.
// Adding goes on after a gap, so callers must check the result before using sum.
bool SpreadValue::SumGreeks(const GreekFinder& find, double& sum) const
{
    sum = 0;
    bool complete = true;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.isStock)
        {
            // Stock counts towards delta only. In that mode 100 shares with a quantity of -1 in an
            // option of delta 0.6 give 1 - 0.6 = 0.4.
            if (m_mode == kDelta)
                sum += StockDelta(leg);
            continue;
        }
        bool skip = false;
        const HistoricalLegIVResponse::IVAndGreeks* record = find(leg, skip);
        if (skip)
            continue;
        if (record == nullptr)
            complete = false;
        else
            sum += SelectGreek(*record, m_mode) * leg.quantity;
    }
    return complete;
}

void SpreadValue::CalculateGreekHistory(int n, const HistoricalLegIVResponse::SymbolMap& map)
{
    GrowFields(outputs, 0, n, kSpareCells, false);
    CField& out = *outputs[0];
    const CDataSet& chartSet = *chart->GetDataSet();
    // Held over the whole loop so that the bar times stay consistent while they are matched to the
    // history's days.
    DataSetLock lock(&chartSet);
    for (int u = 0; u < n; ++u)
    {
        const std::int32_t t = chartSet.GetTime(u);
        double sum = 0;
        // A leg the reply does not hold is left out; a day it lacks leaves the bar empty.
        const bool complete = SumGreeks(
            [&](const OptionSpread::Leg& leg, bool& skip) -> const HistoricalLegIVResponse::IVAndGreeks*
            {
                const auto history = map.find(leg.key);
                skip = history == map.end() || history->second.empty();
                if (skip)
                    return nullptr;
                const auto day = history->second.find(t);
                return day != history->second.end() ? &day->second : nullptr;
            },
            sum);
        out[u] = complete ? sum : DBL_MIN;
    }
    out.SetCount(n);
    // The last bar is left to the live Greeks, so only bars up to n - 2 are declared computed
    // here: index 98 for 100 bars. The max keeps an already higher mark.
    SetLastComputed(std::max(GetLastComputed(), n - 2));
    m_history.historyFilled = true;
}

void SpreadValue::CalculateLiveGreeks(int n)
{
    GrowFields(outputs, 0, n, kSpareCells, false);
    double sum = 0;
    const bool complete = SumGreeks(
        [&](const OptionSpread::Leg& leg, bool&) -> const HistoricalLegIVResponse::IVAndGreeks*
        {
            // Unlike the history lookup, this never sets skip: an option leg without a live quote
            // makes the sum incomplete.
            const auto live = m_liveGreeks.find(leg.symbol);
            return live != m_liveGreeks.end() ? &live->second : nullptr;
        },
        sum);
    // The last bar keeps what it had, instead of showing a sum that lacks a leg.
    if (!complete)
        return;
    (*outputs[0])[n - 1] = sum;
    outputs[0]->SetCount(std::max(outputs[0]->count(), n));
    SetLastComputed(n - 1);
}

void SpreadValue::Calculate()
{
    if (chart == nullptr || chart->GetDataSet() == nullptr)
        return;
    // Must come before m_legData is tested below: releasing the old legs' sets empties the map,
    // which leads to the subscription branch for the new legs.
    if (m_spreadChanged)
    {
        ReleaseLegData();
        m_history.DropForNewSpread();
        m_spreadChanged = false;
    }
    const std::shared_ptr<const HistoricalLegIVResponse::SymbolMap> map = m_history.GetMap();
    const bool stockOnly = spread.legs.size() == 1 && spread.legs[0].isStock;
    if (stockOnly)
    {
        // A lone stock leg needs no option history, so it is marked as both filled and requested.
        m_history.historyFilled = true;
        m_history.requestPending = true;
    }
    const int bars = chart->GetBarCount();
    IDataFeed* feed = GetDataFeed();
    // An empty map means the legs are not subscribed yet. If the feed yields no set at all, it
    // stays empty and the next pass tries again.
    if (m_legData.empty())
    {
        if (spread.legs.empty() || bars <= 0 || feed == nullptr)
            return;
        for (const OptionSpread::Leg& leg : spread.legs)
        {
            // A stock leg takes its bars from the chart's symbol but is stored under its own,
            // because CalculateValues searches by leg.symbol.
            const std::string symbol = leg.isStock ? chart->symbol : leg.symbol;
            CDataSet* set =
                feed->GetDataSet(symbol, chart->interval, chart->allSessions != 0, chart->barsToLoad, 0, 0);
            // Legs with the same symbol share one entry. When emplace finds the key taken, the
            // second set is handed back at once, so each symbol is subscribed once below.
            if (set != nullptr && !m_legData.emplace(leg.symbol, set).second)
                feed->UnsubscribeDataSet(set, &SpreadValue::OnLegBars, reinterpret_cast<FeedUserWord>(this));
        }
        for (const auto& [symbol, set] : m_legData)
            feed->SubscribeDataSet(set, &SpreadValue::OnLegBars, reinterpret_cast<FeedUserWord>(this));
        // The sums wait for a later pass.
        return;
    }
    // Asks once and then waits: requestPending stops every refresh in between from sending another
    // request.
    if (!stockOnly && (!map || map->empty()) && !spread.legs.empty() && bars > 0 && !m_history.requestPending)
        m_history.Request(spread, chart->barsToLoad);
    const int n = bars;
    if (n <= 0)
        return;
    // Value modes need only the legs' bars, so they do not wait for the history map.
    if (spread_value::IsValueMode(m_mode))
    {
        if (CalculateValues(n))
            RecalcDependents();
        return;
    }
    if (!spread_value::IsGreekMode(m_mode) || !map || map->empty())
        return;
    // History goes first because it also writes the last bar, which the live Greeks then replace.
    // In the opposite order the live sum would be overwritten.
    if (!m_history.historyFilled)
        CalculateGreekHistory(n, *map);
    CalculateLiveGreeks(n);
    RecalcDependents();
}

void SpreadValue::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const CTimeScalePane* timeAxis)
{
    CPenStyle linePen;
    linePen.color = static_cast<std::int32_t>(GetColor());
    DrawSeriesLineSmooth(dc, plot, valueAxis, timeAxis, *outputs[0], linePen);
}

void SpreadValue::GetValueRange(int firstBar, int lastBar)
{
    if (lastBar < 0 || firstBar > GetLastComputed())
        return;
    double high = -DBL_MAX;
    double low = DBL_MAX;
    const CField& out = *outputs[0];
    const int end = std::min(lastBar, out.count() - 1);
    if (end >= firstBar)
        SeriesExtendMinMax(out, firstBar, end, low, high);
    // Fails when no bar gave a value, since low and high start out inverted; the previous range
    // then stays.
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (badgeFlag == 0)
        return;
    valueScale.KeepFirstBadge();
    const double last = out.value(end);
    if (last != DBL_MIN)
        valueScale.AddBadge(last, numberFormat,
                            ContrastTextColor(GetColor(), RGB(255, 255, 255), RGB(0, 0, 0)), GetColor());
}

void SpreadValue::FillDataWindow(int bar, DataWindowRows& rows)
{
    // Bars past the last computed one get no row, as their cells are not declared finished.
    if (dataWindowFlag == 0 || bar < 0 || bar > GetLastComputed())
        return;
    rows.AddRow(outputs[0]->Name().c_str(), static_cast<int>(GetColor()), outputs[0]->value(bar),
                numberFormat);
}

void SpreadValue::ApplyProperties(const CStudyProperties& block)
{
    // A block of another study's type makes the cast null and is ignored. Only the pen is taken
    // over.
    if (const auto* properties = dynamic_cast<const SpreadValueProperties*>(&block))
        pen = properties->pen;
}

int SpreadValue::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropSpreadValue, SpreadValueProperties>(*this, *this, parent, choices,
                                                                           isNew, ChartBackground());
}

void SpreadValue::GetTitle(std::string& title) const
{
    title = spread_value::kLegendPrefix;
    // A mode outside the table leaves the bare prefix as the title.
    if (m_mode >= 0 && m_mode < static_cast<int>(spread_value::kSuffixes.size()))
        title += spread_value::kSuffixes[static_cast<size_t>(m_mode)];
}

// The line, the badge and the data window row all take their colour from here, so they follow the
// chart's bar colour together.
COLORREF SpreadValue::GetColor() const
{
    return chart != nullptr ? chart->GetColors().ohlcBars : RGB(0, 0, 0);
}

void SpreadValue::Save(CFlexiStore& store) const
{
    // Load reads these in the same order, so a change here needs the same change there.
    store.BeginGroup();
    pen.Save(store);
    valueScale.Save(store);
    lineStudies.Save(store, false);
    store.EndGroup();
}

bool SpreadValue::Load(CFlexiStore& store)
{
    store.BeginGroup();
    pen.Load(store);
    valueScale.Load(store);
    // Only the line studies' result decides whether loading succeeded, but the group is closed in
    // either case.
    const bool ok = lineStudies.Load(store);
    store.EndGroup();
    return ok;
}

void SpreadValue::Reset()
{
    CStudy::Reset();
    // The next Calculate releases the legs' data sets and drops the history, then stops because
    // there are no legs to subscribe.
    m_spreadChanged = true;
    spread.legs.clear();
}

void SpreadValue::UpdateOutputNames()
{
    // The range check guards the table index; a mode outside it is shown as Unknown.
    const bool known = m_mode >= 0 && m_mode < static_cast<int>(spread_value::kOutputNames.size());
    outputs[0]->SetName(known ? spread_value::kOutputNames[static_cast<size_t>(m_mode)] : "Unknown");
}
