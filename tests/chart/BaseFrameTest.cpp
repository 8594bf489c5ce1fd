// The MDI child frame that hosts a view: its own frame and caption around the
// view, the caption following the view's link group and toggle, the
// link-group menu, floating, closing, and the size and print requests it
// passes on.
#include "chart/BaseFrame.h"
#include "chart/BaseChartWnd.h"
#include "chart/LockMenu.h"
#include "chart/ViewShell.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/menus/Menu.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace base_frame_test
{
namespace
{
// The view paints its whole client area in this colour, so finding it at the middle of a printed
// frame shows that the view is visible there.
constexpr COLORREF kViewColor = RGB(10, 120, 30);
// Menu commands count up from here: the base means no link, and base + n shows n in the caption.
// For n from 1 to 5 the view's channel is n - 1.
constexpr UINT kGroupBase = CLockMenu::kFrameCommandBase;

// Kept outside the view, because the frame deletes its view on closing and the test still has to
// read the result afterwards.
struct ViewLog
{
    int beforeMenu = 0;
    int beginSizeMove = 0;
    int endSizeMove = 0;
    int minMaxSeen = 0;
    bool destroyed = false;
};

// Stands in for a real view: the frame reads and writes its public fields through the overridden
// getters and setters, and the calls to be counted go to the log. Tests change the fields
// directly, which tells the frame nothing until a command makes it look again.
class HostedView : public CBaseChartWnd
{
public:
    explicit HostedView(ViewLog& log) : m_log(log) {}
    ~HostedView() override { m_log.destroyed = true; }
    void LoadSettings(CFlexiStore&, int) override {}
    void SaveSettings(CFlexiStore&) override {}
    void SetSymbol(const std::string&, int, int, int, int) override {}
    void AfterOpening(int) override {}
    void SetLinkChannel(int channel) override { channelValue = channel; }
    int GetLinkChannel() const override { return channelValue; }
    void SetCaptionToggle(bool on) override { toggleValue = on; }
    bool GetCaptionToggle() const override { return toggleValue; }
    void OnBeforeLinkMenu() override { ++m_log.beforeMenu; }
    bool RefuseClosing() override { return refuse; }
    void OnBeginSizeMove() override { ++m_log.beginSizeMove; }
    void OnEndSizeMove() override { ++m_log.endSizeMove; }
    void DrawPane(CDC* dc) override
    {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, kViewColor);
    }
    // Answers the size query itself and does not pass it on, so the minimum width the frame
    // receives from the view is exactly viewMinWidth. Other messages keep the base behaviour.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_GETMINMAXINFO)
        {
            ++m_log.minMaxSeen;
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.x = viewMinWidth;
            return 0;
        }
        return CBaseChartWnd::WindowProc(message, wParam, lParam);
    }
    // Starting at 2 makes the caption show group 3 as soon as the view is attached, which differs
    // from the 0 of a frame without a view.
    int channelValue = 2;
    bool toggleValue = false;
    bool refuse = false;
    int viewMinWidth = 100;

private:
    ViewLog& m_log;
};

// Records what the frame asks of the shell and does nothing else, so no view really floats and
// nothing prints.
class FloatShell : public IViewShell
{
public:
    CWnd* GetMainWindow() override { return nullptr; }
    bool IsPageModified() const override { return false; }
    void MarkPageModified() override {}
    std::string GetAppTitle() const override { return "Workstation"; }
    // Returning null means no print job, so a print request ends here after it has been counted.
    std::unique_ptr<CPrintJob> RunPrintDialog(CWnd*, DWORD flags) override
    {
        ++printDialogs;
        printFlags = flags;
        return nullptr;
    }
    void FloatView(CBaseChartWnd* view) override { floated = view; }
    CBaseChartWnd* floated = nullptr;
    int printDialogs = 0;
    DWORD printFlags = 0;
};

