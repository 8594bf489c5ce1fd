/*
 * Runs the event, critical section, worker thread and tick count of the platform layer against
 * real threads and real time. Helper threads report through atomics or captured locals, and each
 * test reads the result after joining them. A blocked state is shown by a short wait that runs
 * out, so those steps cost a few milliseconds by design.
 */
#include "platform/system/CriticalSection.h"
#include "platform/system/Event.h"
#include "platform/system/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Event, ManualResetReleasesEveryWaiterUntilReset)
{
    // The first argument is the initial state and the second asks for manual reset: this event
    // starts unset and stays set until ResetEvent.
    CEvent event(false, true);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    std::atomic<int> released{0};
    std::thread a([&] { released += event.Wait(10000) == WAIT_OBJECT_0; });
    std::thread b([&] { released += event.Wait(10000) == WAIT_OBJECT_0; });
    event.SetEvent();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0); // still set
    event.ResetEvent();
    EXPECT_EQ(event.Wait(20), WAIT_TIMEOUT);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    CEvent event(true, false);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT); // consumed
    std::atomic<int> released{0};
    std::thread a([&] { released += event.Wait(300) == WAIT_OBJECT_0; });
    std::thread b([&] { released += event.Wait(300) == WAIT_OBJECT_0; });
    // One set satisfies one wait. The other thread runs out its 300 ms and adds 0, so the sum is
    // 1.
    event.SetEvent();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 1);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CCriticalSection section;
    CSingleLock outer(&section, true);
    {
        CSingleLock inner(&section, true); // re-entry on the same thread
        EXPECT_TRUE(inner.IsLocked());
    }
    // Starts as true so that the false below proves the thread ran. The attempt needs a second
    // thread because the owner could re-enter.
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = section.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    outer.Unlock();
    std::thread(
        [&]
        {
            otherGotIt = section.TryLock();
            // The thread that took the section has to release it before it ends.
            if (otherGotIt)
                section.Unlock();
        })
        .join();
    EXPECT_TRUE(otherGotIt);
}

TEST(WorkerThread, StartsSuspendedRunsOnResumeAndJoinsWithLimit)
{
    // Declared before the worker, so both captured locals outlive it.
    CEvent release(false, true);
    std::atomic<bool> ran{false};
    CWorkerThread worker;
    ASSERT_TRUE(worker.Create(
        [&]
        {
            ran = true;
            release.Wait(10000);
        },
        true));
    Sleep(20);
    EXPECT_FALSE(ran.load());
    worker.Resume();
    EXPECT_FALSE(worker.Join(30)); // still waiting for `release`
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Create([] {})); // one thread at a time
    release.SetEvent();
    EXPECT_TRUE(worker.Join(10000));
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(worker.IsRunning());
}

TEST(TickCount, IsMonotonicInMilliseconds)
{
    std::uint64_t before = GetTickCount64();
    Sleep(15);
    std::uint64_t after = GetTickCount64();
    EXPECT_GE(after - before, 14u);
    EXPECT_EQ(static_cast<DWORD>(after), static_cast<DWORD>(after & 0xFFFFFFFFu));
    // Unsigned 32-bit subtraction survives the wrap of the counter: 3 minus 0xFFFFFFFE gives 5.
    EXPECT_LE(static_cast<DWORD>(GetTickCount() - static_cast<DWORD>(after)), 10000u);
}
