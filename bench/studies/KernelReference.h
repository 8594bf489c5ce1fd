/*
 * Turns raw price columns into indicator columns, reading and writing plain arrays that the caller
 * allocates, including scratch arrays such as `work`. No state outlives a call, so a pass starts
 * at bar 0 and runs forward. A marker value stands for a missing cell and is written wherever a
 * result cannot be formed, so a later stage tests its inputs exactly as the first stage does. The
 * averages, the true range and the sliding extreme are the building blocks; MACD, the envelope,
 * the channels and Ichimoku chain them, which makes the order of their calls matter. Heikin-Ashi,
 * directional movement, the stop and choppiness carry their own running state.
 */
#pragma once
// Plain reference loops for the indicator kernels: each computes the same
// indicator over the same cells the way a C indicator library does (running sums,
// an extreme rescanned only when it leaves the window), with the kernels' rules
// for missing values, but without their exact-resume machinery. They are the
// baseline the kernel benchmarks are measured against.

#include "core/data/Field.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference
{
constexpr double M = NO_VALUE;

// Missing is an exact match with the marker, so a marker must be tested before any arithmetic
// touches it.
inline bool Present(double v)
{
    return v != M;
}

// For windows counted in bars, where a missing bar keeps its place and adds nothing.
inline double OrZero(double v)
{
    return Present(v) ? v : 0.0;
}

// The averages' loops, like the kernels' they are measured against, start on a cache line,
// so that neither side's speed moves with where unrelated code happens to put it.

// Average of the last n present values; missing bars are skipped.
[[gnu::aligned(64)]] inline void SimpleMA(const double* x, double* out, int count, int n)
{
    // Holds the last n present values, so the window may span more than n bars; n must be at least
    // 1. With n = 3 the input 1, 2, missing, 3, 4 gives missing, missing, missing, 2, 3.
    std::vector<double> ring(static_cast<size_t>(n));
    int size = 0;
    int oldest = 0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double v = x[i];
        if (!Present(v))
        {
            out[i] = M;
            continue;
        }
        if (size < n)
        {
            ring[static_cast<size_t>(size++)] = v;
            sum += v;
        }
        else
        {
            // The value leaving the window must be subtracted before its slot is overwritten on
            // the next line.
            sum += v - ring[static_cast<size_t>(oldest)];
            ring[static_cast<size_t>(oldest)] = v;
            oldest = oldest + 1 == n ? 0 : oldest + 1;
        }
        out[i] = size == n ? sum / n : M;
    }
}

// Exponential average started at the first present value.
[[gnu::aligned(64)]] inline void ExponentialMA(const double* x, double* out, int count, int n)
{
    const double alpha = 2.0 / (n + 1);
    double average = M;
    for (int i = 0; i < count; ++i)
    {
        const double v = x[i];
        // A missing bar leaves `average` untouched, so the next present value continues from it.
        // With n = 3, alpha is 0.5 and 10, missing, 14 gives 10, missing, 12.
        if (!Present(v))
            out[i] = M;
        else
            out[i] = average = Present(average) ? average + alpha * (v - average) : v;
    }
}

// Weights 1 .. n, a missing bar adding 0: the weighted and the plain sum run together.
[[gnu::aligned(64)]] inline void WeightedMA(const double* x, double* out, int count, int n)
{
    // The sum of the weights 1 to n. It does not shrink for missing bars, which therefore pull the
    // result towards 0.
    const double divisor = 0.5 * n * (n + 1.0);
    double weighted = 0.0;
    double plain = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double v = OrZero(x[i]);
        if (i < n)
        {
            weighted += (i + 1) * v;
            plain += v;
        }
        else
        {
            // Subtracting the old plain sum lowers every weight in the window by one and drops the
            // oldest value, so `plain` may be updated only afterwards. With n = 3 and 1, 2, 3, 4:
            // weighted is 14 and plain 6 after three bars, then 14 + 3 * 4 - 6 = 20, which is 1 *
            // 2 + 2 * 3 + 3 * 4.
            weighted += n * v - plain;
            plain += v - OrZero(x[i - n]);
        }
        out[i] = i >= n - 1 ? weighted / divisor : M;
    }
}

// Sum over the last n bars, given from bar n - 1 on even when some of them are missing. `x` and
// `out` must be different arrays, because x[i - n] is read again after out[i - n] was written.
inline void RollingSum(const double* x, double* out, int count, int n)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        sum += OrZero(x[i]) - (i >= n ? OrZero(x[i - n]) : 0.0);
        out[i] = i >= n - 1 ? sum : M;
    }
}

