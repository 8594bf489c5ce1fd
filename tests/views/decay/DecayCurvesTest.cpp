#include "core/util/DateTime.h"
#include "views/decay/DecayCurves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace decay_curves_test
{
using DecayCommon::DataPoint;
using DecayCommon::OptionKey;
using DecayCommon::SeriesKey;

constexpr std::int32_t kDay = SECONDS_PER_DAY;

// A cheap stand-in for the tree: linear in the days, so that interpolated
// days are checked exactly.
DataPoint LinearPoint(double strike, bool, double underlying, int days, double volatility)
{
    DataPoint p;
    p.value = underlying - strike + days * volatility;
    p.delta = 0.5;
    p.gamma = 0.01;
    p.theta = -1.0 / (days + 1.0);
    p.vega = days * 0.1;
    p.rho = 0.0;
    return p;
}

// Notices arrive from the tasks; tests wait on them with a deadline.
struct DecayNoticeCounter
{
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;

    void Notify()
    {
        std::lock_guard<std::mutex> guard(lock);
        ++count;
        changed.notify_all();
    }
    bool WaitFor(int atLeast)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return count >= atLeast; });
    }
};

class DecayCurvesFixture : public testing::Test
{
protected:
    std::int32_t today = TodayLocal();
    DecayNoticeCounter notices;
};

TEST_F(DecayCurvesFixture, ACompleteSeriesHasADayPerDayAndItsTaskEndMark)
{
    DecayCurves curves([this] { notices.Notify(); }, LinearPoint);
    const std::int32_t expiry = today + 60 * kDay;
    const SeriesKey key = OptionKey{expiry, 100.0, true};
    curves.ScheduleTasks(101.0, 0.3, 60, expiry, 100.0, true, key);
    curves.Computed()[key].color = 7;
    EXPECT_TRUE(curves.IsRunning(key));

    // The early days are queued before the task starts: a first drain shows
    // the whole span at once.
    ASSERT_TRUE(curves.DrainQueue(today));
    ASSERT_EQ(curves.Display().at(key).points.size(), 61u);

    // A fast task may have pushed its last points and its end mark while the
    // first drain was still popping: then nothing is left for this one.
    curves.WaitForTasks();
    curves.DrainQueue(today);
    EXPECT_FALSE(curves.IsRunning(key));
    const auto& computed = curves.Computed().at(key).points;
    EXPECT_EQ(computed.size(), 61u);
    const auto& shown = curves.Display().at(key);
    EXPECT_EQ(shown.color, 7u);
    ASSERT_EQ(shown.points.size(), 61u);
    for (const auto& [time, point] : shown.points)
    {
        const int days = (expiry - time) / kDay;
        EXPECT_DOUBLE_EQ(point.value, LinearPoint(100.0, true, 101.0, days, 0.3).value) << days;
    }
    // Complete: its sweet spot was found (theta -1/(n+1): 33 days out, Normal).
    EXPECT_EQ(shown.sweetSpotStart, expiry - 33 * kDay);
    EXPECT_GE(notices.count, 1);
}

TEST_F(DecayCurvesFixture, PointsOfASeriesNoLongerWantedAreDropped)
{
    DecayCurves curves([this] { notices.Notify(); }, LinearPoint);
    const std::int32_t expiry = today + 3 * kDay;
    const SeriesKey key = OptionKey{expiry, 100.0, false};
    curves.ScheduleTasks(101.0, 0.3, 3, expiry, 100.0, false, key);
    EXPECT_FALSE(curves.IsRunning(key)); // four days: all computed at once
    EXPECT_FALSE(curves.DrainQueue(today));
    EXPECT_TRUE(curves.Display().empty());
    EXPECT_FALSE(curves.DrainQueue(today)); // nothing left queued
}

