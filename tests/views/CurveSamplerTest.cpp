/*
 * Checks how curve prices are evaluated on worker threads and how the results reach the curve. A
 * sample task evaluates one price, queues the result in a worker state shared with the curve
 * record, and wakes the view when enough results wait. The record drains that queue into its curve
 * map on the thread that owns it, and destroying the record cancels the run. The first tests call
 * tasks directly on the test thread, so their counts are exact; the last two start real runs.
 */
#include "views/riskgraph/curves/CurveSampler.h"
#include "platform/system/TaskGroup.h"
#include "tests/options/SpreadFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace curvesamplertest
{
// A spread of one model-priced leg whose value is x, running `body` inside every evaluation.
OptionSpreadValueCalcPtr CalcWith(std::function<void(double)> body)
{
    LegValueCalc leg;
    leg.weight = 1;
    leg.modelPriced = true;
    leg.evaluator = [body = std::move(body)](ValueGreeksPL& out, double x)
    {
        // The body runs before the result is written, so a test can cancel or block while the
        // evaluation is still in progress.
        body(x);
        out.value = x;
        out.pl = x;
        return 0;
    };
    return std::make_shared<const OptionSpread_ValueCalc>(std::vector<LegValueCalc>{leg});
}

// Throws the queued results away and counts them. Taking them out is what moves the run past its
// early phase, so the test steers the wake-up limit through these calls.
std::size_t DrainAll(RiskGraphTask::WorkerThreadInfo& worker)
{
    std::size_t taken = 0;
    RiskGraphTask::SampleRecord record;
    while (worker.results.TryPop(record))
        ++taken;
    return taken;
}

// 16 results wake the view early in a run; once 64 have been taken out, only 64 waiting do.
TEST(CurveSamplerTest, WakesEarlyThenInFullBatches)
{
    auto worker = std::make_shared<RiskGraphTask::WorkerThreadInfo>();
    int wakes = 0;
    // The task is called on this thread, so a plain int can count the wake-ups.
    const SampleTask task(CalcWith([](double) {}), nullptr, worker, [&] { ++wakes; });
    double x = 0;
    const auto sample = [&](int times)
    {
        for (int i = 0; i < times; ++i)
            EXPECT_TRUE(task(++x));
    };

    sample(15);
    EXPECT_EQ(wakes, 0);
    sample(1);
    EXPECT_EQ(wakes, 1);
    sample(2);
    EXPECT_EQ(wakes, 3) << "every result while 16 or more wait early in the run";

    // Taking out batches of 16 keeps the run early until 64 are out.
    EXPECT_EQ(DrainAll(*worker), 18u);
    sample(16);
    EXPECT_EQ(wakes, 4);
    EXPECT_EQ(DrainAll(*worker), 16u);
    // These two rounds never have 16 results waiting, so nobody is woken, yet they bring the
    // number taken out to 18 + 16 + 15 + 15 = 64.
    sample(15);
    EXPECT_EQ(DrainAll(*worker), 15u);
    sample(15);
    EXPECT_EQ(DrainAll(*worker), 15u);
    EXPECT_EQ(wakes, 4);

    sample(63);
    EXPECT_EQ(wakes, 4) << "64 were taken out: no early batch any more";
    sample(1);
    EXPECT_EQ(wakes, 5);
    // Evaluations are counted over the whole run, and draining does not lower the count: 18 + 16 +
    // 30 + 64 = 128.
    EXPECT_EQ(worker->evaluated.load(), 128);
}

TEST(CurveSamplerTest, CancelIsReadBeforeAndAfterEachEvaluation)
{
    auto worker = std::make_shared<RiskGraphTask::WorkerThreadInfo>();
    int wakes = 0;
    int evaluations = 0;
    bool cancelInside = false;
    const SampleTask task(CalcWith(
                              [&](double)
                              {
                                  ++evaluations;
                                  if (cancelInside)
                                      worker->cancelled = true;
                              }),
                          nullptr, worker, [&] { ++wakes; });
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(task(i));
    // Nothing is drained here, so results 16 to 20 each woke the view.
    ASSERT_EQ(wakes, 5);

    // The evaluation in progress completes and is queued, but wakes no one.
    cancelInside = true;
    // The false result tells the caller to stop, even though this price was evaluated and its
    // result queued as the 21st.
    EXPECT_FALSE(task(20));
    EXPECT_EQ(evaluations, 21);
    EXPECT_EQ(worker->results.Size(), 21u);
    EXPECT_EQ(wakes, 5);

    // Once cancelled nothing is evaluated.
    EXPECT_FALSE(task(21));
    EXPECT_EQ(evaluations, 21);
    EXPECT_EQ(worker->evaluated.load(), 21);
}

TEST(CurveSamplerTest, DrainKeepsTheFirstValuePerPrice)
{
    auto curve = std::make_shared<CurveMap>();
    curve->emplace(100, ValueGreeksPL{1});
    // The longer constructor gives the record a worker state with a result queue; the two-argument
    // one leaves it without.
    SplineInfo record(curve, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(record.DrainResults()) << "nothing queued yet";

    const WorkerThreadInfoPtr worker = record.GetWorkerInfo();
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->evaluated.load(), 0);
    EXPECT_FALSE(worker->cancelled.load());
    worker->results.Push({100, ValueGreeksPL{2}});
    worker->results.Push({101, ValueGreeksPL{3}});
    worker->results.Push({101, ValueGreeksPL{4}});
    EXPECT_TRUE(record.DrainResults());
    // The value already in the curve at 100 wins over the queued 2, and at 101 the first queued
    // value, 3, wins over the later 4.
    EXPECT_EQ(*curve, (CurveMap{{100, ValueGreeksPL{1}}, {101, ValueGreeksPL{3}}}));
    EXPECT_TRUE(worker->results.Empty());
    EXPECT_FALSE(record.DrainResults());
}

TEST(CurveSamplerTest, PlainRecordsHaveNoRun)
{
    auto curve = std::make_shared<CurveMap>();
    SplineInfo plain(curve, nullptr);
    EXPECT_FALSE(plain.GetWorkerInfo());
    // Draining a record that has no run is allowed and reports that nothing was taken.
    EXPECT_FALSE(plain.DrainResults());
    EXPECT_EQ(plain.GetCurve(), curve);
}

// Destroying the curve record mid-run: the evaluation in progress completes, nothing more is
// evaluated and no wake-up follows.
TEST(CurveSamplerTest, DestroyingTheRecordStopsItsRun)
{
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<int> evaluations{0};
    const OptionSpreadValueCalcPtr calc = CalcWith(
        [&](double)
        {
            // Only the 20th evaluation goes on to block; the others return at once.
            if (++evaluations != 20)
                return;
            std::unique_lock<std::mutex> guard(lock);
            entered = true;
            changed.notify_all();
            // Waiting gives up the mutex, so the test thread can take it to see that the run has
            // entered and later to set the release flag. The predicate guards against spurious
            // wake-ups.
            changed.wait(guard, [&] { return released; });
        });
    std::atomic<int> wakes{0};
    CTaskGroup tasks;
    auto record =
        std::make_unique<SplineInfo>(std::make_shared<CurveMap>(), nullptr, nullptr, nullptr, nullptr);
    // This handle keeps the worker state alive after the record is gone, so its flag and counters
    // can still be read.
    const WorkerThreadInfoPtr worker = record->GetWorkerInfo();
    StartCurveRun(tasks, *record, calc, nullptr, nullptr, SampleGrid(100, 0, 99), nullptr, [&] { ++wakes; });
    {
        std::unique_lock<std::mutex> guard(lock);
        // Once the 20th evaluation has been entered, the 19 before it are finished and queued,
        // which makes the wake count below exact.
        changed.wait(guard, [&] { return entered; });
    }
    EXPECT_EQ(wakes.load(), 4) << "results 16 to 19 woke the view";
    // The record is destroyed while the evaluation is still blocked. This has to return without
    // waiting for the run, because the release only comes afterwards.
    record.reset();
    EXPECT_TRUE(worker->cancelled.load());
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(tasks.Wait(), TaskGroupStatus::Complete);
    EXPECT_EQ(evaluations.load(), 20);
    EXPECT_EQ(worker->evaluated.load(), 20);
    EXPECT_EQ(worker->results.Size(), 20u);
    EXPECT_EQ(wakes.load(), 4);
}

// Eight curves sampled at once while this thread drains them: each ends with exactly the prices
// its refinement asks for, valued as a direct evaluation values them.
TEST(CurveSamplerTest, EightRunsAtOnce)
{
    using spreadfixture::Call;
    using spreadfixture::Far;
    using spreadfixture::Put;
    constexpr int Runs = 8;
    const OptionSpread condor = spreadfixture::Spread(
        {Put(90, -1, 1, Far), Put(95, 1, 2, Far), Call(105, 1, 2, Far), Call(110, -1, 1, Far)},
        strategy_type::LongIronCondor);
    const SampleGrid grid(60, 80, 120);
    // All eight runs and the reference refinement start from this one seed set.
    const PriceSetPtr seeds = BuildSeedSet(grid, {80, 90, 95, 105, 110, 120}, {});

    CTaskGroup tasks;
    std::vector<std::unique_ptr<SplineInfo>> records;
    std::vector<OptionSpreadValueCalcPtr> calcs;
    std::array<std::atomic<int>, Runs> wakes{};
    for (int run = 0; run < Runs; ++run)
    {
        LegCurveParams params;
        // Each run has its own volatility and curve date, from 0.2 in run 0 to 0.34 in run 7, so a
        // result that landed in another run's curve would not match.
        params.volatility = 0.2 + 0.02 * run;
        params.curveDate = spreadfixture::Near - run * 86400;
        params.rate = 0.04;
        calcs.push_back(std::make_shared<const OptionSpread_ValueCalc>(
            condor, std::vector<LegCurveParams>(4, params), LegValueCalc::Model::European));
        records.push_back(
            std::make_unique<SplineInfo>(std::make_shared<CurveMap>(), nullptr, nullptr, nullptr, nullptr));
    }
    // All records and calcs exist before the first run starts, so neither vector grows while
    // workers are busy. The run number is captured by value because the callback outlives the loop
    // step.
    for (int run = 0; run < Runs; ++run)
        StartCurveRun(tasks, *records[run], calcs[run], nullptr, nullptr, grid, seeds,
                      [&wakes, run] { ++wakes[run]; });

    std::atomic<bool> finished{false};
    // Waiting for the tasks blocks, so it gets a thread of its own and this one stays free to
    // drain.
    std::thread waiter(
        [&]
        {
            tasks.Wait();
            finished = true;
        });
    while (!finished.load())
    {
        for (const auto& record : records)
            record->DrainResults();
        std::this_thread::yield();
    }
    waiter.join();
    // Results queued after the last pass of the loop are still waiting, and this final drain
    // collects them.
    for (const auto& record : records)
        record->DrainResults();

    // The same refinement on this thread says which prices each run evaluates.
    PriceSet expected;
    // The callback only notes the price and returns true to go on, and Step returns false once the
    // refinement is done.
    curve_filler_2::Filler reference(
        nullptr, grid,
        [&](double x)
        {
            expected.insert(x);
            return true;
        },
        seeds);
    while (reference.Step())
    {
    }
    for (int run = 0; run < Runs; ++run)
    {
        SCOPED_TRACE(run);
        const CurveMap& curve = *records[run]->GetCurve();
        PriceSet sampled;
        for (const auto& [x, values] : curve)
        {
            sampled.insert(x);
            EXPECT_EQ(values, calcs[run]->EvaluatePart(x, true, 0).values) << x;
        }
        EXPECT_EQ(sampled, expected);
        // As many evaluations as distinct prices means that no price was evaluated twice.
        EXPECT_EQ(records[run]->GetWorkerInfo()->evaluated.load(), static_cast<int>(expected.size()));
        // How often a run wakes depends on how fast this thread drains, so only a lower bound can
        // be checked.
        EXPECT_GE(wakes[run].load(), 1);
    }
}
} // namespace curvesamplertest
