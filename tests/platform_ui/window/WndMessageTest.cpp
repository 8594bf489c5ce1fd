/*
 * Checks how messages, tasks and timers travel to the UI thread, and how modal loops end. Worker
 * threads post or start timers while the test's own thread pumps until the expected count is
 * reached. Small window classes override WindowProc or OnTimer to count, answer or end a loop, and
 * pass other messages on to the recording window. Where a test expects that nothing more comes, it
 * pumps for a while longer and compares the count again.
 */
#include "platform/window/Wnd.h"

#include "platform/base/UiThread.h"
#include "platform/window/Application.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace wndmessage_tests
{
using wndtest::CreateTopLevel;
using wndtest::CRecordingWnd;

constexpr UINT kWake = WM_APP + 3;

TEST(WndMessages, PostFromTenThreadsArrivesCompleteAndInOrderPerThread)
{
    CRecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 10, 10), WS_POPUP));
    constexpr int kThreads = 10;
    constexpr int kPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&w, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    EXPECT_TRUE(w.PostMessage(kWake, static_cast<WPARAM>(t), i));
            });
    }
    for (auto& t : threads)
        t.join();
    // All threads post while this one pumps; the 3000 messages must be there before the order is
    // looked at.
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.Count(kWake) == kThreads * kPerThread; }));
    // The next number expected from each thread, indexed by the thread number carried in wParam.
    // Posts of different threads may mix freely, but within one thread the numbers must run 0, 1,
    // 2 and so on.
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& e : w.m_events)
    {
        if (e.message != kWake)
            continue;
        ASSERT_EQ(e.lParam, next[e.wParam]) << "thread " << e.wParam;
        ++next[e.wParam];
    }
}

// What a worker wrote before it posted is there for the task on the UI thread, with nothing but
// the post between them: a stream of posts, served while more arrive.
TEST(WndMessages, AWorkerThreadsWritesBeforeItsPostsAreSeenByTheirTasks)
{
    EnsureGuiApplication();
    constexpr int kPosts = 2000;
    // Only tells the loop when to stop. Its relaxed order publishes nothing, so the value behind
    // the pointer must become visible through the post itself.
    std::atomic<int> served{0};
    long long sum = 0; // UI thread only
    std::thread worker(
        [&]
        {
            for (int i = 1; i <= kPosts; ++i)
            {
                auto value = std::make_unique<int>(i);
                PostToUiThread(
                    [&, handed = std::shared_ptr<int>(std::move(value))]
                    {
                        sum += *handed;
                        served.fetch_add(1, std::memory_order_relaxed);
                    });
            }
        });
    const bool done =
        uitest::PumpUntil([&] { return served.load(std::memory_order_relaxed) == kPosts; }, 60000);
    // Joined before the assertion, because a failed ASSERT returns, and destructing a thread that
    // is still joinable ends the program.
    worker.join();
    ASSERT_TRUE(done);
    // The sum of 1 to 2000, which is 2001000; a lost or stale value would change it.
    EXPECT_EQ(sum, static_cast<long long>(kPosts) * (kPosts + 1) / 2);
}

TEST(WndMessages, PostsToADestroyedWindowAreDropped)
{
    int delivered = 0;
    class CCountingWnd : public CRecordingWnd
    {
    public:
        // Points to a counter outside the window, which can still be read after the window has
        // deleted itself.
        int* m_delivered = nullptr;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == kWake)
                ++*m_delivered;
            return CRecordingWnd::WindowProc(message, wParam, lParam);
        }
    };
    auto* w = new CCountingWnd;
    w->m_delivered = &delivered;
    w->m_selfDelete = true;
    ASSERT_TRUE(CreateTopLevel(*w, CRect(0, 0, 10, 10), WS_POPUP));
    // Copied now, since the object is gone by the time the handle is used again.
    const HWND h = w->GetSafeHwnd();
    std::thread poster(
        [h]
        {
            for (int i = 0; i < 100; ++i)
                ::PostMessage(h, kWake, 0, i);
        });
    // All 100 posts are made while the window exists, and nothing has been pumped yet, so they are
    // still waiting when it is destroyed.
    poster.join();
    w->DestroyWindow(); // deletes it
    EXPECT_FALSE(::PostMessage(h, kWake));
    uitest::Pump(100);
    EXPECT_EQ(delivered, 0);
}

TEST(WndMessages, SendMessageIsSynchronousAndReturnsTheResult)
{
    class CAnsweringWnd : public CRecordingWnd
    {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_USER + 1)
                return static_cast<LRESULT>(wParam) * 2;
            return CRecordingWnd::WindowProc(message, wParam, lParam);
        }
    };
    CAnsweringWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 10, 10), WS_POPUP));
    // The answer comes back without any pumping: 21 doubled is 42.
    EXPECT_EQ(w.SendMessage(WM_USER + 1, 21), 42);
    EXPECT_EQ(::SendMessage(w.GetSafeHwnd(), WM_USER + 1, 5), 10);
}

