/*
 * Averages the true range of the source's bars, then measures where that average stands within its
 * own recent high and low. Calculate writes all five outputs, and the drawing, scaling, data
 * window and export methods only read them, so it has to run first. The settings live in the
 * CATRProperties base, which the saved record and the dialog also work on, so a study can be
 * stored or edited without touching its computed series.
 */
#include "studies/classic/ATR.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropATR.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/StudyDialog.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CATRProperties ------------------------------------------------------------

void CATRProperties::SaveFields(CFlexiStore& store) const
{
    // The tags identify the fields in stored records and must match the cases in LoadField.
    // Colours go through a signed 32-bit cast here and are cast back there.
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagOffset, offset);
    store.WriteInt(kTagType, type);
    store.WriteInt(kTagLookBack, lookBack);
    store.WriteInt(kTagUpperPercent, upperPercent);
    store.WriteInt(kTagLowerPercent, lowerPercent);
    store.WriteInt(kTagBands, showBands);
    store.WriteInt(kTagSolidLines, solidLines);
    store.WriteInt(kTagUpperColor, static_cast<std::int32_t>(upperColor));
    store.WriteInt(kTagLowerColor, static_cast<std::int32_t>(lowerColor));
    store.WriteInt(kTagRangeColor, static_cast<std::int32_t>(rangeColor));
}

void CATRProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

// Takes one record at a time. A record of another kind or with an unknown tag changes nothing, so
// a field absent from the store keeps the value it had.
void CATRProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    // Outside bytes must not ask for windows longer than any chart nor grow
    // the outputs without bound.
    switch (record.tag)
    {
    case kTagLength:
        // A stored 5000 becomes 1000 and a stored 0 becomes 1, so the averaging window holds at
        // least one bar.
        length = std::clamp(value, 1, kMaxLength);
        break;
    case kTagOffset:
        offset = std::clamp(value, 0, kMaxOffset);
        break;
    case kTagType:
        type = value;
        break;
    case kTagLookBack:
        lookBack = std::clamp(value, 1, kMaxLookBack);
        break;
    case kTagUpperPercent:
        upperPercent = value;
        break;
    case kTagLowerPercent:
        lowerPercent = value;
        break;
    case kTagBands:
        showBands = value;
        break;
    case kTagSolidLines:
        solidLines = value;
        break;
    case kTagUpperColor:
        upperColor = static_cast<COLORREF>(value);
        break;
    case kTagLowerColor:
        lowerColor = static_cast<COLORREF>(value);
        break;
    case kTagRangeColor:
        rangeColor = static_cast<COLORREF>(value);
        break;
    default:
        break;
    }
}

void CATRProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CATRProperties::SetDefaults()
{
    type = MA_SIMPLE;
    length = 14;
    offset = 0;
    lookBack = 250;
    upperPercent = 55;
    lowerPercent = 45;
    showBands = 0;
    solidLines = 0;
    upperColor = RGB(204, 127, 51);
    lowerColor = RGB(204, 127, 51);
    rangeColor = RGB(127, 127, 127);
    // The colour is set after Init so that it is the one that stays.
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
}

// --- CATR ----------------------------------------------------------------------

CATR::CATR(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32811;
    // The order of these calls must follow the Output enum, whose values index the outputs.
    AddField(outputs, "ATR", FIELD_PRIMARY);
    AddField(outputs, "ATRPctUpper", 0);
    AddField(outputs, "ATRPctLower", 0);
    AddField(outputs, "ATRRngHigh", 0);
    AddField(outputs, "ATRRngLow", 0);
    // The record keeps no input reference: a restored study takes the close again.
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

// Returns null when there is no source or it has too few outputs, which Calculate takes as a
// reason to stop. The index must not be negative.
const CField* CATR::SourceOutput(int index) const
{
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CATR::Calculate()
{
    const CField* close = input.GetSeries();
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    if (close == nullptr || high == nullptr || low == nullptr)
        return;
    const int count = close->count();
    const int shift = std::clamp(offset, 0, kMaxOffset);
    // With length 14 and offset 5, at least 19 bars are needed. With fewer, the outputs stay as
    // they were.
    if (count <= 0 || count < length + shift)
        return;
    // A shifted average reaches past the last bar: 100 bars with offset 5 need 105 cells.
    GrowFields(outputs, 0, count + shift, kSpareCells, true);
    // A first run starts at bar 0. Later runs resume at the last computed bar, held inside the
    // series in case it is now shorter.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    const CTrueRangeOperator trueRange(*high, *low, *close);
    CField& atr = *outputs[kATR];
    CalcMovingAverage(trueRange, atr, from, length, shift, type);

    const int window = std::max(lookBack, 1);
    // On a first run the bands begin where both windows are full: look-back 250 and length 14 give
    // bar 249, look-back 5 and length 14 give bar 13.
    const int rangeFrom = IsComputed() ? from : std::max(window, length) - 1;
    // The lower bound keeps i - window + 1 from going negative when a later run resumes early:
    // from 100 with window 250 starts at 249 and reads cells 0 to 249. The upper bound is the
    // average's own count, so shifted cells get bands too.
    for (int i = std::max(rangeFrom, window - 1); i < atr.count(); ++i)
    {
        // These locals hide the study's inherited rangeHigh and rangeLow, which hold the axis
        // range set in GetValueRange.
        const double rangeHigh = SeriesMax(atr, i - window + 1, i);
        const double rangeLow = SeriesMin(atr, i - window + 1, i);
        (*outputs[kRangeHigh])[i] = rangeHigh;
        (*outputs[kRangeLow])[i] = rangeLow;
        // The lines stay missing unless both ends exist, because arithmetic on the NO_VALUE marker
        // would give a false level.
        double upper = NO_VALUE;
        double lower = NO_VALUE;
        if (rangeHigh != NO_VALUE && rangeLow != NO_VALUE)
        {
            // The percentages measure distance across the range, not a share of bars. A low of 1.0
            // and a high of 3.0 give a step of 0.02, so 55 lands on 2.1 and 45 on 1.9. A flat
            // range puts both lines on the same value.
            const double step = (rangeHigh - rangeLow) / 100.0;
            upper = upperPercent * step + rangeLow;
            lower = lowerPercent * step + rangeLow;
        }
        (*outputs[kPctUpper])[i] = upper;
        (*outputs[kPctLower])[i] = lower;
    }
    // Relies on the four band outputs having consecutive enum values. Their counts follow the
    // average even when there are too few bars to fill one look-back window.
    for (int k = kPctUpper; k <= kRangeLow; ++k)
        outputs[static_cast<size_t>(k)]->SetCount(atr.count());
    UpdateOutputNames();
    EndCalculate(count);
}

void CATR::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    // Calculate fills the band outputs whether or not they are shown, so showBands affects display
    // only.
    if (!showBands || !IsComputed())
        return;
    const COLORREF background = ChartBackground();
    FillBetweenSeries(dc, plot, valueAxis, timeAxis, *outputs[kRangeHigh], *outputs[kRangeLow],
                      BlendColor(background, rangeColor, 127));
}

void CATR::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (outputs[kATR]->count() <= 0)
        return;
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kATR], pen);
    if (!showBands)
        return;
    // One pen serves both percentage lines, with just the colour changed between them. The range
    // high and low get no line of their own; they appear as the edges of the shading.
    CPenStyle band;
    band.penStyle = solidLines ? PS_SOLID : PS_DASH;
    band.width = 2;
    band.color = static_cast<std::int32_t>(upperColor);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kPctUpper], band);
    band.color = static_cast<std::int32_t>(lowerColor);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kPctLower], band);
}

