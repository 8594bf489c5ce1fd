// The shared options-volume fetch: one request per key, late subscribers
// served from the stored reply, failures told and fetched again, and no
// callback after a subscriber has left.
#include "studies/optionsvolume/OptionsVolumeMapStudyManager.h"

#include "dataservice/lookback/WorkerThread.h"
#include "tests/dataservice/DataServiceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace ovmmanager_test
{
// What one subscriber heard.
struct Listener
{
    std::atomic<int> replies{0};
    std::atomic<int> failures{0};

    // The returned callback holds a plain pointer to this listener, so the listener must outlive
    // any fetch that may still call it. Each test therefore settles after its last Subscribe,
    // before its local listeners go out of scope.
    OptionsVolumeMapStudyManager::Callback Callback()
    {
        // A null reply is how a failure is told. The conditional yields the chosen counter itself,
        // so the increment lands on exactly one of the two.
        return [this](const OptionsVolumeMapStudyRequest&, std::shared_ptr<OptionsVolumeMapStudyResponse> reply)
        { ++(reply ? replies : failures); };
    }
};

class OptionsVolumeMapStudyManagerTest : public DataServiceFixture
{
protected:
    void SetUp() override
    {
        DataServiceFixture::SetUp();
        StartSession(MakeClient());
        manager = std::make_unique<OptionsVolumeMapStudyManager>(client.get());
    }
    void TearDown() override
    {
        // The order matters: running fetches finish first, then the manager goes, as it was built
        // on the raw client pointer, and only then the fixture is torn down. Resetting is harmless
        // if a test has already dropped the manager.
        EXPECT_TRUE(WorkerThread::WaitForAll(60000));
        manager.reset();
        DataServiceFixture::TearDown();
    }
    static bool Settle() { return WorkerThread::WaitForAll(60000); }

    std::unique_ptr<OptionsVolumeMapStudyManager> manager;
};

TEST_F(OptionsVolumeMapStudyManagerTest, OneFetchPerKeyAndLateSubscribersGetTheStoredReply)
{
    const OptionsVolumeMapStudyRequest key{"SPY", 5, 10, 5, "t"};
    // The copies are equal as keys but have different addresses. The address passed to Subscribe
    // tells subscribers of one key apart, and Unsubscribe needs the same one.
    const OptionsVolumeMapStudyRequest first = key, second = key, late = key;
    Listener a, b, c;
    manager->Subscribe(a.Callback(), key, &first);
    manager->Subscribe(b.Callback(), key, &second);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(service.CountCalls("/data/ovmstudy"), 1);
    EXPECT_EQ(a.replies, 1);
    EXPECT_EQ(b.replies, 1);

    manager->Subscribe(c.Callback(), key, &late);
    // Checked before settling, so the callback must have run inside Subscribe.
    EXPECT_EQ(c.replies, 1) << "served at once from the entry";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(service.CountCalls("/data/ovmstudy"), 1);
    EXPECT_EQ(a.replies, 1);
}

TEST_F(OptionsVolumeMapStudyManagerTest, KeysThatDifferInAnyFieldFetchApart)
{
    // Each entry after the first changes one field of it, for example 5 to 6 or "t" to "u", so six
    // keys must give six requests.
    const OptionsVolumeMapStudyRequest keys[] = {
        {"SPY", 5, 10, 5, "t"}, {"SPY", 6, 10, 5, "t"}, {"SPY", 5, 0, 5, "t"},
        {"SPY", 5, 10, 3, "t"}, {"SPY", 5, 10, 5, "u"}, {"QQQ", 5, 10, 5, "t"},
    };
    Listener listener;
    for (const OptionsVolumeMapStudyRequest& key : keys)
        manager->Subscribe(listener.Callback(), key, &key);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(service.CountCalls("/data/ovmstudy"), 6);
    EXPECT_EQ(listener.replies, 6);
}

TEST_F(OptionsVolumeMapStudyManagerTest, AFailureReachesTheSubscribersAndTheNextSubscriptionFetchesAgain)
{
    const OptionsVolumeMapStudyRequest key{"SPY", 5, 10, 5, "t"};
    const OptionsVolumeMapStudyRequest first = key, second = key;
    Listener a, b;
    service.SetFault(FakeFault::Json500);
    manager->Subscribe(a.Callback(), key, &first);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(a.failures, 1);
    EXPECT_EQ(a.replies, 0);

    service.ClearFaults();
    manager->Subscribe(b.Callback(), key, &second);
    ASSERT_TRUE(Settle());
    // The failed request counts too: one that got the fault and one after it was cleared.
    EXPECT_EQ(service.CountCalls("/data/ovmstudy"), 2);
    EXPECT_EQ(a.replies, 1) << "the waiting subscriber gets the new fetch too";
    EXPECT_EQ(b.replies, 1);
}

TEST_F(OptionsVolumeMapStudyManagerTest, AnEmptySymbolFailsWithoutARequest)
{
    const OptionsVolumeMapStudyRequest key{"", 5, 10, 5, "t"};
    Listener a;
    manager->Subscribe(a.Callback(), key, &key);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(service.CountCalls("/data/ovmstudy"), 0);
    EXPECT_EQ(a.failures, 1);
}

TEST_F(OptionsVolumeMapStudyManagerTest, NoCallbackAfterUnsubscribeAndTheLastOneRemovesTheEntry)
{
    const OptionsVolumeMapStudyRequest key{"SPY", 5, 10, 5, "t"};
    const OptionsVolumeMapStudyRequest first = key, second = key;
    Listener a, b;
    // The delay is meant to keep the fetch running while the first subscriber leaves; a reply that
    // came sooner would already have been counted.
    service.SetDelay(300);
    manager->Subscribe(a.Callback(), key, &first);
    manager->Subscribe(b.Callback(), key, &second);
    manager->Unsubscribe(key, &first);
    EXPECT_EQ(manager->GetSubscriberCount(key), 1u);
    ASSERT_TRUE(Settle());
    // The sum covers both outcomes: leaving must not be reported as a failure either.
    EXPECT_EQ(a.replies + a.failures, 0);
    EXPECT_EQ(b.replies, 1);

    manager->Unsubscribe(key, &second);
    EXPECT_FALSE(manager->HasEntry(key));

    // A new subscription after all had left fetches anew; leaving while it
    // runs drops its reply.
    manager->Subscribe(a.Callback(), key, &first);
    manager->Unsubscribe(key, &first);
    ASSERT_TRUE(Settle());
    // One request served the first two subscribers; the second was still sent although its only
    // subscriber left at once.
    EXPECT_EQ(service.CountCalls("/data/ovmstudy"), 2);
    EXPECT_EQ(a.replies + a.failures, 0);
    EXPECT_FALSE(manager->HasEntry(key));
}

TEST_F(OptionsVolumeMapStudyManagerTest, TheManagerMayGoWhileAFetchRuns)
{
    const OptionsVolumeMapStudyRequest key{"SPY", 5, 10, 5, "t"};
    Listener a;
    service.SetDelay(200);
    manager->Subscribe(a.Callback(), key, &key);
    // Destroyed with the fetch still under way: the worker must finish without the manager, and
    // the listener hears neither a reply nor a failure.
    manager.reset();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(a.replies + a.failures, 0);
}
} // namespace ovmmanager_test
