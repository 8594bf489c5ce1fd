#include "studies/framework/VolumeKernels.h"

#include "studies/framework/KernelWindows.h"
#include "studies/framework/MovingAverages.h"
#include "studies/framework/SeriesOperators.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace volumekernels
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

int MinCount(std::initializer_list<int> counts)
{
    return std::max(std::min(counts), 0);
}

// The last bar before `before` at which the output holds a value; -1 when none.
int LastWritten(const CField& output, int before)
{
    for (int j = std::min(before, output.count()) - 1; j >= 0; --j)
        if (Present(output.value(j)))
            return j;
    return -1;
}

struct Bar
{
    double high;
    double low;
    double close;
    double volume;
};

template <class Reader>
inline bool ReadBar(const Reader& h, const Reader& l, const Reader& c, const Reader& v, int i, Bar& bar)
{
    bar.high = h[i];
    bar.low = l[i];
    bar.close = c[i];
    bar.volume = v[i];
    return Present(bar.high) && Present(bar.low) && Present(bar.close) && Present(bar.volume);
}

// Close-location value x volume; 0 for a bar without range.
inline double MoneyFlow(const Bar& bar)
{
    if (bar.high == bar.low)
        return 0.0;
    return ((bar.close - bar.low) - (bar.high - bar.close)) / (bar.high - bar.low) * bar.volume;
}

template <class Reader>
void ObvLoop(const Reader& volume, const Reader& price, const CField& output, double* out, int start, int end)
{
    double previous = NO_VALUE;
    double total = 0.0;
    // The reference is the last bar with both a price and a volume, as in a full pass.
    for (int b = start - 1; b >= 0; --b)
        if (Present(price[b]) && Present(volume[b]))
        {
            previous = price[b];
            const double written = output.value(b);
            total = Present(written) ? written : 0.0;
            break;
        }
    for (int i = start; i < end; ++i)
    {
        const double p = price.At(i);
        const double v = volume[i];
        if (!(Present(p) & Present(v) & Present(previous)))
        {
            out[i] = NO_VALUE;
            if (Present(p) & Present(v))
                previous = p; // the first such bar is the reference
            continue;
        }
        // Up adds the volume, down subtracts it, unchanged adds 0: selects, since a rise or
        // a fall is as unpredictable as the market.
        const double step = v / 1000;
        total += kernel::Blend(p > previous, step, 0.0) - kernel::Blend(p < previous, step, 0.0);
        out[i] = total;
        previous = p;
    }
}

template <class Reader, class Read>
double AccumulationRange(const Reader& h, const Reader& l, const Reader& c, const Reader& v, double* out,
                         int from, int to, double sum, Read read)
{
    for (int i = from; i < to; ++i)
    {
        const double high = read(h, i);
        const double low = read(l, i);
        const double close = read(c, i);
        const double volume = read(v, i);
        const double range = high - low;
        // Bars with a missing value or without range add nothing and have no value.
        const bool counts = Present(high) & Present(low) & Present(close) & Present(volume) & (range != 0.0);
        if (!counts)
        {
            out[i] = NO_VALUE;
            continue;
        }
        sum += ((close - low) - (high - close)) / range * volume;
        out[i] = sum;
    }
    return sum;
}

#if defined(__SSE2__)
// The same over plain cells, two bars at a time in one pass: the two bars' terms side by side
// without a jump (about one bar in five misses a value, which no branch predictor guesses),
// then the two additions on the running sum in bar order, the same additions as bar by bar.
// A bar that does not count adds +0, which leaves any sum but -0 as it is: a sum that starts
// from +0 never becomes -0 (x + y is -0 only when both are), so only a pass resumed from a -0
// goes bar by bar. The bar's volume and its term are each masked with one AND: a missing
// volume is taken as 0 before the product, which would otherwise be a subnormal number,
// costly to the processor, and the product of a bar without range (0/0 or x/0 times 0) is
// cleared to +0 after it.
inline double AccumulationCells(const double* h, const double* l, const double* c, const double* v,
                                double* out, int from, int to, double sum)
{
    if (sum == 0.0 && std::signbit(sum))
        return AccumulationRange(h, l, c, v, out, from, to, sum, [](const double* p, int i) { return p[i]; });
    using kernel::Lanes;
    const Lanes missing = _mm_set1_pd(NO_VALUE);
    Lanes running = _mm_set_sd(sum);
    int i = from;
    for (; i + 1 < to; i += 2)
    {
        const Lanes high = _mm_loadu_pd(h + i);
        const Lanes low = _mm_loadu_pd(l + i);
        const Lanes close = _mm_loadu_pd(c + i);
        const Lanes volume = _mm_loadu_pd(v + i);
        const Lanes range = high - low;
        const Lanes counts =
            kernel::AllOf(kernel::AllPresent(high, low, close, volume), kernel::Nonzero(range));
        const Lanes t =
            _mm_and_pd(counts, ((close - low) - (high - close)) / range * _mm_and_pd(counts, volume));
        const Lanes first = _mm_add_sd(running, t);
        running = _mm_add_sd(first, _mm_unpackhi_pd(t, t));
        _mm_storeu_pd(out + i, _mm_or_pd(_mm_and_pd(counts, _mm_unpacklo_pd(first, running)),
                                         _mm_andnot_pd(counts, missing)));
    }
    const double last = _mm_cvtsd_f64(running);
    return AccumulationRange(h, l, c, v, out, i, to, last, [](const double* p, int k) { return p[k]; });
}
#endif

#if defined(KV_WIDE_BODIES)
// The wide body of AccumulationCells: eight bars' terms at a time in the lanes of one
// register, where the two-lane body waits on the divider, then the eight additions on the
// running sum in bar order from a copy of the terms in memory, the same additions as bar by
// bar; the bars that do not count get the missing value in one masked store over the sums.
// Returns the bar it stopped at (fewer than eight left).
KV_WIDE_TARGET inline int AccumulationCellsWide(const double* h, const double* l, const double* c,
                                                const double* v, double* out, int from, int to, double& sum)
{
    const __m512d missing = _mm512_set1_pd(NO_VALUE);
    const __m512d negativeZeroes = _mm512_set1_pd(-0.0);
    alignas(64) double terms[8];
    double running = sum;
    int i = from;
    for (; to - i >= 8; i += 8)
    {
        const __m512d high = _mm512_loadu_pd(h + i);
        const __m512d low = _mm512_loadu_pd(l + i);
        const __m512d close = _mm512_loadu_pd(c + i);
        const __m512d volume = _mm512_loadu_pd(v + i);
        const __m512d range = _mm512_sub_pd(high, low);
        const __mmask8 counts =
            kernel::PresentLanes(
                volume, kernel::PresentLanes(close, kernel::PresentLanes(low, kernel::PresentLanes(high)))) &
            _mm512_cmp_pd_mask(range, _mm512_setzero_pd(), _CMP_NEQ_UQ);
        const __m512d location =
            _mm512_div_pd(_mm512_sub_pd(_mm512_sub_pd(close, low), _mm512_sub_pd(high, close)), range);
        const __m512d flow = _mm512_mul_pd(location, _mm512_maskz_mov_pd(counts, volume));
        _mm512_store_pd(terms, _mm512_mask_mov_pd(negativeZeroes, counts, flow));
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
        {
            running += terms[k];
            out[i + k] = running;
        }
        _mm512_mask_storeu_pd(out + i, static_cast<__mmask8>(~counts), missing);
    }
    sum = running;
    return i;
}
#endif

