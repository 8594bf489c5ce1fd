/*
 * Drives the risk graph view against a fake feed and checks its state, its subscriptions and its
 * signals. TestView replaces the curve and refresh steps with counters, so a test sees that such
 * work was asked for without running it. The feed answers asynchronously: a test loads a symbol or
 * a spread, waits for the feed to go idle, and then runs by hand the work that a timer or a window
 * message would start. Trackers, shells and header services are locals that the view or a global
 * pointer refers to, so they must outlive that use.
 */
#include "views/riskgraph/RiskGraphView.h"

#include "chart/ViewShell.h"
#include "core/data/OptionTable.h"
#include "core/data/SymbolHeaderCache.h"
#include "core/data/WorkerTask.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "options/pricing/IVTracker.h"
#include "options/pricing/ImpliedVolatilityCache.h"
#include "platform/base/UiThread.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/SymbolChangeSupport.h"
#include "tests/support/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Shared by the chains and by the legs, so that a leg made by OptionLeg can stand for a contract
// that Chain lists.
constexpr std::int32_t kExpiry = 1700000000;

// The view with the curve steps it hands on recorded.
class TestView : public RiskGraphView
{
public:
    using RiskGraphView::RiskGraphView;

    // The tests compare exact counts, so one recalculation too many fails just as a missing one
    // does.
    int recalculations = 0;
    int refreshes = 0;

protected:
    void Recalculate(bool, bool) override { ++recalculations; }
    // The base class's refresh does not run here, which is why a spread held without legs still
    // has none after the view has asked for a refresh.
    void RefreshSpreads() override { ++refreshes; }
};

// Builds six contracts, a call and a put at each of 90, 100 and 110. The symbol is the root, C or
// P, and the whole strike, such as IBMC90 or IBMP110; the tests spell these names out, so the
// pattern must not change.
std::vector<CFakeFeed::ChainOption> Chain(const std::string& root)
{
    std::vector<CFakeFeed::ChainOption> chain;
    for (double strike : {90.0, 100.0, 110.0})
        for (bool isCall : {true, false})
            chain.push_back({COption(root + (isCall ? "C" : "P") + std::to_string(static_cast<int>(strike)),
                                     root, strike, kExpiry),
                             isCall});
    return chain;
}

// Leaves the multiplier alone, so a test can see whether the view later took it from the option's
// quote.
OptionSpread::Leg OptionLeg(const std::string& symbol, bool isCall, double strike, int quantity)
{
    OptionSpread::Leg leg;
    leg.symbol = symbol;
    leg.isCall = isCall;
    leg.strike = strike;
    leg.expiration = kExpiry;
    leg.quantity = quantity;
    return leg;
}

class RiskGraphViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        feed.SetOptionChain("IBM", Chain("IBM"));
        feed.SetOptionChain("MSFT", Chain("MSFT"));
    }

    // As a fixture member the feed outlives the views that are local to a test body, so their
    // destructors can still give subscriptions back to it.
    CFakeFeed feed;
};

TEST_F(RiskGraphViewTest, ANewViewStartsEmptyOnItsChannelWithGettersBoundToIt)
{
    TestView view(LinkManager::kNoLink, &feed, nullptr);
    // A view made with kNoLink reports channel -1.
    EXPECT_EQ(view.GetLinkChannel(), -1);
    EXPECT_EQ(view.GetViewKind(), RiskGraphView::kViewKind);
    EXPECT_TRUE(view.IsRangeResetPending());
    EXPECT_EQ(view.GetChart().m_plotLines.size(), 4u);
    // Before any symbol is set the price is -1.0; a symbol change replaces that with DBL_MIN until
    // the first quote is in.
    EXPECT_EQ(view.GetChart().m_underlyingPrice, -1.0);
    // Without a spread the getters answer "nothing known".
    EXPECT_EQ(view.GetSpreadImpliedVolatility()(), 0.0);
    EXPECT_TRUE(std::isnan(view.GetLegVolatility()(0)));
    // Starts with one value so that the check below can tell a getter that empties the vector from
    // one that leaves it alone.
    std::vector<double> volatilities{1.0};
    EXPECT_FALSE(view.GetLegVolatilities()(volatilities));
    EXPECT_TRUE(volatilities.empty());

    // Works on a copy of the chart's lines: the chart changes only when the bound setter is
    // called, and that one call asks for one recalculation.
    RiskGraphPlotLinesData lines{view.GetChart().m_plotLines, {}};
    lines.lines[2].enabled = true;
    view.GetSetPlotLines()(lines, false);
    EXPECT_TRUE(view.GetChart().m_plotLines[2].enabled);
    EXPECT_EQ(view.recalculations, 1);
}

