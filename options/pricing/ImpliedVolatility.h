#pragma once
// Implied volatility: the volatility at which the 1200-step tree (or, when
// the tree cannot match the price, the closed form) reproduces a market
// price, with the greeks at that volatility. Pure computation, safe on any
// thread; nothing is thrown to the caller, every failure is a status code.

#include "options/pricing/OptionModel.h"

#include <string_view>

// Status of a solve.
enum ImpliedVolatilityStatus : int
{
    IVStatusSolved = 0,
    IVStatusErrorGrew = 1,      // the price error grew from one iteration to the next
    IVStatusIterationLimit = 2, // the iteration limit was reached
    IVStatusNoStart = 3,        // no valid model value (or below intrinsic, before the closed form)
    IVStatusModelException = 5, // the model failed for another reason (its storage)
    IVStatusStepTooSmall = 6,   // the next volatility was not finite or moved by less than 1e-6
};

struct SolverSettings
{
    double start = 0.5;        // volatility the search starts from
    double tolerance = 0.0001; // largest accepted |market price - model value|
    int steps = OptionTreeSteps;
    int maxIterations = 30; // iterations of the interpolation loop
};

struct SolverResult
{
    OptionModelResult figures;
    int status = IVStatusSolved;
};

// Counts model evaluations; a solve adds every one it makes.
using EvaluationCount = long;

// A pricing model as the solver drives it: fills the record (when not null)
// and returns the value at the volatility; throws OptionModelError where it
// cannot value the inputs or its result is not finite.
using VolatilityModel = double (*)(OptionModelResult* result, const OptionModelInputs& inputs,
                                   double volatility, int steps);

// The tree and the closed form in that shape (the closed form ignores steps).
double TreeVolatilityModel(OptionModelResult* result, const OptionModelInputs& inputs, double volatility,
                           int steps);
double ClosedFormVolatilityModel(OptionModelResult* result, const OptionModelInputs& inputs,
                                 double volatility, int steps);

// Looks for a volatility, from `volatility` on, at which the model gives a
// valid value (0 <= value < 1e8): downwards by halving while values are
// negative, then upwards by doubling below 100. On success `volatility`,
// `value` and `record` hold that evaluation. Bounded: every path ends.
bool BracketVolatility(OptionModelResult& record, const OptionModelInputs& inputs,
                       const SolverSettings& settings, VolatilityModel model, double& volatility,
                       double& value, EvaluationCount& evaluations);

// The solver on any model: bracketing, two Newton steps, then quadratic
// interpolation through the last three points with a secant fallback.
int SolveVolatility(SolverResult& result, const OptionModelInputs& inputs, const SolverSettings& settings,
                    VolatilityModel model, EvaluationCount& evaluations);

// The solvers on the tree and on the closed form: 0 and the figures of the
// solution with status 0, or -1 with only the status word written.
int SolveVolatilityBinomial(SolverResult& result, const OptionModelInputs& inputs,
                            const SolverSettings& settings, EvaluationCount& evaluations);
int SolveVolatilityEuropean(SolverResult& result, const OptionModelInputs& inputs,
                            const SolverSettings& settings, EvaluationCount& evaluations);

// The next volatility to try from a price error and the vega the model
// reported: a Newton step kept inside [lowest, highest], or halving or
// doubling when the vega is of no use.
double NextVolatilityGuess(double volatility, double lowest, double highest, double error, double vega);

// The full solve. `volatility` holds the start guess (outside [0.01, 1000]
// means none) and receives the implied volatility; volatility and greeks are
// 0 unless the status is 0. `evaluations` (when not null) counts from 0.
int ImpliedVolatility(std::string_view style, std::string_view type, double underlying, double strike,
                      double days, double rate, double dividendDays, double dividend, double marketPrice,
                      int steps, int maxIterations, double tolerance, double* volatility, double* delta,
                      double* gamma, double* theta, double* vega, double* rho, EvaluationCount* evaluations);

// ImpliedVolatility with 1200 steps, 30 iterations and a tolerance of 0.0001.
int CalcImpliedVolatility(std::string_view style, std::string_view type, double underlying, double strike,
                          double days, double rate, double dividendDays, double dividend, double marketPrice,
                          double* volatility, double* delta, double* gamma, double* theta, double* vega,
                          double* rho, EvaluationCount* evaluations);
