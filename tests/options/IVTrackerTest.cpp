/*
 * Tests when a price move makes an option due for valuation, which results are kept, and how the
 * worker loop orders work, survives failures and stops. A test writes a price through a Quote or
 * the fake feed, the tracker marks the option pending, the loop takes it and runs the test's
 * valuation step, and Heard collects what subscribers receive. Several tests hold a step on an
 * event, so that quotes, removals or a stop arrive at a known point of a valuation. A Worker must
 * be declared after the events and collectors its step uses, since its destructor joins the thread
 * while they still exist.
 */
#include "options/pricing/IVTracker.h"

#include "core/data/SnapshotCache.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/ImpliedVolatilityCache.h"
#include "tests/fakes/FakeFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ivtrackertest
{
// Stands for a price that a quote does not carry; Last passes it for bid and ask, and Mid leaves
// last at it.
constexpr double NONE = DBL_MIN;
// Midnight at the start of the expiration day, so any time on the day itself is already past this
// value; the day counts below depend on that.
const std::int32_t Expiry = MakeLocalTime(2024, 3, 15, 0, 0, 0);

OptionDescriptor Option(const std::string& symbol, double strike, bool isCall = true,
                        std::int32_t expiry = Expiry)
{
    return OptionDescriptor(symbol, std::string(), isCall, strike, expiry, false, false);
}

// Builds a state with nothing due: each latest price equals the valued one, and a single new
// version number goes into both version fields. Taking two numbers would make the state look
// changed from the start.
IVCurrentState Valued(double underlying, double optionPrice)
{
    IVCurrentState state;
    state.valuedUnderlying = state.latestUnderlying = underlying;
    state.valuedOptionPrice = state.latestOptionPrice = optionPrice;
    state.committedVersion = state.latestVersion = NextOptionValueVersion();
    return state;
}

// Results that show the prices they were made from.
OptionSpreadCalculatedNonsense ResultsOf(const IVCurrentState& state)
{
    // Delta carries the option price and gamma the underlying price, so a test can tell from a
    // delivered result which quote it was made from. The volatility is just a finite number,
    // unlike the infinity a failed valuation reports.
    OptionSpreadCalculatedNonsense results;
    results.delta = state.latestOptionPrice;
    results.gamma = state.latestUnderlying;
    results.impliedVolatility = 0.3;
    return results;
}

// Every result each option's subscribers heard, safe to fill from the worker.
class Heard
{
public:
    // Stores results under tag + symbol, so two subscribers of one option stay apart, as "first:"
    // and "second:" do. The callback keeps a pointer to this object, which must outlive any worker
    // that can still deliver.
    IVTracker::Callback Callback(const std::string& tag = {})
    {
        return [this, tag](const std::string& symbol, const OptionSpreadCalculatedNonsense& results)
        {
            std::lock_guard guard(m_lock);
            m_results[tag + symbol].push_back(results);
            // The count rises under the same lock as the list, so a test woken by WaitForCount
            // finds the results already stored.
            ++m_count;
            m_changed.notify_all();
        };
    }
    // Generous: a loaded machine must not fail a correct tracker.
    bool WaitForCount(int count, int timeoutMs = 60000)
    {
        // The count is a running total over all options and subscribers and is never reset, so
        // later waits pass cumulative numbers, such as 3 and then 7. It returns at count or above;
        // a test that needs an exact number stops the worker and then checks Count.
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_count >= count; });
    }
    std::vector<OptionSpreadCalculatedNonsense> Of(const std::string& key)
    {
        // Returns a copy, so the caller can read it while the worker goes on adding. A key that
        // heard nothing gives an empty list.
        std::lock_guard guard(m_lock);
        return m_results[key];
    }
    int Count()
    {
        std::lock_guard guard(m_lock);
        return m_count;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, std::vector<OptionSpreadCalculatedNonsense>> m_results;
    int m_count = 0;
};

// The tracker's loop on a worker task of its own, as the process runs it.
class Worker
{
public:
    Worker(IVTracker& tracker, IVTracker::ValuationStep step) : m_tracker(tracker)
    {
        // Both functions capture this, so the object must stay in place until the thread has been
        // joined.
        m_task.run = [this, step = std::move(step)] { m_tracker.Run(step); };
        m_task.stop = [this] { m_tracker.Stop(); };
        StartWorkerTask(m_task);
    }
    // A worker that does not end fails the test even where the test never calls Stop itself. After
    // an explicit Stop this is a second call, which must succeed as well.
    ~Worker() { EXPECT_TRUE(Stop()); }
    bool Stop()
    {
        // Asks the loop to end, then waits up to 60 seconds for the thread; false means that it
        // was still running after that.
        StopWorkerTask(m_task);
        return !m_task.thread || m_task.thread->Join(60000);
    }
    int State() const { return m_task.state.load(); }

private:
    IVTracker& m_tracker;
    WorkerTask m_task;
};

