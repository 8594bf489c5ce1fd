/*
 * Exercises the feed's shared entries (data sets, quotes, option lists and time sales) through a
 * fake feed: how they are shared, loaded, failed and let go. A test gets an entry, subscribes with
 * a Heard object as the user word, and compares the codes the callbacks stored there. WaitIdle
 * comes before checks that depend on work done by the feed's threads; a code checked straight
 * after a subscribe, without that wait, shows that the callback ran inside the subscribe call.
 * Counters kept by the fake feed show which requests and streams really went out.
 */
#include "core/data/DataFeed.h"
#include "core/data/OptionTable.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace datafeedtest
{
// Codes heard by one subscriber, in order.
struct Heard
{
    // Callbacks can arrive on feed threads while the test thread reads the list.
    std::mutex lock;
    std::vector<int> codes;

    void Add(int code)
    {
        std::lock_guard guard(lock);
        codes.push_back(code);
    }
    // Returns a copy, so the comparison runs without the lock and a late callback cannot change
    // the list under it.
    std::vector<int> Get()
    {
        std::lock_guard guard(lock);
        return codes;
    }
};

void OnSet(CBN_type code, CDataSet*, FeedUserWord user)
{
    reinterpret_cast<Heard*>(user)->Add(code);
}

// Shifts codes by 100 so that a list shows which callback ran: CBN_LOADED is stored as 100 +
// CBN_LOADED.
void OnSetOther(CBN_type code, CDataSet*, FeedUserWord user)
{
    reinterpret_cast<Heard*>(user)->Add(100 + code);
}

void OnQuote(CSN_type code, CSnapshot*, FeedUserWord user)
{
    reinterpret_cast<Heard*>(user)->Add(code);
}

void OnList(CON_type code, COptionList*, FeedUserWord user)
{
    reinterpret_cast<Heard*>(user)->Add(code);
}

void OnTimeSales(CSN_type code, CTimeSales*, FeedUserWord user)
{
    reinterpret_cast<Heard*>(user)->Add(code);
}

// The Heard object must stay alive until the subscription made with this word is gone, because the
// feed hands back the bare address.
FeedUserWord Word(Heard& heard)
{
    return reinterpret_cast<FeedUserWord>(&heard);
}

class DataFeedTest : public testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so every count starts from an empty
    // feed.
    CFakeFeed feed;
};

TEST_F(DataFeedTest, SameKeysShareOneSetUntilTheLastReleaseStopsItsStream)
{
    CDataSet* first = feed.GetDataSet("IBM", 0, false, 100, 0, 0);
    CDataSet* second = feed.GetDataSet("IBM", 0, false, 100, 0, 0);
    ASSERT_EQ(first, second);
    // This third get opens an entry of its own that stays open to the end, so the counts below
    // stop at 1 and not at 0.
    EXPECT_NE(first, feed.GetDataSet("IBM", 0, false, 100, 0, 1)); // price side differs
    EXPECT_EQ(feed.GetDataSetCounts().second, 2);

    Heard heard;
    feed.SubscribeDataSet(first, OnSet, Word(heard));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(heard.Get(), std::vector<int>({CBN_LOADED}));
    // Two sets are open but one stream runs: the set without a subscriber has not started any.
    EXPECT_EQ(feed.GetBarStreams().size(), 1u);

    // Drops the callback together with one of the two references. The other get still holds the
    // entry, so the count stays at 2.
    feed.UnsubscribeDataSet(first, OnSet, Word(heard));
    EXPECT_EQ(feed.GetDataSetCounts().second, 2);
    // A null callback gives back a reference that has no subscriber. It is the last one on this
    // entry, so the entry goes and its stream stops.
    feed.UnsubscribeDataSet(first, nullptr, 0);
    EXPECT_EQ(feed.GetDataSetCounts().second, 1);
    EXPECT_TRUE(feed.GetBarStreams().empty());
    ASSERT_EQ(feed.GetStoppedBarStreams().size(), 1u);
    EXPECT_EQ(feed.GetStoppedBarStreams()[0].first, "IBM");
}

