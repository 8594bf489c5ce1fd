/*
 * Turns the legs of a spread into weighted position figures at one underlying price. Each leg gets
 * its evaluator and weight once, at construction; an evaluation then runs the evaluators, sums
 * their figures in Sums and scales the total in Sums::Result. EvaluatePart splits the same sum in
 * two, so that the model legs can be sampled ahead and the rest computed when the curve is read.
 * GetMode tells which of the two parts a spread has.
 */
#include "views/riskgraph/curves/OptionSpreadValueCalc.h"

#include <algorithm>

namespace optionspreadvaluecalc
{
constexpr std::int64_t SecondsPerDay = 86400;

// Sums of weighted leg figures; greeks are reported per 100 units of weight.
struct Sums
{
    ValueGreeksPL total;

    // Leaves pl alone, because the callers subtract leg prices from it in different ways and add
    // it themselves.
    void AddGreeks(const ValueGreeksPL& leg, double weight)
    {
        total.value += weight * leg.value;
        total.delta += weight * leg.delta;
        total.gamma += weight * leg.gamma;
        total.theta += weight * leg.theta;
        total.vega += weight * leg.vega;
        total.rho += weight * leg.rho;
    }

    CurveEvaluation Result(double cost) const
    {
        // A weight of 200 with a leg delta of 0.5 sums to 100 and is reported as 1; value and pl
        // are not divided.
        CurveEvaluation result;
        result.values = total;
        result.values.delta /= 100.0;
        result.values.gamma /= 100.0;
        result.values.theta /= 100.0;
        result.values.vega /= 100.0;
        result.values.rho /= 100.0;
        result.values.pl = total.pl - cost;
        return result;
    }
};

CurveEvaluation Failed(int status)
{
    CurveEvaluation result;
    result.status = status;
    return result;
}

// Whole days, truncated toward zero, from `from` to `to`.
int WholeDays(double to, std::int64_t from)
{
    // The fraction of a second is dropped first, then the integer division drops the part day:
    // 86399 seconds give 0 days, and so do -86399.
    return static_cast<int>(static_cast<std::int64_t>(to - static_cast<double>(from)) / SecondsPerDay);
}
} // namespace optionspreadvaluecalc

using namespace optionspreadvaluecalc;

LegValueCalc::LegValueCalc(const OptionSpread::Leg& leg, const LegCurveParams& params, Model model)
    : weight(leg.quantity * leg.multiplier)
{
    const std::int64_t curveDate = params.curveDate;
    // The difference is taken in 64 bits so that two distant dates cannot overflow. A leg that
    // expired less than a day before the curve date still counts as 0 days.
    const int days =
        static_cast<int>((static_cast<std::int64_t>(leg.expiration) - curveDate) / SecondsPerDay);
    int dividendDays = 0;
    double dividendAmount = 0.0;
    if (!params.dividends.empty())
    {
        dividendDays = WholeDays(params.dividends.front().time, curveDate);
        dividendAmount = params.dividends.front().amount;
    }
    const LegEvaluatorChoice choice =
        model == Model::American ? MakeLegEvaluatorAmerican(leg.strike, leg.isCall, days, dividendDays,
                                                            dividendAmount, params.volatility, params.rate)
                                 : MakeLegEvaluatorEuropean(leg.strike, leg.isCall, days, dividendDays,
                                                            dividendAmount, params.volatility, params.rate);
    evaluator = choice.evaluator;
    modelPriced = choice.modelPriced;
}

// Unlike the figures of a whole spread, the greeks here are not divided by 100.
CurveEvaluation LegValueCalc::Evaluate(double x) const
{
    ValueGreeksPL leg;
    const int status = evaluator(leg, x);
    if (status != 0)
        return Failed(status);
    CurveEvaluation result;
    result.values.value = leg.value * weight;
    result.values.delta = leg.delta * weight;
    result.values.gamma = leg.gamma * weight;
    result.values.theta = leg.theta * weight;
    result.values.vega = leg.vega * weight;
    result.values.rho = leg.rho * weight;
    result.values.pl = (leg.pl - price) * weight;
    return result;
}

OptionSpread_ValueCalc::OptionSpread_ValueCalc(std::vector<LegValueCalc> legs) : m_legs(std::move(legs)) {}

OptionSpread_ValueCalc::OptionSpread_ValueCalc(const OptionSpread& spread,
                                               const std::vector<LegCurveParams>& params,
                                               LegValueCalc::Model model)
{
    const std::size_t count = std::min(spread.legs.size(), params.size());
    m_legs.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_legs.emplace_back(spread.legs[i], params[i], model);
}

CurveEvaluation OptionSpread_ValueCalc::Evaluate(double x, double cost) const
{
    Sums sums;
    for (const LegValueCalc& leg : m_legs)
    {
        ValueGreeksPL figures;
        // One failing leg discards the sums gathered so far, so a total that lacks a leg is never
        // returned.
        if (const int status = leg.evaluator(figures, x); status != 0)
            return Failed(status);
        sums.AddGreeks(figures, leg.weight);
        sums.total.pl += leg.weight * (figures.pl - leg.price);
    }
    return sums.Result(cost);
}

CurveEvaluation OptionSpread_ValueCalc::EvaluatePart(double x, bool modelLegsOnly, double cost) const
{
    Sums sums;
    for (const LegValueCalc& leg : m_legs)
    {
        // For a spread of one stock leg and one model leg, the sampled part runs only the model
        // leg and the exact part only the stock leg. The skipped leg's evaluator is not called,
        // which keeps the exact part cheap enough to compute at every read.
        if (leg.modelPriced != modelLegsOnly)
        {
            // The exact part carries the model legs' cost basis; the sampled part leaves it out.
            if (!modelLegsOnly)
                sums.total.pl -= leg.price * leg.weight;
            continue;
        }
        ValueGreeksPL figures;
        if (const int status = leg.evaluator(figures, x); status != 0)
            return Failed(status);
        sums.AddGreeks(figures, leg.weight);
        // The model legs' prices are left out of the samples because the exact part already
        // subtracts them; doing it in both would count them twice.
        sums.total.pl += leg.weight * (modelLegsOnly ? figures.pl : figures.pl - leg.price);
    }
    return sums.Result(cost);
}

int OptionSpread_ValueCalc::GetMode() const
{
    const auto modelled =
        std::count_if(m_legs.begin(), m_legs.end(), [](const LegValueCalc& leg) { return leg.modelPriced; });
    // A spread without legs also ends here, so the comparison below cannot report it as fully
    // modelled.
    if (modelled == 0)
        return 0;
    return modelled == static_cast<std::ptrdiff_t>(m_legs.size()) ? 1 : 2;
}
