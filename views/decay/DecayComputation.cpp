/*
 * Prices an option day by day up to expiration and turns the sparse results into a smooth curve.
 * The segment functions decide which days come first, so that a few computed days already outline
 * the curve and later ones refine it. Computed points are keyed by time; the interpolator reads
 * one field of them, and the daily curve is filled from six such interpolators. A failed pricing
 * is stored as NaN and carried through interpolation instead of being replaced by a number. The
 * sweet-spot search works on the theta of the stored points.
 */
#include "views/decay/DecayComputation.h"

#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/OptionValue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using DecayCommon::DataPoint;

namespace DecayTask
{
// Runs from the earliest day to expiration: 2 days give the entries 2, 1 and 0, the last one at
// `expiration` itself. A negative count gives an empty list.
std::vector<segment> BuildSegments(int days, std::int32_t expiration)
{
    std::vector<segment> list;
    for (int n = days; n >= 0; --n)
        list.push_back({n, expiration - n * SECONDS_PER_DAY});
    return list;
}

// Expects the order of BuildSegments and moves at most 13 segments out of `list`; what remains
// there is left in reverse order. With 10 days the ends 0, 1, 10 and 9 go first, leaving 2 to 8,
// from which 5, 3, 2, 4, 6, 7 and 8 follow.
std::vector<segment> TakeEarlySegments(std::vector<segment>& list)
{
    std::vector<segment> taken;
    auto takeLast = [&] {
        if (!list.empty())
        {
            taken.push_back(list.back());
            list.pop_back();
        }
    };
    auto takeFirst = [&] {
        if (!list.empty())
        {
            taken.push_back(list.front());
            list.erase(list.begin());
        }
    };
    // Both ends first: expiration, the day before, today and the day after.
    takeLast();
    takeLast();
    takeFirst();
    takeFirst();
    std::reverse(list.begin(), list.end());
    // Then repeated halving from the middle towards expiration.
    std::size_t n = list.size();
    for (int i = 0; i < 9 && !list.empty(); ++i)
    {
        // `n` is halved on its own and does not follow the shrinking list; it falls faster than
        // the list does, so the position stays inside.
        const std::size_t position = n / 2;
        taken.push_back(list[position]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
        n = n / 2;
    }
    return taken;
}

// Ranks the days by repeatedly halving the widest gap, then sorts by rank. For the days 4, 6, 7
// and 8 the gap runs from 3 to 9; its middle 6 comes first, then 8, 4 and 7. Day 5 gets a rank
// too, but no segment uses it.
void OrderForRefinement(std::vector<segment>& list)
{
    if (list.empty())
        return;
    std::sort(list.begin(), list.end(),
              [](const segment& a, const segment& b) { return a.daysToExpiration < b.daysToExpiration; });

    // A gap {start, length} is the open stretch of days between two known
    // days; its middle day is ranked next, then its halves.
    struct Gap
    {
        int start;
        int length;
    };
    auto wider = [](const Gap& a, const Gap& b) {
        // The heap puts the longest gap on top and, among equal lengths, the one nearest
        // expiration.
        return a.length != b.length ? a.length < b.length : a.start > b.start;
    };
    std::vector<Gap> gaps;
    std::size_t runStart = 0;
    for (std::size_t i = 1; i <= list.size(); ++i)
    {
        // A step of two days stays within one run, so a single missing day does not split it; a
        // larger step starts a new gap.
        if (i == list.size() || list[i].daysToExpiration - list[i - 1].daysToExpiration > 2)
        {
            const int first = list[runStart].daysToExpiration;
            const int last = list[i - 1].daysToExpiration;
            // The gap reaches one day past the run on both sides, so that the first and last day
            // of the run lie inside and get ranks.
            gaps.push_back({first - 1, last - first + 2});
            runStart = i;
        }
    }
    std::make_heap(gaps.begin(), gaps.end(), wider);

    std::map<int, int> rankOfDay;
    int nextRank = 0;
    while (!gaps.empty())
    {
        std::pop_heap(gaps.begin(), gaps.end(), wider);
        const Gap gap = gaps.back();
        gaps.pop_back();
        const int half = gap.length / 2;
        const int middle = gap.start + gap.length - half;
        rankOfDay.emplace(middle, nextRank++);
        for (Gap part : {Gap{gap.start, gap.length - half}, Gap{middle, half}})
        {
            if (part.length > 1)
            {
                gaps.push_back(part);
                std::push_heap(gaps.begin(), gaps.end(), wider);
            }
        }
    }
    auto rank = [&](const segment& s) {
        auto found = rankOfDay.find(s.daysToExpiration);
        return found == rankOfDay.end() ? std::numeric_limits<int>::max() : found->second;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const segment& a, const segment& b) { return rank(a) < rank(b); });
}
} // namespace DecayTask

