#include "studies/framework/SignalKernels.h"

#include "studies/framework/KernelWindows.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"

#if defined(KV_WIDE_BODIES)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace signals
{
using kernel::FillMissing;
using kernel::PrepareOutput;
// Present, by the bits (see KernelWindows.h).
inline bool Present(double v)
{
    return kernel::HasValue(v);
}

void WriteNothing(CField& output, int start, int end)
{
    FillMissing(PrepareOutput(output, end), start, end);
    output.SetCount(end);
}

// ---- volatility stop ----

struct StopState
{
    int direction;
    double upper;
    double lower;
};

// One bar with its ATR a, close c and the lowest and highest of the last m closes;
// returns the stop written at the bar (DBL_MIN while the direction is undecided).
double StepStop(StopState& s, double a, double c, double lowest, double highest, double k)
{
    if (s.direction == 1)
    {
        const double previousLower = s.lower;
        s.lower = std::max(previousLower, std::max(highest, c) - k * a);
        if (previousLower > c)
        {
            s.upper = c + k * a;
            s.direction = -1;
            return s.upper;
        }
        return s.lower;
    }
    if (s.direction == -1)
    {
        const double previousUpper = s.upper;
        s.upper = std::min(previousUpper, std::min(lowest, c) + k * a);
        if (c > previousUpper)
        {
            s.lower = c - k * a;
            s.direction = 1;
            return s.lower;
        }
        return s.upper;
    }
    if (c > s.upper)
    {
        s.direction = 1;
        s.lower = c - k * a;
        return s.lower;
    }
    if (c < s.lower)
    {
        s.direction = -1;
        s.upper = c + k * a;
        return s.upper;
    }
    return NO_VALUE;
}

// Where Wilder's ATR carries on (`from`) and from which ATR (`previous`): after the last
// one before start, or again from its seed, the first bar from n - 1 on with a true range
// (so that one missing bar there does not leave the whole series without an ATR), whose
// ATR is the simple average of the true ranges up to it. The bars before that are written.
struct AtrStart
{
    int from;
    double previous;
};

AtrStart BeginAtr(const CTrueRangeOperator& trueRange, CField& atr, double* out, int start, int n, int count)
{
    int seed = std::max(n - 1, 0);
    while (seed < count && !Present(trueRange.value(seed)))
        ++seed;
    double previous = start > seed ? SeriesLastValid(atr, start - 1) : NO_VALUE;
    int from = start;
    if (!Present(previous))
    {
        FillMissing(out, std::min(start, seed), std::min(seed, count));
        if (seed < count)
        {
            previous = CalcSMAAt(trueRange, seed, n);
            out[seed] = previous;
        }
        from = seed + 1;
    }
    return {from, previous};
}

// One bar of Wilder's ATR: the missing value where the true range is.
inline double StepAtr(double& previous, double tr, double keep, int n)
{
    if (!Present(tr))
        return NO_VALUE;
    previous = (previous * keep + tr) / n;
    return previous;
}

// Wilder's ATR from its seed bar on.
void CalcAtr(const COperator& high, const COperator& low, const COperator& close, CField& atr, int start,
             int n)
{
    const CTrueRangeOperator trueRange(high, low, close);
    const int count = std::max(trueRange.count(), 0);
    double* out = PrepareOutput(atr, count);
    AtrStart begun = BeginAtr(trueRange, atr, out, start, n, count);
    if (begun.from < count)
    {
        // The true ranges in one pass (straight from plain columns' cells), not a virtual
        // call per bar and input.
        kernel::SeriesCells ranges(trueRange);
        const kernel::CellView cells = ranges.Range(begun.from, count);
        for (int i = begun.from; i < count; ++i)
            out[i] = StepAtr(begun.previous, cells[i], n - 1.0, n);
    }
    atr.SetCount(count);
}

// ---- strength levels ----

// One present value; returns the level written at the bar (DBL_MIN for none).
double StepLevel(int& state, int& sub, double x, double b, double c, double d)
{
    switch (state)
    {
    case 0:
        if (x >= b)
            state = 1;
        else if (x <= -b)
            state = -1;
        return NO_VALUE;
    case 1:
        if (x < c)
        {
            if (x < -d)
            {
                state = 0;
                return NO_VALUE;
            }
            state = 2;
            sub = x < 0 ? -1 : 0;
            return c;
        }
        return NO_VALUE;
    case 2:
        if (x < -d || x >= c)
        {
            state = 0;
            return NO_VALUE;
        }
        if (sub == 0 && x < 0)
            sub = -1;
        else if (sub == -1 && x > 0)
            sub = 1;
        else if (sub == 1 && x < 0)
        {
            state = 0; // a second dip ends the level
            return NO_VALUE;
        }
        return c;
    case -1:
        if (x > -c)
        {
            if (x > d)
            {
                state = 0;
                return NO_VALUE;
            }
            state = -2;
            sub = x > 0 ? 1 : 0;
            return -c;
        }
        return NO_VALUE;
    case -2:
        if (x > d || x <= -c)
        {
            state = 0;
            return NO_VALUE;
        }
        if (sub == 0 && x > 0)
            sub = 1;
        else if (sub == 1 && x < 0)
            sub = -1;
        else if (sub == -1 && x > 0)
        {
            state = 0;
            return NO_VALUE;
        }
        return -c;
    default:
        state = 0;
        return NO_VALUE;
    }
}

// ---- crossing signals ----

// Walking back from bar j while the input keeps the sign s, some value reaches
// factor x its band.
bool RunReached(const COperator& input, const COperator& band, int j, double s, double factor)
{
    for (; j >= 0; --j)
    {
        const double v = input.value(j);
        if (!Present(v) || !(s * v > 0))
            return false;
        const double b = band.value(j);
        if (Present(b) && s * v >= factor * b)
            return true;
    }
    return false;
}

// The frame of the crossing signals: bars from start to lastBar, each with its value x
// and the value y of the bar before (exactly that bar); later bars are missing.
template <class Signal>
void CalcCrossing(const COperator& input, CField& output, int start, int lastBar, Signal signal)
{
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    const int end = std::clamp(lastBar, start - 1, count - 1) + 1;
    double* out = PrepareOutput(output, count);
    double y = start > 0 ? input.value(start - 1) : NO_VALUE;
    for (int i = start; i < end; ++i)
    {
        const double x = input.value(i);
        out[i] = (Present(x) && Present(y)) ? signal(i, x, y) : NO_VALUE;
        y = x;
    }
    FillMissing(out, end, count);
    output.SetCount(count);
}

// ---- candle patterns ----

int CandleColour(double first, double second)
{
    if (!Present(first) || !Present(second))
        return 0;
    return first < second ? CANDLE_RISING : (first > second ? CANDLE_FALLING : CANDLE_FLAT);
}

// The oscillator o beyond factor x its band b on the side of sign.
inline bool ConfirmedBy(double o, double b, double sign, double factor)
{
    return Present(o) & Present(b) && sign * o >= factor * b;
}

bool Confirmed(const COperator& oscillator, const COperator& band, int i, double sign, double factor)
{
    return ConfirmedBy(oscillator.value(i), band.value(i), sign, factor);
}

struct Candle
{
    double open;
    double high;
    double low;
    double close;
    bool Complete() const { return Present(open) && Present(high) && Present(low) && Present(close); }
    bool Up() const { return open < close; }
    bool Down() const { return open > close; }
};

void FindBarPattern(const COperator& haOpen, const COperator& value, const COperator& haClose,
                    const COperator& oscillator, const COperator& band, CField& output, int start,
                    const int codes[3], bool excludeLast, bool confirm, double factor, double sign)
{
    const int count = std::max(haClose.count(), 0);
    const int end = std::max(excludeLast ? count - 1 : count, 0);
    start = kernel::ClampStart(start, end);
    double* out = PrepareOutput(output, end);
    FillMissing(out, start, end);
    const int first = std::max(start, 2);
    // Read straight from the cells of plain columns; the patterns and the confirmation
    // follow the data, so the cell is chosen by a mask rather than a branch.
    kernel::WithReaders(
        [&](const auto& open, const auto& close, const auto& values, const auto& osc, const auto& bands)
        {
            int colours[3] = {CandleColour(open[first - 2], close[first - 2]),
                              CandleColour(open[first - 1], close[first - 1]), 0};
            for (int i = first; i < end; ++i)
            {
                colours[2] = CandleColour(open[i], close[i]);
                bool match = true;
                for (int k = 0; k < 3; ++k)
                    match &= (codes[k] == 0) | (codes[k] == colours[k]);
                const bool confirmed = ConfirmedBy(osc[i], bands[i], sign, factor);
                out[i] = kernel::Blend(match & (!confirm | confirmed), values[i], out[i]);
                colours[0] = colours[1];
                colours[1] = colours[2];
            }
        },
        haOpen, haClose, value, oscillator, band);
    output.SetCount(end);
}
// ---- adaptive moving average ----

inline double Abs(double v)
{
    return std::fabs(v);
}
// One double per register: the low lane of an SSE2 register where there is one, so that
// the selects of the loop below stay masks in the floating-point registers; a select
// through the integer registers costs every bar a trip out and back.
#if defined(__SSE2__)
using Cell = kernel::Lanes;
inline Cell Load(const double* p)
{
    return _mm_load_sd(p);
}
inline void Store(double* p, Cell v)
{
    _mm_store_sd(p, v);
}
inline Cell Scalar(double v)
{
    return _mm_set_sd(v);
}
inline Cell Abs(Cell v)
{
    // A mask of all but the sign bit: the and keeps v's register as its destination, where
    // andnot would need the constant copied first.
    return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)));
}
inline Cell Positive(Cell v)
{
    return _mm_cmpgt_pd(v, _mm_setzero_pd());
}
// The low lane alone: the other's 0 / 0 would be a NaN.
inline Cell Divide(Cell a, Cell b)
{
    return _mm_div_sd(a, b);
}
inline bool Holds(Cell mask)
{
    return (_mm_movemask_pd(mask) & 1) != 0;
}
inline double Scalar0(Cell v)
{
    return _mm_cvtsd_f64(v);
}
#else
using Cell = double;
inline Cell Load(const double* p)
{
    return *p;
}
inline void Store(double* p, Cell v)
{
    *p = v;
}
inline Cell Scalar(double v)
{
    return v;
}
inline bool Positive(Cell v)
{
    return v > 0;
}
inline Cell Divide(Cell a, Cell b)
{
    return a / b;
}
inline bool Holds(bool mask)
{
    return mask;
}
inline double Scalar0(Cell v)
{
    return v;
}
#endif

