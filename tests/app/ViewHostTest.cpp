// Views opened by kind in a child frame or, with Shift held, in a floating
// frame, and moved between the two hosts.
#include "app/FloatFrame.h"
#include "app/MainMenuBar.h"
#include "app/ViewKinds.h"
#include "app/WindowArrange.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "chart/ChartInfo.h"
#include "chart/ChartPane.h"
#include "chart/LockMenu.h"
#include "chart/MultiChartView.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/util/BoostSignal.h"
#include "core/util/DateTime.h"
#include "options/spread/StrategyType.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/dialogs/PrintDialog.h"
#include "platform/menus/Menu.h"
#include "platform/window/ModalLoops.h"
#include "studies/framework/Bars.h"
#include "studies/framework/StudyChartPane.h"
#include "trading/account/AccountView.h"
#include "trading/account/SpreadDescription.h"
#include "trading/ticket/TavroMultilegPanel.h"
#include "trading/ticket/TradeTicketView.h"
#include "ui/controls/DlgYNC.h"
#include "views/optionskew/OptionSkewView.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include <gtest/gtest.h>

using apptest::AppUnderTest;
using apptest::TestView;

namespace
{
// Drives the main frame with commands, keys and direct calls, and checks which host, a child or a
// floating frame, each view lands in and what it was asked to do. With makeViews on, the fake
// frame makes TestView objects that log their calls as strings; with it off, it makes real views,
// mostly on the fake feed. Program-wide hooks, such as the feed, the services sources and the
// message box, must be set before the view that uses them opens. Children() lists the front window
// first, so index 0 is the one last opened or activated.
constexpr UINT kChartCommand = 34435;
constexpr UINT kOptionChainCommand = 34433;
// A kind this build has no view for.
constexpr UINT kQuoteSheetCommand = 33830;
constexpr UINT kMyPositionsCommand = 34507;

class ViewHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        // Tests start with recording views; those that need a real view turn this off before their
        // first command.
        frame->makeViews = true;
        frame->ShowWindow(SW_RESTORE);
        // The size matters: a later test relies on the client area being lower than 864 pixels.
        frame->MoveWindow(0, 0, 1000, 700);
    }

    // Sends a menu command as the user would give it. SendMessage returns after the handler has
    // run, so Shift is down for the whole of the handler and up again before the next step. Left
    // down, it would send later views to floating frames.
    void Command(UINT id, bool shift = false)
    {
        if (shift)
            uitest::SendKeyDown(frame, VK_SHIFT);
        frame->SendMessage(WM_COMMAND, id);
        if (shift)
            uitest::SendKeyUp(frame, VK_SHIFT);
    }
    // Walks the child frames by handing each one back to NextChildFrame until it returns null. A
    // child that is not a CBaseFrame would stay in the list as a null entry, so the count covers
    // every child window.
    std::vector<CBaseFrame*> Children() const
    {
        std::vector<CBaseFrame*> children;
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            children.push_back(dynamic_cast<CBaseFrame*>(child));
        return children;
    }
    // Gives null when the frame holds a real view, as it does with makeViews off. The child itself
    // must not be null.
    TestView* ViewOf(CBaseFrame* child) const { return dynamic_cast<TestView*>(child->GetView()); }

    AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
};

TEST_F(ViewHostTest, AViewCommandOpensItsKindInAChildFrameOnTheDefaultSymbol)
{
    Command(kChartCommand);
    const std::vector<CBaseFrame*> children = Children();
    ASSERT_EQ(children.size(), 1u);
    TestView* view = ViewOf(children[0]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewKind(), kViewKindChart);
    // -1 is the value for no link channel, the same one that "Not Grouped" sets.
    EXPECT_EQ(view->linkArgument, -1);
    EXPECT_EQ(view->GetParent(), children[0]);
    // The whole log is compared, so the order counts as well: the defaults hook runs before the
    // symbol is set, and nothing else is called.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"defaults", "after 1"}));
    EXPECT_TRUE(frame->IsPageModified());

    // A kind without a defaults hook goes straight to its symbol; its title is the kind's.
    Command(kOptionChainCommand);
    ASSERT_EQ(Children().size(), 2u);
    // The chain was opened second but stands at index 0, as the newest child is in front.
    TestView* chain = ViewOf(Children()[0]);
    EXPECT_EQ(chain->calls, std::vector<std::string>{"after 1"});
    std::string title;
    Children()[0]->GetWindowText(title);
    EXPECT_EQ(title, "Option Chain");
}

TEST_F(ViewHostTest, ShiftOpensAFloatingFrameOwnedByTheMainFrame)
{
    Command(kChartCommand, true);
    EXPECT_TRUE(Children().empty());
    ASSERT_EQ(frame->GetFloatFrames().size(), 1u);
    CFloatFrame* floating = frame->GetFloatFrames()[0];
    // The main frame is the owner, not the parent: an owned window can lie outside the main
    // frame's area but stays above it and is hidden when it is minimised.
    EXPECT_EQ(floating->GetOwnerFrame(), frame->GetSafeHwnd());
    EXPECT_TRUE(floating->IsWindowVisible());
    char className[32] = {};
    GetClassName(floating->GetSafeHwnd(), className, sizeof className);
    EXPECT_STREQ(className, "FloatChart");
    ASSERT_NE(floating->GetView(), nullptr);
    EXPECT_EQ(floating->GetView()->GetParent(), floating);

    // Close All closes floating frames too.
    frame->SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
    EXPECT_TRUE(frame->GetFloatFrames().empty());
}

