#include "studies/classic/Roadblock.h"

#include "chart/ChartInfo.h"
#include "chart/TimeScalePane.h"
#include "core/store/FlexiStore.h"
#include "platform/system/Shell.h"
#include "studies/classic/DlgPropRoadblock.h"
#include "studies/framework/KernelLoops.h"
#include "studies/framework/KernelSupport.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyDrawingSupport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// --- CRoadblockProperties ----------------------------------------------------------

void CRoadblockProperties::SaveFields(CFlexiStore& store) const
{
    store.WriteInt(kTagHighColor, static_cast<std::int32_t>(highColor));
    store.WriteInt(kTagLowColor, static_cast<std::int32_t>(lowColor));
    store.WriteInt(kTagAlert, alert);
}

void CRoadblockProperties::LoadField(const FlexiRecord& record)
{
    if (record.kind != CFlexiStore::kindInt)
        return;
    if (record.tag == kTagHighColor)
        highColor = static_cast<COLORREF>(record.GetInt());
    else if (record.tag == kTagLowColor)
        lowColor = static_cast<COLORREF>(record.GetInt());
    else if (record.tag == kTagAlert)
        alert = record.GetInt();
}

void CRoadblockProperties::SetDefaults()
{
    alert = 0;
    highColor = RGB(204, 51, 204);
    lowColor = RGB(51, 204, 204);
}

// --- CRoadblock --------------------------------------------------------------------

CRoadblock::CRoadblock(CStudy* sourceStudy, CChartInfo* chartInfo, int id) : CStudy(chartInfo, id)
{
    commandId = 32827;
    overlay = true;
    for (const char* name : {"HighBlocks", "LowBlocks", "CloseMA", "ShiftATR", "TestATR"})
        AddField(outputs, name, 0);
    input.outputIndex = kDefaultInputIndex;
    if (sourceStudy != nullptr)
        SetSource(sourceStudy, kDefaultInputIndex);
}

const CField* CRoadblock::SourceOutput(int index) const
{
    if (input.source == nullptr || index >= static_cast<int>(input.source->outputs.size()))
        return nullptr;
    return input.source->outputs[static_cast<size_t>(index)].get();
}

void CRoadblock::Calculate()
{
    const CField* high = SourceOutput(1);
    const CField* low = SourceOutput(2);
    const CField* close = SourceOutput(3);
    if (high == nullptr || low == nullptr || close == nullptr)
        return;
    const int count = close->count();
    // Bars before the last computed one are final: the price study starts the
    // chain over when older bars change. So a pass resumes at that bar with
    // the arming both sides had reached there; the averages restart their
    // sums at fixed bars, so a resumed pass gives the same cells as a full one.
    const bool resume = IsComputed() && m_resume.bar == GetLastComputed() && m_resume.bar < count;
    const int from = resume ? m_resume.bar : 0;
    const BlockState state = resume ? m_resume.state : BlockState{};
    // Every cell of the bars computed is written, so only the cells past them are cleared.
    GrowFields(outputs, 0, count + 1, kSpareCells, false);
    SetFieldCounts(outputs, count);
    outputs[kCloseMA]->SetCount(count + 1);
    outputs[kShiftATR]->SetCount(count + 1);
    const double checksum = CalculateBars(*high, *low, *close, from, count, state);
    for (auto& output : outputs)
        output->ClearTail();
    if (alert == 1 && count > 0)
        SoundAlert(count, checksum);
    EndCalculate(count);
}