TEST_F(RiskGraphViewTest, ASymbolChangeSubscribesTheNewUnderlyingAndReleasesTheOld)
{
    {
        // The view lives in an inner scope, so the check after it can count what its destructor
        // left behind.
        TestView view(0, &feed, nullptr);
        std::vector<std::string> announced;
        view.symbolSignal.connect([&](std::string& symbol) { announced.push_back(symbol); });

        // Interval 0 is the daily chart, which lets one data set serve both as the chart's set and
        // as the daily set.
        view.SetSymbol("IBM", 0, 0, nullptr, false);
        EXPECT_TRUE(view.IsDataLoading());
        EXPECT_TRUE(view.IsFirstQuotePending());
        EXPECT_EQ(view.GetChart().m_underlyingPrice, DBL_MIN);
        // The quote and the option list, the chart's set, and the same set as daily set.
        EXPECT_EQ(view.GetQuoteSubscriptions().GetCount(), 2);
        EXPECT_EQ(view.GetDataSetSubscriptions().GetCount(), 1);
        EXPECT_EQ(view.GetDailySubscriptions().GetCount(), 1);
        EXPECT_EQ(view.GetDailyDataSet(), view.GetDataSet());
        ASSERT_TRUE(feed.WaitIdle());

        // The chain was copied and the data set loaded: their bits wait for one timer.
        const std::int32_t pending = view.GetFeedState().TakePending();
        EXPECT_TRUE(pending & riskgraph_pending::kChainIndexed);
        EXPECT_TRUE(pending & riskgraph_pending::kChartLoaded);
        EXPECT_TRUE(view.GetFeedState().TimerRunning());
        ASSERT_NE(view.GetFeedState().GetChainCopy(), nullptr);
        // Three strikes with a call and a put each.
        EXPECT_EQ(view.GetFeedState().GetChainCopy()->GetCount(), 6u);

        // The test plays the part of the timer and reports it stopped before it loads the next
        // symbol.
        view.GetFeedState().TimerStopped();
        // With interval 5 the chart no longer shows daily data, so the view needs a daily set of
        // its own beside the chart's.
        view.SetSymbol("MSFT", 0, 5, nullptr, false);
        EXPECT_NE(view.GetDailyDataSet(), view.GetDataSet());
        ASSERT_TRUE(feed.WaitIdle());
        EXPECT_EQ(view.GetFeedState().GetChainName(), "MSFT");
        // Only the new symbol's minute and daily sets are left.
        EXPECT_EQ(feed.GetDataSetCounts().second, 2);
        // Each accepted change is announced once, in the order of the calls.
        EXPECT_EQ(announced, (std::vector<std::string>{"IBM", "MSFT"}));
        EXPECT_EQ(view.GetChart().m_symbol, "MSFT");
    }
    // The feed must be idle before the count is read, so that the releases made by the view's
    // destructor are included.
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
}

TEST_F(RiskGraphViewTest, TheSameSymbolAgainKeepsEverythingAndLeaksNoReference)
{
    {
        TestView view(0, &feed, nullptr);
        view.SetSymbol("IBM", 0, 5, nullptr, false);
        ASSERT_TRUE(feed.WaitIdle());
        // The pointer is kept to show that the second load goes on with the same snapshot and does
        // not swap it for another one.
        CSnapshot* quote = view.GetUnderlyingQuote();
        // The plot line is the exception to what the repeated load keeps: its volatility type goes
        // back from Custom to NetSpread, while the quote and the chain copy stay.
        view.GetChart().m_plotLines[0].volatilityType = RiskGraphPlotLineData::Custom;

        view.SetSymbol("IBM", 0, 5, nullptr, false);
        EXPECT_EQ(view.GetUnderlyingQuote(), quote);
        EXPECT_NE(view.GetFeedState().GetChainCopy(), nullptr);
        EXPECT_EQ(view.GetChart().m_plotLines[0].volatilityType, RiskGraphPlotLineData::NetSpread);
    }
    ASSERT_TRUE(feed.WaitIdle());
    // Each extra reference taken by the repeated load was given back.
    EXPECT_EQ(feed.GetDataSetCounts().second, 0);
}

TEST_F(RiskGraphViewTest, ASymbolRefusedByTheChannelLoadsNothing)
{
    TestView view(2, &feed, nullptr);
    // The second argument names the channel the symbol comes from. Here it matches the view's
    // channel 2, so the symbol loads; the request below comes from channel 3 and is refused.
    view.SetSymbol("IBM", 2, 0, nullptr, false);
    ASSERT_TRUE(feed.WaitIdle());
    CDataSet* set = view.GetDataSet();
    CSnapshot* quote = view.GetUnderlyingQuote();

    view.SetSymbol("MSFT", 3, 0, nullptr, false);
    EXPECT_EQ(view.GetDataSet(), set);
    EXPECT_EQ(view.GetUnderlyingQuote(), quote);
    EXPECT_EQ(view.GetChart().m_symbol, "IBM");
    ASSERT_TRUE(feed.WaitIdle());
    // The count is still one: the refused request took no data set and the view did not let go of
    // its own.
    EXPECT_EQ(feed.GetDataSetCounts().second, 1);

    // Forced, the same request loads.
    view.SetSymbol("MSFT", 3, 0, nullptr, true);
    EXPECT_EQ(view.GetChart().m_symbol, "MSFT");
}

TEST_F(RiskGraphViewTest, SetSpreadsDatesTheFirstLineAndMarksOnlyClassifiedSpreadsAsFromOutside)
{
    TestView view(0, &feed, nullptr);
    OptionSpread spread;
    spread.strategyType = strategy_type::NotClassified;
    spread.legs = {OptionLeg("IBMC100", true, 100.0, 1), OptionLeg("IBMC110", true, 110.0, -1)};
    // One day later than the first leg. The line's date is expected to be kExpiry, which is both
    // the first leg's expiration and the earliest of the two.
    spread.legs[1].expiration = kExpiry + 86400;
    view.SetSpreads("IBM", spread, false);
    EXPECT_FALSE(view.IsSymbolFromOutside());
    EXPECT_EQ(view.GetChart().m_plotLines[0].date, kExpiry);
    ASSERT_EQ(view.GetChart().m_spreads.size(), 1u);
    EXPECT_EQ(view.GetChart().m_spreads[0].color, RGB(102, 153, 255));

    OptionSpread stock;
    // The type does not fit the single stock leg on purpose: the from-outside mark follows the
    // strategy type and not the legs.
    stock.strategyType = strategy_type::LongCall;
    OptionSpread::Leg shares;
    shares.isStock = true;
    shares.quantity = 100;
    stock.legs = {shares};
    view.SetSpreads("IBM", stock, false);
    EXPECT_TRUE(view.IsSymbolFromOutside());
    // No option leg is left to give a date, so the line falls back to -1.
    EXPECT_EQ(view.GetChart().m_plotLines[0].date, -1);
    // The primary entry keeps its colour.
    EXPECT_EQ(view.GetChart().m_spreads[0].color, RGB(102, 153, 255));
    // The second call replaced the primary entry; it did not add another one.
    EXPECT_EQ(view.GetChart().m_spreads.size(), 1u);
}

