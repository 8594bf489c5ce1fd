/*
 * Checks the option valuation entry points against the two models behind them, the binomial tree
 * and the closed form. MakeOptionModelInputs turns loose arguments, such as day counts and style
 * texts, into model inputs, and the entry points must return what the models give for those
 * inputs. They differ in how they hand results back: a returned value with a record, an out value,
 * or an array of seven figures. On bad input the throwing forms leave their outputs untouched,
 * while OptionValueOrMissing fills in DBL_MIN.
 */
#include "options/pricing/OptionValue.h"
#include "options/pricing/BinomialTree.h"
#include "options/pricing/BlackScholes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
// An option price is not negative, so finding this value after a call means that nothing was
// written there.
constexpr double Sentinel = -12345.0;

TEST(OptionValue, InputsFollowTheStyleAndTypeTexts)
{
    // Lower-case "a" and "american" select American, "c" and "call" select a call. The other texts
    // here, the empty one and the capitals included, fall back to European and put without an
    // error.
    const struct
    {
        const char* style;
        const char* type;
        bool american;
        bool call;
    } cases[] = {
        {"a", "c", true, true},     {"american", "call", true, true}, {"e", "p", false, false},
        {"x", "put", false, false}, {"", "", false, false},           {"A", "C", false, false},
    };
    for (const auto& c : cases)
    {
        const OptionModelInputs inputs = MakeOptionModelInputs(c.style, c.type, 100, 95, 73, 0.05, 0, 0);
        EXPECT_EQ(inputs.american, c.american) << c.style;
        EXPECT_EQ(inputs.call, c.call) << c.type;
        // Days are divided by 365: 73 / 365 = 0.2.
        EXPECT_DOUBLE_EQ(inputs.years, 0.2);
        EXPECT_EQ(inputs.targetPrice, 0.0);
    }
}

TEST(OptionValue, DividendListComesFromTheDividendArguments)
{
    // A proportion of 0.0 means no dividend, so its day is not looked at, even when it is NaN.
    EXPECT_TRUE(MakeOptionModelInputs("a", "c", 100, 95, 73, 0.05, 30, 0.0).dividends.empty());
    EXPECT_TRUE(MakeOptionModelInputs("a", "c", 100, 95, 73, 0.05, std::nan(""), 0.0).dividends.empty());
    const OptionModelInputs inputs = MakeOptionModelInputs("a", "c", 100, 95, 73, 0.05, 36.5, 0.02);
    ASSERT_EQ(inputs.dividends.size(), 1u);
    // The dividend day is converted like the expiration, 36.5 / 365 = 0.1, while the proportion is
    // kept as given.
    EXPECT_DOUBLE_EQ(inputs.dividends[0].years, 0.1);
    EXPECT_EQ(inputs.dividends[0].proportion, 0.02);
}

TEST(OptionValue, EntryPointsAgreeWithTheModels)
{
    const OptionModelInputs inputs = MakeOptionModelInputs("a", "p", 100, 105, 45, 0.04, 20, 0.01);
    OptionModelResult tree;
    // The reference comes straight from the model. The same arithmetic on the same inputs repeats
    // bit for bit, so the comparisons below can be exact.
    const double treeValue = BinomialTree(&tree, inputs, 0.35, OptionTreeSteps);

    OptionModelResult record;
    EXPECT_EQ(OptionValueBinomial("a", "p", 100, 105, 45, 0.04, 20, 0.01, 0.35, &record), treeValue);
    EXPECT_EQ(record.value, tree.value);
    EXPECT_EQ(record.rho, tree.rho);
    // The record is optional; a null pointer leaves the returned value unchanged.
    EXPECT_EQ(OptionValueBinomial("a", "p", 100, 105, 45, 0.04, 20, 0.01, 0.35, nullptr), treeValue);

    double value = 0.0;
    // The return value here is a status, 0 for success, and the price goes through the pointer.
    EXPECT_EQ(OptionValueBinomialOut("a", "p", 100, 105, 45, 0.04, 20, 0.01, 0.35, &value), 0);
    EXPECT_EQ(value, treeValue);

    double seven[7] = {};
    EXPECT_EQ(OptionValueGreeksBinomial("a", "p", 100, 105, 45, 0.04, 20, 0.01, 0.35, seven), 0);
    // Slots 0 to 5 hold value, delta, gamma, theta, vega and rho, and slot 6 repeats the value.
    const double expectedTree[7] = {tree.value, tree.delta, tree.gamma, tree.theta,
                                    tree.vega,  tree.rho,   tree.value};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(seven[i], expectedTree[i]) << i;

    OptionModelResult closed;
    BlackScholesModelValue(&closed, inputs, 0.35);
    // The style text "a" does not turn this into an American price. The array still holds the
    // tree's figures, so a slot left unwritten would show up as a mismatch.
    EXPECT_EQ(OptionValueGreeksEuropean("a", "p", 100, 105, 45, 0.04, 20, 0.01, 0.35, seven), 0);
    const double expectedClosed[7] = {closed.value, closed.delta, closed.gamma, closed.theta,
                                      closed.vega,  closed.rho,   closed.value};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(seven[i], expectedClosed[i]) << i;
}

// Each row spoils one argument and keeps the others valid, so the error can be put down to the one
// named in what. The dividend is a proportion of the price, so 1.0 would leave nothing of it.
struct BadInput
{
    const char* what;
    double underlying;
    double strike;
    double days;
    double rate;
    double dividend;
    double volatility;
};