// A quote record outside any feed whose one handle feeds the tracker.
class Quote
{
public:
    Quote(IVTracker& tracker, const std::string& symbol, bool underlying) : m_cache(symbol)
    {
        // The handle's callback is the way from a written price to the tracker: the flag picks the
        // underlying or the option entry point, and the user word tells that function which
        // tracker is meant.
        CSnapshot* handle = m_cache.AddHandle();
        handle->SetCallback(underlying ? &OptionValueWorkerQueue::OnUnderlyingQuote
                                       : &OptionValueWorkerQueue::OnOptionQuote,
                            tracker.GetQuoteUserWord());
    }
    void Write(double bid, double ask, double last = NONE)
    {
        // All three prices change under one lock and within one update, so they reach the tracker
        // as a single quote rather than as three moves.
        m_cache.Lock();
        m_cache.BeginUpdate();
        m_cache.UpdateField(bid, m_cache.bid, SSX_BID);
        m_cache.UpdateField(ask, m_cache.ask, SSX_ASK);
        m_cache.UpdateField(last, m_cache.last, SSX_LAST);
        m_cache.time = 1000;
        m_cache.EndUpdate(true);
        m_cache.Unlock();
    }
    // One cent on either side makes the midpoint the given price: Mid(2.0) writes 1.99 and 2.01,
    // and the tests then expect a valuation at 2.0.
    void Mid(double price) { Write(price - 0.01, price + 0.01); }
    // Clears bid and ask, leaving the last trade as the only price; the tests quote the underlying
    // this way.
    void Last(double price) { Write(NONE, NONE, price); }

private:
    CSnapshotCache m_cache;
};

// A source that yields no feed, so prices reach the tracker only through the Quote objects of the
// test.
IVTracker::FeedSource NoFeed()
{
    return [] { return static_cast<IDataFeed*>(nullptr); };
}

// ---- The state rules ------------------------------------------------------------

TEST(OptionValueState, QuoteMovesAgainstTheBand)
{
    struct Case
    {
        const char* name;
        OptionValuePrice which;
        double price;
        bool pending;
    };
    // Every case starts from a valuation at 100 and 2.00. A move of 0.05 already counts, for
    // either price. In doubles 100.05 - 100.0 comes out slightly below 0.05, so a bare comparison
    // with 0.05 would miss the underlying case. A price of 0 means there is none, which leaves
    // nothing to value.
    const std::vector<Case> cases = {
        {"option up 0.06", OptionValuePrice::Option, 2.06, true},
        {"option up 0.04", OptionValuePrice::Option, 2.04, false},
        {"option down exactly 0.05", OptionValuePrice::Option, 1.95, true},
        {"underlying up 0.05", OptionValuePrice::Underlying, 100.05, true},
        {"option price gone", OptionValuePrice::Option, 0.0, false},
    };
    for (const Case& c : cases)
    {
        // A new state per case, so that one move cannot add to the next.
        IVCurrentState state = Valued(100.0, 2.0);
        const OptionValueUpdate update = UpdateOptionValueQuote(state, c.which, c.price);
        EXPECT_EQ(IsOptionValuePending(state), c.pending) << c.name;
        // From a settled start the two flags are opposites: a move out of the band reports
        // changed, anything else reports settled.
        EXPECT_EQ(update.settled, !c.pending) << c.name;
        EXPECT_EQ(update.changed, c.pending) << c.name;
    }

    // The band is measured from the valued price, not from the previous quote: 2.10 to 2.02 is a
    // step of 0.08, but 2.02 is only 0.02 from the valued 2.00, so the pending work is cancelled.
    IVCurrentState back = Valued(100.0, 2.0);
    UpdateOptionValueQuote(back, OptionValuePrice::Option, 2.10);
    UpdateOptionValueQuote(back, OptionValuePrice::Option, 2.02); // back inside: nothing pending
    EXPECT_FALSE(IsOptionValuePending(back));
}

TEST(OptionValueState, CommitKeepsOnlyResultsThatStillMeanSomething)
{
    struct Case
    {
        const char* name;
        double latestUnderlying, latestOption; // after a valuation at (100, 2.00)
        double usedUnderlying, usedOption;     // the prices the new valuation used
        bool accepted;
        bool pendingAfter;
    };
    // Results are kept if the option is still pending, the prices used lie outside the band of the
    // last valuation, and the newest price has not gone to the other side of it. With 2.00 valued,
    // 2.20 used and 2.30 newest, the result is kept and 0.10 is still to be valued. With 1.90 used
    // and 2.10 newest, the two lie on opposite sides of 2.00 and the result is dropped.
    const std::vector<Case> cases = {
        {"newest prices", 100.0, 2.20, 100.0, 2.20, true, false},
        {"older prices: pending for the newer", 100.0, 2.30, 100.0, 2.20, true, true},
        {"settled again meanwhile", 100.0, 2.02, 100.0, 2.20, false, false},
        {"made within the band of the last valuation", 100.0, 2.20, 100.0, 2.03, false, true},
        {"stale: option price crossed back", 100.0, 2.10, 100.0, 1.90, false, true},
        {"stale: underlying crossed back", 100.2, 2.20, 99.8, 2.20, false, true},
    };
    for (const Case& c : cases)
    {
        IVCurrentState state = Valued(100.0, 2.0);
        state.results.delta = 0.5;
        // Both prices are moved after the valuation, as quotes arriving during a calculation would
        // do it.
        UpdateOptionValueQuote(state, OptionValuePrice::Underlying, c.latestUnderlying);
        UpdateOptionValueQuote(state, OptionValuePrice::Option, c.latestOption);
        OptionSpreadCalculatedNonsense results;
        results.delta = 0.7;
        EXPECT_EQ(CommitOptionValue(state, c.usedUnderlying, c.usedOption, results), c.accepted) << c.name;
        EXPECT_EQ(IsOptionValuePending(state), c.pendingAfter) << c.name;
        // A refused commit must leave the old results and the old valued price, because later
        // moves are still measured from that valuation.
        EXPECT_EQ(state.results.delta, c.accepted ? 0.7 : 0.5) << c.name;
        EXPECT_EQ(state.valuedOptionPrice, c.accepted ? c.usedOption : 2.0) << c.name;
    }
}

