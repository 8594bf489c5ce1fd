/*
 * Draws two lines across the projected bars: the highest and the lowest price at which the spread
 * breaks even. Calculate gathers one segment per bar from the chart, the legs and the projected
 * volatility study and hands the list to a background runner; DrainResults later moves the
 * finished roots into the two outputs. A spread signal starts the work again when the legs change,
 * and a request for the value range collects what is ready. DBL_MIN in an output marks a bar
 * without a value.
 */
#include "views/projection/ProjectionBreakEven.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "core/util/InterestRate.h"
#include "views/projection/ProjectionCurve.h"
#include "views/projection/ProjectionPricing.h"
#include "views/projection/ProjectionStudyInputs.h"
#include "views/projection/VolatilityProjection.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

void CProjectionBreakEvenProperties::SetDefaults()
{
    pen.Init();
    pen.width = 1;
    pen.color = RGB(204, 204, 51);
}

CProjectionBreakEven::CProjectionBreakEven(CVolatilityProjectionLineStudy* volatility,
                                           ProjectionSpreadSignal* spreadSignal, LegQuoteLookup lookup,
                                           CChartInfo* chartIn, int instanceIdIn)
    : CStudy(chartIn, instanceIdIn), m_volatility(volatility), m_lookup(std::move(lookup))
{
    commandId = kProjectionBreakEvenCommand;
    numberFormat = 2;
    // Output 0 is the upper line and output 1 the lower one; DrainResults fills them by that
    // index.
    AddField(outputs, "", 2);
    AddField(outputs, "", 2);
    if (volatility != nullptr)
        volatility->AddDependent(this);
    if (spreadSignal != nullptr)
        m_spreadConnection = spreadSignal->connect([this](const OptionSpreadData& data, bool structureChanged)
                                                   { OnSpreadChanged(data, structureChanged); });
}

CProjectionBreakEven::~CProjectionBreakEven()
{
    // The signal is cut first so that no spread change can start new work, then the runner goes,
    // because its notify callback captures this study. The volatility pointer is null if that
    // study was removed earlier, and then there is nothing to unregister from.
    m_spreadConnection.disconnect();
    m_runner.Release();
    if (m_volatility != nullptr)
        m_volatility->RemoveDependent(this);
}

void CProjectionBreakEven::OnSourceRemoved(CStudy* removed)
{
    // Forgets the pointer so that neither Calculate nor the destructor touches the removed study.
    if (removed == m_volatility)
        m_volatility = nullptr;
    CStudy::OnSourceRemoved(removed);
}

void CProjectionBreakEven::ReleaseTask()
{
    // With no current task the outputs stay as they are.
    if (!m_runner.Current())
        return;
    m_runner.Release();
    for (auto& out : outputs)
    {
        for (int i = 0; i < out->count(); ++i)
            (*out)[i] = DBL_MIN;
        out->SetCount(0);
    }
}

