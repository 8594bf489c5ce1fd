/*
 * Compares the closed form and the binomial tree with QuantLib as an independent reference, then
 * checks the tree in cases that each show one property. OracleCases feeds the broad comparisons:
 * InputsOf turns a case into model inputs and Describe names it when a check fails. The closed
 * form has to match almost to rounding, while the tree approximates with a finite number of steps
 * and gets wider tolerances. The later tests cover units, dividends, early exercise, step counts
 * and overflow.
 */
#include "options/pricing/BinomialTree.h"
#include "options/pricing/BlackScholes.h"
#include "options/pricing/OptionValue.h"

#include "tests/options/QuantLibOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Option cases priced against QuantLib: at, in and out of the money, short and
// long dated, with and without a dividend yield, negative rate included.
const OracleOption OracleCases[] = {
    {true, 100.0, 100.0, 91, 0.05, 0.0, 0.25},  {false, 100.0, 100.0, 91, 0.05, 0.0, 0.25},
    {true, 120.0, 100.0, 30, 0.03, 0.0, 0.40},  {false, 80.0, 100.0, 365, 0.08, 0.0, 0.35},
    {true, 95.0, 110.0, 730, 0.02, 0.03, 0.20}, {false, 105.0, 90.0, 7, 0.01, 0.02, 0.60},
    {true, 50.0, 45.0, 180, -0.01, 0.0, 0.15},  {false, 50.0, 55.0, 180, -0.01, 0.0, 0.15},
};

// The text goes into the failure messages, since a loop over the cases would otherwise not tell
// which row failed.
std::string Describe(const OracleOption& c)
{
    return std::string(c.call ? "call" : "put") + " S=" + std::to_string(c.underlying) +
           " K=" + std::to_string(c.strike) + " days=" + std::to_string(c.days) +
           " r=" + std::to_string(c.rate) + " q=" + std::to_string(c.yield) +
           " sigma=" + std::to_string(c.volatility);
}

void ExpectRelative(double actual, double expected, double tolerance, const std::string& what)
{
    // The allowed gap grows with the expected size: for 20 and a tolerance of 1e-3 it is 0.02. The
    // added 1e-12 keeps an expected figure near zero from demanding an exact match.
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected) + 1e-12) << what;
}

// Yield and volatility are not carried over. The models take volatility as a separate argument,
// and a test that wants a yield has to add it as a dividend.
OptionModelInputs InputsOf(const OracleOption& c, bool american)
{
    OptionModelInputs inputs;
    inputs.american = american;
    inputs.call = c.call;
    inputs.underlying = c.underlying;
    inputs.strike = c.strike;
    inputs.years = c.days / 365.0;
    inputs.rate = c.rate;
    return inputs;
}

TEST(BlackScholesGreeks, MatchesQuantLibAnalyticEngine)
{
    for (const OracleOption& c : OracleCases)
    {
        OptionModelResult result;
        // The carry is the rate less the yield, for example 0.02 - 0.03 = -0.01 for the 730-day
        // call. Passing the plain rate would price the option as if there were no yield.
        const double value = BlackScholesGreeks(c.call, c.underlying, c.strike, c.rate, c.rate - c.yield,
                                                c.volatility, c.days / 365.0, &result);
        const OracleFigures expected = QuantLibEuropean(c);
        const std::string what = Describe(c);
        EXPECT_EQ(value, result.value) << what;
        EXPECT_EQ(result.volatility, c.volatility) << what;
        ExpectRelative(result.value, expected.value, 1e-10, "value " + what);
        ExpectRelative(result.delta, expected.delta, 1e-10, "delta " + what);
        ExpectRelative(result.gamma, expected.gamma, 1e-10, "gamma " + what);
        ExpectRelative(result.theta, expected.theta, 1e-10, "theta " + what);
        ExpectRelative(result.vega, expected.vega, 1e-10, "vega " + what);
        ExpectRelative(result.rho, expected.rho, 1e-10, "rho " + what);
    }
}

TEST(BlackScholesModelValue, TakesTheFirstDividendAsYield)
{
    const OracleOption c{true, 100.0, 95.0, 120, 0.04, 0.02, 0.3};
    // American is asked for, yet the closed form gives the European price, which is why
    // QuantLibEuropean is the reference.
    OptionModelInputs inputs = InputsOf(c, true);
    // The option lives 120 / 365 = 0.329 years, so the entry at 0.2 is the first that counts and
    // its 0.02 becomes the yield. The entry at 0.25 also falls within the life but must not be
    // added.
    inputs.dividends = {{-0.1, 0.5}, {0.2, 0.02}, {0.25, 0.4}}; // a past dividend does not count
    OptionModelResult result;
    BlackScholesModelValue(&result, inputs, c.volatility);
    ExpectRelative(result.value, QuantLibEuropean(c).value, 1e-10, "value");
    // A dividend after expiration leaves the option alone.
    inputs.dividends = {{1.0, 0.02}};
    ExpectRelative(BlackScholesModelValue(nullptr, inputs, c.volatility),
                   QuantLibEuropean({true, 100.0, 95.0, 120, 0.04, 0.0, 0.3}).value, 1e-10, "after expiry");
}