TEST(OptionValueState, DaysCountWholeDaysTowardsZero)
{
    const std::int32_t day = 86400;
    // Ten days and one hour give 10. One hour past midnight is -3600 seconds, which is cut to 0,
    // so the option still counts as live on its last day; a full day past gives -1.
    EXPECT_EQ(DaysToExpiration(Expiry, Expiry - 10 * day - 3600), 10);
    EXPECT_EQ(DaysToExpiration(Expiry, Expiry - 3600), 0);
    EXPECT_EQ(DaysToExpiration(Expiry, Expiry + 3600), 0); // the expiration day itself
    EXPECT_EQ(DaysToExpiration(Expiry, Expiry + day), -1);
}

// ---- The tracker on standalone quote records --------------------------------------

class IVTrackerTest : public testing::Test
{
protected:
    // The clock reads the fixture's time at each call, so a test can move the date while a worker
    // is running; the time is atomic because two threads use it.
    IVTracker tracker{NoFeed(), [this] { return now.load(); }};
    Heard heard;
    std::atomic<std::int32_t> now{MakeLocalTime(2024, 3, 1, 10, 0, 0)};
    std::mutex stepLock;
    std::vector<IVCurrentState> steps; // every valuation, in the order they ran

    IVTracker::ValuationStep Recording()
    {
        // Stores a copy of the whole state, with its strike and days. The lock covers only the
        // append, as parallel valuations may run this step at the same moment.
        return [this](IVCurrentState& state)
        {
            state.results = ResultsOf(state);
            std::lock_guard guard(stepLock);
            steps.push_back(state);
        };
    }
    std::vector<double> StrikesValued()
    {
        std::lock_guard guard(stepLock);
        std::vector<double> strikes;
        for (const IVCurrentState& state : steps)
            strikes.push_back(state.strike);
        return strikes;
    }
    // Options "S1" ... "S<count>" of "U", at strikes 1 ... count, each quoted.
    std::vector<std::unique_ptr<Quote>> QuotedOptions(int count)
    {
        // The caller must keep the returned records to quote the options again; strike n is at
        // index n - 1. Nothing is valued yet at this point: the options wait until the test gives
        // "U" a price.
        std::vector<std::unique_ptr<Quote>> options;
        for (int strike = 1; strike <= count; ++strike)
        {
            const std::string symbol = "S" + std::to_string(strike);
            tracker.Add("U", Option(symbol, strike), heard.Callback(), 1);
            options.push_back(std::make_unique<Quote>(tracker, symbol, false));
            options.back()->Mid(1.0);
        }
        return options;
    }
    // Runs a worker whose first valuation waits, stops the tracker meanwhile, then lets the
    // valuation end; whether the worker ended.
    bool StopWhileAValuationRuns()
    {
        // Both events start unset and stay set once signalled, so with parallel valuations every
        // waiting step is let through, not just one.
        CEvent running(false, true);
        CEvent stopped(false, true);
        Worker worker(tracker,
                      [&](IVCurrentState& state)
                      {
                          running.SetEvent();
                          stopped.Wait(60000);
                          state.results = ResultsOf(state);
                      });
        // On this early return the Worker's destructor still stops and joins the thread.
        if (running.Wait(60000) != WAIT_OBJECT_0)
            return false;
        // The stop must come before the valuation is released. The other way round, the results
        // could be committed and heard before the stop, and the callers expect none.
        tracker.Stop();
        stopped.SetEvent();
        return worker.Stop();
    }
};

TEST_F(IVTrackerTest, ValuesTheOldestChangeFirst)
{
    Quote underlying(tracker, "U", true);
    std::map<int, std::unique_ptr<Quote>> options;
    // Strike 1 gets no quote in the first round, which keeps it free to occupy the worker later.
    for (int strike : {1, 100, 105, 110})
    {
        const std::string symbol = "U" + std::to_string(strike);
        tracker.Add("U", Option(symbol, strike), heard.Callback(), 1);
        options[strike] = std::make_unique<Quote>(tracker, symbol, false);
    }
    underlying.Last(100.0);
    for (int strike : {100, 105, 110})
        options[strike]->Mid(2.0);

    // The option of strike 1 holds the worker while the others change.
    CEvent holding(false, true);
    CEvent release(false, true);
    Worker worker(tracker,
                  [&](IVCurrentState& state)
                  {
                      if (state.strike == 1.0)
                      {
                          holding.SetEvent();
                          release.Wait(60000);
                      }
                      Recording()(state);
                  });
    // The first three must be committed before the next quotes, so that the later moves are
    // measured from 2.00 and the order of the first round is fixed.
    ASSERT_TRUE(heard.WaitForCount(3));
    options[1]->Mid(5.0);
    ASSERT_EQ(holding.Wait(60000), WAIT_OBJECT_0);
    // The order of these moves, 110, 100, 105, differs from both strike order and the first round,
    // so only serving by age of change can produce the expected list.
    options[110]->Mid(2.5);
    options[100]->Mid(2.5);
    options[105]->Mid(2.04); // inside the band: no work
    options[105]->Mid(2.5);
    release.SetEvent();
    ASSERT_TRUE(heard.WaitForCount(7));
    // Three valuations from the first round, then the held strike 1, then the three changes in the
    // order they left the band: seven in all.
    EXPECT_EQ(StrikesValued(), (std::vector<double>{100, 105, 110, 1, 110, 100, 105}));
    EXPECT_EQ(heard.Of("U110").back().delta, 2.5);
}

