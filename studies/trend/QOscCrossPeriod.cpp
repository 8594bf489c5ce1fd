/*
 * Computes an oscillator on bars of a chosen interval, finds its zero crossings and early warnings
 * there, and draws them on the chart bars that contain them. OnDataSetBound has Hold subscribe to
 * the period set and, if wanted, to a higher one; the feed's callback asks the chart for a
 * refresh, and Calculate then fills the outputs and calls WriteSignals. The outputs use three
 * kinds of index, joined through bar times: chart bars for the signals drawn, period bars for the
 * oscillator, higher-period bars for the filter. Each held set carries the bar to resume from,
 * where 0 means a full calculation.
 */
#include "studies/trend/QOscCrossPeriod.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SignalKernels.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/AlertSound.h"
#include "studies/trend/DlgPropQOscCrossPeriod.h"
#include "studies/trend/QOscStudy.h"
#include "studies/trend/SignalBars.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
void QOscCrossPeriodCallback(CBN_type, CDataSet*, FeedUserWord user)
{
    // Feed thread: nothing but asking the chart to bring the study back.
    auto* study = reinterpret_cast<CStudy*>(user);
    if (study->chart != nullptr)
        study->chart->QueueSegmentRefresh2(study);
}

// The last bar at or before t, -1 when none.
int BarAtOrBefore(const std::vector<std::int32_t>& times, std::int32_t t)
{
    // Needs ascending times. upper_bound finds the first bar later than t, and the one before it
    // is the answer: for times 100, 200, 300, t = 250 gives 2 - 1 = 1, t = 200 also gives 1, and t
    // = 50 gives -1.
    const auto it = std::upper_bound(times.begin(), times.end(), t);
    return static_cast<int>(it - times.begin()) - 1;
}

std::vector<std::int32_t> BarTimes(const CDataSet& set, int count)
{
    std::vector<std::int32_t> times(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        times[static_cast<size_t>(i)] = set.GetTime(i);
    return times;
}

// The level of a crossing: the lower (higher) of the bar's and its predecessor's extreme.
double PairExtreme(const COperator& series, int i, bool lower)
{
    const double here = series.value(i);
    const double before = series.value(i - 1);
    if (before == NO_VALUE)
        return here;
    return lower ? std::min(here, before) : std::max(here, before);
}

const char* AverageSuffix(int type)
{
    if (type == MA_EXPONENTIAL)
        return "Exp";
    if (type == MA_WEIGHTED)
        return "Wted";
    return "";
}

int ClampLength(std::int32_t value)
{
    return std::clamp(value, CQOscCrossPeriodProperties::kMinLength, CQOscCrossPeriodProperties::kMaxLength);
}
} // namespace

// --- CQOscCrossPeriodProperties ------------------------------------------------------------

void CQOscCrossPeriodProperties::SaveFields(CFlexiStore& store) const
{
    // Each value goes under its own tag, which LoadField matches, so the order here is free, but a
    // tag and its kind must stay as they are for existing records to load.
    store.WriteInt(kTagPeriod, period);
    store.WriteInt(kTagSource, source);
    store.WriteInt(kTagType, type);
    store.WriteInt(kTagLength1, length1);
    store.WriteInt(kTagLength2, length2);
    store.WriteInt(kTagStdDevLength, stdDevLength);
    store.WriteInt(kTagCompletedBarsOnly, completedBarsOnly);
    store.WriteInt(kTagQualified, qualified);
    store.WriteDouble(kTagQualificationLevel, qualificationLevel);
    store.WriteInt(kTagAudibleAlert, audibleAlert);
    store.WriteString(kTagUpSound, upSound);
    store.WriteString(kTagDownSound, downSound);
    store.WriteInt(kTagEarlyWarning, earlyWarning);
    store.WriteDouble(kTagEarlyLevel, earlyLevel);
    store.WriteInt(kTagDisplayLines, displayLines);
    store.WriteInt(kTagExtendLine, extendLine);
    store.WriteInt(kTagDrawArrow, drawArrow);
    store.WriteInt(kTagArrowStyle, arrowStyle);
    store.WriteInt(kTagArrowThickness, arrowThickness);
    store.WriteInt(kTagArrowHeight, arrowHeight);
    store.WriteInt(kTagArrowOffset, arrowOffset);
    store.WriteInt(kTagHigherTimeFrame, higherTimeFrame);
    store.WriteInt(kTagHigherPeriod, higherPeriod);
    store.WriteInt(kTagHigherLength1, higherLength1);
    store.WriteInt(kTagHigherLength2, higherLength2);
    store.WriteDouble(kTagStdDevsAbove, stdDevsAbove);
    store.WriteDouble(kTagStdDevsBelow, stdDevsBelow);
}

