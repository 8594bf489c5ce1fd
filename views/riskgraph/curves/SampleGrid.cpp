/*
 * Decides at which prices a curve still needs evaluating and fills those points in. BuildSeedSet
 * picks the candidates from the must-prices, SeedUncovered walks them and EvaluateInto stores the
 * results. When EvaluateInto writes to the map that SeedUncovered checks, each new point can spare
 * later seeds.
 */
#include "views/riskgraph/curves/SampleGrid.h"

#include <iterator>

namespace samplegrid
{
// Whether the curve has a point k with from <= k < to.
bool HasPointIn(const CurveMap& curve, double from, double to)
{
    const auto point = curve.lower_bound(from);
    return point != curve.end() && point->first < to;
}
} // namespace samplegrid

// The end is computed from the step member, which has to stay declared before it. A count of 1
// would divide by zero.
SampleGrid::SampleGrid(std::int32_t gridCount, double gridStart, double gridEnd)
    : count(gridCount), step((gridEnd - gridStart) / (gridCount - 1)), start(gridStart),
      end(gridStart + step * (gridCount - 1))
{
}

bool SampleGrid::operator==(const SampleGrid& other) const
{
    return count == other.count && start == other.start && end == other.end;
}

bool IsCovered(const SampleGrid& grid, const CurveMap& curve, double x)
{
    // The nearest points on either side settle the question, so no others are looked at.
    const auto above = curve.lower_bound(x);
    if (above != curve.end() && above->first - x < grid.step)
        return true;
    return above != curve.begin() && x - std::prev(above)->first < grid.step;
}

PriceSetPtr BuildSeedSet(const SampleGrid& grid, const PriceSet& mustPrices, const CurveMap& existing)
{
    auto seeds = std::make_shared<PriceSet>();
    const double* previous = nullptr;
    for (const double& e : mustPrices)
    {
        if (!IsCovered(grid, existing, e))
            seeds->insert(e);
        if (previous)
        {
            const double d = *previous;
            // For must-prices 100 and 108 the candidates are 102, 104 and 106, with the windows
            // 101 to 103, 103 to 105 and 105 to 107, upper ends excluded.
            if (!samplegrid::HasPointIn(existing, (7 * d + e) / 8, (5 * d + 3 * e) / 8))
                seeds->insert((3 * d + e) / 4);
            if (!samplegrid::HasPointIn(existing, (5 * d + 3 * e) / 8, (3 * d + 5 * e) / 8))
                seeds->insert((d + e) / 2);
            if (!samplegrid::HasPointIn(existing, (3 * d + 5 * e) / 8, (d + 7 * e) / 8))
                seeds->insert((d + 3 * e) / 4);
        }
        previous = &e;
    }
    return seeds;
}

void SeedUncovered(const SampleGrid& grid, const CurveMap& curve, const PriceSet& seeds,
                   const std::function<bool(double)>& evaluate)
{
    for (const double x : seeds)
    {
        if (!IsCovered(grid, curve, x))
            evaluate(x);
    }
}

EvaluateInto::EvaluateInto(CurveMapPtr curve, OptionSpreadValueCalcPtr calc)
    : m_curve(std::move(curve)), m_calc(std::move(calc))
{
}

bool EvaluateInto::operator()(double x) const
{
    m_curve->emplace(x, m_calc->EvaluatePart(x, true, 0.0).values);
    return true;
}
