/*
 * Checks how FeedSubscriptionSet takes, shares and releases feed objects, both live ones from a
 * fake feed and dated ones from a fake look-back manager. The getters choose the side by date: -1
 * goes to the feed, a date such as 20240105 to the installed manager. Callbacks append the code
 * they receive to one static list, which the tests compare with the codes expected. The fixture
 * installs the manager before each test and takes it out afterwards, and the fakes' counters show
 * how many requests and releases a set caused.
 */
#include "core/data/FeedSubscriptionSet.h"
#include "core/data/LookbackManagerInterface.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace subscriptionsettest
{
std::vector<int>& Codes()
{
    static std::vector<int> codes;
    return codes;
}

void OnQuote(CSN_type code, CSnapshot*, FeedUserWord)
{
    Codes().push_back(code);
}

void OnList(CON_type code, COptionList*, FeedUserWord)
{
    Codes().push_back(code);
}

void OnSet(CBN_type code, CDataSet*, FeedUserWord)
{
    Codes().push_back(code);
}

// The historical side: keeps its own lists and records, answers when told to.
class FakeLookback : public ILookbackManager
{
public:
    ~FakeLookback() override
    {
        for (auto& [key, cache] : records)
            delete cache;
    }

    COptionList* GetOptionList(const std::string& symbol, int date) override
    {
        // One list per symbol and date, for example under "IBM@20240105". The fake owns it, so a
        // test may still read the list after the set has released it.
        auto& list = lists[symbol + "@" + std::to_string(date)];
        if (!list)
            list = std::make_unique<COptionList>(symbol);
        return list.get();
    }
    CSnapshot* GetSnapshot(const std::string& symbol, const std::string&, int date) override
    {
        // A reference into the map, so the new record is stored by the assignment below. Later
        // calls for the same key add another handle to that record.
        CSnapshotCache*& cache = records[symbol + "@" + std::to_string(date)];
        if (!cache)
            cache = new CSnapshotCache(symbol);
        return cache->AddHandle();
    }
    LookbackRegistration Subscribe(const std::string& symbol, int date, FeedUserWord) override
    {
        ++subscribes;
        // The registration is just the key string. Connect casts it back unchecked, so it must be
        // given one made here.
        return std::make_shared<std::string>(symbol + "@" + std::to_string(date));
    }
    void Connect(const LookbackRegistration& request, LookbackSlot slot, FeedUserWord) override
    {
        slots[*static_cast<const std::string*>(request.get())].push_back(std::move(slot));
    }
    void ReleaseSnapshot(CSnapshot* handle, LookbackRegistration) override
    {
        // The owner is reached through the handle, so the handle is detached from its record
        // before it is deleted.
        handle->GetOwner()->RemoveHandle(handle);
        delete handle;
        ++releases;
    }
    void ReleaseOptionList(COptionList* list, OptionListCallback callback, FeedUserWord user,
                           LookbackRegistration) override
    {
        list->RemoveSubscriber(callback, user);
        ++releases;
    }
    void ReleaseDataSet(CDataSet*, LookbackRegistration) override { ++releases; }

    void Answer(const std::string& key, const HistoricalChainReply& reply)
    {
        // Runs the slots on the caller's thread. Releasing does not remove them from the map, so
        // an answer after a release still reaches the slot, and it is the slot that must stay
        // silent.
        for (const LookbackSlot& slot : slots[key])
            slot(reply);
    }

    std::map<std::string, std::unique_ptr<COptionList>> lists;
    std::map<std::string, CSnapshotCache*> records;
    std::map<std::string, std::vector<LookbackSlot>> slots;
    int subscribes = 0;
    int releases = 0;
};

class FeedSubscriptionSetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list is static and would otherwise carry codes over from an earlier test.
        Codes().clear();
        SetLookbackManager(&lookback);
    }
    // The manager is a member of the fixture, so its pointer is taken out before the fixture is
    // destroyed.
    void TearDown() override { SetLookbackManager(nullptr); }

    CFakeFeed feed;
    FakeLookback lookback;
};

TEST_F(FeedSubscriptionSetTest, AnObjectIsSubscribedOncePerSet)
{
    FeedSubscriptionSet set(&feed);
    CSnapshot* handle = set.GetSnapshot("IBM", "IBM", -1);
    EXPECT_TRUE(set.SubscribeQuote(handle, OnQuote, 1));
    // A different user word makes no difference: the set goes by the object, so the second call is
    // refused and the feed sees one subscription.
    EXPECT_FALSE(set.SubscribeQuote(handle, OnQuote, 2));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetQuoteSubscribeCount("IBM"), 1);
    set.Clear();
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetQuoteUnsubscribeCount("IBM"), 1);
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);

    // Cleared, the same data set subscribes again.
    CDataSet* data = feed.GetDataSet("IBM", 0, false, 10, 0, 0);
    EXPECT_TRUE(set.SubscribeDataSet(data, OnSet, 0));
    set.Clear();
    // Clearing dropped the only subscription, so the data set is fetched anew and its history
    // requested a second time.
    data = feed.GetDataSet("IBM", 0, false, 10, 0, 0);
    EXPECT_TRUE(set.SubscribeDataSet(data, OnSet, 0));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetHistoryRequestCount("IBM"), 2);
}