class BaseFrameTest : public ::testing::Test
{
protected:
    // The shell is set before any frame exists, and the view is created as a child of its frame
    // before it is attached. If an assertion fails here, the test body is skipped but TearDown
    // still runs.
    void SetUp() override
    {
        EnsureGuiApplication();
        GetPrivateFonts().Load();
        SetViewShell(&shell);
        ASSERT_TRUE(main.Create(nullptr, "Main", WS_POPUP | WS_VISIBLE, CRect(20, 20, 820, 620), nullptr, 0));
        frame = MakeFrame(true, true);
        ASSERT_NE(frame, nullptr);
        // Held by a plain pointer because the frame takes the view over when it is attached. After
        // a successful close this pointer dangles, and only the log may be read.
        view = new HostedView(log);
        view->SetWindowText("SPY Daily");
        ASSERT_TRUE(view->Create(nullptr, "SPY Daily", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame, 1));
        frame->AttachView(view, false);
    }
    // Frames go before the main window that is their parent. The shell is a member of the fixture,
    // so the global pointer to it must be cleared before the fixture is destroyed.
    void TearDown() override
    {
        frames.clear();
        main.DestroyWindow();
        SetViewShell(nullptr);
    }
    // The frames vector owns the result, and the returned pointer stays good when the vector grows
    // because only the unique_ptr moves. Null means the window could not be created.
    CBaseFrame* MakeFrame(bool group, bool toggle)
    {
        auto made = std::make_unique<CBaseFrame>(group, toggle);
        if (!made->Create(&main, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW))
            return nullptr;
        made->MoveWindow(10, 10, 500, 360);
        frames.push_back(std::move(made));
        return frames.back().get();
    }
    // SendMessage returns after the frame has handled the command, so a test can check the effect
    // on the next line without pumping messages.
    void Command(CBaseFrame* target, UINT id) { target->SendMessage(WM_COMMAND, id); }

    FloatShell shell;
    CMDIFrameWnd main;
    std::vector<std::unique_ptr<CBaseFrame>> frames;
    CBaseFrame* frame = nullptr;
    HostedView* view = nullptr;
    // A view's destructor writes here. TearDown empties the frames while this member is alive;
    // member destruction alone would drop the log first, since it is declared after them.
    ViewLog log;
    const MXMetrics& m = GetMXVisualManager()->GetMetrics();
};

TEST_F(BaseFrameTest, TheFrameDrawsItsOwnChromeAroundTheView)
{
    const DWORD style = frame->GetStyle();
    // MakeFrame asks for WS_OVERLAPPEDWINDOW, which includes both of these styles, so a zero here
    // shows that the frame removed them and draws its border and caption itself.
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME), 0u);
    EXPECT_EQ(style & WS_CLIPCHILDREN, WS_CLIPCHILDREN);

    std::string title;
    frame->GetWindowText(title);
    EXPECT_EQ(title, "SPY Daily");
    EXPECT_EQ(frame->GetCaptionButtons().group, 3) << "channel 2 is group 3";
    EXPECT_EQ(frame->GetCaptionButtons().toggle, 0);

    CRect client;
    frame->GetClientRect(&client);
    CRect placed;
    view->GetWindowRect(&placed);
    frame->ScreenToClient(&placed);
    // The view is inset by the frame width at the sides and the frame height at the bottom. Only
    // the top also gives up the caption height, because the caption lies inside the client area.
    EXPECT_EQ(placed, CRect(m.frameWidth, m.frameHeight + m.captionHeight, client.Width() - m.frameWidth,
                            client.Height() - m.frameHeight));

    // One pixel at the centre must come from the view, and one halfway into the left border must
    // come from the frame's own drawing.
    const uitest::WindowImage image = uitest::PrintWindowToImage(frame);
    EXPECT_EQ(image.Pixel(client.Width() / 2, client.Height() / 2), kViewColor);
    EXPECT_EQ(image.Pixel(m.frameWidth / 2, client.Height() / 2), GetColorScheme().chromeFrame);
    CRect group;
    EXPECT_TRUE(GetMXVisualManager()->GetCaptionButtonRect(frame, frame->GetCaptionButtons(), &group,
                                                           ID_CAPTION_LINK_GROUP));
}

TEST_F(BaseFrameTest, TheCaptionFollowsTheViewsGroupAndToggle)
{
    view->channelValue = 4;
    view->toggleValue = true;
    // The fields were changed behind the frame's back, so these two commands are what makes it
    // read the view again: channel 4 becomes group 5.
    Command(frame, ID_FRAME_SHOW_LINK_GROUP);
    Command(frame, ID_FRAME_SHOW_TOGGLE);
    EXPECT_EQ(frame->GetCaptionButtons().group, 5);
    EXPECT_EQ(frame->GetCaptionButtons().toggle, 1);

    // The caption flips its own state from 1 to 0 and hands the new value to the view.
    Command(frame, ID_CAPTION_TOGGLE);
    EXPECT_EQ(frame->GetCaptionButtons().toggle, 0);
    EXPECT_FALSE(view->toggleValue) << "the flipped toggle goes to the view";

    // The view asks through its base, which posts both commands.
    view->channelValue = kNoLinkChannel;
    view->SetFrameTitle("QQQ");
    // The commands are posted here and not sent, so the caption changes only once the message loop
    // has run.
    uitest::PumpUntil([&] { return frame->GetCaptionButtons().group == 0; }, 2000);
    EXPECT_EQ(frame->GetCaptionButtons().group, 0);
    std::string title;
    frame->GetWindowText(title);
    EXPECT_EQ(title, "QQQ");
}

