/*
 * Tests formula data sets, whose symbol starts with an equals sign and whose bars are worked out
 * from the bars of member symbols. The fixture tests work on a fake feed and check, as the case
 * needs, the codes a subscriber hears, the bars copied out under the set's lock, and the feed's
 * counts of sets and requests. The last test uses a second feed that loads inside the request, and
 * compares each compound with a separate computation over plain maps, again after its members are
 * edited and recombined. DBL_MIN marks a missing value throughout.
 */
#include "core/data/CompoundDataSetHeader.h"
#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace compounddatasettest
{
// Records the codes of one or more subscriptions in the order they arrive. The mutex lets the
// callback and the test body run on different threads.
struct Heard
{
    std::mutex lock;
    std::vector<int> codes;

    // Returns a copy, so an assertion works on a snapshot while further codes may still be added.
    std::vector<int> Get()
    {
        std::lock_guard guard(lock);
        return codes;
    }
};

// The user word must come from Word, since it is turned back into a Heard address here; that Heard
// has to exist whenever a code is delivered.
void OnSet(CBN_type code, CDataSet*, FeedUserWord user)
{
    auto* heard = reinterpret_cast<Heard*>(user);
    std::lock_guard guard(heard->lock);
    heard->codes.push_back(code);
}

// The same Heard gives the same word each time, so an unsubscribe can repeat the exact callback
// and word of its subscribe.
FeedUserWord Word(Heard& heard)
{
    return reinterpret_cast<FeedUserWord>(&heard);
}

// Adds whole days of fixed length to one start time, so any two days differ by a multiple of
// SECONDS_PER_DAY even across a clock change.
std::int32_t Day(int d)
{
    return MakeLocalTime(2023, 1, 2, 0, 0, 0) + d * SECONDS_PER_DAY;
}

// One price fills all four price columns, so a test only has to reason about the close.
CFakeFeed::Bar MakeBar(int day, double close, double volume)
{
    return {Day(day), close, close, close, close, volume, 0.0};
}

// Bars on the given days; the close is the day number plus `offset`, the volume 10 per day.
std::vector<CFakeFeed::Bar> Bars(const std::vector<int>& days, double offset)
{
    std::vector<CFakeFeed::Bar> bars;
    for (int d : days)
        bars.push_back(MakeBar(d, d + offset, 10.0));
    return bars;
}

// Both ends are included: Range(3, 5) gives 3, 4, 5. A last day before the first gives an empty
// list.
std::vector<int> Range(int first, int last)
{
    std::vector<int> days;
    for (int d = first; d <= last; ++d)
        days.push_back(d);
    return days;
}

// One bar of the compound as the test reads it.
struct Row
{
    std::int32_t time;
    double close;
    double volume;
};

std::vector<Row> Rows(CDataSet& set)
{
    std::vector<Row> rows;
    // The count and the bars are read under one lock, so the rows all belong to the same state of
    // the set; the expectations then run on the copy.
    set.Lock();
    for (int i = 0; i < set.GetCount(); ++i)
        rows.push_back({set.GetTime(i), set.GetValue(COL_CLOSE, i), set.GetValue(COL_VOLUME, i)});
    set.Unlock();
    return rows;
}

class CompoundDataSetTest : public testing::Test
{
protected:
    // Gets the set, subscribes, then waits for the feed to go idle, so the caller can check the
    // load or failure code at once. With bars left at 0 the tests expect the whole history.
    CDataSet* Open(const std::string& symbol, Heard& heard, int bars = 0)
    {
        CDataSet* set = feed.GetDataSet(symbol, 0, false, bars, 0, 0);
        feed.SubscribeDataSet(set, OnSet, Word(heard));
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(feed.WaitIdle());
        return set;
    }

    // Built anew for each test, so histories, request counts and set counts never carry over from
    // another test.
    CFakeFeed feed;
};

// Alignment of members with different starts and gaps: the series starts at the latest
// first bar, has every time any member has from then on, and carries closes forward.
TEST_F(CompoundDataSetTest, AlignsMemberBarsAcrossGaps)
{
    struct Case
    {
        const char* name;
        const char* symbol;
        std::vector<int> ibmDays;
        std::vector<int> msftDays;
        std::vector<Row> expected; // time as a day number
    };
    // IBM closes at the day number and MSFT at 100 plus the day number. In the second case MSFT
    // has no day 2, so its day 1 close of 101 is carried and the result is 2 - 101 = -99. A
    // carried bar brings its volume too, hence 20. Volumes add up whatever the operator:
    // coefficients do not scale them, a plain number adds none, and a member named twice counts
    // twice.
    const Case cases[] = {
        {"later start",
         "=IBM-MSFT",
         Range(0, 5),
         Range(3, 5),
         {{3, 3 - 103.0, 20}, {4, 4 - 104.0, 20}, {5, 5 - 105.0, 20}}},
        {"gap in the second member",
         "=IBM-MSFT",
         Range(0, 4),
         {0, 1, 3, 4},
         {{0, -100, 20}, {1, -100, 20}, {2, 2 - 101.0, 20}, {3, -100, 20}, {4, -100, 20}}},
        {"gap in the first member",
         "=IBM+MSFT",
         {0, 2},
         Range(0, 2),
         {{0, 100, 20}, {1, 101, 20}, {2, 104, 20}}},
        {"member ends early",
         "=IBM*MSFT",
         Range(0, 1),
         Range(0, 2),
         {{0, 0, 20}, {1, 101, 20}, {2, 1 * 102.0, 20}}},
        {"plain number", "=2*IBM", Range(0, 2), {}, {{0, 0, 10}, {1, 2, 10}, {2, 4, 10}}},
        {"same member twice", "=IBM/IBM", Range(1, 3), {}, {{1, 1, 20}, {2, 1, 20}, {3, 1, 20}}},
        {"coefficients", "=2 IBM-0.5 MSFT", Range(1, 2), Range(1, 2), {{1, 2 - 50.5, 20}, {2, 4 - 51, 20}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own feed, since the same two symbols are given different histories.
        CFakeFeed local;
        local.SetHistory("IBM", Bars(c.ibmDays, 0.0));
        local.SetHistory("MSFT", Bars(c.msftDays, 100.0));
        Heard heard;
        CDataSet* set = local.GetDataSet(c.symbol, 0, false, 0, 0, 0);
        local.SubscribeDataSet(set, OnSet, Word(heard));
        ASSERT_TRUE(local.WaitIdle());
        // Exactly one code: the members load one by one, but the compound's subscriber hears only
        // that the finished series is there.
        EXPECT_EQ(heard.Get(), std::vector<int>({CBN_LOADED}));
        const std::vector<Row> rows = Rows(*set);
        // Fatal, because the loop below indexes the expected rows by the actual row count.
        ASSERT_EQ(rows.size(), c.expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].time, Day(c.expected[i].time)) << i;
            EXPECT_DOUBLE_EQ(rows[i].close, c.expected[i].close) << i;
            EXPECT_DOUBLE_EQ(rows[i].volume, c.expected[i].volume) << i;
        }
        local.UnsubscribeDataSet(set, OnSet, Word(heard));
    }
}

TEST_F(CompoundDataSetTest, BarsCarryTheValueInEveryPriceColumn)
{
    feed.SetHistory("IBM", Bars(Range(0, 2), 0.0));
    feed.SetHistory("MSFT", Bars(Range(0, 2), 100.0));
    Heard heard;
    CDataSet* set = Open("=IBM-MSFT", heard);
    set->Lock();
    ASSERT_EQ(set->GetCount(), 3);
    // On day 1 the closes are 1 and 101. The compound has a single value per bar, so each price
    // column must hold 1 - 101 = -100.
    for (int column : {COL_OPEN, COL_HIGH, COL_LOW, COL_CLOSE})
        EXPECT_DOUBLE_EQ(set->GetValue(column, 1), -100.0) << column;
    EXPECT_DOUBLE_EQ(set->GetValue(COL_OPENINT, 1), 0.0);
    EXPECT_FALSE(set->IsIntradaySession());
    set->Unlock();
}

TEST_F(CompoundDataSetTest, KeepsTheNewestRequestedBars)
{
    feed.SetHistory("IBM", Bars(Range(0, 999), 0.0));
    feed.SetHistory("MSFT", Bars(Range(0, 999), 100.0));
    Heard heard;
    CDataSet* set = Open("=IBM+MSFT", heard, 300);
    const std::vector<Row> rows = Rows(*set);
    ASSERT_EQ(rows.size(), 300u);
    // Of days 0 to 999 the newest 300 are 700 to 999, so the cut is made at the old end.
    EXPECT_EQ(rows.front().time, Day(700));
    EXPECT_EQ(rows.back().time, Day(999));
    EXPECT_DOUBLE_EQ(rows.back().close, 999.0 + 1099.0);
}

// A zero divisor gives a missing value at that bar only, never an infinity, and the
// missing value stays missing through later operators.
TEST_F(CompoundDataSetTest, DivisionByZeroGivesMissingValues)
{
    feed.SetHistory("IBM", Bars(Range(0, 2), 1.0));
    // Written out bar by bar because day 1 needs a close of exactly zero; IBM closes at 1, 2 and
    // 3.
    feed.SetHistory("MSFT", {MakeBar(0, 2.0, 1), MakeBar(1, 0.0, 1), MakeBar(2, 4.0, 1)});
    Heard heard;
    CDataSet* set = Open("=IBM/MSFT+1", heard);
    const std::vector<Row> rows = Rows(*set);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].close, 1.0 / 2.0 + 1.0);
    // Here 2 / 0 becomes the missing marker and adding 1 leaves it alone. The check is exact
    // because the marker is one particular value, not a result that may be rounded.
    EXPECT_EQ(rows[1].close, DBL_MIN);
    EXPECT_DOUBLE_EQ(rows[2].close, 3.0 / 4.0 + 1.0);
}