// Every order of letting go ends with the entry, its quote and its bar stream gone.
TEST_F(DataFeedTest, LastReleaseOfAnyKindFreesTheEntry)
{
    enum Op
    {
        GET,
        SUB_A,
        SUB_B,
        UNSUB_A,
        UNSUB_B,
        RELEASE,
    };
    // Each list must start with GET, and its last step alone may free the entry, because the loop
    // expects a count of 1 before every later step. In "release then unsubscribe", RELEASE gives
    // back the single reference, yet subscriber A keeps the entry alive until UNSUB_A.
    struct Case
    {
        const char* name;
        std::vector<Op> ops;
    };
    const Case cases[] = {
        {"unsubscribe", {GET, SUB_A, UNSUB_A}},
        {"release then unsubscribe", {GET, SUB_A, RELEASE, UNSUB_A}},
        {"unsubscribe then release", {GET, GET, SUB_A, UNSUB_A, RELEASE}},
        {"two subscribers on one reference", {GET, SUB_A, SUB_B, UNSUB_A, UNSUB_B}},
        {"two subscribers, reverse order", {GET, SUB_A, SUB_B, UNSUB_B, UNSUB_A}},
        {"two references, interleaved", {GET, SUB_A, GET, SUB_B, UNSUB_B, RELEASE, UNSUB_A}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A feed per case keeps entries left by a failing case out of the next one's counts.
        CFakeFeed local;
        Heard a, b;
        CDataSet* set = nullptr;
        for (std::size_t i = 0; i < c.ops.size(); ++i)
        {
            EXPECT_EQ(local.GetDataSetCounts().second, i == 0 ? 0 : 1) << "before step " << i;
            switch (c.ops[i])
            {
            case GET:
                set = local.GetDataSet("MSFT", 5, false, 50, 0, 0);
                break;
            case SUB_A:
                local.SubscribeDataSet(set, OnSet, Word(a));
                break;
            case SUB_B:
                local.SubscribeDataSet(set, OnSetOther, Word(b));
                break;
            case UNSUB_A:
                local.UnsubscribeDataSet(set, OnSet, Word(a));
                break;
            case UNSUB_B:
                local.UnsubscribeDataSet(set, OnSetOther, Word(b));
                break;
            case RELEASE:
                local.UnsubscribeDataSet(set, nullptr, 0);
                break;
            }
            // Lets the work started by this step finish before the next count is taken.
            ASSERT_TRUE(local.WaitIdle());
        }
        EXPECT_EQ(local.GetDataSetCounts().second, 0);
        EXPECT_EQ(local.GetQuoteRecordCount(), 0);
        EXPECT_TRUE(local.GetBarStreams().empty());
        EXPECT_TRUE(local.GetStreamingSymbols().empty());
    }
}

TEST_F(DataFeedTest, SubscriberOfALoadedSetIsCalledAtOnceAndAlone)
{
    CDataSet* set = feed.GetDataSet("IBM", 0, false, 20, 0, 0);
    Heard first, second;
    feed.SubscribeDataSet(set, OnSet, Word(first));
    ASSERT_TRUE(feed.WaitIdle());
    ASSERT_EQ(set->GetState(), DATASET_LOADED);
    EXPECT_EQ(set->GetCount(), 20);

    feed.SubscribeDataSet(set, OnSetOther, Word(second));
    // Checked without WaitIdle, so the call must come from inside SubscribeDataSet. The first
    // subscriber's list stays as it was, and the single history request shows that the loaded bars
    // were reused.
    EXPECT_EQ(second.Get(), std::vector<int>({100 + CBN_LOADED}));
    EXPECT_EQ(first.Get(), std::vector<int>({CBN_LOADED}));
    EXPECT_EQ(feed.GetHistoryRequestCount("IBM"), 1);
}

TEST_F(DataFeedTest, FailuresReachEverySubscriber)
{
    feed.SetHistoryFails("DEAD");
    struct Case
    {
        const char* symbol;
        // True when the failure must be delivered inside the subscribe call. BAD_SYMBOL fails that
        // way and no history request is made for it, while DEAD fails once its request has been
        // answered.
        bool atOnce;
    };
    for (const Case& c : {Case{"DEAD", false}, Case{BAD_SYMBOL, true}})
    {
        SCOPED_TRACE(c.symbol);
        Heard heard;
        CDataSet* set = feed.GetDataSet(c.symbol, 0, false, 10, 0, 0);
        feed.SubscribeDataSet(set, OnSet, Word(heard));
        if (c.atOnce)
        {
            EXPECT_EQ(heard.Get(), std::vector<int>({CBN_FAILED}));
        }
        ASSERT_TRUE(feed.WaitIdle());
        // After the wait there is still exactly one code, so a failure delivered at once is not
        // reported a second time.
        EXPECT_EQ(heard.Get(), std::vector<int>({CBN_FAILED}));
        EXPECT_EQ(set->GetState(), DATASET_FAILED);
        feed.UnsubscribeDataSet(set, OnSet, Word(heard));
    }
    EXPECT_EQ(feed.GetHistoryRequestCount(BAD_SYMBOL), 0);
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
}

TEST_F(DataFeedTest, ScriptedBarsAreWrittenAndAStaleAnswerIsDropped)
{
    const std::int32_t day = MakeLocalTime(2024, 3, 4, 0, 0, 0);
    std::vector<CFakeFeed::Bar> bars;
    // Closes are 10.5, 11.5 and 12.5, so index 2 must read 12.5 once the bars are written.
    for (int i = 0; i < 3; ++i)
        bars.push_back({day + i * SECONDS_PER_DAY, 10.0 + i, 11.0 + i, 9.0 + i, 10.5 + i, 100.0, 0.0});
    feed.SetHistory("AAPL", bars);
    // The delay keeps the answer on its way while the set is subscribed and released again.
    feed.SetAnswerDelay(200);
    Heard heard;
    CDataSet* set = feed.GetDataSet("AAPL", 0, false, 3, 0, 0);
    feed.SubscribeDataSet(set, OnSet, Word(heard));
    // Released before the answer arrives: the answer finds nothing to write into.
    feed.UnsubscribeDataSet(set, OnSet, Word(heard));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_TRUE(heard.Get().empty());
    EXPECT_TRUE(feed.GetBarStreams().empty());

    // The same keys are used again after the dropped answer. The heard list is still empty here,
    // and this time the bars arrive and can be read.
    feed.SetAnswerDelay(0);
    set = feed.GetDataSet("AAPL", 0, false, 3, 0, 0);
    feed.SubscribeDataSet(set, OnSet, Word(heard));
    ASSERT_TRUE(feed.WaitIdle());
    set->Lock();
    EXPECT_EQ(set->GetCount(), 3);
    EXPECT_EQ(set->GetValue(COL_CLOSE, 2), 12.5);
    set->Unlock();
    feed.UnsubscribeDataSet(set, OnSet, Word(heard));
}

TEST_F(DataFeedTest, QuoteModesDriveTheBrokerSubscription)
{
    Heard snapshotOnly, live;
    CSnapshot* snapshot = feed.GetSnapshot("IBM", SNAPSHOT_MODE_SNAPSHOT);
    feed.SubscribeSnapshot(snapshot, OnQuote, Word(snapshotOnly));
    ASSERT_TRUE(feed.WaitIdle());
    // A snapshot-mode handle makes no streaming subscription at the broker; the streaming handle
    // below adds exactly one for the same symbol.
    EXPECT_EQ(feed.GetQuoteSubscribeCount("IBM"), 0);

    CSnapshot* streaming = feed.GetSnapshot("IBM", SNAPSHOT_MODE_STREAMING);
    feed.SubscribeSnapshot(streaming, OnQuote, Word(live));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetQuoteSubscribeCount("IBM"), 1);

    CFakeFeed::Quote quote;
    quote.last = 101.5;
    quote.bid = 101.0;
    quote.time = MakeLocalTime(2024, 3, 4, 10, 0, 0);
    // Of the two pushes, the first reaches the streaming subscriber as CSN_LOADED and the second
    // as CSN_UPDATED. The snapshot subscriber hears the load and no update.
    feed.PushQuote("IBM", quote);
    quote.last = 102.0;
    feed.PushQuote("IBM", quote);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(live.Get(), std::vector<int>({CSN_LOADED, CSN_UPDATED}));
    EXPECT_EQ(snapshotOnly.Get(), std::vector<int>({CSN_LOADED}));

    // Giving up the streaming handle ends the broker subscription, but the snapshot handle still
    // holds the quote record, so one record remains until it goes too.
    feed.ReleaseSnapshot(streaming);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetQuoteUnsubscribeCount("IBM"), 1);
    EXPECT_TRUE(feed.GetStreamingSymbols().empty());
    EXPECT_EQ(feed.GetQuoteRecordCount(), 1);
    feed.UnsubscribeSnapshot(snapshot, OnQuote, Word(snapshotOnly));
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

