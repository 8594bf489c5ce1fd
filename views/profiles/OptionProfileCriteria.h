#pragma once

#include <cstdint>
#include <set>

// What the option profile shows: the expiration (the criteria strip chooses one; empty until
// the chain arrives), whether each large trade is its own bar, which sides, how many trading
// days back, the smallest trade size that counts and the strikes on each side of the money.
struct OptionProfileCriteria
{
    std::set<std::int32_t> expirations;
    bool histogram = false;
    bool calls = true;
    bool puts = true;
    std::int32_t days = 3;
    std::int32_t minimumVolume = 20;
    std::int32_t strikes = 3;

    // Whether the contracts and cells the profile watches are the same: the histogram flag
    // and the minimum volume take no part, they only repaint or re-feed.
    bool SameSelection(const OptionProfileCriteria& other) const
    {
        return expirations == other.expirations && days == other.days && strikes == other.strikes &&
               calls == other.calls && puts == other.puts;
    }
};