// A member the broker rejects makes the compound fail instead of waiting for ever.
TEST_F(CompoundDataSetTest, FailsWhenAMemberFails)
{
    const struct
    {
        const char* symbol;
        const char* failing;
    } cases[] = {{"=IBM-MSFT", "MSFT"}, {"=IBM-BADSYMBOL", ""}, {"=BADSYMBOL*2", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        CFakeFeed local;
        if (*c.failing)
            local.SetHistoryFails(c.failing);
        Heard heard;
        CDataSet* set = local.GetDataSet(c.symbol, 0, false, 0, 0, 0);
        local.SubscribeDataSet(set, OnSet, Word(heard));
        ASSERT_TRUE(local.WaitIdle());
        // A single failure code and no loaded code before it, even in the first case, where only
        // one of the two members is made to fail.
        EXPECT_EQ(heard.Get(), std::vector<int>({CBN_FAILED}));
        set->Lock();
        EXPECT_EQ(set->GetState(), DATASET_FAILED);
        // The title keeps the whole formula as typed, not the name of the member that failed.
        EXPECT_EQ(set->GetTitle(), std::string(c.symbol) + " (Symbol Not Found)");
        set->Unlock();
        local.UnsubscribeDataSet(set, OnSet, Word(heard));
    }
}

// Nothing could ever load these, so they fail rather than wait.
TEST_F(CompoundDataSetTest, FailsWithoutMemberDataSets)
{
    // A formula that ends in an operator, a number without any symbol, and a symbol with a
    // coefficient of zero.
    for (const char* symbol : {"=A+B*", "=2", "=0 IBM"})
    {
        SCOPED_TRACE(symbol);
        Heard heard;
        CDataSet* set = Open(symbol, heard);
        EXPECT_EQ(heard.Get(), std::vector<int>({CBN_FAILED}));
        feed.UnsubscribeDataSet(set, OnSet, Word(heard));
    }
    // All three formulas share the fixture's feed, so a set or member left behind by any of them
    // would show here.
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
}

// Members already loaded answer inside the subscribe call; the compound loads there too.
TEST_F(CompoundDataSetTest, LoadsInsideSubscribeWhenMembersAreLoaded)
{
    // Both members are opened and waited for first, which is what lets the compound find them
    // loaded.
    Heard memberHeard;
    CDataSet* ibm = Open("IBM", memberHeard);
    CDataSet* msft = Open("MSFT", memberHeard);
    Heard heard;
    CDataSet* set = feed.GetDataSet("=IBM/MSFT", 0, false, 0, 0, 0);
    feed.SubscribeDataSet(set, OnSet, Word(heard));
    // Checked before any wait, so the code must have come from within the subscribe call. The same
    // check after the wait shows that no second code follows.
    EXPECT_EQ(heard.Get(), std::vector<int>({CBN_LOADED}));
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(heard.Get(), std::vector<int>({CBN_LOADED}));
    // One request for IBM means the compound shares the set already open. The compound's own
    // symbol is never asked of the feed, as its bars are computed.
    EXPECT_EQ(feed.GetHistoryRequestCount("IBM"), 1);
    EXPECT_EQ(feed.GetHistoryRequestCount("=IBM/MSFT"), 0);
    feed.UnsubscribeDataSet(set, OnSet, Word(heard));
    feed.UnsubscribeDataSet(ibm, OnSet, Word(memberHeard));
    feed.UnsubscribeDataSet(msft, OnSet, Word(memberHeard));
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
}

// Streamed member bars recompute the whole series and tell the subscribers code 3 only.
TEST_F(CompoundDataSetTest, MemberUpdatesReportLastBarChanged)
{
    feed.SetHistory("IBM", Bars(Range(0, 4), 0.0));
    feed.SetHistory("MSFT", Bars(Range(0, 4), 100.0));
    Heard heard;
    CDataSet* set = Open("=IBM-MSFT", heard);
    ASSERT_EQ(heard.Get(), std::vector<int>({CBN_LOADED}));

    feed.PushBar("IBM", MakeBar(4, 50.0, 5.0)); // rewrites the last bar
    ASSERT_TRUE(feed.WaitIdle());
    std::vector<Row> rows = Rows(*set);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_DOUBLE_EQ(rows.back().close, 50.0 - 104.0);
    // The pushed bar's volume replaces IBM's old 10 instead of adding to it: 5 + 10 from MSFT =
    // 15.
    EXPECT_DOUBLE_EQ(rows.back().volume, 15.0);

    feed.PushBar("MSFT", MakeBar(5, 200.0, 1.0)); // a new bar of one member only
    ASSERT_TRUE(feed.WaitIdle());
    rows = Rows(*set);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.back().time, Day(5));
    // IBM has no day 5, so its rewritten close of 50 is carried: 50 - 200 = -150.
    EXPECT_DOUBLE_EQ(rows.back().close, 50.0 - 200.0);

    const std::vector<int> codes = heard.Get();
    // The number of updates is left open; what matters is that loaded comes first and each later
    // code is the last-bar one.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), CBN_LOADED);
    for (std::size_t i = 1; i < codes.size(); ++i)
        EXPECT_EQ(codes[i], CBN_LAST_BAR_CHANGED);
    feed.UnsubscribeDataSet(set, OnSet, Word(heard));
}

