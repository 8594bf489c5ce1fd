/*
 * Provides tick counts, sleeping and a worker thread whose State is shared between the
 * CWorkerThread object and the running thread. The thread made by Create waits for the resumed
 * event, runs the work and then sets finished. Join and the destructor consult finished before
 * they join, so unfinished work does not hold them beyond the time allowed.
 */
#include "platform/system/WorkerThread.h"

#include "platform/system/Event.h"

#include <atomic>
#include <chrono>
#include <thread>

std::uint64_t GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct CWorkerThread::State
{
    std::thread thread;
    CEvent resumed{false, true};
    CEvent finished{false, true};
    std::atomic<bool> running{false};
};

CWorkerThread::CWorkerThread() : state_(std::make_shared<State>()) {}

CWorkerThread::~CWorkerThread()
{
    if (!state_->thread.joinable())
        return;
    // A suspended thread that was never resumed would wait for ever.
    state_->resumed.SetEvent();
    // A detached thread keeps State alive through its own pointer, so the events outlive this
    // object.
    if (state_->finished.Wait(0) == WAIT_OBJECT_0)
        state_->thread.join();
    else
        state_->thread.detach();
}

bool CWorkerThread::Create(std::function<void()> work, bool suspended)
{
    if (state_->thread.joinable() || !work)
        return false;
    if (!suspended)
        state_->resumed.SetEvent();
    // Set before the thread starts, or this store could overwrite the false written after very
    // short work.
    state_->running = true;
    try
    {
        std::shared_ptr<State> state = state_;
        state_->thread = std::thread(
            [state, work = std::move(work)]
            {
                state->resumed.Wait();
                work();
                // Cleared before finished is set, so IsRunning is false after a Join that saw the
                // work end.
                state->running = false;
                state->finished.SetEvent();
            });
    }
    catch (const std::system_error&)
    {
        state_->running = false;
        return false;
    }
    return true;
}

void CWorkerThread::Resume()
{
    state_->resumed.SetEvent();
}

bool CWorkerThread::Join(DWORD timeoutMs)
{
    if (!state_->thread.joinable())
        return true;
    if (state_->finished.Wait(timeoutMs) != WAIT_OBJECT_0)
        return false;
    state_->thread.join();
    return true;
}

bool CWorkerThread::IsRunning() const
{
    return state_->running;
}
