/*
 * Drives real button, static, edit, spin and combo windows with simulated mouse and keyboard
 * input, then checks what they report, hold and paint. The controls sit on a top-level parent that
 * records the messages sent up to it, so a test acts on a child and reads the result from the
 * control's state, its printed image or the parent's log. Small subclasses add hooks where the log
 * is not enough: answering spin steps, recording presses before and at dispatch, or running an
 * accelerator table above an edit. The log keeps growing within a test, so expected command counts
 * are totals since the parent was created.
 */
#include "platform/controls/Controls.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/paint/Dc.h"
#include "platform/paint/Icon.h"
#include "platform/system/Clipboard.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace controlstest
{
// A parent that records notifications and lets a test answer UDN_DELTAPOS.
class CParentWnd : public wndtest::CRecordingWnd
{
public:
    // Left empty, spin notifications take the default path. When set, its return value becomes the
    // reply to the spin control: zero lets the step happen with the possibly changed iDelta,
    // nonzero refuses it.
    std::function<LRESULT(NMUPDOWN&)> m_onDeltaPos;
    // Stays -1 until a thumb position arrives, so a test can tell "nothing sent" from position 0.
    int m_lastScrollPos = -1;

protected:
    // Intercepts the spin's question before the position changes; other notifications, and this
    // one when no answer is installed, go on to CWnd.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // The second half of the test matters: calling an empty std::function throws
        // std::bad_function_call.
        if (header->code == UDN_DELTAPOS && m_onDeltaPos)
        {
            *result = m_onDeltaPos(*reinterpret_cast<NMUPDOWN*>(lParam));
            // TRUE says the notification was handled and that *result is the reply to hand back.
            return TRUE;
        }
        return CWnd::OnNotify(wParam, lParam, result);
    }
    void OnVScroll(UINT code, UINT pos, CWnd*) override
    {
        if (code == SB_THUMBPOSITION)
            m_lastScrollPos = static_cast<int>(pos);
    }
};

// Gives each test its own parent window. The controls are locals of the test bodies, so they are
// gone before m_parent is destroyed.
class ControlsTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a live
    // parent.
    void SetUp() override { ASSERT_TRUE(wndtest::CreateTopLevel(m_parent, CRect(50, 50, 450, 350))); }

    CParentWnd m_parent;
};

TEST_F(ControlsTest, ButtonsReportClicksAndAutoButtonsKeepTheirState)
{
    CButton push;
    CButton check;
    CButton radioA;
    CButton radioB;
    ASSERT_TRUE(push.Create("Go", WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 85, 30), &m_parent, 10));
    ASSERT_TRUE(check.Create("Check", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(5, 35, 85, 55), &m_parent, 11));
    // WS_GROUP starts a group at A. B is created next without it and so joins the group, which is
    // what lets a click on B clear A.
    ASSERT_TRUE(
        radioA.Create("A", WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, CRect(5, 60, 85, 80), &m_parent, 12));
    ASSERT_TRUE(radioB.Create("B", WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(5, 85, 85, 105), &m_parent, 13));
    char name[16] = {};
    GetClassName(push.GetSafeHwnd(), name, sizeof(name));
    EXPECT_STREQ(name, "Button");

    uitest::SendClick(&push, MK_LBUTTON, CPoint(10, 10));
    EXPECT_EQ(m_parent.Commands(10), std::vector<UINT>{BN_CLICKED});
    // A press released outside the button is no click.
    uitest::SendMouseDown(&push, MK_LBUTTON, CPoint(10, 10));
    // The point is in the button's own coordinates. The button is 80 by 25, so (200, 200) lies
    // well outside it, and the command count must stay at the 1 from the first click.
    uitest::SendMouseUp(&push, MK_LBUTTON, CPoint(200, 200));
    EXPECT_EQ(m_parent.Commands(10).size(), 1u);

    uitest::SendClick(&check, MK_LBUTTON, CPoint(5, 5));
    EXPECT_EQ(check.GetCheck(), BST_CHECKED);
    // Space works as a second click: the box goes from checked back to unchecked, and with the
    // mouse click that makes two notifications for id 11.
    uitest::SendKey(&check, VK_SPACE);
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(m_parent.Commands(11).size(), 2u);

    // Sets A directly as the starting state; the BM_CLICK on B then has to move the mark, not just
    // set its own.
    radioA.SetCheck(BST_CHECKED);
    radioB.SendMessage(BM_CLICK);
    EXPECT_EQ(radioA.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(radioB.GetCheck(), BST_CHECKED);
    EXPECT_EQ(radioB.SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON, DLGC_RADIOBUTTON);
}

