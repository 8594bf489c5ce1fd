/*
 * Searches the source's Heikin-Ashi bars for Long patterns and their Short mirror, and paints a
 * two-line zone at the entry levels found. Calculate first brings the averages up to date, because
 * the search reads QOsc and StdDev. SearchLong and SearchShort then walk to the end of an opening
 * run, derive a stop from it and hand the bar to FindPattern, which writes the entry into the Long
 * or Short output that DrawBackground reads. m_lastLong, m_lastShort and m_shortCarry hold the
 * place between calls, so a search resumes after its last hit until Reset clears them. The
 * settings are a base class of the study and are stored as tagged fields.
 */
#include "studies/trend/QPR.h"

#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "studies/framework/Bars.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/AlertSound.h"
#include "studies/trend/DlgPropQPR.h"
#include "studies/trend/QOscStudy.h"
#include "studies/trend/SignalBars.h"
#include "ui/theme/PenStyle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// An exact compare with the sentinel: test a value before doing arithmetic on it, since a shifted
// sentinel would no longer be recognised.
bool Missing(double v)
{
    return v == NO_VALUE;
}

// A level shifted by half the ATR of its bar (by nothing where the ATR is missing).
class ZoneEdge : public COperator
{
public:
    // Keeps references, so both operators must outlive the edge; DrawBackground passes it as a
    // temporary over the study's own outputs.
    ZoneEdge(const COperator& level, const COperator& atr, double sign)
        : m_level(level), m_atr(atr), m_sign(sign)
    {
    }
    double value(int i) const override
    {
        const double level = m_level.value(i);
        if (level == NO_VALUE)
            return NO_VALUE;
        const double atr = m_atr.value(i);
        // With a level of 100 and an ATR of 3, sign 1 gives 101.5 and sign -1 gives 98.5. Without
        // an ATR the edge falls on the level itself.
        return level + (atr == NO_VALUE ? 0.0 : m_sign * atr / 2);
    }
    int count() const override { return m_level.count(); }

private:
    const COperator& m_level;
    const COperator& m_atr;
    double m_sign;
};

// The larger of two values where the first may be missing.
double LargerOf(double maybe, double value)
{
    return maybe == NO_VALUE ? value : std::max(maybe, value);
}
} // namespace

// Named, not anonymous: CQPR::Bars, which every source that sees the class may name, is built on
// these bars.
namespace qpr_detail
{
struct HeikinAshiBars
{
    const COperator& open;
    const COperator& high;
    const COperator& low;
    const COperator& close;
    int count;

    // Must be tested before Down or Up, which compare the raw values, sentinels included. The
    // searches skip an incomplete bar: it neither ends a run nor counts towards a length.
    bool Complete(int i) const
    {
        return !Missing(open.value(i)) && !Missing(high.value(i)) && !Missing(low.value(i)) &&
               !Missing(close.value(i));
    }
    // A bar whose open equals its close is neither.
    bool Down(int i) const { return open.value(i) > close.value(i); }
    bool Up(int i) const { return open.value(i) < close.value(i); }
};
} // namespace qpr_detail

