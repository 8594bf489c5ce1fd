#include "studies/framework/MovingAverages.h"

#include "studies/framework/KernelLoops.h"
#include "studies/framework/KernelSupport.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace mavg
{
using kernel::CellView;
using kernel::Present;
using kernel::SeriesCells;

// The next bar after bar at which a running sum is rebuilt.
int NextAnchor(int bar, int block)
{
    return (bar / block + 1) * block;
}

// Calls step(from, to, write) for the two parts of [from, to) split at `start`:
// bars before it only advance a kernel's state (write is std::false_type), later
// ones also write their result (std::true_type).
template <class Step> void SplitAtStart(int from, int to, int start, Step step)
{
    const int split = std::clamp(start, from, to);
    step(from, split, std::false_type{});
    step(split, to, std::true_type{});
}

// The window of a simple average: the last (up to) n present values, oldest
// first, in a ring, so that the input is read once, in bar order.
class PresentWindow
{
public:
    explicit PresentWindow(int n) : m_values(static_cast<size_t>(n) + 1), m_n(n) {}

    bool Full() const { return m_size == m_n; }

    // Takes the up to n present values before bar.
    void LoadBefore(const SeriesCells& in, int bar)
    {
        // Filled from the newest slot down: each value is written, and the slot
        // moves on only when it was present, so the scan has no branch on the data.
        double* values = Slots();
        int slot = m_n - 1;
        if (const double* cells = in.Plain())
            for (int j = bar - 1; j >= 0 && slot >= 0; --j)
            {
                values[slot] = cells[j];
                slot -= Present(cells[j]);
            }
        else
            for (int j = bar - 1; j >= 0 && slot >= 0; --j)
            {
                const double v = in.Value(j);
                values[slot] = v;
                slot -= Present(v);
            }
        // Fewer than n values before bar: they move to the front.
        m_size = m_n - 1 - slot;
        std::copy(values + slot + 1, values + m_n, values);
        m_oldest = 0;
    }

    // The window as a kept state after the running sum, and back: the sum comes back too.
    void Save(double sum, std::vector<double>& state) const
    {
        state.assign({sum, static_cast<double>(m_size), static_cast<double>(m_oldest)});
        state.insert(state.end(), Slots(), Slots() + m_size);
    }
    bool Load(const std::vector<double>& state, double& sum)
    {
        if (state.size() < 3 || state.size() - 3 > static_cast<size_t>(m_n))
            return false;
        sum = state[0];
        m_size = static_cast<int>(state.size() - 3);
        m_oldest = static_cast<int>(state[2]);
        std::copy(state.begin() + 3, state.end(), Slots());
        return m_size == static_cast<int>(state[1]) && m_oldest >= 0 && m_oldest < std::max(m_size, 1);
    }

    // Adds a value to a window that is not full yet.
    void Add(double v) { Slots()[m_size++] = v; }

    int Period() const { return m_n; }
    // A full window's values, oldest first, into `to`.
    void CopyOldestFirst(double* to) const
    {
        std::copy(Slots() + m_oldest, Slots() + m_n, to);
        std::copy(Slots(), Slots() + m_oldest, to + (m_n - m_oldest));
    }
    // A full window becomes the n values before `end` of a run of present values, oldest first.
    void TakeLast(const double* run, long long end)
    {
        std::copy(run + (end - m_n), run + end, Slots());
        m_oldest = 0;
    }

    // Sum from the oldest to the newest value, the same order however the window was filled.
    double Sum() const
    {
        // The ring's two runs, oldest first, each walked without a wrap.
        const double* values = Slots();
        const int wrapped = std::min(m_size, m_n - m_oldest);
        double sum = 0.0;
        for (int k = m_oldest; k < m_oldest + wrapped; ++k)
            sum += values[k];
        for (int k = 0; k < m_size - wrapped; ++k)
            sum += values[k];
        return sum;
    }

    // Rolls a full window over bars [from, to): each present value replaces the
    // oldest, and the sum takes their difference; a missing bar changes nothing. The
    // window's values, oldest first, are followed by the present values of the bars as they
    // come, so that the value a present bar drops always lies n places back: no ring to
    // wrap, and no jump, as one bar in twenty is missing at random.
    template <bool Write>
    void Roll(const CellView& x, int from, int to, double& sum, double scale, double* out)
    {
        if (from >= to)
            return;
        const int n = m_n;
        // The values grow in place past the window (which is put oldest first), and the last n
        // move back to the front at the end.
        if (const size_t needed = static_cast<size_t>(n) + 1 + static_cast<size_t>(to - from);
            m_values.size() < needed)
            m_values.resize(needed);
        std::rotate(Slots(), Slots() + m_oldest, Slots() + n);
        // A local, so that the stores to the values and the output cannot alias it.
        double* values = Slots();
        const double* cells = x.cells + (from - x.base);
        // The present values of the bars go to `head`; the k-th of them drops values[k].
        double* head = values + n;
        long long k = 0;
        int i = 0;
#if defined(__SSE2__)
        const __m128d missing = _mm_set1_pd(NO_VALUE);
        const __m128d scales = _mm_set1_pd(scale);
        __m128d running = _mm_set_sd(sum);
        // Two bars at a time: their steps side by side, then the two additions in bar order.
        // Without a branch on the data, as one pair in ten holds a missing bar at random: the
        // second bar's value goes one place on only when the first's was present, and a
        // missing bar's step is masked to +0, which leaves the sum as it was, bit for bit (a
        // sum of present values started at +0 is never -0). (With n = 1 the second bar drops
        // the first's value, not yet in place.)
        const auto pairs = [&](auto joined) __attribute__((always_inline))
        {
            for (; to - from - i >= 2; i += 2)
            {
                const __m128d v = _mm_loadu_pd(cells + i);
                const __m128d present = _mm_cmpneq_pd(v, missing);
                const unsigned long long held = static_cast<unsigned>(_mm_movemask_pd(present));
                const long long second = k + static_cast<long long>(held & 1);
                // The values the two bars drop, values[k] and values[second]. Read as one pair
                // where they were stored long enough ago (else the two stores they come from
                // cannot pass one load their values while still queued): a missing first bar
                // (second == k) then reads the value before in its own lane, which its mask drops.
                const __m128d old = decltype(joined)::value
                                        ? _mm_loadu_pd(values + second - 1)
                                        : _mm_loadh_pd(_mm_load_sd(values + k), values + second);
                const __m128d steps = _mm_and_pd(present, _mm_sub_pd(v, old));
                _mm_store_sd(head + k, v);
                _mm_storeh_pd(head + second, v);
                k = second + static_cast<long long>(held >> 1);
                const __m128d earlier = _mm_add_sd(running, steps);
                running = _mm_add_sd(earlier, _mm_unpackhi_pd(steps, steps));
                if constexpr (Write)
                    _mm_storeu_pd(out + from + i,
                                  kernel::Select(present,
                                                 _mm_mul_pd(_mm_unpacklo_pd(earlier, running), scales),
                                                 missing));
            }
        };
        constexpr int joinedFrom = 16;
        if (n >= joinedFrom)
            pairs(std::true_type{});
        else if (n >= 2)
            pairs(std::false_type{});
        double total = _mm_cvtsd_f64(running);
#else
        double total = sum;
#endif
        for (; i < to - from; ++i)
        {
            const double v = cells[i];
            if (Present(v))
            {
                total = total + (v - values[k]);
                head[k++] = v;
                if constexpr (Write)
                    out[from + i] = total * scale;
            }
            else if constexpr (Write)
                out[from + i] = NO_VALUE;
        }
        sum = total;
        // The window now: the last n present values.
        if (k > 0)
            std::copy(values + k, head + k, values);
        m_oldest = 0;
    }

private:
    double* Slots()
    {
        return m_values.data() + 1;
    }
    const double* Slots() const
    {
        return m_values.data() + 1;
    }

    // One slot before the window (a pair of a roll reads the value before the one it drops), the
    // window's n values, then room for a roll's.
    std::vector<double> m_values;
    int m_n;
    int m_size = 0;
    int m_oldest = 0; // the slot of the oldest value once the window is full
};

// Whether the bars before `end` hold at least `wanted` present values.
bool HoldsPresent(const SeriesCells& in, int end, int wanted)
{
    if (in.Plain())
        return kernel::HoldsPresent(in.Plain(), 0, end, wanted);
    int found = 0;
    for (int j = end - 1; j >= 0 && found < wanted; --j)
        found += Present(in.Value(j));
    return found >= wanted;
}

// Exponential-average state: raw average and remaining weight. Once 1 - weight
// rounds to 1 the correction is gone for good; the weight is then held at 0.
struct EmaState
{
    double alpha;
    double beta;
    double average = 0.0;
    double weight = 1.0;

    double Step(double v)
    {
        weight *= beta;
        average = beta * average + alpha * v;
        const double correction = 1.0 - weight;
        if (correction == 1.0)
        {
            weight = 0.0;
            return average;
        }
        return average / correction;
    }

    // Present values after which the full pass surely has no correction left
    // (beta^k below 2^-60, far under the half ulp of 1).
    int SaturationCount() const
    {
        if (beta <= 0.0)
            return 1;
        const double k = std::ceil(60.0 * std::log(2.0) / -std::log(beta));
        return k >= static_cast<double>(INT_MAX) ? INT_MAX : std::max(static_cast<int>(k), 1);
    }

    // Rebuilds the state the full pass had before bar start. Past the saturation
    // count the last output is the raw average itself; otherwise the present values
    // before start are replayed (missing bars are then counted correctly too).
    void Restore(const SeriesCells& in, const double* out, int start, int shift)
    {
        const int needed = SaturationCount();
        int last = start - 1;
        while (last >= 0 && !Present(in.Value(last)))
            --last;
        if (HoldsPresent(in, start, needed) && Present(out[last + shift]))
        {
            average = out[last + shift];
            weight = 0.0;
            return;
        }
        for (int j = 0; j < start; ++j)
        {
            const double v = in.Value(j);
            if (Present(v))
                Step(v);
        }
    }
};

// The sums of a running-window kernel after `bar`, as a pass has them there: rebuilt
// at the anchor at or before it and rolled on.
template <class Window> Window WindowAfter(SeriesCells& in, Window window, int bar, int block)
{
    const int first = window.n - 1;
    const int anchor = kernel::AnchorAtOrBefore(bar, first, block);
    const CellView x = in.Range(anchor - first, bar + 1);
    window.Rebuild(x, anchor);
    window.template Roll<false>(x, anchor + 1, bar + 1, nullptr);
    return window;
}

// Shared frame of the running-window kernels (weighted average, rolling sum):
// bars from n - 1 on are computable; the window sums are rebuilt at anchors. A pass
// resumed after the bar whose sums the last pass kept carries on from them up to the
// next anchor; every pass keeps the sums after the bar before the last.
template <class Window>
void RunWindowKernel(SeriesCells& in, double* out, int start, int shift, int block, Window& window,
                     kernel::Checkpoints& kept)
{
    const int count = in.count();
    const int first = window.n - 1;
    kernel::FillMissing(out, start + shift, std::min(std::max(start, first), count) + shift);
    int e = kernel::AnchorAtOrBefore(std::max(start, first), first, block);
    const auto roll = [&](const CellView& x, int from, int to) __attribute__((aligned(64)))
    {
        SplitAtStart(from, to, start,
                     [&](int a, int b, auto write)
                     { window.template Roll<decltype(write)::value>(x, a, b, out + shift); });
    };
    const KernelCheckpoint* checkpoint = start > first ? kept.Usable(in, start) : nullptr;
    if (checkpoint && checkpoint->bar + 1 > e && checkpoint->bar >= first && window.Load(checkpoint->state))
    {
        const int from = checkpoint->bar + 1;
        e = std::min(NextAnchor(checkpoint->bar, block), count);
        roll(in.Range(from - window.n, e), from, e);
    }
    else
        checkpoint = nullptr;
    // A plain column is one view. For a short window the next anchor's window is summed
    // before this block rolls: the two chains of additions are independent and the short
    // one fits beside the roll in the processor's reordering, so they run side by side
    // rather than the rebuild stalling every block (a long window's rebuild does not fit,
    // and measured slower that way). The additions are the same ones either way.
    constexpr int shortWindow = 64;
    if (in.Plain() && window.n <= shortWindow && e < count)
    {
        const CellView x = in.Range(0, count);
        window.Rebuild(x, e);
        Window next = window;
        while (e < count)
        {
            const int stop = std::min(NextAnchor(e, block), count);
            if (stop < count)
                next.Rebuild(x, stop);
            if (e >= start)
                out[e + shift] = window.Result();
            roll(x, e + 1, stop);
            window = next;
            e = stop;
        }
    }
    while (e < count)
    {
        const int stop = std::min(NextAnchor(e, block), count);
        const CellView x = in.Range(e - first, stop);
        window.Rebuild(x, e);
        if (e >= start)
            out[e + shift] = window.Result();
        roll(x, e + 1, stop);
        e = stop;
    }
    const int keep = count - 2;
    if (checkpoint && checkpoint->bar == keep)
        return;
    if (std::vector<double>* saved = kept.Keep(in, keep >= first ? keep : -1))
        WindowAfter(in, window, keep, block).Save(*saved);
}

// The window sums count a missing bar as 0.
inline double OrZero(double v)
{
    return Present(v) ? v : 0.0;
}

// The same by a mask: the rolling sum's loop otherwise jumps past the subtraction of a
// missing bar, a jump that one bar in twenty takes at random.
inline double OrZeroByMask(double v)
{
#if defined(__SSE2__)
    const __m128d x = _mm_set_sd(v);
    return _mm_cvtsd_f64(_mm_and_pd(_mm_cmpneq_sd(x, _mm_set_sd(NO_VALUE)), x));
#else
    return OrZero(v);
#endif
}

struct WeightedWindow
{
    int n;
    double scale; // 1 / the weight sum
    double numerator = 0.0;
    double total = 0.0;
    // Room for a roll's masked terms (see Roll); shared by the copies of a window in one pass.
    std::vector<double>* scratch = nullptr;

    void Rebuild(const CellView& x, int e)
    {
        // Four sums of each kind over every fourth bar, added at the end: a long window's
        // rebuild is then four chains of additions rather than one, which a block's roll
        // would otherwise wait for at every anchor. Adding the +0 of a missing bar changes
        // nothing: sums started at +0 are never -0.
        double weighted[4] = {0.0, 0.0, 0.0, 0.0};
        double plain[4] = {0.0, 0.0, 0.0, 0.0};
        int w = 1;
        for (; w + 3 <= n; w += 4)
            for (int k = 0; k < 4; ++k)
            {
                const double v = OrZero(x[e - n + w + k]);
                weighted[k] += (w + k) * v;
                plain[k] += v;
            }
        for (; w <= n; ++w)
        {
            const double v = OrZero(x[e - n + w]);
            weighted[0] += w * v;
            plain[0] += v;
        }
        numerator = (weighted[0] + weighted[1]) + (weighted[2] + weighted[3]);
        total = (plain[0] + plain[1]) + (plain[2] + plain[3]);
    }
    // Moves the window over bars [from, to): the newest bar comes in with weight
    // n, every other weight drops by one, so the numerator loses the old total. Two bars
    // at a time: their terms side by side (a missing value taken as 0 by a mask, as one bar
    // in twenty is missing at random), then the additions of each sum in bar order, the
    // same additions as bar by bar.
    template <bool Write> void Roll(const CellView& x, int from, int to, double* out)
    {
        const double weight = n;
        double sum = numerator;
        double plain = total;
        int e = from;
#if defined(__SSE2__)
        const __m128d missing = _mm_set1_pd(NO_VALUE);
        const __m128d weights = _mm_set1_pd(weight);
        const __m128d scales = _mm_set1_pd(scale);
        const auto terms = [&](const double* cells)
        {
            const __m128d v = _mm_loadu_pd(cells);
            return _mm_and_pd(_mm_cmpneq_pd(v, missing), v);
        };
        __m128d sums = _mm_set_sd(sum);
        __m128d plains = _mm_set_sd(plain);
        // Locals, so that the stores to the output cannot alias the view or the window.
        const double* cells = x.cells + (from - x.base);
        const double* dropped = x.cells + (from - n - x.base);
        // masked: where given, the terms of bars [from - n, e), each masked once and read back
        // n places on as the term its bar drops (a mask takes a slot of the processor's adders,
        // as the sums' additions do).
        const auto pairs = [&](auto buffered, double* masked) __attribute__((always_inline))
        {
            for (; to - e >= 2; e += 2)
            {
                const __m128d v = terms(cells + (e - from));
                const __m128d weighted = _mm_mul_pd(weights, v);
                __m128d old;
                if constexpr (decltype(buffered)::value)
                {
                    _mm_storeu_pd(masked + n + (e - from), v);
                    old = _mm_loadu_pd(masked + (e - from));
                }
                else
                    old = terms(dropped + (e - from));
                const __m128d steps = _mm_sub_pd(v, old);
                const __m128d earlierSum = _mm_add_sd(sums, _mm_sub_sd(weighted, plains));
                const __m128d earlierPlain = _mm_add_sd(plains, steps);
                sums = _mm_add_sd(earlierSum, _mm_sub_sd(_mm_unpackhi_pd(weighted, weighted), earlierPlain));
                plains = _mm_add_sd(earlierPlain, _mm_unpackhi_pd(steps, steps));
                if constexpr (Write)
                    _mm_storeu_pd(out + e, _mm_mul_pd(_mm_unpacklo_pd(earlierSum, sums), scales));
            }
        };
        // A shorter window reads back terms stored so recently that an odd period's pair, which
        // straddles two stores still queued, would wait for them; a roll shorter than the window
        // (a live tick's) would mask more terms up front than it saves.
        constexpr int maskedFrom = 16;
        if (scratch && n >= maskedFrom && to - from >= n)
        {
            if (const size_t needed = static_cast<size_t>(n) + static_cast<size_t>(to - from);
                scratch->size() < needed)
                scratch->resize(needed);
            double* masked = scratch->data();
            int j = 0;
            for (; j + 2 <= n; j += 2)
                _mm_storeu_pd(masked + j, terms(dropped + j));
            for (; j < n; ++j)
                masked[j] = OrZeroByMask(dropped[j]);
            pairs(std::true_type{}, masked);
        }
        else
            pairs(std::false_type{}, nullptr);
        sum = _mm_cvtsd_f64(sums);
        plain = _mm_cvtsd_f64(plains);
#endif
        for (; e < to; ++e)
        {
            const double v = OrZero(x[e]);
            sum = sum + (weight * v - plain);
            plain = plain + (v - OrZero(x[e - n]));
            if constexpr (Write)
                out[e] = sum * scale;
        }
        numerator = sum;
        total = plain;
    }
    double Result() const
    {
        return numerator * scale;
    }
    void Save(std::vector<double>& state) const
    {
        state.assign({numerator, total});
    }
    bool Load(const std::vector<double>& state)
    {
        if (state.size() != 2)
            return false;
        numerator = state[0];
        total = state[1];
        return true;
    }
};

struct SumWindow
{
    int n;
    double total = 0.0;

    void Rebuild(const CellView& x, int e)
    {
        double sum = 0.0;
        for (int j = e - n + 1; j <= e; ++j)
            sum += OrZero(x[j]); // see WeightedWindow::Rebuild
        total = sum;
    }
    template <bool Write> void Roll(const CellView& x, int from, int to, double* out)
    {
        double sum = total;
        for (int e = from; e < to; ++e)
        {
            sum = sum + (OrZeroByMask(x[e]) - OrZeroByMask(x[e - n]));
            if constexpr (Write)
                out[e] = sum;
        }
        total = sum;
    }
    double Result() const { return total; }
    void Save(std::vector<double>& state) const { state.assign({total}); }
    bool Load(const std::vector<double>& state)
    {
        if (state.size() != 1)
            return false;
        total = state[0];
        return true;
    }
};

// The bars [segment, stop) of a simple average between two anchors, from the window and
// its running sum before them; bars from `start` on are written. Returns the running sum.
// Out of line, so that the sum stays in a register through the loops.
[[gnu::noinline, gnu::aligned(64)]] double SimpleMASegment(PresentWindow& window, const CellView& x,
                                                           int segment, int stop, double sum, int start,
                                                           double scale, double* dst)
{
    int i = segment;
    for (; i < stop && !window.Full(); ++i)
    {
        const double v = x[i];
        double result = NO_VALUE;
        if (Present(v))
        {
            window.Add(v);
            sum += v;
            if (window.Full())
                result = sum * scale;
        }
        if (i >= start)
            dst[i] = result;
    }
    SplitAtStart(i, stop, start,
                 [&](int a, int b, auto write)
                 { window.Roll<decltype(write)::value>(x, a, b, sum, scale, dst); });
    return sum;
}

// Keeps the window and running sum of a simple average after the bar before the last (for
// a pass to carry on from), replayed from the anchor at or before that bar.
void KeepSimpleMA(SeriesCells& in, int size, int block, double scale, double* dst, kernel::Checkpoints& kept)
{
    const int keep = in.count() - 2;
    std::vector<double>* saved = kept.Keep(in, keep);
    if (!saved)
        return;
    const int anchor = kernel::AnchorAtOrBefore(keep, 0, block);
    PresentWindow replay(size);
    replay.LoadBefore(in, anchor);
    const double replayed = SimpleMASegment(replay, in.Range(anchor, keep + 1), anchor, keep + 1,
                                            replay.Sum(), INT_MAX, scale, dst);
    replay.Save(replayed, *saved);
}

// Running sum of the window's present values: one addition of (newest - oldest) per
// bar once the window is full, rebuilt from the window at every anchor. The input
// is read once, in bar order, anchor block by anchor block. A pass resumed after the
// bar whose window the last pass kept carries on from it and its running sum up to the
// next anchor; every pass keeps the window after the bar before the last.
void SimpleMALoop(SeriesCells& in, double* out, int start, int n, int shift, kernel::Checkpoints& kept)
{
    const int count = in.count();
    const int block = kernel::AnchorBlock(n);
    int from = kernel::AnchorAtOrBefore(start, 0, block);
    const double scale = 1.0 / n;
    double* dst = out + shift;
    // A window longer than the series never fills; it needs no room past the series.
    const int size = std::min(n, count + 1);
    PresentWindow window(size);
    const KernelCheckpoint* checkpoint = start > 0 ? kept.Usable(in, start) : nullptr;
    double sum = 0.0;
    if (checkpoint && checkpoint->bar + 1 > from && window.Load(checkpoint->state, sum))
    {
        const int resumed = checkpoint->bar + 1;
        from = std::min(NextAnchor(checkpoint->bar, block), count);
        sum = SimpleMASegment(window, in.Range(resumed, from), resumed, from, sum, start, scale, dst);
    }
    else
    {
        checkpoint = nullptr;
        window.LoadBefore(in, from);
    }
    for (int segment = from; segment < count;)
    {
        const int stop = std::min(NextAnchor(segment, block), count);
        sum =
            SimpleMASegment(window, in.Range(segment, stop), segment, stop, window.Sum(), start, scale, dst);
        segment = stop;
    }
    const int keep = count - 2;
    if (checkpoint && checkpoint->bar == keep)
        return;
    KeepSimpleMA(in, size, block, scale, dst, kept);
}

// The difference of two outputs where both have a value, as CalcSeriesDifference writes it.
inline auto DifferenceOf(auto a, auto b)
{
    return kernel::ValueIf(kernel::AllPresent(a, b), a - b);
}

// Two full windows of the same input (periods of at least 2) rolled over bars [from, to) in
// one pass, with the difference of their averages: the values two separate rolls and the
// difference's kernel write, bar for bar and bit for bit. The two windows hold the last present
// values of one input, so one run of them serves both, each reading the value it drops its own
// period back; the two running sums are two chains side by side, and a missing bar's jump is
// taken once for both averages instead of once in each pass.
[[gnu::noinline, gnu::aligned(64)]] void RollSimplePair(const CellView& x, int from, int to, PresentWindow& a,
                                                        PresentWindow& b, double& sumA, double& sumB,
                                                        double* dstA, double* dstB, double* difference,
                                                        std::vector<double>& following)
{
    const int nA = a.Period();
    const int nB = b.Period();
    const int n = std::max(nA, nB);
    following.resize(static_cast<size_t>(n) + static_cast<size_t>(to - from));
    double* values = following.data();
    (nA >= nB ? a : b).CopyOldestFirst(values);
    const double* cells = x.cells + (from - x.base);
    const double scaleA = 1.0 / nA;
    const double scaleB = 1.0 / nB;
    long long k = n;
    int i = 0;
#if defined(__SSE2__)
    using kernel::Select;
    const __m128d missing = _mm_set1_pd(NO_VALUE);
    const __m128d none = _mm_set1_pd(-0.0);
    const __m128d scalesA = _mm_set1_pd(scaleA);
    const __m128d scalesB = _mm_set1_pd(scaleB);
    __m128d runningA = _mm_set_sd(sumA);
    __m128d runningB = _mm_set_sd(sumB);
    // As PresentWindow::Roll, for both windows at once.
    for (; to - from - i >= 2; i += 2)
    {
        const __m128d v = _mm_loadu_pd(cells + i);
        const __m128d present = _mm_cmpneq_pd(v, missing);
        const int held = _mm_movemask_pd(present);
        __m128d stepsA;
        __m128d stepsB;
        if (held == 3) [[likely]]
        {
            stepsA = _mm_sub_pd(v, _mm_loadu_pd(values + (k - nA)));
            stepsB = _mm_sub_pd(v, _mm_loadu_pd(values + (k - nB)));
            _mm_storeu_pd(values + k, v);
            k += 2;
        }
        else
        {
            const long long second = k + (held & 1);
            const __m128d oldA = _mm_loadh_pd(_mm_load_sd(values + (k - nA)), values + (second - nA));
            const __m128d oldB = _mm_loadh_pd(_mm_load_sd(values + (k - nB)), values + (second - nB));
            stepsA = Select(present, _mm_sub_pd(v, oldA), none);
            stepsB = Select(present, _mm_sub_pd(v, oldB), none);
            _mm_store_sd(values + k, v);
            _mm_storeh_pd(values + second, v);
            k = second + (held >> 1);
        }
        const __m128d earlierA = _mm_add_sd(runningA, stepsA);
        runningA = _mm_add_sd(earlierA, _mm_unpackhi_pd(stepsA, stepsA));
        const __m128d earlierB = _mm_add_sd(runningB, stepsB);
        runningB = _mm_add_sd(earlierB, _mm_unpackhi_pd(stepsB, stepsB));
        const __m128d averageA =
            Select(present, _mm_mul_pd(_mm_unpacklo_pd(earlierA, runningA), scalesA), NO_VALUE);
        const __m128d averageB =
            Select(present, _mm_mul_pd(_mm_unpacklo_pd(earlierB, runningB), scalesB), NO_VALUE);
        _mm_storeu_pd(dstA + from + i, averageA);
        _mm_storeu_pd(dstB + from + i, averageB);
        _mm_storeu_pd(difference + from + i, DifferenceOf(averageA, averageB));
    }
    double totalA = _mm_cvtsd_f64(runningA);
    double totalB = _mm_cvtsd_f64(runningB);
#else
    double totalA = sumA;
    double totalB = sumB;
#endif
    for (; i < to - from; ++i)
    {
        const double v = cells[i];
        double averageA = NO_VALUE;
        double averageB = NO_VALUE;
        if (Present(v))
        {
            totalA = totalA + (v - values[k - nA]);
            totalB = totalB + (v - values[k - nB]);
            values[k++] = v;
            averageA = totalA * scaleA;
            averageB = totalB * scaleB;
        }
        dstA[from + i] = averageA;
        dstB[from + i] = averageB;
        difference[from + i] = DifferenceOf(averageA, averageB);
    }
    sumA = totalA;
    sumB = totalB;
    a.TakeLast(values, k);
    b.TakeLast(values, k);
}

// A full pass of two simple averages of one input (periods nA and nB of at least 2, whose
// anchors fall on the same bars) and their difference, no shifts: the values and the kept
// states of two SimpleMALoop passes and of the difference's kernel. A block in which either
// window is still filling takes the two averages' own segments.
void SimplePairLoop(SeriesCells& in, double* dstA, double* dstB, double* difference, int nA, int nB,
                    kernel::Checkpoints& keptA, kernel::Checkpoints& keptB)
{
    const int count = in.count();
    const int block = kernel::AnchorBlock(nA);
    const int sizeA = std::min(nA, count + 1);
    const int sizeB = std::min(nB, count + 1);
    PresentWindow a(sizeA);
    PresentWindow b(sizeB);
    a.LoadBefore(in, 0);
    b.LoadBefore(in, 0);
    std::vector<double> following;
    for (int segment = 0; segment < count;)
    {
        const int stop = std::min(NextAnchor(segment, block), count);
        const CellView x = in.Range(segment, stop);
        if (a.Full() && b.Full())
        {
            double sumA = a.Sum();
            double sumB = b.Sum();
            RollSimplePair(x, segment, stop, a, b, sumA, sumB, dstA, dstB, difference, following);
        }
        else
        {
            SimpleMASegment(a, x, segment, stop, a.Sum(), 0, 1.0 / nA, dstA);
            SimpleMASegment(b, x, segment, stop, b.Sum(), 0, 1.0 / nB, dstB);
            kernel::MapCells(
                difference + segment, stop - segment, [](auto u, auto v) { return DifferenceOf(u, v); },
                dstA + segment, dstB + segment);
        }
        segment = stop;
    }
    KeepSimpleMA(in, sizeA, block, 1.0 / nA, dstA, keptA);
    KeepSimpleMA(in, sizeB, block, 1.0 / nB, dstB, keptB);
}

// Whether an oscillator's three outputs and its input are four distinct series, so that a
// pass may write each output while it reads the input.
bool DistinctSeries(const COperator& input, const CField& difference, const CField& first,
                    const CField& second)
{
    const COperator* outputs[3] = {&difference, &first, &second};
    return outputs[0] != outputs[1] && outputs[0] != outputs[2] && outputs[1] != outputs[2] &&
           std::find(std::begin(outputs), std::end(outputs), &input) == std::end(outputs);
}

// The price oscillator of two simple averages in one pass where SimplePairLoop applies: a full
// pass without shifts, periods of at least 2 with anchors on the same bars, four distinct
// series. Returns whether it ran.
bool CalcSimplePair(const COperator& input, CField& difference, CField& first, CField& second, int start,
                    int firstPeriod, int firstShift, int secondPeriod, int secondShift)
{
    const int count = std::max(input.count(), 0);
    const bool distinct = DistinctSeries(input, difference, first, second);
    if (start > 0 || firstShift > 0 || secondShift > 0 || firstPeriod < 2 || secondPeriod < 2 || !distinct ||
        kernel::AnchorBlock(firstPeriod) != kernel::AnchorBlock(secondPeriod) ||
        count <= std::max(firstPeriod, secondPeriod))
        return false;
    double* dstA = kernel::PrepareOutput(first, count);
    double* dstB = kernel::PrepareOutput(second, count);
    double* dstDifference = kernel::PrepareOutput(difference, count);
    SeriesCells in(input);
    kernel::Checkpoints keptA(first, input, kernel::Checkpoints::Code(MA_SIMPLE, firstPeriod));
    kernel::Checkpoints keptB(second, input, kernel::Checkpoints::Code(MA_SIMPLE, secondPeriod));
    SimplePairLoop(in, dstA, dstB, dstDifference, firstPeriod, secondPeriod, keptA, keptB);
    for (CField* output : {&first, &second, &difference})
        output->SetCount(count);
    return true;
}

// An exponential average's pass: where it starts and its state there, from the kept state
// of the last pass (after the bar before start) or else rebuilt by Restore; the bar after
// which it keeps its state for the next pass, and how far it has gone.
struct EmaPass
{
    EmaState state;
    const KernelCheckpoint* checkpoint;
    int at;   // the next bar to compute
    int keep; // the bar after which the state is kept
    bool kept = false;
};

EmaPass BeginEma(SeriesCells& in, const double* out, int start, int n, int shift, kernel::Checkpoints& kept)
{
    const double alpha = 2.0 / (n + 1.0); // in doubles: n may be INT_MAX
    EmaState state{alpha, 1.0 - alpha};
    int from = start;
    const KernelCheckpoint* checkpoint = start > 0 ? kept.Usable(in, start) : nullptr;
    if (checkpoint && checkpoint->state.size() != 2)
        checkpoint = nullptr;
    if (checkpoint)
    {
        state.average = checkpoint->state[0];
        state.weight = checkpoint->state[1];
        from = checkpoint->bar + 1;
    }
    else if (start > 0)
        state.Restore(in, out, start, shift);
    return {state, checkpoint, from, kernel::Checkpoints::KeepBar(from, in.count())};
}

// The steps of bars [first, end), the input taken in blocks; once the correction is gone, a
// present bar costs the bare recurrence.
void RunEma(SeriesCells& in, EmaState& state, double* dst, int first, int end)
{
    constexpr int Block = 4096;
    for (int segment = first; segment < end;)
    {
        const int stop = end - segment > Block ? segment + Block : end;
        const CellView x = in.Range(segment, stop);
        int i = segment;
        for (; i < stop && state.weight != 0.0; ++i)
            dst[i] = Present(x[i]) ? state.Step(x[i]) : NO_VALUE;
        // The same steps without a correction left.
        double average = state.average;
        for (; i < stop; ++i)
        {
            const double v = x[i];
            if (Present(v))
                dst[i] = average = state.beta * average + state.alpha * v;
            else
                dst[i] = NO_VALUE;
        }
        state.average = average;
        segment = stop;
    }
}

// Carries a pass on up to bar `to` (exclusive), keeping its state after its keep bar on the way.
void AdvanceEma(SeriesCells& in, EmaPass& pass, double* dst, int to, kernel::Checkpoints& kept)
{
    const int keepAt = pass.keep + 1;
    if (!pass.kept)
    {
        const int stop = std::min(to, keepAt);
        RunEma(in, pass.state, dst, pass.at, stop);
        pass.at = std::max(pass.at, stop);
        if (pass.at != keepAt)
            return;
        pass.kept = true;
        if (!pass.checkpoint || pass.keep != pass.checkpoint->bar)
            if (std::vector<double>* saved = kept.Keep(in, pass.keep))
                *saved = {pass.state.average, pass.state.weight};
    }
    RunEma(in, pass.state, dst, pass.at, to);
    pass.at = std::max(pass.at, to);
}

// Exponential average over the input taken in blocks. A pass resumed after the bar whose
// state the last pass kept starts from that state, else from the one Restore rebuilds.
void ExponentialMALoop(SeriesCells& in, double* out, int start, int n, int shift, kernel::Checkpoints& kept)
{
    EmaPass pass = BeginEma(in, out, start, n, shift, kept);
    AdvanceEma(in, pass, out + shift, in.count(), kept);
}

// Where a run of `bars` bars of two averages' steps splits into two chains, the later started
// from a guess a warm-up before the split (see RunEmaPairSteady): it steps from bar `from`,
// starting from the value at `guess`, and writes from bar `mid` on. The warm-up is twice the
// bars after which the slower average's start weighs below 2^-60, rounded up to a multiple of
// `unit` (which divides `bars`), so that both chains step whole groups of unit / 2 bars. A run
// too short for the warm-up to pay, or without a value to guess from, does not split: mid 0.
struct ChainSplit
{
    int from = 0;
    int mid = 0;
    int guess = 0;
};

ChainSplit SplitChains(const double* cells, int bars, const EmaState& a, const EmaState& b, int unit)
{
    if (bars < 1024)
        return {};
    const long twice = 2L * std::max(a.SaturationCount(), b.SaturationCount());
    const long warmup = (twice + unit - 1) / unit * unit;
    if (4 * warmup > bars)
        return {};
    const int mid = static_cast<int>((bars + warmup) / 2);
    const int from = bars - mid;
    for (int guess = from; guess < mid; ++guess)
        if (Present(cells[guess]))
            return {from, mid, guess};
    return {};
}

#if defined(__SSE2__)
inline bool SameBits(__m128d x, __m128d y)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castpd_si128(x), _mm_castpd_si128(y))) == 0xFFFF;
}
#endif

