/*
 * Computes a volatility trailing stop from the high, low and close of its source study and draws
 * it coloured by side. Calculate fills three outputs in one call: the line, its range measure and
 * a position of +1 or -1. SignalAt and SideColor turn that position into a pen index or a colour,
 * which the badge and data window use through SideColor. The direction and the two stops live in
 * members between passes, so a resumed pass depends on the one before it.
 */
#include "studies/trend/QSUTrend.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/DlgPropQSUTrend.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// --- CQSUTrendProperties -------------------------------------------------------------

void CQSUTrendProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagAtrPeriod, atrPeriod);
    store.WriteInt(kTagLookback, lookback);
    store.WriteDouble(kTagMultiplier, multiplier);
    store.WriteInt(kTagShowMarkers, showMarkers);
    store.WriteInt(kTagMarkerThickness, markerThickness);
}

void CQSUTrendProperties::SavePenList(CFlexiStore& store) const
{
    // Up before down, and LoadPenList must keep the same order or the two sides would swap pens.
    upPen.Save(store);
    downPen.Save(store);
}

void CQSUTrendProperties::LoadField(const FlexiRecord& record)
{
    // The multiplier is accepted as an integer or a double, so a stored integer 3 loads as 3.0. It
    // is handled before the integer-only test, which would otherwise turn away the double form.
    if (record.tag == kTagMultiplier &&
        (record.kind == CFlexiStore::kindDouble || record.kind == CFlexiStore::kindInt))
    {
        const double value =
            record.kind == CFlexiStore::kindInt ? static_cast<double>(record.GetInt()) : record.GetDouble();
        // A NaN would pass through std::clamp unchanged, because its comparisons are false, so
        // values that are not finite are dropped and the current multiplier stays. Negative
        // multipliers are accepted down to -1000.
        if (std::isfinite(value))
            multiplier = std::clamp(value, -kMaxMultiplier, kMaxMultiplier);
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagAtrPeriod:
        // A stored 0 becomes 1 and a stored 5000 becomes 1000, so the window is at least one bar
        // long.
        atrPeriod = std::clamp(value, kMinPeriod, kMaxPeriod);
        break;
    case kTagLookback:
        lookback = std::clamp(value, kMinPeriod, kMaxPeriod);
        break;
    case kTagShowMarkers:
        showMarkers = value;
        break;
    case kTagMarkerThickness:
        markerThickness = std::clamp(value, kMinThickness, kMaxThickness);
        break;
    default:
        break;
    }
}

void CQSUTrendProperties::LoadPenList(CFlexiStore& store)
{
    upPen.Load(store);
    downPen.Load(store);
}

void CQSUTrendProperties::SetDefaults()
{
    // These values repeat the member initialisers in the class; the constructor calls this method,
    // so the ones here take effect.
    atrPeriod = 66;
    lookback = 10;
    multiplier = 2.625;
    upPen = band_study::SolidPen(RGB(51, 204, 51));
    downPen = band_study::SolidPen(RGB(204, 51, 51));
    showMarkers = 1;
    markerThickness = 11;
}

// --- CQSUTrend -----------------------------------------------------------------------

