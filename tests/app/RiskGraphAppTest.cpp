// The risk graph opened from the main frame on the fake feed: its window with
// the plot and axes, the underlying's quotes reaching it through one timer,
// its zoom, its modes, and its going while quotes still arrive.
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/fakes/FakeOptionChains.h"
#include "tests/support/ui/UiTestSupport.h"

#include "chart/BaseFrame.h"
#include "chart/ChartPane.h"
#include "chart/tools/LineStudyFactory.h"
#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "options/spread/StrategyType.h"
#include "platform/menus/CmdUI.h"
#include "studies/framework/DataPane.h"
#include "studies/framework/StudyFactory.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphChildren.h"
#include "views/riskgraph/RiskGraphInfo.h"
#include "views/riskgraph/RiskGraphView.h"
#include "views/riskgraph/panes/RiskGraphDataWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace riskgraphapp
{
using apptest::AppUnderTest;

CRect WindowRectIn(CWnd& wnd, CWnd& parent);

// Runs the application on the fake feed with one frame per test. The feed works apart from the UI
// thread, so a test that pushes quotes first waits for the feed to go idle and then pumps messages
// until the view has caught up.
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
        // The children are gathered before the first one is destroyed, because NextChildFrame
        // needs a living child to step on from.
        std::vector<CMDIChildWnd*> children;
        for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr;
             child = frame->NextChildFrame(child))
            children.push_back(child);
        for (CMDIChildWnd* child : children)
            child->DestroyWindow();
        // Lets messages left over from the closed windows run while the feed is still set.
        uitest::Pump(20);
        SetDataFeed(nullptr);
    }

    // Quotes a symbol with bid and ask five cents either side of the last price: 101.0 gives
    // 100.95 and 101.05. It returns without waiting for the quote to reach a view.
    void PushLast(const std::string& symbol, double price)
    {
        CFakeFeed::Quote quote;
        quote.last = price;
        quote.bid = price - 0.05;
        quote.ask = price + 0.05;
        quote.time = 5000;
        test.services->feed.PushQuote(symbol, quote);
    }

    // Gives null when no risk graph was opened, so callers assert the result before using it.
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
    // Window rectangles are in screen coordinates, which makes those of different panes directly
    // comparable.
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
    EXPECT_FALSE(children.repairButton.IsWindowVisible()) << "repair mode is not offered";

    // Two quotes before the UI thread runs: one tick sets the price.
    PushLast("IBM", 101.0);
    PushLast("IBM", 102.0);
    ASSERT_TRUE(test.services->feed.WaitIdle());
    // The later of the two quotes wins; the price is applied on the UI thread, so messages must be
    // pumped before it shows.
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetChart().m_underlyingPrice == 102.0; }));
    // The timer has to stop by itself once there is nothing more to deliver, instead of ticking on
    // while the feed is quiet.
    ASSERT_TRUE(uitest::PumpUntil([&] { return !view->GetFeedState().TimerRunning(); }));
    const ValueScaleBadge* badge = view->GetChart().m_scales[0].GetBadge(1);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->value, 102.0) << "the price badge is set on the UI thread";

    // Zoom In by the holder's button scales the price axis by 2^(1/4); four presses halve the span.
    const ValueScale& scale = view->GetChart().m_scales[0];
    // The span is copied here, while scale is a reference that shows the new limits after each
    // press. Four factors of 2^(1/4) multiply to 2, hence the division by two below, with a
    // tolerance for rounding.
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
    // Each mode announced by the view is appended, so the tests below can tell a repeated
    // announcement from none at all.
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
    // Three spreads are the one the graph opened with plus the two just added. The compare list
    // counts the added ones alone, which gives two.
    EXPECT_EQ(view->GetChart().m_spreads.size(), 3u);
    EXPECT_EQ(view->GetChart().m_compareCriteria.spreads.size(), 2u);
    EXPECT_EQ(view->GetChart().GetActiveSpreads().size(), 2u);
    // Remembered so that sending the current mode again can be shown to announce nothing.
    const std::size_t heard = announced.size();

    view->SendMessage(WM_COMMAND, riskgraph_ids::kCompareMode, 0);
    EXPECT_EQ(announced.size(), heard) << "the same mode again does nothing";
    view->SendMessage(WM_COMMAND, riskgraph_ids::kSingleMode, 0);
    // Back in single mode the side column goes altogether: neither the panel nor its two detail
    // buttons may stay behind.
    EXPECT_FALSE(children.comparePanel->IsWindowVisible());
    EXPECT_FALSE(children.panelLessButton.IsWindowVisible());
    EXPECT_FALSE(children.panelMoreButton.IsWindowVisible());
}

