/*
 * Prices a spread on each bar of the projection range and draws the result as a line. Calculate
 * turns the bars into segments and hands them to the runner, whose compute step pushes priced
 * points into the results. DrainResults interpolates those points into the six outputs, once right
 * after the start and again whenever GetValueRange runs. The mode picks the output shown, and the
 * reference value, taken at each spread change, is the level that divides profit from loss.
 */
#include "views/projection/ProjectedSpreadValue.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/data/DataSet.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "core/util/InterestRate.h"
#include "platform/paint/GdiObjects.h"
#include "ui/theme/DrawUtils.h"
#include "views/projection/DlgPropProjectedSpreadValue.h"
#include "views/projection/ProjectionCurve.h"
#include "views/projection/ProjectionLineStudy.h"
#include "views/projection/ProjectionPricing.h"
#include "views/projection/ProjectionStudyInputs.h"
#include "views/projection/VolatilityProjection.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace projected_value
{
constexpr const char* kLegendPrefix = "Projected Values: ";
constexpr std::array<const char*, 7> kModeNames = {"Profit/Loss", "Delta", "Gamma",       "Theta",
                                                   "Vega",        "Rho",   "Spread Value"};
constexpr std::array<const char*, 6> kOutputNames = {"Projected Spread Value", "Projected Delta",
                                                     "Projected Gamma",        "Projected Theta",
                                                     "Projected Vega",         "Projected Rho"};
constexpr COLORREF kProfit = RGB(51, 204, 51);
constexpr COLORREF kLoss = RGB(204, 51, 51);
// A refresh after every 21 background segments.
constexpr int kRefreshThreshold = 20;

double Select(const ProjectionCommon::DataPoint& p, int output)
{
    // The order must match kOutputNames, since output k is filled from field k.
    const std::array<double, 6> fields = {p.value, p.delta, p.gamma, p.theta, p.vega, p.rho};
    return fields[static_cast<std::size_t>(output)];
}
} // namespace projected_value

void CProjectedSpreadValueProperties::SetDefaults()
{
    // Init comes first, so that the width and colour set below are not overwritten by it.
    pen.Init();
    pen.width = 2;
    pen.color = RGB(51, 102, 204);
}

CProjectedSpreadValue::CProjectedSpreadValue(CProjectionLineStudy* underlying,
                                             CVolatilityProjectionLineStudy* volatility,
                                             ProjectionSpreadSignal* spreadSignal, LegQuoteLookup lookup,
                                             CChartInfo* chartIn, int instanceIdIn)
    : CStudy(chartIn, instanceIdIn), m_underlying(underlying), m_volatility(volatility),
      m_lookup(std::move(lookup))
{
    commandId = kProjectedSpreadValueCommand;
    numberFormat = 2;
    inheritsFormat = 0;
    pen.width = 3;
    if (underlying != nullptr)
        pen.color = static_cast<std::int32_t>(underlying->CurrentLine().colour);
    spread.spread.strategyType = static_cast<StrategyType>(1);
    AddField(outputs, projected_value::kOutputNames[0], 2);
    for (std::size_t i = 1; i < projected_value::kOutputNames.size(); ++i)
        AddField(outputs, projected_value::kOutputNames[i], 0);
    // The destructor undoes both registrations, unless OnSourceRemoved has already cleared the
    // pointer.
    if (underlying != nullptr)
        underlying->AddDependent(this);
    if (volatility != nullptr)
        volatility->AddDependent(this);
    if (spreadSignal != nullptr)
        m_spreadConnection = spreadSignal->connect([this](const OptionSpreadData& data, bool structureChanged)
                                                   { OnSpreadChanged(data, structureChanged); });
}

CProjectedSpreadValue::~CProjectedSpreadValue()
{
    // Cut first, so that no spread change can start new work while the study is being taken down.
    m_spreadConnection.disconnect();
    // The runner cancels its chore and waits for it before the lines go.
    m_runner.Release();
    if (m_underlying != nullptr)
        m_underlying->RemoveDependent(this);
    if (m_volatility != nullptr)
        m_volatility->RemoveDependent(this);
}

void CProjectedSpreadValue::OnSourceRemoved(CStudy* removed)
{
    // A line study removed first must not be read, nor told of our end.
    if (removed == m_underlying)
        m_underlying = nullptr;
    if (removed == m_volatility)
        m_volatility = nullptr;
    CStudy::OnSourceRemoved(removed);
}

