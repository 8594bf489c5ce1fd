/*
 * Follows a chart's history from request to live updates: the plan that turns an interval into
 * broker bars, the pages fetched backwards in time, and the bar stream that starts once a set has
 * loaded. Tests steer the fake broker through chartEnd, chartPageLimit and queued replies, then
 * ask for a set with Chart, which subscribes a SetWaiter to it. Worker threads report progress to
 * the waiter as codes, so tests wait for a code before they read the set, and read it under its
 * lock. Release or TearDown ends the subscription before the waiter is freed.
 */
#include "tests/broker/ReplyShapes.h"
#include "tests/broker/StreamingFixture.h"

#include "broker/BrokerTime.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"

#include <charconv>
#include <climits>
#include <future>
#include <set>

namespace history_test
{
using namespace std::chrono_literals;

// The codes a data set's subscriber hears, and the threads it hears them on.
struct SetWaiter
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> codes;
    std::set<std::thread::id> threads;

    // The user word is the waiter's own address, so a waiter must outlive its subscription.
    static void Callback(CBN_type code, CDataSet*, FeedUserWord user)
    {
        auto* self = reinterpret_cast<SetWaiter*>(user);
        std::lock_guard guard(self->lock);
        self->codes.push_back(code);
        self->threads.insert(std::this_thread::get_id());
        self->changed.notify_all();
    }
    // Counts every code heard since the waiter was made, so one that arrived before the call
    // satisfies it at once. Gives up with false after 20 seconds.
    bool WaitFor(int code, int count = 1)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 20s,
                                [&] { return std::count(codes.begin(), codes.end(), code) >= count; });
    }
    int Count(int code)
    {
        std::lock_guard guard(lock);
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
};

// 2024-01-12 is a Friday; 2025-03-11 a Tuesday, two days after New York's clocks went forward.
constexpr long long kFriday2024 = 1705093200;  // 2024-01-12T21:00:00Z
// Both moments are 16:00 in New York, five hours behind UTC in January and four hours in March
// after the change. The last one-minute bar before either starts at 15:59.
constexpr long long kTuesday2025 = 1741723200; // 2025-03-11T20:00:00Z

// Owns a waiter for each subscribed set. The waiters sit behind unique_ptr so that their
// addresses, which the feed holds as user words, stay the same when the vector grows.
class HistoryTest : public StreamingFixture
{
protected:
    void TearDown() override
    {
        // Every set still held is unsubscribed while the feed is alive; only then may the waiters
        // be freed and the base fixture tear down the rest.
        for (auto& [set, waiter] : sets)
            if (feed)
                feed->UnsubscribeDataSet(set, SetWaiter::Callback,
                                         reinterpret_cast<FeedUserWord>(waiter.get()));
        sets.clear();
        StreamingFixture::TearDown();
    }

    // Requests a set and subscribes to it at once. The fixture keeps the waiter, and the returned
    // pointer is good until Release or TearDown. The price side matters for bid/ask instruments: 0
    // is the mid price, 1 the bid and 2 the ask.
    std::pair<CDataSet*, SetWaiter*> Chart(const std::string& symbol, int interval, int bars,
                                           int priceSide = 0)
    {
        auto waiter = std::make_unique<SetWaiter>();
        CDataSet* set = feed->GetDataSet(symbol, interval, false, bars, 0, priceSide);
        feed->SubscribeDataSet(set, SetWaiter::Callback, reinterpret_cast<FeedUserWord>(waiter.get()));
        SetWaiter* raw = waiter.get();
        sets.emplace_back(set, std::move(waiter));
        return {set, raw};
    }

    // Unsubscribes and frees the waiter, so the pointer that Chart returned dangles afterwards. A
    // set that is not in the list is ignored.
    void Release(CDataSet* set)
    {
        for (auto it = sets.begin(); it != sets.end(); ++it)
            if (it->first == set)
            {
                feed->UnsubscribeDataSet(set, SetWaiter::Callback,
                                         reinterpret_cast<FeedUserWord>(it->second.get()));
                sets.erase(it);
                return;
            }
    }

    // Copies all times under one lock, so a page arriving meanwhile cannot change the count
    // halfway through.
    static std::vector<std::int32_t> Times(CDataSet* set)
    {
        std::vector<std::int32_t> times;
        set->Lock();
        for (int i = 0; i < set->GetCount(); ++i)
            times.push_back(set->GetTime(i));
        set->Unlock();
        return times;
    }

    // Compares the whole resource, which keeps calls to the subscriptions resource below the same
    // path out of the page count.
    std::vector<FakeBrokerCall> ChartCalls()
    {
        std::vector<FakeBrokerCall> out;
        for (const FakeBrokerCall& call : broker.Calls())
            if (call.resource == "chart/v1/charts/")
                out.push_back(call);
        return out;
    }

    std::vector<std::pair<CDataSet*, std::unique_ptr<SetWaiter>>> sets;
};
} // namespace history_test

using namespace std::chrono_literals;
using history_test::HistoryTest;
using history_test::kFriday2024;
using history_test::kTuesday2025;

