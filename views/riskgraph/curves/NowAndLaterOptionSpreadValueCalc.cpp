/*
 * Answers what a spread is worth at any underlying price. In mode 0 the spread is evaluated at two
 * neighbouring grid keys and read off the line through them. In modes 1 and 2 a spline over the
 * sampled model legs is added to a direct evaluation of the other legs. Until BuildCurveSplines or
 * SetSpline has installed the splines, the model part counts as 0.
 */
#include "views/riskgraph/curves/NowAndLaterOptionSpreadValueCalc.h"

#include <iterator>

NowAndLaterOptionSpreadValueCalc::NowAndLaterOptionSpreadValueCalc(int mode, std::set<double> gridKeys,
                                                                   OptionSpreadValueCalcPtr calc)
    : m_mode(mode), m_gridKeys(std::move(gridKeys)), m_calc(std::move(calc))
{
}

double NowAndLaterOptionSpreadValueCalc::InterpolateExact(double x, double cost, int type) const
{
    if (m_gridKeys.empty() || CurveSlotOf(type) < 0 || !m_calc)
        return 0.0;
    double low = *m_gridKeys.begin();
    double high = low; // one key: a division by zero, NaN away from the key
    for (auto key = m_gridKeys.begin(); key != m_gridKeys.end(); ++key)
    {
        if (*key == x)
            return m_calc->Evaluate(*key, cost).values.Get(type);
        if (*key > x)
        {
            // x below every key: the first two keys
            if (key == m_gridKeys.begin())
                continue;
            // With keys 90, 100 and 110 and x = 104, low is 100 and high is 110.
            high = *key;
            break;
        }
        if (std::next(key) == m_gridKeys.end())
        {
            high = *key; // x above every key: the last two keys
            break;
        }
        low = *key;
    }
    const double atLow = m_calc->Evaluate(low, cost).values.Get(type);
    const double atHigh = m_calc->Evaluate(high, cost).values.Get(type);
    // For x = 104 between 100 and 110 this is (6 x atLow + 4 x atHigh) / 10; outside the keys one
    // weight turns negative and the line is extended.
    return ((high - x) * atLow + (x - low) * atHigh) / (high - low);
}

double NowAndLaterOptionSpreadValueCalc::ValueAt(double x, int type, double cost) const
{
    if (m_mode == 0)
        return InterpolateExact(x, cost, type);
    if (m_mode != 1 && m_mode != 2)
        return 0.0;
    const int slot = CurveSlotOf(type);
    if (slot < 0 || !m_calc)
        return 0.0;
    // The cost basis comes off here, once, because the samples behind the splines are taken with
    // cost 0.
    const double exactPart = m_calc->EvaluatePart(x, false, cost).values.Get(type);
    const std::shared_ptr<const CurveSpline>& spline = m_splines[static_cast<std::size_t>(slot)];
    return (spline ? spline->ValueAt(x) : 0.0) + exactPart;
}

void NowAndLaterOptionSpreadValueCalc::SetSpline(int slot, std::shared_ptr<const CurveSpline> spline)
{
    m_splines.at(static_cast<std::size_t>(slot)) = std::move(spline);
}

void BuildCurveSplines(NowAndLaterOptionSpreadValueCalc& target, std::shared_ptr<const CurveMap> points,
                       double spacing)
{
    for (int slot = 0; slot < ValueGreeksPL::FieldCount; ++slot)
        target.SetSpline(slot, std::make_shared<const CurveSpline>(CurveSelector(slot), points, spacing));
}