// Gives a window's rectangle in the client coordinates of parent, which need not be its direct
// parent. Positions of windows at different depths can then be compared with each other and with
// the client area.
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
    // The button's size is asked for instead of written down, because it depends on the loaded
    // glyph font; both column widths checked below are built from it.
    children.profitToggle.GetButtonSize(small, true);
    // Taken with the data panel still open, as the measure for how far the holder grows once it
    // closes.
    const CRect wide = WindowRectIn(*children.buttonHolder, *view);

    view->SendMessage(WM_COMMAND, riskgraph_ids::kProfitToggle, 0);
    EXPECT_FALSE(children.profitPanel->IsWindowVisible());
    CRect client;
    view->GetClientRect(&client);
    const CRect closed = WindowRectIn(*children.buttonHolder, *view);
    EXPECT_GT(closed.right, wide.right);
    // The column is the button plus a margin of 8 pixels: with a client width of 1000 and a button
    // 20 wide, the holder would end at 1000 - 20 - 8 = 972.
    EXPECT_EQ(closed.right, client.right - small.cx - 8) << "a closed data panel keeps a button-wide column";
    EXPECT_EQ(children.profitToggle.GetGlyph(), 0x3C);

    // The side panel belongs to compare mode, so that mode must be on before its detail can be
    // reduced.
    view->SendMessage(WM_COMMAND, riskgraph_ids::kCompareMode, 0);
    EXPECT_TRUE(children.comparePanel->IsWindowVisible());
    // One step less takes the detail to 0, which hides the panel. The button for less goes with
    // it, and the one for more stays as the way back.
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
    // The four starting states and the state both switches must reach. If either one is off, both
    // go on; they go off when both were on. So {1, 0} leads to 1 and 1, never to the swapped {0,
    // 1}.
    struct Case
    {
        int crossHairs;
        int dataWindow;
        int expected;
    } cases[] = {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}, {1, 1, 0}};
    for (const Case& c : cases)
    {
        // The fields are written directly so that each case starts from its exact state, whatever
        // the previous command left behind.
        chart.crossHairs = c.crossHairs;
        chart.dataWindow = c.dataWindow;
        view->SendMessage(WM_COMMAND, riskgraph_ids::kCrossHairsAndDataWindow, 0);
        EXPECT_EQ(chart.crossHairs, c.expected) << c.crossHairs << c.dataWindow;
        EXPECT_EQ(chart.dataWindow, c.expected) << c.crossHairs << c.dataWindow;
    }
}

// Turned on before the cursor gave it a price, the plot's data window has no
// rows: shown, it would be an empty box over the plot's upper left corner.
TEST_F(RiskGraphAppTest, ThePlotsDataWindowWaitsForItsFirstRowsBeforeItShows)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    // The frame is shown so that the plot can be painted and its pixels read.
    view->GetParentFrame()->ShowWindow(SW_SHOW);
    RiskGraphChildren& children = view->GetChildren();
    RiskGraphInfo& chart = view->GetChart();
    ASSERT_EQ(chart.dataWindow, 0);
    view->ToggleDataWindow(false);
    ASSERT_EQ(chart.dataWindow, 1);
    uitest::Pump(20);

    // The style bit tells whether this window itself is switched on, whereas IsWindowVisible would
    // also depend on its parents.
    EXPECT_EQ(children.dataWnd.GetStyle() & WS_VISIBLE, 0u);
    const uitest::WindowImage plot = uitest::PrintWindowToImage(&children.plotPane);
    // The loops below read a square of 100 by 100 pixels, so the image must be larger than that
    // both ways.
    ASSERT_GT(std::min(plot.width, plot.height), 100);
    // Gathers the distinct colours of the corner. An empty box of a single colour would leave one
    // entry, while the plot's drawing leaves more.
    std::set<COLORREF> corner;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            corner.insert(plot.Pixel(x, y));
    EXPECT_GT(corner.size(), 1u) << "the plot's corner shows the plot, not a box";

    // The cursor's price gives it rows: it shows at the corner, sized to them.
    chart.ShowCrosshairData(100.0);
    // Rows must exist before the size is checked, since the window is sized to what they need.
    ASSERT_FALSE(children.dataWnd.GetRows().empty());
    EXPECT_NE(children.dataWnd.GetStyle() & WS_VISIBLE, 0u);
    CRect client;
    children.dataWnd.GetClientRect(&client);
    EXPECT_EQ(client.Size(), children.dataWnd.NeededSize());
    EXPECT_EQ(WindowRectIn(children.dataWnd, children.plotPane).TopLeft(), CPoint(0, 0));

    // The same switch turns it off again, and the window must go although it now has rows.
    view->ToggleDataWindow(false);
    EXPECT_EQ(children.dataWnd.GetStyle() & WS_VISIBLE, 0u);
}

TEST_F(RiskGraphAppTest, ChartModeShowsTheUnderlyingsChartBesideThePlotAndHidesTheGreekPane)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    RiskGraphChildren& children = view->GetChildren();
    // The greek pane is turned on first, so that its disappearance below is the work of chart mode
    // and not its starting state.
    view->ToggleGreekPane();
    ASSERT_TRUE(children.greekPane.IsWindowVisible());

    children.buttonHolder->SendMessage(WM_COMMAND, riskgraph_ids::kShowChart, 0);
    EXPECT_TRUE(view->GetChart().m_chartShown);
    // The pointer is checked before the pane behind it is used.
    ASSERT_NE(children.barPane, nullptr);
    EXPECT_TRUE(children.barPane->IsWindowVisible());
    EXPECT_TRUE(children.timeScale->IsWindowVisible());
    EXPECT_TRUE(children.horzPricePane.IsWindowVisible());
    // The plot's own price axis gives way to the horizontal price pane while the chart is shown.
    EXPECT_FALSE(children.underlyingPricePane.IsWindowVisible());
    EXPECT_FALSE(children.greekPane.IsWindowVisible()) << "hidden in chart mode even while it is on";
    EXPECT_EQ(children.showChartButton.GetCheck(), BST_CHECKED);
    const CRect bars = WindowRectIn(*children.barPane, *view);
    const CRect plot = WindowRectIn(children.plotPane, *view);
    EXPECT_GE(plot.left, bars.right) << "the plot stands right of the chart's price axis";

    // The same command leaves chart mode again. The greek pane's switch was kept on meanwhile, so
    // the pane returns without being toggled.
    children.buttonHolder->SendMessage(WM_COMMAND, riskgraph_ids::kShowChart, 0);
    EXPECT_FALSE(children.barPane->IsWindowVisible());
    EXPECT_TRUE(children.underlyingPricePane.IsWindowVisible());
    EXPECT_TRUE(children.greekPane.IsWindowVisible()) << "the greek pane comes back";
    std::string title;
    view->GetWindowText(title);
    EXPECT_EQ(title, "Risk Graph: IBM");
}

