#include "studies/framework/RegressionKernels.h"

#include "studies/framework/KernelSupport.h"
#include "studies/framework/KernelWindows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(KV_WIDE_BODIES)
#include <immintrin.h>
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

#if defined(__SSE2__)
// One step of Gather's two lanes: a point of each half (`v`), taken relative to the first,
// into the count, the sums of y and y squared and the running sums.
[[gnu::always_inline]] inline void GatherStep(__m128d v, __m128d first, __m128i& count, __m128d& y,
                                              __m128d& yy, __m128d& running)
{
    const __m128d present = _mm_cmpneq_pd(v, _mm_set1_pd(NO_VALUE));
    const __m128d term = _mm_and_pd(_mm_sub_pd(v, first), present);
    count = _mm_sub_epi64(count, _mm_castpd_si128(present)); // a true mask is -1
    y = _mm_add_pd(y, term);
    yy = _mm_add_pd(yy, _mm_mul_pd(term, term));
    running = _mm_add_pd(running, _mm_and_pd(y, present));
}
#endif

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
            GatherStep(_mm_set_pd(read(i + half), read(i)), first, count, y, yy, running);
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

// The factors of n points, from the table or else into `computed`.
[[gnu::always_inline]] inline const Factors& FactorsFor(int n, Factors& computed)
{
    if (n < TabledCounts) [[likely]]
        return Tabled[static_cast<size_t>(n)];
    computed = FactorsOf(n);
    return computed;
}

// The line through n >= 1 points. With
// spread = n Sxy - Sx Sy, the slope is spread / (n Sxx - Sx^2), the intercept the mean
// less the slope times the mean x, and the mean squared residual
// Syy / n - (Sy / n)^2 - slope^2 (Sxx - Sx^2 / n) / n: products that do not wait for one
// another. Returns the mean squared residual as it came, before a rounding below 0 is taken
// to 0.
[[gnu::always_inline]] inline double Close(const Sums& s, double& intercept, double& slope,
                                           double& standardError)
{
    Factors computed;
    const Factors& f = FactorsFor(s.n, computed);
    const double spread = f.n * s.xy - f.sx * s.y;
    const double mean = s.y * f.perPoint;
    slope = spread * f.perSpread;
    intercept = mean - spread * f.interceptPerSpread + s.first;
    const double residuals = s.yy * f.perPoint - mean * mean - spread * spread * f.residualPerSpreadSquared;
    // Rounding can leave a perfect fit's residuals a little below 0. The instruction
    // rather than the library call, which checks for a negative argument that cannot come;
    // the maximum takes a NaN, and -0, to +0 as the comparison would.
#if defined(__SSE2__)
    const __m128d clamped = _mm_max_sd(_mm_set_sd(residuals), _mm_setzero_pd());
    standardError = _mm_cvtsd_f64(_mm_sqrt_sd(clamped, clamped));
#else
    standardError = std::sqrt(residuals > 0.0 ? residuals : 0.0);
#endif
    return residuals;
}

// Whether a fit's numbers all held: a residual, an intercept or a slope that is not finite
// means a value that is not, or sums that overflowed. The same test in every body.
[[gnu::always_inline]] inline bool Held(double residuals, double intercept, double slope)
{
    // A finite sum less itself is 0, an infinite or NaN one NaN: one comparison of the
    // difference with itself.
    const double sum = (residuals + intercept) + slope;
    return !std::isnan(sum - sum);
}

// The windows whose sums the usual steps cannot hold. With a value that is not finite the
// line is the weighted pass's, in every body. Values so large that their squares (or the
// spread's) overflow are fitted scaled down by a power of two, which leaves their digits
// as they are, and the line and its error scaled back: finite wherever they can be, and
// never the perfect fit that an overflowed residual would otherwise be clamped to.
template <class Read>
[[gnu::noinline]] void FitCarefully(Read read, int from, int last, double& intercept, double& slope,
                                    double& standardError)
{
    int first = -1;
    double largest = 0.0;
    bool finite = true;
    for (int j = from; j <= last; ++j)
    {
        const double v = read(j);
        if (!kernel::HasValue(v))
            continue;
        if (first < 0)
            first = j;
        finite &= std::isfinite(v);
        largest = std::max(largest, std::fabs(v));
    }
    if (first < 0)
    {
        intercept = slope = standardError = NO_VALUE;
        return;
    }
    if (!finite)
    {
        Close(Weighted(read, first, last), intercept, slope, standardError);
        return;
    }
    // Values below 2^256 (and their differences) square and spread within range whatever
    // the window's length.
    const int scale = largest > 0.0 ? std::max(std::ilogb(largest) - 256, 0) : 0;
    const double down = std::ldexp(1.0, -scale);
    Sums s;
    s.first = read(first) * down;
    double x = 0.0;
    for (int j = first; j <= last; ++j)
    {
        const double v = read(j);
        if (!kernel::HasValue(v))
            continue;
        const double y = v * down - s.first;
        s.y += y;
        s.xy += x * y;
        s.yy += y * y;
        x += 1.0;
    }
    s.n = static_cast<int>(x);
    Close(s, intercept, slope, standardError);
    intercept = std::ldexp(intercept, scale);
    slope = std::ldexp(slope, scale);
    standardError = std::ldexp(standardError, scale);
}

