/*
 * Drives a compare panel through real windows, both by calling its handlers and by sending the
 * window messages that its buttons and scroll bar would raise. The panel cases share a fixture
 * whose callbacks supply labelled spreads and append each criteria the panel sends to one list. A
 * case acts on the panel and then reads the newest entry, or finds the list still empty where
 * nothing should be sent. The scroll arithmetic is also checked alone on plain numbers, and the
 * last case scrolls a repair panel in a host of its own.
 */
#include "views/riskgraph/ComparePanel.h"

#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/window/NonClient.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/theme/VisualManager.h"

#include <gtest/gtest.h>

namespace comparepanel_test
{
// Builds a spread of one call leg. The symbol serves as a label: "made", "primary" or "built"
// tells a case which callback supplied the row.
OptionSpreadData Spread(const std::string& symbol, StrategyType type = strategy_type::LongCall)
{
    OptionSpreadData data;
    OptionSpread::Leg leg;
    leg.symbol = symbol;
    leg.isCall = true;
    leg.strike = 100;
    leg.expiration = 1700000000;
    leg.quantity = 1;
    data.spread.legs.push_back(leg);
    data.spread.strategyType = type;
    return data;
}

// Counts the viewed rows of a criteria. The panel views one row at a time, so 0 or 1 is expected
// however many rows there are.
int ActiveCount(const RiskGraphCommon::CompareCriteria& criteria)
{
    int active = 0;
    for (const OptionSpreadData& data : criteria.spreads)
        active += data.active ? 1 : 0;
    return active;
}

class ComparePanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The handle check keeps later cases in the same process from loading the fonts again.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "graph", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 600), nullptr, 0));
        // Two of these callbacks capture the fixture, so the panel must not outlive it. The
        // criteria callback is how the cases see what the panel sends.
        panel = std::make_unique<ComparePanel>(
            [] { return "IBM"; }, quotes,
            [this](const RiskGraphCommon::CompareCriteria& criteria) { sent.push_back(criteria); },
            [](int type) { return Spread("made", type); }, nullptr, nullptr, nullptr,
            [this](bool) { return primary ? Spread("primary") : Spread("built", strategy_type::LongCall); });
        ASSERT_TRUE(panel->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 500), &host, 3));
    }
    void TearDown() override
    {
        // Destroys the panel while the whole fixture is alive. Left to member destruction, sent
        // would go first, being declared after panel, and the criteria callback would then refer
        // to a dead vector.
        panel.reset();
        uitest::Pump(10);
    }

    CWnd host;
    SpreadQuoteSignal quotes;
    std::unique_ptr<ComparePanel> panel;
    std::vector<RiskGraphCommon::CompareCriteria> sent;
    bool primary = true;
};

TEST_F(ComparePanelTest, OneRowIsViewedAtATime)
{
    // Each user addition sends one criteria and moves the view to the new row, so two additions
    // give two entries, the second with only row 1 active.
    panel->OnAddSpreadOfType(strategy_type::LongCall);
    panel->OnAddSpreadOfType(strategy_type::LongPut);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(ActiveCount(sent.back()), 1);
    EXPECT_TRUE(sent.back().spreads[1].active) << "the new row is the viewed one";
    EXPECT_FALSE(sent.back().combineActiveSpreads);

    CompareSpread* first = panel->GetList().GetRow(0);
    first->OnRowClicked();
    EXPECT_TRUE(sent.back().spreads[0].active);
    EXPECT_EQ(ActiveCount(sent.back()), 1);
    EXPECT_EQ(first->GetViewBox().GetCheck(), BST_CHECKED);
    EXPECT_EQ(panel->GetList().GetRow(1)->GetViewBox().GetCheck(), BST_UNCHECKED);

    // SetCheck changes the box without notifying the row, so the command that a click would raise
    // is sent by hand. Its high word of zero is BN_CLICKED.
    first->GetViewBox().SetCheck(BST_UNCHECKED);
    first->SendMessage(WM_COMMAND, CompareSpread::kViewBoxId, 0);
    EXPECT_EQ(ActiveCount(sent.back()), 0) << "unchecking the viewed row leaves none viewed";

    // Row 1 is viewed first, so that removing it has to pass the view on to the row that remains.
    panel->GetList().GetRow(1)->OnRowClicked();
    panel->GetList().GetRow(1)->SendMessage(WM_COMMAND, CompareSpread::kRemoveId, 0);
    ASSERT_EQ(panel->GetList().GetRowCount(), 1u);
    EXPECT_TRUE(sent.back().spreads[0].active) << "removing the viewed row views the first one";
    // Removing the last row still sends a criteria, an empty one, so the receiver learns that
    // nothing is left to compare.
    panel->GetList().GetRow(0)->SendMessage(WM_COMMAND, CompareSpread::kRemoveId, 0);
    EXPECT_TRUE(sent.back().spreads.empty());
}

