/*
 * Draws a moving average of one chosen series with a band on each side, set by a multiple of the
 * deviation. Calculate passes the input through the band kernel into three outputs, which the
 * drawing, scaling and data window methods then read. Editing runs on a dialog that is itself a
 * property block: EditProperties fills it, and ApplyProperties copies the result back and links a
 * newly chosen input. The list of input choices is held in the study only while the dialog is
 * open.
 */
#include "studies/classic/BollingerBand.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropBB.h"
#include "studies/framework/VolatilityKernels.h"

#include <algorithm>
#include <cfloat>

// --- CBollingerBandProperties --------------------------------------------------

void CBollingerBandProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteDouble(kTagStdDev, stdDev);
    store.WriteInt(kTagBasisShown, basisShown);
    store.WriteInt(kTagDefaultSource, defaultSource);
}

void CBollingerBandProperties::SavePenList(CFlexiStore& store) const
{
    // The pens are told apart by their order, so LoadPenList must read basis, upper and lower in
    // this same sequence.
    basisPen.Save(store);
    upperPen.Save(store);
    lowerPen.Save(store);
}

void CBollingerBandProperties::LoadField(const FlexiRecord& record)
{
    // The multiplier is the only field stored as a double, so it is handled before the test that
    // turns away everything but integers. A record with this tag but another kind is dropped.
    if (record.tag == kTagStdDev)
    {
        if (record.kind == CFlexiStore::kindDouble)
            stdDev = record.GetDouble();
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    switch (record.tag)
    {
    case kTagLength:
        // Outside bytes must not ask for a window longer than any chart.
        length = std::clamp(record.GetInt(), kMinLength, kMaxLength);
        break;
    case kTagBasisShown:
        basisShown = record.GetInt();
        break;
    case kTagDefaultSource:
        defaultSource = record.GetInt();
        break;
    default:
        break;
    }
}

void CBollingerBandProperties::LoadPenList(CFlexiStore& store)
{
    basisPen.Load(store);
    upperPen.Load(store);
    lowerPen.Load(store);
}

void CBollingerBandProperties::SetDefaults()
{
    length = 20;
    stdDev = 2.0;
    defaultSource = 3;
    basisShown = 1;
    upperPen = band_study::SolidPen(RGB(51, 204, 51));
    lowerPen = band_study::SolidPen(RGB(204, 51, 51));
    basisPen = band_study::SolidPen(RGB(51, 102, 204));
}

// --- CBollingerBand --------------------------------------------------------------

CBollingerBand::CBollingerBand(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    // Added in the order of the Output enum: upper, lower, basis. This differs from the order in
    // which the pens are stored.
    AddField(outputs, "BBUpper", FIELD_PRIMARY);
    AddField(outputs, "BBLower", 0);
    AddField(outputs, "BBMA", 0);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        // A given source replaces the default input with its own primary output. The number format
        // is taken from the source too, so the bands read in the same units as the series they
        // overlay.
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
}

void CBollingerBand::Calculate()
{
    const CField* series = input.GetSeries();
    if (series == nullptr)
        return;
    const int count = series->count();
    // No band exists before one full window: length 20 needs 20 bars. With fewer, the outputs are
    // left as they were.
    if (count <= 0 || count < length)
        return;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Resumes at the last computed bar so that its values are refreshed, and never starts beyond
    // the end of the series.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // A length of 1 has no sample deviation: the kernel leaves the bands empty.
    CalcBollingerBands(*series, *outputs[kBasis], *outputs[kUpper], *outputs[kLower], from, length, stdDev);
    EndCalculate(count);
}

void CBollingerBand::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kUpper], upperPen);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kLower], lowerPen);
    if (basisShown)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kBasis], basisPen);
}

