#include "studies/framework/OscillatorKernels.h"

#include "studies/framework/KernelWindows.h"
#include "studies/framework/MovingAverages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(KV_WIDE_BODIES)
#include <immintrin.h>
#endif

namespace oscillators
{
using kernel::FillMissing;
using kernel::PrepareOutput;
// Present, by the bits (see KernelWindows.h).
inline bool Present(double v)
{
    return kernel::HasValue(v);
}

// Missing values over the computed range of a kernel that cannot compute (a period below 1).
void WriteNothing(CField& output, int start, int end)
{
    FillMissing(PrepareOutput(output, end), start, end);
    output.SetCount(end);
}

// 100 - 100 / (gain / loss + 1), written with one division; no movement at all
// (0 / 0) has no value.
inline double RsiValue(double gain, double loss)
{
    if (loss == 0.0)
        return gain > 0.0 ? 100.0 : NO_VALUE;
    return 100 - 100 * loss / (gain + loss);
}

struct RsiState
{
    double gain;
    double loss;
    double previous;
    double keep; // n - 1
    int n;

    // One bar: its change from the previous present value moves the two averages.
    double Step(double v)
    {
        if (!Present(v) || !Present(previous))
        {
            if (Present(v))
                previous = v;
            return NO_VALUE;
        }
        const double change = v - previous;
        previous = v;
        loss = (keep * loss + NonNegative(-change)) / n;
        gain = (keep * gain + NonNegative(change)) / n;
        return RsiValue(gain, loss);
    }

    // std::max(x, 0.0) without a jump: a rise or a fall is as unpredictable as the market.
    static double NonNegative(double x)
    {
#if defined(__SSE2__)
        // maxsd gives its second operand unless the first is greater: x for -0 and NaN too.
        return _mm_cvtsd_f64(_mm_max_sd(_mm_setzero_pd(), _mm_set_sd(x)));
#else
        return std::max(x, 0.0);
#endif
    }
};

template <class Reader>
void RsiLoop(const Reader& in, double* out, int start, int n, double& gainCell, double& lossCell)
{
    const int count = in.count();
    RsiState state{0.0, 0.0, NO_VALUE, n - 1.0, n};
    int from = n;
    if (start > n)
    {
        state.gain = gainCell;
        state.loss = lossCell;
        from = start;
        const int j = kernel::LastPresentIndex(in, start - 1);
        state.previous = j >= 0 ? in.At(j) : NO_VALUE;
    }
    else
    {
        // The changes of bars 1 .. n - 1, divided by n.
        double gains = 0.0;
        double losses = 0.0;
        const int seedEnd = std::min(n, count);
        for (int i = 0; i < seedEnd; ++i)
        {
            const double v = in.At(i);
            if (!Present(v))
                continue;
            if (Present(state.previous))
            {
                const double change = v - state.previous;
                if (change >= 0)
                    gains += change;
                else
                    losses -= change;
            }
            state.previous = v;
        }
        state.gain = gains / n;
        state.loss = losses / n;
        FillMissing(out, start, seedEnd);
    }
    if (from >= count)
        return;
    for (int i = from; i < count - 1; ++i)
        out[i] = state.Step(in.At(i));
    // The cells keep the averages before the last bar, where the next call resumes.
    gainCell = state.gain;
    lossCell = state.loss;
    out[count - 1] = state.Step(in.At(count - 1));
}

// The last present value at or before a bar, for bars asked in increasing order: each
// cell is looked at once however long a run of missing values is.
class LastPresentValue
{
public:
    explicit LastPresentValue(const double* cells) : m_cells(cells) {}