template <class Reader>
[[gnu::aligned(64)]] void AccumulationLoop(const Reader& h, const Reader& l, const Reader& c, const Reader& v,
                                           double* out, int from, int end, double sum)
{
    const int inner =
        std::clamp(std::min({h.count(), l.count(), c.count(), v.count()}), from, std::max(from, end));
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Reader, kernel::CellReader>)
    {
#if defined(KV_WIDE_BODIES)
        // A live tick's few bars do not call it.
        if (inner - from >= 16 && kernel::UseWide())
            from = AccumulationCellsWide(h.cells, l.cells, c.cells, v.cells, out, from, inner, sum);
#endif
        sum = AccumulationCells(h.cells, l.cells, c.cells, v.cells, out, from, inner, sum);
    }
    else
#endif
        sum = AccumulationRange(h, l, c, v, out, from, inner, sum, kernel::UncheckedRead{});
    AccumulationRange(h, l, c, v, out, inner, end, sum, kernel::CheckedRead{});
}

#if defined(__SSE2__)
// The non-zero terms of a window in each of two lanes, counted so that a side whose window
// holds none can be made exactly 0 whatever rounding its running sum kept: minus the count
// in a 64-bit integer lane, from comparisons and integer additions, cheaper than counting
// in doubles.
class NonzeroTally
{
public:
    void Add(kernel::Lanes term) { m_counts = _mm_add_epi64(m_counts, Nonzero(term)); }
    // newest in and oldest out, in the lanes where keep has all bits set: one addition on
    // the chain.
    void Slide(kernel::Lanes newest, kernel::Lanes oldest, kernel::Lanes keep)
    {
        m_counts = _mm_add_epi64(
            m_counts, _mm_and_si128(_mm_castpd_si128(keep), _mm_sub_epi64(Nonzero(newest), Nonzero(oldest))));
    }
    // The sums, each side without a non-zero term made +0. A count below 0 has every bit of
    // its upper half set (a window holds fewer than 2^32 terms), 0 none: that half copied
    // over its lane is the mask.
    kernel::Lanes Held(kernel::Lanes sums) const
    {
        return _mm_and_pd(_mm_castsi128_pd(_mm_shuffle_epi32(m_counts, _MM_SHUFFLE(3, 3, 1, 1))), sums);
    }

private:
    // All bits set (-1 as an integer) in a lane whose term is not 0.
    static __m128i Nonzero(kernel::Lanes term)
    {
        return _mm_castpd_si128(_mm_cmpneq_pd(term, _mm_setzero_pd()));
    }

    __m128i m_counts = _mm_setzero_si128();
};
#else
// Adds the non-zero terms of each side of `count` pairs of terms to marks.
inline void CountNonzero(const double* pairs, std::size_t count, int marks[2])
{
    for (std::size_t k = 0; k < 2 * count; ++k)
        marks[k % 2] += pairs[k] != 0.0;
}
#endif

// The window of a bar is the last n bars with all four values, the bar itself the newest;
// any other bar has no value, nor has the first such bar of the series (a window of one),
// nor a window whose volumes are all 0. The flow and the volume of each kept bar lie side
// by side, the n kept before a chunk ahead of it (0 where the series had fewer), so the
// entry a window drops is read n places back. The window sums run (newest minus oldest
// added per entry) and are rebuilt oldest first from the window's entries at the anchor
// bars of KernelSupport.h, the pass's first bar among them, so a pass begun at the anchor
// at or before its first bar repeats a full pass's arithmetic and rounding never
// accumulates over a long series. A tally of the non-zero flows and volumes makes a side
// whose window holds none exactly 0, whatever rounding its running sum kept.
//
// Without a jump per bar, as about one bar in five misses a value: every bar runs the
// sums, a bar that is not kept adding +0 (which leaves them as they are: a running sum is
// never -0), and is written in the next free slot, which only a kept one takes. A missing
// volume is taken as 0 there, as the smallest double times a flow is a subnormal number,
// which costs the processor far more. Over plain columns two bars go at a time, their
// values divided side by side while the sums' chain runs on.
template <class Reader>
void ChaikinLoop(const Reader& h, const Reader& l, const Reader& c, const Reader& v, double* out, int first,
                 int end, int n)
{
    if (first >= end)
        return;
    if (n < 2)
        return FillMissing(out, first, end);
    const int block = kernel::AnchorBlock(n);
    const int pass = kernel::AnchorAtOrBefore(first, n - 1, block);
    // first >= n - 1 and first < end, so a window never holds more bars than there are.
    const std::size_t history = static_cast<std::size_t>(n);
    const int chunk = std::min(std::max(1024, n), end - pass);
    std::vector<double> entries(2 * (history + static_cast<std::size_t>(chunk)), 0.0);
    // The n kept bars before the pass, the newest last.
    int earlier = 0;
    Bar bar{};
    for (int j = pass - 1; j >= 0 && earlier < n; --j)
        if (ReadBar(h, l, c, v, j, bar))
        {
            ++earlier;
            const std::size_t k = history - static_cast<std::size_t>(earlier);
            entries[2 * k] = MoneyFlow(bar);
            entries[2 * k + 1] = bar.volume;
        }
    const int inner = std::min({h.count(), l.count(), c.count(), v.count()});
    int nextAnchor = INT_MIN; // the pass's first entry rebuilds the sums
    int size = 0;             // the entries of the current chunk
#if defined(__SSE2__)
    using kernel::Lanes;
    const Lanes zero = _mm_setzero_pd();
    const auto load = [&](std::size_t k) { return _mm_loadu_pd(entries.data() + 2 * k); };
    Lanes sums = zero;
    NonzeroTally marks; // the window's non-zero flows and volumes
    for (std::size_t k = 0; k < history; ++k)
        marks.Add(load(k));
    // Takes bar a's entry (kept: all bits of keep set) into the sums, then gives them: the
    // flow and the volume, each exactly 0 when its window holds no non-zero term; checked:
    // whether bar a may be at or past the next anchor.
    const auto step = [&](Lanes entry, Lanes keep, int kept, int a, auto checked)
    {
        const std::size_t k = static_cast<std::size_t>(size);
        double* const slot = entries.data() + 2 * k;
        _mm_storeu_pd(slot + 2 * history, entry);
        const Lanes oldest = _mm_loadu_pd(slot);
        sums = _mm_add_pd(sums, _mm_and_pd(keep, _mm_sub_pd(entry, oldest)));
        marks.Slide(entry, oldest, keep);
        size += kept;
        // One jump, nearly never taken: whether the bar is kept is as unpredictable as the data.
        if (checked && (a >= nextAnchor) & (kept != 0))
        {
            sums = zero;
            for (std::size_t j = k + 1; j <= k + history; ++j)
                sums = _mm_add_pd(sums, load(j));
            nextAnchor = (a / block + 1) * block;
        }
        return marks.Held(sums);
    };
#else
    double sums[2] = {0.0, 0.0};
    int marks[2] = {0, 0};
    CountNonzero(entries.data(), history, marks);
#endif
    for (int from = pass, stop = 0; from < end; from = stop)
    {
        // The bars before the first asked for only run the sums.
        const bool written = from >= first;
        stop = std::min(from + chunk, written ? end : first);
        int a = from;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Reader, kernel::CellReader>)
        {
            // Over plain columns, the bars below every column's count two at a time.
            const int pairsEnd = std::clamp(inner, from, stop);
            const double* const highs = h.cells;
            const double* const lows = l.cells;
            const double* const closes = c.cells;
            const double* const volumes = v.cells;
            for (; pairsEnd - a >= 2; a += 2)
            {
                const Lanes high = _mm_loadu_pd(highs + a);
                const Lanes low = _mm_loadu_pd(lows + a);
                const Lanes close = _mm_loadu_pd(closes + a);
                const Lanes volume = _mm_loadu_pd(volumes + a);
                const Lanes complete = kernel::AllPresent(high, low, close, volume);
                const Lanes taken = _mm_and_pd(volume, complete);
                const Lanes location = _mm_div_pd(_mm_sub_pd(_mm_sub_pd(close, low), _mm_sub_pd(high, close)),
                                                  _mm_sub_pd(high, low));
                // A bar without range has no flow (MoneyFlow).
                const Lanes flow = _mm_and_pd(_mm_cmpneq_pd(high, low), _mm_mul_pd(location, taken));
                const int mask = _mm_movemask_pd(complete);
                const auto both = [&](auto checked)
                {
                    const Lanes older = step(_mm_unpacklo_pd(flow, taken),
                                             _mm_unpacklo_pd(complete, complete), mask & 1, a, checked);
                    return std::pair{older,
                                     step(_mm_unpackhi_pd(flow, taken), _mm_unpackhi_pd(complete, complete),
                                          mask >> 1, a + 1, checked)};
                };
                // The anchor checks only where the pair reaches the next anchor.
                const auto [older, newer] =
                    a + 1 < nextAnchor ? both(std::false_type{}) : both(std::true_type{});
                if (!written)
                    continue;
                const Lanes volumeSums = _mm_unpackhi_pd(older, newer);
                const Lanes values = kernel::ValueIf(_mm_and_pd(complete, kernel::Nonzero(volumeSums)),
                                                     _mm_div_pd(_mm_unpacklo_pd(older, newer), volumeSums));
                _mm_storeu_pd(out + a, values);
            }
        }
#endif
        for (; a < stop; ++a)
        {
            bar = {h[a], l[a], c[a], v[a]};
            const bool complete =
                Present(bar.high) & Present(bar.low) & Present(bar.close) & Present(bar.volume);
            bar.volume = kernel::Blend(complete, bar.volume, 0.0);
            const double flow = MoneyFlow(bar);
#if defined(__SSE2__)
            const Lanes keep = _mm_castsi128_pd(_mm_set1_epi64x(-static_cast<long long>(complete)));
            const Lanes sides = step(_mm_set_pd(bar.volume, flow), keep, complete, a, std::true_type{});
            const double flowSum = _mm_cvtsd_f64(sides);
            const double volumeSum = _mm_cvtsd_f64(_mm_unpackhi_pd(sides, sides));
#else
            const std::size_t k = static_cast<std::size_t>(size);
            const double entry[2] = {flow, bar.volume};
            entries[2 * (k + history)] = flow;
            entries[2 * (k + history) + 1] = bar.volume;
            size += complete;
            for (int side = 0; side < 2 && complete; ++side)
            {
                const double oldest = entries[2 * k + side];
                sums[side] = sums[side] + (entry[side] - oldest);
                marks[side] += (entry[side] != 0.0) - (oldest != 0.0);
                if (a >= nextAnchor)
                {
                    sums[side] = 0.0;
                    for (std::size_t j = k + 1; j <= k + history; ++j)
                        sums[side] += entries[2 * j + side];
                }
            }
            if (a >= nextAnchor && complete)
                nextAnchor = (a / block + 1) * block;
            const double flowSum = marks[0] > 0 ? sums[0] : 0.0;
            const double volumeSum = marks[1] > 0 ? sums[1] : 0.0;
#endif
            if (written)
                out[a] = kernel::Choose(complete & (volumeSum != 0.0), flowSum / volumeSum, NO_VALUE);
        }
        // The newest n entries, the most a later window reaches back.
        std::copy(entries.begin() + 2 * size,
                  entries.begin() + 2 * (static_cast<std::ptrdiff_t>(history) + size), entries.begin());
        size = 0;
    }
    // A window of one bar has no value: the series' first kept bar, when the pass holds it.
    for (int j = pass; earlier == 0 && j < end; ++j)
        if (ReadBar(h, l, c, v, j, bar))
        {
            if (j >= first)
                out[j] = NO_VALUE;
            break;
        }
}

