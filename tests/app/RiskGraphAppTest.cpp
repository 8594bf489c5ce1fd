// The risk graph opened from the main frame on the fake feed: its window with
// the plot and axes, the underlying's quotes reaching it through one timer,
// its zoom, its modes, and its going while quotes still arrive.
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/util/PrivateFonts.h"
#include "views/riskgraph/RiskGraphChildren.h"
#include "views/riskgraph/RiskGraphView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace riskgraphapp
{
using apptest::AppUnderTest;

class RiskGraphAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // Dialog units and glyph sizes come from the shared fonts.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        frame->makeViews = false;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1200, 800);
        SetDataFeed(&test.services->feed);
    }
    void TearDown() override
    {
        std::vector<CMDIChildWnd*> children;
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            children.push_back(child);
        for (CMDIChildWnd* child : children)
            child->DestroyWindow();
        uitest::Pump(20);
        SetDataFeed(nullptr);
    }

    void PushLast(const std::string& symbol, double price)
    {
        CFakeFeed::Quote quote;
        quote.last = price;
        quote.bid = price - 0.05;
        quote.ask = price + 0.05;
        quote.time = 5000;
        test.services->feed.PushQuote(symbol, quote);
    }

    RiskGraphView* Open(const std::string& symbol)
    {
        return dynamic_cast<RiskGraphView*>(frame->OpenRiskGraphForSymbol(symbol, -1));
    }

    AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
};

TEST_F(RiskGraphAppTest, OpensFromTheMainFrameWithItsPanesAndFollowsTheUnderlying)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetViewKind(), kViewKindRiskGraph);
    EXPECT_EQ(view->GetChart().m_symbol, "IBM");
    ASSERT_TRUE(view->HasChildren());
    RiskGraphChildren& children = view->GetChildren();

    // The plot fills the area above the price axis, left of the value axis.
    CRect plot;
    children.plotPane.GetWindowRect(&plot);
    CRect axis;
    children.underlyingPricePane.GetWindowRect(&axis);
    CRect values;
    children.priceScalePane.GetWindowRect(&values);
    EXPECT_GT(plot.Width(), 200);
    EXPECT_GT(plot.Height(), 100);
    EXPECT_EQ(axis.left, plot.left);
    EXPECT_EQ(axis.right, plot.right);
    EXPECT_GE(axis.top, plot.bottom);
    EXPECT_EQ(values.left, plot.right);
    EXPECT_FALSE(children.greekPane.IsWindowVisible()) << "no greek pane at first";
    EXPECT_FALSE(children.comparePanel->IsWindowVisible()) << "single spread mode";

    // Two quotes before the UI thread runs: one tick sets the price.
    PushLast("IBM", 101.0);
    PushLast("IBM", 102.0);
    ASSERT_TRUE(test.services->feed.WaitIdle());
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetChart().m_underlyingPrice == 102.0; }));
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->GetFeedState().TimerRunning(); }));
    const ValueScaleBadge* badge = view->GetChart().m_scales[0].GetBadge(1);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->value, 102.0) << "the price badge is set on the UI thread";

    // Zoom In by the holder's button scales the price axis by 2^(1/4); four presses halve the span.
    const ValueScale& scale = view->GetChart().m_scales[0];
    const double span = scale.max - scale.min;
    for (int i = 0; i < 4; ++i)
        children.buttonHolder->SendMessage(WM_COMMAND, riskgraph_ids::kZoomIn, 0);
    EXPECT_NEAR(scale.max - scale.min, span / 2.0, 1e-9);
}