TEST_F(ComparePanelTest, TheUserFillsTwentyFiveRowsAtMost)
{
    // Stops one short of the limit: at 24 rows both buttons are enabled, and the copy below makes
    // the 25th.
    for (int i = 0; i < 24; ++i)
        panel->OnAddSpreadOfType(strategy_type::LongCall);
    EXPECT_TRUE(panel->GetAddButton().IsWindowEnabled());
    EXPECT_TRUE(panel->GetCopyButton().IsWindowEnabled());
    panel->OnCopyPrimarySpread();
    EXPECT_FALSE(panel->GetAddButton().IsWindowEnabled());
    EXPECT_FALSE(panel->GetCopyButton().IsWindowEnabled());
    EXPECT_EQ(sent.back().spreads.back().spread.legs[0].symbol, "primary");
    // Calls the handler directly, past the disabled button, to show that the handler itself
    // refuses a 26th row.
    panel->OnAddSpreadOfType(strategy_type::LongCall);
    EXPECT_EQ(panel->GetList().GetRowCount(), 25u);
    EXPECT_GT(panel->GetList().GetScroll().offset, 0) << "the list shows its newest row";

    panel->GetList().GetRow(3)->SendMessage(WM_COMMAND, CompareSpread::kRemoveId, 0);
    EXPECT_TRUE(panel->GetAddButton().IsWindowEnabled());
    // The removal left 24 rows, so the second of these passes the limit, which binds the user's
    // handlers but not AddSpread.
    panel->AddSpread(Spread("view"));
    panel->AddSpread(Spread("view"));
    EXPECT_EQ(panel->GetList().GetRowCount(), 26u) << "the view's own additions are not refused";
}

TEST_F(ComparePanelTest, APageLoadLeavesOnlyTheLastRowChecked)
{
    for (const char* name : {"a", "b", "c"})
        panel->AddSpread(Spread(name));
    EXPECT_TRUE(sent.empty()) << "the view's additions send no criteria";
    // Nothing was sent, so the state is asked for instead. Each addition takes the view from the
    // row before it, which leaves only "c" active.
    const auto criteria = panel->GetCompareCriteria();
    ASSERT_EQ(criteria.spreads.size(), 3u);
    EXPECT_FALSE(criteria.spreads[0].active);
    EXPECT_FALSE(criteria.spreads[1].active);
    EXPECT_TRUE(criteria.spreads[2].active);
    EXPECT_EQ(panel->GetList().GetRow(0)->GetViewBox().GetCheck(), BST_UNCHECKED);

    panel->ReplaceSpread(0, Spread("replaced"));
    EXPECT_EQ(panel->GetCompareCriteria().spreads[0].spread.legs[0].symbol, "replaced");
    EXPECT_TRUE(sent.empty());
}

// The fixture's callback would build a spread for either type, so an empty list shows that the
// panel turns them down itself.
TEST_F(ComparePanelTest, UnknownOrUnclassifiedTypesAddNothing)
{
    panel->OnAddSpreadOfType(0);
    panel->OnAddSpreadOfType(strategy_type::NotClassified);
    EXPECT_EQ(panel->GetList().GetRowCount(), 0u);
    EXPECT_TRUE(sent.empty());
}

// Converts through screen coordinates to the list's client area, so the result does not depend on
// where the host stands. It is negative once the row's top has scrolled out above.
int RowTop(CompareSpreadPanel& list, std::size_t index)
{
    CRect rect;
    list.GetRow(index)->GetWindowRect(&rect);
    list.ScreenToClient(&rect);
    return rect.top;
}

TEST_F(ComparePanelTest, MoreRowsThanFitShowAScrollBarThatMovesTheRows)
{
    CompareSpreadPanel& list = panel->GetList();
    panel->AddSpread(Spread("one"));
    EXPECT_FALSE(list.GetScrollBars().IsBarVisible(true)) << "one row fits";
    for (int i = 0; i < 23; ++i)
        panel->AddSpread(Spread("row"));
    ASSERT_TRUE(list.GetScrollBars().IsBarVisible(true));
    const CMXScrollBars::Bar& bar = list.GetScrollBars().GetBar(true);
    // The bar's maximum is the full content height, while the greatest offset is that height less
    // one page, as Range() gives it.
    EXPECT_EQ(bar.max, list.GetContentHeight());
    EXPECT_EQ(bar.pos, list.GetScroll().Range()) << "the newest row is shown";
    EXPECT_EQ(static_cast<int>(bar.page), list.GetScroll().page);

    // The bar lies in the non-client area, right of the rows.
    CRect client;
    list.GetClientRect(&client);
    EXPECT_GE(bar.rect.left, client.right);

    const int range = list.GetScroll().Range();
    struct Step
    {
        UINT code;
        int thumb;
        int expected;
    };
    // The steps build on each other, starting from the bottom. With a range of 500 and a page of
    // 300 the offsets would run 450, 150, 250, 300. A line is a tenth of the range, and the page
    // step stops at 0.
    const Step steps[] = {
        {SB_LINEUP, 0, range - range / 10},
        {SB_PAGEUP, 0, std::max(range - range / 10 - list.GetScroll().page, 0)},
        {SB_THUMBTRACK, range / 2, range / 2},
        {SB_LINEDOWN, 0, range / 2 + range / 10},
    };
    for (const Step& step : steps)
    {
        const int before = RowTop(list, 0);
        const int from = list.GetScroll().offset;
        list.SendMessage(WM_VSCROLL, MAKEWPARAM(step.code, step.thumb), 0);
        EXPECT_EQ(list.GetScroll().offset, step.expected) << step.code;
        EXPECT_EQ(list.GetScrollBars().GetScrollPos(true), step.expected) << step.code;
        // Rows move against the offset: when it falls by 50, the first row's top rises by 50.
        EXPECT_EQ(RowTop(list, 0), before - (step.expected - from)) << "the rows follow, code " << step.code;
    }

    // A press on the lower arrow scrolls down by a line through the host.
    const int from = list.GetScroll().offset;
    // Three pixels above the bar's bottom edge, halfway across, is inside the lower arrow.
    const CPoint arrow(bar.rect.left + bar.rect.Width() / 2, bar.rect.bottom - 3);
    uitest::SendMouseDown(&list, MK_LBUTTON, arrow);
    uitest::SendMouseUp(&list, MK_LBUTTON, arrow);
    EXPECT_EQ(list.GetScroll().offset, std::min(from + range / 10, range));
}