#if defined(KV_WIDE_BODIES)
// One step of RunEmaPairSteady's two averages on the value at `at`, its weights from the table
// by whether the bar is present; the value is broadcast by the load itself.
KV_WIDE_TARGET inline __m128d EmaPairStepWide(__m128d averages, const double (*weights)[4], const double* at)
{
    const double* w = weights[std::bit_cast<std::uint64_t>(*at) != std::bit_cast<std::uint64_t>(NO_VALUE)];
    __m128d kept = _mm_mul_pd(_mm_load_pd(w), averages);
    __m128d added = _mm_mul_pd(_mm_load_pd(w + 2), _mm_loaddup_pd(at));
    // Both products rounded before the sum, as in the two-lane body: the compiler would fuse
    // one of them into a multiply-add, which rounds once and changes the bits. The product on
    // the averages comes first: where both are NaN, the sum is it (see EmaPairSum).
    __m128d sum;
    asm("vaddpd %2, %1, %0" : "=x"(sum) : "x"(kept), "x"(added));
    return sum;
}

// Writes four bars' values from their steps (each the two averages after it): the two
// averages gathered into one register each, the missing value put in at the missing bars by
// one blend, the difference by one masked subtraction.
template <bool WithDifference>
KV_WIDE_TARGET inline void EmaPairWriteWide(const double* cells, __m128d s0, __m128d s1, __m128d s2,
                                            __m128d s3, double* toA, double* toB, double* toDifference)
{
    const __m256d missing = _mm256_set1_pd(NO_VALUE);
    const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(s0), s2, 1);
    const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(s1), s3, 1);
    const __mmask8 present = _mm256_cmp_pd_mask(_mm256_loadu_pd(cells), missing, _CMP_NEQ_UQ);
    const __m256d writtenA = _mm256_mask_blend_pd(present, missing, _mm256_unpacklo_pd(even, odd));
    const __m256d writtenB = _mm256_mask_blend_pd(present, missing, _mm256_unpackhi_pd(even, odd));
    _mm256_storeu_pd(toA, writtenA);
    _mm256_storeu_pd(toB, writtenB);
    if constexpr (WithDifference)
    {
        const __mmask8 both = _mm256_mask_cmp_pd_mask(_mm256_cmp_pd_mask(writtenA, missing, _CMP_NEQ_UQ),
                                                      writtenB, missing, _CMP_NEQ_UQ);
        _mm256_storeu_pd(toDifference, _mm256_mask_sub_pd(missing, both, writtenA, writtenB));
    }
}

