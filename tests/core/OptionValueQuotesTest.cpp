/*
 * Tests how quotes reach the option valuation queue, how finished values are handed to a slot, and
 * how worker tasks and historical request keys behave. A quote written to a snapshot cache runs a
 * callback of the queue, which derives a price and passes it to the fake queue's overrides. These
 * store the price and report whether the request left its settled band, and that decides whether
 * the worker is woken. The fake counts wake-ups and band changes, so the tests need no real worker
 * thread for quotes.
 */
#include "core/data/HistoricalRequestKey.h"
#include "core/data/OptionValueEntry.h"
#include "core/data/OptionValueWorkerQueue.h"
#include "core/data/SnapshotCache.h"
#include "core/data/WorkerTask.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace optionvaluetest
{
// A queue with the settled band of the valuation service: a request is settled while both
// prices are within 0.05 of their valued ones, or while a price is still 0.
class FakeQueue : public OptionValueWorkerQueue
{
public:
    struct Request
    {
        std::string underlying;
        double valuedUnderlying = 0.0;
        double latestUnderlying = 0.0;
        double valuedOption = 0.0;
        double latestOption = 0.0;

        bool Settled() const
        {
            return latestUnderlying == 0.0 || latestOption == 0.0 ||
                   (std::fabs(latestUnderlying - valuedUnderlying) < 0.05 &&
                    std::fabs(latestOption - valuedOption) < 0.05);
        }
    };

    // The latest prices start equal to the valued ones, so a new request is settled and its first
    // move out of the band counts as a change.
    void Add(const std::string& option, const std::string& underlying, double valuedUnderlying,
             double valuedOption)
    {
        requests[option] = {underlying, valuedUnderlying, valuedUnderlying, valuedOption, valuedOption};
    }

    std::map<std::string, Request> requests;
    int wakes = 0;
    int rekeys = 0;

protected:
    lockorder::OrderedLock& GetQuoteLock() override { return lock; }
    bool UpdateOptionPrice(const std::string& symbol, double price, OptionValueUpdate& update) override
    {
        auto it = requests.find(symbol);
        if (it == requests.end())
            return false;
        update = Store(it->second, it->second.latestOption, price);
        return true;
    }
    bool UpdateUnderlyingPrice(const std::string& symbol, double last) override
    {
        bool unsettled = false;
        for (auto& [option, request] : requests)
        {
            if (request.underlying != symbol)
                continue;
            // Store has a statement of its own because inside the || below it would be skipped
            // after the first unsettled option, and later options would keep their old price.
            const OptionValueUpdate update = Store(request, request.latestUnderlying, last);
            unsettled = unsettled || (update.changed && !update.settled);
        }
        return unsettled;
    }
    void WakeWorker() override { ++wakes; }

private:
    OptionValueUpdate Store(Request& request, double& slot, double price)
    {
        // slot refers to a field of this same request, so the old state has to be read before the
        // write.
        const bool before = request.Settled();
        slot = price;
        OptionValueUpdate update{request.Settled(), request.Settled() != before};
        rekeys += update.changed ? 1 : 0;
        return update;
    }

    lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "a test queue's quote lock"};
};

FeedUserWord Word(FakeQueue& queue)
{
    // The callbacks belong to OptionValueWorkerQueue, so the word carries the address of that base
    // class. A cast straight from FakeQueue would rely on both addresses being the same.
    return reinterpret_cast<FeedUserWord>(static_cast<OptionValueWorkerQueue*>(&queue));
}

// A quote record with one handle calling the given callback.
class Quote
{
public:
    Quote(const std::string& symbol, SnapshotCallback callback, FakeQueue& queue) : cache(symbol)
    {
        handle = cache.AddHandle();
        handle->SetCallback(callback, Word(queue));
    }

    // One update writing the given fields (DBL_MIN leaves a field alone).
    void Write(double bid, double ask, double last)
    {
        // The fields change under the record's lock between BeginUpdate and EndUpdate, as one
        // update. The tests read the queue right after Write, so the callback must have run by the
        // time it returns.
        cache.Lock();
        cache.BeginUpdate();
        cache.UpdateField(bid, cache.bid, SSX_BID);
        cache.UpdateField(ask, cache.ask, SSX_ASK);
        cache.UpdateField(last, cache.last, SSX_LAST);
        cache.time = 1000;
        cache.EndUpdate(true);
        cache.Unlock();
    }

    CSnapshotCache cache;
    CSnapshot* handle = nullptr;
};

constexpr double NONE = DBL_MIN;