void CQOscCrossPeriodProperties::SavePenList(CFlexiStore& store) const
{
    // The pens get no tag here and are told apart by position alone, so LoadPenList must read them
    // in this same order.
    linePen.Save(store);
    earlyMarker.Save(store);
}

void CQOscCrossPeriodProperties::LoadPenList(CFlexiStore& store)
{
    linePen.Load(store);
    earlyMarker.Load(store);
}

void CQOscCrossPeriodProperties::LoadField(const FlexiRecord& record)
{
    // The kind is tested before the tag, so a known tag with a value of the wrong kind changes
    // nothing and the field keeps what it held.
    if (record.kind == CFlexiStore::kindString)
    {
        if (record.tag == kTagUpSound)
            upSound = record.GetString();
        else if (record.tag == kTagDownSound)
            downSound = record.GetString();
        return;
    }
    if (record.kind == CFlexiStore::kindDouble)
    {
        const double value = record.GetDouble();
        if (!std::isfinite(value))
            return;
        if (record.tag == kTagQualificationLevel)
            qualificationLevel = value;
        else if (record.tag == kTagEarlyLevel)
            earlyLevel = value;
        else if (record.tag == kTagStdDevsAbove)
            stdDevsAbove = value;
        else if (record.tag == kTagStdDevsBelow)
            stdDevsBelow = value;
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    switch (record.tag)
    {
    case kTagPeriod:
        period = value;
        break;
    case kTagSource:
        source = std::clamp(value, 0, 3);
        break;
    case kTagType:
        type = std::clamp(value, 0, 2);
        break;
    // Outside bytes must not ask for windows longer than any chart.
    case kTagLength1:
        length1 = ClampLength(value);
        break;
    case kTagLength2:
        length2 = ClampLength(value);
        break;
    case kTagStdDevLength:
        stdDevLength = ClampLength(value);
        break;
    case kTagCompletedBarsOnly:
        completedBarsOnly = value;
        break;
    case kTagQualified:
        qualified = value;
        break;
    case kTagAudibleAlert:
        audibleAlert = value;
        break;
    case kTagEarlyWarning:
        earlyWarning = value;
        break;
    case kTagDisplayLines:
        displayLines = value;
        break;
    case kTagExtendLine:
        extendLine = std::clamp(value, 1, 100);
        break;
    case kTagDrawArrow:
        drawArrow = value;
        break;
    case kTagArrowStyle:
        arrowStyle = std::clamp(value, 0, 1);
        break;
    case kTagArrowThickness:
        arrowThickness = std::clamp(value, 1, 100);
        break;
    case kTagArrowHeight:
        arrowHeight = std::clamp(value, 1, 1000);
        break;
    case kTagArrowOffset:
        arrowOffset = std::clamp(value, 0, 500);
        break;
    case kTagHigherTimeFrame:
        higherTimeFrame = value;
        break;
    case kTagHigherPeriod:
        higherPeriod = value;
        break;
    case kTagHigherLength1:
        higherLength1 = ClampLength(value);
        break;
    case kTagHigherLength2:
        higherLength2 = ClampLength(value);
        break;
    default:
        break;
    }
}

void CQOscCrossPeriodProperties::SetDefaults()
{
    period = 5;
    source = 3;
    type = 0;
    length1 = 5;
    length2 = 35;
    stdDevLength = 100;
    completedBarsOnly = 0;
    qualified = 0;
    qualificationLevel = 2.0;
    audibleAlert = 0;
    upSound.clear();
    downSound.clear();
    earlyWarning = 0;
    earlyLevel = 0.25;
    higherTimeFrame = 0;
    higherPeriod = 10;
    higherLength1 = 5;
    higherLength2 = 35;
    stdDevsAbove = 1.0;
    stdDevsBelow = 1.0;
    displayLines = 1;
    extendLine = 3;
    linePen.width = 3;
    linePen.color = static_cast<std::int32_t>(RGB(51, 102, 204));
    linePen.markerColor = linePen.color;
    drawArrow = 1;
    arrowStyle = 1;
    arrowThickness = 3;
    arrowHeight = 32;
    arrowOffset = 8;
    earlyMarker.penStyle = 5;
    earlyMarker.markerType = 2;
    earlyMarker.markerSize = 15;
    earlyMarker.markerColor = static_cast<std::int32_t>(RGB(51, 102, 204));
}

// --- CQOscCrossPeriod ----------------------------------------------------------------------

CQOscCrossPeriod::CQOscCrossPeriod(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    overlay = true;
    dataWindowFlag = 0;
    // The names must follow the order of the output indices, because the rest of the code
    // addresses outputs by constant and by offset, such as kHigherQOsc + 1. The second run of
    // QOsc, MA1, MA2 and StdDev holds the higher period's series.
    for (const char* name : {"Long", "Short", "LongCont", "ShortCont", "EarlyLong", "EarlyShort", "QOsc",
                             "MA1", "MA2", "StdDev", "XOver", "QOsc", "MA1", "MA2", "StdDev", "Early"})
        AddField(outputs, name, FIELD_NO_INPUT);
    input.outputIndex = 3;
    // The price study's High and Low place the arrows; its Close is the input.
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, 3);
}

