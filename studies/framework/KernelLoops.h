#pragma once
// Inner-loop building blocks of the indicator kernels. Every helper gives the
// same bits as the plain loop it replaces; choose by the shape of the loop:
//
// - MapCells with the lane helpers (Present, AllPresent, Select, ValueIf, Max,
//   Min, Abs, Nonzero, Unit): a kernel whose bars are independent (price combinations,
//   ratios, bands) runs as a straight two-lane vector loop, missing values
//   handled by masks instead of branches.
// - SlidingHighLow: highest and lowest value over a window of n bars, branch-free
//   and O(1) per bar whatever n (the fastest for a whole series).
// - SlidingExtreme: a monotonic queue, amortised O(1) per bar, when a loop
//   needs the extreme bar by bar as it goes, or the bar that holds it.
// - NextMissing / NextComplete: the stretches of bars in which no column is
//   missing, for loops that do enough per stretch to run it without checks.
//   With gaps scattered every twenty bars or so, a recurrence is faster with one
//   well-predicted branch per bar than split at every gap.
// - HoldsPresent: counting present values backwards, for resumes that must know
//   how much history a full pass had seen.

#include "core/data/Field.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kernel
{
namespace loops_detail
{
template <class... Columns> bool AnyMissing(int i, const Columns*... columns)
{
    return ((columns[i] == NO_VALUE) | ...);
}

// Whether any column misses a value in [i, i + Block): tested as whole blocks,
// without an early exit, so that the test runs as vector compares.
constexpr int Block = 16;
#if defined(__SSE2__)
inline __m128d MissingLanes(const double* cells)
{
    return _mm_cmpeq_pd(_mm_loadu_pd(cells), _mm_set1_pd(NO_VALUE));
}
template <class... Columns> bool BlockHasGap(int i, const Columns*... columns)
{
    __m128d gaps = _mm_setzero_pd();
    for (int k = 0; k < Block; k += 2)
        ((gaps = _mm_or_pd(gaps, MissingLanes(columns + i + k))), ...);
    return _mm_movemask_pd(gaps) != 0;
}
#else
template <class... Columns> bool BlockHasGap(int i, const Columns*... columns)
{
    bool gap = false;
    for (int k = 0; k < Block; ++k)
        gap |= AnyMissing(i + k, columns...);
    return gap;
}
#endif

// v, or `fill` where v is the missing value: by a mask, as a compare of doubles that must
// also rule out NaN would add a jump.
inline double MissingAs(double v, double fill)
{
#if defined(__SSE2__)
    const __m128d x = _mm_set_sd(v);
    const __m128d missing = _mm_cmpeq_sd(x, _mm_set_sd(NO_VALUE));
    return _mm_cvtsd_f64(_mm_or_pd(_mm_andnot_pd(missing, x), _mm_and_pd(missing, _mm_set_sd(fill))));
#else
    return v != NO_VALUE ? v : fill;
#endif
}

// MissingAs over `count` cells into out, two at a time; whether no cell is NaN.
inline bool MissingAs(const double* cells, double* out, int count, double fill)
{
    int k = 0;
    bool ordered = true;
#if defined(__SSE2__)
    const __m128d missingValue = _mm_set1_pd(NO_VALUE);
    const __m128d fills = _mm_set1_pd(fill);
    __m128d unordered = _mm_setzero_pd();
    for (; count - k >= 2; k += 2)
    {
        const __m128d x = _mm_loadu_pd(cells + k);
        const __m128d missing = _mm_cmpeq_pd(x, missingValue);
        unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(x, x));
        _mm_storeu_pd(out + k, _mm_or_pd(_mm_andnot_pd(missing, x), _mm_and_pd(missing, fills)));
    }
    ordered = _mm_movemask_pd(unordered) == 0;
#endif
    for (; k < count; ++k)
    {
        out[k] = MissingAs(cells[k], fill);
        ordered &= !std::isnan(cells[k]);
    }
    return ordered;
}
} // namespace loops_detail

// ---- lanes ----
//
// MapCells runs a generic lambda over columns two bars at a time (SSE2 lanes)
// and bar by bar for the rest; the helpers below take doubles or lanes alike
// and give the same bits either way, so a light kernel written with them
// compiles to straight vector code.

inline bool Present(double v)
{
    return v != NO_VALUE;
}
inline bool AllOf(bool a, bool b)
{
    return a & b;
}
inline bool Nonzero(double v)
{
    return v != 0.0;
}
// 1 where keep holds, else 0: a tally as a number.
inline double Unit(bool keep)
{
    return keep ? 1.0 : 0.0;
}
inline double Select(bool keep, double a, double b)
{
    return keep ? a : b;
}
// std::max(a, b) and std::min(a, b): the first argument on ties.
inline double Max(double a, double b)
{
    return std::max(a, b);
}
inline double Min(double a, double b)
{
    return std::min(a, b);
}
// |v|, the sign bit cleared.
inline double Abs(double v)
{
    return std::fabs(v);
}

#if defined(__SSE2__)
using Lanes = __m128d;