// Every view key opens its kind, from the main frame and from a floating frame
// alike; with Shift added the view opens in a new floating frame (the matrix,
// which floats by default, the other way round).
TEST_F(ViewHostTest, EveryViewKeyOpensItsViewFromTheMainFrameAndFromAFloatingFrame)
{
    // One row of the key table: the key with its modifier flags, and the kind of view expected
    // from it. The name serves only the failure message.
    struct Key
    {
        const char* name;
        UINT vk;
        UINT keys;
        int kind;
    };
    // Some letters occur twice and differ only by modifiers: Ctrl+H opens a chart while Ctrl+Alt+H
    // opens kind 30, and Ctrl+P and Alt+P differ likewise. The option cross has two keys, Alt+C
    // and Ctrl+U. With 17 rows, two places and Shift on or off, the loop below makes 68 presses.
    const Key keys[] = {
        {"Ctrl+Q", 'Q', MK_CONTROL, kViewKindQuoteSheet},
        {"Ctrl+E", 'E', MK_CONTROL, 3},
        {"Ctrl+R", 'R', MK_CONTROL, kViewKindRiskGraph},
        {"Ctrl+M", 'M', MK_CONTROL, kViewKindTradeSeeker},
        {"Ctrl+I", 'I', MK_CONTROL, kViewKindOptionChain},
        {"Ctrl+G", 'G', MK_CONTROL, 12},
        {"Ctrl+K", 'K', MK_CONTROL, 13},
        {"Ctrl+H", 'H', MK_CONTROL, kViewKindChart},
        {"Ctrl+D", 'D', MK_CONTROL, kViewKindDecay},
        {"Ctrl+J", 'J', MK_CONTROL, kViewKindProjection},
        {"Ctrl+P", 'P', MK_CONTROL, kViewKindOptionProfile},
        {"Alt+C", 'C', uitest::kAltKey, kViewKindOptionCross},
        {"Ctrl+U", 'U', MK_CONTROL, kViewKindOptionCross},
        {"Ctrl+F", 'F', MK_CONTROL, 23},
        {"Ctrl+B", 'B', MK_CONTROL, kViewKindStrategyBuilder},
        {"Alt+P", 'P', uitest::kAltKey, 27},
        {"Ctrl+Alt+H", 'H', MK_CONTROL | uitest::kAltKey, 30},
    };
    // This floating frame stays open through the whole loop as the second place to press keys in,
    // so the checks compare counts with those before each press instead of fixed numbers.
    Command(kChartCommand, true);
    ASSERT_EQ(frame->GetFloatFrames().size(), 1u);
    CFloatFrame* floating = frame->GetFloatFrames()[0];

    // Presses the key with its modifiers, lets the modifiers go (so that no later command
    // sees them held) and checks that one view of the kind opened where it should.
    const auto press = [&](CWnd* where, const Key& key, bool shift, bool expectFloating)
    {
        const std::size_t children = Children().size();
        const std::vector<CFloatFrame*> before = frame->GetFloatFrames();
        uitest::SendKey(where, key.vk, key.keys | (shift ? MK_SHIFT : 0));
        uitest::SendKeyUp(where, VK_SHIFT);
        if (!expectFloating)
        {
            // A failed ASSERT in a lambda leaves only the lambda, so the loop goes on with the
            // next key. Child frames opened here are not closed, and their number grows with each
            // such press.
            ASSERT_EQ(Children().size(), children + 1);
            EXPECT_EQ(ViewOf(Children()[0])->GetViewKind(), key.kind);
            EXPECT_EQ(frame->GetFloatFrames().size(), before.size());
            return;
        }
        EXPECT_EQ(Children().size(), children);
        ASSERT_EQ(frame->GetFloatFrames().size(), before.size() + 1);
        CFloatFrame* opened = nullptr;
        // The new frame is the one missing from the earlier list, so nothing depends on the order
        // in which GetFloatFrames returns them.
        for (CFloatFrame* f : frame->GetFloatFrames())
            if (std::find(before.begin(), before.end(), f) == before.end())
                opened = f;
        ASSERT_NE(opened, nullptr);
        ASSERT_NE(opened->GetView(), nullptr);
        EXPECT_EQ(opened->GetView()->GetViewKind(), key.kind);
        // Closed at once, so that the frame opened at the start is again the only floating one for
        // the next press.
        opened->DestroyWindow();
    };
    for (const Key& key : keys)
    {
        const bool floatsByDefault = key.kind == kViewKindTradeSeeker;
        for (CWnd* where : {static_cast<CWnd*>(frame), static_cast<CWnd*>(floating)})
            for (const bool shift : {false, true})
            {
                SCOPED_TRACE(testing::Message() << (shift ? "Shift+" : "") << key.name
                                                << (where == frame ? " in the main frame" : " floating"));
                // Shift reverses the kind's default host. Ctrl+H alone gives false != false, a
                // child frame, and with Shift true != false, a floating one. For Ctrl+M the
                // default is floating: alone it gives false != true, so it floats, and with Shift
                // true != true, so it opens as a child.
                press(where, key, shift, shift != floatsByDefault);
            }
    }
    // GetKeyState is negative while a key is down. Zero or more means that no modifier is left
    // held for the tests that follow.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

// The matrix opens floating at half the screen's width, narrower than its criteria row: the
// frame grows until the row's last control shows, as a new child window does.
// The program's keys reach the frame from a themed dialog that has the focus (a view's panel,
// say), before the dialog takes Tab for its own: Ctrl+Tab goes round every child window.
TEST_F(ViewHostTest, CtrlTabFromAThemedDialogGoesRoundEveryChildWindow)
{
    for (int i = 0; i < 3; ++i)
        Command(kChartCommand);
    ASSERT_EQ(Children().size(), 3u);
    // The panel is created modeless. A modal one would block the frame's keys, which the next test
    // covers.
    CDlgYNC panel(frame);
    ASSERT_TRUE(panel.Create(CDlgYNC::kTemplateId, frame));
    CWnd* button = panel.GetDlgItem(IDNO);
    ASSERT_NE(button, nullptr);
    std::set<CMDIChildWnd*> seen;
    for (int i = 0; i < 3; ++i)
    {
        // The active window is noted before each press, so three presses must start from three
        // different windows. If Ctrl+Tab only swapped the two latest, the set would end with 2
        // entries instead of 3.
        seen.insert(frame->MDIGetActive());
        uitest::SendKey(button, VK_TAB, MK_CONTROL);
    }
    EXPECT_EQ(seen.size(), 3u) << "every child window in turn";
    panel.DestroyWindow();
}

// While a modal dialog is up the program's keys do nothing behind it, whether pressed in the
// dialog or in a floating frame; a command posted to the frame meanwhile waits for the dialog.
TEST_F(ViewHostTest, FrameAndViewKeysDoNothingBehindAModalDialog)
{
    Command(kChartCommand);
    Command(kChartCommand, true);
    ASSERT_EQ(Children().size(), 1u);
    ASSERT_EQ(frame->GetFloatFrames().size(), 1u);
    CFloatFrame* floating = frame->GetFloatFrames()[0];
    std::vector<std::string> boxes;
    // The hook answers in place of a real message box, which would stop the test until someone
    // closed it. The hook it replaces is kept and put back at the end.
    const MessageBoxHook previous = SetMessageBoxHook(
        [&boxes](CWnd*, const std::string& text, const std::string&, UINT)
        {
            boxes.push_back(text);
            return IDOK;
        });
    // Gives the later status command a text to show, which the message box hook then records.
    frame->SetStatusText("Stream restarted.", false);

    CDlgYNC dialog(frame);
    std::size_t childrenBehind = 0;
    std::size_t floatingBehind = 0;
    // Starts at 1 while 0 is expected, and the two counts above start at 0 while 1 is expected. If
    // the script never reached its end, all three checks would fail rather than pass by accident.
    std::size_t boxesBehind = 1;
    // DoModal does not return until the dialog ends, so the steps to take behind it are posted
    // beforehand and run from its message loop. The function is captured by reference, which lets
    // it post itself again.
    std::function<void()> script = [&]
    {
        CWnd* focus = CWnd::GetFocus();
        // The script may run before the dialog is up. It puts itself back in the queue until a
        // modal dialog is counted and the focus is on one of this dialog's own controls.
        if (GetModalDialogDepth() == 0 || focus == nullptr || focus->GetParent() != &dialog)
        {
            PostToUiThread(script);
            return;
        }
        for (CWnd* where : {focus, static_cast<CWnd*>(floating)})
        {
            uitest::SendKey(where, 'W', MK_CONTROL); // close the active window
            uitest::SendKey(where, 'H', MK_CONTROL); // a chart
        }
        // Posted, not sent, so that it waits in the queue as a real menu command would. The pump
        // gives it every chance to run too early, and the counts are taken only after that.
        frame->PostMessage(WM_COMMAND, ID_SHOW_STATUS_TEXT);
        uitest::Pump(50);
        childrenBehind = Children().size();
        floatingBehind = frame->GetFloatFrames().size();
        boxesBehind = boxes.size();
        // This is what makes DoModal return; without it the dialog's loop would run on for ever.
        dialog.EndDialog(IDCANCEL);
    };
    PostToUiThread(script);
    // The script runs inside this call, so the three counts are filled in once it returns.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(childrenBehind, 1u);
    EXPECT_EQ(floatingBehind, 1u);
    EXPECT_EQ(boxesBehind, 0u);
    // The held command comes through only when messages are pumped after the dialog has gone. The
    // text must then appear exactly once.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !boxes.empty(); }, 5000)) << "the status shows afterwards";
    EXPECT_EQ(boxes, std::vector<std::string>{"Stream restarted."});

    // With the dialog gone the keys work again.
    uitest::SendKey(floating, 'H', MK_CONTROL);
    EXPECT_EQ(Children().size(), 2u);
    SetMessageBoxHook(previous);
}

TEST_F(ViewHostTest, ANewFloatingFrameGrowsToShowItsViewsControls)
{
    constexpr UINT kMatrixCommand = 34431;
    // The recording views have no criteria row to measure, so this test needs the real view.
    frame->makeViews = false;
    Command(kMatrixCommand);
    ASSERT_EQ(frame->GetFloatFrames().size(), 1u);
    CFloatFrame& floating = *frame->GetFloatFrames()[0];
    ASSERT_NE(floating.GetView(), nullptr);
    EXPECT_EQ(floating.GetView()->GetViewKind(), kViewKindTradeSeeker);
    CRect place;
    floating.GetWindowRect(&place);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    // Half the screen is the starting width. On a screen 1920 pixels wide, for example, the frame
    // must end up wider than 960.
    EXPECT_GT(place.Width(), screenWidth / 2) << "wider than the default";
    // Two outcomes are right: nothing is cut off, or the frame has already reached the full width
    // of the screen and cannot grow further. The second keeps the test valid on a narrow screen.
    EXPECT_TRUE(ContentShortfall(floating) == 0 || place.Width() == screenWidth)
        << ContentShortfall(floating) << " pixels cut in a frame " << place.Width() << " wide";
    EXPECT_GE(place.left, 0);
    EXPECT_LE(place.right, screenWidth);
    CRect bar;
    frame->GetMenuBar()->GetWindowRect(&bar);
    EXPECT_GE(place.top, bar.bottom) << "the main frame's menu bar shows";
}

// A view that sizes its window as it is made (1024 x 864, larger than this main frame's
// client area) still opens whole inside the main frame.
TEST_F(ViewHostTest, AViewSizingItsOwnWindowOpensWholeInsideTheMainFrame)
{
    // Has the fake frame give the view's window this size while the view is being made, before the
    // frame is placed.
    frame->viewHostSize = CSize(1024, 864);
    Command(kChartCommand);
    ASSERT_EQ(Children().size(), 1u);
    CRect area;
    frame->GetMDIClient()->GetClientRect(&area);
    // Checks the test's own premise. If the area were 864 pixels high or more, the window would
    // fit without any help and the checks below would prove nothing.
    ASSERT_LT(area.Height(), 864);
    CRect place;
    Children()[0]->GetWindowRect(&place);
    // GetWindowRect gives screen coordinates. They are turned into those of the MDI client so that
    // they can be compared with its client rectangle.
    frame->GetMDIClient()->ScreenToClient(&place);
    EXPECT_GE(place.left, area.left);
    EXPECT_GE(place.top, area.top);
    EXPECT_LE(place.right, area.right);
    EXPECT_LE(place.bottom, area.bottom);
}

TEST_F(ViewHostTest, ANewChildOpensMaximisedWhenTheActiveOneWas)
{
    Command(kChartCommand);
    CBaseFrame* first = Children()[0];
    frame->MDIMaximize(first);
    Command(kChartCommand);
    BOOL maximised = FALSE;
    // MDIGetActive returns the active child and reports through the argument whether it is
    // maximised.
    CMDIChildWnd* active = frame->MDIGetActive(&maximised);
    EXPECT_NE(active, first);
    EXPECT_TRUE(maximised);
    // The maximised state has passed to the new child, since an MDI area shows one maximised child
    // at a time.
    EXPECT_FALSE(first->IsZoomed());
}

TEST_F(ViewHostTest, AMaximisedChildFloatsAndDocksBackMaximisedWithTheSameView)
{
    Command(kChartCommand);
    CBaseFrame* child = Children()[0];
    // The pointer is kept for the comparisons below: floating and docking must move this very
    // object to another host, not make a new view of the same kind.
    TestView* view = ViewOf(child);
    frame->MDIMaximize(child);
    // Opening the chart has already marked the page as modified. The mark is cleared here, and
    // again before docking, so that each move has to set it by itself.
    frame->SetPageModified(false);

    child->SendMessage(WM_COMMAND, ID_CAPTION_FLOAT);
    EXPECT_TRUE(Children().empty());
    ASSERT_EQ(frame->GetFloatFrames().size(), 1u);
    CFloatFrame* floating = frame->GetFloatFrames()[0];
    EXPECT_EQ(floating->GetView(), view);
    EXPECT_EQ(view->GetParent(), floating);
    // The view remembers that its child frame was maximised, although that frame is gone by now.
    // Docked again, it must come back zoomed.
    EXPECT_TRUE(view->GetSavedMaximized());
    EXPECT_TRUE(frame->IsPageModified());

    frame->SetPageModified(false);
    floating->SendMessage(WM_COMMAND, ID_CAPTION_DOCK);
    EXPECT_TRUE(frame->GetFloatFrames().empty());
    ASSERT_EQ(Children().size(), 1u);
    EXPECT_EQ(Children()[0]->GetView(), view);
    EXPECT_EQ(view->GetParent(), Children()[0]);
    EXPECT_TRUE(Children()[0]->IsZoomed());
    EXPECT_TRUE(frame->IsPageModified());
}

TEST_F(ViewHostTest, TheLinkGroupMenuOfAFloatingFrameSetsTheViewsChannel)
{
    Command(kChartCommand, true);
    CFloatFrame* floating = frame->GetFloatFrames()[0];
    auto* view = dynamic_cast<TestView*>(floating->GetView());
    // The menu's entries count up from the base: base + n stands for group n, and the channel is
    // one less. Base + 3 therefore gives channel 2 with 3 shown in the caption, and the base
    // itself gives channel -1 with 0 in the caption.
    floating->OnLinkGroupChosen(CLockMenu::kFrameCommandBase + 3); // "Group 3"
    EXPECT_EQ(view->linkChannel, 2);
    EXPECT_EQ(floating->GetCaptionButtons().group, 3);
    floating->OnLinkGroupChosen(CLockMenu::kFrameCommandBase); // "Not Grouped"
    EXPECT_EQ(view->linkChannel, -1);
    EXPECT_EQ(floating->GetCaptionButtons().group, 0);
}

TEST_F(ViewHostTest, MyPositionsOpensOnce)
{
    Command(kMyPositionsCommand);
    Command(kChartCommand);
    Command(kMyPositionsCommand);
    const std::vector<CBaseFrame*> children = Children();
    // Three commands but only two windows: the second My Positions command finds the open view. It
    // then stands at index 0, in front of the chart that was opened after it.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(ViewOf(children[0])->GetViewKind(), kViewKindMyPositions); // brought forward
}

TEST_F(ViewHostTest, AKindWithoutItsViewOpensNothing)
{
    frame->makeViews = false;
    frame->SetPageModified(false);
    // The account view needs the broker's feed, which the fakes do not have.
    constexpr UINT kAccountCommand = 34526;
    Command(kAccountCommand);
    Command(kAccountCommand, true);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(frame->GetFloatFrames().empty());
    // An attempt that opens nothing must not leave the page marked as changed.
    EXPECT_FALSE(frame->IsPageModified());
    // Kind 7 is not in the table of kinds at all, unlike the account view, whose kind is known but
    // cannot be made here. Both cases must end in a null view with no empty frame left behind.
    EXPECT_EQ(FindViewKind(7), nullptr);
    EXPECT_EQ(frame->CreateChildView(7, -1, nullptr, nullptr, false), nullptr);
}

TEST_F(ViewHostTest, CrossViewEntriesOpenTheirKindOnTheSymbol)
{
    TestView* chart = dynamic_cast<TestView*>(frame->OpenChart("IBM", 2));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->linkArgument, 2);
    EXPECT_EQ(chart->calls, (std::vector<std::string>{"defaults", "symbol IBM 5"}));
    // Opening a chart this way marks the page as modified. The risk graph and the projection below
    // do not, so the mark is cleared before them.
    EXPECT_TRUE(frame->IsPageModified());

    // The risk graph stays in the MDI area with Shift held and takes the link argument as its channel.
    frame->SetPageModified(false);
    uitest::SendKeyDown(frame, VK_SHIFT);
    TestView* graph = dynamic_cast<TestView*>(frame->OpenRiskGraphForSymbol("SPY", 3));
    uitest::SendKeyUp(frame, VK_SHIFT);
    ASSERT_NE(graph, nullptr);
    // The 3 at the end of this entry is the link argument passed in, whereas the chart's entry
    // shows the same last value whatever its link argument.
    EXPECT_EQ(graph->calls, std::vector<std::string>{"symbol SPY 3"});
    EXPECT_TRUE(frame->GetFloatFrames().empty());
    EXPECT_FALSE(frame->IsPageModified());

    // So does the projection another view hands a spread to.
    uitest::SendKeyDown(frame, VK_SHIFT);
    TestView* projection = dynamic_cast<TestView*>(frame->OpenProjection("SPY", OptionSpread{}, 4));
    uitest::SendKeyUp(frame, VK_SHIFT);
    ASSERT_NE(projection, nullptr);
    EXPECT_EQ(projection->GetViewKind(), kViewKindProjection);
    EXPECT_EQ(projection->linkArgument, 4);
    EXPECT_EQ(projection->calls, std::vector<std::string>{"symbol SPY 5"});
    EXPECT_TRUE(frame->GetFloatFrames().empty());
    EXPECT_FALSE(frame->IsPageModified());

    // The link menu: a known command opens its view, any other nothing.
    frame->OpenViewForSymbol(34468, "QQQ", -1);
    // Four windows are open by now: the chart, the risk graph, the projection and this option
    // chain, which is in front.
    ASSERT_EQ(Children().size(), 4u);
    EXPECT_EQ(ViewOf(Children()[0])->GetViewKind(), kViewKindOptionChain);
    EXPECT_EQ(ViewOf(Children()[0])->calls, std::vector<std::string>{"symbol QQQ 5"});
    frame->OpenViewForSymbol(34472, "QQQ", -1);
    EXPECT_EQ(Children().size(), 4u);
}