// The button does not paint itself: WM_DRAWITEM goes to the parent, which reflects it to the
// button's DrawItem. The test checks all three traces of that route: the draw counter, the painted
// colour and the parent's log.
TEST_F(ControlsTest, OwnerDrawnButtonAsksItsParentToDraw)
{
    struct COwnerDrawButton : CButton
    {
        int draws = 0;
        void DrawItem(LPDRAWITEMSTRUCT item) override
        {
            ++draws;
            item->hDC->FillSolidRect(&item->rcItem, RGB(0, 200, 0));
        }
    } button;
    ASSERT_TRUE(button.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(5, 5, 45, 25), &m_parent, 20));
    // Printing is what forces the paint. The count is checked as at least 1, since the window may
    // also have been painted earlier.
    const uitest::WindowImage image = uitest::PrintWindowToImage(&button);
    EXPECT_GE(button.draws, 1); // reflected back from the parent's WM_DRAWITEM
    EXPECT_EQ(image.Pixel(10, 10), RGB(0, 200, 0));
    EXPECT_GE(m_parent.Count(WM_DRAWITEM), 1);
}

TEST_F(ControlsTest, IconStaticDrawsAStockIcon)
{
    const HICON question = LoadIcon(nullptr, IDI_QUESTION);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(LoadIcon(nullptr, IDI_QUESTION), question) << "one handle per stock icon";
    EXPECT_EQ(GetIconSize(question), CSize(32, 32));
    EXPECT_NE(LoadIcon(nullptr, IDI_INFORMATION), question);
    EXPECT_EQ(LoadIcon(nullptr, 1234), nullptr);
    // The variable serves only as a non-null instance address. Stock icons belong to the null
    // instance, so the same id must not be found here.
    int instance = 0;
    EXPECT_EQ(LoadIcon(&instance, IDI_QUESTION), nullptr) << "the program's own icons are not stock icons";

    CStatic icon;
    ASSERT_TRUE(icon.Create("", WS_VISIBLE | SS_ICON, CRect(5, 5, 45, 45), &m_parent, 32));
    // Taken before an icon is set, as the reference colour for deciding which pixels the icon
    // changed.
    const COLORREF background = uitest::PrintWindowToImage(&icon).Pixel(20, 20);
    // SetIcon returns the icon it replaces, which is null the first time.
    EXPECT_EQ(icon.SetIcon(question), nullptr);
    EXPECT_EQ(icon.GetIcon(), question);
    const uitest::WindowImage image = uitest::PrintWindowToImage(&icon);
    // Counts changed pixels in the 32 by 32 area. More than 100 of the 1024 must differ, which
    // shows a picture was drawn without tying the test to its exact shape.
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            drawn += image.Pixel(x, y) != background ? 1 : 0;
    EXPECT_GT(drawn, 100);
    // Pixel (38, 38) is inside the 40 by 40 control but beyond a 32 by 32 icon placed at the
    // corner; a stretched icon could reach it.
    EXPECT_EQ(image.Pixel(38, 38), background) << "drawn at its size from the top-left corner";
}

