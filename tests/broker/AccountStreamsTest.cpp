#include "tests/broker/StreamingFixture.h"

#include "broker/BrokerJson.h"
#include "tests/broker/AccountCaches.h"
#include "tests/peers/FakeMarket.h"

#include <future>
#include <mutex>
#include <set>

namespace accountstreams_test
{

class AccountStreamsTest : public StreamingFixture
{
protected:
    // Streaming with the accounts read and every account stream subscribed.
    void StartAccounts(const BrokerSettings& settings)
    {
        StartFeed(settings);
        ASSERT_TRUE(feed->ReadClientKey());
        ASSERT_TRUE(feed->FetchAccounts());
        feed->StartStreaming();
        ASSERT_TRUE(Eventually([&] { return broker.OpenStreamingConnections() == 1; }));
        ASSERT_TRUE(Eventually([&] { return broker.BalanceReferences().size() == 2; }));
    }

    static Json::Value Parse(const char* json)
    {
        Json::Value value;
        EXPECT_TRUE(ParseBrokerJson(json, value));
        return value;
    }

    // Index of the first debugger line, -1 when none.
    int LineIndex(const std::string& line)
    {
        const auto lines = DebugLines();
        const auto it = std::find(lines.begin(), lines.end(), line);
        return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    }

    AccountLog log;
    RecordingCacheFactory factory{log};
};
} // namespace accountstreams_test

using accountstreams_test::AccountStreamsTest;

TEST_F(AccountStreamsTest, DeltasReachTheCachesInOrder)
{
    StartAccounts(FastSettings());
    std::mutex lock;
    std::vector<std::string> signals;
    feed->ConnectAccountSignal(
        [&](const std::string& accountId, int code)
        {
            std::lock_guard guard(lock);
            signals.push_back(accountId + "/" + std::to_string(code));
        });
    ASSERT_TRUE(broker.PushPositions(Parse(R"([{"Tag":"p1","PositionBase":{"AccountId":"ACC-1"}},
                                              {"Tag":"p2","PositionBase":{"AccountId":"ACC-2"}}])")));
    ASSERT_TRUE(broker.PushOrders(Parse(R"({"Tag":"o1","AccountId":"ACC-2"})")));
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"Tag":"p3","PositionBase":{"AccountId":"ACC-1"}})")));
    ASSERT_TRUE(broker.PushBalances("key-ACC-1", Parse(R"({"TotalValue":1234.5,"CashBalance":10})")));
    ASSERT_TRUE(Eventually(
        [&]
        {
            std::lock_guard guard(lock);
            return !signals.empty();
        }));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ACC-1/positions:p1", "ACC-2/positions:p2",
                                                     "ACC-2/orders:o1", "ACC-1/positions:p3"}));
    AccountBalances balances;
    ASSERT_TRUE(feed->ReadBalances("ACC-1", balances));
    EXPECT_EQ(balances.values[7], 1234.5);
    EXPECT_EQ(balances.values[0], 10.0);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(signals, std::vector<std::string>{"ACC-1/4"});
    }

    // The stop closes the connection with its own code, and the supervisor is gone.
    feed->StopAll();
    EXPECT_FALSE(feed->IsSupervisorRunning());
    ASSERT_TRUE(Eventually([&] { return !broker.ClientCloses().empty(); }));
    EXPECT_EQ(broker.ClientCloses().front(), (std::pair<int, std::string>{1000, "App Close"}));
}

TEST_F(AccountStreamsTest, ASilentStreamIsSubscribedAgainThenRestartedThenEndsTheSession)
{
    BrokerSettings settings = FastSettings();
    settings.silenceLimitSeconds = 0; // silent from the next second on
    StartFeed(settings);
    std::mutex lock;
    std::set<int> codes;
    feed->ConnectAccountSignal(
        [&](const std::string&, int code)
        {
            std::lock_guard guard(lock);
            codes.insert(code);
        });
    feed->StartStreaming();
    ASSERT_TRUE(Eventually([&] { return !Statuses().empty(); }, 60));
    EXPECT_EQ(Statuses(), (std::vector<std::pair<int, std::string>>{{FEED_STATUS_SERVER_ERROR, ""}}));
    EXPECT_TRUE(feed->IsExiting());

    // Two re-subscriptions of each stream, a restart, the end. On a loaded machine the first
    // silence check can come before the connection opened and made the first subscription,
    // so only the two drops and their re-subscriptions are certain.
    EXPECT_GE(broker.CountCalls("DELETE", "port/v1/positions/subscriptions/"), 2);
    EXPECT_GE(broker.CountCalls("POST", "port/v1/positions/subscriptions"), 2);
    EXPECT_GE(broker.CountCalls("POST", "port/v1/orders/subscriptions"), 2);
    const int failed = LineIndex("Failed Getting Position Data\r\n");
    const int restart = LineIndex("Increasing RestartWebSocket Count\r\n");
    const int end = LineIndex("Shutting down - too many failures on streaming\r\n");
    ASSERT_GE(failed, 0);
    EXPECT_GT(restart, failed);
    EXPECT_GT(end, restart);
    EXPECT_GE(feed->GetRestartCount(), 1);
    // The restart subscribes every account stream again, which counts as a sign of life, so
    // which stream passes the limit first depends on the timing.
    EXPECT_GE(std::max({feed->GetStreamFailureCount(ACCOUNT_STREAM_POSITIONS),
                        feed->GetStreamFailureCount(ACCOUNT_STREAM_ORDERS),
                        feed->GetStreamFailureCount(ACCOUNT_STREAM_BALANCES)}),
              6);
    {
        // Windows that show the streams hear of each failure.
        std::lock_guard guard(lock);
        EXPECT_EQ(codes.count(ACCOUNT_CODE_POSITIONS_FAILED), 1u);
        EXPECT_EQ(codes.count(ACCOUNT_CODE_ORDERS_FAILED), 1u);
    }
    // The close frame reaches the broker after the feed gave up.
    EXPECT_TRUE(Eventually(
        [&]
        {
            const auto closes = broker.ClientCloses();
            return std::find(closes.begin(), closes.end(),
                             std::pair<int, std::string>{1001, "No Positions"}) != closes.end();
        }));
    EXPECT_TRUE(Eventually([&] { return !feed->IsSupervisorRunning(); }));
}

