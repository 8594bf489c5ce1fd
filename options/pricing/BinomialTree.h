#pragma once
// Cox-Ross-Rubinstein binomial tree with early exercise and discrete
// proportional dividends.

#include "options/pricing/OptionModel.h"

// Values the option on a tree of `steps` steps (at least 2) and returns the
// value; fills `result` when not null: theta per calendar day from the tree,
// delta and gamma from the tree, vega and rho per point from the closed-form
// expressions (0 for the European style). Dividends paid before today or at
// or after expiration are left out. Throws OptionModelError for inputs it
// cannot value, for a result that is not finite and when its working storage
// cannot be obtained. Works in per-thread buffers: no allocation per call.
double BinomialTree(OptionModelResult* result, const OptionModelInputs& inputs, double volatility, int steps);
