/*
 * Checks how CDataSetHeader owns a CDataSet, tells subscribers about changes, finishes a history
 * load and matches replies to requests. Most tests take an entry from MakeEntry, which registers
 * Record twice under two user words. A notification runs Record, which turns the user word back
 * into a Subscriber and appends code, bar count and tag to the shared Recorder. The tests then
 * compare that list, so order and duplicates matter as much as the codes.
 */
#include "core/data/DataSetHeader.h"
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace datasetheadertest
{
struct Heard
{
    CBN_type code;
    // Read while the callback runs, so it shows whether a new bar was already in the set when its
    // notification went out.
    int barCount;
    int tag;
};

struct Recorder
{
    std::vector<Heard> heard;
    // Drops tags and bar counts for tests where the sequence of codes is enough; with two
    // subscribers, one broadcast shows up as the same code twice.
    std::vector<CBN_type> Codes() const
    {
        std::vector<CBN_type> codes;
        for (const Heard& h : heard)
            codes.push_back(h.code);
        return codes;
    }
};

// Each subscriber is told apart by its user word: recorder address plus a small tag.
struct Subscriber
{
    Recorder* recorder;
    int tag;
};

void Record(CBN_type code, CDataSet* set, FeedUserWord user)
{
    // The user word is the address made by Word, so this cast is valid only while that Subscriber
    // is alive.
    const auto* s = reinterpret_cast<const Subscriber*>(user);
    s->recorder->heard.push_back({code, set->GetCount(), s->tag});
}

// Passes on the address, not a copy: the Subscriber must outlive the notifications, and a
// temporary would leave Record reading a dead object.
FeedUserWord Word(const Subscriber& subscriber)
{
    return reinterpret_cast<FeedUserWord>(&subscriber);
}

const std::int32_t MON = MakeLocalTime(2024, 3, 4, 0, 0, 0);

// Daily history Monday to Friday, as the broker's history task writes it.
void WriteWeekOfBars(CDataSet& set)
{
    set.AddStandardFields();
    set.Resize(5);
    // The last bar (i = 4) is Friday 8 March, so the quote of 11 March falls on a later day than
    // all the bars.
    for (int i = 0; i < 5; ++i)
        set.SetBar(i, MON + i * SECONDS_PER_DAY, 10, 12, 9, 11, 1000, 0, false);
}

// The quote of the following Monday at hh:mm.
void WriteQuote(CSnapshotCache& cache, int hour, int minute, double open)
{
    // The snapshot is not marked as loaded here; a test that wants the quote to be used calls
    // SetLoaded itself.
    cache.open = open;
    cache.high = 14;
    cache.low = 8;
    cache.last = 13;
    cache.volume = 500;
    cache.time = MakeLocalTime(2024, 3, 11, hour, minute, 0);
}

class DataSetHeaderTest : public ::testing::Test
{
protected:
    std::unique_ptr<CDataSetHeader> MakeEntry(int interval, std::uint16_t requestId = 0)
    {
        auto entry = std::make_unique<CDataSetHeader>("IBM", interval, false, requestId, 300, 0, 0);
        // Tag 1 is registered before tag 2, and the expected lists rely on that order.
        entry->AddSubscriber(&Record, Word(first));
        entry->AddSubscriber(&Record, Word(second));
        return entry;
    }

    Recorder recorder;
    // Entries are locals of the test bodies and are destroyed before these members, so the
    // registered addresses stay valid for an entry's whole life.
    Subscriber first{&recorder, 1};
    Subscriber second{&recorder, 2};
};
} // namespace datasetheadertest

using datasetheadertest::DataSetHeaderTest;
using datasetheadertest::Record;
using datasetheadertest::Subscriber;
using datasetheadertest::Word;
using datasetheadertest::WriteQuote;
using datasetheadertest::WriteWeekOfBars;