TEST_F(RiskGraphViewTest, RebindingToTheChainKeepsEveryLeg)
{
    TestView view(0, &feed, nullptr);
    view.SetSymbol("IBM", 0, 0, nullptr, false);
    ASSERT_TRUE(feed.WaitIdle());

    OptionSpreadData entry;
    // Covers each contract of the chain once, with empty symbols and quantities 1 to 6. For i = 5
    // the leg is a put at 90 + 10 * 2 = 110 with quantity 6, so it must come back as IBMP110 in
    // the same place.
    for (int i = 0; i < 6; ++i)
        entry.spread.legs.push_back(OptionLeg("", i % 2 == 0, 90.0 + 10.0 * (i % 3), i + 1));
    entry.spread.legs.push_back(OptionLeg("", true, 123.0, 7)); // no such contract
    // Written straight into the chart, past SetSpreads, so the legs have no symbols and no quotes
    // until the rebinding finds them.
    view.GetChart().m_spreads = {entry};

    view.RebindSpreadsToChain();
    const auto& legs = view.GetChart().m_spreads[0].spread.legs;
    // The leg at 123 finds no contract, yet it keeps its place, its strike and its empty symbol.
    // It gets no quote, which is why seven legs lead to six subscriptions.
    ASSERT_EQ(legs.size(), 7u);
    EXPECT_EQ(legs[0].symbol, "IBMC90");
    EXPECT_EQ(legs[5].symbol, "IBMP110");
    EXPECT_EQ(legs[5].quantity, 6);
    EXPECT_EQ(legs[6].symbol, "");
    EXPECT_EQ(legs[6].strike, 123.0);
    // A symbol that came from inside applies the spread again: one quote per bound option.
    EXPECT_EQ(view.refreshes, 0);
    EXPECT_EQ(view.GetLegSubscriptions().GetCount(), 6);
}

TEST_F(RiskGraphViewTest, ChangingSymbolEmptiesLegsKeepsColoursAndDoesNotHearItsOwnPublication)
{
    TestView view(1, &feed, nullptr);
    view.SetLinkChannel(1);
    std::vector<std::string> heard;
    // The link manager is shared by the whole process. The scoped connection ends with the test,
    // so the lambda is not called after the vector it fills is gone.
    boost::signals2::scoped_connection listener = LinkManager::GetInstance().Connect(
        1, [&](const LinkPayload& payload) { heard.push_back(payload.GetText()); });

    OptionSpread spread;
    spread.strategyType = strategy_type::LongCall;
    spread.legs = {OptionLeg("IBMC100", true, 100.0, 1)};
    view.SetSpreads("IBM", spread, false);
    std::vector<std::size_t> announcedLegs;
    // Connected only after the spread was set, so the list holds what the symbol change announces
    // and nothing earlier. The one entry expected is 0: listeners hear of the spread when its legs
    // are already gone.
    view.spreadsSignal.connect(
        [&](const std::vector<OptionSpreadData>& spreads, RiskGraphCommon::RiskGraphMode)
        { announcedLegs.push_back(spreads.at(0).spread.legs.size()); });

    view.ChangeSymbol("MSFT");
    EXPECT_EQ(view.GetChart().m_symbol, "MSFT");
    ASSERT_EQ(view.GetChart().m_spreads.size(), 1u);
    EXPECT_TRUE(view.GetChart().m_spreads[0].spread.legs.empty());
    EXPECT_EQ(view.GetChart().m_spreads[0].color, RGB(102, 153, 255));
    EXPECT_EQ(view.GetChart().m_spreads[0].spread.strategyType, strategy_type::LongCall);
    EXPECT_EQ(view.GetChart().m_plotLines[0].date, -1);
    EXPECT_EQ(announcedLegs, std::vector<std::size_t>{0});
    // Checked before the test publishes IBM itself, because that text reaches this listener as
    // well.
    EXPECT_EQ(heard, std::vector<std::string>{"MSFT"});

    // A symbol from another view on the channel reaches this one.
    LinkManager::GetInstance().PublishText(1, "IBM");
    // Nothing is waited for: publishing calls the connected views before it returns.
    EXPECT_EQ(view.GetChart().m_symbol, "IBM");
    // Takes the view off the channel again, so that the shared link manager is left as later tests
    // expect it.
    view.SetLinkChannel(LinkManager::kNoLink);
}

TEST_F(RiskGraphViewTest, ASymbolTypedIntoANewViewHoldsTheLongCallItAnnouncesForTheChainToBuild)
{
    TestView view(0, &feed, nullptr);
    std::vector<std::size_t> announced;
    view.spreadsSignal.connect([&](const std::vector<OptionSpreadData>& spreads,
                                   RiskGraphCommon::RiskGraphMode) { announced.push_back(spreads.size()); });

    // The view holds no spread yet, so the symbol change has to make one; otherwise a later chain
    // would find nothing to build legs for.
    view.ChangeSymbol("IBM");
    // The refresh after the chain arrives builds legs only for spreads the view holds.
    ASSERT_EQ(view.GetChart().m_spreads.size(), 1u);
    const OptionSpreadData& held = view.GetChart().m_spreads[0];
    EXPECT_EQ(held.spread.strategyType, strategy_type::LongCall);
    EXPECT_TRUE(held.spread.legs.empty());
    EXPECT_TRUE(held.active);
    EXPECT_EQ(held.color, RGB(102, 153, 255));
    EXPECT_EQ(announced, std::vector<std::size_t>{1});
    // The refresh was asked for once. Since TestView only counts it, the legs above are still
    // empty.
    EXPECT_EQ(view.refreshes, 1);

    // Another symbol keeps the one spread, without legs, for the next chain.
    view.ChangeSymbol("MSFT");
    EXPECT_EQ(view.GetChart().m_spreads.size(), 1u);
    EXPECT_EQ(view.GetChart().m_spreads[0].spread.strategyType, strategy_type::LongCall);
}

// A main frame whose default symbol is IBM.
struct DefaultSymbolShell : IViewShell
{
    CWnd* GetMainWindow() override { return nullptr; }
    bool IsPageModified() const override { return false; }
    void MarkPageModified() override {}
    std::string GetAppTitle() const override { return {}; }
    std::unique_ptr<CPrintJob> RunPrintDialog(CWnd*, DWORD) override { return nullptr; }
    void FloatView(CBaseChartWnd*) override {}
    // Returning true tells the view that a default symbol exists; period 0 asks for the daily
    // chart.
    bool GetDefaultSymbol(std::string& symbol, int& period) const override
    {
        symbol = "IBM";
        period = 0;
        return true;
    }
};

