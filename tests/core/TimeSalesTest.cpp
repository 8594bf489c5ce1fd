/*
 * Tests how a time and sales entry records prints from streamed quotes and tells its subscribers
 * about them. A test gets an entry from the fake feed by key, subscribes a listener, pushes quotes
 * and then compares the recorded kinds with the codes the listener heard. The feed works
 * asynchronously, so checks on pushed quotes come after WaitIdle. The last test covers ownership:
 * how long the feed holds an entry that subscription sets share.
 */
#include "core/data/TimeSales.h"
#include "core/data/FeedSubscriptionSet.h"
#include "core/util/DateTime.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace timesalestest
{
// Collects the codes one subscriber hears. The lock lets the callback run on another thread than
// the test that reads them.
struct Listener
{
    std::mutex lock;
    std::vector<int> codes;

    std::vector<int> Get()
    {
        std::lock_guard guard(lock);
        return codes;
    }
};

// The user word carries the listener's address, so a listener has to stay alive until it is
// unsubscribed.
void OnPrints(CSN_type code, CTimeSales*, FeedUserWord user)
{
    auto* listener = reinterpret_cast<Listener*>(user);
    std::lock_guard guard(listener->lock);
    listener->codes.push_back(code);
}

FeedUserWord Word(Listener& listener)
{
    return reinterpret_cast<FeedUserWord>(&listener);
}

// Copies the kinds out under the entry's lock, so that the comparison can run after the lock is
// released.
std::vector<int> Kinds(CTimeSales* entry)
{
    std::vector<int> kinds;
    entry->Lock();
    for (const TimeSalesPrint& print : entry->GetUpdates())
        kinds.push_back(print.kind);
    entry->Unlock();
    return kinds;
}

class TimeSalesTest : public ::testing::Test
{
protected:
    CFakeFeed feed;
    // Serves both as the start time in the keys and as the time of the pushed quotes, so the
    // prints fall on the very start of the requested span.
    const std::int32_t time = MakeLocalTime(2024, 3, 4, 10, 0, 0);

    CFakeFeed::Quote Trade(double price, double size)
    {
        CFakeFeed::Quote quote;
        quote.last = price;
        quote.lastSize = size;
        quote.time = time;
        return quote;
    }
    // Leaves the last price and size at their defaults, so the quote carries no trade.
    CFakeFeed::Quote BidAsk(double bid, double ask)
    {
        CFakeFeed::Quote quote;
        quote.bid = bid;
        quote.bidSize = 5;
        quote.ask = ask;
        quote.askSize = 7;
        quote.time = time;
        return quote;
    }
    // Waits for the feed, so that prints and notifications are in place when the caller checks
    // them. A failed ASSERT_TRUE leaves only this helper, not the test that called it.
    void Push(const CFakeFeed::Quote& quote)
    {
        feed.PushQuote("IBM", quote);
        ASSERT_TRUE(feed.WaitIdle());
    }
};

TEST_F(TimeSalesTest, RecordsTradesAndQuoteChangesFromTheFirstSubscription)
{
    CTimeSales* entry = feed.GetTimeSales({"IBM", time, 0, TIMESALES_RECORD_ALL});
    Push(Trade(10.0, 100)); // nobody subscribed: the symbol does not stream yet
    Listener listener;
    feed.SubscribeTimeSales(entry, 0, OnPrints, Word(listener));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(entry->GetState(), TIMESALES_LOADED);
    EXPECT_TRUE(Kinds(entry).empty());

    Push(Trade(10.5, 200));
    Push(BidAsk(10.4, 10.6)); // bid and ask at once: two prints, one notification
    EXPECT_EQ(Kinds(entry), std::vector<int>({PRINT_TRADE, PRINT_BID, PRINT_ASK}));
    // The first subscriber loads the entry without being told; later ones hear code 1.
    EXPECT_EQ(listener.Get(), std::vector<int>({CSN_UPDATED, CSN_UPDATED}));

    // The two references point at the entry's own prints, so the lock is held until the last of
    // them has been read.
    entry->Lock();
    const TimeSalesPrint& first = *entry->FirstEntry();
    const TimeSalesPrint& last = *entry->LastEntry();
    EXPECT_EQ(first.price, 10.5);
    EXPECT_EQ(first.size, 200u);
    EXPECT_EQ(first.time, time);
    EXPECT_EQ(last.kind, PRINT_ASK);
    EXPECT_EQ(last.size, 7u);
    entry->Unlock();

    Listener late;
    feed.SubscribeTimeSales(entry, 0, OnPrints, Word(late));
    // Checked without WaitIdle: an entry that is already loaded notifies a new subscriber before
    // SubscribeTimeSales returns.
    EXPECT_EQ(late.Get(), std::vector<int>({CSN_LOADED}));
    Push(Trade(10.6, 100));
    EXPECT_EQ(late.Get(), std::vector<int>({CSN_LOADED, CSN_UPDATED}));
    feed.UnsubscribeTimeSales(entry, OnPrints, Word(late));
    feed.UnsubscribeTimeSales(entry, OnPrints, Word(listener));
}

TEST_F(TimeSalesTest, RecordModeSelectsWhatIsRecorded)
{
    struct Case
    {
        int mode;
        std::vector<int> kinds;
    };
    // Mode 3 is accepted but records neither trades nor quotes.
    const std::vector<Case> cases = {
        {TIMESALES_RECORD_TRADES, {PRINT_TRADE}},
        {TIMESALES_RECORD_QUOTES, {PRINT_BID, PRINT_ASK}},
        {3, {}},
    };
    // Sized once and not grown later: the feed gets the address of each element, and a Listener
    // cannot be moved because of its mutex.
    std::vector<Listener> listeners(cases.size());
    std::vector<CTimeSales*> entries;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // The keys differ only in the mode and still give separate entries, which are all fed by
        // the same quotes.
        entries.push_back(feed.GetTimeSales({"IBM", time, 0, cases[i].mode}));
        feed.SubscribeTimeSales(entries.back(), 0, OnPrints, Word(listeners[i]));
    }
    ASSERT_TRUE(feed.WaitIdle());
    Push(Trade(10.5, 200));
    Push(BidAsk(10.4, 10.6));
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(Kinds(entries[i]), cases[i].kinds) << cases[i].mode;
        feed.UnsubscribeTimeSales(entries[i], OnPrints, Word(listeners[i]));
    }
}