void CProjectionBreakEven::Calculate()
{
    const auto& legs = spread.spread.legs;
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    // Shares alone need no volatility series, so the tests on its output are skipped for them,
    // though the volatility study itself must still exist.
    const bool stockOnly = legs.size() == 1 && legs.front().isStock;
    if (!shown || chart == nullptr || chart->symbol.empty() || chart->interval != 0 || set == nullptr ||
        LockedBarCount(set) == 0 || legs.empty() || m_volatility == nullptr ||
        (!stockOnly &&
         (m_volatility->GetPrimaryOutput() == nullptr || m_volatility->GetPrimaryOutput()->count() <= 0)))
    {
        ReleaseTask();
        return;
    }
    const std::set<double> guesses = BreakEvenGuesses(spread.spread);
    const double cost = BreakEvenCost(legs);
    // The search needs a finite cost as its target, so without one the lines are cleared.
    if (!std::isfinite(cost))
    {
        ReleaseTask();
        return;
    }
    // With 250 bars and 30 future slots the last axis index is 279.
    const int axisLast =
        chart->timeScalePane != nullptr ? LockedBarCount(set) + chart->GetFutureBars() - 1 : -1;
    const ProjectionRange range = ComputeProjectionRange(*chart, legs, axisLast);
    std::vector<const COperator*> sources;
    if (range.first < 0 || range.last < range.first ||
        (!stockOnly && !CollectVolatilitySources(*m_volatility, legs, range.first, sources)))
    {
        ReleaseTask();
        return;
    }
    const int expiry = GetEarliestLegExpiration(legs);
    const double rate = GetInterestRatePercent();
    std::list<Runner::Segment> segments;
    for (int i = range.last; i >= range.first; --i)
    {
        Runner::Segment s;
        s.time = chart->timeScalePane->IndexToTime(i);
        // An expiry 864000 seconds after the bar gives 10 days; without an expiring leg the value
        // stays 0.
        s.days = expiry > 0 ? (expiry - s.time) / 86400 : 0;
        for (const COperator* source : sources)
            s.legVolatilities.push_back(SeriesLastValid(*source, i));
        s.payload = guesses;
        s.rate = rate;
        segments.push_back(std::move(s));
    }
    // Equal segments leave the current task and its lines alone. The segments hold neither the
    // legs nor the cost, which is why OnSpreadChanged releases the task itself before it
    // calculates again.
    if (m_runner.IsUnchanged(segments))
        return;
    ReleaseTask();

    // The outputs get their slots before the runner starts, because DrainResults writes no further
    // than their current count.
    LayOutProjectionOutputs(outputs, LockedBarCount(set) + set->DefaultBarCount(), range.last);

    Runner::Plan plan;
    plan.sentinel = true;
    plan.refreshThreshold = 0;
    // The running guesses pass from one bar to the next on the one chore.
    auto running = std::make_shared<std::set<double>>(guesses);
    // The legs and the cost are captured by value, so a later spread change on the UI thread does
    // not reach a running search. A bar without roots pushes no result.
    const auto compute = [legs, cost, running](const Runner::Segment& s, Runner::Worker& worker)
    {
        // A spread of shares alone needs no volatility.
        const double v =
            s.legVolatilities.empty() ? std::numeric_limits<double>::quiet_NaN() : s.legVolatilities.front();
        std::set<double> found = FindBreakEvens(legs, cost, v, s.time, s.rate, *running);
        if (!found.empty())
            worker.results.Push({s.time, std::move(found)});
    };
    const auto state =
        m_runner.Start(std::move(segments), plan, compute, [this] { chart->QueueSegmentRefresh(this); });
    DrainResults(state);
    chart->QueueSegmentRefresh(this);
    SetLastComputed(LockedBarCount(set) + set->DefaultBarCount() - 1);
    RecalcDependents();
}

// Rebuilds both lines over the whole projection range from the results so far. Returns false, with
// the lines untouched, when the chart is not ready or nothing new was popped.
bool CProjectionBreakEven::DrainResults(const std::shared_ptr<Runner::TaskInfo>& state)
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    const int bars = LockedBarCount(set);
    if (!state || !shown || chart == nullptr || chart->timeScalePane == nullptr || set == nullptr ||
        bars == 0)
        return false;
    if (!Runner::PopResults(state))
        return false;
    const int axisLast = bars + chart->GetFutureBars() - 1;
    const ProjectionRange range = ComputeProjectionRange(*chart, spread.spread.legs, axisLast);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The set is sorted, so roots of 95 and 105 give 105 to the upper curve and 95 to the lower.
    // With a single root both curves take the same price.
    const ProjectionCurve<std::set<double>> upper([nan](const std::set<double>& s)
                                                  { return s.empty() ? nan : *s.rbegin(); },
                                                  &state->results, state, 0.1);
    const ProjectionCurve<std::set<double>> lower([nan](const std::set<double>& s)
                                                  { return s.empty() ? nan : *s.begin(); },
                                                  &state->results, state, 0.1);
    const ProjectionCurve<std::set<double>>* curves[] = {&upper, &lower};
    for (int k = 0; k < 2; ++k)
    {
        CField& out = *outputs[static_cast<std::size_t>(k)];
        // The range may reach past the outputs: a last bar of 279 with 270 slots stops at 269.
        const int end = std::min(range.last, out.count() - 1);
        for (int i = std::max(range.first, 0); i <= end; ++i)
        {
            const double v = InterpolateSortedValues(*curves[k], chart->timeScalePane->IndexToTime(i));
            out[i] = std::isfinite(v) ? v : DBL_MIN;
        }
    }
    return true;
}