    double At(int bar)
    {
        for (int j = bar; j > m_bar; --j)
            if (Present(m_cells[j]))
            {
                m_value = m_cells[j];
                break;
            }
        m_bar = std::max(m_bar, bar);
        return m_value;
    }

private:
    const double* m_cells;
    int m_bar = -1; // the cells up to it are looked at
    double m_value = NO_VALUE;
};

// Rate of change and momentum: bar i against the last present value at or before i - n.
template <class Wide, class Reader, class Formula>
void LagLoop(const Reader& in, double* out, int start, int n, Formula formula)
{
    const int count = in.count();
    const int first = std::max(start, n);
    kernel::FillMissing(out, start, std::min(first, count));
    if (first >= count)
        return;
    const int r = kernel::LastPresentIndex(in, first - n);
    double reference = r >= 0 ? in.At(r) : NO_VALUE;
    for (int i = first; i < count; ++i)
    {
        const double lagged = in.At(i - n);
        reference = kernel::Choose(Present(lagged), lagged, reference);
        const double x = in.At(i);
        out[i] = kernel::Choose(Present(x) & Present(reference), formula(x, reference), NO_VALUE);
    }
}

// f(0), f(1), .. f(N - 1), each call with its index a constant.
template <int N, class F> void Unrolled(F&& f)
{
    [&]<int... K>(std::integer_sequence<int, K...>)
    {
        (f(K), ...);
    }
    (std::make_integer_sequence<int, N>{});
}

#if defined(KV_WIDE_BODIES)
// The formulas eight bars at a time, with the scalar ones' arithmetic in the same order, so
// that each lane holds the bits a bar on its own gets.
struct MomentumLanes
{
    KV_WIDE_TARGET static __m512d Apply(__m512d x, __m512d reference) { return _mm512_sub_pd(x, reference); }
};

struct RateOfChangeLanes
{
    KV_WIDE_TARGET static __m512d Apply(__m512d x, __m512d reference)
    {
        // Unordered, as the scalar `!= 0.0`: a NaN reference takes the quotient.
        const __mmask8 nonzero = _mm512_cmp_pd_mask(reference, _mm512_setzero_pd(), _CMP_NEQ_UQ);
        const __m512d change = _mm512_div_pd(_mm512_sub_pd(x, reference), reference);
        return _mm512_maskz_mov_pd(nonzero, _mm512_mul_pd(change, _mm512_set1_pd(100.0)));
    }
};

// Bars i .. count - 1, eight at a time, for processors with the 512-bit instructions
// (out + i on 64 bytes, i - n - 8 >= 0, count - i >= 16: each stream reads up to 16 cells
// past a step's first, so the last steps are left to the caller); returns the first bar
// left for the caller. The
// reference of a bar is its lagged cell, or where that is missing the cell before it; where
// both are missing (one bar in four hundred with one value in twenty missing) the lane is
// written again from the last present value. Every other lane is computed without a jump,
// bars without a value of their own blended to the missing value. A pass runs about as fast
// as a plain copy of the column; streaming stores, which spare reading the output's lines
// before writing them, made it slower here, as they send a million bars' results past the
// cache the next reader would find them in.
template <class Wide, class Formula>
KV_WIDE_TARGET int LagBlocksWide(const double* x, double* out, int i, int count, int n,
                                 LastPresentValue& last, Formula formula)
{
    const __m512d none = _mm512_set1_pd(NO_VALUE);
    kernel::LineStream current(x + i);
    kernel::LineStream lagged(x + i - n - 1);
    for (; count - i >= 16; i += 8)
    {
        const __m512d v = current.Next();
        const __m512d previous = lagged.Next();
        const __m512d cell = lagged.OneOn();
        const __mmask8 laggedMissing = kernel::MissingLanes(cell);
        const __mmask8 deep = laggedMissing & kernel::MissingLanes(previous);
        const __m512d result = Wide::Apply(v, _mm512_mask_blend_pd(laggedMissing, cell, previous));
        _mm512_store_pd(out + i, _mm512_mask_blend_pd(kernel::MissingLanes(v), result, none));
        if (deep != 0) [[unlikely]]
            for (unsigned lanes = deep; lanes != 0; lanes &= lanes - 1)
            {
                const int j = i + std::countr_zero(lanes);
                const double r = last.At(j - n);
                out[j] = kernel::Choose(Present(x[j]) & Present(r), formula(x[j], r), NO_VALUE);
            }
    }
    return i;
}
#else
struct MomentumLanes
{
};
struct RateOfChangeLanes
{
};
#endif

#if defined(__SSE2__)
// Bit k set where cell k of the eight pairs may be missing: their high halves equal the
// missing value's, which only a few numbers near 2.2e-308 share besides it; a cell marked by
// mistake is checked again and left alone. Packed from the pairs already loaded, sixteen
// cells cost four shuffles and compares and one gather of the bits.
inline std::uint64_t MaybeMissing16(const __m128d (&pairs)[8])
{
    const __m128i high = _mm_set1_epi32(static_cast<int>(std::bit_cast<std::uint64_t>(NO_VALUE) >> 32));
    const auto four = [&](int p)
    {
        const __m128 halves =
            _mm_shuffle_ps(_mm_castpd_ps(pairs[p]), _mm_castpd_ps(pairs[p + 1]), _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_cmpeq_epi32(_mm_castps_si128(halves), high);
    };
    const __m128i low = _mm_packs_epi32(four(0), four(2));
    const __m128i upper = _mm_packs_epi32(four(4), four(6));
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(low, upper)));
}

