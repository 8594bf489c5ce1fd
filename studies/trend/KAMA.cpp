/*
 * Computes an adaptive moving average of a source series and shows it as one line over the price
 * bars. CKAMA inherits its settings, so the calculation, title, dialog and stored record all work
 * on the same three periods and pen. Calculate fills the single output, and Draw and GetValueRange
 * do nothing until that has succeeded. The output's name is built from the periods and labels the
 * data window row.
 */
#include "studies/trend/KAMA.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/DlgPropKAMA.h"

#include <algorithm>
#include <cfloat>

// --- CKAMAProperties --------------------------------------------------------------------

void CKAMAProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagEfficiency, efficiency);
    store.WriteInt(kTagFast, fast);
    store.WriteInt(kTagSlow, slow);
}

void CKAMAProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CKAMAProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    // Outside bytes must not ask for windows longer than any chart.
    const std::int32_t value = std::clamp(record.GetInt(), kMinPeriod, kMaxPeriod);
    // By now the value is in range: a stored 0 has become 1 and 5000 has become 1000. Tags not
    // listed here are ignored.
    switch (record.tag)
    {
    case kTagEfficiency:
        efficiency = value;
        break;
    case kTagFast:
        fast = value;
        break;
    case kTagSlow:
        slow = value;
        break;
    default:
        break;
    }
}

void CKAMAProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CKAMAProperties::SetDefaults()
{
    efficiency = 13;
    fast = 2;
    slow = 30;
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(127, 51, 204));
}

// --- CKAMA ------------------------------------------------------------------------------

CKAMA::CKAMA(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    AddField(outputs, "AMA", FIELD_PRIMARY);
    // Set before SetSource, so a study built without a source still has an input index.
    input.outputIndex = 3;
    // The number format stays 4 until the chart's reset derives it from the source.
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
}

void CKAMA::Calculate()
{
    int from = 0;
    // The efficiency window must fit inside the bars with one to spare.
    const COperator* series = BeginCalculate(efficiency + 1, from);
    // With the default efficiency of 13, 14 bars are asked for above. Null means there is nothing
    // to calculate, and the output is left as it was.
    if (series == nullptr)
        return;
    CalcAdaptiveMA(*series, *outputs[0], from, efficiency, fast, slow);
    EndCalculate(series->count());
}

void CKAMA::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                 const CTimeScalePane* timeAxis)
{
    if (IsComputed())
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
}

void CKAMA::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& line = *outputs[0];
    // The limits start reversed, so the first real value replaces both of them.
    double low = DBL_MAX;
    double high = -DBL_MAX;
    SeriesMinMax(line, std::max(firstBar, 0), std::min(lastBar, line.count() - 1), low, high);
    rangeLow = low;
    rangeHigh = high;
    // The range is already stored at this point, so switching the badge off doesn't affect
    // scaling.
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, line, lastBar, numberFormat, static_cast<COLORREF>(pen.color));
}

void CKAMA::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& line = *outputs[0];
    if (!dataWindowFlag || bar < 0 || bar >= line.count())
        return;
    rows.AddRow(line.Name().c_str(), pen.color, line.value(bar), numberFormat);
}

void CKAMA::ApplyProperties(const CStudyProperties& block)
{
    // The block arrives as the base type. One that belongs to another study fails the cast and
    // leaves the settings untouched.
    const auto* edited = dynamic_cast<const CKAMAProperties*>(&block);
    if (edited == nullptr)
        return;
    efficiency = edited->efficiency;
    fast = edited->fast;
    slow = edited->slow;
    pen = edited->pen;
}

int CKAMA::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    // The study is passed twice because it plays two parts: the study being edited and its own
    // property block.
    return EditStudyProperties<CDlgPropKAMA, CKAMAProperties>(*this, *this, parent, choices, isNew,
                                                              ChartBackground());
}

void CKAMA::GetTitle(std::string& title) const
{
    title =
        "AMA(" + std::to_string(efficiency) + "," + std::to_string(fast) + "," + std::to_string(slow) + ")";
}

COLORREF CKAMA::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CKAMA::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CKAMA::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CKAMA::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    outputs[0]->SetName(title);
}
