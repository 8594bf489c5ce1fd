#pragma once
// The price range a spread's curves span: its strikes (those in view, unless
// the range is being reset or the chart scales itself), a lone stock leg's
// cost per share, widened by half its span on each side when the range is
// derived afresh.

#include "options/spread/OptionSpread.h"

#include <functional>

struct StrikeRange
{
    bool set = false;
    double low = 0.0;
    double high = 0.0;
};

struct StrikeRangeView
{
    bool chartShown = false;
    bool chartAutoScale = false; // the chart's price axis scales itself
    bool rangeResetPending = false;
    double visibleLow = 0.0; // the price axis in view (the chart's, else the plot's)
    double visibleHigh = 0.0;
};

// `cost` gives the spread's cost (recorded, else priced); NaN when unknown.
StrikeRange GetStrikeRange(const OptionSpread& spread, const StrikeRangeView& view,
                           const std::function<double()>& cost);
