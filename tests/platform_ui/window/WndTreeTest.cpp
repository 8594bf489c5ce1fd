/*
 * Creates small trees of windows and checks stacking order, geometry, visibility, text and the
 * order in which windows are created and destroyed. The windows are mostly CRecordingWnd objects,
 * which note the messages they receive; a test reads these per window, or passes one shared log to
 * several windows and filters it with Sequence to compare the order between them. Objects that
 * delete themselves must not be touched once their window is destroyed, so those tests take the
 * window handles first and query the handles afterwards.
 */
#include "platform/window/Wnd.h"

#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace wndtree_tests
{
using wndtest::CreateChild;
using wndtest::CreateTopLevel;
using wndtest::CRecordingWnd;
using wndtest::Event;

// Reduces a shared log to the names of the windows that received one message, in order of arrival.
// A window that received it twice appears twice, and a message nobody received gives an empty
// list.
std::vector<std::string> Sequence(const std::vector<Event>& log, UINT message)
{
    std::vector<std::string> out;
    for (const Event& e : log)
    {
        if (e.message == message)
            out.push_back(e.who);
    }
    return out;
}

// Sees whether its children still exist while it handles WM_DESTROY.
class CParentWnd : public CRecordingWnd
{
public:
    using CRecordingWnd::CRecordingWnd;
    // Kept in the parent because the children are gone by the time DestroyWindow returns and the
    // test can look.
    bool m_childAliveInOnDestroy = false;

protected:
    void OnDestroy() override
    {
        CWnd* child = GetDlgItem(2);
        // The null test comes first, so a missing child gives false instead of a call through a
        // null pointer.
        m_childAliveInOnDestroy = child != nullptr && ::IsWindow(child->GetSafeHwnd());
        CRecordingWnd::OnDestroy();
    }
};

TEST(WndTree, DlgItemsAndZOrderFollowCreationAndSetWindowPos)
{
    CRecordingWnd parent, a, b, a2;
    ASSERT_TRUE(CreateTopLevel(parent));
    ASSERT_TRUE(CreateChild(a, parent, 1, CRect(0, 0, 10, 10)));
    ASSERT_TRUE(CreateChild(b, parent, 2, CRect(0, 0, 10, 10)));
    ASSERT_TRUE(CreateChild(a2, parent, 1, CRect(0, 0, 10, 10)));

    // A new child goes to the bottom of the z-order, so the list, which runs from top to bottom,
    // equals the order of creation.
    EXPECT_EQ(parent.GetChildren(), (std::vector<CWnd*>{&a, &b, &a2}));
    EXPECT_EQ(parent.GetDlgItem(1), &a); // duplicate ids: the first in z-order
    EXPECT_EQ(parent.GetDlgItem(2), &b);
    EXPECT_EQ(parent.GetDlgItem(3), nullptr);
    EXPECT_EQ(parent.GetWindow(GW_CHILD), &a);
    EXPECT_EQ(a.GetWindow(GW_HWNDNEXT), &b);
    EXPECT_EQ(a.GetWindow(GW_HWNDPREV), nullptr);
    EXPECT_EQ(a2.GetWindow(GW_HWNDFIRST), &a);
    EXPECT_EQ(a.GetParent(), &parent);
    EXPECT_EQ(parent.GetParent(), nullptr);
    EXPECT_EQ(b.GetDlgCtrlID(), 2);
    EXPECT_TRUE(parent.IsChild(&b));

    // Raising a2 also changes the answer for the duplicate id: GetDlgItem(1) now meets a2 before
    // a.
    ASSERT_TRUE(a2.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(parent.GetChildren(), (std::vector<CWnd*>{&a2, &a, &b}));
    EXPECT_EQ(parent.GetDlgItem(1), &a2);
    // The window passed is the one to be placed behind, so a2 lands directly after b: a2, a, b
    // becomes a, b, a2.
    ASSERT_TRUE(a2.SetWindowPos(&b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(parent.GetChildren(), (std::vector<CWnd*>{&a, &b, &a2}));
    ASSERT_TRUE(a.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(parent.GetChildren(), (std::vector<CWnd*>{&b, &a2, &a}));
}

TEST(WndTree, DestroyRunsParentFirstThenFreesChildrenFirst)
{
    std::vector<Event> log;
    int postNcDestroys = 0;
    CParentWnd parent("P", &log);
    parent.m_postNcDestroyCount = &postNcDestroys;
    ASSERT_TRUE(CreateTopLevel(parent));
    auto* a = new CRecordingWnd("A", &log);
    auto* b = new CRecordingWnd("B", &log);
    auto* g = new CRecordingWnd("G", &log);
    for (auto* w : {a, b, g})
    {
        // The three children live on the heap and delete themselves at the end of their window.
        // The parent is a local object without this switch, so it can still be queried after the
        // destruction.
        w->m_selfDelete = true;
        w->m_postNcDestroyCount = &postNcDestroys;
    }
    ASSERT_TRUE(CreateChild(*a, parent, 1, CRect(0, 0, 50, 50)));
    ASSERT_TRUE(CreateChild(*b, parent, 2, CRect(0, 0, 50, 50)));
    ASSERT_TRUE(CreateChild(*g, *a, 3, CRect(0, 0, 5, 5)));
    // Taken now because a, b and g are dangling pointers once the parent has been destroyed.
    const HWND handles[] = {parent.GetSafeHwnd(), a->GetSafeHwnd(), b->GetSafeHwnd(), g->GetSafeHwnd()};

    ASSERT_TRUE(parent.DestroyWindow());

    // WM_DESTROY goes down the tree depth first: P, then A and its child G, then B. WM_NCDESTROY
    // comes back up, so G precedes A, and P is last.
    EXPECT_EQ(Sequence(log, WM_DESTROY), (std::vector<std::string>{"P", "A", "G", "B"}));
    EXPECT_EQ(Sequence(log, WM_NCDESTROY), (std::vector<std::string>{"G", "A", "B", "P"}));
    EXPECT_TRUE(parent.m_childAliveInOnDestroy);
    // One call each for the parent, its two children and the grandchild.
    EXPECT_EQ(postNcDestroys, 4);
    for (HWND h : handles)
        EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(parent.GetSafeHwnd(), nullptr);
    // With the handle gone, destroying again and posting a message both report failure.
    EXPECT_FALSE(parent.DestroyWindow());
    EXPECT_FALSE(parent.PostMessage(WM_APP));
}

TEST(WndTree, OwnedPopupsAreDestroyedWithTheirOwner)
{
    CRecordingWnd owner("O"), popup("X");
    ASSERT_TRUE(CreateTopLevel(owner));
    // WS_POPUP without WS_CHILD makes the window owned, not contained: GetParent names the owner,
    // yet the owner's child list stays empty.
    ASSERT_TRUE(popup.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 20, 20), &owner, 0));
    EXPECT_EQ(popup.GetParent(), &owner);
    EXPECT_EQ(popup.GetOwner(), &owner);
    EXPECT_TRUE(owner.GetChildren().empty());
    owner.DestroyWindow();
    EXPECT_EQ(popup.GetSafeHwnd(), nullptr);
    EXPECT_EQ(popup.Count(WM_NCDESTROY), 1);
}

// A window object deleted while its tree is being destroyed, after its WM_DESTROY and before the
// tree is freed (a sibling's handler deletes the object that holds it): its owned pop-up and its
// child end with it instead of living on, registered, with no owner to end them.
TEST(WndTree, AWindowDeletedWhileItsTreeIsDestroyedTakesItsPopupsAndChildren)
{
    class CDeletingWnd : public CRecordingWnd
    {
    public:
        // Must be a heap object, since the handler deletes it. The handler then clears the
        // pointer, which tells the test that it ran.
        CWnd* m_victim = nullptr;

    protected:
        void OnDestroy() override
        {
            // The victim was created before this sibling, so its own WM_DESTROY has already been
            // handled when this one arrives; its WM_NCDESTROY is still to come.
            delete m_victim;
            m_victim = nullptr;
            CRecordingWnd::OnDestroy();
        }
    };
    CRecordingWnd parent("P");
    ASSERT_TRUE(CreateTopLevel(parent));
    auto* held = new CRecordingWnd("C");
    ASSERT_TRUE(CreateChild(*held, parent, 1, CRect(0, 0, 50, 50)));
    CDeletingWnd sibling;
    ASSERT_TRUE(CreateChild(sibling, parent, 2, CRect(0, 0, 50, 50)));
    sibling.m_victim = held;
    // Local objects that do not delete themselves, so their message counts can be read after the
    // windows have ended.
    CRecordingWnd popup("X"), grandchild("G");
    ASSERT_TRUE(popup.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 20, 20), held, 0));
    ASSERT_TRUE(CreateChild(grandchild, *held, 3, CRect(0, 0, 5, 5)));
    // The handles are saved while the windows exist, so that IsWindow can be asked about them
    // later.
    const HWND popupHandle = popup.GetSafeHwnd();
    const HWND grandchildHandle = grandchild.GetSafeHwnd();

    ASSERT_TRUE(parent.DestroyWindow());

    EXPECT_EQ(sibling.m_victim, nullptr) << "the sibling's handler deleted the window";
    EXPECT_FALSE(::IsWindow(popupHandle));
    EXPECT_EQ(popup.Count(WM_NCDESTROY), 1);
    EXPECT_FALSE(::IsWindow(grandchildHandle));
    EXPECT_EQ(grandchild.Count(WM_NCDESTROY), 1);
}

TEST(WndTree, CreationFailures)
{
    class CRefusingWnd : public CRecordingWnd
    {
    protected:
        // Returning -1 from OnCreate makes the creation fail.
        int OnCreate(LPCREATESTRUCT) override { return -1; }
    };
    CRefusingWnd refusing;
    EXPECT_FALSE(CreateTopLevel(refusing));
    EXPECT_EQ(refusing.GetSafeHwnd(), nullptr);
    // The window already existed when OnCreate refused it, so it is still taken down with one
    // WM_DESTROY and one WM_NCDESTROY.
    EXPECT_EQ(refusing.Count(WM_DESTROY), 1);
    EXPECT_EQ(refusing.Count(WM_NCDESTROY), 1);

    CRecordingWnd orphan, unknownClass, parent;
    // WS_CHILD needs a parent, and none is given.
    EXPECT_FALSE(orphan.Create(nullptr, "", WS_CHILD, CRect(0, 0, 1, 1), nullptr, 1));
    EXPECT_FALSE(CreateTopLevel(unknownClass, CRect(0, 0, 1, 1), WS_POPUP, "NoSuchClass"));

    // A window object can be created again after its window is gone.
    ASSERT_TRUE(CreateTopLevel(parent));
    parent.DestroyWindow();
    EXPECT_TRUE(CreateTopLevel(parent));
}

TEST(WndTree, CreateSendsCreateMoveSizeThenShows)
{
    CRecordingWnd parent, child;
    ASSERT_TRUE(CreateTopLevel(parent));
    ASSERT_TRUE(CreateChild(child, parent, 1, CRect(10, 20, 110, 70)));
    for (UINT m : {WM_CREATE, WM_MOVE, WM_SIZE, WM_SHOWWINDOW})
        EXPECT_EQ(child.Count(m), 1) << m;
    const Event* size = child.Last(WM_SIZE);
    // WM_SIZE packs the client width into the low word and the height into the high word: 110 - 10
    // = 100 and 70 - 20 = 50.
    EXPECT_EQ(LOWORD(static_cast<WPARAM>(size->lParam)), 100);
    EXPECT_EQ(HIWORD(static_cast<WPARAM>(size->lParam)), 50);
    // Only the frame calculation comes before WM_CREATE, as in Win32.
    EXPECT_EQ(child.m_events.front().message, WM_NCCALCSIZE);
    EXPECT_EQ(child.m_events[1].message, WM_CREATE);
}

TEST(WndTree, GeometryAndCoordinateMapping)
{
    CRecordingWnd top, child;
    ASSERT_TRUE(CreateTopLevel(top, CRect(100, 100, 400, 300)));
    ASSERT_TRUE(CreateChild(child, top, 1, CRect(10, 20, 110, 70)));
    CRect r;
    top.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(100, 100, 400, 300));
    child.GetClientRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 100, 50));
    child.GetWindowRect(&r);
    // The child's rectangle is relative to the parent's client area, which starts at (100, 100) on
    // the screen: left 100 + 10, top 100 + 20, right 100 + 110, bottom 100 + 70.
    EXPECT_EQ(r, CRect(110, 120, 210, 170));
    CPoint p(1, 2);
    child.ClientToScreen(&p);
    EXPECT_EQ(p, CPoint(111, 122));
    child.ScreenToClient(&p);
    EXPECT_EQ(p, CPoint(1, 2));

    // Drops the messages from creation, so the counts below belong to the move.
    child.Clear();
    // The last two arguments are a width and a height, not a corner. Position and size both change
    // here, which gives one message for each.
    child.MoveWindow(5, 6, 30, 40);
    EXPECT_EQ(child.Count(WM_MOVE), 1);
    EXPECT_EQ(child.Count(WM_SIZE), 1);
    child.GetClientRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 30, 40));
    child.Clear();
    // The flags cancel the position and the size, so 50, 50, 1, 1 are ignored. The MoveWindow
    // after it repeats the present rectangle, and neither call may send a message.
    child.SetWindowPos(nullptr, 50, 50, 1, 1, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    child.MoveWindow(5, 6, 30, 40);
    EXPECT_EQ(child.Count(WM_MOVE) + child.Count(WM_SIZE), 0);
    // SWP_NOSIZE makes the zero width and height meaningless; the window moves and keeps its 30 x
    // 40.
    child.SetWindowPos(nullptr, 7, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(child.Count(WM_MOVE), 1);
    EXPECT_EQ(child.Count(WM_SIZE), 0);
}

TEST(WndTree, ShowHideAndEnable)
{
    CRecordingWnd top, child;
    // WS_POPUP without WS_VISIBLE leaves the top window hidden, which the checks on the child
    // depend on.
    ASSERT_TRUE(CreateTopLevel(top, CRect(0, 0, 100, 100), WS_POPUP));
    ASSERT_TRUE(CreateChild(child, top, 1, CRect(0, 0, 10, 10), 0));
    EXPECT_FALSE(child.IsWindowVisible());
    EXPECT_FALSE(child.ShowWindow(SW_SHOW)); // was hidden
    EXPECT_EQ(child.Count(WM_SHOWWINDOW), 1);
    // WS_VISIBLE is the child's own bit, whereas IsWindowVisible also requires its ancestors to be
    // visible. That is why the two disagree until the parent is shown.
    EXPECT_TRUE(child.GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(child.IsWindowVisible()); // the parent is still hidden
    top.ShowWindow(SW_SHOW);
    EXPECT_TRUE(child.IsWindowVisible());
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // succeeded.
    EXPECT_TRUE(child.ShowWindow(SW_SHOW));
    EXPECT_EQ(child.Count(WM_SHOWWINDOW), 1); // no change, no message
    EXPECT_TRUE(child.ShowWindow(SW_HIDE));
    EXPECT_FALSE(child.IsWindowVisible());

    child.ShowWindow(SW_SHOW);
    // EnableWindow returns whether the window was disabled before: FALSE on this first call, TRUE
    // when it is enabled again below.
    EXPECT_FALSE(child.EnableWindow(FALSE));
    EXPECT_FALSE(child.IsWindowEnabled());
    EXPECT_EQ(child.Count(WM_ENABLE), 1);
    uitest::SendClick(&child, MK_LBUTTON, CPoint(2, 2));
    EXPECT_EQ(child.Count(WM_LBUTTONDOWN), 0); // disabled windows get no input
    EXPECT_TRUE(child.EnableWindow(TRUE));
    EXPECT_TRUE(child.IsWindowEnabled());
    uitest::SendClick(&child, MK_LBUTTON, CPoint(2, 2));
    EXPECT_EQ(child.Count(WM_LBUTTONDOWN), 1);
}

TEST(WndTree, WindowTextRoundTripsUtf8)
{
    CRecordingWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "Start", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    std::string text;
    top.GetWindowText(text);
    EXPECT_EQ(text, "Start");
    top.SetWindowText("Kurs \xE2\x82\xAC");
    top.GetWindowText(text);
    EXPECT_EQ(text, "Kurs \xE2\x82\xAC");
    // The length counts bytes, not characters: five for "Kurs " and three for the euro sign.
    EXPECT_EQ(top.GetWindowTextLength(), 8);
    char small[5];
    // The size includes the terminator, so a buffer of five holds four bytes of text.
    EXPECT_EQ(top.GetWindowText(small, 5), 4);
    EXPECT_STREQ(small, "Kurs");
}

TEST(WndTree, CloseDestroysByDefaultAndClassNamesAnswer)
{
    // The class has to be registered before a window can be created under its name; an unknown
    // name makes the creation fail.
    ASSERT_TRUE(RegisterWindowClass("MXThrobber", CS_HREDRAW | CS_VREDRAW));
    auto* w = new CRecordingWnd;
    // The default answer to WM_CLOSE destroys the window, and the object goes with it. After that
    // only the handle may be used.
    w->m_selfDelete = true;
    ASSERT_TRUE(CreateTopLevel(*w, CRect(0, 0, 10, 10), WS_POPUP, "MXThrobber"));
    const HWND h = w->GetSafeHwnd();
    char name[32];
    // The length returned leaves out the terminator.
    EXPECT_EQ(GetClassName(h, name, sizeof name), 10);
    EXPECT_STREQ(name, "MXThrobber");
    ::SendMessage(h, WM_CLOSE);
    EXPECT_FALSE(::IsWindow(h));
}
} // namespace wndtree_tests