TEST_F(RiskGraphViewTest, OpenedByTheUserItShowsALongCallOnTheDefaultSymbol)
{
    DefaultSymbolShell shell;
    // The shell is reached through a global pointer to this local object, so the pointer must be
    // cleared before the test returns.
    SetViewShell(&shell);
    TestView view(LinkManager::kNoLink, &feed, nullptr);
    view.AfterOpening(1);
    // Cleared before the checks, because a failed ASSERT leaves the test at once and would keep a
    // pointer to a dead object.
    SetViewShell(nullptr);
    EXPECT_EQ(view.GetChart().m_symbol, "IBM");
    ASSERT_EQ(view.GetChart().m_spreads.size(), 1u);
    EXPECT_EQ(view.GetChart().m_spreads[0].spread.strategyType, strategy_type::LongCall);
}

TEST_F(RiskGraphViewTest, LegQuotesPriceTheSpreadOnceAndRecalculateForTheFirstPrice)
{
    TestView view(0, &feed, nullptr);
    OptionSpread spread;
    spread.strategyType = strategy_type::LongCall;
    spread.legs = {OptionLeg("IBMC100", true, 100.0, 2)};
    view.SetSpreads("IBM", spread, false);
    ASSERT_TRUE(feed.WaitIdle());

    // The test connects the leg's quote by hand: the snapshot goes into the view's map under the
    // key made from the leg, and the subscription calls the view's own callback with the view's
    // address as user word.
    CSnapshot* handle = feed.GetSnapshot("IBMC100", SNAPSHOT_MODE_STREAMING);
    const auto key = SpreadSignals::MakeSnapshotCriteria(spread.legs[0]);
    view.SetLegQuotes({{key, handle}});
    view.GetLegSubscriptions().SubscribeQuote(handle, &RiskGraphView::OnLegQuoteThunk,
                                              reinterpret_cast<FeedUserWord>(&view));
    // The fake feed drops quotes of symbols that do not stream yet.
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("IBMC100") != 0; }, 5000));
    CFakeFeed::Quote quote;
    // The midpoint is (2.0 + 2.2) / 2 = 2.1. With two contracts and a multiplier of 1 the spread
    // costs 2 * 2.1 = 4.2.
    quote.bid = 2.0;
    quote.ask = 2.2;
    quote.last = 2.1;
    feed.PushQuote("IBMC100", quote);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(view.GetLegQuote(key), handle);

    int quotesSent = 0;
    // Counts only signals that carry this leg's snapshot, so a signal for some other quote would
    // not hide a missing one.
    view.snapshotSignal.connect([&](CSnapshot* sent, bool, const SpreadSignals::SpreadSnapshotCriteria&)
                                { quotesSent += sent == handle ? 1 : 0; });
    view.ProcessLegQuotes(false);
    EXPECT_EQ(quotesSent, 1);
    // The first price of a spread asks for one recalculation, even though no curve was requested
    // otherwise.
    EXPECT_EQ(view.recalculations, 1);
    const auto prices = view.GetChart().FindSpreadPrices(view.GetChart().m_spreads[0].spread.legs);
    ASSERT_TRUE(prices.has_value());
    // Priced at the midpoint with the record's multiplier, which the leg took over.
    EXPECT_EQ(view.GetChart().m_spreads[0].spread.legs[0].multiplier, 1.0);
    EXPECT_NEAR(prices->cost, 2 * 2.1, 1e-9);

    // The same prices again record nothing.
    EXPECT_EQ(view.OnSpreadPrices(view.GetChart().m_spreads[0], false), 0);
}

TEST_F(RiskGraphViewTest, ALegWhoseQuoteLoadedBeforeTheSpreadTakesItsMultiplierAtOnce)
{
    // Another window already streams the option: its quote sends no update when the
    // risk graph subscribes.
    FeedSubscriptionSet other(&feed);
    CSnapshot* held = feed.GetSnapshot("IBMC100", SNAPSHOT_MODE_STREAMING);
    // The callback does nothing and the user word is 0, because this subscription is there only to
    // keep the option streaming.
    other.SubscribeQuote(
        held, [](CSN_type, CSnapshot*, FeedUserWord) {}, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count("IBMC100") != 0; }, 5000));
    CFakeFeed::Quote quote;
    quote.bid = 2.0;
    quote.ask = 2.2;
    quote.last = 2.1;
    feed.PushQuote("IBMC100", quote);
    ASSERT_TRUE(feed.WaitIdle());
    // Waits until the snapshot itself shows the price, so the quote is certain to be loaded before
    // the view exists.
    ASSERT_TRUE(uitest::PumpUntil([&] { return held->GetLastPrice() == 2.1; }, 5000));

    TestView view(0, &feed, nullptr);
    OptionSpread spread;
    spread.strategyType = strategy_type::LongCall;
    spread.legs = {OptionLeg("IBMC100", true, 100.0, 2)};
    // The spread is applied at once here. No quote update follows, so the multiplier checked below
    // can come only from reading the loaded snapshot while subscribing.
    view.SetSpreads("IBM", spread, true);
    ASSERT_TRUE(feed.WaitIdle());
    EXPECT_EQ(view.GetChart().m_spreads[0].spread.legs[0].multiplier, 1.0);
    other.Clear();
}