TEST(BinomialTree, AmericanMatchesQuantLibCoxRossRubinstein)
{
    for (const OracleOption& c : OracleCases)
    {
        if (c.yield != 0.0)
            continue; // continuous yields are not a tree input
        OptionModelResult result;
        const double value = BinomialTree(&result, InputsOf(c, true), c.volatility, OptionTreeSteps);
        const OracleFigures expected = QuantLibAmericanTree(c, OptionTreeSteps);
        const std::string what = Describe(c);
        EXPECT_EQ(value, result.value) << what;
        ExpectRelative(result.value, expected.value, 1e-3, "value " + what);
        ExpectRelative(result.delta, expected.delta, 1e-3, "delta " + what);
        // Gamma is a second derivative, which a tree resolves less finely, so it gets ten times
        // the room of value and delta.
        ExpectRelative(result.gamma, expected.gamma, 1e-2, "gamma " + what);
        // The engine's theta comes from the pricing equation, ours from the tree.
        ExpectRelative(result.theta * 365.0, expected.theta, 2e-2, "theta " + what);
    }
}

TEST(BinomialTree, EuropeanConvergesToTheClosedForm)
{
    for (const OracleOption& c : OracleCases)
    {
        if (c.yield != 0.0)
            continue;
        OptionModelResult result;
        BinomialTree(&result, InputsOf(c, false), c.volatility, OptionTreeSteps);
        const OracleFigures expected = QuantLibEuropean(c);
        const std::string what = Describe(c);
        ExpectRelative(result.value, expected.value, 1e-3, "value " + what);
        ExpectRelative(result.delta, expected.delta, 1e-3, "delta " + what);
        ExpectRelative(result.theta * 365.0, expected.theta, 2e-2, "theta " + what);
        // Vega and rho are filled for American options; a European tree leaves them at zero.
        EXPECT_EQ(result.vega, 0.0) << what;
        EXPECT_EQ(result.rho, 0.0) << what;
    }
}

TEST(BinomialTree, GreekUnitsArePerDayAndPerPoint)
{
    // Without dividends an American call is a European one.
    const OracleOption c{true, 100.0, 105.0, 60, 0.05, 0.0, 0.3};
    OptionModelResult tree;
    OptionModelResult closed;
    BinomialTree(&tree, InputsOf(c, true), c.volatility, OptionTreeSteps);
    BlackScholesGreeks(true, c.underlying, c.strike, c.rate, c.rate, c.volatility, c.days / 365.0, &closed);
    // The tree's theta is an approximation of its own and is held to one percent.
    EXPECT_NEAR(tree.theta, closed.theta / 365.0, 1e-2 * std::fabs(closed.theta / 365.0));
    // A finite tree would not come this close, so vega and rho have to be the closed form's
    // figures, divided by 100 to count per percentage point.
    EXPECT_NEAR(tree.vega, closed.vega / 100.0, 1e-12);
    EXPECT_NEAR(tree.rho, closed.rho / 100.0, 1e-12);
    EXPECT_EQ(tree.volatility, c.volatility);
}

TEST(BinomialTree, CallAndPutAtTheMoneyWithoutCarryAreEqual)
{
    // At rate zero and spot equal to strike, put-call parity gives call - put = 100 - 100 = 0.
    // American style does not disturb this, as early exercise gains nothing without interest or
    // dividends.
    OptionModelInputs inputs = InputsOf({true, 100.0, 100.0, 120, 0.0, 0.0, 0.3}, true);
    const double call = BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps);
    inputs.call = false;
    const double put = BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps);
    EXPECT_NEAR(call, put, 1e-12);
    EXPECT_NEAR(BlackScholesGreeks(true, 100.0, 100.0, 0.0, 0.0, 0.3, 120 / 365.0, nullptr),
                BlackScholesGreeks(false, 100.0, 100.0, 0.0, 0.0, 0.3, 120 / 365.0, nullptr), 1e-12);
}

TEST(BinomialTree, DeepAmericanPutIsWorthItsExercise)
{
    const OracleOption c{false, 60.0, 100.0, 365, 0.08, 0.0, 0.2};
    const double tree = BinomialTree(nullptr, InputsOf(c, true), c.volatility, OptionTreeSteps);
    // Exercise pays 100 - 60 = 40 at once, which is a floor for the American put. The European
    // holder waits a year for a strike worth about 92.3 today at 8 percent, so that put is worth
    // less than 40.
    EXPECT_GE(tree, c.strike - c.underlying);
    EXPECT_LT(QuantLibEuropean(c).value, c.strike - c.underlying);
}