// The flows of the money-flow index bar by bar: the typical price against the last
// present one before it, whatever the window.
template <class Reader> class FlowSequence
{
public:
    FlowSequence(const Reader& h, const Reader& l, const Reader& c, const Reader& v)
        : m_h(h), m_l(l), m_c(c), m_v(v)
    {
    }

    // Starts before bar: the previous typical price is the last present one before it.
    void StartAt(int bar)
    {
        m_previous = NO_VALUE;
        for (int j = std::min(bar, m_h.count()) - 1; j >= 0; --j)
        {
            const double y = Typical(j);
            if (Present(y))
            {
                m_previous = y;
                break;
            }
        }
    }

    // The positive and negative flow of bar j (0 when none); bars come one by one.
    // Without a jump on the missing values, as about one bar in five misses one: a missing
    // volume is taken as 0 in the flow, which is then not used, as the smallest double
    // times a price is a subnormal number that costs the processor far more.
    void Next(int j, double& up, double& down)
    {
        up = down = 0.0;
        if (j < 0)
            return;
        const double a = m_h[j];
        const double b = m_l[j];
        const double c = m_c[j];
        const double volume = m_v[j];
        const double y = (a + b + c) / 3;
        const bool price = Present(a) & Present(b) & Present(c);
        const bool complete = price & Present(volume) & Present(m_previous);
        const double flow = y * kernel::Blend(complete, volume, 0.0);
        up = kernel::Blend(complete & (y > m_previous), flow, 0.0);
        down = kernel::Blend(complete & (y < m_previous), flow, 0.0);
        // A present typical price moves the reference, with or without a volume.
        m_previous = kernel::Blend(price, y, m_previous);
    }

#if defined(__SSE2__)
    // The flows of bars from .. to - 1 of plain columns, all below every column's count,
    // written up and down side by side from `pairs`, as Next gives them, two bars at a time
    // in one loop: the reference is carried from bar to bar in vector registers (a select
    // of two operations on its chain, nothing crossing to integer registers and back), so
    // its chain runs beside the division of the typical prices rather than after it.
    void NextCells(int from, int to, double* pairs)
    {
        using kernel::Lanes;
        const Lanes three = _mm_set1_pd(3.0);
        // The lower lane holds the reference; the upper one is never read.
        Lanes previous = _mm_set_sd(m_previous);
        // The reference after a bar whose typical price (lower lane) is present where `moves`.
        const auto carry = [&](Lanes moves, Lanes y)
        { previous = _mm_or_pd(_mm_and_pd(moves, y), _mm_andnot_pd(moves, previous)); };
        // The flows of one or two bars (the lanes), against the reference before each.
        const auto flows = [&](Lanes a, Lanes b, Lanes c, Lanes volume)
        {
            const Lanes y = _mm_div_pd(_mm_add_pd(_mm_add_pd(a, b), c), three);
            const Lanes present = kernel::AllPresent(a, b, c);
            const Lanes complete = _mm_and_pd(present, kernel::Present(volume));
            const Lanes flow = _mm_mul_pd(y, _mm_and_pd(volume, complete));
            const Lanes first = previous;
            carry(present, y);
            const Lanes before = _mm_unpacklo_pd(first, previous);
            carry(_mm_unpackhi_pd(present, present), _mm_unpackhi_pd(y, y));
            // Up when above the reference, down when below; 0 on the other side, and on both
            // without a reference or a volume.
            const Lanes f = _mm_and_pd(_mm_and_pd(complete, kernel::Present(before)), flow);
            return std::pair{_mm_and_pd(_mm_cmpgt_pd(y, before), f), _mm_and_pd(_mm_cmplt_pd(y, before), f)};
        };
        const double* a = m_h.cells;
        const double* b = m_l.cells;
        const double* c = m_c.cells;
        const double* v = m_v.cells;
        int i = from;
        for (; to - i >= 2; i += 2)
        {
            const auto [up, down] =
                flows(_mm_loadu_pd(a + i), _mm_loadu_pd(b + i), _mm_loadu_pd(c + i), _mm_loadu_pd(v + i));
            double* out = pairs + 2 * (i - from);
            _mm_storeu_pd(out, _mm_unpacklo_pd(up, down));
            _mm_storeu_pd(out + 2, _mm_unpackhi_pd(up, down));
        }
        if (i < to)
        {
            // The last bar alone, beside an absent one, which leaves the reference as it was.
            const auto alone = [](double x) { return _mm_set_pd(NO_VALUE, x); };
            const auto [up, down] = flows(alone(a[i]), alone(b[i]), alone(c[i]), alone(v[i]));
            _mm_storeu_pd(pairs + 2 * (i - from), _mm_unpacklo_pd(up, down));
        }
        m_previous = _mm_cvtsd_f64(previous);
    }
#endif

private:
    double Typical(int j) const
    {
        const double a = m_h[j];
        const double b = m_l[j];
        const double c = m_c[j];
        return kernel::Blend(Present(a) & Present(b) & Present(c), (a + b + c) / 3, NO_VALUE);
    }

    const Reader& m_h;
    const Reader& m_l;
    const Reader& m_c;
    const Reader& m_v;
    double m_previous = NO_VALUE;
};

