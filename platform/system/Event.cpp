/*
 * Lets threads sleep on a flag guarded by a mutex until another thread sets it or the wait times
 * out.
 */
#include "platform/system/Event.h"

#include <chrono>

CEvent::CEvent(bool initiallySet, bool manualReset) : set_(initiallySet), manualReset_(manualReset) {}

void CEvent::SetEvent()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        set_ = true;
    }
    if (manualReset_)
        changed_.notify_all();
    else
        changed_.notify_one();
}

void CEvent::ResetEvent()
{
    std::lock_guard<std::mutex> guard(lock_);
    set_ = false;
}

DWORD CEvent::Wait(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock_);
    auto isSet = [this] { return set_; };
    if (timeoutMs == INFINITE)
        changed_.wait(guard, isSet);
    else if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), isSet))
        return WAIT_TIMEOUT;
    // Cleared under the same lock as the check, so one SetEvent lets only one waiter through.
    if (!manualReset_)
        set_ = false;
    return WAIT_OBJECT_0;
}
