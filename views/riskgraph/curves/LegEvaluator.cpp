#include "views/riskgraph/curves/LegEvaluator.h"

#include "options/pricing/OptionValue.h"

#include <algorithm>

namespace legevaluator
{
// The pricing models throw for inputs they cannot value. A curve point reports that as a leg
// status instead, so neither a pane on the UI thread nor a sampler chore meets an exception.
int ValueGreeksOrStatus(bool american, bool isCall, double x, double strike, int days, double rate,
                        int dividendDays, double dividendAmount, double volatility, double* values)
{
    const char* type = isCall ? "c" : "p";
    try
    {
        if (american)
            return OptionValueGreeksBinomial("a", type, x, strike, days, rate, dividendDays, dividendAmount,
                                             volatility, values);
        return OptionValueGreeksEuropean("a", type, x, strike, days, rate, dividendDays, dividendAmount,
                                         volatility, values);
    }
    catch (const OptionModelError&)
    {
        return LegValueUnavailable;
    }
}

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

int ModelLegValue::operator()(ValueGreeksPL& out, double x) const
{
    double values[ValueGreeksPL::FieldCount] = {};
    const int status = legevaluator::ValueGreeksOrStatus(american, isCall, x, strike, days, rate,
                                                         dividendDays, dividendAmount, volatility, values);
    if (status != 0)
        return status;
    out.value = values[0];
    out.delta = values[1];
    out.gamma = values[2];
    out.theta = values[3];
    out.vega = values[4];
    out.rho = values[5];
    out.pl = values[6];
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
