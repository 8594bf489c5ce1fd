// The risk graph's spread list as a whole: a strategy type chosen before and
// after the chain is there, spreads refreshed on a new chain, new spreads of a
// type and copies of the primary one with free colours.
#include "views/riskgraph/RiskGraphView.h"

#include "core/links/LinkManager.h"
#include "options/spread/StrategyType.h"
#include "platform/base/UiThread.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/fakes/FakeOptionChains.h"
#include "tests/support/ui/UiTestSupport.h"
#include "ui/controls/ColorSwatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace riskgraph_spreadset
{
// The view with its curve work left out.
class SpreadSetView : public RiskGraphView
{
public:
    using RiskGraphView::RiskGraphView;
    using RiskGraphView::SelectStrategyType;

protected:
    void Recalculate(bool, bool) override {}
};

class RiskGraphSpreadSetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        expiry = fakechains::MonthlyExpiry();
        feed.SetOptionChain("IBM", fakechains::MonthlyChain("IBM", expiry));
        feed.SetOptionChain("MSFT", fakechains::MonthlyChain("MSFT", expiry));
    }

    // The symbol as the main frame gives it, its quote at 100, and the timer's
    // work until the primary spread stands on the new symbol's chain (a busy
    // machine can hand the chain on after the feed went idle).
    void LoadSymbol(SpreadSetView& view, const std::string& symbol)
    {
        view.SetSymbol(symbol, 0, 0, 0, 1);
        // The fake feed drops quotes of symbols that do not stream yet.
        ASSERT_TRUE(uitest::PumpUntil([&] { return feed.GetStreamingSymbols().count(symbol) != 0; }, 15000));
        CFakeFeed::Quote quote;
        quote.last = 100.0;
        quote.bid = 99.9;
        quote.ask = 100.1;
        feed.PushQuote(symbol, quote);
        ASSERT_TRUE(feed.WaitIdle());
        view.ProcessPending();
        uitest::PumpUntil(
            [&]
            {
                view.ProcessPending();
                const auto& spreads = view.GetChart().m_spreads;
                return !spreads.empty() && !spreads[0].spread.legs.empty() &&
                       spreads[0].spread.legs[0].symbol.rfind(symbol, 0) == 0;
            },
            5000);
    }

    CFakeFeed feed;
    std::int32_t expiry = 0;
};

TEST_F(RiskGraphSpreadSetTest, ALongCallWaitsForTheChainAndThenGetsItsLegs)
{
    SpreadSetView view(LinkManager::kNoLink, &feed, nullptr);
    view.SelectStrategyType(strategy_type::LongCall);
    ASSERT_EQ(view.GetChart().m_spreads.size(), 1u);
    const OptionSpreadData& waiting = view.GetChart().m_spreads[0];
    EXPECT_EQ(waiting.spread.strategyType, strategy_type::LongCall);
    EXPECT_TRUE(waiting.spread.legs.empty());
    EXPECT_TRUE(waiting.active);
    EXPECT_EQ(waiting.color, RGB(102, 153, 255));
    EXPECT_EQ(view.GetFeedState().TakePending(), 0) << "nothing applied, nothing to recompute";

    LoadSymbol(view, "IBM");
    const OptionSpreadData& primary = view.GetChart().m_spreads[0];
    ASSERT_EQ(primary.spread.legs.size(), 1u);
    EXPECT_TRUE(primary.spread.legs[0].isCall);
    EXPECT_GT(primary.spread.legs[0].quantity, 0);
    EXPECT_EQ(primary.spread.legs[0].expiration, expiry);
    EXPECT_EQ(primary.spread.strategyType, strategy_type::LongCall);
    EXPECT_EQ(primary.color, RGB(102, 153, 255)) << "the colour is kept";
    EXPECT_EQ(view.GetChart().m_plotLines[0].date, expiry);
    EXPECT_FALSE(view.IsSymbolFromOutside());
    EXPECT_EQ(view.GetLegSubscriptions().GetCount(), 1) << "the new leg's quote is subscribed";
}

TEST_F(RiskGraphSpreadSetTest, ANewSymbolBuildsItsSpreadOnItsOwnChain)
{
    SpreadSetView view(LinkManager::kNoLink, &feed, nullptr);
    LoadSymbol(view, "IBM");
    ASSERT_EQ(view.GetChart().m_spreads.size(), 1u);
    ASSERT_EQ(view.GetChart().m_spreads[0].spread.legs.size(), 1u);
    EXPECT_EQ(view.GetChart().m_spreads[0].spread.legs[0].symbol.rfind("IBM", 0), 0u);

    // The old chain is still indexed while the new symbol loads: nothing is built on it.
    LoadSymbol(view, "MSFT");
    ASSERT_EQ(view.GetChart().m_spreads[0].spread.legs.size(), 1u);
    EXPECT_EQ(view.GetChart().m_spreads[0].spread.legs[0].symbol.rfind("MSFT", 0), 0u);
}

TEST_F(RiskGraphSpreadSetTest, NewSpreadsTakeTheFirstFreePaletteColour)
{
    SpreadSetView view(LinkManager::kNoLink, &feed, nullptr);
    // Without spreads and without a chain: a Long Call that could not be built.
    const OptionSpreadData made = view.CopyPrimarySpread(false);
    EXPECT_EQ(made.spread.strategyType, strategy_type::NotClassified);
    EXPECT_TRUE(made.spread.legs.empty());
    EXPECT_EQ(made.color, RGB(102, 153, 255));

    OptionSpreadData primary;
    primary.color = RGB(102, 153, 255);
    primary.active = true;
    primary.spread.strategyType = strategy_type::LongCall;
    view.GetChart().AddSpread(primary);
    OptionSpreadData compared = primary;
    compared.color = RGB(204, 127, 51);
    view.GetChart().AddSpread(compared);

    const OptionSpreadData copy = view.CopyPrimarySpread(true);
    EXPECT_EQ(copy.color, RGB(204, 51, 204));
    EXPECT_EQ(copy.spread.strategyType, strategy_type::LongCall);
    EXPECT_EQ(view.CopyPrimarySpread(false).color, RGB(102, 153, 255))
        << "the copy keeps the primary's colour";
    EXPECT_EQ(view.GetChart().m_spreads.size(), 2u) << "copies are not added";

    for (COLORREF colour : ColorSwatch::GetColorTable())
    {
        OptionSpreadData entry = primary;
        entry.color = colour;
        view.GetChart().AddSpread(entry);
    }
    EXPECT_EQ(view.MakeSpreadOfType(strategy_type::LongCall).color, 0u) << "every colour in use";
}
TEST_F(RiskGraphSpreadSetTest, ADroppedSymbolLoadsInUpperCaseUpToItsTab)
{
    SpreadSetView view(LinkManager::kNoLink, &feed, nullptr);
    EXPECT_TRUE(view.OnDropSymbol("msft\tMicrosoft Corp"));
    EXPECT_EQ(view.GetChart().m_symbol, "MSFT");
    EXPECT_EQ(view.GetChart().interval, 0);
    EXPECT_FALSE(view.OnDropSymbol("\tnothing before the tab"));
    EXPECT_EQ(view.GetChart().m_symbol, "MSFT");
    ASSERT_TRUE(feed.WaitIdle());
}
} // namespace riskgraph_spreadset
