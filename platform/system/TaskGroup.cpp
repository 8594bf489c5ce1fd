#include "platform/system/TaskGroup.h"

#include "platform/base/detail/TsanHandOver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Qt's "emit" keyword macro (from other sources of a unity batch) breaks TBB's headers.
#pragma push_macro("emit")
#undef emit
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#pragma pop_macro("emit")

namespace taskgroup_detail
{
// TBB is not built with ThreadSanitizer, so the hand-over of a chore through its queues is
// invisible to it. These say what that hand-over means: what a thread did before it ran a
// chore happens before the chore, and a chore happens before the wait that saw it end. Only
// TSan builds do anything here.
struct HandOver
{
    char ended = 0;
};

using tsan_handover::Acquire;
using tsan_handover::Release;

// Where every chore's hand-over to TBB is released and acquired. TBB stores the chore (in its
// own inline code) after the runner called Run and before a worker reads it, so the release
// comes with each copy or move of the chore, and a worker acquires before it reads anything
// of what it was handed.
char handedOver = 0;

// TBB builds its tasks, and the chores and bodies in them, in memory its pool takes back when
// a task ends and gives to the next task, on any thread. The pool's hand-over is as invisible
// as the queues': a copy of a chore or body acquires before anything of it is written, and
// releases once its last member is gone (a base is built before the members, destroyed after).
struct InPooledMemory
{
    InPooledMemory() { Acquire(&handedOver); }
    InPooledMemory(const InPooledMemory&) : InPooledMemory() {}
    InPooledMemory& operator=(const InPooledMemory&) = delete;
    ~InPooledMemory() { Release(&handedOver); }
};

// The chore as handed to TBB: it takes over what the runner did, and hands its own work to
// the waiter even when it throws.
class HandedOverChore : private InPooledMemory
{
public:
    HandedOverChore(HandOver& handOver, std::function<void()> chore)
        : m_handOver(&handOver), m_chore(std::move(chore))
    {
        Release(&handedOver);
    }
    HandedOverChore(HandedOverChore&& other) noexcept
        : m_handOver(other.m_handOver), m_chore(std::move(other.m_chore))
    {
        Release(&handedOver);
    }
    HandedOverChore(const HandedOverChore& other)
        : InPooledMemory(), m_handOver(other.m_handOver), m_chore(other.m_chore)
    {
        Release(&handedOver);
    }
    // A cancelled chore is destroyed by a worker that never ran it.
    ~HandedOverChore() { Acquire(&handedOver); }
    HandedOverChore& operator=(const HandedOverChore&) = delete;
    HandedOverChore& operator=(HandedOverChore&&) = delete;

