/*
 * Checks that a watch added with AddMousePressWatch hears of mouse presses on its program's
 * windows and can keep them from being delivered. The fixture builds a top-level window with one
 * child, and Watch registers a callback that logs what it is given and returns a fixed verdict.
 * The tests send simulated clicks, then compare the callback's log with the messages the windows
 * recorded. The callbacks capture the fixture, so TearDown removes them before it goes away.
 */
#include "platform/window/MousePressWatch.h"

#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace mousewatch_tests
{
using wndtest::CreateChild;
using wndtest::CreateTopLevel;
using wndtest::CRecordingWnd;

struct Seen
{
    HWND target;
    UINT message;
    CPoint screen;
};

class MousePressWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateTopLevel(m_top, CRect(100, 100, 400, 300)));
        ASSERT_TRUE(CreateChild(m_child, m_top, 1, CRect(10, 10, 110, 110)));
    }
    void TearDown() override
    {
        // An id that a test has already removed is removed again here, so removing twice must be
        // harmless.
        for (UINT_PTR id : m_ids)
            RemoveMousePressWatch(id);
    }
    UINT_PTR Watch(bool consume)
    {
        const UINT_PTR id = AddMousePressWatch(
            [this, consume](HWND target, UINT message, CPoint screen)
            {
                m_seen.push_back({target, message, screen});
                return consume;
            });
        m_ids.push_back(id);
        return id;
    }

    CRecordingWnd m_top{"top"}, m_child{"child"};
    std::vector<Seen> m_seen;
    std::vector<UINT_PTR> m_ids;
};

TEST_F(MousePressWatchTest, SeesEachPressOnceWithItsWindowAndLetsItThrough)
{
    Watch(false);
    uitest::SendClick(&m_child, MK_LBUTTON, CPoint(5, 6));
    uitest::SendClick(&m_top, MK_RBUTTON, CPoint(200, 150));
    ASSERT_EQ(m_seen.size(), 2u);
    // The click is given in the child's client coordinates but the watch reports screen
    // coordinates, so the expected point is converted first.
    CPoint expected(5, 6);
    m_child.ClientToScreen(&expected);
    EXPECT_EQ(m_seen[0].target, m_child.GetSafeHwnd());
    EXPECT_EQ(m_seen[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(m_seen[0].screen, expected);
    EXPECT_EQ(m_seen[1].target, m_top.GetSafeHwnd());
    EXPECT_EQ(m_seen[1].message, static_cast<UINT>(WM_RBUTTONDOWN));
    EXPECT_EQ(m_child.Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(m_child.Count(WM_LBUTTONUP), 1);
}

TEST_F(MousePressWatchTest, AConsumedPressAndItsReleaseReachNoWindow)
{
    Watch(true);
    uitest::SendClick(&m_child, MK_LBUTTON, CPoint(5, 6));
    EXPECT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_child.Count(WM_LBUTTONDOWN), 0);
    // The release must vanish with its press, or the child would see a button-up without a
    // button-down.
    EXPECT_EQ(m_child.Count(WM_LBUTTONUP), 0);
    // The next release without a consumed press is delivered again.
    uitest::SendMouseUp(&m_child, MK_LBUTTON, CPoint(5, 6));
    EXPECT_EQ(m_child.Count(WM_LBUTTONUP), 1);
}

TEST_F(MousePressWatchTest, PressesOnDisabledWindowsAreSeenToo)
{
    // A modal dialog disables its owner; a pop-up above it still hears of clicks there.
    Watch(false);
    // Only the parent is disabled; the watch must still name the clicked child as the target.
    m_top.EnableWindow(FALSE);
    uitest::SendClick(&m_child, MK_LBUTTON, CPoint(5, 6));
    m_top.EnableWindow(TRUE);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].target, m_child.GetSafeHwnd());
}

TEST_F(MousePressWatchTest, ARemovedWatchIsNotCalled)
{
    // This watch would consume the press, so the button-down counted below proves that it no
    // longer takes part.
    const UINT_PTR id = Watch(true);
    RemoveMousePressWatch(id);
    uitest::SendClick(&m_child, MK_LBUTTON, CPoint(5, 6));
    EXPECT_TRUE(m_seen.empty());
    EXPECT_EQ(m_child.Count(WM_LBUTTONDOWN), 1);
}
} // namespace mousewatch_tests
