/*
 * Inverts an option pricing model numerically. ImpliedVolatility builds the inputs, tries the tree
 * from the caller's start guess or from 0.5, and turns to the closed form when the tree gives no
 * solution. Both models go through SolveVolatility, which collects three volatility and value
 * pairs and then refines them by interpolation. One result record is passed through a solve and
 * overwritten by the model at each evaluation, so its vega and greeks belong to the latest
 * evaluation only. Failures inside a solve end up as a status, and that status decides whether the
 * tree is tried again.
 */
#include "options/pricing/ImpliedVolatility.h"

#include "options/pricing/BinomialTree.h"
#include "options/pricing/BlackScholes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ImpliedVolatilityDetail
{
// These two limits hold Newton and interpolation steps only. Bracketing is not bound by them:
// doubling from 0.5 can reach 64.
constexpr double LowestVolatility = 0.001;
constexpr double HighestVolatility = 20.0;
constexpr double DefaultStart = 0.5;
constexpr double LowestStart = 0.01;
constexpr double HighestStart = 1000.0;
constexpr double ValueLimit = 100000000.0;
constexpr double BracketFloor = 0.01;
constexpr double BracketCeiling = 100.0;
constexpr double SmallestMove = 1e-6;

// The models report bad inputs and non-finite results as OptionModelError;
// the one failure that says nothing about the inputs is the tree's storage.
bool IsStorageFailure(const OptionModelError& error)
{
    // The storage failure is recognised by its message text alone, so that text must stay in step
    // with what the model throws. The string_view compares characters, not pointers.
    return std::string_view(error.what()) == "error";
}

// Negative is kept apart from Invalid because it alone lets the downward search go on halving.
enum class BracketOutcome
{
    Valid,
    Negative,
    Invalid,
};

// One bracketing evaluation; inputs the model cannot value at this volatility
// count as an invalid value, so the search moves on instead of retrying.
BracketOutcome TryBracketValue(VolatilityModel model, OptionModelResult& record,
                               const OptionModelInputs& inputs, double volatility, int steps, double& value,
                               EvaluationCount& evaluations)
{
    // Counted before the call, so an evaluation that throws is counted too.
    ++evaluations;
    try
    {
        value = model(&record, inputs, volatility, steps);
    }
    catch (const OptionModelError& error)
    {
        // Rethrown because another volatility would not cure it; SolveVolatility turns it into
        // status 5.
        if (IsStorageFailure(error))
            throw;
        return BracketOutcome::Invalid;
    }
    // NaN fails both this test and the one below, so it comes out as Invalid.
    if (value >= 0.0 && value < ValueLimit)
        return BracketOutcome::Valid;
    return value < 0.0 ? BracketOutcome::Negative : BracketOutcome::Invalid;
}

// A value the solver can use; non-finite values end the solve with status 3.
struct NotFinite
{
};

// Unlike TryBracketValue this accepts negative and very large values, since the interpolation only
// needs finite points.
double Evaluate(VolatilityModel model, OptionModelResult& record, const OptionModelInputs& inputs,
                double volatility, int steps, EvaluationCount& evaluations)
{
    ++evaluations;
    const double value = model(&record, inputs, volatility, steps);
    if (!std::isfinite(value))
        throw NotFinite{};
    return value;
}

// Three points of (volatility, value) the interpolation runs through.
struct Points
{
    double s0, f0, s1, f1, s2, f2;

    // Drops the oldest point. The copies must run from oldest to newest, or a value would be
    // overwritten before it is moved down.
    void Shift(double s, double f)
    {
        s0 = s1;
        f0 = f1;
        s1 = s2;
        f1 = f2;
        s2 = s;
        f2 = f;
    }
};

// The root of the parabola through the three points nearest the last point,
// when it is positive; else the secant step through the last two.
double InterpolatedVolatility(const Points& p, double target)
{
    // Fits a*s*s + b*s + c by divided differences. For the points (0.1, 1), (0.2, 4), (0.3, 9) the
    // slopes are 30 and 50, so a = 100, b = 0 and c = 0; a target of 16 gives the roots 0.4 and
    // -0.4, and 0.4 is taken as the nearer to 0.3.
    const double d01 = (p.f1 - p.f0) / (p.s1 - p.s0);
    const double d12 = (p.f2 - p.f1) / (p.s2 - p.s1);
    const double a = (d12 - d01) / (p.s2 - p.s0);
    const double b = d12 - (p.s2 + p.s1) * a;
    const double c = p.f2 - a * p.s2 * p.s2 - b * p.s2;
    const double disc = b * b - 4.0 * a * (c - target);
    const double rootPlus = (std::sqrt(disc) - b) / (2.0 * a);
    const double rootMinus = (-b - std::sqrt(disc)) / (2.0 * a);
    const double distancePlus = std::fabs(rootPlus - p.s2);
    const double distanceMinus = std::fabs(rootMinus - p.s2);
    // When the parabola misses the target the square root is NaN, and when a is 0 a root is NaN.
    // Both comparisons are then false and the secant step is used, which needs only the last two
    // points.
    if (distancePlus < distanceMinus && rootPlus > 0.0)
        return rootPlus;
    if (distanceMinus < distancePlus && rootMinus > 0.0)
        return rootMinus;
    return p.s2 - (p.f2 - target) / d12;
}

// Intrinsic value is not discounted and may be negative: for an out-of-the-money option every
// price from 0 up passes. A call at 105 with strike 100 needs a price of at least 5.
bool AtLeastIntrinsic(const OptionModelInputs& inputs, double price)
{
    const double intrinsic =
        inputs.call ? inputs.underlying - inputs.strike : inputs.strike - inputs.underlying;
    return price >= intrinsic;
}

// The closed form reports theta per year and vega and rho per 1.0; callers
// get the tree's units whichever model solved.
void ToTreeUnits(OptionModelResult& figures)
{
    figures.theta /= 365.0;
    figures.vega /= 100.0;
    figures.rho /= 100.0;
}

void Store(double* target, double value)
{
    if (target)
        *target = value;
}
} // namespace ImpliedVolatilityDetail

