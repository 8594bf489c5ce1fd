/*
 * Tests a toolbar with three command buttons: its layout, mouse handling, command updates, texts,
 * context menu request and button removal. Input goes to the bar, and the outcome is read either
 * from the button styles or from the messages and commands its owner recorded. The owner also
 * answers command updates from a table the test fills, which lets a test choose between a handled
 * and an unhandled command. Commands from clicks are awaited by pumping messages, not expected at
 * once.
 */
#include "platform/controls/MFCToolBar.h"
#include "platform/menus/CmdUI.h"
#include "platform/paint/Resources.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace toolbartest
{
constexpr UINT kFirst = 9401;
constexpr UINT kSecond = 9402;
constexpr UINT kThird = 9403;

// The owner: records what reaches it and answers command updates from a table.
class COwnerWnd : public wndtest::CRecordingWnd
{
public:
    std::map<UINT, std::pair<BOOL, int>> updates; // command -> {enabled, check}
    // Reply to the toolbar menu message; it stays 0 unless a test changes it.
    LRESULT toolBarMenuAnswer = 0;

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        const auto it = updates.find(id);
        // Only update requests for listed ids are answered here. Clicks and unlisted ids go to the
        // recording base, so an id missing from the table counts as having no handler in this
        // class.
        if (code == CN_UPDATE_COMMAND_UI && it != updates.end())
        {
            auto* state = static_cast<CCmdUI*>(extra);
            state->Enable(it->second.first);
            state->SetCheck(it->second.second);
            // TRUE reports that a handler exists, which keeps the bar from disabling the button
            // for lack of one.
            return TRUE;
        }
        return wndtest::CRecordingWnd::OnCmdMsg(id, code, extra, info);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The base runs first so that the message is recorded even when its result is then
        // replaced.
        const LRESULT result = wndtest::CRecordingWnd::WindowProc(message, wParam, lParam);
        return message == AFX_WM_TOOLBARMENU ? toolBarMenuAnswer : result;
    }
};

// Buttons 0, 1 and 2 carry kFirst, kSecond and kThird, and a new bar is built for each test.
class MFCToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wndtest::CreateTopLevel(owner, CRect(50, 50, 450, 350)));
        ASSERT_TRUE(bar.Create(&owner, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, 77));
        for (UINT id : {kFirst, kSecond, kThird})
            bar.InsertButton(std::make_unique<CMFCToolBarButton>(id, 0));
        // The bar is measured as an unstretched row and sized to fit, so the button centres used
        // for clicks lie inside the window.
        const CSize size = bar.CalcFixedLayout(FALSE, TRUE);
        bar.MoveWindow(0, 0, size.cx, size.cy);
        // Forgets what creation and layout sent, so the tests see just the messages they cause.
        owner.Clear();
    }
    CPoint Centre(int index)
    {
        CRect rect;
        bar.GetItemRect(index, &rect);
        return rect.CenterPoint();
    }
    int CommandsReceived(UINT id) { return static_cast<int>(owner.Commands(static_cast<int>(id)).size()); }

    COwnerWnd owner;
    CMFCToolBar bar;
};

TEST_F(MFCToolBarTest, CreationSplitsPaneStyleFromWindowStyle)
{
    EXPECT_EQ(bar.GetPaneStyle(), CBRS_TOP | CBRS_GRIPPER);
    // Docking bits belong to the pane style and must not remain in the window style, where the
    // same bits could mean something else.
    EXPECT_EQ(bar.GetStyle() & CBRS_ALL & ~WS_CHILD & ~WS_VISIBLE, 0u);
    EXPECT_EQ(bar.GetDlgCtrlID(), 77);
    EXPECT_TRUE(bar.IsHorizontal());
}

