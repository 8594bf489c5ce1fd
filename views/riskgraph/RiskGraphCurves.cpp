/*
 * Builds and caches the value curves of a spread chart and fits the chart's scales to them.
 * Recalculate sets the old cache aside and fills a new one: an unchanged entry is moved over, a
 * mode 0 curve is valued from grid keys, and other curves get a background run with a preview.
 * CollectCurves drains the points those runs queued, rebuilds splines and picks what to display,
 * and UpdateCurveRanges derives the profit and greek ranges from that choice. The price range must
 * be settled first, because grid and seeds are laid out between its visible ends.
 */
#include "views/riskgraph/RiskGraphCurves.h"

#include "core/util/DateTime.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/curves/SampleGrid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
constexpr double kDefaultSpanLow = 10.0;
constexpr double kDefaultSpanHigh = 20.0;
constexpr int kSmallestGrid = 20;

struct Span
{
    bool set = false;
    double low = 0.0;
    double high = 0.0;

    // The arguments may come in either order. The first call replaces the initial zeros instead of
    // merging with them: Widen(95, 105) gives 95 to 105, and a later Include(120) makes it 95 to
    // 120.
    void Widen(double a, double b)
    {
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        if (!set)
        {
            set = true;
            low = lo;
            high = hi;
            return;
        }
        low = std::min(low, lo);
        high = std::max(high, hi);
    }
    void Include(double value) { Widen(value, value); }
};

// DBL_MIN, the smallest positive normal double, marks a level that has no value; 0 and negative
// numbers still count as set.
bool IsSet(double level)
{
    return level != DBL_MIN && std::isfinite(level);
}

// The object a key shows: the preview while it has splines and strictly more points than the
// accurate curve; otherwise the accurate one. `points` gets the map behind the chosen object.
NowAndLaterPtr ChooseDisplayed(const SplineInfo& info, const CurveMap** points)
{
    const NowAndLaterPtr& american = info.GetAmerican();
    const CurveMapPtr& curve = info.GetCurve();
    const NowAndLaterPtr& preview = info.GetPreview();
    const CurveMapPtr& previewCurve = info.GetPreviewCurve();
    const std::size_t americanPoints = curve ? curve->size() : 0;
    if (preview && preview->HasSplines() && previewCurve && previewCurve->size() > americanPoints)
    {
        if (points)
            *points = previewCurve.get();
        return preview;
    }
    if (points)
        *points = curve.get();
    return american;
}

// Cents below and above; a flat range gets one cent of height.
std::pair<double, double> RoundedRange(double low, double high)
{
    // Rounding outwards keeps the curve inside the scale: -12.345 and 7.001 become -12.35 and
    // 7.01. A flat 5.00 to 5.00 becomes 5.00 to 5.01.
    double roundedLow = std::floor(low * 100.0) / 100.0;
    double roundedHigh = std::ceil(high * 100.0) / 100.0;
    if (std::abs(roundedHigh - roundedLow) < 0.01)
        roundedHigh += 0.01;
    return {roundedLow, roundedHigh};
}

struct Extremes
{
    bool taken = false;
    double low = 0.0;
    double high = 0.0;

    void Take(double value)
    {
        // A NaN taken first would stay, since comparisons with it are false, and an infinity would
        // stretch the scale without bound.
        if (!std::isfinite(value))
            return;
        if (!taken)
        {
            taken = true;
            low = high = value;
            return;
        }
        low = std::min(low, value);
        high = std::max(high, value);
    }
};
} // namespace

std::int32_t EarliestOptionExpiration(const OptionSpread& spread)
{
    std::int32_t earliest = 0;
    bool found = false;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.isStock)
            continue;
        if (!found || leg.expiration < earliest)
            earliest = leg.expiration;
        found = true;
    }
    return earliest;
}

std::int32_t CurveDateFor(const OptionSpread& spread, const RiskGraphPlotLineData& line, bool firstEnabled)
{
    const std::int32_t earliest = EarliestOptionExpiration(spread);
    if (firstEnabled)
        return earliest;
    if (line.date == -1)
        return TodayLocal();
    return std::min(earliest, line.date);
}

double CurveRateFor(const RiskGraphPlotLineData& line)
{
    return line.interestRate == -1.0 ? line.defaultInterestRate : line.interestRate;
}

CurveKey MakeCurveKey(const RiskGraphInfo& chart, const OptionSpread& spread,
                      const RiskGraphPlotLineData& line, bool firstEnabled)
{
    CurveKey key;
    key.spread = spread;
    key.curveDate = CurveDateFor(spread, line, firstEnabled);
    key.rate = CurveRateFor(line);
    // One volatility per leg, in leg order: Recalculate turns this vector into the per-leg model
    // parameters, so the order must match spread.legs.
    key.volatilities.reserve(spread.legs.size());
    for (unsigned i = 0; i < spread.legs.size(); ++i)
        key.volatilities.push_back(chart.GetPlotLineVolatility(line, i));
    return key;
}

