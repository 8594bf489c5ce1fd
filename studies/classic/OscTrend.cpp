/*
 * Finds long and short turning-point setups from one chosen input plus the high, low and close of
 * the same source. Calculate runs in a fixed chain: oscillator, deviation, two CCIs and two
 * true-range averages fill the outputs, then a setup finder reads them and fills m_long and
 * m_short, which Draw turns into markers and level segments. The setup lists and m_tracker live on
 * between runs, so a later run can continue from a later bar; Reset drops them. The numeric
 * parameters are saved and loaded through one table of tags and member pointers, the two marker
 * styles separately.
 */
#include "studies/classic/OscTrend.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "studies/classic/DlgPropOscTrend.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/VolatilityKernels.h"

#include <algorithm>
#include <cfloat>

namespace
{
// One stored field: an int or a double of the block.
struct OscTrendField
{
    std::int32_t tag;
    // Exactly one of the two member pointers is set in each row; SaveFields and LoadField pick the
    // record kind by testing which one it is.
    int COscTrendProperties::*intField;
    double COscTrendProperties::*doubleField;
    // Marks the ints that are window lengths or bar counts, which LoadField limits to kMinLength
    // through kMaxLength.
    bool isLength;
};

using OscTrendBlock = COscTrendProperties;
// In record order.
constexpr OscTrendField kOscTrendFields[] = {
    {139, &OscTrendBlock::length1, nullptr, true},
    {147, &OscTrendBlock::length2, nullptr, true},
    {142, &OscTrendBlock::type, nullptr, false},
    {397, &OscTrendBlock::stdDevLength, nullptr, true},
    {148, &OscTrendBlock::signalLength, nullptr, true},
    {405, &OscTrendBlock::confirmLength, nullptr, true},
    {152, nullptr, &OscTrendBlock::trigger, false},
    {160, nullptr, &OscTrendBlock::signalThreshold, false},
    {408, nullptr, &OscTrendBlock::oscConfirm, false},
    {406, nullptr, &OscTrendBlock::confirmThreshold, false},
    {407, nullptr, &OscTrendBlock::crossover, false},
    {412, &OscTrendBlock::rePrime, nullptr, false},
    {417, &OscTrendBlock::backTrack, nullptr, false},
    {409, &OscTrendBlock::targetAtrLength, nullptr, true},
    {413, nullptr, &OscTrendBlock::entry1, false},
    {414, nullptr, &OscTrendBlock::entry2, false},
    {410, nullptr, &OscTrendBlock::target1, false},
    {411, nullptr, &OscTrendBlock::target2, false},
    {416, &OscTrendBlock::cancelAtrLength, nullptr, true},
    {415, nullptr, &OscTrendBlock::multiplier, false},
    {OscTrendBlock::kTagSource, &OscTrendBlock::source, nullptr, false},
    {324, &OscTrendBlock::bars, nullptr, true},
    {332, &OscTrendBlock::inert332, nullptr, false},
    {333, &OscTrendBlock::inert333, nullptr, false},
    {338, &OscTrendBlock::inert338, nullptr, false},
    {339, &OscTrendBlock::inert339, nullptr, false},
    {340, &OscTrendBlock::inert340, nullptr, false},
};

CPenStyle OscTrendMarkerStyle(COLORREF color)
{
    CPenStyle style;
    style.penStyle = 5; // markers only
    style.markerType = 4;
    style.markerSize = 7;
    style.markerColor = static_cast<std::int32_t>(color);
    style.color = style.markerColor;
    return style;
}
} // namespace

// --- COscTrendProperties -------------------------------------------------------------

void COscTrendProperties::SaveFields(CFlexiStore& store) const
{
    // Records go out in table order, each under its own tag. A new parameter needs a row in the
    // table, or it is neither saved nor loaded.
    for (const OscTrendField& field : kOscTrendFields)
        if (field.intField != nullptr)
            store.WriteInt(field.tag, this->*field.intField);
        else
            store.WriteDouble(field.tag, this->*field.doubleField);
}

void COscTrendProperties::SavePenList(CFlexiStore& store) const
{
    // The styles are written without a tag here, so LoadPenList has to read them in this same
    // order, long before short.
    longMarker.Save(store);
    shortMarker.Save(store);
}

