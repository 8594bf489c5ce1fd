/*
 * Computes the choppiness index from three series and draws it as a line over optional bands.
 * Calculate takes the high and low from the source's outputs 1 and 2 and the close role from the
 * study's chosen input, then fills the index and its two working outputs, true high and true low.
 * Draw, GetValueRange and FillDataWindow read just the index output, so they show nothing until a
 * calculation has filled it. Length, bands and pen come from the properties base class, which the
 * dialog, ApplyProperties and the store also work on.
 */
#include "studies/classic/Choppiness.h"

#include "chart/ChartInfo.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/BandStudySupport.h"
#include "studies/classic/DlgPropChop.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/TrendKernels.h"

#include <algorithm>
#include <cfloat>

// --- CChoppinessProperties ----------------------------------------------------------

void CChoppinessProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagDisplayType, displayType);
    SaveBandLevels(store, upperBand, lowerBand, upperColor, lowerColor);
}

void CChoppinessProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CChoppinessProperties::LoadField(const FlexiRecord& record)
{
    // The shared band helper gets each record first and reports whether it took it, which leaves
    // only the length to handle here.
    if (LoadBandField(record, displayType, upperBand, lowerBand, upperColor, lowerColor))
        return;
    // Outside bytes must not ask for a window longer than any chart.
    if (record.tag == kTagLength && record.kind == CFlexiStore::kindInt)
        length = std::clamp(record.GetInt(), kMinLength, kMaxLength);
}

void CChoppinessProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CChoppinessProperties::SetDefaults()
{
    length = 14;
    displayType = oscillator_display::kLineWithBands;
    pen = band_study::SolidPen(RGB(51, 102, 204));
    upperBand = 61.8;
    lowerBand = 38.2;
    upperColor = RGB(127, 127, 127);
    lowerColor = RGB(127, 127, 127);
}

OscillatorBands CChoppinessProperties::Bands() const
{
    return {displayType, upperBand, lowerBand, upperColor, lowerColor, 1};
}

// --- CChoppiness ---------------------------------------------------------------------

CChoppiness::CChoppiness(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32810;
    numberFormat = 0;
    inheritsFormat = 0;
    // The fields must be added in the order of the Output enum, because its values index outputs
    // directly.
    AddField(outputs, "Choppiness", FIELD_PRIMARY);
    AddField(outputs, "TrueHigh", FIELD_NO_INPUT);
    AddField(outputs, "TrueLow", FIELD_NO_INPUT);
    // Set even without a source, so the input choice already points at the default column when a
    // source is bound later.
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

const CField* CChoppiness::SourceOutput(int index) const
{
    // A source with too few outputs yields null instead of an out-of-range read; with two outputs,
    // index 2 is refused.
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CChoppiness::Calculate()
{
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    // Checked before BeginCalculate, so a source without high and low columns leaves the outputs
    // as they were.
    if (high == nullptr || low == nullptr)
        return;
    int from = 0;
    // BeginCalculate also sets `from`, the bar at which the kernel starts; null means there is
    // nothing to compute.
    const COperator* close = BeginCalculate(length, from);
    if (close == nullptr)
        return;
    CalcChoppiness(*high, *low, *close, *outputs[kChoppiness], *outputs[kTrueHigh], *outputs[kTrueLow], from,
                   length);
    // The name is renewed on each calculation so that the data window, which prints the field's
    // name, follows a changed length.
    std::string title;
    GetTitle(title);
    outputs[kChoppiness]->SetName(title);
    EndCalculate(close->count());
}

void CChoppiness::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const CTimeScalePane* timeAxis)
{
    const CField& chop = *outputs[kChoppiness];
    if (chop.count() <= 0)
        return;
    // Bands go first so that the index line lies on top of their shading.
    DrawOscillatorBands(*this, dc, plot, valueAxis, timeAxis, {&chop}, Bands());
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, chop, pen);
}

void CChoppiness::GetValueRange(int firstBar, int lastBar)
{
    const CField& chop = *outputs[kChoppiness];
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed() || chop.count() <= 0)
        return;
    // The visible range can reach past the computed values: with 100 values and lastBar 120, the
    // scan ends at bar 99.
    const int last = std::min(lastBar, chop.count() - 1);
    // Starting from inverted extremes makes "nothing found" recognisable: low stays above high and
    // the test below keeps the previous range.
    double high = -DBL_MAX;
    double low = DBL_MAX;
    SeriesExtendMinMax(chop, std::max(firstBar, 0), last, low, high);
    if (ShowsLevels(displayType))
    {
        // Both levels enter both comparisons, so the result holds even if the upper level is set
        // below the lower. Values from 45 to 55 with levels 61.8 and 38.2 give a range of 38.2 to
        // 61.8.
        high = std::max({high, upperBand, lowerBand});
        low = std::min({low, upperBand, lowerBand});
    }
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // The badge shows the value at the last visible bar that has been computed, so it changes as
    // the chart scrolls.
    band_study::AddBadge(valueScale, chop.value(last), numberFormat, pen.color);
}

void CChoppiness::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& chop = *outputs[kChoppiness];
    if (!dataWindowFlag || bar < 0 || bar >= chop.count())
        return;
    rows.AddRow(chop.Name().c_str(), pen.color, chop.value(bar), numberFormat);
}

void CChoppiness::ApplyProperties(const CStudyProperties& block)
{
    // A block of another study's type fails the cast and is ignored. The assignment copies just
    // the properties part and leaves the study's outputs and input alone.
    if (const auto* edited = dynamic_cast<const CChoppinessProperties*>(&block))
        static_cast<CChoppinessProperties&>(*this) = *edited;
}

int CChoppiness::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    // The object is passed twice, once as the study and once as its own property block.
    return EditStudyProperties<CDlgPropChop, CChoppinessProperties>(*this, *this, parent, choices, isNew,
                                                                    background);
}

void CChoppiness::GetTitle(std::string& title) const
{
    title = "Choppiness(" + std::to_string(length) + ")";
}

COLORREF CChoppiness::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CChoppiness::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CChoppiness::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