namespace
{
// The simple average of the last N present values (missing ones are passed
// over), kept the way the averaging kernel keeps it, so that the one pass
// here gives its very cells: the values in a ring, the running sum rebuilt
// from them, oldest to newest, at each anchor bar and moved on by the
// newest value less the oldest between anchors. The ring lies outside, so
// that the rest of the state can stay in registers.
template <int N> class PresentMean
{
public:
    explicit PresentMean(std::array<double, N>& ring) : m_values(ring.data()) {}

    // Takes the up to N present values before `bar`, `cell(j)` giving bar j's.
    template <class Cell> void LoadBefore(int bar, const Cell& cell)
    {
        int slot = N;
        for (int j = bar - 1; j >= 0 && slot > 0; --j)
            if (const double v = cell(j); v != NO_VALUE)
                m_values[--slot] = v;
        m_size = N - slot;
        std::copy(m_values + slot, m_values + N, m_values);
        m_oldest = 0;
    }

    // Takes the N values ending at `last` (included), all present.
    void Fill(const double* last)
    {
        std::copy(last - (N - 1), last + 1, m_values);
        m_size = N;
        m_oldest = 0;
    }

    // Rebuilds the running sum, at an anchor bar.
    void Anchor()
    {
        double sum = 0.0;
        for (int k = 0, slot = m_oldest; k < m_size; ++k, slot = slot + 1 == N ? 0 : slot + 1)
            sum += m_values[slot];
        m_sum = sum;
    }
    double Sum() const { return m_sum; }

    // The average with v taken in; missing while v is, or fewer than N values came.
    double Push(double v)
    {
        if (v == NO_VALUE)
            return NO_VALUE;
        if (m_size < N)
        {
            m_values[m_size++] = v;
            m_sum += v;
            return m_size == N ? m_sum * kScale : NO_VALUE;
        }
        m_sum = m_sum + (v - m_values[m_oldest]);
        m_values[m_oldest] = v;
        m_oldest = m_oldest + 1 == N ? 0 : m_oldest + 1;
        return m_sum * kScale;
    }

private:
    static constexpr double kScale = 1.0 / N;
    double* m_values;
    int m_size = 0;
    int m_oldest = 0; // the slot of the oldest value once the ring is full
    double m_sum = 0.0;
};

double TrueRange(double high, double low, double previousClose)
{
    if (high == NO_VALUE || low == NO_VALUE)
        return NO_VALUE;
    return previousClose == NO_VALUE ? high - low
                                     : std::max(previousClose, high) - std::min(previousClose, low);
}

// One side of the bands on one bar: its arming after the bar, and whether
// the bar blocked.
struct SideStep
{
    bool armed;
    bool touched;
};

// A touch (the price within kTouch test ranges of the band, or beyond it)
// blocks once; the side arms again only after the price moved more than
// kRearm test ranges away. With a positive range the limits are in prices,
// so there is no division and no branch on the prices.
inline SideStep TouchSideWithin(bool armed, double distance, double touchLimit, double rearmLimit)
{
    // The rearm limit lies beyond the touch limit, so a price beyond it arms
    // the side whatever it was; otherwise an armed side stays armed unless touched.
    const bool touching = distance < touchLimit;
    const bool armedAfter = (distance > rearmLimit) | (armed & !touching);
    const bool touched = armed & touching;
    return {armedAfter, touched};
}

// The same for a test range that is not positive: a bar without range gives
// no block, and a price away from the band still re-arms the side; a negative
// range compares in test ranges.
SideStep TouchSideRangeless(bool armed, double distance, double range)
{
    if (range == 0)
        return {armed || distance > 0, false};
    const bool touching = distance / range < CRoadblock::kTouch;
    return {armed ? !touching : distance / range > CRoadblock::kRearm, armed && touching};
}

// The arming of both sides, the blocks it writes and the alert checksum,
// carried bar by bar.
struct BlockJudge
{
    const double* highs;
    const double* lows;
    double* highBlocks;
    double* lowBlocks;
    int newest;
    bool lowArmed;
    bool highArmed;
    double checksum;

    // Bar i against the bands around `mean`, every value present.
    [[gnu::always_inline]] void Judge(int i, double mean, double atr, double range)
    {
        const double lower = mean - CRoadblock::kBandWidth * atr;
        const double upper = mean + CRoadblock::kBandWidth * atr;
        const double lowDistance = lows[i] - lower;
        const double highDistance = upper - highs[i];
        SideStep lowSide;
        SideStep highSide;
        if (range > 0)
        {
            const double touchLimit = CRoadblock::kTouch * range;
            const double rearmLimit = CRoadblock::kRearm * range;
            lowSide = TouchSideWithin(lowArmed, lowDistance, touchLimit, rearmLimit);
            highSide = TouchSideWithin(highArmed, highDistance, touchLimit, rearmLimit);
        }
        else
        {
            lowSide = TouchSideRangeless(lowArmed, lowDistance, range);
            highSide = TouchSideRangeless(highArmed, highDistance, range);
        }
        lowArmed = lowSide.armed;
        highArmed = highSide.armed;
        if (lowSide.touched | highSide.touched)
            Block(i, lower, upper, lowSide.touched, highSide.touched);
    }

