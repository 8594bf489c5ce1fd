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

// The same over a plain column's cells. A missing value is masked to +0 rather than
// weighted to -0 or +0: either adds nothing to sums that start at +0 with a +0 term,
// and the mask spares each point a conversion and a multiplication. The first point
// adds +0 to each sum, so the loop starts at the second. The points are counted before
// the sums are taken, so that what depends on the count only need not wait for them. A
// first value that is not finite makes every weighted term NaN, so those take the
// weighted loop.
inline Sums GatherCells(const double* cells, int from, int last)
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
        Sums s;
        // Each lane counts down once per missing value.
        __m128i gaps = _mm_setzero_si128();
        int k = j;
        for (; last - k >= 1; k += 2)
            gaps = _mm_add_epi64(gaps, _mm_castpd_si128(_mm_cmpeq_pd(_mm_loadu_pd(cells + k), missing)));
        alignas(16) long long lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), gaps);
        s.n = last - j + 1 + static_cast<int>(lanes[0] + lanes[1]) - (k == last && !kernel::HasValue(cells[k]));
        const __m128d one = _mm_set_sd(1.0);
        const __m128d first = _mm_set_sd(cells[j]);
        __m128d y = _mm_setzero_pd();
        __m128d xy = _mm_setzero_pd();
        __m128d yy = _mm_setzero_pd();
        __m128d x = one;
        for (k = j + 1; k <= last; ++k)
        {
            const __m128d v = _mm_load_sd(cells + k);
            const __m128d present = _mm_cmpneq_sd(v, missing);
            const __m128d term = _mm_and_pd(_mm_sub_sd(v, first), present);
            y = _mm_add_sd(y, term);
            xy = _mm_add_sd(xy, _mm_mul_sd(x, term));
            yy = _mm_add_sd(yy, _mm_mul_sd(term, term));
            x = _mm_add_sd(x, _mm_and_pd(present, one));
        }
        s.first = _mm_cvtsd_f64(first);
        s.y = _mm_cvtsd_f64(y);
        s.xy = _mm_cvtsd_f64(xy);
        s.yy = _mm_cvtsd_f64(yy);
        return s;
    }
#endif
    return Gather([cells](int i) { return cells[i]; }, j, last);
}
// 1 / n and 12 / (n^2 (n^2 - 1)) for n points: the same expressions at compile time and
// at run time, so a tabled count gives the bits a computed one does.
struct Reciprocals
{
    double perPoint = 0.0;
    double perSpread = 0.0;
};

constexpr Reciprocals ReciprocalsOf(int count)
{
    const double n = count;
    return {1.0 / n, 12.0 / (n * n * (n * n - 1))};
}

constexpr int TabledCounts = 256;

constexpr std::array<Reciprocals, TabledCounts> TableReciprocals()
{
    std::array<Reciprocals, TabledCounts> table{};
    for (int n = 2; n < TabledCounts; ++n)
        table[static_cast<size_t>(n)] = ReciprocalsOf(n);
    return table;
}

constexpr std::array<Reciprocals, TabledCounts> Tabled = TableReciprocals();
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
        s = regression::Gather([&series](int j) { return series.value(j); }, from,
                               std::min(b, series.count() - 1));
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
    // n^2 (n^2 - 1) / 12. Windows of the usual lengths take both reciprocals from a
    // table, which spares each call two divisions.
    const double n = s.n;
    const regression::Reciprocals r =
        s.n < regression::TabledCounts ? regression::Tabled[s.n] : regression::ReciprocalsOf(s.n);
    const double perPoint = r.perPoint;
    const double perSpread = r.perSpread;
    const double sx = n * (n - 1) / 2;
    slope = (n * s.xy - sx * s.y) * perSpread;
    const double offset = (s.y - slope * sx) * perPoint;
    // The residuals of a least-squares line: sum of y^2 - intercept x sum of y - slope x sum of xy.
    const double residuals = std::max(s.yy - offset * s.y - slope * s.xy, 0.0);
    intercept = offset + s.first;
    standardError = std::sqrt(residuals * perPoint);
}
