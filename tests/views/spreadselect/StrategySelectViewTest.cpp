// The strategy builder's window on the fake feed: the layout around the splitter bar, the bar
// dragged within its limits, what the window paints, and grid clicks reaching the chart area.
#include "views/spreadselect/StrategySelectView.h"

#include "core/links/LinkManager.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/window/WndDc.h"
#include "tests/fakes/FakeOptionChains.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/spreadselect/StrategySelectTestSupport.h"
#include "ui/table/GridCtrl.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphChildren.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace strategyselectview_test
{
constexpr int kWidth = 1010;
constexpr int kHeight = 700;

class StrategySelectViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // Dialog units and glyph sizes come from the shared fonts.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        SetSymbolHeaderService(&service);
        expiry = fakechains::MonthlyExpiry();
        feed.SetOptionChain("IBM", fakechains::MonthlyChain("IBM", expiry));
        view = std::make_unique<CStrategySelectView>(LinkManager::kNoLink, &feed, nullptr);
        ASSERT_TRUE(view->CreateEx(0, nullptr, "Strategy Builder", WS_POPUP, CRect(0, 0, kWidth, kHeight),
                                   nullptr, 0));
        CRect client;
        view->GetClientRect(&client);
        ASSERT_EQ(client.Width(), kWidth);
        view->Relayout();
    }

    void TearDown() override
    {
        if (view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        feed.WaitIdle();
        SetSymbolHeaderService(nullptr);
    }

    StrategySelectInfo& Engine() { return view->GetEngine(); }

    // A child's rectangle in the view's client coordinates.
    CRect RectOf(CWnd& child)
    {
        CRect rect;
        child.GetWindowRect(&rect);
        view->ScreenToClient(&rect);
        return rect;
    }
    CRect GridRect() { return RectOf(Engine().GetGrid()); }
    CRect ChartRect() { return RectOf(*view->GetChildren().buttonHolder); }
    CRect LinesRect() { return RectOf(*view->GetChildren().plotLinesPanel); }
    int Top() { return RectOf(Engine().GetForm()).bottom; }

    // IBM ready at 100, then "Go" for 110 twenty days before the expiration, ranked.
    void SearchIbm()
    {
        Engine().SetSymbol("IBM", LinkManager::kNoLink, true);
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("IBM") != 0; }, 15000));
        CFakeFeed::Quote quote;
        quote.last = 100.0;
        feed.PushQuote("IBM", quote);
        service.Answer("IBM");
        ASSERT_TRUE(uitest::PumpUntil([&] { return Engine().GetReadyCount() > 0; }, 15000));
        Engine().m_targetDateMode = 0;
        Engine().SetTarget(110.0, expiry - 20 * 86400);
        CWnd* go = Engine().GetForm().GetDlgItem(CStrategySelectForm::kGoId);
        ASSERT_NE(go, nullptr);
        ASSERT_TRUE(go->IsWindowEnabled());
        uitest::SendClick(go, MK_LBUTTON, CPoint(3, 3));
        ASSERT_FALSE(Engine().GetCandidates().empty());
        ASSERT_TRUE(strategyselect_test::QuoteCandidateLegs(feed, Engine().GetCandidates()));
        ASSERT_TRUE(uitest::PumpUntil([&] { return !Engine().IsRankPending(); }, 15000));
        ASSERT_GT(Engine().GetGrid().GetRowCount(), 2);
    }

    strategyselect_test::HeaderService service;
    CFakeFeed feed;
    std::int32_t expiry = 0;
    std::unique_ptr<CStrategySelectView> view;
};

// The longest strategy names show whole in the type column, which the sample text of fifteen
// capitals alone would cut ("Bull Call Spread (Vert").
TEST_F(StrategySelectViewTest, TheTypeColumnHoldsTheLongestStrategyName)
{
    CGridCtrl& grid = Engine().GetGrid();
    CClientDC dc(&grid);
    CFont* previous = dc.SelectObject(grid.GetGridFont());
    const int name = dc.GetTextExtent("Bull Call Spread (Vertical)").cx;
    dc.SelectObject(previous);
    EXPECT_GT(grid.GetColumnWidth(0), name);
}