RiskGraphCurves::RiskGraphCurves(RiskGraphInfo& chart, RiskGraphCurveAxes axes)
    : m_chart(chart), m_axes(std::move(axes))
{
}

RiskGraphCurves::~RiskGraphCurves()
{
    StopAll();
}

void RiskGraphCurves::StopAll()
{
    // The flags go up before the entries are dropped, because the workers are reached through the
    // cache, and before Wait, which would otherwise wait for runs not told to stop.
    for (auto& [key, info] : m_cache)
    {
        if (const WorkerThreadInfoPtr worker = info->GetWorkerInfo())
            worker->cancelled = true;
    }
    m_chart.m_currentCurves.clear();
    m_cache.clear();
    m_tasks.Wait();
}

std::pair<double, double> RiskGraphCurves::VisibleRange() const
{
    // Without a pixel count both ends read column 0 and the range collapses to one price. priceAt
    // has no such fallback: calling it unset throws. The axis may run in either direction, hence
    // the final ordering.
    const int count = m_axes.pixelCount ? m_axes.pixelCount() : 0;
    const double a = std::max(m_axes.priceAt(0), 0.0);
    const double b = std::max(m_axes.priceAt(std::max(count - 1, 0)), 0.0);
    return {std::min(a, b), std::max(a, b)};
}