// The wide body of RunEmaPairSteady: the same steps, their chain as it is, and the values of
// four bars written from 256-bit registers after the next four bars' steps, in about half the
// instructions the two-lane writes take, which leaves the chain more of the ports. Returns
// the bar it stopped at (fewer than four left).
template <bool WithDifference>
KV_WIDE_TARGET int RunEmaPairSteadyWide(const CellView& x, EmaState& a, EmaState& b, double* dstA,
                                        double* dstB, double* difference, int first, int end)
{
    alignas(16) const double weights[2][4] = {{1.0, 1.0, -0.0, -0.0}, {a.beta, b.beta, a.alpha, b.alpha}};
    __m128d averages = _mm_set_pd(b.average, a.average);
    // Locals from bar `first` on, so that the stores cannot alias them.
    const double* cells = x.cells + (first - x.base);
    double* toA = dstA + first;
    double* toB = dstB + first;
    double* toDifference = WithDifference ? difference + first : nullptr;
    const int count = end - first;
    const auto writeFour = [&](int at, __m128d s0, __m128d s1, __m128d s2, __m128d s3)
        __attribute__((always_inline))
    {
        EmaPairWriteWide<WithDifference>(cells + at, s0, s1, s2, s3, toA + at, toB + at,
                                         WithDifference ? toDifference + at : nullptr);
    };
    int k = 0;
    // A long run's later half as a second chain, as in the two-lane body, in groups of four bars.
    const int eights = count - count % 8;
    if (const ChainSplit split = SplitChains(cells, eights, a, b, 8); split.mid > 0)
    {
        const int from = split.from;
        const int mid = split.mid;
        const int warmup = mid - from;
        __m128d truth = averages;
        __m128d guessed = _mm_set1_pd(cells[split.guess]);
        const auto stepFour = [&](__m128d & chain, int at, __m128d(&steps)[4]) __attribute__((always_inline))
        {
            for (int i = 0; i < 4; ++i)
                steps[i] = chain = EmaPairStepWide(chain, weights, cells + at + i);
        };
        __m128d t[4];
        __m128d g[4];
        int j = 0;
        for (; j < warmup; j += 4)
        {
            stepFour(truth, j, t);
            stepFour(guessed, from + j, g);
            writeFour(j, t[0], t[1], t[2], t[3]);
        }
        const __m128d before = guessed;
        for (; j < mid; j += 4)
        {
            stepFour(truth, j, t);
            stepFour(guessed, from + j, g);
            writeFour(j, t[0], t[1], t[2], t[3]);
            writeFour(from + j, g[0], g[1], g[2], g[3]);
        }
        if (SameBits(truth, before))
            truth = guessed;
        else
            for (; j < eights; j += 4)
            {
                stepFour(truth, j, t);
                writeFour(j, t[0], t[1], t[2], t[3]);
            }
        averages = truth;
        k = eights;
    }
    if (count - k >= 4)
    {
        __m128d s0 = averages = EmaPairStepWide(averages, weights, cells + k);
        __m128d s1 = averages = EmaPairStepWide(averages, weights, cells + k + 1);
        __m128d s2 = averages = EmaPairStepWide(averages, weights, cells + k + 2);
        __m128d s3 = averages = EmaPairStepWide(averages, weights, cells + k + 3);
        for (k += 4; count - k >= 4; k += 4)
        {
            const __m128d n0 = averages = EmaPairStepWide(averages, weights, cells + k);
            const __m128d n1 = averages = EmaPairStepWide(averages, weights, cells + k + 1);
            const __m128d n2 = averages = EmaPairStepWide(averages, weights, cells + k + 2);
            const __m128d n3 = averages = EmaPairStepWide(averages, weights, cells + k + 3);
            writeFour(k - 4, s0, s1, s2, s3);
            s0 = n0;
            s1 = n1;
            s2 = n2;
            s3 = n3;
        }
        writeFour(k - 4, s0, s1, s2, s3);
    }
    a.average = _mm_cvtsd_f64(averages);
    b.average = _mm_cvtsd_f64(_mm_unpackhi_pd(averages, averages));
    return first + k;
}
#endif

