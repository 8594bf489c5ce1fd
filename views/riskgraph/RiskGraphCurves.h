#pragma once
// The risk graph's curves: for every evaluated spread and enabled plot line
// the cached curve (a running background sampler on the accurate model with a
// closed-form preview shown meanwhile), the map of curves the panes display,
// and the vertical ranges derived from them. UI thread only; the samplers run
// on the task collection held here and only wake the view.

#include "platform/system/TaskGroup.h"
#include "views/riskgraph/RiskGraphStrikeRange.h"
#include "views/riskgraph/curves/CurveKey.h"
#include "views/riskgraph/curves/CurveSampler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class RiskGraphInfo;
struct RiskGraphPlotLineData;

// The smallest expiration among the spread's option legs; 0 without one.
std::int32_t EarliestOptionExpiration(const OptionSpread& spread);

// The curve inputs of one spread on one plot line.
// The first enabled line of a spread is dated at the spread's earliest option
// expiration; later lines at today (date -1) or at their date, never past that expiration.
std::int32_t CurveDateFor(const OptionSpread& spread, const RiskGraphPlotLineData& line, bool firstEnabled);
double CurveRateFor(const RiskGraphPlotLineData& line);
// The curve-cache key of a spread on a plot line under the chart's mode.
CurveKey MakeCurveKey(const RiskGraphInfo& chart, const OptionSpread& spread,
                      const RiskGraphPlotLineData& line, bool firstEnabled);

// What the recomputation reads of the panes: the price axis in pixels and the plot's width.
struct RiskGraphCurveAxes
{
    std::function<int()> pixelCount;     // columns of the price axis
    std::function<double(int)> priceAt;  // price of a column
    std::function<int(double)> columnOf; // column of a price
    std::function<int()> plotWidth;      // client width of the plot pane
};

class RiskGraphCurves
{
public:
    using Cache = std::map<CurveKey, std::shared_ptr<SplineInfo>>;

    RiskGraphCurves(RiskGraphInfo& chart, RiskGraphCurveAxes axes);
    // Cancels every run and waits for the chores.
    ~RiskGraphCurves();
    RiskGraphCurves(const RiskGraphCurves&) = delete;
    RiskGraphCurves& operator=(const RiskGraphCurves&) = delete;

    // Rebuilds the cache and refits the price range when `rangeResetPending`
    // (which it clears once a range was found); ends with CollectCurves unless
    // there was nothing to fit the range to.
    void Recalculate(bool keepSamples, bool reuseUnchanged, bool& rangeResetPending);
    // Folds sampled points into the curves and rebuilds the displayed map; ends with UpdateCurveRanges.
    void CollectCurves();
    // Fits the profit and loss scales (and the greek pane's) to the displayed curves over the
    // visible prices; answers whether any curve belonged to an evaluated spread.
    bool UpdateCurveRanges();

    const Cache& GetCache() const { return m_cache; }
    CTaskGroup& GetTasks() { return m_tasks; }
    // Cancels every run and waits until no chore is left.
    void StopAll();

    // A spread's price span (the view's strike range rule); unset for none.
    std::function<StrikeRange(const OptionSpread&)> spreadSpan;
    // Wakes the view when a sampler queued points (worker threads).
    SamplerWakeUp wakeUp;
    // After new ranges: the panes recompute their axes and repaint.
    std::function<void()> rangesUpdated;

private:
    // The visible price range [lo, hi] of the axis, never below 0.
    std::pair<double, double> VisibleRange() const;

    RiskGraphInfo& m_chart;
    RiskGraphCurveAxes m_axes;
    Cache m_cache;
    CTaskGroup m_tasks;
};
