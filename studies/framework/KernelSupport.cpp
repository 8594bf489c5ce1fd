#include "studies/framework/KernelSupport.h"

#include "studies/framework/SeriesOperators.h"

#include <algorithm>
#include <atomic>

namespace kernel
{
SeriesCells::SeriesCells(const COperator& series)
    : m_series(series), m_count(std::max(series.count(), 0)), m_plain(PlainCells(series)),
      m_blocks(m_plain ? nullptr : dynamic_cast<const CSeriesOperator*>(&series))
{
}

CellView SeriesCells::Range(int from, int to)
{
    if (m_plain)
        return CellView{m_plain + from, from};
    m_buffer.resize(static_cast<size_t>(std::max(to - from, 1)));
    double* out = m_buffer.data();
    // An operator hands out the block in one call; any other series a value at a time.
    if (m_blocks)
        m_blocks->Fetch(from, to, out);
    else
        for (int i = from; i < to; ++i)
            out[i - from] = m_series.value(i);
    return CellView{out, from};
}

namespace
{
#if defined(KV_WIDE_BODIES)
// (x + y) * 0.5 in the lanes where both are present, the missing value in the others.
KV_WIDE_TARGET inline __m512d AverageLanes(__m512d x, __m512d y, __mmask8 lanes)
{
    return _mm512_mask_mul_pd(_mm512_set1_pd(NO_VALUE), PresentLanes(x, lanes) & PresentLanes(y, lanes),
                              _mm512_add_pd(x, y), _mm512_set1_pd(0.5));
}

// The first `bars` (1 to 8) of eight bars, by masks that neither read nor write past them.
KV_WIDE_TARGET inline void AverageSome(double* out, int bars, const double* a, const double* b)
{
    const auto lanes = static_cast<__mmask8>((1u << bars) - 1);
    _mm512_mask_storeu_pd(
        out, lanes, AverageLanes(_mm512_maskz_loadu_pd(lanes, a), _mm512_maskz_loadu_pd(lanes, b), lanes));
}

// Eight bars a step, each storing one whole cache line and reading its inputs' lines whole
// (see LineStream): a pass over a long series is bound by memory traffic, and a 64-byte
// access that straddles two lines costs as much as the rest of a step. Masked steps take
// the bars up to out's first line boundary at or after bar 7 (from there on, the line
// holding an input's cell starts within the input) and the last 8 to 15, whose next lines
// the streams must not read.
KV_WIDE_TARGET void AverageCellsWide(double* out, int count, const double* a, const double* b)
{
    const int boundary = static_cast<int>(-reinterpret_cast<std::uintptr_t>(out) % 64 / 8);
    const int lead = std::min(boundary < 7 ? boundary + 8 : boundary, count);
    int i = 0;
    for (; i < lead; i += 8)
        AverageSome(out + i, std::min(lead - i, 8), a + i, b + i);
    i = std::max(lead, 0);
    if (count - i >= 16)
    {
        LineStream x(a + i);
        LineStream y(b + i);
        for (; count - i >= 16; i += 8)
            _mm512_store_pd(out + i, AverageLanes(x.Next(), y.Next(), 0xFF));
    }
    for (; i < count; i += 8)
        AverageSome(out + i, std::min(count - i, 8), a + i, b + i);
}

// The true ranges of eight bars in the lanes among `lanes` where the high and the low are
// present, the missing value in the others. maxpd and minpd give their second operand on
// ties and NaNs, as std::max and std::min give their first: the close.
KV_WIDE_TARGET inline __m512d TrueRangeLanes(__m512d high, __m512d low, __m512d close, __mmask8 lanes)
{
    // (The forms with a mask of all lanes: those without read an undefined register, which
    // this compiler's headers warn of.)
    const __m512d full =
        _mm512_sub_pd(_mm512_maskz_max_pd(0xFF, high, close), _mm512_maskz_min_pd(0xFF, low, close));
    const __m512d range = _mm512_mask_blend_pd(PresentLanes(close, lanes), _mm512_sub_pd(high, low), full);
    return _mm512_mask_blend_pd(PresentLanes(high, lanes) & PresentLanes(low, lanes),
                                _mm512_set1_pd(NO_VALUE), range);
}

KV_WIDE_TARGET inline void TrueRangeSome(double* out, int bars, const double* high, const double* low,
                                         const double* close)
{
    const auto lanes = static_cast<__mmask8>((1u << bars) - 1);
    _mm512_mask_storeu_pd(out, lanes,
                          TrueRangeLanes(_mm512_maskz_loadu_pd(lanes, high),
                                         _mm512_maskz_loadu_pd(lanes, low),
                                         _mm512_maskz_loadu_pd(lanes, close), lanes));
}

// As AverageCellsWide, with three streams.
KV_WIDE_TARGET void TrueRangeCellsWide(double* out, int count, const double* high, const double* low,
                                       const double* close)
{
    const int boundary = static_cast<int>(-reinterpret_cast<std::uintptr_t>(out) % 64 / 8);
    const int lead = std::min(boundary < 7 ? boundary + 8 : boundary, count);
    int i = 0;
    for (; i < lead; i += 8)
        TrueRangeSome(out + i, std::min(lead - i, 8), high + i, low + i, close + i);
    i = std::max(lead, 0);
    if (count - i >= 16)
    {
        LineStream h(high + i);
        LineStream l(low + i);
        LineStream c(close + i);
        for (; count - i >= 16; i += 8)
            _mm512_store_pd(out + i, TrueRangeLanes(h.Next(), l.Next(), c.Next(), 0xFF));
    }
    for (; i < count; i += 8)
        TrueRangeSome(out + i, std::min(count - i, 8), high + i, low + i, close + i);
}
#endif
} // namespace

void TrueRangeCells(double* out, int count, const double* high, const double* low,
                    const double* previousClose)
{
#if defined(KV_WIDE_BODIES)
    if (UseWide())
        return TrueRangeCellsWide(out, count, high, low, previousClose);
#endif
    MapCells(
        out, count,
        [](auto h, auto l, auto c)
        { return ValueIf(AllPresent(h, l), Select(Present(c), Max(c, h) - Min(c, l), h - l)); },
        high, low, previousClose);
}

void AverageCells(double* out, int count, const double* a, const double* b)
{
#if defined(KV_WIDE_BODIES)
    if (UseWide())
        return AverageCellsWide(out, count, a, b);
#endif
    MapCells(
        out, count, [](auto x, auto y) { return ValueIf(AllPresent(x, y), (x + y) * 0.5); }, a, b);
}

namespace
{
// Whether the processor runs the wide bodies, asked once.
bool ProcessorRunsWide()
{
#if defined(KV_WIDE_BODIES)
    static const bool wide = []
    {
        // These also check that the system saves the 512-bit registers.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    }();
    return wide;
#else
    return false;
#endif
}
} // namespace

namespace detail
{
constinit std::atomic<signed char> g_useWide{-1};

bool LearnUseWide()
{
    const bool wide = ProcessorRunsWide();
    // Only over "not yet asked": a limit set meanwhile stands.
    signed char known = -1;
    if (!g_useWide.compare_exchange_strong(known, static_cast<signed char>(wide), std::memory_order_relaxed))
        return known != 0;
    return wide;
}
} // namespace detail

VectorWidth ActiveVectorWidth()
{
    return UseWide() ? VectorWidth::Wide : VectorWidth::Baseline;
}

void LimitVectorWidth(VectorWidth width)
{
    detail::g_useWide.store(static_cast<signed char>(width == VectorWidth::Wide && ProcessorRunsWide()),
                            std::memory_order_relaxed);
}
} // namespace kernel