    // The blocks of bar i at the bands `lower` and `upper`.
    void Block(int i, double lower, double upper, bool lowTouched, bool highTouched)
    {
        if (lowTouched)
            lowBlocks[i] = lower;
        if (highTouched)
            highBlocks[i] = upper;
        // The alert's checksum leaves out the newest bar, in bar order.
        if (i < newest)
        {
            if (highTouched)
                checksum += i * upper;
            if (lowTouched)
                checksum -= i * lower;
        }
    }
};

// The arming of one side after each bar of a word of bars with a positive
// test range (bit k: after bar k), from the bars touching its band (which
// disarm it), those far from it (which arm it) and its arming before bit 0.
// Every other bar keeps the arming, so a disarmed stretch runs from a touch
// (or bit 0) up to the next far bar: one carry through the bars between.
constexpr std::uint64_t ArmingAfter(std::uint64_t touching, std::uint64_t away, bool armed)
{
    const std::uint64_t keeping = ~(touching | away);
    const std::uint64_t untouched = ~touching;
    // The first bar after a touch, or bit 0 of a side disarmed before it.
    const std::uint64_t disarmedStarts = untouched & ~((untouched << 1) | std::uint64_t{armed});
    const std::uint64_t seeds = disarmedStarts & keeping;
    const std::uint64_t disarmed = ((keeping + seeds) ^ keeping) & keeping;
    return untouched & ~disarmed;
}

// Up to 64 bars whose values are all present, one bit each (bar base + k at
// bit k): those that touch the low or the high band, those far from it
// (beyond the rearm limit) and those whose test range is not positive.
struct WordBits
{
    std::uint64_t lowTouching = 0;
    std::uint64_t lowAway = 0;
    std::uint64_t highTouching = 0;
    std::uint64_t highAway = 0;
    std::uint64_t rangeless = 0;
};

// The bits of bars base..end - 1, with the very operations of BlockJudge::Judge;
// their blocks are cleared.
WordBits MarkWord(const BlockJudge& judge, int base, int end, const double* average, const double* shiftATR,
                  const double* testATR)
{
    WordBits bits;
    int i = base;
#if defined(__SSE2__)
    // Two bars at a time.
    const __m128d missing = _mm_set1_pd(NO_VALUE);
    const auto mask = [](__m128d lanes) { return static_cast<std::uint64_t>(_mm_movemask_pd(lanes)); };
    for (; i + 2 <= end; i += 2)
    {
        const __m128d band = _mm_mul_pd(_mm_set1_pd(CRoadblock::kBandWidth), _mm_loadu_pd(shiftATR + i));
        const __m128d mean = _mm_loadu_pd(average + i);
        const __m128d lowDistance = _mm_sub_pd(_mm_loadu_pd(judge.lows + i), _mm_sub_pd(mean, band));
        const __m128d highDistance = _mm_sub_pd(_mm_add_pd(mean, band), _mm_loadu_pd(judge.highs + i));
        const __m128d range = _mm_loadu_pd(testATR + i);
        const __m128d touchLimit = _mm_mul_pd(_mm_set1_pd(CRoadblock::kTouch), range);
        const __m128d rearmLimit = _mm_mul_pd(_mm_set1_pd(CRoadblock::kRearm), range);
        const int shift = i - base;
        bits.lowTouching |= mask(_mm_cmplt_pd(lowDistance, touchLimit)) << shift;
        bits.lowAway |= mask(_mm_cmpgt_pd(lowDistance, rearmLimit)) << shift;
        bits.highTouching |= mask(_mm_cmplt_pd(highDistance, touchLimit)) << shift;
        bits.highAway |= mask(_mm_cmpgt_pd(highDistance, rearmLimit)) << shift;
        bits.rangeless |= mask(_mm_cmpngt_pd(range, _mm_setzero_pd())) << shift;
        _mm_storeu_pd(judge.lowBlocks + i, missing);
        _mm_storeu_pd(judge.highBlocks + i, missing);
    }
#endif
    for (; i < end; ++i)
    {
        const double band = CRoadblock::kBandWidth * shiftATR[i];
        const double lowDistance = judge.lows[i] - (average[i] - band);
        const double highDistance = (average[i] + band) - judge.highs[i];
        const double range = testATR[i];
        const double touchLimit = CRoadblock::kTouch * range;
        const double rearmLimit = CRoadblock::kRearm * range;
        const std::uint64_t bit = std::uint64_t{1} << (i - base);
        bits.lowTouching |= lowDistance < touchLimit ? bit : 0;
        bits.lowAway |= lowDistance > rearmLimit ? bit : 0;
        bits.highTouching |= highDistance < touchLimit ? bit : 0;
        bits.highAway |= highDistance > rearmLimit ? bit : 0;
        bits.rangeless |= range > 0 ? 0 : bit;
        judge.lowBlocks[i] = judge.highBlocks[i] = NO_VALUE;
    }
    return bits;
}

// Judges bars first..first + n - 1, whose averages are written and whose
// prices are all present, 64 bars at a time.
void JudgeCleanSegment(BlockJudge& judge, int first, int n, const double* average, const double* shiftATR,
                       const double* testATR)
{
    for (int base = first; base < first + n; base += 64)
    {
        const int end = std::min(base + 64, first + n);
        const WordBits bits = MarkWord(judge, base, end, average, shiftATR, testATR);
        // A bar without a positive range takes the full rule, and so do the bars with it.
        if (bits.rangeless != 0)
        {
            for (int i = base; i < end; ++i)
                judge.Judge(i, average[i], shiftATR[i], testATR[i]);
            continue;
        }
        const std::uint64_t lowAfter = ArmingAfter(bits.lowTouching, bits.lowAway, judge.lowArmed);
        const std::uint64_t highAfter = ArmingAfter(bits.highTouching, bits.highAway, judge.highArmed);
        // A touch blocks when the side was armed before it.
        const std::uint64_t lowBlocked = bits.lowTouching & ((lowAfter << 1) | std::uint64_t{judge.lowArmed});
        const std::uint64_t highBlocked =
            bits.highTouching & ((highAfter << 1) | std::uint64_t{judge.highArmed});
        // Bits past the bars keep the arming, so bit 63 holds it after the last one.
        judge.lowArmed = (lowAfter >> 63) != 0;
        judge.highArmed = (highAfter >> 63) != 0;
        for (std::uint64_t pending = lowBlocked | highBlocked; pending != 0; pending &= pending - 1)
        {
            const int bit = std::countr_zero(pending);
            const int i = base + bit;
            const double band = CRoadblock::kBandWidth * shiftATR[i];
            judge.Block(i, average[i] - band, average[i] + band, ((lowBlocked >> bit) & 1) != 0,
                        ((highBlocked >> bit) & 1) != 0);
        }
    }
}
} // namespace