// Before a search the chart area has no spread: its price axis shows the stock's price, not
// the placeholder span of 10 to 20.
TEST_F(StrategySelectViewTest, WithoutResultsThePriceAxisShowsTheStocksPrice)
{
    Engine().SetSymbol("IBM", LinkManager::kNoLink, true);
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("IBM") != 0; }, 15000));
    CFakeFeed::Quote quote;
    quote.last = 100.0;
    feed.PushQuote("IBM", quote);
    const ValueScale& prices = view->GetChart().m_scales[0];
    EXPECT_TRUE(uitest::PumpUntil([&] { return prices.min < 100.0 && prices.max > 100.0; }, 15000))
        << prices.min << " to " << prices.max;
}

TEST_F(StrategySelectViewTest, HeaderAndFormSpanTheTopAndTheSplitterDividesGridFromChart)
{
    const CRect header = RectOf(Engine().GetHeader());
    const CRect form = RectOf(Engine().GetForm());
    EXPECT_EQ(header.TopLeft(), CPoint(0, 0));
    EXPECT_EQ(header.Width(), kWidth);
    EXPECT_EQ(form.TopLeft(), CPoint(0, header.bottom));
    EXPECT_EQ(form.Width(), kWidth);
    EXPECT_EQ(form.Height(), Engine().GetForm().GetFormHeight());
    EXPECT_GT(form.Height(), 0);

    // 0.6 of 1000: the grid is 600 wide, the bar spans 600 to 609, the chart starts at 610.
    EXPECT_EQ(GridRect(), CRect(0, Top(), 600, kHeight));
    EXPECT_EQ(ChartRect().left, 610);
    EXPECT_EQ(ChartRect().Width(), 400);
    EXPECT_EQ(ChartRect().top, Top());
    EXPECT_EQ(LinesRect(), CRect(610, ChartRect().bottom, kWidth, kHeight));
    EXPECT_GT(LinesRect().Height(), 0);

    // Hiding the risk graph gives the grid the whole width.
    Engine().SetHideRiskGraph(true);
    EXPECT_EQ(GridRect().Width(), kWidth);
    EXPECT_EQ(ChartRect().Width(), 0);
    EXPECT_EQ(LinesRect().Width(), 0);
    Engine().SetHideRiskGraph(false);
    EXPECT_EQ(GridRect().Width(), 600);
}

TEST_F(StrategySelectViewTest, TheSplitterMovesWithinItsLimitsAndStartsFromTheLastAcceptedPlace)
{
    // Each press a little lower than the one before, so that none makes a double click.
    int y = Top() + 40;
    const auto drag = [&](CPoint from, int toX)
    {
        y += 5;
        uitest::SendMouseDown(view.get(), MK_LBUTTON, from);
        const bool captured = CWnd::GetCapture() == view.get();
        uitest::SendMouseMove(view.get(), CPoint(toX, from.y), MK_LBUTTON);
        uitest::SendMouseUp(view.get(), MK_LBUTTON, CPoint(toX, from.y));
        return captured;
    };
    EXPECT_TRUE(drag(CPoint(605, y), 705));
    EXPECT_DOUBLE_EQ(Engine().GetSplitterFraction(), 0.7);
    EXPECT_EQ(GridRect().Width(), 700);
    EXPECT_EQ(ChartRect().left, 710);
    EXPECT_EQ(CWnd::GetCapture(), nullptr) << "released with the button";

    // 95 % for the grid is refused, and so is 10 %.
    EXPECT_TRUE(drag(CPoint(705, y), 955));
    EXPECT_DOUBLE_EQ(Engine().GetSplitterFraction(), 0.7);
    EXPECT_TRUE(drag(CPoint(705, y), 105));
    EXPECT_DOUBLE_EQ(Engine().GetSplitterFraction(), 0.7);
    EXPECT_EQ(GridRect().Width(), 700);

    // The bar is where it was last put: the old place and the strip above the grid miss it.
    struct Press
    {
        const char* name;
        int x;
        bool belowForm;
        bool captures;
    };
    const Press presses[] = {
        {"old bar", 605, true, false},           {"left of the bar", 699, true, false},
        {"right of the bar", 710, true, false},  {"on the form's edge", 705, false, false},
        {"bar's first column", 700, true, true}, {"bar's last column", 709, true, true},
    };
    for (const Press& press : presses)
    {
        SCOPED_TRACE(press.name);
        EXPECT_EQ(drag(CPoint(press.x, press.belowForm ? y : Top()), press.x - 50), press.captures);
        EXPECT_DOUBLE_EQ(Engine().GetSplitterFraction(), press.captures ? 0.65 : 0.7);
        Engine().SetSplitterFraction(0.7);
        view->Relayout();
    }
}

