#include "core/data/OptionList.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/options/OptionChainFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace optionlistregistrytest
{
using optionchainfixture::ChainEntry;

// What one subscriber heard: the codes, the threads they came on, and whether another
// thread could take the feed's registry lock meanwhile.
struct Listener
{
    CCriticalSection* registryLock = nullptr;
    std::mutex lock;
    std::vector<int> codes;
    std::vector<std::thread::id> threads;
    bool registryLockFree = false;

    std::vector<int> Codes()
    {
        std::lock_guard guard(lock);
        return codes;
    }
};

void OnList(CON_type code, COptionList*, FeedUserWord user)
{
    auto* listener = reinterpret_cast<Listener*>(user);
    bool freeElsewhere = false;
    if (listener->registryLock)
        freeElsewhere = std::async(std::launch::async,
                                   [lock = listener->registryLock]
                                   {
                                       if (!lock->TryLock())
                                           return false;
                                       lock->Unlock();
                                       return true;
                                   })
                            .get();
    std::lock_guard guard(listener->lock);
    listener->codes.push_back(code);
    listener->threads.push_back(std::this_thread::get_id());
    listener->registryLockFree = listener->registryLockFree || freeElsewhere;
}

FeedUserWord Word(Listener& listener)
{
    return reinterpret_cast<FeedUserWord>(&listener);
}

class TestFeed : public CFakeFeed
{
public:
    using CFakeFeed::GetRegistryLock;
};

class OptionListRegistryTest : public optionchainfixture::FixedClockTest
{
protected:
    void SetChain(const std::string& symbol)
    {
        std::vector<CFakeFeed::ChainOption> chain;
        for (const ChainEntry& entry :
             {ChainEntry{true, 100, 2024, 3, 15}, ChainEntry{false, 100, 2024, 3, 15}})
            chain.push_back({optionchainfixture::MakeOption(symbol, entry), entry.isCall});
        feed.SetOptionChain(symbol, chain);
    }

    TestFeed feed;
};

TEST_F(OptionListRegistryTest, CallbacksRunOnAWorkerUnderTheRegistryLock)
{
    SetChain("IBM");
    Listener first, late;
    first.registryLock = late.registryLock = &feed.GetRegistryLock();
    COptionList* list = feed.GetOptionList("IBM");
    feed.SubscribeOptionList(list, OnList, Word(first));
    feed.SubscribeOptionList(list, OnList, Word(first)); // one entry per pair
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(first.Codes(), std::vector<int>({CON_LOADED}));
    EXPECT_NE(first.threads[0], std::this_thread::get_id());
    EXPECT_FALSE(first.registryLockFree);

    feed.SubscribeOptionList(list, OnList, Word(late)); // answered before the call returns
    EXPECT_EQ(late.Codes(), std::vector<int>({CON_LOADED}));
    EXPECT_FALSE(late.registryLockFree);
    EXPECT_EQ(first.Codes().size(), 1u);
    feed.UnsubscribeOptionList(list, OnList, Word(first));
    feed.UnsubscribeOptionList(list, OnList, Word(late));
}

TEST_F(OptionListRegistryTest, ReleasedListsAreReusedUntilPurged)
{
    SetChain("IBM");
    Listener listener;
    COptionList* list = feed.GetOptionList("IBM");
    feed.SubscribeOptionList(list, OnList, Word(listener));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.UnsubscribeOptionList(list, OnList, Word(listener)), 1);
    EXPECT_EQ(list->releasedAt, Now());

    // Within the idle limit a new list leaves it alone, and getting it again reuses it loaded.
    Now() += 1800;
    feed.GetOptionList("MSFT");
    ASSERT_EQ(feed.GetOptionList("IBM"), list);
    Listener again;
    feed.SubscribeOptionList(list, OnList, Word(again));
    EXPECT_EQ(again.Codes(), std::vector<int>({CON_LOADED}));
    EXPECT_EQ(feed.GetOptionListRequestCount("IBM"), 1);
    feed.UnsubscribeOptionList(list, OnList, Word(again));

    // Past the limit only the next creation purges it.
    Now() += 1801;
    EXPECT_EQ(feed.GetOptionListCounts(), FeedCounts(1, 2));
    feed.GetOptionList("AAPL");
    EXPECT_EQ(feed.GetOptionListCounts(), FeedCounts(0, 2)); // MSFT, never subscribed, stays
    EXPECT_EQ(feed.UnsubscribeOptionList(list, OnList, Word(again)), 0);

    // The pointer kept past the purge never reaches another underlying's list, whatever
    // the allocator does with freed memory; a later list of its own key is new again.
    for (int i = 0; i < 200; ++i)
        ASSERT_NE(feed.GetOptionList("S" + std::to_string(i)), list);
    Listener stale;
    feed.SubscribeOptionList(list, OnList, Word(stale));
    EXPECT_TRUE(stale.Codes().empty());
    EXPECT_EQ(feed.UnsubscribeOptionList(list, OnList, Word(stale)), 0);
    COptionList* fresh = feed.GetOptionList("IBM");
    EXPECT_EQ(fresh->state, OPTIONLIST_NEW);
    EXPECT_TRUE(fresh->calls.empty() && fresh->puts.empty());
    feed.SubscribeOptionList(fresh, OnList, Word(stale));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(stale.Codes(), std::vector<int>({CON_LOADED}));
    EXPECT_EQ(feed.GetOptionListRequestCount("IBM"), 2);
    feed.UnsubscribeOptionList(fresh, OnList, Word(stale));
}

