/*
 * Keeps a running accumulation/distribution total in one output, computed from the source's high,
 * low, close and volume columns. Calculate fills that output, and the drawing, scaling and data
 * window methods read it afterwards. The line's pen is the only setting, so loading, saving and
 * editing deal with nothing else.
 */
#include "studies/classic/AccumDstrb.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropAccumDstrb.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolumeKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

void CAccumDstrbProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CAccumDstrbProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CAccumDstrbProperties::SetDefaults()
{
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
}

CAccumDstrb::CAccumDstrb(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = study_ids::kAccumDistribution;
    overlay = false;
    inheritsFormat = 1;
    AddField(outputs, "AccumDstrb", FIELD_PRIMARY);
    input.outputIndex = kCloseColumn;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kCloseColumn);
}

void CAccumDstrb::Calculate()
{
    const CField* close = input.GetSeries();
    // Volume is column 6, so the source needs at least seven outputs. This check also covers the
    // high and low columns read below without further tests.
    if (close == nullptr || close->count() <= 0 || input.source->outputs.size() <= kVolumeColumn)
        return;
    const int count = close->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Later runs start again at the last computed bar rather than after it, so that bar's value is
    // refreshed when its prices or volume have changed.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    const FieldVector& columns = input.source->outputs;
    CalcAccumDistribution(*columns[kHighColumn], *columns[kLowColumn], *close, *columns[kVolumeColumn],
                          *outputs[0], from);
    EndCalculate(count);
}

void CAccumDstrb::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                       const CTimeScalePane* timeAxis)
{
    if (outputs[0]->count() > 0)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
}

void CAccumDstrb::GetValueRange(int firstBar, int lastBar)
{
    // The range is reset before the early return, so a view without bars leaves the high below the
    // low instead of keeping the previous range.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
    const CField& sum = *outputs[0];
    if (lastBar < 0 || firstBar >= sum.count())
        return;
    // The view can extend past the data on either side; both ends are cut to existing cells before
    // the loop.
    const int last = std::min(lastBar, sum.count() - 1);
    for (int bar = std::max(firstBar, 0); bar <= last; ++bar)
        ExtendValueRange(sum, bar);
    if (!badgeFlag || !IsComputed())
        return;
    // Runs before AddBadge, so it acts on badges left by earlier calls and not on the new one.
    valueScale.KeepFirstBadge();
    // No search for an earlier value: a gap at the last bar shows no badge.
    const double value = sum.value(std::min(lastBar, GetLastComputed()));
    const COLORREF fill = static_cast<COLORREF>(pen.color);
    if (value != NO_VALUE)
        valueScale.AddBadge(value, numberFormat, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)),
                            fill);
}

void CAccumDstrb::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& sum = *outputs[0];
    if (dataWindowFlag && bar >= 0 && bar < sum.count())
        rows.AddRow(sum.Name().c_str(), pen.color, sum.value(bar), numberFormat);
}

void CAccumDstrb::ApplyProperties(const CStudyProperties& block)
{
    // Copying the pen covers the whole block. A block of another type leaves the study unchanged.
    if (const auto* edited = dynamic_cast<const CAccumDstrbProperties*>(&block))
        pen = edited->pen;
}

int CAccumDstrb::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropAccumDstrb, CAccumDstrbProperties>(*this, *this, parent, choices,
                                                                          isNew, background);
}

bool CAccumDstrb::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CAccumDstrb::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, false);
}
