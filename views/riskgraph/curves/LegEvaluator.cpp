#include "views/riskgraph/curves/LegEvaluator.h"

#include "options/pricing/OptionValue.h"

#include <algorithm>
#include <cfloat>

namespace legevaluator
{
LegEvaluatorChoice Choose(bool american, double strike, bool isCall, int days, int dividendDays,
                          double dividendAmount, double volatility, double rate)
{
    if (strike == 0.0)
        return {StockLegValue{}, false};
    if (days == 0)
        return {IntrinsicLegValue{strike, isCall}, false};
    return {ModelLegValue{american, isCall, strike, days, rate, dividendDays, dividendAmount, volatility},
            true};
}
} // namespace legevaluator

int StockLegValue::operator()(ValueGreeksPL& out, double x) const
{
    out = ValueGreeksPL{};
    out.value = x;
    out.delta = 1.0;
    out.pl = x;
    return 0;
}

int IntrinsicLegValue::operator()(ValueGreeksPL& out, double x) const
{
    out = ValueGreeksPL{};
    const double moneyness = x - strike;
    if (isCall)
    {
        out.value = std::max(moneyness, 0.0);
        out.delta = moneyness > 0.0 ? 1.0 : 0.0;
    }
    else
    {
        out.value = std::max(-moneyness, 0.0);
        out.delta = moneyness <= 0.0 ? -1.0 : 0.0;
    }
    out.pl = out.value;
    return 0;
}

// A leg the model cannot value is reported as a leg status, so neither a pane on the UI thread
// nor a sampler chore meets an exception.
int ModelLegValue::operator()(ValueGreeksPL& out, double x) const
{
    // The models need a positive price; at 0 an option is worth its limit there, what
    // it is in the money (a put its strike, a call nothing), and the curve must show it.
    if (x == 0.0)
        return IntrinsicLegValue{strike, isCall}(out, x);
    OptionModelResult figures;
    const double value = OptionValueOrMissing(
        american ? OptionPricingModel::BinomialTree : OptionPricingModel::ClosedForm, "a", isCall ? "c" : "p",
        x, strike, days, rate, dividendDays, dividendAmount, volatility, &figures);
    if (value == DBL_MIN)
        return LegValueUnavailable;
    out.value = figures.value;
    out.delta = figures.delta;
    out.gamma = figures.gamma;
    out.theta = figures.theta;
    out.vega = figures.vega;
    out.rho = figures.rho;
    out.pl = figures.value;
    return 0;
}

LegEvaluatorChoice MakeLegEvaluatorAmerican(double strike, bool isCall, int days, int dividendDays,
                                            double dividendAmount, double volatility, double rate)
{
    return legevaluator::Choose(true, strike, isCall, days, dividendDays, dividendAmount, volatility, rate);
}

LegEvaluatorChoice MakeLegEvaluatorEuropean(double strike, bool isCall, int days, int dividendDays,
                                            double dividendAmount, double volatility, double rate)
{
    return legevaluator::Choose(false, strike, isCall, days, dividendDays, dividendAmount, volatility, rate);
}