// The absolute change of a bar from the one before, 0 where either is missing: the
// terms of the noise.
template <class V> V Change(V x, V before)
{
    return kernel::Select(kernel::AllPresent(x, before), Abs(x - before), 0.0);
}

// The running noise loses what a change that leaves it had added to its last bits, and a
// spike's change (a price of 1e16 among prices of 100) takes every smaller change's bits
// with it: the noise left behind would be rounding, even below 0, until the next anchor.
// So where a leaving change outweighs the noise after it 65536 times, or that noise is not
// a number (an infinite change left), the noise is taken afresh from its window's changes,
// oldest first, as at an anchor. That happens at most about once a window (a change that
// outweighs the rest of its window that much leaves once), and at the same bars in a pass
// resumed from an anchor as in a full pass.
constexpr double NoiseKeptShare = 0x1p-16;
inline bool NoiseLost(double leaving, double noise)
{
    return !(leaving * NoiseKeptShare <= noise);
}

// The noise of the window of bar k from its changes, oldest first.
template <class ChangeAt> double NoiseOfWindow(int k, int n, ChangeAt change)
{
    double sum = 0.0;
    for (int j = k - n + 1; j <= k; ++j)
        sum += change(j);
    return sum;
}

// One block of the adaptive average from its anchor bar: bars [anchor, stop), read from
// n bars before the anchor (a change reads the bar before it and leaves the noise n bars
// later).
struct AnchoredBlock
{
    int stop;
    const double* bar; // the anchor's cell
    int bars;
    int from; // the first bar written
};
inline AnchoredBlock OpenBlock(kernel::SeriesCells& in, int anchor, int block, int first, int count, int n)
{
    const int stop =
        static_cast<int>(std::min((anchor / block + 1LL) * block, static_cast<long long>(count)));
    const kernel::CellView view = in.Range(anchor - n, stop);
    return {stop, view.cells + n, stop - anchor, std::max(first - anchor, 0)};
}

#if defined(KV_WIDE_BODIES)
// The wide body's functions: compiled for the 512-bit vector instructions, called only
// where the processor runs them (kernel::UseWide).
#define KV_WIDE_INLINE KV_WIDE_TARGET __attribute__((always_inline))

namespace wide
{
// A product rounded on its own: the compiler may not fuse it into the addition that
// follows, so the constant of a bar is the same whichever bars it is computed with.
KV_WIDE_INLINE inline __m512d Rounded(__m512d v)
{
    asm("" : "+v"(v));
    return v;
}
// Lane j takes lane j - shift, the lowest lanes 0.
template <int shift> KV_WIDE_INLINE inline __m512d ShiftUp(__m512d v)
{
    // (The forms with a mask of all lanes: those without read an undefined register, which
    // this compiler's headers warn of.)
    return _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(v), _mm512_setzero_si512(), 8 - shift));
}
template <int shift> KV_WIDE_INLINE inline __m256i ShiftUp(__m256i v)
{
    return _mm256_alignr_epi32(v, _mm256_setzero_si256(), 8 - shift);
}
// Lane j of v, in the low lane.
template <int j> KV_WIDE_INLINE inline __m128d Lane(__m512d v)
{
    if constexpr (j != 0)
        v = _mm512_castsi512_pd(
            _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(v), _mm512_castpd_si512(v), j));
    // The low lanes as they stand (the cast of the headers reads an undefined register).
    return __builtin_shufflevector(v, v, 0, 1);
}
KV_WIDE_INLINE inline __mmask8 Present(__m512d v)
{
    return _mm512_cmp_pd_mask(v, _mm512_set1_pd(NO_VALUE), _CMP_NEQ_UQ);
}
// The changes of eight bars from the bars before them (within `lanes`), 0 where either
// is missing.
KV_WIDE_INLINE inline __m512d Changes(__mmask8 lanes, __m512d x, __m512d before)
{
    return _mm512_abs_pd(_mm512_maskz_sub_pd(lanes & Present(x) & Present(before), x, before));
}