CQOscCrossPeriod::~CQOscCrossPeriod()
{
    // The feed holds a raw pointer to this study as its user word, so both subscriptions must end
    // before the object goes.
    Release(m_period);
    Release(m_higher);
}

void CQOscCrossPeriod::Release(HeldSet& held)
{
    // Unsubscribing passes the same callback and user word as Hold did. The cast goes through
    // CStudy first because the callback casts the word back to that type, and a base pointer may
    // differ in value from a pointer to the whole object.
    if (held.set != nullptr && held.feed != nullptr)
        held.feed->UnsubscribeDataSet(held.set, &QOscCrossPeriodCallback,
                                      reinterpret_cast<FeedUserWord>(static_cast<CStudy*>(this)));
    held = HeldSet{};
}

void CQOscCrossPeriod::Hold(HeldSet& held, int interval)
{
    // Set before any early return, so even when the same set is kept the next calculation starts
    // from bar 0 and not from where the last one stopped.
    held.start = 0;
    CDataSet* own = chart != nullptr ? chart->GetDataSet() : nullptr;
    IDataFeed* feed = GetDataFeed();
    if (own == nullptr || feed == nullptr)
        return;
    own->Lock();
    const int bars = own->EstimateBarCount(interval);
    own->Unlock();
    // No set lock is held here: the feed takes its registry lock before a set's.
    CDataSet* set = feed->GetDataSet(own->GetSymbol(), interval, own->IsIntradaySession(), bars,
                                     own->GetExtraKey(), own->GetPriceSide());
    if (set != nullptr && set == held.set && feed == held.feed)
    {
        // The set held already: the extra reference goes back at once.
        feed->UnsubscribeDataSet(set, nullptr, 0);
        return;
    }
    Release(held);
    if (set == nullptr)
        return;
    held.feed = feed;
    held.set = set;
    // A set already loaded calls back at once, which queues the calculation.
    feed->SubscribeDataSet(set, &QOscCrossPeriodCallback,
                           reinterpret_cast<FeedUserWord>(static_cast<CStudy*>(this)));
}

void CQOscCrossPeriod::OnDataSetBound(CDataSet* set)
{
    CStudy::OnDataSetBound(set);
    if (set == nullptr || chart == nullptr || set != chart->GetDataSet())
        return;
    set->Lock();
    const int bars = set->GetCount();
    set->Unlock();
    if (bars <= 0)
        return;
    // The set's lock is released by now, as Hold takes it again for the estimate and then calls
    // the feed, which must not happen under a set's lock.
    Hold(m_period, period);
    if (higherTimeFrame)
        Hold(m_higher, higherPeriod);
    else
        Release(m_higher);
}