TEST_F(ViewHostTest, ASpreadGoesToANewTicketUnlessTheBrokerCannotTakeIt)
{
    std::vector<std::string> boxes;
    const MessageBoxHook previous = SetMessageBoxHook(
        [&boxes](CWnd*, const std::string& text, const std::string&, UINT)
        {
            boxes.push_back(text);
            return IDOK;
        });
    // The fake broker takes multi-leg orders for SPY alone, which is why the cases below use XYZ
    // for the refusals by symbol.
    test.services->multilegSymbols = {"SPY"};
    OptionSpread::Leg option;
    option.quantity = 1;
    OptionSpread::Leg stock;
    stock.isStock = true;
    stock.quantity = 100;
    const std::string noMultileg =
        "Cannot send to trade ticket : Multileg Strategies are not suppored with this symbol.";
    const std::string noStockInSpread = "The chosen spread is not currently supported by Tavro Group";
    // One hand-over of a spread. The message doubles as the expected result: with text in it, the
    // ticket must be refused with exactly that box.
    struct Case
    {
        const char* name;
        std::vector<OptionSpread::Leg> legs;
        const char* symbol;
        std::string message; // empty: the ticket opens
    };
    // The number of legs is what makes the symbol matter: a single stock leg goes through on XYZ,
    // where two option legs are refused. A stock leg among several is refused even on SPY, where
    // multi-leg orders are allowed.
    const Case cases[] = {
        {"two legs, no multi-leg orders", {option, option}, "XYZ", noMultileg},
        {"three legs with a stock leg", {option, option, stock}, "SPY", noStockInSpread},
        {"two option legs", {option, option}, "SPY", ""},
        {"one stock leg on any symbol", {stock}, "XYZ", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Tickets from earlier cases stay open, so a refusal is checked against the count just
        // before it.
        const std::size_t before = Children().size();
        auto* ticket = dynamic_cast<TestView*>(frame->SendSpreadToTicket(c.legs, c.symbol));
        if (!c.message.empty())
        {
            EXPECT_EQ(ticket, nullptr);
            EXPECT_EQ(boxes, std::vector<std::string>{c.message});
            EXPECT_EQ(Children().size(), before);
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        ASSERT_NE(ticket, nullptr);
        EXPECT_EQ(ticket->GetViewKind(), kViewKindTradeTicket);
        EXPECT_EQ(ticket->linkArgument, -1);
        // Only the last log entry is compared, made up of the leg count and the symbol: "spread 2
        // SPY" for two option legs and "spread 1 XYZ" for the single stock leg.
        EXPECT_EQ(ticket->calls.back(), "spread " + std::to_string(c.legs.size()) + " " + c.symbol);
    }
    SetMessageBoxHook(previous);

    // The log entry leaves the prices out. The test with the real ticket further down checks that
    // 120.5 reaches the limit field.
    auto* ticket = dynamic_cast<TestView*>(frame->SendStockOrderToTicket("IBM", 2, 1, 120.5, DBL_MIN));
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->calls, std::vector<std::string>{"stock IBM 2 1"});

    auto* optionTicket = dynamic_cast<TestView*>(
        frame->SendOptionOrderToTicket("XYZ", 250, 1800000000, false, 2, 1, 3.5, DBL_MIN));
    ASSERT_NE(optionTicket, nullptr);
    EXPECT_EQ(optionTicket->GetViewKind(), kViewKindTradeTicket);
    // The P comes from the false passed after the expiration, which makes the option a put; 250 is
    // the strike.
    EXPECT_EQ(optionTicket->calls, std::vector<std::string>{"option XYZ 250 1800000000 P 2 1"});
}

TEST_F(ViewHostTest, TheChartCommandOpensAChartWindowOnTheDefaultSymbol)
{
    frame->makeViews = false;
    // The real chart asks the program's feed for its data, so the feed must be in place before the
    // command.
    SetDataFeed(&test.services->feed);
    Command(kChartCommand);
    const std::vector<CBaseFrame*> children = Children();
    ASSERT_EQ(children.size(), 1u);
    auto* view = dynamic_cast<CMultiChartView*>(children[0]->GetView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewKind(), kViewKindChart);
    ASSERT_EQ(view->GetPageCount(), 1);
    CChartView* page = view->GetActivePage();
    // The page holds the pane stack, which makes the studies.
    auto* pane = dynamic_cast<CStudyChartPane*>(&page->GetChartPane());
    ASSERT_NE(pane, nullptr);

    std::string symbol;
    // A value no real answer should have, so that a call that left the period unset would show up
    // in the comparison below.
    int period = -9;
    frame->GetDefaultSymbol(symbol, period);
    // Without this, an empty default symbol and a chart with no symbol would compare equal and
    // pass.
    ASSERT_FALSE(symbol.empty());
    EXPECT_EQ(page->GetChartInfo().symbol, symbol);
    EXPECT_EQ(page->GetChartInfo().interval, period);
    // The bars arrive later through the message loop, so the data set is awaited before the bars
    // are counted.
    EXPECT_TRUE(uitest::PumpUntil([&] { return pane->GetChartInfo().GetDataSet() != nullptr; }));
    EXPECT_GT(pane->GetChartInfo().GetBarCount(), 0);

    // The frame is titled by the chart, and a menu command reaches the chart.
    std::string title;
    EXPECT_TRUE(uitest::PumpUntil(
        [&]
        {
            children[0]->GetWindowText(title);
            return title == page->GetTitle();
        }));
    EXPECT_EQ(title, symbol + "-Daily");
    // The old value is kept because the command toggles the grid: the check holds whichever state
    // the chart started in.
    const int before = page->GetChartInfo().grid;
    frame->SendMessage(WM_COMMAND, 34532);
    EXPECT_NE(page->GetChartInfo().grid, before);

    // A study's per-application limit counts every chart window and every tab.
    Command(kChartCommand);
    ASSERT_EQ(Children().size(), 2u);
    // Two chart windows with one bars study each make 2. The tab added next brings its own, which
    // makes 3, and the pane's count must agree with the frame's.
    EXPECT_EQ(frame->CountChartStudies(ID_STUDY_BARS), 2);
    view->SendMessage(WM_COMMAND, ID_CHART_TAB_ADD, 0);
    EXPECT_EQ(frame->CountChartStudies(ID_STUDY_BARS), 3);
    EXPECT_EQ(pane->CountStudiesInApplication(ID_STUDY_BARS), 3);

    // The charts go first, while the feed they use is still set.
    for (CBaseFrame* child : Children())
        child->DestroyWindow();
    SetDataFeed(nullptr);
}

// The bar's Chart menu shows the chart's check marks as its context menu does; while a pop-up of
// the bar shows, the mouse on another title, or the Right key, moves to that title's pop-up.
TEST_F(ViewHostTest, TheMenuBarShowsTheChartsChecksAndTracksAcrossItsTitles)
{
    frame->makeViews = false;
    SetDataFeed(&test.services->feed);
    Command(kChartCommand);
    ASSERT_EQ(Children().size(), 1u);
    auto* view = dynamic_cast<CMultiChartView*>(Children()[0]->GetView());
    ASSERT_NE(view, nullptr);
    // The four settings alternate between on and off, so a menu that checked everything, nothing
    // or the wrong entry would not match the expected map. The reference changes the chart's own
    // data, which the menu reads when it opens.
    CChartInfo& chart = view->GetActivePage()->GetChartInfo();
    chart.grid = 1;
    chart.logScale = 0;
    chart.crossHairs = 1;
    chart.dataWindow = 0;

    CMainMenuBar* bar = frame->GetMenuBar();
    const HMENU menu = bar->GetMenu();
    std::map<std::string, int> entries;
    // The position is stored under the plain title, without the menu text's markers. The same
    // index then serves for the bar's title rectangles, OpenEntry and GetSubMenu.
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        entries[StripMenuText(GetMenuText(menu, static_cast<UINT>(i), MF_BYPOSITION))] = i;
    ASSERT_EQ(entries.count("Chart"), 1u);
    ASSERT_EQ(entries.count("File"), 1u);
    ASSERT_EQ(entries.count("Edit"), 1u);

    std::vector<HMENU> opened;
    std::map<UINT, bool> checked;
    // A menu that does not move on in time is closed, so that the test ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // OpenEntry does not return while a pop-up is open, so the steps are posted beforehand and run
    // from the menu's own message loop. Each run takes at most one step and posts itself again,
    // until the third pop-up has been seen or the time is up.
    std::function<void()> drive = [&]
    {
        const HMENU open = GetOpenMenu();
        CWnd* window = GetOpenMenuWindow();
        if (std::chrono::steady_clock::now() > deadline)
        {
            EndMenu();
            return;
        }
        // Nothing to do yet: no pop-up is showing, or it is still the one recorded last. Looking
        // again later also keeps a pop-up from being recorded twice.
        if (open == nullptr || window == nullptr || !window->IsWindowVisible() ||
            (!opened.empty() && opened.back() == open))
        {
            PostToUiThread(drive);
            return;
        }
        opened.push_back(open);
        if (opened.size() == 1)
        {
            // The marks are read while the pop-up is open, since they must match the chart at the
            // moment the user sees them.
            for (UINT id : {34532u, 33823u, 32788u, 33821u})
                checked[id] = (GetMenuState(open, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
            // Onto the File title.
            CPoint at = bar->GetEntryRects()[static_cast<std::size_t>(entries["File"])].CenterPoint();
            // The title's centre is in the bar's coordinates, but the mouse message goes to the
            // pop-up's window. The point is therefore taken to screen coordinates and from there
            // into the pop-up's.
            bar->ClientToScreen(&at);
            window->ScreenToClient(&at);
            uitest::SendMouseMove(window, at);
            PostToUiThread(drive);
        }
        else if (opened.size() == 2)
        {
            uitest::SendKey(window, VK_RIGHT); // "Open Page" has no sub-menu: the next title
            PostToUiThread(drive);
        }
        else
            EndMenu();
    };
    PostToUiThread(drive);
    EXPECT_TRUE(bar->OpenEntry(entries["Chart"]));
    EXPECT_EQ(checked,
              (std::map<UINT, bool>{{34532u, true}, {33823u, false}, {32788u, true}, {33821u, false}}));
    // Handles are compared in the order of opening: Chart by the call, File by the mouse, Edit by
    // the Right key.
    EXPECT_EQ(opened,
              (std::vector<HMENU>{GetSubMenu(menu, entries["Chart"]), GetSubMenu(menu, entries["File"]),
                                  GetSubMenu(menu, entries["Edit"])}));
    // -1 means that no title is open, so the bar has let go of its state once the menu closed.
    EXPECT_EQ(bar->GetOpenEntry(), -1);

    for (CBaseFrame* child : Children())
        child->DestroyWindow();
    SetDataFeed(nullptr);
}

TEST_F(ViewHostTest, TheTradeTicketOpensFromTheMainFrameAndTakesItsFills)
{
    frame->makeViews = false;
    apptest::LoggingFeed& quotes = test.services->feed;
    SetDataFeed(&quotes);
    const std::int32_t march = MakeLocalTime(2027, 3, 19, 0, 0, 0);
    // The chain holds the two calls that the spread's legs name by strike and expiration, so the
    // ticket can find their option symbols.
    quotes.SetOptionChain("SPY", {{COption("SPY MAR 400C", "SPY", 400, march), true},
                                  {COption("SPY MAR 410C", "SPY", 410, march), true}});
    std::vector<std::string> messages;
    // Gives the ticket a broker with one account that knows an option root for SPY alone. The
    // function holds references to this test's local variables, so it must be cleared before the
    // test ends.
    SetTradeTicketServicesSource(
        [&]
        {
            TradeTicketServices services;
            services.feed = &quotes;
            services.broker.findInstrumentId = [](const std::string&) { return 21; };
            services.broker.getOptionRootId = [](const std::string& symbol)
            { return symbol == "SPY" ? 7 : 0; };
            services.broker.canTradeMultileg = [](const std::string&) { return true; };
            services.broker.accountCount = [] { return 1; };
            services.accountNames = [] { return std::vector<std::string>{"Main"}; };
            services.messageBox = [&messages](const std::string& text) { messages.push_back(text); };
            return services;
        });
    // Waits for the feed before the quote, so that requests made by the ticket have gone through,
    // and after it, so that the quote has been handed on. Bid and ask lie 0.05 either side of the
    // price: 120 gives 119.95 and 120.05.
    auto pushQuote = [&](const std::string& symbol, double price)
    {
        ASSERT_TRUE(quotes.WaitIdle());
        CFakeFeed::Quote quote;
        quote.last = price;
        quote.bid = price - 0.05;
        quote.ask = price + 0.05;
        quote.time = 5000;
        quotes.PushQuote(symbol, quote);
        ASSERT_TRUE(quotes.WaitIdle());
    };

    auto* stockTicket =
        dynamic_cast<CTradeTicketView*>(frame->SendStockOrderToTicket("IBM", 2, 1, 120.5, DBL_MIN));
    ASSERT_NE(stockTicket, nullptr);
    EXPECT_EQ(stockTicket->GetViewKind(), kViewKindTradeTicket);
    CTavroTicketPanel* stock = stockTicket->GetPanel(CTavroTradeTicketViewInfo::PANEL_STOCK);
    pushQuote("IBM", 120);
    // The quote reaches the panel through the message loop. The fields are read only once the
    // Trade button is enabled.
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return stock->GetDlgItem(CTavroTicketPanel::IDC_TRADE)->IsWindowEnabled(); }));
    std::string limit;
    stock->GetDlgItemText(CTavroTicketPanel::IDC_LIMIT, limit);
    EXPECT_EQ(limit, "120.50");
    EXPECT_EQ(static_cast<CComboBox*>(stock->GetDlgItem(CTavroEquityPanel::IDC_SIDE))->GetCurSel(),
              1); // "Sell"
    EXPECT_EQ(stock->GetOrderTypeCode(), ORDER_TYPE_LIMIT);

    test.services->multilegSymbols = {"SPY"};
    OptionSpread::Leg buy;
    buy.strike = 400;
    buy.expiration = march;
    buy.isCall = true;
    buy.quantity = 1;
    // Copying the first leg keeps the expiration and the call flag the same. Only the strike and
    // the sign of the quantity differ, which makes this the sold leg.
    OptionSpread::Leg sell = buy;
    sell.strike = 410;
    sell.quantity = -1;
    auto* spreadTicket = dynamic_cast<CTradeTicketView*>(frame->SendSpreadToTicket({buy, sell}, "SPY"));
    ASSERT_NE(spreadTicket, nullptr);
    // The spread must get a ticket of its own and leave the stock order in the first one alone.
    EXPECT_NE(spreadTicket, stockTicket);
    auto* legs =
        static_cast<CTavroMultilegPanel*>(spreadTicket->GetPanel(CTavroTradeTicketViewInfo::PANEL_MULTI_LEG));
    EXPECT_EQ(spreadTicket->GetController().GetPanelKind(), CTavroTradeTicketViewInfo::PANEL_MULTI_LEG);
    pushQuote("SPY", 405);
    // The legs carry no option symbols, only strikes and expirations; the panel has to find the
    // symbols in the chain. Rows follow the order of the legs, so the bought 400 call is in row 0
    // and the sold 410 call in row 1.
    ASSERT_TRUE(uitest::PumpUntil([&] { return legs->Row(1).GetOptionSymbol() == "SPY MAR 410C"; }));
    EXPECT_EQ(legs->Row(0).GetOptionSymbol(), "SPY MAR 400C");
    // The ticket's own message box is replaced by this list, so an empty list means that neither
    // order raised a complaint.
    EXPECT_TRUE(messages.empty());
    SetTradeTicketServicesSource({});
}