// Bars i .. count - 1 over plain cells without the SSE2 body's last few bars that do not fill
// a group of sixteen (out + i on 16 bytes, i - n >= first and >= 2); returns the first bar
// left for the caller. The formula of every bar against its lagged cell, two bars at a time
// without a test, in stretches of up to 1024 bars, and a list of the lagged cells that may
// be missing, taken from the same loads. A missing cell j spoils two results, its own (no
// value) and that of bar j + n, whose reference is the cell before it; both are written
// again right after the stretch, whose bars j + n are, in one loop over the list (about
// fifty cells, with one value in twenty missing). One loop a stretch, as a loop's end, as
// unforeseeable as its count, is mispredicted once a loop: a loop over the six or so of
// every 128 bars took two thirds of the time the bars themselves took. The stretch's cells
// are still in the first-level cache when the loop comes back to them; stretches four times
// longer were slower. Not inlined, so that a live tick's pass does not set up the list.
template <class Formula>
[[gnu::noinline]] int LagStretches(const double* x, double* out, int i, int count, int n, int first,
                                   LastPresentValue& last, Formula formula)
{
    constexpr int Stretch = 1024;
    constexpr std::uint64_t Missing = std::bit_cast<std::uint64_t>(NO_VALUE);
    // The lagged cells that may be missing, as offsets into the stretch: two are noted per
    // sixteen cells without a jump; a third or more, in about one group in twenty-three,
    // take a loop.
    std::uint16_t maybeMissing[Stretch + 16];
    for (int length; (length = std::min(Stretch, (count - i) & ~15)) > 0; i += length)
    {
        int noted = 0;
        for (int g = 0; g < length; g += 16)
        {
            const double* cells = x + i + g;
            double* results = out + i + g;
            __m128d lagged[8];
            // Written out, so that the loop's own count costs nothing per pair.
            Unrolled<8>(
                [&](int pair)
                {
                    const int j = 2 * pair;
                    lagged[pair] = _mm_loadu_pd(cells + j - n);
                    _mm_storeu_pd(results + j, formula(_mm_loadu_pd(cells + j), lagged[pair]));
                });
            auto mask = static_cast<unsigned>(MaybeMissing16(lagged));
            // The first two in one store: the stores of the results are what the loop waits
            // for, and each store more queues behind them.
            const unsigned second = mask & (mask - 1);
            const unsigned two =
                (g + std::countr_zero(mask | 0x10000u)) | (g + std::countr_zero(second | 0x10000u)) << 16;
            std::memcpy(maybeMissing + noted, &two, sizeof two);
            noted += (mask != 0) + (second != 0);
            mask = second & (second - 1);
            if (mask != 0) [[unlikely]]
                for (; mask != 0; mask &= mask - 1)
                    maybeMissing[noted++] = static_cast<std::uint16_t>(g + std::countr_zero(mask));
        }
        // In increasing order, as the last present value is asked for.
        for (int k = 0; k < noted; ++k)
        {
            const int j = i - n + maybeMissing[k];
            if (Present(x[j]))
                continue;
            // The cell before j, or the one before that, picked by its bits rather than a
            // jump; only a longer run looks further back.
            const std::uint64_t before = std::bit_cast<std::uint64_t>(x[j - 1]);
            const std::uint64_t twoBefore = std::bit_cast<std::uint64_t>(x[j - 2]);
            double reference = std::bit_cast<double>(before != Missing ? before : twoBefore);
            if (!Present(reference))
                reference = last.At(j);
            // Bar j + n, if missing itself, is written again as its own cell comes up.
            out[j + n] = Present(reference) ? formula(x[j + n], reference) : NO_VALUE;
            out[j] = NO_VALUE;
        }
    }
    // The missing cells whose own bar is still to be written.
    for (int j = std::max(i - n, first); j < i; ++j)
        if (!Present(x[j]))
            out[j] = NO_VALUE;
    return i;
}