int CProjectedSpreadValue::ShownOutput() const
{
    // Modes 0 and 6 both show output 0, the spread value; modes 1 to 5 equal their output's index.
    // Other values also fall back to 0, so the result is a valid index into the six outputs.
    return mode >= 1 && mode <= 5 ? mode : 0;
}

void CProjectedSpreadValue::Calculate()
{
    const auto& legs = spread.spread.legs;
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    // A lone stock leg needs no volatility data: the volatility output may then be empty and
    // sources stays empty, though the volatility study itself must still exist.
    const bool stockOnly = legs.size() == 1 && legs.front().isStock;
    if (chart == nullptr || chart->symbol.empty() || chart->interval != 0 || set == nullptr ||
        LockedBarCount(set) == 0 || legs.empty() || m_underlying == nullptr ||
        m_underlying->GetPrimaryOutput() == nullptr || m_underlying->GetPrimaryOutput()->count() <= 0 ||
        m_volatility == nullptr ||
        (!stockOnly &&
         (m_volatility->GetPrimaryOutput() == nullptr || m_volatility->GetPrimaryOutput()->count() <= 0)))
    {
        // The running task was started from inputs that no longer hold, so it is stopped rather
        // than left to deliver.
        ReleaseTask();
        return;
    }
    const COperator& path = *m_underlying->GetPrimaryOutput();
    // The path's last index is passed in because the underlying has no projected price beyond it.
    const ProjectionRange range = ComputeProjectionRange(*chart, legs, path.count() - 1);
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
    for (int i = range.first; i <= range.last; ++i)
    {
        Runner::Segment s;
        s.time = chart->timeScalePane->IndexToTime(i);
        // Days run to the earliest expiration among the legs, and part days are dropped: 200000
        // seconds left give 2 days. Without an expiration the count is 0.
        s.days = expiry > 0 ? (expiry - s.time) / 86400 : 0;
        // The sources are walked in the same order for each bar, so a given position in
        // legVolatilities belongs to the same series throughout.
        for (const COperator* source : sources)
            s.legVolatilities.push_back(SeriesLastValid(*source, i));
        s.payload = SeriesLastValid(path, i);
        s.rate = rate;
        segments.push_back(std::move(s));
    }
    // For unchanged segments the outputs are not laid out again and no task is started, so
    // repeated calculations keep the results already gained.
    if (m_runner.IsUnchanged(segments))
        return;

    // Must precede DrainResults, which writes only into cells that exist.
    LayOutProjectionOutputs(outputs, LockedBarCount(set) + set->DefaultBarCount(), range.last);

    Runner::Plan plan;
    plan.reusePrevious = true;
    plan.priority = true;
    plan.refreshThreshold = projected_value::kRefreshThreshold;
    // The points of both lines supply the anchor times. The casts give the two pointers one common
    // type, which the initializer list needs.
    for (const CProjectionLineStudy* line : {static_cast<const CProjectionLineStudy*>(m_underlying),
                                             static_cast<const CProjectionLineStudy*>(m_volatility)})
        for (const auto& point : line->CurrentLine().points)
            plan.anchorTimes.insert(chart->timeScalePane->IndexToTime(point.bar));

    // The legs are captured by copy, so background pricing is not disturbed when the UI thread
    // replaces the spread.
    const auto compute = [legs](const Runner::Segment& s, Runner::Worker& worker)
    {
        const auto p = PriceProjectedSpread(legs, s.payload, s.legVolatilities, s.rate, s.days);
        // A point without a finite value is left out whole, so it does not enter the interpolation
        // between its neighbours.
        if (std::isfinite(p.value))
            worker.results.Push({s.time, p});
    };
    CChartInfo* owner = chart;
    // The callback holds a bare this. That works because the destructor releases the runner, which
    // waits for its chore, before the study goes.
    const auto state = m_runner.Start(std::move(segments), plan, compute,
                                      [owner, this] { owner->QueueSegmentRefresh(this); });
    // Takes the points that were finished by the time Start returned, without waiting for the
    // background work.
    DrainResults(state);
    chart->QueueSegmentRefresh(this);
    // This is an index, not a count: 250 bars and 60 default bars give 309.
    SetLastComputed(LockedBarCount(set) + set->DefaultBarCount() - 1);
    RecalcDependents();
}