// Stretches the bar's range to the previous close: high 10, low 9 and previous close 11 give 11 -
// 9 = 2. Only the bar directly before is consulted; without its close the plain high-low range is
// used.
inline double TrueRange(const double* h, const double* l, const double* c, int i)
{
    if (!Present(h[i]) || !Present(l[i]))
        return M;
    if (i == 0 || !Present(c[i - 1]))
        return h[i] - l[i];
    return std::max(c[i - 1], h[i]) - std::min(c[i - 1], l[i]);
}

// `work` receives the true ranges and must not be an input array. Bars without a range are skipped
// by the average, so it covers n ranges rather than n bars.
inline void AverageTrueRange(const double* h, const double* l, const double* c, double* out, double* work,
                             int count, int n)
{
    for (int i = 0; i < count; ++i)
        work[i] = TrueRange(h, l, c, i);
    SimpleMA(work, out, count, n);
}

// Applies `op` only where both cells are present; `op` may itself return the marker, as Ratio does
// for a zero divisor.
template <class Op> void Combine(const double* a, const double* b, double* out, int count, Op op)
{
    for (int i = 0; i < count; ++i)
        out[i] = Present(a[i]) && Present(b[i]) ? op(a[i], b[i]) : M;
}

inline void Ratio(const double* a, const double* b, double* out, int count)
{
    Combine(a, b, out, count, [](double x, double y) { return y == 0.0 ? M : x / y; });
}

inline void MedianPrice(const double* h, const double* l, double* out, int count)
{
    Combine(h, l, out, count, [](double x, double y) { return (x + y) * 0.5; });
}

inline void TypicalPrice(const double* h, const double* l, const double* c, double* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = Present(h[i]) && Present(l[i]) && Present(c[i]) ? (h[i] + l[i] + c[i]) / 3 : M;
}

// `fast` and `slow` are scratch columns of `count` cells. Both averages start at the same first
// present value, so the MACD, its signal and the histogram all begin at 0 there.
inline void Macd(const double* x, double* macd, double* signal, double* histogram, double* fast, double* slow,
                 int count)
{
    ExponentialMA(x, fast, count, 12);
    ExponentialMA(x, slow, count, 26);
    Combine(fast, slow, macd, count, [](double a, double b) { return a - b; });
    ExponentialMA(macd, signal, count, 9);
    Combine(macd, signal, histogram, count, [](double a, double b) { return a - b; });
}

inline void Envelope(const double* x, double* envelope, double* average, int count, int n, double factor)
{
    SimpleMA(x, average, count, n);
    for (int i = 0; i < count; ++i)
        envelope[i] = Present(average[i]) ? average[i] * factor + average[i] : M;
}

// The largest (or smallest) present value of the last n bars: the extreme's bar is
// kept and the window rescanned only when that bar leaves it.
template <bool Largest> struct Extreme
{
    int bar = -1;
    double value = M;

    // Call it for consecutive bars with the same column and n, since it relies on the bar kept
    // from the call before. The result is meant for use from bar n - 1 on, when the window is
    // full.
    double Next(const double* x, int i, int n)
    {
        const int oldest = i - n + 1;
        const double v = x[i];
        // With n = 3 and highs 5, 3, 4, 2, the 5 at bar 0 has left the window by bar 3, so bars 1
        // to 3 are rescanned and 4 is found. While no bar is held (-1), each full window is
        // rescanned until a present value turns up.
        if (bar < oldest)
        {
            bar = -1;
            for (int j = std::max(oldest, 0); j <= i; ++j)
                if (Present(x[j]) && (bar < 0 || (Largest ? x[j] >= value : x[j] <= value)))
                {
                    bar = j;
                    value = x[j];
                }
        }
        else if (Present(v) && (Largest ? v >= value : v <= value))
        {
            bar = i;
            value = v;
        }
        return bar >= 0 ? value : M;
    }
};

inline void Donchian(const double* h, const double* l, double* upper, double* lower, double* middle,
                     int count, int n)
{
    Extreme<true> highest;
    Extreme<false> lowest;
    for (int i = 0; i < count; ++i)
    {
        const double u = highest.Next(h, i, n);
        const double d = lowest.Next(l, i, n);
        // Requires this bar's own high and low, which also guarantees that both windows hold a
        // present value, so `u` and `d` need no test of their own.
        const bool value = i >= n - 1 && Present(h[i]) && Present(l[i]);
        upper[i] = value ? u : M;
        lower[i] = value ? d : M;
        middle[i] = value ? (u + d) * 0.5 : M;
    }
}

inline void MidRange(const double* h, const double* l, double* out, int count, int n, int shift = 0)
{
    Extreme<true> highest;
    Extreme<false> lowest;
    for (int i = 0; i < count; ++i)
    {
        const double u = highest.Next(h, i, n);
        const double d = lowest.Next(l, i, n);
        // Unlike Donchian, a missing bar still gets a value if its window holds a high and a low.
        // `out` needs count + shift cells, and its first `shift` cells are left unwritten.
        out[i + shift] = i >= n - 1 && Present(u) && Present(d) ? (u + d) * 0.5 : M;
    }
}