TEST_F(ViewHostTest, AChartOpensASpreadPublishedOnItsLinkChannelAsItsCompoundSymbol)
{
    frame->makeViews = false;
    SetDataFeed(&test.services->feed);
    Command(kChartCommand);
    const std::vector<CBaseFrame*> children = Children();
    ASSERT_EQ(children.size(), 1u);
    auto* view = dynamic_cast<CMultiChartView*>(children[0]->GetView());
    ASSERT_NE(view, nullptr);
    // The chart must be on the channel that the spread is published on below; a view on another
    // channel would not follow it.
    view->SetLinkChannel(2);

    OptionSpread spread;
    spread.legs.resize(2);
    spread.legs[0].symbol = "AAA";
    spread.legs[0].quantity = 1;
    spread.legs[1].symbol = "BBB";
    spread.legs[1].quantity = -2;
    // The chart is checked straight after publishing, with no pumping, so the symbol must have
    // changed before this call returns. The quantities 1 and -2 become the factors in
    // "=AAA-2*BBB", where a 1 is left out. Both sides are compared in normalised form.
    LinkManager::GetInstance().PublishTextList(2, "AAA", SpreadLinkList(spread));
    EXPECT_EQ(view->GetActivePage()->GetChartInfo().symbol, NormalizeCompoundSymbol("=AAA-2*BBB"));
}