TEST_F(RiskGraphAppTest, CompareModeShowsItsPanelBesideThePlot)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    RiskGraphChildren& children = view->GetChildren();
    CRect before;
    children.plotPane.GetWindowRect(&before);
    std::vector<RiskGraphCommon::RiskGraphMode> announced;
    view->spreadsSignal.connect([&](const std::vector<OptionSpreadData>&, RiskGraphCommon::RiskGraphMode mode)
                                { announced.push_back(mode); });

    view->SendMessage(WM_COMMAND, riskgraph_ids::kCompareMode, 0);
    EXPECT_EQ(view->GetChart().m_mode, RiskGraphCommon::CompareSpreads);
    EXPECT_TRUE(children.comparePanel->IsWindowVisible());
    CRect panel;
    children.comparePanel->GetWindowRect(&panel);
    CRect after;
    children.plotPane.GetWindowRect(&after);
    EXPECT_GE(after.left, panel.right) << "the plot moves right of the side column";
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.front(), RiskGraphCommon::CompareSpreads);

    // Two compared spreads: the primary one and the viewed row are evaluated.
    children.comparePanel->OnAddSpreadOfType(strategy_type::LongCall);
    children.comparePanel->OnAddSpreadOfType(strategy_type::LongPut);
    EXPECT_EQ(view->GetChart().m_spreads.size(), 3u);
    EXPECT_EQ(view->GetChart().m_compareCriteria.spreads.size(), 2u);
    EXPECT_EQ(view->GetChart().GetActiveSpreads().size(), 2u);
    const std::size_t heard = announced.size();

    view->SendMessage(WM_COMMAND, riskgraph_ids::kCompareMode, 0);
    EXPECT_EQ(announced.size(), heard) << "the same mode again does nothing";
    view->SendMessage(WM_COMMAND, riskgraph_ids::kSingleMode, 0);
    EXPECT_FALSE(children.comparePanel->IsWindowVisible());
    EXPECT_FALSE(children.panelLessButton.IsWindowVisible());
    EXPECT_FALSE(children.panelMoreButton.IsWindowVisible());
}

CRect WindowRectIn(CWnd& wnd, CWnd& parent)
{
    CRect rect;
    wnd.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect;
}

TEST_F(RiskGraphAppTest, SectionTogglesAndThePanelDetailMoveThePlot)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    RiskGraphChildren& children = view->GetChildren();
    CSize small;
    children.profitToggle.GetButtonSize(small, true);
    const CRect wide = WindowRectIn(*children.buttonHolder, *view);

    view->SendMessage(WM_COMMAND, riskgraph_ids::kProfitToggle, 0);
    EXPECT_FALSE(children.profitPanel->IsWindowVisible());
    CRect client;
    view->GetClientRect(&client);
    const CRect closed = WindowRectIn(*children.buttonHolder, *view);
    EXPECT_GT(closed.right, wide.right);
    EXPECT_EQ(closed.right, client.right - small.cx - 8) << "a closed data panel keeps a button-wide column";
    EXPECT_EQ(children.profitToggle.GetGlyph(), 0x3C);

    view->SendMessage(WM_COMMAND, riskgraph_ids::kCompareMode, 0);
    EXPECT_TRUE(children.comparePanel->IsWindowVisible());
    view->SendMessage(WM_COMMAND, riskgraph_ids::kPanelLess, 0);
    EXPECT_EQ(view->GetChart().m_panelDetail, 0);
    EXPECT_FALSE(children.comparePanel->IsWindowVisible());
    EXPECT_FALSE(children.panelLessButton.IsWindowVisible());
    EXPECT_TRUE(children.panelMoreButton.IsWindowVisible());
    EXPECT_EQ(WindowRectIn(*children.buttonHolder, *view).left, small.cx + 8)
        << "a hidden side panel leaves a button-wide column";
    view->SendMessage(WM_COMMAND, riskgraph_ids::kPanelMore, 0);
    EXPECT_TRUE(children.comparePanel->IsWindowVisible());
}

TEST_F(RiskGraphAppTest, CrossHairsAndDataWindowTurnOnTogetherAndOffTogether)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    RiskGraphInfo& chart = view->GetChart();
    struct Case
    {
        int crossHairs;
        int dataWindow;
        int expected;
    } cases[] = {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}, {1, 1, 0}};
    for (const Case& c : cases)
    {
        chart.crossHairs = c.crossHairs;
        chart.dataWindow = c.dataWindow;
        view->SendMessage(WM_COMMAND, riskgraph_ids::kCrossHairsAndDataWindow, 0);
        EXPECT_EQ(chart.crossHairs, c.expected) << c.crossHairs << c.dataWindow;
        EXPECT_EQ(chart.dataWindow, c.expected) << c.crossHairs << c.dataWindow;
    }
}

TEST_F(RiskGraphAppTest, TheViewGoesWhileQuotesStillArrive)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 50; ++i)
        PushLast("IBM", 100.0 + i * 0.1);
    CWnd* host = view->GetParent();
    ASSERT_NE(host, nullptr);
    host->DestroyWindow();
    for (int i = 0; i < 50; ++i)
        PushLast("IBM", 110.0 + i * 0.1);
    ASSERT_TRUE(test.services->feed.WaitIdle());
    uitest::Pump(50);
}
} // namespace riskgraphapp