// Checks that borders take their room from the window and not from the client area, by comparing
// the two rectangles for four style combinations.
TEST_F(ControlsTest, EditBordersAreNonClientFrames)
{
    struct Case
    {
        DWORD style;
        DWORD exStyle;
        // Expected frame width on each side: 1 for WS_BORDER, 2 for WS_EX_CLIENTEDGE, and their
        // sum, 3, for both.
        int border;
    };
    const Case cases[] = {
        {0, 0, 0}, {WS_BORDER, 0, 1}, {0, WS_EX_CLIENTEDGE, 2}, {WS_BORDER, WS_EX_CLIENTEDGE, 3}};
    for (const Case& c : cases)
    {
        CEdit edit;
        ASSERT_TRUE(edit.CreateEx(c.exStyle, WC_EDIT, "", WS_CHILD | WS_VISIBLE | c.style,
                                  CRect(5, 5, 105, 30), &m_parent, 31));
        CRect client;
        edit.GetClientRect(&client);
        // The window is 100 by 25 and loses the frame on both sides, so a border of 3 leaves a
        // client area of 94 by 19.
        EXPECT_EQ(client.Size(), CSize(100 - 2 * c.border, 25 - 2 * c.border)) << c.border;
        // The client origin in screen coordinates, less the window's corner, is the frame's
        // offset. It proves the frame is there at the top left, not just that the client area is
        // smaller.
        CPoint origin(0, 0);
        edit.ClientToScreen(&origin);
        CRect window;
        edit.GetWindowRect(&window);
        EXPECT_EQ(origin - window.TopLeft(), CSize(c.border, c.border));
        if (c.style & WS_BORDER)
        {
            const uitest::WindowImage image = uitest::PrintWindowToImage(&edit);
            // The two samples are on the left column and on the last of the 25 rows. With both
            // styles set, the outermost line must still be the WS_BORDER one.
            EXPECT_EQ(image.Pixel(0, 10), GetSysColor(COLOR_WINDOWFRAME));
            EXPECT_EQ(image.Pixel(50, 24), GetSysColor(COLOR_WINDOWFRAME));
        }
        // Ends this window before the next case creates another with the same id on the same
        // parent.
        edit.DestroyWindow();
    }
}

// Keys a single-line editor has no use for (Up, Down, Page Up, Page Down) end with the edit: they
// never come back to it as new key presses.
TEST_F(ControlsTest, SingleLineEditTakesKeysItsEditorLeaves)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(5, 5, 150, 25), &m_parent, 30));
    edit.SetFocus();
    uitest::SendText(&edit, "abc");
    // Puts the caret after "a" with nothing selected, so that text changed by the keys below would
    // show up in the comparison with "abc".
    edit.SetSel(1, 1);
    for (const UINT vk : {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT})
    {
        uitest::SendKey(&edit, vk);
        uitest::SendKey(&edit, vk, MK_SHIFT);
    }
    std::string text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "abc");
    // Where the vertical keys leave the caret is not pinned down. Right must then collapse a
    // selection that the Shift presses may have made, and leave the caret at 1 or later.
    uitest::SendKey(&edit, VK_RIGHT);
    int start = -1;
    int end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, end);
    EXPECT_GE(start, 1);
}

// Backspace deletes with its character, as an edit control does: the key press before it deletes
// nothing, or one press takes two characters.
TEST_F(ControlsTest, BackspaceDeletesOneCharacter)
{
    // Runs the same steps for the single-line and the multi-line style, since both must delete "d"
    // just once; deleting on the key press as well would leave "ab".
    for (const DWORD multiline : {DWORD{0}, DWORD{ES_MULTILINE}})
    {
        CEdit edit;
        ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER | multiline, CRect(5, 5, 150, 45), &m_parent, 30));
        edit.SetFocus();
        uitest::SendText(&edit, "abcd");
        uitest::SendKey(&edit, VK_BACK);
        std::string text;
        edit.GetWindowText(text);
        EXPECT_EQ(text, "abc") << multiline;
        edit.DestroyWindow();
    }
}

