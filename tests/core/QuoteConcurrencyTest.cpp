/*
 * Runs writers, readers and short-lived subscribers on real threads against one quote record and
 * one bar set, then checks that no update or notification was lost. Values are written in pairs,
 * ask = bid + 1 and close = open + 1, so a reader that finds another difference has caught a
 * half-done write. The writers do a fixed number of updates, while the other threads loop until a
 * stop flag that is set after the writers have been joined. Totals are compared once all threads
 * have ended.
 */
#include "core/data/DataSetHeader.h"
#include "core/data/QuoteCacheMap.h"
#include "core/util/DateTime.h"
#include "platform/system/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace quoteconcurrencytest
{
constexpr int WRITERS = 4;
constexpr int UPDATES_PER_WRITER = 2000;
// These handles exist before the first write and stay to the end, so their counts can be checked
// exactly, unlike those of the churned handles.
constexpr int STABLE_HANDLES = 5;

struct HandleCounts
{
    std::atomic<int> loaded{0};
    std::atomic<int> updated{0};
    std::atomic<int> torn{0}; // a row whose bid and ask came from different updates
};

// Runs on the writer's thread with the record locked: reads the row and marks the
// changed fields for highlighting, as a quote table does.
void CountQuote(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    // The user word carries the address of the counts, which therefore have to outlive the handle.
    // A code other than CSN_LOADED counts as an update.
    auto& counts = *reinterpret_cast<HandleCounts*>(user);
    (code == CSN_LOADED ? counts.loaded : counts.updated)++;
    double bid = 0.0, ask = 0.0;
    // The values are whole numbers up to 302000, which a double holds exactly, so the comparison
    // needs no tolerance.
    if (handle->GetValue(SSX_BID, bid) && handle->GetValue(SSX_ASK, ask) && ask != bid + 1)
        counts.torn++;
    const int ids[] = {SSX_BID, SSX_ASK, SSX_VOLUME};
    handle->WatchFields(ids, 3, GetTickCount64() + 1000);
}

// The record is found the way the broker stream finds it: map lock, record lock, map unlocked.
CSnapshotCache* LockRecord(QuoteCacheMap& map, const std::string& symbol)
{
    map.Lock();
    // The result is used unchecked, so the symbol must already have a record. The caller has to
    // unlock the record it gets.
    CSnapshotCache* cache = map.Find(symbol);
    cache->Lock();
    map.Unlock();
    return cache;
}

void WriteUpdates(QuoteCacheMap& map, int writer)
{
    for (int i = 0; i < UPDATES_PER_WRITER; ++i)
    {
        CSnapshotCache* cache = LockRecord(map, "IBM");
        cache->BeginUpdate();
        // The writer's number keeps the values apart: writer 2 at step 5 writes bid 200005 and ask
        // 200006. No two updates share a bid, so each one is a change.
        const double v = writer * 100000.0 + i;
        cache->UpdateFieldWithTick(v, cache->bid, cache->tickBid, SSX_BID);
        cache->UpdateFieldWithTick(v + 1, cache->ask, cache->tickAsk, SSX_ASK);
        // DBL_MIN stands for no value, so the first addition starts from 0. The read and the write
        // need the same record lock, or two writers could add to the same old volume.
        cache->volume = (cache->volume == DBL_MIN ? 0.0 : cache->volume) + 1.0;
        // The volume is assigned directly instead of through an update method, so its changed bit
        // has to be set by hand.
        cache->changed.SetBit(SSX_VOLUME);
        cache->time = MakeLocalTime(2024, 3, 11, 10, 0, 0);
        // Passing true lets the very first update load the record instead of leaving it waiting
        // for a trade time.
        cache->EndUpdate(true);
        cache->Unlock();
    }
}

// Takes and releases handles the way the feed does, while the writers run.
void ChurnHandles(QuoteCacheMap& map, const std::atomic<bool>& stop, std::atomic<int>& heard)
{
    // Shared by both churn threads and not checked; static, so it outlives their handles.
    static HandleCounts ignored;
    while (!stop)
    {
        // The handle is added, given its callback and told the record's state under one record
        // lock, so no writer's update can fall between these steps.
        CSnapshotCache* cache = LockRecord(map, "IBM");
        cache->AddReference();
        CSnapshot* handle = cache->AddHandle();
        handle->SetMode(SNAPSHOT_MODE_STREAMING);
        cache->AddModeCount(SNAPSHOT_MODE_STREAMING);
        handle->SetCallback(&CountQuote, reinterpret_cast<FeedUserWord>(&ignored));
        cache->NotifyNewHandle(handle);
        cache->Unlock();

        handle->Lock();
        double bid = 0.0;
        if (handle->GetValue(SSX_BID, bid))
            heard++;
        // All bits set is the largest possible time, so it reaches the deadline of any watch.
        handle->ExpireWatches(~std::uint64_t{0});
        handle->Unlock();

        // Undoes the mode count, handle and reference taken above. The record must be locked
        // again, as writers walk its handles when they notify.
        cache = LockRecord(map, "IBM");
        cache->RemoveModeCount(handle->GetMode());
        cache->RemoveHandle(handle);
        cache->ReleaseReference();
        cache->Unlock();
        // The handle left the record under its lock, so no writer can still be calling it when it
        // is deleted.
        delete handle;
    }
}

void ReadRows(CSnapshot* handle, const std::atomic<bool>& stop, std::atomic<int>& torn)
{
    while (!stop)
    {
        // The lock has to span both reads, or a writer could change the ask after the bid was
        // read.
        handle->Lock();
        double bid = 0.0, ask = 0.0;
        if (handle->GetValue(SSX_BID, bid) && handle->GetValue(SSX_ASK, ask) && ask != bid + 1)
            torn++;
        handle->IsWatching(SSX_BID);
        handle->ExpireWatches(~std::uint64_t{0});
        handle->Unlock();
    }
}
} // namespace quoteconcurrencytest