// Only the ATR line sets the axis range; the band outputs do not widen it. When no bar is in view,
// the previous range is left alone.
void CATR::GetValueRange(int firstBar, int lastBar)
{
    const CField& atr = *outputs[kATR];
    if (lastBar < 0 || firstBar >= atr.count())
        return;
    // The limits start inverted so that the first value found replaces both.
    double high = -DBL_MAX;
    double low = DBL_MAX;
    SeriesExtendMinMax(atr, std::max(firstBar, 0), lastBar, low, high);
    rangeHigh = high;
    rangeLow = low;
    if (!badgeFlag || !IsComputed())
        return;
    valueScale.KeepFirstBadge();
    // Badges stop at the last computed bar even when the view extends further right.
    const int k = std::min(lastBar, GetLastComputed());
    const auto badge = [&](const CField& series, COLORREF fill)
    {
        valueScale.AddBadge(SeriesLastValid(series, k), numberFormat,
                            ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    };
    badge(atr, static_cast<COLORREF>(pen.color));
    if (!showBands)
        return;
    badge(*outputs[kRangeHigh], rangeColor);
    badge(*outputs[kPctUpper], upperColor);
    badge(*outputs[kPctLower], lowerColor);
    badge(*outputs[kRangeLow], rangeColor);
}

void CATR::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& atr = *outputs[kATR];
    // The test uses the average's count, so cells that the offset adds past the last bar can be
    // shown as well.
    if (!dataWindowFlag || bar < 0 || bar >= atr.count() || input.source == nullptr)
        return;
    rows.AddRow("ATR", pen.color, atr.value(bar), numberFormat);
    if (!showBands)
        return;
    // Listed from top to bottom as the levels lie on the chart.
    const std::pair<Output, COLORREF> bands[] = {
        {kRangeHigh, rangeColor}, {kPctUpper, upperColor}, {kPctLower, lowerColor}, {kRangeLow, rangeColor}};
    for (const auto& [output, colour] : bands)
    {
        const CField& series = *outputs[output];
        rows.AddRow(series.Name().c_str(), static_cast<int>(colour), series.value(bar), numberFormat);
    }
}

void CATR::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type is ignored. Assigning through the base reference copies the settings
    // alone and leaves the source link and outputs untouched.
    if (const auto* edited = dynamic_cast<const CATRProperties*>(&block))
        static_cast<CATRProperties&>(*this) = *edited;
}

int CATR::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropATR, CATRProperties>(*this, *this, parent, choices, isNew, background);
}

void CATR::GetTitle(std::string& title) const
{
    // A simple average, or any type not tested here, gets no suffix; an exponential one reads
    // "ATR(14,0,Exp)".
    const char* suffix = "";
    if (type == MA_EXPONENTIAL)
        suffix = ",Exp";
    else if (type == MA_WEIGHTED)
        suffix = ",Wted";
    title = "ATR(" + std::to_string(length) + "," + std::to_string(offset) + suffix + ")";
}

COLORREF CATR::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CATR::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // The output's name contains the length and offset, so it must be rebuilt once they have been
    // loaded.
    UpdateOutputNames();
    return ok;
}

void CATR::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}

void CATR::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    // Only the average is renamed; the band outputs keep their constructor names, which the data
    // window shows.
    outputs[kATR]->SetName(title);
}

int CATR::GetExportHeaders(std::vector<std::string>& headers) const
{
    headers.emplace_back("ATR");
    return 1;
}

int CATR::GetExportValues(int bar, std::vector<double>& values) const
{
    // One value to match the single header; the bands are not exported.
    values.push_back(outputs[kATR]->value(bar));
    return 1;
}
