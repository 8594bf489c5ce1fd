// Combo boxes and list boxes: items, selection, the drop list, owner drawing,
// check lists and data exchange.

#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/paint/Dc.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace combolisttest
{
class CParentWnd : public wndtest::CRecordingWnd
{
public:
    // Zero leaves the height in the structure as it came; a positive value replaces it before the
    // base class handles the message.
    int m_measureHeight = 0;

protected:
    void OnMeasureItem(int id, LPMEASUREITEMSTRUCT measure) override
    {
        if (m_measureHeight > 0)
            measure->itemHeight = static_cast<UINT>(m_measureHeight);
        CWnd::OnMeasureItem(id, measure);
    }
};

class ComboListTest : public ::testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests can rely on
    // an existing parent.
    void SetUp() override { ASSERT_TRUE(wndtest::CreateTopLevel(m_parent, CRect(50, 50, 450, 350))); }

    CParentWnd m_parent;
};

// Sees its own notifications reflected from the parent.
class CReflectingCombo : public CComboBox
{
public:
    // Both lists grow by one entry per WM_COMMAND, so the same index in each belongs to the same
    // notification.
    std::vector<UINT> m_reflected;
    std::vector<std::string> m_textAtNotice;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_COMMAND)
        {
            m_reflected.push_back(HIWORD(wParam));
            std::string text;
            // Read while the notification is still being delivered, which captures the text the
            // combo shows at that moment and not the final one.
            GetWindowText(text);
            m_textAtNotice.push_back(text);
        }
        // The base class still decides the result, so recording does not change how the
        // notification is processed.
        return CComboBox::OnChildNotify(message, wParam, lParam, result);
    }
};

TEST_F(ComboListTest, DropListComboKeepsItemsFindsAndSelects)
{
    CComboBox combo;
    // CBS_DROPDOWNLIST gives a combo without an edit field: its text can only be that of an item.
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(5, 5, 155, 200), &m_parent, 40));
    char name[16] = {};
    GetClassName(combo.GetSafeHwnd(), name, sizeof(name));
    EXPECT_STREQ(name, "ComboBox");
    CRect window;
    combo.GetWindowRect(&window);
    EXPECT_LT(window.Height(), 60); // the given height is the drop list's
    EXPECT_EQ(combo.AddString("Apple"), 0);
    EXPECT_EQ(combo.AddString("Banana"), 1);
    // Inserting at the front moves the others down. The order is now Apricot, Apple, Banana, on
    // which the indexes below rest.
    EXPECT_EQ(combo.InsertString(0, "Apricot"), 0);
    EXPECT_EQ(combo.GetCount(), 3);
    // The search ignores case and compares beginnings; -1 starts it at the first item, so "ap"
    // finds Apricot.
    EXPECT_EQ(combo.FindString(-1, "ap"), 0);
    EXPECT_EQ(combo.FindString(0, "ap"), 1); // starts after the given item and wraps
    EXPECT_EQ(combo.FindStringExact(-1, "banana"), 2);
    // The exact search wants the whole text, so the beginning of "Banana" is not enough, although
    // case still does not matter.
    EXPECT_EQ(combo.FindStringExact(-1, "Ban"), CB_ERR);
    EXPECT_EQ(combo.SetItemData(2, 77), 0);
    EXPECT_EQ(combo.GetItemData(2), 77u);

    EXPECT_EQ(combo.SetCurSel(2), 2);
    std::string text;
    combo.GetWindowText(text);
    EXPECT_EQ(text, "Banana");
    // Returns the number of items left. Banana moves from index 2 to 1 and stays selected.
    EXPECT_EQ(combo.DeleteString(0), 2);
    EXPECT_EQ(combo.GetCurSel(), 1); // follows its item
    // An index past the end reports an error and also clears the selection, so -1 follows rather
    // than the former 1.
    EXPECT_EQ(combo.SetCurSel(9), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), -1);
    combo.GetLBText(0, text);
    EXPECT_EQ(text, "Apple");
    EXPECT_TRUE(m_parent.Commands(40).empty()); // programmatic changes notify nothing
}