// On the worker itself and on chores.
TEST(IVTrackerFailure, ThrowingValuationFailsThatOptionAloneAndTheWorkerGoesOn)
{
    for (int parallel : {1, 4})
    {
        // Names the parallel setting in the failure message, since the loop runs the same checks
        // twice.
        SCOPED_TRACE(parallel);
        IVTracker tracker(NoFeed(), [] { return MakeLocalTime(2024, 3, 1, 10, 0, 0); });
        tracker.SetParallelValuations(parallel);
        Heard heard;
        Quote underlying(tracker, "U", true);
        // The step sees only the state, so it recognises the failing option by its strike of 90.
        tracker.Add("U", Option("BAD", 90.0), heard.Callback(), 1);
        tracker.Add("U", Option("GOOD", 100.0), heard.Callback(), 1);
        Quote bad(tracker, "BAD", false);
        Quote good(tracker, "GOOD", false);
        underlying.Last(100.0);
        bad.Mid(11.0);
        good.Mid(2.0);

        Worker worker(tracker,
                      [](IVCurrentState& state)
                      {
                          if (state.strike == 90.0)
                              throw std::runtime_error("model failed");
                          state.results = ResultsOf(state);
                      });
        // Two results are awaited because a failed valuation is delivered too, with infinite
        // values in place of numbers; its subscribers are not left waiting.
        ASSERT_TRUE(heard.WaitForCount(2));
        EXPECT_TRUE(std::isinf(heard.Of("BAD").at(0).delta));
        EXPECT_TRUE(std::isinf(heard.Of("BAD").at(0).impliedVolatility));
        EXPECT_EQ(heard.Of("GOOD").at(0).delta, 2.0);

        // Both options move out of their bands again. Four results in total show that a failure
        // does not shut the option out: BAD is tried again at its next quote.
        good.Mid(2.5);
        bad.Mid(12.0);
        ASSERT_TRUE(heard.WaitForCount(4));
        EXPECT_EQ(heard.Of("GOOD").at(1).delta, 2.5);
        EXPECT_EQ(worker.State(), WORKER_RUNNING);
    }
}

// A failure outside any valuation (here the clock, read when an option is
// taken) must not end the worker: the option is taken again.
TEST(IVTrackerFailure, FailureInTheLoopItselfDoesNotEndTheWorker)
{
    std::atomic<bool> clockFails{false};
    IVTracker tracker(NoFeed(),
                      [&]
                      {
                          // The exchange clears the flag as it reads it, so the clock throws once
                          // and works at the next call.
                          if (clockFails.exchange(false))
                              throw std::runtime_error("no clock");
                          return MakeLocalTime(2024, 3, 1, 10, 0, 0);
                      });
    Heard heard;
    Quote underlying(tracker, "U", true);
    tracker.Add("U", Option("A", 100.0), heard.Callback(), 1);
    Quote option(tracker, "A", false);
    underlying.Last(100.0);

    // Set after the subscription and before the worker starts, so the loop meets the failure when
    // it first takes the option.
    clockFails = true;
    option.Mid(2.0);
    Worker worker(tracker, [](IVCurrentState& state) { state.results = ResultsOf(state); });
    ASSERT_TRUE(heard.WaitForCount(1));
    // Shows that the clock really threw; without this check the test would pass even if the loop
    // never read it.
    EXPECT_FALSE(clockFails.load());
    EXPECT_EQ(heard.Of("A").at(0).delta, 2.0);

    option.Mid(2.5);
    ASSERT_TRUE(heard.WaitForCount(2));
    EXPECT_EQ(worker.State(), WORKER_RUNNING);
}

