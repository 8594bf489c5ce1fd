#pragma once
// One stored callable run on a new thread of its own, after which its owner is
// released: the historical downloads run this way, each on its thread, and
// nothing cancels them. An exception of the callable ends at the thread's edge.

#include "platform/base/Types.h"

#include <functional>
#include <memory>

class WorkerThread
{
public:
    // False when no thread could be made: nothing runs and the owner is released
    // at once. An empty callable runs nothing.
    static bool Start(std::function<void()> callable, std::shared_ptr<void> owner);

    // Threads started here that have not finished yet.
    static int GetRunningCount();
    // True once every started thread has finished its callable and released its
    // owner (within timeoutMs); for shut-down and tests.
    static bool WaitForAll(DWORD timeoutMs);
};