TEST_F(BaseFrameTest, ALinkGroupChoiceSetsTheCaptionNumberAndTheViewsChannel)
{
    struct Case
    {
        UINT command;
        int captionGroup;
        int channel;
    };
    // The two ends break the simple rule: the base command gives group 0 and no channel, and base
    // + 6 gives the all-groups channel. Between them base + 5 shows 5 and sets channel 4.
    for (const Case c : {Case{kGroupBase, 0, kNoLinkChannel}, Case{kGroupBase + 1, 1, 0},
                         Case{kGroupBase + 5, 5, 4}, Case{kGroupBase + 6, 6, kAllGroupsChannel}})
    {
        // Called directly, so the mapping is checked without opening a menu.
        frame->OnLinkGroupChosen(c.command);
        EXPECT_EQ(frame->GetCaptionButtons().group, c.captionGroup) << c.command;
        EXPECT_EQ(view->channelValue, c.channel) << c.command;
    }
}

TEST_F(BaseFrameTest, TheLinkGroupMenuOpensWithTheViewsGroupChecked)
{
    view->channelValue = 1;
    UINT checked = 0;
    // Must be queued before the command is sent: the command does not return while the menu is
    // open, and this task is what reads the menu and closes it by choosing an item.
    PostToUiThread(
        [&]
        {
            HMENU open = GetOpenMenu();
            for (UINT id = kGroupBase; id < kGroupBase + CLockMenu::kItemCount; ++id)
                if (open != nullptr && (GetMenuState(open, id, MF_BYCOMMAND) & MF_CHECKED) != 0)
                    checked = id;
            // Base + 4 is a different item from the checked one, so the later checks see a real
            // change: caption 4 and channel 3.
            ChooseMenuItem(kGroupBase + 4);
        });
    Command(frame, ID_CAPTION_LINK_GROUP);
    EXPECT_EQ(log.beforeMenu, 1);
    // The base item stands for no link and base + 1 for channel 0, which puts channel 1 at base +
    // 2.
    EXPECT_EQ(checked, kGroupBase + 2) << "channel 1 is the item after \"Group 1\"";
    EXPECT_EQ(frame->GetCaptionButtons().group, 4);
    EXPECT_EQ(view->channelValue, 3);

    // Without a group button the view hears of it but no menu opens.
    CBaseFrame* plain = MakeFrame(false, false);
    ASSERT_NE(plain, nullptr);
    ViewLog plainLog;
    auto* plainView = new HostedView(plainLog);
    ASSERT_TRUE(plainView->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), plain, 1));
    plain->AttachView(plainView, false);
    // No task is queued to choose an item this time, so a menu opening here would keep the call
    // from returning. The channel stays at its initial 2.
    Command(plain, ID_CAPTION_LINK_GROUP);
    EXPECT_EQ(plainLog.beforeMenu, 1);
    EXPECT_EQ(plainView->channelValue, 2);
}

TEST_F(BaseFrameTest, ClickingFloatAsksTheShellToFloatTheView)
{
    CRect button;
    // The position comes from the same caption layout the frame uses, so the click lands on the
    // button whatever the current metrics are.
    ASSERT_TRUE(GetMXVisualManager()->GetCaptionButtonRect(frame, frame->GetCaptionButtons(), &button,
                                                           ID_CAPTION_FLOAT));
    uitest::SendClick(frame, MK_LBUTTON, button.CenterPoint());
    // The wait leaves room for the request to travel through the message queue before the shell is
    // checked.
    EXPECT_TRUE(uitest::PumpUntil([&] { return shell.floated != nullptr; }, 2000));
    EXPECT_EQ(shell.floated, view);
    EXPECT_EQ(CWnd::GetCapture(), nullptr) << "the press's capture ends with the release";
}

