#pragma once

#include "core/data/LockOrder.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs the feed's compound recomputations in the order they were
// asked for. Jobs are posted from feed callbacks that hold entry locks, so posting only
// takes the queue's own lock; the thread starts with the first job.
class CompoundWorkQueue
{
public:
    CompoundWorkQueue() = default;
    // Jobs not yet started are dropped; a running one finishes first.
    ~CompoundWorkQueue();
    CompoundWorkQueue(const CompoundWorkQueue&) = delete;
    CompoundWorkQueue& operator=(const CompoundWorkQueue&) = delete;

    void Post(std::function<void()> job);
    // Until no job is queued or running. Not for the worker's own jobs.
    void Wait();
    // Drops what is queued, waits for the running job and ends the thread.
    void Stop();

private:
    void Work();

    // A leaf; the waits let go of it (and tell the check so) while they wait.
    lockorder::OrderedLock m_lock{lockorder::RANK_LEAF, 0, "the compound work queue"};
    std::condition_variable_any m_wake;
    std::condition_variable_any m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};
