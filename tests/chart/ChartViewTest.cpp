// The chart window and its pages on real hidden windows and a fake feed:
// tabs added, closed and limited, commands reaching the active page's chart
// only, the pages kept in a page record, symbols announced to the symbol bar
// and exchanged over link channels, typed keys, and the tool bars.
#include "chart/MultiChartView.h"

#include "chart/ChartInfo.h"
#include "chart/ChartPane.h"
#include "chart/ViewShell.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/menus/CmdUI.h"
#include "platform/menus/Menu.h"
#include "platform/menus/MenuLook.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"
#include "ui/toolbars/LineToolMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

using chart_test::InstalledFeed;

namespace
{
// A chart pane that records the commands it is sent and answers those it is told to.
class RecordingPane : public CChartPane
{
public:
    // Takes the channel from the page that creates the pane, so the pane starts on its page's
    // channel.
    explicit RecordingPane(int linkChannel) : CChartPane(linkChannel, -1) {}

    // Answers from the map that tests fill in; a command not listed counts as 0.
    int CountStudies(int commandId) const override
    {
        const auto found = studies.find(commandId);
        return found == studies.end() ? 0 : found->second;
    }
    int GetCurrentLineTool() const override { return lineTool; }

    std::vector<UINT> commands;
    std::map<int, int> studies;
    int lineTool = 14000;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const UINT id = LOWORD(wParam);
        // A zero lParam means the command came from a menu or accelerator, not from a control.
        // Commands in these ranges are recorded and reported as handled, so no real study or tool
        // is started. Everything else goes to the base class.
        if (lParam == 0 && ((id >= 32800 && id <= 33799) || (id >= 14000 && id <= 14999) || id == 33806))
        {
            commands.push_back(id);
            return TRUE;
        }
        return CChartPane::OnCommand(wParam, lParam);
    }
};

// Reads the window's own style bit. IsWindowVisible also asks the parents, and would answer false
// for every bar while the view itself is hidden.
bool Shown(CWnd& wnd)
{
    return (wnd.GetStyle() & WS_VISIBLE) != 0;
}

RecordingPane& PaneOf(CChartView* page)
{
    // The cast holds only for pages built with RecordingFactory.
    return static_cast<RecordingPane&>(page->GetChartPane());
}

ChartPaneFactory RecordingFactory()
{
    return [](int linkChannel) { return std::make_unique<RecordingPane>(linkChannel); };
}

// The shell's default symbol and the page-modified mark.
class TestShell : public IViewShell
{
public:
    CWnd* GetMainWindow() override { return nullptr; }
    bool IsPageModified() const override { return modified; }
    void MarkPageModified() override { modified = true; }
    std::string GetAppTitle() const override { return "Test"; }
    std::unique_ptr<CPrintJob> RunPrintDialog(CWnd*, DWORD) override { return nullptr; }
    void FloatView(CBaseChartWnd*) override {}
    // Supplies the symbol for tabs added by command. Period 0 goes with it, and true says that a
    // default exists.
    bool GetDefaultSymbol(std::string& symbol, int& period) const override
    {
        symbol = defaultSymbol;
        period = 0;
        return true;
    }

    bool modified = false;
    std::string defaultSymbol = "IBM";
};

class ChartViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The glyph bars take their size from the glyph font.
        GetPrivateFonts().Load();
        // The shell is a member of the fixture, so TearDown takes the pointer back before the
        // shell is destroyed. Views are locals of the tests and are gone by then.
        SetViewShell(&shell);
    }
    void TearDown() override { SetViewShell(nullptr); }

    std::unique_ptr<CMultiChartView> MakeView(int linkChannel = kLinkChannelNone)
    {
        auto view = std::make_unique<CMultiChartView>(linkChannel, RecordingFactory());
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns nothing.
        EXPECT_TRUE(
            view->CreateEx(0, nullptr, "", WS_POPUP | WS_CLIPCHILDREN, CRect(0, 0, 800, 600), nullptr, 0));
        return view;
    }

    std::string PathIn(const std::string& name)
    {
        return (std::filesystem::path(testing::TempDir()) / name).string();
    }

    InstalledFeed feed;
    TestShell shell;
};