namespace
{
using qpr_detail::HeikinAshiBars;

// One pattern search, Long or mirrored for Short: `against` bars are the
// pullback's (down for Long), the stop is broken beyond the pullback's
// extreme and the entry is the opposite extreme.
bool FindPattern(CQPR& study, const HeikinAshiBars& bars, int i, double stop, bool isLong)
{
    const int end = bars.count;
    // A bar with open equal to close is not against, so it counts as a bar of the move: it extends
    // the trend, ends the reversal and can serve as a signal bar.
    const auto against = [&](int b) { return isLong ? bars.Down(b) : bars.Up(b); };
    // Strict compares: a bar that only touches the stop does not break it.
    const auto breaks = [&](int b) { return isLong ? bars.low.value(b) < stop : bars.high.value(b) > stop; };
    const COperator& entries = isLong ? bars.high : bars.low;
    int h = 1;
    int d = 0;
    int b = i + 1;
    // Trend: moves interrupted by fewer pullback bars than the trend stop.
    bool trendEnded = false;
    for (; b < end && !trendEnded; ++b)
    {
        if (!bars.Complete(b))
            continue;
        if (against(b))
        {
            if (breaks(b))
                return false;
            // The bars that end the trend stay in d and are not added to h.
            trendEnded = ++d >= study.trendStop;
        }
        else
        {
            // An interruption that stayed short counts as part of the trend, together with the bar
            // that ends it. For Long with a trend stop of 3, up, up, down, up, up takes h through
            // 1, 2, 2, 4, 5.
            h += d + 1;
            d = 0;
        }
    }
    // Running out of bars is no final verdict: the caller's resume position does not move, so the
    // same bar i is tried again when a bar is added.
    if (!trendEnded || h < study.trendLength)
        return false;
    // Reversal: the pullback goes on until the first bar that is not part of it.
    int j = -1;
    // d carries on from the trend loop: with a trend stop of 3 and a reversal length of 3, the
    // bars that ended the trend already satisfy the reversal.
    for (; b < end && j < 0; ++b)
    {
        if (!bars.Complete(b))
            continue;
        if (!against(b))
            j = b;
        else if (breaks(b))
            return false;
        else
            ++d;
    }
    if (j < 0 || d < study.reversalLength)
        return false;
    // A factor of 0 switches the QOsc check off, and missing QOsc values then do not matter.
    const double factor = isLong ? study.longStdDev : study.shortStdDev;
    if (factor != 0)
    {
        const double q = study.outputs[CQPR::kQOsc]->value(j);
        const double s = study.outputs[CQPR::kStdDev]->value(j);
        const double sign = isLong ? 1.0 : -1.0;
        // With a StdDev of 0.4 and a factor of 1, Long needs a QOsc of at least 0.4 at bar j and
        // Short one of at most -0.4. The negated compare also rejects NaN.
        if (Missing(q) || Missing(s) || !(sign * q >= s * factor))
            return false;
    }
    // Signal: the move resumes for the signal length; the level waits for the bar after.
    double entry = entries.value(j);
    int k = 1;
    // k starts at 1 because bar j is the first signal bar. With a signal length of 2, bar j+1 must
    // also be complete and not against; the level is then written once bar j+2 exists, whatever
    // that bar looks like. The entry is the high (Short: low) of the last signal bar, but it is
    // stored at bar j.
    for (b = j + 1; b < end; ++b)
    {
        if (k == study.signalLength)
        {
            (*study.outputs[isLong ? CQPR::kLong : CQPR::kShort])[j] = entry;
            return true;
        }
        if (!bars.Complete(b))
            continue;
        if (against(b))
            return false;
        ++k;
        entry = entries.value(b);
    }
    return false;
}
} // namespace

// Completes the private type declared in the header. It adds no members, so a Bars passes to
// FindPattern as its base.
struct CQPR::Bars : qpr_detail::HeikinAshiBars
{
};

// --- CQPRProperties ---------------------------------------------------------------------

void CQPRProperties::SaveFields(CFlexiStore& store) const
{
    // The tags are this block's own: 139 is the trend length here but Length1 in
    // CQuensOscProperties, so length1 goes under 163 in this record.
    store.WriteInt(kTagTrendLength, trendLength);
    store.WriteInt(kTagTrendStop, trendStop);
    store.WriteInt(kTagReversalLength, reversalLength);
    store.WriteInt(kTagSignalLength, signalLength);
    store.WriteInt(kTagAtrLength, atrLength);
    store.WriteDouble(kTagHardStop, hardStopPercent);
    store.WriteInt(kTagLongColor, static_cast<std::int32_t>(longColor));
    store.WriteInt(kTagShortColor, static_cast<std::int32_t>(shortColor));
    store.WriteInt(kTagThickness, thickness);
    store.WriteInt(kTagLength1, length1);
    store.WriteInt(kTagLength2, length2);
    store.WriteInt(kTagType, type);
    store.WriteInt(kTagSource, source);
    store.WriteInt(kTagStdDevLength, stdDevLength);
    store.WriteDouble(kTagLongStdDev, longStdDev);
    store.WriteDouble(kTagShortStdDev, shortStdDev);
    store.WriteInt(kTagAudibleAlert, audibleAlert);
}