TEST(HistoryPlanTest, IntervalsMapToBrokerHorizons)
{
    const struct
    {
        // A positive interval is minutes, built from a broker horizon that divides it: 45 minutes
        // takes three 15-minute bars, so 300 bars need 900, and 390 minutes takes thirteen
        // 30-minute bars, so 10 need 130. Zero, -1 and -2 are day, week and month, with horizons
        // of 1440, 10080 and 43200 minutes, and keep the interval itself as the argument.
        int interval, bars, horizon, argument, count;
    } cases[] = {
        {45, 300, 15, 15, 900}, {7, 100, 1, 1, 700},    {60, 200, 60, 60, 200},  {390, 10, 30, 30, 130},
        {1, 50, 1, 1, 50},      {0, 300, 1440, 0, 300}, {-1, 52, 10080, -1, 52}, {-2, 24, 43200, -2, 24},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.interval);
        const HistoryPlan plan = PlanHistory(c.interval, c.bars);
        EXPECT_EQ(plan.horizon, c.horizon);
        EXPECT_EQ(plan.argument, c.argument);
        EXPECT_EQ(plan.count, c.count);
    }
}

// An interval from a page or a link may be any int: the count of broker bars never passes an
// int's range.
TEST(HistoryPlanTest, HugeIntervalsAskForAtMostAnIntOfBars)
{
    // In one-minute bars the first interval would need 51490181 * 300 = 15447054300 of them, far
    // past INT_MAX, so the count stops at INT_MAX instead of wrapping.
    for (const int interval : {51490181, INT_MAX, INT_MAX - 1})
    {
        const HistoryPlan plan = PlanHistory(interval, 300);
        EXPECT_EQ(plan.count, INT_MAX) << interval;
    }
}

// Missing values (a bid/ask bar has no volume) are passed over, not taken as prices.
TEST(MergeBrokerBarsTest, MissingValuesArePassedOver)
{
    // DBL_MIN marks a missing value, and the fields run open, high, low, close, volume. As a tiny
    // positive number it would win every comparison for the low if it were not skipped. The open
    // comes from the second bar, the first that has one, and the close from the third, the last
    // that has one.
    const BrokerBar merged = MergeBrokerBars({{60, {DBL_MIN, 5, DBL_MIN, 4, DBL_MIN}},
                                              {120, {4.5, 6, 3, DBL_MIN, DBL_MIN}},
                                              {180, {5, DBL_MIN, 4, 4.8, DBL_MIN}}});
    EXPECT_EQ(merged.open, 4.5);
    EXPECT_EQ(merged.high, 6);
    EXPECT_EQ(merged.low, 3);
    EXPECT_EQ(merged.close, 4.8);
    // With no volume in any part the result stays marked as missing and does not become zero.
    EXPECT_EQ(merged.volume, DBL_MIN);
    EXPECT_EQ(MergeBrokerBars({{60, {1, 2, 0.5, 1.5, 10}}, {120, {1.5, 1.8, 1.2, 1.6, 5}}}).volume, 15);
}

TEST_F(HistoryTest, DailyWeeklyAndMonthlyHistoryLoadInOnePage)
{
    broker.chartEnd = kFriday2024;
    StartFeed();
    const struct
    {
        int interval, bars, horizon;
        // A bar carries the first day of its period: the week of Friday the 12th is stamped Monday
        // the 8th, and the month is stamped the 1st.
        std::int32_t last;
    } cases[] = {
        {0, 300, 1440, MakeLocalTime(2024, 1, 12, 0, 0, 0)},
        {-1, 50, 10080, MakeLocalTime(2024, 1, 8, 0, 0, 0)},
        {-2, 24, 43200, MakeLocalTime(2024, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.interval);
        broker.ClearCalls();
        auto [set, waiter] = Chart("AAA", c.interval, c.bars);
        ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
        const std::vector<std::int32_t> times = Times(set);
        ASSERT_EQ(static_cast<int>(times.size()), c.bars);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_EQ(times.back(), c.last);
        const auto calls = ChartCalls();
        // The first reply held every bar asked for, so no second page is requested.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Get("Count"), std::to_string(c.bars));
        EXPECT_EQ(calls[0].Get("Horizon"), std::to_string(c.horizon));
        EXPECT_EQ(calls[0].Get("Mode"), "UpTo");
        EXPECT_EQ(calls[0].Get("AssetType"), "Stock");
        EXPECT_EQ(calls[0].Get("Uic"), "101");
        EXPECT_EQ(calls[0].Get("Time").back(), 'Z');
        EXPECT_TRUE(
            Eventually([&] { return broker.CountCalls("POST", "chart/v1/charts/subscriptions") == 1; }));
        EXPECT_EQ(waiter->Count(CBN_LOADED), 1);
        set->Lock();
        EXPECT_EQ(set->GetDisplayName(), "Alpha Corp");
        EXPECT_EQ(set->GetMultiplier(), 1.0) << "a share is its own unit";
        EXPECT_EQ(set->GetState(), DATASET_LOADED);
        set->Unlock();
        Release(set);
    }
}

TEST_F(HistoryTest, MinutePagesJoinBarToBarAcrossADaylightSavingChange)
{
    broker.chartEnd = kTuesday2025;
    StartFeed();
    auto [set, waiter] = Chart("AAA", 1, 3000);
    // Each page announces itself with CBN_LOADED, so the third one means the history is complete.
    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED, 3));

    // Every bar the broker has, once, in order, on the exchange's clock of its own date.
    const std::vector<long long> expected = FakeBroker::BarTimes(1, kTuesday2025, 3000);
    const std::vector<std::int32_t> times = Times(set);
    ASSERT_EQ(times.size(), expected.size());
    // The offset has to be found for each bar: 09:30 is 14:30 UTC on 7 March but 13:30 UTC on 10
    // March, so one offset for the whole set would misplace one side.
    for (std::size_t i = 0; i < times.size(); ++i)
        ASSERT_EQ(times[i], UtcToLocalTime(static_cast<std::time_t>(expected[i]))) << i;
    EXPECT_NE(std::find(times.begin(), times.end(), MakeLocalTime(2025, 3, 7, 9, 30, 0)), times.end()); // EST
    EXPECT_NE(std::find(times.begin(), times.end(), MakeLocalTime(2025, 3, 10, 9, 30, 0)),
              times.end()); // EDT
    EXPECT_EQ(times.back(), MakeLocalTime(2025, 3, 11, 15, 59, 0));

    // Each page asks up to the UTC time of the first bar of the page before.
    const auto calls = ChartCalls();
    // The broker sends at most 1200 bars a page, and each later request asks again for the oldest
    // bar already held. After page one the count is 3000 - 1200 + 1 = 1801. Page two adds 1199 new
    // bars, for 2399 held, so page three asks for 3000 - 2399 + 1 = 602.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Get("Count"), "3000");
    EXPECT_EQ(calls[1].Get("Count"), "1801");
    EXPECT_EQ(calls[1].Get("Time"), FormatUtcMinute(static_cast<std::time_t>(expected[1800])));
    EXPECT_EQ(calls[2].Get("Count"), "602");
    EXPECT_EQ(calls[2].Get("Time"), FormatUtcMinute(static_cast<std::time_t>(expected[601])));
    EXPECT_EQ(waiter->Count(CBN_LOADED), 3);
}

