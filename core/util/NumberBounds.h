#pragma once
// Numbers from outside (files, replies, typed text) turned into the ints the
// program counts and sizes with. A plain cast of a double out of int's range,
// or of a non-number, is undefined; these never are.

#include <cmath>

// The value held to [low, high], then truncated toward zero as a cast would
// truncate it; a non-number gives `missing`.
inline int ClampToInt(double value, int low, int high, int missing)
{
    if (std::isnan(value))
        return missing;
    if (value <= static_cast<double>(low))
        return low;
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<int>(value);
}