// Fills the higher period's oscillator columns and hands back its bar times. It answers false
// while that set is absent or empty, and Calculate then stops before writing signals, so none
// appear without their filter.
bool CQOscCrossPeriod::CalculateHigher(std::vector<std::int32_t>& times)
{
    CDataSet* set = m_higher.set;
    if (set == nullptr)
        return false;
    set->Lock();
    const CField* column = set->GetField(source);
    const int count = column != nullptr ? column->count() : 0;
    if (count <= 0)
    {
        set->Unlock();
        return false;
    }
    for (int o = kHigherQOsc; o <= kHigherStdDev; ++o)
    {
        outputs[static_cast<size_t>(o)]->Reserve(count, kSpareCells);
        outputs[static_cast<size_t>(o)]->ClearTail();
    }
    // The minimum covers a set that has become shorter: with start 199 and only 150 bars, from is
    // 149.
    const int from = std::min(m_higher.start, count - 1);
    CalcQOscLine(*column, *outputs[kHigherQOsc], *outputs[kHigherQOsc + 1], *outputs[kHigherQOsc + 2],
                 *outputs[kHigherStdDev], from, higherLength1, higherLength2, type, stdDevLength);
    times = BarTimes(*set, count);
    // The last bar may still be changing, so the next call starts on it again rather than after
    // it. With 200 bars, start becomes 199.
    m_higher.start = count - 1;
    set->Unlock();
    return true;
}

// Works in stages: copies the chart's bar times, updates the higher period, then computes
// oscillator, crossings and warnings on the period set and maps them to chart bars. The sets are
// locked one after another here, not nested, which is why the times are copied out first.
void CQOscCrossPeriod::Calculate()
{
    CDataSet* own = chart != nullptr ? chart->GetDataSet() : nullptr;
    CDataSet* periodSet = m_period.set;
    if (own == nullptr || periodSet == nullptr)
        return;
    const int n = chart->GetBarCount();
    if (n <= 0)
        return;
    own->Lock();
    const std::vector<std::int32_t> chartTimes = BarTimes(*own, std::min(n, own->GetCount()));
    own->Unlock();
    std::vector<std::int32_t> higherTimes;
    if (higherTimeFrame && !CalculateHigher(higherTimes))
        return;

    periodSet->Lock();
    const CField* column = periodSet->GetField(source);
    const int m = column != nullptr ? column->count() : 0;
    // Leaving here keeps start at its old value, so a first calculation that comes too early still
    // counts as the first one next time. With the default lengths 5 and 35, at least 35 bars are
    // needed.
    if (m <= 0 || m < std::max(length1, length2))
    {
        periodSet->Unlock();
        return;
    }
    for (int o = kLong; o <= kEarlyShort; ++o)
    {
        outputs[static_cast<size_t>(o)]->Reserve(n, kSpareCells);
        outputs[static_cast<size_t>(o)]->ClearTail();
    }
    for (int o = kQOsc; o <= kEarly; ++o)
    {
        if (o >= kHigherQOsc && o <= kHigherStdDev)
            continue;
        outputs[static_cast<size_t>(o)]->Reserve(m, kSpareCells);
        outputs[static_cast<size_t>(o)]->ClearTail();
    }
    // Must be read before start moves on at the end; it keeps the alert silent for crossings that
    // are already history.
    const bool firstCalculation = m_period.start == 0;
    const int from = std::min(m_period.start, m - 1);
    CField& qosc = *outputs[kQOsc];
    CField& deviation = *outputs[kStdDev];
    CalcQOscLine(*column, qosc, *outputs[kQOsc + 1], *outputs[kQOsc + 2], deviation, from, length1, length2,
                 type, stdDevLength);
    // With completed bars only, the newest bar is left out because it can still change: of 100
    // bars, index 98 is the last one examined instead of 99.
    const int lastBar = completedBarsOnly ? m - 2 : m - 1;
    CField& xover = *outputs[kXOver];
    if (qualified)
        CalcConfirmedZeroCross(qosc, deviation, xover, from, lastBar, qualificationLevel);
    else
        CalcZeroCrossSignal(qosc, xover, from, lastBar);
    CalcBandCrossSignal(qosc, deviation, *outputs[kEarly], from, lastBar, earlyLevel, qualified != 0,
                        qualificationLevel);

    const int crossing = LastPresentBar(xover);
    // Say the crossing at bar 40 disappears and the one at 31 is the last again: 31 is stored
    // without a sound, and if 40 comes back, 40 > 31 can play the alert.
    if (crossing != m_lastCrossing)
    {
        // A vanished crossing lowers the index quietly, so that its return sounds again.
        if ((displayLines || drawArrow) && audibleAlert && !firstCalculation && crossing > m_lastCrossing)
            PlayAlertSound(xover.value(crossing) < 0 ? upSound : downSound);
        m_lastCrossing = crossing;
    }

    WriteSignals(*periodSet, firstCalculation ? 0 : from, chartTimes, higherTimes);
    for (int o = kLong; o <= kEarlyShort; ++o)
        outputs[static_cast<size_t>(o)]->SetCount(n);
    m_period.start = m - 1;
    SetLastComputed(n - 1);
    periodSet->Unlock();
}

