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

// One pass over the points from the first present one, j. The values are taken relative
// to it, which leaves the slope and the residuals as they are and keeps the sum of
// squares small.
template <class Read> Sums Weighted(Read read, int j, int last)
{
    Sums s;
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

// The sums in two lanes that each take one half of the points in order, which halves the
// chains of additions. The first present point adds +0 to every sum, so an odd count of
// points leaves it out of the lanes and starts the first lane's count at 1. A missing
// value is masked to +0, which adds nothing to sums that start at +0, and is not counted.
// The sum of x y comes from running sums: a point numbered x adds its y once for each
// present point before it, so over a lane it is the lane's count times its sum of y less
// the running sums at its present points, and the second lane's points are numbered after
// the first lane's count. A first value that is not finite makes every masked term NaN, so
// those take the weighted pass. A plain column's cells and a series read through value()
// take the same steps, so both give the same bits. False where no point is present.
template <class Read> [[gnu::always_inline]] inline bool Gather(Read read, int from, int last, Sums& s)
{
    int j = from;
    while (!kernel::HasValue(read(j)))
        if (++j > last)
            return false;
#if defined(__SSE2__)
    if (std::isfinite(read(j)))
    {
        const __m128d missing = _mm_set1_pd(NO_VALUE);
        const __m128d first = _mm_set1_pd(read(j));
        const int odd = (last - j + 1) & 1;
        const int half = (last - j + 1) >> 1;
        const int lower = j + odd;
        __m128d y = _mm_setzero_pd();
        __m128d yy = _mm_setzero_pd();
        __m128d running = _mm_setzero_pd();
        __m128i count = _mm_cvtsi32_si128(odd);
        for (int i = lower; i < lower + half; ++i)
        {
            const __m128d v = _mm_set_pd(read(i + half), read(i));
            const __m128d present = _mm_cmpneq_pd(v, missing);
            const __m128d term = _mm_and_pd(_mm_sub_pd(v, first), present);
            count = _mm_sub_epi64(count, _mm_castpd_si128(present)); // a true mask is -1
            y = _mm_add_pd(y, term);
            yy = _mm_add_pd(yy, _mm_mul_pd(term, term));
            running = _mm_add_pd(running, _mm_and_pd(y, present));
        }
        const long long lowerCount = _mm_cvtsi128_si64(count);
        const long long upperCount = _mm_cvtsi128_si64(_mm_unpackhi_epi64(count, count));
        const double upperY = _mm_cvtsd_f64(_mm_unpackhi_pd(y, y));
        s.n = static_cast<int>(lowerCount + upperCount);
        s.first = _mm_cvtsd_f64(first);
        s.y = _mm_cvtsd_f64(y) + upperY;
        s.yy = _mm_cvtsd_f64(_mm_add_sd(yy, _mm_unpackhi_pd(yy, yy)));
        s.xy = static_cast<double>(lowerCount) * s.y + static_cast<double>(upperCount) * upperY -
               _mm_cvtsd_f64(_mm_add_sd(running, _mm_unpackhi_pd(running, running)));
        return true;
    }
#endif
    s = Weighted(read, j, last);
    return true;
}

// 1 for n = 1, else 1 / n and 12 / (n^2 (n^2 - 1)) with the products the fit takes of
// them, for n points numbered 0 .. n - 1: n Sxx - Sx^2 is n^2 (n^2 - 1) / 12. The same
// expressions at compile time and at run time, so a tabled count gives the bits a
// computed one does. One point has no spread: its factors of the spread are 0, which
// leaves a flat line through it with no error.
struct Factors
{
    double n;
    double sx; // the sum of the numbers
    double perSpread;
    double perPoint;
    double interceptPerSpread;
    double residualPerSpreadSquared;
};

constexpr Factors FactorsOf(int count)
{
    const double n = count;
    if (count < 2)
        return {n, 0.0, 0.0, 1.0, 0.0, 0.0};
    const double perPoint = 1.0 / n;
    const double perSpread = 12.0 / (n * n * (n * n - 1));
    const double sx = n * (n - 1) / 2;
    return {n, sx, perSpread, perPoint, sx * perSpread * perPoint, perSpread * (perPoint * perPoint)};
}

// Windows of the usual lengths take their factors from the table, which spares each
// call its divisions.
constexpr int TabledCounts = 64;

constexpr std::array<Factors, TabledCounts> TableFactors()
{
    std::array<Factors, TabledCounts> table{};
    for (int n = 1; n < TabledCounts; ++n)
        table[static_cast<size_t>(n)] = FactorsOf(n);
    return table;
}

constexpr std::array<Factors, TabledCounts> Tabled = TableFactors();

// The line through the points, or DBL_MIN in all three where there is none. With
// spread = n Sxy - Sx Sy, the slope is spread / (n Sxx - Sx^2), the intercept the mean
// less the slope times the mean x, and the mean squared residual
// Syy / n - (Sy / n)^2 - slope^2 (Sxx - Sx^2 / n) / n: products that do not wait for one
// another.
template <class Read>
[[gnu::always_inline]] inline void Fit(Read read, int from, int last, double& intercept, double& slope,
                                       double& standardError)
{
    Sums s;
    if (from > last || !Gather(read, from, last, s))
    {
        intercept = slope = standardError = NO_VALUE;
        return;
    }
    Factors computed;
    const Factors* factors = Tabled.data() + s.n;
    if (s.n >= TabledCounts) [[unlikely]]
    {
        computed = FactorsOf(s.n);
        factors = &computed;
    }
    const Factors& f = *factors;
    const double spread = f.n * s.xy - f.sx * s.y;
    const double mean = s.y * f.perPoint;
    slope = spread * f.perSpread;
    intercept = mean - spread * f.interceptPerSpread + s.first;
    const double residuals = s.yy * f.perPoint - mean * mean - spread * spread * f.residualPerSpreadSquared;
    // Rounding can leave a perfect fit's residuals a little below 0. The instruction
    // rather than the library call, which checks for a negative argument that cannot come.
#if defined(__SSE2__)
    const __m128d clamped = _mm_set_sd(residuals > 0.0 ? residuals : 0.0);
    standardError = _mm_cvtsd_f64(_mm_sqrt_sd(clamped, clamped));
#else
    standardError = std::sqrt(residuals > 0.0 ? residuals : 0.0);
#endif
}

// A plain column's cells, below its count.
[[gnu::always_inline]] inline void FitCells(const CField& field, int a, int b, double& intercept, double& slope,
                                            double& standardError)
{
    const double* cells = field.Values();
    // A qualified call: the count of a plain column without the virtual call.
    Fit([cells](int i) { return cells[i]; }, std::max(a, 0), std::min(b, field.CField::count() - 1), intercept,
        slope, standardError);
}

// Any other series, or a plain column whose type the identity of its type information did
// not tell, kept out of line so that the usual path makes no call and saves no registers.
[[gnu::noinline]] void FitOther(const COperator& series, int a, int b, double& intercept, double& slope,
                                double& standardError)
{
    if (typeid(series) == typeid(CField))
        FitCells(static_cast<const CField&>(series), a, b, intercept, slope, standardError);
    else
        Fit([&series](int i) { return series.value(i); }, std::max(a, 0), std::min(b, series.count() - 1),
            intercept, slope, standardError);
}
} // namespace regression

void CalcLinearRegression(const COperator& series, int a, int b, double& intercept, double& slope,
                          double& standardError)
{
    if (&typeid(series) == &typeid(CField))
        regression::FitCells(static_cast<const CField&>(series), a, b, intercept, slope, standardError);
    else
        regression::FitOther(series, a, b, intercept, slope, standardError);
}
