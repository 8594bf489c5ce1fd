/*
 * Divides a price oscillator by the rolling standard deviation of its size, runs that ratio
 * through an entry and exit rule giving +1, -1 or nothing, and does so for two pairs of periods.
 * Calculate takes both sets through this chain from the first bar that needs work, and Draw paints
 * the two zone outputs as a strip of four rows. Each set remembers the rule's state from before
 * the last bar, so a changed last bar is recomputed without replaying the history. Reset clears
 * those states together with the base study's.
 */
#include "studies/trend/CRZ.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "chart/VerticalPriceScale.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/VolatilityKernels.h"
#include "studies/trend/DlgPropCRZ.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cmath>

// --- CCRZProperties ---------------------------------------------------------------------

void CCRZProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLongColor, static_cast<std::int32_t>(longColor));
    store.WriteInt(kTagShortColor, static_cast<std::int32_t>(shortColor));
    store.WriteDouble(kTagThreshold, threshold);
    store.WriteDouble(kTagStop, stop);
}

void CCRZProperties::LoadField(const FlexiRecord& record)
{
    // A record must match in both kind and tag; others are ignored. A number that is not finite is
    // dropped too, so the field keeps the value it had.
    if (record.kind == CFlexiStore::kindInt && record.tag == kTagLongColor)
        longColor = static_cast<COLORREF>(record.GetInt());
    else if (record.kind == CFlexiStore::kindInt && record.tag == kTagShortColor)
        shortColor = static_cast<COLORREF>(record.GetInt());
    else if (record.kind == CFlexiStore::kindDouble && std::isfinite(record.GetDouble()))
    {
        if (record.tag == kTagThreshold)
            threshold = record.GetDouble();
        else if (record.tag == kTagStop)
            stop = record.GetDouble();
    }
}

void CCRZProperties::SetDefaults()
{
    longColor = RGB(51, 204, 51);
    shortColor = RGB(204, 51, 51);
    threshold = 2.0;
    stop = 2.0;
}

// --- The zone rule ----------------------------------------------------------------------

void CalcZoneState(const COperator& ratio, CField& zone, int start, double threshold, double stop, int& state,
                   int& stateBeforeLast)
{
    // Entry and exit use separate levels, so a zone can outlast the strength that opened it. With
    // threshold 2 and stop 1, the ratios 1.5, 2.3, 1.4, 0.8 give missing, 1, 1, missing: 2.3 opens
    // the zone, 1.4 is still at or above the stop, and 0.8 closes it.
    const int count = std::max(ratio.count(), 0);
    start = std::clamp(start, 0, count);
    zone.Reserve(count, CStudy::kSpareCells, NO_VALUE);
    // No bar precedes the first one, so a state passed in from an earlier run is dropped.
    if (start == 0)
        state = 0;
    for (int i = start; i < count; ++i)
    {
        // Taken before the last bar is applied, so a rerun of that bar starts from the same state
        // as this run did.
        if (i == count - 1)
            stateBeforeLast = state;
        // A cell a previous run wrote for this bar must not outlive a changed value.
        zone[i] = NO_VALUE;
        const double r = ratio.value(i);
        // A missing ratio leaves its own cell missing but keeps the state, so an open zone
        // continues after the gap.
        if (r == NO_VALUE)
            continue;
        // One transition per bar: a long zone that meets a ratio of -3 first goes to 0, and the
        // next bar is the earliest that can open a short zone.
        if (state == 0)
            state = r >= threshold ? 1 : (r <= -threshold ? -1 : 0);
        else if (state == 1 && r < stop)
            state = 0;
        else if (state == -1 && r > -stop)
            state = 0;
        if (state != 0)
            zone[i] = state;
    }
    zone.SetCount(count);
}

// --- CCRZ -------------------------------------------------------------------------------