TEST_F(HistoryTest, FailedOrEmptyPagesEndTheHistory)
{
    broker.chartEnd = kTuesday2025;
    // The count in the prefix picks the request that gets the queued reply: 3000 appears only in
    // the first one and 1801 only in the second.
    const std::string first = "chart/v1/charts/?AssetType=Stock&Count=3000";
    const std::string second = "chart/v1/charts/?AssetType=Stock&Count=1801";
    const struct
    {
        const char* name;
        const char* symbol;
        std::string prefix;
        FakeBrokerReply reply;
        int code;  // what the subscriber hears
        int pages; // chart requests made
        bool bars; // a bar stream subscription follows
    } cases[] = {
        {"first page refused", "AAA", first, {404, R"({"Message":"no"})"}, CBN_FAILED, 1, false},
        {"first page without Data", "AAA", first, {200, "{}"}, CBN_FAILED, 1, false},
        {"first page empty", "AAA", first, {200, R"({"Data":[]})"}, CBN_FAILED, 1, false},
        {"bid/ask first page empty",
         "EURUSD",
         "chart/v1/charts/?AssetType=FxSpot&Count=3000",
         {200, R"({"Data":[]})"},
         CBN_FAILED,
         1,
         false},
        {"second page refused", "AAA", second, {404, R"({"Message":"no"})"}, CBN_LOADED, 2, true},
        {"second page without Data", "AAA", second, {200, "{}"}, CBN_LOADED, 2, true},
        // The broker's history begins there: the set still follows the bar stream.
        {"second page empty", "AAA", second, {200, R"({"Data":[]})"}, CBN_LOADED, 2, true},
    };
    StartFeed();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        broker.ClearCalls();
        // Queued before the chart is requested, because the first page may be fetched as soon as
        // Chart runs.
        broker.QueueReply(c.prefix, c.reply);
        auto [set, waiter] = Chart(c.symbol, 1, 3000);
        ASSERT_TRUE(waiter->WaitFor(c.code));
        ASSERT_TRUE(Eventually([&] { return static_cast<int>(ChartCalls().size()) >= c.pages; }));
        if (c.bars)
        {
            EXPECT_TRUE(
                Eventually([&] { return broker.CountCalls("POST", "chart/v1/charts/subscriptions") == 1; }));
        }
        std::this_thread::sleep_for(200ms); // nothing more may follow
        EXPECT_EQ(static_cast<int>(ChartCalls().size()), c.pages);
        EXPECT_EQ(broker.CountCalls("POST", "chart/v1/charts/subscriptions"), c.bars ? 1 : 0);
        // A failure after the first page is not reported as one: the subscriber has its bars
        // already and hears only CBN_LOADED.
        EXPECT_EQ(waiter->Count(CBN_FAILED), c.code == CBN_FAILED ? 1 : 0);
        set->Lock();
        EXPECT_EQ(set->GetState(), c.code == CBN_LOADED ? DATASET_LOADED : DATASET_FAILED);
        // When the second page brings nothing, the set keeps the 1200 bars of the first.
        EXPECT_EQ(set->GetCount(), c.code == CBN_LOADED ? 1200 : 0);
        set->Unlock();
        Release(set);
        // Drops whatever the case left unused, so that it cannot answer a request of the next
        // case.
        broker.ClearQueuedReplies();
    }
    EXPECT_TRUE(Logged("BARFAIL Received 0 bars <- this is a problem\r\n"));
    EXPECT_TRUE(Logged("BARFAIL Failed to parse historical bars, exiting loop\r\n"));
    EXPECT_FALSE(feed->IsExiting());
}