// Takes one record at a time and keeps the current value when the kind, the tag or a non-finite
// number does not fit. A double under an integer field's tag is dropped, and so is the reverse.
void CQPRProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind == CFlexiStore::kindDouble)
    {
        const double value = record.GetDouble();
        if (!std::isfinite(value))
            return;
        // The hard stop is a percentage of a bar's range and cannot go negative, which would move
        // the stop inside the pullback. The two factors accept any finite number.
        if (record.tag == kTagHardStop)
            hardStopPercent = std::clamp(value, 0.0, 500.0);
        else if (record.tag == kTagLongStdDev)
            longStdDev = value;
        else if (record.tag == kTagShortStdDev)
            shortStdDev = value;
        return;
    }
    if (record.kind != CFlexiStore::kindInt)
        return;
    const std::int32_t value = record.GetInt();
    // Outside bytes must not ask for windows longer than any chart.
    switch (record.tag)
    {
    case kTagTrendLength:
        trendLength = std::clamp(value, 1, 100);
        break;
    case kTagTrendStop:
        trendStop = std::clamp(value, 1, 100);
        break;
    case kTagReversalLength:
        reversalLength = std::clamp(value, 1, 100);
        break;
    case kTagSignalLength:
        signalLength = std::clamp(value, 1, 100);
        break;
    case kTagAtrLength:
        atrLength = std::clamp(value, 1, 1000);
        break;
    case kTagLongColor:
        longColor = static_cast<COLORREF>(value);
        break;
    case kTagShortColor:
        shortColor = static_cast<COLORREF>(value);
        break;
    case kTagThickness:
        thickness = std::clamp(value, 1, 100);
        break;
    case kTagLength1:
        length1 = std::clamp(value, 1, 1000);
        break;
    case kTagLength2:
        length2 = std::clamp(value, 1, 1000);
        break;
    case kTagType:
        type = std::clamp(value, 0, 2);
        break;
    // Stored as it comes, without a clamp, unlike the lengths and the type.
    case kTagSource:
        source = value;
        break;
    case kTagStdDevLength:
        stdDevLength = std::clamp(value, 1, 1000);
        break;
    case kTagAudibleAlert:
        audibleAlert = value;
        break;
    default:
        break;
    }
}

// Repeats the member initialisers in the header. The constructor calls this, so these values win;
// change both together.
void CQPRProperties::SetDefaults()
{
    trendLength = 5;
    trendStop = 3;
    reversalLength = 3;
    signalLength = 2;
    atrLength = 14;
    hardStopPercent = 0.0;
    source = 3;
    type = 0;
    length1 = 5;
    length2 = 35;
    stdDevLength = 100;
    longStdDev = 1.0;
    shortStdDev = 1.0;
    audibleAlert = 0;
    longColor = RGB(51, 204, 204);
    shortColor = RGB(204, 51, 204);
    thickness = 4;
}

// --- CQPR -------------------------------------------------------------------------------

CQPR::CQPR(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    // The AddField calls below must follow the order of the Output enum, because the outputs are
    // addressed by its values.
    overlay = true;
    dataWindowFlag = 0;
    AddField(outputs, "Long", 0);
    AddField(outputs, "Short", 0);
    AddField(outputs, "ATR", 0);
    for (const char* name : {"QOsc", "MA1", "MA2", "StdDev"})
        AddField(outputs, name, FIELD_NO_INPUT);
    // Same index as the default of source, so link and setting agree even without a source study.
    input.outputIndex = 3;
    if (sourceStudy != nullptr)
    {
        SetSource(sourceStudy, sourceStudy->GetPrimaryOutputIndex());
        // The setting follows the link actually made, so the source's primary output is what gets
        // saved.
        source = input.outputIndex;
    }
}

bool CQPR::FindLongPattern(const Bars& bars, int i, double stop)
{
    return FindPattern(*this, bars, i, stop, true);
}

bool CQPR::FindShortPattern(const Bars& bars, int i, double stop)
{
    return FindPattern(*this, bars, i, stop, false);
}

