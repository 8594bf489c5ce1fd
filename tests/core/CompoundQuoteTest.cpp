/*
 * Tests quotes computed from other symbols' quotes, such as "=IBM-MSFT", against a fake feed. A
 * test subscribes a handle, pushes member quotes, and then checks the handle's state, its field
 * values and the codes its callback heard. The callback receives its Heard object through the
 * subscription's user word, so the object has to live until the handle is released. Feed work runs
 * on other threads, so WaitIdle stands between a push and the checks that depend on it. DBL_MIN
 * stands for a missing value throughout, both in pushed quotes and in expected results.
 */
#include "core/data/CompoundSnapshotCache.h"
#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace compoundquotetest
{
// Keeps the codes in the order they arrive. The lock is needed because the feed can call back on
// its own threads while the test thread reads.
struct Heard
{
    std::mutex lock;
    std::vector<int> codes;

    // Returns a copy made under the lock, so the caller can compare it while further codes come
    // in.
    std::vector<int> Get()
    {
        std::lock_guard guard(lock);
        return codes;
    }
};

void OnQuote(CSN_type code, CSnapshot*, FeedUserWord user)
{
    // Reverses the cast in Word, so a subscription that uses OnQuote must pass a word made there.
    auto* heard = reinterpret_cast<Heard*>(user);
    std::lock_guard guard(heard->lock);
    heard->codes.push_back(code);
}

FeedUserWord Word(Heard& heard)
{
    return reinterpret_cast<FeedUserWord>(&heard);
}

const std::int32_t T1 = MakeLocalTime(2024, 3, 4, 10, 0, 0);
// One minute after T1, so a test can tell which member's time the compound took.
const std::int32_t T2 = T1 + 60;

// DBL_MIN in a field, or -1 as the time, makes a partial tick: that field keeps what an earlier
// quote gave it.
CFakeFeed::Quote MakeQuote(double last, double bid, double ask, double prevClose, double netChange,
                           double volume, std::int32_t time)
{
    CFakeFeed::Quote quote;
    quote.last = last;
    quote.bid = bid;
    quote.ask = ask;
    quote.prevClose = prevClose;
    quote.netChange = netChange;
    quote.volume = volume;
    quote.time = time;
    return quote;
}

// Holds the handle's lock around the read and returns DBL_MIN when the field has no value, so a
// missing field can be compared like a number. DBL_MIN is far outside the few-ULP tolerance of
// EXPECT_DOUBLE_EQ around 0, so a real zero doesn't pass as missing.
double Value(const CSnapshot& handle, int id)
{
    double value = DBL_MIN;
    handle.Lock();
    const bool ok = handle.GetValue(id, value);
    handle.Unlock();
    return ok ? value : DBL_MIN;
}

class CompoundQuoteTest : public testing::Test
{
protected:
    // A streaming handle on the symbol, subscribed, with the broker subscriptions applied.
    CSnapshot* Open(const std::string& symbol, Heard& heard)
    {
        CSnapshot* handle = feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        feed.SubscribeSnapshot(handle, OnQuote, Word(heard));
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE(feed.WaitIdle());
        return handle;
    }

    void Push(const std::string& symbol, const CFakeFeed::Quote& quote)
    {
        feed.PushQuote(symbol, quote);
        // Once the feed is idle, the member's tick and the recomputation it causes are done, so
        // callers can check results right away.
        ASSERT_TRUE(feed.WaitIdle());
    }

    // With these quotes "=IBM-MSFT" has last 100 - 50 = 50, bid 99 - 51 = 48 and ask 101 - 49 =
    // 52. MSFT carries the later time.
    void PushMembers()
    {
        Push("IBM", MakeQuote(100, 99, 101, 98, 2, 1000, T1));
        Push("MSFT", MakeQuote(50, 49, 51, 52, -2, 500, T2));
        Push("ZERO", MakeQuote(0, 0, 0, 0, 0, 0, T1));
    }

    CFakeFeed feed;
};

TEST_F(CompoundQuoteTest, EvaluatesEveryFieldByOperator)
{
    const double M = DBL_MIN;
    // A difference takes its bid from the left bid minus the right ask, and its ask the other way
    // round. Products and quotients have no bid, ask or net change, and that separates the weight
    // in "=2 IBM" from the operator in "=2*IBM". Volumes add up whatever the operator: 1000 + 500
    // = 1500. Multiplication binds tighter than addition: "=IBM+MSFT*2" is 100 + 100 = 200, not
    // 300.
    const struct
    {
        const char* symbol;
        double last, bid, ask, lastClose, netChange, volume;
    } cases[] = {
        {"=IBM-MSFT", 50, 99 - 51, 101 - 49, 46, 4, 1500},
        {"=IBM+MSFT", 150, 148, 152, 150, 0, 1500},
        {"=2 IBM", 200, 198, 202, 196, 4, 1000},
        {"=2*IBM", 200, M, M, 196, M, 1000},
        {"=IBM/MSFT", 2, M, M, 98.0 / 52.0, M, 1500},
        {"=IBM*MSFT", 5000, M, M, 98.0 * 52.0, M, 1500},
        {"=-IBM", -100, -99, -101, -98, -2, 1000},
        {"=IBM+MSFT*2", 200, M, M, 98 + 104, M, 1500},
        // A zero divisor gives missing values, never infinities.
        {"=IBM/ZERO", M, M, M, M, M, 1000},
        {"=IBM/ZERO+MSFT", M, M, M, M, M, 1500},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        // A feed of its own per case, so no member is already loaded from the case before.
        CFakeFeed local;
        Heard heard;
        CSnapshot* handle = local.GetSnapshot(c.symbol, SNAPSHOT_MODE_STREAMING);
        local.SubscribeSnapshot(handle, OnQuote, Word(heard));
        ASSERT_TRUE(local.WaitIdle());
        for (const auto& [symbol, quote] :
             {std::pair<const char*, CFakeFeed::Quote>{"IBM", MakeQuote(100, 99, 101, 98, 2, 1000, T1)},
              {"MSFT", MakeQuote(50, 49, 51, 52, -2, 500, T2)},
              {"ZERO", MakeQuote(0, 0, 0, 0, 0, 0, T1)}})
        {
            local.PushQuote(symbol, quote);
            ASSERT_TRUE(local.WaitIdle());
        }
        ASSERT_EQ(handle->GetState(), SNAPSHOT_LOADED);
        EXPECT_EQ(heard.Get().front(), CSN_LOADED);
        const double expected[] = {c.last, c.bid, c.ask, c.lastClose, c.netChange, c.volume};
        // Must stay in the same order as expected above, since the loop pairs the two by index.
        const int ids[] = {SSX_LAST, SSX_BID, SSX_ASK, SSX_PREV_CLOSE, SSX_NET_CHANGE, SSX_VOLUME};
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(Value(*handle, ids[i]), expected[i]) << "field " << ids[i];
        int time = 0;
        EXPECT_TRUE(handle->GetInt(SSX_TIME, time));
        // The compound carries the latest time among its members: T2 when MSFT takes part,
        // otherwise T1.
        EXPECT_EQ(time, std::string(c.symbol).find("MSFT") != std::string::npos ? T2 : T1);
        local.ReleaseSnapshot(handle);
    }
}

// Each member tick recomputes the compound and tells its handles code 3, also when no
// value of the compound changed.
TEST_F(CompoundQuoteTest, RecomputesOnEveryMemberTick)
{
    Heard heard;
    CSnapshot* handle = Open("=IBM-MSFT", heard);
    PushMembers();
    // One code only: IBM alone doesn't load the compound, MSFT completes it, and ZERO is no
    // member.
    ASSERT_EQ(heard.Get(), std::vector<int>({CSN_LOADED}));

    // The rows build on each other. After IBM's 101 the last is 101 - 50 = 51. MSFT's bid of 47
    // moves only the ask, to 101 - 47 = 54, and the tick flag stays '+'. MSFT's 53 then gives 101
    // - 53 = 48 and turns it to '-'. The final row repeats IBM's price, so the values and the flag
    // stay, yet a code is still due.
    const struct
    {
        const char* member;
        CFakeFeed::Quote quote;
        double last, bid, ask;
        char tick;
    } ticks[] = {
        {"IBM", MakeQuote(101, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, T2 + 5), 51, 48, 52, '+'},
        {"MSFT", MakeQuote(DBL_MIN, 47, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, -1), 51, 48, 54, '+'},
        {"MSFT", MakeQuote(53, DBL_MIN, 52, DBL_MIN, DBL_MIN, DBL_MIN, -1), 48, 47, 54, '-'},
        {"IBM", MakeQuote(101, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, -1), 48, 47, 54, '-'},
    };
    // Starts at 1 for the CSN_LOADED already heard.
    std::size_t expectedCodes = 1;
    for (const auto& t : ticks)
    {
        Push(t.member, t.quote);
        ++expectedCodes;
        const std::vector<int> codes = heard.Get();
        ASSERT_EQ(codes.size(), expectedCodes);
        EXPECT_EQ(codes.back(), CSN_UPDATED);
        EXPECT_DOUBLE_EQ(Value(*handle, SSX_LAST), t.last);
        EXPECT_DOUBLE_EQ(Value(*handle, SSX_BID), t.bid);
        EXPECT_DOUBLE_EQ(Value(*handle, SSX_ASK), t.ask);
        EXPECT_EQ(handle->GetTickFlag(SSX_LAST), t.tick);
    }
    int time = 0;
    EXPECT_TRUE(handle->GetInt(SSX_TIME, time));
    // Only the first tick carried a time; the -1 in the later ones left it in place.
    EXPECT_EQ(time, T2 + 5);
    feed.ReleaseSnapshot(handle);
}

TEST_F(CompoundQuoteTest, WaitsForEveryMemberAndStreamsOnlyTheMembers)
{
    Heard heard;
    CSnapshot* handle = Open("=IBM-MSFT", heard);
    EXPECT_EQ(handle->GetState(), SNAPSHOT_REQUESTED);
    // The compound's own text is not streamed; its quote comes from the members alone.
    EXPECT_EQ(feed.GetStreamingSymbols(), (std::set<std::string>{"IBM", "MSFT"}));
    Push("IBM", MakeQuote(100, 99, 101, 98, 2, 1000, T1));
    EXPECT_TRUE(heard.Get().empty()); // MSFT never loaded
    EXPECT_EQ(handle->GetState(), SNAPSHOT_REQUESTED);

    feed.ReleaseSnapshot(handle);
    ASSERT_TRUE(feed.WaitIdle());
    // Releasing the only handle must also give up the members that the compound had opened.
    EXPECT_TRUE(feed.GetStreamingSymbols().empty());
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

// A reader that holds a compound's record and a member's together (a window showing both
// from one update) while the members tick: the feed evaluates the compound on its own threads
// holding the compound and every member. Both take the records in their one order, whether
// the member was made before the compound (IBM, opened first) or by it (MSFT), so the ticks
// all get through; a reader and an evaluation each taking the compound first on one side and
// a member first on the other would wait on each other for good.
TEST_F(CompoundQuoteTest, AReaderOfTheCompoundAndAMemberNeverDeadlocksWithTheEvaluation)
{
    Heard memberHeard;
    CSnapshot* ibm = Open("IBM", memberHeard);
    Heard heard;
    CSnapshot* compound = Open("=IBM-MSFT", heard);
    // The compound has already made MSFT's record, so this handle joins it and the record keeps
    // its higher lock order.
    CSnapshot* msft = feed.GetSnapshot("MSFT", SNAPSHOT_MODE_STREAMING);
    PushMembers();
    ASSERT_EQ(compound->GetState(), SNAPSHOT_LOADED);
    // These two checks make sure that both orders are really exercised: one member below the
    // compound, one above.
    ASSERT_LT(ibm->GetOwner()->GetLockOrder(), compound->GetOwner()->GetLockOrder());
    ASSERT_GT(msft->GetOwner()->GetLockOrder(), compound->GetOwner()->GetLockOrder());

    constexpr int kTicks = 2000;
    for (CSnapshot* member : {ibm, msft})
    {
        SCOPED_TRACE(member->GetSymbol());
        // Puts a time limit on each pass, as a deadlock would otherwise hang the run without
        // saying which member was involved.
        testsupport::Watchdog watchdog("compound ticks read with " + member->GetSymbol(),
                                       std::chrono::seconds(120));
        for (int i = 0; i < kTicks; ++i)
        {
            // No wait inside the loop: evaluations have to overlap with the reader below for the
            // lock order to matter.
            feed.PushQuote("IBM",
                           MakeQuote(100 + i % 7, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, T2 + i));
            feed.PushQuote("MSFT",
                           MakeQuote(50 + i % 5, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, T2 + i));
            // The member is listed first in both passes although MSFT has the higher lock order,
            // so the order in this list is not the order of locking. Both records stay held until
            // the end of the iteration.
            const QuoteRecordLocks both({member->GetOwner(), compound->GetOwner()});
            double value = DBL_MIN;
            // Reads directly instead of through Value, since the record is already locked here.
            EXPECT_TRUE(compound->GetValue(SSX_LAST, value));
        }
        ASSERT_TRUE(feed.WaitIdle());
    }
    // Fixed closing prices prove that ticks still get through after the contention: 110 - 45 = 65.
    Push("IBM", MakeQuote(110, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, T2 + kTicks));
    Push("MSFT", MakeQuote(45, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, T2 + kTicks));
    EXPECT_DOUBLE_EQ(Value(*compound, SSX_LAST), 65.0);
    for (CSnapshot* h : {compound, msft, ibm})
        feed.ReleaseSnapshot(h);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

// Members loaded before the compound's first subscription load it inside that call.
TEST_F(CompoundQuoteTest, LoadsAtOnceWhenMembersAreLoaded)
{
    Heard memberHeard;
    CSnapshot* ibm = Open("IBM", memberHeard);
    CSnapshot* msft = Open("MSFT", memberHeard);
    PushMembers();
    Heard heard;
    CSnapshot* handle = feed.GetSnapshot("=IBM/MSFT", SNAPSHOT_MODE_STREAMING);
    feed.SubscribeSnapshot(handle, OnQuote, Word(heard));
    // Checked without WaitIdle on purpose, because the code must have arrived before
    // SubscribeSnapshot returned.
    EXPECT_EQ(heard.Get(), std::vector<int>({CSN_LOADED}));
    EXPECT_DOUBLE_EQ(Value(*handle, SSX_LAST), 2.0);

    // A second handle on the loaded compound hears code 1 at once as well.
    Heard second;
    CSnapshot* other = feed.GetSnapshot("=IBM/MSFT", SNAPSHOT_MODE_STREAMING);
    feed.SubscribeSnapshot(other, OnQuote, Word(second));
    EXPECT_EQ(second.Get(), std::vector<int>({CSN_LOADED}));
    for (CSnapshot* h : {other, handle, ibm, msft})
        feed.ReleaseSnapshot(h);
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

// A compound nobody subscribed to is not computed, even while its members stream.
TEST_F(CompoundQuoteTest, UnsubscribedCompoundStaysNew)
{
    Heard heard;
    CSnapshot* ibm = Open("IBM", heard);
    CSnapshot* msft = Open("MSFT", heard);
    // Only fetched, not subscribed. PushMembers then loads both members, which must leave this
    // handle at SNAPSHOT_NEW.
    CSnapshot* handle = feed.GetSnapshot("=IBM+MSFT", SNAPSHOT_MODE_STREAMING);
    PushMembers();
    EXPECT_EQ(handle->GetState(), SNAPSHOT_NEW);
    for (CSnapshot* h : {handle, ibm, msft})
        feed.ReleaseSnapshot(h);
}

TEST_F(CompoundQuoteTest, FailsWhenAMemberFails)
{
    {
        Heard heard;
        CSnapshot* handle = Open("=IBM-BADSYMBOL", heard);
        EXPECT_EQ(heard.Get(), std::vector<int>({CSN_FAILED}));
        feed.ReleaseSnapshot(handle);
    }
    {
        // Set before Open, because the refusal has to be in place when the compound subscribes to
        // its members.
        feed.SetRefusedSymbol("MSFT");
        Heard heard;
        CSnapshot* handle = Open("=IBM-MSFT", heard);
        EXPECT_EQ(heard.Get(), std::vector<int>({CSN_FAILED}));
        feed.ReleaseSnapshot(handle);
        feed.SetRefusedSymbol("MSFT", false);
    }
    {
        // A member the broker rejects later, on its own thread.
        Heard heard;
        CSnapshot* handle = Open("=IBM-QQQ", heard);
        Heard memberHeard;
        // Shares the record the compound uses for QQQ, so failing that record must reach the
        // compound too.
        CSnapshot* qqq = Open("QQQ", memberHeard);
        qqq->GetOwner()->SetFailed();
        ASSERT_TRUE(feed.WaitIdle());
        EXPECT_EQ(heard.Get(), std::vector<int>({CSN_FAILED}));
        feed.ReleaseSnapshot(qqq);
        feed.ReleaseSnapshot(handle);
    }
    {
        // A text that does not parse can never give a quote.
        Heard heard;
        CSnapshot* handle = Open("=0 IBM", heard);
        EXPECT_EQ(heard.Get(), std::vector<int>({CSN_FAILED}));
        EXPECT_EQ(handle->GetOwner()->name, "?? =0 IBM");
        EXPECT_EQ(handle->GetOwner()->GetDisplaySymbol(), "=0 IBM");
        feed.ReleaseSnapshot(handle);
    }
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

// Like their bars, quotes that nothing could ever compute fail rather than wait:
// no member at all, or operands left over.
TEST_F(CompoundQuoteTest, FailsWhenTheTextCanNeverGiveAQuote)
{
    // No quote is pushed here: opening the handle must be enough to bring the failure.
    for (const char* symbol : {"=2", "=A+B*", "=IBM,2", "=1+2"})
    {
        SCOPED_TRACE(symbol);
        Heard heard;
        CSnapshot* handle = Open(symbol, heard);
        EXPECT_EQ(heard.Get(), std::vector<int>({CSN_FAILED}));
        feed.ReleaseSnapshot(handle);
    }
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

// A member without volume adds nothing to the compound's volume, as in its bars.
TEST_F(CompoundQuoteTest, AMemberWithoutVolumeAddsNothing)
{
    Heard heard;
    CSnapshot* handle = Open("=IBM-MSFT+QQQ", heard);
    Push("IBM", MakeQuote(100, 99, 101, 98, 2, 1000, T1));
    Push("MSFT", MakeQuote(50, 49, 51, 52, -2, DBL_MIN, T1));
    Push("QQQ", MakeQuote(10, 9, 11, 10, 0, 20, T1));
    ASSERT_EQ(heard.Get(), std::vector<int>({CSN_LOADED}));
    // 1000 + 20: MSFT's missing volume is skipped and doesn't make the sum missing, nor does it
    // keep the compound from loading.
    EXPECT_DOUBLE_EQ(Value(*handle, SSX_VOLUME), 1020);
    feed.ReleaseSnapshot(handle);
}

TEST_F(CompoundQuoteTest, BuildsTheWeightedExpressionOnceWhenLoading)
{
    // The part before the comma is the amount each leg should be worth. 10000 gives 10000 / 125 =
    // 80 IBM and 10000 / 250 = 40 MSFT. "2 MSFT" at 50 is worth 100, which buys one IBM at 100,
    // and a weight of 1 is not written. With nothing before the comma, weights 1 and 2 bring both
    // legs to 100.
    const struct
    {
        const char* symbol;
        double ibm, msft;
        const char* weighted; // "" when there is none
    } cases[] = {
        {"=10000,IBM-MSFT", 125, 250, "=80 IBM-40 MSFT"},
        {"=,IBM+MSFT", 100, 50, "=IBM+2 MSFT"},
        {"=2 MSFT,IBM", 100, 50, "=IBM"},
        {"=IBM-MSFT", 100, 50, ""},
        {"=1000,IBM-MSFT", 0, 50, ""}, // no weight for a zero price
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        CFakeFeed local;
        Heard heard;
        CSnapshot* handle = local.GetSnapshot(c.symbol, SNAPSHOT_MODE_STREAMING);
        local.SubscribeSnapshot(handle, OnQuote, Word(heard));
        ASSERT_TRUE(local.WaitIdle());
        local.PushQuote("IBM", MakeQuote(c.ibm, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, 1, T1));
        local.PushQuote("MSFT", MakeQuote(c.msft, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, 1, T1));
        ASSERT_TRUE(local.WaitIdle());
        ASSERT_EQ(handle->GetState(), SNAPSHOT_LOADED);
        auto* compound = handle->GetOwner()->GetCompoundSource();
        ASSERT_NE(compound, nullptr);
        std::string text;
        // The return value must agree with the text: false leaves it empty, and the compound still
        // loads without a weighted expression.
        EXPECT_EQ(compound->GetWeightedExpression(text), *c.weighted != '\0');
        EXPECT_EQ(text, c.weighted);
        // Later prices leave it as built.
        local.PushQuote("MSFT", MakeQuote(c.msft + 1, DBL_MIN, DBL_MIN, DBL_MIN, DBL_MIN, 1, T1));
        ASSERT_TRUE(local.WaitIdle());
        std::string after;
        compound->GetWeightedExpression(after);
        EXPECT_EQ(after, text);
        local.ReleaseSnapshot(handle);
    }
}

TEST_F(CompoundQuoteTest, NameDisplaySymbolAndDecimals)
{
    CSnapshot* handle = feed.GetSnapshot("= ibm - 2 msft", SNAPSHOT_MODE_STREAMING);
    CSnapshotCache* record = handle->GetOwner();
    EXPECT_TRUE(handle->IsCompound());
    // Spaces around the operator go, the one between weight and symbol stays, and the case of the
    // letters is kept.
    EXPECT_EQ(record->name, "=ibm-2 msft");
    EXPECT_EQ(record->GetDisplaySymbol(), "=ibm-2 msft");
    EXPECT_EQ(record->GetDecimals(), 2);
    // The compound and its two members: their records exist as soon as the handle is fetched,
    // before any subscription.
    EXPECT_EQ(feed.GetQuoteRecordCount(), 3);
    feed.ReleaseSnapshot(handle);
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}
} // namespace compoundquotetest