TEST_F(RiskGraphViewTest, ANewSymbolWithdrawsTheOldLegsValuationsAndReleasesTheirQuotes)
{
    // Declared before the view, so it is destroyed after it and the view can still withdraw its
    // requests.
    IVTracker tracker([this] { return static_cast<IDataFeed*>(&feed); });
    TestView view(0, &feed, &tracker);
    // The view's address serves as its identity with the tracker and the feed. The requests
    // entered under this word are the ones the symbol change must withdraw.
    const auto user = reinterpret_cast<FeedUserWord>(&view);
    view.SetSymbol("IBM", 0, 0, nullptr, false);
    ASSERT_TRUE(feed.WaitIdle());

    const OptionSpread::Leg leg = OptionLeg("IBMC100", true, 100.0, 1);
    tracker.Add(
        "IBM", OptionDescriptor("IBMC100", "IBMC100", true, 100.0, kExpiry, false, false),
        [](const std::string&, const OptionSpreadCalculatedNonsense&) {}, user);
    // A second subscriber with a different word. Its request must survive, which shows that the
    // view removes its own entries and does not clear the tracker.
    tracker.Add(
        "IBM", OptionDescriptor("IBMP100", "IBMP100", false, 100.0, kExpiry, false, false),
        [](const std::string&, const OptionSpreadCalculatedNonsense&) {}, 12345);
    CSnapshot* handle = feed.GetSnapshot("IBMC100", SNAPSHOT_MODE_STREAMING);
    // Puts the leg's quote in both places the view keeps it, the map and the subscription set,
    // since the symbol change has to clear both.
    view.SetLegQuotes({{SpreadSignals::MakeSnapshotCriteria(leg), handle}});
    view.GetLegSubscriptions().SubscribeQuote(handle, &RiskGraphView::OnLegQuoteThunk, user);
    ASSERT_EQ(tracker.GetTrackedCount(), 2);

    view.ChangeSymbol("MSFT");
    // Only another subscriber's option is still valued, and the leg's quote is gone.
    EXPECT_EQ(tracker.GetTrackedCount(), 1);
    EXPECT_EQ(view.GetLegSubscriptions().GetCount(), 0);
    EXPECT_EQ(view.GetLegQuote(SpreadSignals::MakeSnapshotCriteria(leg)), nullptr);
    tracker.RemoveSubscriber(12345);
}

TEST_F(RiskGraphViewTest, ApplyingASpreadTakesOneQuoteAndOneValuationPerOption)
{
    IVTracker tracker([this] { return static_cast<IDataFeed*>(&feed); });
    {
        // The view ends before the tracker does, so the last check can see that its destructor
        // took back both valuation requests.
        TestView view(0, &feed, &tracker);
        view.SetSymbol("IBM", 0, 0, nullptr, false);
        ASSERT_TRUE(feed.WaitIdle());
        OptionSpread spread;
        spread.strategyType = strategy_type::NotClassified;
        // Two legs on one call, a put, and shares.
        OptionSpread::Leg shares;
        shares.isStock = true;
        shares.symbol = "IBM";
        shares.quantity = 100;
        // Four legs but two different options: the call held at 1 and at -2 shares one quote and
        // one valuation, the put takes the others, and the shares take neither.
        spread.legs = {OptionLeg("IBMC100", true, 100.0, 1), OptionLeg("IBMC100", true, 100.0, -2),
                       OptionLeg("IBMP90", false, 90.0, 1), shares};
        view.SetSpreads("IBM", spread, true);
        EXPECT_EQ(view.GetLegSubscriptions().GetCount(), 2);
        EXPECT_EQ(view.GetFeedState().CopyLegQuotes().size(), 2u);
        EXPECT_EQ(tracker.GetTrackedCount(), 2);
        // A stock leg's spread waits for the underlying's multiplier on the next tick.
        EXPECT_NE(view.GetFeedState().TakePending() & riskgraph_pending::kSpreadOrPrice, 0);

        // Applied again: the same options, nothing doubled.
        view.SetSpreads("IBM", spread, true);
        EXPECT_EQ(view.GetLegSubscriptions().GetCount(), 2);
        EXPECT_EQ(tracker.GetTrackedCount(), 2);
    }
    EXPECT_EQ(tracker.GetTrackedCount(), 0) << "the view's requests go with it";
}

TEST_F(RiskGraphViewTest, ASpreadAppliedAgainKeepsTheValuationTheWorkerAnsweredAtOnce)
{
    IVTracker tracker([this] { return static_cast<IDataFeed*>(&feed); });
    // The chain values the call first, so the tracker answers a new subscriber at once.
    std::atomic<int> chainHeard{0};
    tracker.Add(
        "IBM", OptionDescriptor("IBMC100", "IBMC100", true, 100.0, kExpiry, false, false),
        [&](const std::string&, const OptionSpreadCalculatedNonsense&) { ++chainHeard; }, 777);
    ASSERT_TRUE(feed.WaitIdle());
    CFakeFeed::Quote last;
    // The stock stands at 101, just above the strike of 100, and the call is quoted around 5.0.
    // That is why the view is later expected to show a delta above one half.
    last.last = 101.0;
    last.time = 1000;
    feed.PushQuote("IBM", last);
    CFakeFeed::Quote call;
    call.bid = 4.9;
    call.ask = 5.1;
    call.time = 1000;
    feed.PushQuote("IBMC100", call);
    ASSERT_TRUE(feed.WaitIdle());
    {
        // The worker runs until the tracker is told to stop, so the task needs both parts: run
        // values the queued options, and stop makes that loop return.
        WorkerTask task;
        task.run = [&tracker] { tracker.Run([](IVCurrentState& state) { ValueOptionState(state); }); };
        task.stop = [&tracker] { tracker.Stop(); };
        StartWorkerTask(task);
        // A time limit, so that a worker which never answers ends in a failed check and not in a
        // hanging test run.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (chainHeard.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        StopWorkerTask(task);
        // The thread must have ended before this scope closes, because it works with the task and
        // the tracker on the test's stack.
        ASSERT_TRUE(!task.thread || task.thread->Join(60000));
    }
    ASSERT_GT(chainHeard.load(), 0);

    // The worker has stopped by now, so any values the view gets are those the tracker already
    // held and handed over when the view subscribed.
    TestView view(0, &feed, &tracker);
    view.SetSymbol("IBM", 0, 0, nullptr, false);
    ASSERT_TRUE(feed.WaitIdle());
    OptionSpread spread;
    spread.strategyType = strategy_type::LongCall;
    spread.legs = {OptionLeg("IBMC100", true, 100.0, 1)};
    // The second round applies the same spread again. Dropping the old request and adding a new
    // one must leave the new answer in place, so both rounds make the same checks.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round == 0 ? "applied" : "applied again");
        view.SetSpreads("IBM", spread, true);
        CSnapshot* handle = view.GetLegQuote(SpreadSignals::MakeSnapshotCriteria(spread.legs[0]));
        ASSERT_NE(handle, nullptr);
        OptionSpreadCalculatedNonsense values;
        ASSERT_TRUE(view.GetValuation(handle, values));
        EXPECT_GT(values.delta, 0.5);
        EXPECT_GT(values.gamma, 0.0);
    }
    // The first subscriber's request is withdrawn by hand, as no view owns it.
    tracker.RemoveSubscriber(777);
}