// The compound holds one reference per distinct member and gives them back with its last
// subscriber; members that others still use stay.
TEST_F(CompoundDataSetTest, ReleasesMembersWithTheLastSubscriber)
{
    Heard heard;
    CDataSet* ibm = Open("IBM", heard);
    CDataSet* set = Open("=IBM-MSFT+IBM", heard);
    // The three are IBM, MSFT and the compound. The formula names IBM twice, yet it stays one set.
    EXPECT_EQ(feed.GetDataSetCounts().second, 3);
    feed.UnsubscribeDataSet(set, OnSet, Word(heard));
    ASSERT_TRUE(feed.WaitIdle());
    // IBM survives because it has a subscriber of its own; MSFT was held by the compound alone.
    EXPECT_EQ(feed.GetDataSetCounts().second, 1);
    // Only the plain members had bar streams to stop.
    for (const auto& [symbol, id] : feed.GetStoppedBarStreams())
        EXPECT_EQ(symbol, "MSFT");
    EXPECT_EQ(feed.GetQuoteRecordCount(), 1); // IBM's
    feed.UnsubscribeDataSet(ibm, OnSet, Word(heard));
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}

// A rewrite with fewer bars than before leaves no stale bars behind.
TEST(CompoundRewriteTest, TruncateBarsDropsTheTail)
{
    // Built directly, without a feed, to exercise the truncation on its own.
    CDataSet set("=A-B", 0, false, 0, 0);
    for (int d = 0; d < 5; ++d)
        set.SetBar(d, Day(d), d, d, d, d, 1.0, 0.0, false);
    // Times beyond the last bar are filled in before the cut, so the cut has projected times to
    // replace as well as bars to drop.
    set.FillProjectedTimes(5);
    set.TruncateBars(3);
    EXPECT_EQ(set.GetCount(), 3);
    // The column keeps a count of its own, which must shrink along with the set's.
    EXPECT_EQ(set.GetField(COL_CLOSE)->count(), 3);
    // Bar 3 held a close of 3 before the cut; reading it now must give the missing marker.
    EXPECT_EQ(set.GetValue(COL_CLOSE, 3), DBL_MIN);
    EXPECT_EQ(set.GetTime(3), Day(3)); // projected again from the new last bar
    set.TruncateBars(4);               // never grows
    EXPECT_EQ(set.GetCount(), 3);
}