TEST_F(ViewHostTest, TheAccountCommandOpensTheAccountViewOnTheBrokersAccounts)
{
    frame->makeViews = false;
    // The view is handed this lock together with the accounts it guards. Both are locals of the
    // test and must outlive the view that holds their addresses.
    lockorder::OrderedLock accountLock{lockorder::RANK_VIEW, brokerlocks::ORDER_ACCOUNTS,
                                       "the test's account lock"};
    std::vector<TavroAccount> accounts(2);
    accounts[0].accountId = "ACC-1";
    accounts[0].displayName = "Main";
    accounts[1].accountId = "ACC-2";
    accounts[1].displayName = "ACC-2";
    // Stands for the broker's account updates. Its slot count shows whether the view is connected.
    boost::signals2::signal<void(const std::string&, int)> accountData;
    SetAccountViewServicesSource(
        [&]
        {
            AccountViewServices services;
            services.source = AccountSource{&accountLock, &accounts};
            services.connectAccountSignal = [&](AccountViewPending::SlotFunction slot)
            { return accountData.connect(slot); };
            services.sectors.sectorOf = [](const std::string&) { return -1; };
            services.sectors.sectorName = [](int) { return std::string(); };
            services.sectors.connectChanged = [](std::function<void()>)
            { return boost::signals2::connection(); };
            return services;
        });
    constexpr UINT kAccountCommand = 34526;
    Command(kAccountCommand);
    // The view fetched its services while it opened and keeps them, so the source can go at once.
    // The checks below then also show that the view does not come back to it.
    SetAccountViewServicesSource({});
    const std::vector<CBaseFrame*> children = Children();
    ASSERT_EQ(children.size(), 1u);
    auto* view = dynamic_cast<CAccountView*>(children[0]->GetView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewKind(), kViewKindAccount);
    EXPECT_EQ(view->Info().Form().Combo().GetCount(), 2);
    EXPECT_EQ(accountData.num_slots(), 1u);
    // The tables' menus open their views through the main frame.
    const AccountViewCommands& commands = view->Info().Positions().commands;
    EXPECT_TRUE(commands.openChart && commands.openRiskGraph && commands.openProjection &&
                commands.sendPositionToTicket && commands.sendOrderToTicket);
    // From here on the frame makes recording views again, so the one that the menu command opens
    // can be told from the real account view.
    frame->makeViews = true;
    ASSERT_TRUE(commands.openViewForSymbol);
    commands.openViewForSymbol(ID_ACCOUNT_OPTION_SKEW, "AAA", -1);
    TestView* opened = nullptr;
    // The frames now hold views of both sorts. The cast picks out the recording view wherever it
    // stands in the list.
    for (CBaseFrame* child : Children())
        if (auto* test = dynamic_cast<TestView*>(child->GetView()))
            opened = test;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetViewKind(), OptionSkewView::kViewKind);
    EXPECT_NE(std::find(opened->calls.begin(), opened->calls.end(), "symbol AAA 5"), opened->calls.end());
    // The account slot goes with the window.
    children[0]->DestroyWindow();
    // The connection must end with the window; a slot left behind would call into a view that no
    // longer exists.
    EXPECT_EQ(accountData.num_slots(), 0u);
}

