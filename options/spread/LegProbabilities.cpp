/*
 * Turns one leg's figures into two percentages by asking the same probability function twice, at
 * the strike and at the break-even level.
 */
#include "options/spread/LegProbabilities.h"

#include "options/pricing/NormalDistribution.h"

#include <cfloat>
#include <cmath>

double LegBreakEvenLevel(bool isCall, double strike, double legPrice)
{
    return isCall ? strike + legPrice : strike - legPrice;
}

bool ComputeLegProbabilities(const LegProbabilityInputs& in, double& inTheMoney, double& beyondBreakEven)
{
    // DBL_MIN is finite and positive, so the missing-value marker has to be excluded by name.
    const bool priceKnown = std::isfinite(in.underlying) && in.underlying > 0.0 && in.underlying != DBL_MIN;
    const bool volatilityKnown = std::isfinite(in.volatility) && in.volatility > 0.0;
    if (!priceKnown || !volatilityKnown)
        return false;
    auto percent = [&](double level)
    {
        const double p =
            ProbabilityBeyondPrice(level, in.underlying, in.volatility, in.days, in.isCall, in.rate);
        // The marker stays unscaled; 100 times DBL_MIN would no longer compare equal to it.
        return p == DBL_MIN ? DBL_MIN : 100.0 * p;
    };
    inTheMoney = percent(in.strike);
    beyondBreakEven =
        std::isfinite(in.legPrice) ? percent(LegBreakEvenLevel(in.isCall, in.strike, in.legPrice)) : DBL_MIN;
    return true;
}