CCRZ::CCRZ(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    // The order of these calls fixes the output indices and must match the Output enum and the
    // offsets after it: zones at 0 and 1, the first set at 2 to 6, the second at 7 to 11.
    AddField(outputs, "Zone1", FIELD_PRIMARY);
    AddField(outputs, "Zone2", 0);
    for (int set = 0; set < 2; ++set)
        for (const char* name : {"OSC", "MA1", "MA2", "StdDev", "StdDevs"})
            AddField(outputs, name, FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
}

void CCRZ::CalculateSet(const COperator& series, ZoneSet& set, int from)
{
    CField& osc = *outputs[static_cast<size_t>(set.firstOutput)];
    CField& deviation = *outputs[static_cast<size_t>(set.firstOutput + kStdDev)];
    CField& ratio = *outputs[static_cast<size_t>(set.firstOutput + kRatio)];
    CalcPriceOscillator(series, osc, *outputs[static_cast<size_t>(set.firstOutput + kMA1)],
                        *outputs[static_cast<size_t>(set.firstOutput + kMA2)], from, set.fastPeriod, 0,
                        set.slowPeriod, 0, MA_SIMPLE);
    // The deviation is taken from the oscillator's absolute value, while the ratio divides the
    // signed oscillator, so direction survives. An oscillator of -3 over a deviation of 1.5 gives
    // -2, which opens a short zone at the default threshold.
    const CAbsValueOperator magnitude(osc);
    CalcRollingStdDev(magnitude, deviation, from, kMinBars, DIVISOR_SAMPLE);
    CalcSeriesRatio(osc, deviation, ratio, from);
    // The forming bar restarts from the state before it.
    int state = set.stateBeforeLast;
    // The rule advances a local copy of the state bar by bar, while the set's member receives only
    // the value from before the last bar.
    CalcZoneState(ratio, *outputs[static_cast<size_t>(set.zoneOutput)], from, threshold, stop, state,
                  set.stateBeforeLast);
}

void CCRZ::Calculate()
{
    int from = 0;
    // Supplies the input and sets the bar to start from; a null result ends the run with both
    // sets' states untouched.
    const COperator* series = BeginCalculate(kMinBars, from);
    if (series == nullptr)
        return;
    for (ZoneSet& set : m_sets)
        CalculateSet(*series, set, from);
    EndCalculate(series->count());
}

void CCRZ::Draw(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis)
{
    if (dc == nullptr || timeAxis == nullptr || !IsComputed() || GetLastComputed() == 0)
        return;
    const CField& zone1 = *outputs[kZone1];
    const CField& zone2 = *outputs[kZone2];
    const int count = std::min(zone1.count(), zone2.count());
    // One bar more than the visible range on either side, limited to existing data, so cells cut
    // by the plot's edge are painted too. Empty outputs make high -1 and end the drawing below.
    const int high = std::min(timeAxis->GetLastVisibleIndex() + 1, count - 1);
    const int low = std::max(timeAxis->GetFirstVisibleIndex() - 1, 0);
    if (high < low)
        return;
    const int y0 = valueAxis.ValueToY(valueScale, 0.0);
    // Pixel height of one value unit, used as the row height. With zero at y 200 and one at y 180,
    // u is 20 and the rows start at 160, 180, 200 and 220.
    const int u = y0 - valueAxis.ValueToY(valueScale, 1.0);
    const int w = timeAxis->GetBarSpacing();
    const COLORREF background = ChartBackground();
    const COLORREF paleLong = BlendColor(background, longColor, 127);
    const COLORREF paleShort = BlendColor(background, shortColor, 127);
    // The missing marker is an ordinary number in comparisons, so it is ruled out before the sign
    // is tested.
    const auto positive = [](double z) { return z != NO_VALUE && z > 0; };
    const auto negative = [](double z) { return z != NO_VALUE && z <= 0; };
    // The cell is centred on its bar. Later cells step left by exactly one bar width, so
    // neighbours meet without gaps.
    int x = timeAxis->IndexToX(high) - w / 2;
    for (int i = high; i >= low; --i, x -= w)
    {
        const double a = zone1.value(i);
        const double b = zone2.value(i);
        // Rows from the top: Zone1 long, Zone2 long, Zone2 short, Zone1 short.
        if (positive(a))
            dc->FillSolidRect(x, y0 - 2 * u, w, u, positive(b) ? longColor : paleLong);
        else if (negative(a))
            dc->FillSolidRect(x, y0 + u, w, u, negative(b) ? shortColor : paleShort);
        if (positive(b))
            dc->FillSolidRect(x, y0 - u, w, u, positive(a) ? longColor : paleLong);
        else if (negative(b))
            dc->FillSolidRect(x, y0, w, u, negative(a) ? shortColor : paleShort);
    }
}

void CCRZ::GetValueRange(int firstBar, int lastBar)
{
    // Fixed, because Draw fills exactly two units above and two below zero whatever the ratios
    // are.
    rangeLow = -2.0;
    rangeHigh = 2.0;
    if (lastBar >= 0 && IsComputed() && GetLastComputed() >= firstBar && badgeFlag)
        valueScale.KeepFirstBadge();
}

void CCRZ::FillDataWindow(int, DataWindowRows&) {}

void CCRZ::ApplyProperties(const CStudyProperties& block)
{
    // A block of another study's type is ignored. The cast limits the assignment to the settings
    // part, leaving outputs and zone states alone.
    if (const auto* edited = dynamic_cast<const CCRZProperties*>(&block))
        static_cast<CCRZProperties&>(*this) = *edited;
}

int CCRZ::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    // The object is passed twice, once as the study and once as the settings block it inherits.
    return EditStudyProperties<CDlgPropCRZ, CCRZProperties>(*this, *this, parent, choices, isNew,
                                                            ChartBackground());
}

void CCRZ::GetTitle(std::string& title) const
{
    title = "Cross Reference Zone";
}

bool CCRZ::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CCRZ::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CCRZ::Reset()
{
    CStudy::Reset();
    for (ZoneSet& set : m_sets)
        set.stateBeforeLast = 0;
}