// The line through the points, or DBL_MIN in all three where there is none.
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
    // The line first, then the test of what it wrote: the arguments of one call are read
    // in no set order, and the test is of this fit's intercept and slope.
    const double residuals = Close(s, intercept, slope, standardError);
    if (!Held(residuals, intercept, slope)) [[unlikely]]
        FitCarefully(read, from, last, intercept, slope, standardError);
}

// A plain column's cells by the baseline body, out of line: the windows whose first present
// value is not finite, which take the weighted pass.
[[gnu::noinline]] void FitBaselineCells(const double* cells, int from, int last, double& intercept,
                                        double& slope, double& standardError)
{
    Fit([cells](int i) { return cells[i]; }, from, last, intercept, slope, standardError);
}

// The windows of cells whose numbers did not hold (see Held), as the baseline body fits them.
[[gnu::noinline]] void FitCellsCarefully(const double* cells, int from, int last, double& intercept,
                                         double& slope, double& standardError)
{
    FitCarefully([cells](int i) { return cells[i]; }, from, last, intercept, slope, standardError);
}

#if defined(KV_WIDE_BODIES)
// ---- The body for processors with 512-bit vectors ----
//
// Eight cells a block in one register. The present cells keep their lanes, the missing
// ones are zeroed, and the numbers 0, 1, 2, ... are spread into the present lanes, which
// numbers each point by how many present cells come before it: packing the present
// values together instead, which would number them by a constant, puts the compress
// instruction's latency into every fit. The sums are added in another order than the
// baseline body's, which may change the last bits; a plain column's cells and a series
// read through value() take the same steps, so both give the same bits.

constexpr int ShortWindow = 16;

namespace
{
// How many lanes each mask of eight marks, as doubles.
constexpr std::array<double, 256> PresentCounts()
{
    std::array<double, 256> counts{};
    for (unsigned mask = 0; mask < 256; ++mask)
        counts[mask] = std::popcount(mask);
    return counts;
}

alignas(64) constexpr std::array<double, 256> Counts = PresentCounts();

struct Block
{
    __m512d terms;   // the present values less the origin, +0 in the other lanes
    __m512d numbers; // a present lane's count of present cells before it in the block, else 0
    __mmask8 present;
};

// Up to 8 cells from `at` where `inside` marks those in the window; the masked load
// suppresses faults past the end.
[[gnu::always_inline]] KV_WIDE_TARGET inline Block LoadBlock(const double* at, __mmask8 inside,
                                                             __m512d origin)
{
    const __m512d v = _mm512_maskz_loadu_pd(inside, at);
    const __mmask8 present = kernel::PresentLanes(v, inside);
    const __m512d numbers = _mm512_maskz_expand_pd(present, _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0));
    return {_mm512_maskz_sub_pd(present, v, origin), numbers, present};
}

// Sums of eight lanes: first within pairs of lanes, where the shuffles cost least, then
// across halves and quarters. Every way of taking them adds the same lanes in the same
// order, so each sum has the same bits. The zero-masking forms with every lane kept are the
// plain instructions; this compiler's unmasked intrinsics warn of their undefined source.
constexpr __mmask8 AllLanes = 0xFF;