// The noises of eight bars (the cells from `cells`) where some lost their bits (`lost`):
// from the first such lane on, each lane's noise is the one before it plus its step, and
// taken afresh from its window where it lost them.
[[gnu::noinline]] KV_WIDE_TARGET __m512d NoiseAfresh(__m512d sums, __m512d steps, __m512d leaving,
                                                     __mmask8 lost, const double* cells, int n)
{
    alignas(64) double noise[8];
    alignas(64) double step[8];
    alignas(64) double left[8];
    _mm512_store_pd(noise, sums);
    _mm512_store_pd(step, steps);
    _mm512_store_pd(left, leaving);
    const int first = std::countr_zero(static_cast<unsigned>(lost));
    const auto change = [cells](int j) { return Change(cells[j], cells[j - 1]); };
    for (int j = first; j < 8; ++j)
    {
        if (j > first)
            noise[j] = noise[j - 1] + step[j];
        if (lost >> j & 1 || (j > first && NoiseLost(left[j], noise[j])))
            noise[j] = NoiseOfWindow(j, n, change);
    }
    return _mm512_load_pd(noise);
}
} // namespace wide

// The wide body of the loop below, eight bars at a time. All that does not wait for the
// average -- the changes, the running noise and tally, the masks, the efficiency's division
// and the weights -- is prepared eight bars at a time, two such groups ahead of the
// average's steps, which are then one fused multiply-add each: the average times what it
// keeps (1 less the weight) plus the weighted value, both prepared, so that the chain from
// bar to bar is that one operation and the preparation runs in its shadow. A bar that
// leaves the average as it is keeps all of it and adds -0: the average itself, bit for
// bit, whatever its sign. The noise runs as a prefix sum within each eight bars counted
// from the anchor, added to the sum before them (one addition on the running sum per eight
// bars, not per bar; the tally is the same prefix sum in whole numbers, exact); every bar
// of the block goes through these groups, the last ones through loads limited to the bars
// there are, so a pass resumed at any bar computes the full pass's bits. The noise's order
// of additions and the fused step differ from the baseline body's by rounding alone: both
// take the same steps of what is kept and added, which never overflow (each a share of the
// average and of the bar), so both give the same missing cells and the same non-finite ones.
KV_WIDE_TARGET void AdaptiveMALoopWide(kernel::SeriesCells& in, double* out, int first, int fullFirst,
                                       int count, int n, double fast, double slow, double start)
{
    const int block = kernel::AnchorBlock(n);
    const __m512d range = _mm512_set1_pd(fast - slow);
    const __m512d slowest = _mm512_set1_pd(slow);
    const __m512d none = _mm512_set1_pd(NO_VALUE);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i lastLane = _mm512_set1_epi64(7);
    __m128d average = _mm_set_sd(start);
    bool seeded = Present(start);
    // Eight bars ready for the average's steps: what each keeps of the average, what it
    // adds, and where the bars move the average.
    struct Group
    {
        __m512d keep, term;
        __mmask8 moving;
    };
    for (int anchor = kernel::AnchorAtOrBefore(first, fullFirst, block); anchor < count;)
    {
        const auto [stop, bar, bars, from] = OpenBlock(in, anchor, block, first, count, n);
        // The noise and tally of the anchor's window, oldest change first.
        double sum0 = 0.0;
        int count0 = 0;
        for (int k = 1 - n; k <= 0; ++k)
        {
            const double change = Change(bar[k], bar[k - 1]);
            sum0 += change;
            count0 += change != 0.0;
        }
        __m512d sumBefore = _mm512_set1_pd(sum0);
        __m256i tallyBefore = _mm256_set1_epi32(count0);
        // Group g: bars 8g .. 8g + 7 of the block. Within the block's first and last groups
        // the loads are limited to the bars there are; the others load whole groups, which
        // costs less than loads through a mask.
        const auto prepare = [&]<bool inside>(int g, std::bool_constant<inside>) KV_WIDE_INLINE -> Group
        {
            const int k = 8 * g;
            const __mmask8 lanes = inside ? 0xff : static_cast<__mmask8>(0xff >> std::max(8 - (bars - k), 0));
            // The anchor's own noise is the window's above: its change is not added.
            const __mmask8 advancing = k == 0 ? static_cast<__mmask8>(lanes & 0xfe) : lanes;
            const auto load = [&](__mmask8 within, const double* cells) KV_WIDE_INLINE
            { return inside ? _mm512_loadu_pd(cells) : _mm512_maskz_loadu_pd(within, cells); };
            const double* p = bar + k;
            const __m512d x = load(lanes, p);
            const __m512d lagged = load(lanes, p - n);
            const __m512d entering = wide::Changes(advancing, x, load(advancing, p - 1));
            const __m512d leaving = wide::Changes(advancing, lagged, load(advancing, p - n - 1));
            const __m512d steps = _mm512_sub_pd(entering, leaving);
            __m512d sums = _mm512_add_pd(steps, wide::ShiftUp<1>(steps));
            sums = _mm512_add_pd(sums, wide::ShiftUp<2>(sums));
            sums = _mm512_add_pd(sums, wide::ShiftUp<4>(sums));
            sums = _mm512_add_pd(sumBefore, sums);
            // NoiseLost in every lane at once.
            const __mmask8 lost = _mm512_mask_cmp_pd_mask(
                advancing, _mm512_mul_pd(leaving, _mm512_set1_pd(NoiseKeptShare)), sums, _CMP_NLE_UQ);
            if (lost != 0) [[unlikely]]
                sums = wide::NoiseAfresh(sums, steps, leaving, lost, bar + k, n);
            sumBefore = _mm512_maskz_permutexvar_pd(0xff, lastLane, sums);
            // The tally's changes as -1 where a mask holds: leaving less entering.
            __m256i tallies =
                _mm256_sub_epi32(_mm256_movm_epi32(_mm512_cmp_pd_mask(leaving, zero, _CMP_NEQ_UQ)),
                                 _mm256_movm_epi32(_mm512_cmp_pd_mask(entering, zero, _CMP_NEQ_UQ)));
            tallies = _mm256_add_epi32(tallies, wide::ShiftUp<1>(tallies));
            tallies = _mm256_add_epi32(tallies, wide::ShiftUp<2>(tallies));
            tallies = _mm256_add_epi32(tallies, wide::ShiftUp<4>(tallies));
            tallies = _mm256_add_epi32(tallyBefore, tallies);
            tallyBefore = _mm256_permutexvar_epi32(_mm256_set1_epi32(7), tallies);
            const __mmask8 moving = lanes & wide::Present(x) & wide::Present(lagged) &
                                    _mm256_test_epi32_mask(tallies, tallies) &
                                    _mm512_cmp_pd_mask(sums, zero, _CMP_GT_OQ);
            const __m512d efficiency =
                _mm512_maskz_div_pd(moving, _mm512_abs_pd(_mm512_sub_pd(x, lagged)), sums);
            const __m512d constant = _mm512_add_pd(wide::Rounded(_mm512_mul_pd(efficiency, range)), slowest);
            const __m512d weight = _mm512_mul_pd(constant, constant);
            return Group{_mm512_mask_sub_pd(one, moving, one, weight),
                         _mm512_mask_mul_pd(_mm512_set1_pd(-0.0), moving, weight, x), moving};
        };
        // Group g's bars from `from` on; those that did not move the average hold the missing value.
        const auto step = [&](int g, const Group& group) KV_WIDE_INLINE
        {
            const int k0 = 8 * g;
            double* cells = out + anchor + k0;
            if (seeded && k0 >= from && k0 + 8 <= bars)
            {
                const auto stepLanes = [&]<int... j>(std::integer_sequence<int, j...>) KV_WIDE_INLINE
                {
                    ((average = _mm_fmadd_sd(wide::Lane<j>(group.keep), average, wide::Lane<j>(group.term)),
                      _mm_store_sd(cells + j, average)),
                     ...);
                };
                stepLanes(std::make_integer_sequence<int, 8>{});
                _mm512_mask_storeu_pd(cells, static_cast<__mmask8>(~group.moving), none);
                return;
            }
            // The first and last groups of a block, and the first one written, bar by bar.
            alignas(64) double keep[8];
            alignas(64) double term[8];
            _mm512_store_pd(keep, group.keep);
            _mm512_store_pd(term, group.term);
            int j = std::max(from - k0, 0);
            const int last = std::min(bars - k0, 8);
            // No value at or before bar n: the first present one starts the average.
            for (; j < last && !seeded; ++j)
            {
                if (group.moving >> j & 1)
                {
                    average = _mm_load_sd(bar + k0 + j);
                    seeded = true;
                }
                cells[j] = NO_VALUE;
            }
            const int stepped = j;
            for (; j < last; ++j)
            {
                average = _mm_fmadd_sd(_mm_load_sd(keep + j), average, _mm_load_sd(term + j));
                _mm_store_sd(cells + j, average);
            }
            if (stepped < last)
            {
                const unsigned range = (0xffu >> (8 - (last - stepped))) << stepped;
                _mm512_mask_storeu_pd(cells, static_cast<__mmask8>(~group.moving & range), none);
            }
        };
        const int groups = (bars + 7) / 8;
        // The groups before the first written one only carry the noise and tally on; each
        // after it is prepared two groups ahead of its steps, in registers.
        const auto anyGroup = [&](int g) KV_WIDE_INLINE
        { return g > 0 && g + 1 < groups ? prepare(g, std::true_type()) : prepare(g, std::false_type()); };
        int g = 0;
        for (; g < from / 8; ++g)
            anyGroup(g);
        Group ready = anyGroup(g);
        Group next = g + 1 < groups ? anyGroup(g + 1) : ready;
        // Until the group two ahead is the block's last, it lies wholly inside the block.
        for (; g + 3 < groups; ++g)
        {
            const Group later = prepare(g + 2, std::true_type());
            step(g, ready);
            ready = next;
            next = later;
        }
        for (; g + 2 < groups; ++g)
        {
            const Group later = anyGroup(g + 2);
            step(g, ready);
            ready = next;
            next = later;
        }
        step(g, ready);
        if (g + 1 < groups)
            step(g + 1, next);
        anchor = stop;
    }
}
#undef KV_WIDE_INLINE
#endif