// Shown, the chart's price axis decides which strikes span the curves: all of them while it
// scales itself, only those in view while it is fixed.
TEST_F(RiskGraphAppTest, WithTheChartShownTheStrikeRangeFollowsTheChartsPriceAxis)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    view->SendMessage(WM_COMMAND, riskgraph_ids::kShowChart, 0);
    ASSERT_TRUE(view->GetChart().m_chartShown);
    ValueScale* chartScale = view->GetChart().GetChartPriceScale();
    ASSERT_NE(chartScale, nullptr);
    OptionSpread spread;
    // A long call at 90 and a short call at 110, so that the two strikes can lie on different
    // sides of the chart's lower limit.
    for (const double strike : {90.0, 110.0})
    {
        OptionSpread::Leg leg;
        leg.symbol = "IBM " + std::to_string(static_cast<int>(strike)) + "C";
        leg.isCall = true;
        leg.strike = strike;
        // Thirty days ahead, with dates counted in seconds: 86400 to the day.
        leg.expiration = TodayLocal() + 30 * 86400;
        leg.quantity = strike < 100 ? 1 : -1;
        spread.legs.push_back(leg);
    }

    chartScale->autoScale = true;
    const StrikeRange all = view->GetStrikeRange(spread);
    ASSERT_TRUE(all.set);
    // The strikes span 110 - 90 = 20, and half of that is added on each side: 90 - 10 = 80 and 110
    // + 10 = 120.
    EXPECT_DOUBLE_EQ(all.low, 80.0) << "both strikes, widened by half their span";
    EXPECT_DOUBLE_EQ(all.high, 120.0);

    chartScale->autoScale = false;
    // Fixed between 95 and 115, the axis holds the 110 strike but not the 90 one.
    chartScale->SetRange(115.0, 95.0);
    const StrikeRange inView = view->GetStrikeRange(spread);
    ASSERT_TRUE(inView.set);
    EXPECT_GT(inView.low, 90.0) << "the strike below the chart's axis is left out";
    EXPECT_GE(inView.high, 110.0);
    // Hands the scale back to its automatic range before the window is torn down.
    chartScale->autoScale = true;
}

TEST_F(RiskGraphAppTest, ACrossHairsToggleWithCtrlReachesTheOtherRiskGraphs)
{
    RiskGraphView* first = Open("IBM");
    RiskGraphView* second = Open("MSFT");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both graphs start with cross hairs on; the steps below rely on it to tell a changed view
    // from an untouched one.
    ASSERT_EQ(first->GetChart().crossHairs, 1);
    ASSERT_EQ(second->GetChart().crossHairs, 1);

    first->ToggleCrossHairs(false);
    EXPECT_EQ(first->GetChart().crossHairs, 0);
    EXPECT_EQ(second->GetChart().crossHairs, 1) << "without Ctrl only this view changes";

    // The broadcast goes out on the channel every chart hears.
    std::vector<std::pair<int, bool>> heard;
    // The scoped connection ends with the test, so the lambda is not called after the vector it
    // refers to is gone.
    boost::signals2::scoped_connection probe =
        ChartDisplayToggleSignal().connect([&heard](int kind, bool on) { heard.emplace_back(kind, on); });
    second->ToggleCrossHairs(true);
    // The broadcast carries the state to take, here off, and not a request to flip. The first view
    // is already off and therefore stays off instead of coming back on.
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{kDisplayCrossHairs, false}}));
    EXPECT_EQ(second->GetChart().crossHairs, 0);
    EXPECT_EQ(first->GetChart().crossHairs, 0) << "already off: unchanged";
    first->ToggleCrossHairs(true);
    EXPECT_EQ(first->GetChart().crossHairs, 1);
    EXPECT_EQ(second->GetChart().crossHairs, 1) << "the broadcast turns the other view on";

    // Compared with each other instead of with a fixed value: what counts is that both views end
    // in the same state.
    first->ToggleDataWindow(true);
    EXPECT_EQ(second->GetChart().dataWindow, first->GetChart().dataWindow);
}

TEST_F(RiskGraphAppTest, AnAppliedStudyJoinsTheChartAndRemoveAllStudiesKeepsTheBars)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    RiskGraphBarPane& bars = *view->GetChildren().barPane;
    // The single study at the start is the bars themselves, on which the others are placed.
    ASSERT_EQ(bars.GetStudyCount(), 1);

    // The study dialog's "Apply" reaches the view through its chart.
    std::unique_ptr<CStudy> average = CreateStudy(study_ids::kMovingAverage, bars.GetFirstStudy(),
                                                  &view->GetChart(), view->GetChart().nextStudyId++);
    ASSERT_NE(average, nullptr);
    ASSERT_FALSE(average->placed);
    // The chart leads back to its view through this pointer, and the cast picks out the interface
    // for applying studies.
    auto* applier = dynamic_cast<IStudyApplyView*>(view->GetChart().secondaryFocus);
    ASSERT_NE(applier, nullptr);
    // The test gives up ownership before the study is placed; otherwise the unique_ptr would
    // delete it at the end of the test while the pane still refers to it.
    CStudy* placed = average.release();
    applier->ApplyStudy(placed);
    EXPECT_EQ(bars.GetStudyCount(), 2);
    EXPECT_TRUE(placed->placed);
    // A study that is already placed is recognised by its pointer, so a second apply leaves the
    // count at 2.
    applier->ApplyStudy(placed);
    EXPECT_EQ(bars.GetStudyCount(), 2) << "applying again does not place it twice";

    view->SendMessage(WM_COMMAND, riskgraph_ids::kRemoveAllStudies, 0);
    EXPECT_EQ(bars.GetStudyCount(), 1) << "the bars stay";
}

