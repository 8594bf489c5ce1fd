/*
 * Follows live option subscriptions from a LookbackManager through a LiveOptionValuation into an
 * IVTracker, with a fake feed supplying the chain. The chain is loaded before anything subscribes.
 * A listed symbol then becomes tracked, while one the chain lacks is answered through its callback
 * as failed.
 */
#include "options/pricing/LiveOptionValuation.h"

#include "core/util/DateTime.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace liveoptionvaluationtest
{
void OnList(CON_type, COptionList*, FeedUserWord) {}

TEST(LiveOptionValuation, LiveSubscriptionsOfTheLookbackManagerReachTheTracker)
{
    const std::int32_t expiry = MakeLocalTime(2024, 3, 15, 0, 0, 0);
    CFakeFeed feed;
    feed.SetOptionChain("UND", {{COption("UND/240315C100", "UND", 100.0, expiry), true},
                                {COption("UND/240315P95", "UND", 95.0, expiry), false}});
    COptionList* list = feed.GetOptionList("UND");
    feed.SubscribeOptionList(list, OnList, 9); // a view subscribes the chain first
    ASSERT_TRUE(feed.WaitIdle());

    // Tracker and valuation share this source, which holds the feed by reference, so the feed must
    // outlive both.
    const IVTracker::FeedSource source = [&feed] { return static_cast<IDataFeed*>(&feed); };
    IVTracker tracker(source);
    int starts = 0;
    LiveOptionValuation valuation(tracker, source, [&starts] { ++starts; });
    LookbackManager manager;
    manager.SetLiveValuation(&valuation);

    std::vector<std::string> heard;
    // An infinite delta is how a failed valuation is told from a real one.
    const OptionValueCallback callback =
        [&heard](const std::string& symbol, const OptionSpreadCalculatedNonsense& values)
    { heard.push_back(symbol + (std::isinf(values.delta) ? " failed" : " valued")); };
    manager.SubscribeOptionValue("UND", "UND/240315P95", callback, 5, -1);
    manager.SubscribeOptionValue("UND", "UND/240315C999", callback, 5, -1);

    // Two subscriptions call the start function only once.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(heard, std::vector<std::string>{"UND/240315C999 failed"}); // not in the chain
    ASSERT_EQ(tracker.GetTrackedCount(), 1);
    IVCurrentState state;
    ASSERT_TRUE(tracker.GetState("UND/240315P95", state));
    // The subscription named only the symbol, so side and strike come from the chain entry.
    EXPECT_FALSE(state.call);
    EXPECT_EQ(state.strike, 95.0);

    // Both subscriptions were made under 5, so releasing 5 leaves nothing tracked.
    manager.ReleaseCachedValuation(5);
    EXPECT_EQ(tracker.GetTrackedCount(), 0);
    feed.UnsubscribeOptionList(list, OnList, 9);
}
} // namespace liveoptionvaluationtest
