#include "core/data/LockOrder.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>
#include <vector>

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

std::vector<Held>& HeldByThisThread()
{
    thread_local std::vector<Held> held;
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
    std::vector<lockorderdetail::Held>& held = lockorderdetail::HeldByThisThread();
    bool again = false;
    for (const lockorderdetail::Held& entry : held)
        again = again || entry.lock == lock;
    if (!again)
        for (const lockorderdetail::Held& entry : held)
            if (lockorderdetail::OutOfOrder(entry, rank, order))
                lockorderdetail::Stop(entry, name, rank, order);
    lockorderdetail::Held entry{lock, rank, order, name, 0, {}};
    entry.depth = backtrace(entry.frames, lockorderdetail::FRAMES);
    held.push_back(entry);
}

void Released(const void* lock)
{
    if constexpr (!CHECKED)
        return;
    std::vector<lockorderdetail::Held>& held = lockorderdetail::HeldByThisThread();
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (it->lock == lock)
        {
            held.erase(std::next(it).base());
            return;
        }
}
} // namespace lockorder