// A pane holding a combo moves to another window (a view docked back from a floating frame) and
// the window it came from goes: the drop list, made while the combo was there, still drops.
// A list whose toolkit window is gone all the same is refused, not shown.
TEST_F(ComboListTest, TheDropListFollowsItsComboIntoAnotherWindow)
{
    CParentWnd first;
    ASSERT_TRUE(wndtest::CreateTopLevel(first, CRect(500, 50, 800, 350)));
    CParentWnd pane;
    ASSERT_TRUE(wndtest::CreateChild(pane, first, 7, CRect(0, 0, 200, 100)));
    CComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(5, 5, 155, 200), &pane, 43));
    combo.AddString("One");
    COMBOBOXINFO info;
    ASSERT_TRUE(combo.GetComboBoxInfo(&info));
    // The list is looked up while the combo still sits in its first window, so the checks after
    // the move concern this very list and not a new one.
    CWnd* list = CWnd::FromHandle(info.hwndList);

    // SetParent returns the former parent, which confirms that the pane really belonged to the
    // window about to be destroyed.
    ASSERT_EQ(pane.SetParent(&m_parent), &first);
    first.DestroyWindow();
    // Runs the deletions that were put off, so that whatever was going to disappear with the first
    // window has gone before the list is tested.
    uitest::RunDeferredDeletes();
    ASSERT_TRUE(IsWindow(info.hwndList));
    combo.ShowDropDown(TRUE);
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_TRUE(uitest::ToolkitShows(list));
    combo.ShowDropDown(FALSE);

    // Removes the toolkit widget while the CWnd object stays. Both ways of showing the list have
    // to report failure from here on.
    uitest::DeleteToolkitWidget(list);
    EXPECT_FALSE(list->SetWindowPos(&CWnd::wndTopMost, 0, 0, 50, 50, SWP_NOACTIVATE | SWP_SHOWWINDOW));
    EXPECT_FALSE(list->ShowWindow(SW_SHOWNA));
    combo.ShowDropDown(TRUE);
    // A drop that could not be shown must leave no half-open state: the combo does not count as
    // dropped and the list does not hold the mouse.
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_NE(CWnd::GetCapture(), list);
}

