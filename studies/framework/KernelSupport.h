#pragma once
// Small helpers shared by the indicator kernels; not an interface of their own.

#include "core/data/Field.h"
#include "studies/framework/KernelLoops.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdint>
#include <typeinfo>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

class CSeriesOperator;

namespace kernel
{
// Reads a series by index. A plain column is read straight from its cells, which
// saves the virtual call on the hot loops; any other series goes through value().
class SeriesReader
{
public:
    explicit SeriesReader(const COperator& series)
        : m_series(&series), m_count(series.count()),
          m_cells(typeid(series) == typeid(CField) ? static_cast<const CField&>(series).Values() : nullptr)
    {
    }

    int count() const { return m_count; }
    double operator[](int i) const
    {
        if (m_cells)
            return (i >= 0 && i < m_count) ? m_cells[i] : NO_VALUE;
        return m_series->value(i);
    }

private:
    const COperator* m_series;
    int m_count;
    const double* m_cells;
};

// Hot-loop readers: straight from a plain column's cells, or through value().
struct CellReader
{
    const double* cells;
    int size;
    int count() const { return size; }
    double operator[](int i) const { return (i >= 0 && i < size) ? cells[i] : NO_VALUE; }
    double At(int i) const { return cells[i]; } // 0 <= i < count
};

struct VirtualReader
{
    const COperator* series;
    int size;
    int count() const { return size; }
    double operator[](int i) const { return series->value(i); }
    double At(int i) const { return series->value(i); }
};

// Calls f with the fastest reader for the series, so loops are compiled for each.
template <class F> void WithReader(const COperator& series, F&& f)
{
    if (typeid(series) == typeid(CField))
        f(CellReader{static_cast<const CField&>(series).Values(), series.count()});
    else
        f(VirtualReader{&series, series.count()});
}

// A plain column's cells, or null for any other series.
inline const double* PlainCells(const COperator& series)
{
    return typeid(series) == typeid(CField) ? static_cast<const CField&>(series).Values() : nullptr;
}

// Cells of a series indexed by bar number over the range they were taken for.
struct CellView
{
    const double* cells; // the cell of bar `base`
    int base;
    double operator[](int bar) const { return cells[bar - base]; }
};

// A kernel's input as cells: a plain column's own cells, or the values of any
// other series fetched into a buffer range by range, so that the hot loops read
// cells whatever the input. An operator (CSeriesOperator) fetches each range in
// one call; other series are read through value().
class SeriesCells
{
public:
    explicit SeriesCells(const COperator& series);

    int count() const { return m_count; }
    // The cells of a plain column; null for any other series.
    const double* Plain() const { return m_plain; }
    // One value; the missing value outside the series.
    double Value(int bar) const
    {
        if (m_plain)
            return (bar >= 0 && bar < m_count) ? m_plain[bar] : NO_VALUE;
        return m_series.value(bar);
    }
    // Bars [from, to) of the series (0 <= from <= to <= count); a fetched
    // range stays valid until the next call.
    CellView Range(int from, int to);

private:
    const COperator& m_series;
    int m_count;
    const double* m_plain;
    const CSeriesOperator* m_blocks;
    std::vector<double> m_buffer;
};

// Makes sure an output holds cells up to end (exclusive) before a kernel writes
// them, so a caller that grew too little never makes a kernel write out of bounds.
inline double* PrepareOutput(CField& output, int end)
{
    if (output.Capacity() < end)
        output.Reserve(end, 60, NO_VALUE);
    return output.Values();
}

// Writes the missing value over [from, to) of prepared cells.
inline void FillMissing(double* cells, int from, int to)
{
    if (cells && from < to)
        std::fill(cells + std::max(from, 0), cells + to, NO_VALUE);
}

// out[i] = (a[i] + b[i]) * 0.5 over [0, count), the missing value where either cell is: the
// average of two prices of a bar. Each body gives the bits of the scalar formula.
void AverageCells(double* out, int count, const double* a, const double* b);

// out[i] = the true range of bar i over [0, count) from its high, low and the close before it
// (previousClose[i]): max(close, high) - min(close, low), or high - low where that close is
// missing, the missing value where the high or the low is. Each body gives the bits of the
// scalar formula.
void TrueRangeCells(double* out, int count, const double* high, const double* low,
                    const double* previousClose);

// The state a pass of one kernel into `output` keeps for the next pass (see
// KernelCheckpoint): a live tick computes the last bar again, and with the state after
// the bar before it in hand it computes that bar alone instead of replaying the window
// or the anchor block before it.
class Checkpoints
{
public:
    // kernel: the kernel's own code with every parameter the state depends on.
    Checkpoints(CField& output, const COperator& input, std::uint64_t kernel)
        : m_kept(output.Checkpoint()), m_input(&input), m_kernel(kernel)
    {
    }

    // The kept state when a pass from `start` may carry on from it: kept by this kernel
    // over this input, after a bar before start whose input value is still the same.
    const KernelCheckpoint* Usable(const SeriesCells& in, int start) const
    {
        const bool same = m_kept.kernel == m_kernel && m_kept.input == m_input && m_kept.bar >= 0 &&
                          m_kept.bar < std::min(start, in.count()) &&
                          in.Value(m_kept.bar) == m_kept.inputAtBar;
        return same ? &m_kept : nullptr;
    }

    // The bar after which a pass from `from` over `count` bars keeps its state: the one
    // before the last, or the state it starts from when it starts later.
    static int KeepBar(int from, int count) { return std::max(count - 2, from - 1); }

    // Keeps the state after `bar` (none before bar 0); the caller fills the returned vector.
    std::vector<double>* Keep(const SeriesCells& in, int bar)
    {
        if (bar < 0)
        {
            m_kept.kernel = 0;
            return nullptr;
        }
        m_kept.input = m_input;
        m_kept.kernel = m_kernel;
        m_kept.bar = bar;
        m_kept.inputAtBar = in.Value(bar);
        m_kept.state.clear();
        return &m_kept.state;
    }

