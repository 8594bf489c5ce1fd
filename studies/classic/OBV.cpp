/*
 * Turns the close and volume columns of a source study into one output series, outputs[0], and
 * shows it with a single pen. Calculate fills that series, from bar 0 on the first run and from
 * where the previous run ended later on. Draw, GetValueRange and FillDataWindow only read the
 * series, so they depend on Calculate having run. The pen lives in the property base class, where
 * the dialog, the store and the drawing code share it.
 */
#include "studies/classic/OBV.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropOBV.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "studies/framework/VolumeKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

void COBVProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void COBVProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void COBVProperties::SetDefaults()
{
    pen.Init();
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
}

COBV::COBV(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = study_ids::kOBV;
    overlay = false;
    numberFormat = 0;
    inheritsFormat = 0;
    AddField(outputs, "OBV", FIELD_PRIMARY);
    input.outputIndex = kCloseColumn;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kCloseColumn);
}

void COBV::Calculate()
{
    const CField* close = input.GetSeries();
    // The size test guards the volume lookup below: kVolumeColumn is 6, so the source needs at
    // least seven outputs.
    if (close == nullptr || close->count() <= 0 || input.source->outputs.size() <= kVolumeColumn)
        return;
    const int count = close->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // The minimum keeps the start inside the series: if GetLastComputed() gives 99 but only 80
    // bars remain, the run starts at bar 79.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    CalcOnBalanceVolume(*input.source->outputs[kVolumeColumn], *close, *outputs[0], from);
    EndCalculate(count);
}

void COBV::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (outputs[0]->count() > 0)
        DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[0], pen);
}

void COBV::GetValueRange(int firstBar, int lastBar)
{
    if (lastBar < 0 || firstBar > GetLastComputed())
        return;
    const CField& obv = *outputs[0];
    // Nothing present leaves the range empty (+-DBL_MAX).
    SeriesMinMax(obv, std::max(firstBar, 0), lastBar, rangeLow, rangeHigh);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // The badge belongs to the range asked for: it takes the last present value at or before
    // lastBar, not the newest one of the series.
    const double value = SeriesLastValid(obv, lastBar);
    const COLORREF fill = static_cast<COLORREF>(pen.color);
    if (value != NO_VALUE)
        valueScale.AddBadge(value, 0, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
}

void COBV::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& obv = *outputs[0];
    if (dataWindowFlag && bar >= 0 && bar < obv.count())
        rows.AddRow(obv.Name().c_str(), pen.color, obv.value(bar), numberFormat);
}

void COBV::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type fails the cast and leaves the pen as it was.
    if (const auto* edited = dynamic_cast<const COBVProperties*>(&block))
        pen = edited->pen;
}

int COBV::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropOBV, COBVProperties>(*this, *this, parent, choices, isNew, background);
}

bool COBV::Load(CFlexiStore& store)
{
    const int dataWindowBefore = dataWindowFlag;
    const bool loaded = LoadStudyRecord(store, this);
    // Loading may overwrite the flag, so the value from before the load is put back for older
    // stores: version 100 restores it, version 101 keeps what was read.
    if (store.formatVersion < kDataWindowVersion)
        dataWindowFlag = dataWindowBefore;
    return loaded;
}

void COBV::Save(CFlexiStore& store) const
{
    // The study always reads the source it was made with: no input group.
    SaveStudyRecord(store, this, false);
}
