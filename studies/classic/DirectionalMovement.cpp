/*
 * Computes +DI, -DI and ADX from the source's highs and lows and the study's input, and shows them
 * as lines, badges and data window rows. Calculate collects the three input series and leaves the
 * arithmetic to a kernel, which writes the outputs and works with running sums kept in the study
 * between passes. The display methods read those outputs and do nothing until a calculation has
 * completed. The two show flags select what is drawn and listed, but not what is calculated.
 */
#include "studies/classic/DirectionalMovement.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropDirectionalMovement.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/TrendKernels.h"

#include <algorithm>
#include <cfloat>

// --- CDirectionalMovementProperties ----------------------------------------------

void CDirectionalMovementProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagSmoothing, smoothing);
    store.WriteInt(kTagShowDI, showDI);
    store.WriteInt(kTagShowADX, showADX);
}

void CDirectionalMovementProperties::SavePenList(CFlexiStore& store) const
{
    // The pens are written without tags of their own here, so LoadPenList must read them in this
    // same order or the lines would swap styles.
    plusPen.Save(store);
    minusPen.Save(store);
    adxPen.Save(store);
}

void CDirectionalMovementProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagLength:
        // Outside bytes must not ask for windows longer than any chart.
        length = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagSmoothing:
        // A stored 0 becomes 1 and 5000 becomes 1000. With both lengths at least 1, the bar count
        // Calculate asks for is never below 1.
        smoothing = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagShowDI:
        // The show flags need no clamping, as they are tested just for zero or non-zero.
        showDI = value;
        break;
    case kTagShowADX:
        showADX = value;
        break;
    default:
        break;
    }
}

void CDirectionalMovementProperties::LoadPenList(CFlexiStore& store)
{
    plusPen.Load(store);
    minusPen.Load(store);
    adxPen.Load(store);
}

void CDirectionalMovementProperties::SetDefaults()
{
    // Also run by the constructor of the properties, so a new study starts with these values
    // before any record is loaded.
    length = 14;
    smoothing = 14;
    showDI = 1;
    showADX = 1;
    plusPen = band_study::SolidPen(RGB(51, 204, 51));
    minusPen = band_study::SolidPen(RGB(204, 51, 51));
    adxPen = band_study::SolidPen(RGB(51, 102, 204), 3);
}

// --- CDirectionalMovement ----------------------------------------------------------

CDirectionalMovement::CDirectionalMovement(CStudy* sourceStudy, CChartInfo* chartInfo, int id)
    : CStudy(chartInfo, id)
{
    commandId = 32808;
    AddField(outputs, "+DI", 0);
    AddField(outputs, "-DI", 0);
    AddField(outputs, "ADX", FIELD_PRIMARY);
    input.outputIndex = kDefaultInputIndex;
    // Without a source the number format set by the base class stays, and SourceOutput returns
    // null until a source is set.
    if (sourceStudy != nullptr)
    {
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        SetSource(sourceStudy, kDefaultInputIndex);
    }
    UpdateOutputNames();
}

// Returns a borrowed pointer that the source's output list owns, or null when there is no source
// or it has too few outputs. The index must not be negative; the callers pass 1 and 2.
const CField* CDirectionalMovement::SourceOutput(int index) const
{
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CDirectionalMovement::Calculate()
{
    // These two positions are fixed, whatever output the input itself selects. A source with fewer
    // than three outputs ends the calculation here.
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    if (high == nullptr || low == nullptr)
        return;
    int from = 0;
    // The defaults ask for 14 + 14 - 1 = 27 bars. The call also sets the bar to start from, and a
    // null result ends the pass without EndCalculate.
    const COperator* close = BeginCalculate(length + smoothing - 1, from);
    if (close == nullptr)
        return;
    // The start bar and the three sums belong together: a pass that resumes late in the series
    // relies on the sums of the one before, so nothing else should change them.
    CalcDirectionalMovement(*high, *low, *close, *outputs[kPlusDI], *outputs[kMinusDI], *outputs[kADX], from,
                            length, smoothing, m_trueRangeSum, m_plusSum, m_minusSum);
    EndCalculate(close->count());
}

void CDirectionalMovement::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    if (showDI)
    {
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kPlusDI], plusPen);
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kMinusDI], minusPen);
    }
    if (showADX)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kADX], adxPen);
}

void CDirectionalMovement::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const int last = std::min(lastBar, GetLastComputed());
    // The limits start inverted, so low <= high holds only once a value has been found. If there
    // is none, the previous range stays.
    double high = -DBL_MAX;
    double low = DBL_MAX;
    for (const auto& output : outputs)
        SeriesExtendMinMax(*output, std::max(firstBar, 0), last, low, high);
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // Only lines that are shown get a badge, although the range above takes in all three.
    if (showDI)
    {
        band_study::AddBadge(valueScale, outputs[kPlusDI]->value(last), numberFormat, plusPen.color);
        band_study::AddBadge(valueScale, outputs[kMinusDI]->value(last), numberFormat, minusPen.color);
    }
    if (showADX)
        band_study::AddBadge(valueScale, outputs[kADX]->value(last), numberFormat, adxPen.color);
}

void CDirectionalMovement::FillDataWindow(int bar, DataWindowRows& rows)
{
    // Bars outside the computed span add no rows at all, rather than rows without values.
    if (!dataWindowFlag || !IsComputed() || bar < 0 || bar > GetLastComputed())
        return;
    const auto row = [&](Output output, const CPenStyle& pen)
    {
        const CField& series = *outputs[output];
        rows.AddRow(series.Name().c_str(), pen.color, series.value(bar), numberFormat);
    };
    if (showDI)
    {
        row(kPlusDI, plusPen);
        row(kMinusDI, minusPen);
    }
    if (showADX)
        row(kADX, adxPen);
}

void CDirectionalMovement::ApplyProperties(const CStudyProperties& block)
{
    // Only the settings part is assigned, and only from a block of the matching type; the running
    // sums and outputs are not touched.
    if (const auto* edited = dynamic_cast<const CDirectionalMovementProperties*>(&block))
        static_cast<CDirectionalMovementProperties&>(*this) = *edited;
    UpdateOutputNames();
}

int CDirectionalMovement::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropDirectionalMovement, CDirectionalMovementProperties>(
        *this, *this, parent, choices, isNew, background);
}

void CDirectionalMovement::GetTitle(std::string& title) const
{
    // Each name carries its own length: smoothing 10 and length 14 give " ADX(10)-DMI(14)". With
    // both parts hidden the title has no numbers.
    const std::string adx = "ADX(" + std::to_string(smoothing) + ")";
    const std::string dmi = "DMI(" + std::to_string(length) + ")";
    if (showDI && showADX)
        title = " " + adx + "-" + dmi;
    else if (showDI)
        title = dmi;
    else if (showADX)
        title = adx;
    else
        title = "ADX-DMI";
}

bool CDirectionalMovement::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // The names contain the loaded lengths, so they are rebuilt whatever the load returned.
    UpdateOutputNames();
    return ok;
}

void CDirectionalMovement::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}

void CDirectionalMovement::UpdateOutputNames()
{
    // Length 20 and smoothing 10 give "+DI(20)", "-DI(20)" and "ADX(10)"; the ADX name does not
    // show the length.
    outputs[kPlusDI]->SetName("+DI(" + std::to_string(length) + ")");
    outputs[kMinusDI]->SetName("-DI(" + std::to_string(length) + ")");
    outputs[kADX]->SetName("ADX(" + std::to_string(smoothing) + ")");
}
