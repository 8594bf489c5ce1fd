#pragma once
// Entry points through which the views value options. All take the same flat
// argument list: style ("a" American, anything else European), type ("c"
// call, anything else put), underlying price, strike, days to expiration
// (divided by 365 inside), rate as a fraction, dividend days, dividend as a
// proportion of the price (0 for none), volatility as a fraction.
//
// Inputs that cannot be valued (a price, strike, time or volatility that is
// not positive, a value that is not finite) and results that are not finite
// raise OptionModelError; nothing is written to the result then.

#include "options/pricing/OptionModel.h"

#include <string_view>

// The 1200-step tree value; fills `result` (when not null) with volatility,
// value, delta, gamma, theta per day, vega and rho per point.
double OptionValueBinomial(std::string_view style, std::string_view type, double underlying, double strike,
                           double days, double rate, double dividendDays, double dividend, double volatility,
                           OptionModelResult* result);

// The 1200-step tree value written to `value`; returns 0.
int OptionValueBinomialOut(std::string_view style, std::string_view type, double underlying, double strike,
                           double days, double rate, double dividendDays, double dividend, double volatility,
                           double* value);

// The 1200-step tree into seven doubles: value, delta, gamma, theta per day,
// vega per volatility point, rho per rate point, value again. Returns 0.
int OptionValueGreeksBinomial(std::string_view style, std::string_view type, double underlying, double strike,
                              double days, double rate, double dividendDays, double dividend,
                              double volatility, double* values);

// The closed form into the same seven places: value, delta, gamma, theta per
// year, vega per 1.0 of volatility, rho per 1.0 of rate, value. Returns 0.
int OptionValueGreeksEuropean(std::string_view style, std::string_view type, double underlying, double strike,
                              double days, double rate, double dividendDays, double dividend,
                              double volatility, double* values);

// The two models the non-throwing form runs.
enum class OptionPricingModel
{
    BinomialTree, // as OptionValueBinomial: 1200 steps, theta per day, vega and rho per point
    ClosedForm,   // as OptionValueGreeksEuropean: theta per year, vega and rho per 1.0
};

// The one form that never throws, for callers that cannot let an error out
// (message handlers, worker loops): the value by the model, or the missing
// value DBL_MIN when the model cannot value the inputs or fails otherwise.
// `result` (when not null) gets the model's figures, or DBL_MIN in every
// figure on failure.
double OptionValueOrMissing(OptionPricingModel model, std::string_view style, std::string_view type,
                            double underlying, double strike, double days, double rate, double dividendDays,
                            double dividend, double volatility, OptionModelResult* result) noexcept;
