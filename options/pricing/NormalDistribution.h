#pragma once
// The standard normal density and distribution used by the pricing models, and
// the lognormal probability of the underlying finishing beyond a price level.
// Pure functions, safe on any thread.

double NormalPdf(double x);

// Accurate to double precision over the whole line; exactly 0 below -37 and
// exactly 1 above 37.
double NormalCdf(double x);

// Probability, in [0, 1], that the underlying finishes above (beyondAbove) or
// below the level after `days` calendar days, when its log return is normal
// with drift (mu - sigma^2/2) per year and volatility sigma. days <= 0 means
// expired: the answer is 0 or 1 by the side of the level, a level equal to
// the underlying counting as above. Inputs without a meaning (a price that is
// not positive, a negative volatility, a value that is not a number) give
// DBL_MIN, the missing value.
double ProbabilityBeyondPrice(double level, double underlying, double sigma, double days, bool beyondAbove,
                              double mu);