// An option valued at older prices stays pending while its newest price is
// within the band of that valuation; the options behind it must still be served.
TEST_F(IVTrackerTest, PendingOptionsBehindASettledOneAreServed)
{
    Quote underlying(tracker, "U", true);
    tracker.Add("U", Option("A", 100.0), heard.Callback(), 1);
    tracker.Add("U", Option("B", 105.0), heard.Callback(), 1);
    Quote a(tracker, "A", false);
    Quote b(tracker, "B", false);
    underlying.Last(100.0);
    a.Mid(2.0);
    b.Mid(3.0);

    CEvent valuingA(false, true);
    CEvent release(false, true);
    Worker worker(tracker,
                  [&](IVCurrentState& state)
                  {
                      // Holds only the valuation at 2.10; the first one, at 2.0, passes through.
                      if (state.strike == 100.0 && state.latestOptionPrice == 2.10)
                      {
                          valuingA.SetEvent();
                          release.Wait(60000);
                      }
                      state.results = ResultsOf(state);
                  });
    ASSERT_TRUE(heard.WaitForCount(2));

    a.Mid(2.10);
    ASSERT_EQ(valuingA.Wait(60000), WAIT_OBJECT_0);
    a.Mid(2.12); // newer than the valuation, within its band
    release.SetEvent();
    // The third result is A's, made at 2.10. The newest price, 2.12, is 0.02 from it and needs no
    // valuation, yet it is newer than the one committed.
    ASSERT_TRUE(heard.WaitForCount(3));
    IVCurrentState state;
    ASSERT_TRUE(tracker.GetState("A", state));
    EXPECT_EQ(state.valuedOptionPrice, 2.10);

    // B now stands behind A. If the loop stopped at A because A has no work, this fourth result
    // would never come.
    b.Mid(3.5);
    ASSERT_TRUE(heard.WaitForCount(4));
    EXPECT_EQ(heard.Of("B").back().delta, 3.5);
}

TEST_F(IVTrackerTest, DaysToExpirationAreTakenWhenTheOptionIsValued)
{
    Quote underlying(tracker, "U", true);
    tracker.Add("U", Option("C", 100.0), heard.Callback(), 1);
    Quote option(tracker, "C", false);
    underlying.Last(100.0);
    Worker worker(tracker, Recording());

    // From 4 March 10:00 to midnight of the 15th is a little over 10 days, so 10. A count taken at
    // the subscription on 1 March would be 13.
    now = MakeLocalTime(2024, 3, 4, 10, 0, 0); // a weekend later than the subscription
    option.Mid(2.0);
    ASSERT_TRUE(heard.WaitForCount(1));
    // The clock is moved before the quote, so the valuation that the quote causes sees the new
    // time. Eight hours are left, which gives 0 days, and the option is still solved.
    now = MakeLocalTime(2024, 3, 14, 16, 0, 0);
    option.Mid(1.0);
    ASSERT_TRUE(heard.WaitForCount(2));
    {
        // The inner block frees the lock before the worker gets its next quote, as the recording
        // step takes the same lock.
        std::lock_guard guard(stepLock);
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0].days, 10);
        EXPECT_EQ(steps[1].days, 0);
    }

    now = MakeLocalTime(2024, 3, 16, 10, 0, 0); // expired: not solved, shown as missing
    option.Mid(0.5);
    ASSERT_TRUE(heard.WaitForCount(3));
    EXPECT_TRUE(std::isinf(heard.Of("C").back().delta));
    std::lock_guard guard(stepLock);
    // Still two steps: the third result was delivered without calling the valuation, as 16 March
    // lies more than a day past the expiration.
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(IVTrackerTest, StopEndsTheWorkerWithOptionsPendingAndDropsTheRunningValuation)
{
    tracker.SetParallelValuations(2);
    Quote underlying(tracker, "U", true);
    const std::vector<std::unique_ptr<Quote>> options = QuotedOptions(20);
    underlying.Last(100.0);

    // Twenty options are due when the stop comes. The worker must end without working them off,
    // and the valuation that finishes after the stop must not be delivered.
    EXPECT_TRUE(StopWhileAValuationRuns());
    EXPECT_EQ(heard.Count(), 0);
}

// A stop that comes while the worker finds no work and is about to wait must end it:
// finding no work must not swallow the stop's wake-up. The window is narrow, so the
// worker is started and stopped many times, at no work and at work just finished.
TEST_F(IVTrackerTest, StopEndsAnIdleWorkerHoweverItIsTimed)
{
    Quote underlying(tracker, "U", true);
    const std::vector<std::unique_ptr<Quote>> options = QuotedOptions(2);
    for (int run = 0; run < 4000; ++run)
    {
        // A stop stays in force until it is cleared, so without this every run after the first
        // would end at once and test nothing.
        tracker.ClearStop();
        WorkerTask task;
        task.run = [this] { tracker.Run(Recording()); };
        task.stop = [this] { tracker.Stop(); };
        StartWorkerTask(task);
        // Odd runs bring work: the underlying moves by 2 from one odd run to the next, well
        // outside the band, so both options become due.
        if (run % 2 != 0)
            underlying.Last(100.0 + run);
        // A stop after 0 to 49 microseconds lands in every step of the worker's loop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(run % 50);
        // Spins instead of sleeping, because a sleep is too coarse for delays of a few
        // microseconds. Over 4000 runs each of the 50 delays comes up 80 times.
        while (std::chrono::steady_clock::now() < until)
        {
        }
        StopWorkerTask(task);
        // The result is kept rather than asserted here, as leaving now would destroy the task
        // while its thread still runs.
        const bool ended = task.thread->Join(10000);
        if (!ended)
        {
            tracker.Stop(); // wakes a worker stuck waiting, so the test can end
            task.thread->Join(60000);
        }
        ASSERT_TRUE(ended) << "run " << run;
    }
}

