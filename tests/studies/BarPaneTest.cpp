// The bar pane: its painting order, the chart menu it prepares (checks,
// greyed items, study items, target price, trade and strategy items) and the
// quick trade menu.
#include "studies/framework/BarPane.h"
#include "chart/TimeScalePane.h"
#include "chart/tools/LineStudyFactory.h"
#include "platform/menus/Menu.h"
#include "studies/framework/StudyFactory.h"
#include "tests/chart/ChartTestSupport.h"
#include "tests/chart/LineStudyFakes.h"
#include "tests/studies/PaneFakes.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using studytest::PaneStudy;

namespace
{
constexpr double kLastClose = 109.0; // ten daily bars from 100

// The "Chart" pop-up laid out as the pane expects: "Add Study" at 15, the
// "Remove Lines" pop-up at 19 and a "Send To" pop-up with the strategy item.
HMENU ChartMenu()
{
    // The caller owns the menu and must destroy it; DestroyMenu also frees the two pop-ups
    // attached to it.
    HMENU menu = ::CreatePopupMenu();
    // Fifteen entries fill positions 0 to 14, which is what puts "Add Study" at 15. A zero stands
    // for a separator. Adding or removing an entry shifts the positions that the tests check.
    const UINT ids[] = {ID_CHART_OHLC,
                        ID_CHART_CANDLES,
                        ID_CHART_LINE,
                        ID_CROSS_HAIRS,
                        ID_DATA_WINDOW,
                        ID_TOOL_BAR,
                        ID_LOG_SCALE,
                        ID_AUTO_SCALE,
                        ID_GRID,
                        0,
                        34000,
                        34001,
                        34002,
                        ID_REMOVE_ALL_STUDIES,
                        ID_EQUALIZE_PANES};
    for (UINT id : ids)
        ::AppendMenu(menu, id == 0 ? MF_SEPARATOR : MF_STRING, id,
                     id == 0 ? nullptr : std::to_string(id).c_str());
    ::AppendMenu(menu, MF_STRING, 34003, "Add Study"); // 15
    ::AppendMenu(menu, MF_STRING, 34004, "Format..."); // 16
    ::AppendMenu(menu, MF_STRING, 34005, "Print");     // 17
    HMENU sendTo = ::CreatePopupMenu();
    ::AppendMenu(sendTo, MF_STRING, 34006, "Option Chain");
    ::AppendMenu(sendTo, MF_STRING, ID_STRATEGY_BUILDER, "Strategy Builder");
    ::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sendTo), "Send To"); // 18
    HMENU lines = ::CreatePopupMenu();
    ::AppendMenu(lines, MF_STRING, ID_REMOVE_LINES_CURRENT, "For Current Symbol");
    ::AppendMenu(lines, MF_STRING, ID_REMOVE_LINES_ALL, "For All Symbols");
    ::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(lines), "Remove Lines"); // 19
    return menu;
}

// Reads at most `count` ids and stops at the end of a shorter menu. A separator yields 0, and an
// item that opens a pop-up yields the unsigned form of -1.
std::vector<UINT> Ids(HMENU menu, int count)
{
    std::vector<UINT> ids;
    for (int i = 0; i < count && i < ::GetMenuItemCount(menu); ++i)
        ids.push_back(::GetMenuItemID(menu, i));
    return ids;
}

constexpr int kPlacedToolType = 14902;

// The tick count is the test's, so that a click and a drag do not depend on
// how fast the machine delivers the messages.
class ClockedBarPane : public CBarPane
{
public:
    using CBarPane::CBarPane;
    DWORD Now() const override { return now; }
    // Tests advance this by hand. Left unchanged between press and release, it makes a quick
    // click; moved forward, it makes a held button.
    DWORD now = 1000;
};

// Sets up a chart with ten loaded bars and one bar pane inside a plain parent window. The pane
// owns its studies, and `bars` is a view of the first.
class BarPaneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        feed.SetHistory("IBM", chart_test::DailyBars(10));
        ASSERT_TRUE(chart.LoadSymbol("IBM", 0, 0, 0));
        // The history arrives through the feed, so the bar count is valid only after the feed has
        // gone idle.
        ASSERT_TRUE(feed.WaitIdle());
        ASSERT_EQ(chart.GetBarCount(), 10);
        chart.RebuildFonts();
        auto study = std::make_unique<PaneStudy>("Bars");
        // The pointer is taken before the study is moved into the pane. It stays valid as long as
        // the pane does, because the bars study cannot be removed.
        bars = study.get();
        pane = std::make_unique<ClockedBarPane>(&chart, std::move(study));
        // The pane list is filled by hand, which makes this a one-pane chart; the greyed "Equalize
        // Panes" item depends on that.
        chart.panes = {pane.get()};
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 500, 400), nullptr, 0));
        ASSERT_TRUE(pane->Create(nullptr, "Bars", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &parent, 1));
    }

    // The overlay flag is set before the study is inserted. The pane owns the study, so the
    // returned pointer ends when the overlay is removed.
    PaneStudy* AddOverlay(const std::string& title)
    {
        auto study = std::make_unique<PaneStudy>(title);
        study->overlay = true;
        PaneStudy* raw = study.get();
        pane->InsertStudy(std::move(study));
        return raw;
    }

    // The order of these members matters: they are destroyed from the bottom up, so the pane goes
    // before its parent window, the chart and the feed.
    chart_test::InstalledFeed feed;
    CChartInfo chart{kLinkChannelAll, 1, {}, 1};
    CWnd parent;
    PaneStudy* bars = nullptr;
    std::unique_ptr<ClockedBarPane> pane;
};

