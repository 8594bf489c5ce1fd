/*
 * Computes and paints one column of the source study, volume or open interest, as a histogram with
 * a simple moving average. The constructor fixes the column; Calculate copies it into the first
 * output and derives the average from that copy. Drawing, scaling and the data window read those
 * two outputs and do nothing until a calculation has finished. The settings sit in a separate base
 * class, so that the dialog can edit a copy and hand it back as one block.
 */
#include "studies/classic/Volume.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropVolume.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

// --- CVolumeProperties ---------------------------------------------------------

void CVolumeProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagUpColor, static_cast<std::int32_t>(upColor));
    store.WriteInt(kTagDownColor, static_cast<std::int32_t>(downColor));
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagDisplayAverage, displayAverage);
}

void CVolumeProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CVolumeProperties::LoadField(const FlexiRecord& record)
{
    // The fields are all stored as integers, so a record of another kind is ignored even if its
    // tag matches. An unknown tag is skipped too, and a field without a record keeps its present
    // value.
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagUpColor:
        upColor = static_cast<COLORREF>(value);
        break;
    case kTagDownColor:
        downColor = static_cast<COLORREF>(value);
        break;
    case kTagLength:
        // Outside bytes must not ask for an average longer than any chart.
        length = std::clamp(value, kMinLength, kMaxLength);
        break;
    case kTagDisplayAverage:
        displayAverage = value;
        break;
    default:
        break;
    }
}

void CVolumeProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CVolumeProperties::SetDefaults()
{
    length = 20;
    upColor = RGB(51, 204, 51);
    downColor = RGB(204, 51, 51);
    pen.Init();
    // Set after Init so that this colour is the one that stands.
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    displayAverage = 1;
}

// --- CVolume -------------------------------------------------------------------

CVolume::CVolume(CStudy* sourceStudy, CChartInfo* chartInfo, int id, int inputColumn) : CStudy(chartInfo, id)
{
    // Any column other than kOpenInterestColumn is treated as volume, and the index stored below
    // is normalised to match.
    const bool openInterest = inputColumn == kOpenInterestColumn;
    commandId = openInterest ? study_ids::kOpenInterest : study_ids::kVolume;
    overlay = false;
    numberFormat = kDisplayFormat;
    inheritsFormat = 0;
    AddField(outputs, openInterest ? "OI" : "Vol", FIELD_PRIMARY);
    AddField(outputs, openInterest ? "OI-MA" : "MA", 0);
    // Set even without a source, because ShowsOpenInterest, and through it the title, depends on
    // this index.
    input.outputIndex = openInterest ? kOpenInterestColumn : kVolumeColumn;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, input.outputIndex);
}

void CVolume::Calculate()
{
    const CField* series = input.GetSeries();
    if (series == nullptr || series->count() <= 0)
        return;
    const int count = series->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // The last computed bar is done again because its value may have changed since. With
    // GetLastComputed() at 99 and 101 values, from is 99 and bars 99 and 100 are calculated; if
    // the series shrank to 80 values, from is 79.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    // The copy comes before the average, which is calculated from the copied values.
    outputs[kValue]->CopyFrom(*series, from, 0);
    // Computed whether shown or not: it widens the scale either way.
    CalcSimpleMA(*outputs[kValue], *outputs[kAverage], from, length, 0);
    EndCalculate(count);
}

void CVolume::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                   const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    // A source without a close (not a price study) has no direction: every
    // bar takes the up colour.
    static const CField noClose("Close");
    const CField* close = &noClose;
    // The close can be indexed only if the source has at least four outputs, so the size is tested
    // first.
    if (input.source != nullptr && static_cast<int>(input.source->outputs.size()) > kCloseColumn)
        close = input.source->outputs[kCloseColumn].get();
    DrawVolumeHistogram(dc, plot, valueAxis, timeAxis, *outputs[kValue], *close, upColor, downColor);
    if (displayAverage == 1)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kAverage], pen);
}

void CVolume::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // Starting at 0 keeps the base line of the histogram in the range: values between 500 and 900
    // give a scale from 0, not from 500.
    rangeHigh = 0;
    rangeLow = 0;
    for (int bar = std::max(firstBar, 0); bar <= lastBar; ++bar)
    {
        ExtendValueRange(*outputs[kValue], bar);
        ExtendValueRange(*outputs[kAverage], bar);
    }
    // The range is needed with or without badges, so this test comes after the loop.
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    const auto badge = [&](const CField& series, COLORREF fill)
    {
        const double value = SeriesLastValid(series, lastBar);
        // A series without a valid value up to here, such as an average still short of bars, gets
        // no badge.
        if (value != NO_VALUE)
            valueScale.AddBadge(value, kDisplayFormat,
                                ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    };
    // The badge has the up colour even when the last bar itself is drawn in the down colour.
    badge(*outputs[kValue], upColor);
    if (displayAverage)
        badge(*outputs[kAverage], static_cast<COLORREF>(pen.color));
}

void CVolume::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || !IsComputed() || bar < 0 || bar > GetLastComputed())
        return;
    rows.AddRow(outputs[kValue]->Name().c_str(), static_cast<int>(upColor), outputs[kValue]->value(bar),
                kDisplayFormat);
    if (displayAverage)
        rows.AddRow(outputs[kAverage]->Name().c_str(), pen.color, outputs[kAverage]->value(bar),
                    kDisplayFormat);
}

void CVolume::ApplyProperties(const CStudyProperties& block)
{
    // A block that belongs to another kind of study fails the cast and changes nothing. The
    // assignment goes through the properties base, so the outputs and the input of this study stay
    // as they are.
    if (const auto* edited = dynamic_cast<const CVolumeProperties*>(&block))
        static_cast<CVolumeProperties&>(*this) = *edited;
}

int CVolume::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    CDlgPropVolume dialog(parent);
    dialog.caption = ShowsOpenInterest() ? "Open Interest" : "Volume";
    ApplyDefaultFiles(*this, dialog.files, isNew);
    // Copied after ApplyDefaultFiles, so that settings changed by that call also show in the
    // dialog.
    static_cast<CVolumeProperties&>(dialog) = *this;
    dialog.study = this;
    dialog.inputChoices = choices;
    dialog.chartBackground = ChartBackground();
    const int result = static_cast<int>(dialog.DoModal());
    // The edits live in the dialog's own copy until this point; any other result drops them.
    if (result == kStudyDialogOk)
        ApplyProperties(dialog);
    return result;
}

void CVolume::GetTitle(std::string& title) const
{
    title = ShowsOpenInterest() ? "Open Interest" : "Volume";
}

COLORREF CVolume::GetColor() const
{
    return upColor;
}

bool CVolume::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CVolume::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
