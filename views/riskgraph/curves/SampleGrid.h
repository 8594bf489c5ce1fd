#pragma once

#include "views/riskgraph/curves/NowAndLaterOptionSpreadValueCalc.h"
#include "views/riskgraph/curves/OptionSpreadValueCalc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

// The prices a curve is sampled at: start + k x step for k = 0 ... count - 1, one per pixel
// column of the plot. At least two values.
struct SampleGrid
{
    SampleGrid() = default;
    // step = (end - start) / (count - 1); end is kept as start + step x (count - 1).
    SampleGrid(std::int32_t count, double start, double end);

    // Equal count, start and end (exactly); the step follows from them.
    bool operator==(const SampleGrid& other) const;

    std::int32_t count = 0;
    double step = 0.0;
    double start = 0.0;
    double end = 0.0;
};

using PriceSet = std::set<double>;
using PriceSetPtr = std::shared_ptr<PriceSet>;

// Whether the curve has a point less than one step (strictly) from x.
bool IsCovered(const SampleGrid& grid, const CurveMap& curve, double x);

// The prices a run evaluates first: each must-price the existing curve does not cover, and the
// quarter, half and three-quarter points between neighbouring must-prices, each left out where
// the curve already has a point in the eighth-wide window around it.
PriceSetPtr BuildSeedSet(const SampleGrid& grid, const PriceSet& mustPrices, const CurveMap& existing);

// Calls `evaluate` for each seed price, in ascending order, that `curve` does not cover at that
// moment; an evaluation that fills `curve` covers the seeds after it.
void SeedUncovered(const SampleGrid& grid, const CurveMap& curve, const PriceSet& seeds,
                   const std::function<bool(double)>& evaluate);

// Evaluates the model-priced legs at x into the map; a price already there keeps its value.
class EvaluateInto
{
public:
    EvaluateInto(CurveMapPtr curve, OptionSpreadValueCalcPtr calc);
    bool operator()(double x) const;

private:
    CurveMapPtr m_curve;
    OptionSpreadValueCalcPtr m_calc;
};