// The same over plain cells: the body for the processor's vector width from the first bar
// whose lagged cell has two cells before it, one bar at a time around it.
template <class Wide, class Formula>
void LagLoop(const kernel::CellReader& in, double* out, int start, int n, Formula formula)
{
    const int count = in.count();
    const int first = std::max(start, n);
    kernel::FillMissing(out, start, std::min(first, count));
    if (first >= count)
        return;
    const double* x = in.cells;
    LastPresentValue last(x);
    const auto bar = [&](int i)
    {
        const double reference = last.At(i - n);
        out[i] = kernel::Choose(Present(x[i]) & Present(reference), formula(x[i], reference), NO_VALUE);
    };
    int i = first;
    // From here on, every lagged cell a stretch patches is one of the bars computed (at or
    // after `first`) and has two cells before it; the stretches' results start on 16 bytes,
    // so that no store straddles two cache lines.
    const int lead = std::max(first, 2) + n;
#if defined(KV_WIDE_BODIES)
    if (kernel::UseWide())
    {
        // The wide body's results start on 64 bytes: a whole cache line a store; its lagged
        // cells' lines start within the series.
        for (; i < count && (i < lead + 6 || reinterpret_cast<std::uintptr_t>(out + i) % 64 != 0); ++i)
            bar(i);
        // A live tick's one bar does not call it.
        if (count - i >= 16)
            i = LagBlocksWide<Wide>(x, out, i, count, n, last, formula);
        for (; i < count; ++i)
            bar(i);
        return;
    }
#endif
    for (; i < count && (i < lead || reinterpret_cast<std::uintptr_t>(out + i) % 16 != 0); ++i)
        bar(i);
    // A live tick's one bar does not call it.
    if (count - i >= 16)
        i = LagStretches(x, out, i, count, n, first, last, formula);
    for (; i < count; ++i)
        bar(i);
}
#endif

template <class Wide, class Formula>
void CalcLag(const COperator& input, CField& output, int start, int n, Formula formula)
{
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    if (n < 1)
        return WriteNothing(output, start, count);
    double* out = PrepareOutput(output, count);
    kernel::WithReader(input, [&](const auto& in) { LagLoop<Wide>(in, out, start, n, formula); });
    output.SetCount(count);
}

// out[i] = (in[i] + the present values of the period - 1 bars before it) / period where
// in[i] is present, for the bars from .. to - 1: the smoothed %K and the %D. A short
// period is summed bar by bar; a long one runs as a window sum, so that a period of any
// size costs O(1) per bar.
void SmoothFixed(const double* in, double* out, int from, int to, int period)
{
    constexpr int Direct = 32;
    if (period <= Direct)
    {
        const auto bar = [&](int i)
        {
            double sum = in[i];
            for (int j = i - 1; j >= std::max(i - period + 1, 0); --j)
                sum += kernel::KeepOrZero(in[j], Present(in[j]));
            out[i] = Present(in[i]) ? sum / period : NO_VALUE;
        };
        int i = from;
#if defined(__SSE2__)
        // Once a window lies wholly after bar 0, two bars at a time: the bars are independent,
        // and each lane adds its terms in the order a bar on its own does.
        for (; i < to && i < period - 1; ++i)
            bar(i);
        const kernel::Lanes divisor = _mm_set1_pd(period);
        for (; to - i >= 2; i += 2)
        {
            const kernel::Lanes v = _mm_loadu_pd(in + i);
            kernel::Lanes sum = v;
            for (int j = i - 1; j >= i - period + 1; --j)
            {
                const kernel::Lanes w = _mm_loadu_pd(in + j);
                sum = _mm_add_pd(sum, kernel::Select(kernel::Present(w), w, 0.0));
            }
            _mm_storeu_pd(out + i, kernel::ValueIf(kernel::Present(v), _mm_div_pd(sum, divisor)));
        }
#endif
        for (; i < to; ++i)
            bar(i);
        return;
    }
    kernel::WindowSums<1> sums(period, 0, to);
    const int pass = sums.PassStart(from);
    for (int j = std::max(pass - period + 1, 0); j < pass; ++j)
        sums.Prime({kernel::KeepOrZero(in[j], Present(in[j]))}, {0});
    for (int i = pass; i < to; ++i)
    {
        sums.Add(i, {kernel::KeepOrZero(in[i], Present(in[i]))}, {0});
        if (i >= from)
            out[i] = Present(in[i]) ? sums.Sum(0) / period : NO_VALUE;
    }
}