// Both spans are plotted 26 bars ahead and need count + 26 cells, while the close is plotted 26
// bars back: bar 100 lands at 126 and at 74. The first 26 span cells and the last 26 lagging cells
// are not written here.
inline void Ichimoku(const double* h, const double* l, const double* c, double* conversion, double* base,
                     double* spanA, double* spanB, double* lagging, int count)
{
    constexpr int d = 26;
    MidRange(h, l, conversion, count, 9);
    MidRange(h, l, base, count, 26);
    MidRange(h, l, spanB, count, 52, d);
    for (int i = 0; i < count; ++i)
        spanA[i + d] = Present(conversion[i]) && Present(base[i]) ? (conversion[i] + base[i]) * 0.5 : M;
    for (int i = d; i < count; ++i)
        lagging[i - d] = c[i];
}

// Bands two average true ranges either side: average 100 and range 1.5 give 103 and 97.
inline void Keltner(const double* x, const double* h, const double* l, const double* c, double* average,
                    double* rangeAverage, double* upper, double* lower, double* work, int count, int n)
{
    SimpleMA(x, average, count, n);
    AverageTrueRange(h, l, c, rangeAverage, work, count, n);
    for (int i = 0; i < count; ++i)
    {
        const bool both = Present(average[i]) && Present(rangeAverage[i]);
        upper[i] = both ? average[i] + 2 * rangeAverage[i] : M;
        lower[i] = both ? average[i] - 2 * rangeAverage[i] : M;
    }
}

inline void HeikinAshi(const double* o, const double* h, const double* l, const double* c, double* ho,
                       double* hh, double* hl, double* hc, int count)
{
    bool seeded = false;
    double previousOpen = 0.0;
    double previousClose = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // An incomplete bar does not reset the chain; the next complete one opens from the last
        // computed open and close.
        if (!Present(o[i]) || !Present(h[i]) || !Present(l[i]) || !Present(c[i]))
        {
            ho[i] = hh[i] = hl[i] = hc[i] = M;
            continue;
        }
        // The open comes first because high and low are widened to include it. Outputs must not
        // share arrays with inputs, which are read again for the close below.
        ho[i] = seeded ? (previousOpen + previousClose) * 0.5 : o[i];
        hh[i] = std::max(h[i], ho[i]);
        hl[i] = std::min(l[i], ho[i]);
        hc[i] = (o[i] + h[i] + l[i] + c[i]) * 0.25;
        previousOpen = ho[i];
        previousClose = hc[i];
        seeded = true;
    }
}

// Wilder's directional movement over the bars with high, low and close; bars with
// no range add nothing; the ADX seed is that of the kernels.
inline void DirectionalMovement(const double* h, const double* l, const double* c, double* plus,
                                double* minus, double* adx, int count, int p, int q)
{
    bool previous = false;
    double h0 = 0, l0 = 0, c0 = 0;
    int seeded = 0;
    double trSum = 0, plusSum = 0, minusSum = 0;
    int counter = 1;
    double average = 0;
    for (int i = 0; i < count; ++i)
    {
        plus[i] = minus[i] = adx[i] = M;
        if (!Present(h[i]) || !Present(l[i]) || !Present(c[i]))
            continue;
        // The first complete bar only serves as the previous one for the next.
        if (!previous)
        {
            previous = true;
            h0 = h[i], l0 = l[i], c0 = c[i];
            continue;
        }
        const double tr = std::max(h[i], c0) - std::min(l[i], c0);
        double up = h[i] > h0 ? h[i] - h0 : 0.0;
        double down = l0 > l[i] ? l0 - l[i] : 0.0;
        // Only the larger move survives; on a tie it is `up` that is kept.
        if (up >= down)
            down = 0.0;
        if (down >= up)
            up = 0.0;
        // Updated before the range test, so a bar without range still becomes the previous bar.
        h0 = h[i], l0 = l[i], c0 = c[i];
        if (!(tr > 0.0))
            continue;
        // The first p bars with a range only fill the sums; plus and minus start with the one
        // after.
        if (seeded < p)
        {
            trSum += tr, plusSum += up, minusSum += down;
            ++seeded;
            continue;
        }
        // Wilder's smoothing drops a p-th of the sum and adds the new value: with p = 14, a sum of
        // 28 and a range of 3 give 28 - 2 + 3 = 29.
        trSum = trSum - trSum / p + tr;
        plusSum = plusSum - plusSum / p + up;
        minusSum = minusSum - minusSum / p + down;
        plus[i] = plusSum / trSum * 100;
        minus[i] = minusSum / trSum * 100;
        // The equal case also covers both being 0, where the division would be 0 / 0.
        const double dx =
            plus[i] == minus[i] ? 0.0 : std::fabs(plus[i] - minus[i]) / (plus[i] + minus[i]) * 100;
        // `counter` is already 2 at the first dx. With q = 14, twelve values are summed, the
        // thirteenth bar only divides by 14, and the fourteenth writes the first ADX.
        if (counter <= q)
            ++counter;
        if (counter < q)
            average += dx;
        else if (counter == q)
            average /= q;
        else
            adx[i] = average = average - average / q + dx / q;
    }
}