TEST_F(DataFeedTest, NewQuoteSymbolsReachTheBrokerInBatches)
{
    std::vector<CSnapshot*> handles;
    for (const char* symbol : {"A", "B", "C", "D"})
    {
        handles.push_back(feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING));
        // A null callback still starts the stream; there is simply nobody to call.
        feed.SubscribeSnapshot(handles.back(), nullptr, 0);
    }
    ASSERT_TRUE(feed.WaitIdle());
    // How the four symbols are split into batches is left open, so the sizes are added up: a total
    // of 4 means none was lost or sent twice.
    std::size_t requests = 0;
    for (const auto& batch : feed.GetQuoteBatches())
        requests += batch.size();
    EXPECT_EQ(requests, 4u);
    EXPECT_EQ(feed.GetStreamingSymbols(), std::set<std::string>({"A", "B", "C", "D"}));
    for (CSnapshot* handle : handles)
        feed.ReleaseSnapshot(handle);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_TRUE(feed.GetStreamingSymbols().empty());
}

// The application answers the data-limit status with a modal message: every other feed
// caller must be able to go on meanwhile.
TEST_F(DataFeedTest, DataLimitStatusIsRaisedWithoutTheRegistryLock)
{
    feed.SetRefusedSymbol("OVER");
    // A compound subscribes its members from inside its own subscribe call.
    for (const char* symbol : {"OVER", "=OVER+IBM"})
    {
        SCOPED_TRACE(symbol);
        int statusCode = 0;
        int statusCalls = 0;
        bool textWasNull = false;
        bool otherThreadGotIn = false;
        // The callback writes to locals of this loop pass by reference, so the pass ends with a
        // release and a wait for the feed to go idle.
        feed.SetStatusCallback(
            [&](int code, const char* text)
            {
                statusCode = code;
                ++statusCalls;
                textWasNull = text == nullptr;
                // Asks for the counts from a second thread while the status callback is still
                // running. If the registry lock were held around the callback, this call could not
                // finish within the ten seconds.
                auto other = std::async(std::launch::async, [&] { return feed.GetDataSetCounts(); });
                otherThreadGotIn = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            });
        Heard heard;
        CSnapshot* handle = feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        feed.SubscribeSnapshot(handle, OnQuote, Word(heard));
        ASSERT_TRUE(feed.WaitIdle());
        EXPECT_EQ(statusCode, FEED_STATUS_DATA_LIMIT);
        // One refusal gives one status call, also when the refused symbol is a member that a
        // compound subscribed.
        EXPECT_EQ(statusCalls, 1);
        EXPECT_TRUE(textWasNull);
        EXPECT_TRUE(otherThreadGotIn);
        // One refused member is enough to fail the whole compound for its subscriber, although IBM
        // itself is not refused.
        EXPECT_EQ(heard.Get(), std::vector<int>({CSN_FAILED}));
        EXPECT_EQ(feed.GetQuoteSubscribeCount("OVER"), 0);
        feed.ReleaseSnapshot(handle);
        ASSERT_TRUE(feed.WaitIdle());
    }
}

