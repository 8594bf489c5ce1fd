/*
 * Keeps a live volatility for each carried option leg and turns those, together with a history
 * map, into one output series per leg. OnSpread and OnLegQuote only store state; Calculate does
 * the writing into the outputs, which Draw, GetValueRange and FillDataWindow then read. The
 * carried legs, m_currentVols and the outputs share one index k, so all three must follow the same
 * leg order. DBL_MIN marks a volatility that is not known yet and a bar without a value. A new
 * spread raises m_spreadChanged, and the next Calculate that has legs to work on drops the old
 * history and starts over.
 */
#include "views/projection/SpreadLegIV.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/framework/StudyRecords.h"
#include "ui/theme/DrawUtils.h"

#include <cmath>

namespace spread_leg_iv
{
constexpr const char* kName = "Spread Leg IV";
constexpr int kVolatilityFormat = 6002;
constexpr int kDialogCancel = 2;

// Quantity is not compared: a leg's volatility does not depend on how many contracts are held, so
// a change in size alone need not discard the history.
bool SameContract(const OptionSpread::Leg& a, const OptionSpread::Leg& b)
{
    return a.symbol == b.symbol && a.key == b.key && a.isStock == b.isStock && a.isCall == b.isCall &&
           a.strike == b.strike && a.expiration == b.expiration &&
           a.longTermExpiration == b.longTermExpiration && a.weeklyExpiration == b.weeklyExpiration;
}

// Legs are compared position by position. The same two legs in swapped order count as different,
// because output k belongs to the k-th carried leg and would otherwise show the other leg's
// history.
bool SameContracts(const OptionSpread& held, const OptionSpread& payload)
{
    if (LegsEqual(held.legs, payload.legs))
        return true;
    if (held.legs.size() != payload.legs.size() || held.strategyType != payload.strategyType)
        return false;
    for (size_t i = 0; i < held.legs.size(); ++i)
        if (!SameContract(held.legs[i], payload.legs[i]))
            return false;
    return true;
}
} // namespace spread_leg_iv

void SpreadLegIVProperties::SetDefaults()
{
    pen.width = 2;
    pen.color = RGB(255, 255, 153);
}