// Looks for runs of down bars from `first` on and tries a pattern at the first complete bar after
// each. Only the last two down bars of a run are remembered, so the stop rests on their lows and
// ranges, not on the whole run.
void CQPR::SearchLong(const Bars& bars, int first, int end)
{
    bool run = false;
    double low = NO_VALUE;
    double previousLow = NO_VALUE;
    double range = NO_VALUE;
    double previousRange = NO_VALUE;
    for (int i = first; i < end; ++i)
    {
        if (!bars.Complete(i))
            continue;
        if (bars.Down(i))
        {
            previousLow = low;
            previousRange = range;
            low = bars.low.value(i);
            range = bars.high.value(i) - low;
            run = true;
        }
        else if (run)
        {
            // The down run ended just before bar i.
            const double lowest = previousLow == NO_VALUE ? low : std::min(previousLow, low);
            // With lows of 101 and 100, ranges of 3 and 2 and a hard stop of 50 percent, the stop
            // is 100 - 3 * 0.5 = 98.5. At 0 percent it is the lower low itself.
            const double stop = lowest - LargerOf(previousRange, range) * hardStopPercent / 100;
            if (FindLongPattern(bars, i, stop))
                m_lastLong = i;
            run = false;
            // Nothing survives a run, so a search resumed after m_lastLong can start from empty
            // state.
            low = previousLow = range = previousRange = NO_VALUE;
        }
    }
}

// Mirror of SearchLong over runs of up bars, except that a range passes from one run to the next.
void CQPR::SearchShort(const Bars& bars, int first, int end)
{
    bool run = false;
    double high = NO_VALUE;
    double previousHigh = NO_VALUE;
    // The range kept past the last pattern, where this search resumes.
    double range = m_lastShort >= 0 ? m_shortCarry : NO_VALUE;
    double previousRange = NO_VALUE;
    for (int i = first; i < end; ++i)
    {
        if (!bars.Complete(i))
            continue;
        if (bars.Up(i))
        {
            // On a run's first bar this takes the NO_VALUE left in high, which clears the older
            // run's high, while previousRange takes the carried range. A second up bar pushes the
            // carried range out again, so it affects the stop only after a one-bar run.
            previousHigh = high;
            previousRange = range;
            high = bars.high.value(i);
            range = high - bars.low.value(i);
            run = true;
        }
        else if (run)
        {
            const double highest = LargerOf(previousHigh, high);
            const double widest = LargerOf(previousRange, range);
            const double stop = highest + widest * hardStopPercent / 100;
            const bool found = FindShortPattern(bars, i, stop);
            // Unlike the Long search, the wider range stays for the next run.
            run = false;
            high = NO_VALUE;
            range = widest;
            if (found)
            {
                m_lastShort = i;
                // Saved with the position, so that resuming at m_lastShort + 1 starts with the
                // range an uninterrupted scan would hold there.
                m_shortCarry = range;
            }
        }
    }
}

