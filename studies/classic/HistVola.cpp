/*
 * Turns one input series into log returns and those into a volatility line, then draws the line,
 * scales its pane and stores and edits its settings. Calculate fills the log-return field first
 * and the volatility field from it, resuming at the last computed position; drawing, range and
 * data window read the volatility field alone. The settings are a base class of the study, so
 * calculation and drawing use them directly, while the dialog works on a copy that ApplyProperties
 * takes back. EditProperties must set the open choices before the dialog runs, because
 * ApplyProperties compares the chosen source with them.
 */
#include "studies/classic/HistVola.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropHistVola.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/VolatilityKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CHistVolaProperties -------------------------------------------------------

void CHistVolaProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagType, type);
    store.WriteInt(kTagDefaultSource, defaultSource);
}

void CHistVolaProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

// Takes one record per call: another kind or an unknown tag is passed over, and a setting without
// a record keeps the value it had. A stored length of 5000 comes in as 1000, one of 0 as 1.
void CHistVolaProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagLength:
        // Outside bytes must not ask for a window longer than any chart.
        length = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagType:
        type = value;
        break;
    case kTagDefaultSource:
        defaultSource = value;
        break;
    default:
        break;
    }
}

void CHistVolaProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CHistVolaProperties::SetDefaults()
{
    length = 45;
    type = kSample;
    pen.Init();
    // Set after Init, so that this colour is the one that stays.
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    defaultSource = 3;
}

// --- CHistVola -----------------------------------------------------------------

int IndexOfInputChoice(const StudyInputChoices& choices, const StudyInputRef& input)
{
    // Both parts must match, since one study can offer several outputs; the first match wins.
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].study == input.source && choices[i].outputIndex == input.outputIndex)
            return static_cast<int>(i);
    return -1;
}

CHistVola::CHistVola(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32812;
    numberFormat = kVolatilityFormat;
    inheritsFormat = 0;
    // The order of these two calls must follow the Output enum, whose values index outputs.
    AddField(outputs, "HstVol", FIELD_PRIMARY);
    AddField(outputs, "LogDiff", FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
}

void CHistVola::Calculate()
{
    const CField* series = input.GetSeries();
    if (series == nullptr)
        return;
    const int count = series->count();
    // With length 45, a series of 44 bars stops here and leaves the outputs as they were.
    if (count <= 0 || count < length)
        return;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Resumes at the last computed position itself, not after it, so a last bar that has changed
    // is worked out again. The minimum keeps the start inside a series that has become shorter:
    // 499 computed and 400 bars now give 399.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    CalcLogReturns(*series, *outputs[kLogDiff], from);
    CalcHistoricalVolatility(*outputs[kLogDiff], *outputs[kHistVol], from, length, type);
    UpdateOutputNames();
    EndCalculate(count);
}

void CHistVola::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                     const CTimeScalePane* timeAxis)
{
    if (outputs[kHistVol]->count() > 0)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kHistVol], pen);
}

void CHistVola::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& volatility = *outputs[kHistVol];
    const int last = std::min(lastBar, volatility.count() - 1);
    double low = DBL_MAX;
    double high = -DBL_MAX;
    SeriesExtendMinMax(volatility, std::max(firstBar, 0), last, low, high);
    // Without a value in view low stays above high, and the range keeps what it had.
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    // An empty field leaves last at -1, so this return must come before the value is read.
    if (!badgeFlag || volatility.count() <= 0)
        return;
    valueScale.KeepFirstBadge();
    // The value at the last visible bar itself, not the last present one.
    const double value = volatility.value(last);
    const COLORREF fill = static_cast<COLORREF>(pen.color);
    if (value != NO_VALUE)
        valueScale.AddBadge(value, numberFormat, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)),
                            fill);
}

void CHistVola::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& volatility = *outputs[kHistVol];
    if (!dataWindowFlag || bar < 0 || bar >= volatility.count())
        return;
    rows.AddRow("HstVol", pen.color, volatility.value(bar), numberFormat);
}

void CHistVola::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CHistVolaProperties*>(&block);
    if (edited == nullptr)
        return;
    length = edited->length;
    type = edited->type;
    pen = edited->pen;
    // The default source of the block is the dialog's selection here. An input that is not among
    // the choices gives -1 on both sides and is left alone. openChoice moves on only when the
    // re-link succeeds, so a failed one is tried again at the next apply.
    if (edited->defaultSource != openChoice && SetInputFromChoice(openChoices, edited->defaultSource))
        openChoice = edited->defaultSource;
}

int CHistVola::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    CDlgPropHistVola dialog(parent);
    CHistVolaProperties& edited = dialog;
    ApplyDefaultFiles(*this, dialog.files, isNew);
    const int source = isNew ? defaultSource : IndexOfInputChoice(choices, input);
    // Copies just the settings part of the study into the dialog; the source is set after it
    // because this copy overwrites that member.
    edited = *this;
    edited.defaultSource = source;
    // The choice that stands for the input as it is: a new study was built
    // on the source's primary output, so a saved default naming another
    // field is a change that OK must follow.
    openChoices = choices;
    openChoice = IndexOfInputChoice(choices, input);
    dialog.study = this;
    dialog.inputChoices = choices;
    dialog.chartBackground = ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    if (result == kStudyDialogOk)
        ApplyProperties(dialog);
    openChoices.clear();
    return result;
}

void CHistVola::GetTitle(std::string& title) const
{
    title = "HstVol(" + input.GetSeriesName() + "," + std::to_string(length) + ")";
}

COLORREF CHistVola::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CHistVola::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // The name contains the length, so it is renewed after loading, even when the load fails.
    UpdateOutputNames();
    return ok;
}

void CHistVola::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CHistVola::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    outputs[kHistVol]->SetName(title);
}