// Pairs of lanes' sums added across halves and then quarters: lane 0 of the result gets
// lanes 0, 2, 4 and 6, lane 1 lanes 1, 3, 5 and 7.
[[gnu::always_inline]] KV_WIDE_TARGET inline __m128d AcrossQuarters(__m512d pairs)
{
    const __m256d halves = _mm256_add_pd(_mm512_maskz_extractf64x4_pd(AllLanes, pairs, 0),
                                         _mm512_maskz_extractf64x4_pd(AllLanes, pairs, 1));
    return _mm_add_pd(_mm256_castpd256_pd128(halves), _mm256_extractf128_pd(halves, 1));
}

// The sums of a and b, side by side in the low and the high lane.
[[gnu::always_inline]] KV_WIDE_TARGET inline __m128d PairSums(__m512d a, __m512d b)
{
    // a0 + a1, b0 + b1, a2 + a3, b2 + b3, ...
    return AcrossQuarters(
        _mm512_add_pd(_mm512_maskz_unpacklo_pd(AllLanes, a, b), _mm512_maskz_unpackhi_pd(AllLanes, a, b)));
}

// The sum of v in both lanes.
[[gnu::always_inline]] KV_WIDE_TARGET inline __m128d LaneSums(__m512d v)
{
    return AcrossQuarters(_mm512_add_pd(v, _mm512_maskz_permute_pd(AllLanes, v, 0x55)));
}

// The sums of y, xy and yy, each in the low lane of its result.
struct WideSums
{
    __m128d y, xy, yy;
};

[[gnu::always_inline]] KV_WIDE_TARGET inline WideSums Reduce(__m512d y, __m512d xy, __m512d yy)
{
    const __m128d sums = PairSums(y, xy);
    return {sums, _mm_unpackhi_pd(sums, sums), LaneSums(yy)};
}

// The baseline body's closing steps on the same factors, one rounded step at a time: the
// scalar intrinsics are not fused into multiply-adds, which would round otherwise and no
// longer leave a perfect fit's residuals at 0 or below.
[[gnu::always_inline]] KV_WIDE_TARGET inline bool
WideClose(const WideSums& s, int n, double first, double& intercept, double& slope, double& standardError)
{
    Factors computed;
    const Factors& f = FactorsFor(n, computed);
    auto factor = [](const double& v) { return _mm_load_sd(&v); };
    const __m128d spread = _mm_sub_sd(_mm_mul_sd(factor(f.n), s.xy), _mm_mul_sd(factor(f.sx), s.y));
    const __m128d mean = _mm_mul_sd(s.y, factor(f.perPoint));
    slope = _mm_cvtsd_f64(_mm_mul_sd(spread, factor(f.perSpread)));
    intercept = _mm_cvtsd_f64(
        _mm_add_sd(_mm_sub_sd(mean, _mm_mul_sd(spread, factor(f.interceptPerSpread))), _mm_set_sd(first)));
    const __m128d residuals =
        _mm_sub_sd(_mm_sub_sd(_mm_mul_sd(s.yy, factor(f.perPoint)), _mm_mul_sd(mean, mean)),
                   _mm_mul_sd(_mm_mul_sd(spread, spread), factor(f.residualPerSpreadSquared)));
    // The maximum takes a NaN to 0 as the baseline body's comparison does.
    const __m128d clamped = _mm_max_sd(residuals, _mm_setzero_pd());
    standardError = _mm_cvtsd_f64(_mm_sqrt_sd(clamped, clamped));
    return Held(_mm_cvtsd_f64(residuals), intercept, slope);
}

// The closing factors of n points with the square root of the residual factor taken into
// the spread: with root = sqrt(residualPerSpreadSquared), the sum over the points of
// (n root x - sx root) y is the spread times the root, whose square the mean squared
// residual subtracts, and the slope and intercept take it times their factor over the
// root. So the spread is summed with the other sums, and what is left after them is a
// difference of squares. One point has no spread: every factor of it is 0.
struct RootFactors
{
    double perPoint;
    double nRoot;
    double sxRoot;
    double interceptPerRootSpread; // next to the slope's, so that one load takes both
    double slopePerRootSpread;
};

constexpr RootFactors RootFactorsOf(int count)
{
    const Factors f = FactorsOf(count);
    if (count < 2)
        return {f.perPoint, 0.0, 0.0, 0.0, 0.0};
    const double root = __builtin_sqrt(f.residualPerSpreadSquared);
    return {f.perPoint, f.n * root, f.sx * root, f.interceptPerSpread / root, f.perSpread / root};
}