TEST_F(RiskGraphAppTest, TheViewGoesWhileQuotesStillArrive)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    // Nothing waits here on purpose: quotes should still be on their way when the window is
    // destroyed.
    for (int i = 0; i < 50; ++i)
        PushLast("IBM", 100.0 + i * 0.1);
    CWnd* host = view->GetParent();
    ASSERT_NE(host, nullptr);
    // Destroying the frame takes the view with it, so the view pointer must not be used from here
    // on.
    host->DestroyWindow();
    for (int i = 0; i < 50; ++i)
        PushLast("IBM", 110.0 + i * 0.1);
    ASSERT_TRUE(test.services->feed.WaitIdle());
    // Runs the messages that were queued for the destroyed view. The test passes if none of them
    // reaches it, which is why no expectation follows.
    uitest::Pump(50);
}
// Builds one call leg. A positive quantity is a long position and a negative one is short.
OptionSpread::Leg CallLeg(const std::string& symbol, double strike, std::int32_t expiry, int quantity)
{
    OptionSpread::Leg leg;
    leg.symbol = symbol;
    leg.isCall = true;
    leg.strike = strike;
    leg.expiration = expiry;
    leg.quantity = quantity;
    return leg;
}

// Long the 95 call, short the 105 call.
OptionSpread BullCallSpread(std::int32_t expiry, int lots = 1)
{
    OptionSpread spread;
    spread.strategyType = strategy_type::BullCallSpread;
    // The two quantities differ in sign alone, so the spread stays balanced for any number of
    // lots: 300 gives 300 and -300.
    spread.legs = {CallLeg("IBMC95", 95.0, expiry, lots), CallLeg("IBMC105", 105.0, expiry, -lots)};
    return spread;
}

// Counts exact matches of the colour. Pixels blended along an edge do not count, so a filled area
// is what yields large numbers.
int CountPixels(const uitest::WindowImage& image, COLORREF colour)
{
    int count = 0;
    for (COLORREF pixel : image.pixels)
        count += pixel == colour ? 1 : 0;
    return count;
}

// A risk graph of the bull call spread on IBM's monthly chain, then IBM at 100 with its 95 and 105
// calls quoted: the feed writes quotes only for symbols someone has subscribed.
RiskGraphView* OpenPricedBullCall(apptest::AppUnderTest& test, apptest::FakeMainFrame& frame, int lots = 1)
{
    // The chain and the spread share this one expiry, so the legs name contracts that the chain
    // contains.
    const std::int32_t expiry = fakechains::MonthlyExpiry();
    CFakeFeed& feed = test.services->feed;
    // The chain is in place before the view opens, so the view can find it as soon as it asks.
    feed.SetOptionChain("IBM", fakechains::MonthlyChain("IBM", expiry));
    auto* view = dynamic_cast<RiskGraphView*>(frame.OpenRiskGraph("IBM", BullCallSpread(expiry, lots), -1));
    if (view == nullptr)
        return nullptr;
    // The spread costs 6.5 - 1.5 = 5.00 and is worth at most 105 - 95 = 10.00 at expiry. That
    // makes it lose up to 5.00 below the break-even price of 100 and gain up to 5.00 above it, so
    // a plot around 100 shows both sides.
    for (const auto& [symbol, price] :
         {std::pair<const char*, double>{"IBM", 100.0}, {"IBMC95", 6.5}, {"IBMC105", 1.5}})
    {
        CFakeFeed::Quote quote;
        quote.last = price;
        quote.bid = price - 0.05;
        quote.ask = price + 0.05;
        quote.time = 5000;
        feed.PushQuote(symbol, quote);
    }
    // Null also stands for a feed that did not go idle, so a caller's single null check covers
    // each way this can fail.
    return feed.WaitIdle() ? view : nullptr;
}

TEST_F(RiskGraphAppTest, ABullCallSpreadIsPaintedWithItsProfitAndItsLoss)
{
    RiskGraphView* view = OpenPricedBullCall(test, *frame);
    ASSERT_NE(view, nullptr);

    RiskGraphChildren& children = view->GetChildren();
    const CMXColorScheme& scheme = GetColorScheme();
    // The counts live outside the lambda so that a failure can report the numbers of the last
    // attempt.
    int profit = 0;
    int loss = 0;
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            // The pane is printed anew on each attempt, since the curves and quotes arrive only
            // while messages are being pumped.
            const uitest::WindowImage image = uitest::PrintWindowToImage(&children.plotPane);
            profit = CountPixels(image, scheme.profitFill);
            loss = CountPixels(image, scheme.lossFill);
            // Asking for more than 200 pixels of each colour means filled areas, not a few stray
            // pixels.
            return profit > 200 && loss > 200;
        }))
        << "profit pixels " << profit << ", loss pixels " << loss;
    ASSERT_EQ(view->GetChart().m_spreads.size(), 1u);
    EXPECT_EQ(view->GetChart().m_spreads[0].spread.legs.size(), 2u) << "the spread keeps its legs";
    // The table under the header lists both legs.
    ASSERT_NE(children.spreadWnd, nullptr);
    EXPECT_TRUE(children.spreadWnd->IsWindowVisible());
    // Index 1 is the second leg, so a filled strike there shows that the table goes beyond its
    // first row.
    EXPECT_EQ(children.spreadWnd->GetLegValues(1).strike.empty(), false);
}

