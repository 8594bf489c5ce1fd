// The strategy builder opened from the main frame on the fake feed: by its command and key, and
// by the charts' entry with a symbol and target, searching and showing the best result in its
// chart area; a page bringing it back; and the spread select entries handing their spread on.
#include "app/AppServices.h"
#include "app/ViewKinds.h"
#include "tests/app/AppFixture.h"
#include "tests/fakes/FakeOptionChains.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/views/spreadselect/StrategySelectTestSupport.h"

#include "chart/BaseFrame.h"
#include "core/data/DataFeed.h"
#include "core/util/PrivateFonts.h"
#include "options/spread/StrategyType.h"
#include "platform/menus/MenuAccelerators.h"
#include "studies/framework/ChartShell.h"
#include "views/spreadselect/SpreadSelectView.h"
#include "views/spreadselect/StrategySelectView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace strategybuilderapp
{
// The id is checked from both ends: the Ctrl+B entry of the frame's accelerator table must carry
// it, and sending it as WM_COMMAND must open the builder.
constexpr UINT kStrategyBuilderCommand = 34505;

// Each test gets its own app and main frame with an IBM option chain already in the fake feed. The
// feed and the header service are reached through global setters, so SetUp points them at this
// fixture's members and TearDown takes them back.
class StrategyBuilderAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The fonts are shared by the whole process, so only the first test to get here loads
        // them.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        // The frame pointer is read from the services only after InitInstance has succeeded.
        ASSERT_TRUE(test.app->InitInstance());
        frame = test.services->frame;
        frame->realPages = true;
        frame->ShowWindow(SW_RESTORE);
        frame->MoveWindow(0, 0, 1300, 1000);
        SetDataFeed(&test.services->feed);
        SetSymbolHeaderService(&service);
        expiry = fakechains::MonthlyExpiry();
        // The chain is in the feed before a test opens a view. Its expiry is kept because the
        // tests count their target dates back from it.
        test.services->feed.SetOptionChain("IBM", fakechains::MonthlyChain("IBM", expiry));
        shell = MakeProgramChartShell(*frame);
    }
    // The order matters: the views close first, while the feed and the header service they use are
    // still set; the pump lets their closing messages run; the feed then finishes its work, and
    // only then are the global pointers cleared.
    void TearDown() override
    {
        frame->CloseChildViews();
        uitest::Pump(20);
        // The source set by the spread select test captures the fixture, so it must not outlive
        // it. Clearing it here covers every test, including those that never set one.
        SpreadSelectView::SetServicesSource(nullptr);
        test.services->feed.WaitIdle();
        SetSymbolHeaderService(nullptr);
        SetDataFeed(nullptr);
    }
    std::vector<CStrategySelectView*> Builders() const
    {
        return apptest::ViewsOf<CStrategySelectView>(*frame);
    }
    // The title belongs to the frame window around the view, so it is read from the parent.
    static std::string FrameTitle(CWnd* view)
    {
        std::string title;
        view->GetParent()->GetWindowText(title);
        return title;
    }
    // The builder's data for IBM (last 100), until it is ready.
    void FeedIbm(CStrategySelectView& builder)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // to its next line.
        ASSERT_TRUE(apptest::PushLastWhenStreaming(test.services->feed, "IBM", 100.0));
        service.Answer("IBM");
        ASSERT_TRUE(uitest::PumpUntil([&] { return builder.GetEngine().GetReadyCount() > 0; }, 30000));
    }
    // The candidates' quotes, until the search has results.
    void QuoteUntilResults(CStrategySelectView& builder)
    {
        StrategySelectInfo& engine = builder.GetEngine();
        // The candidates have to exist before they can be quoted, because the symbols to quote are
        // taken from their legs. Results are waited for only after that.
        ASSERT_TRUE(uitest::PumpUntil([&] { return !engine.GetCandidates().empty(); }, 30000));
        ASSERT_TRUE(strategyselect_test::QuoteCandidateLegs(test.services->feed, engine.GetCandidates()));
        ASSERT_TRUE(uitest::PumpUntil([&] { return !engine.GetResults().empty(); }, 30000));
    }

    // Members are destroyed in reverse order, so the shell, which was made from the frame, goes
    // before the app that the frame came from.
    apptest::AppUnderTest test;
    apptest::FakeMainFrame* frame = nullptr;
    strategyselect_test::HeaderService service;
    std::int32_t expiry = 0;
    std::unique_ptr<IChartShell> shell;
};

