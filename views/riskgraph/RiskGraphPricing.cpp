/*
 * Prices option spreads from live quotes and solves for the volatility at which their model value
 * meets the market. Leg functions fetch a quote through the callbacks in m_sources; the spread
 * sums add up the legs and give NaN as soon as one leg has no finite number. SolveSpreadVolatility
 * checks its inputs, reads the underlying's last price once and passes SpreadValueError, as a
 * function of volatility, to the root finder, which knows nothing of spreads.
 */
#include "views/riskgraph/RiskGraphPricing.h"

#include "core/data/SnapshotCache.h"
#include "core/util/InterestRate.h"
#include "options/pricing/OptionValue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
constexpr double kPriceNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSolved = 1e-4;
constexpr double kLowestVolatility = 0.001;
constexpr double kHighestVolatility = 2000.0;
constexpr int kSolverIterations = 30;

double ClampVolatility(double v)
{
    // The NaN test has to be explicit: NaN fails both comparisons and std::min would hand it back
    // unchanged.
    if (std::isnan(v) || v < kLowestVolatility)
        return kLowestVolatility;
    return std::min(v, kHighestVolatility);
}

// A quote field, NaN when the quote lacks it.
double ReadQuoteField(const CSnapshot& quote, int id)
{
    // DBL_MIN marks a field without a value, so a read that leaves the seed in place counts as
    // missing while a true 0 is kept.
    double value = DBL_MIN;
    quote.Lock();
    const bool read = quote.GetValue(id, value);
    quote.Unlock();
    return read && value != DBL_MIN && std::isfinite(value) ? value : kPriceNaN;
}

// Muller's method: a pass fits a parabola through the last three accepted points and tries its
// root nearest the newest one.
double SolveUnguarded(const std::function<double(double)>& f)
{
    double x0 = 10.0;
    double f0 = f(x0);
    if (!std::isfinite(f0))
        return 0.0;
    if (std::fabs(f0) < kSolved)
        return x0;
    double bestX = x0;
    double bestError = std::fabs(f0);
    const auto keepBest = [&](double x, double fx)
    {
        if (std::fabs(fx) < bestError)
        {
            bestX = x;
            bestError = std::fabs(fx);
        }
    };

    double x1 = 40.0;
    double f1 = f(x1);
    if (std::fabs(f1) < kSolved)
        return x1;
    keepBest(x1, f1);

    // First a secant step. For f(v) = v*v - 400 the samples are -300 and 1200, the slope is 50 and
    // x2 becomes 40 - 1200 / 50 = 16.
    double x2 = ClampVolatility(x1 - f1 / ((f1 - f0) / (x1 - x0)));
    double f2 = f(x2);
    if (std::fabs(f2) < kSolved)
        return x2;
    keepBest(x2, f2);

    bool diverged = false;
    std::optional<double> lastAccepted;
    for (int i = 0; i < kSolverIterations; ++i)
    {
        // Divided differences turned into curvature * x * x + linear * x + constant. In the same
        // example f2 is -144, slope 56, curvature 1, linear 0 and constant -400, so the roots are
        // 20 and -20, and 20 is taken.
        const double slope = (f2 - f1) / (x2 - x1);
        const double curvature = (slope - (f1 - f0) / (x1 - x0)) / (x2 - x0);
        const double linear = slope - (x2 + x1) * curvature;
        const double constant = f2 - curvature * x2 * x2 - linear * x2;
        const double root = std::sqrt(linear * linear - 4.0 * curvature * constant);
        const double plus = (-linear + root) / (2.0 * curvature);
        const double minus = (-linear - root) / (2.0 * curvature);
        double next;
        // A NaN root, from a negative discriminant or zero curvature, fails these comparisons and
        // falls through to the secant step, as does a nearest root that is not positive.
        if (std::fabs(plus - x2) < std::fabs(minus - x2) && plus > 0.0)
            next = plus;
        else if (std::fabs(minus - x2) < std::fabs(plus - x2) && minus > 0.0)
            next = minus;
        else
            next = x2 - f2 / slope;
        next = ClampVolatility(next);
        if (!std::isfinite(next) || std::fabs(next - x2) < 1e-6 || diverged)
        {
            // Stays on the proposed side of the best point but closer as passes go by: best 20 and
            // next 50 give 23 when i is 0 and 21.5 when i is 1.
            const double pull = std::fabs(next - bestX) / ((i + 1) * 10.0);
            next = next < bestX ? bestX - pull : bestX + pull;
        }
        const double fn = f(next);
        if (std::fabs(fn) < kSolved)
            return next;
        if (lastAccepted && std::fabs(fn) > *lastAccepted)
        {
            // The three points stay as they were, so the next pass proposes the same root; the
            // flag makes it sample nearer the best point instead.
            diverged = true;
            continue;
        }
        diverged = false;
        lastAccepted = std::fabs(fn);
        x0 = x1;
        f0 = f1;
        x1 = x2;
        f1 = f2;
        x2 = next;
        f2 = fn;
        keepBest(next, fn);
    }
    // Out of iterations, the closest sample is the answer, even with an error above kSolved. The
    // equality test works because ClampVolatility returns that very constant.
    if (bestX < kLowestVolatility || bestX == kHighestVolatility)
        return 0.0;
    return bestX;
}
} // namespace