TEST_F(BaseFrameTest, ClosingAsksTheViewAndTakesTheViewAlong)
{
    view->refuse = true;
    // Both ways of closing, the window message and the frame command, have to ask the view first,
    // so each is tried while the view refuses.
    frame->SendMessage(WM_CLOSE);
    EXPECT_NE(frame->GetSafeHwnd(), nullptr) << "a view that refuses keeps its frame open";
    Command(frame, ID_FRAME_CLOSE);
    EXPECT_NE(frame->GetSafeHwnd(), nullptr);

    view->refuse = false;
    Command(frame, ID_FRAME_CLOSE);
    // The CBaseFrame object still belongs to the frames vector, so it can be questioned after its
    // window is gone.
    EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(log.destroyed) << "the frame deletes its view";
    EXPECT_EQ(frame->GetView(), nullptr);
}

TEST_F(BaseFrameTest, ADetachedViewOutlivesItsFrame)
{
    // Detaching hands ownership to the caller, and the unique_ptr below deletes the view at the
    // end of the test, while the log still exists.
    CBaseChartWnd* detached = frame->DetachView();
    EXPECT_EQ(detached, view);
    std::unique_ptr<CBaseChartWnd> owned(detached);
    // Windows destroys child windows together with their parent, so the view must move to another
    // parent before its old frame closes.
    owned->SetParent(&main);
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(log.destroyed);
    EXPECT_NE(owned->GetSafeHwnd(), nullptr);
}

TEST_F(BaseFrameTest, WithoutAViewTheCaptionCommandsDoNothing)
{
    // Created with both caption buttons, so the zeros below come from the missing view and not
    // from missing buttons.
    CBaseFrame* empty = MakeFrame(true, true);
    ASSERT_NE(empty, nullptr);
    // The casts give the braced list a single element type, which the loop needs. A link-group
    // menu opening here would block, as nothing is queued to close it.
    for (UINT id : {static_cast<UINT>(ID_CAPTION_TOGGLE), static_cast<UINT>(ID_FRAME_SHOW_LINK_GROUP),
                    static_cast<UINT>(ID_CAPTION_LINK_GROUP), static_cast<UINT>(ID_CAPTION_FLOAT)})
        Command(empty, id);
    EXPECT_EQ(empty->GetCaptionButtons().toggle, 0);
    EXPECT_EQ(empty->GetCaptionButtons().group, 0);
    EXPECT_EQ(shell.floated, nullptr);
    empty->SendMessage(WM_SYSCOMMAND, ID_FRAME_SYSTEM_PRINT);
    EXPECT_EQ(shell.printDialogs, 0);
    Command(empty, ID_FRAME_CLOSE);
    EXPECT_EQ(empty->GetSafeHwnd(), nullptr) << "closing needs no view";
}

TEST_F(BaseFrameTest, SizeLimitsMovesAndPrintReachTheView)
{
    // The frame takes the larger of the view's minimum and its own, so each query must reach the
    // view before the result is settled.
    for (int viewMin : {100, 400})
    {
        view->viewMinWidth = viewMin;
        MINMAXINFO info{};
        frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.ptMinTrackSize.x, std::max(viewMin, CBaseFrame::kMinTrackWidth));
    }
    // One query per message sent above. The count runs from SetUp on, so attaching the view must
    // not have added any.
    EXPECT_EQ(log.minMaxSeen, 2);

    frame->SendMessage(WM_ENTERSIZEMOVE);
    frame->SendMessage(WM_EXITSIZEMOVE);
    EXPECT_EQ(log.beginSizeMove, 1);
    EXPECT_EQ(log.endSizeMove, 1);

    // The shell's count goes up only if the frame found a view to print; the same message to an
    // empty frame leaves it at 0.
    frame->SendMessage(WM_SYSCOMMAND, ID_FRAME_SYSTEM_PRINT);
    EXPECT_EQ(shell.printDialogs, 1) << "the system-menu print prints the view";
}

TEST_F(BaseFrameTest, ASchemeChangeRepaintsTheFrame)
{
    CRect dirty;
    // Clears any pending paint first, so an update region found later can only come from the
    // scheme change.
    frame->ValidateRect(nullptr);
    ASSERT_FALSE(frame->GetUpdateRect(&dirty));
    const int before = GetMXVisualManager()->GetSchemeIndex();
    // Picks a scheme other than the current one, so the change is real whichever scheme the run
    // started with.
    ASSERT_TRUE(GetMXVisualManager()->SetColorScheme(before == kSchemeDark ? kSchemeLight : kSchemeDark));
    EXPECT_TRUE(frame->GetUpdateRect(&dirty));
    // The visual manager is shared by the whole process, so the scheme is put back for the tests
    // that follow.
    GetMXVisualManager()->SetColorScheme(before);
    CMXVisualManager::UseSchemeColors();
}
} // namespace
} // namespace base_frame_test
