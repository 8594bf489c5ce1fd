#pragma once
// The series of a decay view and their background computation: the points
// computed so far per series, the daily curves interpolated from them, the
// tasks still running and the queue through which they hand back points.
//
// Everything here runs on the UI thread except the tasks. A task reaches the
// owner only through the queue and the results-ready notice, which the owner
// turns into a pending bit and a posted message; the owner then calls
// DrainQueue. Destroying the object cancels the tasks and waits for them.

#include "core/data/LockOrder.h"
#include "platform/system/ConcurrentQueue.h"
#include "platform/system/TaskGroup.h"
#include "views/decay/DecayComputation.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace DecayTask
{
// The days a series' task still has to compute, and its cancel flag, which
// the UI thread sets and the task reads before every point.
struct WorkerThreadInfo
{
    std::vector<segment> segments;
    std::atomic<bool> cancelled{false};
    // The daily curve the task interpolated from its points so far: the task
    // builds it on its own thread and hands it over by a swap under
    // `curveLock`, so the UI thread never interpolates a running series.
    lockorder::OrderedLock curveLock{lockorder::RANK_LEAF, 0, "a decay task's curve"};
    std::map<std::int32_t, DecayCommon::DataPoint> curve;
    bool curveReady = false;
};

// One computed point; time 0 marks the end of a series' task.
using QueueItem = std::pair<DecayCommon::SeriesKey, std::pair<std::int32_t, DecayCommon::DataPoint>>;
using Queue = CConcurrentQueue<QueueItem>;
} // namespace DecayTask

// Minimum and maximum of each DataPoint field over the displayed series.
struct DecayRanges
{
    bool any = false;       // some displayed series has points
    std::int32_t last = 0;  // the latest expiration among them, else today
    std::array<double, DecayCommon::kDataTypeCount> minimum{};
    std::array<double, DecayCommon::kDataTypeCount> maximum{};
};

class DecayCurves
{
public:
    // Called on a task's thread after every few points and at a task's end.
    using Notify = std::function<void()>;
    // Values one day; ComputeDecayPoint unless a test or benchmark gives another.
    using PointFunction =
        std::function<DecayCommon::DataPoint(double strike, bool isCall, double underlying, int days, double vol)>;

    explicit DecayCurves(Notify resultsReady, PointFunction point = {});
    ~DecayCurves();
    DecayCurves(const DecayCurves&) = delete;
    DecayCurves& operator=(const DecayCurves&) = delete;

    // Computes the early days at once (pushing them onto the queue) and makes
    // a task for the rest, which starts with StartScheduledTasks or the next
    // DrainQueue, so that the early days of several series scheduled together
    // have the worker pool to themselves. The caller then adds the series to
    // Computed().
    void ScheduleTasks(double underlying, double volatility, int days, std::int32_t expiration, double strike,
                       bool isCall, const DecayCommon::SeriesKey& key);
    // Stores every queued point of a series still in Computed() and rebuilds
    // the daily curve of each series that received points; true when it did.
    bool DrainQueue(std::int32_t today);
    void StartScheduledTasks();

    void CancelAll();
    void NewQueue();
    // CancelAll, NewQueue, then no computed and no displayed series.
    void ResetSeries();
    // Cancels the series' task, if any, and forgets it.
    void CancelSeries(const DecayCommon::SeriesKey& key);
    // Cancels every task and waits until none runs (the owner's destruction).
    void Shutdown();
    // Waits until no task runs (tests and benchmarks).
    void WaitForTasks();

    void ComputeSweetSpot(const DecayCommon::SeriesKey& key);
    void SetSweetSpotMode(DecayCommon::SweetSpot mode) { m_sweetSpot = mode; }
    DecayCommon::SweetSpot GetSweetSpotMode() const { return m_sweetSpot; }
    // The expiration the model series run to (the current option's; 0 = none).
    void SetModelExpiration(std::int32_t expiration) { m_modelExpiration = expiration; }
    std::int32_t GetSeriesExpiration(const DecayCommon::SeriesKey& key) const;
    DecayRanges ComputeRanges(std::int32_t today) const;

    DecayCommon::SeriesMap& Computed() { return m_computed; }
    DecayCommon::SeriesMap& Display() { return m_display; }
    const DecayCommon::SeriesMap& Computed() const { return m_computed; }
    const DecayCommon::SeriesMap& Display() const { return m_display; }
    bool IsRunning(const DecayCommon::SeriesKey& key) const { return m_running.count(key) != 0; }
    std::size_t RunningCount() const { return m_running.size(); }
    std::shared_ptr<DecayTask::Queue> GetQueue() const { return m_queue; }

private:
    struct TaskInput
    {
        DecayCommon::SeriesKey key;
        double strike = 0.0;
        bool isCall = true;
        double underlying = 0.0;
        double volatility = 0.0;
        std::int32_t expiration = 0;
        int days = 0;
        std::map<std::int32_t, DecayCommon::DataPoint> early;
    };
    void RunTask(const TaskInput& input, const std::shared_ptr<DecayTask::WorkerThreadInfo>& info,
                 const std::shared_ptr<DecayTask::Queue>& queue) const;
    void RebuildDisplay(const DecayCommon::SeriesKey& key, std::int32_t today);
    // Takes the curve a task handed over; false when it had none ready.
    bool TakeTaskCurve(const DecayCommon::SeriesKey& key, std::int32_t today);

    Notify m_resultsReady;
    PointFunction m_point;
    DecayCommon::SeriesMap m_computed;
    DecayCommon::SeriesMap m_display;
    std::map<DecayCommon::SeriesKey, std::shared_ptr<DecayTask::WorkerThreadInfo>> m_running;
    std::shared_ptr<DecayTask::Queue> m_queue;
    std::vector<std::function<void()>> m_scheduled;
    DecayCommon::SweetSpot m_sweetSpot = DecayCommon::Normal;
    std::int32_t m_modelExpiration = 0;
    // Last, so that it is destroyed (cancelled and waited for) first.
    std::unique_ptr<CTaskGroup> m_tasks;
};