TEST_F(TimeSalesTest, ATradeWithoutSizeAddsNothing)
{
    CTimeSales* entry = feed.GetTimeSales({"IBM", time, 0, TIMESALES_RECORD_TRADES});
    Listener listener;
    feed.SubscribeTimeSales(entry, 0, OnPrints, Word(listener));
    ASSERT_TRUE(feed.WaitIdle());
    // Carries a price but no lastSize. Such a quote adds no print and sends no notification
    // either.
    CFakeFeed::Quote quote;
    quote.last = 11.0;
    quote.time = time;
    Push(quote);
    EXPECT_TRUE(Kinds(entry).empty());
    EXPECT_TRUE(listener.Get().empty());
    feed.UnsubscribeTimeSales(entry, OnPrints, Word(listener));
}

TEST_F(TimeSalesTest, ABadSymbolFailsEverySubscriber)
{
    CTimeSales* entry = feed.GetTimeSales({BAD_SYMBOL, time, 0, TIMESALES_RECORD_ALL});
    Listener first, second;
    feed.SubscribeTimeSales(entry, 0, OnPrints, Word(first));
    feed.SubscribeTimeSales(entry, 0, OnPrints, Word(second));
    // Both failures arrive without WaitIdle, within the subscribe calls. The failed entry stays
    // usable for a second subscriber and for unsubscribing.
    EXPECT_EQ(first.Get(), std::vector<int>({CSN_FAILED}));
    EXPECT_EQ(second.Get(), std::vector<int>({CSN_FAILED}));
    feed.UnsubscribeTimeSales(entry, OnPrints, Word(first));
    feed.UnsubscribeTimeSales(entry, OnPrints, Word(second));
}
// A subscription set shares an entry's subscription with the set it replaces, and the feed
// lets the entry go once the last set holding it is released.
TEST_F(TimeSalesTest, SubscriptionSetsShareAnEntryAndReleaseItWithTheLastHolder)
{
    Listener listener;
    TimeSalesKey key;
    key.symbol = "IBM";
    key.startTime = time;
    key.recordMode = TIMESALES_RECORD_TRADES;
    CTimeSales* entry = feed.GetTimeSales(key);
    ASSERT_NE(entry, nullptr);
    // GetTimeSales alone makes the feed hold the entry, before anyone subscribes.
    EXPECT_TRUE(feed.HoldsTimeSales(entry));
    auto first = std::make_unique<FeedSubscriptionSet>(&feed);
    // True means that this set made the subscription. The second set is given the first as the one
    // it replaces, finds the entry there and returns false, yet becomes a holder too.
    EXPECT_TRUE(first->SubscribeTimeSales(entry, OnPrints, Word(listener)));
    FeedSubscriptionSet second(&feed);
    EXPECT_FALSE(second.SubscribeTimeSales(entry, OnPrints, Word(listener), first.get()));
    EXPECT_TRUE(second.Holds(entry));
    first.reset();
    EXPECT_TRUE(feed.HoldsTimeSales(entry));
    // Drops the last hold. From here on `entry` is used only to ask the feed whether it still has
    // it.
    second.Clear();
    EXPECT_FALSE(feed.HoldsTimeSales(entry));
    ASSERT_TRUE(feed.WaitIdle());
}
} // namespace timesalestest