double SolveNetVolatility(const std::function<double(double)>& f)
{
    try
    {
        return SolveUnguarded(f);
    }
    catch (...)
    {
        return 0.0;
    }
}

RiskGraphPricing::RiskGraphPricing(Sources sources) : m_sources(std::move(sources)) {}

double RiskGraphPricing::GetLegPrice(OptionSpread::Leg& leg) const
{
    if (const double* fixed = std::get_if<double>(&leg.price))
        return *fixed;
    CSnapshot* quote = m_sources.legQuote ? m_sources.legQuote(leg) : nullptr;
    if (quote == nullptr)
        return kPriceNaN;
    // The global function is meant: without the leading :: the member of the same name would hide
    // it.
    const double price = ::GetLegMarketPrice(*quote, std::get<LegPriceBasis>(leg.price), leg.quantity > 0);
    leg.marketPrice = price;
    return price;
}

double RiskGraphPricing::GetLegMarketPrice(const OptionSpread::Leg& leg) const
{
    CSnapshot* quote = m_sources.legQuote ? m_sources.legQuote(leg) : nullptr;
    if (quote == nullptr)
        return kPriceNaN;
    if (leg.isStock)
        return ReadQuoteField(*quote, SSX_LAST);
    const double bid = ReadQuoteField(*quote, SSX_BID);
    const double ask = ReadQuoteField(*quote, SSX_ASK);
    if (!std::isnan(bid) && !std::isnan(ask))
        return (bid + ask) / 2.0;
    return std::isnan(bid) ? ask : bid;
}

bool RiskGraphPricing::AllLegPricesKnown(OptionSpread& spread) const
{
    // True for a spread without legs, so SolveSpreadVolatility tests for legs first.
    return std::all_of(spread.legs.begin(), spread.legs.end(),
                       [this](OptionSpread::Leg& leg) { return std::isfinite(GetLegPrice(leg)); });
}

double RiskGraphPricing::GetSpreadCost(OptionSpread& spread) const
{
    if (spread.legs.empty())
        return kPriceNaN;
    double cost = 0.0;
    for (OptionSpread::Leg& leg : spread.legs)
    {
        const double price = GetLegPrice(leg);
        if (leg.multiplier == 0.0 || !std::isfinite(price))
            return kPriceNaN;
        // Buying 1 at 5.00 and selling 1 at 2.00 with multiplier 100 gives 500 - 200 = 300; a
        // negative cost is a credit.
        cost += leg.quantity * price * leg.multiplier;
    }
    return cost;
}

