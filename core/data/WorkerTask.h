#pragma once
// A background worker thread as the valuation service runs it: a state word changed only
// atomically, the thread, and the functions it runs.

#include "platform/system/Event.h"
#include "platform/system/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

enum WorkerTaskState
{
    WORKER_NOT_STARTED = 0,
    WORKER_STARTING = 1,
    WORKER_RUNNING = 2,
    WORKER_FAILED = 3,
    WORKER_STOPPING = 4,
    WORKER_STOPPED_BEFORE_START = 5,
};

struct WorkerTask
{
    std::atomic<std::int32_t> state{WORKER_NOT_STARTED};
    std::unique_ptr<CWorkerThread> thread;
    std::function<void()> run;
    std::function<void()> stop;
    std::function<void()> failure; // called when the run function ends by an exception
    CEvent started{false, true};   // set once starting has ended, either way
};

// The thread procedure: runs the task's run function (an empty one is an error) and, when
// it ends by an exception, marks the task failed and calls its failure function. Returns 0.
int RunWorkerTask(WorkerTask& task);

// Starts the thread once: only the caller that moves the state from 0 to 1 creates it, and
// that call returns true. The state ends at 2 (running) or 3 (no thread could be made).
bool StartWorkerTask(WorkerTask& task);

// A task never started is marked stopped; a running one is marked stopping and its stop
// function called (a starting one after its start has ended). Does not wait for the thread.
void StopWorkerTask(WorkerTask& task);