TEST_F(DecayCurvesFixture, RangesSkipValuesThatAreNotFinite)
{
    DecayCurves curves({}, LinearPoint);
    const std::int32_t expiry = today + 2 * kDay;
    DecayCommon::SeriesValue series;
    DataPoint a;
    a.gamma = std::numeric_limits<double>::quiet_NaN();
    a.value = 4.0;
    DataPoint b;
    b.gamma = 0.2;
    b.value = 1.0;
    series.points = {{expiry - kDay, a}, {expiry, b}};
    curves.Display()[OptionKey{expiry, 10.0, true}] = series;
    curves.Display()[OptionKey{expiry + kDay, 10.0, true}] = DecayCommon::SeriesValue{};

    const DecayRanges ranges = curves.ComputeRanges(today);
    EXPECT_TRUE(ranges.any);
    EXPECT_EQ(ranges.last, expiry); // the empty later series does not count
    EXPECT_DOUBLE_EQ(ranges.minimum[DecayCommon::Gamma], 0.2);
    EXPECT_DOUBLE_EQ(ranges.maximum[DecayCommon::Gamma], 0.2);
    EXPECT_DOUBLE_EQ(ranges.minimum[DecayCommon::OptionValue], 1.0);
    EXPECT_DOUBLE_EQ(ranges.maximum[DecayCommon::OptionValue], 4.0);
}

// A point function that holds the task on its first point after its first
// notice until the test lets it go, so that a cancel lands while the task
// runs. The early points (13 for a long series) are all computed before the
// task starts.
struct DecayGate
{
    static constexpr int kEarlyPoints = 13;
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::atomic<int> calls{0};

    DataPoint Compute(double strike, bool isCall, double underlying, int days, double volatility)
    {
        if (++calls == kEarlyPoints + DecayTask::kPointsPerNotice + 1)
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, std::chrono::seconds(30), [&] { return open; });
        }
        return LinearPoint(strike, isCall, underlying, days, volatility);
    }
    int BackgroundPoints() const { return calls.load() - kEarlyPoints; }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
};

TEST_F(DecayCurvesFixture, CancellingARunningSeriesStopsItWithoutAnEndMark)
{
    DecayGate gate;
    DecayCurves curves([this] { notices.Notify(); },
                       [&gate](double k, bool c, double s, int d, double v) { return gate.Compute(k, c, s, d, v); });
    const std::int32_t expiry = today + 700 * kDay;
    const SeriesKey key = OptionKey{expiry, 100.0, true};
    curves.ScheduleTasks(101.0, 0.3, 700, expiry, 100.0, true, key);
    curves.Computed()[key];
    const std::shared_ptr<DecayTask::Queue> queue = curves.GetQueue();
    curves.StartScheduledTasks();

    ASSERT_TRUE(notices.WaitFor(1)); // the first 21 background points are queued
    curves.Computed().erase(key);
    curves.CancelSeries(key);
    gate.Open();
    curves.WaitForTasks();

    // The point being computed when the flag was set may still arrive; then
    // the task stops: no end mark, and nothing near the 688 it had to do.
    const int background = gate.BackgroundPoints();
    EXPECT_GE(background, DecayTask::kPointsPerNotice);
    EXPECT_LE(background, DecayTask::kPointsPerNotice + 1);
    std::vector<DecayTask::QueueItem> items;
    DecayTask::QueueItem item;
    while (queue->TryPop(item))
        items.push_back(item);
    int endMarks = 0;
    for (const auto& queued : items)
    {
        endMarks += queued.second.first == 0 ? 1 : 0;
        queue->Push(queued);
    }
    EXPECT_EQ(items.size(), static_cast<std::size_t>(DecayGate::kEarlyPoints + background));
    EXPECT_EQ(endMarks, 0);
    EXPECT_FALSE(curves.DrainQueue(today)); // later points are dropped
    EXPECT_TRUE(curves.Display().empty());
}

TEST_F(DecayCurvesFixture, ResetSeriesStopsEveryTaskAndReadsANewQueue)
{
    DecayGate gate;
    DecayCurves curves([this] { notices.Notify(); },
                       [&gate](double k, bool c, double s, int d, double v) { return gate.Compute(k, c, s, d, v); });
    const std::int32_t expiry = today + 200 * kDay;
    const SeriesKey key = OptionKey{expiry, 100.0, true};
    curves.ScheduleTasks(101.0, 0.3, 200, expiry, 100.0, true, key);
    curves.Computed()[key];
    const auto oldQueue = curves.GetQueue();
    curves.StartScheduledTasks();
    ASSERT_TRUE(notices.WaitFor(1));
    curves.ResetSeries();
    gate.Open();
    curves.WaitForTasks();
    EXPECT_NE(curves.GetQueue(), oldQueue);
    EXPECT_EQ(curves.RunningCount(), 0u);
    EXPECT_TRUE(curves.Computed().empty());
    EXPECT_FALSE(curves.DrainQueue(today));
}
} // namespace decay_curves_test