TEST_F(RiskGraphViewTest, EveryStockLegTakesTheUnderlyingsMultiplier)
{
    TestView view(0, &feed, nullptr);
    view.SetSymbol("IBM", 0, 0, nullptr, false);
    ASSERT_TRUE(feed.WaitIdle());
    OptionSpread::Leg shares;
    shares.isStock = true;
    shares.symbol = "IBM";
    shares.quantity = 100;
    // Covered call written the other way round: the shares stand second.
    OptionSpread spread;
    spread.strategyType = strategy_type::NotClassified;
    spread.legs = {OptionLeg("IBMC110", true, 110.0, -1), shares};
    view.SetSpreads("IBM", spread, false);
    // The shares have no multiplier yet: setting the spread does not supply it, the next processed
    // tick does.
    ASSERT_EQ(view.GetChart().m_spreads[0].spread.legs[1].multiplier, 0.0);

    // Sets the bit that a tick would set and then does the timer's work. The leg at index 1 must
    // be filled too, so the code may not look only at the first leg.
    view.GetFeedState().SetPending(riskgraph_pending::kSpreadOrPrice);
    view.ProcessPending();
    EXPECT_EQ(view.GetChart().m_spreads[0].spread.legs[1].multiplier, 1.0);
}

TEST_F(RiskGraphViewTest, TheUnderlyingQuoteCallbackNeverWaitsForTheQuoteWhileHoldingTheViewsLock)
{
    TestView view(0, &feed, nullptr);
    view.SetSymbol("IBM", 0, 0, nullptr, false);
    ASSERT_TRUE(feed.WaitIdle());
    CSnapshot* quote = view.GetUnderlyingQuote();
    ASSERT_NE(quote, nullptr);

    // A spread change holds the quote's lock and then takes the view's; the feed's callback runs meanwhile.
    quote->Lock();
    std::atomic<bool> started{false};
    std::thread callback(
        [&]
        {
            started = true;
            RiskGraphView::OnUnderlyingQuoteThunk(CSN_LOADED, quote, reinterpret_cast<FeedUserWord>(&view));
        });
    while (!started)
        std::this_thread::yield();
    std::atomic<bool> taken{false};
    // Plays the other thread's second step: Read needs the view's lock, so the flag is set only if
    // the waiting callback does not hold it.
    std::thread spreadChange([&] { view.GetFeedState().Read([&] { taken = true; }); });
    // Bounded, so that a held lock shows up as a failed check after five seconds and not as an
    // endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!taken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // EXPECT and not ASSERT: the test must go on to unlock and join, since destroying a thread
    // that is still joinable ends the process.
    EXPECT_TRUE(taken) << "the view's lock is free while the callback waits for the quote";
    // The quote is freed before the joins, because the callback cannot finish while this thread
    // holds it.
    quote->Unlock();
    callback.join();
    spreadChange.join();
}

TEST_F(RiskGraphViewTest, SettingsAlwaysStoreTheDelayAndTakeTheRecordOnlyWhenItChanged)
{
    TestView view(0, &feed, nullptr);
    // A copy and not a reference, so it still holds the old record after the view has taken new
    // settings.
    const RiskGraphProbabilityCriteria same = view.GetChart().m_probability;
    view.ApplySettings(same, 7);
    EXPECT_EQ(view.GetChart().m_updateDelay, 7);
    EXPECT_EQ(view.GetChart().m_probability, same);

    RiskGraphProbabilityCriteria changed = same;
    // Picks a value that differs whatever the default is: 2 becomes 0, and anything else becomes
    // 2.
    changed.strikeZoneSize = same.strikeZoneSize == 2 ? 0 : 2;
    view.ApplySettings(changed, 3);
    EXPECT_EQ(view.GetChart().m_updateDelay, 3);
    EXPECT_EQ(view.GetChart().m_probability.strikeZoneSize, changed.strikeZoneSize);
}

TEST_F(RiskGraphViewTest, AnIntervalCommandReloadsOnlyForANewInterval)
{
    TestView view(0, &feed, nullptr);
    view.SetSymbol("IBM", 0, 0, nullptr, false);
    ASSERT_TRUE(feed.WaitIdle());
    CDataSet* daily = view.GetDataSet();
    // Command 10001 stands for the daily chart, which the view already shows as interval 0. The
    // unchanged data set pointer is the sign that nothing was reloaded.
    view.OnInterval(10001);
    EXPECT_EQ(view.GetDataSet(), daily) << "daily already";
    EXPECT_EQ(view.GetIntervalCommand(), 10001);

    // Command 10005 selects interval 5, which differs from the daily 0, so a new data set is
    // fetched.
    view.OnInterval(10005);
    EXPECT_EQ(view.GetChart().interval, 5);
    EXPECT_NE(view.GetDataSet(), daily);
    EXPECT_EQ(view.GetIntervalCommand(), 10005);
    ASSERT_TRUE(feed.WaitIdle());
}