void COscTrendProperties::LoadField(const FlexiRecord& record)
{
    for (const OscTrendField& field : kOscTrendFields)
    {
        if (field.tag != record.tag)
            continue;
        // The record's kind must fit the field: an int stored under the tag of a double is ignored
        // and the field keeps its value. For lengths the clamp turns 0 into 1 and 5000 into 1000.
        if (field.doubleField != nullptr && record.kind == CFlexiStore::kindDouble)
            this->*field.doubleField = record.GetDouble();
        else if (field.intField != nullptr && record.kind == CFlexiStore::kindInt)
            // Outside bytes must not ask for windows longer than any chart.
            this->*field.intField =
                field.isLength ? std::clamp(record.GetInt(), kMinLength, kMaxLength) : record.GetInt();
        // Each tag occurs once in the table, so the search ends at the first match, even when the
        // kind did not fit.
        break;
    }
    // The average type is not a length, so the table row lets it through as stored. It is limited
    // here to the three known types: 7 becomes 2 and -1 becomes 0.
    type = std::clamp(type, 0, 2);
}

void COscTrendProperties::LoadPenList(CFlexiStore& store)
{
    longMarker.Load(store);
    shortMarker.Load(store);
}

void COscTrendProperties::SetDefaults()
{
    length1 = 5;
    length2 = 35;
    type = 0;
    stdDevLength = 100;
    signalLength = 21;
    confirmLength = 35;
    trigger = 1.0;
    signalThreshold = 100.0;
    oscConfirm = 0.0;
    confirmThreshold = 0.0;
    crossover = 0.0;
    rePrime = 1;
    backTrack = 1;
    targetAtrLength = 14;
    entry1 = 0.2;
    entry2 = 0.3;
    target1 = 0.62;
    target2 = 4.25;
    cancelAtrLength = 14;
    multiplier = 1.5;
    source = 5;
    bars = 3;
    inert332 = 1;
    inert333 = 3;
    inert338 = 1;
    inert339 = 1;
    inert340 = 1;
    longMarker = OscTrendMarkerStyle(RGB(51, 204, 51));
    shortMarker = OscTrendMarkerStyle(RGB(204, 51, 51));
}

// --- COscTrend -----------------------------------------------------------------------

COscTrend::COscTrend(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    // Outputs are addressed by the Output enum, so the names must stay in enum order: "Osc" is 0
    // and "ATRStop" is 9. A name put in the middle without a matching enum entry would shift all
    // those after it.
    for (const char* name : {"Osc", "MA1", "MA2", "StdDev", "CCISig", "CCISigMA", "CCIConfirm",
                             "CCIConfirmMA", "ATR", "ATRStop"})
        AddField(outputs, name, FIELD_NO_INPUT);
    // The property base class is constructed before this body runs, so source already holds its
    // default of 5.
    input.outputIndex = source;
    if (sourceStudy != nullptr)
    {
        // The number format is taken over only when there is a source, and the value scale gets
        // the same code so that both agree.
        SetSource(sourceStudy, source);
        numberFormat = StudyFormatCode(sourceStudy->numberFormat);
        valueScale.formatCode = numberFormat;
    }
}