CQSUTrend::CQSUTrend(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32855;
    numberFormat = 2;
    inheritsFormat = 0;
    // The order must match kLine, kAtr and kPos, by which the other methods index the outputs.
    AddField(outputs, "V Trend", FIELD_PRIMARY);
    AddField(outputs, "WVI", FIELD_NO_INPUT);
    AddField(outputs, "Pos", FIELD_NO_INPUT);
    // The record keeps no input reference: a restored study takes the close again.
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

// Gives null when there is no source or it has too few outputs, which Calculate takes as a reason
// to stop. Only the upper end is tested, so the index must not be negative.
const CField* CQSUTrend::SourceOutput(int index) const
{
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CQSUTrend::Calculate()
{
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    // Checked before BeginCalculate, so a source lacking either series ends the call before a pass
    // is begun.
    if (high == nullptr || low == nullptr)
        return;
    int from = 0;
    // The longer window sets the minimum: with the defaults of 66 and 10, 66 bars are needed.
    const COperator* close = BeginCalculate(std::max(atrPeriod, lookback), from);
    if (close == nullptr)
        return;
    // A full pass starts the trend afresh; a resumed one from the state before its first bar.
    if (from == 0)
        m_direction = 0;
    // The last three arguments are the state carried from pass to pass, which is why only a full
    // pass may reset the direction.
    CalcVolatilityStop(*high, *low, *close, *outputs[kAtr], *outputs[kPos], *outputs[kLine], from, atrPeriod,
                       lookback, multiplier, m_direction, m_downStop, m_upStop);
    EndCalculate(close->count());
}

int CQSUTrend::SignalAt(int bar) const
{
    // The exact comparison relies on the position being stored as a whole +1 or -1; every other
    // value selects the up pen.
    return outputs[kPos]->value(bar) == 1.0 ? kDownSignal : kUpSignal;
}

COLORREF CQSUTrend::SideColor(int bar) const
{
    // Tests for -1 where SignalAt tests for +1, so a bar without a position takes the down colour
    // here but the up index there.
    return static_cast<COLORREF>(outputs[kPos]->value(bar) == -1.0 ? upPen.color : downPen.color);
}

void CQSUTrend::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                               const CTimeScalePane* timeAxis)
{
    const CField& line = *outputs[kLine];
    if (!showMarkers || !IsComputed() || line.count() <= 0)
        return;
    // The colours are ordered by signal index, down at 0 and up at 1, to agree with SignalAt.
    const std::vector<COLORREF> colors = {static_cast<COLORREF>(downPen.color),
                                          static_cast<COLORREF>(upPen.color)};
    DrawSignalChangeMarkers(dc, plot, valueAxis, timeAxis, line, colors, markerThickness);
}

void CQSUTrend::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                     const CTimeScalePane* timeAxis)
{
    const CField& line = *outputs[kLine];
    if (dc == nullptr || !IsComputed() || line.count() <= 0)
        return;
    CPen down(downPen.penStyle, downPen.width, static_cast<COLORREF>(downPen.color));
    CPen up(upPen.penStyle, upPen.width, static_cast<COLORREF>(upPen.color));
    // Same index order as the markers. The table holds pointers to the two local pens, so they
    // must outlive the drawing call.
    const SignalPenTable pens = {{true, &down, static_cast<COLORREF>(downPen.color)},
                                 {true, &up, static_cast<COLORREF>(upPen.color)}};
    DrawSignalColoredLine(dc, plot, valueAxis, timeAxis, line, pens, false);
}

void CQSUTrend::GetValueRange(int firstBar, int lastBar)
{
    const CField& line = *outputs[kLine];
    if (lastBar < 0 || firstBar >= line.count())
        return;
    // Starting from reversed extremes makes low greater than high until a value is found, which is
    // what the test after the scan relies on.
    double low = DBL_MAX;
    double high = -DBL_MAX;
    SeriesExtendMinMax(line, std::max(firstBar, 0), lastBar, low, high);
    // Nothing visible keeps the scale as it was rather than an empty range.
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (!badgeFlag || !IsComputed())
        return;
    valueScale.KeepFirstBadge();
    // The view may extend past the computed bars, so the badge falls back to the last computed
    // one.
    const int bar = std::min(lastBar, GetLastComputed());
    band_study::AddBadge(valueScale, line.value(bar), numberFormat,
                         static_cast<std::int32_t>(SideColor(bar)));
}

void CQSUTrend::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& line = *outputs[kLine];
    if (!dataWindowFlag || bar < 0 || bar >= line.count())
        return;
    rows.AddRow("V Trend", static_cast<int>(SideColor(bar)), line.value(bar), numberFormat);
}

void CQSUTrend::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type gives null and changes nothing; otherwise only the settings part of
    // the study is overwritten.
    if (const auto* edited = dynamic_cast<const CQSUTrendProperties*>(&block))
        static_cast<CQSUTrendProperties&>(*this) = *edited;
}

int CQSUTrend::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropQSUTrend, CQSUTrendProperties>(*this, *this, parent, choices, isNew,
                                                                      ChartBackground());
}

void CQSUTrend::GetTitle(std::string& title) const
{
    title = "V Trend";
}

bool CQSUTrend::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CQSUTrend::Save(CFlexiStore& store) const
{
    // The constructor's fixed input index goes with this record, which holds no input reference.
    SaveStudyRecord(store, this, false);
}
