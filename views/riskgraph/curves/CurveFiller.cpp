/*
 * Chooses the prices at which a curve is evaluated, one unit of work per Step, so that a coarse
 * curve exists early and later prices refine it. Seeds run first, then the known prices become
 * intervals, and from then on an interval is picked and split. Split evaluates a price before it
 * changes the intervals, so a refused evaluation leaves them as they were. Two containers hold the
 * same intervals, by x for lookup and by width for picking, and both must change together.
 */
#include "views/riskgraph/curves/CurveFiller.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace curvefiller
{
// C++ division rounds toward zero, so an inexact quotient of operands with different signs is
// lowered by one: -5 / 8 gives 0 and becomes -1.
std::int64_t FloorDiv(std::int64_t numerator, std::int64_t denominator)
{
    const std::int64_t quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1 : quotient;
}

std::uint64_t ReverseBits(std::uint64_t value, int bits)
{
    std::uint64_t reversed = 0;
    for (int bit = 0; bit < bits; ++bit)
        reversed |= ((value >> bit) & 1u) << (bits - 1 - bit);
    return reversed;
}

// A null curve gives an empty set rather than null, so that a Refiner without seeds still builds
// its first interval.
PriceSetPtr KeysOf(const std::shared_ptr<const CurveMap>& curve)
{
    auto keys = std::make_shared<PriceSet>();
    if (curve)
    {
        for (const auto& point : *curve)
            keys->insert(keys->end(), point.first);
    }
    return keys;
}
} // namespace curvefiller