TEST_F(DataFeedTest, DisconnectedFeedLeavesNewQuotesRequested)
{
    feed.SetConnected(false);
    CSnapshot* handle = feed.GetSnapshot("IBM", SNAPSHOT_MODE_STREAMING);
    feed.SubscribeSnapshot(handle, nullptr, 0);
    // The state is already set when the subscribe returns. With no connection, no broker
    // subscription follows, and the release below still removes the record.
    EXPECT_EQ(handle->GetState(), SNAPSHOT_REQUESTED);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetQuoteSubscribeCount("IBM"), 0);
    feed.ReleaseSnapshot(handle);
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

TEST_F(DataFeedTest, OptionListsLoadOnceAndStayCachedAfterTheLastSubscriber)
{
    const std::int32_t expiry = MakeLocalTime(2024, 3, 15, 0, 0, 0);
    // The flag marks calls. The strikes are given as 100 then 95, so reading 95 at index 0 proves
    // that the list was sorted.
    feed.SetOptionChain("IBM", {{COption("IBM 100C", "IBM", 100.0, expiry), true},
                                {COption("IBM 95C", "IBM", 95.0, expiry), true},
                                {COption("IBM 100P", "IBM", 100.0, expiry), false}});
    COptionList* list = feed.GetOptionList("IBM");
    ASSERT_EQ(list, feed.GetOptionList("IBM"));
    Heard first, second;
    feed.SubscribeOptionList(list, OnList, Word(first));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(first.Get(), std::vector<int>({CON_LOADED}));
    ASSERT_EQ(list->calls.size(), 2u);
    EXPECT_EQ(list->calls[0]->strike, 95.0); // sorted by strike
    feed.SubscribeOptionList(list, OnList, Word(second));
    EXPECT_EQ(second.Get(), std::vector<int>({CON_LOADED}));

    // The return value is 1 when a subscription was removed. releasedAt stays 0 while the second
    // subscriber remains, is set once the last one leaves, and returns to 0 when the list is
    // fetched again.
    EXPECT_EQ(feed.UnsubscribeOptionList(list, OnList, Word(first)), 1);
    EXPECT_EQ(list->releasedAt, 0);
    EXPECT_EQ(feed.UnsubscribeOptionList(list, OnList, Word(second)), 1);
    EXPECT_GT(list->releasedAt, 0);
    EXPECT_EQ(feed.GetOptionList("IBM"), list);
    EXPECT_EQ(list->releasedAt, 0);
    // Still one request after two subscribers and a later get, since the cached list was handed
    // out again.
    EXPECT_EQ(feed.GetOptionListRequestCount("IBM"), 1);
    EXPECT_EQ(feed.GetOptionListCounts(), FeedCounts(1, 1));

    // A list the feed did not hand out is turned down with 0.
    COptionList unregistered("IBM");
    EXPECT_EQ(feed.UnsubscribeOptionList(&unregistered, OnList, Word(first)), 0);
}

