#pragma once
// The generalized Black-Scholes closed form for European options, with cost
// of carry b (b = r for no dividend, r - q for a dividend yield q). Theta is
// per year, vega per 1.0 of volatility and rho per 1.0 of rate.

#include "options/pricing/OptionModel.h"

// Fills `result` (when not null) and returns the value. Throws OptionModelError
// for a price, strike, time or volatility that is not positive, for rates that
// are not finite and for a result that is not finite.
double BlackScholesGreeks(bool call, double underlying, double strike, double rate, double carry,
                          double sigma, double years, OptionModelResult* result);

// The closed form on model inputs: carry = rate - the proportion of the first
// dividend paid before expiration. The exercise style is not looked at.
double BlackScholesModelValue(OptionModelResult* result, const OptionModelInputs& inputs, double volatility);