double TreeVolatilityModel(OptionModelResult* result, const OptionModelInputs& inputs, double volatility,
                           int steps)
{
    return BinomialTree(result, inputs, volatility, steps);
}

double ClosedFormVolatilityModel(OptionModelResult* result, const OptionModelInputs& inputs,
                                 double volatility, int /*steps*/)
{
    return BlackScholesModelValue(result, inputs, volatility);
}

// The factor 100 turns a vega per 0.01 of volatility into one per 1.0: from 0.5 with error 1.0 and
// vega 0.2 the next guess is 0.5 + 1.0 / 20 = 0.55.
double NextVolatilityGuess(double volatility, double lowest, double highest, double error, double vega)
{
    if (std::isfinite(vega) && vega != 0.0)
    {
        const double next = volatility + error / (vega * 100.0);
        if (lowest <= next && next <= highest)
            return next;
        // An overshoot goes halfway to the limit instead of onto it: from 0.5, a step to 25 with
        // limit 20 gives (20 + 0.5) / 2 = 10.25.
        return (std::clamp(next, lowest, highest) + volatility) / 2.0;
    }
    if (volatility <= 1.0 && volatility <= highest)
        return volatility / 2.0;
    return 2.0 * volatility;
}

// From 0.5 the order is 0.5, 0.25 and so on down to 0.015625, then 1, 2 and so on up to 64, at
// most 13 evaluations. On failure the caller's volatility is unchanged, but value and record may
// have been overwritten.
bool BracketVolatility(OptionModelResult& record, const OptionModelInputs& inputs,
                       const SolverSettings& settings, VolatilityModel model, double& volatility,
                       double& value, EvaluationCount& evaluations)
{
    using namespace ImpliedVolatilityDetail;
    const double start = volatility;
    double v = start;
    if (v <= 1.0)
    {
        // Downwards while the model gives negative values; any other invalid
        // result ends this phase, since the same volatility would fail again.
        do
        {
            const BracketOutcome outcome =
                TryBracketValue(model, record, inputs, v, settings.steps, value, evaluations);
            if (outcome == BracketOutcome::Valid)
            {
                volatility = v;
                return true;
            }
            if (outcome != BracketOutcome::Negative)
                break;
            v /= 2.0;
        } while (v > BracketFloor);
        // The start itself has been tried already, so the upward search begins at its double.
        v = 2.0 * start;
    }
    // Upwards by doubling; a volatility that is not positive could never grow.
    while (v > 0.0 && v < BracketCeiling)
    {
        if (TryBracketValue(model, record, inputs, v, settings.steps, value, evaluations) ==
            BracketOutcome::Valid)
        {
            volatility = v;
            return true;
        }
        v *= 2.0;
    }
    return false;
}

