/*
 * Copies the volume and open interest columns of the input study into its own outputs and averages
 * the copied volume, so later painting reads just these outputs. Calculate has to have run once:
 * the drawing, scaling and data window methods return at once while nothing is computed. The
 * background method paints the open interest area, the main one the volume bars, the average and,
 * with the cross hairs on, the legend. The settings class supplies colours, length and pen.
 */
#include "studies/classic/VolOI.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/util/DisplayFormat.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/StudyFactory.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

void CVolOIProperties::SetDefaults()
{
    volumeColor = RGB(204, 204, 51);
    openInterestColor = RGB(51, 102, 204);
    length = 20;
    pen.Init();
    // Set after Init, so that this colour is the one that stays.
    pen.color = static_cast<std::int32_t>(RGB(204, 51, 51));
}

CVolOI::CVolOI(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = study_ids::kVolOI;
    overlay = false;
    numberFormat = kDisplayFormat;
    inheritsFormat = 0;
    // The order of the three calls gives the indices in Output: 0 volume, 1 open interest, 2
    // average. The other methods reach the series by these numbers, so both must change together.
    AddField(outputs, "Vol", FIELD_PRIMARY);
    AddField(outputs, "OI", 0);
    AddField(outputs, "VMa", 0);
    input.outputIndex = kVolumeColumn;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kVolumeColumn);
}

void CVolOI::Calculate()
{
    const CField* volume = input.GetSeries();
    if (volume == nullptr || volume->count() <= 0)
        return;
    const int count = volume->count();
    GrowFields(outputs, 0, count, kSpareCells, false);
    // Starts again at the last computed bar, not after it, because that bar may have changed
    // since. With bar 99 computed and 101 bars now, the work covers 99 and 100. If the series has
    // shrunk to 50 bars, the minimum moves the start to 49.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    outputs[kVolume]->CopyFrom(*volume, from, 0);
    // Averages the copy and not the source, so the copy has to come first.
    CalcSimpleMA(*outputs[kVolume], *outputs[kAverage], from, length, 0);
    // A source without open interest leaves it missing.
    if (input.source->outputs.size() > kOpenInterestColumn)
        outputs[kOpenInterest]->CopyFrom(*input.source->outputs[kOpenInterestColumn], from, 0);
    else
        outputs[kOpenInterest]->SetCount(count);
    EndCalculate(count);
}

void CVolOI::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                            const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    const COLORREF background = ChartBackground();
    FillAboveLevel(dc, plot, valueAxis, timeAxis, *outputs[kOpenInterest], openInterestColor, background,
                   0.0);
}

void CVolOI::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                  const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    DrawHistogram(dc, plot, valueAxis, timeAxis, *outputs[kVolume], volumeColor, true);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, *outputs[kAverage], pen);
    if (chart == nullptr || !chart->crossHairs || timeAxis == nullptr)
        return;
    // The marked index may be negative or lie beyond the last computed bar. In both cases there is
    // nothing to read and no legend is drawn.
    const int marked = timeAxis->GetMarkedIndex();
    if (marked < 0 || marked > GetLastComputed())
        return;
    // The text colour, background mode and font are kept here and put back at the end, so later
    // painting on the same device context is not affected.
    const COLORREF oldText = dc->GetTextColor();
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&chart->normalFont);
    const int left = plot.left + chart->spaceWidth;
    // Measured after the font is selected, since the width depends on it. Both rows share this
    // column, set by the "Vol:" label: with the plot at 10, a space of 4 and a label 22 wide,
    // labels start at 14 and values at 40.
    const int valueX = plot.left + 2 * chart->spaceWidth + dc->GetTextExtent("Vol:").cx;
    const auto line = [&](const char* label, const CField& series, COLORREF colour, int y)
    {
        dc->SetTextColor(colour);
        dc->TextOut(left, y, label);
        const double value = series.value(marked);
        // A missing value leaves the label standing without a number.
        if (value == NO_VALUE)
            return;
        std::string text;
        FormatPrice(text, value, kDisplayFormat);
        dc->TextOut(valueX, y, text);
    };
    line("Vol:", *outputs[kVolume], volumeColor, plot.top);
    line("OI:", *outputs[kOpenInterest], openInterestColor, plot.top + chart->textHeight);
    dc->SelectObject(oldFont);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
}

void CVolOI::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || firstBar > GetLastComputed())
        return;
    // Starting both ends at 0 keeps the base of the volume bars inside the range, whatever values
    // follow.
    rangeHigh = 0;
    rangeLow = 0;
    for (int bar = std::max(firstBar, 0); bar <= lastBar; ++bar)
        for (const auto& output : outputs)
            ExtendValueRange(*output, bar);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    const auto badge = [&](const CField& series, COLORREF fill)
    {
        const double value = SeriesLastValid(series, lastBar);
        // A series without a value, such as the open interest of a source that has none, gets no
        // badge.
        if (value != NO_VALUE)
            valueScale.AddBadge(value, kDisplayFormat,
                                ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    };
    badge(*outputs[kVolume], volumeColor);
    badge(*outputs[kAverage], static_cast<COLORREF>(pen.color));
    badge(*outputs[kOpenInterest], openInterestColor);
}

void CVolOI::FillDataWindow(int bar, DataWindowRows& rows)
{
    if (!dataWindowFlag || !IsComputed() || bar < 0 || bar > GetLastComputed())
        return;
    rows.AddRow("Vol", static_cast<int>(volumeColor), outputs[kVolume]->value(bar), kDisplayFormat);
    rows.AddRow("VMa", pen.color, outputs[kAverage]->value(bar), kDisplayFormat);
    rows.AddRow("OI", static_cast<int>(openInterestColor), outputs[kOpenInterest]->value(bar),
                kDisplayFormat);
}

bool CVolOI::Load(CFlexiStore& store)
{
    // The null stands where other studies hand over themselves; the load and save functions of
    // this settings class are empty.
    return LoadStudyRecord(store, nullptr);
}

void CVolOI::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, nullptr, true);
}
