#include "dataservice/lookback/WorkerThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace workerthreaddetail
{
std::mutex lock;
std::condition_variable finished;
int running = 0;

void Finish()
{
    std::lock_guard<std::mutex> guard(lock);
    --running;
    finished.notify_all();
}
} // namespace workerthreaddetail

bool WorkerThread::Start(std::function<void()> callable, std::shared_ptr<void> owner)
{
    namespace d = workerthreaddetail;
    {
        std::lock_guard<std::mutex> guard(d::lock);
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
                callable = nullptr;
                owner.reset();
                d::Finish();
            });
        thread.detach();
        return true;
    }
    catch (const std::system_error&)
    {
        d::Finish();
        return false;
    }
}

int WorkerThread::GetRunningCount()
{
    std::lock_guard<std::mutex> guard(workerthreaddetail::lock);
    return workerthreaddetail::running;
}

bool WorkerThread::WaitForAll(DWORD timeoutMs)
{
    namespace d = workerthreaddetail;
    std::unique_lock<std::mutex> guard(d::lock);
    const auto done = [] { return d::running == 0; };
    if (timeoutMs == 0xFFFFFFFF)
    {
        d::finished.wait(guard, done);
        return true;
    }
    return d::finished.wait_for(guard, std::chrono::milliseconds(timeoutMs), done);
}