TEST_F(ControlsTest, EditFiltersCharactersAndNotifiesChanges)
{
    CEdit edit;
    // ES_NUMBER lets typed digits through and drops other characters.
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER | ES_NUMBER, CRect(5, 5, 150, 25), &m_parent, 30));
    edit.SetFocus();
    EXPECT_EQ(m_parent.Commands(30), std::vector<UINT>{EN_SETFOCUS});
    // The "a" is dropped without a change notification, so the log holds the focus event plus one
    // entry for "1" and one for "2".
    uitest::SendText(&edit, "1a2");
    std::string text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "12");
    EXPECT_EQ(m_parent.Commands(30).size(), 3u); // set focus, two changes
    // (0, -1) selects everything. GetSel reports the real end, 2 for "12", and not the -1 that was
    // passed in.
    edit.SetSel(0, -1);
    int start = -1;
    int end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    // Clear deletes the selected text, here all of it, and must leave an undo step that brings
    // "12" back.
    edit.Clear();
    edit.GetWindowText(text);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(edit.CanUndo());
    edit.Undo();
    edit.GetWindowText(text);
    EXPECT_EQ(text, "12");
    edit.SetReadOnly(TRUE);
    uitest::SendText(&edit, "3");
    edit.GetWindowText(text);
    EXPECT_EQ(text, "12");
    // The limit counts the whole text. With "12" present there is room for one more character, so
    // typing "345" adds just the "3".
    edit.SetLimitText(3);
    edit.SetReadOnly(FALSE);
    // Sets the caret at the end, so that typing appends whatever selection the undo left behind;
    // replacing a selection would give a different text.
    edit.SetSel(2, 2);
    uitest::SendText(&edit, "345");
    edit.GetWindowText(text);
    EXPECT_EQ(text, "123");

    CStatic label;
    ASSERT_TRUE(label.Create("Label", WS_VISIBLE, CRect(5, 40, 100, 60), &m_parent, 31));
    // Moving the focus to another window is what makes the edit report EN_KILLFOCUS as its latest
    // notification.
    label.SetFocus();
    EXPECT_EQ(m_parent.Commands(30).back(), EN_KILLFOCUS);
}

TEST_F(ControlsTest, SpinDeltaCanBeRescaledOrCancelled)
{
    CEdit buddy;
    CSpinButtonCtrl spin;
    // Has to come before the spin control: UDS_AUTOBUDDY picks the window that precedes the spin
    // in z-order as its buddy.
    ASSERT_TRUE(buddy.Create(WS_VISIBLE, CRect(5, 5, 60, 25), &m_parent, 40));
    ASSERT_TRUE(
        spin.Create(WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT, CRect(60, 5, 76, 25), &m_parent, 41));
    char name[32] = {};
    GetClassName(spin.GetSafeHwnd(), name, sizeof(name));
    EXPECT_STREQ(name, "msctls_updown32");
    EXPECT_EQ(spin.GetBuddy(), &buddy);
    spin.SetRange32(0, 1000);
    // UDS_SETBUDDYINT makes the spin write its position into the buddy, so the edit must read "10"
    // without being set itself.
    spin.SetPos32(10);
    std::string text;
    buddy.GetWindowText(text);
    EXPECT_EQ(text, "10");

    m_parent.m_onDeltaPos = [](NMUPDOWN& change)
    {
        // Scaling keeps the sign: the upper arrow's step of 1 becomes 5 and takes 10 to 15, and
        // the lower arrow's -1 becomes -5 and takes it back to 10.
        change.iDelta *= 5;
        return LRESULT{0};
    };
    uitest::SendClick(&spin, MK_LBUTTON, CPoint(8, 2)); // upper arrow
    EXPECT_EQ(spin.GetPos32(), 15);
    // The parent learns the new position from the scroll message, after the rescaled step has been
    // applied.
    EXPECT_EQ(m_parent.m_lastScrollPos, 15);
    uitest::SendClick(&spin, MK_LBUTTON, CPoint(8, 18)); // lower arrow
    EXPECT_EQ(spin.GetPos32(), 10);

    // A nonzero answer refuses the step, so the next click must leave the position at 10.
    m_parent.m_onDeltaPos = [](NMUPDOWN&) { return LRESULT{1}; };
    uitest::SendClick(&spin, MK_LBUTTON, CPoint(8, 2));
    EXPECT_EQ(spin.GetPos32(), 10);

    // The buddy's text is the position; out-of-range text is reported.
    buddy.SetWindowText("2000");
    BOOL error = FALSE;
    // The position is read back from the buddy's text. 2000 is above the range's upper end of
    // 1000, so the error flag is set.
    spin.GetPos32(&error);
    EXPECT_TRUE(error);
}