TEST_F(MFCToolBarTest, ButtonsAreLaidOutInARowOrAColumnInsideTheBorders)
{
    // Left, top, right and bottom. With 20 by 18 buttons a row is 2 + 3 * 20 + 4 = 66 wide and 3 +
    // 18 + 5 = 26 high; a column is 26 by 62.
    bar.SetBorders(2, 3, 4, 5);
    bar.SetSizes(CSize(20, 18));
    EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE), CSize(2 + 60 + 4, 3 + 18 + 5));
    EXPECT_EQ(bar.CalcFixedLayout(FALSE, FALSE), CSize(2 + 20 + 4, 3 + 54 + 5));

    bar.AdjustLocations();
    CRect third;
    bar.GetItemRect(2, &third);
    // The third button starts after the left border and two buttons: 2 + 40 = 42. The top border
    // puts it at 3 to 21.
    EXPECT_EQ(third, CRect(42, 3, 62, 21));

    // Left alignment turns the row into a column, and the locations must be recalculated before
    // they are read. With the middle button hidden, the third follows the first directly, at 21 to
    // 39.
    bar.SetPaneStyle(CBRS_ALIGN_LEFT);
    bar.GetButton(1)->SetVisible(FALSE);
    bar.AdjustLocations();
    bar.GetItemRect(2, &third);
    EXPECT_EQ(third, CRect(2, 21, 22, 39)) << "a hidden button takes no room";
    // The hit test still answers with index 2: hiding a button does not renumber the ones after
    // it.
    EXPECT_EQ(bar.HitTest(CPoint(5, 25)), 2);
    EXPECT_EQ(bar.HitTest(CPoint(5, 100)), -1);
}

TEST_F(MFCToolBarTest, AClickReleasedOverTheSameButtonSendsItsCommandToTheOwner)
{
    uitest::SendMouseDown(&bar, MK_LBUTTON, Centre(1));
    EXPECT_NE(bar.GetButtonStyle(1) & TBBS_PRESSED, 0u);
    uitest::SendMouseUp(&bar, MK_LBUTTON, Centre(1));
    EXPECT_EQ(bar.GetButtonStyle(1) & TBBS_PRESSED, 0u);
    // The command is awaited through the message loop, so the test does not depend on its being
    // delivered during the release.
    ASSERT_TRUE(uitest::PumpUntil([&] { return CommandsReceived(kSecond) == 1; }));

    // Released over another button: no command from either.
    uitest::SendMouseDown(&bar, MK_LBUTTON, Centre(0));
    uitest::SendMouseMove(&bar, Centre(2), MK_LBUTTON);
    EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_PRESSED, 0u) << "pressed only while over it";
    uitest::SendMouseUp(&bar, MK_LBUTTON, Centre(2));
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // in which a wrong command could still arrive.
    uitest::Pump(50);
    EXPECT_EQ(CommandsReceived(kFirst), 0);
    EXPECT_EQ(CommandsReceived(kThird), 0);
}

TEST_F(MFCToolBarTest, DisabledButtonsIgnoreClicksAndCheckBoxButtonsToggle)
{
    bar.SetButtonStyle(0, TBBS_DISABLED);
    uitest::SendClick(&bar, MK_LBUTTON, Centre(0));
    bar.SetButtonStyle(2, TBBS_CHECKBOX);
    uitest::SendClick(&bar, MK_LBUTTON, Centre(2));
    EXPECT_NE(bar.GetButtonStyle(2) & TBBS_CHECKED, 0u);
    uitest::SendClick(&bar, MK_LBUTTON, Centre(2));
    EXPECT_EQ(bar.GetButtonStyle(2) & TBBS_CHECKED, 0u);
    // Both toggles send the command, checking and unchecking alike. The count for the disabled
    // button is read after this wait, when a command from its earlier click would have had time to
    // arrive.
    ASSERT_TRUE(uitest::PumpUntil([&] { return CommandsReceived(kThird) == 2; }));
    EXPECT_EQ(CommandsReceived(kFirst), 0);
}