TEST_F(StrategySelectViewTest, PaintsTheBarInTheBackgroundBetweenGridAndChart)
{
    const CMXColorScheme& scheme = GetColorScheme();
    ASSERT_NE(scheme.gridBackground, scheme.band0);
    view->ShowWindow(SW_SHOWNOACTIVATE);
    const int y = kHeight - 200;
    uitest::WindowImage image = uitest::PrintWindowToImage(view.get());
    for (int x = 600; x < 610; ++x)
        EXPECT_EQ(image.Pixel(x, y), scheme.band0) << x;
    EXPECT_EQ(image.Pixel(590, y), scheme.gridBackground) << "the grid's empty area";

    // With the risk graph hidden the grid covers the bar's place.
    Engine().SetHideRiskGraph(true);
    image = uitest::PrintWindowToImage(view.get());
    EXPECT_EQ(image.Pixel(605, y), scheme.gridBackground);
}

TEST_F(StrategySelectViewTest, AGridClickOnAResultShowsItInTheChartButTheHeaderRowDoesNothing)
{
    SearchIbm();
    CGridCtrl& grid = Engine().GetGrid();
    const auto shownLegs = [&]
    {
        std::vector<std::string> legs;
        if (!view->GetChart().m_spreads.empty())
            for (const OptionSpread::Leg& leg : view->GetChart().m_spreads.front().spread.legs)
                legs.push_back(leg.symbol);
        return legs;
    };
    const auto rowLegs = [&](int row)
    {
        std::vector<std::string> legs;
        for (const OptionSpread::Leg& leg :
             Engine().GetResults()[static_cast<std::size_t>(grid.GetDataRow(row) - 1)].legs)
            legs.push_back(leg.symbol);
        return legs;
    };
    ASSERT_NE(rowLegs(1), rowLegs(2));
    EXPECT_EQ(shownLegs(), rowLegs(1)) << "the best result is shown first";

    NM_GRIDVIEW header{};
    header.hdr.hwndFrom = grid.GetSafeHwnd();
    header.hdr.idFrom = CStrategySelectView::kGridId;
    header.hdr.code = NM_CLICK;
    header.iRow = 0;
    view->SendMessage(WM_NOTIFY, CStrategySelectView::kGridId, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(shownLegs(), rowLegs(1));

    CRect cell;
    ASSERT_TRUE(grid.GetCellRect(2, 0, &cell));
    uitest::SendClick(&grid, MK_LBUTTON, cell.CenterPoint());
    EXPECT_EQ(shownLegs(), rowLegs(2));
    EXPECT_EQ(view->GetChart().m_symbol, "IBM");
}
TEST_F(StrategySelectViewTest, FollowsItsLinkChannelAndTellsItOfTypedSymbols)
{
    view->SetLinkChannel(3);
    EXPECT_EQ(view->GetLinkChannel(), 3);
    EXPECT_EQ(view->GetChart().m_linkChannel, LinkManager::kNoLink)
        << "the chart area has no link of its own";
    std::vector<std::string> heard;
    boost::signals2::scoped_connection listener =
        LinkManager::GetInstance().Connect(3,
                                           [&](const LinkPayload& payload)
                                           {
                                               heard.push_back(payload.GetText());
                                               return 0;
                                           });

    LinkManager::GetInstance().PublishText(3, "MSFT");
    EXPECT_EQ(Engine().GetSymbol(), "MSFT");
    LinkManager::GetInstance().PublishText(2, "AAPL");
    EXPECT_EQ(Engine().GetSymbol(), "MSFT") << "another channel";

    // A symbol from elsewhere on another channel only when forced.
    view->SetSymbol("QQQ", 2, 0, 0, 0);
    EXPECT_EQ(Engine().GetSymbol(), "MSFT");
    view->SetSymbol("QQQ", 2, 0, 0, 1);
    EXPECT_EQ(Engine().GetSymbol(), "QQQ");

    // A symbol typed into the header goes out on the channel; the builder does not hear itself.
    heard.clear();
    std::string typed = " IBM ";
    Engine().OnSymbolEntered(typed);
    EXPECT_EQ(Engine().GetSymbol(), "IBM");
    EXPECT_EQ(heard, std::vector<std::string>{"IBM"});
}
} // namespace strategyselectview_test
