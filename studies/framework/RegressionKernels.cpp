#include "studies/framework/RegressionKernels.h"

#include "studies/framework/KernelWindows.h"

#include <algorithm>
#include <cmath>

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
template <class Reader> Sums Gather(const Reader& in, int a, int b)
{
    Sums s;
    int j = std::max(a, 0);
    const int last = std::min(b, in.count() - 1);
    for (; j <= last; ++j)
        if (kernel::HasValue(in.At(j)))
            break;
    if (j > last)
        return s;
    s.first = in.At(j);
    for (; j <= last; ++j)
    {
        const double v = in.At(j);
        const bool present = kernel::HasValue(v);
        const double y = kernel::KeepOrZero(v - s.first, present);
        s.y += y;
        s.xy += s.n * y;
        s.yy += y * y;
        s.n += present;
    }
    return s;
}
} // namespace regression

void CalcLinearRegression(const COperator& series, int a, int b, double& intercept, double& slope,
                          double& standardError)
{
    regression::Sums s;
    kernel::WithReader(series, [&](const auto& in) { s = regression::Gather(in, a, b); });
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
    // x = 0 .. n - 1: their sum and sum of squares are known.
    const double n = s.n;
    const double sx = n * (n - 1) / 2;
    const double sxx = (n - 1) * n * (2 * n - 1) / 6;
    slope = (n * s.xy - sx * s.y) / (n * sxx - sx * sx);
    const double offset = (s.y - slope * sx) / n;
    // The residuals of a least-squares line: sum of y^2 - intercept x sum of y - slope x sum of xy.
    const double residuals = std::max(s.yy - offset * s.y - slope * s.xy, 0.0);
    intercept = offset + s.first;
    standardError = std::sqrt(residuals / n);
}