namespace
{
// Records the button messages a real press on the editor produces, in the
// order the window sees them; `swallowDown` keeps WM_LBUTTONDOWN from the
// class behaviour, as a handler that does not call the default would.
class CButtonRecordingEdit : public CEdit
{
public:
    // Entries starting with "pre" come from PreTranslateMessage and the others from WindowProc, so
    // their order shows that a press was offered before it was dispatched.
    std::vector<std::string> seen;
    bool swallowDown = false;

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP)
            seen.push_back(msg->message == WM_LBUTTONDOWN ? "pre down" : "pre up");
        return CEdit::PreTranslateMessage(msg);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_LBUTTONDBLCLK)
        {
            seen.push_back(message == WM_LBUTTONDOWN ? "down" : message == WM_LBUTTONUP ? "up" : "double");
            // The press is logged before it is swallowed, so the log reads the same in both modes
            // and the selection alone tells whether the editor got it. Releases and double clicks
            // still pass through.
            if (message == WM_LBUTTONDOWN && swallowDown)
                return 0;
        }
        return CEdit::WindowProc(message, wParam, lParam);
    }
};

class CPressRecordingCombo : public CComboBox
{
public:
    // Holds the target window of each press, not the combo's own handle, because messages aimed at
    // a child are also offered to its parents before dispatch.
    std::vector<HWND> pressedOn;

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_LBUTTONDOWN)
            pressedOn.push_back(msg->hwnd);
        return CComboBox::PreTranslateMessage(msg);
    }
};
} // namespace

TEST_F(ControlsTest, RealPressesOnTheEditorReachTheWindowBeforeTheEditor)
{
    CButtonRecordingEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(5, 5, 205, 25), &m_parent, 30));
    edit.SetWindowText("abc def");
    edit.SetFocus();
    int start = -1;
    int end = -1;

    // Passed on by the window: the editor places the caret where the press was.
    edit.SetSel(0, -1);
    uitest::SendUserClick(&edit, MK_LBUTTON, CPoint(190, 8));
    EXPECT_EQ(edit.seen, (std::vector<std::string>{"pre down", "down", "pre up", "up"}));
    edit.GetSel(start, end);
    EXPECT_EQ(start, end) << "the editor got the press: the selection is gone";

    // Taken by the window: the editor never sees the press.
    edit.seen.clear();
    edit.swallowDown = true;
    // Selects all seven characters of "abc def" again. A press that reached the editor would
    // collapse this, so an unchanged 0 to 7 proves it was held back.
    edit.SetSel(0, -1);
    uitest::SendUserClick(&edit, MK_LBUTTON, CPoint(150, 8)); // away from the first: no double click
    EXPECT_EQ(edit.seen, (std::vector<std::string>{"pre down", "down", "pre up", "up"}));
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 7);

    // A double click reaches the window as one and selects the word in the editor.
    edit.swallowDown = false;
    edit.seen.clear();
    edit.SetSel(7, 7);
    // x = 3 falls on the first word, so the selection must become 0 to 3: "abc" without the space
    // after it.
    uitest::SendUserDoubleClick(&edit, MK_LBUTTON, CPoint(3, 8));
    EXPECT_EQ(edit.seen.back(), "up");
    EXPECT_NE(std::find(edit.seen.begin(), edit.seen.end(), "double"), edit.seen.end());
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
}

TEST_F(ControlsTest, RealPressesOnAComboEditFieldPassTheComboFirst)
{
    CPressRecordingCombo combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWN, CRect(5, 5, 205, 200), &m_parent, 40));
    // 1001 is the id of the edit field inside the combo; a CBS_DROPDOWN combo has one.
    CWnd* field = combo.GetDlgItem(1001);
    ASSERT_NE(field, nullptr);
    uitest::SendUserClick(field, MK_LBUTTON, CPoint(3, 3));
    // Comparing the whole list also proves that the combo saw the press exactly once.
    EXPECT_EQ(combo.pressedOn, std::vector<HWND>{field->GetSafeHwnd()});
}

