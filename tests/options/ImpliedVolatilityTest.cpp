#include "options/pricing/ImpliedVolatility.h"
#include "options/pricing/BinomialTree.h"
#include "options/pricing/BlackScholes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace ImpliedVolatilityTests
{
constexpr double Rate = 0.05;

struct Solve
{
    int status = -1;
    double volatility = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double theta = 0.0;
    double vega = 0.0;
    double rho = 0.0;
    EvaluationCount evaluations = 0;
};

Solve SolveFor(const char* style, const char* type, double underlying, double strike, double days,
               double price, double start = 0.0, int maxIterations = 30, double tolerance = 0.0001)
{
    Solve s;
    s.volatility = start;
    s.status = ImpliedVolatility(style, type, underlying, strike, days, Rate, 0.0, 0.0, price,
                                 OptionTreeSteps, maxIterations, tolerance, &s.volatility, &s.delta, &s.gamma,
                                 &s.theta, &s.vega, &s.rho, &s.evaluations);
    return s;
}

double TreeValue(const char* style, const char* type, double underlying, double strike, double days,
                 double sigma, OptionModelResult* figures = nullptr)
{
    const OptionModelInputs inputs =
        MakeOptionModelInputs(style, type, underlying, strike, days, Rate, 0.0, 0.0);
    return BinomialTree(figures, inputs, sigma, OptionTreeSteps);
}

void ExpectAllZero(const Solve& s, const std::string& what)
{
    EXPECT_EQ(s.volatility, 0.0) << what;
    EXPECT_EQ(s.delta, 0.0) << what;
    EXPECT_EQ(s.gamma, 0.0) << what;
    EXPECT_EQ(s.theta, 0.0) << what;
    EXPECT_EQ(s.vega, 0.0) << what;
    EXPECT_EQ(s.rho, 0.0) << what;
}

const double RoundTripStrikes[] = {85.0, 100.0, 115.0};
const double RoundTripDays[] = {10.0, 60.0, 300.0};
const double RoundTripSigmas[] = {0.15, 0.35, 0.8};

std::string Describe(const char* style, const char* type, double strike, double days, double sigma)
{
    return std::string(style) + type + " K=" + std::to_string(strike) + " days=" + std::to_string(days) +
           " sigma=" + std::to_string(sigma);
}

// Price -> implied volatility -> price on the American tree, calls and puts,
// over moneyness, time and volatility; the greeks are the tree's there.
TEST(ImpliedVolatility, RoundTripsAmericanTreePrices)
{
    for (const char* type : {"c", "p"})
        for (double strike : RoundTripStrikes)
            for (double days : RoundTripDays)
                for (double sigma : RoundTripSigmas)
                {
                    const std::string what = Describe("a", type, strike, days, sigma);
                    const double price = TreeValue("a", type, 100.0, strike, days, sigma);
                    if (price < 0.01)
                        continue; // no volatility information in a price of nothing
                    const Solve s = SolveFor("a", type, 100.0, strike, days, price, 0.0);
                    ASSERT_EQ(s.status, IVStatusSolved) << what;
                    OptionModelResult figures;
                    const double repriced = TreeValue("a", type, 100.0, strike, days, s.volatility, &figures);
                    EXPECT_LT(std::fabs(repriced - price), 0.0001) << what;
                    EXPECT_EQ(s.delta, figures.delta) << what;
                    EXPECT_EQ(s.gamma, figures.gamma) << what;
                    EXPECT_EQ(s.theta, figures.theta) << what;
                }
}

// European prices: the European tree reports no vega, so where the price
// hardly moves with volatility its solver gives up and the closed form
// solves; either way one of the two models reproduces the price.
TEST(ImpliedVolatility, RoundTripsEuropeanPrices)
{
    for (const char* type : {"c", "p"})
        for (double strike : RoundTripStrikes)
            for (double days : RoundTripDays)
                for (double sigma : RoundTripSigmas)
                {
                    const std::string what = Describe("e", type, strike, days, sigma);
                    const bool call = type[0] == 'c';
                    const double price =
                        BlackScholesGreeks(call, 100.0, strike, Rate, Rate, sigma, days / 365.0, nullptr);
                    if (price < 0.01)
                        continue;
                    const Solve s = SolveFor("e", type, 100.0, strike, days, price, 0.0);
                    ASSERT_EQ(s.status, IVStatusSolved) << what;
                    const double tree = TreeValue("e", type, 100.0, strike, days, s.volatility);
                    const double closed = BlackScholesGreeks(call, 100.0, strike, Rate, Rate, s.volatility,
                                                             days / 365.0, nullptr);
                    EXPECT_LT(std::min(std::fabs(tree - price), std::fabs(closed - price)), 0.0001) << what;
                }
}

TEST(SolveVolatilityEuropean, RoundTripsClosedFormPrices)
{
    for (const char* type : {"c", "p"})
        for (double strike : RoundTripStrikes)
            for (double days : RoundTripDays)
                for (double sigma : RoundTripSigmas)
                {
                    const std::string what = Describe("e", type, strike, days, sigma);
                    OptionModelInputs inputs =
                        MakeOptionModelInputs("e", type, 100.0, strike, days, Rate, 0.0, 0.0);
                    inputs.targetPrice = BlackScholesModelValue(nullptr, inputs, sigma);
                    if (inputs.targetPrice < 0.01)
                        continue;
                    SolverResult result;
                    EvaluationCount evaluations = 0;
                    ASSERT_EQ(SolveVolatilityEuropean(result, inputs, SolverSettings{}, evaluations), 0)
                        << what;
                    EXPECT_LT(std::fabs(result.figures.value - inputs.targetPrice), 0.0001) << what;
                    EXPECT_EQ(BlackScholesModelValue(nullptr, inputs, result.figures.volatility),
                              result.figures.value)
                        << what;
                }
}

TEST(ImpliedVolatility, FindsTheVolatilityThatMadeThePrice)
{
    const double price = TreeValue("a", "p", 100.0, 105.0, 91.0, 0.3);
    const Solve s = SolveFor("a", "p", 100.0, 105.0, 91.0, price, 0.25);
    ASSERT_EQ(s.status, IVStatusSolved);
    EXPECT_NEAR(s.volatility, 0.3, 0.001);
    EXPECT_LT(s.evaluations, 10);
}

// A start outside [0.01, 1000] is no start: the caller's value becomes 0
// and the solve runs as from 0.5.
TEST(ImpliedVolatility, StartOutsideRangeSolvesAsFromDefault)
{
    const double price = TreeValue("a", "c", 100.0, 100.0, 45.0, 0.4);
    const Solve fromDefault = SolveFor("a", "c", 100.0, 100.0, 45.0, price, 0.5);
    for (double start : {0.0, 0.005, 2000.0, std::numeric_limits<double>::quiet_NaN()})
    {
        const Solve s = SolveFor("a", "c", 100.0, 100.0, 45.0, price, start);
        EXPECT_EQ(s.status, IVStatusSolved) << start;
        EXPECT_EQ(s.volatility, fromDefault.volatility) << start;
        EXPECT_EQ(s.evaluations, fromDefault.evaluations) << start;
    }
}

TEST(ImpliedVolatility, NullPointersAreAllowed)
{
    const double price = TreeValue("a", "c", 100.0, 100.0, 45.0, 0.4);
    const int status = CalcImpliedVolatility("a", "c", 100.0, 100.0, 45.0, Rate, 0.0, 0.0, price, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(status, IVStatusSolved);
}

// Status 2 from the caller's start is retried from 0.5 on the tree before
// the closed form: three solves of three evaluations each when the loop may
// not run and the tolerance cannot be met.
TEST(ImpliedVolatility, IterationLimitFromStartRetriesTreeFromDefault)
{
    const double price = TreeValue("a", "c", 100.0, 100.0, 45.0, 0.3);
    const Solve s = SolveFor("a", "c", 100.0, 100.0, 45.0, price, 2.0, 0, 1e-13);
    EXPECT_EQ(s.status, IVStatusIterationLimit);
    EXPECT_EQ(s.evaluations, 9);
    ExpectAllZero(s, "limit");
}

// The intrinsic test: a price exactly at intrinsic passes to the tree; one
// cent below goes to the closed form, which solves a deep put whose European
// value lies below intrinsic, and then reports greeks in the tree's units.
TEST(ImpliedVolatility, BelowIntrinsicGoesToTheClosedFormInTreeUnits)
{
    const Solve atIntrinsic = SolveFor("a", "c", 120.0, 100.0, 30.0, 20.0);
    EXPECT_NE(atIntrinsic.status, IVStatusNoStart); // not refused as below intrinsic

    const Solve s = SolveFor("a", "p", 80.0, 100.0, 365.0, 19.99);
    ASSERT_EQ(s.status, IVStatusSolved);
    OptionModelResult closed;
    const double value = BlackScholesGreeks(false, 80.0, 100.0, Rate, Rate, s.volatility, 1.0, &closed);
    EXPECT_NEAR(value, 19.99, 0.0001);
    EXPECT_DOUBLE_EQ(s.delta, closed.delta);
    EXPECT_DOUBLE_EQ(s.gamma, closed.gamma);
    EXPECT_DOUBLE_EQ(s.theta, closed.theta / 365.0);
    EXPECT_DOUBLE_EQ(s.vega, closed.vega / 100.0);
    EXPECT_DOUBLE_EQ(s.rho, closed.rho / 100.0);
}

TEST(ImpliedVolatility, TreeGreeksComeInTreeUnits)
{
    const double price = TreeValue("a", "p", 100.0, 95.0, 120.0, 0.45);
    const Solve s = SolveFor("a", "p", 100.0, 95.0, 120.0, price, 0.4);
    ASSERT_EQ(s.status, IVStatusSolved);
    OptionModelResult tree;
    TreeValue("a", "p", 100.0, 95.0, 120.0, s.volatility, &tree);
    EXPECT_EQ(s.theta, tree.theta);
    EXPECT_EQ(s.vega, tree.vega);
    EXPECT_EQ(s.rho, tree.rho);
}

// Quotes no volatility can explain: every output 0 and the status of the
// last solver that ran.
TEST(ImpliedVolatility, UnsolvableQuotesGiveTheirStatus)
{
    struct Case
    {
        const char* name;
        const char* type;
        double underlying;
        double strike;
        double days;
        double price;
        int status;
    };
    const Case cases[] = {
        // Below intrinsic and below the European lower bound: the closed form
        // runs into the volatility floor.
        {"below intrinsic", "c", 120.0, 100.0, 30.0, 15.0, IVStatusStepTooSmall},
        // A call is never worth more than the underlying: the search ends at
        // the volatility ceiling.
        {"above the upper bound", "c", 100.0, 100.0, 30.0, 101.0, IVStatusStepTooSmall},
        // No model can value an expired option.
        {"zero time", "c", 100.0, 90.0, 0.0, 10.5, IVStatusNoStart},
        {"no underlying", "p", 0.0, 90.0, 30.0, 1.0, IVStatusNoStart},
        {"price not a number", "c", 100.0, 90.0, 30.0, std::numeric_limits<double>::quiet_NaN(),
         IVStatusNoStart},
    };
    for (const Case& c : cases)
    {
        const Solve s = SolveFor("a", c.type, c.underlying, c.strike, c.days, c.price, 0.3);
        EXPECT_EQ(s.status, c.status) << c.name;
        ExpectAllZero(s, c.name);
        EXPECT_LT(s.evaluations, 200) << c.name;
    }
}

TEST(ImpliedVolatility, BelowIntrinsicReturnsTheClosedFormStatus)
{
    OptionModelInputs inputs = MakeOptionModelInputs("a", "c", 120.0, 100.0, 30.0, Rate, 0.0, 0.0);
    inputs.targetPrice = 15.0;
    SolverResult european;
    EvaluationCount evaluations = 0;
    ASSERT_EQ(SolveVolatilityEuropean(european, inputs, SolverSettings{}, evaluations), -1);
    const Solve s = SolveFor("a", "c", 120.0, 100.0, 30.0, 15.0, 0.3);
    EXPECT_EQ(s.status, european.status);
    EXPECT_EQ(s.evaluations, evaluations); // the tree never ran
}

TEST(NextVolatilityGuess, NewtonStepInsideTheBoundsElseHalfwayToTheBound)
{
    struct Case
    {
        double v, error, vega, expected;
    };
    const Case cases[] = {
        {0.3, 0.5, 0.25, 0.32},                  // Newton: 0.3 + 0.5 / 25
        {0.3, -100.0, 0.25, (0.001 + 0.3) / 2},  // below the floor
        {10.0, 1000.0, 0.01, (20.0 + 10.0) / 2}, // above the ceiling
        {0.8, 1.0, 0.0, 0.4},                    // no vega: halve at or below 1
        {1.5, 1.0, 0.0, 3.0},                    // no vega: double above 1
        {0.8, 1.0, std::numeric_limits<double>::infinity(), 0.4},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(NextVolatilityGuess(c.v, 0.001, 20.0, c.error, c.vega), c.expected) << c.v;
}

// Fake models that show how the bracketing and the solver end.
double AlwaysThrows(OptionModelResult*, const OptionModelInputs&, double, int)
{
    throw OptionModelError("option model: the result is not finite");
}

double StorageFails(OptionModelResult*, const OptionModelInputs&, double, int)
{
    throw OptionModelError("error");
}

double AlwaysNaN(OptionModelResult*, const OptionModelInputs&, double, int)
{
    return std::numeric_limits<double>::quiet_NaN();
}

double HugeValues(OptionModelResult*, const OptionModelInputs&, double, int)
{
    return 1e9;
}

// Negative values, and an exception above 3 as of a tree overflowing at a
// very high volatility.
double NegativeThenThrows(OptionModelResult*, const OptionModelInputs&, double v, int)
{
    if (v > 3.0)
        throw OptionModelError("option model: the result is not finite");
    return -1.0;
}

// A line through the origin: value = 10 × v, vega reported per point.
double Linear(OptionModelResult* result, const OptionModelInputs&, double v, int)
{
    if (result)
        *result = OptionModelResult{v, 10.0 * v, 0.5, 0.01, -0.02, 0.1, 0.03};
    return 10.0 * v;
}

TEST(BracketVolatility, EndsWhateverTheModelDoes)
{
    struct Case
    {
        const char* name;
        VolatilityModel model;
        double start;
        long evaluations;
    };
    const Case cases[] = {
        // Down phase ends at the first failure; up phase 1, 2, ..., 64.
        {"throws", AlwaysThrows, 0.5, 1 + 7},
        {"not a number", AlwaysNaN, 0.5, 1 + 7},
        {"too large", HugeValues, 0.5, 1 + 7},
        // Halving 0.8 .. 0.0125 (7 values) while negative, then doubling from 1.6.
        {"throws above 3", NegativeThenThrows, 0.8, 7 + 6},
        {"start above 1", AlwaysThrows, 5.0, 5},
        {"start 0", AlwaysThrows, 0.0, 1},
        {"start not a number", AlwaysThrows, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
    {
        OptionModelResult record;
        double v = c.start;
        double value = 0.0;
        EvaluationCount evaluations = 0;
        EXPECT_FALSE(
            BracketVolatility(record, OptionModelInputs{}, SolverSettings{}, c.model, v, value, evaluations))
            << c.name;
        EXPECT_EQ(evaluations, c.evaluations) << c.name;
    }
}

TEST(BracketVolatility, ReturnsTheFirstValidEvaluation)
{
    OptionModelResult record;
    double v = 0.5;
    double value = 0.0;
    EvaluationCount evaluations = 0;
    ASSERT_TRUE(
        BracketVolatility(record, OptionModelInputs{}, SolverSettings{}, Linear, v, value, evaluations));
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(value, 5.0);
    EXPECT_EQ(record.volatility, 0.5);
    EXPECT_EQ(evaluations, 1);
}

TEST(SolveVolatility, ModelFailuresGiveTheStatusTheyMean)
{
    struct Case
    {
        const char* name;
        VolatilityModel model;
        int status;
    };
    const Case cases[] = {
        {"inputs the model cannot value", AlwaysThrows, IVStatusNoStart},
        {"values not finite", AlwaysNaN, IVStatusNoStart},
        {"no valid value", HugeValues, IVStatusNoStart},
        {"storage failure", StorageFails, IVStatusModelException},
    };
    for (const Case& c : cases)
    {
        OptionModelInputs inputs;
        inputs.targetPrice = 3.0;
        SolverResult result;
        result.figures.value = 42.0;
        EvaluationCount evaluations = 0;
        EXPECT_EQ(SolveVolatility(result, inputs, SolverSettings{}, c.model, evaluations), -1) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.figures.value, 42.0) << c.name; // left alone on failure
    }
}

TEST(SolveVolatility, SolvedRecordIsTheLastEvaluation)
{
    OptionModelInputs inputs;
    inputs.targetPrice = 3.0;
    SolverResult result;
    EvaluationCount evaluations = 0;
    ASSERT_EQ(SolveVolatility(result, inputs, SolverSettings{}, Linear, evaluations), 0);
    EXPECT_EQ(result.status, IVStatusSolved);
    EXPECT_NEAR(result.figures.volatility, 0.3, 1e-5);
    EXPECT_NEAR(result.figures.value, 3.0, 0.0001);
    EXPECT_EQ(result.figures.delta, 0.5);
}
} // namespace ImpliedVolatilityTests