TEST_F(ViewHostTest, TheOptionSkewCommandOpensTheSkewViewOnTheDefaultSymbol)
{
    constexpr UINT kOptionSkewCommand = 33836;
    frame->makeViews = false;
    SetDataFeed(&test.services->feed);
    int requests = 0;
    OptionSkewView::SetServicesSource(
        [&]
        {
            OptionSkewView::Services services;
            services.feed = GetDataFeed();
            services.userName = "tester";
            // Counts the requests and never calls the completion, so the view has to open and set
            // its title without any volatility data.
            services.requestVolatility =
                [&](const SymbolHeaderRequest&, HistoricalVolatilityLoader::Completion,
                    HistoricalVolatilityLoader::MessageFunction) -> std::shared_ptr<void>
            {
                ++requests;
                return nullptr;
            };
            return services;
        });
    Command(kOptionSkewCommand);
    const std::vector<CBaseFrame*> children = Children();
    ASSERT_EQ(children.size(), 1u);
    auto* view = dynamic_cast<OptionSkewView*>(children[0]->GetView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewKind(), 13);
    std::string symbol;
    int period = 0;
    frame->GetDefaultSymbol(symbol, period);
    ASSERT_FALSE(symbol.empty());
    EXPECT_EQ(view->GetModel().symbol, symbol);
    std::string title;
    EXPECT_TRUE(uitest::PumpUntil(
        [&]
        {
            children[0]->GetWindowText(title);
            // Searching from position 0 only makes this a test for a prefix; the title may go on
            // after the symbol.
            return title.rfind("Option Skew: " + symbol, 0) == 0;
        }))
        << title;
    // Opening the view on its symbol asks for the volatility once, not once for each step of the
    // set-up.
    EXPECT_EQ(requests, 1);

    for (CBaseFrame* child : Children())
        child->DestroyWindow();
    OptionSkewView::SetServicesSource({});
    SetDataFeed(nullptr);
}