// A pair that is already subscribed hears each answer once, whether the list loaded
// before or after the second subscription.
TEST_F(OptionListRegistryTest, ASecondSubscriptionOfOnePairIsNotToldAgain)
{
    SetChain("IBM");
    Listener listener;
    COptionList* list = feed.GetOptionList("IBM");
    feed.SubscribeOptionList(list, OnList, Word(listener));
    ASSERT_TRUE(feed.WaitIdle());
    feed.SubscribeOptionList(list, OnList, Word(listener));
    EXPECT_EQ(listener.Codes(), std::vector<int>({CON_LOADED}));
    EXPECT_EQ(feed.UnsubscribeOptionList(list, OnList, Word(listener)), 1);
    EXPECT_EQ(list->GetSubscriberCount(), 0);
}

// A purge empties an idle list under the list's lock, after the registry's: a thread that
// holds the list (a view copying it) finds it whole until it lets go, and the purge then
// finishes, since the holder needs nothing of the registry.
TEST_F(OptionListRegistryTest, APurgeWaitsForAListHeldOnAnotherThread)
{
    COptionListRegistry registry;
    COptionList* idle = registry.Create("IDLE");
    {
        std::lock_guard<COptionList> guard(*idle);
        optionchainfixture::FillChain(*idle, {{true, 100, 2024, 3, 15}, {false, 100, 2024, 3, 15}});
    }
    registry.MarkReleased(idle);
    Now() += 1801;
    std::promise<void> locked, release;
    std::size_t seen = 0;
    std::thread holder(
        [&]
        {
            std::lock_guard<COptionList> guard(*idle);
            locked.set_value();
            release.get_future().wait();
            seen = idle->calls.size() + idle->puts.size();
        });
    locked.get_future().wait();
    std::promise<void> created;
    std::thread creator(
        [&]
        {
            registry.Create("NEW");
            created.set_value();
        });
    release.set_value();
    const bool finished =
        created.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    creator.join();
    holder.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen, 2u);
    EXPECT_EQ(registry.Find("IDLE"), nullptr);
    std::lock_guard<COptionList> guard(*idle);
    EXPECT_TRUE(idle->calls.empty() && idle->puts.empty());
}

// A chain that failed is asked for again by the next view that gets it, instead of failing
// every view until the list happens to be purged.
TEST_F(OptionListRegistryTest, AFailedChainIsRequestedAgainOnTheNextGet)
{
    Listener first, second, third;
    COptionList* list = feed.GetOptionList("IBM");
    feed.SubscribeOptionList(list, OnList, Word(first));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(first.Codes(), std::vector<int>({CON_FAILED}));

    feed.SubscribeOptionList(list, OnList, Word(second)); // the same request: the same answer
    EXPECT_EQ(second.Codes(), std::vector<int>({CON_FAILED}));
    EXPECT_EQ(feed.GetOptionListRequestCount("IBM"), 1);

    SetChain("IBM");
    ASSERT_EQ(feed.GetOptionList("IBM"), list);
    EXPECT_EQ(list->state, OPTIONLIST_NEW);
    feed.SubscribeOptionList(list, OnList, Word(third));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetOptionListRequestCount("IBM"), 2);
    EXPECT_EQ(third.Codes(), std::vector<int>({CON_LOADED}));
    EXPECT_EQ(first.Codes(), std::vector<int>({CON_FAILED, CON_LOADED})); // still subscribed
    EXPECT_EQ(list->calls.size(), 1u);
    for (Listener* listener : {&first, &second, &third})
        feed.UnsubscribeOptionList(list, OnList, Word(*listener));
}

// Idle limits by registry size, through the clock: fewer than 25 lists 1800 s, 25 to 49 600 s,
// 50 or more 300 s; a list released exactly at the cutoff stays.
TEST_F(OptionListRegistryTest, PurgeAgesFollowTheRegistrySize)
{
    for (const auto& [count, limit] : {std::pair{24, 1800}, std::pair{25, 600}, std::pair{50, 300}})
    {
        SCOPED_TRACE(count);
        COptionListRegistry registry;
        std::vector<COptionList*> lists;
        for (int i = 0; i < count; ++i)
            lists.push_back(registry.Create("S" + std::to_string(i)));
        const std::int32_t start = Now();
        registry.MarkReleased(lists[0]);
        Now() = start + 1;
        registry.MarkReleased(lists[1]);
        Now() = start + limit + 1; // lists[0] is past the limit, lists[1] exactly at it
        registry.Create("NEW");
        EXPECT_EQ(registry.Find("S0"), nullptr);
        EXPECT_EQ(registry.Find("S1"), lists[1]);
        EXPECT_EQ(registry.GetCount(), count);
        Now() = start;
    }
}
} // namespace optionlistregistrytest
