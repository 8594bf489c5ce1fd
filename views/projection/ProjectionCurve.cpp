/*
 * Supplies the slope and the clamped cubic that InterpolateSortedValues draws with between two
 * computed bars, and finds the expiration at which a spread's first option leg ends.
 */
#include "views/projection/ProjectionCurve.h"

namespace projection_curve_detail
{
// Each width belongs to the rise after it: widths 1 and 1 with rises 2 and 6 give 2 / (1/2 + 1/6)
// = 3.
double HarmonicSlope(double widthA, double rise, double widthB, double otherRise)
{
    if (rise == 0.0 || otherRise == 0.0 || rise * otherRise <= 0.0)
        return 0.0;
    return 2.0 / (widthA / rise + widthB / otherRise);
}

double HermiteClamped(double x0, double y0, double x1, double y1, double d0, double d1, double x)
{
    const double h = x1 - x0;
    const double t = (x - x0) / h;
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t;
    const double h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    const double value = h00 * y0 + h10 * h * d0 + h01 * y1 + h11 * h * d1;
    const double low = std::min(y0, y1), high = std::max(y0, y1);
    if (value <= low)
        return low;
    if (value > high)
        return high;
    return value;
}
} // namespace projection_curve_detail

int GetEarliestLegExpiration(const std::vector<OptionSpread::Leg>& legs)
{
    int earliest = 0;
    for (const auto& leg : legs)
    {
        if (leg.isStock)
            continue;
        // 0 means no option leg seen yet, so the first one replaces it.
        earliest = earliest == 0 ? leg.expiration : std::min<int>(earliest, leg.expiration);
    }
    return earliest;
}
