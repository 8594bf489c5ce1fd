// The menu bar of a top-level window and the activation messages of frames.

#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/window/Application.h"
#include "tests/platform_ui/RecordingWnd.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace menubartest
{
// Greys command 202 when its pop-up opens.
class CFrameWnd : public wndtest::CRecordingWnd
{
public:
    // Answers just the update request for 202 and hands the rest to the base. A non-null info
    // means the caller is looking for a handler, so that case must not change the item.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override
    {
        if (code == CN_UPDATE_COMMAND_UI && info == nullptr && id == 202)
        {
            static_cast<CCmdUI*>(extra)->Enable(FALSE);
            // One opening of the File pop-up should add exactly one here.
            ++m_updates;
            return TRUE;
        }
        return CRecordingWnd::OnCmdMsg(id, code, extra, info);
    }
    int m_updates = 0;
};

class MenuBarTest : public ::testing::Test
{
protected:
    // Builds a File pop-up with 201 and 202 and a plain command 203 on the bar itself. The bar is
    // not attached yet; tests that need it call SetMenu.
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(wndtest::CreateTopLevel(m_frame, CRect(100, 100, 500, 400)));
        m_bar.CreateMenu();
        CMenu file;
        file.CreatePopupMenu();
        file.AppendMenu(MF_STRING, 201, "&Open");
        file.AppendMenu(MF_STRING, 202, "&Save");
        // Detach hands the pop-up to the bar. Otherwise the destructor of file would destroy it
        // when SetUp returns.
        m_bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), "&File");
        m_bar.AppendMenu(MF_STRING, 203, "&Help");
    }

    // Id of the latest WM_COMMAND. 0 means none has arrived, which works because the ids used here
    // start at 201.
    UINT CommandReceived() const
    {
        const wndtest::Event* e = m_frame.Last(WM_COMMAND);
        return e != nullptr ? LOWORD(e->wParam) : 0;
    }

    CFrameWnd m_frame;
    CMenu m_bar;
};

TEST_F(MenuBarTest, TheBarTakesTheTopOfTheWindowAndAnswersHtMenu)
{
    CRect before;
    m_frame.GetClientRect(&before);
    ASSERT_TRUE(m_frame.SetMenu(&m_bar));
    EXPECT_EQ(m_frame.GetMenu()->GetSafeHmenu(), m_bar.GetSafeHmenu());
    CRect after;
    m_frame.GetClientRect(&after);
    EXPECT_GT(before.Height() - after.Height(), 10);
    // Screen coordinates: the frame starts at (100, 100), so this point lies 5 pixels below its
    // top, on the bar. The next one lies 200 pixels down, in the client area.
    EXPECT_EQ(m_frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(110, 105)), HTMENU);
    EXPECT_EQ(m_frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(110, 300)), HTCLIENT);
    m_frame.SetMenu(nullptr);
    m_frame.GetClientRect(&after);
    EXPECT_EQ(after, before);
}

TEST_F(MenuBarTest, ClickingAnEntryOpensItsUpdatedPopupAndTheChoiceReachesTheFrame)
{
    ASSERT_TRUE(m_frame.SetMenu(&m_bar));
    bool sawGreyedSave = false;
    // Posted before the click because it has to run while the pop-up is open, and the result is
    // checked as soon as SendClick returns.
    PostToUiThread(
        [&]
        {
            sawGreyedSave = (GetMenuState(GetOpenMenu(), 202, MF_BYCOMMAND) & MF_GRAYED) != 0;
            ChooseMenuItem(201);
        });
    uitest::SendClick(&m_frame, MK_LBUTTON, CPoint(12, 5));
    EXPECT_TRUE(sawGreyedSave);
    EXPECT_EQ(m_frame.m_updates, 1);
    EXPECT_EQ(m_frame.Count(WM_INITMENU), 1);
    EXPECT_TRUE(uitest::PumpUntil([&] { return CommandReceived() == 201; }));

    // A command entry on the bar itself sends its command at once. Walk along
    // the bar; a pop-up opened on the way is closed straight away.
    for (int x = 12; x < 300 && CommandReceived() != 203; x += 10)
    {
        // If x falls on File, the click opens a pop-up that needs ending. The end is therefore
        // queued before each click.
        PostToUiThread([] { EndMenu(); });
        uitest::SendClick(&m_frame, MK_LBUTTON, CPoint(x, 5));
        uitest::PumpUntil([&] { return CommandReceived() == 203; }, 30);
    }
    EXPECT_EQ(CommandReceived(), 203u);
}

TEST_F(MenuBarTest, ActivationChangesReachTheFrame)
{
    CFrameWnd other;
    ASSERT_TRUE(wndtest::CreateTopLevel(other, CRect(600, 100, 700, 200)));
    uitest::ActivateWindow(&m_frame);
    ASSERT_TRUE(uitest::PumpUntil([&] { return m_frame.Count(WM_ACTIVATE) > 0; }));
    EXPECT_EQ(LOWORD(m_frame.Last(WM_ACTIVATE)->wParam), WA_ACTIVE);
    EXPECT_EQ(m_frame.Last(WM_NCACTIVATE)->wParam, static_cast<WPARAM>(TRUE));
    uitest::ActivateWindow(&other);
    // Reading Last without a null check is fine here, since the wait above has already seen a
    // WM_ACTIVATE.
    ASSERT_TRUE(uitest::PumpUntil([&] { return LOWORD(m_frame.Last(WM_ACTIVATE)->wParam) == WA_INACTIVE; }));
    EXPECT_EQ(m_frame.Last(WM_NCACTIVATE)->wParam, static_cast<WPARAM>(FALSE));
    EXPECT_GT(other.Count(WM_ACTIVATE), 0);
}
} // namespace menubartest
