#include "studies/framework/SeriesOperators.h"

#include <algorithm>
#include <cmath>

// Inputs are read in argument order and reading stops at the first missing one.

double CTypicalPriceOperator::value(int i) const
{
    const double a = m_a.value(i);
    if (a == NO_VALUE)
        return NO_VALUE;
    const double b = m_b.value(i);
    if (b == NO_VALUE)
        return NO_VALUE;
    const double c = m_c.value(i);
    if (c == NO_VALUE)
        return NO_VALUE;
    return (a + b + c) / 3;
}

int CTypicalPriceOperator::count() const
{
    return std::min({m_a.count(), m_b.count(), m_c.count()});
}

double CAveragePriceOperator::value(int i) const
{
    const double a = m_a.value(i);
    if (a == NO_VALUE)
        return NO_VALUE;
    const double b = m_b.value(i);
    if (b == NO_VALUE)
        return NO_VALUE;
    return (a + b) * 0.5;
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
    const double high = m_high.value(i);
    if (high == NO_VALUE)
        return NO_VALUE;
    const double low = m_low.value(i);
    if (low == NO_VALUE)
        return NO_VALUE;
    const double previousClose = m_close.value(i - 1);
    if (previousClose == NO_VALUE)
        return high - low;
    return std::max(previousClose, high) - std::min(previousClose, low);
}

double CAbsDiffOperator::value(int i) const
{
    const double a = m_a.value(i);
    if (a == NO_VALUE)
        return NO_VALUE;
    const double b = m_b.value(i);
    if (b == NO_VALUE)
        return NO_VALUE;
    return std::fabs(a - b);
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