TEST(BinomialTree, ProportionalDividendLowersTheEuropeanPrice)
{
    // A European option sees a proportional dividend as a lower spot price.
    OptionModelInputs inputs = InputsOf({true, 100.0, 100.0, 180, 0.05, 0.0, 0.3}, false);
    inputs.dividends = {{0.2, 0.03}};
    for (bool call : {true, false})
    {
        inputs.call = call;
        const double tree = BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps);
        // The spot of 97.0 is 100 * (1 - 0.03). The yield stays zero, as the dividend is already
        // taken out of the spot.
        const double expected = QuantLibEuropean({call, 97.0, 100.0, 180, 0.05, 0.0, 0.3}).value;
        EXPECT_NEAR(tree, expected, 1e-3 * expected) << (call ? "call" : "put");
    }
}

TEST(BinomialTree, DividendRaisesTheAmericanPutAndLowersTheCall)
{
    OptionModelInputs inputs = InputsOf({true, 100.0, 100.0, 180, 0.05, 0.0, 0.3}, true);
    const double callWithout = BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps);
    inputs.call = false;
    const double putWithout = BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps);
    // 0.25 years is about day 91 of 180, so the price drops by 4 percent within the option's life.
    inputs.dividends = {{0.25, 0.04}};
    const double putWith = BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps);
    inputs.call = true;
    const double callWith = BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps);
    EXPECT_GT(putWith, putWithout);
    EXPECT_LT(callWith, callWithout);
    // Early exercise just before the dividend keeps the call above the European value.
    inputs.american = false;
    // inputs still holds the call and its dividend, so the two prices differ in exercise style
    // alone.
    EXPECT_GT(callWith, BinomialTree(nullptr, inputs, 0.3, OptionTreeSteps));
}

TEST(BinomialTree, DividendsOutsideTheLifeOfTheOptionAreIgnored)
{
    OptionModelInputs inputs = InputsOf({false, 100.0, 95.0, 90, 0.05, 0.0, 0.3}, true);
    OptionModelResult plain;
    BinomialTree(&plain, inputs, 0.3, OptionTreeSteps);
    // 90 / 365 is the expiration itself, so a dividend on that very day does not count either. The
    // next two lie after expiration and the last one before today.
    for (double years : {90 / 365.0, 0.5, 3.0, -0.01})
    {
        inputs.dividends = {{years, 0.05}};
        OptionModelResult result;
        BinomialTree(&result, inputs, 0.3, OptionTreeSteps);
        // The comparison is exact: an ignored dividend must not change even the last bit, in the
        // tree's own figures or in vega and rho.
        EXPECT_EQ(result.value, plain.value) << years;
        EXPECT_EQ(result.delta, plain.delta) << years;
        EXPECT_EQ(result.vega, plain.vega) << years;
        EXPECT_EQ(result.rho, plain.rho) << years;
    }
}

TEST(BinomialTree, SmallTreesAndBadStepCounts)
{
    const OptionModelInputs inputs = InputsOf({true, 100.0, 100.0, 91, 0.05, 0.0, 0.25}, true);
    OptionModelResult result;
    // Gamma needs three prices at one point in time, and a tree first has them after two steps.
    // That makes 2 the smallest step count accepted, while 1, 0 and -5 throw.
    EXPECT_GT(BinomialTree(&result, inputs, 0.25, 2), 0.0);
    EXPECT_TRUE(std::isfinite(result.gamma));
    EXPECT_GT(BinomialTree(&result, inputs, 0.25, 3), 0.0);
    EXPECT_THROW(BinomialTree(&result, inputs, 0.25, 1), OptionModelError);
    EXPECT_THROW(BinomialTree(&result, inputs, 0.25, 0), OptionModelError);
    EXPECT_THROW(BinomialTree(&result, inputs, 0.25, -5), OptionModelError);
    // Larger than the per-thread buffer: takes its own storage.
    OptionModelResult large;
    BinomialTree(&large, inputs, 0.25, 5000);
    BinomialTree(&result, inputs, 0.25, OptionTreeSteps);
    // More steps refine the price without moving it far, so both storage paths must agree to a
    // tenth of a percent.
    EXPECT_NEAR(large.value, result.value, 1e-3 * result.value);
}

TEST(BinomialTree, OverflowingTreeIsAnErrorNotAnInfinity)
{
    // At 2000 % over ten years the top prices of the tree overflow.
    OptionModelInputs inputs = InputsOf({true, 100.0, 100.0, 3650, 0.05, 0.0, 20.0}, true);
    OptionModelResult result;
    result.value = -1.0;
    // In a Cox-Ross-Rubinstein tree of N steps the top price here is 100 * exp(20 * sqrt(10 * N)),
    // which passes the largest double once N exceeds about 124. The call's payoff follows it, so
    // an error has to replace the infinite value.
    EXPECT_THROW(BinomialTree(&result, inputs, 20.0, OptionTreeSteps), OptionModelError);
    // The record is left as it was, so the failed run cannot be mistaken for a result.
    EXPECT_EQ(result.value, -1.0);
    // A put stays bounded by its strike there.
    inputs.call = false;
    // However high the price at a node, a put just pays zero there, so the same tree still gives a
    // finite value.
    const double put = BinomialTree(nullptr, inputs, 20.0, OptionTreeSteps);
    EXPECT_GT(put, 0.0);
    EXPECT_LE(put, inputs.strike);
}
} // namespace