// A view may copy a list before it has loaded; the fill and the loaded state come in one
// step under the list's lock, so a copy holds none of the chain or all of it.
TEST_F(DataFeedTest, ListCopiedWhileItsChainArrivesIsEmptyOrWhole)
{
    const std::int32_t expiry = MakeLocalTime(2024, 3, 15, 0, 0, 0);
    std::vector<CFakeFeed::ChainOption> chain;
    // 200 strikes with a call and a put each make 400 options, so a copy must hold 0 or 400.
    for (int strike = 1; strike <= 200; ++strike)
        for (bool call : {true, false})
            chain.push_back(
                {COption("IBM " + std::to_string(strike) + (call ? "C" : "P"), "IBM", strike, expiry), call});
    feed.SetOptionChain("IBM", chain);
    COptionList* list = feed.GetOptionList("IBM");
    Heard heard;
    // There is no wait after this subscribe on purpose: the copies below have to run while the
    // chain is being filled.
    feed.SubscribeOptionList(list, OnList, Word(heard));
    const auto loaded = [list]
    {
        list->Lock();
        const bool done = list->state == OPTIONLIST_LOADED || list->state == OPTIONLIST_FAILED;
        list->Unlock();
        return done;
    };
    // Ends the loop even if the list never reaches a final state.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline)
    {
        // The state is read before the copy, so the pass that first sees the list loaded still
        // makes one copy after that.
        done = loaded();
        COptionTable table;
        list->CopyToTable(table);
        ASSERT_TRUE(table.GetCount() == 0 || table.GetCount() == chain.size()) << table.GetCount();
    }
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(heard.Get(), std::vector<int>({CON_LOADED}));
    feed.UnsubscribeOptionList(list, OnList, Word(heard));
}