// A bar without prices is left out: for a bid/ask instrument, one that lacks a price of the
// set's side (or of either side for the mid price).
TEST_F(HistoryTest, PagesKeepOnlyBarsWithPricesOfTheSetsSide)
{
    broker.chartEnd = kFriday2024;
    const std::string bidOnly =
        R"({"Time":"2024-01-11T00:00:00Z","OpenBid":2,"HighBid":3,"LowBid":1,"CloseBid":2.5,"Volume":7})";
    const std::string both = R"({"Time":"2024-01-10T00:00:00Z","OpenBid":1,"HighBid":2,"LowBid":0.5,)"
                             R"("CloseBid":1.5,"OpenAsk":1.2,"HighAsk":2.2,"LowAsk":0.7,"CloseAsk":1.7})";
    const std::string zero = R"({"Time":"2024-01-11T00:00:00Z","Open":0,"High":0,"Low":0,"Close":0})";
    const std::string plain = R"({"Time":"2024-01-10T00:00:00Z","Open":10,"High":12,"Low":9,"Close":11,)"
                              R"("Volume":500})";
    // The mid price needs both sides, so side 0 keeps only the bar with both: its close is (1.5 +
    // 1.7) / 2 = 1.6 and its high (2 + 2.2) / 2 = 2.1. Side 1 finds a bid in both bars and side 2
    // an ask in one. In the last case the bar whose prices are all zero is dropped.
    const struct
    {
        const char* symbol;
        int side;
        std::string page;
        std::vector<double> closes;
        double firstHigh;
    } cases[] = {
        {"EURUSD", 0, both + "," + bidOnly, {1.6}, 2.1},
        {"EURUSD", 1, both + "," + bidOnly, {1.5, 2.5}, 2.0},
        {"EURUSD", 2, both + "," + bidOnly, {1.7}, 2.2},
        {"AAA", 0, plain + "," + zero, {11}, 12},
    };
    StartFeed();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.symbol) + " side " + std::to_string(c.side));
        broker.QueueReply("chart/v1/charts/?", {200, R"({"Data":[)" + c.page + "]}"});
        // The page falls short of the 20 bars asked for, so the feed looks for older ones; this
        // empty reply ends the search.
        broker.QueueReply("chart/v1/charts/?", {200, R"({"Data":[]})"}); // nothing older
        auto [set, waiter] = Chart(c.symbol, 0, 20, c.side);
        ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
        ASSERT_TRUE(
            Eventually([&] { return broker.CountCalls("POST", "chart/v1/charts/subscriptions") == 1; }));
        set->Lock();
        ASSERT_EQ(set->GetCount(), static_cast<int>(c.closes.size()));
        for (int i = 0; i < set->GetCount(); ++i)
            EXPECT_NEAR(set->GetValue(COL_CLOSE, i), c.closes[static_cast<std::size_t>(i)], 1e-9);
        EXPECT_NEAR(set->GetValue(COL_HIGH, 0), c.firstHigh, 1e-9);
        EXPECT_EQ(set->GetTime(0), MakeLocalTime(2024, 1, 10, 0, 0, 0));
        set->Unlock();
        Release(set);
        broker.ClearQueuedReplies();
        // The old subscription must be gone at the broker before the calls are cleared, or its end
        // would fall into the next case.
        ASSERT_TRUE(Eventually([&] { return broker.ChartSubscriptions().empty(); }));
        broker.ClearCalls();
    }
    EXPECT_TRUE(Logged("BARFAIL Ignoring results due to bad data 2\r\n"));
}

// Today's bar comes from the quote after the first page; the next page's bars go in front
// of it and the subscribers hear of them as well.
TEST_F(HistoryTest, EveryPageIsAnnouncedWhenTheQuoteAddsTodaysBar)
{
    broker.chartEnd = kFriday2024;
    // With 200 bars a page, 300 bars take two pages; today's bar from the quote makes 301.
    broker.chartPageLimit = 200;
    StartFeed();
    auto [quote, quoteWaiter] = Watch("AAA");
    feed->StartStreaming();
    // The quote has to be there before the chart is asked for, so that today's bar can be added
    // between the two pages.
    ASSERT_TRUE(quoteWaiter->WaitFor(CSN_LOADED));
    auto [set, waiter] = Chart("AAA", 0, 300);
    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED, 2));
    EXPECT_EQ(ChartCalls().size(), 2u);
    const std::vector<std::int32_t> times = Times(set);
    ASSERT_EQ(times.size(), 301u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(times[299], MakeLocalTime(2024, 1, 12, 0, 0, 0));
    EXPECT_EQ(times[300], MakeLocalTime(2030, 1, 15, 0, 0, 0)); // the quote's day
}

