/*
 * Prices a European option and its sensitivities in closed form. BlackScholesModelValue derives a
 * carry from the model inputs and hands over to BlackScholesGreeks, which does the arithmetic in a
 * local record. That record reaches the caller only after its final check, so a throw leaves the
 * caller's result untouched.
 */
#include "options/pricing/BlackScholes.h"

#include "options/pricing/NormalDistribution.h"

#include <cmath>

double BlackScholesGreeks(bool call, double underlying, double strike, double rate, double carry,
                          double sigma, double years, OptionModelResult* result)
{
    OptionModelInputs check;
    check.underlying = underlying;
    check.strike = strike;
    check.years = years;
    check.rate = rate;
    CheckOptionModelInputs(check, sigma);
    if (!std::isfinite(carry))
        throw OptionModelError("option model: the cost of carry must be finite");

    const double S = underlying;
    const double K = strike;
    const double T = years;
    const double sqrtT = std::sqrt(T);
    // The checks above keep the logarithm and this division defined. With S = K = 100, carry 0.05,
    // sigma 0.2 and one year, d1 is 0.07 / 0.2 = 0.35 and d2 is 0.15.
    const double d1 = (std::log(S / K) + (carry + sigma * sigma / 2.0) * T) / (sigma * sqrtT);
    const double d2 = d1 - sigma * sqrtT;
    const double carryFactor = std::exp((carry - rate) * T);
    const double discount = std::exp(-rate * T);
    const double density = NormalPdf(d1);
    const double decay = -S * carryFactor * density * sigma / (2.0 * sqrtT);

    OptionModelResult figures;
    figures.volatility = sigma;
    figures.gamma = density * carryFactor / (S * sigma * sqrtT);
    figures.vega = S * carryFactor * density * sqrtT;
    if (call)
    {
        const double nd1 = NormalCdf(d1);
        const double nd2 = NormalCdf(d2);
        figures.delta = carryFactor * nd1;
        figures.value = S * carryFactor * nd1 - K * discount * nd2;
        figures.theta = decay - (carry - rate) * S * carryFactor * nd1 - rate * K * discount * nd2;
        // Carry moves with the rate here, so carryFactor stays constant and only the discounted
        // strike contributes.
        figures.rho = T * K * discount * nd2;
    }
    else
    {
        // For a put these hold the lower tails at -d1 and -d2, hence the reversed signs below.
        const double nd1 = NormalCdf(-d1);
        const double nd2 = NormalCdf(-d2);
        figures.delta = -carryFactor * nd1;
        figures.value = K * discount * nd2 - S * carryFactor * nd1;
        figures.theta = decay + (carry - rate) * S * carryFactor * nd1 + rate * K * discount * nd2;
        figures.rho = -T * K * discount * nd2;
    }
    CheckOptionModelResult(figures);
    if (result)
        *result = figures;
    return figures.value;
}

double BlackScholesModelValue(OptionModelResult* result, const OptionModelInputs& inputs, double volatility)
{
    CheckOptionModelInputs(inputs, volatility);
    // A rate of 0.05 and a proportion of 0.02 give a carry of 0.03.
    const double carry = inputs.rate - FirstDividendProportion(inputs);
    return BlackScholesGreeks(inputs.call, inputs.underlying, inputs.strike, inputs.rate, carry, volatility,
                              inputs.years, result);
}