namespace quoteconcurrencytest
{
constexpr int BAR_WRITERS = 3;
constexpr int BARS_PER_WRITER = 500;

struct BarCounts
{
    std::atomic<int> appended{0};
    std::atomic<int> wrong{0}; // the newest bar seen was not fully written
};

// Runs with the set locked: the newest bar must be complete.
void CountBars(CBN_type code, CDataSet* set, FeedUserWord user)
{
    auto& counts = *reinterpret_cast<BarCounts*>(user);
    if (code != CBN_BAR_APPENDED)
        return;
    counts.appended++;
    const int last = set->GetCount() - 1;
    if (set->GetValue(COL_CLOSE, last) != set->GetValue(COL_OPEN, last) + 1)
        counts.wrong++;
}

void AppendBars(CDataSetHeader& entry)
{
    CDataSet& set = *entry.GetDataSet();
    for (int i = 0; i < BARS_PER_WRITER; ++i)
    {
        set.Lock();
        // The count is read and the bar appended under one lock, so each bar gets its own index as
        // its open: with 7 bars present, the next has open 7, high 9, low 6 and close 8.
        const int n = set.GetCount();
        const double v = n;
        // Stepping on from the last bar's time needs a bar to be there, so the test puts one in
        // first.
        set.AppendBar(set.GetTime(n - 1) + 60, v, v + 2, v - 1, v + 1, 10, 0);
        // Notifying before the unlock keeps the new bar the last one while CountBars looks at it.
        entry.NotifyBarAppended();
        set.Unlock();
    }
}

// Subscribes and unsubscribes under a registry lock of its own, as the feed does.
void ChurnSubscribers(CDataSetHeader& entry, std::mutex& registry, const std::atomic<bool>& stop)
{
    static BarCounts ignored;
    const auto user = reinterpret_cast<FeedUserWord>(&ignored);
    while (!stop)
    {
        {
            // The registry lock is dropped between adding and removing, so the other churn thread
            // can come in between. Both use the same callback and user word, and each removes
            // after it adds, so neither leaves an entry behind.
            std::lock_guard<std::mutex> lock(registry);
            entry.AddSubscriber(&CountBars, user);
        }
        std::lock_guard<std::mutex> lock(registry);
        entry.RemoveSubscriber(&CountBars, user);
    }
}
} // namespace quoteconcurrencytest