TEST_F(HistoryTest, StreamedBarsUpdateAppendAndRewriteOnAWorkerThread)
{
    broker.chartEnd = kTuesday2025;
    // Shared with the handler, which the feed may still hold when the test's own variables are
    // gone.
    auto positions = std::make_shared<std::atomic<int>>(0);
    StartFeed();
    // An account stream beside the chart's bar stream, each with its own reference id.
    const int positionsId = feed->NextReferenceId();
    struct Counter : IStreamHandler
    {
        explicit Counter(std::shared_ptr<std::atomic<int>> count) : count(std::move(count)) {}
        int Handle(const Json::Value&, int id) override
        {
            ++*count;
            return id;
        }
        std::shared_ptr<std::atomic<int>> count;
    };
    feed->RegisterStreamHandler(positionsId, std::make_shared<Counter>(positions));
    feed->StartStreaming();
    auto [set, waiter] = Chart("AAA", 1, 100);
    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
    // A bar can reach the feed only when the subscription exists and the streaming connection is
    // open at both ends, so all three are awaited before the first push.
    ASSERT_TRUE(Eventually(
        [&]
        {
            return broker.ChartSubscriptions().size() == 1 && feed->GetOpenCount() == 1 &&
                   broker.OpenStreamingConnections() == 1;
        }));
    const std::string reference = broker.ChartSubscriptions().begin()->first;
    EXPECT_NE(reference, std::to_string(positionsId));

    // Bars are stamped with their start, so this is the set's last one, at index 99. The same time
    // replaces it, a minute later appends index 100, and ten minutes earlier rewrites index 89.
    const long long last = kTuesday2025 - 60; // 15:59 New York time
    Json::Value bar = FakeBroker::MakeBar(last, 101, false);
    bar["Close"] = 555.0;
    ASSERT_TRUE(broker.PushBar(reference, bar));
    ASSERT_TRUE(waiter->WaitFor(CBN_LAST_BAR_CHANGED));
    set->Lock();
    EXPECT_EQ(set->GetCount(), 100);
    EXPECT_DOUBLE_EQ(set->GetValue(COL_CLOSE, 99), 555.0);
    set->Unlock();

    bar = FakeBroker::MakeBar(last + 60, 101, false);
    bar["Close"] = 556.0;
    broker.PushBar(reference, bar);
    ASSERT_TRUE(waiter->WaitFor(CBN_BAR_APPENDED));
    set->Lock();
    ASSERT_EQ(set->GetCount(), 101);
    EXPECT_EQ(set->GetTime(100), MakeLocalTime(2025, 3, 11, 16, 0, 0));
    EXPECT_DOUBLE_EQ(set->GetValue(COL_CLOSE, 100), 556.0);
    set->Unlock();

    bar = FakeBroker::MakeBar(last - 600, 101, false);
    bar["Close"] = 554.0;
    broker.PushBar(reference, bar);
    // The heartbeat carries no bar and the position belongs to the other reference id, so neither
    // may give the chart's subscriber a code.
    Json::Value heartbeat(Json::objectValue);
    heartbeat["Reason"] = "NoNewData";
    broker.PushBar(reference, heartbeat);
    Json::Value position(Json::objectValue);
    position["Tag"] = "position";
    broker.PushBar(std::to_string(positionsId), position);
    ASSERT_TRUE(waiter->WaitFor(CBN_STREAM_EVENT));
    ASSERT_TRUE(Eventually([&] { return positions->load() == 1; }));
    set->Lock();
    EXPECT_DOUBLE_EQ(set->GetValue(COL_CLOSE, 89), 554.0);
    set->Unlock();
    // Three bars were pushed and three codes heard, one of each kind.
    EXPECT_EQ(waiter->Count(CBN_LAST_BAR_CHANGED) + waiter->Count(CBN_BAR_APPENDED) +
                  waiter->Count(CBN_STREAM_EVENT),
              3);
    std::lock_guard guard(waiter->lock);
    // The callbacks ran on other threads than the test's, so a subscriber must guard whatever it
    // shares with them.
    EXPECT_EQ(waiter->threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(HistoryTest, TheLastSubscriberStopsTheBarStream)
{
    broker.chartEnd = kFriday2024;
    StartFeed();
    auto [set, waiter] = Chart("AAA", 0, 30);
    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
    ASSERT_TRUE(Eventually([&] { return broker.ChartSubscriptions().size() == 1; }));
    const std::string reference = broker.ChartSubscriptions().begin()->first;
    int id = 0;
    // The broker knows the subscription by the text of the number under which the feed keeps the
    // stream's handler.
    ASSERT_EQ(std::from_chars(reference.data(), reference.data() + reference.size(), id).ec, std::errc());
    ASSERT_TRUE(feed->HasStreamHandler(id));
    Release(set);
    // Once the broker has lost the subscription, the handler and the stream entry must be gone
    // too; a leftover would still be matched to that id.
    ASSERT_TRUE(Eventually([&] { return broker.ChartSubscriptions().empty(); }));
    EXPECT_FALSE(feed->HasStreamHandler(id));
    EXPECT_TRUE(feed->GetBarStreams().GetStreams().empty());
    EXPECT_TRUE(Logged("Stopping Bar Streaming AAA " + reference + "\r\n"));
}

TEST_F(HistoryTest, StockOptionsAreNeverBarStreamed)
{
    broker.chartEnd = kFriday2024;
    StartFeed();
    COptionList* chain = feed->GetOptionList("AAA");
    feed->SubscribeOptionList(chain, nullptr, 0);
    // The contract becomes known only when the option chain has loaded, so the chart has to wait
    // for it.
    ASSERT_TRUE(Eventually([&] { return feed->FindInstrument("AAA/18F30C40:XCBF") != nullptr; }));
    auto [set, waiter] = Chart("AAA/18F30C40:XCBF", 0, 20);
    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
    // The option's bars are per share; the set carries the contract's hundred shares.
    set->Lock();
    EXPECT_EQ(set->GetMultiplier(), 100.0);
    set->Unlock();
    // The start line spells the exchange in lower case and the stop line in upper case; Logged
    // compares exactly, so each is expected as written.
    ASSERT_TRUE(Eventually([&] { return Logged("Not Starting Bar Streaming for AAA/18F30C40:xcbf\r\n"); }));
    Release(set);
    EXPECT_TRUE(Logged("Not Stopping Bar Streaming for AAA/18F30C40:XCBF\r\n"));
    EXPECT_EQ(broker.CountCalls("POST", "chart/v1/charts/subscriptions"), 0);
    feed->UnsubscribeOptionList(chain, nullptr, 0);
}

TEST_F(HistoryTest, NoLockOfTheSetIsHeldWhileAPageIsOnItsWay)
{
    broker.chartEnd = kFriday2024;
    StartFeed();
    // Held before the chart is requested, so the first page is certain to be under way when the
    // reader tries the lock.
    broker.HoldCalls("chart/v1/charts/?");
    auto [set, waiter] = Chart("AAA", 0, 30);
    ASSERT_TRUE(Eventually([&] { return !ChartCalls().empty(); }));
    // The lock is tried on a second thread, so a lock held during the request shows up as a
    // timeout and does not hang the test.
    auto reader = std::async(std::launch::async,
                             [set = set]
                             {
                                 set->Lock();
                                 const int state = set->GetState();
                                 set->Unlock();
                                 return state;
                             });
    const bool answered = reader.wait_for(10s) == std::future_status::ready;
    // Released before the assertion: a failed ASSERT returns at once, and the future's destructor
    // would then wait for a reader that might need the page to arrive.
    broker.ReleaseCalls();
    ASSERT_TRUE(answered);
    EXPECT_EQ(reader.get(), DATASET_REQUESTED);
    EXPECT_TRUE(waiter->WaitFor(CBN_LOADED));
}

TEST_F(HistoryTest, StreamedDailyBarsUpdateTheLastDayAppendTheNextAndRewriteEarlierOnes)
{
    broker.chartEnd = kFriday2024;
    StartFeed();
    feed->StartStreaming();
    auto [set, waiter] = Chart("AAA", 0, 30);
    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
    ASSERT_TRUE(Eventually(
        [&]
        {
            return broker.ChartSubscriptions().size() == 1 && feed->GetOpenCount() == 1 &&
                   broker.OpenStreamingConnections() == 1;
        }));
    const std::string reference = broker.ChartSubscriptions().begin()->first;
    // Daily bars are stamped midnight UTC, so 21 hours are taken off 21:00.
    const long long friday = kFriday2024 - 21 * 3600; // the daily bar's UTC date
    const struct
    {
        long long time;
        double close;
        int code;
        int count; // bars afterwards
        int index; // the bar that holds the close
    } cases[] = {
        {friday, 555, CBN_LAST_BAR_CHANGED, 30, 29},
        {friday + 3 * 86400, 556, CBN_BAR_APPENDED, 31, 30}, // Monday
        {friday - 2 * 86400, 554, CBN_STREAM_EVENT, 31, 27}, // Wednesday
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        Json::Value bar = FakeBroker::MakeBar(c.time, 101, false);
        bar["Close"] = c.close;
        ASSERT_TRUE(broker.PushBar(reference, bar));
        ASSERT_TRUE(waiter->WaitFor(c.code));
        set->Lock();
        EXPECT_EQ(set->GetCount(), c.count);
        EXPECT_DOUBLE_EQ(set->GetValue(COL_CLOSE, c.index), c.close);
        set->Unlock();
    }
    set->Lock();
    EXPECT_EQ(set->GetTime(30), MakeLocalTime(2024, 1, 15, 0, 0, 0));
    set->Unlock();
}

TEST_F(HistoryTest, ASilentBarStreamIsSubscribedAgain)
{
    broker.chartEnd = kFriday2024;
    BrokerSettings settings = FastSettings();
    // After one second without data the feed treats the stream as dead, which keeps the test
    // short.
    settings.silenceLimitSeconds = 1;
    StartFeed(settings);
    feed->StartStreaming();
    auto [set, waiter] = Chart("AAA", 0, 30);
    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
    ASSERT_TRUE(Eventually([&] { return broker.ChartSubscriptions().size() == 1; }));
    const std::string reference = broker.ChartSubscriptions().begin()->first;
    broker.SetSilent(true);
    ASSERT_TRUE(Eventually([&] { return broker.CountCalls("POST", "chart/v1/charts/subscriptions") >= 2; }));
    // The old subscription is deleted as well, and the new one takes over its reference id.
    EXPECT_GE(broker.CountCalls("DELETE", "chart/v1/charts/subscriptions/"), 1);
    EXPECT_TRUE(Logged("Restarting Bar chart AAA 1440\r\n"));
    // The same reference id: the records still reach the set's stream.
    ASSERT_TRUE(Eventually([&] { return broker.ChartSubscriptions().size() == 1; }));
    EXPECT_EQ(broker.ChartSubscriptions().begin()->first, reference);
}

// A 45-minute set is built from the broker's 15-minute bars: three to a bar, also where a
// page ends inside a bar and when the stream brings a newer version of a broker bar.
TEST_F(HistoryTest, ALongerIntervalMergesTheBrokersBars)
{
    broker.chartEnd = kTuesday2025;
    // The 20 bars need 60 broker bars. The newest 25 begin at 09:45 on Tuesday, inside the 09:30
    // bar, so the first page ends with a bar that the second has to complete.
    broker.chartPageLimit = 25;
    StartFeed();
    feed->StartStreaming();
    auto [set, waiter] = Chart("AAA", 45, 20);

    // The expected bars, from the broker's: 09:30, 10:15, ... on the exchange's clock.
    struct Expected
    {
        std::int32_t time;
        std::vector<Json::Value> parts;
    };
    std::vector<Expected> expected;
    for (long long utc : FakeBroker::BarTimes(15, kTuesday2025, 60))
    {
        const std::int32_t local = UtcToLocalTime(static_cast<std::time_t>(utc));
        const std::int32_t day = local - local % 86400;
        // Rounds down to a 45-minute step counted from the 09:30 opening (34200 seconds). 10:00 is
        // 1800 seconds in and falls to 09:30; 15:45 is 22500 seconds in, eight whole steps, and
        // falls to 15:30.
        const std::int32_t aligned = day + 34200 + (local - day - 34200) / 2700 * 2700;
        if (expected.empty() || expected.back().time != aligned)
            expected.push_back({aligned, {}});
        expected.back().parts.push_back(FakeBroker::MakeBar(utc, 101, false));
    }
    // A day of 26 quarter hours gives nine bars, the last with only two parts. Sixty broker bars
    // cover Tuesday, Monday and the last eight of Friday, so 9 + 9 + 3 = 21 bars, one more than
    // asked for.
    ASSERT_EQ(expected.size(), 21u);

    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED, 3));
    const auto calls = ChartCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Get("Horizon"), "15");
    EXPECT_EQ(calls[0].Get("Count"), "60");
    // One broker bar overlaps between pages, so 60 - 25 + 1 = 36.
    EXPECT_EQ(calls[1].Get("Count"), "36");
    set->Lock();
    ASSERT_EQ(set->GetCount(), 21);
    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<Json::Value>& parts = expected[static_cast<std::size_t>(i)].parts;
        double high = parts[0]["High"].asDouble(), low = parts[0]["Low"].asDouble(), volume = 0;
        for (const Json::Value& part : parts)
        {
            high = std::max(high, part["High"].asDouble());
            low = std::min(low, part["Low"].asDouble());
            volume += part["Volume"].asDouble();
        }
        EXPECT_EQ(set->GetTime(i), expected[static_cast<std::size_t>(i)].time);
        EXPECT_DOUBLE_EQ(set->GetValue(COL_OPEN, i), parts.front()["Open"].asDouble());
        EXPECT_DOUBLE_EQ(set->GetValue(COL_HIGH, i), high);
        EXPECT_DOUBLE_EQ(set->GetValue(COL_LOW, i), low);
        EXPECT_DOUBLE_EQ(set->GetValue(COL_CLOSE, i), parts.back()["Close"].asDouble());
        EXPECT_DOUBLE_EQ(set->GetValue(COL_VOLUME, i), volume);
    }
    set->Unlock();

    // The last bar holds 15:30 and 15:45; the stream brings 15:45 twice, then 16:15 and 16:30.
    ASSERT_TRUE(Eventually(
        [&]
        {
            return broker.ChartSubscriptions().size() == 1 && feed->GetOpenCount() == 1 &&
                   broker.OpenStreamingConnections() == 1;
        }));
    const std::string reference = broker.ChartSubscriptions().begin()->first;
    const double firstVolume = expected.back().parts.front()["Volume"].asDouble();
    const double firstOpen = expected.back().parts.front()["Open"].asDouble();
    const struct
    {
        long long utc;
        double high, volume;
        int code;
        int count;
        double lastHigh, lastVolume;
    } pushes[] = {
        {kTuesday2025 - 900, 999, 1, CBN_LAST_BAR_CHANGED, 21, 999, firstVolume + 1},
        {kTuesday2025 - 900, 998, 2, CBN_LAST_BAR_CHANGED, 21, 998, firstVolume + 2},
        {kTuesday2025 + 900, 300, 5, CBN_BAR_APPENDED, 22, 300, 5},
        {kTuesday2025 + 1800, 301, 6, CBN_LAST_BAR_CHANGED, 22, 301, 11},
    };
    for (const auto& push : pushes)
    {
        SCOPED_TRACE(push.volume);
        // The same code comes more than once, so each push waits for one more than was heard
        // before it.
        const int heard = waiter->Count(push.code);
        Json::Value bar = FakeBroker::MakeBar(push.utc, 101, false);
        bar["High"] = push.high;
        bar["Volume"] = push.volume;
        ASSERT_TRUE(broker.PushBar(reference, bar));
        ASSERT_TRUE(waiter->WaitFor(push.code, heard + 1));
        set->Lock();
        EXPECT_EQ(set->GetCount(), push.count);
        EXPECT_DOUBLE_EQ(set->GetValue(COL_HIGH, push.count - 1), push.lastHigh);
        EXPECT_DOUBLE_EQ(set->GetValue(COL_VOLUME, push.count - 1), push.lastVolume);
        set->Unlock();
    }
    set->Lock();
    // New versions of 15:45 leave the open alone, which belongs to the 15:30 part.
    EXPECT_DOUBLE_EQ(set->GetValue(COL_OPEN, 20), firstOpen);
    EXPECT_EQ(set->GetTime(21), MakeLocalTime(2025, 3, 11, 16, 15, 0));
    EXPECT_DOUBLE_EQ(set->GetValue(COL_OPEN, 21),
                     FakeBroker::MakeBar(kTuesday2025 + 900, 101, false)["Open"].asDouble());
    set->Unlock();
}