// 100 - 100 / (p / q + 1), written with one division as 100 - 100 q / (p + q): 0 for
// p = 0 and 100 for q = 0; no flow has no value.
inline double MoneyFlowIndex(double p, double q)
{
    const double total = p + q;
    return kernel::Choose(total != 0.0, 100 - 100 * q / total, NO_VALUE);
}

// Chunks of bars whose flows are computed in one simple loop before the window sums
// run over them, so neither loop carries the other's branches.
constexpr int FlowChunk = 2048;

// The window sums of the positive and the negative flow side by side in the two lanes,
// each with the tally of its non-zero flows, so an empty side is exactly 0 whatever
// rounding the running sum kept. The sums run (newest minus oldest added per bar) and are
// rebuilt oldest first from the window's flows at the anchors of KernelSupport.h, the
// first bar of a pass among them, so that a resumed pass repeats a full one's arithmetic.
// The flows lie side by side in one buffer, the n before a chunk ahead of it (0 before
// the first bar the pass reads), so the oldest flow is read n places back.
template <class Reader>
void MfiLoop(const Reader& h, const Reader& l, const Reader& c, const Reader& v, double* out, int first,
             int end, int n)
{
    const int block = kernel::AnchorBlock(n);
    const int pass = kernel::AnchorAtOrBefore(first, n, block);
    const int primeFrom = std::max(pass - n + 1, 0);
    FlowSequence<Reader> flows(h, l, c, v);
    flows.StartAt(primeFrom);
    const std::size_t history = static_cast<std::size_t>(n);
    // Entry k holds the flows of bar from - n + k, up then down.
    const std::size_t chunk = static_cast<std::size_t>(std::min(FlowChunk, end - pass));
    std::vector<double> buffer(2 * (history + chunk), 0.0);
    const int inner = std::min({h.count(), l.count(), c.count(), v.count()});
    int j = primeFrom;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Reader, kernel::CellReader>)
    {
        j = std::clamp(inner, primeFrom, pass);
        flows.NextCells(primeFrom, j,
                        buffer.data() + 2 * (history - static_cast<std::size_t>(pass - primeFrom)));
    }
#endif
    for (; j < pass; ++j)
    {
        const std::size_t k = static_cast<std::size_t>(j - pass) + history;
        flows.Next(j, buffer[2 * k], buffer[2 * k + 1]);
    }
    int nextAnchor = INT_MIN; // the pass's first bar rebuilds the sums
#if defined(__SSE2__)
    using kernel::Lanes;
    const Lanes zero = _mm_setzero_pd();
    const Lanes all = _mm_castsi128_pd(_mm_set1_epi64x(-1)); // every bar slides the window
    Lanes sums = zero;
    NonzeroTally marks; // the non-zero flows of the window, the primed ones included
    const auto load = [&](std::size_t k) { return _mm_loadu_pd(buffer.data() + 2 * k); };
    for (std::size_t k = 0; k < history; ++k)
        marks.Add(load(k));
#else
    double sums[2] = {0.0, 0.0};
    int marks[2] = {0, 0};
    CountNonzero(buffer.data(), history, marks);
#endif
    for (int from = pass; from < end; from += FlowChunk)
    {
        const int to = std::min(from + FlowChunk, end);
        int i = from;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Reader, kernel::CellReader>)
        {
            i = std::clamp(inner, from, to);
            flows.NextCells(from, i, buffer.data() + 2 * history);
        }
#endif
        for (; i < to; ++i)
        {
            const std::size_t k = static_cast<std::size_t>(i - from) + history;
            flows.Next(i, buffer[2 * k], buffer[2 * k + 1]);
        }
#if defined(__SSE2__)
        // The window sums of bar i, masked to exactly 0 on a side without flows; checked:
        // whether bar i may be at or past the next anchor.
        const auto step = [&](int i, auto checked)
        {
            const std::size_t k = static_cast<std::size_t>(i - from) + history;
            const Lanes newest = load(k);
            const Lanes oldest = load(k - history);
            sums = _mm_add_pd(sums, _mm_sub_pd(newest, oldest));
            marks.Slide(newest, oldest, all);
            if (checked && i >= nextAnchor)
            {
                sums = zero;
                for (std::size_t j = k + 1 - history; j <= k; ++j)
                    sums = _mm_add_pd(sums, load(j));
                nextAnchor = (i / block + 1) * block;
            }
            return marks.Held(sums);
        };
        // The bars before the first asked for only run the sums.
        for (i = from; i < std::min(first, to); ++i)
            step(i, std::true_type{});
        // Then two bars at a time, their indexes divided side by side off the sums' chain:
        // the arithmetic of MoneyFlowIndex in each lane.
        const Lanes hundred = _mm_set1_pd(100.0);
        for (; to - i >= 2; i += 2)
        {
            // The anchor checks only where the pair reaches the next anchor.
            const auto both = [&](auto checked) { return std::pair{step(i, checked), step(i + 1, checked)}; };
            const auto [older, newer] = i + 1 < nextAnchor ? both(std::false_type{}) : both(std::true_type{});
            const Lanes negative = _mm_unpackhi_pd(older, newer);
            const Lanes total = _mm_add_pd(_mm_unpacklo_pd(older, newer), negative);
            const Lanes index = _mm_sub_pd(hundred, _mm_div_pd(_mm_mul_pd(hundred, negative), total));
            _mm_storeu_pd(out + i, kernel::ValueIf(kernel::Nonzero(total), index));
        }
        if (i < to)
        {
            const Lanes sides = step(i, std::true_type{});
            out[i] = MoneyFlowIndex(_mm_cvtsd_f64(sides), _mm_cvtsd_f64(_mm_unpackhi_pd(sides, sides)));
        }
#else
        for (int i = from; i < to; ++i)
        {
            const std::size_t k = static_cast<std::size_t>(i - from) + history;
            for (int side = 0; side < 2; ++side)
            {
                const double newest = buffer[2 * k + side];
                const double oldest = buffer[2 * (k - history) + side];
                sums[side] = sums[side] + (newest - oldest);
                marks[side] += (newest != 0.0) - (oldest != 0.0);
                if (i >= nextAnchor)
                {
                    sums[side] = 0.0;
                    for (std::size_t j = k + 1 - history; j <= k; ++j)
                        sums[side] += buffer[2 * j + side];
                }
            }
            if (i >= nextAnchor)
                nextAnchor = (i / block + 1) * block;
            if (i >= first)
                out[i] = MoneyFlowIndex(kernel::Choose(marks[0] > 0, sums[0], 0.0),
                                        kernel::Choose(marks[1] > 0, sums[1], 0.0));
        }
#endif
        // The newest n flows, the most a later window reaches back.
        const std::size_t kept = static_cast<std::size_t>(to - from);
        std::copy(buffer.begin() + 2 * static_cast<std::ptrdiff_t>(kept),
                  buffer.begin() + 2 * static_cast<std::ptrdiff_t>(kept + history), buffer.begin());
    }
}

