#include "core/data/LockOrder.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

namespace lockorderdetail
{
constexpr int FRAMES = 24;

// A lock this thread holds, with where it was taken.
struct Held
{
    const void* lock;
    int rank;
    std::uint64_t order;
    const char* name;
    int depth;
    void* frames[FRAMES];
};

// The locks this thread holds, innermost last. Nothing here has a destructor on purpose: a
// process-wide object destroyed at exit still takes checked locks, after the thread's objects
// with destructors are gone. Locks nested deeper than MOST_HELD are not tracked (counted only),
// so that the check never allocates.
constexpr int MOST_HELD = 32;
struct HeldList
{
    Held entries[MOST_HELD];
    int count;
    int untracked;
};

HeldList& HeldByThisThread()
{
    thread_local HeldList held;
    return held;
}

// Order 0 comes first in its rank, and two locks of order 0 and one rank are never held together.
bool OutOfOrder(const Held& held, int rank, std::uint64_t order)
{
    return held.rank > rank || (held.rank == rank && (held.order > order || (held.order == 0 && order == 0)));
}

[[noreturn]] void Stop(const Held& held, const char* name, int rank, std::uint64_t order)
{
    std::fprintf(stderr,
                 "Lock order broken: %s (rank %d, order %llu) taken while holding %s (rank %d, order %llu).\n"
                 "Taken here:\n",
                 name, rank, static_cast<unsigned long long>(order), held.name, held.rank,
                 static_cast<unsigned long long>(held.order));
    std::fflush(stderr);
    void* frames[FRAMES];
    backtrace_symbols_fd(frames, backtrace(frames, FRAMES), STDERR_FILENO);
    std::fprintf(stderr, "The lock held was taken here:\n");
    std::fflush(stderr);
    backtrace_symbols_fd(held.frames, held.depth, STDERR_FILENO);
    std::abort();
}
} // namespace lockorderdetail

namespace lockorder
{
void Acquiring(const void* lock, int rank, std::uint64_t order, const char* name)
{
    if constexpr (!CHECKED)
        return;
    lockorderdetail::HeldList& held = lockorderdetail::HeldByThisThread();
    bool again = false;
    for (int i = 0; i < held.count; ++i)
        again = again || held.entries[i].lock == lock;
    if (!again)
        for (int i = 0; i < held.count; ++i)
            if (lockorderdetail::OutOfOrder(held.entries[i], rank, order))
                lockorderdetail::Stop(held.entries[i], name, rank, order);
    if (held.count == lockorderdetail::MOST_HELD)
    {
        ++held.untracked;
        return;
    }
    lockorderdetail::Held& entry = held.entries[held.count++];
    entry.lock = lock;
    entry.rank = rank;
    entry.order = order;
    entry.name = name;
    entry.depth = backtrace(entry.frames, lockorderdetail::FRAMES);
}

void Released(const void* lock)
{
    if constexpr (!CHECKED)
        return;
    lockorderdetail::HeldList& held = lockorderdetail::HeldByThisThread();
    for (int i = held.count; i-- > 0;)
        if (held.entries[i].lock == lock)
        {
            for (int j = i + 1; j < held.count; ++j)
                held.entries[j - 1] = held.entries[j];
            --held.count;
            return;
        }
    if (held.untracked > 0)
        --held.untracked;
}
} // namespace lockorder