// A valuation belongs to the request that was taken: an option removed and added again
// while it was being valued is a new request, valued at its own prices, and never hears
// the old one's results.
TEST_F(IVTrackerTest, ResultsGoOnlyToTheRequestThatWasValued)
{
    Quote underlying(tracker, "U", true);
    tracker.Add("U", Option("A", 100.0), heard.Callback("old:"), 1);
    tracker.Add("U", Option("B", 105.0), heard.Callback(), 3);
    Quote a(tracker, "A", false);
    Quote b(tracker, "B", false);
    underlying.Last(100.0);
    a.Mid(2.0);

    CEvent holding(false, true);
    CEvent release(false, true);
    Worker worker(tracker,
                  [&](IVCurrentState& state)
                  {
                      // Matches only the old request's price; the new request for A is quoted at
                      // 2.5 and is not held.
                      if (state.strike == 100.0 && state.latestOptionPrice == 2.0)
                      {
                          holding.SetEvent();
                          release.Wait(60000);
                      }
                      state.results = ResultsOf(state);
                  });
    ASSERT_EQ(holding.Wait(60000), WAIT_OBJECT_0);
    // Subscriber 1 is the only one A has, so this ends the request while its valuation is held.
    // The symbol and strike added next are the same, so only the identity of the request can tell
    // the two apart.
    tracker.Remove("A", 1);
    tracker.Add("U", Option("A", 100.0), heard.Callback("new:"), 2);
    a.Mid(2.5);
    b.Mid(3.0);
    release.SetEvent();
    // Two results are due: the new A and B. The worker is then joined, so a late delivery to the
    // old subscriber would show in the checks below.
    ASSERT_TRUE(heard.WaitForCount(2));
    ASSERT_TRUE(worker.Stop());

    EXPECT_TRUE(heard.Of("old:A").empty());
    const std::vector<OptionSpreadCalculatedNonsense> results = heard.Of("new:A");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].delta, 2.5);
    EXPECT_EQ(heard.Of("B").at(0).delta, 3.0);
}

// Options removed while their chunk is being valued hear nothing more, though they may have
// been valued already, and their chunk-mates still hear their own results; an option added
// again meanwhile is a new request, valued on its own.
TEST_F(IVTrackerTest, OptionsRemovedWhileTheirChunkIsValuedHearNothingMoreAndTheRestAreAnswered)
{
    Quote underlying(tracker, "U", true);
    constexpr int Count = 20;
    constexpr int Held = 5; // the chunks start at S1: those before it share its chunk
    const std::vector<std::unique_ptr<Quote>> options = QuotedOptions(Count);
    CEvent holding(false, true);
    CEvent release(false, true);
    const IVTracker::ValuationStep recording = Recording();
    Worker worker(tracker,
                  [&](IVCurrentState& state)
                  {
                      // The underlying price of 101 limits the hold to the second round, so the
                      // first can finish and provide the timings.
                      if (state.strike == Held && state.latestUnderlying == 101.0)
                      {
                          holding.SetEvent();
                          release.Wait(60000);
                      }
                      recording(state);
                  });
    underlying.Last(100.0);
    ASSERT_TRUE(heard.WaitForCount(Count)); // the valuations are timed: chunks hold many now

    // Every option again; S5 is held, with the options before it in its chunk valued and not
    // yet committed (unless the timing made the chunks smaller).
    underlying.Last(101.0);
    ASSERT_EQ(holding.Wait(60000), WAIT_OBJECT_0);
    const std::vector<std::string> removed = {"S2", "S3", "S4"};
    std::map<std::string, std::size_t> heardBefore;
    // Two results for each option and one for the S4 added again: 41 with 20 options.
    int expected = 2 * Count + 1;
    for (const std::string& symbol : removed)
    {
        // Removed first and counted afterwards, so the count is final: nothing may be delivered to
        // this subscriber any more.
        tracker.Remove(symbol, 1);
        heardBefore[symbol] = heard.Of(symbol).size();
        // One result so far means the second will never come, so one is taken off; two means a
        // smaller chunk was already delivered, so nothing is. With S2 to S4 in the held chunk, 41
        // becomes 38.
        expected -= 2 - static_cast<int>(heardBefore[symbol]);
    }
    tracker.Add("U", Option("S4", 4), heard.Callback("new:"), 2);
    // Index 3 is S4. Its new price is in place before the release, so the new request is valued
    // once, at 1.5.
    options[3]->Mid(1.5);
    release.SetEvent();
    ASSERT_TRUE(heard.WaitForCount(expected));
    ASSERT_TRUE(worker.Stop());

    // Checked again after the join, because the wait above would also accept too many results.
    EXPECT_EQ(heard.Count(), expected);
    for (int strike = 1; strike <= Count; ++strike)
    {
        const std::string symbol = "S" + std::to_string(strike);
        const std::vector<OptionSpreadCalculatedNonsense> results = heard.Of(symbol);
        if (heardBefore.count(symbol))
        {
            // The old subscriptions must have exactly what they had at their removal; the result
            // of the new S4 is stored under "new:S4" and does not count here.
            EXPECT_EQ(results.size(), heardBefore[symbol]) << symbol;
            continue;
        }
        ASSERT_EQ(results.size(), 2u) << symbol;
        EXPECT_EQ(results.back().gamma, 101.0) << symbol;
    }
    const std::vector<OptionSpreadCalculatedNonsense> added = heard.Of("new:S4");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].delta, 1.5);
    EXPECT_EQ(added[0].gamma, 101.0);
}