constexpr std::array<RootFactors, ShortWindow + 1> RootFactorTable()
{
    std::array<RootFactors, ShortWindow + 1> table{};
    for (int n = 1; n <= ShortWindow; ++n)
        table[static_cast<size_t>(n)] = RootFactorsOf(n);
    return table;
}

constexpr std::array<RootFactors, ShortWindow + 1> RootTabled = RootFactorTable();

// A window of 1 to 16 cells, taken relative to the low lane of `shift`, a present value of
// it: two blocks, the second's numbers after the first's count. Each lane's share of the
// spread, the sum that comes last, is formed before the lanes are reduced, so that after
// them only the closing products and the square root remain.
[[gnu::always_inline]] KV_WIDE_TARGET inline bool
WideShort(const double* at, int count, __m128d shift, double& intercept, double& slope, double& standardError)
{
    const __m512d origin = _mm512_maskz_broadcastsd_pd(0xFF, shift);
    const unsigned inside = (1u << count) - 1;
    const Block low = LoadBlock(at, static_cast<__mmask8>(inside), origin);
    // The second block's address is formed as a number: where the window has no cell
    // there, no lane of it is loaded, whatever memory lies past the cells.
    const auto* second =
        reinterpret_cast<const double*>(reinterpret_cast<std::uintptr_t>(at) + 8 * sizeof(double));
    const Block high = LoadBlock(second, static_cast<__mmask8>(inside >> 8), origin);
    const __m512d highNumbers = _mm512_add_pd(high.numbers, _mm512_set1_pd(Counts[low.present]));
    const __m512d y = _mm512_add_pd(low.terms, high.terms);
    const __m512d yy = _mm512_fmadd_pd(high.terms, high.terms, _mm512_mul_pd(low.terms, low.terms));
    const __m512d xy = _mm512_fmadd_pd(highNumbers, high.terms, _mm512_mul_pd(low.numbers, low.terms));
    const unsigned present = _cvtmask16_u32(_mm512_kunpackb(high.present, low.present));
    const RootFactors& f = RootTabled[_mm_popcnt_u32(present)];
    const __m512d rootSpread =
        _mm512_fmsub_pd(xy, _mm512_set1_pd(f.nRoot), _mm512_mul_pd(y, _mm512_set1_pd(f.sxRoot)));
    // The mean and the mean square are summed, and the variance formed, while the spread,
    // which waits for the numbers, is still being summed: what is left after it, which
    // every fit waits for, is two products, two differences and the square root.
    const __m128d means = _mm_mul_pd(PairSums(y, yy), _mm_set1_pd(f.perPoint));
    const __m128d variance = _mm_sub_sd(_mm_unpackhi_pd(means, means), _mm_mul_sd(means, means));
    const __m128d root = LaneSums(rootSpread);
    // The spread times the root, times the intercept's and the slope's factor.
    const __m128d scaled = _mm_mul_pd(root, _mm_loadu_pd(&f.interceptPerRootSpread));
    _mm_storeh_pd(&slope, scaled);
    intercept = _mm_cvtsd_f64(_mm_add_sd(_mm_sub_sd(means, scaled), shift));
    const __m128d residuals = _mm_sub_sd(variance, _mm_mul_sd(root, root));
    // The maximum takes a NaN to 0 as the baseline body's comparison does.
    const __m128d clamped = _mm_max_sd(residuals, _mm_setzero_pd());
    standardError = _mm_cvtsd_f64(_mm_sqrt_sd(clamped, clamped));
    return Held(_mm_cvtsd_f64(residuals), intercept, slope);
}
} // namespace

// A window of more than 16 cells from its first present value, which is finite: a block
// of eight at a time.
[[gnu::noinline]] KV_WIDE_TARGET void WideLong(const double* at, int count, double firstValue,
                                               double& intercept, double& slope, double& standardError)
{
    const __m512d origin = _mm512_set1_pd(firstValue);
    __m512d y = _mm512_setzero_pd();
    __m512d xy = y;
    __m512d yy = y;
    __m512d before = y;
    unsigned n = 0;
    for (int k = 0; k < count; k += 8)
    {
        const __mmask8 inside = count - k >= 8 ? 0xFF : static_cast<__mmask8>((1u << (count - k)) - 1);
        const Block block = LoadBlock(at + k, inside, origin);
        y = _mm512_add_pd(y, block.terms);
        yy = _mm512_fmadd_pd(block.terms, block.terms, yy);
        xy = _mm512_fmadd_pd(_mm512_add_pd(block.numbers, before), block.terms, xy);
        before = _mm512_add_pd(before, _mm512_set1_pd(Counts[block.present]));
        n += std::popcount(static_cast<unsigned>(block.present));
    }
    if (!WideClose(Reduce(y, xy, yy), static_cast<int>(n), firstValue, intercept, slope, standardError))
        FitCellsCarefully(at, 0, count - 1, intercept, slope, standardError);
}