#if defined(__SSE2__)
// A pair of bars ready for the average's steps: what each keeps of the average and takes
// from it, and whether it moves the average.
struct PreparedPair
{
    kernel::Lanes keep, term, moving;
};
#endif

// The adaptive average of bars [first, count) from `start` (the missing value when it
// starts again at the first present value), over a noise (the sum of the last n changes
// and how many of them are not 0) whose full pass begins at fullFirst. The noise runs
// (one addition of the entering less the leaving change per bar) and is taken afresh from
// the window's changes, oldest first, at the anchor bars, as kernel::WindowSums keeps it.
// Once the average holds a value, a bar costs a product and an addition on the chain: the
// average times what it keeps (1 less the constant squared) plus the bar times that square,
// both prepared off the chain, a share of each that cannot overflow. Where a bar leaves the
// average as it is (a missing value, no change in its window), it keeps 1 and adds -0, the
// average itself, bit for bit, whatever its sign -- no select on the chain, nor a branch the
// data decides.
void AdaptiveMALoop(kernel::SeriesCells& in, double* out, int first, int fullFirst, int count, int n,
                    double fast, double slow, double start)
{
#if defined(KV_WIDE_BODIES)
    if (kernel::UseWide())
        return AdaptiveMALoopWide(in, out, first, fullFirst, count, n, fast, slow, start);
#endif
    const int block = kernel::AnchorBlock(n);
    const double range = fast - slow;
    Cell average = Scalar(start);
    bool seeded = Present(start);
    std::vector<double> changeCells;
#if defined(__SSE2__)
    // Each pair is prepared `ahead` pairs before its steps: the steps read factors and
    // terms long since stored, and the preparation of the pairs between runs in the
    // shadow of the average's chain. Each round takes its steps before it prepares:
    // the chain's operations are then older than the preparation's, and the
    // processor, which runs the oldest of those ready first, does not hold them
    // back behind it (the other order costs about a sixth more a bar).
    constexpr int ahead = 6;
    // The prepared pairs, a chunk at a time (a whole block of the shortest periods):
    // a full chunk passes its last `ahead` pairs on to the front. (On the stack: a
    // pass resumed at the last bars allocates nothing for them.)
    constexpr int capacity = kernel::AnchorBlock(1) / 2 + ahead;
    PreparedPair prepared[capacity];
    // Whether prepared[0, ahead) hold the last pairs of the block before, still to step:
    // where the next block's pairs start at its anchor, a block leaves its last steps to
    // be taken beside the preparation of the next one's first pairs, as within a block.
    bool carried = false;
#endif
    for (int anchor = kernel::AnchorAtOrBefore(first, fullFirst, block); anchor < count;)
    {
        const auto [stop, bar, bars, from] = OpenBlock(in, anchor, block, first, count, n);
        // The changes of bars anchor - n + 1 .. stop - 1, kept for when they leave the noise.
        changeCells.resize(static_cast<size_t>(bars + n));
        double* kept = changeCells.data() + n; // the anchor's change
        double sum0 = 0.0;
        double count0 = 0.0;
        for (int k = 1 - n; k <= 0; ++k)
        {
            const double change = Change(bar[k], bar[k - 1]);
            kept[k] = change;
            sum0 += change;
            count0 += kernel::Unit(change != 0.0);
        }
        Cell sum = Scalar(sum0);
        Cell changes = Scalar(count0);
        // Bar anchor + k: its noise, then its average.
        const auto keptNoise = [&](int k) { return NoiseOfWindow(k, n, [&](int j) { return kept[j]; }); };
        const auto advance = [&](int k)
        {
            const Cell entering = Change(Load(bar + k), Load(bar + k - 1));
            const Cell leaving = Load(kept + k - n);
            Store(kept + k, entering);
            sum = sum + (entering - leaving);
            if (NoiseLost(kept[k - n], Scalar0(sum))) [[unlikely]]
                sum = Scalar(keptNoise(k));
            changes =
                changes + (kernel::Unit(kernel::Nonzero(entering)) - kernel::Unit(kernel::Nonzero(leaving)));
        };
        const auto moves = [&](Cell x, Cell lagged)
        {
            return kernel::AllOf(kernel::AllPresent(x, lagged),
                                 kernel::AllOf(kernel::Nonzero(changes), Positive(sum)));
        };
        const auto step = [&](int k)
        {
            if (k > 0)
                advance(k);
            if (k < from)
                return;
            const Cell x = Load(bar + k);
            const Cell lagged = Load(bar + k - n);
            const auto moving = moves(x, lagged);
            if (!seeded)
            {
                // No value at or before bar n: the first present one starts the average.
                if (Holds(moving))
                {
                    average = x;
                    seeded = true;
                }
                out[anchor + k] = NO_VALUE;
                return;
            }
            const Cell efficiency = Divide(Abs(x - lagged), sum);
            const Cell constant = efficiency * range + slow;
            const Cell weight = constant * constant;
            average = kernel::Select(moving, 1.0 - weight, 1.0) * average +
                      kernel::Select(moving, weight * x, -0.0);
            Store(out + anchor + k, kernel::ValueIf(moving, average));
        };
#if defined(__SSE2__)
        // Two bars at a time: all but the two additions of each running sum and the two
        // steps of the average side by side. (With n = 1 the second bar's leaving change
        // would be the first's entering one, not yet kept.) Before the first bar written,
        // the tally of changes that are not 0 runs as whole numbers in the integer lanes
        // (its negative, in both halves of each lane, as a mask that holds is -1): exact
        // in any order, so a pair's two tallies are one prefix sum, and the floating-point
        // adders are left to the noise; from there on the age of the last change that is
        // not 0 stands for it (see below). The running sum, the average and the pointers the
        // loop reads are locals the lambdas above do not see, so that they stay in registers
        // from pair to pair rather than be read again from memory after each store.
        __m128i lessTally = _mm_setzero_si128();
        Cell runningSum = sum;
        Cell running = average;
        // The running sum and tally from the scalar steps' and back.
        const auto fromSteps = [&]() __attribute__((always_inline))
        {
            lessTally = _mm_set1_epi32(-static_cast<int>(_mm_cvtsd_f64(changes)));
            runningSum = sum;
        };
        const auto toSteps = [&]() __attribute__((always_inline))
        {
            changes = Scalar(-static_cast<double>(_mm_cvtsi128_si32(lessTally)));
            sum = runningSum;
        };
        using kernel::Lanes;
        const double* const cells = bar;
        double* const changed = kept;
        double* const written = out + anchor;
        // A pair's noise where its bars are present and some change is in the window, else
        // 0: where it is positive, the bar moves the average. (One register from stage to
        // stage rather than two, so that the stages' values need not be spilled.)
        struct Noise
        {
            Lanes sums;
        };
        // A pair's running noise where either bar's may have lost its precision: bar by bar,
        // the second bar's following from the first's taken afresh. (The changes are read
        // again from the cells, so that the pair's stay in no register past the test.)
        const auto noiseBarByBar = [&](int k, Lanes& sum1) __attribute__((always_inline))
        {
            if (NoiseLost(changed[k - n], _mm_cvtsd_f64(sum1)))
                sum1 = _mm_set_sd(keptNoise(k));
            runningSum = _mm_set_sd(_mm_cvtsd_f64(sum1) + (changed[k + 1] - changed[k + 1 - n]));
            if (NoiseLost(changed[k + 1 - n], _mm_cvtsd_f64(runningSum)))
                runningSum = _mm_set_sd(keptNoise(k + 1));
        };
        // A pair's changes, running noise and tally.
        const auto noiseOf = [&](int k) __attribute__((always_inline))
        {
            const double* p = cells + k;
            const Lanes x = _mm_loadu_pd(p);
            const Lanes lagged = _mm_loadu_pd(p - n);
            const Lanes entering = Change(x, _mm_loadu_pd(p - 1));
            const Lanes leaving = _mm_loadu_pd(changed + k - n);
            _mm_storeu_pd(changed + k, entering);
            const Lanes dSum = entering - leaving;
            const __m128i dTally = _mm_sub_epi32(_mm_castpd_si128(kernel::Nonzero(entering)),
                                                 _mm_castpd_si128(kernel::Nonzero(leaving)));
            const __m128i tallies =
                _mm_add_epi32(_mm_add_epi32(dTally, _mm_slli_si128(dTally, 8)), lessTally);
            lessTally = _mm_shuffle_epi32(tallies, _MM_SHUFFLE(3, 2, 3, 2));
            Lanes sum1 = _mm_add_sd(runningSum, dSum);
            runningSum = _mm_add_sd(sum1, _mm_unpackhi_pd(dSum, dSum));
            // NoiseLost in both lanes at once.
            if (_mm_movemask_pd(_mm_cmpnle_pd(_mm_mul_pd(leaving, _mm_set1_pd(NoiseKeptShare)),
                                              _mm_unpacklo_pd(sum1, runningSum))) != 0) [[unlikely]]
                noiseBarByBar(k, sum1);
            const Lanes noChange = _mm_castsi128_pd(_mm_cmpeq_epi32(tallies, _mm_setzero_si128()));
            return Noise{_mm_and_pd(_mm_andnot_pd(noChange, kernel::AllPresent(x, lagged)),
                                    _mm_unpacklo_pd(sum1, runningSum))};
        };
        // Whether a window holds a change that is not 0 is told, in a general register, by
        // how many bars ago the last such change entered (its age): the window of bar k
        // has none where that age is n or more. The age is read from the cells of the kept
        // changes (a change is +0 or has its sign cleared, so it is 0 exactly where its bits
        // are), off the floating-point pipes that the rest of a pair's preparation and the
        // average's steps share. (The pointer is opaque to the compiler, so that it reads the
        // cells the pair has just stored.)
        using ChangeBits = std::uint64_t __attribute__((may_alias)); // the cells hold doubles
        const ChangeBits* changeBits = reinterpret_cast<const ChangeBits*>(changed);
        asm("" : "+r"(changeBits));
        const auto nonzero = [changeBits](int j) __attribute__((always_inline))
        {
            return changeBits[j] != 0;
        };
        // The age after change j (0 where the change is not 0, else one more than before),
        // returned, and `age` taken on to the one after change j + 1. Conditional moves: the
        // data decide it, about one change in ten is 0 where one bar in twenty is missing,
        // and a branch would be mispredicted as often. One statement, so that both cells are
        // read from one address register and the age is kept in its own.
        const auto aged = [changeBits](std::int64_t & age, int j) __attribute__((always_inline))
        {
            std::int64_t first;
            asm("lea 1(%[age]), %[first]\n\t"
                "cmpq $0, %[change0]\n\t"
                "cmovne %[none], %[first]\n\t"
                "lea 1(%[first]), %[age]\n\t"
                "cmpq $0, %[change1]\n\t"
                "cmovne %[none], %[age]"
                : [age] "+r"(age), [first] "=&r"(first)
                : [change0] "m"(changeBits[j]), [change1] "m"(changeBits[j + 1]), [none] "r"(std::int64_t{0})
                : "cc");
            return first;
        };
        // The age at the bar before k, counted back over the n - 1 changes before it (an age
        // of n - 1 or more tells the same of the window of bar k).
        const auto ageBefore = [&](int k)
        {
            std::int64_t age = 0;
            while (age < n - 1 && !nonzero(k - 1 - static_cast<int>(age)))
                ++age;
            return age;
        };
        std::int64_t age = 0;
        // A pair's changes, running noise and age, its efficiency, and what each bar keeps
        // of the average and takes from it (1 less the constant squared and less the bar
        // times it, where it moves the average; 1 and +0 where it does not), stored for its
        // steps.
        const auto prepare = [&](int k, PreparedPair& pair, bool fromAnchor = false)
            __attribute__((always_inline))
        {
            const double* p = cells + k;
            const Lanes x = _mm_loadu_pd(p);
            const Lanes lagged = _mm_loadu_pd(p - n);
            const Lanes present = kernel::Present(x);
            const Lanes before = _mm_loadu_pd(p - 1);
            // Change(x, before), the presence of x taken once for it and for the average. (The
            // distance as before less x, which is x's own register no longer: the same bits but
            // for a NaN's payload where both are NaN, and a NaN change never reaches an
            // average, as the noise it enters is no number and moves none.)
            const Lanes entering = _mm_and_pd(_mm_and_pd(present, kernel::Present(before)), Abs(before - x));
            const Lanes leaving = _mm_loadu_pd(changed + k - n);
            _mm_storeu_pd(changed + k, entering);
            Lanes dSum = entering - leaving;
            // The anchor's noise is its window's: its change is not added again.
            if (fromAnchor)
                dSum = _mm_unpackhi_pd(_mm_setzero_pd(), dSum);
            const std::int64_t age0 = aged(age, k);
            const Lanes sum1 = _mm_add_sd(runningSum, dSum);
            runningSum = _mm_add_sd(sum1, _mm_unpackhi_pd(dSum, dSum));
            Lanes sums = _mm_unpacklo_pd(sum1, runningSum);
            // Where a noise exceeds the share of its leaving change that NoiseLost keeps (that
            // share is 0 or more), the noise is kept and is positive: one test of both lanes
            // for the common case. Otherwise NoiseLost and Positive bar by bar (the noise of a
            // bar not lost is the one it has).
            Lanes positive =
                _mm_cmplt_pd(_mm_mul_pd(fromAnchor ? _mm_unpackhi_pd(_mm_setzero_pd(), leaving) : leaving,
                                        _mm_set1_pd(NoiseKeptShare)),
                             sums);
            // The rest of the pair from its noise: written out on each side of the test,
            // so that the common one does not wait on the registers the rare one chose.
            const auto finish = [&](Lanes sums, Lanes positive) __attribute__((always_inline))
            {
                Lanes moving = _mm_and_pd(_mm_and_pd(present, kernel::Present(lagged)), positive);
                // A window without a change leaves the average as it is, however its running
                // noise rounded: n flat or missing bars in a row, a branch rarely taken.
                if (age0 >= n - 1) [[unlikely]]
                    moving = _mm_and_pd(moving, _mm_castsi128_pd(_mm_set_epi64x(-std::int64_t{nonzero(k + 1)},
                                                                                -std::int64_t{age0 < n})));
                // The lanes that do not move the average divide what they hold: their results
                // are masked below. (The distance as lagged less x, in the lagged bar's register,
                // which it no longer needs, where x less it would cost a copy of x: the same bits
                // but for a NaN's payload, and a NaN never moves the average.)
                const Lanes efficiency = Abs(lagged - x) / sums;
                const Lanes constant = efficiency * range + slow;
                // The weight and the bar's negative, each +0 where the bar does not move the
                // average: 1 less no weight is 1 exactly, and their product +0. (Where the bar moves
                // it, the product is the negative of the weight times the bar, bit for bit, a NaN's
                // sign too: one of 0 and infinity is the same NaN either way.)
                const Lanes negative = _mm_and_pd(moving, _mm_xor_pd(x, _mm_set1_pd(-0.0)));
                const Lanes weight = _mm_and_pd(moving, constant * constant);
                pair.keep = 1.0 - weight;
                pair.term = weight * negative;
                pair.moving = moving;
            };
            if (_mm_movemask_pd(positive) != 3) [[unlikely]]
            {
                Lanes first = sums; // the first bar's in the low lane
                noiseBarByBar(k, first);
                sums = _mm_unpacklo_pd(first, runningSum);
                finish(sums, Positive(sums));
                return;
            }
            finish(sums, positive);
        };
        // A pair's two steps of the average, a product and a subtraction each on the chain,
        // each reading its factor and term from the pair's cells. The average less +0 is the
        // average, bit for bit, whatever its sign; less the negative of a term it is the
        // average plus that term. The missing value where the average does not move: written
        // over the average's cell by a conditional move in the general registers, as the
        // pair's mask tells, not selected in the vector registers, whose pipes the
        // preparation and the chain already keep busy (three vector operations fewer a pair
        // is about 1.5 % a bar; the integer pipes are idle).
        const auto blend = [&](int k, const PreparedPair& pair) __attribute__((always_inline))
        {
            const double* keep = reinterpret_cast<const double*>(&pair.keep);
            const double* term = reinterpret_cast<const double*>(&pair.term);
            // The subtraction reads its term from the cell itself (the compiler loads a
            // scalar into a register of its own first).
            const auto less = [](Lanes product, const double* cell) __attribute__((always_inline))
            {
                asm("subsd %[cell], %[product]" : [product] "+x"(product) : [cell] "m"(*cell));
                return product;
            };
            const Lanes earlier = less(_mm_mul_sd(_mm_load_sd(keep), running), term);
            running = less(_mm_mul_sd(_mm_load_sd(keep + 1), earlier), term + 1);
            _mm_storeu_pd(written + k, _mm_unpacklo_pd(earlier, running));
            const std::uint64_t* moved = reinterpret_cast<const std::uint64_t*>(&pair.moving);
            for (int j = 0; j < 2; ++j)
            {
                std::uint64_t cell;
                asm("mov %[out], %[cell]\n\t"
                    "cmpq $0, %[moved]\n\t"
                    "cmove %[none], %[cell]\n\t"
                    "mov %[cell], %[out]"
                    : [out] "+m"(written[k + j]), [cell] "=&r"(cell)
                    : [moved] "m"(moved[j]), [none] "r"(std::bit_cast<std::uint64_t>(NO_VALUE))
                    : "cc");
            }
        };
#endif
        int k = 0;
        // The pairs below start at an even bar, so that in columns that start on 16 bytes
        // the loads of their own bars and the stores of their averages never straddle a
        // cache line.
        // A block written from its anchor, where that starts a pair, takes the anchor with the
        // pairs below (its noise and tally are its window's, as prepared above), so that the
        // average's chain runs on from the block before without two bars stepped alone.
        const bool pairFromAnchor = n >= 2 && from == 0 && seeded && anchor % 2 == 0 && bars >= 2;
        for (; k < bars && ((k == 0 && !pairFromAnchor) || (anchor + k) % 2 != 0); ++k)
            step(k);
#if defined(__SSE2__)
        // Before the first bar written only the noise and tally run on (a pass resumed at
        // the last bar runs them from the anchor before it): two bars at a time too.
        if (n >= 2 && k + 2 <= from)
        {
            fromSteps();
            for (; k + 2 <= from; k += 2)
                noiseOf(k);
            toSteps();
        }
#endif
        for (; k < bars && ((k == 0 && !pairFromAnchor) || k < from || !seeded || (anchor + k) % 2 != 0); ++k)
            step(k);
#if defined(__SSE2__)
        fromSteps();
        running = average;
        if (n >= 2 && k + 2 <= bars)
        {
            age = ageBefore(k);
            const int pairs = (bars - k) / 2;
            int j = 0;
            int base = 0; // the pair in prepared[0]
            if (carried)
            {
                // The block's first pair, from its anchor (k is 0), beside the first step of
                // the block before's last pairs, which are pairs -ahead .. -1 of this one.
                base = -ahead;
                blend(k - 2 * ahead, prepared[0]);
                prepare(k, prepared[ahead], true);
                j = 1;
                carried = false;
            }
            else
                for (; j < std::min(ahead, pairs); ++j)
                    prepare(k + 2 * j, prepared[j], k + 2 * j == 0);
            while (j < pairs)
            {
                if (j - base == capacity)
                {
                    std::copy(prepared + capacity - ahead, prepared + capacity, prepared);
                    base = j - ahead;
                }
                const int end = std::min(pairs, base + capacity);
                PreparedPair* const last = prepared + (end - base);
                int i = k + 2 * j;
                for (PreparedPair* slot = prepared + (j - base); slot != last; ++slot, i += 2)
                {
                    blend(i - 2 * ahead, slot[-ahead]);
                    prepare(i, *slot);
                }
                j = end;
            }
            // The next block takes its anchor into its pairs where it has two bars or more
            // (its anchor is even and written from): its first pairs' preparation runs beside
            // the steps of this one's last. (The cells the steps read are prepared: nothing of
            // this block's columns need outlive it.)
            carried = pairs >= ahead && k + 2 * pairs == bars && stop <= count - 2;
            if (carried)
                std::copy(prepared + (pairs - ahead - base), prepared + (pairs - base), prepared);
            else
                for (j = std::max(pairs - ahead, 0); j < pairs; ++j)
                    blend(k + 2 * j, prepared[j - base]);
            k += 2 * pairs;
            // The bar after the pairs steps with the tally of its window's changes.
            if (k < bars)
            {
                int tally = 0;
                for (int j = k - n; j < k; ++j)
                    tally += nonzero(j);
                lessTally = _mm_set1_epi32(-tally);
            }
        }
        toSteps();
        average = running;
#endif
        for (; k < bars; ++k)
            step(k);
        anchor = stop;
    }
}
} // namespace signals

