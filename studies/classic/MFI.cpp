/*
 * Computes a money-flow index from four columns of the source study and shows it as one line on a
 * fixed scale. Calculate resumes at the last computed bar and leaves the arithmetic to
 * CalcMoneyFlowIndex. Drawing, value range and Data Window row are free functions that receive the
 * study, the series and the look or colour, so other index studies can use them; the CMFI
 * overrides just pass their own output and settings. The display type decides whether levels and
 * shading accompany the line.
 */
#include "studies/classic/MFI.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/classic/DlgPropMFI.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolumeKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

// --- CMFIProperties ----------------------------------------------------------------

void CMFIProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagDisplayType, displayType);
    store.WriteInt(kTagLength, length);
    // Writes both levels and both colours. The display type is written separately above, although
    // LoadBandField reads it together with them.
    SaveBandLevels(store, upperLevel, lowerLevel, upperColor, lowerColor);
}

void CMFIProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CMFIProperties::LoadField(const FlexiRecord& record)
{
    // Handles the display type, levels and colours and returns true once it has taken the record,
    // which leaves the length for the code below.
    if (LoadBandField(record, displayType, upperLevel, lowerLevel, upperColor, lowerColor))
        return;
    // A stored 0 becomes 1 and a stored 5000 becomes 1000; a record of another kind is ignored.
    if (record.tag == kTagLength && record.kind == CFlexiStore::kindInt)
        length = std::clamp(record.GetInt(), kMinLength, kMaxLength);
}

void CMFIProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CMFIProperties::SetDefaults()
{
    length = 21;
    displayType = kLineWithBands;
    // Init comes before the colour so that it cannot undo it.
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 204, 51));
    upperLevel = 80.0;
    lowerLevel = 20.0;
    upperColor = RGB(51, 102, 204);
    lowerColor = RGB(204, 51, 51);
}

// --- shared drawing -----------------------------------------------------------------

void DrawIndexByDisplayType(const CStudy& study, CDC* dc, const CRect& plot,
                            const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                            const CField& index, const CMFIProperties& look)
{
    // Without values even the level lines are left out.
    if (index.count() <= 0)
        return;
    const int type = look.displayType;
    // Type 1 draws levels, type 3 shading, type 2 both and type 0 neither.
    if (type == CMFIProperties::kLineWithBands || type == CMFIProperties::kLineWithBandsAndShading)
    {
        study.DrawLevelLine(dc, plot, valueAxis, look.upperLevel, look.upperColor, 1);
        study.DrawLevelLine(dc, plot, valueAxis, look.lowerLevel, look.lowerColor, 1);
    }
    if (type == CMFIProperties::kLineWithBandsAndShading || type == CMFIProperties::kLineWithShading)
        study.FillLevelZones(dc, plot, valueAxis, timeAxis, index, look.upperColor, look.lowerColor,
                             look.upperLevel, look.lowerLevel);
    // Drawn for any type, even an unknown one, and last, so that levels and shading lie beneath
    // it.
    study.DrawSeriesLine(dc, plot, valueAxis, timeAxis, index, look.pen);
}

void GetIndexValueRange(CStudy& study, int firstBar, int lastBar, const CField& index, COLORREF fill)
{
    // When the view holds no computed bar, the earlier range and badges stay.
    if (lastBar < 0 || firstBar > study.GetLastComputed())
        return;
    // Fixed limits, whatever the visible values are, so the levels keep their height while the
    // chart scrolls.
    study.rangeHigh = 100;
    study.rangeLow = 0;
    if (!study.badgeFlag)
        return;
    study.valueScale.KeepFirstBadge();
    // The last visible bar itself: no search for an earlier value.
    const double value = index.value(lastBar);
    // A bar without a value gets no badge. The text is white or black, whichever ContrastTextColor
    // picks against the fill.
    if (value != NO_VALUE)
        study.valueScale.AddBadge(value, study.numberFormat,
                                  ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
}

void FillIndexDataWindow(const CStudy& study, int bar, const CField& index, COLORREF colour,
                         DataWindowRows& rows)
{
    // Unlike the badge, the row is added even when the bar holds NO_VALUE.
    if (study.dataWindowFlag && bar >= 0 && bar < index.count())
        rows.AddRow(index.Name().c_str(), static_cast<int>(colour), index.value(bar), study.numberFormat);
}

// --- CMFI ---------------------------------------------------------------------------

CMFI::CMFI(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = study_ids::kMoneyFlowIndex;
    overlay = false;
    inheritsFormat = 1;
    AddField(outputs, "MFI", FIELD_PRIMARY);
    // Set even without a source, so that the input refers to the close column once one is
    // connected.
    input.outputIndex = kCloseColumn;
    if (sourceStudy != nullptr)
    {
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        SetSource(sourceStudy, kCloseColumn);
    }
}

void CMFI::Calculate()
{
    // This is the close because the constructor points the input at kCloseColumn. It is tested for
    // null before input.source is used. The default length of 21 needs at least 22 bars.
    const CField* close = input.GetSeries();
    // The first bar has no earlier typical price: more bars than Length are needed.
    if (close == nullptr || close->count() <= length || input.source->outputs.size() <= kVolumeColumn)
        return;
    const int count = close->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // The last computed bar is done again, as its prices and volume may have changed since. With
    // bar 99 computed and 101 bars now, work starts at 99.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // The size test above requires more than 6 outputs, so the high and low columns, with their
    // smaller indexes, exist as well.
    const FieldVector& columns = input.source->outputs;
    CalcMoneyFlowIndex(*columns[kHighColumn], *columns[kLowColumn], *close, *columns[kVolumeColumn],
                       *outputs[0], from, length);
    EndCalculate(count);
}

void CMFI::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    // The object is passed twice: first as the study that draws, then as the settings that give
    // levels, colours and pen.
    DrawIndexByDisplayType(*this, dc, plot, valueAxis, timeAxis, *outputs[0], *this);
}

void CMFI::GetValueRange(int firstBar, int lastBar)
{
    // The line's own colour fills the badge, so the two can be matched by eye.
    GetIndexValueRange(*this, firstBar, lastBar, *outputs[0], static_cast<COLORREF>(pen.color));
}

void CMFI::FillDataWindow(int bar, DataWindowRows& rows)
{
    FillIndexDataWindow(*this, bar, *outputs[0], static_cast<COLORREF>(pen.color), rows);
}

void CMFI::ApplyProperties(const CStudyProperties& block)
{
    // Copies the settings part alone and leaves the computed output and the input in place. A
    // block of another type changes nothing.
    if (const auto* edited = dynamic_cast<const CMFIProperties*>(&block))
        static_cast<CMFIProperties&>(*this) = *edited;
}

int CMFI::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropMFI, CMFIProperties>(*this, *this, parent, choices, isNew, background);
}

void CMFI::GetTitle(std::string& title) const
{
    title = "MFI(" + std::to_string(length) + ")";
}

bool CMFI::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CMFI::Save(CFlexiStore& store) const
{
    // False: no input reference is written, so the column set in the constructor is not part of
    // the record.
    SaveStudyRecord(store, this, false);
}
