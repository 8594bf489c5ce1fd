#pragma once
// The price series of the Elliott wave turning points tests: a slow swing
// with a quicker one over it, on which every setup kind finds setups.

#include <cmath>

namespace ewtptest
{
struct SwingCandle
{
    double open;
    double high;
    double low;
    double close;
};

inline SwingCandle SwingCandleAt(int i)
{
    const double mid = 100 + 15 * std::sin(i * 0.05) + 4 * std::sin(i * 0.7) + 0.03 * i;
    const double half = 1 + (i % 5) * 0.3;
    return {mid - 0.2, mid + half, mid - half, mid + ((i % 3) - 1) * 0.3};
}
} // namespace ewtptest
