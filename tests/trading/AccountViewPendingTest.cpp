/*
 * Tests how change bits from the feed's thread are gathered for the UI thread. OnAccountData looks
 * up the account's index, merges the bits that matter and posts only when nothing was waiting;
 * Take hands over the bits and clears them, so that the next change posts again. Disconnect has to
 * wait for a slot that is already running.
 */
#include "trading/account/AccountViewPending.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(AccountViewPending, OneMessagePerBatchAndOnlyTheSelectedAccountsChanges)
{
    int posts = 0;
    AccountViewPending pending(
        [](const std::string& id) { return id == "ACC-1"   ? 0
                                           : id == "ACC-2" ? 1
                                                           : -1; }, [&] { ++posts; });
    pending.OnAccountData("ACC-1", PENDING_POSITIONS);
    pending.OnAccountData("ACC-1", PENDING_POSITIONS);
    pending.OnAccountData("ACC-1", PENDING_BALANCES);
    // The bit 128 must not come out of Take below.
    pending.OnAccountData("ACC-1", 128);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(pending.Take(), PENDING_POSITIONS | PENDING_BALANCES);

    // ACC-2 has index 1 while index 0 is selected, and ACC-9 is unknown (-1): neither leaves a bit
    // or a post.
    pending.OnAccountData("ACC-2", PENDING_POSITIONS | PENDING_ORDERS | PENDING_BALANCES);
    pending.OnAccountData("ACC-9", PENDING_ORDERS);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(pending.Take(), 0u);

    // A failure counts whatever the account.
    pending.OnAccountData("ACC-2", PENDING_POSITIONS_FAILED | PENDING_POSITIONS);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(pending.Take(), PENDING_POSITIONS_FAILED);

    pending.SetSelectedIndex(1);
    pending.OnAccountData("ACC-2", PENDING_ORDERS);
    EXPECT_EQ(pending.Take(), PENDING_ORDERS);
}

TEST(AccountViewPending, DisconnectingWaitsForARunningSlotAndStopsLaterOnes)
{
    std::atomic<bool> inSlot{false};
    std::atomic<bool> release{false};
    std::atomic<int> posts{0};
    AccountViewPending pending(
        [&](const std::string&)
        {
            inSlot = true;
            while (!release)
                std::this_thread::yield();
            return 0;
        },
        [&] { ++posts; });
    std::thread feed([&] { pending.OnAccountData("ACC-1", PENDING_ORDERS); });
    while (!inSlot)
        std::this_thread::yield();
    std::atomic<bool> disconnected{false};
    std::thread ui(
        [&]
        {
            pending.Disconnect();
            disconnected = true;
        });
    // A slow machine cannot make this check fail wrongly: Disconnect may not return before release
    // is set, however long the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(disconnected.load()) << "the slot was still running";
    release = true;
    feed.join();
    ui.join();
    EXPECT_TRUE(disconnected.load());
    // The slot that was running still finished its post.
    EXPECT_EQ(posts.load(), 1);
    pending.OnAccountData("ACC-1", PENDING_ORDERS_FAILED);
    EXPECT_EQ(posts.load(), 1);
}
