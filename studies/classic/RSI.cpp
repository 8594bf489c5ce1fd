/*
 * Turns the input series into RSI cells, then draws and reports them. Calculate fills the single
 * output and leaves two running averages in the study, from which a later pass carries on.
 * Drawing, the badge and the data window only read that output. The settings live in a base class
 * of the study, so an edited block is copied in whole. The output's name contains the length, so
 * it is rebuilt after construction, editing and loading.
 */
#include "studies/classic/RSI.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropRSI.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/StudyDialog.h"

#include <algorithm>

// --- CRSIProperties ------------------------------------------------------------

void CRSIProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagDisplayType, displayType);
    store.WriteInt(kTagLength, length);
    SaveBandLevels(store, upperLevel, lowerLevel, upperColor, lowerColor);
}

void CRSIProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

// The shared band loader gets each record first, and one it takes ends the call. The length is
// then held to 1..1000, so a stored 0 becomes 1 and 5000 becomes 1000.
void CRSIProperties::LoadField(const FlexiRecord& record)
{
    if (LoadBandField(record, displayType, upperLevel, lowerLevel, upperColor, lowerColor))
        return;
    // Outside bytes must not ask for a window longer than any chart.
    if (record.tag == kTagLength && record.kind == CFlexiStore::kindInt)
        length = std::clamp(record.GetInt(), kMinLength, kMaxLength);
}

void CRSIProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CRSIProperties::SetDefaults()
{
    length = 14;
    displayType = oscillator_display::kLineWithBands;
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    upperLevel = 70.0;
    lowerLevel = 30.0;
    upperColor = RGB(127, 127, 127);
    lowerColor = RGB(127, 127, 127);
}

OscillatorBands CRSIProperties::Bands() const
{
    return {displayType, upperLevel, lowerLevel, upperColor, lowerColor, 1};
}

// --- CRSI ----------------------------------------------------------------------

CRSI::CRSI(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    numberFormat = 2;
    inheritsFormat = 0;
    valueScale.formatCode = numberFormat;
    AddField(outputs, "RSI", FIELD_PRIMARY);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
    // Must follow AddField, since it names outputs[0].
    UpdateOutputNames();
}

void CRSI::Calculate()
{
    int from = 0;
    const COperator* series = BeginCalculate(length, from);
    if (series == nullptr)
        return;
    // A pass from bar 0 must not inherit averages from an earlier one; a later start needs them as
    // they were left.
    if (from == 0)
        m_averageGain = m_averageLoss = 0;
    CalcWilderRSI(*series, *outputs[0], from, length, m_averageGain, m_averageLoss);
    EndCalculate(series->count());
}

void CRSI::Reset()
{
    m_averageGain = m_averageLoss = 0;
    CStudy::Reset();
}

void CRSI::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    const CField& rsi = *outputs[0];
    DrawOscillatorBands(*this, dc, plot, valueAxis, timeAxis, {&rsi}, Bands());
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, rsi, pen);
}

void CRSI::GetValueRange(int /*firstBar*/, int lastBar)
{
    // Set ahead of the early return, so the fixed scale holds even with no badge or nothing
    // computed yet.
    rangeHigh = 100.0;
    rangeLow = 0.0;
    if (!badgeFlag || !IsComputed())
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, *outputs[0], lastBar, 2, static_cast<COLORREF>(pen.color));
}

void CRSI::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& rsi = *outputs[0];
    if (!dataWindowFlag || bar < 0 || bar >= rsi.count())
        return;
    rows.AddRow(rsi.Name().c_str(), pen.color, rsi.value(bar), 2);
}

void CRSI::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type changes nothing. The assignment copies just the properties base, so
    // outputs and running averages stay as they are.
    if (const auto* edited = dynamic_cast<const CRSIProperties*>(&block))
        static_cast<CRSIProperties&>(*this) = *edited;
    UpdateOutputNames();
}

int CRSI::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropRSI, CRSIProperties>(*this, *this, parent, choices, isNew, background);
}

void CRSI::GetTitle(std::string& title) const
{
    title = "RSI(" + std::to_string(length) + ")";
}

COLORREF CRSI::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CRSI::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // Runs whatever the load returned, as the length may have changed; the result is kept in ok
    // first.
    UpdateOutputNames();
    return ok;
}

void CRSI::Save(CFlexiStore& store) const
{
    // The input reference keeps a chosen input across a page (older records
    // lack it and link to the price study's Close).
    SaveStudyRecord(store, this, true);
}

void CRSI::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    outputs[0]->SetName(title);
}
