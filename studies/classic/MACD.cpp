/*
 * Turns one input series into five outputs: the difference line, its signal, their histogram and
 * the two averages. Calculate fills the outputs, and Draw, GetValueRange and FillDataWindow read
 * them back by their Output index. Settings travel through the store as tagged integers plus three
 * pens, the last of them saved apart from the others. The output names contain the input's series
 * name, the lengths and the smoothing, so construction, ApplyProperties and Load each finish by
 * rebuilding them.
 */
#include "studies/classic/MACD.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropMACD.h"
#include "studies/framework/MovingAverages.h"

#include <cfloat>

// --- CMACDProperties ---------------------------------------------------------------

void CMACDProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength1, length1);
    store.WriteInt(kTagLength2, length2);
    store.WriteInt(kTagSmoothing, smoothing);
    store.WriteInt(kTagHistogram, histogram);
    store.WriteInt(kTagOverlay, lineOverlay);
    store.WriteInt(kTagDefaultSource, defaultSource);
}

// LoadPenList must read these pens in the same order. The difference pen is left to
// SaveTrailingPens.
void CMACDProperties::SavePenList(CFlexiStore& store) const
{
    macdPen.Save(store);
    signalPen.Save(store);
}

void CMACDProperties::SaveTrailingPens(CFlexiStore& store) const
{
    diffPen.Save(store);
}

void CMACDProperties::LoadField(const FlexiRecord& record)
{
    // A record of another kind or with an unknown tag changes nothing, so that setting keeps the
    // value it had.
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    // Outside bytes must not ask for windows longer than any chart.
    case kTagLength1:
        // A stored 0 becomes 1 and a stored 5000 becomes 1000.
        length1 = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagLength2:
        length2 = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagSmoothing:
        smoothing = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagHistogram:
        // Not clamped: this and the overlay setting are tested just for zero or non-zero, so any
        // non-zero number means on.
        histogram = value;
        break;
    case kTagOverlay:
        lineOverlay = value;
        break;
    case kTagDefaultSource:
        defaultSource = value;
        break;
    default:
        break;
    }
}

void CMACDProperties::LoadPenList(CFlexiStore& store)
{
    macdPen.Load(store);
    signalPen.Load(store);
}

void CMACDProperties::LoadTrailingPens(CFlexiStore& store)
{
    diffPen.Load(store);
}

void CMACDProperties::SetDefaults()
{
    // The same index the CMACD constructor puts into its input before a source is connected.
    defaultSource = 3;
    length1 = 12;
    length2 = 26;
    smoothing = 9;
    histogram = 1;
    lineOverlay = 1;
    macdPen = band_study::SolidPen(RGB(51, 102, 204));
    signalPen = band_study::SolidPen(RGB(204, 51, 204));
    diffPen = band_study::SolidPen(RGB(51, 102, 204));
}

// --- CMACD ---------------------------------------------------------------------------

CMACD::CMACD(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    // The fields must be added in the order of the Output enum, because the rest of the class
    // finds them by those indexes.
    AddField(outputs, "MACD", FIELD_PRIMARY);
    AddField(outputs, "Signal", 0);
    AddField(outputs, "Diff", 0);
    AddField(outputs, "MA1", FIELD_NO_INPUT);
    AddField(outputs, "MA2", FIELD_NO_INPUT);
    // Stands when there is no source study. With one, SetSource takes that study's primary output
    // instead.
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
        // The results are differences between averages of the source's values, so they take its
        // number format. The value scale gets the same code, so that scale and Data Window agree.
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
    // Comes after SetSource because the names include the name of the connected series.
    UpdateOutputNames();
}

void CMACD::Calculate()
{
    int from = 0;
    // The default settings ask for max(12, 26) + 9 = 35 bars. BeginCalculate also sets the bar
    // from which CalcMACD works; a null result leaves the outputs without new values.
    const COperator* series = BeginCalculate(WarmUp(), from);
    if (series == nullptr)
        return;
    CalcMACD(*series, *outputs[kMACD], outputs[kSignal].get(), outputs[kDiff].get(), *outputs[kMA1],
             *outputs[kMA2], from, length1, length2, smoothing);
    EndCalculate(series->count());
}

