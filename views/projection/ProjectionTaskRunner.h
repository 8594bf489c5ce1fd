#pragma once
// Owns a projection study's task group and current task state: decides when
// nothing has to be recomputed, computes the priority segments at once,
// schedules the rest on one background chore and cancels it again. Every
// member runs on the UI thread; the chore gets copies only and is awaited at
// destruction.

#include "views/projection/ProjectionSegments.h"

#include <exception>
#include <memory>

template <typename Payload, typename Result> class ProjectionTaskRunner
{
public:
    using TaskInfo = ProjectionTaskInfo<Payload, Result>;
    using Segment = typename TaskInfo::segment;
    using Worker = typename TaskInfo::Worker;
    // Computes one segment and pushes its result, if any, into the worker's
    // queue. Runs on worker threads: reads only its own copies.
    using Compute = std::function<void(const Segment&, Worker&)>;

    struct Plan
    {
        bool reusePrevious = false; // take over equal leading segments' results
        bool sentinel = false;      // push an empty result at time 0 first
        bool priority = false;      // compute up to 8 segments at once
        int refreshThreshold = 0;   // a refresh after every threshold + 1 segments
        std::set<int> anchorTimes;
    };

    ProjectionTaskRunner() = default;
    ProjectionTaskRunner(const ProjectionTaskRunner&) = delete;
    ProjectionTaskRunner& operator=(const ProjectionTaskRunner&) = delete;
    ~ProjectionTaskRunner()
    {
        Release();
        m_group.Cancel();
        try
        {
            m_group.Wait();
        }
        catch (...)
        {
        }
    }

    const std::shared_ptr<TaskInfo>& Current() const { return m_current; }

    // True when the current state was built from exactly this list.
    bool IsUnchanged(const std::list<Segment>& list) const
    {
        return m_current && m_current->segments == list;
    }

    // Cancels the running chore and forgets the current state.
    void Release()
    {
        if (!m_current)
            return;
        if (m_current->worker)
            m_current->worker->cancel.store(true);
        m_current->worker.reset();
        m_current.reset();
    }

    // Replaces the current state by one for `list` and starts computing it.
    // Answers the new state, which the caller drains; the runner keeps it only
    // while segments are left for the background.
    std::shared_ptr<TaskInfo> Start(std::list<Segment> list, const Plan& plan, const Compute& compute,
                                    const std::function<void()>& refresh)
    {
        auto state = std::make_shared<TaskInfo>();
        state->segments = list;
        state->worker = std::make_shared<Worker>();
        TakePrevious(*state, plan);
        if (plan.sentinel)
            state->worker->results.Push({0, Result{}});

        std::list<Segment> priority;
        if (plan.priority)
            priority = OrderSegments(list, state->results, plan.anchorTimes);
        else
            OrderSegmentsInSequence(list, state->results);
        ComputeNow(priority, compute, *state->worker);

        if (!list.empty())
        {
            state->worker->work = std::move(list);
            m_current = state;
            m_group.Run(
                [worker = state->worker, compute, refresh, threshold = plan.refreshThreshold]
                {
                    const std::function<void(const Segment&)> guarded = [&](const Segment& segment)
                    { Guarded(compute, segment, *worker); };
                    RunSegments<Segment, Result>(*worker, guarded, threshold, refresh);
                });
        }
        return state;
    }

    // Moves the finished results of `state` into its map; true when one was taken.
    static bool PopResults(const std::shared_ptr<TaskInfo>& state)
    {
        if (!state)
            return false;
        const auto worker = state->worker;
        if (!worker)
            return false;
        return PopCalculations(worker->results, state->results);
    }

private:
    static void Guarded(const Compute& compute, const Segment& segment, Worker& worker)
    {
        // A failing segment only loses its own result.
        try
        {
            compute(segment, worker);
        }
        catch (const std::exception&)
        {
        }
    }

    void TakePrevious(TaskInfo& state, const Plan& plan)
    {
        if (!plan.reusePrevious || !m_current)
        {
            Release();
            return;
        }
        const auto previous = m_current;
        const auto worker = previous->worker;
        std::map<double, Result> taken = std::move(previous->results);
        previous->results.clear();
        Release();
        if (worker)
            PopCalculations(worker->results, taken);
        ReuseLeadingResults(previous->segments, state.segments, taken, state.results);
    }

    static void ComputeNow(const std::list<Segment>& priority, const Compute& compute, Worker& worker)
    {
        const std::vector<const Segment*> items = [&]
        {
            std::vector<const Segment*> v;
            for (const auto& s : priority)
                v.push_back(&s);
            return v;
        }();
        ParallelForEach(items.size(), [&](std::size_t i) { Guarded(compute, *items[i], worker); });
    }

    CTaskGroup m_group;
    std::shared_ptr<TaskInfo> m_current;
};
