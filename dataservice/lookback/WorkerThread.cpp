/*
 * Runs callables on detached threads and keeps a count of those still running, so that shut-down
 * can wait for threads nobody can join. Start raises the count, and Finish lowers it and wakes the
 * waiters in WaitForAll. One mutex guards the count.
 */
#include "dataservice/lookback/WorkerThread.h"

#include "core/data/LockOrder.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace workerthreaddetail
{
// A leaf: the count of running threads, and nothing is taken under it. It stays a plain mutex
// for the condition variable; its holds are told to the lock-order check.
std::mutex lock;
std::condition_variable finished;
int running = 0;

struct Counted
{
    // A Counted is declared before the guard, so the check hears of the lock before it is taken
    // and of its release after it is let go.
    Counted() { lockorder::Acquiring(&lock, lockorder::RANK_LEAF, 0, "the worker threads' count"); }
    ~Counted() { lockorder::Released(&lock); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

void Finish()
{
    const Counted counted;
    std::lock_guard<std::mutex> guard(lock);
    --running;
    finished.notify_all();
}
} // namespace workerthreaddetail

bool WorkerThread::Start(std::function<void()> callable, std::shared_ptr<void> owner)
{
    namespace d = workerthreaddetail;
    {
        const d::Counted counted;
        std::lock_guard<std::mutex> guard(d::lock);
        // Counted before the thread exists; otherwise a WaitForAll right after Start could see 0
        // and return too early.
        ++d::running;
    }
    try
    {
        std::thread thread(
            [callable = std::move(callable), owner = std::move(owner)]() mutable
            {
                try
                {
                    if (callable)
                        callable();
                }
                catch (...)
                {
                    // The thread's edge: a failed download delivers nothing.
                }
                // The callable goes first, as it may point into the owner. Both go before Finish,
                // because a count of 0 promises that the owners are released.
                callable = nullptr;
                owner.reset();
                d::Finish();
            });
        thread.detach();
        return true;
    }
    catch (const std::system_error&)
    {
        // No thread will run Finish, so the count raised above is taken back here.
        d::Finish();
        return false;
    }
}

int WorkerThread::GetRunningCount()
{
    const workerthreaddetail::Counted counted;
    std::lock_guard<std::mutex> guard(workerthreaddetail::lock);
    return workerthreaddetail::running;
}

// A callable running on one of these threads must not wait here without a limit: its own thread
// keeps the count above 0.
bool WorkerThread::WaitForAll(DWORD timeoutMs)
{
    namespace d = workerthreaddetail;
    const d::Counted counted;
    std::unique_lock<std::mutex> guard(d::lock);
    const auto done = [] { return d::running == 0; };
    if (timeoutMs == 0xFFFFFFFF)
    {
        d::finished.wait(guard, done);
        return true;
    }
    return d::finished.wait_for(guard, std::chrono::milliseconds(timeoutMs), done);
}