void CMACD::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                 const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    // The zero line goes first, so the series and the histogram are painted over it.
    DrawLevelLine(dc, plot, valueAxis, 0.0, static_cast<COLORREF>(diffPen.color), 1);
    // True whenever the histogram is off, so the pane shows something even if both settings are 0.
    if (ShowsLines())
    {
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kMACD], macdPen);
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kSignal], signalPen);
    }
    if (histogram)
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kDiff], static_cast<COLORREF>(diffPen.color),
                      true);
}

void CMACD::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // The limits start inverted, so that the first value taken in can replace both of them.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    // A lastBar to the right of the data is pulled back to the final cell. The badges below read
    // the same bar; it is -1 when the series is empty.
    const int last = std::min(lastBar, outputs[kMACD]->count() - 1);
    for (int bar = std::max(firstBar, 0); bar <= last; ++bar)
        for (const int output : {kMACD, kSignal, kDiff})
            ExtendValueRange(*outputs[output], bar);
    if (!badgeFlag || last < 0)
        return;
    valueScale.KeepFirstBadge();
    // Badges follow what Draw shows, while the range above takes in hidden series too.
    if (ShowsLines())
    {
        band_study::AddBadge(valueScale, outputs[kMACD]->value(last), numberFormat, macdPen.color);
        band_study::AddBadge(valueScale, outputs[kSignal]->value(last), numberFormat, signalPen.color);
    }
    if (histogram)
        band_study::AddBadge(valueScale, outputs[kDiff]->value(last), numberFormat, diffPen.color);
}

void CMACD::FillDataWindow(int bar, DataWindowRows& rows)
{
    // All three rows are added even when the lines or the histogram are hidden.
    if (!dataWindowFlag || bar < 0 || bar >= outputs[kMACD]->count())
        return;
    rows.AddRow(outputs[kMACD]->Name().c_str(), macdPen.color, outputs[kMACD]->value(bar), numberFormat);
    rows.AddRow(outputs[kSignal]->Name().c_str(), signalPen.color, outputs[kSignal]->value(bar),
                numberFormat);
    rows.AddRow(outputs[kDiff]->Name().c_str(), diffPen.color, outputs[kDiff]->value(bar), numberFormat);
}

void CMACD::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CMACDProperties*>(&block);
    if (edited == nullptr)
        return;
    // Copied one by one to leave defaultSource out. In a dialog's block it holds a position in the
    // input list, which would be wrong as the price field of this study.
    length1 = edited->length1;
    length2 = edited->length2;
    smoothing = edited->smoothing;
    histogram = edited->histogram;
    lineOverlay = edited->lineOverlay;
    macdPen = edited->macdPen;
    signalPen = edited->signalPen;
    diffPen = edited->diffPen;
    // The list shows the input OK takes: also a new study's default source.
    if (const auto* dialog = dynamic_cast<const CStudyDialog*>(&block))
    {
        // A negative number means no choice. The input is reconnected just when the choice differs
        // from the one in use.
        const int chosen = edited->defaultSource;
        if (chosen >= 0 && chosen != FindInputChoice(dialog->inputChoices))
            SetInputFromChoice(dialog->inputChoices, chosen);
    }
    // Must follow both the copied lengths and the input change, since the names are built from
    // both.
    UpdateOutputNames();
}

int CMACD::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditChosenSourceProperties<CDlgPropMACD, CMACDProperties>(*this, *this, parent, choices, isNew,
                                                                     &CMACDProperties::defaultSource);
}

void CMACD::GetTitle(std::string& title) const
{
    title = "MACD(" + input.GetSeriesName() + "," + std::to_string(length1) + "," + std::to_string(length2) +
            "," + std::to_string(smoothing) + ")";
}

COLORREF CMACD::GetColor() const
{
    return static_cast<COLORREF>(macdPen.color);
}

bool CMACD::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // Done whatever the result, because a load that fails part way may already have changed a
    // length.
    UpdateOutputNames();
    return ok;
}

void CMACD::Save(CFlexiStore& store) const
{
    // True puts the input reference into the record, and the difference pen comes after it.
    SaveStudyRecord(store, this, true);
}

void CMACD::UpdateOutputNames()
{
    // The histogram and the two averages keep the fixed names given in the constructor.
    outputs[kMACD]->SetName("MACD(" + input.GetSeriesName() + "," + std::to_string(length1) + "," +
                            std::to_string(length2) + ")");
    outputs[kSignal]->SetName("Signal(" + std::to_string(smoothing) + ")");
}
