/*
 * Takes a quote record and its handles through their states on a single thread: new, requested,
 * waiting for a trade time, loaded and failed. The helpers write to the record as a message would,
 * between BeginUpdate and EndUpdate and under its lock, and ending the update is what notifies the
 * handles. Their callback adds an entry to a Recorder, passed along as the user word, and the
 * tests compare the entries with the calls they expect.
 */
#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace snapshottest
{
// One notification as a handle received it, with the changed bits seen during the call.
struct Heard
{
    CSN_type code;
    CSnapshot* handle;
    std::vector<int> changed;
};

struct Recorder
{
    std::vector<Heard> heard;
};

// Copies the changed bits during the call, since they may be gone once it returns. Going through
// the ids upwards leaves the list sorted, and the checks on it rely on that order.
void Record(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    Heard h{code, handle, {}};
    for (int id = 0; id <= SSX_LAST_ID; ++id)
        if (handle->HasField(id))
            h.changed.push_back(id);
    reinterpret_cast<Recorder*>(user)->heard.push_back(std::move(h));
}

// The handle keeps this address, so the recorder has to live as long as the record can still
// notify.
FeedUserWord Word(Recorder& recorder)
{
    return reinterpret_cast<FeedUserWord>(&recorder);
}

// Gives EURUSD five decimals so that a test can tell the feed's answer from the default of 2, and
// lists the symbols reported as loaded.
class FakeFeed : public IQuoteCacheOwner
{
public:
    int GetDecimals(const std::string& symbol) override { return symbol == "EURUSD" ? 5 : 2; }
    void OnSymbolLoaded(const std::string& symbol) override { loaded.push_back(symbol); }
    std::vector<std::string> loaded;
};

// A full first message as the broker stream writes it.
void WriteFirstMessage(CSnapshotCache& cache, std::int32_t tradeTime, double lastPrice)
{
    cache.Lock();
    cache.BeginUpdate();
    cache.UpdateField(lastPrice, cache.last, SSX_LAST);
    // SSX_TRADE has a changed bit but no number to read, so the bit is all there is to set.
    cache.changed.SetBit(SSX_TRADE);
    cache.UpdateField(100.0, cache.open, SSX_OPEN);
    cache.time = tradeTime;
    // The time is assigned directly, so its bit has to be set by hand.
    cache.changed.SetBit(SSX_TIME);
    // A trade time of -1 passes false here, and a new record then waits instead of loading.
    cache.EndUpdate(tradeTime > 0);
    cache.Unlock();
}

void WriteBid(CSnapshotCache& cache, double value)
{
    cache.Lock();
    cache.BeginUpdate();
    cache.UpdateFieldWithTick(value, cache.bid, cache.tickBid, SSX_BID);
    // Passes true although no time was written, which is how a later bid ends the wait of a record
    // without a trade time.
    cache.EndUpdate(true);
    cache.Unlock();
}

// Sets the mode on the handle and counts it in the record, as these are two separate steps.
// NotifyNewHandle is not called, so the handle hears nothing until the record next notifies.
CSnapshot* Subscribed(CSnapshotCache& cache, int mode, Recorder& recorder)
{
    CSnapshot* handle = cache.AddHandle();
    handle->SetMode(mode);
    cache.AddModeCount(mode);
    handle->SetCallback(&Record, Word(recorder));
    return handle;
}

const std::int32_t TRADE_TIME = MakeLocalTime(2024, 3, 11, 10, 5, 9);
} // namespace snapshottest

using snapshottest::Heard;
using snapshottest::Recorder;
using snapshottest::Subscribed;
using snapshottest::TRADE_TIME;
using snapshottest::WriteBid;
using snapshottest::WriteFirstMessage;

