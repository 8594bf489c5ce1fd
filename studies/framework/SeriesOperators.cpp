#include "studies/framework/SeriesOperators.h"

#include "studies/framework/KernelLoops.h"
#include "studies/framework/KernelSupport.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <tuple>

const double* COperatorInput::Cells(int from, int to) const
{
    return m_plain && from >= 0 && to <= m_plain->CField::count() ? m_plain->Values() + from : nullptr;
}

const double* COperatorInput::Block(int from, int to, double* room) const
{
    if (const double* cells = Cells(from, to))
        return cells;
    if (m_plain)
    {
        // Bars outside the column are missing.
        const int count = m_plain->CField::count();
        const int first = std::clamp(from, 0, to);
        const int end = std::clamp(count, first, to);
        std::fill(room, room + (first - from), NO_VALUE);
        std::copy(m_plain->Values() + first, m_plain->Values() + end, room + (first - from));
        std::fill(room + (end - from), room + (to - from), NO_VALUE);
    }
    else if (const auto* blocks = dynamic_cast<const CSeriesOperator*>(&m_series))
        blocks->Fetch(from, to, room);
    else
        for (int i = from; i < to; ++i)
            room[i - from] = m_series.value(i);
    return room;
}

namespace series_operators
{
// Reads the inputs at bar i in argument order and hands their values to
// `combine`; missing as soon as one is, and the inputs after it are not read.
template <class Combine, class... Inputs> double ReadInOrder(int i, Combine combine, const Inputs&... inputs)
{
    std::array<double, sizeof...(Inputs)> values{};
    auto present = [i](const COperatorInput& input, double& value)
    {
        value = input.value(i);
        return value != NO_VALUE;
    };
    size_t next = 0;
    const bool complete = (present(inputs, values[next++]) && ...);
    return complete ? std::apply(combine, values) : NO_VALUE;
}

// An input read at bar i - lag.
struct Lagged
{
    const COperatorInput& input;
    int lag = 0;
};

// The bars of a fetch are taken this many at a time, each input's block on the stack.
constexpr int Chunk = 512;

// cells(out + (i - from), bars, each input's cells from bar i - lag...) over bars [from, to):
// in one call where every input is a plain column holding all of its bars, else a chunk of
// bars at a time.
template <class Cells, class... Inputs>
void FetchCells(int from, int to, double* out, Cells cells, const Inputs&... inputs)
{
    const auto whole = [&](const auto& lagged)
    { return lagged.input.Cells(from - lagged.lag, to - lagged.lag); };
    if (const std::array<const double*, sizeof...(Inputs)> plain{whole(inputs)...};
        std::find(plain.begin(), plain.end(), nullptr) == plain.end())
        return std::apply([&](const auto*... columns) { cells(out, to - from, columns...); }, plain);
    std::array<std::array<double, Chunk>, sizeof...(Inputs)> room;
    for (int chunk = from; chunk < to; chunk += Chunk)
    {
        const int end = std::min(to - chunk, Chunk) + chunk;
        size_t next = 0;
        const auto block = [&](const auto& lagged)
        {
            const auto& [input, lag] = lagged;
            return input.Block(chunk - lag, end - lag, room[next++].data());
        };
        // Evaluated in order: each block takes the next room.
        const std::array<const double*, sizeof...(Inputs)> blocks{block(inputs)...};
        std::apply([&](const auto*... columns) { cells(out + (chunk - from), end - chunk, columns...); },
                   blocks);
    }
}

// out[i - from] = map(the inputs' values at bar i - lag...) for bars [from, to): `map` is
// built from the lane helpers of KernelLoops.h, so that it runs as a straight vector loop
// over the inputs' cells.
template <class Map, class... Inputs>
void FetchMapped(int from, int to, double* out, Map map, const Inputs&... inputs)
{
    FetchCells(
        from, to, out,
        [&](double* cells, int bars, const auto*... columns)
        { kernel::MapCells(cells, bars, map, columns...); },
        inputs...);
}

} // namespace series_operators

double CTypicalPriceOperator::value(int i) const
{
    return series_operators::ReadInOrder(
        i, [](double a, double b, double c) { return (a + b + c) / 3; }, m_a, m_b, m_c);
}