// Adds a time axis and a selected drawing tool, so that clicks in the pane place lines on known
// bars.
class LinePlacementTest : public BarPaneTest
{
protected:
    void SetUp() override
    {
        BarPaneTest::SetUp();
        line_test::RegisterPlainLine(GetLineStudyPrototypes(), kPlacedToolType, 0);
        chart.timeScalePane = &time;
        // The axis has the same left edge and width as the pane, so an x taken from the axis can
        // be used as a click position in the pane.
        ASSERT_TRUE(time.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 300, 400, 330), &parent, 2));
        time.UpdateVisibleRange(false);
        chart.interactionFlags = 0x10 | 0x20;
        SetSelectedLineTool(kPlacedToolType);
    }
    // The selected tool and the restore switch are shared between tests, so both are put back. The
    // axis is a member of this derived class and is destroyed before the base's chart and pane, so
    // the chart must let go of it here.
    void TearDown() override
    {
        SetSelectedLineTool(line_tool::kPointer);
        SetRestorePointer(true);
        chart.timeScalePane = nullptr;
    }

    int Lines() const { return bars->lineStudies.Count().first; }
    int BarX(int bar) const { return time.IndexToX(bar); }

    CTimeScalePane time{&chart};
};

TEST_F(BarPaneTest, TheBarsStudyIsFirstAndCannotBeRemoved)
{
    EXPECT_EQ(pane->GetFirstStudy(), bars);
    EXPECT_FALSE(bars->removable);
    EXPECT_EQ(pane->GetPaneKind(), 0);
}

TEST_F(BarPaneTest, OverlaysPaintBetweenTheBackgroundsAndTheBars)
{
    std::vector<std::string> log;
    bars->drawLog = &log;
    AddOverlay("Average")->drawLog = &log;
    // Printing makes the pane paint at once, which fills the log. The bars come last and so lie on
    // top of the overlay.
    uitest::PrintWindowToImage(pane.get());
    EXPECT_EQ(log, (std::vector<std::string>{"Bars background", "Average background", "Average", "Bars"}));
}

TEST_F(BarPaneTest, TradeItemsFollowTheTargetAgainstTheLastClose)
{
    struct Case
    {
        double target;
        UINT first;
        UINT second;
    };
    // With a last close of 109, a target of 114 is above the market and offers a buy stop and a
    // sell limit. A target of 104 offers a buy limit and a sell stop, and a target equal to the
    // close counts with the lower ones.
    const Case cases[] = {
        {kLastClose + 5, ID_TICKET_BUY_STOP, ID_TICKET_SELL_LIMIT},
        {kLastClose, ID_TICKET_BUY_LIMIT, ID_TICKET_SELL_STOP},
        {kLastClose - 5, ID_TICKET_BUY_LIMIT, ID_TICKET_SELL_STOP},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        // A new menu for each case, because preparing it inserts items at the front.
        HMENU menu = ChartMenu();
        pane->PrepareContextMenu(menu, c.target);
        EXPECT_EQ(chart.targetPrice, c.target);
        EXPECT_EQ(Ids(menu, 3), (std::vector<UINT>{c.first, c.second, 0})); // then a separator
        ::DestroyMenu(menu);

        HMENU quick = pane->BuildQuickTradeMenu(c.target, false);
        ASSERT_NE(quick, nullptr);
        EXPECT_EQ(Ids(quick, 2), (std::vector<UINT>{c.first, c.second}));
        ::DestroyMenu(quick);
    }
    // The second argument asks for market orders, which replace the stop and limit pair.
    HMENU market = pane->BuildQuickTradeMenu(kLastClose, true);
    EXPECT_EQ(Ids(market, 2), (std::vector<UINT>{ID_TICKET_BUY_MARKET, ID_TICKET_SELL_MARKET}));
    ::DestroyMenu(market);
}