void CalcVolatilityStop(const COperator& high, const COperator& low, const COperator& close, CField& atr,
                        CField& signal, CField& stop, int start, int n, int m, double k, int& direction,
                        double& upper, double& lower)
{
    using namespace signals;
    const int count = std::max(close.count(), 0);
    start = kernel::ClampStart(start, count);
    if (n < 1 || m < 1)
    {
        for (CField* f : {&atr, &signal, &stop})
            WriteNothing(*f, start, count);
        return;
    }
    const double* closeCells = kernel::PlainCells(close);
    // The closes' window extremes a block of bars at a time, with no branch that follows
    // the data (see kernel::BlockBests), where the closes are plain and finite; the ATR is
    // then stepped in the same loop as the stop, its chain of a product, an addition and a
    // division a bar leaving the processor room for the stop beside it.
    constexpr int longest = 4096;
    const bool blocks =
        closeCells && m <= longest && kernel::AllFinite(closeCells, std::max(start - m + 1, 0), count);
    const CTrueRangeOperator trueRange(high, low, close);
    double* ranges = PrepareOutput(atr, count);
    AtrStart atrStart{count, NO_VALUE};
    kernel::SeriesCells trueRanges(trueRange);
    kernel::CellView tr{nullptr, 0};
    if (blocks)
    {
        atrStart = BeginAtr(trueRange, atr, ranges, start, n, count);
        if (atrStart.from < count)
            tr = trueRanges.Range(atrStart.from, count);
    }
    else
        CalcAtr(high, low, close, atr, start, n);
    // Whether bar i has an ATR: one still to come where it has a true range.
    const auto hasAtr = [&](int i) { return i >= atrStart.from ? Present(tr[i]) : Present(ranges[i]); };
    double* stops = PrepareOutput(stop, count);
    double* signals = PrepareOutput(signal, count);
    // The stop starts at the first bar from max(n, m) - 1 on with an ATR and a close.
    int seed = std::max(n, m) - 1;
    while (seed < count && !(hasAtr(seed) && Present(close.value(seed))))
        ++seed;
    StopState state{direction, upper, lower};
    int from = start;
    // The state at the seed, once its ATR is known.
    bool seeding = false;
    const auto seedState = [&]
    {
        double lowest = 0.0;
        double highest = 0.0;
        SeriesMinMax(close, seed - m + 1, seed, lowest, highest);
        const double a = ranges[seed];
        state = {0, lowest + k * a, highest - k * a};
    };
    if (start <= seed)
    {
        FillMissing(stops, start, std::min(seed, count));
        FillMissing(signals, start, std::min(seed, count));
        from = seed;
        seeding = seed < count;
    }
    const kernel::SeriesReader closes(close);
    const double keep = n - 1.0;
    auto step = [&](int i, double lowest, double highest)
    {
        if (i >= atrStart.from)
            ranges[i] = StepAtr(atrStart.previous, tr[i], keep, n);
        if (seeding && i == seed)
        {
            seedState();
            seeding = false;
        }
        // The cells keep the state before the last bar, where the next call resumes.
        if (i == count - 1)
        {
            direction = state.direction;
            upper = state.upper;
            lower = state.lower;
        }
        const double a = ranges[i];
        const double c = closes[i];
        double s = NO_VALUE;
        if (Present(a) && Present(c))
            s = StepStop(state, a, c, lowest, highest, k);
        stops[i] = s;
        signals[i] = Present(s) ? (s > c ? 1.0 : -1.0) : NO_VALUE;
    };
    if (blocks)
    {
        // The ATR alone over the bars before the stop's first.
        for (int i = atrStart.from; i < std::min(from, count); ++i)
            ranges[i] = StepAtr(atrStart.previous, tr[i], keep, n);
        const int block = std::clamp(count - from, 1, 2048);
        kernel::BlockBests<false> lowestCloses(m, block);
        kernel::BlockBests<true> highestCloses(m, block);
        auto present = [](double best, double none) { return best == none ? NO_VALUE : best; };
        for (int b0 = from; b0 < count; b0 += block)
        {
            const int b1 = std::min(b0 + block, count);
            const double* lowest = lowestCloses.Find(closeCells, count, b0 - m + 1, b1 - b0);
            const double* highest = highestCloses.Find(closeCells, count, b0 - m + 1, b1 - b0);
            for (int i = b0; i < b1; ++i)
                step(i, present(lowest[i - b0], kernel::BlockBests<false>::None),
                     present(highest[i - b0], kernel::BlockBests<true>::None));
        }
        atr.SetCount(count);
    }
    else
    {
        if (seeding)
        {
            seedState();
            seeding = false;
        }
        kernel::TrackedMin lowestClose(std::min(m, count));
        kernel::TrackedMax highestClose(std::min(m, count));
        for (int i = from; i < count; ++i)
        {
            lowestClose.Slide(closes, i - m + 1, i);
            highestClose.Slide(closes, i - m + 1, i);
            step(i, lowestClose.Value(), highestClose.Value());
        }
    }
    stop.SetCount(count);
    signal.SetCount(count);
}

