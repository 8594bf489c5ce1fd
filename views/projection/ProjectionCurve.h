#pragma once
// The curve a projection study draws between the future bars it has computed:
// its results map (bar time in seconds -> payload), a selector that turns one
// payload into the plotted number, and a shared reference to the task state
// that owns the map, so the map outlives the curve. Built, evaluated and
// dropped by one drain on the UI thread; no lock is taken.

#include "options/spread/OptionSpread.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <vector>

template <typename Payload> struct ProjectionCurve
{
    using Map = std::map<double, Payload>;
    using Selector = std::function<double(const Payload&)>;

    ProjectionCurve(Selector select, const Map* map, std::shared_ptr<const void> owner, double tolerance)
        : selector(std::move(select)), results(map), owner(std::move(owner)), tolerance(tolerance)
    {
    }

    Selector selector;
    const Map* results = nullptr;
    std::shared_ptr<const void> owner;
    double tolerance = 0.1;
};

namespace projection_curve_detail
{
// The monotone cubic Hermite piece through (x0, y0) and (x1, y1), clamped to
// the range of the two values.
double HermiteClamped(double x0, double y0, double x1, double y1, double d0, double d1, double x);
// The harmonic mean of two neighbouring secant slopes; 0 at a turn or a flat.
double HarmonicSlope(double widthA, double rise, double widthB, double otherRise);
} // namespace projection_curve_detail

// The curve's value at key x: straight lines at and beyond the ends, a
// monotone cubic (harmonic-mean slopes, clamped to the interval's values)
// inside. An empty map gives 0.0; a key within the tolerance of x gives its own
// value, finite neighbours or not; a non-finite value bounding the interval, or
// right of it, gives NaN.
template <typename Payload> double InterpolateSortedValues(const ProjectionCurve<Payload>& curve, double x)
{
    using projection_curve_detail::HarmonicSlope;
    if (!curve.results || curve.results->empty())
        return 0.0;
    const auto& map = *curve.results;
    const auto y = [&](auto it) { return curve.selector(it->second); };
    if (map.size() == 1)
        return y(map.begin());
    const double tol = curve.tolerance;
    const auto line = [&](auto a, auto b)
    {
        const double x0 = a->first, y0 = y(a), x1 = b->first, y1 = y(b);
        return y1 - (y1 - y0) / (x1 - x0) * (x1 - x);
    };
    const auto first = map.begin();
    const auto last = std::prev(map.end());
    auto lower = map.lower_bound(x);
    // A key answers with its own value: a non-finite neighbour must not hide a
    // result that was computed for exactly this bar.
    if (lower != map.end() && lower->first - x < tol)
        return y(lower);
    if (lower != first && x - std::prev(lower)->first < tol)
        return y(std::prev(lower));
    if (lower == first)
        return line(first, std::next(first));
    if (lower == map.end() || map.size() == 2)
        return line(std::prev(last), last);

    const auto left = std::prev(lower);
    const double x0 = left->first, y0 = y(left), x1 = lower->first, y1 = y(lower);
    if (!std::isfinite(y0) || !std::isfinite(y1))
        return std::numeric_limits<double>::quiet_NaN();
    const double h = x1 - x0, dy = y1 - y0;

    bool haveD0 = false;
    double d0 = 0.0;
    if (left != first)
    {
        auto p = std::prev(left);
        while (p != first && x0 - p->first < tol)
            --p;
        const double yp = y(p);
        if (std::isfinite(yp))
        {
            haveD0 = true;
            d0 = HarmonicSlope(x0 - p->first, y0 - yp, h, dy);
        }
    }
    double d1 = std::numeric_limits<double>::quiet_NaN();
    if (lower == last)
        d1 = 1.5 * dy / h - 0.5 * (haveD0 ? d0 : std::numeric_limits<double>::quiet_NaN());
    else
    {
        auto n = std::next(lower);
        while (n != last && n->first - x1 < tol)
            ++n;
        const double yn = y(n);
        if (std::isfinite(yn))
            d1 = HarmonicSlope(n->first - x1, yn - y1, h, dy);
    }
    if (!std::isfinite(d1))
        return std::numeric_limits<double>::quiet_NaN();
    if (!haveD0)
        d0 = 1.5 * dy / h - 0.5 * d1;
    return projection_curve_detail::HermiteClamped(x0, y0, x1, y1, d0, d1, x);
}

// The earliest expiration among the option legs; 0 without option legs.
int GetEarliestLegExpiration(const std::vector<OptionSpread::Leg>& legs);
inline int GetEarliestLegExpiration(const OptionSpread& spread)
{
    return GetEarliestLegExpiration(spread.legs);
}