#if defined(__SSE2__)
// The sum of a step's two products, the one on the average or the one on the value first: where
// both are NaN the sum is the first, sign and payload, so each place in RunEmaPairSteady keeps
// the order it has always had, which a compiler left to choose would change with the code around.
template <bool KeptFirst> inline __m128d EmaPairSum(__m128d kept, __m128d added)
{
    __m128d& sum = KeptFirst ? kept : added;
    asm("addpd %1, %0" : "+x"(sum) : "x"(KeptFirst ? added : kept));
    return sum;
}
#endif

// The steps of two averages of the same input over bars [first, end), both without a
// correction left, side by side in the two lanes of one register: the two chains of the
// recurrence overlap rather than run one after the other. A missing bar steps each average
// with a weight of 1 on it and -0 on the value: the average itself, bit for bit, with no
// select or branch on the chain; a present one takes the bare recurrence's bits. With
// WithDifference the difference of the two written values goes out beside them.
//
// The chain (a product, then a sum) is all a step must wait for; the rest is kept to few
// instructions so that it fits in the chain's shadow: each step loads its weights from a
// table by whether its bar is present, rather than selecting them by a mask, and two bars'
// values go out together, the two averages apart in two registers. The values of four bars
// go out after the steps of the next four: the masks, the stores and the difference become
// ready with the chain's next step, and the processor runs the oldest ready instruction
// first, so placed after that step they take the ports it leaves rather than delay it.
template <bool WithDifference>
[[gnu::noinline, gnu::aligned(64)]] void RunEmaPairSteady(const CellView& x, EmaState& a, EmaState& b,
                                                          double* dstA, double* dstB, double* difference,
                                                          int first, int end)
{
#if defined(KV_WIDE_BODIES)
    if (end - first >= 8 && kernel::UseWide())
        first = RunEmaPairSteadyWide<WithDifference>(x, a, b, dstA, dstB, difference, first, end);
#endif
#if defined(__SSE2__)
    const __m128d missing = _mm_set1_pd(NO_VALUE);
    // The weights on the averages, then on the value: a missing bar's, a present one's.
    alignas(16) const double weights[2][4] = {{1.0, 1.0, -0.0, -0.0}, {a.beta, b.beta, a.alpha, b.alpha}};
    const auto missingBits = std::bit_cast<std::uint64_t>(NO_VALUE);
    __m128d averages = _mm_set_pd(b.average, a.average);
    // A bar's row of weights is picked by a conditional move between two pointers held in
    // registers, fewer instructions than an index scaled into the table; a compiler given the
    // choice jumps, and whether a bar is missing is not predictable.
    const double* const missingWeights = weights[0];
    const double* const presentWeights = weights[1];
    // One step of a chain, its two products summed in the order given (see EmaPairSum).
    const auto stepOf = [&](auto keptFirst, __m128d& chain, double v) __attribute__((always_inline))
    {
        const double* w = missingWeights;
        asm("cmp %[missing], %[bits]\n\tcmovne %[present], %[w]"
            : [w] "+r"(w)
            : [bits] "rm"(std::bit_cast<std::uint64_t>(v)), [missing] "r"(missingBits),
              [present] "r"(presentWeights)
            : "cc");
        chain = EmaPairSum<decltype(keptFirst)::value>(_mm_mul_pd(_mm_load_pd(w), chain),
                                                       _mm_mul_pd(_mm_load_pd(w + 2), _mm_set1_pd(v)));
        return chain;
    };
    const auto step = [&](auto keptFirst, double v) { return stepOf(keptFirst, averages, v); };
    constexpr std::true_type keptFirst;
    constexpr std::false_type addedFirst;
    // Locals from bar `first` on, so that the stores cannot alias them.
    const double* cells = x.cells + (first - x.base);
    double* toA = dstA + first;
    double* toB = dstB + first;
    double* toDifference = WithDifference ? difference + first : nullptr;
    const int count = end - first;
    const auto write = [&](int at, __m128d earlier, __m128d later) __attribute__((always_inline))
    {
        const __m128d present = _mm_cmpneq_pd(_mm_loadu_pd(cells + at), missing);
        const __m128d absent = _mm_andnot_pd(present, missing);
        const __m128d writtenA = _mm_or_pd(_mm_and_pd(present, _mm_unpacklo_pd(earlier, later)), absent);
        const __m128d writtenB = _mm_or_pd(_mm_and_pd(present, _mm_unpackhi_pd(earlier, later)), absent);
        _mm_storeu_pd(toA + at, writtenA);
        _mm_storeu_pd(toB + at, writtenB);
        // DifferenceOf's bits, its select as a mask on the difference's xor with the missing
        // value: no copy of the mask, which SSE2's two-operand forms would need for the select.
        if constexpr (WithDifference)
        {
            const __m128d both =
                _mm_and_pd(_mm_cmpneq_pd(writtenA, missing), _mm_cmpneq_pd(writtenB, missing));
            _mm_storeu_pd(
                toDifference + at,
                _mm_xor_pd(_mm_and_pd(both, _mm_xor_pd(_mm_sub_pd(writtenA, writtenB), missing)), missing));
        }
    };
    int k = 0;
    // A long run's later half stepped beside its earlier one, as a second chain started from
    // a guess a warm-up before it: an average forgets where it started by a factor of beta a
    // bar, so after the warm-up the guessed chain holds the true bits but in rare cases (a run
    // of one value may keep the two an ulp apart for good). Its values stand only if its state
    // before the first bar it writes is the true chain's there, bit for bit, as steps from the
    // same state over the same values are the same steps; else the true chain steps those
    // bars again. It covers the bars the four-bar loop below would, each chain's step in that
    // loop's order of summands (the first four bars' as they have always been), and leaves the
    // last bars to the same tail.
    const int fours = count - count % 4;
    if (const ChainSplit split = SplitChains(cells, fours, a, b, 4); split.mid > 0)
    {
        const int from = split.from;
        const int mid = split.mid;
        const int warmup = mid - from;
        __m128d truth = averages;
        __m128d guessed = _mm_set1_pd(cells[split.guess]);
        const __m128d t0 = stepOf(addedFirst, truth, cells[0]);
        const __m128d t1 = stepOf(addedFirst, truth, cells[1]);
        const __m128d t2 = stepOf(addedFirst, truth, cells[2]);
        const __m128d t3 = stepOf(addedFirst, truth, cells[3]);
        write(0, t0, t1);
        write(2, t2, t3);
        int j = 0;
        for (; j < 4; ++j)
            stepOf(keptFirst, guessed, cells[from + j]);
        for (; j < warmup; j += 2)
        {
            const __m128d earlier = stepOf(keptFirst, truth, cells[j]);
            const __m128d later = stepOf(keptFirst, truth, cells[j + 1]);
            stepOf(keptFirst, guessed, cells[from + j]);
            stepOf(keptFirst, guessed, cells[from + j + 1]);
            write(j, earlier, later);
        }
        const __m128d before = guessed;
        for (; j < mid; j += 2)
        {
            const __m128d earlier = stepOf(keptFirst, truth, cells[j]);
            const __m128d later = stepOf(keptFirst, truth, cells[j + 1]);
            const __m128d guessedEarlier = stepOf(keptFirst, guessed, cells[from + j]);
            const __m128d guessedLater = stepOf(keptFirst, guessed, cells[from + j + 1]);
            write(j, earlier, later);
            write(from + j, guessedEarlier, guessedLater);
        }
        if (SameBits(truth, before))
            truth = guessed;
        else
            for (; j < fours; j += 2)
            {
                const __m128d earlier = stepOf(keptFirst, truth, cells[j]);
                const __m128d later = stepOf(keptFirst, truth, cells[j + 1]);
                write(j, earlier, later);
            }
        averages = truth;
        k = fours;
    }
    if (count - k >= 4)
    {
        __m128d s0 = step(addedFirst, cells[0]);
        __m128d s1 = step(addedFirst, cells[1]);
        __m128d s2 = step(addedFirst, cells[2]);
        __m128d s3 = step(addedFirst, cells[3]);
        for (k = 4; count - k >= 4; k += 4)
        {
            const __m128d n0 = step(keptFirst, cells[k]);
            const __m128d n1 = step(keptFirst, cells[k + 1]);
            const __m128d n2 = step(keptFirst, cells[k + 2]);
            const __m128d n3 = step(keptFirst, cells[k + 3]);
            write(k - 4, s0, s1);
            write(k - 2, s2, s3);
            s0 = n0;
            s1 = n1;
            s2 = n2;
            s3 = n3;
        }
        write(k - 4, s0, s1);
        write(k - 2, s2, s3);
    }
    for (; count - k >= 2; k += 2)
    {
        const __m128d earlier = step(addedFirst, cells[k]);
        const __m128d later = step(addedFirst, cells[k + 1]);
        write(k, earlier, later);
    }
    if (k < count)
    {
        const double v = cells[k];
        const __m128d written =
            kernel::Select(_mm_cmpneq_pd(_mm_set1_pd(v), missing), step(keptFirst, v), NO_VALUE);
        _mm_storel_pd(toA + k, written);
        _mm_storeh_pd(toB + k, written);
        if constexpr (WithDifference)
            _mm_store_sd(toDifference + k, DifferenceOf(written, _mm_unpackhi_pd(written, written)));
    }
    a.average = _mm_cvtsd_f64(averages);
    b.average = _mm_cvtsd_f64(_mm_unpackhi_pd(averages, averages));
#else
    for (int i = first; i < end; ++i)
    {
        const double v = x[i];
        if (Present(v))
        {
            dstA[i] = a.average = a.beta * a.average + a.alpha * v;
            dstB[i] = b.average = b.beta * b.average + b.alpha * v;
        }
        else
            dstA[i] = dstB[i] = NO_VALUE;
        if constexpr (WithDifference)
            difference[i] = DifferenceOf(dstA[i], dstB[i]);
    }
#endif
}

