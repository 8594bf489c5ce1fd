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
