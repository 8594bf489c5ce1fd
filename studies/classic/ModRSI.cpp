/*
 * Runs an RSI whose length is derived from price swings and shows it between two level bands. The
 * property block keeps, stores and loads the settings, while the study itself holds the derived
 * length and the running gain and loss averages. Those averages carry over from one Calculate pass
 * to the next, so a restart from the first bar has to go through Reset. Draw, GetValueRange and
 * FillDataWindow only read the output that Calculate filled.
 */
#include "studies/classic/ModRSI.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropModRSI.h"
#include "studies/framework/SwingKernels.h"

#include <algorithm>

// --- CModRSIProperties ---------------------------------------------------------

void CModRSIProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagDisplayType, displayType);
    store.WriteInt(kTagSwingType, swingType);
    store.WriteInt(kTagPivots, pivots);
    store.WriteInt(kTagUseAll, useAll);
    SaveBandLevels(store, upperLevel, lowerLevel, upperColor, lowerColor);
}

void CModRSIProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CModRSIProperties::LoadField(const FlexiRecord& record)
{
    // Band records have to be offered first, because the test that follows turns away everything
    // that is not an integer, and the levels are doubles.
    if (LoadBandField(record, displayType, upperLevel, lowerLevel, upperColor, lowerColor))
        return;
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagSwingType:
        swingType = std::clamp(value, 0, 2);
        break;
    case kTagPivots:
        // Two swings are the fewest that have a spacing between them. A stored 1 becomes 2 and a
        // stored 500 becomes 300.
        pivots = std::clamp(value, kMinPivots, kMaxPivots);
        break;
    case kTagUseAll:
        useAll = value;
        break;
    default:
        break;
    }
}

void CModRSIProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CModRSIProperties::SetDefaults()
{
    swingType = 1;
    pivots = 6;
    useAll = 0;
    displayType = oscillator_display::kLineWithBands;
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    upperLevel = 70.0;
    lowerLevel = 30.0;
    upperColor = RGB(127, 127, 127);
    lowerColor = RGB(127, 127, 127);
}

OscillatorBands CModRSIProperties::Bands() const
{
    return {displayType, upperLevel, lowerLevel, upperColor, lowerColor, 1};
}

// --- CModRSI -------------------------------------------------------------------

CModRSI::CModRSI(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    numberFormat = 2;
    inheritsFormat = 0;
    valueScale.formatCode = numberFormat;
    AddField(outputs, "Mod RSI", FIELD_PRIMARY);
    AddField(outputs, "Upper", FIELD_NO_INPUT);
    AddField(outputs, "Lower", FIELD_NO_INPUT);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

void CModRSI::Calculate()
{
    const CField* series = input.GetSeries();
    // Outputs 1 and 2 of the source are dereferenced below, hence at least three. The null test
    // comes first because input.source is used only when a series was found.
    if (series == nullptr || input.source->outputs.size() < 3)
        return;
    const int count = series->count();
    if (count <= 0)
        return;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Resumes on the last computed bar and not after it, so a bar whose price has moved since is
    // computed again. With 50 as that bar and a count of 52, bars 50 and 51 are done; the min
    // keeps from inside an input that became shorter.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // The two averages go in as the state left by the pass before, which lets the kernel continue
    // from a later bar. PivotCount gives 300 when useAll is set, whatever pivots holds.
    m_derivedLength = CalcCycleRSI(*input.source->outputs[1], *input.source->outputs[2], *series,
                                   *outputs[kRSI], *outputs[kUpper], *outputs[kLower], from, swingType,
                                   PivotCount(), m_averageGain, m_averageLoss);
    EndCalculate(count);
}

void CModRSI::Reset()
{
    // Left at their old values, the averages would leak into the next pass, which starts at bar 0
    // again. The derived length is not cleared, so the title keeps the last one until Calculate
    // replaces it.
    m_averageGain = m_averageLoss = 0;
    CStudy::Reset();
}

void CModRSI::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                   const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    const CField& rsi = *outputs[kRSI];
    // The bands are painted first so that the line lies on top of them.
    DrawOscillatorBands(*this, dc, plot, valueAxis, timeAxis, {&rsi}, Bands());
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, rsi, pen);
}

void CModRSI::GetValueRange(int firstBar, int lastBar)
{
    // The fixed range is set ahead of the early return, so the pane has its 0 to 100 scale even
    // when no badge is due.
    rangeHigh = 100.0;
    rangeLow = 0.0;
    if (!badgeFlag || !IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, *outputs[kRSI], lastBar, 2, static_cast<COLORREF>(pen.color));
}

void CModRSI::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& rsi = *outputs[kRSI];
    // No test for a finished pass is needed: an empty output has a count of 0, which rejects every
    // bar.
    if (!dataWindowFlag || bar < 0 || bar >= rsi.count())
        return;
    rows.AddRow(rsi.Name().c_str(), pen.color, rsi.value(bar), 2);
}

void CModRSI::ApplyProperties(const CStudyProperties&) {}

int CModRSI::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    CDlgPropModRSI dialog(parent);
    // This comes before the settings are copied into the dialog, so any change it makes to this
    // study shows up there.
    ApplyDefaultFiles(*this, dialog.files, isNew);
    static_cast<CModRSIProperties&>(dialog) = *this;
    dialog.inputChoices = choices;
    dialog.chartBackground = ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    // The casts limit the copy to the property block. The derived length and the averages are
    // members of the study and stay as they are; any other result leaves the settings alone.
    if (result == kStudyDialogOk)
        static_cast<CModRSIProperties&>(*this) = static_cast<const CModRSIProperties&>(dialog);
    return result;
}

void CModRSI::GetTitle(std::string& title) const
{
    title = "Mod RSI(" + std::to_string(m_derivedLength) + ")";
}

COLORREF CModRSI::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CModRSI::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CModRSI::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