// The chain's "Option Skew" and "Spread Select" entries hand a spread over: each view opens in a
// child frame even with Shift held, the skew view on the underlying with the strike skew of the
// option's expiration.
TEST_F(ViewHostTest, TheSkewAndSpreadSelectEntriesOpenChildFramesWithTheSpread)
{
    frame->makeViews = false;
    SetDataFeed(&test.services->feed);
    OptionSkewView::SetServicesSource(
        []
        {
            OptionSkewView::Services services;
            services.feed = GetDataFeed();
            return services;
        });
    // Counted from today, so the expiration lies ahead on whatever day the test runs.
    const std::int32_t expiry = TodayLocal() + 40 * SECONDS_PER_DAY;
    OptionSpread spread;
    spread.legs.push_back(OptionSpread::Leg{});
    spread.legs.back().symbol = "SPY 400P";
    spread.legs.back().strike = 400;
    spread.legs.back().expiration = expiry;
    spread.legs.back().quantity = 1;
    spread.strategyType = strategy_type::LongPut;
    // Counts the enabled strike skew lines for this expiration in the model's first record. The
    // result tells a missing line, 0, from a doubled one, 2.
    const auto shown = [expiry](OptionSkewView& view)
    {
        const auto& lines = view.GetModel().Record(0).lines;
        return std::count_if(lines.begin(), lines.end(),
                             [&](const DlgStrikeSkewData::Line& line)
                             { return line.enabled && line.value == SkewLineValue{expiry}; });
    };

    uitest::SendKeyDown(frame, VK_SHIFT);
    auto* skew = dynamic_cast<OptionSkewView*>(frame->SendToOptionSkew("SPY", spread, 2));
    // The same hand-over again must open a second window rather than reuse the first, which gives
    // two child frames. Shift is held for both calls.
    auto* again = dynamic_cast<OptionSkewView*>(frame->SendToOptionSkew("SPY", spread, 2));
    uitest::SendKeyUp(frame, VK_SHIFT);
    ASSERT_NE(skew, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(frame->GetFloatFrames().empty());
    EXPECT_EQ(Children().size(), 2u);
    EXPECT_EQ(skew->GetModel().symbol, "SPY");
    EXPECT_EQ(skew->GetLinkChannel(), 2);
    // Type 0 is the strike skew, whose lines the helper above reads from record 0.
    EXPECT_EQ(skew->GetModel().GetActiveType(), 0);
    EXPECT_EQ(shown(*skew), 1);
    // A second hand-over of the same expiration adds no second line.
    again->SetSymbolAndSpread("SPY", spread);
    EXPECT_EQ(shown(*again), 1);

    // Spread Select is checked through a recording view: only its kind, its link argument and its
    // host matter here.
    frame->makeViews = true;
    uitest::SendKeyDown(frame, VK_SHIFT);
    TestView* select = dynamic_cast<TestView*>(frame->SendToSpreadSelect("SPY", spread, 3));
    uitest::SendKeyUp(frame, VK_SHIFT);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->GetViewKind(), 3);
    EXPECT_EQ(select->linkArgument, 3);
    EXPECT_TRUE(frame->GetFloatFrames().empty());

    for (CBaseFrame* child : Children())
        child->DestroyWindow();
    OptionSkewView::SetServicesSource({});
    SetDataFeed(nullptr);
}