TEST_F(ComboListTest, ComboBoxInfoNamesItsEditAndDropList)
{
    for (const DWORD type : {CBS_DROPDOWN, CBS_DROPDOWNLIST})
    {
        CComboBox combo;
        ASSERT_TRUE(combo.Create(WS_VISIBLE | type | CBS_HASSTRINGS, CRect(5, 5, 155, 200), &m_parent, 42));
        COMBOBOXINFO info;
        ASSERT_TRUE(combo.GetComboBoxInfo(&info));
        EXPECT_EQ(info.hwndCombo, combo.GetSafeHwnd());
        char name[16] = {};
        GetClassName(info.hwndList, name, sizeof(name));
        EXPECT_STREQ(name, "ComboLBox");
        // The editable type names its edit child as the item window. The other type has no such
        // child and names the combo itself.
        if (type == CBS_DROPDOWN)
            EXPECT_EQ(CWnd::FromHandle(info.hwndItem)->GetDlgCtrlID(), kComboEditId);
        else
            EXPECT_EQ(info.hwndItem, combo.GetSafeHwnd());
        EXPECT_FALSE(info.rcButton.IsRectEmpty());
        // The text area may touch the button but must not reach under it.
        EXPECT_LE(info.rcItem.right, info.rcButton.left);
        combo.AddString("One");
        combo.AddString("Two");
        combo.ShowDropDown(TRUE);
        // The structure is a snapshot, so it has to be fetched again to show the pressed button.
        combo.GetComboBoxInfo(&info);
        EXPECT_EQ(info.stateButton, STATE_SYSTEM_PRESSED);
        // The list's frame is non-client: its items start at the client's top.
        CWnd* list = CWnd::FromHandle(info.hwndList);
        CRect window;
        list->GetWindowRect(&window);
        CRect client;
        list->GetClientRect(&client);
        // The frame is one pixel wide on each side, which takes two from the width and two from
        // the height.
        EXPECT_EQ(client.Size(), window.Size() - CSize(2, 2));
        CRect first;
        list->SendMessage(LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
        EXPECT_EQ(first.TopLeft(), CPoint(0, 0));
        CRect second;
        // With two items, index 1 is the last one, so its lower edge has to meet the client's.
        list->SendMessage(LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
        EXPECT_EQ(second.bottom, client.bottom) << "the drop is as high as its items";
        combo.ShowDropDown(FALSE);
        combo.DestroyWindow();
    }
}

TEST_F(ComboListTest, ClickingAnItemInTheDropListNotifiesInOrder)
{
    CReflectingCombo combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(5, 5, 155, 200), &m_parent, 41));
    for (const char* item : {"One", "Two", "Three"})
        combo.AddString(item);
    combo.SetCurSel(0);
    uitest::SendClick(&combo, MK_LBUTTON, CPoint(10, 5));
    ASSERT_TRUE(combo.GetDroppedState());
    // The open list takes the mouse capture, which is how the test gets hold of it without asking
    // the combo for its handle.
    CWnd* list = CWnd::GetCapture();
    ASSERT_NE(list, nullptr);
    char name[16] = {};
    GetClassName(list->GetSafeHwnd(), name, sizeof(name));
    EXPECT_STREQ(name, "ComboLBox");
    CRect item;
    // The rectangle comes back in the list's client coordinates, which SendClick on the list can
    // use directly. Index 2 is "Three".
    list->SendMessage(LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    uitest::SendClick(list, MK_LBUTTON, item.CenterPoint());
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2);
    // The click on the combo gives the first two codes and the click on the item the other three.
    // CBN_SELCHANGE comes after the list has closed; the earlier SetCurSel adds nothing.
    const std::vector<UINT> expected{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE};
    EXPECT_EQ(m_parent.Commands(41), expected);
    EXPECT_EQ(combo.m_reflected, expected);
    // The old text still shows while the end of the selection is announced.
    EXPECT_EQ(combo.m_textAtNotice[2], "One");
    EXPECT_EQ(combo.m_textAtNotice[4], "Three");

    // A click outside the open list cancels it.
    combo.ShowDropDown(TRUE);
    list = CWnd::GetCapture();
    ASSERT_NE(list, nullptr);
    // Negative client coordinates lie outside the list. The click reaches it all the same because
    // it holds the capture.
    uitest::SendClick(list, MK_LBUTTON, CPoint(-50, -50));
    EXPECT_FALSE(combo.GetDroppedState());
    const auto all = m_parent.Commands(41);
    // The record still holds the codes of the first round, so the last three are cut out for the
    // comparison.
    const std::vector<UINT> tail(all.end() - 3, all.end());
    EXPECT_EQ(tail, (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(combo.GetCurSel(), 2);
}

TEST_F(ComboListTest, KeysMoveTheSelectionOfAClosedDropList)
{
    CComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(5, 5, 155, 200), &m_parent, 42));
    for (const char* item : {"Red", "Green", "Blue"})
        combo.AddString(item);
    combo.SetFocus();
    // Nothing is selected yet, so Down goes from -1 to the first item.
    uitest::SendKey(&combo, VK_DOWN);
    EXPECT_EQ(combo.GetCurSel(), 0);
    // A typed letter jumps to the item that begins with it, here from "Red" to "Blue" at index 2.
    uitest::SendText(&combo, "b");
    EXPECT_EQ(combo.GetCurSel(), 2);
    const auto codes = m_parent.Commands(42);
    // One change for the arrow and one for the letter: unlike SetCurSel, keys notify the parent.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 2);
}

TEST_F(ComboListTest, DropDownComboHasAnEditChildThatReportsTyping)
{
    CComboBox combo;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS, CRect(5, 5, 155, 200), &m_parent, 43));
    combo.AddString("Alpha");
    CWnd* edit = combo.GetDlgItem(kComboEditId);
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    // Two characters make two edits, so each of the two notification codes is expected twice.
    uitest::SendText(edit, "xy");
    std::string text;
    combo.GetWindowText(text);
    EXPECT_EQ(text, "xy");
    const auto codes = m_parent.Commands(43);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_EDITCHANGE), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_EDITUPDATE), 2);
    // Selecting an item writes its text into the edit child but counts as a programmatic change,
    // so CBN_EDITCHANGE stays at two.
    combo.SetCurSel(0);
    edit->GetWindowText(text);
    EXPECT_EQ(text, "Alpha");
    const auto after = m_parent.Commands(43);
    EXPECT_EQ(std::count(after.begin(), after.end(), CBN_EDITCHANGE), 2);
}