void COscTrend::Calculate()
{
    if (input.source == nullptr)
        return;
    // These three are needed whatever input is chosen: the true range and the setup finder read
    // them directly. They are checked before BeginCalculate, so a source without one of them
    // leaves the earlier results alone.
    const COperator* highs = input.source->GetStudyOutput(kHighInput);
    const COperator* lows = input.source->GetStudyOutput(kLowInput);
    const COperator* closes = input.source->GetStudyOutput(kCloseInput);
    if (highs == nullptr || lows == nullptr || closes == nullptr)
        return;
    int from = 0;
    // The longer of the two oscillator lengths is handed over, 35 with the defaults, and from
    // receives the bar to start at.
    const COperator* series = BeginCalculate(std::max(length1, length2), from);
    if (series == nullptr)
        return;
    // A run from the first bar finds every setup again, so the old ones must go first or they
    // would be listed twice.
    if (from == 0)
    {
        m_long.clear();
        m_short.clear();
    }
    // The oscillator has to come first, because the deviation below is taken of its absolute
    // values. With a stdDevLength of 100 that call gets 99 as its last argument; with a length of
    // 1 it gets 1 instead of 0.
    CalcPriceOscillator(*series, *outputs[kOsc], *outputs[kMA1], *outputs[kMA2], from, length1, 0, length2, 0,
                        type);
    // The sample deviation of a single bar is undefined; it stays a plain one.
    CalcRollingStdDev(CAbsValueOperator(*outputs[kOsc]), *outputs[kStdDev], from, stdDevLength,
                      std::max(stdDevLength - 1, 1));
    // Both CCIs read the chosen input, not the oscillator. They differ only in length, 21 and 35
    // by default, and each keeps its moving average in an output of its own.
    CalcCCI(*series, *outputs[kCCISigMA], *outputs[kCCISig], from, signalLength);
    CalcCCI(*series, *outputs[kCCIConfirmMA], *outputs[kCCIConfirm], from, confirmLength);
    // One true-range operator serves two averages. Their lengths are both 14 by default but can be
    // edited apart, so each has its own output.
    const CTrueRangeOperator trueRange(*highs, *lows, *closes);
    CalcMovingAverage(trueRange, *outputs[kATR], from, targetAtrLength, 0, MA_SIMPLE);
    CalcMovingAverage(trueRange, *outputs[kATRStop], from, cancelAtrLength, 0, MA_SIMPLE);
    // A crossover of exactly 0, the default, selects the plain finder. Any other value selects the
    // one that also takes crossover and rePrime, so rePrime has no effect while crossover is 0.
    if (crossover == 0.0)
        FindTurningPointSetups(*outputs[kOsc], *outputs[kStdDev], *outputs[kCCISig], *outputs[kCCIConfirm],
                               *highs, *lows, *closes, nullptr, nullptr, *outputs[kATR], *outputs[kATRStop],
                               m_long, m_short, from, trigger, signalThreshold, oscConfirm, confirmThreshold,
                               entry1, entry2, target1, target2, multiplier, backTrack != 0, 5, false,
                               m_tracker);
    else
        FindTurningPointSetupsAlt(*outputs[kOsc], *outputs[kStdDev], *outputs[kCCISig], *outputs[kCCIConfirm],
                                  *highs, *lows, *closes, nullptr, nullptr, *outputs[kATR],
                                  *outputs[kATRStop], m_long, m_short, from, trigger, signalThreshold,
                                  oscConfirm, confirmThreshold, crossover, rePrime, entry1, entry2, target1,
                                  target2, multiplier, backTrack != 0, 5, false, m_tracker);
    EndCalculate(series->count());
}

void COscTrend::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                     const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    DrawSetupMarkers(dc, plot, valueAxis, timeAxis, m_long, true, longMarker);
    DrawSetupMarkers(dc, plot, valueAxis, timeAxis, m_short, false, longMarker);
    const auto color = static_cast<COLORREF>(longMarker.markerColor);
    // The division is a whole-number one: bars of 3 passes 1, and bars of 1 passes 0.
    DrawSetupLevels(dc, plot, valueAxis, timeAxis, m_long, 0, color, bars, bars / 2, 0);
    DrawSetupLevels(dc, plot, valueAxis, timeAxis, m_short, 0, color, bars, bars / 2, 0);
}

void COscTrend::GetValueRange(int, int)
{
    // A high below the low stands for an empty range: merged by minimum and maximum with another
    // range, it changes nothing.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void COscTrend::FillDataWindow(int, DataWindowRows&) {}

void COscTrend::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const COscTrendProperties*>(&block);
    if (edited == nullptr)
        return;
    // Copying the block also overwrites source, while the input is still linked to the old choice.
    // The old value is put back so that FollowSourceChoice can compare it with the edited one.
    const int current = source;
    static_cast<COscTrendProperties&>(*this) = *edited;
    source = current;
    FollowSourceChoice(*this, block, edited->source, source);
}

int COscTrend::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditSourcedStudyProperties<CDlgPropOscTrend, COscTrendProperties>(*this, *this, parent, choices,
                                                                             isNew);
}

void COscTrend::GetTitle(std::string& title) const
{
    // The threshold goes through NumberToGeneralText because std::to_string would print the double
    // 100 as 100.000000.
    title = "Osc Trend(" + std::to_string(signalLength) + ", " + std::to_string(confirmLength) + ", " +
            NumberToGeneralText(signalThreshold) + ", " + input.GetSeriesName() + ")";
}

bool COscTrend::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void COscTrend::Save(CFlexiStore& store) const
{
    // The input reference keeps a chosen input across a page (older records
    // lack it and link to the price study's typical price).
    SaveStudyRecord(store, this, true);
}

void COscTrend::Reset()
{
    CStudy::Reset();
    m_long.clear();
    m_short.clear();
    // The tracker is replaced together with the lists, so no state from the dropped setups reaches
    // the next run.
    m_tracker = TurningPointTracker();
}
