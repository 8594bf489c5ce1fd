/*
 * Checks what window operations do when a thread other than the UI thread calls them. The fixture
 * sets up a top-level window with a known title and a focused child, and OnWorker carries a call
 * to a worker thread and brings back its answer. With NDEBUG defined, a refused call must return
 * its failure value and leave the window as it was; otherwise it must end the process with its
 * name in the message. Posting, invalidating and setting a timer must work from a worker in both
 * builds.
 */
#include "platform/window/Wnd.h"

#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace threadrule_tests
{
using wndtest::CreateChild;
using wndtest::CreateTopLevel;
using wndtest::CRecordingWnd;

constexpr UINT kProbe = WM_USER + 7;

class WndThreadRule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateTopLevel(m_top, CRect(20, 20, 220, 170)));
        ASSERT_TRUE(CreateChild(m_child, m_top, 5, CRect(10, 10, 60, 40)));
        m_top.SetWindowText("before");
        m_child.SetFocus();
    }
    // Runs `operation` on a worker thread and returns what it answered.
    template <class Result> Result OnWorker(const std::function<Result()>& operation)
    {
        Result result{};
        // join holds up the UI thread until the call has answered, so an operation that waited for
        // the UI thread would hang here.
        std::thread([&] { result = operation(); }).join();
        // Lets anything the worker queued run now, so that a late effect cannot slip past the
        // checks.
        uitest::Pump(20);
        return result;
    }
    CRecordingWnd m_top{"top"}, m_child{"child"};
};

#ifdef NDEBUG
// Release builds answer each refused operation with its failure and change nothing.
TEST_F(WndThreadRule, WindowOperationsFromAWorkerFailAndChangeNothing)
{
    // Drops what SetUp caused, such as its own WM_SETTEXT, so the sum at the end counts only the
    // worker's doing.
    m_top.Clear();
    EXPECT_EQ(OnWorker<LRESULT>([&] { return m_top.SendMessage(kProbe, 1, 2); }), 0);
    EXPECT_EQ(OnWorker<LRESULT>([&] { return ::SendMessage(m_top.GetSafeHwnd(), kProbe); }), 0);
    EXPECT_EQ(m_top.Count(kProbe), 0);

    OnWorker<int>(
        [&]
        {
            m_top.SetWindowText("after");
            return 0;
        });
    std::string text;
    m_top.GetWindowText(text);
    EXPECT_EQ(text, "before");

    EXPECT_FALSE(OnWorker<BOOL>([&] { return m_top.ShowWindow(SW_HIDE); }));
    EXPECT_TRUE(m_top.IsWindowVisible());
    EXPECT_FALSE(OnWorker<BOOL>([&] { return m_top.SetWindowPos(nullptr, 0, 0, 10, 10, SWP_NOZORDER); }));
    OnWorker<int>(
        [&]
        {
            m_child.MoveWindow(0, 0, 5, 5);
            return 0;
        });
    CRect child;
    m_child.GetWindowRect(&child);
    // Still the size from SetUp: 60 - 10 = 50 by 40 - 10 = 30.
    EXPECT_EQ(child.Size(), CSize(50, 30));
    EXPECT_EQ(OnWorker<CDC*>([&] { return m_top.GetDC(); }), nullptr);
    EXPECT_FALSE(OnWorker<BOOL>([&] { return m_child.DestroyWindow(); }));
    EXPECT_TRUE(::IsWindow(m_child.GetSafeHwnd()));
    EXPECT_EQ(OnWorker<CWnd*>([&] { return m_top.SetFocus(); }), nullptr);
    EXPECT_EQ(CWnd::GetFocus(), &m_child);
    EXPECT_EQ(OnWorker<CWnd*>([&] { return m_top.GetDlgItem(5); }), nullptr);
    EXPECT_EQ(OnWorker<CRect>(
                  [&]
                  {
                      // Starts out non-empty to show that the refused call clears the rectangle
                      // and does not leave it as it was.
                      CRect r(1, 2, 3, 4);
                      m_top.GetClientRect(&r);
                      return r;
                  }),
              CRect());
    EXPECT_EQ(m_top.Count(WM_SETTEXT) + m_top.Count(WM_SHOWWINDOW) + m_top.Count(WM_DESTROY), 0);
}
#else
// Debug builds stop at once, naming the operation.
TEST_F(WndThreadRule, WindowOperationsFromAWorkerStopADebugBuild)
{
    // The threadsafe style runs the test binary afresh for the dying process, which suits a
    // statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([&] { m_top.SendMessage(kProbe); }).join(), "SendMessage");
    EXPECT_DEATH(std::thread([&] { m_top.ShowWindow(SW_HIDE); }).join(), "ShowWindow");
}
#endif

// The operations that cross threads still do, handed to the UI thread.
TEST_F(WndThreadRule, PostInvalidateAndTimersStillCross)
{
    m_top.Clear();
    std::thread(
        [&]
        {
            EXPECT_TRUE(m_top.PostMessage(kProbe, 3));
            m_top.Invalidate();
            EXPECT_EQ(m_top.SetTimer(9, 10), 9u);
        })
        .join();
    // The timer needs at least 10 ms, so the posted message and the repaint are expected to have
    // arrived by the time it fires.
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_top.Count(WM_TIMER) > 0; }));
    m_top.KillTimer(9);
    EXPECT_EQ(m_top.Count(kProbe), 1);
    EXPECT_GE(m_top.Count(WM_PAINT), 1);
}
} // namespace threadrule_tests