// ---- volume analysis ----

struct BandOutputs
{
    CField& average;
    CField& firstUpper;
    CField& secondUpper;
    CField& firstLower;
    CField& secondLower;
};

struct BandParameters
{
    int n;
    double k1;
    double k2;
};

// The band cells of CalcCloseBands.
struct BandCells
{
    double* upper1;
    double* upper2;
    double* lower1;
    double* lower2;
};

// The bands of a bar at k1 and k2 sample deviations from the mean m, from the sum of
// squares of its window; the missing value in each where the bar has none.
inline void WriteBand(BandCells out, int j, double m, double squares, const BandParameters& p, bool present)
{
    const double sigma = std::sqrt(squares / (p.n - 1));
    out.upper1[j] = present ? m + p.k1 * sigma : NO_VALUE;
    out.upper2[j] = present ? m + p.k2 * sigma : NO_VALUE;
    out.lower1[j] = present ? m - p.k1 * sigma : NO_VALUE;
    out.lower2[j] = present ? m - p.k2 * sigma : NO_VALUE;
}

#if defined(__SSE2__)
// The bands of CalcCloseBands for blocks of eight bars whose windows lie wholly from bar
// 0 on, each bar's sum of squares added in the same order as one bar alone adds it (its
// own square first, then the window from its oldest bar), so every bit is the same: the
// eight sums only run side by side in vector lanes, held in registers, which hides the
// latency of each addition behind the others'. A missing close adds +0, which leaves a
// sum of squares (+0 or more, never -0) as it was. first >= n - 1; returns the first bar
// not done.
inline int DeviationBlocks(const double* close, const double* average, int first, int end,
                           const BandParameters& p, BandCells out)
{
    using kernel::Lanes;
    constexpr int Block = 8; // bars, in four pairs of lanes
    const Lanes missing = _mm_set1_pd(NO_VALUE);
    const Lanes periods = _mm_set1_pd(p.n - 1);
    const Lanes k1 = _mm_set1_pd(p.k1);
    const Lanes k2 = _mm_set1_pd(p.k2);
    int j = first;
    for (; j <= end - Block; j += Block)
    {
        const Lanes m0 = _mm_loadu_pd(average + j);
        const Lanes m1 = _mm_loadu_pd(average + j + 2);
        const Lanes m2 = _mm_loadu_pd(average + j + 4);
        const Lanes m3 = _mm_loadu_pd(average + j + 6);
        auto square = [missing](const double* y, Lanes m)
        {
            const Lanes x = _mm_loadu_pd(y);
            const Lanes d = _mm_sub_pd(x, m);
            return _mm_and_pd(_mm_cmpneq_pd(x, missing), _mm_mul_pd(d, d));
        };
        // The bar's own close needs no mask: a bar without one gets no bands.
        auto own = [](const double* y, Lanes m)
        {
            const Lanes d = _mm_sub_pd(_mm_loadu_pd(y), m);
            return _mm_mul_pd(d, d);
        };
        Lanes s0 = own(close + j, m0);
        Lanes s1 = own(close + j + 2, m1);
        Lanes s2 = own(close + j + 4, m2);
        Lanes s3 = own(close + j + 6, m3);
        for (const double* y = close + j - p.n + 1; y < close + j; ++y)
        {
            s0 = _mm_add_pd(s0, square(y, m0));
            s1 = _mm_add_pd(s1, square(y + 2, m1));
            s2 = _mm_add_pd(s2, square(y + 4, m2));
            s3 = _mm_add_pd(s3, square(y + 6, m3));
        }
        auto write = [&](int at, Lanes m, Lanes squares)
        {
            const Lanes sigma = _mm_sqrt_pd(_mm_div_pd(squares, periods));
            const Lanes present =
                kernel::AllOf(_mm_cmpneq_pd(_mm_loadu_pd(close + at), missing), _mm_cmpneq_pd(m, missing));
            _mm_storeu_pd(out.upper1 + at, kernel::ValueIf(present, _mm_add_pd(m, _mm_mul_pd(k1, sigma))));
            _mm_storeu_pd(out.upper2 + at, kernel::ValueIf(present, _mm_add_pd(m, _mm_mul_pd(k2, sigma))));
            _mm_storeu_pd(out.lower1 + at, kernel::ValueIf(present, _mm_sub_pd(m, _mm_mul_pd(k1, sigma))));
            _mm_storeu_pd(out.lower2 + at, kernel::ValueIf(present, _mm_sub_pd(m, _mm_mul_pd(k2, sigma))));
        };
        write(j, m0, s0);
        write(j + 2, m1, s1);
        write(j + 4, m2, s2);
        write(j + 6, m3, s3);
    }
    return j;
}
#else
inline int DeviationBlocks(const double*, const double*, int first, int, const BandParameters&, BandCells)
{
    return first;
}
#endif

// The simple average of the close and, from `first` on, the two band pairs at k1 and
// k2 sample deviations of the window's present closes from that average.
void CalcCloseBands(const COperator& close, BandOutputs bands, int start, int first, BandParameters p)
{
    CalcSimpleMA(close, bands.average, start, p.n, 0);
    const int end = std::max(close.count(), 0);
    const BandCells out{PrepareOutput(bands.firstUpper, end), PrepareOutput(bands.secondUpper, end),
                        PrepareOutput(bands.firstLower, end), PrepareOutput(bands.secondLower, end)};
    // A deviation needs two values at least: a period of 1 has no bands. From `first`
    // on every cell is written.
    const int computed = p.n >= 2 ? std::min(first, end) : end;
    for (double* cells : {out.upper1, out.upper2, out.lower1, out.lower2})
        FillMissing(cells, start, computed);
    const double* a = bands.average.Values();
    if (computed < end)
        kernel::WithReader(close,
                           [&](const auto& in)
                           {
                               auto one = [&](int j)
                               {
                                   const double x = in.At(j);
                                   const double m = a[j];
                                   double squares = (x - m) * (x - m);
                                   for (int k = std::max(j - p.n + 1, 0); k < j; ++k)
                                   {
                                       const double y = in.At(k);
                                       if (Present(y))
                                           squares += (y - m) * (y - m);
                                   }
                                   WriteBand(out, j, m, squares, p, Present(x) && Present(m));
                               };
                               // The bars whose window is cut at bar 0 one by one, then the rest
                               // in blocks where the cells can be read straight.
                               int j = computed;
                               for (; j < std::min(end, p.n - 1); ++j)
                                   one(j);
                               if constexpr (std::is_same_v<std::decay_t<decltype(in)>, kernel::CellReader>)
                                   j = DeviationBlocks(in.cells, a, j, end, p, out);
                               for (; j < end; ++j)
                                   one(j);
                           });
    for (CField* f : {&bands.firstUpper, &bands.secondUpper, &bands.firstLower, &bands.secondLower})
        f->SetCount(end);
}

// Membership of the reset bars, asked for in increasing bar order.
class ResetBars
{
public:
    explicit ResetBars(const std::vector<int>& bars) : m_bars(bars)
    {
        std::sort(m_bars.begin(), m_bars.end());
    }
    bool Empty() const { return m_bars.empty(); }
    int First() const { return m_bars.front(); }
    void SkipBefore(int bar)
    {
        m_next = static_cast<size_t>(std::lower_bound(m_bars.begin(), m_bars.end(), bar) - m_bars.begin());
    }
    bool Contains(int bar)
    {
        while (m_next < m_bars.size() && m_bars[m_next] < bar)
            ++m_next;
        return m_next < m_bars.size() && m_bars[m_next] == bar;
    }

private:
    std::vector<int> m_bars;
    size_t m_next = 0;
};

