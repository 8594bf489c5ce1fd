#pragma once

#include "options/spread/OptionSpread.h"

#include <cstdint>
#include <vector>

// What a cached curve is computed from: the spread, the plot line's curve date, the legs'
// volatilities and the interest rate.
struct CurveKey
{
    OptionSpread spread;
    std::int32_t curveDate = 0;
    std::vector<double> volatilities;
    double rate = 0.0;

    // The curve cache's order: the spread's legs (CompareLegVectors; the cached strategy code
    // takes no part), the date, the volatilities element by element (a prefix first), the rate.
    // A volatility or rate that is no number orders after every number and equal to another
    // one, so that keys with unknown volatilities still keep a map in order.
    bool operator<(const CurveKey& other) const;
};

// The order of the displayed curves: date, rate, then the spread (equal legs are one spread),
// then the volatilities; numbers that are NaN as in the cache's order.
struct CurrentCurveLess
{
    bool operator()(const CurveKey& a, const CurveKey& b) const;
};
