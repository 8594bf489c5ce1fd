#pragma once
// Window helpers of the oscillator, volume, swing, volatility and trend kernels:
// extremes over a sliding window in amortised O(1), running window sums that a
// resumed pass reproduces bit for bit, branch-free selects and readers for several
// inputs at once.

#include "studies/framework/KernelSupport.h"

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace kernel
{
// The same answer as Present, from the bits: the missing value is one bit pattern, and
// an integer comparison spares the floating-point compare its unordered case.
inline bool HasValue(double v)
{
    return std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(NO_VALUE);
}

// Reads every input straight from its cells when all are plain columns, else all
// through value(); the loop is compiled once for each case.
template <class F, class... Series> void WithReaders(F&& f, const Series&... series)
{
    if (((typeid(series) == typeid(CField)) && ...))
        f(CellReader{static_cast<const CField&>(series).Values(), series.count()}...);
    else
        f(VirtualReader{&series, series.count()}...);
}

// Read policies: unchecked for bars below every input's count, checked (the missing
// value outside a series) for the rest.
struct UncheckedRead
{
    template <class Reader> double operator()(const Reader& in, int i) const { return in.At(i); }
};
struct CheckedRead
{
    template <class Reader> double operator()(const Reader& in, int i) const { return in[i]; }
};

// x when keep, else 0.
inline double KeepOrZero(double x, bool keep)
{
    return keep ? x : 0.0;
}

// a when pick, else b: for choices that are nearly always the same (a missing
// value among present ones), where a predicted branch costs nothing.
inline double Choose(bool pick, double a, double b)
{
    return pick ? a : b;
}

// a when pick, else b, through a bit mask instead of a branch: for choices that follow
// the data (a rise or a fall), which no branch predictor can guess.
inline double Blend(bool pick, double a, double b)
{
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(pick);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) |
                                 (std::bit_cast<std::uint64_t>(b) & ~mask));
}

// The largest (Greater = true) or smallest present value of a window that slides
// forward at most one bar at a time, over a monotonic queue of the window's values:
// amortised O(1) per bar whatever the window and the data, also in a steady trend
// running away from its extreme. Among equal values the oldest is taken, as the
// block scan of a full pass does, so resumed and full passes agree to the bit.
template <bool Greater> class TrackedExtreme
{
public:
    // window: the most bars a window spans; a kernel passes the smaller of its period
    // and the bars of the series, so that a huge period costs no more than the series.
    explicit TrackedExtreme(int window) : m_queue(std::max(window, 1)) {}

    // The window is now first .. last, after first - 1 .. last - 1 or first - 1 .. last
    // (or anything, on the first call).
    template <class Reader, class Read = CheckedRead>
    void Slide(const Reader& in, int first, int last, Read read = Read{})
    {
        int from = std::max(first, 0);
        if (m_last == INT_MIN || last < m_last || first > m_last + 1)
            m_queue.Clear(); // not a step forward: the window is taken in afresh
        else
            from = std::max(from, m_last + 1);
        for (int j = from; j <= last; ++j)
            Push(j, read(in, j));
        m_last = last;
        m_queue.DropBefore(first);
    }
    bool Empty() const { return m_queue.Empty(); }
    // The extreme, or the missing value when the window holds no present value.
    double Value() const { return m_queue.Empty() ? NO_VALUE : m_queue.Value(); }

private:
    using Order = std::conditional_t<Greater, std::greater<>, std::less<>>;
    void Push(int bar, double v)
    {
        if (HasValue(v))
            m_queue.Push(bar, v);
    }

    SlidingExtreme<Order> m_queue;
    int m_last = INT_MIN;
};

using TrackedMax = TrackedExtreme<true>;
using TrackedMin = TrackedExtreme<false>;

