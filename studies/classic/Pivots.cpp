/*
 * Searches a source study's high and low outputs for swings at three strengths and shows the
 * results as triangles and short labels. Calculate writes the swing highs of strength k to output
 * 2k and the lows to 2k + 1, and LabelAt, Draw, DrawLabels and FillDataWindow find their series
 * with the same arithmetic. The order in which the constructor adds the outputs must therefore
 * match the Strength values. A cell without a swing holds NO_VALUE, which the readers test before
 * they use it. Hiding a strength affects display alone, since Calculate does not look at `show`.
 */
#include "studies/classic/Pivots.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropPivots.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyDrawingSupport.h"
#include "studies/framework/SwingKernels.h"

#include <algorithm>
#include <cfloat>

// --- CPivotsProperties ------------------------------------------------------------

void CPivotsProperties::SaveFields(CFlexiStore& store) const
{
    // Settings and tags are paired by index here and in LoadField, so reordering kLevelTags would
    // load stored settings into the wrong strength.
    for (size_t k = 0; k < levels.size(); ++k)
    {
        const Level& level = levels[k];
        const LevelTags& tags = kLevelTags[k];
        store.WriteInt(tags.show, level.show);
        store.WriteInt(tags.length, level.length);
        store.WriteDouble(tags.minPercent, level.minPercent);
        store.WriteInt(tags.color, static_cast<std::int32_t>(level.color));
    }
    store.WriteInt(kTagApplyMinPercent, applyMinPercent);
    store.WriteInt(kTagMarkers, displayMarkers);
    store.WriteInt(kTagLabels, displayLabels);
}

void CPivotsProperties::LoadField(const FlexiRecord& record)
{
    // Doubles must pass this test because a level's minimum percent is stored as one; the integer
    // fields check the kind again below.
    if (record.kind != CFlexiStore::kindInt && record.kind != CFlexiStore::kindDouble)
        return;
    const std::int32_t value = record.GetInt();
    for (size_t k = 0; k < levels.size(); ++k)
    {
        Level& level = levels[k];
        const LevelTags& tags = kLevelTags[k];
        if (record.tag == tags.minPercent)
        {
            level.minPercent = std::clamp(record.GetDouble(), kMinPercent, kMaxPercent);
            return;
        }
        // A double that is not this level's minimum percent may still belong to the next level, so
        // the search goes on instead of ending.
        if (record.kind != CFlexiStore::kindInt)
            continue;
        // Outside bytes must not ask for windows longer than the dialog allows.
        if (record.tag == tags.show)
            level.show = value;
        else if (record.tag == tags.length)
            level.length = std::clamp(value, kMinLength, kMaxLength);
        else if (record.tag == tags.color)
            level.color = static_cast<COLORREF>(value);
        else
            continue;
        return;
    }
    // Reached when no level owns the tag. The remaining settings are integers, so a double left
    // over at this point is ignored.
    if (record.kind != CFlexiStore::kindInt)
        return;
    if (record.tag == kTagApplyMinPercent)
        applyMinPercent = value;
    else if (record.tag == kTagMarkers)
        displayMarkers = value;
    else if (record.tag == kTagLabels)
        displayLabels = value;
}

void CPivotsProperties::SetDefaults()
{
    const COLORREF colors[] = {RGB(51, 204, 51), RGB(204, 51, 204), RGB(51, 102, 204)};
    for (int k = 0; k < 3; ++k)
    {
        Level& level = levels[static_cast<size_t>(k)];
        level.show = 1;
        // The preset writes both the length and the minimum percent through its reference
        // arguments, so neither is set here.
        GetSwingPreset(k, level.length, level.minPercent);
        level.color = colors[k];
    }
    applyMinPercent = 0;
    displayLabels = 1;
    displayMarkers = 1;
}

// --- CPivots ----------------------------------------------------------------------