double CRoadblock::CalculateBars(const CField& high, const CField& low, const CField& close, int from,
                                 int count, BlockState state)
{
    // The true range of a bar: the prices may be shorter than the close, and
    // bars past them read as missing.
    const double* highs = high.Values();
    const double* lows = low.Values();
    const double* closes = close.Values();
    const int priced = std::min({high.count(), low.count(), count});
    const auto trueRange = [&](int i)
    { return i < priced ? TrueRange(highs[i], lows[i], i > 0 ? closes[i - 1] : NO_VALUE) : NO_VALUE; };

    // The averages start again from their values at the anchor bar at or
    // before `from`; the bars up to `from` only move them on.
    constexpr int block = kernel::AnchorBlock(kAveragePeriod);
    static_assert(kernel::AnchorBlock(kTestPeriod) == block);
    const int anchor = from - from % block;
    std::array<double, kAveragePeriod> closeRing;
    std::array<double, kAveragePeriod> shiftRing;
    std::array<double, kTestPeriod> testRing;
    PresentMean<kAveragePeriod> closeMean(closeRing);
    PresentMean<kAveragePeriod> shiftMean(shiftRing);
    PresentMean<kTestPeriod> testMean(testRing);
    closeMean.LoadBefore(anchor, [closes](int j) { return closes[j]; });
    shiftMean.LoadBefore(anchor, trueRange);
    testMean.LoadBefore(anchor, trueRange);

    double* average = outputs[kCloseMA]->Values();
    double* shiftATR = outputs[kShiftATR]->Values();
    double* testATR = outputs[kTestATR]->Values();
    // The shifted averages have nothing at bar 0; at a later `from` they hold
    // the last pass's values, which the bars before it fixed.
    if (from == 0)
        average[0] = shiftATR[0] = NO_VALUE;
    // The bands of bar i come from the averages of the bars before it.
    double mean = average[from];
    double atr = shiftATR[from];
    const int newest = count - 1;
    BlockJudge judge{highs,
                     lows,
                     outputs[kHighBlocks]->Values(),
                     outputs[kLowBlocks]->Values(),
                     newest,
                     state.lowArmed,
                     state.highArmed,
                     state.checksum};

    // The true ranges of a clean segment and of the window before it.
    std::array<double, block + kAveragePeriod> ranges;
    for (int segment = anchor; segment < count;)
    {
        const int stop = std::min(segment + block, count);
        closeMean.Anchor();
        shiftMean.Anchor();
        testMean.Anchor();
        // A segment whose prices, and those of the windows before it, are all
        // present (the usual case) rolls the sums over the cells themselves:
        // the rings then hold just the cells before each bar, so the sums
        // take the same steps. The bars are then judged apart from the sums.
        // The newest bar is left to the careful loop.
        const int windowStart = segment - kAveragePeriod - 1;
        if (segment >= from && stop < count && stop <= priced && windowStart >= 0 &&
            kernel::NextMissing(windowStart, stop, closes, highs, lows) == stop)
        {
            // ranges[kAveragePeriod + k] is the true range of bar segment + k.
            double* range = ranges.data() + kAveragePeriod;
            for (int k = -kAveragePeriod; k < 0; ++k)
                range[k] = trueRange(segment + k);
            const int n = stop - segment;
            kernel::MapCells(
                range, n,
                [](auto previousClose, auto h, auto l)
                { return kernel::Max(previousClose, h) - kernel::Min(previousClose, l); },
                closes + segment - 1, highs + segment, lows + segment);
            double closeSum = closeMean.Sum();
            double shiftSum = shiftMean.Sum();
            double testSum = testMean.Sum();
            for (int k = 0; k < n; ++k)
            {
                const int i = segment + k;
                closeSum = closeSum + (closes[i] - closes[i - kAveragePeriod]);
                shiftSum = shiftSum + (range[k] - range[k - kAveragePeriod]);
                testSum = testSum + (range[k] - range[k - kTestPeriod]);
                average[i + 1] = closeSum * (1.0 / kAveragePeriod);
                shiftATR[i + 1] = shiftSum * (1.0 / kAveragePeriod);
                testATR[i] = testSum * (1.0 / kTestPeriod);
            }
            JudgeCleanSegment(judge, segment, n, average, shiftATR, testATR);
            mean = average[stop];
            atr = shiftATR[stop];
            closeMean.Fill(closes + stop - 1);
            shiftMean.Fill(range + n - 1);
            testMean.Fill(range + n - 1);
            segment = stop;
            continue;
        }
        for (int i = segment; i < stop; ++i)
        {
            const double tr = trueRange(i);
            const double nextMean = closeMean.Push(closes[i]);
            const double nextATR = shiftMean.Push(tr);
            const double testRange = testMean.Push(tr);
            if (i < from)
                continue;
            average[i + 1] = nextMean;
            shiftATR[i + 1] = nextATR;
            testATR[i] = testRange;
            if (i == newest)
                m_resume = ResumePoint{newest, BlockState{judge.lowArmed, judge.highArmed, judge.checksum}};
            judge.lowBlocks[i] = judge.highBlocks[i] = NO_VALUE;
            // A present true range means a present high and low.
            if (i >= kAveragePeriod && tr != NO_VALUE && mean != NO_VALUE && atr != NO_VALUE &&
                testRange != NO_VALUE)
                judge.Judge(i, mean, atr, testRange);
            mean = nextMean;
            atr = nextATR;
        }
        segment = stop;
    }
    return judge.checksum;
}