// The windows the usual path leaves: one whose first and last cells are both missing, one
// of more than 16 cells, one with no cell.
[[gnu::noinline]] KV_WIDE_TARGET void WideOther(const double* cells, int from, int last, double& intercept,
                                                double& slope, double& standardError)
{
    int j = from;
    while (j <= last && !kernel::HasValue(cells[j]))
        ++j;
    if (j > last)
    {
        intercept = slope = standardError = NO_VALUE;
        return;
    }
    const double first = cells[j];
    if (!std::isfinite(first))
        return FitBaselineCells(cells, j, last, intercept, slope, standardError);
    if (last - j >= ShortWindow)
        return WideLong(cells + j, last - j + 1, first, intercept, slope, standardError);
    if (!WideShort(cells + j, last - j + 1, _mm_set_sd(first), intercept, slope, standardError))
        FitCellsCarefully(cells, j, last, intercept, slope, standardError);
}

// The fit over cells from .. last (within the cells) by the wide body. The usual window,
// of at most 16 cells, passes no call and no loop. Its values are taken relative to its
// first cell, or to its last where the first is missing: any present value of the window
// keeps the sums small, and choosing between two loads rather than searching spares a
// window that starts on a missing cell (one in twenty) a mispredicted jump. A value that
// is not finite, whether it is that origin or not, makes the sums NaN, which leaves the
// line NaN and the error 0, as in the baseline body's weighted pass; so it needs no check
// of its own here.
KV_WIDE_TARGET void WideCells(const double* cells, int from, int last, double& intercept, double& slope,
                              double& standardError)
{
    // One comparison for both: a window that ends before it starts wraps to a large count.
    if (static_cast<unsigned>(last - from) >= static_cast<unsigned>(ShortWindow))
        return WideOther(cells, from, last, intercept, slope, standardError);
    const __m128i missing = _mm_set1_epi64x(static_cast<long long>(std::bit_cast<std::uint64_t>(NO_VALUE)));
    const __m128d first = _mm_load_sd(cells + from);
    const __m128d shift = _mm_mask_blend_pd(_mm_cmpeq_epi64_mask(_mm_castpd_si128(first), missing), first,
                                            _mm_load_sd(cells + last));
    // Both end cells missing. The missing value is a normal number, which equals only
    // itself: the scalar comparison sets the flags at once, where the lane comparison's
    // mask would first be moved out to a register.
    if (_mm_cvtsd_f64(shift) == NO_VALUE) [[unlikely]]
        return WideOther(cells, from, last, intercept, slope, standardError);
    if (!WideShort(cells + from, last - from + 1, shift, intercept, slope, standardError)) [[unlikely]]
        FitCellsCarefully(cells, from, last, intercept, slope, standardError);
}
#endif

// A plain column's cells, below its count.
[[gnu::always_inline]] inline void FitCells(const CField& field, int a, int b, double& intercept,
                                            double& slope, double& standardError)
{
    const double* cells = field.Values();
    // A qualified call: the count of a plain column without the virtual call.
    Fit([cells](int i) { return cells[i]; }, std::max(a, 0), std::min(b, field.CField::count() - 1),
        intercept, slope, standardError);
}

#if defined(KV_WIDE_BODIES)
[[gnu::always_inline]] inline void FitWideColumn(const CField& field, int a, int b, double& intercept,
                                                 double& slope, double& standardError)
{
    WideCells(field.Values(), std::max(a, 0), std::min(b, field.CField::count() - 1), intercept, slope,
              standardError);
}
#endif

#if defined(__SSE2__)
// The most pairs of steps the short windows take unrolled.
constexpr int UnrolledSteps = 8;

// A plain column's window of more than 17 cells by the baseline body's loop, out of line so
// that the short windows' path saves no registers for it.
[[gnu::noinline]] void FitColumnLong(const CField& field, int a, int b, double& intercept, double& slope,
                                     double& standardError)
{
    FitCells(field, a, b, intercept, slope, standardError);
}