CPivots::CPivots(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32814;
    overlay = true;
    dataWindowFlag = 0;
    for (const char* name : {"WkUp", "WkDwn", "MedUp", "MedDwn", "StrUp", "StrDwn"})
        AddField(outputs, name, 0);
    // The strong swing high is the output marked as primary, although it is the fifth one added.
    outputs[kStrongUp]->SetFlags(FIELD_PRIMARY);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

const CField* CPivots::SourceOutput(int index) const
{
    // A null result stands for both a missing source and a source with too few outputs. The index
    // is checked against the upper end alone, so callers must pass zero or more.
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CPivots::Calculate()
{
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    if (high == nullptr || low == nullptr)
        return;
    const int count = high->count();
    if (count <= 0)
        return;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // The last computed bar is judged again because its values may have changed since. The cap at
    // count - 1 keeps the start inside the data if the series has become shorter.
    const int start = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // Each strength's newest bars are judged with the right window of the next weaker one.
    const int excluded[] = {levels[kWeak].length / 2, levels[kWeak].length / 2, levels[kMedium].length / 2};
    for (int k = kWeak; k <= kStrong; ++k)
    {
        const Level& level = levels[static_cast<size_t>(k)];
        // A strength that has too little data is skipped by itself, so the shorter lengths can
        // still produce swings. With 15 bars and lengths of 5, 10 and 20, the first two run.
        if (count <= level.length)
            continue;
        // With the option off, zero is passed as the percentage and the stored minimum stays
        // untouched for when it is switched on again.
        const double percent = applyMinPercent ? level.minPercent : 0.0;
        FindSwingPoints(*high, *low, *outputs[static_cast<size_t>(2 * k)],
                        *outputs[static_cast<size_t>(2 * k + 1)], start, level.length, level.length / 2,
                        excluded[k], percent);
    }
    EndCalculate(count);
}

std::string CPivots::LabelAt(int bar, bool& isHigh, int& strength) const
{
    const int last = GetLastComputed();
    bool provisional = false;
    // Strongest first; at each strength the low before the high.
    for (int k = kStrong; k >= kWeak; --k)
    {
        const Level& level = levels[static_cast<size_t>(k)];
        for (int side = 1; side >= 0; --side)
        {
            // A hidden strength neither supplies a label nor sets the provisional flag, so it
            // cannot add a "*" to a weaker label.
            if (outputs[static_cast<size_t>(2 * k + side)]->value(bar) == NO_VALUE || !level.show)
                continue;
            // With last at 100, a strong length of 20 and a medium one of 10, a strong swing at
            // bar 95 lies beyond 90 and just sets the flag. A medium swing there is not beyond 95,
            // so the result is "Mp*". If no weaker swing is shown at the bar, the label stays
            // empty. Weak swings skip this test because there is no weaker label to fall back on.
            if (k != kWeak && bar > last - level.length / 2)
            {
                provisional = true;
                continue;
            }
            static constexpr const char* kTexts[] = {"Wp", "Mp", "Sp"};
            isHigh = side == 0;
            strength = k;
            return std::string(kTexts[k]) + (provisional ? "*" : "");
        }
    }
    return {};
}

void CPivots::DrawLabels(CDC* dc, const CVerticalPriceScale& valueAxis,
                         const ITimeScaleMapping* timeAxis) const
{
    study_drawing::BarWalk walk;
    if (!study_drawing::BarsWalk(timeAxis, GetLastComputed() + 1, walk))
        return;
    study_drawing::DcStateGuard state(dc);
    dc->SetBkMode(TRANSPARENT);
    const int offset = displayMarkers ? kLabelOffset : 0;
    const study_drawing::Rows y{valueAxis, valueScale};
    for (int bar = walk.high; bar >= walk.low; --bar)
    {
        // LabelAt leaves both variables untouched when it returns an empty label, so they start
        // with valid values.
        bool isHigh = false;
        int strength = kWeak;
        const std::string label = LabelAt(bar, isHigh, strength);
        if (label.empty())
            continue;
        const CField& swing = *outputs[static_cast<size_t>(2 * strength + (isHigh ? 0 : 1))];
        dc->SetTextColor(levels[static_cast<size_t>(strength)].color);
        // Screen y grows downwards: a high's label ends above its point, hence the minus and
        // bottom alignment, and a low's label starts below it.
        if (isHigh)
        {
            dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
            dc->TextOut(walk.X(bar), y(swing.value(bar)) - offset, label);
        }
        else
        {
            dc->SetTextAlign(TA_CENTER | TA_TOP);
            dc->TextOut(walk.X(bar), y(swing.value(bar)) + offset, label);
        }
    }
}

void CPivots::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                   const CTimeScalePane* timeAxis)
{
    if (dc == nullptr || GetLastComputed() <= 0)
        return;
    if (displayMarkers)
        for (int k = kWeak; k <= kStrong; ++k)
        {
            const Level& level = levels[static_cast<size_t>(k)];
            if (level.show)
                DrawPivotMarkers(dc, plot, valueAxis, timeAxis, *outputs[static_cast<size_t>(2 * k)],
                                 *outputs[static_cast<size_t>(2 * k + 1)], level.color, kMarkerOffset);
        }
    if (displayLabels)
        DrawLabels(dc, valueAxis, timeAxis);
}

void CPivots::GetValueRange(int, int)
{
    // The high end lies below the low end, so widening another range by these values with max and
    // min leaves that range as it was.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void CPivots::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag)
        return;
    double up = NO_VALUE;
    double down = NO_VALUE;
    COLORREF upColor = 0;
    COLORREF downColor = 0;
    // Going from weak to strong lets a stronger swing overwrite a weaker one on the same side. The
    // two sides are independent, so the up row may come from one strength and the down row from
    // another.
    for (int k = kWeak; k <= kStrong; ++k)
    {
        const Level& level = levels[static_cast<size_t>(k)];
        if (!level.show)
            continue;
        if (const double value = outputs[static_cast<size_t>(2 * k)]->value(bar); value != NO_VALUE)
        {
            up = value;
            upColor = level.color;
        }
        if (const double value = outputs[static_cast<size_t>(2 * k + 1)]->value(bar); value != NO_VALUE)
        {
            down = value;
            downColor = level.color;
        }
    }
    // Both rows are added even when the bar has no swing; the value is then NO_VALUE and the
    // colour 0.
    rows.AddRow("PivUp", static_cast<int>(upColor), up, numberFormat);
    rows.AddRow("PivDn", static_cast<int>(downColor), down, numberFormat);
}

void CPivots::ApplyProperties(const CStudyProperties& block)
{
    // The cast limits the assignment to the settings, leaving the study's outputs and input alone.
    // A block of another type changes nothing.
    if (const auto* edited = dynamic_cast<const CPivotsProperties*>(&block))
        static_cast<CPivotsProperties&>(*this) = *edited;
}

int CPivots::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropPivots, CPivotsProperties>(*this, *this, parent, choices, isNew,
                                                                  ChartBackground());
}

bool CPivots::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CPivots::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