// best(x[a .. a + w - 1]) into out[a] for every a in [0, n - w] (1 <= w <= n), with n
// cells of room in prefix, and no branch that follows the data: over blocks of w cells a
// window spans the tail of one block and the head of the next, whose bests are the
// block's suffix best and the next block's prefix best. best(a, b) gives a unless b is
// better; the older of equal values is kept everywhere, as TrackedExtreme keeps it.
template <class Best> void WindowBests(const double* x, int n, int w, double* out, double* prefix, Best best)
{
    for (int s = 0; s < n; s += w)
    {
        const int e = std::min(s + w, n);
        double run = x[s];
        prefix[s] = run;
        for (int i = s + 1; i < e; ++i)
            prefix[i] = run = best(run, x[i]);
        run = x[e - 1];
        if (e - 1 <= n - w)
            out[e - 1] = run;
        for (int i = e - 2; i >= s; --i)
        {
            run = best(x[i], run);
            if (i <= n - w)
                out[i] = run;
        }
    }
    for (int a = 0; a <= n - w; ++a)
        if (a % w != 0)
            out[a] = best(out[a], prefix[a + w - 1]);
}

// The best present value (Greater: the largest, else the smallest) of many windows of w
// bars of a plain column at once, with no branch that follows the data: a missing value,
// or a bar outside the column, is taken in as the worst value None (-infinity, or
// +infinity), and WindowBests runs over the cells. Over finite cells None then stands
// for a window without a present value, and no finite value falls below it.
template <bool Greater> class BlockBests
{
public:
    static constexpr double None = Greater ? -HUGE_VAL : HUGE_VAL;

    // w >= 1; windows: the most windows asked for at once.
    BlockBests(int w, int windows)
        : m_w(w), m_cells(static_cast<size_t>(windows + w - 1)), m_bests(m_cells.size()),
          m_prefix(m_cells.size())
    {
    }

    // Cell k of the result: the best of bars origin + k .. origin + k + w - 1 of the
    // column's first `count` cells, for k in [0, windows).
    const double* Find(const double* column, int count, int origin, int windows)
    {
        const int n = windows + m_w - 1;
        double* x = m_cells.data();
        for (int k = 0; k < n; ++k)
        {
            const int bar = origin + k;
            const double v = (bar >= 0 && bar < count) ? column[bar] : NO_VALUE;
            x[k] = HasValue(v) ? v : None;
        }
        if (m_w <= ShortWindow)
            return ShortWindowBests(n);
        WindowBests(x, n, m_w, m_bests.data(), m_prefix.data(),
                    [](double a, double b) { return Greater ? (b > a ? b : a) : (b < a ? b : a); });
        return m_bests.data();
    }

private:
    // Windows up to this long take the doubling below: a few straight vector passes, where
    // the block scan's running bests are chains of one comparison a cell.
    static constexpr int ShortWindow = 32;

    // The best of a and b, a the older: b only where it is better, as WindowBests takes it.
    static double Better(double a, double b) { return Greater ? (b > a ? b : a) : (b < a ? b : a); }
#if defined(__SSE2__)
    // The same in lanes: maxpd and minpd give their second operand unless the first is better.
    static __m128d Better(__m128d a, __m128d b)
    {
        return Greater ? _mm_max_pd(b, a) : _mm_min_pd(b, a);
    }
#endif
    // into[i] = Better(from[i], from[i + span]) for i in [0, count).
    static void Combine(const double* from, int span, int count, double* into)
    {
        int i = 0;
#if defined(__SSE2__)
        for (; i + 2 <= count; i += 2)
            _mm_storeu_pd(into + i, Better(_mm_loadu_pd(from + i), _mm_loadu_pd(from + i + span)));
#endif
        for (; i < count; ++i)
            into[i] = Better(from[i], from[i + span]);
    }

    // The bests of the windows of m_w <= ShortWindow cells over the n cells: the bests of
    // spans of 2, 4, ... cells up to the largest power of 2 in m_w, each from two of the
    // last, then each window's as the better of the span at its start and the span at its
    // end (which overlap unless m_w is a power of 2). Every step takes the older of equal
    // values, so each window's best is its oldest best cell, as the block scan finds it.
    const double* ShortWindowBests(int n)
    {
        const double* from = m_cells.data();
        double* buffers[2] = {m_prefix.data(), m_bests.data()};
        int which = 0;
        int span = 1;
        while (2 * span <= m_w)
        {
            double* into = buffers[which];
            Combine(from, span, n - 2 * span + 1, into);
            from = into;
            which ^= 1;
            span *= 2;
        }
        double* out = buffers[which];
        Combine(from, m_w - span, n - m_w + 1, out);
        return out;
    }

    int m_w;
    std::vector<double> m_cells;
    std::vector<double> m_bests;
    std::vector<double> m_prefix;
};