// Counts WM_TIMER by id; can kill a timer in its handler and be slow.
class CTimerWnd : public CRecordingWnd
{
public:
    std::map<UINT_PTR, int> m_ticks;
    // The thread of the latest tick, to show where the handler ran.
    std::thread::id m_tickThread;
    // Id of the timer to kill at its third tick; 0 matches no timer used in these tests.
    UINT_PTR m_killAfterThree = 0;
    int m_slowMs = 0;

protected:
    void OnTimer(UINT_PTR id) override
    {
        m_tickThread = std::this_thread::get_id();
        // The tick is counted before the timer is killed, so the count stands at exactly 3
        // afterwards.
        if (++m_ticks[id] == 3 && id == m_killAfterThree)
            KillTimer(id);
        if (m_slowMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_slowMs));
    }
};

class WndTimers : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(CreateTopLevel(m_w, CRect(0, 0, 10, 10), WS_POPUP)); }
    CTimerWnd m_w;
};

TEST_F(WndTimers, FireRepeatedlyUntilKilled)
{
    EXPECT_EQ(m_w.SetTimer(1, 10), 1u);
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_w.m_ticks[1] >= 3; }));
    EXPECT_TRUE(m_w.KillTimer(1));
    // Read after the kill, because pumping may have let more than three ticks through.
    const int ticks = m_w.m_ticks[1];
    uitest::Pump(100);
    EXPECT_EQ(m_w.m_ticks[1], ticks);
    // The timer is already gone, so a second kill finds nothing and reports that.
    EXPECT_FALSE(m_w.KillTimer(1));
}

TEST_F(WndTimers, SettingAnExistingIdRestartsItWithTheNewPeriod)
{
    m_w.SetTimer(2, 10);
    m_w.SetTimer(2, 600000); // the short period is gone
    // Long enough for many ticks of the old 10 ms period, while the new one lasts ten minutes. Any
    // tick counted here would belong to the old timer.
    uitest::Pump(200);
    EXPECT_EQ(m_w.m_ticks[2], 0);
}

TEST_F(WndTimers, SlowHandlersDoNotPileUpTicks)
{
    m_w.m_killAfterThree = 3;
    // Each tick takes as long as six periods, so a timer that queued every missed tick would have
    // a backlog by the third.
    m_w.m_slowMs = 60;
    m_w.SetTimer(3, 10);
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_w.m_ticks[3] >= 3; }));
    uitest::Pump(200);
    EXPECT_EQ(m_w.m_ticks[3], 3); // killed in the handler: nothing queued behind it
}

TEST_F(WndTimers, StartedFromAWorkerTheyTickOnTheUiThread)
{
    std::thread worker([this] { EXPECT_EQ(m_w.SetTimer(7, 10), 7u); });
    worker.join();
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_w.m_ticks[7] >= 1; }));
    EXPECT_EQ(m_w.m_tickThread, std::this_thread::get_id());
    std::thread killer([this] { m_w.KillTimer(7); });
    killer.join();
    // Gives a tick already on its way when the timer was killed time to arrive before the count is
    // taken.
    uitest::Pump(30);
    const int ticks = m_w.m_ticks[7];
    uitest::Pump(100);
    EXPECT_EQ(m_w.m_ticks[7], ticks);
}

// Ends its own modal loop when told by a posted message.
class CModalWnd : public CRecordingWnd
{
public:
    CModalWnd* m_inner = nullptr;
    int m_innerResult = 0;
    std::vector<std::string>* m_order = nullptr;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP + 10)
        {
            EndModalLoop(static_cast<int>(wParam));
            return 0;
        }
        // Runs a second loop from within a handler, so this call returns only when the inner
        // window's loop has ended.
        if (message == WM_APP + 11 && m_inner != nullptr)
        {
            // Queued before the inner loop starts; without it that loop would have nothing to end
            // it.
            m_inner->PostMessage(WM_APP + 10, 7);
            m_innerResult = m_inner->RunModalLoop();
            m_order->push_back("inner ended");
            return 0;
        }
        return CRecordingWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(WndModal, NestedLoopsEndWithTheirCodes)
{
    std::vector<std::string> order;
    CModalWnd outer, inner;
    outer.m_inner = &inner;
    outer.m_order = &order;
    ASSERT_TRUE(CreateTopLevel(outer, CRect(0, 0, 10, 10), WS_POPUP));
    ASSERT_TRUE(CreateTopLevel(inner, CRect(0, 0, 10, 10), WS_POPUP));
    outer.PostMessage(WM_APP + 11); // runs the inner loop inside the outer one
    // This is queued before the inner window's own end message, so the outer loop can be told to
    // stop while the inner one still runs. Its code 42 must be kept until the inner loop has
    // returned 7.
    outer.PostMessage(WM_APP + 10, 42);
    EXPECT_EQ(outer.RunModalLoop(), 42);
    EXPECT_EQ(outer.m_innerResult, 7);
    EXPECT_EQ(order, std::vector<std::string>{"inner ended"});
}

TEST(WndModal, DestroyingTheWindowEndsItsLoop)
{
    CRecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w, CRect(0, 0, 10, 10), WS_POPUP));
    // Runs inside the modal loop below, which must return -1, as no EndModalLoop gave it a code.
    PostToUiThread([&w] { w.DestroyWindow(); });
    EXPECT_EQ(w.RunModalLoop(), -1);
    EXPECT_EQ(w.GetSafeHwnd(), nullptr);
}
} // namespace wndmessage_tests