// At expiration the option is worth its exercise value: a call struck at 100 with the underlying
// at 105 gives value 5 and delta 1, while theta, vega and rho stay 0. Before that the binomial
// model supplies all six fields.
DataPoint ComputeDecayPoint(double strike, bool isCall, double underlying, int days, double volatility)
{
    DataPoint point;
    if (days <= 0)
    {
        const double difference = isCall ? underlying - strike : strike - underlying;
        point.value = std::max(difference, 0.0);
        point.delta = difference > 0.0 ? (isCall ? 1.0 : -1.0) : 0.0;
        // Exactly at the strike the payoff has a kink, so gamma has no value there.
        if (underlying == strike)
            point.gamma = std::numeric_limits<double>::quiet_NaN();
        return point;
    }
    try
    {
        OptionModelResult result;
        const double rate = GetInterestRatePercent() / 100.0;
        point.value = OptionValueBinomial("a", isCall ? "c" : "p", underlying, strike, static_cast<double>(days),
                                          rate, 0.0, 0.0, volatility, &result);
        point.delta = result.delta;
        point.gamma = result.gamma;
        point.theta = result.theta;
        point.vega = result.vega;
        point.rho = result.rho;
    }
    catch (const std::exception&)
    {
        // All six fields become NaN, so one failed day does not stop the caller and does not pass
        // for a real zero.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        point = {nan, nan, nan, nan, nan, nan};
    }
    return point;
}

namespace
{
// In seconds. Knots come from whole-second keys and are at least 1 apart, so this matters for a
// position very close to a knot.
constexpr double kDecaySpacing = 0.1;

// Also extends the line beyond its two points: through (0, 10) and (10, 20), x = 15 gives 25.
template <typename DecayCurvePoint>
double DecayLinear(const DecayCurvePoint& p0, const DecayCurvePoint& p1, double x)
{
    if (!std::isfinite(p0.y) || !std::isfinite(p1.y))
        return std::numeric_limits<double>::quiet_NaN();
    return p1.y - (p1.y - p0.y) / (p1.x - p0.x) * (p1.x - x);
}

// The slope at an inner point from its two neighbouring secants (a weighted
// harmonic mean), 0 at a local extreme or a flat secant.
double DecayInnerSlope(double leftRun, double leftRise, double rightRun, double rightRise)
{
    if (leftRise == 0.0 || rightRise == 0.0 || leftRise * rightRise <= 0.0)
        return 0.0;
    // The harmonic mean leans towards the flatter side: with runs of 1 and rises of 2 and 6 the
    // slope is 3, where the plain mean would be 4.
    return 2.0 / (leftRun / leftRise + rightRun / rightRise);
}
} // namespace

// Copies the whole map into knots for a single reading; for many readings of one field, keep a
// DecayInterpolator.
double InterpolateCurve(const std::map<std::int32_t, DataPoint>& points, int field, double x)
{
    return DecayInterpolator(points, field).At(x);
}

// The map hands out its times in ascending order, which the binary search in At relies on.
DecayInterpolator::DecayInterpolator(const std::map<std::int32_t, DataPoint>& points, int field)
{
    m_curve.reserve(points.size());
    for (const auto& [time, point] : points)
        m_curve.push_back({static_cast<double>(time), DecayCommon::FieldOf(point, field)});
}

// No points give 0 and one point gives a constant. Outside the known range the nearest two points
// are extended in a straight line; between inner knots a cubic is used whose end slopes come from
// the neighbouring secants.
double DecayInterpolator::At(double x) const
{
    const std::vector<Knot>& curve = m_curve;
    if (curve.empty())
        return 0.0;
    if (curve.size() == 1)
        return curve.front().y;

    const auto upper = std::lower_bound(curve.begin(), curve.end(), x,
                                        [](const Knot& p, double value) { return p.x < value; });
    // A stored time returns its stored value unchanged, NaN included.
    if (upper != curve.end() && upper->x == x)
        return upper->y;
    if (curve.size() == 2 || x <= curve.front().x)
        return DecayLinear(curve[0], curve[1], x);
    if (upper == curve.end())
        return DecayLinear(curve[curve.size() - 2], curve.back(), x);

    // Here x lies strictly between the first and last knot, so `i1` is at least 1.
    const std::size_t i1 = static_cast<std::size_t>(upper - curve.begin());
    const std::size_t i0 = i1 - 1;
    const Knot p0 = curve[i0];
    const Knot p1 = curve[i1];
    const double h = p1.x - p0.x;
    const double m = p1.y - p0.y;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(p0.y) || !std::isfinite(p1.y))
        return nan;
    if (p1.x - x < kDecaySpacing || x - p0.x < kDecaySpacing)
        return DecayLinear(p0, p1, x);

    bool haveSlope0 = false;
    double slope0 = 0.0;
    if (i0 > 0)
    {
        std::size_t b = i0 - 1;
        while (b > 0 && p0.x - curve[b].x < kDecaySpacing)
            --b;
        // A left neighbour without a finite value counts as missing, and the left slope is then
        // derived from the right one. On the right side such a neighbour makes the result NaN.
        if (std::isfinite(curve[b].y))
        {
            slope0 = DecayInnerSlope(p0.x - curve[b].x, p0.y - curve[b].y, h, m);
            haveSlope0 = true;
        }
    }
    double slope1 = 0.0;
    if (i1 == curve.size() - 1)
    {
        // This slope makes the second derivative zero at the curve's end. With h = 1, m = 2 and a
        // left slope of 1 it is 3 - 0.5 = 2.5.
        slope1 = 1.5 * m / h - 0.5 * slope0;
    }
    else
    {
        std::size_t d = i1 + 1;
        while (d < curve.size() - 1 && curve[d].x - p1.x < kDecaySpacing)
            ++d;
        if (!std::isfinite(curve[d].y))
            return nan;
        slope1 = DecayInnerSlope(h, m, curve[d].x - p1.x, curve[d].y - p1.y);
    }
    if (!std::isfinite(slope1))
        return nan;
    // The same end rule mirrored; it needs `slope1`, so it comes after the right side is settled.
    if (!haveSlope0)
        slope0 = 1.5 * m / h - 0.5 * slope1;

    const double t = (x - p0.x) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double value = (2 * t3 - 3 * t2 + 1) * p0.y + (t3 - 2 * t2 + t) * h * slope0 +
                         (-2 * t3 + 3 * t2) * p1.y + (t3 - t2) * h * slope1;
    // The clamp keeps the cubic between its two knots, so the curve shows no peak that was not
    // computed.
    return std::clamp(value, std::min(p0.y, p1.y), std::max(p0.y, p1.y));
}

