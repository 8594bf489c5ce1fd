/*
 * Computes and shows a money-flow index whose period comes from the swings of the price instead of
 * being typed in. The property block adds the swing settings to the record fields of the block it
 * derives from. Calculate reads the high, low, close and volume columns of the source study, fills
 * the three outputs and leaves the period it found in derivedLength, which GetTitle prints. Draw,
 * GetValueRange and FillDataWindow hand the index output to shared helpers, so what they show is
 * the result of the latest Calculate.
 */
#include "studies/classic/ModMFI.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropModMFI.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/SwingKernels.h"

#include <algorithm>

// --- CModMFIProperties ---------------------------------------------------------------

void CModMFIProperties::SaveFields(CFlexiStore& store) const
{
    // No length is written, because each full pass of Calculate finds it again; LoadField drops
    // that tag if a record does hold one.
    store.WriteInt(kTagDisplayType, displayType);
    store.WriteInt(kTagSwingType, swingType);
    store.WriteInt(kTagPivots, pivots);
    store.WriteInt(kTagUseAll, useAll);
    store.WriteDouble(kTagUpperLevel, upperLevel);
    store.WriteDouble(kTagLowerLevel, lowerLevel);
    store.WriteInt(kTagUpperColor, static_cast<std::int32_t>(upperColor));
    store.WriteInt(kTagLowerColor, static_cast<std::int32_t>(lowerColor));
}

void CModMFIProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindInt)
    {
        switch (record.tag)
        {
        case kTagSwingType:
            // Three presets exist, so a stored 7 becomes 2 and a stored -1 becomes 0.
            swingType = std::clamp(record.GetInt(), 0, 2);
            return;
        case kTagPivots:
            pivots = std::clamp(record.GetInt(), kMinPivots, kMaxPivots);
            return;
        case kTagUseAll:
            useAll = record.GetInt();
            return;
        case kTagLength:
            // Not a field of this block: the length is derived.
            return;
        default:
            break;
        }
    }
    // Whatever the switch did not take, such as the two levels stored as doubles, is left to the
    // base block.
    CMFIProperties::LoadField(record);
}

void CModMFIProperties::SetDefaults()
{
    CMFIProperties::SetDefaults();
    swingType = 1;
    pivots = 6;
    useAll = 0;
}

// --- CModMFI ---------------------------------------------------------------------------

CModMFI::CModMFI(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = study_ids::kModMFI;
    overlay = false;
    inheritsFormat = 1;
    AddField(outputs, "Mod MFI", FIELD_PRIMARY);
    AddField(outputs, "Upper", FIELD_NO_INPUT);
    AddField(outputs, "Lower", FIELD_NO_INPUT);
    input.outputIndex = CMFI::kCloseColumn;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, CMFI::kCloseColumn);
}

void CModMFI::Calculate()
{
    const CField* close = input.GetSeries();
    // The null test must stay first, since input.source is read only once a series exists. The
    // volume column is dereferenced below, so a source with too few outputs ends the pass with the
    // outputs untouched.
    if (close == nullptr || close->count() <= 0 || input.source->outputs.size() <= CMFI::kVolumeColumn)
        return;
    const int count = close->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // A later pass starts at the last computed bar itself, so that bar is worked out again from
    // its present price. If that bar is 100 and count is 103, from is 100; if the input shrank to
    // 60 bars, from is 59.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    const FieldVector& columns = input.source->outputs;
    // Fewer than two swings give a period of 0 and no index values.
    derivedLength = CalcCycleMFI(*columns[CMFI::kHighColumn], *columns[CMFI::kLowColumn], *close,
                                 *columns[CMFI::kVolumeColumn], *outputs[kIndex], *outputs[kUpper],
                                 *outputs[kLower], from, swingType, useAll ? kMaxPivots : pivots);
    EndCalculate(count);
}

void CModMFI::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                   const CTimeScalePane* timeAxis)
{
    DrawIndexByDisplayType(*this, dc, plot, valueAxis, timeAxis, *outputs[kIndex], *this);
}

void CModMFI::GetValueRange(int firstBar, int lastBar)
{
    GetIndexValueRange(*this, firstBar, lastBar, *outputs[kIndex], static_cast<COLORREF>(pen.color));
}

void CModMFI::FillDataWindow(int bar, DataWindowRows& rows)
{
    FillIndexDataWindow(*this, bar, *outputs[kIndex], static_cast<COLORREF>(pen.color), rows);
}

void CModMFI::ApplyProperties(const CStudyProperties& block)
{
    if (const auto* edited = dynamic_cast<const CModMFIProperties*>(&block))
    {
        // derivedLength is part of the block, so the assignment below would overwrite it with the
        // value in the edited copy. Keeping it aside leaves the title in step with the outputs
        // until the next pass.
        const int derived = derivedLength;
        static_cast<CModMFIProperties&>(*this) = *edited;
        derivedLength = derived;
    }
}

int CModMFI::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropModMFI, CModMFIProperties>(*this, *this, parent, choices, isNew,
                                                                  background);
}

void CModMFI::GetTitle(std::string& title) const
{
    // Reads "Mod MFI(-1)" until a pass has stored a period.
    title = "Mod MFI(" + std::to_string(derivedLength) + ")";
}

bool CModMFI::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CModMFI::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
