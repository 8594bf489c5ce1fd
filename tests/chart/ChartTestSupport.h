#pragma once
// A fake feed installed as the process's feed, with daily bars for charts.

#include "core/util/DateTime.h"
#include "tests/fakes/FakeFeed.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chart_test
{
// Daily bars from 2 January 2024 on, one a day.
inline std::vector<CFakeFeed::Bar> DailyBars(int count)
{
    std::vector<CFakeFeed::Bar> bars;
    const std::int32_t start = MakeLocalTime(2024, 1, 2, 0, 0, 0);
    for (int i = 0; i < count; ++i)
    {
        const double price = 100.0 + i;
        bars.push_back({start + i * SECONDS_PER_DAY, price, price + 1, price - 1, price, 1000, DBL_MIN});
    }
    return bars;
}

// The fake feed as the process's feed for the lifetime of the object.
class InstalledFeed : public CFakeFeed
{
public:
    InstalledFeed() { SetDataFeed(this); }
    ~InstalledFeed() override { SetDataFeed(nullptr); }
};
} // namespace chart_test