    void operator()() const
    {
        Acquire(&handedOver);
        struct End
        {
            HandOver& handOver;
            ~End() { Release(&handOver.ended); }
        } end{*m_handOver};
        m_chore();
    }

private:
    HandOver* m_handOver;
    std::function<void()> m_chore;
};

HandedOverChore HandedOver(HandOver& handOver, std::function<void()> chore)
{
    return HandedOverChore(handOver, std::move(chore));
}

// Runs `body` in `arena`, which may hand it to one of its workers while the caller waits:
// the caller's work comes before the body, and the body's before the caller goes on.
template <typename Body> void InArena(tbb::task_arena& arena, const Body& body)
{
    const auto handed = [&body]
    {
        Acquire(&handedOver);
        body();
        Release(&handedOver);
    };
    Release(&handedOver);
    arena.execute(handed);
    Acquire(&handedOver);
}

// With one CPU allowed the worker pool has no thread of its own: a chore handed to a group
// would wait for someone to call Wait, and a feed that queues its subscriptions and waits
// only at shut-down would never send them. There the pool may have one worker more than
// the CPUs, and plain groups run their chores in an arena with room for it. Elsewhere
// groups keep the calling thread's arena. Both objects live as long as the process, since
// chores may still end while exit handlers run.
tbb::task_arena* OneCpuArena()
{
    static tbb::task_arena* const arena = []() -> tbb::task_arena*
    {
        if (tbb::info::default_concurrency() >= 2)
            return nullptr;
        // One allocation, so that the limit stays reachable through the arena's pointer.
        struct Pool
        {
            tbb::global_control parallelism{tbb::global_control::max_allowed_parallelism, 2};
            tbb::task_arena arena{2, 1};
        };
        return &(new Pool)->arena;
    }();
    return arena;
}

// Runs `body` where the plain groups keep their chores.
template <typename Body> void InGroupArena(const Body& body)
{
    if (tbb::task_arena* arena = OneCpuArena())
        InArena(*arena, body);
    else
        body();
}

TaskGroupStatus ToStatus(tbb::task_group_status status)
{
    return status == tbb::canceled ? TaskGroupStatus::Canceled : TaskGroupStatus::Complete;
}

std::mutex reporterLock;
std::function<void(const std::string&)> reporter;

void Report(const char* what) noexcept
{
    try
    {
        std::function<void(const std::string&)> report;
        {
            std::lock_guard<std::mutex> guard(reporterLock);
            report = reporter;
        }
        if (report)
        {
            report(what);
            return;
        }
    }
    catch (...)
    {
        // A reporter that fails falls back to the default line.
    }
    std::fprintf(stderr, "A queued task failed: %s\n", what);
}

// True when `body` returned; false when it threw, which is then reported.
bool RunReported(const std::function<void()>& body) noexcept
{
    try
    {
        body();
        return true;
    }
    catch (const std::exception& error)
    {
        Report(error.what());
    }
    catch (...)
    {
        Report("unknown exception");
    }
    return false;
}

// The one place where a queued chore's failure ends: nothing leaves it.
std::function<void()> Guard(std::function<void()> chore, std::function<void()> failed)
{
    return [chore = std::move(chore), failed = std::move(failed)]
    {
        if (!RunReported(chore) && failed)
            RunReported(failed);
    };
}
} // namespace taskgroup_detail

void SetQueuedChoreReporter(std::function<void(const std::string& what)> reporter)
{
    std::lock_guard<std::mutex> guard(taskgroup_detail::reporterLock);
    taskgroup_detail::reporter = std::move(reporter);
}

struct CTaskGroup::Impl
{
    tbb::task_group group;
    std::atomic<bool> canceling{false};
    taskgroup_detail::HandOver handOver;
};

CTaskGroup::CTaskGroup() : impl_(std::make_unique<Impl>()) {}

CTaskGroup::~CTaskGroup()
{
    impl_->group.cancel();
    try
    {
        taskgroup_detail::InGroupArena([this] { impl_->group.wait(); });
    }
    catch (...)
    {
        // A chore's failure has no one left to report to.
    }
    taskgroup_detail::Acquire(&impl_->handOver.ended);
}

void CTaskGroup::Run(std::function<void()> chore)
{
    auto handed = taskgroup_detail::HandedOver(impl_->handOver, std::move(chore));
    taskgroup_detail::InGroupArena([this, &handed] { impl_->group.run(std::move(handed)); });
}

void CTaskGroup::RunQueued(std::function<void()> chore, std::function<void()> failed)
{
    Run(taskgroup_detail::Guard(std::move(chore), std::move(failed)));
}

TaskGroupStatus CTaskGroup::Wait()
{
    tbb::task_group_status waited = tbb::complete;
    taskgroup_detail::InGroupArena([this, &waited] { waited = impl_->group.wait(); });
    TaskGroupStatus status = taskgroup_detail::ToStatus(waited);
    taskgroup_detail::Acquire(&impl_->handOver.ended);
    impl_->canceling = false;
    return status;
}

TaskGroupStatus CTaskGroup::RunAndWait(std::function<void()> chore)
{
    auto handed = taskgroup_detail::HandedOver(impl_->handOver, std::move(chore));
    tbb::task_group_status waited = tbb::complete;
    taskgroup_detail::InGroupArena([this, &handed, &waited]
                                   { waited = impl_->group.run_and_wait(std::move(handed)); });
    TaskGroupStatus status = taskgroup_detail::ToStatus(waited);
    taskgroup_detail::Acquire(&impl_->handOver.ended);
    impl_->canceling = false;
    return status;
}