// Two exponential averages of one input, the same values as ExponentialMALoop gives each,
// in one pass where both are past their corrections. Given a difference column, it writes
// the difference of the two averages there over the bars from `start` it steps both together,
// and returns those bars: the rest is the caller's.
std::pair<int, int> ExponentialPairLoop(SeriesCells& in, double* outA, double* outB, int start, int nA,
                                        int nB, int shiftA, int shiftB, kernel::Checkpoints& keptA,
                                        kernel::Checkpoints& keptB, double* difference = nullptr)
{
    EmaPass a = BeginEma(in, outA, start, nA, shiftA, keptA);
    EmaPass b = BeginEma(in, outB, start, nB, shiftB, keptB);
    double* dstA = outA + shiftA;
    double* dstB = outB + shiftB;
    // The later starting one alone up to where the other starts, then both together up to
    // the first bar after which either keeps its state, then each alone.
    const int together = std::max(a.at, b.at);
    AdvanceEma(in, a, dstA, together, keptA);
    AdvanceEma(in, b, dstB, together, keptB);
    const int apart = std::max(std::min(a.keep, b.keep) + 1, together);
    // A pass resumed from a kept state may step bars before start: their difference is not
    // this pass's to write.
    const int differenceFrom = difference ? std::clamp(start, together, apart) : apart;
    constexpr int Block = 4096;
    for (int segment = together; segment < apart;)
    {
        const int stop = apart - segment > Block ? segment + Block : apart;
        const CellView x = in.Range(segment, stop);
        int i = segment;
        for (; i < stop && (a.state.weight != 0.0 || b.state.weight != 0.0); ++i)
        {
            const double v = x[i];
            dstA[i] = Present(v) ? a.state.Step(v) : NO_VALUE;
            dstB[i] = Present(v) ? b.state.Step(v) : NO_VALUE;
            if (i >= differenceFrom)
                difference[i] = DifferenceOf(dstA[i], dstB[i]);
        }
        const int split = std::clamp(differenceFrom, i, stop);
        RunEmaPairSteady<false>(x, a.state, b.state, dstA, dstB, nullptr, i, split);
        RunEmaPairSteady<true>(x, a.state, b.state, dstA, dstB, difference, split, stop);
        segment = stop;
    }
    a.at = b.at = std::max(together, apart);
    AdvanceEma(in, a, dstA, in.count(), keptA);
    AdvanceEma(in, b, dstB, in.count(), keptB);
    return {differenceFrom, apart};
}

