/*
 * Values one option from a flat list of arguments, by a binomial tree or by a closed form. The
 * arguments are packed into model inputs, the model fills a result record, and the array forms
 * copy that record into the caller's seven places. An error raised by a model leaves the array
 * forms before they write; the last function catches it instead and reports a marker value. No
 * state is kept between calls.
 */
#include "options/pricing/OptionValue.h"

#include "options/pricing/BinomialTree.h"
#include "options/pricing/BlackScholes.h"

#include <cfloat>

namespace OptionValueDetail
{
// `values` needs room for seven doubles. The price goes into both the first and the last place,
// and the record's volatility is not passed on. A null array is accepted; the model has run by
// then, so its errors still reach the caller.
void WriteSevenValues(const OptionModelResult& figures, double* values)
{
    if (!values)
        return;
    values[0] = figures.value;
    values[1] = figures.delta;
    values[2] = figures.gamma;
    values[3] = figures.theta;
    values[4] = figures.vega;
    values[5] = figures.rho;
    values[6] = figures.value;
}
} // namespace OptionValueDetail

double OptionValueBinomial(std::string_view style, std::string_view type, double underlying, double strike,
                           double days, double rate, double dividendDays, double dividend, double volatility,
                           OptionModelResult* result)
{
    const OptionModelInputs inputs =
        MakeOptionModelInputs(style, type, underlying, strike, days, rate, dividendDays, dividend);
    return BinomialTree(result, inputs, volatility, OptionTreeSteps);
}

int OptionValueBinomialOut(std::string_view style, std::string_view type, double underlying, double strike,
                           double days, double rate, double dividendDays, double dividend, double volatility,
                           double* value)
{
    // The null result asks for the value alone. `value` is written after the call returns, so an
    // error leaves it as it was.
    const double computed = OptionValueBinomial(style, type, underlying, strike, days, rate, dividendDays,
                                                dividend, volatility, nullptr);
    if (value)
        *value = computed;
    return 0;
}

int OptionValueGreeksBinomial(std::string_view style, std::string_view type, double underlying, double strike,
                              double days, double rate, double dividendDays, double dividend,
                              double volatility, double* values)
{
    // A local record keeps a failed run from leaving half-filled places in `values`.
    OptionModelResult figures;
    OptionValueBinomial(style, type, underlying, strike, days, rate, dividendDays, dividend, volatility,
                        &figures);
    OptionValueDetail::WriteSevenValues(figures, values);
    return 0;
}

int OptionValueGreeksEuropean(std::string_view style, std::string_view type, double underlying, double strike,
                              double days, double rate, double dividendDays, double dividend,
                              double volatility, double* values)
{
    const OptionModelInputs inputs =
        MakeOptionModelInputs(style, type, underlying, strike, days, rate, dividendDays, dividend);
    OptionModelResult figures;
    BlackScholesModelValue(&figures, inputs, volatility);
    OptionValueDetail::WriteSevenValues(figures, values);
    return 0;
}

double OptionValueOrMissing(OptionPricingModel model, std::string_view style, std::string_view type,
                            double underlying, double strike, double days, double rate, double dividendDays,
                            double dividend, double volatility, OptionModelResult* result) noexcept
{
    try
    {
        OptionModelResult figures;
        double value = 0.0;
        // A model other than the tree, even a number outside the enumeration, is valued by the
        // closed form.
        if (model == OptionPricingModel::BinomialTree)
            value = OptionValueBinomial(style, type, underlying, strike, days, rate, dividendDays, dividend,
                                        volatility, &figures);
        else
            value = BlackScholesModelValue(
                &figures,
                MakeOptionModelInputs(style, type, underlying, strike, days, rate, dividendDays, dividend),
                volatility);
        if (result)
            *result = figures;
        return value;
    }
    catch (...)
    {
        // OptionModelError for inputs the model cannot value; anything else (the
        // tree's storage) is no value either.
    }
    // DBL_MIN is a tiny positive number, so callers must test for equality with it; a test for
    // greater than 0 would take it for a price.
    if (result)
        *result = {DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN};
    return DBL_MIN;
}