void CQPR::Calculate()
{
    const CStudy* price = input.source;
    const CField* series = input.GetSeries();
    if (price == nullptr || series == nullptr || price->outputs.size() <= CBars::kHAClose)
        return;
    const CField& haOpen = *price->outputs[CBars::kHAOpen];
    const CField& haHigh = *price->outputs[CBars::kHAHigh];
    const CField& haLow = *price->outputs[CBars::kHALow];
    const CField& haClose = *price->outputs[CBars::kHAClose];
    const int count = series->count();
    // Nothing is computed until the series covers the longer average: with lengths 5 and 35, from
    // 35 bars on.
    if (count <= 0 || count < std::max(length1, length2))
        return;
    const bool firstCalculation = !IsComputed();
    GrowFields(outputs, 0, haHigh.count() + 1, kSpareCells, true);
    // Starts at the last computed bar, not after it, because that bar may have changed while
    // forming. The cap keeps the start inside the series.
    const int from = firstCalculation ? 0 : std::min(GetLastComputed(), count - 1);
    const CTrueRangeOperator trueRange(haHigh, haLow, haClose);
    CalcMovingAverage(trueRange, *outputs[kATR], from, atrLength, 0, MA_SIMPLE);
    CalcQOscLine(*series, *outputs[kQOsc], *outputs[kMA1], *outputs[kMA2], *outputs[kStdDev], from, length1,
                 length2, type, stdDevLength);

    const int n = haClose.count();
    // Updates of the forming bar search nothing: the search runs once per added bar.
    if (!firstCalculation && GetLastComputed() == n - 1)
    {
        EndCalculate(n);
        return;
    }
    // Read before the searches write, so the alert below can tell new levels from old ones.
    const int longBefore = LastPresentBar(*outputs[kLong]);
    const int shortBefore = LastPresentBar(*outputs[kShort]);
    const Bars bars{{haOpen, haHigh, haLow, haClose, n}};
    // The last bar that still leaves room for a shortest pattern and the bar after it. With 100
    // bars and lengths 5, 3 and 2, end is 90: bar 89 starts the trend (89 to 93), then come the
    // reversal (94 to 96), the signal (97 and 98) and bar 99. On a short chart end is negative and
    // the loops do not run.
    const int end = n - (trendLength + reversalLength + signalLength);
    SearchLong(bars, m_lastLong + 1, end);
    outputs[kLong]->SetCount(n + 1);
    SearchShort(bars, m_lastShort + 1, end);
    outputs[kShort]->SetCount(n + 1);
    // One sound at most per added bar, and only when a level appears to the right of the previous
    // last one. The first calculation stays silent, since it fills in history.
    if (audibleAlert && !firstCalculation &&
        (LastPresentBar(*outputs[kLong]) > longBefore || LastPresentBar(*outputs[kShort]) > shortBefore))
        PlayAlertSound({});
    EndCalculate(n);
}

void CQPR::DrawBackground(CDC* dc, const CRect& plot, const CVerticalPriceScale& valueAxis,
                          const CTimeScalePane* timeAxis)
{
    if (GetLastComputed() <= 0)
        return;
    // Each zone reaches (signal length + 1) bar spacings to the right of its bar.
    const int length = signalLength + 2;
    CPenStyle pen;
    pen.width = thickness;
    pen.color = static_cast<std::int32_t>(longColor);
    const CField& atr = *outputs[kATR];
    DrawForwardTicks(dc, plot, valueAxis, timeAxis, *outputs[kLong], pen, length);
    // The Long zone extends upwards from its entry, the Short zone below downwards.
    DrawForwardTicks(dc, plot, valueAxis, timeAxis, ZoneEdge(*outputs[kLong], atr, 1.0), pen, length);
    pen.color = static_cast<std::int32_t>(shortColor);
    DrawForwardTicks(dc, plot, valueAxis, timeAxis, *outputs[kShort], pen, length);
    DrawForwardTicks(dc, plot, valueAxis, timeAxis, ZoneEdge(*outputs[kShort], atr, -1.0), pen, length);
}

void CQPR::GetValueRange(int, int)
{
    // High lies below low on purpose: merging this range by maximum and minimum leaves another
    // range unchanged.
    rangeHigh = -DBL_MAX;
    rangeLow = DBL_MAX;
}

void CQPR::ApplyProperties(const CStudyProperties& block)
{
    const auto* edited = dynamic_cast<const CQPRProperties*>(&block);
    if (edited == nullptr)
        return;
    const int previousSource = source;
    // Copies the settings base only; outputs and search positions are not touched by this line.
    static_cast<CQPRProperties&>(*this) = *edited;
    // The copy also replaced source. Putting the old index back lets FollowSourceChoice receive
    // both the new choice and the one in use.
    source = previousSource;
    FollowSourceChoice(*this, block, edited->source, source);
}

int CQPR::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditSourcedStudyProperties<CDlgPropQPR, CQPRProperties>(*this, *this, parent, choices, isNew);
}

bool CQPR::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CQPR::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}

void CQPR::Reset()
{
    CStudy::Reset();
    // With both positions at -1 the next searches start at bar 0. The carry belongs to m_lastShort
    // and is read only while that is 0 or more, so they are cleared together.
    m_lastLong = -1;
    m_lastShort = -1;
    m_shortCarry = NO_VALUE;
}