// Views read a list's state under the list's lock alone while the feed requests, fails and
// resets it; every change of the state is made under that lock too.
TEST_F(DataFeedTest, ListStateReadWhileItIsRequestedFailedAndReset)
{
    COptionList* list = feed.GetOptionList("NOCHAIN");
    std::atomic<bool> stop{false};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                const int state = ChainState(*list);
                // The range check relies on OPTIONLIST_NEW being the lowest state and
                // OPTIONLIST_FAILED the highest. A failed assertion here returns from the lambda
                // and so ends this reader thread, not the test body.
                ASSERT_TRUE(state >= OPTIONLIST_NEW && state <= OPTIONLIST_FAILED) << state;
                COptionTable table;
                list->CopyToTable(table);
            }
        });
    // Each round starts from a list that was reset to new, so each subscribe sends a fresh
    // request; 20 rounds give the 20 requests checked at the end.
    for (int round = 0; round < 20; ++round)
    {
        Heard heard;
        ASSERT_EQ(feed.GetOptionList("NOCHAIN"), list); // resets the failed list to new
        feed.SubscribeOptionList(list, OnList, Word(heard));
        ASSERT_TRUE(feed.WaitIdle());
        EXPECT_EQ(heard.Get(), std::vector<int>({CON_FAILED}));
        feed.UnsubscribeOptionList(list, OnList, Word(heard));
    }
    // Must come before the join, which would otherwise wait forever for the reader's loop.
    stop.store(true);
    reader.join();
    EXPECT_EQ(feed.GetOptionListRequestCount("NOCHAIN"), 20);
}

TEST_F(DataFeedTest, OptionListsFail)
{
    // Two ways to fail: NOCHAIN has no chain set up, while BAD_SYMBOL fails without any request
    // being sent.
    for (const char* symbol : {"NOCHAIN", BAD_SYMBOL})
    {
        SCOPED_TRACE(symbol);
        Heard heard, late;
        COptionList* list = feed.GetOptionList(symbol);
        feed.SubscribeOptionList(list, OnList, Word(heard));
        ASSERT_TRUE(feed.WaitIdle());
        EXPECT_EQ(heard.Get(), std::vector<int>({CON_FAILED}));
        feed.SubscribeOptionList(list, OnList, Word(late));
        // A late subscriber to a failed list is told inside its subscribe call, so no wait is
        // needed.
        EXPECT_EQ(late.Get(), std::vector<int>({CON_FAILED}));
        feed.UnsubscribeOptionList(list, OnList, Word(heard));
        feed.UnsubscribeOptionList(list, OnList, Word(late));
    }
    EXPECT_EQ(feed.GetOptionListRequestCount(BAD_SYMBOL), 0);
}

