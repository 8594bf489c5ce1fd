/*
 * Runs a function on its own thread and steers it through an atomic state word, where
 * compare-and-exchange lets one caller win each transition out of not started or running. A normal
 * return of run leaves the state alone, so stop can still be called afterwards.
 */
#include "core/data/WorkerTask.h"

int RunWorkerTask(WorkerTask& task)
{
    try
    {
        task.run();
    }
    catch (...)
    {
        task.state.exchange(WORKER_FAILED);
        if (task.failure)
            task.failure();
    }
    return 0;
}

bool StartWorkerTask(WorkerTask& task)
{
    std::int32_t expected = WORKER_NOT_STARTED;
    if (!task.state.compare_exchange_strong(expected, WORKER_STARTING))
        return false;
    auto thread = std::make_unique<CWorkerThread>();
    if (!thread->Create([&task] { RunWorkerTask(task); }, true))
    {
        task.state.exchange(WORKER_FAILED);
        task.started.SetEvent();
        return true;
    }
    // Thread and state are stored before Resume, so a failure in run is not overwritten by
    // WORKER_RUNNING. The task must outlive the thread, which holds a reference to it.
    task.thread = std::move(thread);
    task.state.exchange(WORKER_RUNNING);
    task.started.SetEvent();
    task.thread->Resume();
    return true;
}

namespace workertaskdetail
{
bool MarkStopping(WorkerTask& task)
{
    std::int32_t expected = WORKER_RUNNING;
    if (!task.state.compare_exchange_strong(expected, WORKER_STOPPING))
        return false;
    if (task.stop)
        task.stop();
    return true;
}
} // namespace workertaskdetail

void StopWorkerTask(WorkerTask& task)
{
    std::int32_t expected = WORKER_NOT_STARTED;
    if (task.state.compare_exchange_strong(expected, WORKER_STOPPED_BEFORE_START))
        return;
    if (workertaskdetail::MarkStopping(task))
        return;
    if (task.state.load() == WORKER_STARTING)
    {
        task.started.Wait(INFINITE);
        workertaskdetail::MarkStopping(task);
    }
}