// Apply returns whether the offset changed, not whether the code was known. From 190 a line down
// gives 210, is cut to 200 and returns true; repeated at 200 it returns false.
TEST(PanelScroll, StepsStayWithinTheRange)
{
    struct Case
    {
        int offset;
        UINT code;
        int thumb;
        int expected;
        bool applied;
    };
    // content 300, page 100: range 200, line 20
    const Case cases[] = {
        {0, SB_LINEUP, 0, 0, false},
        {30, SB_LINEUP, 0, 10, true},
        {10, SB_LINEUP, 0, 0, true},
        {0, SB_LINEDOWN, 0, 20, true},
        {190, SB_LINEDOWN, 0, 200, true},
        {200, SB_LINEDOWN, 0, 200, false},
        {50, SB_PAGEDOWN, 0, 150, true},
        {150, SB_PAGEDOWN, 0, 200, true},
        {50, SB_PAGEUP, 0, 0, true},
        {0, SB_THUMBTRACK, 120, 120, true},
        {0, SB_THUMBPOSITION, 500, 200, true},
        {0, SB_BOTTOM, 0, 200, true},
        {40, 8, 0, 40, false},
    };
    for (const Case& c : cases)
    {
        PanelScroll scroll{c.offset, 100, 300};
        EXPECT_EQ(scroll.Apply(c.code, c.thumb), c.applied) << c.code << " from " << c.offset;
        EXPECT_EQ(scroll.offset, c.expected) << c.code << " from " << c.offset;
    }
}

// The repair panel needs 200 pixels of width in one layout and 400 in the other, plus a scroll
// bar's width when the given height is too small for the column.
TEST(RepairPanel, AsksForTheScrollBarOnlyWhenTheColumnIsShort)
{
    EnsureGuiApplication();
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "graph", WS_POPUP, CRect(0, 0, 600, 600), nullptr, 0));
    RepairPanel panel;
    ASSERT_TRUE(panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 150), &host, 4));
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(panel.GetRequiredWidth(true, 150), 200 + bar);
    EXPECT_EQ(panel.GetRequiredWidth(false, 150), 400 + bar);
    EXPECT_EQ(panel.GetRequiredWidth(true, 201), 200);
    EXPECT_EQ(panel.GetRequiredWidth(false, 400), 400);
    EXPECT_TRUE(panel.NeedsScrolling());
    EXPECT_EQ(panel.GetScroll().page, 150);
    const CMXScrollBars::Bar& vertical = panel.GetScrollBars().GetBar(true);
    ASSERT_TRUE(vertical.visible);
    EXPECT_EQ(vertical.min, 0);
    EXPECT_EQ(vertical.max, 200);
    EXPECT_EQ(vertical.page, 150u);
    const uitest::WindowImage before = uitest::PrintWindowToImage(&panel);
    // The content is 200 high and the page 150, so a page down is cut to the range of 50.
    panel.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(panel.GetScroll().offset, 50);
    EXPECT_EQ(panel.GetScrollBars().GetScrollPos(true), 50);
    const uitest::WindowImage after = uitest::PrintWindowToImage(&panel);
    // Counts the differing pixels in the top left 60 by 20 corner, where the word must stay put
    // while the column scrolls.
    int wordChanged = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            wordChanged += before.Pixel(x, y) != after.Pixel(x, y) ? 1 : 0;
    EXPECT_EQ(wordChanged, 0) << "the word stays where it is";
    // At a height of 300 the content of 200 fits, the range becomes 0 and the offset of 50 has to
    // return to 0.
    panel.MoveWindow(CRect(0, 0, 300, 300));
    EXPECT_EQ(panel.GetScroll().offset, 0) << "clamped once the content fits";
    EXPECT_FALSE(panel.NeedsScrolling());
    EXPECT_FALSE(panel.GetScrollBars().IsBarVisible(true));
}
} // namespace comparepanel_test