// Gives the price of one unit without the multiplier, which is stored in the leg for
// GetSpreadValue to apply. A price basis is worked out from the quote, with the sign of the
// quantity choosing the side; a fixed price is returned as it stands.
double CProjectionBreakEven::GetLegValue(OptionSpread::Leg& leg) const
{
    CSnapshot* quote = m_lookup ? m_lookup(SpreadSignals::MakeSnapshotCriteria(leg)) : nullptr;
    if (quote == nullptr || quote->GetState() != 2)
        return std::nan("");
    if (quote->GetOwner() != nullptr)
        leg.multiplier = quote->GetOwner()->multiplier;
    if (const auto* basis = std::get_if<LegPriceBasis>(&leg.price))
    {
        leg.marketPrice = GetLegMarketPrice(*quote, *basis, leg.quantity > 0);
        return leg.marketPrice;
    }
    return std::get<double>(leg.price);
}

double CProjectionBreakEven::GetSpreadValue(std::vector<OptionSpread::Leg>& legs) const
{
    double sum = 0.0;
    // One leg without a price makes the whole sum NaN, so a partial total never passes for a
    // value. One long leg at 5 and one short at 2, both with multiplier 100, give 500 - 200 = 300.
    for (auto& leg : legs)
    {
        // This call must come before the sum, since it refreshes the multiplier used there.
        const double unit = GetLegValue(leg);
        if (!std::isfinite(unit))
            return std::nan("");
        sum += leg.quantity * unit * leg.multiplier;
    }
    return sum;
}

void CProjectionBreakEven::OnSpreadChanged(const OptionSpreadData& data, bool structureChanged)
{
    // Both this comparison and the finite test below need the old state, so they are taken before
    // it is overwritten. Unchanged legs still lead to a calculation when the reference value turns
    // from NaN to finite, as happens once the last missing quote has loaded.
    const bool same = data.active == spread.active && data.color == spread.color &&
                      LegsEqual(data.spread.legs, spread.spread.legs);
    spread = data;
    const bool wasFinite = std::isfinite(m_referenceValue);
    m_referenceValue = GetSpreadValue(spread.spread.legs);
    if (structureChanged || !same)
    {
        ReleaseTask();
        Calculate();
    }
    else if (std::isfinite(m_referenceValue) && !wasFinite)
        Calculate();
    if (chart != nullptr)
        chart->QueueSegmentRefresh(this);
}

void CProjectionBreakEven::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                const CTimeScalePane* timeAxis)
{
    if (!shown || outputs[0]->count() <= 0)
        return;
    DrawSeriesLineSmooth(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
    DrawSeriesLineSmooth(dc, plot, valueAxis, timeAxis, *outputs[1], pen);
}

void CProjectionBreakEven::GetValueRange(int firstBar, int lastBar)
{
    if (!shown)
    {
        rangeLow = rangeHigh = std::numeric_limits<double>::quiet_NaN();
    }
    // Collects finished roots ahead of the minimum and maximum, so that the range covers them.
    DrainResults(m_runner.Current());
    if (lastBar < 0 || firstBar > GetLastComputed() || !shown)
        return;
    double low = DBL_MAX, high = -DBL_MAX;
    for (const auto& out : outputs)
    {
        // The limits start inverted so that the first real value replaces both.
        double lo = DBL_MAX, hi = -DBL_MAX;
        SeriesMinMax(*out, firstBar, lastBar, lo, hi);
        low = std::min(low, lo);
        high = std::max(high, hi);
    }
    rangeLow = low;
    rangeHigh = high;
}

void CProjectionBreakEven::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set == nullptr || dataWindowFlag == 0 || chart->timeScalePane == nullptr || set->GetCount() == 0)
        return;
    // Bars before the last real one get no row, as the line belongs to the projection.
    const int lastReal = chart->timeScalePane->TimeToIndex(set->GetTime(set->GetCount() - 1));
    if (bar < lastReal || bar >= outputs[0]->count())
        return;
    rows.AddRow(outputs[0]->Name().c_str(), static_cast<int>(GetColor()), outputs[0]->value(bar),
                numberFormat);
}

void CProjectionBreakEven::Save(CFlexiStore& store) const
{
    // Load reads the pen, the scale and the line studies in this same order, so a change here
    // needs the same change there.
    store.BeginGroup();
    pen.Save(store);
    valueScale.Save(store);
    lineStudies.Save(store, false);
    store.EndGroup();
}

bool CProjectionBreakEven::Load(CFlexiStore& store)
{
    store.BeginGroup();
    pen.Load(store);
    valueScale.Load(store);
    // The result is kept until the group is closed, so the store's nesting is right for the caller
    // even after a failure.
    const bool ok = lineStudies.Load(store);
    store.EndGroup();
    return ok;
}
