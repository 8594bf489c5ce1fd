#pragma once
// Task groups and cancellation for background work. Chores run on the shared
// worker pool; a cancelled group skips the chores that have not started, and
// running chores learn of the cancellation through IsCurrentTaskGroupCanceling.
//
// A chore that throws cancels its whole group: the group keeps the first
// exception, the chores that have not started are skipped and never run (their
// owners never hear back), the running ones see IsCurrentTaskGroupCanceling,
// and the next Wait or RunAndWait rethrows the exception; after it the group
// serves again. That suits a batch whose result is all or nothing. A long-lived
// queue of independent requests queues with RunQueued instead, so that one
// request's failure never reaches its neighbours.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

enum class TaskGroupStatus
{
    Complete,
    Canceled,
};

// An unstructured group: chores may be added from any thread, waited for from
// any thread (also the UI thread, which then helps run them). Destroying a
// group cancels it and waits for its running chores.
class CTaskGroup
{
public:
    CTaskGroup();
    ~CTaskGroup();
    CTaskGroup(const CTaskGroup&) = delete;
    CTaskGroup& operator=(const CTaskGroup&) = delete;

    // A chore that throws cancels the group (see above).
    void Run(std::function<void()> chore);
    // The queue form: runs `chore`; should it throw, the exception is caught on
    // the worker where the chore ends, reported once (SetQueuedChoreReporter),
    // and `failed` then runs on the same worker, so that the request's
    // owner hears back with a failed result. A throwing `failed` is reported
    // and dropped. Nothing reaches the group: the chores queued behind run, and
    // Wait neither throws nor says Canceled for it. A cancelled group skips a
    // queued chore that has not started together with its `failed`.
    void RunQueued(std::function<void()> chore, std::function<void()> failed);
    // Waits for every chore; Canceled when the group was cancelled meanwhile.
    // The group is usable again afterwards. A chore's exception is rethrown here.
    TaskGroupStatus Wait();
    TaskGroupStatus RunAndWait(std::function<void()> chore);
    void Cancel();
    bool IsCanceling() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A group that runs at most `maxParallel` of its chores at the same time. A
// throwing chore cancels it as it does an unstructured group; RunQueued is the
// same queue form.
class CStructuredTaskGroup
{
public:
    explicit CStructuredTaskGroup(int maxParallel);
    ~CStructuredTaskGroup();
    CStructuredTaskGroup(const CStructuredTaskGroup&) = delete;
    CStructuredTaskGroup& operator=(const CStructuredTaskGroup&) = delete;

    void Run(std::function<void()> chore);
    void RunQueued(std::function<void()> chore, std::function<void()> failed);
    // Waits for every chore; Canceled when the group was cancelled meanwhile.
    // A chore's exception is rethrown here.
    TaskGroupStatus Wait();
    TaskGroupStatus RunAndWait(std::function<void()> chore);
    void Cancel();
    bool IsCanceling() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A group for chores that wait on the network or on another process: each runs on a thread
// of the group's own, at most `maxThreads` at once whatever the number of cores, so that one
// chore that hangs holds up no other while threads remain. Chores start in the order queued.
// The same queue form, cancellation and waiting as CTaskGroup, except that the waiting
// thread runs no chore itself and the chores see no IsCurrentTaskGroupCanceling. Destroying
// the group drops the chores not started and waits for the running ones.
class CWaitingTaskGroup
{
public:
    explicit CWaitingTaskGroup(int maxThreads);
    ~CWaitingTaskGroup();
    CWaitingTaskGroup(const CWaitingTaskGroup&) = delete;
    CWaitingTaskGroup& operator=(const CWaitingTaskGroup&) = delete;

    void RunQueued(std::function<void()> chore, std::function<void()> failed);
    // Waits until no chore is queued or running; Canceled when the group was cancelled
    // meanwhile. Never called from one of the group's chores.
    TaskGroupStatus Wait();
    // Drops the chores not started, and those queued until the next Wait (neither they nor
    // their `failed` run).
    void Cancel();
    bool IsCanceling() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Inside a chore: true once its group has been cancelled.
bool IsCurrentTaskGroupCanceling();

// Where RunQueued reports a failure: called once per failure, on the worker
// thread, with the exception's text ("unknown exception" when it is not a
// std::exception). Null restores the default, one line on standard error.
void SetQueuedChoreReporter(std::function<void(const std::string& what)> reporter);

// How many threads the worker pool runs chores on at once: the CPUs this process may use
// (its affinity mask, not every CPU of the machine), at least 1.
int GetTaskPoolConcurrency();

// Calls body(0) ... body(count - 1) in parallel and returns when all are done.
void ParallelForEach(std::size_t count, const std::function<void(std::size_t)>& body);

// A flag that one side sets and the other polls.
class CCancellationToken
{
public:
    void Cancel() { canceled_.store(true); }
    void Reset() { canceled_.store(false); }
    bool IsCanceled() const { return canceled_.load(); }

private:
    std::atomic<bool> canceled_{false};
};
