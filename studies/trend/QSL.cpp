/*
 * Measures how far an oscillator stands from zero in units of its own standard deviation, then
 * repeats the measure with slower averages as an estimate for the next higher time frame.
 * Calculate fills the oscillator and deviation series first, turns them into the main and estimate
 * ratios, and derives the extension state from the main ratio. The drawing, range and data window
 * methods read those outputs together with the settings inherited from the properties class. A
 * pass that starts at bar 0 picks the estimate periods and clears the extension state; later
 * passes resume with both.
 */
#include "studies/trend/QSL.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "studies/classic/OscillatorBands.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/DlgPropQSL.h"
#include "studies/trend/QOscStudy.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cfloat>

namespace
{
// Indexed by level minus one, so the first colour belongs to ±1 and the last to ±4.
constexpr COLORREF kQSLLevelColors[4] = {RGB(102, 153, 255), RGB(127, 51, 204), RGB(255, 102, 0),
                                         RGB(204, 204, 51)};

// Tests exact membership in the list, which also holds 35, 90, 145 and 235 beside the true
// Fibonacci numbers: 21 matches, 30 does not.
bool IsFibonacciMinutes(int minutes)
{
    for (const int m : {3, 5, 8, 13, 21, 34, 35, 55, 89, 90, 144, 145, 233, 235})
        if (minutes == m)
            return true;
    return false;
}
} // namespace

// Positive intervals follow the intraday method, -1 takes 8 and 55 whatever the methods say, and
// the rest, 0 included, follow the daily method. In automatic mode a code below -100 is first
// turned into a positive count: -113 becomes 13, which is listed, giving 8 and 55, while -110
// becomes 10, which is not, giving 10 and 70.
void ChooseEstimatePeriods(int interval, int intradayMethod, int dailyMethod, int& fast, int& slow)
{
    bool fibonacci = false;
    if (interval > 0)
        fibonacci = intradayMethod == CQSLProperties::kFibonacci ||
                    (intradayMethod == CQSLProperties::kAuto && IsFibonacciMinutes(interval));
    else if (interval == -1)
        fibonacci = true;
    else
        fibonacci =
            dailyMethod == CQSLProperties::kFibonacci ||
            (dailyMethod == CQSLProperties::kAuto && interval < -100 && IsFibonacciMinutes(-interval - 100));
    fast = fibonacci ? 8 : 10;
    slow = fibonacci ? 55 : 70;
}

// --- CQSLProperties ---------------------------------------------------------------------

void CQSLProperties::SaveFields(CFlexiStore& store) const
{
    // Each setting is written under its own tag, so a new one also needs a branch in LoadField and
    // a value in SetDefaults.
    for (size_t k = 0; k < levelShown.size(); ++k)
        store.WriteInt(kTagLevelShown[k], levelShown[k]);
    store.WriteInt(kTagEstimateShown, estimateShown);
    store.WriteInt(kTagIntradayMethod, intradayMethod);
    store.WriteInt(kTagDailyMethod, dailyMethod);
    // Colours are stored as signed integers and cast back in LoadField, which keeps their bits.
    store.WriteInt(kTagNeutralColor, static_cast<std::int32_t>(neutralColor));
    store.WriteInt(kTagExtensionColor, static_cast<std::int32_t>(extensionColor));
}

void CQSLProperties::SavePenList(CFlexiStore& store) const
{
    for (const CPenStyle& pen : levelPens)
        pen.Save(store);
    estimatePen.Save(store);
}

// Must read the pens in the order SavePenList writes them, because no tag is passed to tell one
// pen from another.
void CQSLProperties::LoadPenList(CFlexiStore& store)
{
    for (CPenStyle& pen : levelPens)
        pen.Load(store);
    estimatePen.Load(store);
}

void CQSLProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    // A level tag matched here then falls through to the default case of the switch below, so it
    // is handled once.
    for (size_t k = 0; k < levelShown.size(); ++k)
        if (record.tag == kTagLevelShown[k])
            levelShown[k] = value;
    switch (record.tag)
    {
    case kTagEstimateShown:
        estimateShown = value;
        break;
    case kTagIntradayMethod:
        // Keeps the method within kAuto to kDoubling: a stored 7 becomes 2 and a stored -1 becomes
        // 0.
        intradayMethod = std::clamp(value, 0, 2);
        break;
    case kTagDailyMethod:
        dailyMethod = std::clamp(value, 0, 2);
        break;
    case kTagNeutralColor:
        neutralColor = static_cast<COLORREF>(value);
        break;
    case kTagExtensionColor:
        extensionColor = static_cast<COLORREF>(value);
        break;
    default:
        break;
    }
}

