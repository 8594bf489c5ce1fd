#pragma once
// What the main frame hands a new trade ticket: the ticket view implements
// these fills, and the main frame's entries open a ticket and fill it.
// UI thread only.

#include "options/spread/OptionSpread.h"

#include <cstdint>
#include <string>
#include <vector>

class ITradeTicketFill
{
public:
    virtual ~ITradeTicketFill() = default;

    // A stock order: side 0 buy to open, 2 sell to open; order type 0 market,
    // 1 limit, 2 stop; a price that does not apply is DBL_MIN.
    virtual void FillStockOrder(const std::string& symbol, int side, int orderType, double price,
                                double secondPrice) = 0;
    // One option of `underlying`, bought (side 0) or sold (side 2) to open; order type
    // and prices as for a stock order, the stop price being the trigger.
    virtual void FillOptionOrder(const std::string& underlying, double strike, std::int32_t expiration,
                                 bool isCall, int side, int orderType, double limitPrice, double stopPrice) = 0;
    // The legs of a spread on `symbol`.
    virtual void FillSpread(const std::vector<OptionSpread::Leg>& legs, const std::string& symbol) = 0;
};