// A plain column's window of up to 17 cells by the baseline body: Gather's steps and
// Close's products, each the same operation on the same values, so the same bits, taken
// with less around them. A window of more cells takes the loop.
//
// A fit costs little more than its chain of dependent steps, most of them after the sums:
// what around that chain is left out is what the calls one after another save. The pairs of
// steps run straight, entered at the step that leaves as many as the window has, with no
// loop count or jump back. Each lane's steps end with the window, the upper lane's at its
// last cell and the lower lane's half the points before, so their cells are found from the
// window's end alone. A first value that is not finite is not tested for: it leaves the
// intercept not finite, which sends the window to the careful fit, and that fits it as the
// weighted pass, as Gather's test would have. Every count of points this path takes is
// tabled.
[[gnu::always_inline]] inline void FitColumnBaseline(const CField& field, int a, int b, double& intercept,
                                                     double& slope, double& standardError)
{
    // One comparison, before anything is read, for a window of more than 17 cells and one
    // that ends before it starts, which wraps to a large count: both go to the loop, which
    // also leaves the empty one without a line.
    if (static_cast<unsigned long>(static_cast<long>(b) - a) > 2 * UnrolledSteps) [[unlikely]]
        return FitColumnLong(field, a, b, intercept, slope, standardError);
    const double* cells = field.Values();
    // As 64-bit numbers, which index the cells as they are.
    const long last = std::min(b, field.CField::count() - 1);
    long j = std::max(a, 0);
    if (j > last)
    {
        intercept = slope = standardError = NO_VALUE;
        return;
    }
    while (!kernel::HasValue(cells[j]))
        if (++j > last)
        {
            intercept = slope = standardError = NO_VALUE;
            return;
        }
    const unsigned long points = static_cast<unsigned long>(last - j + 1);
    const unsigned long half = points >> 1;
    // The cells of the steps k = 8 - half .. 7 are upper + k and lower + k.
    const long upper = last - (UnrolledSteps - 1);
    const long lower = upper - static_cast<long>(half);
    const __m128d first = _mm_load1_pd(cells + j);
    __m128d y = _mm_setzero_pd();
    __m128d yy = _mm_setzero_pd();
    __m128d running = _mm_setzero_pd();
    __m128i count = _mm_cvtsi32_si128(static_cast<int>(points & 1));
    // Inlined at each of its calls: the steps share the sums' registers.
    const auto step = [&](long k) __attribute__((always_inline))
    {
        GatherStep(_mm_loadh_pd(_mm_load_sd(cells + (lower + k)), cells + (upper + k)), first, count, y, yy,
                   running);
    };
    switch (half)
    {
    case 8:
        step(0);
        [[fallthrough]];
    case 7:
        step(1);
        [[fallthrough]];
    case 6:
        step(2);
        [[fallthrough]];
    case 5:
        step(3);
        [[fallthrough]];
    case 4:
        step(4);
        [[fallthrough]];
    case 3:
        step(5);
        [[fallthrough]];
    case 2:
        step(6);
        [[fallthrough]];
    case 1:
        step(7);
        [[fallthrough]];
    case 0:
        break;
    default:
        // At most 17 cells from the first present one: the steps need no other bound.
        __builtin_unreachable();
    }
    // The lanes' counts (each in the low 32 bits of its lane) as numbers, and their sum, the
    // count of points, as the table's index and, exactly, as the number the table holds.
    const __m128d lanePoints = _mm_cvtepi32_pd(_mm_shuffle_epi32(count, 0b1000));
    const double lowerPoints = _mm_cvtsd_f64(lanePoints);
    const double upperPoints = _mm_cvtsd_f64(_mm_unpackhi_pd(lanePoints, lanePoints));
    const unsigned n =
        static_cast<unsigned>(_mm_cvtsi128_si32(_mm_add_epi64(count, _mm_unpackhi_epi64(count, count))));
    const Factors& f = Tabled[n];
    // Gather's sums, then Close's products.
    const double upperY = _mm_cvtsd_f64(_mm_unpackhi_pd(y, y));
    const double sumY = _mm_cvtsd_f64(y) + upperY;
    const double sumYY = _mm_cvtsd_f64(_mm_add_sd(yy, _mm_unpackhi_pd(yy, yy)));
    const double sumXY = lowerPoints * sumY + upperPoints * upperY -
                         _mm_cvtsd_f64(_mm_add_sd(running, _mm_unpackhi_pd(running, running)));
    const double spread = (lowerPoints + upperPoints) * sumXY - f.sx * sumY;
    const double mean = sumY * f.perPoint;
    const double lineSlope = spread * f.perSpread;
    const double lineIntercept = mean - spread * f.interceptPerSpread + _mm_cvtsd_f64(first);
    const double residuals = sumYY * f.perPoint - mean * mean - spread * spread * f.residualPerSpreadSquared;
    const __m128d clamped = _mm_max_sd(_mm_set_sd(residuals), _mm_setzero_pd());
    standardError = _mm_cvtsd_f64(_mm_sqrt_sd(clamped, clamped));
    intercept = lineIntercept;
    slope = lineSlope;
    if (!Held(residuals, lineIntercept, lineSlope)) [[unlikely]]
        return FitCellsCarefully(cells, static_cast<int>(j), static_cast<int>(last), intercept, slope,
                                 standardError);
}
#else
[[gnu::always_inline]] inline void FitColumnBaseline(const CField& field, int a, int b, double& intercept,
                                                     double& slope, double& standardError)
{
    FitCells(field, a, b, intercept, slope, standardError);
}
#endif

