/*
 * Feeds a RiskGraphFeedState from a fake feed and checks what it leaves for its consumer: pending
 * bits, a chain copy with its index, the updated leg quotes and timer requests. The feed calls
 * plain functions that turn the user word back into the state, and the state asks for its timer
 * through a callback that the fixture records under a mutex. The tests name the expected list or
 * legs first, then subscribe, wait until the feed is idle and only then look at the state. They
 * unsubscribe before ending, because the user word is the address of a fixture member.
 */
#include "views/riskgraph/RiskGraphFeedState.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
// The user word must come from User() of a state that is still alive, since the cast back is
// unchecked.
void ForwardOptionList(CON_type code, COptionList* list, FeedUserWord user)
{
    reinterpret_cast<RiskGraphFeedState*>(user)->OnOptionList(code, list);
}

void ForwardLegQuote(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    reinterpret_cast<RiskGraphFeedState*>(user)->OnLegQuote(code, handle);
}

class FeedStateTest : public testing::Test
{
protected:
    FeedUserWord User() { return reinterpret_cast<FeedUserWord>(&state); }

    // Returns a copy taken under the lock, so a test can compare it while the callback may still
    // add entries.
    std::vector<unsigned> Timers()
    {
        std::lock_guard guard(timerMutex);
        return timers;
    }

    CFakeFeed feed;
    std::mutex timerMutex;
    std::vector<unsigned> timers;
    // Declared after the mutex and the vector its callback uses, so both exist before the state
    // and outlive it.
    RiskGraphFeedState state{[this](unsigned period)
                             {
                                 std::lock_guard guard(timerMutex);
                                 timers.push_back(period);
                             }};
};

// Three strikes, each as a call and a put, give six options named like "IBMC90" and "IBMP90".
std::vector<CFakeFeed::ChainOption> FeedStateChain(const std::string& root)
{
    std::vector<CFakeFeed::ChainOption> chain;
    for (double strike : {90.0, 100.0, 110.0})
        for (bool isCall : {true, false})
            chain.push_back({COption(root + (isCall ? "C" : "P") + std::to_string(static_cast<int>(strike)),
                                     root, strike, 1700000000),
                             isCall});
    return chain;
}

TEST_F(FeedStateTest, ALoadedChainIsCopiedIndexedAndStartsOneTimer)
{
    feed.SetOptionChain("IBM", FeedStateChain("IBM"));
    COptionList* list = feed.GetOptionList("IBM");
    // Tells the state which list it is waiting for; a report from a different list is ignored, as
    // the next test shows.
    state.ResetForSymbol(list);
    feed.SubscribeOptionList(list, &ForwardOptionList, User());
    ASSERT_TRUE(feed.WaitIdle());

    EXPECT_FALSE(state.IsOptionListPending());
    ASSERT_NE(state.GetChainCopy(), nullptr);
    EXPECT_EQ(state.GetChainCopy()->GetCount(), 6u);
    ASSERT_NE(state.GetOptionIndex(), nullptr);
    EXPECT_EQ(state.TakePending(), riskgraph_pending::kChainIndexed);
    EXPECT_EQ(Timers(), std::vector<unsigned>{RiskGraphFeedState::kFirstUpdateMs});
    feed.UnsubscribeOptionList(list, &ForwardOptionList, User());
}

TEST_F(FeedStateTest, AFailedChainOnlySetsItsBitAndAnEarlierSymbolsChainIsDropped)
{
    COptionList* missing = feed.GetOptionList("NOCHAIN");
    state.ResetForSymbol(missing);
    feed.SubscribeOptionList(missing, &ForwardOptionList, User());
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(state.TakePending(), riskgraph_pending::kChainFailed);
    // A failure does not end the wait: the list still counts as pending and there is no chain
    // copy.
    EXPECT_TRUE(state.IsOptionListPending());
    EXPECT_EQ(state.GetChainCopy(), nullptr);
    feed.UnsubscribeOptionList(missing, &ForwardOptionList, User());

    // The view moved on to another symbol before the old chain reported.
    feed.SetOptionChain("OLD", FeedStateChain("OLD"));
    COptionList* old = feed.GetOptionList("OLD");
    state.ResetForSymbol(feed.GetOptionList("NEW"));
    state.TimerStopped();
    feed.SubscribeOptionList(old, &ForwardOptionList, User());
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(state.GetChainCopy(), nullptr);
    EXPECT_TRUE(state.IsOptionListPending());
    // Zero means the late chain set neither the indexed bit nor the failed bit.
    EXPECT_EQ(state.TakePending(), 0);
    feed.UnsubscribeOptionList(old, &ForwardOptionList, User());
}

TEST_F(FeedStateTest, LegQuotesAreRecordedOnceAndStartTheTimerOnce)
{
    CSnapshot* first = feed.GetSnapshot("IBMC100", SNAPSHOT_MODE_STREAMING);
    CSnapshot* second = feed.GetSnapshot("IBMP100", SNAPSHOT_MODE_STREAMING);
    CSnapshot* stranger = feed.GetSnapshot("MSFTC300", SNAPSHOT_MODE_STREAMING);
    RiskGraphFeedState::LegQuoteMap legs;
    // The two keys differ only in the call flag. The third handle stays out of the map, so its
    // quotes must not be recorded.
    legs[LegOptionKeyValue{1700000000, 100.0, true}] = first;
    legs[LegOptionKeyValue{1700000000, 100.0, false}] = second;
    state.SetLegQuotes(legs);
    for (CSnapshot* handle : {first, second, stranger})
        feed.SubscribeSnapshot(handle, &ForwardLegQuote, User());
    ASSERT_TRUE(feed.WaitIdle());

    CFakeFeed::Quote quote;
    quote.bid = 2.0;
    quote.ask = 2.2;
    quote.time = 100;
    // The bid moves from 2.0 to 2.1 to 2.2, so each round pushes a changed quote, yet the set
    // holds each leg once and one timer is requested.
    for (int round = 0; round < 3; ++round)
    {
        for (const char* symbol : {"IBMC100", "IBMP100", "MSFTC300"})
            feed.PushQuote(symbol, quote);
        ASSERT_TRUE(feed.WaitIdle());
        quote.bid += 0.1;
    }
    EXPECT_EQ(state.TakeUpdatedLegQuotes(), (std::set<CSnapshot*>{first, second}));
    EXPECT_TRUE(state.TakePending() & riskgraph_pending::kLegQuote);
    EXPECT_EQ(Timers().size(), 1u);

    // After the tick, with every leg volatility known, the timer waits for the update delay.
    state.TimerStopped();
    state.SetUseUpdateDelay(true);
    state.SetUpdateDelay(3);
    // TimerStopped has to come before this push: while a timer counts as running, further quotes
    // request none. The delay is set in seconds and requested in milliseconds, so 3 becomes 3000.
    feed.PushQuote("IBMC100", quote);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(Timers(), (std::vector<unsigned>{RiskGraphFeedState::kFirstUpdateMs, 3000u}));

    const auto taken = state.TakeLegQuotes();
    EXPECT_EQ(taken.size(), 2u);
    for (CSnapshot* handle : {first, second, stranger})
        feed.UnsubscribeSnapshot(handle, &ForwardLegQuote, User());
}
} // namespace