int SolveVolatility(SolverResult& result, const OptionModelInputs& inputs, const SolverSettings& settings,
                    VolatilityModel model, EvaluationCount& evaluations)
{
    using namespace ImpliedVolatilityDetail;
    const double target = inputs.targetPrice;
    const double tolerance = settings.tolerance;
    OptionModelResult record;
    auto fail = [&result](int status)
    {
        result.status = status;
        return -1;
    };
    // Copies the record as the last evaluation left it, so it must be called before the model runs
    // again.
    auto solved = [&result, &record]()
    {
        result.figures = record;
        result.status = IVStatusSolved;
        return 0;
    };
    try
    {
        Points p{};
        p.s0 = settings.start;
        if (!BracketVolatility(record, inputs, settings, model, p.s0, p.f0, evaluations))
            return fail(IVStatusNoStart);
        if (std::fabs(target - p.f0) < tolerance)
            return solved();

        // The record still holds the evaluation at s0, whose vega this step needs. Bracketing may
        // then move s1 away from the guess.
        p.s1 = NextVolatilityGuess(p.s0, LowestVolatility, HighestVolatility, target - p.f0, record.vega);
        if (!BracketVolatility(record, inputs, settings, model, p.s1, p.f1, evaluations))
            return fail(IVStatusNoStart);
        if (std::fabs(target - p.f1) < tolerance)
            return solved();

        p.s2 = NextVolatilityGuess(p.s1, LowestVolatility, HighestVolatility, target - p.f1, record.vega);
        p.f2 = Evaluate(model, record, inputs, p.s2, settings.steps, evaluations);
        if (std::fabs(target - p.f2) < tolerance)
            return solved();

        // The first pass therefore cannot count as a grown error; later passes are compared with
        // the pass before, not with the three starting points.
        double previousError = DBL_MAX;
        for (int iteration = 0; iteration < settings.maxIterations; ++iteration)
        {
            double s = InterpolatedVolatility(p, target);
            s = std::clamp(s, LowestVolatility, HighestVolatility);
            // Also ends a solve held at a limit: if s2 is 20 and the next step is clamped to 20
            // again, more passes would repeat the same evaluation.
            if (!std::isfinite(s) || std::fabs(s - p.s2) < SmallestMove)
                return fail(IVStatusStepTooSmall);
            const double f = Evaluate(model, record, inputs, s, settings.steps, evaluations);
            const double error = std::fabs(target - f);
            if (error < tolerance)
                return solved();
            if (error > previousError)
                return fail(IVStatusErrorGrew);
            p.Shift(s, f);
            previousError = error;
        }
        return fail(IVStatusIterationLimit);
    }
    catch (const NotFinite&)
    {
        return fail(IVStatusNoStart);
    }
    catch (const OptionModelError& error)
    {
        return fail(IsStorageFailure(error) ? IVStatusModelException : IVStatusNoStart);
    }
    catch (...)
    {
        return fail(IVStatusModelException);
    }
}