void CBollingerBand::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& basis = *outputs[kBasis];
    const int last = std::min(lastBar, basis.count() - 1);
    double high = -DBL_MAX;
    double low = DBL_MAX;
    // SeriesExtendMinMax updates a low and a high together, but only the high of the upper band
    // and the low of the lower band are wanted. The unwanted end goes into this variable, whose
    // value is never read.
    double ignored = 0;
    SeriesExtendMinMax(*outputs[kUpper], std::max(firstBar, 0), last, ignored, high);
    ignored = 0;
    SeriesExtendMinMax(*outputs[kLower], std::max(firstBar, 0), last, low, ignored);
    // Only missing values in view: the range stays as it was.
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (!badgeFlag || basis.count() <= 0 || last < 0)
        return;
    valueScale.KeepFirstBadge();
    // The basis keeps its badge when its line is hidden.
    band_study::AddBadge(valueScale, outputs[kUpper]->value(last), numberFormat, upperPen.color);
    band_study::AddBadge(valueScale, outputs[kLower]->value(last), numberFormat, lowerPen.color);
    band_study::AddBadge(valueScale, basis.value(last), numberFormat, basisPen.color);
}

void CBollingerBand::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || bar < 0 || bar >= outputs[kBasis]->count())
        return;
    // Upper, basis, lower: the rows follow the order of the lines on the chart.
    rows.AddRow(outputs[kUpper]->Name().c_str(), upperPen.color, outputs[kUpper]->value(bar), numberFormat);
    if (basisShown)
        rows.AddRow(outputs[kBasis]->Name().c_str(), basisPen.color, outputs[kBasis]->value(bar),
                    numberFormat);
    rows.AddRow(outputs[kLower]->Name().c_str(), lowerPen.color, outputs[kLower]->value(bar), numberFormat);
}

void CBollingerBand::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CBollingerBandProperties*>(&block);
    if (edited == nullptr)
        return;
    // Fields are copied one by one so that defaultSource, which in an edited block means a
    // position in the choice list, does not overwrite the study's own value.
    length = edited->length;
    stdDev = edited->stdDev;
    basisShown = edited->basisShown;
    upperPen = edited->upperPen;
    lowerPen = edited->lowerPen;
    basisPen = edited->basisPen;
    // The dialog's source list holds the chosen input; no choice keeps the input.
    const auto* dialog = dynamic_cast<const CStudyDialog*>(&block);
    // A dialog block brings its own choices. Any other block uses the list kept by EditProperties,
    // which is empty when no dialog is open.
    const StudyInputChoices& choices = dialog != nullptr ? dialog->inputChoices : m_openChoices;
    const int chosen = edited->defaultSource;
    // A negative choice means none, and a choice equal to the current input is skipped so that the
    // link is not set again needlessly.
    if (chosen >= 0 && chosen != FindInputChoice(choices))
        SetInputFromChoice(choices, chosen);
}

int CBollingerBand::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    CDlgPropBB dialog(parent);
    CBollingerBandProperties& edited = dialog;
    // Default files are applied first. For an existing study the block below then overwrites them
    // with its current settings, so they matter only for a new one.
    ApplyDefaultFiles(edited, dialog.files, isNew);
    if (!isNew)
    {
        edited = *this;
        // Must follow the assignment above, which would otherwise replace the current input's list
        // position with the study's default source.
        edited.defaultSource = FindInputChoice(choices);
    }
    // The choices have to be in place before DoModal, because the dialog holds a pointer to this
    // study while it runs.
    m_openChoices = choices;
    m_openChoice = edited.defaultSource;
    dialog.study = this;
    dialog.inputChoices = choices;
    dialog.chartBackground = ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    // Any result other than OK skips this final copy.
    if (result == kStudyDialogOk)
        ApplyProperties(dialog);
    // Cleared so that a later ApplyProperties cannot pick an input from an outdated list.
    m_openChoices.clear();
    m_openChoice = -1;
    return result;
}

void CBollingerBand::GetTitle(std::string& title) const
{
    title = "BB(" + input.GetSeriesName() + "," + std::to_string(length) + "," + NumberToGeneralText(stdDev) +
            ")";
}

COLORREF CBollingerBand::GetColor() const
{
    return static_cast<COLORREF>(basisPen.color);
}

bool CBollingerBand::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CBollingerBand::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