void RiskGraphCurves::Recalculate(bool keepSamples, bool reuseUnchanged, bool& rangeResetPending)
{
    // A pending range reset moves the visible ends, and grid keys, seeds and sampling grid depend
    // on those, so old entries cannot be carried over as they are.
    const bool reuse = reuseUnchanged && !rangeResetPending;
    m_chart.m_currentCurves.clear();
    Cache previous;
    // From here on m_cache holds only entries made or moved over in this pass; what stays in
    // `previous` is dropped at the end.
    previous.swap(m_cache);

    const std::vector<OptionSpreadData> spreads = m_chart.GetActiveSpreads();
    Span span;
    for (const OptionSpreadData& entry : spreads)
    {
        if (entry.spread.legs.empty() || !spreadSpan)
            continue;
        const StrikeRange range = spreadSpan(entry.spread);
        if (range.set)
            span.Widen(range.low, range.high);
    }
    // Stored before the probability levels widen the span, so it covers the spreads alone. Without
    // a span the former range stays.
    if (span.set)
        m_chart.m_spreadPriceRange = {true, span.low, span.high};

    // The levels matter only for the range reset below, and `reuse` is false whenever one is
    // pending, so a reusing pass can skip them.
    if (!reuse)
    {
        const auto& levels = m_chart.m_probabilityLevels;
        // Levels in order: probability below, 1, 2, 3 deviations below, probability above, 1, 2, 3 above.
        if (m_chart.m_probability.displayProbability)
        {
            for (int i : {0, 4})
                if (IsSet(levels[i]))
                    span.Include(levels[i]);
        }
        if (m_chart.m_probability.shadeStandardDeviation)
        {
            // The midpoint between the first and second deviation counts: levels of 110 and 120
            // widen the span to 115.
            for (int side : {0, 4})
                if (IsSet(levels[side + 1]) && IsSet(levels[side + 2]))
                    span.Include((levels[side + 1] + levels[side + 2]) / 2);
        }
    }

    if (rangeResetPending)
    {
        // With nothing to fit to, the request stays pending for a later call, and both the cache
        // and the displayed map are left empty.
        if (!span.set)
        {
            previous.clear();
            return;
        }
        m_chart.m_scales[0].SetRange(span.high, span.low);
        m_chart.m_scales[1].SetRange(span.high, span.low);
        rangeResetPending = false;
    }

    const auto [lo, hi] = VisibleRange();
    const int plotWidth = m_axes.plotWidth ? m_axes.plotWidth() : 0;
    // A hundredth of one pixel's price width: a scale of 100 to 200 over 500 pixels gives 0.2 *
    // 0.01 = 0.002. The max() prevents a division by zero while the plot has no width.
    const double previewSpacing =
        (m_chart.m_scales[0].max - m_chart.m_scales[0].min) / std::max(plotWidth, 1) * 0.01;

    for (const OptionSpreadData& entry : spreads)
    {
        // Set anew for each spread and cleared only by an enabled line, so disabled lines in front
        // do not use up the expiration-dated curve.
        bool firstEnabled = true;
        for (const RiskGraphPlotLineData& line : m_chart.m_plotLines)
        {
            if (!line.enabled)
                continue;
            CurveKey key = MakeCurveKey(m_chart, entry.spread, line, firstEnabled);
            firstEnabled = false;
            if (reuse)
            {
                if (auto found = previous.find(key); found != previous.end())
                {
                    // The entry is shared, not copied, so its points and a run still feeding it
                    // carry on undisturbed.
                    m_cache.emplace(found->first, found->second);
                    previous.erase(found);
                    continue;
                }
            }
            // Different lines or equal spreads can give the same key, and one curve then serves
            // them all. This also catches a duplicate of an entry just moved out of `previous`.
            if (m_cache.count(key) != 0)
                continue;

            std::vector<LegCurveParams> params;
            params.reserve(key.volatilities.size());
            for (double volatility : key.volatilities)
                params.push_back({volatility, key.curveDate, {}, key.rate});
            auto american = std::make_shared<const OptionSpread_ValueCalc>(entry.spread, params,
                                                                           LegValueCalc::Model::American);
            const int mode = american->GetMode();
            auto previousEntry = previous.find(key);

            if (mode == 0)
            {
                std::set<double> gridKeys;
                for (const OptionSpread::Leg& leg : entry.spread.legs)
                {
                    if (leg.strike == 0.0 || !(leg.strike > lo && leg.strike < hi))
                        continue;
                    gridKeys.insert(leg.strike);
                    if (m_axes.columnOf)
                        gridKeys.insert(m_axes.priceAt(m_axes.columnOf(leg.strike) + 1));
                }
                gridKeys.insert(lo);
                gridKeys.insert(hi);
                if (keepSamples && previousEntry != previous.end())
                    previous.erase(previousEntry);
                auto calc =
                    std::make_shared<NowAndLaterOptionSpreadValueCalc>(0, std::move(gridKeys), american);
                m_cache.emplace(std::move(key),
                                std::make_shared<SplineInfo>(std::make_shared<CurveMap>(), calc));
                continue;
            }

            PriceSet mustPrices;
            for (const OptionSpread::Leg& leg : entry.spread.legs)
                if (leg.strike != 0.0)
                    mustPrices.insert(leg.strike);
            mustPrices.insert(lo);
            mustPrices.insert(hi);
            // A plot without a real width still gets a usable grid: width 0 or 15 gives 20
            // columns, 800 gives 800.
            const int columns = plotWidth <= kSmallestGrid ? kSmallestGrid : plotWidth;
            const SampleGrid grid(columns, lo, hi);

            auto curve = std::make_shared<CurveMap>();
            if (previousEntry != previous.end())
            {
                if (const WorkerThreadInfoPtr worker = previousEntry->second->GetWorkerInfo())
                    worker->cancelled = true;
                if (keepSamples)
                {
                    // Drained first, or points still queued would be missing from the copy. They
                    // go into a new map, so the old entry's map is not shared with the new run.
                    previousEntry->second->DrainResults();
                    if (const CurveMapPtr old = previousEntry->second->GetCurve())
                        curve->insert(old->begin(), old->end());
                }
            }

            // The seeds also get two outer points, half a range beyond each edge: 90 to 110 adds
            // 80 and 120, while 5 to 25 adds only 35, as -5 is dropped.
            PriceSetPtr seeds = BuildSeedSet(grid, mustPrices, *curve);
            // Prices below 0 are not prices: the model gives no value there.
            for (double extra : {lo - (hi - lo) / 2, hi + (hi - lo) / 2})
                if (extra >= 0.0)
                    seeds->insert(extra);

            auto european = std::make_shared<const OptionSpread_ValueCalc>(entry.spread, params,
                                                                           LegValueCalc::Model::European);
            auto preview = std::make_shared<NowAndLaterOptionSpreadValueCalc>(european->GetMode(),
                                                                              std::set<double>{}, european);
            auto previewCurve = std::make_shared<CurveMap>();
            // Kept samples may already match the seeds in number; the preview map then stays empty
            // and ChooseDisplayed returns the accurate object.
            if (curve->size() < seeds->size())
            {
                SeedUncovered(grid, *previewCurve, *seeds, EvaluateInto(previewCurve, european));
                BuildCurveSplines(*preview, previewCurve, previewSpacing);
            }

            auto amerCalc =
                std::make_shared<NowAndLaterOptionSpreadValueCalc>(mode, std::set<double>{}, american);
            auto descriptor =
                std::make_shared<const CurveDescriptor>(CurveDescriptor{entry.spread, params, grid});
            auto info = std::make_shared<SplineInfo>(curve, amerCalc, descriptor, previewCurve, preview);
            StartCurveRun(m_tasks, *info, american, descriptor, curve, grid, seeds, wakeUp);
            m_cache.emplace(std::move(key), std::move(info));
        }
    }
    previous.clear();
    CollectCurves();
}