// Compares the count and the two end times, not the days in between. The count test comes first
// and guarantees a non-empty map before begin() and rbegin() are read.
bool IsDailyCurveOf(const std::map<std::int32_t, DataPoint>& curve, std::int32_t expiration, int days)
{
    return days >= 0 && curve.size() == static_cast<std::size_t>(days) + 1 &&
           curve.begin()->first == expiration - days * SECONDS_PER_DAY && curve.rbegin()->first == expiration;
}

// Evaluates all six fields for each day. A curve that already has the right shape is overwritten
// in place and keeps its map nodes; otherwise it is rebuilt, and a negative `days` leaves it
// empty.
void FillDailyCurve(const std::map<std::int32_t, DataPoint>& points, std::int32_t expiration, int days,
                    std::map<std::int32_t, DataPoint>& curve)
{
    // The interpolators hold copies of the points, made before `curve` is changed.
    std::vector<DecayInterpolator> fields;
    fields.reserve(DecayCommon::kDataTypeCount);
    for (int field = 0; field < DecayCommon::kDataTypeCount; ++field)
        fields.emplace_back(points, field);
    auto valueAt = [&](std::int32_t t, DataPoint& point) {
        for (int field = 0; field < DecayCommon::kDataTypeCount; ++field)
            DecayCommon::SetField(point, field, fields[static_cast<std::size_t>(field)].At(t));
    };
    if (IsDailyCurveOf(curve, expiration, days))
    {
        for (auto& [t, point] : curve)
            valueAt(t, point);
        return;
    }
    curve.clear();
    for (int n = days; n >= 0; --n)
    {
        const std::int32_t t = expiration - n * SECONDS_PER_DAY;
        DataPoint point;
        valueAt(t, point);
        curve.emplace_hint(curve.end(), t, point);
    }
}

// Takes the theta `n` points before the last one as reference and walks back in time until decay
// has weakened enough. With a reference of -0.10 in normal mode, the end is the first point
// reached with theta at least -0.075 and the start the first with at least -0.063. With `n` points
// or fewer both stay 0.
void ComputeSweetSpot(DecayCommon::SeriesValue& series, DecayCommon::SweetSpot mode)
{
    const int n = mode == DecayCommon::Early ? 24 : 20;
    const double factor = mode == DecayCommon::Early ? 0.6 : 0.63;
    series.sweetSpotStart = 0;
    series.sweetSpotEnd = 0;
    if (static_cast<int>(series.points.size()) <= n)
        return;
    std::vector<std::pair<std::int32_t, double>> thetas;
    thetas.reserve(series.points.size());
    for (const auto& [time, point] : series.points)
        thetas.emplace_back(time, point.theta);
    // With 45 points and n = 20 this is index 24, twenty places before the last.
    const std::size_t from = thetas.size() - 1 - static_cast<std::size_t>(n);
    const double x = thetas[from].second;
    for (std::size_t i = from + 1; i-- > 0;)
    {
        const auto& [time, theta] = thetas[i];
        if (theta >= factor * x)
        {
            series.sweetSpotStart = time;
            // A point may pass the start limit before any passed the end limit; the spot then
            // begins and ends there.
            if (series.sweetSpotEnd == 0)
                series.sweetSpotEnd = time;
            return;
        }
        if (series.sweetSpotEnd == 0 && theta >= 0.75 * x)
            series.sweetSpotEnd = time;
    }
    series.sweetSpotStart = 0;
}

// Counts whole days and drops the rest: 36 hours give 1. A time at or before `today` gives 0,
// never a negative count.
int DaysBetween(std::int32_t today, std::int32_t time)
{
    return time > today ? (time - today) / SECONDS_PER_DAY : 0;
}