TEST_F(AccountStreamsTest, StopDoesNotWaitForARequestTheBrokerHolds)
{
    broker.HoldCalls("port/v1/positions/subscriptions");
    StartFeed();
    feed->StartStreaming();
    ASSERT_TRUE(
        Eventually([&] { return broker.CountCalls("POST", "port/v1/positions/subscriptions") == 1; }));
    auto stopped = std::async(std::launch::async, [&] { feed->StopAll(); });
    const bool bounded = stopped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    broker.ReleaseCalls();
    stopped.wait();
    EXPECT_TRUE(bounded);
    EXPECT_FALSE(feed->IsSupervisorRunning());
    EXPECT_EQ(broker.CountCalls("POST", "port/v1/orders/subscriptions"), 0);
}

// A restart by the supervisor empties the account lists and opens a new connection, which
// resumes after the last message and so brings no snapshots: the account streams are
// subscribed again, and the lists end up holding what the broker holds.
TEST_F(AccountStreamsTest, ARestartRefillsTheListsWithTheBrokersOrdersAndPositions)
{
    broker.orders = Parse(R"([{"OrderId":"71","AccountId":"ACC-1"},{"OrderId":"72","AccountId":"ACC-1"},
                              {"OrderId":"73","AccountId":"ACC-2"}])");
    broker.positions = Parse(R"([{"PositionId":"81","PositionBase":{"AccountId":"ACC-1"}},
                                 {"PositionId":"82","PositionBase":{"AccountId":"ACC-2"}}])");
    StartAccounts(FastSettings());
    const std::vector<std::string> held = {"ACC-1/orders:+71", "ACC-1/orders:+72", "ACC-2/orders:+73",
                                           "ACC-1/positions:+81", "ACC-2/positions:+82"};
    // Each list holds the broker's records added after its last clearing.
    const auto listsHoldTheBrokers = [&]
    {
        const std::vector<std::string> lines = log.Lines();
        for (const std::string& line : held)
        {
            const std::string list = line.substr(0, line.find(':'));
            const auto cleared = std::find(lines.rbegin(), lines.rend(), list + ":cleared");
            const auto added = std::find(lines.rbegin(), lines.rend(), line);
            if (added == lines.rend() || (cleared != lines.rend() && cleared < added))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(Eventually(listsHoldTheBrokers));

    log.Clear();
    feed->RestartWebSocket();
    ASSERT_TRUE(
        Eventually([&] { return log.Has("ACC-1/orders:cleared") && log.Has("ACC-2/positions:cleared"); }));
    EXPECT_TRUE(Eventually(listsHoldTheBrokers));
    EXPECT_EQ(feed->GetRestartCount(), 1);
    EXPECT_TRUE(Eventually([&] { return broker.OpenStreamingConnections() == 1; }));
    EXPECT_FALSE(feed->IsExiting());
}

// The demo market's beat keeps a healthy session up: without heartbeats the quiet positions and
// orders streams look dead to the silence rule, which ends the session.
TEST_F(AccountStreamsTest, TheMarketBeatStampsQuietAccountStreams)
{
    StartAccounts(FastSettings());
    const std::int32_t positions = feed->GetPositionsLastUpdate();
    const std::int32_t orders = feed->GetOrdersLastUpdate();
    FakeMarketTicker ticker(broker);
    // The stamps are whole seconds: the beats go on until one lands in a later second.
    EXPECT_TRUE(Eventually(
        [&]
        {
            ticker.Beat();
            return feed->GetPositionsLastUpdate() > positions && feed->GetOrdersLastUpdate() > orders;
        }));
    EXPECT_EQ(LineIndex("Failed Getting Position Data\r\n"), -1);
}