SpreadLegIV::SpreadLegIV(CStudy* source, CChartInfo* chartIn, int instanceIdIn,
                         ProjectionSpreadSignal* spreadSignal, LineResetCallback lineReset,
                         ProjectionLegQuoteSignal* legQuoteSignal, LegValuesLookup lookup,
                         std::vector<COLORREF> legColours)
    : CStudy(chartIn, instanceIdIn), m_lineReset(std::move(lineReset)),
      m_history(
          [this]
          {
              // The callback does not calculate. It asks the chart for a refresh, and a later
              // Calculate picks up the map.
              if (chart != nullptr)
                  chart->QueueSegmentRefresh2(this);
          },
          false),
      m_lookup(std::move(lookup)), m_legColours(std::move(legColours))
{
    commandId = kSpreadLegIVCommand;
    numberFormat = spread_leg_iv::kVolatilityFormat;
    inheritsFormat = 0;
    // All outputs are created up front, whatever the spread holds, so outputs[k] exists for every
    // leg CarriedOptionLegs can return. Their names end in 1, 2 and so on, and the first is the
    // primary one.
    for (int k = 0; k < kMaxProjectionLegs; ++k)
        AddField(outputs, std::string(spread_leg_iv::kName) + " " + std::to_string(k + 1),
                 k == 0 ? FIELD_PRIMARY : 0);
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

SpreadLegIV::~SpreadLegIV()
{
    // Both slots capture this, so they are cut before any member is destroyed.
    m_spreadConnection.disconnect();
    m_quoteConnection.disconnect();
}

// The pointers lead into spread.legs and are valid only until the spread is next assigned or
// cleared. Fetch them afresh in each method and do not store them.
std::vector<const OptionSpread::Leg*> SpreadLegIV::CarriedOptionLegs() const
{
    std::vector<const OptionSpread::Leg*> legs;
    for (const OptionSpread::Leg& leg : spread.legs)
        if (!leg.isStock && static_cast<int>(legs.size()) < kMaxProjectionLegs)
            legs.push_back(&leg);
    return legs;
}

// The payload is taken over even when the contracts are unchanged, so that new quantities are
// held, but the volatilities and history are then kept. With force set, everything is rebuilt
// regardless.
void SpreadLegIV::OnSpread(const OptionSpreadData& data, bool force)
{
    const bool unchanged = spread_leg_iv::SameContracts(spread, data.spread);
    spread = data.spread;
    if (!force && unchanged)
        return;
    m_spreadChanged = true;
    // Sized from the spread just assigned, so this must follow the assignment. Each leg starts as
    // unknown until its first usable quote.
    m_currentVols.assign(CarriedOptionLegs().size(), DBL_MIN);
    Calculate();
}

void SpreadLegIV::OnLegQuote(CSnapshot* quote, bool, const SpreadSignals::SpreadSnapshotCriteria& criteria)
{
    // The underlying's criteria are turned away before std::get, which throws when a variant holds
    // a different alternative.
    if (SpreadSignals::NamesUnderlying(criteria) || quote == nullptr)
        return;
    const LegOptionKeyValue& key = std::get<LegOptionKeyValue>(criteria);
    const std::vector<const OptionSpread::Leg*> legs = CarriedOptionLegs();
    size_t k = 0;
    while (k < legs.size() && !(LegToOptionKey(*legs[k]) == LegOptionKey(key)))
        ++k;
    if (k >= legs.size() || k >= m_currentVols.size() || !m_lookup)
        return;
    OptionSpreadCalculatedNonsense values{};
    // A failed lookup or a non-finite volatility leaves the leg's previous value standing.
    if (!m_lookup(quote, values) || !std::isfinite(values.impliedVolatility))
        return;
    const double old = m_currentVols[k];
    m_currentVols[k] = values.impliedVolatility;
    const bool allKnown =
        std::find(m_currentVols.begin(), m_currentVols.end(), DBL_MIN) == m_currentVols.end();
    // True only when this quote fills the last gap. With {0.21, DBL_MIN}, a quote of 0.24 for the
    // second leg asks for the line reset; a later 0.25 does not, because the old value was already
    // known.
    if (allKnown && old == DBL_MIN)
        m_notifyLine = true;
    if (chart != nullptr)
        chart->QueueSegmentRefresh(this);
}

// Needs n of at least 1, since it writes cell n - 1. Unknown legs keep whatever that cell holds. A
// spread without option legs has no entries here and so returns true.
bool SpreadLegIV::WriteLastBar(int n)
{
    GrowFields(outputs, 0, n, kSpareCells, false);
    bool allKnown = true;
    for (size_t k = 0; k < m_currentVols.size(); ++k)
    {
        const double v = m_currentVols[k];
        if (v == DBL_MIN)
        {
            allKnown = false;
            continue;
        }
        CField& out = *outputs[k];
        out[n - 1] = v;
        out.SetCount(n);
    }
    return allKnown;
}

void SpreadLegIV::NotifyLineIfAsked()
{
    // The flag is cleared before the call, so a callback that leads back here does not fire a
    // second time. Without a callback the flag stays set.
    if (m_notifyLine && m_lineReset)
    {
        m_notifyLine = false;
        m_lineReset();
    }
}

void SpreadLegIV::Calculate()
{
    // With no legs this returns before m_spreadChanged is looked at, so the pending change waits
    // for the next spread that has legs.
    if (chart == nullptr || chart->GetDataSet() == nullptr || spread.legs.empty())
        return;
    if (m_spreadChanged)
    {
        m_history.DropForNewSpread();
        m_spreadChanged = false;
        ClearFields(outputs);
        SetLastComputed(0);
        m_lastBarPending = true;
    }
    // Holding the shared pointer keeps the map alive for the whole pass, even if the history lets
    // go of it meanwhile.
    const std::shared_ptr<const HistoricalLegIVResponse::SymbolMap> map = m_history.GetMap();
    const CDataSet& set = *chart->GetDataSet();
    const int n = chart->GetBarCount();
    const std::vector<const OptionSpread::Leg*> legs = CarriedOptionLegs();

    if (map && !map->empty())
    {
        if (n > 0)
        {
            // The past bars are filled once per history; later passes only rewrite the last bar.
            if (!m_history.historyFilled)
            {
                GrowFields(outputs, 0, n, kSpareCells, false);
                DataSetLock lock(&set);
                for (size_t k = 0; k < legs.size(); ++k)
                {
                    // A leg the reply does not hold is passed over, and the other legs are still
                    // filled.
                    const auto entry = map->find(legs[k]->key);
                    if (entry == map->end() || entry->second.empty())
                        continue;
                    CField& out = *outputs[k];
                    for (int u = 0; u < n; ++u)
                    {
                        const auto day = entry->second.find(set.GetTime(u));
                        out[u] = day != entry->second.end() ? day->second.impliedVolatility : DBL_MIN;
                    }
                    out.SetCount(n);
                }
                // The last bar belongs to the live volatilities, so history alone vouches for bars
                // up to n - 2. With 250 bars that is index 248; WriteLastBar returning true moves
                // it to 249. The max keeps it from going backwards.
                SetLastComputed(std::max(GetLastComputed(), n - 2));
                m_history.historyFilled = true;
            }
            if (WriteLastBar(n))
                SetLastComputed(n - 1);
            RecalcDependents();
            NotifyLineIfAsked();
            m_lastBarPending = false;
        }
    }
    else
    {
        const bool stockOnly = spread.legs.size() == 1 && spread.legs[0].isStock;
        // A lone stock leg has no volatility to request. Setting requestPending keeps both
        // branches from running again, and the line reset is still asked for, since no option
        // volatility is being waited on.
        if (stockOnly && !m_history.requestPending)
        {
            m_history.historyFilled = true;
            m_history.requestPending = true;
            m_notifyLine = true;
        }
        else if (n > 0 && !m_history.requestPending)
        {
            m_history.Request(spread, chart->barsToLoad);
        }
    }
    // Lets live volatilities show before the history has arrived. It repeats on each pass until
    // all of them are known. The map branch above clears the flag, so the last bar is not written
    // twice in one pass.
    if (m_lastBarPending && n > 0)
    {
        if (WriteLastBar(n))
        {
            m_lastBarPending = false;
            SetLastComputed(n - 1);
        }
        RecalcDependents();
        NotifyLineIfAsked();
    }
}

void SpreadLegIV::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const CTimeScalePane* timeAxis)
{
    const size_t legs = CarriedOptionLegs().size();
    // A leg beyond the end of the colour list is not drawn.
    for (size_t k = 0; k < legs && k < m_legColours.size(); ++k)
    {
        CPenStyle legPen;
        legPen.width = 1;
        legPen.color = static_cast<std::int32_t>(m_legColours[k]);
        legPen.markerType = 1;
        legPen.markerSize = 2;
        legPen.markerColor = static_cast<std::int32_t>(m_legColours[k]);
        DrawSeriesLineSmoothOrMarkers(dc, plot, valueAxis, timeAxis, *outputs[k], legPen);
    }
}

