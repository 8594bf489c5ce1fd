/*
 * Rounds the magnitude, then restores the sign: -7 in steps of 2 gives -8.
 */
#include "core/util/Rounding.h"

#include <cmath>

double RoundToIncrement(double value, double increment)
{
    if (increment == 0.0)
        return 0.0;
    const double step = std::fabs(increment);
    const double rounded = std::floor(std::fabs(value / increment) + 0.5) * step;
    return value < 0.0 ? -rounded : rounded;
}