// Copies crossings and warnings from period bars to the chart bars containing them. Chart bars can
// be longer than period bars, so several may fall into one cell; the loop runs forward, and a
// later signal of the same kind overwrites the earlier one. The caller must hold the period set's
// lock.
void CQOscCrossPeriod::WriteSignals(const CDataSet& periodSet, int first,
                                    const std::vector<std::int32_t>& chartTimes,
                                    const std::vector<std::int32_t>& higherTimes)
{
    const CField& xover = *outputs[kXOver];
    const CField& early = *outputs[kEarly];
    const int end = xover.count();
    const auto chartBar = [&](int i) { return BarAtOrBefore(chartTimes, periodSet.GetTime(i)); };

    // The bars redone reach back to the first period bar of the chart bar
    // where they start, and one more whose continuation lands there, so that
    // every cell a changed bar wrote before is cleared and written afresh.
    first = std::clamp(first - 1, 0, std::max(end - 1, 0));
    // An example: first arrives as 10 and becomes 9, which lies in chart bar 4, so cells from 4 on
    // are cleared. Period bars 7 and 8 lie there too, so first moves back to 7, and then to 6,
    // whose continuation at bar 7 would otherwise be lost.
    const int clearFrom = first > 0 ? std::max(chartBar(first), 0) : 0;
    while (first > 0 && chartBar(first - 1) >= clearFrom)
        --first;
    if (first > 0)
        --first;
    for (int o = kLong; o <= kEarlyShort; ++o)
        outputs[static_cast<size_t>(o)]->ClearFrom(clearFrom);

    const CField* highs = periodSet.GetField(1);
    const CField* lows = periodSet.GetField(2);
    if (highs == nullptr || lows == nullptr)
        return;
    // CalculateHigher leaves start at its last bar, so with a single higher bar start is 0 and the
    // filter lets the crossings through.
    const bool useHigher = higherTimeFrame && m_higher.start > 0;
    // Whether the higher period lets a Long (Short) at period bar i count.
    const auto higherAllows = [&](int i, bool isLong)
    {
        if (!useHigher)
            return true;
        const int h = BarAtOrBefore(higherTimes, periodSet.GetTime(i));
        const double deviation = outputs[kHigherStdDev]->value(h);
        if (h < 0 || deviation == NO_VALUE)
            return true;
        const double q = outputs[kHigherQOsc]->value(h);
        // With a higher deviation of 2.0 and both factors 1.0, a Long needs q of at least 2.0 and
        // a Short q of at most -2.0, so q = 1.5 turns both down.
        return isLong ? !(deviation * stdDevsAbove > q) : !(q > -(deviation * stdDevsBelow));
    };
    for (int i = first; i < end; ++i)
    {
        const int g = chartBar(i);
        // The period set can reach back before the chart's first bar; such signals have no cell to
        // go to.
        if (g < 0)
            continue;
        const double signal = xover.value(i);
        // A crossing of -1 is a Long, one of 1 a Short. When the higher period turns it down, the
        // bar is passed over altogether, including an early warning on it.
        if (signal != NO_VALUE && !higherAllows(i, signal < 0))
            continue;
        if (signal == -1.0 && lows->value(i) != NO_VALUE)
        {
            const double level = PairExtreme(*lows, i, true);
            (*outputs[kLong])[g] = level;
            // A following low under the level marks a continuation: with lows 100.5, 100.0 and
            // then 99.5, the level is 100.0 and 99.5 goes into LongCont. A next low of 100.25
            // leaves no mark.
            const double next = lows->value(i + 1);
            const int gc = next != NO_VALUE && next < level ? chartBar(i + 1) : -1;
            if (gc >= 0)
                (*outputs[kLongCont])[gc] = next;
        }
        else if (signal == 1.0 && highs->value(i) != NO_VALUE)
        {
            // Mirror of the Long case: the higher of the two highs is the level, and only a next
            // high above it is a continuation.
            const double level = PairExtreme(*highs, i, false);
            (*outputs[kShort])[g] = level;
            const double next = highs->value(i + 1);
            const int gc = next != NO_VALUE && next > level ? chartBar(i + 1) : -1;
            if (gc >= 0)
                (*outputs[kShortCont])[gc] = next;
        }
        const double warning = early.value(i);
        if (warning == -1.0 && lows->value(i) != NO_VALUE)
            (*outputs[kEarlyLong])[g] = PairExtreme(*lows, i, true);
        else if (warning == 1.0 && highs->value(i) != NO_VALUE)
            (*outputs[kEarlyShort])[g] = PairExtreme(*highs, i, false);
    }
}