TEST_F(CompoundDataSetTest, IntradaySessionFlagFindsTheOneCompoundEntry)
{
    // The two calls differ only in the third argument and must still give the same set.
    CDataSet* first = feed.GetDataSet("=IBM-MSFT", 5, true, 100, 0, 0);
    CDataSet* second = feed.GetDataSet("=IBM-MSFT", 5, false, 100, 0, 0);
    EXPECT_EQ(first, second);
    // Two gets need two releases before the set goes. The callback is null because nobody
    // subscribed.
    feed.UnsubscribeDataSet(first, nullptr, 0);
    feed.UnsubscribeDataSet(second, nullptr, 0);
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
}

// ---- The series against a plain computation, bit for bit ---------------------------------

namespace compoundreference
{
struct Bar
{
    int day;
    double close;
    double volume;
};
using Script = std::map<std::string, std::vector<Bar>>;

// A feed that answers history inside the request from a script; a symbol scripted without bars
// loads empty, as a member whose bars were all taken back would be.
class ScriptedFeed : public IDataFeed
{
public:
    explicit ScriptedFeed(Script script) : m_script(std::move(script)) {}
    // The overrides from here to ReleaseAltQuote do nothing or give a fixed answer; the reference
    // test needs only the history request.
    int Connect() override { return 1; }
    void StopAll() override {}
    bool ParseOptionSymbol(const std::string&, std::string&, double&, std::int32_t&, bool&) override
    {
        return false;
    }
    void MarkTimeSalesLoaded(CTimeSales*) override {}
    void SpareF() override {}
    void SpareG(std::uintptr_t, std::uintptr_t) override {}
    void SpareH() override {}
    void RequestOptionList(COptionList*) override {}
    void SubscribeQuote(const std::string&) override {}
    bool RequestAltQuote(const std::string&) override { return false; }
    bool MayRequestQuote(const std::string&) override { return true; }
    void UnsubscribeQuote(CSnapshotCache*) override {}
    void ReleaseAltQuote(const std::string&) override {}