namespace curve_filler_2
{
double StopFactor(const SampleGrid& grid)
{
    return grid.count <= 400 ? 1.1 : 2.1;
}

// With n = 5 the walk has 8 positions: i = 0, 1, 2, 3 and 7 give 0, 2, 1, 3 and 4, while 4, 5 and
// 6 repeat a value and are invalid. Callers have to skip those and try the next i.
ScatterValue ScatterIndex(int i, int n)
{
    if (n <= 0)
        return {0, false};
    if (n == 1)
        return {0, i == 0};
    const int bits = std::bit_width(static_cast<unsigned>(n - 1));
    const std::int64_t size = std::int64_t{1} << bits;
    const auto r = static_cast<std::int64_t>(
        curvefiller::ReverseBits(static_cast<std::uint64_t>(i) & static_cast<std::uint64_t>(size - 1), bits));
    const auto at = [&](std::int64_t k) { return curvefiller::FloorDiv(k * n, size); };
    const std::int64_t v = at(r);
    const ScatterValue value{static_cast<int>(v), true};
    // These i have an even r. As n is more than size / 2, even positions scale to numbers more
    // than one apart, so no two of them round down to the same value.
    if (i < size / 2)
        return value;
    // Skip a value that the preceding or following reversed index already gave.
    if (v == at(r - 1) || (at(r + 1) < n && v == at(r + 1)))
        return {value.value, false};
    return value;
}

Refiner::Refiner(Filler_base& evaluator, const SampleGrid& grid, PriceSetPtr known, PriceSetPtr seeds)
    : m_evaluator(evaluator), m_grid(grid), m_usable(grid.count >= 2 && std::isfinite(grid.start) &&
                                                     std::isfinite(grid.end) && std::isfinite(grid.step)),
      m_known(std::move(known)), m_seeds(std::move(seeds))
{
}

bool Refiner::Step()
{
    if (!m_usable)
        return false;
    if (m_seeds)
        return SeedStep();
    if (m_known)
    {
        BuildIntervals(*m_known);
        m_known.reset();
    }
    const std::optional<Interval> interval = PickInterval();
    if (!interval)
        return false;
    return Split(*interval);
}

// A seed joins the known prices only after its evaluation succeeded, and the intervals are built
// once all seeds are in, so seeds bound intervals just as known prices do.
bool Refiner::SeedStep()
{
    if (!m_known)
        m_known = std::make_shared<PriceSet>();
    for (const double x : *m_seeds)
    {
        if (m_known->count(x) != 0)
            continue;
        if (!Evaluate(x))
            return false;
        m_known->insert(x);
    }
    m_seeds.reset();
    BuildIntervals(*m_known);
    m_known.reset();
    return true;
}

bool Refiner::Split(const Interval& interval)
{
    const double r = interval.x;
    const double w = interval.width;
    if (!(w > StopFactor(m_grid) * m_grid.step))
        return false;
    const double middle = r - w / 2;
    if (m_grid.start > middle - SampleTolerance)
    {
        if (!Evaluate(m_grid.start))
            return false;
        // With start 100 and a first price of 110, the mirrored interval is 20 wide; once the
        // start is evaluated, the real gap of 10 remains.
        SetWidth(r, r - m_grid.start);
        return true;
    }
    if (middle + SampleTolerance > m_grid.end)
    {
        if (!Evaluate(m_grid.end))
            return false;
        // The mirrored interval ends past the grid, so its x has to change too. With end 200 and a
        // last price of 190, the one at 210 of width 20 becomes one at 200 of width 10.
        RemoveInterval(r);
        InsertInterval({m_grid.end, r - m_grid.end});
        return true;
    }
    // With start 0, step 1 and an interval from 2 to 5, the middle 3.5 ties between 3 and 4, and 4
    // is taken. The interval at 5 keeps width 1 and a new one at 4 gets width 2.
    const double k = std::floor((middle - m_grid.start) / m_grid.step);
    const double below = m_grid.start + k * m_grid.step;
    const double above = below + m_grid.step;
    double p = above;
    if (below > r - w)
    {
        // The nearer grid value; a tie goes to the upper one.
        if (r <= above || middle - below < above - middle)
            p = below;
    }
    else if (r <= above)
    {
        // No grid value inside: nothing finer can be had here.
        SetWidth(r, 0.0);
        return false;
    }
    if (!Evaluate(p))
        return false;
    SetWidth(r, r - p);
    // Doubling the part above the start mirrors a left part that reaches below it.
    InsertInterval({p, std::min(2 * (p - m_grid.start), w - (r - p))});
    return true;
}

void Refiner::BuildIntervals(const PriceSet& prices)
{
    const double start = m_grid.start;
    const double end = m_grid.end;
    const double step = m_grid.step;
    const auto first = prices.lower_bound(start - SampleTolerance);
    if (first == prices.end())
    {
        // Nothing at or above the start: one interval whose midpoint is the end.
        const double d = end - (prices.empty() ? start : *prices.rbegin());
        // Without any price, start 100 and end 200 give an interval at 400 of width 400, whose
        // middle is the end. The 200 wide rest then has its middle at the start, so both ends are
        // evaluated before anything between them.
        const double mirrored = prices.empty() ? 4 * d : 2 * d;
        if (mirrored > step)
            InsertInterval({end + mirrored / 2, mirrored});
        return;
    }
    const double x0 = *first;
    if (!(start - SampleTolerance < x0 && x0 < start + SampleTolerance))
    {
        const double width = first == prices.begin() ? 2 * (x0 - start) : x0 - *std::prev(first);
        if (width > step)
            InsertInterval({x0, width});
    }
    double last = x0;
    if (x0 < end - SampleTolerance)
    {
        for (auto price = std::next(first); price != prices.end(); ++price)
        {
            if (*price - last > step)
                InsertInterval({*price, *price - last});
            last = *price;
            if (*price >= end - SampleTolerance)
                break;
        }
    }
    if (last < end - SampleTolerance && 2 * (end - last) > step)
        InsertInterval({2 * end - last, 2 * (end - last)});
}

std::optional<Interval> Refiner::PickInterval()
{
    if (m_byWidth.empty() || m_byWidth.begin()->width < 0)
        return std::nullopt;
    if (m_ties.empty())
    {
        const double widest = m_byWidth.begin()->width;
        int tied = 0;
        for (auto it = m_byWidth.begin(); it != m_byWidth.end() && it->width == widest; ++it)
            ++tied;
        // Five equal intervals, numbered 0 to 4 from the left, are handed out in the order 3, 1,
        // 2, 0, 4.
        if (tied >= 3)
        {
            m_ties.assign(static_cast<std::size_t>(tied), 0.0);
            int i = 0;
            auto it = m_byWidth.begin();
            for (int k = 0; k < tied; ++k, ++it)
            {
                ScatterValue scattered = ScatterIndex(i++, tied);
                while (!scattered.valid)
                    scattered = ScatterIndex(i++, tied);
                m_ties[static_cast<std::size_t>((scattered.value + 1) % tied)] = it->x;
            }
        }
    }
    if (!m_ties.empty())
    {
        const double x = m_ties.back();
        m_ties.pop_back();
        // The tie list lasts over several picks, so the width is looked up afresh; an x that no
        // longer ends an interval falls back to the widest one.
        if (const auto found = m_byX.find(x); found != m_byX.end())
            return Interval{found->first, found->second};
    }
    return *m_byWidth.begin();
}

bool Refiner::InsertInterval(const Interval& interval)
{
    // Numbers that are not finite would break both orders.
    if (!std::isfinite(interval.x) || !std::isfinite(interval.width))
        return false;
    if (!m_byX.emplace(interval.x, interval.width).second)
        return false;
    m_byWidth.insert(interval);
    ++m_count;
    return true;
}

void Refiner::SetWidth(double x, double width)
{
    const auto found = m_byX.find(x);
    if (found == m_byX.end())
        return;
    // The width is part of the set's sort key, so the entry must be erased under its old width
    // before the map forgets it.
    m_byWidth.erase(Interval{x, found->second});
    found->second = width;
    m_byWidth.insert(Interval{x, width});
}

void Refiner::RemoveInterval(double x)
{
    const auto found = m_byX.find(x);
    if (found == m_byX.end())
        return;
    m_byWidth.erase(Interval{x, found->second});
    m_byX.erase(found);
    --m_count;
}

std::vector<Interval> Refiner::GetIntervals() const
{
    std::vector<Interval> intervals;
    for (const auto& [x, width] : m_byX)
        intervals.push_back({x, width});
    return intervals;
}

// The refiner receives this object while it is still under construction; it only stores the
// reference, and nothing is evaluated until Step.
Filler::Filler(const std::shared_ptr<const CurveMap>& known, const SampleGrid& grid, Callback callback,
               PriceSetPtr seeds)
    : m_grid(grid), m_callback(std::move(callback)),
      m_refiner(*this, m_grid, curvefiller::KeysOf(known), std::move(seeds))
{
}
} // namespace curve_filler_2