TEST_F(FeedSubscriptionSetTest, SharedHandlesReleaseWhenTheLastSetDropsThem)
{
    // Both orders are tried, since the set that subscribed first may go before or after the one
    // that joined it.
    for (const bool firstGoesFirst : {true, false})
    {
        SCOPED_TRACE(firstGoesFirst);
        CFakeFeed local;
        auto first = std::make_unique<FeedSubscriptionSet>(&local);
        auto second = std::make_unique<FeedSubscriptionSet>(&local);
        CDataSet* data = local.GetDataSet("IBM", 0, false, 10, 0, 0);
        EXPECT_TRUE(first->SubscribeDataSet(data, OnSet, 0));
        // False means that no new subscription was made, because the first set already has the
        // object. The second set still gets a hold on it, which is why one data set remains after
        // either of them goes.
        EXPECT_FALSE(second->SubscribeDataSet(data, OnSet, 0, first.get()));
        (firstGoesFirst ? first : second).reset();
        ASSERT_TRUE(local.WaitIdle());
        EXPECT_EQ(local.GetDataSetCounts().second, 1);
        (firstGoesFirst ? second : first).reset();
        EXPECT_EQ(local.GetDataSetCounts().second, 0);
        EXPECT_EQ(local.GetStoppedBarStreams().size(), 1u);
    }
}

TEST_F(FeedSubscriptionSetTest, RebuildingMovesHeldObjectsWithoutFeedTraffic)
{
    FeedSubscriptionSet set(&feed);
    COptionList* list = set.GetOptionList("IBM", -1);
    CDataSet* data = feed.GetDataSet("IBM", 0, false, 10, 0, 0);
    set.SubscribeOptionList(list, OnList, 0);
    set.SubscribeDataSet(data, OnSet, 0);
    ASSERT_TRUE(feed.WaitIdle());

    {
        FeedSubscriptionSet previous(&feed);
        // The swap leaves the set empty and its holdings in previous. Naming previous in the calls
        // below lets the set take the objects over, and the end of the block then destroys
        // previous without releasing them.
        previous.Swap(set);
        EXPECT_FALSE(set.SubscribeOptionList(list, OnList, 0, &previous));
        EXPECT_FALSE(set.SubscribeDataSet(data, OnSet, 0, &previous));
    }
    EXPECT_EQ(feed.GetDataSetCounts().second, 1);
    EXPECT_EQ(feed.GetHistoryRequestCount("IBM"), 1);
    EXPECT_EQ(list->releasedAt, 0);

    // A new symbol: the new set is subscribed before the old one goes.
    {
        FeedSubscriptionSet previous(&feed);
        previous.Swap(set);
        CDataSet* other = feed.GetDataSet("MSFT", 0, false, 10, 0, 0);
        EXPECT_TRUE(set.SubscribeDataSet(other, OnSet, 0, &previous));
        // Both data sets are live until previous goes at the end of the block, which leaves only
        // MSFT.
        EXPECT_EQ(feed.GetDataSetCounts().second, 2);
    }
    EXPECT_EQ(feed.GetDataSetCounts().second, 1);
    // The option list was not taken over in this second rebuild, so it went with previous.
    EXPECT_GT(list->releasedAt, 0);
}

TEST_F(FeedSubscriptionSetTest, LiveOptionListGetterRecordsNoOrigin)
{
    FeedSubscriptionSet set(&feed);
    COptionList* list = set.GetOptionList("IBM", -1);
    EXPECT_TRUE(set.SubscribeOptionList(list, OnList, 0));
    EXPECT_EQ(lookback.subscribes, 0);
    EXPECT_EQ(feed.GetOptionListRequestCount("IBM"), 1);
}

