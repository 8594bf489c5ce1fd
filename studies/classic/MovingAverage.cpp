/*
 * Averages one input series and draws the result as a single line, which can be shifted to the
 * right. The property block stores and loads the settings; the study links to an input, computes
 * from it and reports range, badge and data window values. Calculate does nothing until the input
 * is long enough, so the reading methods each check for an empty or uncomputed output. The output
 * name is built from the settings and has to be refreshed once they are loaded.
 */
#include "studies/classic/MovingAverage.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/classic/DlgPropMA.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyDialog.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CMovingAverageProperties ------------------------------------------------

void CMovingAverageProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagOffset, offset);
    store.WriteInt(kTagType, type);
    store.WriteInt(kTagSource, source);
}

void CMovingAverageProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CMovingAverageProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    // A damaged or foreign record must not ask for an average longer than
    // any chart, nor shift it so far that the outputs grow without bound.
    switch (record.tag)
    {
    case kTagLength:
        // A stored length of 0 becomes 1 and one of 5000 becomes 1000. Type and source below are
        // taken as stored.
        length = std::clamp(record.GetInt(), kMinLength, kMaxLength);
        break;
    case kTagOffset:
        offset = std::clamp(record.GetInt(), 0, kMaxOffset);
        break;
    case kTagType:
        type = record.GetInt();
        break;
    case kTagSource:
        source = record.GetInt();
        break;
    default:
        break;
    }
}

void CMovingAverageProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CMovingAverageProperties::SetDefaults()
{
    type = MA_SIMPLE;
    length = kDefaultLength;
    offset = 0;
    source = kDefaultSource;
    pen.Init();
    pen.color = static_cast<std::int32_t>(kDefaultColor);
}

// --- CMovingAverage ----------------------------------------------------------

CMovingAverage::CMovingAverage(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    AddField(outputs, "MA", FIELD_PRIMARY);
    if (sourceStudy != nullptr)
    {
        const int primary = sourceStudy->GetPrimaryOutputIndex();
        SetSource(sourceStudy, primary);
        // Keeps the setting equal to the output just linked, so the dialog and the saved record
        // name the input really in use.
        source = primary;
        // The value scale copies numberFormat on the next line, so this has to be set first.
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
}

CMovingAverage::~CMovingAverage() = default;

void CMovingAverage::Calculate()
{
    const CField* series = input.GetSeries();
    if (series == nullptr)
        return;
    const int count = series->count();
    // length plus shift bars must exist before anything is computed: with a length of 10 and an
    // offset of 5, 14 bars do nothing and 15 are enough. Clamping here as well bounds the output
    // size for an offset that did not come through LoadField.
    const int shift = std::clamp(offset, 0, kMaxOffset);
    // Too short an input leaves the outputs as they were.
    if (count <= 0 || count < length + shift)
        return;
    // The shifted average runs past the last input bar, so the output needs shift extra cells: 100
    // bars with an offset of 5 take 105.
    GrowFields(outputs, 0, shift + count, kSpareCells, true);
    // from counts input bars, not shifted output cells. The last computed bar is done again
    // because its price may have changed; the min covers an input that got shorter.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    CalcMovingAverage(*series, *outputs[0], from, length, shift, type);
    // Records the input count, without the shift, so that the next from is again an input bar.
    EndCalculate(count);
}

void CMovingAverage::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    if (outputs[0]->count() > 0)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
}

void CMovingAverage::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& average = *outputs[0];
    // Both start at the far end of the range, so the first real value replaces them. A low still
    // at DBL_MAX tells that no value was found.
    double low = DBL_MAX;
    double high = -DBL_MAX;
    SeriesMinMax(average, std::max(firstBar, 0), lastBar, low, high);
    // Only missing values in view: the range stays as it was.
    if (low != DBL_MAX)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (badgeFlag)
    {
        valueScale.KeepFirstBadge();
        const COLORREF fill = static_cast<COLORREF>(pen.color);
        valueScale.AddBadge(SeriesLastValid(average, lastBar), numberFormat,
                            ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    }
}

void CMovingAverage::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& average = *outputs[0];
    if (!dataWindowFlag || bar < 0 || bar >= average.count())
        return;
    rows.AddRow(average.Name().c_str(), pen.color, average.value(bar), numberFormat);
}

void CMovingAverage::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CMovingAverageProperties*>(&block);
    // A block of another type is ignored, and the study keeps all its settings.
    if (edited == nullptr)
        return;
    length = edited->length;
    offset = edited->offset;
    type = edited->type;
    pen = edited->pen;
    // The source is not copied with the other settings. The new choice is passed along with the
    // member that still holds the old one, so both are known at this point.
    FollowSourceChoice(*this, block, edited->source, source);
}

int CMovingAverage::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditSourcedStudyProperties<CDlgPropMA, CMovingAverageProperties>(*this, *this, parent, choices,
                                                                            isNew);
}

void CMovingAverage::GetTitle(std::string& title) const
{
    // Types other than the exponential and weighted ones get no suffix, so a simple average reads
    // like "MA(Close,10,0)".
    const char* suffix = "";
    if (type == MA_EXPONENTIAL)
        suffix = ",Exp";
    else if (type == MA_WEIGHTED)
        suffix = ",Wted";
    title = "MA(" + input.GetSeriesName() + "," + std::to_string(length) + "," + std::to_string(offset) +
            suffix + ")";
}

COLORREF CMovingAverage::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CMovingAverage::Load(CFlexiStore& store)
{
    const bool ok = LoadStudyRecord(store, this);
    // The title depends on the length, offset, type and input, so the name is rebuilt after the
    // record is read. This happens even when loading failed, and the result of the load is still
    // what is returned.
    UpdateOutputNames();
    return ok;
}

void CMovingAverage::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CMovingAverage::UpdateOutputNames()
{
    std::string title;
    GetTitle(title);
    outputs[0]->SetName(title);
}
