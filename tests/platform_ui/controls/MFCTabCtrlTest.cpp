/*
 * Exercises a tab control with three page windows: which page is shown, how indexes move when tabs
 * are reordered or removed, and how clicks differ from activation by code. The fixture builds the
 * parent, the tab control and the pages in that order, and the tests then edit or click the row
 * and compare indexes, visibility and window handles. A probe subclass logs the user flag at the
 * moment of each activation, as seen from inside the control.
 */
#include "platform/controls/MFCTabCtrl.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tabctrltest
{
// Records whether each activation was flagged as the user's.
class CProbeTabCtrl : public CMFCTabCtrl
{
public:
    std::vector<bool> userFlags;
    BOOL SetActiveTab(int index) override
    {
        // Read before the base class runs, so it is the flag as the caller left it. Calls with a
        // refused index are logged as well.
        userFlags.push_back(m_bUserSelectedTab != FALSE);
        return CMFCTabCtrl::SetActiveTab(index);
    }
};

// The fixture owns the page objects and the control gets plain pointers. Members are destroyed in
// reverse order: pages first, then the control, then the parent.
class MFCTabCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wndtest::CreateTopLevel(parent, CRect(50, 50, 450, 350)));
        ASSERT_TRUE(tabs.Create(CRect(0, 0, 400, 300), &parent, 100));
        for (const char* label : {"One", "Two", "Three"})
        {
            pages.push_back(std::make_unique<CWnd>());
            // Created without WS_VISIBLE, so a page that turns up visible was shown by the tab
            // control.
            ASSERT_TRUE(pages.back()->CreateEx(0, nullptr, label, WS_CHILD, CRect(0, 0, 10, 10), &parent, 0));
            tabs.AddTab(pages.back().get(), label);
        }
    }
    // Uses EXPECT and not ASSERT because GoogleTest's fatal checks can only be used in functions
    // that return void.
    CPoint Centre(int index)
    {
        CRect r;
        EXPECT_TRUE(tabs.GetTabRect(index, r));
        return r.CenterPoint();
    }

    wndtest::CRecordingWnd parent;
    CProbeTabCtrl tabs;
    std::vector<std::unique_ptr<CWnd>> pages;
};

TEST_F(MFCTabCtrlTest, OnlyTheActiveTabsWindowIsShownAndIndexesFollowEdits)
{
    EXPECT_EQ(tabs.GetActiveTab(), 0) << "the first tab becomes active";
    ASSERT_TRUE(tabs.SetActiveTab(2));
    EXPECT_TRUE(pages[2]->IsWindowVisible());
    EXPECT_FALSE(pages[0]->IsWindowVisible());
    // With three tabs the valid indexes are 0 to 2; one past either end is refused.
    EXPECT_FALSE(tabs.SetActiveTab(3));
    EXPECT_FALSE(tabs.SetActiveTab(-1));

    // The order becomes Three, One, Two. The active tab is still Three, so its index follows it
    // from 2 to 0.
    tabs.MoveTab(2, 0);
    EXPECT_EQ(tabs.GetActiveTab(), 0);
    EXPECT_EQ(tabs.GetTabLabel(1), "One");
    // Swapping the ends gives Two, One, Three, and the active index follows Three back to 2.
    ASSERT_TRUE(tabs.SwapTabs(0, 2));
    EXPECT_EQ(tabs.GetActiveTab(), 2);
    EXPECT_EQ(tabs.GetTabWnd(2), pages[2].get());

    // Leaves Two, One. The removed tab was active and last, so the selection falls to index 1, and
    // its page must be hidden.
    ASSERT_TRUE(tabs.RemoveTab(2));
    EXPECT_EQ(tabs.GetActiveTab(), 1) << "the neighbour takes the removed active tab's place";
    EXPECT_FALSE(pages[2]->IsWindowVisible());
    EXPECT_FALSE(tabs.RemoveTab(5));
    tabs.RemoveAllTabs();
    EXPECT_EQ(tabs.GetTabsNum(), 0);
    EXPECT_EQ(tabs.GetActiveTab(), -1);
}

TEST_F(MFCTabCtrlTest, HitTestAndClicksMarkTheActivationAsTheUsers)
{
    CRect first;
    CRect second;
    ASSERT_TRUE(tabs.GetTabRect(0, first));
    ASSERT_TRUE(tabs.GetTabRect(1, second));
    EXPECT_EQ(first.right, second.left) << "tabs sit side by side";
    EXPECT_EQ(tabs.GetTabFromPoint(Centre(1)), 1);
    EXPECT_EQ(tabs.GetTabFromPoint(CPoint(first.left, first.bottom + 5)), -1) << "below the row";

    // Drops what was logged during setup, leaving exactly one call from code (false) and one click
    // (true).
    tabs.userFlags.clear();
    tabs.SetActiveTab(1);
    uitest::SendClick(&tabs, MK_LBUTTON, Centre(2));
    EXPECT_EQ(tabs.GetActiveTab(), 2);
    EXPECT_EQ(tabs.userFlags, (std::vector<bool>{false, true}));
}

TEST_F(MFCTabCtrlTest, CloseButtonRemovesTheTabOnlyWhenReleasedInside)
{
    EXPECT_TRUE(tabs.GetTabCloseButton().IsRectEmpty());
    tabs.EnableActiveTabCloseButton();
    const CRect close = tabs.GetTabCloseButton();
    CRect active;
    ASSERT_TRUE(tabs.GetTabRect(0, active));
    EXPECT_TRUE(active.PtInRect(close.TopLeft()) && close.right <= active.right);

    uitest::SendMouseDown(&tabs, MK_LBUTTON, close.CenterPoint());
    // The release is 30 pixels to the right of the button, so the press is abandoned and all three
    // tabs stay.
    uitest::SendMouseUp(&tabs, MK_LBUTTON, CPoint(close.right + 30, close.top));
    EXPECT_EQ(tabs.GetTabsNum(), 3) << "released outside";

    // Asks for the button's rectangle again instead of reusing the earlier copy, so the click
    // follows the current layout.
    uitest::SendClick(&tabs, MK_LBUTTON, tabs.GetTabCloseButton().CenterPoint());
    EXPECT_EQ(tabs.GetTabsNum(), 2);
    // The CWnd object is still owned by the fixture, so it can be asked for its handle after the
    // window itself is gone.
    EXPECT_EQ(pages[0]->GetSafeHwnd(), nullptr) << "the closed tab's window is destroyed";
}

TEST_F(MFCTabCtrlTest, ExtraButtonsSitAtTheEndOfTheTabRow)
{
    CWnd a;
    CWnd b;
    ASSERT_TRUE(a.CreateEx(0, nullptr, "a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &tabs, 1));
    ASSERT_TRUE(b.CreateEx(0, nullptr, "b", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &tabs, 2));
    tabs.m_lstButtons = {a.GetSafeHwnd(), b.GetSafeHwnd()};
    // The list is a plain member set from outside; the activation after it gives the control an
    // occasion to place the buttons before they are measured.
    tabs.SetActiveTab(0);
    CRect ra;
    CRect rb;
    a.GetWindowRect(&ra);
    b.GetWindowRect(&rb);
    // Converts to the tab control's coordinates, where the right edge of the row is the control's
    // width, 400.
    tabs.ScreenToClient(&ra);
    tabs.ScreenToClient(&rb);
    EXPECT_EQ(ra.right, 400);
    EXPECT_EQ(rb.right, ra.left) << "in list order from the right";
}
} // namespace tabctrltest