TEST_F(DataFeedTest, TimeSalesEntryIsSharedAndRecordsPrints)
{
    const TimeSalesKey key{"IBM", 1000, 0, TIMESALES_RECORD_ALL};
    CTimeSales* entry = feed.GetTimeSales(key);
    ASSERT_EQ(entry, feed.GetTimeSales({"IBM", 1000, 7, TIMESALES_RECORD_ALL})); // spare word ignored
    CTimeSales* tradesOnly = feed.GetTimeSales({"IBM", 1000, 0, TIMESALES_RECORD_TRADES});
    EXPECT_NE(entry, tradesOnly);
    Heard first, second, third;
    feed.SubscribeTimeSales(tradesOnly, 0, OnTimeSales, Word(third));
    feed.SubscribeTimeSales(entry, 0, OnTimeSales, Word(first));
    feed.SubscribeTimeSales(entry, 0, OnTimeSales, Word(second));
    // The second subscriber of an entry gets CSN_LOADED at once. The first one does not: its list
    // holds just the later update.
    EXPECT_EQ(second.Get(), std::vector<int>({CSN_LOADED}));
    ASSERT_TRUE(feed.WaitIdle());

    CFakeFeed::Quote quote;
    quote.last = 50.0;
    quote.lastSize = 300;
    quote.bid = 49.9;
    quote.bidSize = 10;
    quote.ask = 50.1;
    quote.askSize = 12;
    quote.time = MakeLocalTime(2024, 3, 4, 10, 0, 0);
    feed.PushQuote("IBM", quote);
    ASSERT_TRUE(feed.WaitIdle());
    entry->Lock();
    // The quote carries a last, a bid and an ask, which gives three records here and one in the
    // trades-only entry. The three records still reach the subscriber as a single CSN_UPDATED.
    EXPECT_EQ(entry->GetUpdates().size(), 3u);
    entry->Unlock();
    EXPECT_EQ(first.Get(), std::vector<int>({CSN_UPDATED}));
    tradesOnly->Lock();
    EXPECT_EQ(tradesOnly->GetUpdates().size(), 1u);
    tradesOnly->Unlock();
    feed.UnsubscribeTimeSales(tradesOnly, OnTimeSales, Word(third));

    feed.UnsubscribeTimeSales(entry, OnTimeSales, Word(first));
    // The second subscriber keeps the entry alive, so the same key finds it again; once that
    // subscriber leaves, nothing streams any more.
    EXPECT_EQ(feed.GetTimeSales(key), entry);
    feed.UnsubscribeTimeSales(entry, OnTimeSales, Word(second));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_TRUE(feed.GetStreamingSymbols().empty());
}

TEST(DataFeedKeys, MakeOptionKeyLettersByMonthAndSide)
{
    struct Case
    {
        int month;
        bool isCall;
        const char* key;
    };
    // The cases pin both ends of each letter range: calls run from A in January to L in December,
    // puts from M to X. In "O:IBM 25A150.00D17", 25 is the year, 150.00 the strike with two
    // decimals and 17 the day.
    const Case cases[] = {
        {1, true, "O:IBM 25A150.00D17"},
        {1, false, "O:IBM 25M150.00D17"},
        {12, true, "O:IBM 25L150.00D17"},
        {12, false, "O:IBM 25X150.00D17"},
    };
    for (const Case& c : cases)
    {
        std::string key;
        IDataFeed::MakeOptionKey(key, "IBM", 150.0, MakeLocalTime(2025, c.month, 17, 0, 0, 0), c.isCall);
        EXPECT_EQ(key, c.key);
    }
}

TEST_F(DataFeedTest, DefaultRatesFillOnlyMissingOnes)
{
    // This rate lives outside the feed, so it is saved here and put back at the end to leave other
    // tests unaffected.
    const double saved = GetInterestRatePercent();
    // Zero counts as missing, so ApplyDefaultRates replaces it with 2.0, while the one-month rate
    // of 4.5 set below is kept.
    SetInterestRatePercent(0.0);
    feed.SetInterestRate(RATE_ONE_MONTH, 4.5);
    feed.ApplyDefaultRates();
    EXPECT_EQ(feed.GetInterestRate(RATE_ONE_MONTH), 4.5);
    EXPECT_EQ(feed.GetInterestRate(RATE_SIX_MONTHS), 2.0);
    EXPECT_EQ(GetInterestRatePercent(), 2.0); // the three-month rate valuation reads
    SetInterestRatePercent(saved);
}
} // namespace datafeedtest