TEST_F(RiskGraphAppTest, TheValueAxisWidensToShowItsWidestProfitLabel)
{
    // Three hundred lots: profits such as "-1500.00", wider than the share price axes start from.
    RiskGraphView* view = OpenPricedBullCall(test, *frame, 300);
    ASSERT_NE(view, nullptr);
    // Tall enough for the axis to label its ticks besides the badges.
    view->GetParentFrame()->MoveWindow(0, 0, 1100, 760);
    RiskGraphChildren& children = view->GetChildren();
    const RiskGraphInfo& chart = view->GetChart();
    // Declared outside the lambda for the failure message, which prints the last width seen.
    int width = 0;
    EXPECT_TRUE(uitest::PumpUntil(
        [&]
        {
            // Printing makes the axis draw its labels. The width is read on each attempt, as the
            // layout may follow a little later when messages are pumped.
            uitest::PrintWindowToImage(&children.priceScalePane);
            CRect values;
            children.priceScalePane.GetWindowRect(&values);
            width = values.Width();
            // Both parts are needed. The first proves that the labels outgrew the starting width;
            // without it an axis that never had to widen would pass. The second proves that the
            // axis made room. The net cost of 5.00 times 300 lots gives the 1500.00 behind the
            // wide label.
            return chart.maxScaleLabelWidth > chart.scaleLabelWidth && width >= chart.maxScaleLabelWidth;
        }))
        << "the axis is " << width << " wide, its labels need " << chart.maxScaleLabelWidth;
    // The plot gives up what the axis took: they still meet.
    CRect plot;
    children.plotPane.GetWindowRect(&plot);
    CRect values;
    children.priceScalePane.GetWindowRect(&values);
    EXPECT_EQ(values.left, plot.right);
}

TEST_F(RiskGraphAppTest, TheEditorOpensOverTheTableAndItsResultBecomesThePrimarySpread)
{
    // The chain is set before the view opens, and its expiry is used again for the edited spread
    // so that both options can be found in it.
    const std::int32_t expiry = fakechains::MonthlyExpiry();
    test.services->feed.SetOptionChain("IBM", fakechains::MonthlyChain("IBM", expiry));
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    RiskGraphChildren& children = view->GetChildren();
    ASSERT_NE(children.header, nullptr);
    EXPECT_TRUE(children.header->IsWindowVisible());
    ASSERT_NE(children.spreadWnd, nullptr);
    // A graph opened by symbol alone still starts with a spread, and that is the one edited here.
    ASSERT_FALSE(view->GetChart().m_spreads.empty());

    // The primary spread opens the plain editor, and the view's controls wait for it.
    view->EditSpread(children.spreadWnd.get(), view->GetChart().m_spreads[0]);
    ASSERT_NE(children.spreadEditor, nullptr);
    // The copying editor is a class of its own, so a failed cast means that the plain one was
    // opened.
    EXPECT_EQ(dynamic_cast<DlgEditSpreadCopy*>(children.spreadEditor.get()), nullptr);
    EXPECT_TRUE(children.spreadEditor->IsWindowVisible());
    EXPECT_FALSE(children.singleButton.IsWindowEnabled());
    EXPECT_FALSE(children.spreadWnd->IsWindowEnabled());

    // A copy is edited and handed back; the chart's own spread stays as it was until
    // OnSpreadEdited accepts the result.
    OptionSpreadData edited = view->GetChart().m_spreads[0];
    edited.spread = BullCallSpread(expiry);
    view->OnSpreadEdited(edited, true);
    // Accepting closes the editor and gives the controls back.
    EXPECT_EQ(children.spreadEditor, nullptr);
    EXPECT_TRUE(children.singleButton.IsWindowEnabled());
    // The result takes the place of the primary spread instead of being added next to it, so the
    // count stays at one.
    ASSERT_EQ(view->GetChart().m_spreads.size(), 1u);
    EXPECT_TRUE(LegsEqual(view->GetChart().m_spreads[0].spread.legs, edited.spread.legs));
    EXPECT_EQ(view->GetFeedState().CopyLegQuotes().size(), 2u) << "both options are quoted";

    // Another spread opens the editor that can copy the primary one; cancelling changes nothing.
    OptionSpreadData other = edited;
    // The legs are the same as before; the different colour alone makes this a spread other than
    // the primary one.
    other.color = RGB(1, 2, 3);
    view->EditSpread(children.spreadWnd.get(), other);
    EXPECT_NE(dynamic_cast<DlgEditSpreadCopy*>(children.spreadEditor.get()), nullptr);
    // The false flag means cancelled. The odd colour must then not reach the chart, which the next
    // check confirms.
    view->OnSpreadEdited(other, false);
    EXPECT_EQ(view->GetChart().m_spreads[0].color, edited.color);
    uitest::Pump(20);
}