// Writes missing values over the computed range of a kernel that cannot compute.
void WriteNothing(CField& output, int start, int end)
{
    double* out = kernel::PrepareOutput(output, end);
    kernel::FillMissing(out, start, end);
    output.SetCount(end);
}

// out[i] = combine(the inputs' values at i) over [start, end), missing where any
// input is; bars past an input's end are missing. Over plain columns this is a
// straight vector loop (combine is generic, see kernel::MapCells).
template <class Combine, class... Series>
void CombineSeries(CField& output, int start, int end, Combine combine, const Series&... inputs)
{
    end = std::max(end, 0);
    start = std::clamp(start, 0, end);
    double* out = kernel::PrepareOutput(output, end);
    if ((kernel::PlainCells(inputs) && ...))
    {
        const int complete = std::clamp(std::min({end, inputs.count()...}), start, end);
        kernel::MapCells(
            out + start, complete - start,
            [&](auto... values)
            { return kernel::ValueIf(kernel::AllPresent(values...), combine(values...)); },
            (kernel::PlainCells(inputs) + start)...);
        kernel::FillMissing(out, complete, end);
    }
    else
    {
        const std::tuple readers{kernel::SeriesReader(inputs)...};
        for (int i = start; i < end; ++i)
            out[i] = std::apply(
                [&](const auto&... reader)
                {
                    const auto at = [&](auto... values)
                    { return kernel::AllPresent(values...) ? combine(values...) : NO_VALUE; };
                    return at(reader[i]...);
                },
                readers);
    }
    output.SetCount(end);
}