// Whether every cell of [from, to) holds a finite number (the missing value is one).
inline bool AllFinite(const double* cells, int from, int to)
{
    bool finite = true;
    for (int i = from; i < to; ++i)
        finite &= std::isfinite(cells[i]);
    return finite;
}

// Sums of the last n terms of K bar-by-bar sequences (a missing term is passed as 0),
// each with a tally of marks (for example the present or the non-zero terms) over the
// same window. The sums run (one addition of newest minus oldest per bar) and are
// rebuilt from the kept terms at the anchor bars of KernelSupport.h, so a pass begun at
// an anchor repeats the arithmetic of a full pass exactly and rounding never
// accumulates over a long series.
template <int K> class WindowSums
{
public:
    using Terms = std::array<double, K>;
    using Marks = std::array<int, K>;

    // first: the first bar a full pass computes, which is an anchor too; bars: the bars
    // of the series. A window longer than the series never drops a term, so the kept
    // terms then take no more room than the series.
    WindowSums(int n, int first, int bars)
        : m_ring(static_cast<size_t>(std::clamp<long long>(std::min<long long>(n, bars + 1LL), 1, INT_MAX))),
          m_first(first), m_block(AnchorBlock(n))
    {
    }

    // The anchor at or before bar, where a pass that must produce bar has to begin.
    int PassStart(int bar) const { return AnchorAtOrBefore(bar, m_first, m_block); }

    // The terms of a bar before the first bar of the pass (the n - 1 bars before it;
    // those before bar 0 are 0 and need not be given).
    void Prime(const Terms& terms, const Marks& marks)
    {
        Slot& slot = m_ring[m_next];
        for (int k = 0; k < K; ++k)
            m_marks[k] += marks[k] - slot.marks[k];
        slot = {terms, marks};
        Advance();
    }

    // The terms of bar (bars come one by one, the first at an anchor); the sums then
    // cover bars bar - n + 1 .. bar.
    void Add(int bar, const Terms& terms, const Marks& marks)
    {
        Slot& slot = m_ring[m_next];
        for (int k = 0; k < K; ++k)
        {
            m_sums[k] = m_sums[k] + (terms[k] - slot.terms[k]);
            m_marks[k] += marks[k] - slot.marks[k];
        }
        slot = {terms, marks};
        Advance();
        if (bar >= m_nextAnchor)
        {
            Rebuild();
            m_nextAnchor = (bar / m_block + 1) * m_block;
        }
    }

    double Sum(int k) const { return m_sums[k]; }
    int Marked(int k) const { return m_marks[k]; }

private:
    struct Slot
    {
        Terms terms{};
        Marks marks{};
    };

    void Advance() { m_next = m_next + 1 == m_ring.size() ? 0 : m_next + 1; }
    // Oldest to newest, the same order whichever way the window was filled.
    void Rebuild()
    {
        Terms sums{};
        for (size_t j = 0; j < m_ring.size(); ++j)
        {
            const Slot& slot = m_ring[(m_next + j) % m_ring.size()];
            for (int k = 0; k < K; ++k)
                sums[k] += slot.terms[k];
        }
        m_sums = sums;
    }

    std::vector<Slot> m_ring;
    size_t m_next = 0;
    Terms m_sums{};
    Marks m_marks{};
    int m_first;
    int m_block;
    int m_nextAnchor = INT_MIN; // the first bar added is an anchor
};

// The index of the last present value at or before bar i; -1 when there is none.
template <class Reader> int LastPresentIndex(const Reader& in, int i)
{
    for (int j = std::min(i, in.count() - 1); j >= 0; --j)
        if (HasValue(in.At(j)))
            return j;
    return -1;
}

// Clamps a kernel's start into 0 .. end and returns it.
inline int ClampStart(int start, int end)
{
    return std::clamp(start, 0, std::max(end, 0));
}
} // namespace kernel
