#include "studies/framework/SwingKernels.h"

#include "studies/framework/KernelWindows.h"
#include "studies/framework/OscillatorKernels.h"
#include "studies/framework/VolumeKernels.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace swings
{
// Present, by the bits (see KernelWindows.h).
inline bool Present(double v)
{
    return kernel::HasValue(v);
}

// The last swing of each kind: bar and value (-1 and missing when none).
struct LastSwings
{
    int highBar = -1;
    double high = NO_VALUE;
    int lowBar = -1;
    double low = NO_VALUE;
};

// Windows on both sides of the judged bar, for one column: the best present value of
// the left window (bars b - strength .. b - 1) and of the right one (b + 1 .. b + strength,
// cut at the last bar).
template <bool Greater> class SideWindows
{
public:
    SideWindows(int left, int right) : m_leftLength(left), m_rightLength(right), m_left(left), m_right(right)
    {
    }

    template <class Reader> void MoveTo(const Reader& in, int b, int last)
    {
        m_left.Slide(in, b - m_leftLength, b - 1);
        m_right.Slide(in, b + 1, std::min(b + m_rightLength, last));
    }
    // No present value of the left window beats v (ties allowed), and none of the right
    // one beats or ties it.
    bool Stands(double v) const
    {
        const double left = m_left.Value();
        const double right = m_right.Value();
        if (Greater)
            return (!Present(left) || left <= v) && (!Present(right) || right < v);
        return (!Present(left) || left >= v) && (!Present(right) || right > v);
    }

private:
    int m_leftLength;
    int m_rightLength;
    kernel::TrackedExtreme<Greater> m_left;
    kernel::TrackedExtreme<Greater> m_right;
};

// The first bar to judge again and the swings before it. Judging from start - strength
// is not enough: a provisional swing of an earlier call may have replaced the last swing
// before that bar and cleared its cell. Every cell up to and including the last swing
// before it is final, so judging starts just after that swing.
int RewindBar(const CField& highs, const CField& lows, int bar, LastSwings& last)
{
    int p = std::min(bar, std::max(highs.count(), lows.count())) - 1;
    while (p >= 0 && !Present(highs.value(p)) && !Present(lows.value(p)))
        --p;
    if (p < 0)
        return 0;
    for (int j = p; j >= 0 && last.highBar < 0; --j)
        if (Present(highs.value(j)))
            last = {j, highs.value(j), last.lowBar, last.low};
    for (int j = p; j >= 0 && last.lowBar < 0; --j)
        if (Present(lows.value(j)))
            last = {last.highBar, last.high, j, lows.value(j)};
    return p + 1;
}

struct Parameters
{
    double percent;
};

// Marks v at bar b as the last swing of its kind (its bar and value in lastBar and
// lastValue); when it would replace the last swing of the same kind, only if it goes
// further, and the replaced swing's cell is cleared.
inline void Mark(double* cells, int b, double v, bool replaces, bool further, int& lastBar, double& lastValue)
{
    if (replaces)
    {
        if (!further)
            return;
        cells[lastBar] = NO_VALUE;
    }
    cells[b] = v;
    lastBar = b;
    lastValue = v;
}

// Bar b's high v and low w, each already found to stand against its windows (or not),
// judged against the last swings: a swing of the same kind as the last one replaces it
// only when it goes further.
inline void JudgeBar(int b, double v, bool highStands, double w, bool lowStands, double percent,
                     double* highs, double* lows, LastSwings& last)
{
    const bool both = last.highBar >= 0 && last.lowBar >= 0;
    if (highStands && !(Present(last.high) && percent != 0.0 && Present(last.low) &&
                        !((v - last.low) / last.low * 100 >= percent)))
        Mark(highs, b, v, both && last.highBar > last.lowBar, v >= last.high, last.highBar, last.high);
    const bool bothNow = last.highBar >= 0 && last.lowBar >= 0;
    if (lowStands && !(Present(last.low) && percent != 0.0 && Present(last.high) &&
                       !((last.high - w) / last.high * 100 >= percent)))
        Mark(lows, b, w, bothNow && last.lowBar > last.highBar, w <= last.low, last.lowBar, last.low);
}

template <class Reader>
void JudgeBars(const Reader& high, const Reader& low, double* highs, double* lows, int from, int end,
               int left, int right, double percent, LastSwings& last)
{
    const int lastBar = high.count() - 1;
    SideWindows<true> highWindows(left, right);
    SideWindows<false> lowWindows(left, right);
    for (int b = from; b < end; ++b)
    {
        highWindows.MoveTo(high, b, lastBar);
        lowWindows.MoveTo(low, b, lastBar);
        const double v = high[b];
        const double w = low[b];
        // The low's windows are asked after the high is judged, as ever: judging
        // changes neither.
        JudgeBar(b, v, Present(v) && highWindows.Stands(v), w, Present(w) && lowWindows.Stands(w), percent,
                 highs, lows, last);
    }
}

// The windows of the block judging below: no longer than this, so that a block's
// cells stay small.
constexpr int BlockWindow = 64;
constexpr int BlockBars = 2048;

// JudgeBars over plain columns of finite values with windows of up to BlockWindow
// bars, a block of bars at a time: the windows' extremes of every bar of the block first
// (see kernel::BlockBests), then the judging of the bars whose value stands.
class BlockJudge
{
public:
    // bars: the most bars judged, which sizes the blocks (a tick judges a few).
    BlockJudge(int left, int right, int bars)
        : m_left(left), m_right(right), m_block(std::clamp(bars, 1, BlockBars)),
          m_highLeft(std::max(left, 1), Windows(m_block)), m_lowLeft(std::max(left, 1), Windows(m_block)),
          m_highStands(static_cast<size_t>(m_block)), m_lowStands(static_cast<size_t>(m_block))
    {
        // Equal sides read the right windows off the left ones: a tick spares their cells.
        if (m_right > 0 && !EqualSides())
        {
            m_highRight.emplace(m_right, m_block);
            m_lowRight.emplace(m_right, m_block);
        }
    }

    void Run(const double* high, const double* low, int highCount, int lowCount, double* highs, double* lows,
             int from, int end, double percent, LastSwings& last)
    {
        // Right windows are cut at the last bar of the highs, for the lows too.
        const int lowCut = std::min(lowCount, highCount);
        for (int b0 = from; b0 < end; b0 += m_block)
        {
            const int b1 = std::min(b0 + m_block, end);
            Stands(high, highCount, b0, b1, m_highLeft, m_highRight, m_highStands.data());
            Stands(low, lowCut, b0, b1, m_lowLeft, m_lowRight, m_lowStands.data());
            for (int b = b0; b < b1; ++b)
            {
                const bool h = m_highStands[static_cast<size_t>(b - b0)];
                const bool l = m_lowStands[static_cast<size_t>(b - b0)];
                if (h || l)
                    JudgeBar(b, h ? high[b] : NO_VALUE, h, l ? low[b] : NO_VALUE, l, percent, highs, lows,
                             last);
            }
        }
    }

private:
    // stands[b - b0] for b in [b0, b1): the value of bar b is present and no value of
    // its left window beats it (ties allowed), none of its right one (bars below count)
    // beats or ties it.
    template <bool Greater>
    void Stands(const double* values, int count, int b0, int b1, kernel::BlockBests<Greater>& leftWindows,
                std::optional<kernel::BlockBests<Greater>>& rightWindows, char* stands)
    {
        constexpr double none = kernel::BlockBests<Greater>::None;
        const double* left = nullptr;
        const double* right = nullptr;
        if (EqualSides())
        {
            // Both sides as one run of windows: the right window of bar b is the left
            // window of bar b + left + 1.
            left = leftWindows.Find(values, count, b0 - m_left, Windows(b1 - b0));
            right = left + m_left + 1;
        }
        else
        {
            left = m_left > 0 ? leftWindows.Find(values, count, b0 - m_left, b1 - b0) : nullptr;
            right = rightWindows ? rightWindows->Find(values, count, b0 + 1, b1 - b0) : nullptr;
        }
        for (int b = b0; b < b1; ++b)
        {
            const int k = b - b0;
            const double v = values[b];
            const double l = left ? left[k] : none;
            const double r = right ? right[k] : none;
            stands[k] = static_cast<char>(Present(v) & (Greater ? (l <= v) & (r < v) : (l >= v) & (r > v)));
        }
    }

    // The left windows asked for at once for `bars` bars: with equal sides, the right
    // windows too.
    int Windows(int bars) const { return m_left == m_right ? bars + m_left + 1 : bars; }
    bool EqualSides() const { return m_left > 0 && m_left == m_right; }

    int m_left;
    int m_right;
    int m_block;
    kernel::BlockBests<true> m_highLeft;
    kernel::BlockBests<false> m_lowLeft;
    // Only for sides of different lengths.
    std::optional<kernel::BlockBests<true>> m_highRight;
    std::optional<kernel::BlockBests<false>> m_lowRight;
    std::vector<char> m_highStands;
    std::vector<char> m_lowStands;
};

// Bars a word of swing bits covers.
constexpr int WordBars = 64;

// The set bits of a word, by halves: the build's instruction set has no count of bits,
// and the library's call costs more than these few steps.
inline int CountBits(std::uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// The bars that hold a swing high, a swing low or both, as bits: straight from the cells
// of plain columns (bars past a column's count hold no swing), through value() for
// any other series.
class SwingBarBits
{
public:
    SwingBarBits(const COperator& highs, const COperator& lows)
        : m_highs(highs), m_lows(lows), m_highCells(kernel::PlainCells(highs)),
          m_lowCells(kernel::PlainCells(lows)), m_highCount(std::max(highs.count(), 0)),
          m_lowCount(std::max(lows.count(), 0))
    {
    }

    // Bit k set when bar from + k holds a swing, for k < bars <= WordBars; the bits
    // above stay clear.
    std::uint64_t Bits(int from, int bars) const
    {
#if defined(__SSE2__)
        if (WholeWordOfCells(from, bars))
        {
            const auto gaps = [&](int k) { return _mm_movemask_pd(Gaps(from + k)); };
            // Eight bars a step, so that only one shift a step depends on the step.
            std::uint64_t neither = 0;
            for (int k = 0; k < WordBars; k += 8)
                neither |= static_cast<std::uint64_t>(gaps(k) | gaps(k + 2) << 2 | gaps(k + 4) << 4 |
                                                      gaps(k + 6) << 6)
                           << k;
            return ~neither;
        }
#endif
        std::uint64_t swings = 0;
        for (int k = 0; k < bars; ++k)
        {
            const int b = from + k;
            swings |=
                static_cast<std::uint64_t>(kernel::HasValue(Value(m_highs, m_highCells, m_highCount, b)) ||
                                           kernel::HasValue(Value(m_lows, m_lowCells, m_lowCount, b)))
                << k;
        }
        return swings;
    }

    // The swing bars among bars from .. from + bars - 1 (bars <= WordBars): the set bits
    // of Bits, which a word of cells gives without building them.
    int Count(int from, int bars) const
    {
#if defined(__SSE2__)
        if (WholeWordOfCells(from, bars))
        {
            // Each pair of bars takes its gaps (all ones per bar) off the count, eight
            // bars a step.
            __m128i neither = _mm_setzero_si128();
            for (int k = 0; k < WordBars; k += 8)
            {
                const __m128i a =
                    _mm_add_epi64(_mm_castpd_si128(Gaps(from + k)), _mm_castpd_si128(Gaps(from + k + 2)));
                const __m128i b =
                    _mm_add_epi64(_mm_castpd_si128(Gaps(from + k + 4)), _mm_castpd_si128(Gaps(from + k + 6)));
                neither = _mm_sub_epi64(neither, _mm_add_epi64(a, b));
            }
            neither = _mm_add_epi64(neither, _mm_unpackhi_epi64(neither, neither));
            return WordBars - static_cast<int>(_mm_cvtsi128_si64(neither));
        }
#endif
        return CountBits(Bits(from, bars));
    }

private:
    // A whole word of bars below both columns' counts, read from their cells.
    bool WholeWordOfCells(int from, int bars) const
    {
        return m_highCells && m_lowCells && bars == WordBars &&
               from + bars <= std::min(m_highCount, m_lowCount);
    }

#if defined(__SSE2__)
    // Bars b and b + 1 with neither a swing high nor a swing low: all ones for each. The
    // missing value is a normal number, which compares equal to nothing but its own
    // bits: the same answer as kernel::HasValue.
    __m128d Gaps(int b) const
    {
        const __m128d none = _mm_set1_pd(NO_VALUE);
        return _mm_and_pd(_mm_cmpeq_pd(_mm_loadu_pd(m_highCells + b), none),
                          _mm_cmpeq_pd(_mm_loadu_pd(m_lowCells + b), none));
    }
#endif

    static double Value(const COperator& column, const double* cells, int count, int bar)
    {
        if (!cells)
            return column.value(bar);
        return bar < count ? cells[bar] : NO_VALUE;
    }

    const COperator& m_highs;
    const COperator& m_lows;
    const double* m_highCells;
    const double* m_lowCells;
    int m_highCount;
    int m_lowCount;
};

// The swing columns of the cycle oscillators and the cycle they give.
int CycleOf(const COperator& high, const COperator& low, CField& swingHighs, CField& swingLows, int start,
            int preset, int swings)
{
    int strength = 0;
    double percent = 0.0;
    GetSwingPreset(preset, strength, percent);
    FindSwingPoints(high, low, swingHighs, swingLows, start, strength, strength, 1, percent);
    return AverageSwingSpacing(swingHighs, swingLows, swings);
}
} // namespace swings

int FindSwingPoints(const COperator& high, const COperator& low, CField& swingHighs, CField& swingLows,
                    int start, int leftStrength, int rightStrength, int excludedBars, double minimumPercent)
{
    const int highCount = std::max(high.count(), 0);
    const int lowCount = std::max(low.count(), 0);
    // A window longer than the series is the whole series.
    const int left = std::clamp(leftStrength, 0, std::max(highCount, lowCount));
    const int right = std::clamp(rightStrength, 0, std::max(highCount, lowCount));
    start = kernel::ClampStart(start, std::max(highCount, lowCount));
    // Bars whose right window or exclusion reaches the bars from start on may change.
    const int reach = std::max({left, right, excludedBars});
    swings::LastSwings last;
    const int from = start > reach ? swings::RewindBar(swingHighs, swingLows, start - reach, last) : 0;
    double* highs = kernel::PrepareOutput(swingHighs, highCount);
    double* lows = kernel::PrepareOutput(swingLows, lowCount);
    kernel::FillMissing(highs, from, highCount);
    kernel::FillMissing(lows, from, lowCount);
    const int end = highCount - std::max(excludedBars, 0);
    if (from < end)
    {
        const double* highCells = kernel::PlainCells(high);
        const double* lowCells = kernel::PlainCells(low);
        // The cells the judged bars' windows read.
        const int readFrom = std::max(from - left, 0);
        if (highCells && lowCells && left <= swings::BlockWindow && right <= swings::BlockWindow &&
            end <= lowCount && kernel::AllFinite(highCells, readFrom, std::min(end + right, highCount)) &&
            kernel::AllFinite(lowCells, readFrom, std::min(end + right, lowCount)))
            swings::BlockJudge(left, right, end - from)
                .Run(highCells, lowCells, highCount, lowCount, highs, lows, from, end, minimumPercent, last);
        else
            kernel::WithReaders(
                [&](const auto& h, const auto& l)
                { swings::JudgeBars(h, l, highs, lows, from, end, left, right, minimumPercent, last); },
                high, low);
    }
    swingHighs.SetCount(highCount);
    swingLows.SetCount(lowCount);
    return lowCount;
}

void GetSwingPreset(int preset, int& strength, double& percent)
{
    switch (preset)
    {
    case SWING_MEDIUM:
        strength = 13;
        percent = 5.0;
        break;
    case SWING_STRONG:
        strength = 21;
        percent = 8.0;
        break;
    default:
        strength = 5;
        percent = 0.0;
        break;
    }
}

int AverageSwingSpacing(const COperator& swingHighs, const COperator& swingLows, int swings)
{
    // The spacings between consecutive counted swing bars add up to the distance from
    // the newest counted bar to the oldest plus one for each spacing, so the walk back
    // needs only those two bars and the count: it counts a word of bars at a time, and
    // looks at the bits of the newest word with a swing and of the word where the
    // count ends.
    using swings::WordBars;
    const swings::SwingBarBits swingBars(swingHighs, swingLows);
    int newest = -1;
    int counted = 0;
    // The last word with a swing bar, where the count ends: its first bar and bars, its
    // swing bars and how many of them were counted.
    struct
    {
        int from = 0;
        int bars = 0;
        int present = 0;
        int taken = 0;
    } last;
    for (int to = std::max(swingHighs.count(), 0); to > 0 && counted < swings; to -= WordBars)
    {
        const int from = std::max(to - WordBars, 0);
        const int present = swingBars.Count(from, to - from);
        if (present == 0)
            continue;
        if (newest < 0)
            newest = from + WordBars - 1 - std::countl_zero(swingBars.Bits(from, to - from));
        // The word's newest swing bars are counted, as many as are still wanted.
        const int taken = std::min(present, swings - counted);
        counted += taken;
        last = {from, to - from, present, taken};
    }
    if (counted < 2)
        return 0;
    std::uint64_t bits = swingBars.Bits(last.from, last.bars);
    for (int dropped = last.present - last.taken; dropped > 0; --dropped)
        bits &= bits - 1;
    const int oldest = last.from + std::countr_zero(bits);
    const long long spacings = counted - 1;
    return static_cast<int>((static_cast<long long>(newest) - oldest + spacings) / spacings);
}

double AverageSwingMove(const COperator& swingHighs, const COperator& swingLows, int bar, int moves)
{
    enum Kind
    {
        None,
        High,
        Low
    };
    Kind kind = None;
    double last = 0.0;
    double sum = 0.0;
    int counted = 0;
    // Bars past the end of both columns hold no swing.
    const int from = std::min(bar, std::max(swingHighs.count(), swingLows.count()) - 1);
    for (int b = from; b >= 0 && counted <= moves; --b)
    {
        const double h = swingHighs.value(b);
        if (kernel::HasValue(h))
        {
            if (kind == Low)
            {
                sum += h - last;
                ++counted;
            }
            last = h;
            kind = High;
            continue;
        }
        const double l = swingLows.value(b);
        if (kernel::HasValue(l))
        {
            if (kind == High)
            {
                sum += last - l;
                ++counted;
            }
            last = l;
            kind = Low;
        }
    }
    return counted > 0 ? sum / counted : NO_VALUE;
}

int CalcCycleRSI(const COperator& high, const COperator& low, const COperator& input, CField& rsi,
                 CField& swingHighs, CField& swingLows, int start, int preset, int swings,
                 double& averageGain, double& averageLoss)
{
    const int cycle = swings::CycleOf(high, low, swingHighs, swingLows, start, preset, swings);
    if (cycle < 1)
        averageGain = averageLoss = 0.0;
    CalcWilderRSI(input, rsi, start, cycle, averageGain, averageLoss);
    return cycle;
}

int CalcCycleStochastic(const COperator& high, const COperator& low, const COperator& close, CField& rawK,
                        CField& smoothedK, CField& percentD, CField& swingHighs, CField& swingLows, int start,
                        int preset, int swings, int smoothingPeriod, int dPeriod)
{
    const int cycle = swings::CycleOf(high, low, swingHighs, swingLows, start, preset, swings);
    CalcStochastic(high, low, close, rawK, smoothedK, percentD, start, cycle, smoothingPeriod, dPeriod);
    return cycle;
}

int CalcCycleMFI(const COperator& high, const COperator& low, const COperator& close, const COperator& volume,
                 CField& mfi, CField& swingHighs, CField& swingLows, int start, int preset, int swings)
{
    const int cycle = swings::CycleOf(high, low, swingHighs, swingLows, start, preset, swings);
    CalcMoneyFlowIndex(high, low, close, volume, mfi, start, cycle);
    return cycle;
}
