#pragma once

#include "views/riskgraph/curves/ValueGreeksPL.h"

#include <functional>

// Values one unit of one leg at underlying price x into `out` (which the caller has zeroed) and
// returns 0, or a non-zero status when the leg cannot be valued there. Evaluators hold only
// captured values, so one may be called from many threads at once.
using LegEvaluator = std::function<int(ValueGreeksPL& out, double x)>;

// Status of a model leg whose inputs the pricing model cannot value: a volatility, time or price
// that is not positive or not a number (an unknown leg volatility, a leg that expired before the
// curve date, a price of 0).
constexpr int LegValueUnavailable = -1;

// The underlying itself: value x, delta 1.
struct StockLegValue
{
    int operator()(ValueGreeksPL& out, double x) const;
};

// An option at expiration: its intrinsic value, delta 1 (call in the money), -1 (put at or in
// the money) or 0.
struct IntrinsicLegValue
{
    double strike = 0.0;
    bool isCall = true;

    int operator()(ValueGreeksPL& out, double x) const;
};

// A leg priced by a model: the American binomial tree or the European closed form, with the
// greeks in the units that model gives them. The value fills both `value` and `pl`. At an
// underlying price of 0, which the models refuse, the leg is valued by its limit there, its
// intrinsic value (IntrinsicLegValue).
struct ModelLegValue
{
    bool american = true;
    bool isCall = true;
    double strike = 0.0;
    int days = 0;
    double rate = 0.0; // a fraction
    int dividendDays = 0;
    double dividendAmount = 0.0; // 0 for none
    double volatility = 0.0;     // a fraction

    int operator()(ValueGreeksPL& out, double x) const;
};

struct LegEvaluatorChoice
{
    LegEvaluator evaluator;
    bool modelPriced = false; // the evaluator is a model leg
};

// A stock leg (strike exactly 0) values as the underlying, an option with 0 whole days left
// intrinsically, any other option (a negative day count included) by the model: the tree for
// the accurate curve, the closed form for the quick preview.
LegEvaluatorChoice MakeLegEvaluatorAmerican(double strike, bool isCall, int days, int dividendDays,
                                            double dividendAmount, double volatility, double rate);
LegEvaluatorChoice MakeLegEvaluatorEuropean(double strike, bool isCall, int days, int dividendDays,
                                            double dividendAmount, double volatility, double rate);
