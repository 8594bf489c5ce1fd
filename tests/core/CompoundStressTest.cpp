/*
 * Pushes bars and quotes into a fake feed from two threads while three more threads open and
 * release compounds of the same members. RunStress opens the members and one steady compound,
 * waits for the feed to go idle, then starts and joins the threads and compares the steady
 * compound with its members. Callbacks append codes to a Codes object whose address travels
 * through the feed as the user word. The test itself runs RunStress under a time limit, so a hang
 * turns into an abort.
 */
#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace compoundstresstest
{
constexpr int HISTORY_BARS = 200;
constexpr int BAR_TICKS = 2000;
constexpr int QUOTE_TICKS = 2000;
constexpr int SUBSCRIBE_ROUNDS = 200;

// Adds fixed-length days to midnight of 3 January 2022, so weekends get bars too: Day(0) opens the
// history and Day(199) is its last bar.
std::int32_t Day(int d)
{
    return MakeLocalTime(2022, 1, 3, 0, 0, 0) + d * SECONDS_PER_DAY;
}

// Must outlive each subscription that carries its address, since the callbacks cast the user word
// straight back to it.
struct Codes
{
    std::mutex lock;
    std::vector<int> codes;
};

void OnSet(CBN_type code, CDataSet*, FeedUserWord user)
{
    auto* heard = reinterpret_cast<Codes*>(user);
    std::lock_guard guard(heard->lock);
    heard->codes.push_back(code);
}

void OnQuote(CSN_type code, CSnapshot*, FeedUserWord user)
{
    auto* heard = reinterpret_cast<Codes*>(user);
    std::lock_guard guard(heard->lock);
    heard->codes.push_back(code);
}

std::vector<CFakeFeed::Bar> History(double base)
{
    std::vector<CFakeFeed::Bar> bars;
    for (int d = 0; d < HISTORY_BARS; ++d)
        bars.push_back({Day(d), base + d, base + d, base + d, base + d, 100.0, 0.0});
    return bars;
}

// Holds the set's lock across count, time and close so that the three describe one bar even if a
// tick arrives. The set must hold at least one bar, because an empty one would give index -1.
double LastClose(CDataSet& set, std::int32_t& time)
{
    set.Lock();
    const int last = set.GetCount() - 1;
    time = set.GetTime(last);
    const double close = set.GetValue(COL_CLOSE, last);
    set.Unlock();
    return close;
}

// Members stream bars and quotes on the feed's threads while other threads subscribe to
// and release compounds of them. Every recomputation takes the compound's lock before the
// members', so nothing waits in a circle; a deadlock ends the run rather than hang it.
void RunStress()
{
    CFakeFeed feed(3);
    const char* const members[] = {"IBM", "MSFT", "QQQ"};
    feed.SetHistory("IBM", History(100.0));
    feed.SetHistory("MSFT", History(50.0));
    feed.SetHistory("QQQ", History(300.0));

    // The members stay open throughout, so their bar streams and quotes keep flowing.
    Codes memberCodes;
    const auto memberWord = reinterpret_cast<FeedUserWord>(&memberCodes);
    std::vector<CDataSet*> memberSets;
    std::vector<CSnapshot*> memberQuotes;
    for (const char* symbol : members)
    {
        memberSets.push_back(feed.GetDataSet(symbol, 0, false, 0, 0, 0));
        feed.SubscribeDataSet(memberSets.back(), OnSet, memberWord);
        memberQuotes.push_back(feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING));
        feed.SubscribeSnapshot(memberQuotes.back(), OnQuote, memberWord);
    }
    // One compound subscriber for the whole run.
    Codes steady;
    const auto steadyWord = reinterpret_cast<FeedUserWord>(&steady);
    CDataSet* compound = feed.GetDataSet("=IBM-MSFT", 0, false, 0, 0, 0);
    feed.SubscribeDataSet(compound, OnSet, steadyWord);
    // Lets the steady compound load before ticks start, as the checks at the end expect its first
    // code to be CBN_LOADED.
    ASSERT_TRUE(feed.WaitIdle());

    std::vector<std::thread> threads;
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < BAR_TICKS; ++i)
            {
                // Ticks 0 to 9 rewrite day 199, the last history bar; tick 10 opens day 200 and
                // tick 1999 lands on day 398. Ten ticks in a row reach each of the three members
                // at least three times, so no member skips a day.
                const int day = HISTORY_BARS - 1 + i / 10; // a new bar every tenth tick
                const double price = 100.0 + i;
                feed.PushBar(members[i % 3], {Day(day), price, price, price, price, 10.0 + i, 0.0});
            }
        });
    threads.emplace_back(
        [&]
        {
            for (int i = 0; i < QUOTE_TICKS; ++i)
            {
                CFakeFeed::Quote quote;
                quote.last = 50.0 + i % 17;
                quote.bid = quote.last - 0.5;
                quote.ask = quote.last + 0.5;
                quote.volume = 1000.0 + i;
                quote.time = Day(HISTORY_BARS) + i;
                feed.PushQuote(members[i % 3], quote);
            }
        });
    auto subscriber = [&](const char* symbol)
    {
        Codes codes;
        const auto word = reinterpret_cast<FeedUserWord>(&codes);
        for (int i = 0; i < SUBSCRIBE_ROUNDS; ++i)
        {
            CDataSet* set = feed.GetDataSet(symbol, 0, false, i % 2 ? 150 : 0, 0, 0);
            feed.SubscribeDataSet(set, OnSet, word);
            CSnapshot* quote = feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
            feed.SubscribeSnapshot(quote, OnQuote, word);
            std::this_thread::yield();
            // Released straight after a yield, so the release may meet a load that is still under
            // way.
            feed.ReleaseSnapshot(quote);
            feed.UnsubscribeDataSet(set, OnSet, word);
        }
    };
    threads.emplace_back(subscriber, "=IBM-MSFT*QQQ");
    threads.emplace_back(subscriber, "=QQQ/IBM+2 MSFT");
    threads.emplace_back(subscriber, "=10000,IBM-MSFT");
    for (std::thread& thread : threads)
        thread.join();
    // Joining ends the pushes, but queued work may remain; the closes are compared once that has
    // drained.
    ASSERT_TRUE(feed.WaitIdle());

    // Once quiet, the steady compound equals the members' last closes.
    std::int32_t ibmTime = 0, msftTime = 0, compoundTime = 0;
    const double ibm = LastClose(*memberSets[0], ibmTime);
    const double msft = LastClose(*memberSets[1], msftTime);
    // This call also fills compoundTime, so the time check has to come after it.
    EXPECT_DOUBLE_EQ(LastClose(*compound, compoundTime), ibm - msft);
    EXPECT_EQ(compoundTime, std::max(ibmTime, msftTime));
    {
        std::lock_guard guard(steady.lock);
        ASSERT_FALSE(steady.codes.empty());
        EXPECT_EQ(steady.codes.front(), CBN_LOADED);
        for (std::size_t i = 1; i < steady.codes.size(); ++i)
            EXPECT_EQ(steady.codes[i], CBN_LAST_BAR_CHANGED);
    }

    feed.UnsubscribeDataSet(compound, OnSet, steadyWord);
    for (std::size_t i = 0; i < memberSets.size(); ++i)
    {
        feed.ReleaseSnapshot(memberQuotes[i]);
        feed.UnsubscribeDataSet(memberSets[i], OnSet, memberWord);
    }
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

TEST(CompoundStressTest, StreamingMembersAndSubscribersNeverDeadlock)
{
    // The future of std::async blocks in its destructor until the task ends. A failed assertion
    // would therefore still hang on a deadlocked run, which is why a timeout aborts the process.
    auto run = std::async(std::launch::async, RunStress);
    if (run.wait_for(std::chrono::minutes(4)) != std::future_status::ready)
    {
        std::fprintf(stderr, "compound stress run did not finish: deadlock\n");
        std::abort();
    }
    run.get();
}
} // namespace compoundstresstest
