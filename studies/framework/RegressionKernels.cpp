#include "studies/framework/RegressionKernels.h"

#include "studies/framework/KernelWindows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The same over a plain column's cells, two points at a time: one lane takes the points
// at even distances from the first present one, the other those at odd distances, and
// the lanes are added at the end, which halves the chains of additions. A missing value
// is masked to +0, which adds nothing to sums that start at +0; the first point adds +0
// too. Each lane's x is the number of the pair's first point plus, in the second lane,
// whether the first is present; the count is the x after the last point. A first value
// that is not finite makes every masked term NaN, so those take the weighted loop.
[[gnu::always_inline]] inline Sums GatherCells(const double* cells, int from, int last)
{
    int j = from;
    while (j <= last && !kernel::HasValue(cells[j]))
        ++j;
    if (j > last)
        return {};
#if defined(__SSE2__)
    if (std::isfinite(cells[j]))
    {
        const __m128d missing = _mm_set1_pd(NO_VALUE);
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d zero = _mm_setzero_pd();
        const __m128d first = _mm_set1_pd(cells[j]);
        __m128d y = zero;
        __m128d xy = zero;
        __m128d yy = zero;
        __m128d x = zero;
        int k = j;
        for (; k < last; k += 2)
        {
            const __m128d v = _mm_loadu_pd(cells + k);
            const __m128d present = _mm_cmpneq_pd(v, missing);
            const __m128d term = _mm_and_pd(_mm_sub_pd(v, first), present);
            const __m128d counted = _mm_and_pd(present, one);
            const __m128d lanes = _mm_add_pd(x, _mm_unpacklo_pd(zero, counted));
            y = _mm_add_pd(y, term);
            xy = _mm_add_pd(xy, _mm_mul_pd(lanes, term));
            yy = _mm_add_pd(yy, _mm_mul_pd(term, term));
            x = _mm_add_pd(x, _mm_add_pd(counted, _mm_shuffle_pd(counted, counted, 1)));
        }
        if (k == last)
        {
            // The odd point out goes to the first lane.
            const __m128d v = _mm_load_sd(cells + k);
            const __m128d present = _mm_cmpneq_sd(v, missing);
            const __m128d term = _mm_and_pd(_mm_sub_sd(v, first), present);
            y = _mm_add_sd(y, term);
            xy = _mm_add_sd(xy, _mm_mul_sd(x, term));
            yy = _mm_add_sd(yy, _mm_mul_sd(term, term));
            x = _mm_add_sd(x, _mm_and_pd(present, one));
        }
        Sums s;
        s.n = _mm_cvttsd_si32(x);
        s.first = _mm_cvtsd_f64(first);
        s.y = _mm_cvtsd_f64(_mm_add_sd(y, _mm_unpackhi_pd(y, y)));
        s.xy = _mm_cvtsd_f64(_mm_add_sd(xy, _mm_unpackhi_pd(xy, xy)));
        s.yy = _mm_cvtsd_f64(_mm_add_sd(yy, _mm_unpackhi_pd(yy, yy)));
        return s;
    }
#endif
    return Gather([cells](int i) { return cells[i]; }, j, last);
}

// 1 / n, its square, 12 / (n^2 (n^2 - 1)) and that over n^2 for n points: the same
// expressions at compile time and at run time, so a tabled count gives the bits a
// computed one does.
struct Factors
{
    double perPoint = 0.0;
    double perPointSquared = 0.0;
    double perSpread = 0.0;
    double perSpreadPerPointSquared = 0.0;
};

constexpr Factors FactorsOf(int count)
{
    const double n = count;
    const double perPoint = 1.0 / n;
    const double perSpread = 12.0 / (n * n * (n * n - 1));
    return {perPoint, perPoint * perPoint, perSpread, perSpread * (perPoint * perPoint)};
}

constexpr int TabledCounts = 256;

constexpr std::array<Factors, TabledCounts> TableFactors()
{
    std::array<Factors, TabledCounts> table{};
    for (int n = 2; n < TabledCounts; ++n)
        table[static_cast<size_t>(n)] = FactorsOf(n);
    return table;
}

constexpr std::array<Factors, TabledCounts> Tabled = TableFactors();
} // namespace regression

namespace regression
{
// The sums of a series read through value(), kept out of line so that the plain columns'
// path needs no registers saved across calls.
[[gnu::noinline]] Sums GatherValues(const COperator& series, int from, int b)
{
    return Gather([&series](int j) { return series.value(j); }, from, std::min(b, series.count() - 1));
}
} // namespace regression

void CalcLinearRegression(const COperator& series, int a, int b, double& intercept, double& slope,
                          double& standardError)
{
    const int from = std::max(a, 0);
    regression::Sums s;
    if (typeid(series) == typeid(CField))
    {
        // A qualified call: the count of a plain column without the virtual call.
        const CField& field = static_cast<const CField&>(series);
        s = regression::GatherCells(field.Values(), from, std::min(b, field.CField::count() - 1));
    }
    else
        s = regression::GatherValues(series, from, b);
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
    // n^2 (n^2 - 1) / 12. Windows of the usual lengths take the factors from a table,
    // which spares each call its divisions.
    const double n = s.n;
    const regression::Factors f =
        s.n < regression::TabledCounts ? regression::Tabled[s.n] : regression::FactorsOf(s.n);
    const double sx = n * (n - 1) / 2;
    const double spread = n * s.xy - sx * s.y;
    slope = spread * f.perSpread;
    intercept = (s.y - slope * sx) * f.perPoint + s.first;
    // The mean squared residual of a least-squares line, y^2 / n - (y / n)^2 - slope^2 Sxx / n,
    // as three products that do not wait for the slope or the intercept.
    const double residuals =
        s.yy * f.perPoint - s.y * s.y * f.perPointSquared - spread * spread * f.perSpreadPerPointSquared;
    standardError = std::sqrt(std::max(residuals, 0.0));
}
