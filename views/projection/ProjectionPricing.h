#pragma once
// The numbers behind the two projection studies: the projected value and
// greeks of a spread at one future bar, and the break-even prices of a spread
// on one day (a root search from guesses). Pure functions on copies; they run
// on worker threads and never throw.

#include "options/spread/OptionSpread.h"
#include "views/projection/ProjectionSegments.h"

#include <functional>
#include <set>
#include <utility>
#include <vector>

// How much a stock leg weighs in per-share spread figures: 100 shares count
// as one contract's worth, in value, cost and delta alike.
double StockLegWeight(const OptionSpread::Leg& leg);

// The spread's value (quantity x multiplier x option value; shares at S) and
// greeks (per contract; shares per 100) when the underlying is at S `days`
// before the earliest expiration. `volatilities` holds one volatility for all
// option legs, or one per option leg in order; a leg without one, or an
// option the model cannot value, makes the value NaN.
ProjectionCommon::DataPoint PriceProjectedSpread(const std::vector<OptionSpread::Leg>& legs, double price,
                                                 const std::vector<double>& volatilities, double ratePercent,
                                                 int days);

// One evaluation of a spread per share of the underlying.
struct SpreadEvaluation
{
    double value = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double theta = 0.0;
};

// The spread's per-share value and greeks at underlying price x on time t
// (seconds), every option leg at volatility v; NaN in every field as soon as
// one leg cannot be valued (an option expiring at t among them).
SpreadEvaluation SpreadValueAt(const std::vector<OptionSpread::Leg>& legs, double x, double v, int t,
                               double ratePercent);

// Per share of the underlying, what the spread cost: option legs at their unit
// price, shares weighed as in StockLegWeight. NaN when a leg has no price.
double BreakEvenCost(const std::vector<OptionSpread::Leg>& legs);

// The next trial price x + h with c + b h + a h^2 = 0, kept inside
// [0.001, 100000]; NaN when no step can be taken.
double QuadraticStep(double a, double b, double c, double x);

// A root of f's value near x0 (|value| < 0.01): two quadratic steps, then at
// most 30 Muller steps. The price is NaN when none is found.
std::pair<SpreadEvaluation, double> FindBreakEvenPrice(const std::function<SpreadEvaluation(double)>& f,
                                                       double x0);

// The break-even prices of one bar, searched from every running guess; roots
// within 0.01 of one another count once. When any is found, `guesses`
// becomes the roots moved one quadratic step further.
std::set<double> FindBreakEvens(const std::vector<OptionSpread::Leg>& legs, double cost, double volatility,
                                int time, double ratePercent, std::set<double>& guesses);

// Where the break-even search starts: the spread's break-evens at expiration,
// else its strikes nudged both ways, else 100.
std::set<double> BreakEvenGuesses(const OptionSpread& spread);