TEST_F(DataSetHeaderTest, NewEntryOwnsItsSetWithTheKeys)
{
    // 65535 is the largest 16-bit id; it has to come back unchanged and not as -1.
    CDataSetHeader entry("SPY", 5, true, 65535, 852, 7, 2);
    CDataSet* set = entry.GetDataSet();
    EXPECT_EQ(set->GetSymbol(), "SPY");
    EXPECT_EQ(set->GetInterval(), 5);
    EXPECT_TRUE(set->IsIntradaySession());
    EXPECT_EQ(set->GetExtraKey(), 7);
    EXPECT_EQ(set->GetPriceSide(), 2);
    EXPECT_EQ(entry.GetRequestId(), 65535);
    EXPECT_EQ(entry.GetRequestedBars(), 852);
    EXPECT_EQ(entry.GetExtraKey(), 7);
    // A new entry starts with no references, and both calls return the count after the change: 0,
    // 1, 2, then back to 1.
    EXPECT_EQ(entry.GetReferenceCount(), 0);
    EXPECT_EQ(entry.AddReference(), 1);
    EXPECT_EQ(entry.AddReference(), 2);
    EXPECT_EQ(entry.ReleaseReference(), 1);
    EXPECT_EQ(entry.GetCompoundSourceA(), nullptr);
    EXPECT_EQ(entry.GetCompoundSourceB(), nullptr);
    EXPECT_FALSE(entry.IsLoaded());
}

TEST_F(DataSetHeaderTest, SubscribersAreUniquePairs)
{
    auto entry = MakeEntry(0);
    entry->AddSubscriber(&Record, Word(first));
    entry->AddSubscriber(nullptr, Word(first));
    // Still 2: repeating a registered pair adds nothing, and neither does a null callback.
    EXPECT_EQ(entry->GetSubscriberCount(), 2);
    entry->RemoveSubscriber(&Record, Word(first));
    // Removing a pair that is already gone must leave the other subscriber alone.
    entry->RemoveSubscriber(&Record, Word(first));
    EXPECT_EQ(entry->GetSubscriberCount(), 1);
    entry->NotifyBarAppended();
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].tag, 2);
}

TEST_F(DataSetHeaderTest, NotificationsReachEverySubscriberInOrder)
{
    auto entry = MakeEntry(0);
    entry->NotifyLastBarChanged();
    entry->NotifyBarAppended();
    entry->NotifyStreamEvent();
    // Unlike the three broadcasts above, these two calls address a single pair, so each adds one
    // record instead of two.
    entry->NotifyLoaded(&Record, Word(second));
    entry->NotifyFailed(&Record, Word(first));
    std::vector<std::pair<CBN_type, int>> got;
    for (const auto& h : recorder.heard)
        got.emplace_back(h.code, h.tag);
    const std::vector<std::pair<CBN_type, int>> expected = {
        {CBN_LAST_BAR_CHANGED, 1}, {CBN_LAST_BAR_CHANGED, 2}, {CBN_BAR_APPENDED, 1}, {CBN_BAR_APPENDED, 2},
        {CBN_STREAM_EVENT, 1},     {CBN_STREAM_EVENT, 2},     {CBN_LOADED, 2},       {CBN_FAILED, 1},
    };
    EXPECT_EQ(got, expected);

    recorder.heard.clear();
    entry->FailAll();
    // FailAll changes the state of the set as well as telling both subscribers.
    EXPECT_EQ(entry->GetDataSet()->GetState(), DATASET_FAILED);
    EXPECT_EQ(recorder.Codes(), (std::vector<CBN_type>{CBN_FAILED, CBN_FAILED}));
}

TEST_F(DataSetHeaderTest, HistoryWithoutBarsFails)
{
    auto entry = MakeEntry(0);
    // The set has no bars at this point, so finishing the load has to end in the failed state and
    // not as an empty success.
    entry->OnLoaded();
    EXPECT_EQ(entry->GetDataSet()->GetState(), DATASET_FAILED);
    EXPECT_EQ(recorder.Codes(), (std::vector<CBN_type>{CBN_FAILED, CBN_FAILED}));
}

TEST_F(DataSetHeaderTest, HistoryLoadsAndProjectsTheFuture)
{
    auto entry = MakeEntry(0);
    WriteWeekOfBars(*entry->GetDataSet());
    entry->OnLoaded();
    EXPECT_TRUE(entry->IsLoaded());
    EXPECT_EQ(recorder.Codes(), (std::vector<CBN_type>{CBN_LOADED, CBN_LOADED}));
    // Index 5 is one past the five bars, the first projected slot: Friday plus one day, a
    // Saturday, since daily projection does not skip weekends.
    EXPECT_EQ(entry->GetDataSet()->GetTime(5), datasetheadertest::MON + 5 * SECONDS_PER_DAY);
}