const COperator& Column(const CDataSet& data, int column)
{
    static const CField empty("none");
    const CField* field = data.GetField(column);
    return field ? static_cast<const COperator&>(*field) : empty;
}

struct RangeOutputs
{
    double* buy;
    double* sell;
    double* cumulativeBuy;
    double* cumulativeSell;
    double* net;
};

struct RangeWeights
{
    double w1;
    double w2;
};

// The net change over the lookback: net at j minus the last net at or before j - c.
void NetChange(const CField& net, CField& change, int start, int c)
{
    const int end = net.count();
    double* out = PrepareOutput(change, end);
    const int first = std::max(start, c);
    FillMissing(out, start, std::min(first, end));
    if (c >= 0 && first < end)
    {
        // Every bar read lies in [0, end): j - c >= first - c >= 0.
        const double* cells = net.Values();
        double reference = SeriesLastValid(net, first - c);
        int j = first;
        out[j] = (Present(cells[j]) && Present(reference)) ? cells[j] - reference : NO_VALUE;
        ++j;
#if defined(__SSE2__)
        // Two bars at a time: the second's reference is the first's when its lagged bar
        // lacks a value, so the reference is carried through both lanes by masks.
        kernel::Lanes last = _mm_set1_pd(reference);
        for (; end - j >= 2; j += 2)
        {
            const kernel::Lanes lagged = _mm_loadu_pd(cells + j - c);
            const kernel::Lanes present = kernel::Present(lagged);
            const kernel::Lanes before = _mm_unpacklo_pd(last, kernel::Select(present, lagged, last));
            const kernel::Lanes carried = kernel::Select(present, lagged, before);
            last = _mm_unpackhi_pd(carried, carried);
            const kernel::Lanes x = _mm_loadu_pd(cells + j);
            _mm_storeu_pd(out + j, kernel::ValueIf(kernel::AllPresent(x, carried), x - carried));
        }
        reference = _mm_cvtsd_f64(last);
#endif
        for (; j < end; ++j)
        {
            // The bar a lookback behind replaces the reference when present.
            const double lagged = cells[j - c];
            if (Present(lagged))
                reference = lagged;
            const double x = cells[j];
            out[j] = (Present(x) && Present(reference)) ? x - reference : NO_VALUE;
        }
    }
    else
        FillMissing(out, start, end);
    change.SetCount(end);
}

// Comparisons and choices for one bar (doubles, bools) or two side by side (lanes, masks),
// so that one body serves both loops with the same arithmetic.
inline bool Above(double a, double b)
{
    return a > b;
}
inline bool Below(double a, double b)
{
    return a < b;
}
inline bool Differ(double a, double b)
{
    return a != b;
}
inline bool Either(bool a, bool b)
{
    return a | b;
}
// keep and not drop.
inline bool Unless(bool keep, bool drop)
{
    return keep & !drop;
}
inline double Pick(bool pick, double a, double b)
{
    return kernel::Blend(pick, a, b);
}
#if defined(__SSE2__)
using kernel::Lanes;
inline Lanes Above(Lanes a, Lanes b)
{
    return _mm_cmpgt_pd(a, b);
}
inline Lanes Below(Lanes a, Lanes b)
{
    return _mm_cmplt_pd(a, b);
}
inline Lanes Differ(Lanes a, Lanes b)
{
    return _mm_cmpneq_pd(a, b);
}
inline Lanes Either(Lanes a, Lanes b)
{
    return _mm_or_pd(a, b);
}
inline Lanes Unless(Lanes keep, Lanes drop)
{
    return _mm_andnot_pd(drop, keep);
}
inline Lanes AsLanes(Lanes x)
{
    return x;
}
inline Lanes AsLanes(double x)
{
    return _mm_set1_pd(x);
}
// Either side may be a constant, the same in both lanes.
template <class A, class B> Lanes Pick(Lanes pick, A a, B b)
{
    return kernel::Select(pick, AsLanes(a), AsLanes(b));
}
#endif

// The buy and sell volume of a bar by the part of its range beyond the bands (the first
// and second upper and lower). Where the close lies follows the data: every case is
// worked out and the results chosen by masks, with the arithmetic of each case alone.
// Value: one bar's double, or two bars' lanes side by side.
template <class Value>
void SplitRange(Value h, Value l, Value v, const Value (&band)[4], RangeWeights w, Value& buy, Value& sell)
{
    using kernel::Max;
    using kernel::Min;
    const Value u1 = band[0];
    const Value u2 = band[1];
    const Value d1 = band[2];
    const Value d2 = band[3];
    const Value r = h - l;
    const Value rangeBuy =
        Pick(Above(h, u2), (h - Max(l, u2)) / r * v * w.w2, 0.0) +
        Pick(kernel::AllOf(Above(h, u1), Below(l, u2)), (Min(h, u2) - Max(l, u1)) / r * v * w.w1, 0.0);
    const Value rangeSell =
        Pick(Below(l, d2), (Min(h, d2) - l) / r * v * w.w2, 0.0) +
        Pick(kernel::AllOf(Below(l, d1), Above(h, d2)), (Min(h, d1) - Max(l, d2)) / r * v * w.w1, 0.0);
    // A bar without range counts all of its volume at the weight of the band it reaches.
    const Value flatBuy = Pick(Above(h, u2), v * w.w2, Pick(Above(h, u1), v * w.w1, 0.0));
    const Value flatSell = Pick(Below(l, d2), v * w.w2, Pick(Below(l, d1), v * w.w1, 0.0));
    const auto ranged = Above(r, Value{});
    buy = Pick(ranged, rangeBuy, flatBuy);
    sell = Pick(ranged, rangeSell, flatSell);
}

// The buy and sell volume of bars [first, end), the sell side negated, the missing value
// where an input is; complete[i - first] tells which bars have them.
template <class Reader, class Read>
void RangeSplitLoop(const Reader& high, const Reader& low, const Reader& volume,
                    const kernel::CellReader (&bands)[4], RangeWeights w, int first, int end, double* buyOut,
                    double* sellOut, bool* complete, Read read)
{
    int i = first;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Reader, kernel::CellReader> && std::is_same_v<Read, kernel::UncheckedRead>)
    {
        for (; end - i >= 2; i += 2)
        {
            auto load = [i](const kernel::CellReader& in) { return _mm_loadu_pd(in.cells + i); };
            const Lanes h = load(high);
            const Lanes l = load(low);
            const Lanes v = load(volume);
            const Lanes band[4] = {load(bands[0]), load(bands[1]), load(bands[2]), load(bands[3])};
            const Lanes present = kernel::AllPresent(h, l, v, band[0], band[1], band[2], band[3]);
            Lanes buy;
            Lanes sell;
            SplitRange(h, l, v, band, w, buy, sell);
            _mm_storeu_pd(buyOut + i, kernel::Select(present, buy, NO_VALUE));
            _mm_storeu_pd(sellOut + i, kernel::Select(present, -sell, NO_VALUE));
            const int mask = _mm_movemask_pd(present);
            complete[i - first] = (mask & 1) != 0;
            complete[i - first + 1] = (mask & 2) != 0;
        }
    }
#endif
    for (; i < end; ++i)
    {
        const double h = read(high, i);
        const double l = read(low, i);
        const double v = read(volume, i);
        const double band[4] = {read(bands[0], i), read(bands[1], i), read(bands[2], i), read(bands[3], i)};
        const bool present = kernel::AllPresent(h, l, v, band[0], band[1], band[2], band[3]);
        double buy;
        double sell;
        SplitRange(h, l, v, band, w, buy, sell);
        buyOut[i] = kernel::Select(present, buy, NO_VALUE);
        sellOut[i] = kernel::Select(present, -sell, NO_VALUE);
        complete[i - first] = present;
    }
}

struct CloseWeights
{
    double w1;
    double w2;
};

struct CloseVolumeOutputs
{
    double* buy;
    double* sell;
    double* net;
};