TEST_F(RiskGraphViewTest, OnlyTheFirstTwoActiveSpreadsGetProfitBadges)
{
    TestView view(0, &feed, nullptr);
    RiskGraphInfo& chart = view.GetChart();
    // As the window gives them: badges 0 to 2 on the plot's and the price axis's scales.
    for (int scale : {2, 4})
        while (chart.m_scales[scale].GetBadgeCount() < 3)
            chart.m_scales[scale].AddBadge(0.0, 2, 0, 0);
    chart.m_mode = RiskGraphCommon::CompareSpreads;
    const COLORREF colors[] = {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)};
    for (int i = 0; i < 3; ++i)
    {
        OptionSpreadData entry;
        entry.color = colors[i];
        entry.spread.legs = {OptionLeg("IBMC" + std::to_string(100 + i), true, 100.0 + i, 1)};
        chart.AddSpread(entry);
        // The three profits are 10, 20 and 30. Badges 1 and 2 take the first two in the order of
        // the spreads, and 30 must appear on no badge.
        chart.RecordSpreadPrices(entry.spread.legs, 1.0, 10.0 * (i + 1));
    }
    chart.m_underlyingPrice = 101.5;

    view.RefreshScales();
    for (int scale : {2, 4})
    {
        // Refreshing fills the badges that are there and adds none for the third spread.
        ASSERT_EQ(chart.m_scales[scale].GetBadgeCount(), 3);
        EXPECT_EQ(chart.m_scales[scale].GetBadge(1)->value, 10.0);
        EXPECT_EQ(chart.m_scales[scale].GetBadge(1)->fillColor, colors[0]);
        EXPECT_EQ(chart.m_scales[scale].GetBadge(2)->value, 20.0);
    }
    for (int scale : {0, 1})
        EXPECT_EQ(chart.m_scales[scale].GetBadgeCount(), 1); // no badge 1 to show the price on yet
}

// A badge slot no active spread fills holds no value: left at its first 0 it would read as
// another spread's profit, stacked under the real one.
TEST_F(RiskGraphViewTest, ProfitBadgesOfSpreadsNotShownHoldNoValue)
{
    TestView view(0, &feed, nullptr);
    RiskGraphInfo& chart = view.GetChart();
    for (int scale : {2, 4})
        while (chart.m_scales[scale].GetBadgeCount() < 3)
            chart.m_scales[scale].AddBadge(0.0, 2, 0, 0);
    OptionSpreadData entry;
    entry.spread.legs = {OptionLeg("IBMC100", true, 100.0, 1)};
    chart.AddSpread(entry);
    // A profit of exactly 0.0 is a real value and equals what the badges started with. The empty
    // slot therefore needs DBL_MIN to be told apart from a spread that breaks even.
    chart.RecordSpreadPrices(entry.spread.legs, 1.0, 0.0);

    view.RefreshScales();
    for (int scale : {2, 4})
    {
        EXPECT_EQ(chart.m_scales[scale].GetBadge(1)->value, 0.0) << "the one spread's profit";
        EXPECT_EQ(chart.m_scales[scale].GetBadge(2)->value, DBL_MIN) << "no second spread";
    }
}

// A view without a spread (an empty strategy builder) shows its stock's price on the price
// axes, not the placeholder span of 10 to 20; the first spread's strikes still set the range.
TEST_F(RiskGraphViewTest, WithoutASpreadThePriceAxesShowTheStocksPrice)
{
    TestView view(0, &feed, nullptr);
    view.SetSymbol("IBM", 0, 0, nullptr, false);
    ASSERT_TRUE(feed.WaitIdle());
    RiskGraphInfo& chart = view.GetChart();
    chart.m_spreads.clear();
    // Sets the first price axis to the placeholder range, so the check fails if processing leaves
    // the axis as it was.
    chart.m_scales[0].SetRange(20.0, 10.0);
    // Read runs the lambda under the view's lock, which guards the price against the feed's
    // callbacks.
    view.GetFeedState().Read([&] { chart.m_underlyingPrice = 174.0; });
    view.GetFeedState().SetPending(riskgraph_pending::kSpreadOrPrice);
    view.ProcessPending();
    for (int scale : {0, 1})
    {
        EXPECT_LT(chart.m_scales[scale].min, 174.0) << scale;
        EXPECT_GT(chart.m_scales[scale].max, 174.0) << scale;
        // The lower bound matters too: an axis merely stretched from 10 up to the price would
        // contain 174 and still be wrong.
        EXPECT_GT(chart.m_scales[scale].min, 100.0) << scale;
    }
}

// Volatility-header requests that the test answers by hand.
class HeaderService : public ISymbolHeaderService
{
public:
    std::shared_ptr<void> StartSymbolHeaderRequest(const std::string& symbol, int,
                                                   Completion completion) override
    {
        started.emplace_back(symbol, std::move(completion));
        // The view gets a token that is not null but has nothing behind it: letting it go does not
        // remove the stored completion, so ignoring an outdated reply is left to the receiving
        // side.
        return std::make_shared<int>(0);
    }
    void Answer(const std::string& symbol, double hv20)
    {
        // Calls the completion of every stored request for the symbol and keeps the entries, so
        // one symbol can be answered twice. A completion must not start another request meanwhile,
        // as growing the vector would break this loop.
        for (auto& [requested, completion] : started)
            if (requested == symbol)
            {
                auto response = std::make_shared<SymbolHeaderResponse>();
                response->symbol = symbol;
                response->hv20 = hv20;
                completion(response);
            }
    }
    std::vector<std::pair<std::string, Completion>> started;
};

TEST_F(RiskGraphViewTest, OnlyTheLatestVolatilityHeaderRequestIsHeard)
{
    HeaderService service;
    SetSymbolHeaderService(&service);
    {
        TestView view(0, &feed, nullptr);
        std::vector<std::string> emptied;
        // The signal carries a header for each new symbol before any reply has come, which lets
        // listeners clear the old symbol's values.
        view.volatilitySignal.connect([&](SymbolHeaderResponse& header)
                                      { emptied.push_back(header.symbol); });
        view.SetSymbol("IBM", 0, 0, nullptr, false);
        view.SetSymbol("MSFT", 0, 0, nullptr, false);
        EXPECT_EQ(emptied, (std::vector<std::string>{"IBM", "MSFT"}));

        service.Answer("IBM", 20.0);
        // The reply to the replaced request is dropped on arrival; it is not even stored for
        // later.
        EXPECT_FALSE(view.TakeVolatilityReply().has_value());
        service.Answer("MSFT", 30.0);
        const auto reply = view.TakeVolatilityReply();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->symbol, "MSFT");
        EXPECT_EQ(reply->hv20, 30.0);
    }
    // The view is gone: a late reply reaches nothing.
    service.Answer("MSFT", 31.0);
    // The global pointer refers to a local object, so it is cleared before that object goes.
    SetSymbolHeaderService(nullptr);
    ASSERT_TRUE(feed.WaitIdle());
}