bool CProjectedSpreadValue::DrainResults(const std::shared_ptr<Runner::TaskInfo>& state)
{
    CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (!state || chart == nullptr || chart->timeScalePane == nullptr || set == nullptr ||
        LockedBarCount(set) == 0)
        return false;
    // With nothing new to take, the outputs keep their present values.
    if (!Runner::PopResults(state))
        return false;
    const auto& legs = spread.spread.legs;
    const COperator* path = m_underlying ? m_underlying->GetPrimaryOutput() : nullptr;
    // The range is worked out afresh, as the chart may have changed since the task began. Without
    // a path the last index passed is -1.
    const ProjectionRange range = ComputeProjectionRange(*chart, legs, path ? path->count() - 1 : -1);
    for (int k = 0; k < static_cast<int>(outputs.size()); ++k)
    {
        // Each output reads the same result points through its own selector, so one pricing run
        // serves all six.
        const ProjectionCurve<ProjectionCommon::DataPoint> curve([k](const ProjectionCommon::DataPoint& p)
                                                                 { return projected_value::Select(p, k); },
                                                                 &state->results, state, 0.1);
        CField& out = *outputs[static_cast<std::size_t>(k)];
        // Never past the cells the calculation laid out.
        const int end = std::min(range.last, out.count() - 1);
        // A range without bars can start below zero, hence the lower clamp.
        for (int i = std::max(range.first, 0); i <= end; ++i)
            out[i] = InterpolateSortedValues(curve, chart->timeScalePane->IndexToTime(i));
    }
    return true;
}

double CProjectedSpreadValue::GetLegValue(OptionSpread::Leg& leg) const
{
    // A leg without a quote has no value, even if its price is a fixed number; the NaN tells
    // GetSpreadValue so.
    CSnapshot* quote = m_lookup ? m_lookup(SpreadSignals::MakeSnapshotCriteria(leg)) : nullptr;
    if (quote == nullptr)
        return std::nan("");
    // Zero means the multiplier is not yet known. It is written into the caller's leg, which is
    // why the leg is not const.
    if (leg.multiplier == 0.0 && quote->GetOwner() != nullptr)
        leg.multiplier = quote->GetOwner()->multiplier;
    // A price basis is resolved against the quote, with the sign of the quantity telling long from
    // short; a plain number is used as it stands. A price of 2.5 with multiplier 100 gives 250.
    if (const auto* basis = std::get_if<LegPriceBasis>(&leg.price))
        return GetLegMarketPrice(*quote, *basis, leg.quantity > 0) * leg.multiplier;
    return leg.multiplier * std::get<double>(leg.price);
}

double CProjectedSpreadValue::GetSpreadValue(std::vector<OptionSpread::Leg>& legs) const
{
    double sum = 0.0;
    for (auto& leg : legs)
    {
        const double value = GetLegValue(leg);
        // One leg without a value voids the whole sum, since a partial sum would pass for a real
        // spread value.
        if (!std::isfinite(value))
            return std::nan("");
        // The quantity carries its sign: one long leg worth 250 and one short leg worth 100 make
        // 150.
        sum += leg.quantity * value;
    }
    return sum;
}

void CProjectedSpreadValue::OnSpreadChanged(const OptionSpreadData& data, bool structureChanged)
{
    // Compared before the assignment below, which overwrites the old spread.
    const bool same = data.active == spread.active && data.color == spread.color &&
                      LegsEqual(data.spread.legs, spread.spread.legs);
    spread = data;
    pen.color = static_cast<std::int32_t>(data.color);
    // Taken on each notification, even for an identical spread. It also fills in missing
    // multipliers, so it has to run before Calculate copies the legs.
    m_referenceValue = GetSpreadValue(spread.spread.legs);
    if (structureChanged || !same)
    {
        // The segments do not contain the legs, so a new spread could yield equal segments.
        // Releasing first ends the task that prices the old legs.
        ReleaseTask();
        Calculate();
    }
    if (chart != nullptr)
        chart->QueueSegmentRefresh(this);
}

void CProjectedSpreadValue::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                           const CTimeScalePane* timeAxis)
{
    // Only the profit/loss mode has a level to shade against; the other modes show a bare line.
    if (mode != 0 || outputs[0]->count() <= 0 || chart == nullptr)
        return;
    const COLORREF bg = chart->GetColors().chartBackground;
    FillAboveLevel(dc, plot, valueAxis, timeAxis, *outputs[0], projected_value::kProfit,
                   BlendColor(bg, projected_value::kProfit, 51), m_referenceValue);
    FillBelowLevel(dc, plot, valueAxis, timeAxis, *outputs[0], BlendColor(bg, projected_value::kLoss, 51),
                   projected_value::kLoss, m_referenceValue);
}