TEST(OptionValueQuotes, WakesTheWorkerOnlyWhenAPriceLeavesItsBand)
{
    FakeQueue queue;
    queue.Add("OPT", "IBM", 100.0, 2.00);
    Quote option("OPT", OptionValueWorkerQueue::OnOptionQuote, queue);

    option.Write(1.98, 2.04, NONE); // mid 2.01: inside the band
    EXPECT_DOUBLE_EQ(queue.requests["OPT"].latestOption, 2.01);
    EXPECT_EQ(queue.wakes, 0);

    option.Write(2.06, 2.08, NONE); // mid 2.07: leaves the band
    EXPECT_EQ(queue.wakes, 1);
    option.Write(2.10, 2.12, NONE); // still outside: no new wake-up
    EXPECT_EQ(queue.wakes, 1);
    // The price is stored even without a wake-up: the request was unsettled at 2.07 and still is
    // at 2.11, so its state did not change.
    EXPECT_DOUBLE_EQ(queue.requests["OPT"].latestOption, 2.11);
}

TEST(OptionValueQuotes, OptionPriceFromTheSidesPresent)
{
    struct Case
    {
        double bid, ask, last;
        double price; // NONE: the request is not reached
    };
    // With one side present that side is the price: a bid of 2.0 gives 2.0 even beside a last of
    // 9.0. A last alone changes nothing, so the request keeps its starting 1.0.
    const std::vector<Case> cases = {
        {NONE, 3.0, NONE, 3.0}, {2.0, NONE, 9.0, 2.0}, {NONE, NONE, 4.0, NONE}, // only the last changed
    };
    for (const Case& c : cases)
    {
        FakeQueue queue;
        queue.Add("OPT", "IBM", 100.0, 1.0);
        Quote option("OPT", OptionValueWorkerQueue::OnOptionQuote, queue);
        option.Write(c.bid, c.ask, c.last);
        EXPECT_EQ(queue.requests["OPT"].latestOption, c.price == NONE ? 1.0 : c.price)
            << c.bid << " " << c.ask;
    }
}

TEST(OptionValueQuotes, UnderlyingPrintUpdatesEveryOptionAndWakesOnce)
{
    FakeQueue queue;
    queue.Add("C100", "IBM", 100.0, 2.0);
    queue.Add("P100", "IBM", 100.0, 3.0);
    queue.Add("OTHER", "MSFT", 50.0, 1.0);
    Quote underlying("IBM", OptionValueWorkerQueue::OnUnderlyingQuote, queue);

    underlying.Write(NONE, NONE, 0.0); // a last of 0 is no price
    EXPECT_EQ(queue.requests["C100"].latestUnderlying, 100.0);
    underlying.Write(99.0, 101.0, NONE); // bid and ask only
    EXPECT_EQ(queue.requests["C100"].latestUnderlying, 100.0);
    EXPECT_EQ(queue.wakes, 0);

    // Both IBM requests move by 1.0 and leave the band, which gives two rekeys, but one wake-up
    // serves them both.
    underlying.Write(NONE, NONE, 101.0);
    EXPECT_EQ(queue.requests["C100"].latestUnderlying, 101.0);
    EXPECT_EQ(queue.requests["P100"].latestUnderlying, 101.0);
    EXPECT_EQ(queue.requests["OTHER"].latestUnderlying, 50.0);
    EXPECT_EQ(queue.rekeys, 2);
    EXPECT_EQ(queue.wakes, 1);
}

TEST(OptionValueQuotes, FailedQuotesAreIgnored)
{
    FakeQueue queue;
    queue.Add("OPT", "IBM", 100.0, 2.0);
    Quote option("OPT", OptionValueWorkerQueue::OnOptionQuote, queue);
    option.Write(3.0, 3.2, NONE);
    // The write above stored the mid, 3.1. Setting 2.0 by hand makes a wrongly handled failure
    // visible, since the record still holds the sides that would bring 3.1 back.
    queue.requests["OPT"].latestOption = 2.0;
    OptionValueWorkerQueue::OnOptionQuote(CSN_FAILED, option.handle, Word(queue));
    EXPECT_EQ(queue.requests["OPT"].latestOption, 2.0);
}

std::shared_ptr<OptionValueEntry> Entry(CSnapshotCache& cache, double delta)
{
    auto entry = std::make_shared<OptionValueEntry>(cache.symbol, "IBM");
    // The record deletes the handles it still lists.
    entry->quotes->option = std::shared_ptr<CSnapshot>(cache.AddHandle(), [](CSnapshot*) {});
    entry->request->results.delta = delta;
    return entry;
}