TEST(SnapshotCacheTest, NewRecordHoldsNoValuesButItsSymbol)
{
    CSnapshotCache cache("IBM");
    EXPECT_EQ(cache.GetState(), SNAPSHOT_NEW);
    EXPECT_EQ(cache.GetDecimals(), 2);
    EXPECT_EQ(cache.multiplier, 1.0);
    EXPECT_EQ(cache.changed.GetBitCount(), SSX_FIELD_COUNT);
    std::string text;
    EXPECT_TRUE(cache.GetText(SSX_SYMBOL, text));
    EXPECT_EQ(text, "IBM");
    EXPECT_FALSE(cache.GetText(SSX_NAME, text));
    double value = 42.0;
    EXPECT_FALSE(cache.GetValue(SSX_LAST, value));
    EXPECT_EQ(value, 42.0) << "an unloaded record leaves the output alone";
    int n = 0;
    EXPECT_FALSE(cache.GetInt(SSX_TIME, n));
}

TEST(SnapshotCacheTest, ReadsOfALoadedRecordFollowTheFieldIds)
{
    CSnapshotCache cache("IBM");
    cache.name = "International";
    cache.bid = 10.5;
    cache.openInterest = DBL_MIN;
    cache.volume = 5e9;
    cache.SetLoaded();

    struct Case
    {
        int id;
        bool expected;
        double value;
    };
    // An unset ask is refused but still writes DBL_MIN to the output, while a time of -1 counts as
    // a value. The ids 15, 26 and 41 give no number, nor do the trade mark and the symbol.
    const Case cases[] = {
        {SSX_BID, true, 10.5},   {SSX_ASK, false, DBL_MIN}, {SSX_TIME, true, -1.0},
        {SSX_VOLUME, true, 5e9}, {15, false, 0.0},          {26, false, 0.0},
        {SSX_TRADE, false, 0.0}, {SSX_SYMBOL, false, 0.0},  {41, false, 0.0},
    };
    for (const Case& c : cases)
    {
        double value = 0.0;
        EXPECT_EQ(cache.GetValue(c.id, value), c.expected) << "id " << c.id;
        // For the other refused ids the output is left unchecked.
        if (c.expected || c.value == DBL_MIN)
        {
            EXPECT_EQ(value, c.value) << "id " << c.id;
        }
    }

    // Starting from 7 shows that the refused read of an empty open interest still sets the output
    // to 0.
    int n = 7;
    EXPECT_FALSE(cache.GetInt(SSX_OPEN_INTEREST, n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(cache.GetInt(SSX_TIME, n));
    EXPECT_EQ(n, -1);
    // The volume of 5e9 lies above 2147483647, the largest 32-bit int.
    EXPECT_TRUE(cache.GetInt(SSX_VOLUME, n));
    EXPECT_EQ(n, INT_MAX) << "a volume beyond the int range stops at its end";
    EXPECT_FALSE(cache.GetInt(SSX_BID, n)) << "prices are not integers";

    std::string text;
    EXPECT_TRUE(cache.GetText(SSX_NAME, text));
    EXPECT_EQ(text, "International");
    EXPECT_FALSE(cache.GetText(SSX_TIME, text)) << "no trade time yet";
    cache.time = TRADE_TIME;
    EXPECT_TRUE(cache.GetText(SSX_TIME, text));
    EXPECT_EQ(text, "10:05:09");
    EXPECT_FALSE(cache.GetText(SSX_BID, text));
}

TEST(SnapshotCacheTest, TextIntoABufferIsCutAndAlwaysEnded)
{
    CSnapshotCache cache("LONGSYMBOL");
    // Filled with x so that a missing end mark would show. Five bytes hold four characters and the
    // closing zero, so LONGSYMBOL becomes LONG, and the call still returns true.
    char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_TRUE(cache.GetText(SSX_SYMBOL, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "LONG");
    // With a size of 0 there is no room even for the closing zero.
    EXPECT_FALSE(cache.GetText(SSX_SYMBOL, buffer, 0));
}

TEST(SnapshotCacheTest, UpdatesSetTheChangedBitAndTheTick)
{
    CSnapshotCache cache("IBM");
    // The bid is still empty, so writing DBL_MIN, the mark for no value, changes nothing.
    EXPECT_FALSE(cache.UpdateFieldWithTick(DBL_MIN, cache.bid, cache.tickBid, SSX_BID));
    EXPECT_TRUE(cache.UpdateFieldWithTick(10.0, cache.bid, cache.tickBid, SSX_BID));
    EXPECT_EQ(cache.tickBid, 0) << "the first value has nothing to compare with";
    EXPECT_TRUE(cache.HasField(SSX_BID));

    // The field methods are called here without a surrounding update, so the test clears the bits
    // itself; otherwise HasField below would still see the earlier change.
    cache.changed.ClearAll();
    EXPECT_TRUE(cache.UpdateFieldWithTick(11.0, cache.bid, cache.tickBid, SSX_BID));
    EXPECT_EQ(cache.GetTickFlag(SSX_BID), '+');
    cache.changed.ClearAll();
    EXPECT_FALSE(cache.UpdateFieldWithTick(11.0, cache.bid, cache.tickBid, SSX_BID));
    EXPECT_FALSE(cache.HasField(SSX_BID)) << "an unchanged value is no change";
    // An equal value leaves the last direction standing, so the tick from 10 to 11 is still shown.
    EXPECT_EQ(cache.GetTickFlag(SSX_BID), '+');
    EXPECT_TRUE(cache.UpdateFieldWithTick(9.0, cache.bid, cache.tickBid, SSX_BID));
    EXPECT_EQ(cache.GetTickFlag(SSX_BID), '-');
    EXPECT_EQ(cache.GetTickFlag(SSX_OPEN), 0);

    EXPECT_TRUE(cache.UpdateField(5.0, cache.high, SSX_HIGH));
    EXPECT_FALSE(cache.UpdateField(5.0, cache.high, SSX_HIGH));
}

TEST(SnapshotCacheTest, FirstUpdateWithoutTradeTimeWaitsForTheNext)
{
    snapshottest::FakeFeed feed;
    CSnapshotCache cache("IBM", &feed);
    Recorder recorder;
    Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder);

    WriteFirstMessage(cache, -1, 101.0);
    EXPECT_EQ(cache.GetState(), SNAPSHOT_WAITING_TIME);
    EXPECT_TRUE(recorder.heard.empty());
    double value = 0.0;
    // The price has been written but cannot be read while the record waits.
    EXPECT_FALSE(cache.GetValue(SSX_LAST, value));

    // This update ends the wait, so the handle hears CSN_LOADED for it and not CSN_UPDATED.
    WriteBid(cache, 100.5);
    EXPECT_EQ(cache.GetState(), SNAPSHOT_LOADED);
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].code, CSN_LOADED);
    EXPECT_THAT(feed.loaded, ::testing::ElementsAre("IBM"));

    WriteBid(cache, 100.75);
    ASSERT_EQ(recorder.heard.size(), 2u);
    EXPECT_EQ(recorder.heard[1].code, CSN_UPDATED);
    // The bits of the first message are gone by now, so only the bid of this update is marked.
    EXPECT_THAT(recorder.heard[1].changed, ::testing::ElementsAre(SSX_BID));

    WriteBid(cache, 100.75);
    EXPECT_EQ(recorder.heard.size(), 2u) << "an update that changes nothing notifies nobody";
}

