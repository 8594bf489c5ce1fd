#pragma once
// Worker threads, tick counts and sleeping as the program's threads use them.

#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <memory>

// Milliseconds of a monotonic clock (never goes back, unaffected by clock changes).
std::uint64_t GetTickCount64();
// The same, cut to 32 bits: wraps after about 49.7 days.
DWORD GetTickCount();

void Sleep(DWORD ms);

// One worker thread running one function. It may start suspended and be
// resumed later; joining waits at most a given time. A thread still running
// when its object is destroyed is left to finish on its own.
class CWorkerThread
{
public:
    CWorkerThread();
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // False when a thread was already created or none could be made.
    bool Create(std::function<void()> work, bool suspended = false);
    void Resume();
    // True once the thread has ended (within `timeoutMs`; INFINITE waits for ever).
    bool Join(DWORD timeoutMs);
    bool IsRunning() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
