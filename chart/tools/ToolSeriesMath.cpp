/*
 * Computes straight-line fits, average bar ranges and swing points over chart columns in which
 * NO_VALUE marks a gap. The fit and the range average work on their own, bar by bar. Swing work
 * takes two steps: one routine fills a pair of columns with alternating highs and lows, and
 * another walks those columns backwards to average the distance between neighbouring points.
 * Nothing is kept between calls.
 */
#include "chart/tools/ToolSeriesMath.h"

#include <algorithm>
#include <cmath>

bool FitLeastSquares(const COperator& series, int a, int b, LeastSquaresFit& fit)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int i = a; i <= b; ++i)
    {
        const double y = series.value(i);
        if (y == NO_VALUE)
            continue;
        // x counts present values, not bars, so a gap does not stretch the line. Values 1,
        // missing, 3, 5 get x = 0, 1, 2 and give slope 2 and start 1.
        const double x = n;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++n;
    }
    const double denominator = n * sxx - sx * sx;
    // With no or one present value the denominator is 0 as well; leaving here keeps both divisions
    // below defined and `fit` unwritten.
    if (n < 2 || denominator == 0)
        return false;
    const double slope = (n * sxy - sx * sy) / denominator;
    const double start = (sy - slope * sx) / n;
    double squares = 0;
    int k = 0;
    for (int i = a; i <= b; ++i)
    {
        const double y = series.value(i);
        if (y == NO_VALUE)
            continue;
        // k must skip the same gaps as n did above, or the residuals would be measured against the
        // wrong points of the line.
        const double r = y - (start + slope * k++);
        squares += r * r;
    }
    fit.start = start;
    fit.slope = slope;
    fit.deviation = std::sqrt(squares / n);
    fit.count = n;
    return true;
}

double AverageTrueRangeAt(const COperator& high, const COperator& low, const COperator& close, int bar,
                          int period)
{
    auto trueRange = [&](int k)
    {
        const double h = high.value(k);
        const double l = low.value(k);
        if (h == NO_VALUE || l == NO_VALUE)
            return NO_VALUE;
        const double previous = close.value(k - 1);
        if (previous == NO_VALUE)
            return h - l;
        // The previous close widens the range over a gap between bars: high 10, low 9 and previous
        // close 12 give 12 - 9 = 3, not 1.
        return std::max(h, previous) - std::min(l, previous);
    };
    if (period < 1)
        return NO_VALUE;
    const double own = trueRange(bar);
    if (own == NO_VALUE)
        return NO_VALUE;
    double sum = own;
    int summed = 1;
    // Period 3 at bar 10 takes bars 10, 9 and 8. Near the start, or over gaps, fewer bars are
    // summed, hence the division by `summed` rather than `period`.
    for (int k = bar - 1; k >= 0 && k > bar - period; --k)
    {
        const double r = trueRange(k);
        if (r != NO_VALUE)
        {
            sum += r;
            ++summed;
        }
    }
    return sum / summed;
}

void MarkSwingPoints(const COperator& high, const COperator& low, std::vector<double>& swingHighs,
                     std::vector<double>& swingLows, int lookback, int lookAhead, int unexamined)
{
    const int n = high.count();
    swingHighs.assign(static_cast<size_t>(std::max(n, 0)), NO_VALUE);
    swingLows.assign(static_cast<size_t>(std::max(n, 0)), NO_VALUE);
    auto isExtreme = [&](const COperator& s, int k, bool upper)
    {
        const double v = s.value(k);
        if (v == NO_VALUE)
            return false;
        // The window is cut at both ends of the data, so a bar near an end is judged against fewer
        // neighbours; missing neighbours are ignored.
        const int from = std::max(0, k - lookback);
        const int to = std::min(n - 1, k + lookAhead);
        for (int j = from; j <= to; ++j)
        {
            const double w = s.value(j);
            if (j == k || w == NO_VALUE)
                continue;
            // Earlier equal values do not stop a swing; later equal ones take it over.
            if (upper ? (w > v || (j > k && w == v)) : (w < v || (j > k && w == v)))
                return false;
        }
        return true;
    };
    int lastKind = 0; // 1 high, -1 low
    int lastIndex = -1;
    // An `unexamined` of at least `lookAhead` gives every judged bar its full window ahead.
    for (int k = 0; k < n - unexamined; ++k)
    {
        const bool isHigh = isExtreme(high, k, true);
        const bool isLow = isExtreme(low, k, false);
        // While lastKind is 1, lastIndex points at the latest marked high. A high of 12 after one
        // of 10, with no low between, clears the older cell and takes its place; an equal or
        // smaller one is dropped.
        if (isHigh && lastKind != 1)
        {
            swingHighs[static_cast<size_t>(k)] = high.value(k);
            lastKind = 1;
            lastIndex = k;
        }
        else if (isHigh && high.value(k) > swingHighs[static_cast<size_t>(lastIndex)])
        {
            swingHighs[static_cast<size_t>(lastIndex)] = NO_VALUE;
            swingHighs[static_cast<size_t>(k)] = high.value(k);
            lastIndex = k;
        }
        // A bar that is both extremes counts as a high only, so one bar never fills both columns.
        if (isLow && !isHigh && lastKind != -1)
        {
            swingLows[static_cast<size_t>(k)] = low.value(k);
            lastKind = -1;
            lastIndex = k;
        }
        else if (isLow && !isHigh && low.value(k) < swingLows[static_cast<size_t>(lastIndex)])
        {
            swingLows[static_cast<size_t>(lastIndex)] = NO_VALUE;
            swingLows[static_cast<size_t>(k)] = low.value(k);
            lastIndex = k;
        }
    }
}

double AverageSwingSize(const std::vector<double>& swingHighs, const std::vector<double>& swingLows, int bar,
                        int maxLegs)
{
    const int n = static_cast<int>(std::min(swingHighs.size(), swingLows.size()));
    double previous = NO_VALUE;
    double sum = 0;
    int legs = 0;
    // Walks back from the newest point, so the latest legs are the ones counted. Points 10, 6, 9
    // give legs 3 and 4, average 3.5; two legs need three points.
    for (int k = std::min(bar, n - 1); k >= 0 && legs < maxLegs; --k)
    {
        const double h = swingHighs[static_cast<size_t>(k)];
        const double l = swingLows[static_cast<size_t>(k)];
        const double point = h != NO_VALUE ? h : l;
        if (point == NO_VALUE)
            continue;
        if (previous != NO_VALUE)
        {
            sum += std::fabs(previous - point);
            ++legs;
        }
        previous = point;
    }
    return legs == 0 ? NO_VALUE : sum / legs;
}