TEST_F(MFCToolBarTest, CommandUpdateSetsButtonStatesFromTheOwnersHandlers)
{
    owner.updates[kFirst] = {FALSE, 0};
    owner.updates[kSecond] = {TRUE, 1};
    bar.SetButtonStyle(2, TBBS_CHECKED);
    // FALSE leaves buttons without a handler as they are. The table disables the first button and
    // checks the second; the third has no entry and keeps the check set above.
    bar.OnUpdateCmdUI(&owner, FALSE);
    EXPECT_EQ(bar.GetButtonStyle(0), TBBS_DISABLED);
    EXPECT_EQ(bar.GetButtonStyle(1), TBBS_CHECKED);
    EXPECT_EQ(bar.GetButtonStyle(2), TBBS_CHECKED) << "no handler: left alone";

    // TRUE asks the bar to disable buttons whose command has no handler, which now affects the
    // third.
    bar.OnUpdateCmdUI(&owner, TRUE);
    EXPECT_NE(bar.GetButtonStyle(2) & TBBS_DISABLED, 0u) << "no handler serves it";

    owner.updates[kFirst] = {TRUE, 0};
    // Takes the route of an idle update, by message and with wParam as the disable flag. The first
    // button, now enabled in the table, must lose its disabled bit.
    bar.SendMessage(WM_IDLEUPDATECMDUI, FALSE);
    EXPECT_EQ(bar.GetButtonStyle(0), TBBS_BUTTON) << "the frame's request reaches the owner";
}

TEST_F(MFCToolBarTest, TooltipAndPromptComeFromTheCommandsString)
{
    // The part before the line break is the prompt and the part after it the tooltip. A string
    // without a break, like the second, serves as both.
    RegisterString(kFirst, "Make Bars Thicker\nThicker Bars");
    RegisterString(kSecond, "One text");
    struct Case
    {
        int index;
        const char* tip;
        const char* prompt;
        bool found;
    } cases[] = {
        {0, "Thicker Bars", "Make Bars Thicker", true},
        {1, "One text", "One text", true},
        {2, "", "", false},
    };
    for (const Case& c : cases)
    {
        std::string tip, prompt;
        EXPECT_EQ(bar.GetToolTipText(c.index, tip) != FALSE, c.found) << c.index;
        EXPECT_EQ(bar.GetPromptText(c.index, prompt) != FALSE, c.found) << c.index;
        EXPECT_EQ(tip, c.tip);
        EXPECT_EQ(prompt, c.prompt);
    }

    // Hovering alone must highlight the button, set the tooltip and send the owner the command id
    // as the prompt to show.
    uitest::SendMouseMove(&bar, Centre(0));
    EXPECT_EQ(bar.GetHighlightedButton(), 0);
    EXPECT_EQ(bar.GetCurrentToolTip(), "Thicker Bars");
    const wndtest::Event* prompt = owner.Last(WM_SETMESSAGESTRING);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->wParam, kFirst);
    uitest::SendMouseMove(&bar, Centre(2));
    // Moving to a button without a string must send the idle message id, or the previous button's
    // prompt would stay on display.
    EXPECT_EQ(owner.Last(WM_SETMESSAGESTRING)->wParam, AFX_IDS_IDLEMESSAGE) << "no prompt for it";
}

TEST_F(MFCToolBarTest, RightClickOffersTheBarAndScreenPointToTheWindowsAbove)
{
    uitest::SendClick(&bar, MK_RBUTTON, Centre(1));
    const wndtest::Event* menu = owner.Last(AFX_WM_TOOLBARMENU);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(menu->wParam), bar.GetSafeHwnd());
    // wParam carries the bar's handle and lParam the point. The click was given in the bar's
    // coordinates, so it is converted to screen coordinates before comparing.
    CPoint screen = Centre(1);
    bar.ClientToScreen(&screen);
    EXPECT_EQ(CPoint(GET_X_LPARAM(menu->lParam), GET_Y_LPARAM(menu->lParam)), screen);
    // Zero is WM_NULL, so a message number of 0 would not identify this request.
    EXPECT_NE(AFX_WM_TOOLBARMENU, 0u);
}

TEST_F(MFCToolBarTest, RemovingAButtonKeepsTheHighlightOnTheSameButton)
{
    uitest::SendMouseMove(&bar, Centre(2));
    // Removing index 0 shifts the rest down by one. The highlighted button goes from 2 to 1, and
    // the highlight index must move with it or point past the last button.
    ASSERT_TRUE(bar.RemoveButton(0));
    EXPECT_EQ(bar.GetHighlightedButton(), 1);
    EXPECT_EQ(bar.CommandToIndex(kThird), 1);
    // A removed command is no longer found, which is reported as -1.
    EXPECT_EQ(bar.CommandToIndex(kFirst), -1);
    EXPECT_FALSE(bar.RemoveButton(5));
}
} // namespace toolbartest