// Daily, weekly and monthly history gets today's bar from the quote, minute history not.
TEST_F(DataSetHeaderTest, CurrentDayComesFromTheQuote)
{
    struct Case
    {
        const char* name;
        int interval;
        int hour;
        double open;
        bool loaded;
        bool appended;
    };
    // A daily set's session starts at 34200 seconds, 9:30, so a quote at 10:00 is inside the
    // session and one at 9:00 is not yet.
    const Case cases[] = {
        {"after the session start", 0, 10, 10.5, true, true},
        {"before the session start", 0, 9, 10.5, true, false},
        {"same open, high and low as the last bar", 0, 10, 10, true, false},
        {"quote not loaded", 0, 10, 10.5, false, false},
        {"minute bars", 5, 10, 10.5, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the whole loop; without this, codes of the previous case would
        // be compared again.
        recorder.heard.clear();
        auto entry = MakeEntry(c.interval);
        CDataSet& set = *entry->GetDataSet();
        if (c.interval > 0)
        {
            set.AddStandardFields();
            set.Resize(5);
            for (int i = 0; i < 5; ++i)
                set.SetBar(i, datasetheadertest::MON + 34200 + i * 300, 10, 12, 9, 11, 1000, 0, false);
        }
        else
            WriteWeekOfBars(set);
        CSnapshotCache quote("IBM");
        WriteQuote(quote, c.hour, 0, c.open);
        // High and low now match the last bar too, while last (13 against a close of 11) and
        // volume still differ. No bar may be added, so those two do not make a quote count as a
        // new day.
        if (c.open == 10) // the last bar's own open, high and low
        {
            quote.high = 12;
            quote.low = 9;
        }
        if (c.loaded)
            quote.SetLoaded();
        // Has to come before OnLoaded, which is where the quote is turned into a bar.
        set.SetQuote(quote.AddHandle());
        entry->OnLoaded();

        if (c.appended)
        {
            // The appended bar is announced to both subscribers before the load is, so a reader
            // told of the load already finds it.
            EXPECT_EQ(recorder.Codes(),
                      (std::vector<CBN_type>{CBN_BAR_APPENDED, CBN_BAR_APPENDED, CBN_LOADED, CBN_LOADED}));
            ASSERT_EQ(set.GetCount(), 6);
            // The bar carries midnight of the quote's day, not its 10:00 time stamp.
            EXPECT_EQ(set.GetTime(5), MakeLocalTime(2024, 3, 11, 0, 0, 0));
            EXPECT_EQ(set.GetValue(COL_OPEN, 5), 10.5);
            EXPECT_EQ(set.GetValue(COL_CLOSE, 5), 13);
            EXPECT_EQ(set.GetValue(COL_VOLUME, 5), 500);
            EXPECT_EQ(recorder.heard[0].barCount, 6);
        }
        else
        {
            EXPECT_EQ(recorder.Codes(), (std::vector<CBN_type>{CBN_LOADED, CBN_LOADED}));
            EXPECT_EQ(set.GetCount(), 5);
        }
        // The quote is declared after the entry and so is destroyed first; this detaches it from
        // the set while both still exist.
        set.SetQuote(nullptr);
    }
}

TEST_F(DataSetHeaderTest, AReplyReachesOnlyTheRequestThatAskedForIt)
{
    // The 16-bit request id wraps: the entry made 65,536 entries later shares id 0.
    CDataSetHeader older("IBM", 0, false, 0, 300, 0, 0);
    CDataSetHeader newer("MSFT", 0, false, 0, 300, 0, 0);
    // An entry that has not begun a request accepts no reply, not even a default ticket.
    EXPECT_FALSE(older.MatchesReply({}));
    const HistoryRequestTicket olderTicket = older.BeginHistoryRequest();
    const HistoryRequestTicket newerTicket = newer.BeginHistoryRequest();
    // Both ids are 0, so the id alone cannot separate the two entries; the ticket has to carry
    // something more for the checks below to hold.
    EXPECT_EQ(olderTicket.requestId, newerTicket.requestId);
    EXPECT_TRUE(older.MatchesReply(olderTicket));
    EXPECT_TRUE(newer.MatchesReply(newerTicket));
    EXPECT_FALSE(newer.MatchesReply(olderTicket)) << "a late reply must not fill another set";
    EXPECT_FALSE(older.MatchesReply(newerTicket));

    const HistoryRequestTicket again = older.BeginHistoryRequest();
    EXPECT_FALSE(older.MatchesReply(olderTicket)) << "a new request makes the old reply stale";
    EXPECT_TRUE(older.MatchesReply(again));
}