// The count becomes the last index visited + 1, or the start when the start lies
// past the shorter input and nothing is visited.
template <class Op> void CalcBinary(const COperator& a, const COperator& b, CField& output, int start, Op op)
{
    const int end = std::max(std::min(a.count(), b.count()), 0);
    CombineSeries(output, start, end, op, a, b);
    if (start > end)
    {
        kernel::PrepareOutput(output, start);
        output.SetCount(start);
    }
}
} // namespace mavg

void CalcMovingAverage(const COperator& input, CField& output, int start, int n, int shift, int type)
{
    switch (type)
    {
    case MA_SIMPLE:
        CalcSimpleMA(input, output, start, n, shift);
        break;
    case MA_EXPONENTIAL:
        CalcExponentialMA(input, output, start, n, shift);
        break;
    case MA_WEIGHTED:
        CalcWeightedMA(input, output, start, n, shift);
        break;
    default:
        break;
    }
}

namespace mavg
{
// The shared frame of the three averages: clamps the arguments, writes
// missing values for a period below 1, sizes the output and runs `loop`
// over the input's cells.
template <class Loop>
void RunAverage(const COperator& input, CField& output, int start, int n, int shift, int type, Loop loop)
{
    shift = std::max(shift, 0);
    const int count = std::max(input.count(), 0);
    start = std::clamp(start, 0, count);
    if (n < 1)
        return WriteNothing(output, start + shift, count + shift);
    double* out = kernel::PrepareOutput(output, count + shift);
    SeriesCells in(input);
    kernel::Checkpoints kept(output, input, kernel::Checkpoints::Code(type, n));
    loop(in, out, start, shift, kept);
    output.SetCount(count + shift);
}
} // namespace mavg

void CalcSimpleMA(const COperator& input, CField& output, int start, int n, int shift)
{
    mavg::RunAverage(input, output, start, n, shift, MA_SIMPLE,
                     [n](kernel::SeriesCells& in, double* out, int from, int sh, kernel::Checkpoints& kept)
                     { mavg::SimpleMALoop(in, out, from, n, sh, kept); });
}

void CalcExponentialMA(const COperator& input, CField& output, int start, int n, int shift)
{
    mavg::RunAverage(input, output, start, n, shift, MA_EXPONENTIAL,
                     [n](kernel::SeriesCells& in, double* out, int from, int sh, kernel::Checkpoints& kept)
                     { mavg::ExponentialMALoop(in, out, from, n, sh, kept); });
}

void CalcWeightedMA(const COperator& input, CField& output, int start, int n, int shift)
{
    mavg::RunAverage(input, output, start, n, shift, MA_WEIGHTED,
                     [n](kernel::SeriesCells& in, double* out, int from, int sh, kernel::Checkpoints& kept)
                     {
                         std::vector<double> scratch;
                         mavg::WeightedWindow window{n, 1.0 / (0.5 * n * (n + 1.0))};
                         window.scratch = &scratch;
                         mavg::RunWindowKernel(in, out, from, sh, kernel::AnchorBlock(n), window, kept);
                     });
}