// The buy, sell and net volume of a bar. A close's zone weight is 0.6, times w2 beyond a
// second band, else times w1 beyond a first band (each band only when present). A rise or
// a fall, and the zone, follow the data, which no branch predictor can guess: both sides
// are worked out and the outputs chosen by masks, with the same arithmetic as either side
// alone (a halving is a product with 0.5, else with 1, which leaves the value as it was).
// Value: one bar's double, or two bars' lanes side by side; the bands are the first and
// second upper and lower; the buy, sell and net volume go to result.
template <class Value>
void SplitClose(Value c, Value previous, Value h, Value l, Value m, Value volume, const Value (&band)[4],
                CloseWeights w, Value (&result)[3])
{
    const auto complete = kernel::AllPresent(c, previous, h, l, m, volume);
    auto above = [c](Value b) { return kernel::AllOf(kernel::Present(b), Above(c, b)); };
    auto below = [c](Value b) { return kernel::AllOf(kernel::Present(b), Below(c, b)); };
    const Value zone = Pick(Either(above(band[1]), below(band[3])), 0.6 * w.w2,
                            Pick(Either(above(band[0]), below(band[2])), 0.6 * w.w1, 0.6));
    const Value weight = zone * volume;
    const Value mid = (h + l) * 0.5;
    const Value range = h - l;
    const auto up = Above(c, previous);
    // A bar without range closed at its high (low): all of it counts.
    const Value share = Pick(kernel::Nonzero(range), Pick(up, c - l, h - c) / range, 1.0);
    const auto half = Either(kernel::AllOf(up, Below(mid, m)), Unless(Above(mid, m), up));
    const Value amount = share * weight * Pick(half, 0.5, 1.0);
    const auto moved = kernel::AllOf(complete, Differ(c, previous));
    result[0] = Pick(kernel::AllOf(moved, up), amount, NO_VALUE);
    result[1] = Pick(Unless(moved, up), -amount, NO_VALUE);
    result[2] = Pick(complete, Pick(moved, Pick(up, amount, -amount), 0.0), NO_VALUE);
}

// The buy, sell and net volume of bars [first, end), every cell written.
template <class Reader, class Read>
void CloseVolumeLoop(const Reader& close, const Reader& high, const Reader& low, const Reader& volume,
                     const kernel::CellReader& median, const kernel::CellReader (&bands)[4], CloseWeights w,
                     double& previous, int first, int end, CloseVolumeOutputs out, Read read)
{
    int i = first;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<Reader, kernel::CellReader> && std::is_same_v<Read, kernel::UncheckedRead>)
    {
        // Two bars at a time; the second compares with the first's close when it has one.
        Lanes last = _mm_set1_pd(previous);
        for (; end - i >= 2; i += 2)
        {
            auto load = [i](const kernel::CellReader& in) { return _mm_loadu_pd(in.cells + i); };
            const Lanes c = load(close);
            const Lanes present = kernel::Present(c);
            const Lanes before = _mm_unpacklo_pd(last, kernel::Select(present, c, last));
            const Lanes carried = kernel::Select(present, c, before);
            last = _mm_unpackhi_pd(carried, carried);
            const Lanes band[4] = {load(bands[0]), load(bands[1]), load(bands[2]), load(bands[3])};
            Lanes result[3];
            SplitClose(c, before, load(high), load(low), load(median), load(volume), band, w, result);
            _mm_storeu_pd(out.buy + i, result[0]);
            _mm_storeu_pd(out.sell + i, result[1]);
            _mm_storeu_pd(out.net + i, result[2]);
        }
        previous = _mm_cvtsd_f64(last);
    }
#endif
    for (; i < end; ++i)
    {
        const double c = read(close, i);
        const double band[4] = {read(bands[0], i), read(bands[1], i), read(bands[2], i), read(bands[3], i)};
        double result[3];
        SplitClose(c, previous, read(high, i), read(low, i), read(median, i), read(volume, i), band, w,
                   result);
        out.buy[i] = result[0];
        out.sell[i] = result[1];
        out.net[i] = result[2];
        previous = Pick(Present(c), c, previous);
    }
}

// The running net sum with reset bars: from the first reset bar (or the first band bar
// when later), restarting at 0 at each reset bar; every bar gets the sum.
void RunningNetSum(const CField& net, CField& netSum, int start, int firstBandBar, ResetBars& resets)
{
    const int end = net.count();
    double* out = PrepareOutput(netSum, end);
    const int begin = std::max(resets.First(), firstBandBar);
    const int from = std::max(start, begin);
    FillMissing(out, start, std::min(from, end));
    double sum = 0.0;
    if (from > begin)
    {
        const double carried = netSum.value(from - 1);
        sum = Present(carried) ? carried : 0.0;
    }
    resets.SkipBefore(from);
    for (int j = from; j < end; ++j)
    {
        if (resets.Contains(j))
            sum = 0.0;
        const double x = net.value(j);
        if (Present(x))
            sum += x;
        out[j] = sum;
    }
    netSum.SetCount(end);
}
} // namespace volumekernels

void CalcOnBalanceVolume(const COperator& volume, const COperator& price, CField& output, int start)
{
    const int end = std::max(price.count(), 0);
    start = kernel::ClampStart(start, end);
    double* out = kernel::PrepareOutput(output, end);
    kernel::WithReaders([&](const auto& v, const auto& p)
                        { volumekernels::ObvLoop(v, p, output, out, start, end); },
                        volume, price);
    output.SetCount(end);
}

void CalcAccumDistribution(const COperator& high, const COperator& low, const COperator& close,
                           const COperator& volume, CField& output, int start)
{
    const int end = std::max(close.count(), 0);
    start = kernel::ClampStart(start, end);
    // The running sum continues from the last value before start; without one the sum starts again at bar 0.
    const int resume = start >= 1 ? volumekernels::LastWritten(output, start) : -1;
    const double sum = resume >= 0 ? output.value(resume) : 0.0;
    const int from = resume >= 0 ? start : 0;
    double* out = kernel::PrepareOutput(output, end);
    kernel::WithReaders([&](const auto& h, const auto& l, const auto& c, const auto& v)
                        { volumekernels::AccumulationLoop(h, l, c, v, out, from, end, sum); },
                        high, low, close, volume);
    output.SetCount(end);
}

void CalcChaikinMoneyFlow(const COperator& high, const COperator& low, const COperator& close,
                          const COperator& volume, CField& output, int start, int n)
{
    const int end = std::max(close.count(), 0);
    start = kernel::ClampStart(start, end);
    if (n < 1)
        return volumekernels::WriteNothing(output, start, end);
    double* out = kernel::PrepareOutput(output, end);
    const int first = std::max(start, n - 1);
    kernel::FillMissing(out, start, std::min(first, end));
    kernel::WithReaders([&](const auto& h, const auto& l, const auto& c, const auto& v)
                        { volumekernels::ChaikinLoop(h, l, c, v, out, first, end, n); },
                        high, low, close, volume);
    output.SetCount(end);
}

void CalcMoneyFlowIndex(const COperator& high, const COperator& low, const COperator& close,
                        const COperator& volume, CField& output, int start, int n)
{
    const int end = volumekernels::MinCount({high.count(), low.count(), close.count()});
    start = kernel::ClampStart(start, end);
    if (n < 1)
        return volumekernels::WriteNothing(output, start, end);
    double* out = kernel::PrepareOutput(output, end);
    const int first = std::max(start, n);
    kernel::FillMissing(out, start, std::min(first, end));
    if (first < end)
        kernel::WithReaders([&](const auto& h, const auto& l, const auto& c, const auto& v)
                            { volumekernels::MfiLoop(h, l, c, v, out, first, end, n); },
                            high, low, close, volume);
    output.SetCount(end);
}