int SolveVolatilityBinomial(SolverResult& result, const OptionModelInputs& inputs,
                            const SolverSettings& settings, EvaluationCount& evaluations)
{
    return SolveVolatility(result, inputs, settings, TreeVolatilityModel, evaluations);
}

int SolveVolatilityEuropean(SolverResult& result, const OptionModelInputs& inputs,
                            const SolverSettings& settings, EvaluationCount& evaluations)
{
    return SolveVolatility(result, inputs, settings, ClosedFormVolatilityModel, evaluations);
}

int ImpliedVolatility(std::string_view style, std::string_view type, double underlying, double strike,
                      double days, double rate, double dividendDays, double dividend, double marketPrice,
                      int steps, int maxIterations, double tolerance, double* volatility, double* delta,
                      double* gamma, double* theta, double* vega, double* rho, EvaluationCount* evaluations)
{
    using namespace ImpliedVolatilityDetail;
    EvaluationCount ownCount = 0;
    EvaluationCount& count = evaluations ? *evaluations : ownCount;
    count = 0;
    OptionModelInputs inputs =
        MakeOptionModelInputs(style, type, underlying, strike, days, rate, dividendDays, dividend);
    inputs.targetPrice = marketPrice;
    SolverResult result;

    // A null pointer reads as 0, which lies outside the accepted range and so means no start
    // guess.
    const double start = volatility ? *volatility : 0.0;
    const bool hasStart = start >= LowestStart && start <= HighestStart;
    if (!hasStart)
        Store(volatility, 0.0);

    SolverSettings settings{DefaultStart, tolerance, steps, maxIterations};
    bool solved = false;
    bool closedForm = false;
    if (!AtLeastIntrinsic(inputs, marketPrice))
    {
        result.status = IVStatusNoStart;
    }
    else
    {
        bool fromDefault = !hasStart;
        if (hasStart)
        {
            settings.start = start;
            solved = SolveVolatilityBinomial(result, inputs, settings, count) == 0;
            // Only running out of iterations earns a second tree solve from 0.5; after any other
            // tree failure the closed form is next.
            fromDefault = !solved && result.status == IVStatusIterationLimit;
        }
        if (fromDefault)
        {
            settings.start = DefaultStart;
            solved = SolveVolatilityBinomial(result, inputs, settings, count) == 0;
        }
    }
    // Also reached when the price is below intrinsic. This solve writes the status again, so a
    // final failure reports the closed form's status, not the tree's.
    if (!solved)
    {
        settings.start = DefaultStart;
        solved = SolveVolatilityEuropean(result, inputs, settings, count) == 0;
        closedForm = solved;
    }

    OptionModelResult figures = solved ? result.figures : OptionModelResult{};
    // Only closed-form figures are converted; tree figures would otherwise be scaled twice.
    if (closedForm)
        ToTreeUnits(figures);
    // The volatility returned is the one the model wrote into its record, not a variable of the
    // solver.
    Store(volatility, figures.volatility);
    Store(delta, figures.delta);
    Store(gamma, figures.gamma);
    Store(theta, figures.theta);
    Store(vega, figures.vega);
    Store(rho, figures.rho);
    return solved ? IVStatusSolved : result.status;
}

int CalcImpliedVolatility(std::string_view style, std::string_view type, double underlying, double strike,
                          double days, double rate, double dividendDays, double dividend, double marketPrice,
                          double* volatility, double* delta, double* gamma, double* theta, double* vega,
                          double* rho, EvaluationCount* evaluations)
{
    // The 30 limits the interpolation loop of each solve, not the total work: two tree solves and
    // a closed-form solve may run, each with its own bracketing.
    return ImpliedVolatility(style, type, underlying, strike, days, rate, dividendDays, dividend, marketPrice,
                             OptionTreeSteps, 30, 0.0001, volatility, delta, gamma, theta, vega, rho,
                             evaluations);
}