    // Gives the test the compound's own header, through which it reaches the members and calls
    // Combine directly. Null when the set has no registry entry.
    CCompoundDataSetHeader* CompoundOf(CDataSet* set)
    {
        CDataSetHeader* entry = GetDataSetRegistry().FindBySet(set);
        return entry ? entry->GetCompoundSourceA() : nullptr;
    }

    // Fills the set before returning, so the reference test never has to wait. The lock is held
    // from the first field to the loaded state, and the bars are in place before OnLoaded is
    // called.
    void RequestHistory(CDataSetHeader* entry) override
    {
        CDataSet& set = *entry->GetDataSet();
        // Looking up an unscripted symbol adds an empty list, so it is treated like a symbol
        // scripted without bars.
        const std::vector<Bar>& bars = m_script[set.GetSymbol()];
        set.Lock();
        set.AddStandardFields();
        set.Resize(static_cast<int>(bars.size()));
        for (std::size_t i = 0; i < bars.size(); ++i)
            set.SetBar(static_cast<int>(i), Day(bars[i].day), bars[i].close, bars[i].close, bars[i].close,
                       bars[i].close, bars[i].volume, 0.0, false);
        // An empty history is marked loaded directly, and OnLoaded is not called for it.
        if (bars.empty())
            set.SetState(DATASET_LOADED);
        else
            entry->OnLoaded();
        set.Unlock();
    }

private:
    Script m_script;
};

struct Point
{
    double value;
    double volume;
};
using Series = std::map<std::int32_t, Point>;

// A missing volume gives way to the other side: 100 and missing give 100. When both are missing
// the result is the marker again.
double AddVolumes(double left, double right)
{
    if (left == DBL_MIN)
        return right;
    if (right == DBL_MIN)
        return left;
    return left + right;
}

// The series computed the plain way: maps from time to value, one operator call per value.
// False when the compound cannot be computed.
bool Compute(const std::string& symbol, const Script& script, int limit, Series& result)
{
    std::set<std::int32_t> times;
    std::int32_t start = 0;
    for (const auto& [text, bars] : script)
    {
        // A member is recognised by its name occurring in the formula text. That works because the
        // scripted names are single, distinct letters; a name contained in another would be picked
        // up wrongly. Empty members are skipped so that they do not affect the start.
        if (symbol.find(text) == std::string::npos || bars.empty())
            continue;
        start = std::max(start, Day(bars.front().day));
        for (const Bar& bar : bars)
            times.insert(Day(bar.day));
    }
    // The set has already merged equal days. With A from day 0 and B from day 2, days 0 and 1 go,
    // since B has no value there yet.
    times.erase(times.begin(), times.lower_bound(start));
    // Drops the oldest time until the limit fits. For A, B and C the days from 2 to 11 remain, and
    // a limit of 4 leaves 8 to 11.
    while (limit > 0 && static_cast<int>(times.size()) > limit)
        times.erase(times.begin());
    std::vector<Series> stack;
    // Evaluates the elements in postfix order: a symbol pushes a series, a coefficient scales the
    // top one, and an operator merges the top two into the lower one.
    for (const CompoundElement& element : ParseCompoundSymbol(symbol))
    {
        if (element.Kind() == COMPOUND_SYMBOL)
        {
            Series series;
            const auto it = script.find(element.SymbolText());
            for (std::int32_t t : times)
            {
                // An element without a name stands for the number 1 at each time, with no volume;
                // a coefficient then turns it into the number itself. It is handled before the
                // script iterator is used, as there is no member to find.
                if (element.SymbolText().empty())
                {
                    series[t] = {1.0, 0.0};
                    continue;
                }
                const Bar* at = nullptr;
                // Bars are in day order, so the last match is the newest bar at or before this
                // time. B has bars on days 7 and 9, so day 8 uses that of day 7.
                for (const Bar& bar : it->second)
                    if (Day(bar.day) <= t)
                        at = &bar;
                if (at)
                    series[t] = {at->close, at->volume};
            }
            // A member without bars contributes no points, so formulas such as A-E and E*2 cannot
            // be computed.
            if (series.empty())
                return false;
            stack.push_back(series);
        }
        else if (element.Kind() == COMPOUND_COEFFICIENT)
        {
            for (auto& [t, point] : stack.back())
                point.value =
                    ApplyCompoundOperator(COMPOUND_MULTIPLY, point.value, element.CoefficientValue());
        }
        else if (element.Kind() == COMPOUND_OPERATOR)
        {
            // Copied, because the pop destroys the original. The top is the right-hand operand,
            // which matters for minus and divide.
            const Series right = stack.back();
            stack.pop_back();
            for (auto& [t, point] : stack.back())
            {
                // The lookup cannot miss: no time lies before any member's first bar, so each
                // series on the stack has a point at each time.
                const Point& other = right.at(t);
                point.volume = AddVolumes(point.volume, other.volume);
                point.value = ApplyCompoundOperator(element.OperatorCode(), point.value, other.value);
            }
        }
    }
    if (stack.size() != 1 || times.empty())
        return false;
    result = stack.front();
    return true;
}

// Comparing with == would take -0.0 for 0.0 and would never match a NaN with itself; comparing the
// bytes avoids both.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The compound's bars are exactly the plain computation's: every price column the value, the
// volume the sum, open interest 0, and the projected times going on from the last bar.
void ExpectSeries(CDataSet& set, const std::string& symbol, const Script& script, int limit)
{
    Series expected;
    const bool computed = Compute(symbol, script, limit, expected);
    // Held for the whole comparison, so state, count and bars are those of one computation.
    DataSetLock lock(&set);
    if (!computed)
    {
        EXPECT_EQ(set.GetState(), DATASET_FAILED);
        return;
    }
    ASSERT_EQ(set.GetState(), DATASET_LOADED);
    ASSERT_EQ(set.GetCount(), static_cast<int>(expected.size()));
    int i = 0;
    // The map runs in rising time order, so the index can simply count along with it.
    for (const auto& [t, point] : expected)
    {
        EXPECT_EQ(set.GetTime(i), t) << i;
        for (int column : {COL_OPEN, COL_HIGH, COL_LOW, COL_CLOSE})
            EXPECT_TRUE(SameBits(set.GetValue(column, i), point.value))
                << i << " column " << column << ": " << set.GetValue(column, i) << " for " << point.value;
        EXPECT_TRUE(SameBits(set.GetValue(COL_VOLUME, i), point.volume))
            << i << ": " << set.GetValue(COL_VOLUME, i) << " for " << point.volume;
        EXPECT_TRUE(SameBits(set.GetValue(COL_OPENINT, i), 0.0)) << i;
        ++i;
    }
    // The index is now one past the last bar, where the set answers with a projected time one day
    // on. The expected series cannot be empty here, because Compute returns false without any
    // times.
    EXPECT_EQ(set.GetTime(i), expected.rbegin()->first + SECONDS_PER_DAY);
}

std::vector<Bar> Days(const std::vector<int>& days, double close, double volume)
{
    std::vector<Bar> bars;
    // Steps of 0.37 have no exact binary form, so doing the arithmetic in another order can show
    // in the last bits.
    for (int d : days)
        bars.push_back({d, close + d * 0.37, volume});
    return bars;
}
} // namespace compoundreference

