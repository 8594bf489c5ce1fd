#include "studies/framework/RegressionKernels.h"

#include "studies/framework/KernelWindows.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace regression
{
struct Sums
{
    int n = 0;
    double first = 0.0; // the first present value; the sums are of y - first
    double y = 0.0;
    double xy = 0.0;
    double yy = 0.0;
};

// One pass over the points. The values are taken relative to the first one, which
// leaves the slope and the residuals as they are and keeps the sum of squares small.
template <class Read> Sums Gather(Read read, int from, int last)
{
    Sums s;
    int j = from;
    while (j <= last && !kernel::HasValue(read(j)))
        ++j;
    if (j > last)
        return s;
    s.first = read(j);
    double x = 0.0;
    for (; j <= last; ++j)
    {
        // A missing value (finite, the smallest double) counts with weight 0: no branch.
        const double v = read(j);
        const double weight = kernel::HasValue(v);
        const double y = (v - s.first) * weight;
        s.y += y;
        s.xy += x * y;
        s.yy += y * y;
        x += weight;
    }
    s.n = static_cast<int>(x);
    return s;
}
} // namespace regression

void CalcLinearRegression(const COperator& series, int a, int b, double& intercept, double& slope,
                          double& standardError)
{
    const int from = std::max(a, 0);
    const int last = std::min(b, series.count() - 1);
    regression::Sums s;
    if (typeid(series) == typeid(CField))
    {
        const double* cells = static_cast<const CField&>(series).Values();
        s = regression::Gather([cells](int j) { return cells[j]; }, from, last);
    }
    else
        s = regression::Gather([&series](int j) { return series.value(j); }, from, last);
    if (s.n == 0)
    {
        intercept = slope = standardError = NO_VALUE;
        return;
    }
    if (s.n == 1)
    {
        intercept = s.first;
        slope = 0.0;
        standardError = 0.0;
        return;
    }
    // x = 0 .. n - 1: their sum and sum of squares are known, and n Sxx - Sx^2 is
    // n^2 (n^2 - 1) / 12. The reciprocals do not wait for the sums, so the divisions
    // run while the points are gathered.
    const double n = s.n;
    const double perPoint = 1.0 / n;
    const double perSpread = 12.0 / (n * n * (n * n - 1));
    const double sx = n * (n - 1) / 2;
    slope = (n * s.xy - sx * s.y) * perSpread;
    const double offset = (s.y - slope * sx) * perPoint;
    // The residuals of a least-squares line: sum of y^2 - intercept x sum of y - slope x sum of xy.
    const double residuals = std::max(s.yy - offset * s.y - slope * s.xy, 0.0);
    intercept = offset + s.first;
    standardError = std::sqrt(residuals * perPoint);
}
