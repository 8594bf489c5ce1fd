/*
 * Measures where the close stands between a recent swing low and a recent swing high, as a
 * percentage with the low at 0 and the high at 100, and plots it among four level lines. Calculate
 * has the swing search fill two pivot fields, then CalculateUsed walks the bars once and writes
 * the percentage and, beside it, which kind of swing is the newer one. SignalAt turns that second
 * field into a pen index for the coloured line. The settings sit in the properties base that the
 * study inherits, so loading, editing, calculating and drawing share them.
 */
#include "studies/classic/Used.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/NumberText.h"
#include "studies/classic/DlgPropUsed.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/SwingKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CUsedProperties ------------------------------------------------------------

void CUsedProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteDouble(kTagMinPercent, minPercent);
    store.WriteInt(kTagLineThickness, lineThickness);
    store.WriteInt(kTagUpper1, upper1);
    store.WriteInt(kTagUpper2, upper2);
    store.WriteInt(kTagLower1, lower1);
    store.WriteInt(kTagLower2, lower2);
    // Colours are stored as signed 32-bit integers; LoadField casts them back to COLORREF.
    store.WriteInt(kTagUpperColor1, static_cast<std::int32_t>(upperColor1));
    store.WriteInt(kTagUpperColor2, static_cast<std::int32_t>(upperColor2));
    store.WriteInt(kTagLowerColor1, static_cast<std::int32_t>(lowerColor1));
    store.WriteInt(kTagLowerColor2, static_cast<std::int32_t>(lowerColor2));
}