// Records what is published on a channel.
struct ChannelListener
{
    // The slot captures this, so a listener must stay where it was built. The scoped connection
    // ends the subscription when the listener is destroyed.
    explicit ChannelListener(int channel)
        : connection(LinkManager::GetInstance().Connect(
              channel,
              LinkManager::Slot([this](const LinkPayload& payload) { heard.push_back(payload.GetText()); })))
    {
    }
    boost::signals2::scoped_connection connection;
    std::vector<std::string> heard;
};

TEST_F(ChartViewTest, TabsAreAddedUpToTwentyFiveAndTheLastOneStays)
{
    auto view = MakeView();
    ASSERT_EQ(view->GetPageCount(), 1);
    // The first page waits for its creator's template and symbol.
    EXPECT_TRUE(view->GetPage(0)->GetChartInfo().symbol.empty());
    EXPECT_EQ(view->GetTabCtrl().GetTabLabel(0), "Chart");

    view->SendMessage(WM_COMMAND, ID_CHART_TAB_ADD, 0);
    ASSERT_EQ(view->GetPageCount(), 2);
    EXPECT_EQ(view->GetActiveIndex(), 1);
    CChartView* added = view->GetPage(1);
    // Unlike the first page, a tab added by command gets the shell's default symbol straight away.
    EXPECT_EQ(added->GetChartInfo().symbol, "IBM");

    // Two pages exist already, so counting from 2 brings the view exactly to the limit.
    for (int i = 2; i < CMultiChartView::kMaxPages; ++i)
        view->SendMessage(WM_COMMAND, ID_CHART_TAB_ADD, 0);
    EXPECT_EQ(view->GetPageCount(), 25);
    EXPECT_FALSE(view->GetTabCtrl().GetAddButton().IsWindowEnabled());
    // Sent straight to the view, past the disabled button: the view has to keep the limit itself.
    view->SendMessage(WM_COMMAND, ID_CHART_TAB_ADD, 0);
    EXPECT_EQ(view->GetPageCount(), 25);

    // Closing takes the active tab; the neighbour becomes active.
    view->GetTabCtrl().SetActiveTab(3);
    CChartView* closing = view->GetPage(3);
    // When page 3 closes, the old page 4 moves into its place and becomes active.
    CChartView* next = view->GetPage(4);
    view->SendMessage(WM_COMMAND, ID_CHART_TAB_CLOSE, 0);
    EXPECT_EQ(view->GetPageCount(), 24);
    EXPECT_EQ(view->GetActivePage(), next);
    // Only compares addresses. The closed page may no longer exist, so its pointer must not be
    // followed.
    for (int i = 0; i < view->GetPageCount(); ++i)
        EXPECT_NE(view->GetPage(i), closing);
    EXPECT_TRUE(view->GetTabCtrl().GetAddButton().IsWindowEnabled());

    while (view->GetPageCount() > 1)
        view->SendMessage(WM_COMMAND, ID_CHART_TAB_CLOSE, 0);
    // Closing the only page is ignored, so the view always has an active one.
    view->SendMessage(WM_COMMAND, ID_CHART_TAB_CLOSE, 0);
    EXPECT_EQ(view->GetPageCount(), 1);
    EXPECT_NE(view->GetActivePage(), nullptr);
}

