#include "studies/framework/KernelSupport.h"

#include "studies/framework/SeriesOperators.h"

#include <algorithm>
#include <atomic>

namespace kernel
{
namespace
{
// The true range of bars [from, to) (0 <= from, to <= the close's count) into
// out, the same values as CTrueRangeOperator::value gives, with its inputs plain.
void FetchTrueRange(const CTrueRangeOperator& trueRange, int from, int to, double* out)
{
    const double* high = PlainCells(trueRange.High());
    const double* low = PlainCells(trueRange.Low());
    const double* close = PlainCells(trueRange.Close());
    const int complete = std::clamp(std::min(trueRange.High().count(), trueRange.Low().count()), from, to);
    int i = from;
    if (i == 0 && i < complete)
    {
        // no previous close: the bar's own range
        out[0] = (Present(high[0]) && Present(low[0])) ? high[0] - low[0] : NO_VALUE;
        ++i;
    }
    if (i < complete)
    {
        MapCells(
            out + (i - from), complete - i,
            [](auto h, auto l, auto c)
            { return ValueIf(AllPresent(h, l), Select(Present(c), Max(c, h) - Min(c, l), h - l)); },
            high + i, low + i, close + (i - 1));
        i = complete;
    }
    std::fill(out + (i - from), out + (to - from), NO_VALUE);
}

// The average price of bars [from, to) (to <= the count of both inputs) into out, the
// same values as CAveragePriceOperator::value gives, with its inputs plain.
void FetchAveragePrice(const CAveragePriceOperator& average, int from, int to, double* out)
{
    MapCells(
        out, to - from, [](auto a, auto b) { return ValueIf(AllPresent(a, b), (a + b) * 0.5); },
        PlainCells(average.First()) + from, PlainCells(average.Second()) + from);
}
} // namespace

SeriesCells::SeriesCells(const COperator& series)
    : m_series(series), m_count(std::max(series.count(), 0)), m_plain(PlainCells(series))
{
}

CellView SeriesCells::Range(int from, int to)
{
    if (m_plain)
        return CellView{m_plain + from, from};
    m_buffer.resize(static_cast<size_t>(std::max(to - from, 1)));
    double* out = m_buffer.data();
    const auto* trueRange = typeid(m_series) == typeid(CTrueRangeOperator)
                                ? static_cast<const CTrueRangeOperator*>(&m_series)
                                : nullptr;
    const auto* averagePrice = typeid(m_series) == typeid(CAveragePriceOperator)
                                   ? static_cast<const CAveragePriceOperator*>(&m_series)
                                   : nullptr;
    if (trueRange && PlainCells(trueRange->High()) && PlainCells(trueRange->Low()) &&
        PlainCells(trueRange->Close()))
        FetchTrueRange(*trueRange, from, to, out);
    else if (averagePrice && PlainCells(averagePrice->First()) && PlainCells(averagePrice->Second()))
        FetchAveragePrice(*averagePrice, from, to, out);
    else
        for (int i = from; i < to; ++i)
            out[i - from] = m_series.value(i);
    return CellView{out, from};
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
