/*
 * Defines two orders over curve keys that compare the same fields in a different sequence. Each
 * moves on to the next field only when neither key is less by the current one. Volatilities and
 * rates go through NumberLess, because a plain less-than would make NaN equivalent to every number
 * and break the ordering that sorted containers rely on.
 */
#include "views/riskgraph/curves/CurveKey.h"

#include <algorithm>
#include <cmath>

namespace curvekey
{
// Less-than on numbers, with NaN after every number and equivalent to itself.
bool NumberLess(double a, double b)
{
    // Two NaN values end here in both directions, so neither is less and they count as equal.
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}
} // namespace curvekey

bool CurveKey::operator<(const CurveKey& other) const
{
    if (CompareLegVectors(spread.legs, other.spread.legs))
        return true;
    if (CompareLegVectors(other.spread.legs, spread.legs))
        return false;
    if (curveDate != other.curveDate)
        return curveDate < other.curveDate;
    if (std::lexicographical_compare(volatilities.begin(), volatilities.end(), other.volatilities.begin(),
                                     other.volatilities.end(), curvekey::NumberLess))
        return true;
    if (std::lexicographical_compare(other.volatilities.begin(), other.volatilities.end(),
                                     volatilities.begin(), volatilities.end(), curvekey::NumberLess))
        return false;
    return curvekey::NumberLess(rate, other.rate);
}

bool CurrentCurveLess::operator()(const CurveKey& a, const CurveKey& b) const
{
    if (a.curveDate != b.curveDate)
        return a.curveDate < b.curveDate;
    if (curvekey::NumberLess(a.rate, b.rate))
        return true;
    if (curvekey::NumberLess(b.rate, a.rate))
        return false;
    // Legs that differ but order neither way still fall through to the volatilities.
    if (!LegsEqual(a.spread.legs, b.spread.legs))
    {
        if (CompareLegVectors(a.spread.legs, b.spread.legs))
            return true;
        if (CompareLegVectors(b.spread.legs, a.spread.legs))
            return false;
    }
    return std::lexicographical_compare(a.volatilities.begin(), a.volatilities.end(), b.volatilities.begin(),
                                        b.volatilities.end(), curvekey::NumberLess);
}