TEST_F(ComboListTest, OwnerDrawnComboIsMeasuredAndDrawnByItsOwner)
{
    // The combo overrides the drawing and measuring itself, while the parent's log shows that the
    // messages went to the parent. Together they prove the way from parent back to control.
    struct COwnerCombo : CComboBox
    {
        std::vector<UINT> drawnStates;
        std::vector<UINT> measured;
        void DrawItem(LPDRAWITEMSTRUCT draw) override
        {
            EXPECT_EQ(draw->CtlType, ODT_COMBOBOX);
            drawnStates.push_back(draw->itemState);
            draw->hDC->FillSolidRect(&draw->rcItem, RGB(0, 0, 200));
        }
        void MeasureItem(LPMEASUREITEMSTRUCT measure) override
        {
            measured.push_back(measure->itemID);
            measure->itemHeight = 21;
        }
    } combo;
    // The variable style has every item measured on its own, where the fixed style would settle
    // for one common height.
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS,
                             CRect(5, 5, 155, 200), &m_parent, 44));
    combo.AddString("A");
    combo.AddString("B");
    // Index -1 stands for the closed field, which is measured apart from the items. Both take the
    // 21 set in MeasureItem.
    EXPECT_EQ(combo.GetItemHeight(-1), 21);
    EXPECT_EQ(combo.GetItemHeight(1), 21);
    EXPECT_NE(std::find(combo.measured.begin(), combo.measured.end(), static_cast<UINT>(-1)),
              combo.measured.end());
    EXPECT_NE(std::find(combo.measured.begin(), combo.measured.end(), 1u), combo.measured.end());
    // At least one message each for the field, "A" and "B".
    EXPECT_GE(m_parent.Count(WM_MEASUREITEM), 3);
    combo.SetCurSel(1);
    // Printing the window forces it to paint, so DrawItem has run by the time the recorded states
    // are read.
    const uitest::WindowImage image = uitest::PrintWindowToImage(&combo);
    ASSERT_FALSE(combo.drawnStates.empty());
    // The list is closed, so the last thing drawn is the selection field, which this flag marks.
    EXPECT_TRUE(combo.drawnStates.back() & ODS_COMBOBOXEDIT);
    EXPECT_EQ(image.Pixel(10, 10), RGB(0, 0, 200));
    EXPECT_GE(m_parent.Count(WM_DRAWITEM), 1);
}

TEST_F(ComboListTest, ListBoxSelectsScrollsAndAsksTheOwnerForTypedCharacters)
{
    class CCharParent : public CParentWnd
    {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            // Answers before the base class sees the message, so this one is not logged. The
            // returned 3 is the index the list should select; other letters go on to the default
            // handling.
            if (message == WM_CHARTOITEM && LOWORD(wParam) == 'z')
                return 3;
            return CParentWnd::WindowProc(message, wParam, lParam);
        }
    } parent;
    ASSERT_TRUE(wndtest::CreateTopLevel(parent, CRect(60, 60, 400, 300)));
    CListBox list;
    // LBS_WANTKEYBOARDINPUT makes the list send WM_CHARTOITEM for typed characters, and LBS_NOTIFY
    // makes it report selections and double clicks.
    ASSERT_TRUE(
        list.Create(WS_VISIBLE | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT, CRect(5, 5, 150, 60), &parent, 50));
    for (const char* item : {"ant", "bee", "cat", "dog", "eel", "fox", "gnu", "hen"})
        list.AddString(item);
    list.SetFocus();
    // The list is too low for its eight items, so it can scroll. The 0 returned means success and
    // is not the former top index.
    EXPECT_EQ(list.SetTopIndex(4), 0);
    EXPECT_EQ(list.GetTopIndex(), 4);
    CRect first;
    list.GetItemRect(4, &first);
    // Item rectangles are relative to the visible area: with index 4 on top, "eel" begins at 0.
    EXPECT_EQ(first.top, 0);
    uitest::SendClick(&list, MK_LBUTTON, first.CenterPoint());
    EXPECT_EQ(list.GetCurSel(), 4);
    uitest::SendDoubleClick(&list, MK_LBUTTON, first.CenterPoint());
    uitest::SendText(&list, "c");
    EXPECT_EQ(list.GetCurSel(), 2); // the standard search
    uitest::SendText(&list, "z");
    EXPECT_EQ(list.GetCurSel(), 3);            // the owner's answer
    EXPECT_GE(parent.Count(WM_CHARTOITEM), 1); // the answered one never reaches the recorder
    const auto codes = parent.Commands(50);
    // The selection moves three times, to 4, to 2 and to 3; the double click falls on the item
    // already selected.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 3);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_DBLCLK), 1);
    // An index past the end gives an error and leaves the list as it was.
    EXPECT_EQ(list.DeleteString(99), LB_ERR);
    EXPECT_EQ(list.SetItemData(99, 1), LB_ERR);
}