TEST_F(FeedSubscriptionSetTest, HistoricalOptionListLoadsFromTheReply)
{
    FeedSubscriptionSet set(&feed);
    COptionList* list = set.GetOptionList("IBM", 20240105);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(set.SubscribeOptionList(list, OnList, 7));
    EXPECT_EQ(lookback.subscribes, 1);
    EXPECT_EQ(list->GetSubscriberCount(), 1);
    EXPECT_EQ(feed.GetOptionListRequestCount("IBM"), 0);

    HistoricalChainReply reply{"1", "0", "0", "IBM", {}};
    // The 105 call is added before the 100 call, so finding 100 first afterwards shows that the
    // list orders its calls by strike.
    reply.options.push_back({COption("IBM 105C", "IBM", 105.0, 1704412800), true});
    reply.options.push_back({COption("IBM 100C", "IBM", 100.0, 1704412800), true});
    reply.options.push_back({COption("IBM 100P", "IBM", 100.0, 1704412800), false});
    lookback.Answer("IBM@20240105", reply);
    EXPECT_EQ(Codes(), std::vector<int>({CON_LOADED}));
    EXPECT_EQ(list->state, OPTIONLIST_LOADED);
    ASSERT_EQ(list->calls.size(), 2u);
    EXPECT_EQ(list->calls[0]->strike, 100.0);

    // A list that holds options keeps them; a failed reply fails it.
    lookback.Answer("IBM@20240105", reply);
    // Appending the second reply would have given four calls. The subscriber is told of the load
    // again all the same.
    EXPECT_EQ(list->calls.size(), 2u);
    reply.firstResult = "1";
    lookback.Answer("IBM@20240105", reply);
    EXPECT_EQ(list->state, OPTIONLIST_FAILED);
    EXPECT_EQ(Codes(), std::vector<int>({CON_LOADED, CON_LOADED, CON_FAILED}));

    set.Clear();
    EXPECT_EQ(lookback.releases, 1);
    EXPECT_EQ(list->GetSubscriberCount(), 0);
    lookback.Answer("IBM@20240105", reply); // released: nobody is told
    EXPECT_EQ(Codes().size(), 3u);
}

// A subscriber being told of a reply on the look-back manager's thread when the set lets
// go of it: letting go waits until the delivery has returned, and the subscriber is told
// nothing after (before, the reply's thread held the list and called on into a subscriber
// that could be gone).
std::atomic<int> g_delivering{0};
std::atomic<bool> g_proceed{false};
std::atomic<int> g_told{0};

void OnListSlowly(CON_type, COptionList*, FeedUserWord)
{
    // Goes from 0, not yet called, to 1, inside the callback, to 2, about to return. The test uses
    // it to know where the delivery stands.
    g_delivering = 1;
    while (!g_proceed)
        std::this_thread::yield();
    ++g_told;
    g_delivering = 2;
}

TEST_F(FeedSubscriptionSetTest, LettingGoWaitsForADeliveryInProgressAndIsToldNoMore)
{
    g_delivering = 0;
    g_proceed = false;
    g_told = 0;
    auto set = std::make_unique<FeedSubscriptionSet>(&feed);
    COptionList* list = set->GetOptionList("IBM", 20240105);
    ASSERT_TRUE(set->SubscribeOptionList(list, OnListSlowly, 7));
    const HistoricalChainReply reply{"1", "0", "0", "IBM", {}};
    // The answer runs the callback on this thread, which stays inside it until g_proceed is set.
    std::thread replies([&] { lookback.Answer("IBM@20240105", reply); });
    // The release must start only once the callback has been entered; otherwise the set could be
    // gone before there was a delivery to wait for.
    while (g_delivering == 0)
        std::this_thread::yield();
    std::atomic<bool> released{false};
    // Letting go is expected to block, so it gets its own thread and leaves the test thread free
    // to end the delivery.
    std::thread owner(
        [&]
        {
            set.reset();
            released = true;
        });
    // The owner cannot have let go while the subscriber is still being told.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released);
    // Has to come before the joins: the callback spins until this is set, and the owner waits for
    // the callback.
    g_proceed = true;
    owner.join();
    replies.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(g_delivering, 2);
    EXPECT_EQ(lookback.releases, 1);
    EXPECT_EQ(list->GetSubscriberCount(), 0);
    // The fake still has the slot and runs it, yet the count stays at 1.
    lookback.Answer("IBM@20240105", reply);
    EXPECT_EQ(g_told, 1);
}

TEST_F(FeedSubscriptionSetTest, HistoricalQuoteIsToldOnlyWhenItsRecordLoaded)
{
    FeedSubscriptionSet set(&feed);
    CSnapshot* handle = set.GetSnapshot("IBM", "IBM", 20240105);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(set.SubscribeQuote(handle, OnQuote, 0));
    const HistoricalChainReply reply{"1", "0", "0", "IBM", {}};
    lookback.Answer("IBM@20240105", reply);
    EXPECT_TRUE(Codes().empty());
    // The fake never fills a record, so the test marks it loaded by hand. The same reply that was
    // passed over before is now told to the subscriber.
    handle->GetOwner()->state = SNAPSHOT_LOADED;
    lookback.Answer("IBM@20240105", reply);
    EXPECT_EQ(Codes(), std::vector<int>({CSN_LOADED}));
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0); // never the live feed's
    set.Clear();
    EXPECT_EQ(lookback.releases, 1);
}

TEST_F(FeedSubscriptionSetTest, HistoricalRequestsNeedAnInstalledManager)
{
    // Undoes the installation made by SetUp.
    SetLookbackManager(nullptr);
    FeedSubscriptionSet set(&feed);
    // With no manager a dated request yields null and does not fall back on the live feed.
    EXPECT_EQ(set.GetOptionList("IBM", 20240105), nullptr);
    EXPECT_EQ(set.GetSnapshot("IBM", "IBM", 20240105), nullptr);
}
} // namespace subscriptionsettest