void CalcAdaptiveMA(const COperator& input, CField& output, int start, int n, int fastPeriod, int slowPeriod)
{
    using namespace signals;
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    // The first average stands at bar n + 1: a period of the series' length or more has none.
    if (n < 1 || n >= count)
        return WriteNothing(output, start, count);
    double* out = PrepareOutput(output, count);
    const double fast = 2.0 / (fastPeriod + 1.0);
    const double slow = 2.0 / (slowPeriod + 1.0);
    const int fullFirst = n + 1;
    // The average continues from its last value before start; without one (or within
    // the warm-up) it starts again from the last present value at or before bar n.
    double average = start > fullFirst ? SeriesLastValid(output, start - 1) : NO_VALUE;
    const int first = Present(average) ? start : fullFirst;
    if (!Present(average))
    {
        FillMissing(out, std::min(start, fullFirst), std::min(fullFirst, count));
        average = SeriesLastValid(input, n);
    }
    kernel::SeriesCells in(input);
    AdaptiveMALoop(in, out, first, fullFirst, count, n, fast, slow, average);
    output.SetCount(count);
}

int CalcStrengthLevelState(const COperator& input, CField& output, int start, double b, double c, double d,
                           int& state, int& subState)
{
    using namespace signals;
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    double* out = PrepareOutput(output, count);
    if (start == 0)
        state = 0; // the sub-state is set whenever a level starts
    int s = state;
    int sub = subState;
    for (int i = start; i < count; ++i)
    {
        // The cells keep the state before the last bar, where the next call resumes.
        if (i == count - 1)
        {
            state = s;
            subState = sub;
        }
        const double x = input.value(i);
        out[i] = Present(x) ? StepLevel(s, sub, x, b, c, d) : NO_VALUE;
    }
    output.SetCount(count);
    return count;
}