struct StochasticOutputs
{
    double* raw;
    double* smoothed;
    double* d;
};

inline double RawK(double c, double hh, double ll)
{
    return kernel::Choose(hh == ll, 100.0, (c - ll) / (hh - ll) * 100);
}

// Raw %K of the bars from .. to - 1, the window extremes kept bar by bar.
template <class Reader, class Read>
void RawKRange(const Reader& high, const Reader& low, const Reader& close, double* raw, int from, int to,
               int k, kernel::TrackedMax& highest, kernel::TrackedMin& lowest, Read read)
{
    // Local copies, so that the stores to the output cannot alias the windows' state.
    kernel::TrackedMax hi = std::move(highest);
    kernel::TrackedMin lo = std::move(lowest);
    for (int i = from; i < to; ++i)
    {
        hi.Slide(high, i - k + 1, i, read);
        lo.Slide(low, i - k + 1, i, read);
        const double h = read(high, i);
        const double l = read(low, i);
        const double c = read(close, i);
        raw[i] = (Present(h) & Present(l) & Present(c)) ? RawK(c, hi.Value(), lo.Value()) : NO_VALUE;
    }
    highest = std::move(hi);
    lowest = std::move(lo);
}

template <class Reader>
void StochasticLoop(const Reader& high, const Reader& low, const Reader& close, StochasticOutputs out,
                    int start, int end, int k, int smoothing, int dPeriod)
{
    kernel::TrackedMax highest(std::min(k, end));
    kernel::TrackedMin lowest(std::min(k, end));
    const int inner =
        std::clamp(std::min({high.count(), low.count(), close.count()}), start, std::max(start, end));
    int from = start;
    if constexpr (std::is_same_v<Reader, kernel::CellReader>)
        if (start == 0 && k - 1 < inner)
        {
            // A full pass over plain columns: the windows reaching back before bar 0
            // bar by bar, the full ones as branch-free block extremes.
            RawKRange(high, low, close, out.raw, 0, k - 1, k, highest, lowest, kernel::UncheckedRead{});
            kernel::SlidingHighLow(high.cells, low.cells, inner, k,
                                   [&](int i, double hh, double ll)
                                   {
                                       const double h = high.cells[i];
                                       const double l = low.cells[i];
                                       const double c = close.cells[i];
                                       out.raw[i] = (Present(h) & Present(l) & Present(c)) ? RawK(c, hh, ll)
                                                                                           : NO_VALUE;
                                   });
            from = inner;
        }
    RawKRange(high, low, close, out.raw, from, inner, k, highest, lowest, kernel::UncheckedRead{});
    RawKRange(high, low, close, out.raw, std::max(from, inner), end, k, highest, lowest,
              kernel::CheckedRead{});
    SmoothFixed(out.raw, out.smoothed, start, end, smoothing);
    SmoothFixed(out.smoothed, out.d, start, end, dPeriod);
}