TEST(SnapshotCacheTest, HandlesHearInCreationOrderAndSnapshotHandlesOnlyTheLoad)
{
    CSnapshotCache cache("IBM");
    Recorder recorder;
    CSnapshot* first = Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder);
    CSnapshot* snapshotOnly = Subscribed(cache, SNAPSHOT_MODE_SNAPSHOT, recorder);
    CSnapshot* third = Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder);

    WriteFirstMessage(cache, TRADE_TIME, 101.0);
    WriteBid(cache, 100.0);
    WriteBid(cache, 100.5);

    std::vector<std::pair<CSN_type, CSnapshot*>> got;
    for (const Heard& h : recorder.heard)
        got.emplace_back(h.code, h.handle);
    // One load for three handles and two updates for the two streaming ones make 3 + 2 * 2 = 7
    // calls, with each notification finishing its round before the next begins.
    const std::vector<std::pair<CSN_type, CSnapshot*>> expected = {
        {CSN_LOADED, first},  {CSN_LOADED, snapshotOnly}, {CSN_LOADED, third},  {CSN_UPDATED, first},
        {CSN_UPDATED, third}, {CSN_UPDATED, first},       {CSN_UPDATED, third},
    };
    EXPECT_EQ(got, expected);
    EXPECT_THAT(recorder.heard[0].changed, ::testing::ElementsAre(SSX_OPEN, SSX_LAST, SSX_TIME, SSX_TRADE));
}

