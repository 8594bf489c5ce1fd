/*
 * Exercises the task groups, the parallel loop, the concurrent queue and the cancellation token
 * with real threads. Most tests follow one path: chores are handed to a group, count their effects
 * in atomics, and are checked after Wait, which reports Complete or Canceled and leaves the group
 * ready for more work. An exception from a chore given to Run comes out of Wait, while one from
 * RunQueued goes to that chore's failure path and to a process-wide reporter. Events hold chores
 * in a known state where a result would otherwise depend on timing.
 */
#include "platform/system/TaskGroup.h"
#include "platform/system/ConcurrentQueue.h"
#include "platform/system/Event.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace taskgroup_test
{
// Collects what queued chores report, and puts the default back afterwards.
class ReportCollector
{
public:
    // The installed reporter captures this object, so a collector must outlive the queued chores
    // that may report. Only one can be in effect at a time because the reporter is a single global
    // setting.
    ReportCollector()
    {
        SetQueuedChoreReporter(
            [this](const std::string& what)
            {
                std::lock_guard<std::mutex> guard(lock_);
                reports_.push_back(what);
            });
    }
    // The reporter is reset before the lock and the list are destroyed, since the destructor body
    // runs ahead of the members' own destruction.
    ~ReportCollector() { SetQueuedChoreReporter(nullptr); }

    // Returns a copy made under the lock, so the caller can sort or compare it while chores may
    // still report.
    std::vector<std::string> Reports() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return reports_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> reports_;
};

// 200 queued chores; number 0 throws, and so does the failure path of number 1.
template <typename Group> void CheckQueuedFailuresStayWithTheirChores(Group& group)
{
    ReportCollector collector;
    constexpr int kChores = 200;
    // Atomics can't be copied or moved, so the vector gets its full size at once, with every
    // counter at zero.
    std::vector<std::atomic<int>> ran(kChores);
    std::vector<std::atomic<int>> failed(kChores);
    for (int i = 0; i < kChores; ++i)
    {
        // Chore 0 throws and its failure path succeeds; chore 1 throws and its failure path throws
        // an int as well; the other 198 succeed and must not reach their failure paths.
        group.RunQueued(
            [&ran, i]
            {
                ++ran[static_cast<std::size_t>(i)];
                if (i < 2)
                    throw std::runtime_error("chore " + std::to_string(i));
            },
            [&failed, i]
            {
                ++failed[static_cast<std::size_t>(i)];
                if (i == 1)
                    throw 42;
            });
    }
    // Complete even though two chores threw: a queued failure neither surfaces here nor keeps the
    // rest from running.
    EXPECT_EQ(group.Wait(), TaskGroupStatus::Complete);
    for (int i = 0; i < kChores; ++i)
    {
        EXPECT_EQ(ran[static_cast<std::size_t>(i)].load(), 1) << i;
        EXPECT_EQ(failed[static_cast<std::size_t>(i)].load(), i < 2 ? 1 : 0) << i;
    }
    std::vector<std::string> reports = collector.Reports();
    // Chores may finish in any order, so the reports are sorted before the comparison.
    std::sort(reports.begin(), reports.end());
    // Three reports from two failing chores: one for each chore's exception, and one for the
    // thrown 42, which carries no message.
    EXPECT_EQ(reports, (std::vector<std::string>{"chore 0", "chore 1", "unknown exception"}));
    // The group goes on.
    EXPECT_EQ(group.RunAndWait([&ran] { ++ran[2]; }), TaskGroupStatus::Complete);
    // Chore 2 ran once in the queue and once through RunAndWait.
    EXPECT_EQ(ran[2].load(), 2);
}
} // namespace taskgroup_test

TEST(TaskGroup, RunsEveryChoreAndWaitCompletes)
{
    CTaskGroup group;
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i)
        group.Run([&done] { ++done; });
    EXPECT_EQ(group.Wait(), TaskGroupStatus::Complete);
    EXPECT_EQ(done.load(), 50);
    EXPECT_EQ(group.RunAndWait([&done] { ++done; }), TaskGroupStatus::Complete);
    EXPECT_EQ(done.load(), 51);
}

