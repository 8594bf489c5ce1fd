/*
 * Collects the strikes that count into a low and a high, falls back to a lone stock leg's cost,
 * and widens the result when the view starts a fresh range.
 */
#include "views/riskgraph/RiskGraphStrikeRange.h"

#include <algorithm>
#include <cmath>

namespace
{
void Widen(StrikeRange& range, double price)
{
    if (!range.set)
    {
        range = {true, price, price};
        return;
    }
    range.low = std::min(range.low, price);
    range.high = std::max(range.high, price);
}
} // namespace

StrikeRange GetStrikeRange(const OptionSpread& spread, const StrikeRangeView& view,
                           const std::function<double()>& cost)
{
    StrikeRange range;
    if (spread.legs.empty())
        return range;
    const bool takeAll =
        (view.chartShown && view.chartAutoScale) || (!view.chartShown && view.rangeResetPending);
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.isStock)
            continue;
        if (takeAll || (leg.strike > view.visibleLow && leg.strike < view.visibleHigh))
            Widen(range, leg.strike);
    }
    if (!range.set && spread.legs.size() == 1 && spread.legs.front().isStock &&
        (view.chartAutoScale || view.rangeResetPending) && spread.legs.front().quantity != 0 && cost)
    {
        const double total = cost();
        // A total of -500 over a quantity of -100 gives 5; a NaN total leaves the range unset.
        if (std::isfinite(total))
            Widen(range, total / spread.legs.front().quantity);
    }
    if (!range.set)
        return range;
    double span = range.high - range.low;
    // A single strike has no span, so one is made from its price: 100 gives 6.25 and, once
    // widened, 96.875 to 103.125.
    if (span < 0.001)
        span = range.high > 0.005 ? range.high * 0.0625 : 0.01;
    if (view.rangeResetPending || (view.chartShown && view.chartAutoScale))
    {
        range.low -= span / 2.0;
        range.high += span / 2.0;
    }
    return range;
}