TEST_F(StrategyBuilderAppTest, CtrlBAndTheCommandOpenItOnTheDefaultSymbol)
{
    // The first call, with no buffer, returns the number of entries; the second fills a vector of
    // that size.
    std::vector<ACCEL> keys(static_cast<std::size_t>(CopyAcceleratorTable(frame->m_hAccelTable, nullptr, 0)));
    CopyAcceleratorTable(frame->m_hAccelTable, keys.data(), static_cast<int>(keys.size()));
    const auto ctrlB =
        std::find_if(keys.begin(), keys.end(),
                     [](const ACCEL& key) { return key.key == 'B' && (key.fVirt & FCONTROL) != 0; });
    ASSERT_NE(ctrlB, keys.end());
    EXPECT_EQ(ctrlB->cmd, kStrategyBuilderCommand);

    // Cleared first, so that the flag found at the end was set by opening the builder.
    frame->SetPageModified(false);
    // SendMessage returns after the command has been handled, so the view can be looked for
    // without pumping.
    frame->SendMessage(WM_COMMAND, kStrategyBuilderCommand);
    ASSERT_EQ(Builders().size(), 1u);
    CStrategySelectView* builder = Builders().front();
    EXPECT_EQ(builder->GetViewKind(), kViewKindStrategyBuilder);
    EXPECT_EQ(builder->GetEngine().GetSymbol(), "IBM");
    EXPECT_EQ(FrameTitle(builder), "Strategy Builder: IBM");
    EXPECT_TRUE(frame->IsPageModified());
}

TEST_F(StrategyBuilderAppTest, TheChartsEntryOpensItOnTheTargetAndItShowsTheBestResult)
{
    // Dates are in seconds: 20 * 86400 = 1728000 puts the target twenty days before expiry.
    const std::int32_t target = expiry - 20 * 86400;
    frame->SetPageModified(false);
    shell->OpenStrategyBuilder("IBM", 110.0, target, 2);
    ASSERT_EQ(Builders().size(), 1u);
    CStrategySelectView& builder = *Builders().front();
    StrategySelectInfo& engine = builder.GetEngine();
    EXPECT_EQ(builder.GetLinkChannel(), 2);
    EXPECT_EQ(engine.m_targetPrice, 110.0);
    EXPECT_EQ(engine.m_pickedDate, target);
    EXPECT_TRUE(frame->IsPageModified());

    FeedIbm(builder);
    QuoteUntilResults(builder);
    // Checked a second time because the last price of 100 and the search have come in since, and
    // neither may replace the 110 that was handed over.
    EXPECT_EQ(engine.m_targetPrice, 110.0) << "the given target is kept";
    ASSERT_FALSE(builder.GetChart().m_spreads.empty());
    EXPECT_FALSE(builder.GetChart().m_spreads.front().spread.legs.empty())
        << "the first result is in the chart";
    EXPECT_EQ(builder.GetChart().m_symbol, "IBM");
    EXPECT_EQ(FrameTitle(&builder), "Strategy Builder: IBM");
}

TEST_F(StrategyBuilderAppTest, APageBringsBackSymbolChannelAndSplitter)
{
    shell->OpenStrategyBuilder("IBM", 110.0, -1, 3);
    ASSERT_EQ(Builders().size(), 1u);
    CStrategySelectView& builder = *Builders().front();
    // The fraction is set by hand so that the loaded page has a definite value to bring back.
    builder.GetEngine().SetSplitterFraction(0.45);
    builder.GetEngine().m_resultCount = 7;

    const std::string path = test.app->GetUserFolder() + "/Builder.kvp";
    ASSERT_TRUE(frame->SavePage(path, true));
    frame->SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
    // Lets the closing finish, so that the view found after loading can only come from the page.
    uitest::Pump(20);
    ASSERT_TRUE(Builders().empty());

    ASSERT_TRUE(frame->LoadPage(path, 1, false));
    ASSERT_EQ(Builders().size(), 1u);
    // The earlier builder reference died with its window, so the new view is fetched afresh.
    CStrategySelectView& again = *Builders().front();
    EXPECT_EQ(again.GetEngine().GetSymbol(), "IBM");
    EXPECT_EQ(again.GetLinkChannel(), 3);
    EXPECT_DOUBLE_EQ(again.GetEngine().GetSplitterFraction(), 0.45);
    EXPECT_EQ(FrameTitle(&again), "Strategy Builder: IBM");
    // The grid takes the saved share of the width.
    CRect client;
    again.GetClientRect(&client);
    CRect grid;
    again.GetEngine().GetGrid().GetWindowRect(&grid);
    EXPECT_EQ(grid.Width(), again.SplitterLeft(client.Width()));
    // Ten pixels are taken off before the share, and the result is cut to whole pixels: a client
    // width of 1000 gives 990 * 0.45 = 445.5, so 445.
    EXPECT_EQ(again.SplitterLeft(client.Width()), static_cast<int>((client.Width() - 10) * 0.45));
    // The form shows the engine's settings, not what it was made with.
    std::string count;
    again.GetEngine().GetForm().GetDlgItemText(CStrategySelectForm::kResultCountId, count);
    EXPECT_EQ(count, std::to_string(again.GetEngine().m_resultCount));
    // Its data comes again, and "Go" searches for the target typed into the form.
    FeedIbm(again);
    // The price must be in the field before the click, since the click is what carries it to the
    // engine.
    again.GetEngine().GetForm().SetDlgItemText(CStrategySelectForm::kTargetPriceId, "105");
    CWnd* go = again.GetEngine().GetForm().GetDlgItem(CStrategySelectForm::kGoId);
    ASSERT_NE(go, nullptr);
    uitest::SendClick(go, MK_LBUTTON, CPoint(3, 3));
    EXPECT_EQ(again.GetEngine().m_targetPrice, 105.0);
    QuoteUntilResults(again);
}