// A process allowed one CPU still runs chores in the background: the feed hands its
// subscriptions to a group and only waits for them at shut-down. Runs in a fresh process,
// since the worker pool reads the CPUs it may use once, when it starts.
TEST(TaskGroup, ChoresRunWithoutAWaitWhenOneCpuIsAllowed)
{
    // The threadsafe style starts the test program afresh for the child, so its worker pool hasn't
    // yet read the allowed CPUs when the statement narrows them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child limits itself to one CPU before it creates a group, then polls for up to 2000 x 10
    // ms, about 20 seconds, without calling Wait, which might run the chores itself. It exits with
    // 0 if both chores ran, 1 if not, and 2 if the CPU limit couldn't be set; _exit skips the
    // groups' destructors.
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                _exit(2);
            std::atomic<bool> ranPlain{false};
            std::atomic<bool> ranStructured{false};
            CTaskGroup plain;
            CStructuredTaskGroup structured(1);
            plain.Run([&ranPlain] { ranPlain = true; });
            structured.Run([&ranStructured] { ranStructured = true; });
            for (int i = 0; i < 2000 && !(ranPlain && ranStructured); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const bool both = ranPlain && ranStructured;
            _exit(both ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TaskGroup, CancelStopsRunningChoresAndSkipsTheRest)
{
    CTaskGroup group;
    CEvent started(false, true);
    std::atomic<bool> sawCancel{false};
    std::atomic<int> lateChores{0};
    group.Run(
        [&]
        {
            started.SetEvent();
            // A long chore that watches for cancellation.
            for (int i = 0; i < 30000 && !IsCurrentTaskGroupCanceling(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawCancel = IsCurrentTaskGroupCanceling();
        });
    // The cancel must find the chore running; without this wait it could come first, and the chore
    // might be skipped and never see it.
    ASSERT_EQ(started.Wait(10000), WAIT_OBJECT_0);
    group.Cancel();
    EXPECT_TRUE(group.IsCanceling());
    // Chores handed over after the cancel must be accepted but never run, so their counter stays
    // at 0.
    for (int i = 0; i < 20; ++i)
        group.Run([&lateChores] { ++lateChores; });
    // Wait returns only after the running chore has ended, so sawCancel is final, and it also
    // clears the canceled state.
    EXPECT_EQ(group.Wait(), TaskGroupStatus::Canceled);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(lateChores.load(), 0);
    // The group serves again after the wait.
    EXPECT_FALSE(group.IsCanceling());
    EXPECT_EQ(group.RunAndWait([&lateChores] { ++lateChores; }), TaskGroupStatus::Complete);
    EXPECT_EQ(lateChores.load(), 1);
}

TEST(TaskGroup, StructuredGroupBoundsParallelChores)
{
    CStructuredTaskGroup group(2);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::atomic<int> done{0};
    for (int i = 0; i < 12; ++i)
    {
        group.Run(
            [&]
            {
                int now = ++running;
                int seen = peak.load();
                // Raises the peak to now unless it is already as high. A failed exchange reloads
                // seen: with now = 2 and seen = 1, another chore storing 2 first makes seen 2 and
                // ends the loop.
                while (now > seen && !peak.compare_exchange_weak(seen, now))
                {
                }
                // The pause keeps chores overlapping, so a group that ignored its bound would push
                // the peak above 2.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                --running;
                ++done;
            });
    }
    EXPECT_EQ(group.Wait(), TaskGroupStatus::Complete);
    EXPECT_EQ(done.load(), 12);
    EXPECT_LE(peak.load(), 2);
}

TEST(TaskGroup, QueuedChoreFailureReachesOnlyItsOwnFailurePath)
{
    CTaskGroup group;
    taskgroup_test::CheckQueuedFailuresStayWithTheirChores(group);
    CStructuredTaskGroup structured(2);
    taskgroup_test::CheckQueuedFailuresStayWithTheirChores(structured);
}

TEST(TaskGroup, PlainChoreFailureIsRethrownAtTheWaitAndTheGroupServesAgain)
{
    CTaskGroup group;
    group.Run([] { throw std::runtime_error("plain"); });
    // Run has no failure path, so the exception travels to the thread that waits; throwing it also
    // clears it, as the next wait completes normally.
    EXPECT_THROW(group.Wait(), std::runtime_error);
    int runs = 0;
    EXPECT_EQ(group.RunAndWait([&runs] { ++runs; }), TaskGroupStatus::Complete);
    EXPECT_EQ(runs, 1);
}

TEST(TaskGroup, ParallelForEachVisitsEveryIndexOnce)
{
    // Fewer indices than threads, a few more, and many to a piece.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{1001}})
    {
        // One counter per index shows both skipped and repeated indices. With a count of 0, any
        // call at all would fail, because at() throws for every index.
        std::vector<std::atomic<int>> hits(count);
        ParallelForEach(count, [&hits](std::size_t i) { ++hits.at(i); });
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(hits[i].load(), 1) << i << " of " << count;
    }
}

TEST(TaskGroup, ParallelForEachRethrowsABodysException)
{
    // The exception from index 57 must reach the caller, and the next loop must still visit all
    // its indices.
    EXPECT_THROW(ParallelForEach(100,
                                 [](std::size_t i)
                                 {
                                     if (i == 57)
                                         throw std::runtime_error("body");
                                 }),
                 std::runtime_error);
    std::atomic<int> runs{0};
    ParallelForEach(10, [&runs](std::size_t) { ++runs; });
    EXPECT_EQ(runs.load(), 10);
}

namespace taskgroup_test
{
// Writes over the stack below the caller's frame, where the locals of a call that has just
// returned were.
[[gnu::noinline]] void OverwriteStack()
{
    // volatile keeps the compiler from dropping writes that nobody reads, and noinline gives the
    // array a frame of its own below the caller's.
    volatile char scratch[64 * 1024];
    for (std::size_t i = 0; i < sizeof scratch; i += 4)
        scratch[i] = 0;
}
} // namespace taskgroup_test

// Under ThreadSanitizer: once ParallelForEach returns, no worker touches what it kept on the
// caller's stack, which the caller's next call reuses. Bodies that take a while let a worker
// be the last to finish.
TEST(TaskGroup, ParallelForEachWorkersAreDoneWithTheCallersStackOnReturn)
{
    // Twice as many indices as the pool's concurrency, so workers are likely to take part; a
    // concurrency of 4 gives 8 indices.
    const auto count = static_cast<std::size_t>(2 * GetTaskPoolConcurrency());
    for (int round = 0; round < 20; ++round)
    {
        std::atomic<int> runs{0};
        ParallelForEach(count,
                        [&runs](std::size_t)
                        {
                            std::this_thread::sleep_for(std::chrono::microseconds(300));
                            ++runs;
                        });
        // Writes where the finished loop kept its locals, so a worker still using them would show
        // up as a data race.
        taskgroup_test::OverwriteStack();
        EXPECT_EQ(runs.load(), static_cast<int>(count));
    }
}

TEST(ConcurrentQueue, ManyProducersAndConsumersLoseNothing)
{
    CConcurrentQueue<int> queue;
    int item = 0;
    EXPECT_FALSE(queue.TryPop(item));
    EXPECT_TRUE(queue.Empty());
    constexpr int kPerProducer = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back(
            [&queue, p]
            {
                // Each producer has its own range, for example 2000 to 3999 for p = 1, so together
                // they push every number from 0 to 5999 once.
                for (int i = 0; i < kPerProducer; ++i)
                    queue.Push(p * kPerProducer + i);
            });
    std::vector<int> popped;
    std::mutex poppedLock;
    std::atomic<bool> producing{true};
    std::vector<std::thread> consumers;
    for (int c = 0; c < 2; ++c)
        consumers.emplace_back(
            [&]
            {
                int value = 0;
                // The flag is tested before the queue: once it reads false, every push is done, so
                // an empty queue then really means the end.
                while (producing || !queue.Empty())
                {
                    if (queue.TryPop(value))
                    {
                        std::lock_guard<std::mutex> guard(poppedLock);
                        popped.push_back(value);
                    }
                }
            });
    for (auto& t : producers)
        t.join();
    // Cleared only after the producers are joined; clearing it sooner could let consumers leave
    // while items were still coming.
    producing = false;
    for (auto& t : consumers)
        t.join();
    std::sort(popped.begin(), popped.end());
    ASSERT_EQ(popped.size(), 3u * kPerProducer);
    // With exactly 6000 sorted values, matching each one to its index rules out both lost and
    // duplicated items.
    for (int i = 0; i < 3 * kPerProducer; ++i)
        ASSERT_EQ(popped[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(CancellationToken, SetResetAndSeenFromAnotherThread)
{
    CCancellationToken token;
    EXPECT_FALSE(token.IsCanceled());
    // Joining the temporary thread at once guarantees that the cancel has happened before the next
    // check.
    std::thread([&token] { token.Cancel(); }).join();
    EXPECT_TRUE(token.IsCanceled());
    token.Reset();
    EXPECT_FALSE(token.IsCanceled());
}

// Chores that wait on something slow hold up no other while the group has threads to spare,
// however few the cores; more than the bound queue behind.
TEST(WaitingTaskGroup, HeldChoresLeaveRoomForOthersUpToTheBound)
{
    taskgroup_test::ReportCollector collector;
    constexpr int kThreads = 3;
    CWaitingTaskGroup group(kThreads);
    CEvent release(false, true);
    std::atomic<int> held{0};
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    // Occupies two of the three threads with chores that block until release is set.
    for (int i = 0; i < kThreads - 1; ++i)
        group.RunQueued(
            [&]
            {
                ++held;
                release.Wait(60000);
            },
            nullptr);
    CEvent freeDone(false, true);
    group.RunQueued([&] { freeDone.SetEvent(); }, nullptr);
    // The held chores wait up to 60000, twice this limit, so the free chore can't owe its turn to
    // one of them giving up.
    EXPECT_EQ(freeDone.Wait(30000), WAIT_OBJECT_0) << "a free chore waited behind held ones";

    std::atomic<int> failed{0};
    for (int i = 0; i < 12; ++i)
        group.RunQueued(
            [&, i]
            {
                int now = ++running;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now))
                {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // Counted down before chore 0 throws, so its failure doesn't leave the running
                // count one too high.
                --running;
                if (i == 0)
                    throw std::runtime_error("chore 0");
            },
            [&] { ++failed; });
    release.SetEvent();
    EXPECT_EQ(group.Wait(), TaskGroupStatus::Complete);
    EXPECT_EQ(held.load(), kThreads - 1);
    // The peak covers only these 12 chores, not the two held ones, which don't touch the running
    // count.
    EXPECT_LE(peak.load(), kThreads) << "at most the bound at once";
    EXPECT_EQ(failed.load(), 1);
    EXPECT_EQ(collector.Reports(), std::vector<std::string>{"chore 0"});
}

TEST(WaitingTaskGroup, CancelDropsWhatHasNotStartedUntilTheWait)
{
    CWaitingTaskGroup group(1);
    CEvent started(false, true);
    CEvent release(false, true);
    std::atomic<int> ran{0};
    std::atomic<int> failed{0};
    group.RunQueued(
        [&]
        {
            started.SetEvent();
            release.Wait(60000);
            ++ran;
        },
        nullptr);
    // With a bound of 1, this chore now holds the only thread, so the one queued next can't start
    // before the cancel.
    ASSERT_EQ(started.Wait(30000), WAIT_OBJECT_0);
    group.RunQueued([&] { ++ran; }, [&] { ++failed; });
    group.Cancel();
    EXPECT_TRUE(group.IsCanceling());
    group.RunQueued([&] { ++ran; }, [&] { ++failed; });
    // Released after the cancel, so the first chore finishes its work in a canceled group and
    // still counts as run.
    release.SetEvent();
    EXPECT_EQ(group.Wait(), TaskGroupStatus::Canceled);
    EXPECT_EQ(ran.load(), 1) << "only the chore running at the cancel";
    // A dropped chore isn't a failed one: neither its body nor its failure path is called.
    EXPECT_EQ(failed.load(), 0);
    // The group serves again after the wait.
    group.RunQueued([&] { ++ran; }, nullptr);
    EXPECT_EQ(group.Wait(), TaskGroupStatus::Complete);
    EXPECT_EQ(ran.load(), 2);
}
