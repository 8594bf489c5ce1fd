/*
 * Prepares and checks the numbers that go into and come out of the option pricing models.
 * MakeOptionModelInputs converts raw arguments without judging them. CheckOptionModelInputs then
 * rejects what cannot be valued at a given volatility, and CheckOptionModelResult does the same
 * for the outcome; both throw OptionModelError.
 */
#include "options/pricing/OptionModel.h"

#include <cmath>

namespace OptionModelDetail
{
bool IsPositive(double x)
{
    return std::isfinite(x) && x > 0.0;
}

void Require(bool condition, const char* message)
{
    if (!condition)
        throw OptionModelError(message);
}
} // namespace OptionModelDetail

OptionModelInputs MakeOptionModelInputs(std::string_view style, std::string_view type, double underlying,
                                        double strike, double days, double rate, double dividendDays,
                                        double dividend)
{
    OptionModelInputs inputs;
    // The test is case-sensitive: any other or empty style means European, any other or empty type
    // a put.
    inputs.american = !style.empty() && style.front() == 'a';
    inputs.call = !type.empty() && type.front() == 'c';
    inputs.underlying = underlying;
    inputs.strike = strike;
    inputs.years = days / 365.0;
    inputs.rate = rate;
    // A NaN dividend is not equal to 0, so it is added here and rejected by
    // CheckOptionModelInputs.
    if (dividend != 0.0)
        inputs.dividends.push_back({dividendDays / 365.0, dividend});
    inputs.targetPrice = 0.0;
    return inputs;
}

void CheckOptionModelInputs(const OptionModelInputs& inputs, double volatility)
{
    using OptionModelDetail::IsPositive;
    using OptionModelDetail::Require;
    Require(IsPositive(inputs.underlying), "option model: the underlying price must be positive");
    Require(IsPositive(inputs.strike), "option model: the strike must be positive");
    Require(IsPositive(inputs.years), "option model: the time to expiration must be positive");
    Require(std::isfinite(inputs.rate), "option model: the interest rate must be finite");
    Require(IsPositive(volatility), "option model: the volatility must be positive");
    for (const DividendEntry& dividend : inputs.dividends)
    {
        // Negative or late times pass, since DividendBeforeExpiry sorts those dividends out.
        Require(std::isfinite(dividend.years), "option model: the dividend time must be finite");
        Require(std::isfinite(dividend.proportion) && dividend.proportion < 1.0,
                "option model: the dividend must be less than the price");
    }
}

bool DividendBeforeExpiry(const DividendEntry& dividend, double years)
{
    // With 73 days to run (0.2 years), a dividend at 0 counts and one at 0.2 does not.
    return dividend.years >= 0.0 && dividend.years < years;
}

double FirstDividendProportion(const OptionModelInputs& inputs)
{
    // Takes the first match in list order, which is the earliest payment only if the list is
    // sorted by time.
    for (const DividendEntry& dividend : inputs.dividends)
    {
        if (DividendBeforeExpiry(dividend, inputs.years))
            return dividend.proportion;
    }
    return 0.0;
}

void CheckOptionModelResult(const OptionModelResult& result)
{
    const bool finite = std::isfinite(result.value) && std::isfinite(result.delta) &&
                        std::isfinite(result.gamma) && std::isfinite(result.theta) &&
                        std::isfinite(result.vega) && std::isfinite(result.rho);
    OptionModelDetail::Require(finite, "option model: the result is not finite");
}