TEST(DeliverOptionValue, HandsOverTheFirstMatchingEntryAndNothingForAnAbsentOne)
{
    CSnapshotCache first("C100");
    CSnapshotCache second("C100");
    CSnapshotCache other("P100");
    // P100 comes first and is passed over. C100 occurs twice, and the deltas tell which one was
    // delivered: 0.5, the earlier.
    const std::vector<std::shared_ptr<OptionValueEntry>> entries = {Entry(other, 0.1), Entry(first, 0.5),
                                                                    Entry(second, 0.7)};
    std::vector<double> deltas;
    const OptionValueSlot slot(
        [&](const OptionValueEntry& entry, const OptionSpreadCalculatedNonsense& results)
        {
            EXPECT_EQ(entry.optionSymbol, "C100");
            deltas.push_back(results.delta);
        },
        "C100");
    DeliverOptionValue(slot, entries);
    EXPECT_EQ(deltas, std::vector<double>({0.5}));

    const OptionValueSlot absent([&](const OptionValueEntry&, const OptionSpreadCalculatedNonsense& results)
                                 { deltas.push_back(results.delta); },
                                 "C105");
    DeliverOptionValue(absent, entries);
    EXPECT_EQ(deltas.size(), 1u);
}

TEST(WorkerTask, RunReportsAFailedLoop)
{
    struct Case
    {
        std::function<void()> run;
        int state;
        int failures;
    };
    const std::vector<Case> cases = {
        {[] {}, WORKER_RUNNING, 0},
        {[] { throw std::runtime_error("loop"); }, WORKER_FAILED, 1},
        {nullptr, WORKER_FAILED, 1}, // an empty run function is a bad call
    };
    for (const Case& c : cases)
    {
        WorkerTask task;
        task.state = WORKER_RUNNING;
        task.run = c.run;
        int failures = 0;
        task.failure = [&] { ++failures; };
        // An exception must not leave RunWorkerTask. The result is 0 for a failed loop too, so a
        // failure shows only in the state and the failure callback.
        EXPECT_EQ(RunWorkerTask(task), 0);
        EXPECT_EQ(task.state.load(), c.state);
        EXPECT_EQ(failures, c.failures);
    }
}

TEST(WorkerTask, StartsOnceAndStops)
{
    WorkerTask task;
    // The event starts unset, so the loop blocks until stop sets it. A stop that comes before the
    // thread reaches Wait is not lost, because the event stays set.
    CEvent stopped(false, true);
    task.run = [&] { stopped.Wait(INFINITE); };
    task.stop = [&] { stopped.SetEvent(); };
    EXPECT_TRUE(StartWorkerTask(task));
    EXPECT_FALSE(StartWorkerTask(task));
    EXPECT_EQ(task.state.load(), WORKER_RUNNING);
    StopWorkerTask(task);
    EXPECT_EQ(task.state.load(), WORKER_STOPPING);
    // The loop uses the local event by reference, so the thread has to end before this test
    // returns and destroys it.
    ASSERT_TRUE(task.thread->Join(10000));

    // A stop before the start is final: the later start is refused. Neither run nor stop is set on
    // this task, so StopWorkerTask has to cope without them.
    WorkerTask never;
    StopWorkerTask(never);
    EXPECT_EQ(never.state.load(), WORKER_STOPPED_BEFORE_START);
    EXPECT_FALSE(StartWorkerTask(never));
}

TEST(HistoricalRequestKey, OrdersBySecondTextThenDateThenFirstText)
{
    // Each neighbouring pair tests one rule. Date 5 comes before 6 although Z follows A, equal
    // dates fall back to the first text, and second text A comes before B although -1 is the
    // earlier date. The last pair puts upper case before lower case.
    const std::vector<HistoricalRequestKey> sorted = {
        {"Z", "A", 5}, {"A", "A", 6}, {"B", "A", 6}, {"A", "B", -1}, {"A", "b", -1},
    };
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
    {
        EXPECT_TRUE(sorted[i] < sorted[i + 1]) << i;
        EXPECT_FALSE(sorted[i + 1] < sorted[i]) << i;
    }
    // Equal requests are told apart by their sequence, so the set keeps both and puts 1 first
    // although 2 is listed before it.
    const std::set<HistoricalRequestSequenceKey> entries = {{{"A", "A", 6}, 2}, {{"A", "A", 6}, 1}};
    EXPECT_EQ(entries.begin()->sequence, 1u);
    EXPECT_EQ(entries.size(), 2u);
}
} // namespace optionvaluetest