void CQSLProperties::SetDefaults()
{
    levelShown = {0, 0, 0, 0};
    estimateShown = 0;
    intradayMethod = kDoubling;
    dailyMethod = kDoubling;
    for (size_t k = 0; k < levelPens.size(); ++k)
    {
        // Init comes before the width and colour, so the values assigned here are the ones that
        // stand.
        levelPens[k].Init();
        levelPens[k].width = 1;
        levelPens[k].color = static_cast<std::int32_t>(kQSLLevelColors[k]);
    }
    estimatePen.Init();
    estimatePen.width = 3;
    estimatePen.color = static_cast<std::int32_t>(RGB(51, 204, 51));
    neutralColor = RGB(127, 127, 127);
    extensionColor = RGB(102, 153, 255);
}

// --- CQSL -------------------------------------------------------------------------------

CQSL::CQSL(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    // The order of these AddField calls must match the Output enum, since every other method
    // reaches the series by index. The second group repeats the names of the first but lands at 7
    // to 10.
    AddField(outputs, "QSL", FIELD_PRIMARY);
    for (const char* name : {"OSC", "MA1", "MA2", "StdDev"})
        AddField(outputs, name, FIELD_NO_INPUT);
    AddField(outputs, "Neutral", 0);
    AddField(outputs, "EST", 0);
    for (const char* name : {"OSC", "MA1", "MA2", "StdDev"})
        AddField(outputs, name, FIELD_NO_INPUT);
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        // With a source, its primary output replaces the default index 3, and its number format is
        // carried over to the value scale as well.
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
}

void CQSL::Calculate()
{
    int from = 0;
    const COperator* series = BeginCalculate(kMinBars, from);
    if (series == nullptr)
        return;
    if (from == 0)
    {
        // The estimate's periods follow the chart's interval until the next reset.
        const CDataSet* set = chart != nullptr ? chart->GetDataSet() : nullptr;
        // Without a chart or data set the interval is passed as 0, which leaves the choice to the
        // daily method.
        ChooseEstimatePeriods(set != nullptr ? set->GetInterval() : 0, intradayMethod, dailyMethod,
                              m_estimateFast, m_estimateSlow);
        m_state = 0;
        m_subState = 0;
    }
    CalcQOscLine(*series, *outputs[kOsc], *outputs[kMA1], *outputs[kMA2], *outputs[kStdDev], from, 5, 35,
                 MA_SIMPLE, kMinBars);
    // Needs the oscillator and deviation just computed: an oscillator of 1.5 over a deviation of
    // 0.6 gives 2.5, the value of kStrong.
    CalcSeriesRatio(*outputs[kOsc], *outputs[kStdDev], *outputs[kQSL], from);
    // The forming bar re-runs from the state before it, and each bar's cell is written afresh.
    CalcStrengthLevelState(*outputs[kQSL], *outputs[kNeutral], from, kStrong, kBack, kCancel, m_state,
                           m_subState);
    // Same steps as for the main line but with the chosen periods and a separate set of outputs,
    // so neither overwrites the other.
    CalcQOscLine(*series, *outputs[kEstOsc], *outputs[kEstOsc + 1], *outputs[kEstOsc + 2],
                 *outputs[kEstStdDev], from, m_estimateFast, m_estimateSlow, MA_SIMPLE, kMinBars);
    CalcSeriesRatio(*outputs[kEstOsc], *outputs[kEstStdDev], *outputs[kEST], from);
    EndCalculate(series->count());
}

void CQSL::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane*)
{
    if (GetLastComputed() <= 0)
        return;
    const COLORREF background = ChartBackground();
    // The tint is mixed from the chart background, so it changes with the background as well as
    // with the neutral colour.
    const COLORREF tint = BlendColor(background, neutralColor, 96);
    FillBandGradient3(dc, plot, valueAxis, 1.0, -1.0, tint, background, tint);
}

