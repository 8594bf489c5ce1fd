#pragma once
// How the risk graph prices its spreads from live quotes: each leg by its
// price basis, each leg's market price, a spread's cost and open profit, the
// net implied volatility of a spread (the volatility at which the model value
// of its legs matches their market value) and the leg volatilities the
// valuation worker found. UI thread; quotes are read under their own locks.
//
// Missing quotes or prices give NaN and an implied volatility that cannot be
// found gives 0; nothing is thrown.

#include "options/spread/OptionSpread.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CSnapshot;

// The net-volatility root finder over f (volatility in percent): a three-point
// parabolic search from 10 and 40, kept in [0.001, 2000] and pulled back
// toward its best point when it stalls or diverges; 30 iterations at most.
// 0 when f(10) is not finite, when the best point is 2000 (no solution in
// range) or below 0.001, or when f throws.
double SolveNetVolatility(const std::function<double(double volatilityPercent)>& f);

class RiskGraphPricing
{
public:
    struct Sources
    {
        // The quote handle of a leg: the underlying's for a stock leg, else the
        // leg option's; null when there is none.
        std::function<CSnapshot*(const OptionSpread::Leg&)> legQuote;
        // The underlying's quote handle, null when none.
        std::function<CSnapshot*()> underlyingQuote;
        // The valuation worker's implied volatility of a leg option (a fraction), when known.
        std::function<std::optional<double>(const OptionSpread::Leg&)> impliedVolatility;
        // Local midnight today, in seconds.
        std::function<std::int32_t()> today;
    };

    explicit RiskGraphPricing(Sources sources);

    // The leg's price by its basis (remembered as its market price), or its fixed price.
    double GetLegPrice(OptionSpread::Leg& leg) const;
    // A stock leg's last, an option leg's bid/ask midpoint or the one side quoted.
    double GetLegMarketPrice(const OptionSpread::Leg& leg) const;
    bool AllLegPricesKnown(OptionSpread& spread) const;
    // Sum of quantity x price x multiplier; NaN without legs, with a multiplier
    // of 0 or with a leg price missing.
    double GetSpreadCost(OptionSpread& spread) const;
    // Sum of (market price - leg price) x quantity x multiplier; 0 without legs.
    double GetSpreadOpenProfit(OptionSpread& spread) const;
    // The model value less the market value of the legs at underlying price S
    // and volatility v (percent): American model on whole days left, the
    // program's rate; NaN as soon as one leg cannot be valued.
    double SpreadValueError(const OptionSpread& spread, double underlying, double volatilityPercent) const;
    // In percent; 0 when it cannot be found (no legs, a price missing, a lone
    // stock leg, no loaded underlying quote with a last price).
    double SolveSpreadVolatility(OptionSpread& spread) const;

    // The primary spread's leg volatilities in leg order (NaN for stock legs and
    // unknown ones); false when an option leg's volatility is not known yet.
    bool GetLegVolatilities(const OptionSpread& primary, std::vector<double>& out) const;
    // NaN past the last leg, for a stock leg and when unknown.
    double GetLegVolatility(const OptionSpread& primary, unsigned index) const;

private:
    Sources m_sources;
};
