#pragma once

#include "options/spread/OptionSpread.h"
#include "views/riskgraph/curves/LegEvaluator.h"
#include "views/riskgraph/curves/ValueGreeksPL.h"

#include <cstdint>
#include <memory>
#include <vector>

// A dividend the legs' model takes into account: when it is paid (local seconds) and how much.
struct DividendPayment
{
    double time = 0.0;
    double amount = 0.0;
};

// What one leg's curve is computed with, besides the leg itself.
struct LegCurveParams
{
    double volatility = 0.0;                // a fraction; NaN when unknown
    std::int32_t curveDate = 0;             // local seconds
    std::vector<DividendPayment> dividends; // only the first is used
    double rate = 0.0;                      // a fraction
};

// A whole spread's (or one leg's) figures at one price, with the status of the first leg that
// could not be valued (0 when every leg was); with a non-zero status every figure is 0.
struct CurveEvaluation
{
    ValueGreeksPL values;
    int status = 0;
};

// One leg of a spread as its curve evaluates it.
struct LegValueCalc
{
    enum class Model
    {
        American, // the binomial tree: the accurate curve
        European, // the closed form: the quick preview
    };

    LegValueCalc() = default;
    // Weight = quantity x multiplier; whole days from the curve date to expiration, truncated
    // toward zero; the evaluator as the factory of `model` chooses it.
    LegValueCalc(const OptionSpread::Leg& leg, const LegCurveParams& params, Model model);

    // Figures 0-5 times the weight, pl = (the evaluator's pl - price) x weight.
    CurveEvaluation Evaluate(double x) const;

    double price = 0.0; // subtracted from the leg's value in pl; the risk graph keeps 0
    double weight = 0.0;
    LegEvaluator evaluator;
    bool modelPriced = false;
};

// The legs of one spread on one plot line under one model. Never changes after it is built, so
// any number of threads may evaluate it at once.
class OptionSpread_ValueCalc
{
public:
    OptionSpread_ValueCalc() = default;
    explicit OptionSpread_ValueCalc(std::vector<LegValueCalc> legs);
    // One LegValueCalc per leg while parameters remain, in leg order.
    OptionSpread_ValueCalc(const OptionSpread& spread, const std::vector<LegCurveParams>& params,
                           LegValueCalc::Model model);

    // Every leg: value, the five greeks divided by 100, pl less `cost`. The first leg that cannot
    // be valued ends the evaluation with its status and all figures 0.
    CurveEvaluation Evaluate(double x, double cost) const;
    // With modelLegsOnly, the model-priced legs alone (the slow part the sampler samples);
    // without, the other legs exactly, less the model legs' prices (the part added back when a
    // curve is read). With every price 0 the two parts sum to Evaluate field by field.
    CurveEvaluation EvaluatePart(double x, bool modelLegsOnly, double cost) const;

    const std::vector<LegValueCalc>& GetLegs() const { return m_legs; }
    // 0 when no leg is model-priced, 1 when every leg is, 2 otherwise.
    int GetMode() const;

private:
    std::vector<LegValueCalc> m_legs;
};

using OptionSpreadValueCalcPtr = std::shared_ptr<const OptionSpread_ValueCalc>;