// Options taken for valuation when the worker stopped are taken again by the next run,
// however many chunks were out.
TEST_F(IVTrackerTest, AWorkerRunAgainValuesWhatTheStoppedOneHadTaken)
{
    tracker.SetParallelValuations(4);
    Quote underlying(tracker, "U", true);
    constexpr int Count = 300; // several chunks
    const std::vector<std::unique_ptr<Quote>> options = QuotedOptions(Count);
    underlying.Last(100.0);
    ASSERT_TRUE(StopWhileAValuationRuns());
    ASSERT_EQ(heard.Count(), 0);

    // The tracker is still stopped from the first run, and a new worker would end at once without
    // this.
    tracker.ClearStop();
    Worker again(tracker, Recording());
    ASSERT_TRUE(heard.WaitForCount(Count));
    EXPECT_TRUE(again.Stop());
    EXPECT_EQ(heard.Count(), Count);
    // The first worker's step does not record, so this counts the second run alone: 300 valuations
    // for 300 options, none lost and none done twice.
    EXPECT_EQ(StrikesValued().size(), static_cast<std::size_t>(Count));
}

TEST(OptionValueWorker, StartsOnceAndStopsAtExitWithinTheTimeLimit)
{
    StartOptionValueWorker();
    // The second start must do nothing while the worker runs.
    StartOptionValueWorker();
    EXPECT_EQ(GetOptionValueWorker().state.load(), WORKER_RUNNING);
    EXPECT_GE(GetOptionValueWorkerQueue().GetParallelValuations(), 1);
    EXPECT_TRUE(StopOptionValueWorker(10000));
    // The state stays at stopping after the thread has ended, and this is what makes the start
    // below have no effect.
    EXPECT_EQ(GetOptionValueWorker().state.load(), WORKER_STOPPING);
    StartOptionValueWorker(); // no restart after exit
    EXPECT_EQ(GetOptionValueWorker().state.load(), WORKER_STOPPING);
    ReopenOptionValueWorker(); // as a new process has it, for the tests after this one
}

// A program started again in the same process reopens the worker its predecessor stopped at
// exit; without that, the second program's views would wait for valuations for good. The
// worker is left as a new process has it.
TEST(OptionValueWorker, AProgramStartedAgainReopensTheWorkerStoppedAtExit)
{
    StartOptionValueWorker();
    ASSERT_TRUE(StopOptionValueWorker(10000));
    StartOptionValueWorker();
    EXPECT_EQ(GetOptionValueWorker().state.load(), WORKER_STOPPING) << "nothing restarts it during an exit";
    ReopenOptionValueWorker();
    EXPECT_EQ(GetOptionValueWorker().state.load(), WORKER_NOT_STARTED);
    StartOptionValueWorker();
    EXPECT_EQ(GetOptionValueWorker().state.load(), WORKER_RUNNING);
    ASSERT_NE(GetOptionValueWorker().thread, nullptr);
    // The join is expected to time out: a thread still alive after 50 ms shows that reopening
    // cleared the tracker's stop as well as the worker's state.
    EXPECT_FALSE(GetOptionValueWorker().thread->Join(50))
        << "the tracker's old stop ended the new run at once";
    EXPECT_TRUE(StopOptionValueWorker(10000));
    EXPECT_EQ(GetOptionValueWorker().state.load(), WORKER_STOPPING);
    ReopenOptionValueWorker();
    EXPECT_EQ(GetOptionValueWorker().state.load(), WORKER_NOT_STARTED);
}

// ---- The tracker on the fake feed ----------------------------------------------------

class IVTrackerFeedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The interest rate is shared by the whole process, so it is fixed for these tests and put
        // back in TearDown; otherwise their order could change the results of others.
        savedRate = GetInterestRatePercent();
        SetInterestRatePercent(5.0);
    }
    void TearDown() override { SetInterestRatePercent(savedRate); }

    static std::string Symbol(int strike, bool isCall)
    {
        char text[32];
        // Strike 100 as a put gives "UND/240315P100"; even the longest int fits the buffer.
        std::snprintf(text, sizeof(text), "UND/240315%c%d", isCall ? 'C' : 'P', strike);
        return text;
    }

    // The feed is declared before the tracker and so is destroyed after it, which keeps the
    // tracker's pointer valid to the end.
    CFakeFeed feed;
    IVTracker tracker{[this] { return static_cast<IDataFeed*>(&feed); },
                      [] { return MakeLocalTime(2024, 2, 14, 10, 0, 0); }};
    Heard heard;
    double savedRate = 0.0;
};