// Print on a view puts its frame on one page per copy of the destination the dialog chose,
// here the toolkit's print-to-file; a cancelled dialog writes nothing.
TEST_F(ViewHostTest, PrintPutsTheViewsFrameOnTheChosenDestination)
{
    const std::string path = test.folder.path + "/printed.pdf";
    const std::string cancelled = test.folder.path + "/cancelled.pdf";
    DWORD askedFlags = 0;
    // Takes the place of the dialog and fills in the destination as a user's choice would. The
    // flags are kept so that the test can check how the dialog was asked for.
    const PrintDialogHook previous = SetPrintDialogHook(
        [&](DWORD flags, PrintDestination* destination)
        {
            askedFlags = flags;
            destination->outputFile = path;
            destination->copies = 2;
            return IDOK;
        });
    Command(kChartCommand);
    ASSERT_EQ(Children().size(), 1u);
    TestView* view = ViewOf(Children()[0]);
    view->SendMessage(WM_COMMAND, ID_VIEW_PRINT);
    // This hook names an output file too but returns IDCANCEL, so the return value alone must
    // decide whether anything is printed.
    SetPrintDialogHook(
        [&](DWORD, PrintDestination* destination)
        {
            destination->outputFile = cancelled;
            return IDCANCEL;
        });
    view->SendMessage(WM_COMMAND, ID_VIEW_PRINT);
    // Both print commands were sent, not posted, so the dialog has been asked for each time before
    // the old hook returns.
    SetPrintDialogHook(previous);

    EXPECT_EQ(askedFlags,
              PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE);
    // Read in binary mode so that no byte of the PDF is changed on the way in.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    // The page tree of a PDF states its number of pages under /Count. One frame printed in two
    // copies must give 2.
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos) << "one page a copy";
    // The file must not exist at all; an empty one left by the cancelled print would open and fail
    // this check.
    EXPECT_FALSE(std::ifstream(cancelled).good());
}
} // namespace