// A first page of any other shape ends in "failed" for the subscribers, with the set's bar
// stream gone; the symbol then loads anew once the set was let go.
TEST_F(HistoryTest, FirstPagesOfAnyShapeFailTheSetAndItLoadsAgain)
{
    Json::Value valid;
    ASSERT_TRUE(ParseBrokerJson(R"({"Data":[]})", valid));
    std::vector<reply_shapes::Shape> shapes = reply_shapes::AllShapes(valid, {"Data"});
    // Two more bodies have a proper Data array whose entries are no bars, or are bars whose fields
    // have the wrong types.
    for (const char* body : {R"({"Data":[7,"x",[],null]})",
                             R"({"Data":[{"Time":7,"Open":"x","High":[],"Low":{},"Close":true}]})"})
        shapes.push_back({body, body, true});
    StartFeed();
    for (const reply_shapes::Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        broker.QueueReply("chart/v1/charts/?AssetType=Stock&Count=300", {200, shape.body});
        auto [set, waiter] = Chart("AAA", 1, 300);
        ASSERT_TRUE(waiter->WaitFor(CBN_FAILED));
        set->Lock();
        EXPECT_EQ(set->GetState(), DATASET_FAILED);
        set->Unlock();
        EXPECT_TRUE(Eventually([&] { return feed->GetBarStreams().GetStreams().empty(); }));
        // The calls are not cleared between the shapes, so this covers all of them so far: no
        // failed set ever subscribed to bars.
        EXPECT_EQ(broker.CountCalls("POST", "chart/v1/charts/subscriptions"), 0);
        Release(set);
        broker.ClearQueuedReplies();
    }
    // The same symbol and interval with the broker's ordinary reply: an earlier failure must not
    // stick to the symbol.
    auto [set, waiter] = Chart("AAA", 1, 300);
    ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
    set->Lock();
    EXPECT_EQ(set->GetState(), DATASET_LOADED);
    EXPECT_EQ(set->GetCount(), 300);
    set->Unlock();
    EXPECT_FALSE(feed->IsExiting());
}

