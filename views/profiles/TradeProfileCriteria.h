#pragma once

#include <cstdint>
#include <string>

// What the Stock tab of the trade profile shows: how many daily bars back, and the size at
// or above which a trade counts as large.
struct TradeProfileStockCriteria
{
    std::int32_t days = 1;
    std::int32_t largeTradeVolume = 10000;

    bool operator==(const TradeProfileStockCriteria&) const = default;
};

// What the Option tab shows: one contract (expiration 0 and strike 0 while none is chosen),
// the days back and the large-trade size. `symbol` is the broker's option symbol when the
// view was given one; the criteria strip never fills it.
struct TradeProfileOptionCriteria
{
    std::string symbol;
    std::int32_t expiration = 0; // local seconds
    double strike = 0.0;
    bool isCall = true;
    std::int32_t days = 3;
    std::int32_t largeTradeVolume = 20;

    // Whether the watched contract and days window are the same (the symbol and the
    // large-trade size take no part).
    bool SameContractAndDays(const TradeProfileOptionCriteria& other) const
    {
        return expiration == other.expiration && strike == other.strike && isCall == other.isCall &&
               days == other.days;
    }
};
