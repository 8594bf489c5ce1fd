#pragma once
// Event objects with the meaning the program's threads rely on: a manual-reset
// event stays signalled until reset and releases every waiter; an auto-reset
// event releases one waiter and resets itself.

#include "platform/base/Types.h"

#include <condition_variable>
#include <mutex>

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD INFINITE = 0xFFFFFFFF;

class CEvent
{
public:
    explicit CEvent(bool initiallySet = false, bool manualReset = false);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // WAIT_OBJECT_0 when signalled within `timeoutMs` (INFINITE waits for ever), else WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs = INFINITE);
    bool IsManualReset() const { return manualReset_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool set_;
    const bool manualReset_;
};