// Stop and reverse over the bars with a high and a low.
inline void ParabolicSAR(const double* h, const double* l, double* out, int count, double a0, double amax,
                         double da)
{
    std::fill(out, out + count, M);
    int i = 1;
    // Finds the first two adjacent bars that both have a high and a low; without such a pair the
    // whole output stays missing.
    while (i < count && !(Present(h[i - 1]) && Present(l[i - 1]) && Present(h[i]) && Present(l[i])))
        ++i;
    if (i >= count)
        return;
    // first trend
    double ph = h[i - 1], pl = l[i - 1];
    const bool fallingLows = pl > l[i];
    double lowest = pl, highest = ph;
    bool rising = false;
    double stop = 0, extreme = 0, a = a0;
    for (; i < count; ++i)
    {
        if (!Present(h[i]) || !Present(l[i]))
            continue;
        // The first pair picks the turn to wait for. After lows of 10 and 9 it is a low above the
        // previous one, which starts a rising trend with its stop at the lowest low so far;
        // otherwise it is a lower high, with the stop at the highest high.
        if (fallingLows ? l[i] > pl : h[i] < ph)
        {
            rising = fallingLows;
            stop = fallingLows ? lowest : highest;
            extreme = fallingLows ? h[i] : l[i];
            out[i] = stop;
            ph = h[i], pl = l[i];
            // The break skips the loop's own increment; without this the turning bar would be
            // processed again below.
            ++i;
            break;
        }
        lowest = std::min(lowest, l[i]);
        highest = std::max(highest, h[i]);
        ph = h[i], pl = l[i];
    }
    for (; i < count; ++i)
    {
        if (!Present(h[i]) || !Present(l[i]))
            continue;
        if (rising)
        {
            stop += a * (ph - stop);
            // On a reversal the old trend's extreme becomes the stop, so it must be copied before
            // `extreme` is replaced, and the step `a` starts over. Otherwise `a` grows only on a
            // new extreme, and only while below `amax`.
            if (stop > l[i] || stop > pl)
                rising = false, stop = extreme, extreme = l[i], a = a0;
            else if (h[i] > extreme)
                extreme = h[i], a = amax > a ? a + da : a;
        }
        else
        {
            stop += a * (pl - stop);
            if (h[i] > stop || ph > stop)
                rising = true, stop = extreme, extreme = h[i], a = a0;
            else if (l[i] < extreme)
                extreme = l[i], a = amax > a ? a + da : a;
        }
        out[i] = stop;
        ph = h[i], pl = l[i];
    }
}

// Choppiness: the sum of the last n true ranges over the range they span.
inline void Choppiness(const double* h, const double* l, const double* c, double* chop, double* th,
                       double* tl, int count, int n)
{
    double c0 = M;
    // Scales the logarithm so that ranges summing to n times their span give 100, and ranges
    // summing to exactly the span give 0. It needs n above 1, as log(1) is 0.
    const double scale = 100 / std::log(static_cast<double>(n));
    for (int i = 0; i < count; ++i)
    {
        chop[i] = th[i] = tl[i] = M;
        // Bars up to and including the first with a close only supply that close.
        if (!Present(c0))
        {
            c0 = c[i];
            continue;
        }
        if (!Present(h[i]) || !Present(l[i]) || !Present(c[i]))
            continue;
        // Highs and lows stretched to the last kept close, so their difference is the true range.
        // The scan below also uses a present `th` as the mark of a counted bar.
        th[i] = std::max(h[i], c0);
        tl[i] = std::min(l[i], c0);
        c0 = c[i];
        double highest = th[i], lowest = tl[i], sum = 0.0;
        int found = 0;
        // Walks back until n counted bars are found, stepping over gaps, so the window can reach
        // further than n bars.
        for (int j = i; j >= 0 && found < n; --j)
            if (Present(th[j]))
            {
                highest = std::max(highest, th[j]);
                lowest = std::min(lowest, tl[j]);
                sum += th[j] - tl[j];
                ++found;
            }
        // Too few bars or a span of zero leaves the cell missing, which also avoids dividing by
        // zero.
        if (found == n && highest > lowest)
            chop[i] = std::log(sum / (highest - lowest)) * scale;
    }
}
} // namespace reference