void CalcZeroCrossSignal(const COperator& input, CField& output, int start, int lastBar)
{
    signals::CalcCrossing(input, output, start, lastBar,
                          [](int, double x, double y)
                          {
                              if (x > 0 && y <= 0)
                                  return 1.0;
                              if (x < 0 && y >= 0)
                                  return -1.0;
                              return NO_VALUE;
                          });
}

void CalcBandCrossSignal(const COperator& input, const COperator& band, CField& output, int start,
                         int lastBar, double f, bool confirm, double g)
{
    signals::CalcCrossing(
        input, output, start, lastBar,
        [&](int i, double x, double y)
        {
            const double b = band.value(i);
            if (!signals::Present(b))
                return NO_VALUE;
            const double level = b * f;
            if (x > 0)
            {
                if (!(x < level && y > level))
                    return NO_VALUE;
                return (!confirm || signals::RunReached(input, band, i - 1, 1.0, g)) ? -1.0 : NO_VALUE;
            }
            if (!(x < 0 && x > -level && y < -level))
                return NO_VALUE;
            return (!confirm || signals::RunReached(input, band, i - 1, -1.0, g)) ? 1.0 : NO_VALUE;
        });
}

void CalcConfirmedZeroCross(const COperator& input, const COperator& band, CField& output, int start,
                            int lastBar, double f)
{
    signals::CalcCrossing(input, output, start, lastBar,
                          [&](int i, double x, double y)
                          {
                              if (x > 0 && y <= 0)
                                  return signals::RunReached(input, band, i - 1, -1.0, f) ? 1.0 : NO_VALUE;
                              if (x < 0 && y >= 0)
                                  return signals::RunReached(input, band, i - 1, 1.0, f) ? -1.0 : NO_VALUE;
                              return NO_VALUE;
                          });
}

