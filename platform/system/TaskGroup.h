#pragma once
// Task groups and cancellation for background work. Chores run on the shared
// worker pool; a cancelled group skips the chores that have not started, and
// running chores learn of the cancellation through IsCurrentTaskGroupCanceling.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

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

    void Run(std::function<void()> chore);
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

// A group that runs at most `maxParallel` of its chores at the same time.
class CStructuredTaskGroup
{
public:
    explicit CStructuredTaskGroup(int maxParallel);
    ~CStructuredTaskGroup();
    CStructuredTaskGroup(const CStructuredTaskGroup&) = delete;
    CStructuredTaskGroup& operator=(const CStructuredTaskGroup&) = delete;

    void Run(std::function<void()> chore);
    TaskGroupStatus Wait();
    TaskGroupStatus RunAndWait(std::function<void()> chore);
    void Cancel();
    bool IsCanceling() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Inside a chore: true once its group has been cancelled.
bool IsCurrentTaskGroupCanceling();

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