TEST_F(RiskGraphAppTest, APageReloadsToTheSameSpreadsAndSections)
{
    const std::int32_t expiry = fakechains::MonthlyExpiry();
    test.services->feed.SetOptionChain("IBM", fakechains::MonthlyChain("IBM", expiry));
    // This is switched on before the view opens, because the test writes a page and loads it
    // again.
    frame->realPages = true;
    auto* view = dynamic_cast<RiskGraphView*>(frame->OpenRiskGraph("IBM", BullCallSpread(expiry), -1));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetChart().m_spreads.size(), 1u);
    EXPECT_EQ(view->GetChart().m_spreads[0].spread.legs.size(), 2u) << "opened with the spread";
    // The table starts expanded, so one toggle collapses it. Together with the plot line enabled
    // next, this gives the page two settings that differ from a fresh graph.
    view->SendMessage(WM_COMMAND, riskgraph_ids::kSpreadToggle, 0);
    view->GetChart().m_plotLines[2].enabled = true;
    // Copied because the view and its chart are destroyed before the comparison takes place.
    const OptionSpreadData saved = view->GetChart().m_spreads[0];
    const std::string path = test.folder.path + "/Risk.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));

    // The old window has to be gone before loading, so that the search below cannot find it in
    // place of the loaded one.
    view->GetParent()->DestroyWindow();
    uitest::Pump(20);
    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    RiskGraphView* loaded = nullptr;
    // Looks through the child frames and stops at the first one that holds a risk graph.
    for (CMDIChildWnd* child = frame->NextChildFrame(nullptr); child != nullptr && loaded == nullptr;
         child = frame->NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child))
            loaded = dynamic_cast<RiskGraphView*>(host->GetView());
    ASSERT_NE(loaded, nullptr);
    // A reference, so the checks after the quotes arrive see the chart's current spreads and not
    // those from right after loading.
    const RiskGraphInfo& chart = loaded->GetChart();
    EXPECT_EQ(chart.m_symbol, "IBM");
    ASSERT_EQ(chart.m_spreads.size(), 1u);
    ASSERT_EQ(chart.m_spreads[0].spread.legs.size(), 2u) << "the page's legs are read back";
    // The second leg is the short 105 call, so both its strike and its negative sign must survive
    // the page.
    EXPECT_EQ(chart.m_spreads[0].spread.legs[1].strike, 105.0);
    EXPECT_EQ(chart.m_spreads[0].spread.legs[1].quantity, -1);
    EXPECT_EQ(chart.m_spreads[0].color, saved.color);
    EXPECT_FALSE(chart.m_spreadExpanded);
    EXPECT_TRUE(chart.m_plotLines[2].enabled);
    // The first plot line takes the expiry of the spread as its date.
    EXPECT_EQ(chart.m_plotLines[0].date, expiry);
    RiskGraphChildren& children = loaded->GetChildren();
    EXPECT_FALSE(children.spreadWnd->IsWindowVisible()) << "the collapsed table stays collapsed";
    EXPECT_TRUE(children.spreadSummary->IsWindowVisible());

    // A page stores no option symbols: once the chain and the underlying's first quote are in, the
    // legs are bound to their contracts again and quoted, and no new strategy replaces them.
    PushLast("IBM", 100.0);
    ASSERT_TRUE(test.services->feed.WaitIdle());
    // Two leg quotes mean that both legs have found their contracts again; until then there is no
    // symbol to be quoted by.
    ASSERT_TRUE(uitest::PumpUntil([&] { return loaded->GetFeedState().CopyLegQuotes().size() == 2u; }))
        << "the legs are quoted again";
    ASSERT_EQ(chart.m_spreads.size(), 1u);
    EXPECT_TRUE(LegsEqual(chart.m_spreads[0].spread.legs, saved.spread.legs));
}

TEST_F(RiskGraphAppTest, TheViewGoesWhileItsCurvesAreSampledAndItsLegsQuoted)
{
    RiskGraphView* view = OpenPricedBullCall(test, *frame);
    ASSERT_NE(view, nullptr);
    // Gives the view a moment to begin work on its curves, so that it is destroyed in the midst of
    // it.
    uitest::Pump(30);
    for (int i = 0; i < 30; ++i)
    {
        // The underlying and both legs move together, so each pass gives the view something new to
        // compute from.
        PushLast("IBM", 100.0 + i * 0.1);
        PushLast("IBMC95", 6.5 + i * 0.01);
        PushLast("IBMC105", 1.5 - i * 0.01);
    }
    // The frame goes with quotes still outstanding. Here legs and curves are involved as well,
    // unlike the earlier test with the underlying alone.
    view->GetParent()->DestroyWindow();
    for (int i = 0; i < 30; ++i)
    {
        PushLast("IBM", 110.0 - i * 0.1);
        PushLast("IBMC95", 7.0);
    }
    ASSERT_TRUE(test.services->feed.WaitIdle());
    // What is still queued runs now; reaching the end without touching the destroyed view is the
    // result.
    uitest::Pump(50);
}