TEST_F(ComboListTest, CheckListTogglesOnTheBoxAndTellsTheParent)
{
    CCheckListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY,
                            CRect(5, 5, 150, 100), &m_parent, 51));
    list.AddString("Open");
    list.AddString("Close");
    list.SetCheck(1, BST_CHECKED);
    CRect item;
    list.GetItemRect(0, &item);
    // Five pixels from the left edge lies on the check box rather than on the text, at half the
    // height of the row.
    uitest::SendClick(&list, MK_LBUTTON, CPoint(item.left + 5, item.CenterPoint().y));
    EXPECT_EQ(list.GetCheck(0), BST_CHECKED);
    list.SetCurSel(1);
    // Space toggles the selected item. Item 1 was checked by SetCheck, so it ends up unchecked.
    uitest::SendKey(&list, VK_SPACE);
    EXPECT_EQ(list.GetCheck(1), BST_UNCHECKED);
    const auto codes = m_parent.Commands(51);
    // The click and the key count; the SetCheck call made by the program does not.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CLBN_CHKCHANGE), 2);
    EXPECT_EQ(list.GetCheck(5), LB_ERR);
}

TEST_F(ComboListTest, DataExchangeMovesComboAndListSelections)
{
    CComboBox combo;
    CComboBox dropDown;
    CListBox list;
    ASSERT_TRUE(
        combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_HASSTRINGS, CRect(5, 5, 155, 200), &m_parent, 60));
    ASSERT_TRUE(
        dropDown.Create(WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS, CRect(5, 40, 155, 200), &m_parent, 61));
    ASSERT_TRUE(list.Create(WS_VISIBLE, CRect(5, 80, 155, 200), &m_parent, 62));
    for (const char* item : {"Daily", "Weekly", "Monthly"})
    {
        combo.AddString(item);
        dropDown.AddString(item);
        list.AddString(item);
    }
    int comboIndex = 2;
    int listIndex = 1;
    std::string text = "Week";
    std::string free = "Hourly";
    // FALSE copies from the variables to the controls, TRUE further down copies back. The controls
    // are found by their ids in the parent: 60, 61 and 62.
    CDataExchange load(&m_parent, FALSE);
    DDX_CBIndex(&load, 60, comboIndex);
    DDX_LBIndex(&load, 62, listIndex);
    // "Hourly" matches none of the items, so it goes into the edit field as free text and no item
    // is selected.
    DDX_CBString(&load, 61, free);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(dropDown.GetCurSel(), -1);
    // A drop list cannot hold free text, so "Week" selects "Weekly" at index 1.
    DDX_CBString(&load, 60, text);
    EXPECT_EQ(combo.GetCurSel(), 1); // the first item starting with the text

    // Both selections differ from the values loaded before, so the variables can only be right if
    // the save really writes them.
    combo.SetCurSel(0);
    list.SetCurSel(2);
    CDataExchange save(&m_parent, TRUE);
    DDX_CBIndex(&save, 60, comboIndex);
    DDX_LBIndex(&save, 62, listIndex);
    // Reads the free text that the load put into the editable combo, which replaces "Week" in the
    // variable.
    DDX_CBString(&save, 61, text);
    EXPECT_EQ(comboIndex, 0);
    EXPECT_EQ(listIndex, 2);
    EXPECT_EQ(text, "Hourly");
}

TEST(RegisteredMessageTest, OneStableNumberPerName)
{
    const UINT id = RegisterWindowMessage("ComboSelEndOK");
    // Registered messages start at 0xC000, above the ranges for window classes and applications,
    // so they cannot collide with those.
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("ComboSelEndOK"), id);
    EXPECT_NE(RegisterWindowMessage("AnotherMessage"), id);
    // An empty name is refused, and 0 is the sign of failure.
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}
} // namespace combolisttest