// Members with gaps, late starts, missing days, missing values, zero divisors, negative-zero
// volumes and none at all give the series the plain computation gives, bit for bit, on
// loading and after member bars change, are added and are taken back.
TEST(CompoundReferenceTest, SeriesMatchesThePlainComputationBitForBit)
{
    using namespace compoundreference;
    // Day 1 has a volume but no close, days 2 and 6 give zero divisors, day 5 has a negative-zero
    // volume, and days 3, 4 and 7 are absent. Doubling the close on day 8 goes beyond the range of
    // a double.
    const std::vector<Bar> withHoles = {{0, 5.0, 10},    {1, DBL_MIN, 11},  {2, 0.0, DBL_MIN},
                                        {5, -3.0, -0.0}, {6, 0.0, DBL_MIN}, {8, 1e308, 4},
                                        {9, 7.5, 2}};
    struct Case
    {
        const char* symbol;
        int limit;
    };
    // A limit of 0 keeps all bars. The first formula appears again with a limit of 4, so the cut
    // is tested on a series that is also checked whole.
    const Case cases[] = {
        {"=A-B*2+C/4", 0}, {"=A/B+C", 0},      {"=2 A-0.5 D*C", 0}, {"=A*A-B/A", 0}, {"=B/H+A", 0},
        {"=H*2+H", 0},     {"=A-B*2+C/4", 4},  {"=2*D+1.5 B", 3},   {"=A-E", 0},     {"=E*2", 0},
        {"=D-A", 0},       {"=100000,A-B", 0}, {"=D/C", 0},         {"=C-H", 0},
    };
    // D has one bar, on day 8, so any formula with D starts no earlier than that. C has closes but
    // no known volumes.
    const Script script = {
        {"A", Days({0, 1, 2, 3, 5, 6, 7, 8, 9, 10}, 50.0, 100)},
        {"B", Days({2, 3, 4, 6, 7, 9, 10, 11}, 20.0, 7)},
        {"C", Days({1, 5, 10}, 3.0, DBL_MIN)},
        {"D", Days({8}, -4.0, -0.0)},
        {"E", {}},
        {"H", withHoles},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        // The plain side of the comparison. The feed takes its own copy, so later edits here do
        // not alter its script.
        Script members = script;
        ScriptedFeed feed(members);
        CDataSet* set = feed.GetDataSet(c.symbol, 0, false, c.limit, 0, 0);
        feed.SubscribeDataSet(set, nullptr, 0);
        ASSERT_TRUE(feed.CompoundOf(set));
        CCompoundDataSetHeader& compound = *feed.CompoundOf(set);
        ExpectSeries(*set, c.symbol, members, c.limit);

        // Member ticks: the last bar of each member rewritten, then a new bar for one member
        // only, then a member's newest bars taken back; each followed by a recomputation.
        const auto change =
            [&](const std::string& text, const std::function<void(CDataSet&, std::vector<Bar>&)>& edit)
        {
            // Applies one edit to both the live member set and its plain list, which keeps the two
            // in step. Names that are not members, or have no set, are skipped. The member's lock
            // is released before Combine runs.
            const auto it = compound.GetMembers().find(text);
            if (it == compound.GetMembers().end() || !it->second)
                return;
            DataSetLock lock(it->second);
            edit(*it->second, members[text]);
        };
        for (const auto& [text, member] : compound.GetMembers())
            change(text,
                   [](CDataSet& bars, std::vector<Bar>& plain)
                   {
                       if (plain.empty())
                           return;
                       // A's last close of 53.7 becomes -53.825, so the sign changes as well as
                       // the size. The bar keeps its time.
                       plain.back().close = -plain.back().close - 0.125;
                       plain.back().volume = 3;
                       bars.SetBarValues(bars.GetCount() - 1, plain.back().close, plain.back().close,
                                         plain.back().close, plain.back().close, 3);
                   });
        // The edits went straight into the member sets, not through the feed, so the recomputation
        // is started by hand.
        compound.Combine();
        ExpectSeries(*set, c.symbol, members, c.limit);
        change(compound.GetMembers().begin()->first,
               [](CDataSet& bars, std::vector<Bar>& plain)
               {
                   if (plain.empty())
                       return;
                   // Three days on leaves a gap after the member's last bar: A goes from day 10 to
                   // day 13, and the other members have to carry their closes there.
                   plain.push_back({plain.back().day + 3, 9.0, 1});
                   // Writing at the index equal to the count appends. The plain list is extended
                   // first, since the new day is read back from it.
                   bars.SetBar(bars.GetCount(), Day(plain.back().day), 9.0, 9.0, 9.0, 9.0, 1, 0.0, true);
               });
        compound.Combine();
        ExpectSeries(*set, c.symbol, members, c.limit);
        change(compound.GetMembers().rbegin()->first,
               [](CDataSet& bars, std::vector<Bar>& plain)
               {
                   // At least one bar is left after the cut; D, with its single bar, is not
                   // touched.
                   if (plain.size() < 3)
                       return;
                   // C shrinks from days 1, 5 and 10 to day 1 alone, whose close must then be
                   // carried across the whole series.
                   plain.resize(plain.size() - 2);
                   bars.TruncateBars(bars.GetCount() - 2);
               });
        compound.Combine();
        ExpectSeries(*set, c.symbol, members, c.limit);
        feed.UnsubscribeDataSet(set, nullptr, 0);
    }
}
} // namespace compounddatasettest
