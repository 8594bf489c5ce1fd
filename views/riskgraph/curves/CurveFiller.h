#pragma once

#include "views/riskgraph/curves/NowAndLaterOptionSpreadValueCalc.h"
#include "views/riskgraph/curves/SampleGrid.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Sampling one curve on a pixel grid: seed prices first, then the widest gap between evaluated
// prices is split at the grid value nearest its middle, until every gap is about one grid step
// (two on plots wider than 400 columns). Used by one thread after construction; no lock.
namespace curve_filler_2
{
// Prices closer than this count as the same price at the grid's ends.
constexpr double SampleTolerance = 1e-6;

// Where the refinement stops: gaps up to this many grid steps are fine enough.
double StopFactor(const SampleGrid& grid);

// The prices from x - width (excluded) to x. An edge interval is mirrored about the grid's
// start or end, so that its midpoint is exactly that end.
struct Interval
{
    double x = 0.0;
    double width = 0.0;

    bool operator==(const Interval&) const = default;
};

struct ScatterValue
{
    int value = 0;
    bool valid = false;
};

// The i-th value of a bit-reversed walk over 0 ... n - 1 that leaves no neighbours next to each
// other; the first n valid values are 0 ... n - 1, each once. Used to split tied gaps spread out.
ScatterValue ScatterIndex(int i, int n);

// Evaluates one price; false stops the run.
class Filler_base
{
public:
    virtual ~Filler_base() = default;
    virtual bool operator()(double x) = 0;
};

class Refiner
{
public:
    // `known` holds prices that already have values (never evaluated again); `seeds` the prices
    // to evaluate first. Either may be null.
    Refiner(Filler_base& evaluator, const SampleGrid& grid, PriceSetPtr known, PriceSetPtr seeds);
    Refiner(const Refiner&) = delete;
    Refiner& operator=(const Refiner&) = delete;

    // One unit of work: the seeds, or one split. False once the run is over: fine enough,
    // nothing left to split, or the evaluator asked to stop.
    bool Step();

    // The gaps between evaluated prices that are wider than a step, with mirrored edge intervals
    // where the prices stop short of the grid's ends.
    void BuildIntervals(const PriceSet& prices);
    // The widest interval (the leftmost of equal ones); three or more equal widest ones are
    // taken in scattered order. None when there is no interval or the widest is negative.
    std::optional<Interval> PickInterval();
    // False, changing nothing, when an interval already ends at that x.
    bool InsertInterval(const Interval& interval);
    void SetWidth(double x, double width);
    void RemoveInterval(double x);

    int GetIntervalCount() const { return m_count; }
    // The intervals by x.
    std::vector<Interval> GetIntervals() const;

private:
    struct WidestFirst
    {
        bool operator()(const Interval& a, const Interval& b) const
        {
            if (a.width != b.width)
                return a.width > b.width;
            return a.x < b.x;
        }
    };

    bool Evaluate(double x) { return m_evaluator(x); }
    bool SeedStep();
    bool Split(const Interval& interval);

    Filler_base& m_evaluator;
    SampleGrid m_grid;
    bool m_usable = false;          // the grid's numbers are finite
    std::map<double, double> m_byX; // x -> width
    std::set<Interval, WidestFirst> m_byWidth;
    int m_count = 0;
    std::vector<double> m_ties; // x of tied widest intervals, taken from the back
    PriceSetPtr m_known;
    PriceSetPtr m_seeds;
};

// The sampler of one curve: its grid, the per-price callback and the refinement state.
class Filler : public Filler_base
{
public:
    using Callback = std::function<bool(double x)>;

    // Only the keys of the known curve are used, copied now; it may be null or empty.
    Filler(const std::shared_ptr<const CurveMap>& known, const SampleGrid& grid, Callback callback,
           PriceSetPtr seeds);
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

    bool operator()(double x) override { return m_callback(x); }
    bool Step() { return m_refiner.Step(); }
    Refiner& GetRefiner() { return m_refiner; }

private:
    SampleGrid m_grid;
    Callback m_callback;
    Refiner m_refiner;
};
} // namespace curve_filler_2