TEST_F(IVTrackerFeedTest, BurstOnAChainIsDrainedWithEveryOptionValuedOnceAtItsNewestPrice)
{
    tracker.SetParallelValuations(4);
    constexpr int Strikes = 1000;
    for (int strike = 1; strike <= Strikes; ++strike)
        for (bool isCall : {true, false})
            tracker.Add("UND", Option(Symbol(strike, isCall), strike, isCall), heard.Callback(), 7);
    ASSERT_EQ(tracker.GetTrackedCount(), 2 * Strikes);
    // The subscriptions must have settled before the quotes are pushed.
    ASSERT_TRUE(feed.WaitIdle());

    CFakeFeed::Quote last;
    last.last = 500.0;
    last.time = 1000;
    feed.PushQuote("UND", last);
    // Three rounds push 6000 option quotes before any worker exists. Just the last round should be
    // valued, so 2000 valuations remain.
    for (double move : {0.0, 0.10, 0.20})
        for (int strike = 1; strike <= Strikes; ++strike)
            for (bool isCall : {true, false})
            {
                CFakeFeed::Quote quote;
                quote.bid = strike * 0.01 + move;
                quote.ask = quote.bid + 0.02;
                quote.time = 1000;
                feed.PushQuote(Symbol(strike, isCall), quote);
            }
    // Waits until the feed has handed over every quote; a worker started earlier could value an
    // option at a middle price and then again.
    ASSERT_TRUE(feed.WaitIdle());

    std::mutex lock;
    std::map<std::pair<bool, double>, std::vector<double>> valued; // (call, strike) -> option prices
    Worker worker(tracker,
                  [&](IVCurrentState& state)
                  {
                      state.results = ResultsOf(state);
                      // Four valuations may run at once, so the shared map needs its own lock.
                      std::lock_guard guard(lock);
                      valued[{state.call, state.strike}].push_back(state.latestOptionPrice);
                  });
    ASSERT_TRUE(heard.WaitForCount(2 * Strikes));
    ASSERT_TRUE(worker.Stop());

    EXPECT_EQ(heard.Count(), 2 * Strikes);
    ASSERT_EQ(valued.size(), static_cast<std::size_t>(2 * Strikes));
    for (const auto& [option, prices] : valued)
    {
        // The last round's midpoint: strike 100 has bid 1.20 and ask 1.22, so 1.21, which is 100 *
        // 0.01 + 0.21. Rounding in the sums is why the comparison allows 1e-9.
        const double newest = option.second * 0.01 + 0.21;
        ASSERT_EQ(prices.size(), 1u) << option.second;
        EXPECT_NEAR(prices[0], newest, 1e-9) << option.second;
        const std::vector<OptionSpreadCalculatedNonsense> results =
            heard.Of(Symbol(static_cast<int>(option.second), option.first));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NEAR(results[0].delta, newest, 1e-9);
        EXPECT_EQ(results[0].gamma, 500.0);
    }
}

TEST_F(IVTrackerFeedTest, OneOptionOfTwoViewsIsValuedOnceAndReleasedWithItsLastSubscriber)
{
    const std::string symbol = Symbol(100, false);
    tracker.Add("UND", Option(symbol, 100.0, false), heard.Callback("first:"), 1);
    tracker.Add("UND", Option(symbol, 100.0, false), heard.Callback("second:"), 2);
    EXPECT_EQ(tracker.GetTrackedCount(), 1);
    ASSERT_TRUE(feed.WaitIdle());
    // One record for the underlying and one for the option, although two views subscribed.
    EXPECT_EQ(feed.GetQuoteRecordCount(), 2);

    CFakeFeed::Quote last;
    last.last = 98.0;
    last.time = 1000;
    feed.PushQuote("UND", last);
    CFakeFeed::Quote quote;
    quote.bid = 4.9;
    quote.ask = 5.1;
    quote.time = 1000;
    feed.PushQuote(symbol, quote);
    {
        // Uses the real valuation: a put struck at 100 with the underlying at 98, a midpoint of
        // 5.0 and 29 whole days left. The block ends the worker, so nothing after it can come from
        // a new valuation.
        Worker worker(tracker, [](IVCurrentState& state) { ValueOptionState(state); });
        ASSERT_TRUE(heard.WaitForCount(2));
    }
    const OptionSpreadCalculatedNonsense first = heard.Of("first:" + symbol).at(0);
    EXPECT_LT(first.delta, 0.0); // a put
    EXPECT_GT(first.impliedVolatility, 0.0);
    EXPECT_TRUE(std::isfinite(first.impliedVolatility));
    // Exactly equal, since both views hear the results of the same valuation.
    EXPECT_EQ(heard.Of("second:" + symbol).at(0).impliedVolatility, first.impliedVolatility);

    // A third view is told the results at once.
    tracker.Add("UND", Option(symbol, 100.0, false), heard.Callback("third:"), 3);
    // No wait is needed or possible here: with the worker gone, the stored results must be
    // delivered by Add itself.
    ASSERT_EQ(heard.Of("third:" + symbol).size(), 1u);
    EXPECT_EQ(heard.Of("third:" + symbol)[0].impliedVolatility, first.impliedVolatility);

    // The two ways to unsubscribe are mixed on purpose: everything of subscriber 1, then one
    // symbol of subscriber 2. The option stays tracked for subscriber 3.
    tracker.RemoveSubscriber(1);
    tracker.Remove(symbol, 2);
    EXPECT_EQ(tracker.GetTrackedCount(), 1);
    tracker.RemoveSubscriber(3);
    EXPECT_EQ(tracker.GetTrackedCount(), 0);
    // With the last subscriber gone, the record of the underlying must be released too, not just
    // the option's.
    EXPECT_EQ(feed.GetQuoteRecordCount(), 0);
}
} // namespace ivtrackertest