// The bar subscription's reply is not read: any JSON answer with 201 makes the stream, a body
// that is no JSON loses only the live updates. Streamed bars of another shape change nothing.
TEST_F(HistoryTest, BarSubscriptionRepliesAndStreamedBarsOfAnyShapeChangeNothingElse)
{
    StartFeed();
    // One symbol a case, all held to the end: a stream's end would reach the broker meanwhile.
    const char* const symbols[] = {"AAA", "BBB", "CCC", "DDD", "ZZZ", "EURUSD"};
    const std::vector<reply_shapes::Shape> shapes = reply_shapes::BasicShapes();
    ASSERT_LE(shapes.size(), std::size(symbols));
    // Streams opened so far. Sets are kept until TearDown, so the feed's stream count only grows
    // and must equal this after each case.
    std::size_t streaming = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i)
    {
        const reply_shapes::Shape& shape = shapes[i];
        SCOPED_TRACE(shape.name);
        broker.ClearCalls();
        broker.QueueReply("chart/v1/charts/subscriptions", {201, shape.body});
        auto [set, waiter] = Chart(symbols[i], 1, 300);
        ASSERT_TRUE(waiter->WaitFor(CBN_LOADED));
        Json::Value reply;
        // Says which bodies leave a stream behind: those that parse as JSON and are not null.
        const bool streams = ParseBrokerJson(shape.body, reply) && !reply.isNull();
        streaming += streams ? 1 : 0;
        ASSERT_TRUE(
            Eventually([&] { return broker.CountCalls("POST", "chart/v1/charts/subscriptions") == 1; }));
        ASSERT_TRUE(Eventually([&] { return feed->GetBarStreams().GetStreams().size() == streaming; }));
        if (!streams)
            continue;
        for (const auto& stream : feed->GetBarStreams().GetStreams())
        {
            // The streams of earlier cases are still in the list, so the one for this symbol is
            // picked out.
            if (stream->GetContext().symbol != symbols[i])
                continue;
            for (const reply_shapes::Shape& message : reply_shapes::AllShapes(
                     FakeBroker::MakeBar(kTuesday2025, 101, false), {"Time", "Open", "High", "Low", "Close"}))
            {
                Json::Value bar;
                ParseBrokerJson(message.body, bar);
                // A bar without its time is no bar; one with odd prices keeps what it has.
                if (JsonMember(bar, "Time").isString())
                    continue;
                // Handed directly to the feed, past the broker, with the stream's current sequence
                // number. Zero is the answer expected for a message without a usable time.
                EXPECT_EQ(feed->OnBarStreamMessage(*stream, bar, stream->GetContext().sequence), 0)
                    << message.name;
            }
        }
        // Whatever the odd messages held, the subscriber must not have heard of a changed,
        // appended or rewritten bar.
        EXPECT_EQ(waiter->Count(CBN_LAST_BAR_CHANGED) + waiter->Count(CBN_BAR_APPENDED) +
                      waiter->Count(CBN_STREAM_EVENT),
                  0);
    }
}