int CTypicalPriceOperator::count() const
{
    return std::min({m_a.count(), m_b.count(), m_c.count()});
}

void CTypicalPriceOperator::Fetch(int from, int to, double* out) const
{
    series_operators::FetchMapped(
        from, to, out,
        [](auto a, auto b, auto c) { return kernel::ValueIf(kernel::AllPresent(a, b, c), (a + b + c) / 3); },
        series_operators::Lagged{m_a}, series_operators::Lagged{m_b}, series_operators::Lagged{m_c});
}

double CAveragePriceOperator::value(int i) const
{
    return series_operators::ReadInOrder(
        i, [](double a, double b) { return (a + b) * 0.5; }, m_a, m_b);
}

int CAveragePriceOperator::count() const
{
    return std::min(m_a.count(), m_b.count());
}

void CAveragePriceOperator::Fetch(int from, int to, double* out) const
{
    series_operators::FetchCells(from, to, out, kernel::AverageCells, series_operators::Lagged{m_a},
                                 series_operators::Lagged{m_b});
}

double CInvertOperator::value(int i) const
{
    const double x = m_x.value(i);
    return x == NO_VALUE ? NO_VALUE : m_k - x;
}

void CInvertOperator::Fetch(int from, int to, double* out) const
{
    const double k = m_k;
    series_operators::FetchMapped(
        from, to, out, [k](auto x) { return kernel::ValueIf(kernel::Present(x), k - x); },
        series_operators::Lagged{m_x});
}

double CAbsMomentumOperator::value(int i) const
{
    const double x = m_x.value(i);
    if (x == NO_VALUE)
        return NO_VALUE;
    const double lagged = m_x.value(i - m_lag);
    if (lagged == NO_VALUE)
        return NO_VALUE;
    return std::fabs(x - lagged);
}

void CAbsMomentumOperator::Fetch(int from, int to, double* out) const
{
    // A lag that reaches before every bar (or past them) reads no value: the bar is missing.
    if (static_cast<long long>(from) - m_lag < INT_MIN || static_cast<long long>(to) - m_lag > INT_MAX)
        return std::fill(out, out + (to - from), NO_VALUE);
    series_operators::FetchMapped(
        from, to, out,
        [](auto x, auto lagged)
        { return kernel::ValueIf(kernel::AllPresent(x, lagged), kernel::Abs(x - lagged)); },
        series_operators::Lagged{m_x}, series_operators::Lagged{m_x, m_lag});
}

double CTrueRangeOperator::value(int i) const
{
    return series_operators::ReadInOrder(
        i,
        [&](double high, double low)
        {
            const double previousClose = m_close.value(i - 1);
            if (previousClose == NO_VALUE)
                return high - low;
            return std::max(previousClose, high) - std::min(previousClose, low);
        },
        m_high, m_low);
}

void CTrueRangeOperator::Fetch(int from, int to, double* out) const
{
    series_operators::FetchCells(from, to, out, kernel::TrueRangeCells, series_operators::Lagged{m_high},
                                 series_operators::Lagged{m_low}, series_operators::Lagged{m_close, 1});
}

double CAbsDiffOperator::value(int i) const
{
    return series_operators::ReadInOrder(
        i, [](double a, double b) { return std::fabs(a - b); }, m_a, m_b);
}

int CAbsDiffOperator::count() const
{
    return std::min(m_a.count(), m_b.count());
}

void CAbsDiffOperator::Fetch(int from, int to, double* out) const
{
    series_operators::FetchMapped(
        from, to, out,
        [](auto a, auto b) { return kernel::ValueIf(kernel::AllPresent(a, b), kernel::Abs(a - b)); },
        series_operators::Lagged{m_a}, series_operators::Lagged{m_b});
}

double CAbsValueOperator::value(int i) const
{
    const double x = m_x.value(i);
    return x == NO_VALUE ? NO_VALUE : std::fabs(x);
}

void CAbsValueOperator::Fetch(int from, int to, double* out) const
{
    series_operators::FetchMapped(
        from, to, out, [](auto x) { return kernel::ValueIf(kernel::Present(x), kernel::Abs(x)); },
        series_operators::Lagged{m_x});
}