TEST_F(StrategyBuilderAppTest, TheSpreadSelectEntriesHandOnTheSpreadAndTheTarget)
{
    // The program's feed, without the valuation worker or the data service.
    SpreadSelectView::SetServicesSource(
        [this]
        {
            SpreadSelectServices services;
            services.feed = &test.services->feed;
            // These callbacks do nothing, so no valuation is asked for; the volatility one returns
            // an empty connection, which is harmless to disconnect.
            services.addValuation = [](const std::string&, const OptionDescriptor&, auto, FeedUserWord) {};
            services.removeOwner = [](FeedUserWord) {};
            services.connectVolatility = [](const std::string&, auto)
            { return boost::signals2::connection(); };
            return services;
        });
    OptionSpread spread;
    spread.strategyType = strategy_type::LongCall;
    OptionSpread::Leg leg;
    leg.symbol = "IBMC100";
    leg.isCall = true;
    leg.strike = 100.0;
    leg.expiration = expiry;
    leg.quantity = 1;
    spread.legs.push_back(leg);

    const std::int32_t target = expiry - 20 * 86400;
    frame->SetPageModified(false);
    shell->OpenSpreadSelect("IBM", spread, 4, 112.5, target);
    std::vector<SpreadSelectView*> views = apptest::ViewsOf<SpreadSelectView>(*frame);
    ASSERT_EQ(views.size(), 1u);
    const SpreadSelectSettings& criteria = views.front()->GetInfo().criteria;
    EXPECT_EQ(criteria.symbol, "IBM");
    EXPECT_EQ(views.front()->GetLinkChannel(), 4);
    EXPECT_EQ(criteria.targetPrice, 112.5);
    EXPECT_EQ(criteria.targetDate, target);
    EXPECT_TRUE(criteria.strategyTypes.TestBit(strategy_type::BullCallSpread))
        << "a long call asks for bull calls";
    EXPECT_TRUE(frame->IsPageModified());

    // Without a target only the spread goes.
    frame->SendToSpreadSelect("IBM", spread, 1);
    // The list is fetched again, with the newest view expected in front: channel 1 here, where the
    // first view had 4.
    views = apptest::ViewsOf<SpreadSelectView>(*frame);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views.front()->GetInfo().criteria.symbol, "IBM");
    EXPECT_EQ(views.front()->GetLinkChannel(), 1);
}
TEST_F(StrategyBuilderAppTest, TheViewGoesWhileItsLegsAreQuotedAndItsHeaderAnswered)
{
    shell->OpenStrategyBuilder("IBM", 110.0, -1, -1);
    ASSERT_EQ(Builders().size(), 1u);
    CStrategySelectView& builder = *Builders().front();
    FeedIbm(builder);
    StrategySelectInfo& engine = builder.GetEngine();
    ASSERT_TRUE(uitest::PumpUntil([&] { return !engine.GetCandidates().empty(); }, 30000));
    // The symbols are copied out because the candidates belong to the engine, which must not be
    // touched once the window is destroyed. A leg shared by several candidates is listed and
    // quoted once for each.
    std::vector<std::string> legs;
    for (const OptionSpread& candidate : engine.GetCandidates())
        for (const OptionSpread::Leg& leg : candidate.legs)
            legs.push_back(leg.symbol);
    const auto quoteLegs = [&]
    {
        for (const std::string& leg : legs)
        {
            CFakeFeed::Quote quote;
            quote.last = 2.0;
            test.services->feed.PushQuote(leg, quote);
        }
    };
    // Nothing is pumped between these quotes and the destruction, so updates may still be under
    // way when the view goes.
    quoteLegs();
    builder.GetParent()->DestroyWindow();
    // From here on only the copied symbols and the fixture's own members are used. Quotes and a
    // header answer now arrive for a view that no longer exists.
    quoteLegs();
    service.Answer("IBM");
    // The feed finishes first and the pump then runs the messages it left, so a late delivery to
    // the destroyed view would happen inside this test.
    ASSERT_TRUE(test.services->feed.WaitIdle());
    uitest::Pump(50);
    EXPECT_TRUE(Builders().empty());
}

} // namespace strategybuilderapp