TEST_F(ChartViewTest, CommandsAndRequestsReachTheActivePageOnly)
{
    auto view = MakeView();
    // The new page becomes active and has no symbol; the checks on the second page below depend on
    // both.
    view->AddPage(true, false);
    CChartView* first = view->GetPage(0);
    CChartView* second = view->GetPage(1);

    // A menu command (routed) and a plain WM_COMMAND both reach the active chart.
    view->SendMessage(WM_COMMAND, 32805, 0);
    EXPECT_TRUE(view->OnCmdMsg(33806, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(PaneOf(first).commands.empty());
    EXPECT_EQ(PaneOf(second).commands, (std::vector<UINT>{32805, 33806}));
    // The recording pane does not take 40000, and nothing else on the route does, so the view must
    // report it as not handled.
    EXPECT_FALSE(view->OnCmdMsg(40000, CN_COMMAND, nullptr, nullptr));

    view->GetTabCtrl().SetActiveTab(0);
    view->SetSymbol("MSFT", kLinkChannelAll, 0, 0, 1);
    EXPECT_EQ(first->GetChartInfo().symbol, "MSFT");
    EXPECT_TRUE(second->GetChartInfo().symbol.empty());

    // The view's link channel is that of its active page; the other page keeps its own.
    view->SetLinkChannel(3);
    EXPECT_EQ(view->GetLinkChannel(), 3);
    EXPECT_EQ(second->GetLinkChannel(), kLinkChannelNone);

    // The per-application study limit counts every page.
    PaneOf(first).studies[32805] = 2;
    PaneOf(second).studies[32805] = 1;
    // 2 + 1 = 3, although only the first page is active.
    EXPECT_EQ(view->CountStudiesOfCommand(32805), 3);
}

TEST_F(ChartViewTest, APageRecordReopensEveryTabWithItsSymbolAndTheActiveTab)
{
    const std::string path = PathIn("chart-tabs.kvp");
    {
        auto view = MakeView();
        view->AddPage(false, false);
        view->AddPage(false, false);
        const char* symbols[] = {"IBM", "MSFT", "SPY"};
        // The first two pages get period -1 and the third 0, so a mix-up of pages would show in
        // the intervals too.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(view->GetPage(i)->SetSymbol(symbols[i], 0, i == 2 ? 0 : -1, 0, 1));
        // Mask 3 is bits 1 and 2, the first two tool bars. Bar 3 belongs to bit 8 and must be
        // hidden after loading.
        view->GetPage(2)->GetChartInfo().toolBarMask = 3;
        // The middle tab is neither the first nor the last, so index 1 after loading has to come
        // from the record.
        view->GetTabCtrl().SetActiveTab(1);

        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        view->SaveSettings(store);
        store.Close();
    }
    auto view = MakeView();
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    view->LoadSettings(store, 1);
    ASSERT_EQ(view->GetPageCount(), 3);
    EXPECT_EQ(view->GetActiveIndex(), 1);
    EXPECT_EQ(view->GetPage(0)->GetChartInfo().symbol, "IBM");
    EXPECT_EQ(view->GetPage(0)->GetChartInfo().interval, -1);
    EXPECT_EQ(view->GetPage(1)->GetChartInfo().symbol, "MSFT");
    EXPECT_EQ(view->GetPage(2)->GetChartInfo().symbol, "SPY");
    EXPECT_EQ(view->GetPage(2)->GetChartInfo().toolBarMask, 3);
    EXPECT_FALSE(Shown(view->GetPage(2)->GetToolBar(3)));
    // Each tab is titled by its chart once the chart's data arrives.
    feed.WaitIdle();
    // The title changes through messages, so the queue is pumped until it does, for at most five
    // seconds.
    EXPECT_TRUE(uitest::PumpUntil(
        [&] { return view->GetTabCtrl().GetTabLabel(1) == view->GetPage(1)->GetShortTitle(); }, 5000));
    // Period -1 reads as "Weekly" in the short title.
    EXPECT_EQ(view->GetTabCtrl().GetTabLabel(1), "MSFT-Weekly");
}

TEST_F(ChartViewTest, ARecordWithoutPagesKeepsThePageTheViewMade)
{
    const std::string path = PathIn("chart-no-tabs.kvp");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        // Writes by hand the groups of a page record: an outer group with three inside, of which
        // the middle one holds the page count and the active page, both 0.
        store.BeginGroup();
        store.BeginGroup();
        store.EndGroup();
        store.BeginGroup();
        store.WriteInt(CMultiChartView::kTagPageCount, 0);
        store.WriteInt(CMultiChartView::kTagActivePage, 0);
        store.EndGroup();
        store.BeginGroup();
        store.EndGroup();
        store.EndGroup();
        store.Close();
    }
    auto view = MakeView();
    CChartView* own = view->GetPage(0);
    // Gives the page a symbol first, so a page that was replaced or reset by loading would be
    // noticed.
    ASSERT_TRUE(own->SetSymbol("QQQ", 0, 0, 0, 1));
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    view->LoadSettings(store, 1);
    ASSERT_EQ(view->GetPageCount(), 1);
    // The very same page object, not a new one put in its place.
    EXPECT_EQ(view->GetPage(0), own);
    EXPECT_EQ(own->GetChartInfo().symbol, "QQQ");
}

TEST_F(ChartViewTest, TheSymbolBarFollowsTheChartAndHandsItsEntriesToIt)
{
    auto view = MakeView();
    CChartView* page = view->GetActivePage();
    std::vector<ChartCriteria> announced;
    boost::signals2::scoped_connection heard = page->criteriaAnnounced.connect(
        [&](const ChartCriteria& criteria) { announced.push_back(criteria); });

    ASSERT_TRUE(page->SetSymbol("AAPL", 0, -1, 0, 1));
    // The announcement comes from within SetSymbol, so no messages need pumping and no data has to
    // arrive first.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].symbol, "AAPL");
    EXPECT_EQ(page->GetSymbolBar().GetSymbol(), "AAPL");
    EXPECT_EQ(page->GetSymbolBar().GetPeriod(), -1);

    // A refused symbol (the one shown already) announces nothing.
    EXPECT_FALSE(page->SetSymbol("AAPL", 0, -1, 0, 1));
    EXPECT_EQ(announced.size(), 1u);

    // What the user confirms in the bar is loaded, trimmed.
    page->GetSymbolBar().m_symbolHandler("  MSFT ", 0);
    // "  MSFT " loses the blanks on both sides before it is loaded, and the bar then shows the
    // trimmed form.
    EXPECT_EQ(page->GetChartInfo().symbol, "MSFT");
    EXPECT_EQ(page->GetSymbolBar().GetSymbol(), "MSFT");
}

TEST_F(ChartViewTest, LinkedPagesPublishTheirSymbolsAndFollowEachOther)
{
    ChannelListener channel2(2);
    auto left = MakeView(2);
    auto right = MakeView(2);
    auto unlinked = MakeView(kLinkChannelNone);
    CChartView* leftPage = left->GetActivePage();
    CChartView* rightPage = right->GetActivePage();
    CChartView* alone = unlinked->GetActivePage();

    leftPage->OnSymbolEntered("IBM", 0);
    // One entry only: the page that follows loads the symbol without publishing it again, which
    // would otherwise go round between linked charts.
    EXPECT_EQ(channel2.heard, std::vector<std::string>{"IBM"});
    EXPECT_EQ(rightPage->GetChartInfo().symbol, "IBM");
    EXPECT_TRUE(alone->GetChartInfo().symbol.empty());

    // A chart on no channel neither publishes nor hears.
    alone->OnSymbolEntered("SPY", 0);
    EXPECT_EQ(channel2.heard.size(), 1u);
    LinkManager::GetInstance().PublishText(kLinkChannelAll, "QQQ");
    LinkManager::GetInstance().PublishText(2, "QQQ");
    // Neither text reaches the page on no channel, not even the one published on kLinkChannelAll.
    EXPECT_EQ(alone->GetChartInfo().symbol, "SPY");
    EXPECT_EQ(leftPage->GetChartInfo().symbol, "QQQ");

    // Moving a page to another channel publishes there and stops hearing the old one.
    ChannelListener channel4(4);
    rightPage->SetLinkChannel(4);
    // Joining a channel publishes the page's present symbol there at once. It is "QQQ", which the
    // page had followed on channel 2.
    EXPECT_EQ(channel4.heard, std::vector<std::string>{"QQQ"});
    LinkManager::GetInstance().PublishText(2, "DIA");
    EXPECT_EQ(rightPage->GetChartInfo().symbol, "QQQ");
    rightPage->SetLinkChannel(kLinkChannelNone);
    LinkManager::GetInstance().PublishText(4, "DIA");
    EXPECT_EQ(rightPage->GetChartInfo().symbol, "QQQ");
}

TEST_F(ChartViewTest, KeysTypedInTheChartStartSymbolOrPeriodEntry)
{
    auto view = MakeView();
    CChartView* page = view->GetActivePage();
    page->SetSymbol("IBM", 0, 15, 0, 1);
    view->ShowWindow(SW_SHOW);
    struct Case
    {
        int key;
        bool expands;
        const char* symbolText; // null: unchanged
    };
    // A letter or '=' begins a symbol and replaces the text in the symbol box. A digit or '.'
    // begins a period, so the bar expands but the symbol stays "IBM". '!' begins neither, and the
    // bar stays closed.
    const Case cases[] = {
        {'A', true, "A"}, {'=', true, "="}, {'5', true, nullptr}, {'.', true, nullptr}, {'!', false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<char>(c.key));
        // Puts the bar back to its collapsed state with known contents, so no key inherits what
        // the one before it typed.
        page->GetSymbolBar().OnCriteria({"IBM", 15});
        ASSERT_FALSE(page->GetSymbolBar().IsExpanded());
        page->GetChartInfo().OnChar(c.key);
        EXPECT_EQ(page->GetSymbolBar().IsExpanded(), c.expands);
        std::string text;
        page->GetSymbolBar().GetSymbolBox().GetWindowText(text);
        EXPECT_EQ(text, c.symbolText != nullptr ? c.symbolText : "IBM");
    }
    std::string period;
    page->GetSymbolBar().OnCriteria({"IBM", 15});
    page->GetChartInfo().OnChar('5');
    page->GetSymbolBar().GetPeriodBox().GetWindowText(period);
    // The typed digit replaces the old period; appending it to 15 would give "155".
    EXPECT_EQ(period, "5");
}

TEST_F(ChartViewTest, TheToolBarChooserKeepsOneDrawingToolBarAndAtLeastOneBar)
{
    auto view = MakeView();
    CChartView* page = view->GetActivePage();
    CChartInfo& chart = page->GetChartInfo();
    // 15 is 1 + 2 + 4 + 8, which shows bars 0 to 3. Bar 4 has bit 16.
    ASSERT_EQ(chart.toolBarMask, 15);
    EXPECT_TRUE(Shown(page->GetToolBar(3)));
    EXPECT_FALSE(Shown(page->GetToolBar(4)));

    // The drawing-tool bar replaces the drawing-tool menu button, and back.
    EXPECT_TRUE(page->ApplyToolBarChoice(16));
    // Bits 8 and 16 exclude each other: choosing 16 turns 15 into 7 + 16 = 23, and choosing 8
    // brings back 15.
    EXPECT_EQ(chart.toolBarMask, 7 | 16);
    EXPECT_TRUE(Shown(page->GetToolBar(4)));
    EXPECT_FALSE(Shown(page->GetToolBar(3)));
    EXPECT_TRUE(page->ApplyToolBarChoice(8));
    EXPECT_EQ(chart.toolBarMask, 15);
    EXPECT_TRUE(shell.modified);

    // Choosing an item that is already on turns it off, so the mask goes from 15 to 14, 12 and
    // then 8.
    for (int item : {1, 2, 4})
        EXPECT_TRUE(page->ApplyToolBarChoice(item));
    EXPECT_EQ(chart.toolBarMask, 8);
    // Bit 8 is the last one left. Turning it off would leave no bar, so the choice is refused and
    // the mask stays.
    EXPECT_FALSE(page->ApplyToolBarChoice(8));
    EXPECT_EQ(chart.toolBarMask, 8);
}

TEST_F(ChartViewTest, WithoutToolBarsTheChartStartsAtTheLeftEdgeBelowTheBand)
{
    auto view = MakeView();
    CChartView* page = view->GetActivePage();
    CWnd& pane = page->GetChartPane();
    CRect withBars;
    pane.GetWindowRect(&withBars);
    // GetWindowRect gives screen coordinates; they are converted to the page's own so that an edge
    // at 0 means the page's edge.
    page->ScreenToClient(&withBars);
    EXPECT_GT(withBars.left, 0);

    // The symbol bar's button toggles the bars.
    page->SendMessage(WM_COMMAND, ID_CHART_TOGGLE_TOOL_BARS, 0);
    EXPECT_EQ(page->GetChartInfo().toolBarsShown, 0);
    for (int i = 0; i < CChartView::kToolBarCount; ++i)
        EXPECT_FALSE(Shown(page->GetToolBar(i)));
    CRect without;
    pane.GetWindowRect(&without);
    page->ScreenToClient(&without);
    CRect client;
    page->GetClientRect(&client);
    EXPECT_EQ(without.left, 0);
    // Only the left edge moves. The symbol bar's band above the chart keeps its height with or
    // without tool bars.
    EXPECT_EQ(without.top, withBars.top);
    EXPECT_GE(without.top, page->GetSymbolBar().GetCurrentSize().cy);
    EXPECT_EQ(without.right, client.right);
    EXPECT_EQ(without.bottom, client.bottom);
}

TEST_F(ChartViewTest, ToolBarButtonsAndTheDrawingToolMenuReachTheChart)
{
    auto view = MakeView();
    view->ShowWindow(SW_SHOW);
    CChartView* page = view->GetActivePage();
    RecordingPane& pane = PaneOf(page);

    // "Home" on the size-and-position bar.
    CMXGlyphToolBar& sizes = page->GetToolBar(2);
    const int home = sizes.CommandToIndex(33806);
    // Checked before the index is used to find the button's rectangle.
    ASSERT_GE(home, 0);
    CRect rect;
    sizes.GetItemRect(home, &rect);
    uitest::SendClick(&sizes, MK_LBUTTON, rect.CenterPoint());
    // The click leads to the command through the message queue. If it never arrives, the wait ends
    // after five seconds and the comparison below fails.
    uitest::PumpUntil([&] { return !pane.commands.empty(); }, 5000);
    EXPECT_EQ(pane.commands, std::vector<UINT>{33806});
}

// A page on its own whose pop-ups answer at once.
class PopupPage : public CChartView
{
public:
    PopupPage() : CChartView(nullptr, kLinkChannelNone, RecordingFactory()) {}

    UINT chosenTool = 0;
    int offeredTool = -1;
    std::vector<int> defaultsEdited;

protected:
    // Stands in for the menu, which would otherwise wait for a user. It keeps the tool it was
    // asked to check and returns the prepared choice, where 0 means cancelled.
    UINT TrackLineToolMenu(int checkedTool, CPoint) override
    {
        offeredTool = checkedTool;
        return chosenTool;
    }
    bool EditLineToolDefaults(int toolId) override
    {
        defaultsEdited.push_back(toolId);
        return true;
    }
};

TEST_F(ChartViewTest, TheDrawingToolMenuChoosesTheChartsToolAndShowsItsGlyph)
{
    PopupPage page;
    ASSERT_TRUE(page.Create(nullptr, "Chart", WS_POPUP | WS_CLIPCHILDREN, CRect(0, 0, 700, 500)));
    RecordingPane& pane = PaneOf(&page);
    pane.lineTool = 14002;
    page.chosenTool = 14003;
    page.SendMessage(WM_COMMAND, ID_CHART_LINE_TOOL_MENU, 0);
    // The menu is offered with the chart's current tool checked; the tool chosen from it then
    // reaches the pane as a command.
    EXPECT_EQ(page.offeredTool, 14002);
    EXPECT_EQ(pane.commands, std::vector<UINT>{14003});

    // Cancelling the menu chooses nothing.
    page.chosenTool = 0;
    page.SendMessage(WM_COMMAND, ID_CHART_LINE_TOOL_MENU, 0);
    EXPECT_EQ(pane.commands.size(), 1u);

    // The button pictures the current tool.
    pane.lineTool = 14003;
    CCmdUI update;
    update.m_nID = ID_CHART_LINE_TOOL_MENU;
    // Runs the update handler directly, so the button's glyph can be checked without waiting for
    // idle time.
    EXPECT_TRUE(page.OnCmdMsg(ID_CHART_LINE_TOOL_MENU, CN_UPDATE_COMMAND_UI, &update, nullptr));
    CMXGlyphToolBar& menuBar = page.GetToolBar(kToolBarLineToolMenu);
    EXPECT_EQ(menuBar.GetButton(0)->m_strText, std::string(1, GetLineToolGlyph(14003)));

    // A posted request opens a tool's defaults.
    page.PostMessage(WM_EDIT_TOOL_DEFAULTS, 14005, 0);
    // The request is posted, not sent, so it is handled only while messages are pumped.
    uitest::PumpUntil([&] { return !page.defaultsEdited.empty(); }, 5000);
    EXPECT_EQ(page.defaultsEdited, std::vector<int>{14005});
    // The page is a local object, so its window is destroyed while the object still exists.
    page.DestroyWindow();
}

// A pop-up the chart view owns shows its frame in the scheme's printed edge colour: the view
// finds the menu's window when the pop-up is prepared, and the window prints its frame.
TEST_F(ChartViewTest, ThePopUpsTheViewOwnsShowTheSchemesFrame)
{
    auto view = MakeView();
    CChartView* page = view->GetActivePage();
    const CMXColorScheme& scheme = GetColorScheme();
    ASSERT_NE(scheme.lightEdge, GetMenuLook().Border()) << "the two frames must differ to tell them apart";
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 101, "Item");
    COLORREF corner = 0;
    COLORREF inside = 0;
    // TrackPopupMenu does not return while the menu is open, so the check has to run from inside
    // its message loop. It is a named function so that it can post itself again.
    std::function<void()> look = [&]
    {
        CWnd* menuWindow = GetOpenMenuWindow();
        if (menuWindow == nullptr || !menuWindow->IsWindowVisible())
        {
            // The menu's window may not be there or visible yet; the check goes back into the
            // queue and tries later.
            PostToUiThread(look);
            return;
        }
        const uitest::WindowImage image = uitest::PrintWindowToImage(menuWindow);
        // Halfway down the left edge lies the frame. Two rows below the top, in the middle, lies
        // the background inside it.
        corner = image.Pixel(0, image.height / 2);
        inside = image.Pixel(image.width / 2, 2);
        // Closes the menu, without which TrackPopupMenu would not return and the test would hang.
        EndMenu();
    };
    PostToUiThread(look);
    // With TPM_RETURNCMD the result is the chosen item, and 0 when the menu closes without a
    // choice.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, page->GetSafeHwnd()), 0);
    DestroyMenu(menu);
    EXPECT_EQ(corner, scheme.lightEdge);
    EXPECT_EQ(inside, GetMenuLook().Background());
}

// A menu the chart view owns is given the print painter as it opens, once: telling the view
// again that it opens changes nothing.
TEST_F(ChartViewTest, TheOpenMenuWindowIsGivenThePrintPainterOnInitMenu)
{
    auto view = MakeView();
    CChartView* page = view->GetActivePage();
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 101, "Item");
    WNDPROC before = nullptr;
    WNDPROC after = nullptr;
    WNDPROC ownProcedure = GetWindowProc(page->GetSafeHwnd());
    PostToUiThread(
        [&]
        {
            if (CWnd* menuWindow = GetOpenMenuWindow())
            {
                // The menu is already open here, so the view has been told of it once and the
                // painter is in place. The message sent next is the second one, and the window
                // procedure must not change again.
                before = GetWindowProc(menuWindow->GetSafeHwnd());
                page->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(menu));
                after = GetWindowProc(menuWindow->GetSafeHwnd());
            }
            EndMenu();
        });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, page->GetSafeHwnd()), 0);
    DestroyMenu(menu);
    // Stays null if no menu window was found. Then both values would be null and the last
    // comparison would pass without testing anything.
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before, ownProcedure);
    EXPECT_EQ(after, before);
}
} // namespace