    // The code of a kernel with one period.
    static constexpr std::uint64_t Code(int kernel, int n)
    {
        return static_cast<std::uint64_t>(kernel) << 32 | static_cast<std::uint32_t>(n);
    }

private:
    KernelCheckpoint& m_kept;
    const COperator* m_input;
    std::uint64_t m_kernel;
};

// The running sums of the averages are rebuilt from scratch at fixed bars (the
// first computable bar and every multiple of the block), so a calculation resumed
// at any bar repeats exactly the arithmetic of a full pass, and rounding never
// accumulates over a long series.
constexpr int AnchorBlock(int n)
{
    // Four periods, in 64 bits: a period past a quarter of INT_MAX must not wrap
    // (to a block of 0 at 2^30) but only rebuild no sum again within any series.
    return static_cast<int>(
        std::clamp(4 * static_cast<long long>(n), 256LL, static_cast<long long>(INT_MAX)));
}
inline bool IsAnchor(int bar, int first, int block)
{
    return bar == first || bar % block == 0;
}
inline int AnchorAtOrBefore(int bar, int first, int block)
{
    return std::max(first, bar - bar % block);
}

// The kernels are built for the baseline x86-64 instruction set. A few also carry a body
// for processors with the 512-bit vector instructions (AVX-512 F, VL, DQ and BW), compiled
// for them alone by a target attribute and chosen here at run time; a processor without
// them, or a tool that hides them, runs the baseline body.
enum class VectorWidth
{
    Baseline,
    Wide,
};

// The widest body this processor runs, or narrower where a test limited it.
VectorWidth ActiveVectorWidth();

namespace detail
{
// Whether the kernels take their wide bodies: 1 or 0, or -1 until first asked. Read inline,
// so that a kernel called once a bar chooses without a call.
extern std::atomic<signed char> g_useWide;
bool LearnUseWide();
} // namespace detail

inline bool UseWide()
{
    const signed char known = detail::g_useWide.load(std::memory_order_relaxed);
    return known >= 0 ? known != 0 : detail::LearnUseWide();
}
// True once the wide bodies are known to be chosen: one byte to test, for a kernel
// called once a bar that leaves learning the choice to a path out of line.
inline bool KnownWide()
{
    return detail::g_useWide.load(std::memory_order_relaxed) > 0;
}
// True once the baseline bodies are known to be chosen, the same test for the other choice.
inline bool KnownBaseline()
{
    return detail::g_useWide.load(std::memory_order_relaxed) == 0;
}
// Limits the kernels to `width` at most, process-wide, until limited again; tests run
// both bodies through it.
void LimitVectorWidth(VectorWidth width);

#if defined(__x86_64__) && defined(__GNUC__)
// Where wide bodies are built at all.
#define KV_WIDE_BODIES 1
// Compiles one function of a wide body for the instructions UseWide checks for and those
// every processor with them has too. Only ever on functions: a whole file built for them
// could leave the linker an inline function shared with baseline callers in these
// instructions.
#define KV_WIDE_TARGET __attribute__((target("avx2,fma,popcnt,avx512f,avx512vl,avx512dq,avx512bw")))

// The lanes among `lanes` whose cells hold the missing value, compared by the bits.
KV_WIDE_TARGET inline __mmask8 MissingLanes(__m512d cells, __mmask8 lanes = 0xFF)
{
    const __m512i missing = _mm512_set1_epi64(static_cast<long long>(std::bit_cast<std::uint64_t>(NO_VALUE)));
    return _mm512_mask_cmpeq_epi64_mask(lanes, _mm512_castpd_si512(cells), missing);
}

// The lanes among `lanes` whose cells hold a value.
KV_WIDE_TARGET inline __mmask8 PresentLanes(__m512d cells, __mmask8 lanes = 0xFF)
{
    const __m512i missing = _mm512_set1_epi64(static_cast<long long>(std::bit_cast<std::uint64_t>(NO_VALUE)));
    return _mm512_mask_cmpneq_epi64_mask(lanes, _mm512_castpd_si512(cells), missing);
}

// Eight consecutive cells from a stream read in whole cache lines: a 64-byte load that
// straddles two lines costs here as much as the rest of a light kernel's step, and the
// streams a step reads (a lagged cell and the one before it, two columns) rarely all start
// a line. Each step loads the next line and picks the eight cells out of it and the line
// before, by a shift constant over the stream.
class LineStream
{
public:
    // From cells[0] on; the line holding it must lie within the series.
    KV_WIDE_TARGET explicit LineStream(const double* cells)
    {
        constexpr std::uintptr_t Line = 64;
        m_line = reinterpret_cast<const double*>(reinterpret_cast<std::uintptr_t>(cells) & ~(Line - 1));
        m_shift =
            _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(cells - m_line));
        m_last = _mm512_load_pd(m_line);
    }

    // The next eight cells; reads the line after the one holding the last of them.
    KV_WIDE_TARGET __m512d Next()
    {
        m_line += 8;
        m_before = m_last;
        m_last = _mm512_load_pd(m_line);
        return _mm512_permutex2var_pd(m_before, m_shift, m_last);
    }

    // The eight cells one on from those Next gave last, out of the same two lines.
    KV_WIDE_TARGET __m512d OneOn() const
    {
        return _mm512_permutex2var_pd(m_before, _mm512_add_epi64(m_shift, _mm512_set1_epi64(1)), m_last);
    }

private:
    const double* m_line;
    __m512i m_shift;
    __m512d m_before;
    __m512d m_last;
};
#endif

} // namespace kernel