void SpreadLegIV::GetValueRange(int firstBar, int lastBar)
{
    if (lastBar < 0)
        return;
    // Brings the outputs up to date first, because the range is taken from them.
    Calculate();
    if (firstBar > GetLastComputed())
        return;
    // Inverted start values: if no leg contributes, low stays above high and the previous range is
    // kept.
    double high = -DBL_MAX;
    double low = DBL_MAX;
    if (badgeFlag != 0)
        valueScale.KeepFirstBadge();
    const size_t legs = CarriedOptionLegs().size();
    for (size_t k = 0; k < legs; ++k)
    {
        const CField& out = *outputs[k];
        // The badge shows the last value in the visible range, not the newest one. With 250 values
        // and lastBar 120 it is taken from bar 120.
        const int end = std::min(lastBar, out.count() - 1);
        if (end < firstBar)
            continue;
        SeriesExtendMinMax(out, firstBar, end, low, high);
        const double last = out.value(end);
        if (badgeFlag != 0 && last != DBL_MIN && k < m_legColours.size())
            valueScale.AddBadge(last, numberFormat,
                                ContrastTextColor(m_legColours[k], RGB(255, 255, 255), RGB(0, 0, 0)),
                                m_legColours[k]);
    }
    // A flat series would give a range of zero height, so it is widened by ten ticks on each side.
    if (high == low)
    {
        const double widen = 10 * TickSizeFromFormat(numberFormat);
        high += widen;
        low -= widen;
    }
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
}

void SpreadLegIV::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (dataWindowFlag == 0 || bar < 0 || bar > GetLastComputed())
        return;
    const size_t legs = CarriedOptionLegs().size();
    for (size_t k = 0; k < legs && k < m_legColours.size(); ++k)
        rows.AddRow(outputs[k]->Name().c_str(), static_cast<int>(m_legColours[k]), outputs[k]->value(bar),
                    numberFormat);
}

int SpreadLegIV::EditProperties(CWnd*, const StudyInputChoices&, bool)
{
    // There is no dialog to show, so the caller is told that editing was cancelled.
    return spread_leg_iv::kDialogCancel;
}

COLORREF SpreadLegIV::GetColor() const
{
    return chart != nullptr ? chart->GetColors().ohlcBars : RGB(0, 0, 0);
}

void SpreadLegIV::Save(CFlexiStore& store) const
{
    // The tagged integers sit in an inner group, followed by the pen, scale and line studies in
    // the outer one. Load reads in the same order, so change both together.
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(study_tags::kInstanceId, instanceId);
    store.WriteInt(study_tags::kBadge, badgeFlag);
    store.WriteInt(study_tags::kDataWindow, dataWindowFlag);
    store.EndGroup();
    pen.Save(store);
    valueScale.Save(store);
    lineStudies.Save(store, false);
    store.EndGroup();
}

bool SpreadLegIV::Load(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == study_tags::kInstanceId)
        {
            const std::int32_t stored = record->GetInt();
            // An id outside the range from -1 to kMaxStudyInstanceId becomes -1; a stored -5 is
            // read as -1.
            instanceId = stored >= -1 && stored <= kMaxStudyInstanceId ? stored : -1;
        }
        else if (record->tag == study_tags::kBadge)
            badgeFlag = record->GetInt();
        else if (record->tag == study_tags::kDataWindow)
            dataWindowFlag = record->GetInt();
        else
            LoadField(*record);
    }
    store.EndGroup();
    pen.Load(store);
    valueScale.Load(store);
    const bool ok = lineStudies.Load(store);
    store.EndGroup();
    return ok;
}

// Clearing the legs makes Calculate return early and makes the next spread with legs differ from
// the held one, so it is taken as new.
void SpreadLegIV::Reset()
{
    CStudy::Reset();
    m_spreadChanged = true;
    spread.legs.clear();
}

// Only the first output is renamed, and it loses its number; the others keep their numbered names.
void SpreadLegIV::UpdateOutputNames()
{
    outputs[0]->SetName(spread_leg_iv::kName);
}