// What a command update set: -1 for untouched.
struct RecordedCmdUI : CCmdUI
{
    void Enable(BOOL on) override
    {
        // A BOOL may be any nonzero number, so it is brought to 1 for the comparison with the
        // tables.
        enabled = on ? 1 : 0;
        // This override replaces the base method, so it sets the base's flag itself; the flag
        // tells the command routing that a handler has decided the state.
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override { checked = check; }
    int enabled = -1;
    int checked = -1;
};

TEST_F(RiskGraphAppTest, TheMainFramesCommandsAndTheirStatesReachTheActiveRiskGraph)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    struct Case
    {
        UINT id;
        int enabled;
        int checked;
    };
    // Asks the frame for the state of each command, as a tool bar or menu would. Each case gets a
    // fresh recorder, so a -1 in the table means that the handler left that part untouched.
    auto expectStates = [&](const std::vector<Case>& cases, const char* when)
    {
        for (const Case& c : cases)
        {
            RecordedCmdUI ui;
            ui.m_nID = c.id;
            EXPECT_TRUE(frame->OnCmdMsg(c.id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << c.id << when;
            EXPECT_EQ(ui.enabled, c.enabled) << c.id << when;
            EXPECT_EQ(ui.checked, c.checked) << c.id << when;
        }
    };
    namespace ids = riskgraph_ids;
    // The chart type doubles as the id of the command that selects it, so the current type's
    // command is expected to be checked.
    const UINT barStyle = static_cast<UINT>(view->GetChart().chartType);
    // The drawing tool is shared by the whole program, so the test sets it before reading any
    // state and puts it back at the end.
    SetSelectedLineTool(line_tool::kPointer);
    // Commands that act on the chart's bars, and the drawing tools, are disabled while the chart
    // is hidden, yet still show which one is selected. The combined command is unchecked because
    // the cross hairs are on and the data window is off; it needs both.
    expectStates({{ids::kZoomIn, 1, -1},
                  {ids::kHome, 0, -1},
                  {ids::kThinnerBars, 0, -1},
                  {barStyle, 0, 1},
                  {line_tool::kPointer, 0, 1},
                  {ids::kCrossHairs, 1, 1},
                  {ids::kDataWindow, 1, 0},
                  {ids::kCrossHairsAndDataWindow, 1, 0},
                  {ids::kIntervalFirst, 1, 1},
                  {ids::kIntervalFirst + 1, 1, 0}},
                 " with the chart hidden");

    // Commands from the main frame's tool bar and menus.
    frame->SendMessage(WM_COMMAND, ids::kShowChart, 0);
    ASSERT_TRUE(view->GetChart().m_chartShown);
    frame->SendMessage(WM_COMMAND, line_tool::kTrendLine, 0);
    EXPECT_EQ(GetSelectedLineTool(), line_tool::kTrendLine) << "the program-wide drawing tool";
    frame->SendMessage(WM_COMMAND, ids::kIntervalFirst + 1, 0);
    EXPECT_EQ(view->GetIntervalCommand(), static_cast<int>(ids::kIntervalFirst) + 1);
    // The commands disabled before are now enabled, and the check marks have moved to the trend
    // line and to the second interval.
    expectStates({{ids::kHome, 1, -1},
                  {barStyle, 1, 1},
                  {line_tool::kPointer, 1, 0},
                  {line_tool::kTrendLine, 1, 1},
                  {ids::kIntervalFirst, 1, 0},
                  {ids::kIntervalFirst + 1, 1, 1}},
                 " with the chart shown");
    SetSelectedLineTool(line_tool::kPointer);
}

TEST_F(RiskGraphAppTest, TheZoomButtonsTipsAreAnsweredWhileTheChartIsHidden)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    struct Case
    {
        bool chartShown;
        UINT id;
        const char* narrow; // null: not answered
    } cases[] = {{false, riskgraph_ids::kZoomIn, "Zoom In"},
                 {false, riskgraph_ids::kZoomOut, "Zoom Out"},
                 {false, riskgraph_ids::kReset, nullptr},
                 {true, riskgraph_ids::kZoomIn, nullptr}};
    for (const Case& c : cases)
    {
        // The command flips the chart, so it is sent only when the state differs. The first three
        // cases leave the chart hidden and the last one shows it.
        if (view->GetChart().m_chartShown != c.chartShown)
            view->SendMessage(WM_COMMAND, riskgraph_ids::kShowChart, 0);
        // The view stands in for the tip window that asks.
        NMTTDISPINFO narrow;
        narrow.hdr.hwndFrom = view->GetSafeHwnd();
        narrow.hdr.idFrom = c.id;
        narrow.hdr.code = TTN_NEEDTEXT;
        // The same question is asked in its narrow and its wide form, because a tip window may use
        // either one.
        view->SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&narrow));
        NMTTDISPINFOW wide;
        wide.hdr.hwndFrom = view->GetSafeHwnd();
        wide.hdr.idFrom = c.id;
        wide.hdr.code = TTN_NEEDTEXTW;
        view->SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&wide));
        if (c.narrow == nullptr)
        {
            EXPECT_EQ(narrow.lpszText, nullptr) << c.id << " " << c.chartShown;
            continue;
        }
        ASSERT_NE(narrow.lpszText, nullptr) << c.id;
        EXPECT_STREQ(narrow.lpszText, c.narrow);
        ASSERT_NE(wide.lpszText, nullptr) << c.id;
        // Turns each wide character into a narrow one by itself, which is enough for these plain
        // ASCII texts.
        const std::string fromWide(wide.lpszText, wide.lpszText + std::wcslen(wide.lpszText));
        EXPECT_EQ(fromWide, c.narrow);
    }
}

TEST_F(RiskGraphAppTest, AValueBeingTypedIsTakenBeforeTheScalesAreRefreshed)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    RiskGraphChildren& children = view->GetChildren();
    ASSERT_NE(children.plotLinesPanel, nullptr);
    // The command toggles the section, so it is sent only if the section is closed; the edit must
    // be visible to take the focus.
    if (!view->GetChart().m_plotLinesExpanded)
        view->SendMessage(WM_COMMAND, riskgraph_ids::kPlotLinesToggle, 0);
    // The frame has to be active, or the edit could not hold the focus that this test is about.
    uitest::ActivateWindow(frame);
    CEditNumber* edit = children.plotLinesPanel->GetRow(1).GetValueEdit(0);
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), edit);
    edit->SetWindowText("");
    uitest::SendText(edit, "2000");
    std::string text;
    edit->GetWindowText(text);
    ASSERT_EQ(text, "2000") << "still being typed";

    // Refreshing must first take over the typed value. Otherwise the edit would be rewritten from
    // the old one and the input lost.
    view->RefreshScales();
    edit->GetWindowText(text);
    EXPECT_EQ(text, "1500.00") << "the edit was left and shows what the line keeps";
    // The edit shows percent while the line stores a fraction, so 1500.00 stands for 15.0. The
    // typed 2000 was cut down to that limit.
    EXPECT_DOUBLE_EQ(view->GetChart().m_plotLines[1].volatilities.at(0), 15.0);
    EXPECT_EQ(CWnd::GetFocus(), edit) << "and the focus came back";
}