void CUsedProperties::LoadField(const FlexiRecord& record)
{
    // The percentage is accepted from a double or an integer record, so it is handled before the
    // check that turns away everything but integers.
    if (record.tag == kTagMinPercent &&
        (record.kind == CFlexiStore::kindDouble || record.kind == CFlexiStore::kindInt))
    {
        minPercent = std::clamp(record.GetDouble(), kMinPercent, kMaxPercent);
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    // Outside bytes must not ask for windows or pens beyond what the dialog allows.
    switch (record.tag)
    {
    case kTagLength:
        length = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagLineThickness:
        lineThickness = std::clamp(value, kMinThickness, kMaxThickness);
        break;
    case kTagUpper1:
        // The four levels are taken unclamped. GetValueRange stretches the scale to include them,
        // so a far-off level flattens the plotted line.
        upper1 = value;
        break;
    case kTagUpper2:
        upper2 = value;
        break;
    case kTagLower1:
        lower1 = value;
        break;
    case kTagLower2:
        lower2 = value;
        break;
    case kTagUpperColor1:
        upperColor1 = static_cast<COLORREF>(value);
        break;
    case kTagUpperColor2:
        upperColor2 = static_cast<COLORREF>(value);
        break;
    case kTagLowerColor1:
        lowerColor1 = static_cast<COLORREF>(value);
        break;
    case kTagLowerColor2:
        lowerColor2 = static_cast<COLORREF>(value);
        break;
    default:
        break;
    }
}

void CUsedProperties::SetDefaults()
{
    // Length and minimum percentage come as a pair from the weak swing preset, not from constants
    // here.
    GetSwingPreset(SWING_WEAK, length, minPercent);
    lineThickness = 2;
    upper1 = 100;
    upper2 = 150;
    lower1 = -100;
    lower2 = -150;
    upperColor1 = RGB(51, 204, 51);
    upperColor2 = RGB(37, 153, 37);
    lowerColor1 = RGB(204, 204, 51);
    lowerColor2 = RGB(153, 153, 38);
}

// --- CUsed ----------------------------------------------------------------------

CUsed::CUsed(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32824;
    AddField(outputs, "LowerPivots", 0);
    AddField(outputs, "UpperPivots", 0);
    AddField(outputs, "Used", FIELD_PRIMARY);
    AddField(outputs, "PosLeftmostPv", 0);
    // The record keeps no input reference: a restored study takes the close again.
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

const CField* CUsed::SourceOutput(int index) const
{
    // Gives null for a missing source or an index past its outputs, so callers test the pointer
    // instead of the source's size. Negative indices are not checked.
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CUsed::Calculate()
{
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    const CField* close = SourceOutput(3);
    if (high == nullptr)
        return;
    const int count = high->count();
    // Each pass starts at bar 0, with no resume point: the swing search and the walk in
    // CalculateUsed both cover the whole series again.
    GrowFields(outputs, 0, count, kSpareCells, false);
    SetFieldCounts(outputs, count);
    if (low != nullptr && close != nullptr && count > 0)
    {
        FindSwingPoints(*high, *low, *outputs[kUpperPivots], *outputs[kLowerPivots], 0, length, length / 2, 1,
                        minPercent);
        // CalculateUsed reads both pivot fields at bars below the count of the Used field, so all
        // of them must have the same count.
        outputs[kLowerPivots]->SetCount(count);
        outputs[kUpperPivots]->SetCount(count);
        CalculateUsed(*close);
    }
    EndCalculate(count);
}

void CUsed::CalculateUsed(const COperator& close)
{
    const CField& lows = *outputs[kLowerPivots];
    const CField& highs = *outputs[kUpperPivots];
    CField& used = *outputs[kUsed];
    CField& leftmost = *outputs[kPosLeftmost];
    // The two newest swings of each kind (value above 0) at or before the
    // bar two back: the search of every bar walks back from there, and a
    // swing at that bar can hide an older one of the same kind at the same bar.
    int lastLow = -1;
    int lastHigh = -1;
    int previousHigh = -1;
    // A pivot field holds a price at a swing bar; an empty cell, zero or a negative price does not
    // count as a swing.
    const auto above0 = [](double v) { return v != NO_VALUE && v > 0; };
    const int count = used.count();
    for (int i = 0; i < count; ++i)
    {
        used[i] = NO_VALUE;
        leftmost[i] = NO_VALUE;
        // A swing takes effect two bars after its own bar: one at bar 9 is first used for bar 11.
        const int j = i - 2;
        if (j < 0)
            continue;
        if (above0(lows.value(j)))
            lastLow = j;
        if (above0(highs.value(j)))
        {
            // The high being replaced is kept for the case where the newest low and the newest
            // high share a bar.
            previousHigh = lastHigh;
            lastHigh = j;
        }
        int lowBar = -1;
        int highBar = -1;
        // At each bar the low is tested first.
        if (lastLow >= 0 && lastLow >= lastHigh)
        {
            // 2 means that the newest swing is a low, 1 that it is a high. The mark is set before
            // both swings are known to exist, so a bar can have a mark and still no percentage.
            leftmost[i] = 2;
            lowBar = lastLow;
            // With a low and a high both at bar 9, the low wins and the high before bar 9 is
            // taken, so the two ends never come from one bar. If there was no earlier high, the
            // index is -1 and the bar stays empty.
            highBar = lastHigh < lastLow ? lastHigh : previousHigh;
        }
        else if (lastHigh >= 0)
        {
            leftmost[i] = 1;
            highBar = lastHigh;
            lowBar = lastLow;
        }
        if (lowBar < 0 || highBar < 0)
            continue;
        const double lo = lows.value(lowBar);
        const double hi = highs.value(highBar);
        const double c = close.value(i);
        // With a low of 10 and a high of 20, a close of 15 gives 50, a close of 25 gives 150 and a
        // close of 5 gives -50; the result is not limited to 0..100. Equal swing prices would
        // divide by zero, so such a bar keeps NO_VALUE.
        if (hi != lo && c != NO_VALUE)
            used[i] = (c - lo) * 100.0 / (hi - lo);
    }
}

int CUsed::SignalAt(int bar) const
{
    const double position = outputs[kPosLeftmost]->value(bar);
    if (position == NO_VALUE)
        return -1;
    // The results 0 and 1 index the pen table in Draw: 0, the rise pen, when the newest swing is a
    // high, and 1 when it is a low. A bar without any swing gives -1.
    return position == 1 ? 0 : 1;
}

void CUsed::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                 const CTimeScalePane* timeAxis)
{
    if (dc == nullptr)
        return;
    // The levels and the zero line need no computed values, so they show even while the study has
    // none, and they lie beneath the series line.
    DrawLevelLine(dc, plot, valueAxis, upper1, upperColor1, 1);
    DrawLevelLine(dc, plot, valueAxis, upper2, upperColor2, 1);
    DrawLevelLine(dc, plot, valueAxis, lower1, lowerColor1, 1);
    DrawLevelLine(dc, plot, valueAxis, lower2, lowerColor2, 1);
    DrawLevelLine(dc, plot, valueAxis, 0.0, RGB(0, 0, 0), 1);
    if (!IsComputed())
        return;
    // The table below holds pointers to these two pens, so they must live until the line is drawn.
    CPen rise(PS_SOLID, lineThickness, kRiseColor);
    CPen fall(PS_SOLID, lineThickness, kUsedColor);
    const SignalPenTable pens = {{true, &rise, kRiseColor}, {true, &fall, kUsedColor}};
    // The colour changes without breaking the line.
    DrawSignalColoredLine(dc, plot, valueAxis, timeAxis, *outputs[kUsed], pens, true);
}

void CUsed::GetValueRange(int firstBar, int lastBar)
{
    const CField& used = *outputs[kUsed];
    if (lastBar < 0 || !IsComputed() || firstBar > GetLastComputed())
        return;
    const int last = std::min(lastBar, GetLastComputed());
    // The limits start inverted so that the first value replaces both. If all visible bars are
    // empty, the four levels still give a finite range.
    double high = -DBL_MAX;
    double low = DBL_MAX;
    SeriesExtendMinMax(used, std::max(firstBar, 0), last, low, high);
    for (int band : {upper1, upper2, lower1, lower2})
    {
        high = std::max(high, static_cast<double>(band));
        low = std::min(low, static_cast<double>(band));
    }
    // Zero is kept in view: levels and values from 50 to 200 give a range of 0 to 200. One branch
    // is enough, since high is not below low here.
    if (high < 0)
        high = 0;
    else if (low > 0)
        low = 0;
    rangeHigh = high;
    rangeLow = low;
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // The badge shows the last visible computed bar, not the newest bar of the chart, and is left
    // out if that bar is empty.
    const double newest = used.value(last);
    if (newest != NO_VALUE)
        valueScale.AddBadge(newest, numberFormat,
                            ContrastTextColor(kUsedColor, RGB(255, 255, 255), RGB(0, 0, 0)), kUsedColor);
}

void CUsed::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& used = *outputs[kUsed];
    if (!dataWindowFlag || bar < 0 || bar >= used.count())
        return;
    rows.AddRow("Used", static_cast<int>(kUsedColor), used.value(bar), numberFormat);
}

void CUsed::ApplyProperties(const CStudyProperties& block)
{
    // Only the settings part is assigned, and only from a block of the same kind. No names need
    // refreshing, as the output names here carry no numbers.
    if (const auto* edited = dynamic_cast<const CUsedProperties*>(&block))
        static_cast<CUsedProperties&>(*this) = *edited;
}

int CUsed::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropUsed, CUsedProperties>(*this, *this, parent, choices, isNew,
                                                              ChartBackground());
}

void CUsed::GetTitle(std::string& title) const
{
    title = "Used(" + std::to_string(length) + "," + NumberToGeneralText(minPercent) + ")";
}

bool CUsed::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CUsed::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