TEST(OptionValue, BadInputsFailCleanly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const BadInput cases[] = {
        {"zero days", 100, 100, 0, 0.05, 0, 0.3},
        {"negative days", 100, 100, -5, 0.05, 0, 0.3},
        {"zero volatility", 100, 100, 30, 0.05, 0, 0},
        {"negative volatility", 100, 100, 30, 0.05, 0, -0.3},
        {"zero price", 0, 100, 30, 0.05, 0, 0.3},
        {"negative price", -100, 100, 30, 0.05, 0, 0.3},
        {"zero strike", 100, 0, 30, 0.05, 0, 0.3},
        {"negative strike", 100, -100, 30, 0.05, 0, 0.3},
        {"nan price", nan, 100, 30, 0.05, 0, 0.3},
        {"infinite strike", 100, inf, 30, 0.05, 0, 0.3},
        {"nan days", 100, 100, nan, 0.05, 0, 0.3},
        {"nan volatility", 100, 100, 30, 0.05, 0, nan},
        {"nan rate", 100, 100, 30, nan, 0, 0.3},
        {"whole price as dividend", 100, 100, 30, 0.05, 1.0, 0.3},
        {"nan dividend", 100, 100, 30, 0.05, nan, 0.3},
    };
    for (const BadInput& c : cases)
    {
        // Both sides must fail, since a formula can break down for one of them and still give a
        // number for the other.
        for (const char* type : {"c", "p"})
        {
            OptionModelResult record;
            record.value = Sentinel;
            // The dividend falls on day 10, inside the 30 days of the two dividend rows. Outside
            // the option's life it would be ignored and those rows would prove nothing.
            EXPECT_THROW(OptionValueBinomial("a", type, c.underlying, c.strike, c.days, c.rate, 10,
                                             c.dividend, c.volatility, &record),
                         OptionModelError)
                << c.what;
            // The error must come before the first write, so a caller who catches it still has the
            // old record.
            EXPECT_EQ(record.value, Sentinel) << c.what;

            double value = Sentinel;
            EXPECT_THROW(OptionValueBinomialOut("e", type, c.underlying, c.strike, c.days, c.rate, 10,
                                                c.dividend, c.volatility, &value),
                         OptionModelError)
                << c.what;
            EXPECT_EQ(value, Sentinel) << c.what;

            double seven[7] = {Sentinel, Sentinel, Sentinel, Sentinel, Sentinel, Sentinel, Sentinel};
            EXPECT_THROW(OptionValueGreeksBinomial("a", type, c.underlying, c.strike, c.days, c.rate, 10,
                                                   c.dividend, c.volatility, seven),
                         OptionModelError)
                << c.what;
            EXPECT_THROW(OptionValueGreeksEuropean("a", type, c.underlying, c.strike, c.days, c.rate, 10,
                                                   c.dividend, c.volatility, seven),
                         OptionModelError)
                << c.what;
            // Both array calls ran on the same array, so a partial write by either one shows here.
            for (double figure : seven)
                EXPECT_EQ(figure, Sentinel) << c.what;

            // The non-throwing form gives the missing value instead.
            for (const OptionPricingModel model :
                 {OptionPricingModel::BinomialTree, OptionPricingModel::ClosedForm})
            {
                // Set again for each model: the first pass leaves DBL_MIN behind, which would hide
                // a second pass that writes nothing.
                record.value = Sentinel;
                EXPECT_EQ(OptionValueOrMissing(model, "a", type, c.underlying, c.strike, c.days, c.rate, 10,
                                               c.dividend, c.volatility, &record),
                          DBL_MIN)
                    << c.what;
                // All seven figures are replaced, volatility included, so no number from an
                // earlier call can pass for a result.
                for (double figure : {record.volatility, record.value, record.delta, record.gamma,
                                      record.theta, record.vega, record.rho})
                    EXPECT_EQ(figure, DBL_MIN) << c.what;
            }
        }
    }
}

TEST(OptionValue, NonThrowingFormGivesTheModelsFigures)
{
    OptionModelResult tree;
    const double treeValue = OptionValueBinomial("a", "p", 100, 105, 30, 0.05, 10, 0.01, 0.3, &tree);
    OptionModelResult figures;
    EXPECT_EQ(OptionValueOrMissing(OptionPricingModel::BinomialTree, "a", "p", 100, 105, 30, 0.05, 10, 0.01,
                                   0.3, &figures),
              treeValue);
    EXPECT_EQ(figures.delta, tree.delta);
    EXPECT_EQ(figures.theta, tree.theta);

    double seven[7] = {};
    OptionValueGreeksEuropean("e", "c", 100, 95, 60, 0.05, 0, 0, 0.25, seven);
    EXPECT_DOUBLE_EQ(OptionValueOrMissing(OptionPricingModel::ClosedForm, "e", "c", 100, 95, 60, 0.05, 0, 0,
                                          0.25, &figures),
                     seven[0]);
    EXPECT_DOUBLE_EQ(figures.vega, seven[4]);
    // figures still holds the record of the previous call, so this compares a call without a
    // record to one with it.
    EXPECT_EQ(OptionValueOrMissing(OptionPricingModel::ClosedForm, "e", "c", 100, 95, 60, 0.05, 0, 0, 0.25,
                                   nullptr),
              figures.value);
}

TEST(OptionValue, ClosedFormRejectsBadCarryAndTime)
{
    // The arguments are side, underlying, strike, rate, carry, volatility and years. The lines
    // spoil carry, years and volatility in turn, and the null result pointer must not skip the
    // checks.
    EXPECT_THROW(BlackScholesGreeks(true, 100, 100, 0.05, std::nan(""), 0.3, 0.5, nullptr), OptionModelError);
    EXPECT_THROW(BlackScholesGreeks(true, 100, 100, 0.05, 0.05, 0.3, 0.0, nullptr), OptionModelError);
    EXPECT_THROW(BlackScholesGreeks(false, 100, 100, 0.05, 0.05, 0.0, 0.5, nullptr), OptionModelError);
}
} // namespace