inline Lanes Present(Lanes v)
{
    return _mm_cmpneq_pd(v, _mm_set1_pd(NO_VALUE));
}
inline Lanes AllOf(Lanes a, Lanes b)
{
    return _mm_and_pd(a, b);
}
inline Lanes Nonzero(Lanes v)
{
    return _mm_cmpneq_pd(v, _mm_setzero_pd());
}
inline Lanes Unit(Lanes keep)
{
    return _mm_and_pd(keep, _mm_set1_pd(1.0));
}
inline Lanes Select(Lanes keep, Lanes a, Lanes b)
{
    return _mm_or_pd(_mm_and_pd(keep, a), _mm_andnot_pd(keep, b));
}
inline Lanes Select(Lanes keep, Lanes a, double b)
{
    return Select(keep, a, _mm_set1_pd(b));
}
// maxpd and minpd give their second operand on ties, as std::max and std::min give their first.
inline Lanes Max(Lanes a, Lanes b)
{
    return _mm_max_pd(b, a);
}
inline Lanes Min(Lanes a, Lanes b)
{
    return _mm_min_pd(b, a);
}
inline Lanes Abs(Lanes v)
{
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}
#endif

// Whether every value is present, for doubles or lanes.
template <class Value, class... Values> auto AllPresent(Value first, Values... rest)
{
    auto present = Present(first);
    ((present = AllOf(present, Present(rest))), ...);
    return present;
}

// value where keep holds, else the missing value.
template <class Keep, class Value> Value ValueIf(Keep keep, Value value)
{
    return Select(keep, value, NO_VALUE);
}

// out[i] = map(columns[i]...) for i in [0, count), every pointer at the first
// bar; `map` is a generic lambda built from arithmetic and the helpers above,
// called with doubles and with lanes.
template <class Map, class... Columns>
void MapCells(double* out, int count, Map map, const Columns*... columns)
{
    static_assert((std::same_as<Columns, double> && ...), "columns are cell arrays");
    int i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2)
        _mm_storeu_pd(out + i, map(_mm_loadu_pd(columns + i)...));
#endif
    for (; i < count; ++i)
        out[i] = map(columns[i]...);
}

// First bar in [from, to) at which any of the columns holds the missing value;
// `to` when none does. Each column is a cell array readable over [from, to).
template <class... Columns> int NextMissing(int from, int to, const Columns*... columns)
{
    static_assert(sizeof...(Columns) > 0 && (std::same_as<Columns, double> && ...),
                  "columns are cell arrays");
    int i = from;
    while (i + loops_detail::Block <= to && !loops_detail::BlockHasGap(i, columns...))
        i += loops_detail::Block;
    for (; i < to; ++i)
        if (loops_detail::AnyMissing(i, columns...))
            return i;
    return to;
}

// First bar in [from, to) at which every column holds a value; `to` when none does.
template <class... Columns> int NextComplete(int from, int to, const Columns*... columns)
{
    static_assert(sizeof...(Columns) > 0 && (std::same_as<Columns, double> && ...),
                  "columns are cell arrays");
    int i = from;
    while (i < to && loops_detail::AnyMissing(i, columns...))
        ++i;
    return i;
}

// Whether bars [from, to) of a column hold at least `wanted` present values.
// Counts back from `to` in vector blocks and stops as soon as they do.
inline bool HoldsPresent(const double* cells, int from, int to, int wanted)
{
    int present = 0;
    int i = to;
#if defined(__SSE2__)
    constexpr int Block = 128;
    while (present < wanted && i - Block >= from)
    {
        // Each lane counts down once per missing value; four sums keep the loads flowing.
        __m128i missing[4] = {};
        for (int k = 0; k < Block; k += 8)
            for (int lane = 0; lane < 4; ++lane)
                missing[lane] = _mm_add_epi64(missing[lane], _mm_castpd_si128(loops_detail::MissingLanes(
                                                                 cells + i - Block + k + 2 * lane)));
        const __m128i total =
            _mm_add_epi64(_mm_add_epi64(missing[0], missing[1]), _mm_add_epi64(missing[2], missing[3]));
        alignas(16) long long lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
        present += Block + static_cast<int>(lanes[0] + lanes[1]);
        i -= Block;
    }
#endif
    for (; present < wanted && i > from; --i)
        present += cells[i - 1] != NO_VALUE;
    return present >= wanted;
}