void CalcBandRangeVolume(const CDataSet& data, CField& average, CField& firstUpper, CField& secondUpper,
                         CField& firstLower, CField& secondLower, CField& buy, CField& sell,
                         CField& cumulativeBuy, CField& cumulativeSell, CField& netCumulative,
                         CField& netChange, int start, int n, int changeLookback, double k1, double k2,
                         double w1, double w2, const std::vector<int>& resetBars)
{
    using namespace volumekernels;
    // The columns move when a feed thread grows the set.
    DataSetLock lock(&data);
    const COperator& high = Column(data, COL_HIGH);
    const COperator& low = Column(data, COL_LOW);
    const COperator& close = Column(data, COL_CLOSE);
    const COperator& volume = Column(data, COL_VOLUME);
    start = kernel::ClampStart(start, close.count());
    CalcCloseBands(close, {average, firstUpper, secondUpper, firstLower, secondLower}, start,
                   std::max(start, std::max(n, 1) - 1), {n, k1, k2});

    const int end = std::max(high.count(), 0);
    const int from = std::min(start, end);
    const RangeOutputs out{PrepareOutput(buy, end), PrepareOutput(sell, end),
                           PrepareOutput(cumulativeBuy, end), PrepareOutput(cumulativeSell, end),
                           PrepareOutput(netCumulative, end)};
    // The sums continue from the last bar processed before start, and so does the day.
    double buySum = 0.0;
    double sellSum = 0.0;
    long long previousDay = -1;
    bool haveDay = false;
    const int last = LastWritten(cumulativeBuy, from);
    if (last >= 0 && Present(cumulativeSell.value(last)))
    {
        buySum = cumulativeBuy.value(last);
        sellSum = cumulativeSell.value(last);
        previousDay = data.GetTime(last) / 86400;
        haveDay = true;
    }
    ResetBars resets(resetBars);
    resets.SkipBefore(from);
    const RangeWeights weights{w1, w2};
    const kernel::CellReader bands[4] = {{firstUpper.Values(), firstUpper.count()},
                                         {secondUpper.Values(), secondUpper.count()},
                                         {firstLower.Values(), firstLower.count()},
                                         {secondLower.Values(), secondLower.count()}};
    // Bars below every input's count are read unchecked.
    const int checked = std::clamp(MinCount({low.count(), volume.count(), bands[0].count(), bands[1].count(),
                                             bands[2].count(), bands[3].count()}),
                                   from, end);
    const std::span<const std::int32_t> times = data.GetTimeAxis();
    const int timed = static_cast<int>(times.size());
    // A block's split is worked out before its sums run, while its cells are still in cache.
    constexpr int kBlock = 256;
    bool complete[kBlock];
    kernel::WithReaders(
        [&](const auto& h, const auto& l, const auto& v)
        {
            for (int block = from; block < end; block += kBlock)
            {
                const int blockEnd = std::min(block + kBlock, end);
                const int split = std::clamp(checked, block, blockEnd);
                RangeSplitLoop(h, l, v, bands, weights, block, split, out.buy, out.sell, complete,
                               kernel::UncheckedRead{});
                RangeSplitLoop(h, l, v, bands, weights, split, blockEnd, out.buy, out.sell,
                               complete + (split - block), kernel::CheckedRead{});
                for (int i = block; i < blockEnd; ++i)
                {
                    if (!complete[i - block])
                    {
                        out.cumulativeBuy[i] = out.cumulativeSell[i] = out.net[i] = NO_VALUE;
                        continue;
                    }
                    if (resets.Contains(i))
                        buySum = sellSum = 0.0;
                    const long long day = (i < timed ? times[static_cast<size_t>(i)] : -1) / 86400;
                    if (!haveDay || day != previousDay)
                    {
                        buySum = sellSum = 0.0;
                        previousDay = day;
                        haveDay = true;
                    }
                    // The sell cell holds the volume negated: adding it subtracts the volume.
                    buySum += out.buy[i];
                    sellSum += out.sell[i];
                    out.cumulativeBuy[i] = buySum;
                    out.cumulativeSell[i] = sellSum;
                    out.net[i] = buySum + sellSum;
                }
            }
        },
        high, low, volume);
    for (CField* f : {&buy, &sell, &cumulativeBuy, &cumulativeSell, &netCumulative})
        f->SetCount(end);
    NetChange(netCumulative, netChange, std::min(start, end), changeLookback);
}

void CalcBandCloseVolume(const CDataSet& data, CField& average, CField& firstUpper, CField& secondUpper,
                         CField& firstLower, CField& secondLower, CField& buy, CField& sell, CField& netSum,
                         CField& net, CField& medianAverage, int start, int n, int medianPeriod,
                         int medianShift, double k1, double k2, double w1, double w2, int netSumPeriod,
                         const std::vector<int>& resetBars)
{
    using namespace volumekernels;
    // The columns move when a feed thread grows the set.
    DataSetLock lock(&data);
    const COperator& high = Column(data, COL_HIGH);
    const COperator& low = Column(data, COL_LOW);
    const COperator& close = Column(data, COL_CLOSE);
    const COperator& volume = Column(data, COL_VOLUME);
    const int end = std::max(close.count(), 0);
    start = kernel::ClampStart(start, end);
    medianShift = std::max(medianShift, 0);
    const int firstBandBar = static_cast<int>(
        std::clamp(static_cast<long long>(medianShift) + medianPeriod - 1, 0LL, static_cast<long long>(end)));
    const int first = std::max(start, firstBandBar);
    CalcCloseBands(close, {average, firstUpper, secondUpper, firstLower, secondLower}, start, first,
                   {n, k1, k2});
    const CAveragePriceOperator median(high, low);
    // A shift past the last bar leaves no median average on any bar, and the line
    // itself would lie wholly beyond the data: it is left empty rather than sized by
    // the shift.
    if (medianShift > end)
        CalcSimpleMA(median, medianAverage, start, 0, 0);
    else
        CalcSimpleMA(median, medianAverage, start, medianPeriod, medianShift);

    double* buyOut = PrepareOutput(buy, end);
    double* sellOut = PrepareOutput(sell, end);
    double* netOut = PrepareOutput(net, end);
    for (double* cells : {buyOut, sellOut, netOut})
        FillMissing(cells, start, std::min(first, end));
    // The close each bar is compared with; without one before the first band bar, the
    // first present close is the reference and has no value itself.
    double previous = SeriesLastValid(close, first - 1);
    const kernel::CellReader averages{medianAverage.Values(), medianAverage.count()};
    const kernel::CellReader bands[4] = {{firstUpper.Values(), firstUpper.count()},
                                         {secondUpper.Values(), secondUpper.count()},
                                         {firstLower.Values(), firstLower.count()},
                                         {secondLower.Values(), secondLower.count()}};
    // Bars below every input's count are read unchecked.
    const int checked =
        std::clamp(MinCount({high.count(), low.count(), volume.count(), averages.count(), bands[0].count(),
                             bands[1].count(), bands[2].count(), bands[3].count()}),
                   first, end);
    kernel::WithReaders(
        [&](const auto& c, const auto& h, const auto& l, const auto& v)
        {
            const CloseVolumeOutputs out{buyOut, sellOut, netOut};
            CloseVolumeLoop(c, h, l, v, averages, bands, {w1, w2}, previous, first, checked, out,
                            kernel::UncheckedRead{});
            CloseVolumeLoop(c, h, l, v, averages, bands, {w1, w2}, previous, checked, end, out,
                            kernel::CheckedRead{});
        },
        close, high, low, volume);
    buy.SetCount(end);
    sell.SetCount(end);
    net.SetCount(end);

    ResetBars resets(resetBars);
    if (resets.Empty())
        CalcRollingSum(net, netSum, start, netSumPeriod);
    else
        RunningNetSum(net, netSum, start, firstBandBar, resets);
}