void CTaskGroup::Cancel()
{
    impl_->canceling = true;
    impl_->group.cancel();
}

bool CTaskGroup::IsCanceling() const
{
    return impl_->canceling;
}

// The arena bounds how many threads may work on the group's chores at once.
struct CStructuredTaskGroup::Impl
{
    explicit Impl(int maxParallel) : arena(maxParallel > 0 ? maxParallel : 1, 0) {}
    tbb::task_arena arena;
    tbb::task_group group;
    std::atomic<bool> canceling{false};
    taskgroup_detail::HandOver handOver;
};

CStructuredTaskGroup::CStructuredTaskGroup(int maxParallel) : impl_(std::make_unique<Impl>(maxParallel)) {}

CStructuredTaskGroup::~CStructuredTaskGroup()
{
    impl_->group.cancel();
    try
    {
        taskgroup_detail::InArena(impl_->arena, [this] { impl_->group.wait(); });
    }
    catch (...)
    {
    }
    taskgroup_detail::Acquire(&impl_->handOver.ended);
}

void CStructuredTaskGroup::Run(std::function<void()> chore)
{
    taskgroup_detail::HandedOverChore handed =
        taskgroup_detail::HandedOver(impl_->handOver, std::move(chore));
    taskgroup_detail::InArena(impl_->arena, [this, &handed] { impl_->group.run(std::move(handed)); });
}

void CStructuredTaskGroup::RunQueued(std::function<void()> chore, std::function<void()> failed)
{
    Run(taskgroup_detail::Guard(std::move(chore), std::move(failed)));
}

TaskGroupStatus CStructuredTaskGroup::Wait()
{
    tbb::task_group_status status = tbb::complete;
    taskgroup_detail::InArena(impl_->arena, [this, &status] { status = impl_->group.wait(); });
    taskgroup_detail::Acquire(&impl_->handOver.ended);
    impl_->canceling = false;
    return taskgroup_detail::ToStatus(status);
}

TaskGroupStatus CStructuredTaskGroup::RunAndWait(std::function<void()> chore)
{
    Run(std::move(chore));
    return Wait();
}

void CStructuredTaskGroup::Cancel()
{
    impl_->canceling = true;
    impl_->group.cancel();
}

bool CStructuredTaskGroup::IsCanceling() const
{
    return impl_->canceling;
}

// ---- Chores that wait ---------------------------------------------------------------------

struct CWaitingTaskGroup::Impl
{
    explicit Impl(int maxThreads) : maxThreads(maxThreads < 1 ? 1 : maxThreads) {}

    // One thread's life: chores in queue order until the group goes.
    void Serve()
    {
        std::unique_lock guard(lock);
        for (;;)
        {
            ++idleThreads;
            queued.wait(guard, [this] { return stopping || !chores.empty(); });
            --idleThreads;
            if (chores.empty())
                return;
            std::function<void()> chore = std::move(chores.front());
            chores.pop_front();
            ++running;
            guard.unlock();
            chore(); // guarded: never throws
            chore = nullptr;
            guard.lock();
            --running;
            if (running == 0 && chores.empty())
                ended.notify_all();
        }
    }

    // With the lock held: one more thread when the queue is longer than the threads free.
    void AddThreadIfNeeded()
    {
        if (idleThreads >= static_cast<int>(chores.size()) || static_cast<int>(threads.size()) >= maxThreads)
            return;
        try
        {
            threads.emplace_back([this] { Serve(); });
        }
        catch (const std::system_error&)
        {
            // The threads there are serve the queue; with none, nothing could.
            if (threads.empty())
                throw;
        }
    }

