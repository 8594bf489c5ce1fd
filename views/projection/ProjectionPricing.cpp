/*
 * Prices an option spread at a projected underlying price and searches for the prices at which it
 * breaks even. PriceProjectedSpread values one future bar in a single pass, taking each option leg
 * from the tree model or, with no whole day left, from its intrinsic value. The break-even path
 * starts with BreakEvenGuesses; FindBreakEvens then searches SpreadValueAt less the cost from
 * every guess and leaves moved guesses for the next call. A missing figure travels as NaN, so a
 * failed valuation ends a search without an exception.
 */
#include "views/projection/ProjectionPricing.h"

#include "options/pricing/OptionValue.h"
#include "options/spread/SpreadRiskReward.h"
#include "views/projection/ProjectionCurve.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMinPrice = 0.001;
constexpr double kMaxPrice = 100000.0;
// Serves two tolerances: how close to zero a value must come to count as a root, and how close two
// root prices may lie before they count as one.
constexpr double kResidual = 0.01;

// The tree's value and greeks, or NaN in every figure when it cannot value them.
OptionModelResult ValueLeg(const OptionSpread::Leg& leg, double underlying, int days, double rate, double vol)
{
    OptionModelResult result;
    const double value = OptionValueOrMissing(OptionPricingModel::BinomialTree, "a", leg.isCall ? "c" : "p",
                                              underlying, leg.strike, days, rate, 0.0, 0.0, vol, &result);
    // DBL_MIN is a finite number and would vanish unnoticed in a sum, so it is turned into NaN,
    // which the callers can test for.
    if (value == DBL_MIN)
        result = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    return result;
}

OptionModelResult IntrinsicLeg(const OptionSpread::Leg& leg, double s)
{
    OptionModelResult r;
    const double k = leg.strike;
    if (leg.isCall)
    {
        r.value = std::max(s - k, 0.0);
        r.delta = s > k ? 1.0 : 0.0;
    }
    else
    {
        r.value = std::max(k - s, 0.0);
        r.delta = k > s ? -1.0 : 0.0;
    }
    // Delta jumps at the strike, so gamma has no value there; AddGreek leaves the NaN out of the
    // sum.
    r.gamma = s == k ? kNaN : 0.0;
    return r;
}

// Skips a greek that is not finite, so one leg without it does not wipe out the spread's total.
// Values are summed without this filter, which lets an unpriced leg show as NaN.
void AddGreek(double& field, double quantity, double greek)
{
    if (std::isfinite(greek))
        field += quantity * greek;
}
} // namespace

double StockLegWeight(const OptionSpread::Leg& leg)
{
    return leg.quantity / 100.0;
}

ProjectionCommon::DataPoint PriceProjectedSpread(const std::vector<OptionSpread::Leg>& legs, double price,
                                                 const std::vector<double>& volatilities, double ratePercent,
                                                 int days)
{
    ProjectionCommon::DataPoint point;
    // Counts back from the earliest expiration. With days = 5, a leg expiring 30 days after the
    // earliest one gets 35 days below.
    const int valuationTime = GetEarliestLegExpiration(legs) - days * 86400;
    bool stockSeen = false;
    for (std::size_t i = 0; i < legs.size(); ++i)
    {
        const auto& leg = legs[i];
        if (leg.isStock)
        {
            stockSeen = true;
            point.value += leg.quantity * price;
            point.delta += StockLegWeight(leg);
            continue;
        }
        // The division drops part days, so a leg with less than 24 hours left gets 0 and is valued
        // at intrinsic.
        const int legDays = leg.expiration > valuationTime ? (leg.expiration - valuationTime) / 86400 : 0;
        OptionModelResult r;
        if (legDays != 0)
        {
            // Volatilities are listed per option leg, so a stock leg ahead shifts the index: for
            // stock, call, put with two volatilities, the call at i = 1 reads entry 0.
            const std::size_t source = volatilities.size() == 1 ? 0 : (stockSeen ? i - 1 : i);
            // A leg without its own volatility cannot be valued.
            const double vol = source < volatilities.size() ? volatilities[source] : kNaN;
            r = ValueLeg(leg, price, legDays, ratePercent / 100.0, vol);
        }
        else
            r = IntrinsicLeg(leg, price);
        point.value += leg.quantity * leg.multiplier * r.value;
        AddGreek(point.delta, leg.quantity, r.delta);
        AddGreek(point.gamma, leg.quantity, r.gamma);
        AddGreek(point.theta, leg.quantity, r.theta);
        AddGreek(point.vega, leg.quantity, r.vega);
        AddGreek(point.rho, leg.quantity, r.rho);
    }
    return point;
}

