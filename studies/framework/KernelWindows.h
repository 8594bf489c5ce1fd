#pragma once
// Window helpers of the oscillator, volume, swing, volatility and trend kernels:
// extremes over a sliding window in amortised O(1), running window sums that a
// resumed pass reproduces bit for bit, and readers for several inputs at once.

#include "studies/framework/KernelSupport.h"

#include <vector>

namespace kernel
{
// Reads every input straight from its cells when all are plain columns, else all
// through value(); the loop is compiled once for each case.
template <class F, class... Series> void WithReaders(F&& f, const Series&... series)
{
    if (((typeid(series) == typeid(CField)) && ...))
        f(CellReader{static_cast<const CField&>(series).Values(), series.count()}...);
    else
        f(VirtualReader{&series, series.count()}...);
}

// The largest (Greater = true) or smallest present value among the bars of a window
// that slides forward one bar at a time, kept in a monotonic queue: each bar enters
// and leaves once. Missing values never enter.
template <bool Greater> class SlidingExtreme
{
public:
    explicit SlidingExtreme(int capacity)
    {
        int size = 1;
        while (size < capacity + 1)
            size *= 2;
        m_bars.resize(static_cast<size_t>(size));
        m_values.resize(static_cast<size_t>(size));
        m_mask = size - 1;
    }

    // Adds bar i (bars come in increasing order). A value that beats or equals older
    // ones makes them useless: they leave the window before it does.
    void Add(int i, double v)
    {
        if (!Present(v))
            return;
        while (m_head != m_tail && !Beats(m_values[Slot(m_tail - 1)], v))
            --m_tail;
        m_bars[Slot(m_tail)] = i;
        m_values[Slot(m_tail)] = v;
        ++m_tail;
    }
    // Drops the bars before `first`.
    void DropBefore(int first)
    {
        while (m_head != m_tail && m_bars[Slot(m_head)] < first)
            ++m_head;
    }
    bool Empty() const { return m_head == m_tail; }
    // The extreme; only when not empty.
    double Value() const { return m_values[Slot(m_head)]; }
    // The extreme, or the missing value when the window holds no present value.
    double ValueOrMissing() const { return Empty() ? NO_VALUE : Value(); }

private:
    static bool Beats(double a, double b) { return Greater ? a > b : a < b; }
    size_t Slot(unsigned position) const { return position & static_cast<unsigned>(m_mask); }

    std::vector<int> m_bars;
    std::vector<double> m_values;
    int m_mask = 0;
    unsigned m_head = 0;
    unsigned m_tail = 0;
};

using SlidingMax = SlidingExtreme<true>;
using SlidingMin = SlidingExtreme<false>;

// The sum of the last n terms of a bar-by-bar sequence (a missing term is passed as
// 0) and a tally of marks (for example the present or the non-zero terms), both over
// the same window. The sum runs (one addition of newest minus oldest per bar) and is
// rebuilt from the kept terms at the anchor bars of KernelSupport.h, so a pass begun
// at an anchor repeats the arithmetic of a full pass exactly and rounding never
// accumulates over a long series.
class WindowSum
{
public:
    // first: the first bar a full pass computes, which is an anchor too.
    WindowSum(int n, int first)
        : m_terms(static_cast<size_t>(n), 0.0), m_marks(static_cast<size_t>(n), 0), m_first(first),
          m_block(AnchorBlock(n))
    {
    }

    // The anchor at or before bar, where a pass that must produce bar has to begin.
    int PassStart(int bar) const { return AnchorAtOrBefore(bar, m_first, m_block); }

    // A term of a bar before the first bar of the pass (the n - 1 bars before it).
    void Prime(double term, int mark) { Store(term, mark); }

    // The term of bar (bars come one by one); the sum then covers bars bar - n + 1 .. bar.
    void Add(int bar, double term, int mark)
    {
        const double oldest = m_terms[m_next];
        Store(term, mark);
        if (IsAnchor(bar, m_first, m_block))
            Rebuild();
        else
            m_sum = m_sum + (term - oldest);
    }

    double Sum() const { return m_sum; }
    int Marks() const { return m_markCount; }

private:
    void Store(double term, int mark)
    {
        const size_t slot = m_next;
        m_markCount += mark - m_marks[slot];
        m_terms[slot] = term;
        m_marks[slot] = mark;
        m_next = slot + 1 == m_terms.size() ? 0 : slot + 1;
    }
    // Oldest to newest, the same order whichever way the window was filled.
    void Rebuild()
    {
        double sum = 0.0;
        for (size_t k = m_next; k < m_terms.size(); ++k)
            sum += m_terms[k];
        for (size_t k = 0; k < m_next; ++k)
            sum += m_terms[k];
        m_sum = sum;
    }

    std::vector<double> m_terms;
    std::vector<int> m_marks;
    size_t m_next = 0;
    double m_sum = 0.0;
    int m_markCount = 0;
    int m_first;
    int m_block;
};

// The index of the last present value at or before bar i; -1 when there is none.
template <class Reader> int LastPresentIndex(const Reader& in, int i)
{
    for (int j = std::min(i, in.count() - 1); j >= 0; --j)
        if (Present(in.At(j)))
            return j;
    return -1;
}

// Clamps a kernel's start into 0 .. end and returns it.
inline int ClampStart(int start, int end)
{
    return std::clamp(start, 0, std::max(end, 0));
}
} // namespace kernel