// Mean absolute deviation of the window's present values from m, as a sum and a count.
template <class Reader>
void AbsoluteDeviation(const Reader& in, int from, int to, double m, double& sum, int& k)
{
    double total = 0.0;
    int found = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Reader, kernel::CellReader>)
    {
        // Over plain cells without a jump, as one value in twenty is missing at random: a
        // missing value's term masked to +0, which leaves the sum as it is. Two values' terms
        // side by side, then added in order: the same additions as one by one.
        const __m128d missing = _mm_set1_pd(NO_VALUE);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
        const __m128d mean = _mm_set1_pd(m);
        __m128d running = _mm_setzero_pd();
        __m128i missed = _mm_setzero_si128(); // less one a lane for each present value
        int j = from;
        for (; to - j >= 1; j += 2)
        {
            const __m128d v = _mm_loadu_pd(in.cells + j);
            const __m128d present = _mm_cmpneq_pd(v, missing);
            const __m128d terms = _mm_and_pd(present, _mm_and_pd(magnitude, _mm_sub_pd(v, mean)));
            running = _mm_add_sd(_mm_add_sd(running, terms), _mm_unpackhi_pd(terms, terms));
            missed = _mm_add_epi64(missed, _mm_castpd_si128(present));
        }
        if (j <= to)
        {
            const __m128d v = _mm_load_sd(in.cells + j);
            const __m128d present = _mm_cmpneq_sd(v, missing);
            running = _mm_add_sd(running, _mm_and_pd(present, _mm_and_pd(magnitude, _mm_sub_sd(v, mean))));
            found += Present(in.cells[j]);
        }
        found -= static_cast<int>(_mm_cvtsi128_si64(missed) +
                                  _mm_cvtsi128_si64(_mm_unpackhi_epi64(missed, missed)));
        sum = _mm_cvtsd_f64(running);
        k = found;
        return;
    }
#endif
    for (int j = from; j <= to; ++j)
    {
        const double v = in.At(j);
        const bool present = Present(v);
        total += kernel::KeepOrZero(std::fabs(v - m), present);
        found += present;
    }
    sum = total;
    k = found;
}

template <class Reader> void CciLoop(const Reader& in, const double* average, double* out, int first, int n)
{
    const int count = in.count();
    for (int e = first; e < count; ++e)
    {
        const double m = average[e];
        if (!Present(m))
        {
            out[e] = NO_VALUE;
            continue;
        }
        double sum = 0.0;
        int k = 0;
        AbsoluteDeviation(in, std::max(e - n + 1, 0), e, m, sum, k);
        out[e] = (sum != 0.0 && k > 0) ? (in.At(e) - m) / (sum / k * 0.015) : NO_VALUE;
    }
}

template <class Reader, class Read>
void WilliamsRange(const Reader& high, const Reader& low, const Reader& close, double* out, int from, int to,
                   int n, kernel::TrackedMax& highest, kernel::TrackedMin& lowest, Read read)
{
    // Local copies, so that the stores to the output cannot alias the windows' state.
    kernel::TrackedMax hi = std::move(highest);
    kernel::TrackedMin lo = std::move(lowest);
    for (int a = from; a < to; ++a)
    {
        hi.Slide(high, a - n + 1, a, read);
        lo.Slide(low, a - n + 1, a, read);
        const double c = read(close, a);
        const double hh = hi.Value();
        const double ll = lo.Value();
        const bool valid = Present(c) & Present(hh) & Present(ll) & (hh != ll);
        out[a] = kernel::Choose(valid, (c - hh) * 100 / (hh - ll), NO_VALUE);
    }
    highest = std::move(hi);
    lowest = std::move(lo);
}

template <class Reader>
void WilliamsLoop(const Reader& high, const Reader& low, const Reader& close, double* out, int first, int end,
                  int n)
{
    kernel::TrackedMax highest(std::min(n, end));
    kernel::TrackedMin lowest(std::min(n, end));
    const int inner =
        std::clamp(std::min({high.count(), low.count(), close.count()}), first, std::max(first, end));
    if constexpr (std::is_same_v<Reader, kernel::CellReader>)
        if (first == n - 1)
        {
            // A full pass over plain columns: the branch-free block extremes.
            kernel::SlidingHighLow(high.cells, low.cells, inner, n,
                                   [&](int a, double hh, double ll)
                                   {
                                       const double c = close.cells[a];
                                       const bool valid = Present(c) & Present(hh) & Present(ll) & (hh != ll);
                                       out[a] = kernel::Choose(valid, (c - hh) * 100 / (hh - ll), NO_VALUE);
                                   });
            WilliamsRange(high, low, close, out, inner, end, n, highest, lowest, kernel::CheckedRead{});
            return;
        }
    WilliamsRange(high, low, close, out, first, inner, n, highest, lowest, kernel::UncheckedRead{});
    WilliamsRange(high, low, close, out, inner, end, n, highest, lowest, kernel::CheckedRead{});
}
} // namespace oscillators