SpreadEvaluation SpreadValueAt(const std::vector<OptionSpread::Leg>& legs, double x, double v, int t,
                               double ratePercent)
{
    SpreadEvaluation e;
    for (const auto& leg : legs)
    {
        // These defaults are a stock leg's figures: worth x, delta 1, no gamma or theta. An option
        // leg overwrites them all.
        double value = x, delta = 1.0, gamma = 0.0, theta = 0.0, weight = StockLegWeight(leg);
        if (!leg.isStock)
        {
            const int legDays = leg.expiration > t ? (leg.expiration - t) / 86400 : 0;
            // Unlike PriceProjectedSpread, a leg without a whole day left is not valued at
            // intrinsic here; its NaN voids the entire evaluation.
            const OptionModelResult r = legDays > 0
                                            ? ValueLeg(leg, x, legDays, ratePercent / 100.0, v)
                                            : OptionModelResult{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
            value = r.value;
            delta = r.delta;
            gamma = r.gamma;
            theta = r.theta;
            weight = leg.quantity;
        }
        if (!std::isfinite(value))
            return {kNaN, kNaN, kNaN, kNaN};
        e.value += weight * value;
        e.delta += weight * delta;
        e.gamma += weight * gamma;
        e.theta += weight * theta;
    }
    return e;
}

double BreakEvenCost(const std::vector<OptionSpread::Leg>& legs)
{
    double cost = 0.0;
    // Zero-quantity legs are skipped because 0 times a NaN price is still NaN and would spoil the
    // cost.
    for (const auto& leg : legs)
        if (leg.quantity != 0)
            cost += (leg.isStock ? StockLegWeight(leg) : leg.quantity) * leg.GetUnitPrice();
    return cost;
}

double QuadraticStep(double a, double b, double c, double x)
{
    double h1 = 0.0, h2 = 0.0;
    if (c != 0.0)
    {
        if (a == 0.0)
            h1 = h2 = b == 0.0 ? kNaN : -c / b;
        else
        {
            const double d = b * b - 4 * a * c;
            if (d < 0)
                h1 = h2 = kNaN;
            else
            {
                h1 = (std::sqrt(d) - b) / (2 * a);
                h2 = (-b - std::sqrt(d)) / (2 * a);
            }
        }
    }
    // With no real root this returns the parabola's vertex, where it comes closest to zero: a = 1,
    // b = -2, c = 5 from x = 100 gives 101. NaN coefficients come out as NaN.
    if (!std::isfinite(h1) || !std::isfinite(h2))
        return a == 0.0 ? kNaN : x - b / (2 * a);
    const double t1 = x + h1, t2 = x + h2;
    const auto outside = [](double t) { return t < kMinPrice || t > kMaxPrice; };
    if (outside(t1) && outside(t2))
    {
        const double nudged = x * 1.01;
        if (nudged <= kMinPrice)
            return kMinPrice;
        return nudged > kMaxPrice ? kMaxPrice : nudged;
    }
    if (outside(t1))
        return t2;
    if (outside(t2))
        return t1;
    // Both candidates are in range, so the shorter step wins: a = 1, b = -3, c = 2 from x = 10
    // offers 12 and 11, and 11 is taken.
    return std::fabs(t1 - x) < std::fabs(t2 - x) ? t1 : t2;
}

std::pair<SpreadEvaluation, double> FindBreakEvenPrice(const std::function<SpreadEvaluation(double)>& f,
                                                       double x0)
{
    const std::pair<SpreadEvaluation, double> none{{kNaN, kNaN, kNaN, kNaN}, kNaN};
    SpreadEvaluation e0 = f(x0);
    if (!std::isfinite(e0.value))
        return none;
    if (std::fabs(e0.value) < kResidual)
        return {e0, x0};
    double best = std::fabs(e0.value);

    // The first two steps use delta and gamma as coefficients, so each needs just one evaluation;
    // together they supply the three points the later steps require.
    double x1 = QuadraticStep(e0.gamma, e0.delta, e0.value, x0);
    if (!std::isfinite(x1))
        return none;
    SpreadEvaluation e1 = f(x1);
    if (!std::isfinite(e1.value))
        return none;
    if (std::fabs(e1.value) < kResidual)
        return {e1, x1};
    best = std::min(best, std::fabs(e1.value));

    double x2 = QuadraticStep(e1.gamma, e1.delta, e1.value, x1);
    if (!std::isfinite(x2))
        return none;
    SpreadEvaluation e2 = f(x2);
    if (!std::isfinite(e2.value))
        return none;
    if (std::fabs(e2.value) < kResidual)
        return {e2, x2};
    best = std::min(best, std::fabs(e2.value));

    int failures = 0;
    for (int step = 0; step < 30 && failures < 3; ++step)
    {
        // Fits a parabola through the last three points by divided differences. For values 1, 4, 9
        // at 1, 2, 3 the slopes are 3 and 5, so a = 1 and b = 6. Coinciding points give 0/0, and
        // the NaN ends the search.
        const double s01 = (e1.value - e0.value) / (x1 - x0);
        const double s12 = (e2.value - e1.value) / (x2 - x1);
        const double a = (s12 - s01) / (x2 - x0);
        const double b = s12 + (x2 - x1) * a;
        double x3 = QuadraticStep(a, b, e2.value, x2);
        if (!std::isfinite(x3))
            return none;
        // A trial on top of x2 would add no new point, so it is pushed away from v by half their
        // distance: x3 = 100 with v = 98 becomes 101.
        if (std::fabs(x3 - x2) < 1e-7)
        {
            const double v = std::fabs(x3 - x1) > std::fabs(x3 - x0) && std::fabs(x3 - x0) > 1e-7 ? x0 : x1;
            if (std::fabs(x3 - v) < 1e-7)
                return none;
            x3 += 0.5 * (x3 - v);
        }
        const SpreadEvaluation e3 = f(x3);
        if (!std::isfinite(e3.value))
            return none;
        if (std::fabs(e3.value) < kResidual)
            return {e3, x3};
        // The oldest point is dropped only for a trial that beats the best residual so far. Each
        // success resets the count; three failures in a row end the search.
        if (std::fabs(e3.value) < best)
        {
            x0 = x1, e0 = e1, x1 = x2, e1 = e2, x2 = x3, e2 = e3;
            best = std::fabs(e3.value);
            failures = 0;
        }
        else
            ++failures;
    }
    return none;
}

std::set<double> FindBreakEvens(const std::vector<OptionSpread::Leg>& legs, double cost, double volatility,
                                int time, double ratePercent, std::set<double>& guesses)
{
    const auto f = [&](double x)
    {
        SpreadEvaluation e = SpreadValueAt(legs, x, volatility, time, ratePercent);
        // Shifts the curve so that a break-even is a zero. A NaN cost makes every evaluation NaN,
        // and no root is found.
        e.value -= cost;
        return e;
    };
    std::set<double> found, next;
    for (double guess : guesses)
    {
        const auto [e, root] = FindBreakEvenPrice(f, guess);
        if (!std::isfinite(root))
            continue;
        // Looks for a known root within the tolerance: with 100.0 found, 100.005 is skipped and
        // adds no guess either.
        const auto near = found.lower_bound(root - kResidual);
        if (near != found.end() && *near <= root + kResidual)
            continue;
        found.insert(root);
        double q = QuadraticStep(e.gamma, e.delta, e.theta - e.value, root);
        if (!std::isfinite(q))
            q = root + (e.theta - e.value) / e.delta;
        // An ordered set cannot hold a NaN; the root itself is the next best start.
        next.insert(std::isfinite(q) ? q : root);
    }
    // A bar without roots leaves the guesses untouched, so the next call can start from the same
    // places.
    if (!found.empty())
        guesses = std::move(next);
    return found;
}

std::set<double> BreakEvenGuesses(const OptionSpread& spread)
{
    std::set<double> guesses;
    double risk = 0, profit = 0, up = kNaN, down = kNaN, cost = 0;
    if (CalculateSpreadRiskReward(spread, risk, profit, up, down, cost))
    {
        if (std::isfinite(down))
            guesses.insert(down);
        if (std::isfinite(up))
            guesses.insert(up);
        if (guesses.empty())
            for (const auto& leg : spread.legs)
                if (leg.strike != 0.0)
                {
                    guesses.insert(leg.strike * 1.001);
                    guesses.insert(leg.strike * 0.999);
                }
    }
    // Also reached when the risk calculation fails, as strikes are tried only after it succeeds.
    // An empty set would give FindBreakEvens nothing to search from.
    if (guesses.empty())
        guesses.insert(100.0);
    return guesses;
}
