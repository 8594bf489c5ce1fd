/*
 * Turns one input series into a single oscillator line, either a percentage change or a plain
 * difference, and handles its settings, scaling and painting. The properties half holds the
 * settings and moves them to and from tagged records; the study half inherits those same fields,
 * so calculation and drawing read them directly. Calculation fills the one output, which the
 * drawing, range and data window code then read. Whenever the input, length or mode changes, the
 * output name and number format have to be refreshed, because both are derived from those
 * settings.
 */
#include "studies/classic/ROC.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropROC.h"
#include "studies/framework/OscillatorKernels.h"

#include <algorithm>
#include <cfloat>

// --- CROCProperties ------------------------------------------------------------------

void CROCProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagMomentum, momentum);
    store.WriteInt(kTagDisplayType, displayType);
    SaveBandLevels(store, upperLevel, lowerLevel, upperColor, lowerColor);
    store.WriteInt(kTagZeroColor, static_cast<std::int32_t>(zeroColor));
    store.WriteInt(kTagSource, source);
}

void CROCProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CROCProperties::LoadField(const FlexiRecord& record)
{
    // The band helper gets the record first, because level values need not be integers; what it
    // leaves must be an integer record to be used here.
    if (LoadBandField(record, displayType, upperLevel, lowerLevel, upperColor, lowerColor))
        return;
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    // A stored 0 becomes 1 and a stored 5000 becomes 1000.
    case kTagLength:
        // Outside bytes must not ask for a window longer than any chart.
        length = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagMomentum:
        momentum = value;
        break;
    case kTagZeroColor:
        zeroColor = static_cast<COLORREF>(value);
        break;
    case kTagSource:
        source = value;
        break;
    // An unknown tag is ignored, so the settings keep their current values.
    default:
        break;
    }
}

void CROCProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CROCProperties::SetDefaults()
{
    source = 3;
    length = 18;
    momentum = 0;
    pen.Init();
    // Set after Init so that the study's own colour is the one that remains.
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    displayType = oscillator_display::kLine;
    upperLevel = 10.0;
    lowerLevel = -10.0;
    upperColor = RGB(127, 127, 127);
    lowerColor = RGB(127, 127, 127);
    zeroColor = RGB(51, 102, 204);
}

OscillatorBands CROCProperties::Bands() const
{
    return {displayType, upperLevel, lowerLevel, upperColor, lowerColor, 1};
}

// --- CROC ------------------------------------------------------------------------------

CROC::CROC(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    inheritsFormat = 0;
    AddField(outputs, "ROC", FIELD_PRIMARY);
    // Without a source study the default choice, 3, selects the input; otherwise the source's
    // primary output replaces both the link and the setting.
    input.outputIndex = source;
    if (sourceStudy != nullptr)
    {
        const int primary = sourceStudy->GetPrimaryOutputIndex();
        SetSource(sourceStudy, primary);
        source = primary;
    }
    UpdateOutputNames();
}

void CROC::Calculate()
{
    int from = 0;
    const COperator* series = BeginCalculate(length, from);
    // With no series to work on, the output is left alone and EndCalculate is not reached.
    if (series == nullptr)
        return;
    // With an input of 55 now and 50 a length earlier, momentum gives 5 and rate of change gives
    // 10 percent.
    if (momentum)
        CalcMomentum(*series, *outputs[0], from, length);
    else
        CalcRateOfChange(*series, *outputs[0], from, length);
    EndCalculate(series->count());
}

void CROC::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (outputs[0]->count() <= 0)
        return;
    DrawLevelLine(dc, plot, valueAxis, 0.0, zeroColor, 1);
    DrawOscillatorBands(*this, dc, plot, valueAxis, timeAxis, {outputs[0].get()}, Bands());
    // Drawn last so that the curve lies over the zero line and the bands.
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
}

void CROC::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& roc = *outputs[0];
    double low = DBL_MAX;
    double high = -DBL_MAX;
    // The scan is cut to bars that exist: a request for -5 to 120 on 100 values reads 0 to 99.
    SeriesMinMax(roc, std::max(firstBar, 0), std::min(lastBar, roc.count() - 1), low, high);
    rangeLow = low;
    rangeHigh = high;
    // Levels widen the range only when the display type shows them, so hidden levels do not
    // flatten the curve.
    if (ShowsLevels(displayType))
        ExtendValueRangeByList({lowerLevel, upperLevel});
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, roc, lastBar, numberFormat, static_cast<COLORREF>(pen.color));
}

void CROC::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& roc = *outputs[0];
    if (!dataWindowFlag || bar < 0 || bar >= roc.count())
        return;
    rows.AddRow(roc.Name().c_str(), pen.color, roc.value(bar), numberFormat);
}

void CROC::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CROCProperties*>(&block);
    if (edited == nullptr)
        return;
    length = edited->length;
    momentum = edited->momentum;
    pen = edited->pen;
    displayType = edited->displayType;
    upperLevel = edited->upperLevel;
    lowerLevel = edited->lowerLevel;
    upperColor = edited->upperColor;
    lowerColor = edited->lowerColor;
    zeroColor = edited->zeroColor;
    // The source is not copied with the other fields, since the helper needs both the edited and
    // the current choice. The renaming follows because the title contains the input's name.
    FollowSourceChoice(*this, block, edited->source, source);
    UpdateOutputNames();
}

int CROC::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    // The object is passed twice, once as the study and once as its own property block.
    return EditSourcedStudyProperties<CDlgPropROC, CROCProperties>(*this, *this, parent, choices, isNew);
}

void CROC::GetTitle(std::string& title) const
{
    title =
        std::string(momentum ? "MOM(" : "ROC(") + input.GetSeriesName() + "," + std::to_string(length) + ")";
}

COLORREF CROC::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CROC::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // Runs even when loading failed, so the name and format match whatever settings are now held.
    UpdateOutputNames();
    return ok;
}

void CROC::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CROC::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    outputs[0]->SetName(title);
    // The data window and the badge use this format, and the value scale gets the same code so
    // that they agree.
    numberFormat = momentum ? 2 : 102;
    valueScale.formatCode = numberFormat;
}