void CalcWilderRSI(const COperator& input, CField& output, int start, int n, double& averageGain,
                   double& averageLoss)
{
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    if (n < 1)
        return oscillators::WriteNothing(output, start, count);
    double* out = kernel::PrepareOutput(output, count);
    kernel::WithReader(input, [&](const auto& in)
                       { oscillators::RsiLoop(in, out, start, n, averageGain, averageLoss); });
    output.SetCount(count);
}

void CalcRateOfChange(const COperator& input, CField& output, int start, int n)
{
    // Generic: called with doubles and with lanes (see kernel::MapCells).
    oscillators::CalcLag<oscillators::RateOfChangeLanes>(
        input, output, start, n,
        [](auto x, auto reference)
        { return kernel::Select(kernel::Nonzero(reference), (x - reference) / reference * 100, 0.0); });
}

void CalcMomentum(const COperator& input, CField& output, int start, int n)
{
    oscillators::CalcLag<oscillators::MomentumLanes>(input, output, start, n,
                                                     [](auto x, auto reference) { return x - reference; });
}

void CalcStochastic(const COperator& high, const COperator& low, const COperator& close, CField& rawK,
                    CField& smoothedK, CField& percentD, int start, int kPeriod, int smoothingPeriod,
                    int dPeriod)
{
    const int end = std::max(close.count(), 0);
    start = kernel::ClampStart(start, end);
    if (kPeriod < 1 || smoothingPeriod < 1 || dPeriod < 1)
    {
        for (CField* f : {&rawK, &smoothedK, &percentD})
            oscillators::WriteNothing(*f, start, end);
        return;
    }
    const oscillators::StochasticOutputs out{kernel::PrepareOutput(rawK, end),
                                             kernel::PrepareOutput(smoothedK, end),
                                             kernel::PrepareOutput(percentD, end)};
    kernel::WithReaders(
        [&](const auto& h, const auto& l, const auto& c)
        { oscillators::StochasticLoop(h, l, c, out, start, end, kPeriod, smoothingPeriod, dPeriod); },
        high, low, close);
    rawK.SetCount(end);
    smoothedK.SetCount(end);
    percentD.SetCount(end);
}

void CalcCCI(const COperator& input, CField& average, CField& cci, int start, int n)
{
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    if (n < 1)
    {
        oscillators::WriteNothing(average, start, count);
        return oscillators::WriteNothing(cci, start, count);
    }
    CalcSimpleMA(input, average, start, n, 0);
    double* out = kernel::PrepareOutput(cci, count);
    const int first = std::max(start, n - 1);
    kernel::FillMissing(out, start, std::min(first, count));
    const double* averages = average.Values();
    kernel::WithReader(input, [&](const auto& in) { oscillators::CciLoop(in, averages, out, first, n); });
    cci.SetCount(count);
}

void CalcWilliamsPercentR(const COperator& high, const COperator& low, const COperator& close, CField& output,
                          int start, int n)
{
    const int end = std::max(close.count(), 0);
    start = kernel::ClampStart(start, end);
    if (n < 1)
        return oscillators::WriteNothing(output, start, end);
    double* out = kernel::PrepareOutput(output, end);
    const int first = std::max(start, n - 1);
    kernel::FillMissing(out, start, std::min(first, end));
    kernel::WithReaders([&](const auto& h, const auto& l, const auto& c)
                        { oscillators::WilliamsLoop(h, l, c, out, first, end, n); },
                        high, low, close);
    output.SetCount(end);
}
