#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>

// A curve through sampled points that never leaves the range of the two samples around x: a
// cubic Hermite piece per interval with harmonic-mean slopes, a zero slope where the secants on
// either side change sign (so a sampled break-even, maximum or kink is not smoothed past), and
// straight lines beyond the end samples. Points within `spacing` of an interval end are left out
// of the slopes, and x within `spacing` of an end is interpolated linearly. A sample that is not
// finite makes every x that depends on it NaN. Reads the shared points in place, so points added
// later are seen; not thread-safe, like the map it reads.
template <typename X, typename P> class ConstrainedSpline5
{
public:
    using Points = std::map<X, P>;
    using Selector = std::function<double(const P&)>;

    ConstrainedSpline5(Selector selector, std::shared_ptr<const Points> points, double spacing)
        : m_selector(std::move(selector)), m_points(std::move(points)), m_spacing(spacing)
    {
    }

    double ValueAt(X x) const
    {
        if (!m_points || m_points->empty())
            return 0.0;
        const Points& points = *m_points;
        if (points.size() == 1)
            return Y(points.begin());
        const auto p1 = points.lower_bound(x);
        if (p1 == points.begin())
            return Linear(points.begin(), std::next(points.begin()), x);
        if (p1 == points.end() || points.size() == 2)
            return Linear(std::prev(points.end(), 2), std::prev(points.end()), x);

        const auto p0 = std::prev(p1);
        const double x0 = p0->first;
        const double x1 = p1->first;
        const double y0 = Y(p0);
        const double y1 = Y(p1);
        if (!std::isfinite(y0) || !std::isfinite(y1))
            return NaN;
        const double d = y1 - y0;
        const double h = x1 - x0;
        if (x1 - x < m_spacing || x - x0 < m_spacing)
            return y1 - d / h * (x1 - x);

        std::optional<double> s0 = LeftSlope(p0, d, h);
        double s1 = RightSlope(p1, d, h, s0);
        if (!std::isfinite(s1))
            return NaN;
        if (!s0 || !std::isfinite(*s0))
            s0 = 1.5 * d / h - 0.5 * s1;
        const double y = Hermite(x0, y0, x1, d, h, *s0, s1, x);
        const double low = std::min(y0, y1);
        const double high = std::max(y0, y1);
        if (y <= low)
            return low;
        if (y > high)
            return high;
        return y;
    }

private:
    using Position = typename Points::const_iterator;
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    double Y(Position point) const { return m_selector(point->second); }

    // The line through two points, evaluated at x.
    double Linear(Position a, Position b, X x) const
    {
        const double ya = Y(a);
        const double yb = Y(b);
        if (!std::isfinite(ya) || !std::isfinite(yb))
            return NaN;
        return yb - (yb - ya) / (b->first - a->first) * (b->first - x);
    }

    // The harmonic mean of the two secants, 0 where either is flat or they differ in sign.
    static double HarmonicSlope(double outerGap, double outerRise, double d, double h)
    {
        if (d == 0.0 || outerRise == 0.0 || outerRise * d <= 0.0)
            return 0.0;
        return 2.0 / (outerGap / outerRise + h / d);
    }

    // Slope at the interval's left end, from the first point far enough to its left; none at
    // the first point or when that point is not finite.
    std::optional<double> LeftSlope(Position p0, double d, double h) const
    {
        if (p0 == m_points->begin())
            return std::nullopt;
        Position left = std::prev(p0);
        while (left != m_points->begin() && p0->first - left->first < m_spacing)
            --left;
        const double yLeft = Y(left);
        if (!std::isfinite(yLeft))
            return std::nullopt;
        return HarmonicSlope(p0->first - left->first, Y(p0) - yLeft, d, h);
    }

    // Slope at the interval's right end, from the first point far enough to its right; at the
    // last point 1.5 secants less half the left slope (NaN without a left slope).
    double RightSlope(Position p1, double d, double h, const std::optional<double>& s0) const
    {
        Position right = std::next(p1);
        if (right == m_points->end())
            return s0 ? 1.5 * d / h - 0.5 * *s0 : NaN;
        while (std::next(right) != m_points->end() && right->first - p1->first < m_spacing)
            ++right;
        const double yRight = Y(right);
        if (!std::isfinite(yRight))
            return NaN;
        return HarmonicSlope(right->first - p1->first, yRight - Y(p1), d, h);
    }

    static double Hermite(double x0, double y0, double x1, double d, double h, double s0, double s1, double x)
    {
        const double q0 = 6.0 * d / (h * h) - 2.0 * (2.0 * s0 + s1) / h;
        const double q1 = 2.0 * (2.0 * s1 + s0) / h - 6.0 * d / (h * h);
        const double c3 = (q1 - q0) / (6.0 * h);
        const double c2 = (q0 * x1 - q1 * x0) / (2.0 * h);
        const double c1 = (d - c2 * (x1 * x1 - x0 * x0) - c3 * (x1 * x1 * x1 - x0 * x0 * x0)) / h;
        return y0 + c1 * (x - x0) + c2 * (x * x - x0 * x0) + c3 * (x * x * x - x0 * x0 * x0);
    }

    Selector m_selector;
    std::shared_ptr<const Points> m_points;
    double m_spacing = 0.0;
};