double CalcSMAAt(const COperator& series, int i, int n)
{
    if (n < 1)
        return NO_VALUE;
    const double v = series.value(i);
    if (v == NO_VALUE)
        return NO_VALUE;
    double sum = v;
    int summed = 1;
    for (int j = i - 1; j >= 0 && summed < n; --j)
    {
        const double x = series.value(j);
        if (x != NO_VALUE)
        {
            sum += x;
            ++summed;
        }
    }
    return sum / summed;
}

void CalcMAEnvelope(const COperator& input, CField& envelope, CField& average, int start, int n, int shift,
                    int type, double factor)
{
    CalcMovingAverage(input, average, start, n, shift, type);
    const int end = average.count();
    start = std::clamp(start, 0, end);
    double* out = kernel::PrepareOutput(envelope, end);
    kernel::MapCells(
        out + start, end - start,
        [factor](auto m) { return kernel::ValueIf(kernel::Present(m), m * factor + m); },
        average.Values() + start);
    envelope.SetCount(end);
}

namespace mavg
{
// Two exponential averages of one input into two outputs, the values two calls of
// CalcExponentialMA write, in one pass over the input.
void CalcExponentialPair(const COperator& input, CField& first, CField& second, int start, int firstPeriod,
                         int firstShift, int secondPeriod, int secondShift)
{
    if (firstPeriod < 1 || secondPeriod < 1 || &first == &second || &input == &first || &input == &second)
    {
        CalcExponentialMA(input, first, start, firstPeriod, firstShift);
        CalcExponentialMA(input, second, start, secondPeriod, secondShift);
        return;
    }
    firstShift = std::max(firstShift, 0);
    secondShift = std::max(secondShift, 0);
    const int count = std::max(input.count(), 0);
    start = std::clamp(start, 0, count);
    double* firstCells = kernel::PrepareOutput(first, count + firstShift);
    double* secondCells = kernel::PrepareOutput(second, count + secondShift);
    SeriesCells in(input);
    kernel::Checkpoints firstKept(first, input, kernel::Checkpoints::Code(MA_EXPONENTIAL, firstPeriod));
    kernel::Checkpoints secondKept(second, input, kernel::Checkpoints::Code(MA_EXPONENTIAL, secondPeriod));
    ExponentialPairLoop(in, firstCells, secondCells, start, firstPeriod, secondPeriod, firstShift,
                        secondShift, firstKept, secondKept);
    first.SetCount(count + firstShift);
    second.SetCount(count + secondShift);
}

// The difference of two exponential averages with the averages, the values CalcExponentialPair
// and CalcSeriesDifference write, the difference taken in the averages' pass where it steps both
// together: for outputs without a shift, four distinct series and a start within the input.
// Returns whether it ran.
bool CalcExponentialOscillator(const COperator& input, CField& difference, CField& first, CField& second,
                               int start, int firstPeriod, int firstShift, int secondPeriod, int secondShift)
{
    const int count = std::max(input.count(), 0);
    const bool distinct = DistinctSeries(input, difference, first, second);
    if (firstPeriod < 1 || secondPeriod < 1 || firstShift > 0 || secondShift > 0 || !distinct ||
        start > count)
        return false;
    start = std::max(start, 0);
    double* firstCells = kernel::PrepareOutput(first, count);
    double* secondCells = kernel::PrepareOutput(second, count);
    double* differenceCells = kernel::PrepareOutput(difference, count);
    SeriesCells in(input);
    kernel::Checkpoints firstKept(first, input, kernel::Checkpoints::Code(MA_EXPONENTIAL, firstPeriod));
    kernel::Checkpoints secondKept(second, input, kernel::Checkpoints::Code(MA_EXPONENTIAL, secondPeriod));
    const auto [from, to] = ExponentialPairLoop(in, firstCells, secondCells, start, firstPeriod, secondPeriod,
                                                0, 0, firstKept, secondKept, differenceCells);
    // The bars where one average stepped alone.
    const auto rest = [&](int begin, int end)
    {
        kernel::MapCells(
            differenceCells + begin, end - begin, [](auto u, auto v) { return DifferenceOf(u, v); },
            firstCells + begin, secondCells + begin);
    };
    rest(start, std::max(from, start));
    rest(std::max(to, start), count);
    for (CField* output : {&first, &second, &difference})
        output->SetCount(count);
    return true;
}
} // namespace mavg

void CalcPriceOscillator(const COperator& input, CField& difference, CField& firstAverage,
                         CField& secondAverage, int start, int firstPeriod, int firstShift, int secondPeriod,
                         int secondShift, int type)
{
    if (type == MA_EXPONENTIAL)
    {
        if (mavg::CalcExponentialOscillator(input, difference, firstAverage, secondAverage, start,
                                            firstPeriod, firstShift, secondPeriod, secondShift))
            return;
        mavg::CalcExponentialPair(input, firstAverage, secondAverage, start, firstPeriod, firstShift,
                                  secondPeriod, secondShift);
    }
    else if (type == MA_SIMPLE && mavg::CalcSimplePair(input, difference, firstAverage, secondAverage, start,
                                                       firstPeriod, firstShift, secondPeriod, secondShift))
        return;
    else
    {
        CalcMovingAverage(input, firstAverage, start, firstPeriod, firstShift, type);
        CalcMovingAverage(input, secondAverage, start, secondPeriod, secondShift, type);
    }
    CalcSeriesDifference(firstAverage, secondAverage, difference, start);
}

void CalcMACD(const COperator& input, CField& macd, CField* signal, CField* histogram, CField& fastAverage,
              CField& slowAverage, int start, int fastPeriod, int slowPeriod, int signalPeriod)
{
    if (!mavg::CalcExponentialOscillator(input, macd, fastAverage, slowAverage, start, fastPeriod, 0,
                                         slowPeriod, 0))
    {
        mavg::CalcExponentialPair(input, fastAverage, slowAverage, start, fastPeriod, 0, slowPeriod, 0);
        CalcSeriesDifference(fastAverage, slowAverage, macd, start);
    }
    if (!signal)
        return;
    CalcExponentialMA(macd, *signal, start, signalPeriod, 0);
    if (histogram)
        CalcSeriesDifference(macd, *signal, *histogram, start);
}

void CalcSeriesDifference(const COperator& a, const COperator& b, CField& output, int start)
{
    mavg::CalcBinary(a, b, output, start, [](auto x, auto y) { return x - y; });
}

void CalcSeriesRatio(const COperator& a, const COperator& b, CField& output, int start)
{
    mavg::CalcBinary(a, b, output, start,
                     [](auto x, auto y) { return kernel::ValueIf(kernel::Nonzero(y), x / y); });
}

void CalcSeriesPercentRatio(const COperator& a, const COperator& b, CField& output, int start)
{
    mavg::CalcBinary(a, b, output, start,
                     [](auto x, auto y) { return kernel::ValueIf(kernel::Nonzero(y), x / y * 100); });
}

void CalcRollingSum(const COperator& input, CField& output, int start, int n)
{
    const int count = std::max(input.count(), 0);
    start = std::clamp(start, 0, count);
    if (n < 1)
        return mavg::WriteNothing(output, start, count);
    double* out = kernel::PrepareOutput(output, count);
    kernel::SeriesCells in(input);
    mavg::SumWindow window{n};
    kernel::Checkpoints kept(output, input, kernel::Checkpoints::Code(-1, n));
    mavg::RunWindowKernel(in, out, start, 0, kernel::AnchorBlock(n), window, kept);
    output.SetCount(count);
}

void CalcMedianPrice(const COperator& high, const COperator& low, CField& output, int start)
{
    const double* h = kernel::PlainCells(high);
    const double* l = kernel::PlainCells(low);
    if (!h || !l)
        return mavg::CombineSeries(
            output, start, high.count(), [](auto a, auto b) { return (a + b) * 0.5; }, high, low);
    // As CombineSeries over plain columns, through the averaging loop the price operators
    // share, whose wide body stores whole cache lines.
    const int end = std::max(high.count(), 0);
    start = std::clamp(start, 0, end);
    double* out = kernel::PrepareOutput(output, end);
    const int complete = std::clamp(std::min(end, low.count()), start, end);
    kernel::AverageCells(out + start, complete - start, h + start, l + start);
    kernel::FillMissing(out, complete, end);
    output.SetCount(end);
}

void CalcTypicalPrice(const COperator& high, const COperator& low, const COperator& close, CField& output,
                      int start)
{
    mavg::CombineSeries(
        output, start, close.count(), [](auto a, auto b, auto c) { return (a + b + c) / 3; }, high, low,
        close);
}

const char* PriceFieldName(int code)
{
    static const char* const names[] = {"Open",   "High",   "Low", "Close", "(H + L) / 2", "(H + L + C) / 3",
                                        "Volume", "OpenInt"};
    return (code >= 0 && code < 8) ? names[code] : "";
}