void CQSL::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    for (size_t k = 0; k < levelShown.size(); ++k)
    {
        if (!levelShown[k])
            continue;
        const auto color = static_cast<COLORREF>(levelPens[k].color);
        // Index 0 stands for level 1, and each level is drawn twice, above and below zero.
        const double level = static_cast<double>(k + 1);
        DrawLevelLine(dc, plot, valueAxis, level, color, levelPens[k].width);
        DrawLevelLine(dc, plot, valueAxis, -level, color, levelPens[k].width);
    }
    const COLORREF extension = BlendColor(ChartBackground(), extensionColor, 127);
    const CField& neutral = *outputs[kNeutral];
    // The marks get the ranges 0.5 to 1.0 and -1.0 to -0.5, the outer halves of the band around
    // zero that DrawBackground tints.
    FillColumnsAboveLevel(dc, plot, valueAxis, timeAxis, neutral, extension, 0.0, 0.5, 1.0);
    FillColumnsBelowLevel(dc, plot, valueAxis, timeAxis, neutral, extension, 0.0, -1.0, -0.5);
    // The strength areas show whether or not their level lines do.
    const CField& qsl = *outputs[kQSL];
    // Levels go from low to high so that stronger colours come on top: a value of 3.4 is filled
    // from 1, then from 2, then from 3, and the level 4 fill does not reach it.
    for (size_t k = 0; k < levelPens.size(); ++k)
    {
        const auto color = static_cast<COLORREF>(levelPens[k].color);
        const double level = static_cast<double>(k + 1);
        FillAboveLevelSolid(dc, plot, valueAxis, timeAxis, qsl, color, level);
        FillBelowLevelSolid(dc, plot, valueAxis, timeAxis, qsl, color, -level);
    }
    // Drawn last so the estimate line stays visible over the filled areas.
    if (estimateShown)
    {
        DrawSeriesAboveLevel(dc, plot, valueAxis, timeAxis, *outputs[kEST], estimatePen, 1.0);
        DrawSeriesBelowLevel(dc, plot, valueAxis, timeAxis, *outputs[kEST], estimatePen, -1.0);
    }
}

void CQSL::GetValueRange(int firstBar, int lastBar)
{
    if (!IsComputed() || lastBar < 0 || GetLastComputed() < firstBar)
        return;
    const CField& qsl = *outputs[kQSL];
    double low = DBL_MAX;
    double high = -DBL_MAX;
    const int a = std::max(firstBar, 0);
    SeriesMinMax(qsl, a, std::min(lastBar, qsl.count() - 1), low, high);
    if (estimateShown)
        SeriesExtendMinMax(*outputs[kEST], a, std::min(lastBar, outputs[kEST]->count() - 1), low, high);
    // The range never shrinks inside ±4, which also covers a view without values, where low and
    // high would still hold their starting extremes. A high of 5.2 widens only the upper side.
    rangeLow = std::min(low, -4.0);
    rangeHigh = std::max(high, 4.0);
    if (!badgeFlag)
        return;
    valueScale.KeepFirstBadge();
    // The strength badge only when the last value stands at a strength level.
    for (int i = std::min(lastBar, qsl.count() - 1); i >= 0; --i)
    {
        const double v = qsl.value(i);
        if (v == NO_VALUE)
            continue;
        if (v >= 1.0 || v <= -1.0)
            AddLastValueBadge(*this, qsl, i, numberFormat, CStudy::GetColor());
        // Ends the search at the newest present value whether or not it earned a badge: with 1.4,
        // then 0.7, then a missing bar, the scan skips the gap, rejects 0.7 and never goes back to
        // 1.4.
        break;
    }
    if (estimateShown)
        AddLastValueBadge(*this, *outputs[kEST], lastBar, numberFormat,
                          static_cast<COLORREF>(estimatePen.color));
}

void CQSL::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& qsl = *outputs[kQSL];
    if (!dataWindowFlag || bar < 0 || bar >= qsl.count())
        return;
    const double v = qsl.value(bar);
    // Values strictly between -1 and 1 get no row, the same threshold as for the badge; the
    // estimate row below depends only on its switch.
    if (v != NO_VALUE && (v >= 1.0 || v <= -1.0))
        rows.AddRow(qsl.Name().c_str(), static_cast<std::int32_t>(CStudy::GetColor()), v, numberFormat);
    if (estimateShown)
        rows.AddRow(outputs[kEST]->Name().c_str(), estimatePen.color, outputs[kEST]->value(bar),
                    numberFormat);
}

void CQSL::ApplyProperties(const CStudyProperties& block)
{
    // The cast yields null for a block of another type, which is then ignored. Assigning through
    // the properties base replaces the settings alone and leaves the study's outputs and saved
    // state untouched.
    if (const auto* edited = dynamic_cast<const CQSLProperties*>(&block))
        static_cast<CQSLProperties&>(*this) = *edited;
}

int CQSL::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    // The study is passed twice, once as the study and once as the settings block to be edited.
    return EditStudyProperties<CDlgPropQSL, CQSLProperties>(*this, *this, parent, choices, isNew,
                                                            ChartBackground());
}

void CQSL::GetTitle(std::string& title) const
{
    title = "Quen's Strength Levels";
}

bool CQSL::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CQSL::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