    const int maxThreads;
    std::mutex lock;
    std::condition_variable queued;
    std::condition_variable ended;
    std::deque<std::function<void()>> chores;
    std::vector<std::thread> threads;
    int running = 0;
    int idleThreads = 0;
    bool stopping = false;
    std::atomic<bool> canceling{false};
};

CWaitingTaskGroup::CWaitingTaskGroup(int maxThreads) : impl_(std::make_unique<Impl>(maxThreads)) {}

CWaitingTaskGroup::~CWaitingTaskGroup()
{
    Cancel();
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(impl_->lock);
        impl_->stopping = true;
        threads.swap(impl_->threads);
    }
    impl_->queued.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

void CWaitingTaskGroup::RunQueued(std::function<void()> chore, std::function<void()> failed)
{
    std::function<void()> guarded = taskgroup_detail::Guard(std::move(chore), std::move(failed));
    {
        std::lock_guard guard(impl_->lock);
        // As with the other groups, a chore queued while cancelling is skipped.
        if (impl_->canceling)
            return;
        impl_->chores.push_back(std::move(guarded));
        impl_->AddThreadIfNeeded();
    }
    impl_->queued.notify_one();
}

TaskGroupStatus CWaitingTaskGroup::Wait()
{
    std::unique_lock guard(impl_->lock);
    impl_->ended.wait(guard, [this] { return impl_->running == 0 && impl_->chores.empty(); });
    const bool canceled = impl_->canceling.exchange(false);
    return canceled ? TaskGroupStatus::Canceled : TaskGroupStatus::Complete;
}

void CWaitingTaskGroup::Cancel()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(impl_->lock);
        impl_->canceling = true;
        dropped.swap(impl_->chores);
        if (impl_->running == 0)
            impl_->ended.notify_all();
    }
    // The chores' captures go without the lock: their destructors may do anything.
}

bool CWaitingTaskGroup::IsCanceling() const
{
    return impl_->canceling;
}

bool IsCurrentTaskGroupCanceling()
{
    return tbb::is_current_task_group_canceling();
}

int GetTaskPoolConcurrency()
{
    return std::max(1, tbb::info::default_concurrency());
}

// ParallelForEach hands its indices to a group of its own rather than to tbb::parallel_for.
// That algorithm's workers count its end down in a node on the caller's stack after the last
// body has returned, and the caller learns of it inside the library, out of ThreadSanitizer's
// sight: the caller's next use of that stack looked like a race with the workers. A group reads
// its own count with an acquire in TBB's inline code when it is destroyed, which ThreadSanitizer
// does see, after every chore's last touch of it.
namespace taskgroup_detail
{
// body(i) for every i in [begin, end): while the range holds more than `grain` indices its
// upper half goes to the group, so that idle workers take the largest pieces first.
void Spread(tbb::task_group& group, HandOver& handOver, const std::function<void(std::size_t)>& body,
            std::size_t begin, std::size_t end, std::size_t grain)
{
    while (end - begin > grain)
    {
        const std::size_t middle = begin + (end - begin) / 2;
        group.run(HandedOver(handOver, [&group, &handOver, &body, middle, end, grain]
                             { Spread(group, handOver, body, middle, end, grain); }));
        end = middle;
    }
    for (std::size_t i = begin; i < end; ++i)
        body(i);
}
} // namespace taskgroup_detail

void ParallelForEach(std::size_t count, const std::function<void(std::size_t)>& body)
{
    if (count == 0)
        return;
    // A few pieces a thread, each split off as a worker becomes free.
    const std::size_t pieces = 4 * static_cast<std::size_t>(GetTaskPoolConcurrency());
    const std::size_t grain = std::max<std::size_t>(1, count / pieces);
    taskgroup_detail::HandOver handOver;
    {
        tbb::task_group group;
        group.run(taskgroup_detail::HandedOver(
            handOver, [&group, &handOver, &body, count, grain]
            { taskgroup_detail::Spread(group, handOver, body, 0, count, grain); }));
        group.wait(); // rethrows a body's exception; the group skips what had not started
    }
    taskgroup_detail::Acquire(&handOver.ended);
}
