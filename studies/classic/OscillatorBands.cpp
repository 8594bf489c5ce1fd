#include "studies/classic/OscillatorBands.h"

#include "chart/TimeScalePane.h"
#include "platform/base/ControlMessages.h"
#include "studies/framework/Study.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>

void DrawOscillatorBands(const CStudy& study, CDC* dc, const CRect& plot,
                         const CVerticalPriceScale& valueAxis, const CTimeScalePane* timeAxis,
                         std::initializer_list<const COperator*> shaded, const OscillatorBands& bands)
{
    using namespace oscillator_display;
    if (bands.displayType == kLineWithBands || bands.displayType == kLineWithBandsAndShading)
    {
        study.DrawLevelLine(dc, plot, valueAxis, bands.upperLevel, bands.upperColor, bands.lineWidth);
        study.DrawLevelLine(dc, plot, valueAxis, bands.lowerLevel, bands.lowerColor, bands.lineWidth);
    }
    if (bands.displayType == kLineWithBandsAndShading || bands.displayType == kLineWithShading)
        for (const COperator* series : shaded)
            study.FillLevelZones(dc, plot, valueAxis, timeAxis, *series, bands.upperColor, bands.lowerColor,
                                 bands.upperLevel, bands.lowerLevel);
}

void AddLastValueBadge(CStudy& study, const COperator& series, int bar, int format, COLORREF fill)
{
    if (bar < 0 || series.count() <= 0)
        return;
    const double value = SeriesLastValid(series, std::min(bar, series.count() - 1));
    if (value == NO_VALUE)
        return;
    study.valueScale.AddBadge(value, format, ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
}

void FillDisplayTypeCombo(CWnd* dialog, int comboId)
{
    static constexpr const char* kNames[] = {"Line", "Line with Bands", "Line with Bands and Shading",
                                             "Line with Shading"};
    if (CWnd* combo = dialog->GetDlgItem(comboId))
        for (const char* name : kNames)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}