double RiskGraphPricing::GetSpreadOpenProfit(OptionSpread& spread) const
{
    double profit = 0.0;
    for (OptionSpread::Leg& leg : spread.legs)
    {
        const double market = GetLegMarketPrice(leg);
        const double price = GetLegPrice(leg);
        if (!std::isfinite(market) || !std::isfinite(price))
            return kPriceNaN;
        profit += (market - price) * leg.quantity * leg.multiplier;
    }
    return profit;
}

double RiskGraphPricing::SpreadValueError(const OptionSpread& spread, double underlying,
                                          double volatilityPercent) const
{
    const double rate = GetInterestRatePercent() / 100.0;
    const std::int32_t today = m_sources.today ? m_sources.today() : 0;
    double error = 0.0;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        const double market = GetLegMarketPrice(leg);
        if (!std::isfinite(market))
            return kPriceNaN;
        // A stock leg keeps this value and adds no error, yet without a quote it still makes the
        // result NaN.
        double model = market;
        if (!leg.isStock)
        {
            // Both times are in seconds and part days are cut off: 3.5 days left count as 3.
            const std::int32_t days = std::max<std::int32_t>(0, (leg.expiration - today) / 86400);
            if (days == 0)
                // Expired, or expiring today: what exercise would pay.
                model = std::max(0.0, leg.isCall ? underlying - leg.strike : leg.strike - underlying);
            else
            {
                model = OptionValueOrMissing(OptionPricingModel::BinomialTree, "a", leg.isCall ? "c" : "p",
                                             underlying, leg.strike, days, rate, 0.0, 0.0,
                                             volatilityPercent / 100.0, nullptr);
                if (model == DBL_MIN || !std::isfinite(model))
                    return kPriceNaN;
            }
        }
        error += leg.quantity * leg.multiplier * (model - market);
    }
    return error;
}

double RiskGraphPricing::SolveSpreadVolatility(OptionSpread& spread) const
{
    if (spread.legs.empty() || !AllLegPricesKnown(spread))
        return 0.0;
    if (spread.legs.size() == 1 && spread.legs.front().isStock)
        return 0.0;
    CSnapshot* underlyingQuote = m_sources.underlyingQuote ? m_sources.underlyingQuote() : nullptr;
    if (underlyingQuote == nullptr)
        return 0.0;
    underlyingQuote->Lock();
    const bool loaded = underlyingQuote->GetState() == SNAPSHOT_LOADED;
    double last = DBL_MIN;
    const bool hasLast = loaded && underlyingQuote->GetValue(SSX_LAST, last) && last != DBL_MIN;
    underlyingQuote->Unlock();
    if (!hasLast || !std::isfinite(last))
        return 0.0;
    // The leg prices only decided whether to solve; the error is measured against market quotes,
    // which are read anew at each sample.
    return SolveNetVolatility([&](double v) { return SpreadValueError(spread, last, v); });
}

bool RiskGraphPricing::GetLegVolatilities(const OptionSpread& primary, std::vector<double>& out) const
{
    bool all = true;
    for (const OptionSpread::Leg& leg : primary.legs)
    {
        // These legs get NaN without making the result false. Entries are appended, so the caller
        // clears the vector first.
        if (leg.isStock || leg.symbol.empty())
        {
            out.push_back(kPriceNaN);
            continue;
        }
        const std::optional<double> volatility =
            m_sources.impliedVolatility ? m_sources.impliedVolatility(leg) : std::nullopt;
        if (volatility)
            out.push_back(*volatility);
        else
        {
            out.push_back(kPriceNaN);
            all = false;
        }
    }
    return all;
}

double RiskGraphPricing::GetLegVolatility(const OptionSpread& primary, unsigned index) const
{
    if (index >= primary.legs.size())
        return kPriceNaN;
    const OptionSpread::Leg& leg = primary.legs[index];
    if (leg.isStock || leg.symbol.empty() || !m_sources.impliedVolatility)
        return kPriceNaN;
    return m_sources.impliedVolatility(leg).value_or(kPriceNaN);
}
