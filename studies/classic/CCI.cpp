/*
 * Computes the commodity channel index of one chosen output of the source study and paints it as a
 * line or a histogram. The study inherits its own settings block, so calculation and drawing read
 * the settings directly as members. Calculate fills two outputs, the index and a moving average,
 * and resumes at the last computed bar; Draw, GetValueRange and FillDataWindow read back just the
 * index. Settings are stored as tagged fields, the pen through its own pair of overrides.
 */
#include "studies/classic/CCI.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/classic/DlgPropCCI.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/OscillatorKernels.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

// --- CCCIProperties ------------------------------------------------------------

void CCCIProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagLength, length);
    store.WriteInt(kTagSource, source);
    store.WriteInt(kTagHistogram, histogram);
    store.WriteInt(kTagDisplayType, displayType);
    SaveBandLevels(store, upperLevel, lowerLevel, upperColor, lowerColor);
    store.WriteInt(kTagZeroColor, static_cast<std::int32_t>(zeroColor));
}

void CCCIProperties::SavePenList(CFlexiStore& store) const
{
    pen.Save(store);
}

void CCCIProperties::LoadField(const FlexiRecord& record)
{
    // The band helper sees each record first. displayType is written by SaveFields itself but read
    // back here, so the switch below has no case for it.
    if (LoadBandField(record, displayType, upperLevel, lowerLevel, upperColor, lowerColor))
        return;
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    // A stored 0 loads as 1 and a stored 5000 as 1000.
    case kTagLength:
        // Outside bytes must not ask for a window longer than any chart.
        length = std::clamp(value, kMinLength, kMaxLength);
        break;
    // Taken as stored: GetSourceSeries checks the range against the source study's outputs at each
    // use.
    case kTagSource:
        source = value;
        break;
    case kTagHistogram:
        histogram = value;
        break;
    case kTagZeroColor:
        zeroColor = static_cast<COLORREF>(value);
        break;
    // Unknown tags are skipped and leave the settings untouched.
    default:
        break;
    }
}

void CCCIProperties::LoadPenList(CFlexiStore& store)
{
    pen.Load(store);
}

void CCCIProperties::SetDefaults()
{
    length = 21;
    source = 5;
    pen.Init();
    // Set after Init, so this colour stands whatever Init puts there.
    pen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    histogram = 0;
    displayType = kLineWithBandsAndShading;
    upperLevel = 100;
    lowerLevel = -100;
    upperColor = RGB(51, 204, 51);
    lowerColor = RGB(204, 51, 51);
    zeroColor = RGB(51, 102, 204);
}

// --- CCCI ----------------------------------------------------------------------

CCCI::CCCI(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    // The order of these two calls must match the Output enum, whose values index outputs.
    AddField(outputs, "CCI", FIELD_PRIMARY);
    AddField(outputs, "MA", FIELD_NO_INPUT);
    // Older records hold no input reference: such a study links to the price study.
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

// Picks the series by the source setting, not by input.outputIndex. The pointer is borrowed from
// the source study, so fetch it anew for each calculation.
const CField* CCCI::GetSourceSeries() const
{
    if (input.source == nullptr || source < 0 || source >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(source)].get();
}

void CCCI::Calculate()
{
    const CField* series = GetSourceSeries();
    if (series == nullptr)
        return;
    const int count = series->count();
    // A length of 21 needs at least 21 bars; with fewer the outputs stay as they were.
    if (count <= 0 || count < length)
        return;
    GrowFields(outputs, 0, count, kSpareCells, false);
    // The last computed bar is calculated again because it may have changed. With bar 99 computed
    // and 101 bars present, bars 99 and 100 are done; the minimum keeps the start inside a series
    // that became shorter.
    const int from = IsComputed() ? std::min(GetLastComputed(), count - 1) : 0;
    CalcCCI(*series, *outputs[kAverage], *outputs[kCCI], from, length);
    EndCalculate(count);
}

void CCCI::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (!IsComputed())
        return;
    const CField& cci = *outputs[kCCI];
    const COLORREF lineColor = static_cast<COLORREF>(pen.color);
    DrawLevelLine(dc, plot, valueAxis, 0.0, zeroColor, 1);
    const bool bands = ShowsLevels(displayType);
    const bool shading = displayType == kLineWithBandsAndShading || displayType == kLineWithShading;
    if (bands)
    {
        DrawLevelLine(dc, plot, valueAxis, upperLevel, upperColor, 1);
        DrawLevelLine(dc, plot, valueAxis, lowerLevel, lowerColor, 1);
    }
    // The histogram replaces both the line and the zone fill. Shading then means bars coloured by
    // level.
    if (histogram)
    {
        if (shading)
            DrawLevelHistogram(dc, plot, valueAxis, timeAxis, cci, upperColor, lineColor, lowerColor,
                               upperLevel, lowerLevel);
        else
            DrawHistogram(dc, plot, valueAxis, timeAxis, cci, lineColor, true);
        return;
    }
    // Filled before the line is drawn, so the line stays visible on top.
    if (shading)
        FillLevelZones(dc, plot, valueAxis, timeAxis, cci, upperColor, lowerColor, upperLevel, lowerLevel);
    DrawSeriesLine(dc, plot, valueAxis, timeAxis, cci, pen);
}

void CCCI::GetValueRange(int firstBar, int lastBar)
{
    // The limits start inverted, so low <= high below holds only once a level or a value has set
    // them.
    double high = -DBL_MAX;
    double low = DBL_MAX;
    if (ShowsLevels(displayType))
    {
        // Starting from the levels keeps their lines in view even while the index stays between
        // them.
        high = upperLevel;
        low = lowerLevel;
    }
    const CField& cci = *outputs[kCCI];
    const bool inView = lastBar >= 0 && firstBar < cci.count();
    if (inView)
        SeriesExtendMinMax(cci, std::max(firstBar, 0), lastBar, low, high);
    // Nothing present and no levels: the range stays as it was.
    if (low <= high)
    {
        rangeHigh = high;
        rangeLow = low;
    }
    if (inView && badgeFlag && IsComputed())
    {
        valueScale.KeepFirstBadge();
        // The badge follows the right edge of the view: scrolled back to bar 50 of 200, it shows
        // the value of bar 50.
        const double value = cci.value(std::min(lastBar, GetLastComputed()));
        const COLORREF fill = static_cast<COLORREF>(pen.color);
        if (value != NO_VALUE)
            valueScale.AddBadge(value, numberFormat,
                                ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)), fill);
    }
}

void CCCI::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& cci = *outputs[kCCI];
    if (!dataWindowFlag || bar < 0 || bar >= cci.count())
        return;
    rows.AddRow("CCI", pen.color, cci.value(bar), numberFormat);
}

void CCCI::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type gives null and is ignored. The assignment replaces the settings part
    // alone; outputs and the source link stay.
    if (const auto* edited = dynamic_cast<const CCCIProperties*>(&block))
        static_cast<CCCIProperties&>(*this) = *edited;
}

int CCCI::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    const COLORREF background = ChartBackground();
    return EditStudyProperties<CDlgPropCCI, CCCIProperties>(*this, *this, parent, choices, isNew, background);
}

void CCCI::GetTitle(std::string& title) const
{
    title = "CCI(" + std::to_string(length) + "," + PriceFieldName(source) + ")";
}

COLORREF CCCI::GetColor() const
{
    return static_cast<COLORREF>(pen.color);
}

bool CCCI::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CCCI::Save(CFlexiStore& store) const
{
    // The input reference is written so that a page keeps the study's source
    // (older records lack it and link to the price study).
    SaveStudyRecord(store, this, true);
}