TEST(QuoteConcurrencyTest, WritersReadersAndHandlesLoseNoUpdate)
{
    namespace qc = quoteconcurrencytest;
    QuoteCacheMap map;
    CSnapshotCache* cache = map.Create("IBM");
    cache->state = SNAPSHOT_REQUESTED;
    // Sized once at the start, because the handles keep the addresses of the elements.
    std::vector<qc::HandleCounts> counts(qc::STABLE_HANDLES);
    std::vector<CSnapshot*> stable;
    for (auto& c : counts)
    {
        CSnapshot* handle = cache->AddHandle();
        handle->SetMode(SNAPSHOT_MODE_STREAMING);
        cache->AddModeCount(SNAPSHOT_MODE_STREAMING);
        handle->SetCallback(&qc::CountQuote, reinterpret_cast<FeedUserWord>(&c));
        stable.push_back(handle);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, churnHeard{0};
    std::vector<std::thread> others;
    others.emplace_back(qc::ReadRows, stable[0], std::cref(stop), std::ref(torn));
    others.emplace_back(qc::ReadRows, stable[1], std::cref(stop), std::ref(torn));
    others.emplace_back(qc::ChurnHandles, std::ref(map), std::cref(stop), std::ref(churnHeard));
    others.emplace_back(qc::ChurnHandles, std::ref(map), std::cref(stop), std::ref(churnHeard));
    std::vector<std::thread> writers;
    for (int w = 0; w < qc::WRITERS; ++w)
        writers.emplace_back(qc::WriteUpdates, std::ref(map), w);
    // Writers are joined first, so that reading and churning go on for as long as there are
    // writes.
    for (auto& t : writers)
        t.join();
    stop = true;
    for (auto& t : others)
        t.join();

    const int total = qc::WRITERS * qc::UPDATES_PER_WRITER;
    EXPECT_EQ(cache->volume, total) << "every writer's every update is in the record";
    for (const auto& c : counts)
    {
        // The first of the 4 * 2000 = 8000 updates is heard as the load, the other 7999 as
        // updates.
        EXPECT_EQ(c.loaded, 1);
        EXPECT_EQ(c.updated, total - 1);
        EXPECT_EQ(c.torn, 0);
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(cache->GetHandleCount(), qc::STABLE_HANDLES);
    EXPECT_EQ(cache->GetReferenceCount(), 0);
    EXPECT_EQ(cache->GetModeCount(SNAPSHOT_MODE_STREAMING), qc::STABLE_HANDLES);
}

TEST(QuoteConcurrencyTest, BarWritersAndSubscribersLoseNoNotification)
{
    namespace qc = quoteconcurrencytest;
    CDataSetHeader entry("IBM", 1, true, 0, 300, 0, 0);
    {
        CDataSet& set = *entry.GetDataSet();
        set.Lock();
        // Bar 0 keeps the rule close = open + 1 and gives the writers a time to step on from.
        set.SetBar(0, MakeLocalTime(2024, 3, 11, 0, 0, 0), 0, 2, -1, 1, 10, 0, true);
        set.Unlock();
    }
    qc::BarCounts counts;
    std::mutex registry;
    entry.AddSubscriber(&qc::CountBars, reinterpret_cast<FeedUserWord>(&counts));

    std::atomic<bool> stop{false};
    std::vector<std::thread> churn;
    churn.emplace_back(qc::ChurnSubscribers, std::ref(entry), std::ref(registry), std::cref(stop));
    churn.emplace_back(qc::ChurnSubscribers, std::ref(entry), std::ref(registry), std::cref(stop));
    std::vector<std::thread> writers;
    for (int w = 0; w < qc::BAR_WRITERS; ++w)
        writers.emplace_back(qc::AppendBars, std::ref(entry));
    for (auto& t : writers)
        t.join();
    stop = true;
    for (auto& t : churn)
        t.join();

    const int total = qc::BAR_WRITERS * qc::BARS_PER_WRITER;
    // 3 writers with 500 bars each make 1500 notifications; the set holds 1501 bars because of the
    // one put in first.
    EXPECT_EQ(counts.appended, total);
    EXPECT_EQ(counts.wrong, 0);
    EXPECT_EQ(entry.GetDataSet()->GetCount(), total + 1);
    EXPECT_EQ(entry.GetSubscriberCount(), 1);
}