void CProjectedSpreadValue::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                 const CTimeScalePane* timeAxis)
{
    const CField& shown = *outputs[static_cast<std::size_t>(ShownOutput())];
    if (shown.count() <= 0)
        return;
    // Works on a copy, because GetSpreadValue may write multipliers and painting should leave the
    // spread as it is.
    auto legs = spread.spread.legs;
    const double now = GetSpreadValue(legs);
    // The dashed line marks the spread's value from the quotes at paint time, unlike the reference
    // value, which stays fixed until the next spread change. It is left out while a leg has no
    // value.
    if (std::isfinite(now))
    {
        CPen dash;
        dash.CreatePen(PS_DASH, 2, RGB(127, 51, 204));
        CPen* old = dc->SelectObject(&dash);
        const int y = valueAxis.ValueToY(valueScale, now);
        dc->MoveTo(plot.left, y);
        dc->LineTo(plot.right, y);
        // The former pen must go back before dash is destroyed, as GDI does not delete a pen that
        // is still selected.
        dc->SelectObject(old);
    }
    DrawSeriesLineSmooth(dc, plot, valueAxis, timeAxis, shown, pen);
}

void CProjectedSpreadValue::GetValueRange(int firstBar, int lastBar)
{
    // Background results reach the outputs here, ahead of the minimum and maximum, so the scale
    // takes in newly finished bars.
    DrainResults(m_runner.Current());
    if (lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& shown = *outputs[static_cast<std::size_t>(ShownOutput())];
    double low = DBL_MAX, high = -DBL_MAX;
    SeriesMinMax(shown, firstBar, lastBar, low, high);
    rangeLow = low;
    rangeHigh = high;
    if (badgeFlag == 0)
        return;
    valueScale.KeepFirstBadge();
    const double last = SeriesLastValid(shown, lastBar);
    valueScale.AddBadge(last, numberFormat, ContrastTextColor(GetColor(), RGB(255, 255, 255), RGB(0, 0, 0)),
                        GetColor());
}

void CProjectedSpreadValue::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
    if (set == nullptr || dataWindowFlag == 0 || chart->timeScalePane == nullptr)
        return;
    const CField& shown = *outputs[static_cast<std::size_t>(ShownOutput())];
    const int lastReal =
        set->GetCount() > 0 ? chart->timeScalePane->TimeToIndex(set->GetTime(set->GetCount() - 1)) : 0;
    // Rows appear from the last real bar onwards; earlier bars have no projection to show.
    if (bar < lastReal || bar >= shown.count())
        return;
    // In profit/loss mode the row shows the difference from the reference: a projected value of
    // 320 against 250 reads 70. Other modes show the output itself.
    const double value = shown.value(bar) - (mode == 0 ? m_referenceValue : 0.0);
    rows.AddRow(shown.Name().c_str(), static_cast<int>(GetColor()), value, numberFormat);
}

void CProjectedSpreadValue::ApplyProperties(const CStudyProperties& block)
{
    // A block of another study type is ignored, and the pen is the only setting taken over.
    if (const auto* properties = dynamic_cast<const CProjectedSpreadValueProperties*>(&block))
        pen = properties->pen;
}

int CProjectedSpreadValue::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    // The study is passed twice, once as the study and once as its own property block.
    return EditStudyProperties<CDlgPropProjectedSpreadValue, CProjectedSpreadValueProperties>(
        *this, *this, parent, choices, isNew, ChartBackground());
}

void CProjectedSpreadValue::GetTitle(std::string& title) const
{
    title = projected_value::kLegendPrefix;
    // A mode outside the table leaves the prefix alone as the title.
    if (mode >= 0 && mode < static_cast<int>(projected_value::kModeNames.size()))
        title += projected_value::kModeNames[static_cast<std::size_t>(mode)];
}

void CProjectedSpreadValue::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    // Load reads in this same order, so the two must be changed together.
    pen.Save(store);
    valueScale.Save(store);
    lineStudies.Save(store, false);
    store.EndGroup();
}

bool CProjectedSpreadValue::Load(CFlexiStore& store)
{
    store.BeginGroup();
    pen.Load(store);
    valueScale.Load(store);
    const bool ok = lineStudies.Load(store);
    // The group is closed even if the line studies failed to load, so the store's nesting stays
    // balanced for whatever is read next.
    store.EndGroup();
    return ok;
}