TEST_F(BarPaneTest, WithoutTradingNoTradeItemsAndNoQuickMenu)
{
    feed.SetTradingFlag(false);
    HMENU menu = ChartMenu();
    pane->PrepareContextMenu(menu, kLastClose);
    // With no trade items in front, the first item of the menu keeps position 0.
    EXPECT_EQ(::GetMenuItemID(menu, 0), static_cast<UINT>(ID_CHART_OHLC));
    ::DestroyMenu(menu);
    EXPECT_EQ(pane->BuildQuickTradeMenu(kLastClose, false), nullptr);

    // Trading allowed, but no bars.
    feed.SetTradingFlag(true);
    // Trading is on again, so the missing bars alone must be the reason for the null menu.
    chart.ReleaseData();
    EXPECT_EQ(pane->BuildQuickTradeMenu(kLastClose, false), nullptr);
}

TEST_F(BarPaneTest, ChecksGreyedItemsAndStudyItems)
{
    feed.SetTradingFlag(false); // no trade items ahead of the positions below
    chart.grid = 1;
    chart.crossHairs = 0;
    HMENU menu = ChartMenu();
    pane->PrepareContextMenu(menu, 100);
    // Looks items up by command id. For an id that is not in the menu GetMenuState returns the
    // unsigned form of -1, which is how the absent strategy item is recognised below.
    auto state = [menu](UINT id) { return ::GetMenuState(menu, id, MF_BYCOMMAND); };
    EXPECT_TRUE(state(ID_GRID) & MF_CHECKED);
    EXPECT_FALSE(state(ID_CROSS_HAIRS) & MF_CHECKED);
    EXPECT_TRUE(state(ID_AUTO_SCALE) & MF_CHECKED);
    EXPECT_TRUE(state(static_cast<UINT>(chart.chartType)) & MF_CHECKED);
    // Only the bars in a one-pane chart.
    EXPECT_TRUE(state(ID_REMOVE_ALL_STUDIES) & MF_GRAYED);
    EXPECT_TRUE(state(ID_EQUALIZE_PANES) & MF_GRAYED);
    // No drawing tools: "Remove Lines" greyed; the study pop-ups sit after "Add Study".
    EXPECT_EQ(::GetMenuText(menu, 16, MF_BYPOSITION), "Edit Study");
    EXPECT_EQ(::GetMenuText(menu, 17, MF_BYPOSITION), "Remove Study");
    EXPECT_TRUE(::GetMenuState(menu, 17, MF_BYPOSITION) & MF_GRAYED); // the bars are not removable
    // The two study pop-ups take positions 16 and 17, which pushes "Remove Lines" from 19 to 21.
    EXPECT_EQ(::GetMenuText(menu, 21, MF_BYPOSITION), "Remove Lines");
    EXPECT_TRUE(::GetMenuState(menu, 21, MF_BYPOSITION) & MF_GRAYED);
    // The marker is not in the future: no strategy item.
    EXPECT_EQ(::GetMenuState(menu, ID_STRATEGY_BUILDER, MF_BYCOMMAND), static_cast<UINT>(-1));
    ::DestroyMenu(menu);

    AddOverlay("Average");
    menu = ChartMenu();
    pane->PrepareContextMenu(menu, 100);
    // The overlay gives the command something to remove. It shares the bars' pane, so there is
    // still one pane and nothing to equalize.
    EXPECT_FALSE(::GetMenuState(menu, ID_REMOVE_ALL_STUDIES, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(::GetMenuState(menu, ID_EQUALIZE_PANES, MF_BYCOMMAND) & MF_GRAYED);
    ::DestroyMenu(menu);
}

TEST_F(BarPaneTest, RemovingAnOverlayFromTheMenu)
{
    AddOverlay("Average");
    // The offset from the first id is the study's index in the pane: 0 is the bars study and 1 the
    // overlay.
    pane->SendMessage(WM_COMMAND, ID_REMOVE_STUDY_FIRST + 1, 0);
    EXPECT_EQ(pane->GetStudyCount(), 1);
    // The bars study has no remove item; a stray command leaves it.
    pane->SendMessage(WM_COMMAND, ID_REMOVE_STUDY_FIRST + 0, 0);
    EXPECT_EQ(pane->GetStudyCount(), 1);
}

TEST_F(LinePlacementTest, AClickStartsATwoPointToolAndTheNextClickPlacesIt)
{
    struct Case
    {
        bool restorePointer;
        int toolAfter;
    };
    const Case cases[] = {{true, line_tool::kPointer}, {false, kPlacedToolType}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.restorePointer);
        SetRestorePointer(c.restorePointer);
        SetSelectedLineTool(kPlacedToolType);
        // Both cases run on the same pane and lines pile up, so the check is made against the
        // count at the start of the pass.
        const int before = Lines();
        // A quick click: the button-up does not end the placement.
        uitest::SendMouseDown(pane.get(), MK_LBUTTON, CPoint(BarX(3), 100));
        // The clock has not moved since the press and neither has the pointer, so this counts as a
        // click and leaves the first point waiting for the second.
        uitest::SendMouseUp(pane.get(), MK_LBUTTON, CPoint(BarX(3), 100));
        EXPECT_TRUE(pane->IsPlacingLine());
        EXPECT_TRUE(bars->pendingLine != nullptr);
        // The second click places the last point.
        pane->now += 1000;
        // The press itself completes the line. The release that follows the checks leaves the
        // button up for the next pass.
        uitest::SendMouseDown(pane.get(), MK_LBUTTON, CPoint(BarX(6), 80));
        EXPECT_FALSE(pane->IsPlacingLine());
        EXPECT_EQ(Lines(), before + 1);
        EXPECT_EQ(GetSelectedLineTool(), c.toolAfter);
        uitest::SendMouseUp(pane.get(), MK_LBUTTON, CPoint(BarX(6), 80));
    }
}

TEST_F(LinePlacementTest, PressDragAndReleaseDrawsTheToolInOneGesture)
{
    uitest::SendMouseDown(pane.get(), MK_LBUTTON, CPoint(BarX(2), 100));
    uitest::SendMouseMove(pane.get(), CPoint(BarX(5), 90), MK_LBUTTON);
    // Together with the move from bar 2 to bar 5, the 400 ticks make this a drag, so the release
    // sets the second point instead of waiting for another click.
    pane->now += 400; // held longer than a click
    uitest::SendMouseUp(pane.get(), MK_LBUTTON, CPoint(BarX(5), 90));
    EXPECT_FALSE(pane->IsPlacingLine());
    EXPECT_EQ(Lines(), 1);
}

TEST_F(LinePlacementTest, ARightClickDiscardsThePlacementThenResetsTheTool)
{
    uitest::SendMouseDown(pane.get(), MK_LBUTTON, CPoint(BarX(2), 100));
    uitest::SendMouseUp(pane.get(), MK_LBUTTON, CPoint(BarX(2), 100));
    ASSERT_TRUE(pane->IsPlacingLine());

    // The first right click drops the unfinished line but keeps the tool selected. Only the next
    // one, with nothing being placed, goes back to the pointer.
    uitest::SendMouseUp(pane.get(), MK_RBUTTON, CPoint(BarX(3), 100));
    EXPECT_FALSE(pane->IsPlacingLine());
    EXPECT_EQ(bars->pendingLine, nullptr);
    EXPECT_EQ(Lines(), 0);
    EXPECT_EQ(GetSelectedLineTool(), kPlacedToolType);

    uitest::SendMouseUp(pane.get(), MK_RBUTTON, CPoint(BarX(3), 100));
    EXPECT_EQ(GetSelectedLineTool(), line_tool::kPointer);
}

TEST_F(BarPaneTest, TheChartMenuResourceHasTheLayoutThePaneSetsUp)
{
    // Uses the menu from the resource in place of the handmade ChartMenu. Moving an item there
    // without adjusting the pane's position constants breaks the checks below.
    HMENU menu = pane->LoadChartMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(::GetMenuText(menu, CBarPane::kStudyItemsPosition - 1, MF_BYPOSITION), "Add Study");
    EXPECT_EQ(::GetMenuText(menu, CBarPane::kRemoveLinesPosition, MF_BYPOSITION), "Remove Lines");

    // "Add Study" offers every study type of the factory in the factory's order.
    HMENU add = ::GetSubMenu(menu, static_cast<int>(CBarPane::kStudyItemsPosition - 1));
    const std::vector<int>& order = GetAddStudyMenuOrder();
    // The sizes are compared first, so the loop does not index past the end of either list.
    ASSERT_EQ(::GetMenuItemCount(add), static_cast<int>(order.size()));
    for (size_t i = 0; i < order.size(); ++i)
    {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(::GetMenuItemID(add, static_cast<int>(i)), static_cast<UINT>(order[i]));
        // A zero in the order marks a separator, which has no study type whose text could be
        // compared.
        if (order[i] != 0)
        {
            EXPECT_EQ(::GetMenuText(add, static_cast<UINT>(i), MF_BYPOSITION),
                      FindStudyType(order[i])->menuText);
        }
    }

    feed.SetTradingFlag(false);
    pane->PrepareContextMenu(menu, 100);
    EXPECT_TRUE(::GetMenuState(menu, static_cast<UINT>(chart.chartType), MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(::GetMenuText(menu, CBarPane::kStudyItemsPosition, MF_BYPOSITION), "Edit Study");
    // The two study pop-ups inserted ahead of it move "Remove Lines" down by two.
    EXPECT_TRUE(::GetMenuState(menu, CBarPane::kRemoveLinesPosition + 2, MF_BYPOSITION) & MF_GRAYED);
    ::DestroyMenu(menu);
}
} // namespace
