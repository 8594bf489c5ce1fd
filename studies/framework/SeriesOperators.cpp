#include "studies/framework/SeriesOperators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace series_operators
{
// Reads the inputs at bar i in argument order and hands their values to
// `combine`; missing as soon as one is, and the inputs after it are not read.
template <class Combine, class... Inputs> double ReadInOrder(int i, Combine combine, const Inputs&... inputs)
{
    std::array<double, sizeof...(Inputs)> values{};
    auto present = [i](const COperator& input, double& value)
    {
        value = input.value(i);
        return value != NO_VALUE;
    };
    size_t next = 0;
    const bool complete = (present(inputs, values[next++]) && ...);
    return complete ? std::apply(combine, values) : NO_VALUE;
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

double CAveragePriceOperator::value(int i) const
{
    return series_operators::ReadInOrder(
        i, [](double a, double b) { return (a + b) * 0.5; }, m_a, m_b);
}

int CAveragePriceOperator::count() const
{
    return std::min(m_a.count(), m_b.count());
}

double CInvertOperator::value(int i) const
{
    const double x = m_x.value(i);
    return x == NO_VALUE ? NO_VALUE : m_k - x;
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

double CAbsDiffOperator::value(int i) const
{
    return series_operators::ReadInOrder(
        i, [](double a, double b) { return std::fabs(a - b); }, m_a, m_b);
}

int CAbsDiffOperator::count() const
{
    return std::min(m_a.count(), m_b.count());
}

double CAbsValueOperator::value(int i) const
{
    const double x = m_x.value(i);
    return x == NO_VALUE ? NO_VALUE : std::fabs(x);
}