void CQOscCrossPeriod::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                                      const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    if (displayLines)
    {
        DrawForwardTicks(dc, plot, valueAxis, timeAxis, *outputs[kLong], linePen, extendLine);
        DrawForwardTicks(dc, plot, valueAxis, timeAxis, *outputs[kShort], linePen, extendLine);
        // The dotted style goes on a copy, so the saved pen keeps its own.
        CPenStyle dotted = linePen;
        dotted.penStyle = PS_DOT;
        DrawForwardTicks(dc, plot, valueAxis, timeAxis, *outputs[kLongCont], dotted, extendLine);
        DrawForwardTicks(dc, plot, valueAxis, timeAxis, *outputs[kShortCont], dotted, extendLine);
    }
    if (earlyWarning)
    {
        DrawMarkersBelow(dc, plot, valueAxis, timeAxis, *outputs[kEarlyLong], earlyMarker);
        DrawMarkersAbove(dc, plot, valueAxis, timeAxis, *outputs[kEarlyShort], earlyMarker);
    }
}

void CQOscCrossPeriod::Draw(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                            const CTimeScalePane* timeAxis)
{
    const CStudy* price = input.source;
    // Outputs 1 and 2 of the price study are its highs and lows, read below, so at least three
    // outputs must exist.
    if (!drawArrow || GetLastComputed() <= 0 || price == nullptr || price->outputs.size() < 3)
        return;
    const std::string label = FormatIntervalText(period);
    const auto color = static_cast<COLORREF>(linePen.color);
    // The head grows with the stroke so that a thick arrow keeps its shape.
    const int head = std::max(3 * arrowThickness, 4);
    const COLORREF background = ChartBackground();
    DrawArrowLabelsBelow(dc, plot, valueAxis, timeAxis, *outputs[kLong], *price->outputs[2], color,
                         arrowStyle, head, arrowHeight, arrowOffset, label, background);
    DrawArrowLabelsAbove(dc, plot, valueAxis, timeAxis, *outputs[kShort], *price->outputs[1], color,
                         arrowStyle, head, arrowHeight, arrowOffset, label, background);
}

void CQOscCrossPeriod::GetValueRange(int, int)
{
    // An inverted range changes nothing when merged by minimum and maximum, so the overlay does
    // not stretch the price scale.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void CQOscCrossPeriod::FillDataWindow(int, DataWindowRows&) {}

void CQOscCrossPeriod::ApplyProperties(const CStudyProperties& block)
{
    // A block of another type fails the cast and is ignored. The assignment goes through the
    // property base, so the outputs, subscriptions and start bars stay untouched.
    if (const auto* edited = dynamic_cast<const CQOscCrossPeriodProperties*>(&block))
        static_cast<CQOscCrossPeriodProperties&>(*this) = *edited;
}

int CQOscCrossPeriod::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropQOscCrossPeriod, CQOscCrossPeriodProperties>(
        *this, *this, parent, choices, isNew, ChartBackground());
}

void CQOscCrossPeriod::GetTitle(std::string& title) const
{
    title = std::string("QOsc Crossover(") + PriceFieldName(source) + "," + std::to_string(length1) + "," +
            std::to_string(length2) + "," + AverageSuffix(type) + ")(" + FormatIntervalText(period) + ")";
}

COLORREF CQOscCrossPeriod::GetColor() const
{
    return static_cast<COLORREF>(linePen.color);
}

bool CQOscCrossPeriod::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CQOscCrossPeriod::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CQOscCrossPeriod::Reset()
{
    // Bar replay resets the chart's studies as it steps; the signals found stay.
    if (chart != nullptr && chart->IsReplayOn())
        return;
    CStudy::Reset();
    // A reset empties the outputs, so the next calculation starts over (and, being the first, stays quiet).
    m_period.start = 0;
    // The higher columns start over too; a start kept here would leave their earlier bars without
    // values, and the filter would then let the crossings there pass.
    m_higher.start = 0;
}