TEST_F(RiskGraphAppTest, RefreshingThePlotLinesPanelHandsItsFreshVolatilitiesToTheView)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    SymbolHeaderResponse header;
    header.symbol = "IBM";
    // Given in percent; the plot line keeps it as the fraction 0.30.
    header.hv45 = 30.0;
    view->volatilitySignal(header);
    RiskGraphPlotLinesData lines{view->GetChart().m_plotLines, {}};
    lines.lines[1].volatilityType = RiskGraphPlotLineData::HV45;
    // A stale value that differs from the header's, so the refresh has something visible to
    // replace.
    lines.lines[1].volatilities = {0.5};
    view->SetPlotLines(lines, true);
    ASSERT_DOUBLE_EQ(view->GetChart().m_plotLines[1].volatilities.at(0), 0.5);

    // The line's type names the 45-day figure from the header, so the refresh turns 30.0 into 0.30
    // and passes it on to the chart. The old 0.5 must be gone from there, not just from the panel.
    view->RefreshPlotLinesPanel();
    ASSERT_EQ(view->GetChart().m_plotLines[1].volatilities.size(), 1u);
    EXPECT_DOUBLE_EQ(view->GetChart().m_plotLines[1].volatilities[0], 0.30);
}

TEST_F(RiskGraphAppTest, TheDataWindowsFollowTheCursorTimeOfAnyChart)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    RiskGraphChildren& children = view->GetChildren();
    // The bars load in the background, so the data set is null until messages have been pumped for
    // a while.
    ASSERT_TRUE(uitest::PumpUntil([&] { return view->GetChart().GetDataSet() != nullptr; }))
        << "the chart names its loaded bars";
    CDataSet* set = view->GetChart().GetDataSet();
    // More than 20 bars make sure that the indexes 10 and 12 used below exist.
    ASSERT_GT(set->GetCount(), 20);

    ASSERT_EQ(view->GetChart().dataWindow, 0);
    view->SendMessage(WM_COMMAND, riskgraph_ids::kDataWindow, 0);
    ASSERT_NE(children.crosshairWnd, nullptr);
    // The chart's own window shows with the chart; its switch is on. The plot's one
    // waits for the cursor's price to give it rows.
    EXPECT_NE(children.crosshairWnd->GetStyle() & WS_VISIBLE, 0u);
    EXPECT_FALSE(children.dataWnd.IsWindowVisible());

    const std::int32_t time = set->GetTime(10);
    // Sent on the shared signal, as another chart would do it, and not through this view.
    ChartCursorTimeSignal()(time);
    // The time was taken from bar 10, so the time scale must find that same bar again.
    EXPECT_EQ(view->GetChart().timeScalePane->GetMarkedIndex(), 10);
    EXPECT_EQ(children.crosshairSource->GetCrosshairTime(), time);
    EXPECT_FALSE(children.crosshairSource->GetRows().empty()) << "the bar's values";

    // Off: the time still moves the cursor, the rows stay as they were.
    view->SendMessage(WM_COMMAND, riskgraph_ids::kDataWindow, 0);
    EXPECT_EQ(children.crosshairWnd->GetStyle() & WS_VISIBLE, 0u);
    EXPECT_FALSE(children.dataWnd.IsWindowVisible());
    ChartCursorTimeSignal()(set->GetTime(12));
    EXPECT_EQ(view->GetChart().timeScalePane->GetMarkedIndex(), 12);
    // The marked index has moved on to bar 12, but the source still holds the time of bar 10: with
    // the window off its rows are not rebuilt.
    EXPECT_EQ(children.crosshairSource->GetCrosshairTime(), time);
}

TEST_F(RiskGraphAppTest, TheDividerAboveTheGreekPaneIsHitInItsBandAndDragsWithinItsLimits)
{
    RiskGraphView* view = Open("IBM");
    ASSERT_NE(view, nullptr);
    view->ToggleGreekPane();
    // A copy of the area, so the points below keep their meaning while dragging moves the real
    // one.
    const CRect area = view->GetChildren().greekArea;
    // Leaves room for the drags below, the highest of which goes 60 pixels above the divider.
    ASSERT_GT(area.top, 60);
    // The band runs from 6 pixels above the greek area to 2 below its top, and from its left to
    // its right edge, limits included. With a top of 300, the rows 294 to 302 hit while 293 and
    // 303 miss.
    struct Case
    {
        CPoint point;
        bool hit;
    } cases[] = {{{area.left, area.top - 6}, true},      {{area.right, area.top + 2}, true},
                 {{area.left + 5, area.top - 7}, false}, {{area.left + 5, area.top + 3}, false},
                 {{area.left - 1, area.top}, false},     {{area.right + 1, area.top}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(view->HitDivider(c.point), c.hit) << c.point.x << "," << c.point.y;

    // Dragged up, the greek area grows; dragged so low that under 20 pixels would remain, it keeps
    // the last accepted share.
    const double share = view->GetChart().m_greekPaneShare;
    const int x = area.left + 10;
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, area.top));
    // Moving up by 30 pixels hands that height to the greek area, so its share grows.
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, area.top - 30));
    const double grown = view->GetChart().m_greekPaneShare;
    EXPECT_GT(grown, share);
    // At the bottom edge nothing would remain of the greek area, so the move is refused and the
    // share stays at its last value.
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, area.bottom));
    EXPECT_DOUBLE_EQ(view->GetChart().m_greekPaneShare, grown);
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, area.bottom));
    // The mouse must be released with the button, or the view would go on receiving moves meant
    // for other windows.
    EXPECT_NE(CWnd::GetCapture(), view);
    view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, area.top - 60));
    EXPECT_DOUBLE_EQ(view->GetChart().m_greekPaneShare, grown) << "no drag after the button is up";
}
} // namespace riskgraphapp