void CRoadblock::SoundAlert(int count, double checksum)
{
    const int newest = count - 1;
    if (outputs[kHighBlocks]->value(newest) == NO_VALUE && outputs[kLowBlocks]->value(newest) == NO_VALUE)
        return;
    // A tick that keeps the blocks before the newest bar sounds nothing new.
    if (checksum == m_alertChecksum)
        return;
    m_alertChecksum = checksum;
    PlaySound("SystemAsterisk", nullptr, SND_ALIAS | SND_ASYNC);
}

bool CRoadblock::IsConfirmed(int bar, bool highSide) const
{
    const CField* highs = SourceOutput(1);
    const CField* lows = SourceOutput(2);
    if (highs == nullptr || lows == nullptr)
        return false;
    // For a high block the price turns away with a lower low and runs on
    // through the band with a higher high; a low block mirrors both.
    const COperator& away = highSide ? static_cast<const COperator&>(*lows) : *highs;
    const COperator& through = highSide ? static_cast<const COperator&>(*highs) : *lows;
    const auto beyond = [highSide](double value, double reference)
    { return highSide ? value < reference : value > reference; };
    const int last = GetLastComputed();
    // Two passes at most: the very next bar running on becomes the reference.
    for (int reference = bar, start = bar + 1; reference <= bar + 1; ++reference, ++start)
    {
        const double awayRef = away.value(reference);
        const double throughRef = through.value(reference);
        if (awayRef == NO_VALUE || throughRef == NO_VALUE)
            return false;
        bool moved = false;
        for (int m = start; m <= start + 2 && !moved; ++m)
        {
            if (m > last)
                return false;
            const double awayValue = away.value(m);
            if (awayValue == NO_VALUE)
                return false;
            if (beyond(awayValue, awayRef))
                return true;
            const double throughValue = through.value(m);
            if (throughValue == NO_VALUE)
                return false;
            if (beyond(throughRef, throughValue))
            {
                if (reference != bar || m != bar + 1)
                    return false;
                moved = true;
            }
        }
    }
    return false;
}