// For every bar k of [n - 1, count): the largest present value of upper and the
// smallest present value of lower over bars [k - n + 1, k], handed to
// emit(k, highest, lowest); either is the missing value when its window holds
// none. Among equal values the oldest is taken, as a forward scan keeping its
// first best value does (it matters for +0 and -0). Columns are cell arrays of
// `count` bars, both indexed from 0.
//
// Branch-free, O(1) per bar whatever n: the bars are cut into blocks of n; a
// window then spans the tail of one block and the head of the next, whose
// extremes are the block's suffix extremes (computed backwards once per block)
// and the running prefix extreme.
template <class Emit>
void SlidingHighLow(const double* upper, const double* lower, int count, int n, Emit emit)
{
    if (n < 1 || count < n)
        return;
    constexpr double Lowest = -std::numeric_limits<double>::infinity();
    constexpr double Highest = std::numeric_limits<double>::infinity();
    // The previous block's suffix extremes, on the stack for the usual windows;
    // slot n (an empty tail) holds none. The first block reads only that slot.
    constexpr int Small = 256;
    double small[4 * (Small + 1)];
    std::vector<double> large;
    double* suffixHigh = small;
    if (n > Small)
    {
        large.resize(4 * (static_cast<size_t>(n) + 1));
        suffixHigh = large.data();
    }
    double* suffixLow = suffixHigh + n + 1;
    // The block's cells with a missing value made the worst one, converted once for both passes.
    double* ups = suffixLow + n + 1;
    double* downs = ups + n + 1;
    suffixHigh[n] = Lowest;
    suffixLow[n] = Highest;
    // An extreme of no present value is left at its start; only then is the window looked
    // at again, to tell a window without a value from one whose values are all infinite.
    const auto anyPresent = [n](const double* cells, int k)
    {
        for (int j = k - n + 1; j <= k; ++j)
            if (cells[j] != NO_VALUE)
                return true;
        return false;
    };
    for (int block = 0; block < count; block += n)
    {
        const int stop = count - block > n ? block + n : count;
        const bool ordered = loops_detail::MissingAs(upper + block, ups, stop - block, Lowest) &
                             loops_detail::MissingAs(lower + block, downs, stop - block, Highest);
        double high = Lowest;
        double low = Highest;
        for (int k = block; k < stop; ++k)
        {
            const double up = ups[k - block];
            const double down = downs[k - block];
            high = up > high ? up : high;
            low = down < low ? down : low;
            if (k >= n - 1)
            {
                // the older part of the window first, so that it wins ties
                const double olderHigh = suffixHigh[k - block + 1];
                const double olderLow = suffixLow[k - block + 1];
                double highest = high > olderHigh ? high : olderHigh;
                double lowest = low < olderLow ? low : olderLow;
                if (highest == Lowest && !anyPresent(upper, k))
                    highest = NO_VALUE;
                if (lowest == Highest && !anyPresent(lower, k))
                    lowest = NO_VALUE;
                emit(k, highest, lowest);
            }
        }
        if (stop == count)
            break;
        high = Lowest;
        low = Highest;
        if (ordered)
            // Without NaN, "the older unless the newer is better" is the same choice, which the
            // processor makes in one instruction instead of a compare and a blend.
            for (int k = stop - 1; k >= block; --k)
            {
                const double up = ups[k - block];
                const double down = downs[k - block];
                high = high > up ? high : up;
                low = low < down ? low : down;
                suffixHigh[k - block] = high;
                suffixLow[k - block] = low;
            }
        else
            for (int k = stop - 1; k >= block; --k)
            {
                const double up = ups[k - block];
                const double down = downs[k - block];
                high = up >= high ? up : high;
                low = down <= low ? down : low;
                suffixHigh[k - block] = high;
                suffixLow[k - block] = low;
            }
    }
}

// The extreme of the values pushed over a sliding window of bars (a monotonic
// queue: amortised O(1) per bar, whatever the window). `Better` is the strict
// order of the extreme: with std::greater<> the queue gives the largest value and,
// among equal ones, the oldest, which is what a forward scan keeping its first
// best value finds (it matters for +0 and -0); std::greater_equal<> gives the newest.
// Values are pushed in increasing bar order; a missing bar is simply not pushed.
template <class Better> class SlidingExtreme
{
public:
    // Room for the values of `window` consecutive bars (window >= 1); a kernel
    // passes the smaller of its period and the bars it will push, so that a huge
    // period costs no more than the series.
    explicit SlidingExtreme(int window)
    {
        unsigned size = 2;
        while (size < static_cast<unsigned>(window) + 1)
            size *= 2;
        m_values.resize(size);
        m_bars.resize(size);
        m_mask = size - 1;
    }

    void Clear() { m_head = m_tail = 0; }
    bool Empty() const { return m_head == m_tail; }

    // Adds the value of bar; the values it beats can never be the extreme again.
    void Push(int bar, double value)
    {
        while (m_tail != m_head && Better{}(value, m_values[(m_tail - 1) & m_mask]))
            --m_tail;
        m_values[m_tail & m_mask] = value;
        m_bars[m_tail & m_mask] = bar;
        ++m_tail;
    }

    // Drops the values of the bars before `first` (the window's oldest bar).
    void DropBefore(int first)
    {
        while (m_head != m_tail && m_bars[m_head & m_mask] < first)
            ++m_head;
    }

    // The extreme and its bar; only while not empty.
    double Value() const { return m_values[m_head & m_mask]; }
    int Bar() const { return m_bars[m_head & m_mask]; }

private:
    std::vector<double> m_values;
    std::vector<int> m_bars;
    unsigned m_mask = 0;
    unsigned m_head = 0; // counters run freely; slots are taken modulo the size
    unsigned m_tail = 0;
};

using SlidingMax = SlidingExtreme<std::greater<>>;
using SlidingMin = SlidingExtreme<std::less<>>;
} // namespace kernel