// A window above an edit that turns keys into its own commands, as frames
// and themed dialogs do with the frame's accelerators.
class CAcceleratedParent : public CParentWnd
{
public:
    // Maps the usual editing keys to commands 900 to 903 so they compete with the edit, and
    // Ctrl+K, which the edit does not use, to 904. The test releases the table at its end.
    HACCEL m_table = LoadAcceleratorsFromText("Ctrl+A 900\nCtrl+C 901\nCtrl+V 902\nShift+Insert 902\n"
                                              "Ctrl+X 903\nShift+Delete 903\nCtrl+K 904\n");

    // A translated key returns TRUE, which ends its processing, so the edit would never see it.
    // The edit therefore has to claim its editing keys before the message gets this far up.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        return TranslateAccelerator(GetSafeHwnd(), m_table, msg) ? TRUE
                                                                 : CParentWnd::PreTranslateMessage(msg);
    }
};

TEST(EditKeysTest, TheEditWithTheFocusKeepsItsEditingKeysFromTheAcceleratorsAbove)
{
    CAcceleratedParent parent;
    ASSERT_TRUE(wndtest::CreateTopLevel(parent, CRect(50, 50, 450, 350)));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(5, 5, 150, 25), &parent, 30));
    edit.SetWindowText("alpha");
    edit.SetFocus();
    const auto text = [&edit]
    {
        std::string t;
        edit.GetWindowText(t);
        return t;
    };
    const auto selection = [&edit]
    {
        int start = -1;
        int end = -1;
        edit.GetSel(start, end);
        return std::pair{start, end};
    };
    // Starts with nothing selected, so a selection of 0 to 5 can only come from Ctrl+A.
    edit.SetSel(2, 2);

    uitest::SendKey(&edit, 'A', MK_CONTROL);
    EXPECT_EQ(selection(), (std::pair{0, 5})) << "Ctrl+A selects the edit's text";
    uitest::SendKey(&edit, 'C', MK_CONTROL);
    EXPECT_EQ(GetClipboardText(), "alpha");
    // Collapses the selection to the end, so the paste appends a second "alpha" instead of
    // replacing the first.
    edit.SetSel(5, 5);
    uitest::SendKey(&edit, VK_INSERT, MK_SHIFT);
    EXPECT_EQ(text(), "alphaalpha") << "Shift+Insert pastes";
    edit.SetSel(0, 5);
    uitest::SendKey(&edit, VK_DELETE, MK_SHIFT);
    EXPECT_EQ(text(), "alpha") << "Shift+Delete cuts";
    // Selects "al". Ctrl+Insert copies it, Ctrl+X cuts it and leaves "pha" with the caret at 0,
    // and Ctrl+V puts it back to give "alpha".
    edit.SetSel(0, 2);
    uitest::SendKey(&edit, VK_INSERT, MK_CONTROL);
    EXPECT_EQ(GetClipboardText(), "al") << "Ctrl+Insert copies";
    uitest::SendKey(&edit, 'X', MK_CONTROL);
    EXPECT_EQ(text(), "pha");
    uitest::SendKey(&edit, 'V', MK_CONTROL);
    EXPECT_EQ(text(), "alpha");
    // Editing worked, but the commands could have fired too; empty logs for all four ids rule that
    // out.
    for (UINT command : {900u, 901u, 902u, 903u})
        EXPECT_TRUE(parent.Commands(static_cast<int>(command)).empty()) << command;

    uitest::SendKey(&edit, 'K', MK_CONTROL);
    EXPECT_EQ(parent.Commands(904).size(), 1u) << "other keys still reach the window's own commands";
    EXPECT_EQ(text(), "alpha");
    DestroyAcceleratorTable(parent.m_table);
}
} // namespace controlstest