void CRoadblock::Draw(CDC* dc, const CRect&, const CVerticalPriceScale& valueAxis,
                      const CTimeScalePane* timeAxis)
{
    const CField& highBlocks = *outputs[kHighBlocks];
    const CField& lowBlocks = *outputs[kLowBlocks];
    study_drawing::BarWalk walk;
    if (dc == nullptr || !IsComputed() ||
        !study_drawing::BarsWalk(timeAxis, std::min(highBlocks.count(), lowBlocks.count()), walk))
        return;
    const study_drawing::Rows y{valueAxis, valueScale};
    const int s = walk.spacing;
    const auto paint = [&](COLORREF colour, int x, int top, bool filled)
    {
        study_drawing::RectPainter painter(dc, colour);
        const auto bar = [&](int left, int upper, int width, int height)
        { painter.Fill(left, upper, left + width, upper + height); };
        if (filled)
        {
            bar(x - s, top - s, 3 * s, 2 * s);
            return;
        }
        const int w = s / 8 + 2;
        bar(x - s, top - s, w, 2 * s);
        bar(x + 2 * s - w, top - s, w, 2 * s);
        bar(x - s, top - s, 3 * s, w);
        bar(x - s, top + s, 3 * s, w);
    };
    for (int i = walk.low; i <= walk.high; ++i)
    {
        const int x = walk.X(i);
        if (const double v = highBlocks.value(i); v != NO_VALUE)
            paint(highColor, x, y(v), IsConfirmed(i, true));
        if (const double v = lowBlocks.value(i); v != NO_VALUE)
            paint(lowColor, x, y(v), IsConfirmed(i, false));
    }
}

void CRoadblock::GetValueRange(int firstBar, int lastBar)
{
    int from = 0;
    int to = 0;
    if (!GetComputedSpan(firstBar, lastBar, from, to))
        return;
    double high = -DBL_MAX;
    double low = DBL_MAX;
    SeriesExtendMinMax(*outputs[kHighBlocks], from, to, low, high);
    SeriesExtendMinMax(*outputs[kLowBlocks], from, to, low, high);
    rangeHigh = high;
    rangeLow = low;
}

void CRoadblock::FillDataWindow(int bar, DataWindowRows& rows)
{
    const CField& highBlocks = *outputs[kHighBlocks];
    const CField& lowBlocks = *outputs[kLowBlocks];
    if (!dataWindowFlag || bar < 0 || bar >= highBlocks.count() || bar >= lowBlocks.count())
        return;
    rows.AddRow("RdblkHigh", static_cast<int>(highColor), highBlocks.value(bar), numberFormat);
    rows.AddRow("RdblkLow", static_cast<int>(lowColor), lowBlocks.value(bar), numberFormat);
}

void CRoadblock::ApplyProperties(const CStudyProperties& block)
{
    if (const auto* edited = dynamic_cast<const CRoadblockProperties*>(&block))
        static_cast<CRoadblockProperties&>(*this) = *edited;
}

int CRoadblock::EditProperties(CWnd* parent, const StudyInputChoices& choices, bool isNew)
{
    return EditStudyProperties<CDlgPropRoadblock, CRoadblockProperties>(*this, *this, parent, choices, isNew,
                                                                        ChartBackground());
}

bool CRoadblock::Load(CFlexiStore& store)
{
    return LoadStudyRecord(store, this);
}

void CRoadblock::Save(CFlexiStore& store) const
{
    SaveStudyRecord(store, this, true);
}
