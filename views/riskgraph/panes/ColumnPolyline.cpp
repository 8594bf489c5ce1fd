/*
 * Samples a curve at every step-th column and collects the drawable points, starting at the first
 * sampled column with a non-negative price.
 */
#include "views/riskgraph/panes/ColumnPolyline.h"

#include <cmath>

std::vector<CPoint> ColumnPolyline(int columns, int step, const std::function<double(int)>& priceAt,
                                   const std::function<double(int)>& valueAt,
                                   const std::function<int(double)>& toY)
{
    std::vector<CPoint> points;
    if (step < 1)
        step = 1;
    int start = -1;
    for (int c = 0; c < columns; c += step)
        if (priceAt(c) >= 0)
        {
            start = c;
            break;
        }
    if (start < 0)
        return points;
    const auto visit = [&](int c)
    {
        if (priceAt(c) < 0)
            return;
        const double value = valueAt(c);
        if (std::isfinite(value))
            points.emplace_back(c, toY(value));
    };
    visit(start);
    // With 10 columns, step 3 and prices that are non-negative from column 2 on, the visited
    // columns are 3, 4 and 7.
    for (int c = start + 1; c < columns; c += step)
        visit(c);
    return points;
}