void RiskGraphCurves::CollectCurves()
{
    m_chart.m_currentCurves.clear();
    const int count = m_axes.pixelCount ? m_axes.pixelCount() : 0;
    const double spacing = (m_chart.m_scales[0].max - m_chart.m_scales[0].min) / std::max(count, 1) * 0.01;
    for (auto& [key, info] : m_cache)
    {
        const NowAndLaterPtr& american = info->GetAmerican();
        if (american && american->GetMode() != 0)
        {
            const bool took = info->DrainResults();
            // Rebuilding is skipped when splines exist and no new points arrived, which keeps
            // repeated calls cheap.
            if (!american->HasSplines() || took)
                BuildCurveSplines(*american, info->GetCurve(), spacing);
            m_chart.m_plotLineExtras.clear();
        }
        // Chosen anew on each call, because the accurate curve replaces the preview once it has at
        // least as many points.
        m_chart.m_currentCurves.emplace(key, ChooseDisplayed(*info, nullptr));
    }
    UpdateCurveRanges();
}

bool RiskGraphCurves::UpdateCurveRanges()
{
    const auto [lo, hi] = VisibleRange();
    const int count = m_axes.pixelCount ? m_axes.pixelCount() : 0;
    const bool greek = m_chart.m_greekPaneShown;
    const int greekType = m_chart.m_greekSelection;
    Extremes profit;
    Extremes greekRange;
    bool matched = false;

    for (const OptionSpreadData& entry : m_chart.GetActiveSpreads())
    {
        const std::optional<SpreadPrices> prices = m_chart.FindSpreadPrices(entry.spread.legs);
        if (!prices)
            continue;
        const double cost = prices->cost;
        for (const auto& [key, info] : m_cache)
        {
            // Only the legs are compared, so every cached plot line of the spread takes part,
            // whatever its date, rate or volatilities.
            if (!LegsEqual(key.spread.legs, entry.spread.legs))
                continue;
            matched = true;
            const CurveMap* points = nullptr;
            const NowAndLaterPtr shown = ChooseDisplayed(*info, &points);
            if (!shown)
                continue;
            const auto evaluateAtKeys = [&](Extremes& into, int type, double c)
            {
                for (double x : shown->GetGridKeys())
                    if (x >= lo && x <= hi)
                        into.Take(shown->ValueAt(x, type, c));
                into.Take(shown->ValueAt(lo, type, c));
                into.Take(shown->ValueAt(hi, type, c));
            };
            const auto evaluateAtPoints = [&](Extremes& into, int type, double c)
            {
                if (!points)
                    return;
                for (const auto& point : *points)
                    if (point.first >= lo && point.first <= hi)
                        into.Take(shown->ValueAt(point.first, type, c));
            };
            if (shown->GetMode() == 0)
            {
                evaluateAtKeys(profit, ValueGreeksPL::ProfitLoss, cost);
                if (greek)
                    evaluateAtKeys(greekRange, greekType, 0.0);
                continue;
            }
            const std::size_t pointCount = points ? points->size() : 0;
            // Takes the shorter of two walks: with 800 columns and 3000 points the curve is read
            // by column, with 500 points at the points themselves.
            if (static_cast<std::size_t>(std::max(count, 0)) < pointCount)
            {
                for (int i = 0; i <= count - 2; ++i)
                {
                    const double x = m_axes.priceAt(i);
                    if (x >= 0.0)
                        profit.Take(shown->ValueAt(x, ValueGreeksPL::ProfitLoss, cost));
                }
            }
            else
            {
                evaluateAtPoints(profit, ValueGreeksPL::ProfitLoss, cost);
            }
            if (greek)
                evaluateAtPoints(greekRange, greekType, 0.0);
        }
    }
    // Without a match the scales stay as they are and rangesUpdated is not called. With a match
    // but no finite value they also stay, yet rangesUpdated still runs.
    if (!matched)
        return false;
    if (profit.taken)
    {
        const auto [low, high] = RoundedRange(profit.low, profit.high);
        m_chart.m_scales[2].SetRange(high, low);
        m_chart.m_scales[4].SetRange(high, low);
    }
    if (greekRange.taken)
    {
        const auto [low, high] = RoundedRange(greekRange.low, greekRange.high);
        m_chart.m_scales[3].SetRange(high, low);
    }
    if (rangesUpdated)
        rangesUpdated();
    return true;
}
