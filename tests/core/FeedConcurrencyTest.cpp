/*
 * Stress test in which several view threads repeatedly subscribe to a data set and a quote and let
 * them go, while one pusher thread streams quotes into the same fake feed. Callbacks get a
 * Subscriber's address as their user word, bump its counter and report a late call if its release
 * flag is already up. Once the threads are joined and the feed is idle, the test checks that no
 * late call, subscription, quote record or stream is left.
 */
#include "core/data/FeedSubscriptionSet.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace feedconcurrencytest
{
constexpr int THREADS = 4;
constexpr int ROUNDS = 60;
const char* const SYMBOLS[] = {"IBM", "MSFT", "AAPL"};

// One subscriber's life: calls after its release are counted as faults.
struct Subscriber
{
    std::atomic<bool> released{false};
    std::atomic<int> calls{0};
};

std::atomic<int> lateCalls{0};

void Count(FeedUserWord user)
{
    auto* subscriber = reinterpret_cast<Subscriber*>(user);
    subscriber->calls++;
    if (subscriber->released.load())
        lateCalls++;
}

void OnSet(CBN_type, CDataSet*, FeedUserWord user)
{
    Count(user);
}

void OnQuote(CSN_type, CSnapshot*, FeedUserWord user)
{
    Count(user);
}

// Views on several threads take and drop the same symbols while the feed answers history
// and streams quotes: nothing may leak, deadlock or call a subscriber that let go.
TEST(FeedConcurrency, SubscribeAndReleaseWhileTheFeedDelivers)
{
    CFakeFeed feed(3);
    std::atomic<bool> streaming{true};
    std::thread pusher(
        [&]
        {
            double price = 100.0;
            while (streaming.load())
            {
                for (const char* symbol : SYMBOLS)
                {
                    CFakeFeed::Quote quote;
                    quote.last = price;
                    quote.bid = price - 0.1;
                    // The whole part of the price drives the time, so it advances one second per
                    // hundred or so passes, when the price has risen by 1.
                    quote.time = 1'700'000'000 + static_cast<int>(price);
                    feed.PushQuote(symbol, quote);
                }
                price += 0.01;
                std::this_thread::yield();
            }
        });

    // Allocated before the views start and kept until the test ends, so a late callback would
    // still reach a live object and be counted instead of touching freed memory.
    std::vector<std::unique_ptr<Subscriber>> subscribers(THREADS * ROUNDS);
    for (auto& subscriber : subscribers)
        subscriber = std::make_unique<Subscriber>();
    std::vector<std::thread> views;
    for (int t = 0; t < THREADS; ++t)
        views.emplace_back(
            [&, t]
            {
                for (int round = 0; round < ROUNDS; ++round)
                {
                    // Each round has its own slot: thread 2 in round 5 uses 2 * 60 + 5 = 125.
                    Subscriber& subscriber = *subscribers[static_cast<std::size_t>(t * ROUNDS + round)];
                    const auto user = reinterpret_cast<FeedUserWord>(&subscriber);
                    const std::string symbol = SYMBOLS[(t + round) % 3];
                    {
                        FeedSubscriptionSet set(&feed);
                        set.SubscribeDataSet(feed.GetDataSet(symbol, 0, false, 30, 0, 0), OnSet, user);
                        set.SubscribeQuote(set.GetSnapshot(symbol, symbol, -1), OnQuote, user);
                        if (round % 4 == 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    // Raised only after the inner scope has destroyed the set, so a call that
                    // arrives during the release itself does not count as late.
                    subscriber.released = true;
                }
            });
    for (std::thread& view : views)
        view.join();
    // The pusher stops before the wait for idle, so no new quotes are being pushed while the feed
    // drains.
    streaming = false;
    pusher.join();
    ASSERT_TRUE(feed.WaitIdle());

    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
    EXPECT_TRUE(feed.GetStreamingSymbols().empty());
    EXPECT_TRUE(feed.GetBarStreams().empty());
    int heard = 0;
    for (const auto& subscriber : subscribers)
        heard += subscriber->calls.load();
    // Without this the test would pass even if the feed had delivered nothing.
    EXPECT_GT(heard, 0);
}
} // namespace feedconcurrencytest