void FindThreeBarReversals(const COperator& open, const COperator& high, const COperator& low,
                           const COperator& close, const COperator& oscillator, const COperator& band,
                           CField& up, CField& upWarningA, CField& upWarningB, CField& down,
                           CField& downWarningA, CField& downWarningB, int start, bool excludeLast,
                           bool confirm, double upFactor, double downFactor)
{
    using namespace signals;
    const int count = std::max(std::min({open.count(), high.count(), low.count(), close.count()}), 0);
    const int end = std::max(excludeLast ? count - 1 : count, 0);
    start = kernel::ClampStart(start, end);
    CField* outputs[] = {&up, &upWarningA, &upWarningB, &down, &downWarningA, &downWarningB};
    double* cells[6];
    for (int o = 0; o < 6; ++o)
    {
        cells[o] = PrepareOutput(*outputs[o], end);
        FillMissing(cells[o], start, end);
    }
    const int first = std::max(start, 3);
    kernel::WithReaders(
        [&](const auto& o, const auto& h, const auto& l, const auto& c)
        {
            auto candle = [&](int i) { return Candle{o[i], h[i], l[i], c[i]}; };
            // The three candles before the bar, moved on by one each bar.
            Candle c3 = candle(first - 3);
            Candle c2 = candle(first - 2);
            Candle c1 = candle(first - 1);
            for (int i = first; i < end; ++i)
            {
                const Candle c0 = candle(i);
                if (c0.Complete() && c1.Complete() && c2.Complete())
                {
                    const bool upOk = !confirm || Confirmed(oscillator, band, i, 1.0, upFactor);
                    const bool downOk = !confirm || Confirmed(oscillator, band, i, -1.0, downFactor);
                    // Three-bar turns.
                    if (upOk && c2.Down() && c1.Down() && c1.high < c2.high && c1.low < c2.low && c0.Up())
                        cells[c0.low < c1.low ? 1 : 2][i] = c0.low;
                    if (downOk && c2.Up() && c1.Up() && c1.high > c2.high && c1.low > c2.low && c0.Down())
                        cells[c0.high > c1.high ? 4 : 5][i] = c0.high;
                    // Four-bar turns.
                    if (c3.Complete())
                    {
                        if (upOk && c3.Down() && c2.Down() && c2.high < c3.high && c2.low < c3.low &&
                            c1.Up() && c1.low < c2.low && c0.high > c1.high)
                            cells[0][i] = c0.low;
                        if (downOk && c3.Up() && c2.Up() && c2.high > c3.high && c2.low > c3.low &&
                            c1.Down() && c1.high > c2.high && c0.low < c1.low)
                            cells[3][i] = c0.high;
                    }
                }
                c3 = c2;
                c2 = c1;
                c1 = c0;
            }
        },
        open, high, low, close);
    for (CField* f : outputs)
        f->SetCount(end);
}

void FindBarPatternLong(const COperator& haOpen, const COperator& haLow, const COperator& haClose,
                        const COperator& oscillator, const COperator& band, CField& output, int start,
                        int codeBefore2, int codeBefore1, int code, bool excludeLast, bool confirm,
                        double factor)
{
    const int codes[3] = {codeBefore2, codeBefore1, code};
    signals::FindBarPattern(haOpen, haLow, haClose, oscillator, band, output, start, codes, excludeLast,
                            confirm, factor, 1.0);
}

void FindBarPatternShort(const COperator& haOpen, const COperator& haHigh, const COperator& haClose,
                         const COperator& oscillator, const COperator& band, CField& output, int start,
                         int codeBefore2, int codeBefore1, int code, bool excludeLast, bool confirm,
                         double factor)
{
    const int codes[3] = {codeBefore2, codeBefore1, code};
    signals::FindBarPattern(haOpen, haHigh, haClose, oscillator, band, output, start, codes, excludeLast,
                            confirm, factor, -1.0);
}
