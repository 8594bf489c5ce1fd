#include "views/riskgraph/curves/CurveKey.h"

#include <algorithm>
#include <cmath>

namespace curvekey
{
// Less-than on numbers, with NaN after every number and equivalent to itself.
bool NumberLess(double a, double b)
{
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
