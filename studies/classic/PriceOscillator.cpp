/*
 * Computes the difference of two moving averages of the input series and shows it as a histogram
 * or a line. Calculate fills the oscillator and both averages, while drawing, scaling and the data
 * window read the oscillator alone. That output carries the study's title as its name, so the
 * constructor, ApplyProperties and Load call UpdateOutputNames after they have changed the
 * lengths, the type or the input.
 */
#include "studies/classic/PriceOscillator.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/classic/DlgPropOsc.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/MovingAverages.h"

#include <algorithm>
#include <cfloat>

// --- COscProperties ----------------------------------------------------------------

void COscProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength1, length1);
    store.WriteInt(kTagLength2, length2);
    store.WriteInt(kTagType, type);
    store.WriteInt(kTagHistogram, histogram);
    store.WriteInt(kTagSource, source);
}

void COscProperties::SavePenList(CFlexiStore& store) const
{
    // The pen is written apart from the numbered fields, and LoadPenList reads it back through the
    // matching call.
    pen.Save(store);
}

void COscProperties::LoadField(const FlexiRecord& record)
{
    // All the fields handled here are integers, so a record of another kind is ignored and the
    // present value stays.
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    // Outside bytes must not ask for windows longer than any chart.
    case kTagLength1:
        length1 = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagLength2:
        length2 = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagType:
        // Values outside the three average types move to the nearest one: 7 becomes 2 and -1
        // becomes 0.
        type = std::clamp(value, 0, 2);
        break;
    case kTagHistogram:
        histogram = value;
        break;
    case kTagSource:
        source = value;
        break;
    default:
        break;
    }
}

void COscProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void COscProperties::SetDefaults()
{
    source = 3;
    type = 0;
    length1 = 5;
    length2 = 35;
    histogram = 1;
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    pen.markerColor = pen.color;
}

// --- COsc ----------------------------------------------------------------------------

COsc::COsc(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    AddField(outputs, "Osc", FIELD_PRIMARY);
    AddField(outputs, "MA1", FIELD_NO_INPUT);
    AddField(outputs, "MA2", FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        // The oscillator starts on the source's primary output, and `source` records that same
        // index so that the settings agree with the linked input. The number format is taken from
        // the source as well, for both the values and the scale.
        const int primary = sourceStudy->GetPrimaryOutputIndex();
        SetSource(sourceStudy, primary);
        source = primary;
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
    // The title contains the input's series name, so this has to come after SetSource.
    UpdateOutputNames();
}

void COsc::Calculate()
{
    int from = 0;
    // The longer of the two lengths is handed over because both averages must be covered. The call
    // also sets `from`, the bar at which the calculation starts; a null series ends the pass
    // before EndCalculate.
    const COperator* series = BeginCalculate(std::max(length1, length2), from);
    if (series == nullptr)
        return;
    CalcPriceOscillator(*series, *outputs[kOsc], *outputs[kMA1], *outputs[kMA2], from, length1, 0, length2, 0,
                        type);
    EndCalculate(series->count());
}

void COsc::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    // The histogram takes just the colour from the pen, whereas the line uses the whole pen.
    if (histogram)
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kOsc], static_cast<COLORREF>(pen.color), true);
    else
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kOsc], pen);
}

void COsc::GetValueRange(int firstBar, int lastBar)
{
    // Leaving here keeps the range from the previous call.
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& osc = *outputs[kOsc];
    double low = DBL_MAX;
    double high = -DBL_MAX;
    // The requested bars are cut to the cells that exist. If the scan leaves low and high at their
    // starting extremes, the two lines below turn them into a range from 0 to 0. Values from 2 to
    // 5 give a scale from 0 to 5, and values from -3 to -1 give one from -3 to 0.
    SeriesMinMax(osc, std::max(firstBar, 0), std::min(lastBar, osc.count() - 1), low, high);
    // Zero always lies inside the scale.
    rangeLow = std::min(low, 0.0);
    rangeHigh = std::max(high, 0.0);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    AddLastValueBadge(*this, osc, lastBar, numberFormat, static_cast<COLORREF>(pen.color));
}

void COsc::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& osc = *outputs[kOsc];
    if (!dataWindowFlag || bar < 0 || bar >= osc.count())
        return;
    rows.AddRow(osc.Name().c_str(), pen.color, osc.value(bar), numberFormat);
}

void COsc::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const COscProperties*>(&block);
    if (edited == nullptr)
        return;
    // The settings are copied one at a time so that `source` still holds the old choice when
    // FollowSourceChoice receives it together with the edited one.
    length1 = edited->length1;
    length2 = edited->length2;
    histogram = edited->histogram;
    type = edited->type;
    pen = edited->pen;
    FollowSourceChoice(*this, block, edited->source, source);
    // Runs last, since the title shows the lengths, the type and the name of an input that may
    // just have been linked anew.
    UpdateOutputNames();
}

int COsc::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditSourcedStudyProperties<CDlgPropOsc, COscProperties>(*this, *this, parent, choices, isNew);
}

void COsc::GetTitle(std::string& title) const
{
    const char* suffix = "";
    if (type == MA_EXPONENTIAL)
        suffix = ",Exp";
    else if (type == MA_WEIGHTED)
        suffix = ",Wted";
    title = "Osc(" + input.GetSeriesName() + "," + std::to_string(length1) + "," + std::to_string(length2) +
            suffix + ")";
}

COLORREF COsc::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool COsc::Load(CFlexiStore& store)
{
    // The result is kept so the names can be refreshed in either case, as a failed load may
    // already have changed some fields.
    const bool ok = LoadStudyRecord(store, this);
    UpdateOutputNames();
    return ok;
}

void COsc::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void COsc::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    // The two averages keep the fixed names given in the constructor.
    outputs[kOsc]->SetName(title);
}
