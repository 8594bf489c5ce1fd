/*
 * Computes Chaikin money flow from the high, low, close and volume outputs of the source study and
 * paints it as a histogram. The linked input is the close; the other columns are taken from the
 * same source by fixed index. The single output is named after the title, which contains the
 * length, so whatever changes the length must be followed by NameOutputAfterTitle. Calculate
 * resumes at the last computed bar, and the drawing and range methods work from the stored output.
 */
#include "studies/classic/CMF.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/classic/DlgPropCMF.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolumeKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CCMFProperties --------------------------------------------------------------

void CCMFProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
}

void CCMFProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CCMFProperties::LoadField(const FlexiRecord& record)
{
    // Other tags and kinds are ignored. A stored length of 0 becomes 1 and 5000 becomes 1000.
    if (record.kind == CFlexiStore::kindInt && record.tag == kTagLength)
        length = std::clamp(record.GetInt(), kMinLength, kMaxLength);
}

void CCMFProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CCMFProperties::SetDefaults()
{
    length = 21;
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
}

// --- CCMF -----------------------------------------------------------------------------

CCMF::CCMF(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = study_ids::kChaikinMoneyFlow;
    overlay = false;
    inheritsFormat = 1;
    // The output must exist before it is named, since NameOutputAfterTitle writes to outputs[0].
    AddField(outputs, "", FIELD_PRIMARY);
    NameOutputAfterTitle();
    input.outputIndex = kCloseColumn;
    if (sourceStudy != nullptr)
    {
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        SetSource(sourceStudy, kCloseColumn);
    }
}

// Called from the constructor, ApplyProperties and Load, the places that set the length. During
// construction the virtual GetTitle call resolves to this class's version.
void CCMF::NameOutputAfterTitle()
{
    std::string title;
    GetTitle(title);
    outputs[0]->SetName(title);
}

void CCMF::Calculate()
{
    const CField* close = input.GetSeries();
    // The size test comes last, so input.source is read only after a series was found. It also
    // covers the high and low columns, whose indexes are below that of volume.
    if (close == nullptr || close->count() < length || close->count() <= 0 ||
        input.source->outputs.size() <= kVolumeColumn)
        return;
    const int count = close->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Starts at the last computed bar, not after it, because that bar may have changed since.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    const FieldVector& columns = input.source->outputs;
    CalcChaikinMoneyFlow(*columns[kHighColumn], *columns[kLowColumn], *close, *columns[kVolumeColumn],
                         *outputs[0], from, length);
    EndCalculate(count);
}

void CCMF::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (outputs[0]->count() > 0)
        DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[0], static_cast<COLORREF>(pen.color), true);
}

void CCMF::GetValueRange(int firstBar, int lastBar)
{
    // A view with no computed bar in it leaves the earlier range and badge alone.
    if (lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& flow = *outputs[0];
    // The zero line is not forced into the range.
    rangeHigh = -DBL_MAX;
    // Starting inverted lets the first value found set both ends.
    rangeLow = DBL_MAX;
    const int last = std::min(lastBar, flow.count() - 1);
    for (int bar = std::max(firstBar, 0); bar <= last; ++bar)
        ExtendValueRange(flow, bar);
    if (!badgeFlag || flow.count() <= 0)
        return;
    valueScale.KeepFirstBadge();
    // The value at the right edge of the view, or of the newest bar when the view reaches past the
    // data.
    const double value = flow.value(last);
    const COLORREF fill = static_cast<COLORREF>(pen.color);
    if (value != NO_VALUE)
        valueScale.AddBadge(value, numberFormat, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)),
                            fill);
}

void CCMF::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& flow = *outputs[0];
    // The row label is the output's name, so it follows the length, as in "CMF(21)".
    if (dataWindowFlag && bar >= 0 && bar < flow.count())
        rows.AddRow(flow.Name().c_str(), pen.color, flow.value(bar), numberFormat);
}

void CCMF::ApplyProperties(const CStudyProperties& block)
{
    if (const auto* edited = dynamic_cast<const CCMFProperties*>(&block))
    {
        // Only these two settings are taken over; the pen's other fields keep their values.
        length = edited->length;
        pen.color = edited->pen.color;
    }
    NameOutputAfterTitle();
}

int CCMF::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropCMF, CCMFProperties>(*this, *this, parent, choices, isNew, background);
}

void CCMF::GetTitle(std::string& title) const
{
    title = "CMF(" + std::to_string(length) + ")";
}

bool CCMF::Load(CFlexiStore& store)
{
    const bool loaded = LoadStudyRecord(store, this);
    // Renamed even when loading fails, because the length may already have been read by then.
    NameOutputAfterTitle();
    return loaded;
}

void CCMF::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