TEST(SnapshotCacheTest, FailureReachesStreamingHandlesOnly)
{
    CSnapshotCache empty("BADSYMBOL");
    EXPECT_FALSE(empty.SetFailed()) << "no handle to tell";
    EXPECT_EQ(empty.GetState(), SNAPSHOT_FAILED);

    CSnapshotCache cache("BADSYMBOL");
    Recorder recorder;
    CSnapshot* streaming = Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder);
    Subscribed(cache, SNAPSHOT_MODE_SNAPSHOT, recorder);
    // A streaming handle without a callback is passed over, and the snapshot handle does not hear
    // of the failure, which leaves one entry.
    Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder)->SetCallback(nullptr, 0);
    EXPECT_TRUE(cache.SetFailed());
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].code, CSN_FAILED);
    EXPECT_EQ(recorder.heard[0].handle, streaming);
}

TEST(SnapshotCacheTest, ALateHandleHearsWhatItMissed)
{
    CSnapshotCache cache("IBM");
    Recorder recorder;
    CSnapshot* late = Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder);
    // Set by hand to stand for a record whose data has been asked for but has not come.
    cache.state = SNAPSHOT_REQUESTED;
    cache.NotifyNewHandle(late);
    EXPECT_TRUE(recorder.heard.empty()) << "a requested record makes the handle wait";

    WriteFirstMessage(cache, TRADE_TIME, 101.0);
    // The message has already notified this handle, so that entry is dropped before the late call
    // is checked.
    recorder.heard.clear();
    cache.NotifyNewHandle(late);
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].code, CSN_LOADED);
    // The late handle cannot know which fields it missed, so all from 2 to 40 are marked for its
    // call: 40 - 2 + 1 = 39.
    EXPECT_EQ(recorder.heard[0].changed.size(), 39u) << "every field from 2 to 40";
    EXPECT_EQ(recorder.heard[0].changed.front(), SSX_OPEN);
    EXPECT_FALSE(cache.HasField(SSX_BID)) << "the marks last only for the call";
    EXPECT_FALSE(cache.HasField(SSX_LAST));

    cache.SetFailed();
    recorder.heard.clear();
    cache.NotifyNewHandle(late);
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].code, CSN_FAILED);
}

TEST(SnapshotCacheTest, RemovingAHandleKeepsTheOrderOfTheRest)
{
    CSnapshotCache cache("IBM");
    Recorder recorder;
    CSnapshot* a = Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder);
    CSnapshot* b = Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder);
    CSnapshot* c = Subscribed(cache, SNAPSHOT_MODE_STREAMING, recorder);
    cache.RemoveHandle(b);
    // Removing a handle that is no longer there does nothing.
    cache.RemoveHandle(b);
    // RemoveHandle only takes the handle out of the record; deleting it is left to the caller, and
    // has to come after the removal.
    delete b;
    EXPECT_EQ(cache.GetHandleCount(), 2);
    // SetLoaded notifies the handles itself, without an update around it.
    cache.SetLoaded();
    ASSERT_EQ(recorder.heard.size(), 2u);
    EXPECT_EQ(recorder.heard[0].handle, a);
    EXPECT_EQ(recorder.heard[1].handle, c);
}

TEST(SnapshotCacheTest, EffectiveModeIsTheHighestCountedMode)
{
    CSnapshotCache cache("IBM");
    EXPECT_EQ(cache.GetEffectiveMode(), SNAPSHOT_MODE_SNAPSHOT);
    cache.AddModeCount(SNAPSHOT_MODE_SNAPSHOT);
    cache.AddModeCount(SNAPSHOT_MODE_STREAMING);
    // A mode of 7 has no effect on the result, although it is the highest number passed in.
    cache.AddModeCount(7);
    EXPECT_EQ(cache.GetEffectiveMode(), SNAPSHOT_MODE_STREAMING);
    cache.AddModeCount(SNAPSHOT_MODE_ALT);
    EXPECT_EQ(cache.GetEffectiveMode(), SNAPSHOT_MODE_ALT);
    cache.RemoveModeCount(SNAPSHOT_MODE_ALT);
    cache.RemoveModeCount(SNAPSHOT_MODE_STREAMING);
    // One streaming count was added and two are removed; a count below zero would swallow the next
    // one added.
    cache.RemoveModeCount(SNAPSHOT_MODE_STREAMING);
    EXPECT_EQ(cache.GetModeCount(SNAPSHOT_MODE_STREAMING), 0) << "never below zero";
    EXPECT_EQ(cache.GetEffectiveMode(), SNAPSHOT_MODE_SNAPSHOT);
}