#if defined(KV_WIDE_BODIES)
void FitColumnOtherwise(const CField& field, int a, int b, double& intercept, double& slope,
                        double& standardError);

// A fit before the body is known: the choice is learnt, then the fit taken by it.
[[gnu::noinline]] void FitColumnChoosing(const CField& field, int a, int b, double& intercept, double& slope,
                                         double& standardError)
{
    if (kernel::UseWide())
        return FitWideColumn(field, a, b, intercept, slope, standardError);
    FitColumnOtherwise(field, a, b, intercept, slope, standardError);
}
#endif

// The baseline body, or the choice of body where it is not yet known, out of line: the
// usual path before it then sets up no frame and saves no registers.
[[gnu::noinline]] void FitColumnOtherwise(const CField& field, int a, int b, double& intercept, double& slope,
                                          double& standardError)
{
#if defined(KV_WIDE_BODIES)
    if (!kernel::KnownBaseline()) [[unlikely]]
        return FitColumnChoosing(field, a, b, intercept, slope, standardError);
#endif
    FitColumnBaseline(field, a, b, intercept, slope, standardError);
}

// A plain column's cells by the body the processor runs.
[[gnu::always_inline]] inline void FitColumn(const CField& field, int a, int b, double& intercept,
                                             double& slope, double& standardError)
{
#if defined(KV_WIDE_BODIES)
    if (kernel::KnownWide())
        return FitWideColumn(field, a, b, intercept, slope, standardError);
#endif
    FitColumnOtherwise(field, a, b, intercept, slope, standardError);
}

// Any other series, or a plain column whose type the identity of its type information did
// not tell, kept out of line so that the usual path makes no call and saves no registers.
[[gnu::noinline]] void FitOther(const COperator& series, int a, int b, double& intercept, double& slope,
                                double& standardError)
{
    if (typeid(series) == typeid(CField))
        return FitColumn(static_cast<const CField&>(series), a, b, intercept, slope, standardError);
    const int from = std::max(a, 0);
    const int last = std::min(b, series.count() - 1);
#if defined(KV_WIDE_BODIES)
    // The values into cells first, so that the wide body takes a plain column's steps and
    // gives its bits.
    if (kernel::UseWide() && from <= last)
    {
        constexpr int Held = 64;
        std::array<double, Held> held;
        std::vector<double> longer;
        double* cells = held.data();
        if (last - from >= Held)
        {
            longer.resize(static_cast<size_t>(last - from + 1));
            cells = longer.data();
        }
        for (int i = from; i <= last; ++i)
            cells[i - from] = series.value(i);
        return WideCells(cells, 0, last - from, intercept, slope, standardError);
    }
#endif
    Fit([&series](int i) { return series.value(i); }, from, last, intercept, slope, standardError);
}
} // namespace regression

void CalcLinearRegression(const COperator& series, int a, int b, double& intercept, double& slope,
                          double& standardError)
{
    if (&typeid(series) == &typeid(CField))
        regression::FitColumn(static_cast<const CField&>(series), a, b, intercept, slope, standardError);
    else
        regression::FitOther(series, a, b, intercept, slope, standardError);
}
