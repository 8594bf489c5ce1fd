#pragma once
// Option chains for the fake feed that the strategy builders accept: one
// standard monthly expiration (a third Friday) about two months ahead, calls
// and puts at five strikes around 100.

#include "core/util/DateTime.h"
#include "tests/fakes/FakeFeed.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fakechains
{
// A standard monthly expiration (the third Friday) about two months ahead.
inline std::int32_t MonthlyExpiry()
{
    int year, month, day, hour, minute, second;
    SplitLocalTime(NowLocal(), year, month, day, hour, minute, second);
    month += 2;
    if (month > 12)
    {
        month -= 12;
        ++year;
    }
    const std::int32_t first = MakeLocalTime(year, month, 1, 0, 0, 0);
    const int toFriday = (5 - WeekdayOf(first) + 7) % 7;
    return MakeLocalTime(year, month, 1 + toFriday + 14, 0, 0, 0);
}

// Options named root + "C"/"P" + strike, at 90, 95, 100, 105 and 110.
inline std::vector<CFakeFeed::ChainOption> MonthlyChain(const std::string& root, std::int32_t expiry)
{
    std::vector<CFakeFeed::ChainOption> chain;
    for (double strike : {90.0, 95.0, 100.0, 105.0, 110.0})
        for (bool isCall : {true, false})
        {
            COption option(root + (isCall ? "C" : "P") + std::to_string(int(strike)), root, strike, expiry);
            option.UpdateExpirationType();
            chain.push_back({option, isCall});
        }
    return chain;
}
} // namespace fakechains
