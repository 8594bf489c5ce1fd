/*
 * Computes an oscillator between -100 and 0 from three columns of the source study and paints it
 * as a line with an upper and a lower band level. Calculate needs the source's second and third
 * outputs beside the chosen input, and fills a single output. That output feeds the drawing, the
 * badge and the data window. The settings, their storage and the band description sit in the
 * properties base.
 */
#include "studies/classic/WilliamsPercentR.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropWilliamsPercentR.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/StudyDialog.h"

#include <algorithm>

// --- CWilliamsPercentRProperties ---------------------------------------------------------

void CWilliamsPercentRProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagDisplayType, displayType);
    // Writes the levels and colours that LoadField hands to LoadBandField, so the two calls must
    // cover the same values.
    SaveBandLevels(store, upperLevel, lowerLevel, upperColor, lowerColor);
}

void CWilliamsPercentRProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CWilliamsPercentRProperties::LoadField(const FlexiRecord& record)
{
    // The shared helper gets the record first and reports whether it was one of the band fields;
    // what remains is the length.
    if (LoadBandField(record, displayType, upperLevel, lowerLevel, upperColor, lowerColor))
        return;
    // Outside bytes must not ask for a window longer than any chart.
    if (record.tag == kTagLength && record.kind == CFlexiStore::kindInt)
        length = std::clamp(record.GetInt(), 1, kMaxLength);
}

void CWilliamsPercentRProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CWilliamsPercentRProperties::SetDefaults()
{
    length = 14;
    // The levels are negative because the scale runs from -100 at the bottom to 0 at the top, so
    // the upper level is the one closer to 0.
    upperLevel = -20;
    lowerLevel = -80;
    displayType = oscillator_display::kLineWithBands;
    upperColor = RGB(51, 204, 51);
    lowerColor = RGB(204, 51, 51);
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
}

OscillatorBands CWilliamsPercentRProperties::Bands() const
{
    // The values are matched by position, so their order must follow the members of
    // OscillatorBands.
    return {displayType,
            static_cast<double>(upperLevel),
            static_cast<double>(lowerLevel),
            upperColor,
            lowerColor,
            2};
}

// --- CWilliamsPercentR -------------------------------------------------------------------

CWilliamsPercentR::CWilliamsPercentR(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id)
{
    AddField(outputs, "WmsPctR", FIELD_PRIMARY);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

void CWilliamsPercentR::Calculate()
{
    // Outputs 1 and 2 are read below, so the source needs at least three. A source with a single
    // line leaves this study uncomputed.
    if (input.source == nullptr || input.source->outputs.size() < 3)
        return;
    int from = 0;
    // Sets from to the first bar to calculate; a null result means there is nothing to do, and
    // EndCalculate must not run.
    const COperator* series = BeginCalculate(length, from);
    if (series == nullptr)
        return;
    CalcWilliamsPercentR(*input.source->outputs[1], *input.source->outputs[2], *series, *outputs[0], from,
                         length);
    EndCalculate(series->count());
}

void CWilliamsPercentR::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                             const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    // The bands go first so that the line stays visible on top of them.
    DrawOscillatorBands(*this, dc, plot, valueAxis, timeAxis, {outputs[0].get()}, Bands());
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
}

void CWilliamsPercentR::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // The range is fixed, so no bars are scanned: by the usual definition a close at the highest
    // high of the window gives 0 and one at the lowest low gives -100. The scale therefore does
    // not jump while the chart is scrolled.
    rangeHigh = 0.0;
    rangeLow = -100.0;
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, *outputs[0], lastBar, numberFormat, static_cast<COLORREF>(pen.color));
}

void CWilliamsPercentR::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& r = *outputs[0];
    // Checks the size of the output instead of the computed state; before the first values the
    // count is 0 and each bar is refused.
    if (!dataWindowFlag || bar < 0 || bar >= r.count())
        return;
    rows.AddRow(r.Name().c_str(), pen.color, r.value(bar), numberFormat);
}

void CWilliamsPercentR::ApplyProperties(const CStudyProperties& block)
{
    // Settings of another study type fail the cast and are ignored.
    if (const auto* edited = dynamic_cast<const CWilliamsPercentRProperties*>(&block))
        static_cast<CWilliamsPercentRProperties&>(*this) = *edited;
}

int CWilliamsPercentR::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropWilliamsPercentR, CWilliamsPercentRProperties>(
        *this, *this, parent, choices, isNew, background);
}

void CWilliamsPercentR::GetTitle(std::string& title) const
{
    // The length is part of the title, which reads "Williams Percent R(14)" with the defaults and
    // tells apart two copies with different lengths.
    title = "Williams Percent R(" + std::to_string(length) + ")";
}

COLORREF CWilliamsPercentR::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CWilliamsPercentR::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CWilliamsPercentR::Save(CFlexiStore& store) const
{
    // The input reference keeps a chosen input across a page (older records
    // lack it and link to the price study's Close).
    SaveStudyRecord(store, this, true);
}
