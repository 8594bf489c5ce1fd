#include "studies/framework/VolatilityKernels.h"

#include "studies/framework/KernelWindows.h"
#include "studies/framework/MovingAverages.h"

#include <boost/math/distributions/normal.hpp>

#if defined(KV_WIDE_BODIES)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace volatility
{
using kernel::FillMissing;
using kernel::PrepareOutput;
// Present, by the bits (see KernelWindows.h).
inline bool Present(double v)
{
    return kernel::HasValue(v);
}

void WriteNothing(CField& output, int start, int end)
{
    FillMissing(PrepareOutput(output, end), start, end);
    output.SetCount(end);
}

// The divisor of the sum of squares; 0 or less when the deviation is undefined.
double Divisor(int n, int divisor)
{
    return divisor == DIVISOR_POPULATION ? n : n - 1.0;
}

// sqrt((Q - S^2 / n) / divisor); a rounding that leaves the variance a hair below 0
// means 0. DBL_MIN when the divisor is not positive.
inline double Deviation(double sum, double squares, int n, double divisor)
{
    if (!(divisor > 0))
        return NO_VALUE;
    return std::sqrt(std::max((squares - sum * sum / n) / divisor, 0.0));
}

inline double LogReturn(double x, double previous)
{
    if (x == 0.0 || previous == 0.0)
        return 0.0;
    const double ratio = x / previous;
    return ratio > 0 ? std::log(ratio) : NO_VALUE;
}

// The sums of the present values of a window and of their squares, and their number.
struct Moments
{
    double sum = 0.0;
    double squares = 0.0;
    int present = 0;
};

// Moments of plain cells: four running sums of each, over every fourth cell, added at the
// end, so that a window's additions run four chains side by side instead of one. A missing
// value adds +0, which leaves a sum started at +0 as it is. Every body takes these steps,
// so a window has the same moments whichever runs.
inline Moments CellMoments(const double* x, int count)
{
    Moments m;
    int k = 0;
#if defined(__SSE2__)
    const __m128d missing = _mm_set1_pd(NO_VALUE);
    __m128d sums[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    __m128d squares[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    __m128i present = _mm_setzero_si128();
    for (; count - k >= 4; k += 4)
        for (int half = 0; half < 2; ++half)
        {
            const __m128d v = _mm_loadu_pd(x + k + 2 * half);
            const __m128d held = _mm_cmpneq_pd(v, missing);
            const __m128d y = _mm_and_pd(v, held);
            sums[half] = _mm_add_pd(sums[half], y);
            squares[half] = _mm_add_pd(squares[half], _mm_mul_pd(y, y));
            present = _mm_sub_epi64(present, _mm_castpd_si128(held)); // a true mask is -1
        }
    const __m128d sum = _mm_add_pd(sums[0], sums[1]);
    const __m128d square = _mm_add_pd(squares[0], squares[1]);
    m.sum = _mm_cvtsd_f64(_mm_add_sd(sum, _mm_unpackhi_pd(sum, sum)));
    m.squares = _mm_cvtsd_f64(_mm_add_sd(square, _mm_unpackhi_pd(square, square)));
    m.present = static_cast<int>(_mm_cvtsi128_si64(present) +
                                 _mm_cvtsi128_si64(_mm_unpackhi_epi64(present, present)));
#endif
    for (; k < count; ++k)
    {
        const bool held = Present(x[k]);
        const double y = held ? x[k] : 0.0;
        m.sum += y;
        m.squares += y * y;
        m.present += held;
    }
    return m;
}

// The count of a series: a plain column's (whose cells are `plain`) without the virtual call.
inline int CountOf(const COperator& series, const double* plain)
{
    return plain ? static_cast<const CField&>(series).CField::count() : series.count();
}

// The moments of bars [first, end) of any series (first <= end within it): its cells read
// in one block, a plain column's (`plain`) straight where they lie.
inline Moments WindowMoments(const COperator& series, const double* plain, int first, int end)
{
    if (first >= end)
        return {};
    if (plain)
        return CellMoments(plain + first, end - first);
    kernel::SeriesCells in(series);
    return CellMoments(in.Range(first, end).cells, end - first);
}

#if defined(KV_WIDE_BODIES)
} // namespace volatility

// The C library's logarithm of eight doubles at once, from its vector math library. Each
// lane is computed by itself, so a bar's result does not depend on the bars beside it;
// it is within a few units in the last place of the scalar logarithm, and often the same.
extern "C" KV_WIDE_TARGET __m512d _ZGVeN8v_log(__m512d);

namespace volatility
{
// LogReturn of up to eight bars at once (the first `bars` lanes of x and of the previous
// present values p), written to out. Every lane that needs a logarithm takes the vector
// one, the last bars of a series too, so a pass resumed at any bar gives a full pass's
// bits. A lane without one takes the logarithm of 1, which spares the library's slow
// paths.
KV_WIDE_TARGET inline void WriteLogReturns(__m512d v, __m512d p, __mmask8 lanes, double* out)
{
    const __m512d zero = _mm512_setzero_pd();
    const __mmask8 both = kernel::PresentLanes(v, lanes) & kernel::PresentLanes(p, lanes);
    const __mmask8 zeroes =
        both & (_mm512_cmp_pd_mask(v, zero, _CMP_EQ_OQ) | _mm512_cmp_pd_mask(p, zero, _CMP_EQ_OQ));
    const __m512d ratio = _mm512_maskz_div_pd(both & ~zeroes, v, p);
    // Ordered: a NaN ratio has no logarithm, as in LogReturn.
    const __mmask8 positive = _mm512_mask_cmp_pd_mask(both & ~zeroes, ratio, zero, _CMP_GT_OQ);
    const __m512d logs = _ZGVeN8v_log(_mm512_mask_blend_pd(positive, _mm512_set1_pd(1.0), ratio));
    const __m512d none = _mm512_set1_pd(NO_VALUE);
    _mm512_mask_storeu_pd(out, lanes,
                          _mm512_mask_blend_pd(positive, _mm512_mask_blend_pd(zeroes, none, zero), logs));
}

// The log returns of plain cells from bar i (at least 1) on, `previous` the last present
// value before bar i: each bar's previous value is the cell before it, loaded with it;
// where that cell is missing (one bar in twenty), the lane takes the last present value
// before it instead.
KV_WIDE_TARGET void LogReturnsOfCells(const double* x, double* out, int i, int count, double previous)
{
    for (; i < count; i += 8)
    {
        const int bars = std::min(count - i, 8);
        const auto lanes = static_cast<__mmask8>((1u << bars) - 1);
        const __m512d v = _mm512_maskz_loadu_pd(lanes, x + i);
        __m512d p = _mm512_maskz_loadu_pd(lanes, x + i - 1);
        const __mmask8 gaps = kernel::MissingLanes(p, lanes);
        if (gaps != 0)
        {
            double before[8];
            _mm512_storeu_pd(before, p);
            for (unsigned rest = gaps; rest != 0; rest &= rest - 1)
            {
                const int k = std::countr_zero(rest);
                int j = i + k - 2;
                while (j >= i && !Present(x[j]))
                    --j;
                before[k] = j >= i ? x[j] : previous;
            }
            p = _mm512_loadu_pd(before);
        }
        WriteLogReturns(v, p, lanes, out + i);
        const __mmask8 present = kernel::PresentLanes(v, lanes);
        if (present != 0)
            previous = x[i + 31 - std::countl_zero(static_cast<unsigned>(present))];
    }
}

// The same for any series, eight bars' values and previous values gathered first.
template <class Reader>
KV_WIDE_TARGET void LogReturnsOfReader(const Reader& in, double* out, int i, int count, double previous)
{
    double x[8];
    double before[8];
    for (; i < count; i += 8)
    {
        const int bars = std::min(count - i, 8);
        for (int k = 0; k < bars; ++k)
        {
            const double v = in.At(i + k);
            x[k] = v;
            before[k] = previous;
            previous = kernel::Choose(Present(v), v, previous);
        }
        const auto lanes = static_cast<__mmask8>((1u << bars) - 1);
        WriteLogReturns(_mm512_maskz_loadu_pd(lanes, x), _mm512_maskz_loadu_pd(lanes, before), lanes,
                        out + i);
    }
}
#endif

// The sums of the present values of a window and of their squares, and their number.
struct RunningMoments
{
    double sum = 0.0;
    double squares = 0.0;
    int present = 0;
};

// The deviation of a bar from its window's running moments, as the kernel writes it.
inline double DeviationOf(const RunningMoments& m, int n, double divisor, double scale, bool needsValue)
{
    const double deviation = Deviation(m.sum, m.squares, n, divisor);
    const bool valid = Present(deviation) && (!needsValue || m.present > 0);
    return kernel::Choose(valid, deviation * scale, NO_VALUE);
}

// One bar of the running moments: the entering value in, the one n bars back out (none
// before bar 0); a missing value is a term of +0, taken by a mask, as one bar in twenty is
// missing at random.
inline void RollBar(const kernel::CellView& x, int i, int n, RunningMoments& m)
{
    const double y = kernel::loops_detail::MissingAs(x[i], 0.0);
    const int leaving = i - n;
    const double o = leaving >= 0 ? kernel::loops_detail::MissingAs(x[leaving], 0.0) : 0.0;
    m.sum = m.sum + (y - o);
    m.squares = m.squares + (y * y - o * o);
    m.present += static_cast<int>(Present(x[i])) - static_cast<int>(leaving >= 0 && Present(x[leaving]));
}

// Bars [from, end) of a block between anchors, from the moments of the bar before; bars
// from `first` on are written. Two bars at a time where both leaving values lie in the
// series: their terms side by side, then the two additions of each sum in bar order (the
// same additions as bar by bar), then both deviations in the lanes of one division, one
// more and one square root, correctly rounded in lanes as in scalars (the divider, three
// times a bar, is what a deviation costs). Out of line with nothing called inside, so
// that the running sums stay in registers.
[[gnu::noinline]] void RollDeviations(const kernel::CellView& x, int from, int end, int first, int n,
                                      double divisor, double scale, bool needsValue, RunningMoments& moments,
                                      double* out)
{
    RunningMoments m = moments;
    int i = from;
    const auto single = [&](int bar)
    {
        RollBar(x, bar, n, m);
        if (bar >= first)
            out[bar] = DeviationOf(m, n, divisor, scale, needsValue);
    };
    for (; i < end && (i - n < 0 || i < first); ++i)
        single(i);
#if defined(__SSE2__)
    const __m128d missing = _mm_set1_pd(NO_VALUE);
    const __m128d count = _mm_set1_pd(n);
    const __m128d divisors = _mm_set1_pd(divisor);
    const __m128d scales = _mm_set1_pd(scale);
    __m128d s = _mm_set_sd(m.sum);
    __m128d q = _mm_set_sd(m.squares);
    int c = m.present;
    for (; end - i >= 2; i += 2)
    {
        const __m128d v = _mm_loadu_pd(x.cells + (i - x.base));
        const __m128d old = _mm_loadu_pd(x.cells + (i - n - x.base));
        const __m128d held = _mm_cmpneq_pd(v, missing);
        const __m128d heldOld = _mm_cmpneq_pd(old, missing);
        const __m128d y = _mm_and_pd(held, v);
        const __m128d o = _mm_and_pd(heldOld, old);
        const __m128d steps = _mm_sub_pd(y, o);
        const __m128d squareSteps = _mm_sub_pd(_mm_mul_pd(y, y), _mm_mul_pd(o, o));
        const __m128d s0 = _mm_add_sd(s, steps);
        s = _mm_add_sd(s0, _mm_unpackhi_pd(steps, steps));
        const __m128d q0 = _mm_add_sd(q, squareSteps);
        q = _mm_add_sd(q0, _mm_unpackhi_pd(squareSteps, squareSteps));
        const int entering = _mm_movemask_pd(held);
        const int leaving = _mm_movemask_pd(heldOld);
        const int c0 = c + (entering & 1) - (leaving & 1);
        c = c0 + (entering >> 1) - (leaving >> 1);
        const __m128d sums = _mm_unpacklo_pd(s0, s);
        const __m128d squares = _mm_unpacklo_pd(q0, q);
        const __m128d variance =
            _mm_div_pd(_mm_sub_pd(squares, _mm_div_pd(_mm_mul_pd(sums, sums), count)), divisors);
        // std::max(v, 0.0) keeps v unless 0 > v, a NaN or -0 included.
        const __m128d deviation = _mm_sqrt_pd(_mm_max_pd(_mm_setzero_pd(), variance));
        const __m128d counts = _mm_castsi128_pd(_mm_set_epi64x(
            -static_cast<long long>(!needsValue || c > 0), -static_cast<long long>(!needsValue || c0 > 0)));
        const __m128d valid = _mm_and_pd(counts, kernel::Present(deviation));
        _mm_storeu_pd(out + i, kernel::Select(valid, _mm_mul_pd(deviation, scales), NO_VALUE));
    }
    m.sum = _mm_cvtsd_f64(s);
    m.squares = _mm_cvtsd_f64(q);
    m.present = c;
#endif
    for (; i < end; ++i)
        single(i);
    moments = m;
}

// The deviation over rolling sums of the present values and their squares (and their
// number): from `first` on, where a full pass begins at fullFirst. The sums run (one
// addition of the entering less the leaving term per bar) and are taken afresh at the
// anchor bars, oldest first, as kernel::WindowSums keeps them. Any series is read as
// cells, so every input takes the same steps and gives the same bits; the one body serves
// every processor (a wider one measured no faster: the additions on the sums come one a
// bar whatever the width, and the divider takes as many lanes a turn).
void RollingMoments(const COperator& input, double* out, int start, int fullFirst, int n, double divisor,
                    double scale, bool needsValue)
{
    const int count = std::max(input.count(), 0);
    const int first = std::max(start, fullFirst);
    kernel::FillMissing(out, start, std::min(first, count));
    if (first >= count)
        return;
    if (!(divisor > 0))
        return kernel::FillMissing(out, first, count);
    const int block = kernel::AnchorBlock(n);
    const int pass = kernel::AnchorAtOrBefore(first, fullFirst, block);
    const int from = static_cast<int>(std::max(static_cast<long long>(pass) - n + 1, 0LL));
    kernel::SeriesCells cells(input);
    const kernel::CellView x = cells.Range(from, count);
    for (int e = pass; e < count;)
    {
        const int stop = static_cast<int>(std::min((e / block + 1LL) * block, static_cast<long long>(count)));
        RunningMoments m;
        for (int j = static_cast<int>(std::max(static_cast<long long>(e) - n + 1, 0LL)); j <= e; ++j)
        {
            const double y = kernel::loops_detail::MissingAs(x[j], 0.0);
            m.sum += y;
            m.squares += y * y;
            m.present += Present(x[j]);
        }
        if (e >= first)
            out[e] = DeviationOf(m, n, divisor, scale, needsValue);
        RollDeviations(x, e + 1, stop, first, n, divisor, scale, needsValue, m, out);
        e = stop;
    }
}

// The probability clamped into the range where the normal quantile is finite.
constexpr double MaxProbability = 0.9999999999999;
constexpr double MinProbability = 1.0 - MaxProbability;

double NormalQuantile(double p)
{
    if (!(p > MinProbability))
        p = MinProbability;
    else if (p > MaxProbability)
        p = MaxProbability;
    return boost::math::quantile(boost::math::normal_distribution<double>(), p);
}

struct Edges
{
    double lower;
    double upper;
};

// price x exp((r - s^2 / 2) t -+ z s sqrt(t)).
inline Edges MoveEdges(double price, double z, double years, double volatility, double drift)
{
    const double trend = (drift - volatility * volatility / 2) * years;
    const double spread = z * volatility * std::sqrt(years);
    return {price * std::exp(trend - spread), price * std::exp(trend + spread)};
}

// The one-sided probability of the cone on day d: the level 30 + d^2 x 38 / n^2
// percent while below 68, then 0.84.
class ConeLevels
{
public:
    explicit ConeLevels(int wideningDays)
        : m_k(wideningDays >= 1 ? 38.0 / (static_cast<double>(wideningDays) * wideningDays) : 0.0),
          m_widens(wideningDays >= 1), m_plateau(NormalQuantile(0.84))
    {
    }
    // The quantile of day d.
    double Z(int d) const
    {
        const double level = d == 0 ? 30.0 : (m_widens ? 30.0 + static_cast<double>(d) * d * m_k : 68.0);
        return level < 68 ? NormalQuantile(level / 200 + 0.5) : m_plateau;
    }

private:
    double m_k;
    bool m_widens;
    double m_plateau;
};

// The historical volatility (sample divisor) of the closes at their last bar.
double LastBarVolatility(const COperator& close, int n)
{
    const int g = close.count() - 1;
    if (n < 2 || g < n - 1)
        return NO_VALUE;
    double previous = SeriesLastValid(close, g - n);
    double sum = 0.0;
    double squares = 0.0;
    int present = 0;
    for (int j = g - n + 1; j <= g; ++j)
    {
        const double x = close.value(j);
        if (!Present(x))
            continue;
        const double r = Present(previous) ? LogReturn(x, previous) : NO_VALUE;
        previous = x;
        if (!Present(r))
            continue;
        sum += r;
        squares += r * r;
        ++present;
    }
    if (present == 0)
        return NO_VALUE;
    return Deviation(sum, squares, n, n - 1.0) * AnnualisationFactor;
}
} // namespace volatility

namespace volatility
{
// The root of a variance, for doubles or lanes alike; a rounding that leaves the
// variance a hair below 0 means 0.
inline double RootOfVariance(double v)
{
    return std::sqrt(std::max(v, 0.0));
}
#if defined(__SSE2__)
inline kernel::Lanes RootOfVariance(kernel::Lanes v)
{
    return _mm_sqrt_pd(_mm_max_pd(_mm_setzero_pd(), v)); // std::max(v, 0.0): v unless 0 > v
}
#endif

// v - r, or 0 for the missing value, for doubles or lanes alike.
template <class V> V Shifted(V v, double r)
{
    return kernel::Select(kernel::Present(v), v - r, 0.0);
}

// The bands of a bar (or two, in lanes) from its window's sums S and Q of the present
// values less r and their squares, and their number c: the squared distances from the
// average m sum to Q - d (2 S - c d) with d = m - r. Missing where the value or the
// average is.
template <class V>
inline void Band(V v, V mean, V sum, V squares, V number, double r, double scale, V& up, V& down)
{
    const auto d = mean - r;
    const V width = RootOfVariance(squares - d * (2.0 * sum - number * d)) * scale;
    const auto valid = kernel::AllPresent(v, mean);
    up = kernel::ValueIf(valid, mean + width);
    down = kernel::ValueIf(valid, mean - width);
}

// The bands of bars [first, count) over running sums of each window's present values.
// Every value enters the sums less a reference r, the oldest present value of the window
// at the pass's anchor (or the first one after it): the squared distances from the bar's
// average m then sum to Q - d (2 S - c d) with d = m - r, and as the values lie close to
// r, prices large against their spread keep their digits. The sums restart at every
// anchor (see KernelSupport.h) from the window's values, oldest first, so a pass begun at
// the anchor at or before its first bar repeats the arithmetic of a full pass.
void BandsFromSums(kernel::SeriesCells& in, const double* averages, double* up, double* down, int first,
                   int count, int n, double k)
{
    const int block = kernel::AnchorBlock(n);
    // k sqrt(v / (n - 1)) as sqrt(v) k / sqrt(n - 1): a root and a product, no division.
    const double scale = k / std::sqrt(n - 1.0);
    for (int anchor = kernel::AnchorAtOrBefore(first, n - 1, block); anchor < count;)
    {
        const int stop =
            static_cast<int>(std::min((anchor / block + 1LL) * block, static_cast<long long>(count)));
        const int from = anchor - n + 1; // the anchor's window; its first bar is 0 or later
        const kernel::CellView x = in.Range(from, stop);
        double r = 0.0;
        for (int j = from; j < stop; ++j)
            if (Present(x[j]))
            {
                r = x[j];
                break;
            }
        double s = 0.0;
        double q = 0.0;
        double c = 0.0;
        for (int j = from; j <= anchor; ++j)
        {
            const double y = Shifted(x[j], r);
            s += y;
            q += y * y;
            c += kernel::Unit(Present(x[j]));
        }
        const double* cell = x.cells + (anchor - x.base); // the anchor's cell
        // Bar e: the sums take in what it adds (the entering less the leaving value), then
        // its bands from bar `first` on.
        const auto single = [&](int e)
        {
            const int i = e - anchor;
            if (i > 0)
            {
                const double y = Shifted(cell[i], r);
                const double o = Shifted(cell[i - n], r);
                s = s + (y - o);
                q = q + (y * y - o * o);
                c = c + (kernel::Unit(Present(cell[i])) - kernel::Unit(Present(cell[i - n])));
            }
            if (e >= first)
                Band(cell[i], averages[e], s, q, c, r, scale, up[e], down[e]);
        };
        int e = anchor;
        single(e++);
#if defined(__SSE2__)
        using kernel::Lanes;
        // Two bars at a time: all but the two additions of each sum in order side by side.
        const auto pair = [&](Lanes& sums, Lanes& squares, Lanes& present)
        {
            const int i = e - anchor;
            const Lanes v = _mm_loadu_pd(cell + i);
            const Lanes old = _mm_loadu_pd(cell + i - n);
            const Lanes y = Shifted(v, r);
            const Lanes o = Shifted(old, r);
            const auto run = [](double& total, Lanes terms)
            {
                const Lanes one = _mm_add_sd(_mm_set_sd(total), terms);
                const Lanes two = _mm_add_sd(one, _mm_unpackhi_pd(terms, terms));
                total = _mm_cvtsd_f64(two);
                return _mm_unpacklo_pd(one, two);
            };
            sums = run(s, y - o);
            squares = run(q, y * y - o * o);
            present = run(c, kernel::Unit(kernel::Present(v)) - kernel::Unit(kernel::Present(old)));
            return v;
        };
        Lanes sums;
        Lanes squares;
        Lanes present;
        for (; e + 2 <= std::min(first, stop); e += 2)
            pair(sums, squares, present);
        if (e < first && e < stop)
            single(e++);
        for (; e + 2 <= stop; e += 2)
        {
            const Lanes v = pair(sums, squares, present);
            Lanes upper;
            Lanes lower;
            Band(v, _mm_loadu_pd(averages + e), sums, squares, present, r, scale, upper, lower);
            _mm_storeu_pd(up + e, upper);
            _mm_storeu_pd(down + e, lower);
        }
#endif
        for (; e < stop; ++e)
            single(e);
        anchor = stop;
    }
}
} // namespace volatility

void CalcBollingerBands(const COperator& input, CField& average, CField& upper, CField& lower, int start,
                        int n, double k)
{
    using namespace volatility;
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    if (n < 1)
    {
        for (CField* f : {&average, &upper, &lower})
            WriteNothing(*f, start, count);
        return;
    }
    CalcSimpleMA(input, average, start, n, 0);
    double* up = PrepareOutput(upper, count);
    double* down = PrepareOutput(lower, count);
    // The bars before the first with a window; every later one is written below.
    const int first = std::max(start, n - 1);
    FillMissing(up, start, std::min(first, count));
    FillMissing(down, start, std::min(first, count));
    // One value has no sample deviation: a period of 1 has no bands.
    if (n >= 2)
    {
        kernel::SeriesCells in(input);
        BandsFromSums(in, average.Values(), up, down, first, count, n, k);
    }
    else
    {
        FillMissing(up, first, count);
        FillMissing(down, first, count);
    }
    upper.SetCount(count);
    lower.SetCount(count);
}

void CalcLogReturns(const COperator& input, CField& output, int start)
{
    using namespace volatility;
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    double* out = PrepareOutput(output, count);
    const int first = std::max(start, 1);
    FillMissing(out, start, std::min(first, count));
    kernel::WithReader(input,
                       [&](const auto& in)
                       {
                           const int j = kernel::LastPresentIndex(in, first - 1);
                           double previous = j >= 0 ? in.At(j) : NO_VALUE;
#if defined(KV_WIDE_BODIES)
                           // Eight bars' logarithms at once: the library's scalar logarithm
                           // is most of a bar's cost.
                           if (kernel::UseWide())
                           {
                               if constexpr (std::is_same_v<std::decay_t<decltype(in)>, kernel::CellReader>)
                                   LogReturnsOfCells(in.cells, out, first, count, previous);
                               else
                                   LogReturnsOfReader(in, out, first, count, previous);
                               return;
                           }
#endif
                           for (int i = first; i < count; ++i)
                           {
                               const double x = in.At(i);
                               out[i] = (Present(x) && Present(previous)) ? LogReturn(x, previous) : NO_VALUE;
                               previous = kernel::Choose(Present(x), x, previous);
                           }
                       });
    output.SetCount(count);
}

void CalcHistoricalVolatility(const COperator& input, CField& output, int start, int n, int divisor)
{
    using namespace volatility;
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    if (n < 1)
        return WriteNothing(output, start, count);
    double* out = PrepareOutput(output, count);
    RollingMoments(input, out, start, n, n, Divisor(n, divisor), AnnualisationFactor, true);
    output.SetCount(count);
}

double HistoricalVolatilityAt(const COperator& series, int n, int divisor)
{
    using namespace volatility;
    if (n < 1)
        return 0.0;
    const double* plain = kernel::PlainCells(series);
    const int count = CountOf(series, plain);
    const Moments m = WindowMoments(series, plain, std::max(count - n, 0), count);
    const double deviation = Deviation(m.sum, m.squares, n, Divisor(n, divisor));
    return (m.present == 0 || !Present(deviation)) ? 0.0 : deviation * AnnualisationFactor;
}

void CalcRollingStdDev(const COperator& input, CField& output, int start, int n, int divisor)
{
    using namespace volatility;
    const int count = std::max(input.count(), 0);
    start = kernel::ClampStart(start, count);
    if (n < 1 || count < n)
        return WriteNothing(output, start, count);
    double* out = PrepareOutput(output, count);
    RollingMoments(input, out, start, n - 1, n, Divisor(n, divisor), 1.0, false);
    output.SetCount(count);
}

double StdDevAt(const COperator& series, int bar, int n, int divisor)
{
    using namespace volatility;
    if (n < 1)
        return NO_VALUE;
    // Bars of the window past the end of the series hold no value.
    const double* plain = kernel::PlainCells(series);
    const int first = static_cast<int>(std::max(static_cast<long long>(bar) - n + 1, 0LL));
    const int end = static_cast<int>(
        std::min(static_cast<long long>(bar) + 1, static_cast<long long>(CountOf(series, plain))));
    const Moments m = WindowMoments(series, plain, first, end);
    return Deviation(m.sum, m.squares, n, Divisor(n, divisor));
}

double StdDevOfValues(std::span<const double> values, int lastIndex, int n, int divisor)
{
    using namespace volatility;
    lastIndex = static_cast<int>(std::min<long long>(lastIndex, static_cast<long long>(values.size()) - 1));
    if (n < 1 || lastIndex < 0)
        return NO_VALUE;
    const int first = std::max(lastIndex - n + 1, 0);
    double sum = 0.0;
    double squares = 0.0;
    for (int j = first; j <= lastIndex; ++j)
    {
        const double x = values[static_cast<size_t>(j)];
        sum += x;
        squares += x * x;
    }
    return Deviation(sum, squares, n, Divisor(n, divisor));
}

double ProbabilityConePrice(double price, double probability, double days, double volatility, double drift,
                            bool lower)
{
    using namespace volatility;
    if (!Present(price) || !Present(volatility))
        return NO_VALUE;
    const double years = (days > 0 ? days : 0.0) / TradingDaysPerYear;
    const Edges edges = MoveEdges(price, NormalQuantile(probability), years, volatility, drift);
    return lower ? edges.lower : edges.upper;
}

void CalcProbabilityEnvelope(std::span<const std::int32_t> timeAxis, CField& lower, CField& upper,
                             std::int32_t startTime, std::int32_t endTime, double price, double probability,
                             double volatility, double drift)
{
    using namespace volatility;
    const int size = static_cast<int>(timeAxis.size());
    double* low = PrepareOutput(lower, size);
    double* high = PrepareOutput(upper, size);
    const bool valid = Present(price) && Present(volatility);
    const double z = NormalQuantile(probability);
    // The first slot at the start time or past the end time: a time axis ascends, so it is
    // found by halving rather than by reading every bar of the history before it.
    int i = static_cast<int>(std::partition_point(timeAxis.begin(), timeAxis.end(),
                                                  [&](std::int32_t t) {
                                                      return t < startTime && !(endTime != -1 && t > endTime);
                                                  }) -
                             timeAxis.begin());
    // The slots before the start time hold no edges. Below an output's count only an earlier
    // envelope's cells are cleared, back from where it ended (the cells before it are missing
    // already), so a live tick costs the slots the envelope moved, not the whole history.
    for (const auto& [field, cells] : {std::pair{&lower, low}, std::pair{&upper, high}})
    {
        const int counted = std::min(i, field->count());
        std::fill(cells + counted, cells + i, NO_VALUE);
        for (int j = counted - 1; j >= 0 && Present(cells[j]); --j)
            cells[j] = NO_VALUE;
    }
    int d = 0;
    for (; i < size; ++i)
    {
        const std::int32_t t = timeAxis[static_cast<size_t>(i)];
        if (endTime != -1 && t > endTime)
            break;
        if (t < startTime || !valid)
        {
            low[i] = high[i] = NO_VALUE;
            continue;
        }
        const Edges edges = MoveEdges(price, z, d++ / TradingDaysPerYear, volatility, drift);
        low[i] = edges.lower;
        high[i] = edges.upper;
    }
    lower.SetCount(i);
    upper.SetCount(i);
}

void CalcProbabilityCone(std::span<const std::int32_t> timeAxis, CField& lower, CField& upper, int firstIndex,
                         double price, double volatility, double drift, int wideningDays)
{
    using namespace volatility;
    const int size = static_cast<int>(timeAxis.size());
    firstIndex = std::clamp(firstIndex, 0, size);
    double* low = PrepareOutput(lower, size);
    double* high = PrepareOutput(upper, size);
    // An earlier cone that started before firstIndex is cleared back to its start: the
    // cells before it are missing already, so a live tick costs the bars the cone moved.
    for (double* cells : {low, high})
        for (int i = std::min(firstIndex, std::max(lower.count(), upper.count())) - 1;
             i >= 0 && Present(cells[i]); --i)
            cells[i] = NO_VALUE;
    const bool valid = Present(price) && Present(volatility);
    const ConeLevels levels(wideningDays);
    for (int i = firstIndex; i < size; ++i)
    {
        const int d = i - firstIndex;
        const Edges edges = valid ? MoveEdges(price, levels.Z(d), d / TradingDaysPerYear, volatility, drift)
                                  : Edges{NO_VALUE, NO_VALUE};
        low[i] = edges.lower;
        high[i] = edges.upper;
    }
    lower.SetCount(size);
    upper.SetCount(size);
}

std::int32_t ProjectTargetDate(const CDataSet& data, double target, double drift, bool computeVolatility,
                               int volatilityPeriod, double volatility)
{
    using namespace volatility;
    // The close column and the time axis move when a feed thread grows the set.
    DataSetLock lock(&data);
    const CField* close = data.GetField(COL_CLOSE);
    if (!close || close->count() == 0)
        return -1;
    const int g = close->count() - 1;
    if (computeVolatility)
        volatility = LastBarVolatility(*close, volatilityPeriod);
    const double price = close->value(g);
    if (!Present(volatility) || !Present(price) || !Present(target))
        return -1;
    // The cone of 41 widening days from the last bar, searched from close count + 8 on.
    const ConeLevels levels(41);
    const int size = data.GetTimeAxisSize();
    for (int i = close->count() + 8; i < size; ++i)
    {
        const int d = i - g;
        const Edges edges = MoveEdges(price, levels.Z(d), d / TradingDaysPerYear, volatility, drift);
        if (edges.lower <= target && target <= edges.upper)
            return data.GetTime(i);
    }
    return -1;
}