TEST_F(RiskGraphViewTest, AVolatilityReplyNotYetTakenGoesWithItsSymbol)
{
    HeaderService service;
    SetSymbolHeaderService(&service);
    {
        TestView view(0, &feed, nullptr);
        RiskGraphProbabilityCriteria& probability = view.GetChart().m_probability;
        // With HV20 as the source, a header that is taken also sets the probability's volatility,
        // so a reply for the wrong symbol would show up in that number.
        probability.volatilitySource = kVolatilityHV20;
        view.SetSymbol("IBM", 0, 0, nullptr, false);
        service.Answer("IBM", 20.0); // stored, its message not yet handled
        view.SetSymbol("MSFT", 0, 0, nullptr, false);
        // Read after the change to MSFT, so the comparison covers only what the late message does.
        const double before = probability.volatility;
        view.OnVolatilityHeader(); // IBM's message, handled late
        EXPECT_EQ(view.GetVolatilityHeader().symbol, "MSFT");
        // A header without a reply holds 0.0, so this shows that MSFT's header is still empty and
        // did not pick up IBM's 20.
        EXPECT_EQ(view.GetVolatilityHeader().hv20, 0.0);
        EXPECT_EQ(probability.volatility, before) << "IBM's HV20 is not MSFT's";

        service.Answer("MSFT", 30.0);
        view.OnVolatilityHeader();
        EXPECT_EQ(view.GetVolatilityHeader().hv20, 30.0);
        // The header gives percent and the criteria hold a fraction: 30.0 becomes 0.30.
        EXPECT_DOUBLE_EQ(probability.volatility, 0.30);

        // A cleared symbol drops a reply not yet taken as well.
        service.Answer("MSFT", 31.0);
        view.ClearSymbol();
        view.OnVolatilityHeader();
        // Had the reply of 31.0 survived the clearing, this would now read 0.31.
        EXPECT_DOUBLE_EQ(probability.volatility, 0.30);
    }
    SetSymbolHeaderService(nullptr);
    ASSERT_TRUE(feed.WaitIdle());
}

TEST_F(RiskGraphViewTest, ASymbolChangeWithHeadersInFlightEndsOnTheNewSymbolsVolatility)
{
    HeaderService service;
    SetSymbolHeaderService(&service);
    int run = 0;
    std::string from;
    std::string to;
    std::unique_ptr<TestView> view;
    uitest::SymbolChangeScenario scenario;
    scenario.start = [&]
    {
        // Fresh symbols each run: the header cache holds no answer for them yet.
        ++run;
        from = "OLD" + std::to_string(run);
        to = "NEW" + std::to_string(run);
        feed.SetOptionChain(from, Chain(from));
        feed.SetOptionChain(to, Chain(to));
        // The new view is built before the assignment destroys the one from the run before, so for
        // a moment both use the feed and the service.
        view = std::make_unique<TestView>(0, &feed, nullptr);
        view->GetChart().m_probability.volatilitySource = kVolatilityHV20;
        view->SetSymbol(from, 0, 0, nullptr, false);
    };
    scenario.change = [&] { view->SetSymbol(to, 0, 0, nullptr, false); };
    // Without a window the test hands the view its 0x8069 messages.
    scenario.steps = {
        {"old header", [&] { service.Answer(from, 20.0); }},
        {"old header's message", [&] { view->OnVolatilityHeader(); }},
        {"new header", [&] { service.Answer(to, 30.0); }},
    };
    scenario.ready = [&]
    {
        // Handles the message on each poll, since no window delivers it; a value other than 0.0
        // shows that a reply was taken.
        view->OnVolatilityHeader();
        return view->GetVolatilityHeader().hv20 != 0.0;
    };
    scenario.check = [&]
    {
        EXPECT_EQ(view->GetVolatilityHeader().symbol, to);
        EXPECT_EQ(view->GetVolatilityHeader().hv20, 30.0);
        EXPECT_DOUBLE_EQ(view->GetChart().m_probability.volatility, 0.30);
    };
    uitest::RunSymbolChangeInEveryOrder(scenario);
    // The view goes first, while the service it made its requests to is still registered.
    view.reset();
    SetSymbolHeaderService(nullptr);
    ASSERT_TRUE(feed.WaitIdle());
}

TEST_F(RiskGraphViewTest, APageKeepsTheChartState)
{
    // Channel 3 comes from the constructor and the other values are written straight into the
    // chart, so nothing is loaded from the feed before saving.
    TestView saved(3, &feed, nullptr);
    saved.GetChart().m_symbol = "IBM";
    saved.GetChart().m_updateDelay = 7;
    saved.GetChart().m_mode = RiskGraphCommon::CompareSpreads;
    flexi_test::TempFolder folder;
    const std::string path = folder.File("page.kvp");
    {
        // The store is closed and gone before the same path is opened for reading, so the reader
        // sees the finished file.
        CFlexiStore out;
        ASSERT_TRUE(out.Open(path, CFlexiStore::modeWrite));
        saved.SaveSettings(out);
        out.Close();
    }

    // Starts without a link channel, so the 3 found after loading can come only from the saved
    // page.
    TestView loaded(LinkManager::kNoLink, &feed, nullptr);
    CFlexiStore in;
    ASSERT_TRUE(in.Open(path, CFlexiStore::modeRead));
    loaded.LoadSettings(in, 1);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(loaded.GetChart().m_symbol, "IBM");
    EXPECT_EQ(loaded.GetChart().m_linkChannel, 3);
    EXPECT_EQ(loaded.GetChart().m_updateDelay, 7);
    EXPECT_EQ(loaded.GetChart().m_mode, RiskGraphCommon::CompareSpreads);
}
} // namespace
