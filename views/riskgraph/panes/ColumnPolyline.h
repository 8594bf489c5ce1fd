#pragma once
// How the plot and the greek pane turn per-column values into a curve:
// painting uses one column in (extent / 960 + 1), so that wide plots draw no
// more points than a 960-pixel one.

#include "platform/base/Types.h"

#include <functional>
#include <vector>

// Painting uses one column in (extent / this + 1).
constexpr int kColumnStepDivisor = 960;

inline int ColumnStep(int extent)
{
    return extent / kColumnStepDivisor + 1;
}

// The points of a curve over `columns` columns: it starts at the first column
// 0, step, 2 x step ... whose price is not negative, goes on at that column
// + 1 and from there at every step-th column; columns whose price is negative
// or whose value is no number are left out, so the line joins across them.
// A point is (column, toY(value)).
std::vector<CPoint> ColumnPolyline(int columns, int step, const std::function<double(int)>& priceAt,
                                   const std::function<double(int)>& valueAt,
                                   const std::function<int(double)>& toY);