TEST(SnapshotCacheTest, WatchesCoverChangedFieldsUntilTheirDeadline)
{
    CSnapshotCache cache("IBM");
    CSnapshot* handle = cache.AddHandle();
    cache.UpdateField(10.0, cache.bid, SSX_BID);
    cache.UpdateField(12.0, cache.last, SSX_LAST);
    const int ids[] = {SSX_LAST, SSX_BID, SSX_ASK};
    // One changed field among the ids is enough for true; the ids that did not change are skipped.
    EXPECT_TRUE(handle->WatchFields(ids, 3, 2000));
    EXPECT_TRUE(handle->IsWatching(SSX_LAST));
    EXPECT_TRUE(handle->IsWatching(SSX_BID));
    EXPECT_FALSE(handle->IsWatching(SSX_ASK)) << "ask did not change";

    // The deadline itself counts as expired: 1999 leaves the watches of 2000 standing, and 2000
    // clears them.
    EXPECT_FALSE(handle->ExpireWatches(1999));
    EXPECT_TRUE(handle->IsWatching(SSX_BID));
    EXPECT_TRUE(handle->ExpireWatches(2000));
    EXPECT_FALSE(handle->IsWatching(SSX_BID));
    EXPECT_FALSE(handle->ExpireWatches(5000)) << "cleared only once";

    cache.changed.ClearAll();
    // With no field marked as changed there is nothing to watch, so the call returns false.
    EXPECT_FALSE(handle->WatchFields(ids, 3, 9000));
}

TEST(SnapshotCacheTest, FeedGivesDecimalsAndHandlesReadThroughTheOwner)
{
    snapshottest::FakeFeed feed;
    CSnapshotCache cache("EURUSD", &feed);
    EXPECT_EQ(cache.GetDecimals(), 5);
    CSnapshot* handle = cache.AddHandle();
    EXPECT_EQ(handle->GetOwner(), &cache);
    EXPECT_EQ(handle->GetSymbol(), "EURUSD");
    EXPECT_FALSE(handle->IsCompound());
    EXPECT_EQ(handle->GetLastPrice(), DBL_MIN);
    // Assigned without loading the record, so GetValue would still refuse this price, while
    // GetLastPrice returns it.
    cache.last = 1.08;
    cache.lastSize = 3.0;
    EXPECT_EQ(handle->GetLastPrice(), 1.08) << "read without the state check";
    EXPECT_EQ(handle->GetLastSize(), 3.0);

    // A handle without an owner answers with an empty symbol and refuses reads.
    CSnapshot orphan(nullptr);
    EXPECT_EQ(orphan.GetSymbol(), "");
    double value = 0.0;
    EXPECT_FALSE(orphan.GetValue(SSX_LAST, value));
}

TEST(SnapshotCacheTest, DependentsAreUniqueAndOrdered)
{
    CSnapshotCache cache("IBM");
    // Made-up addresses that are compared but must not be followed. The one added first is the
    // higher, so the expected order b, a shows that dependents are sorted by address and not by
    // arrival.
    auto* a = reinterpret_cast<CCompoundSnapshotCache*>(std::uintptr_t{0x2000});
    auto* b = reinterpret_cast<CCompoundSnapshotCache*>(std::uintptr_t{0x1000});
    EXPECT_TRUE(cache.AddDependent(a));
    EXPECT_TRUE(cache.AddDependent(b));
    EXPECT_FALSE(cache.AddDependent(a));
    EXPECT_THAT(cache.GetDependents(), ::testing::ElementsAre(b, a));
    EXPECT_TRUE(cache.RemoveDependent(a));
    EXPECT_FALSE(cache.RemoveDependent(a));
}
