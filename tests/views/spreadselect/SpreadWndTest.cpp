/*
 * Checks the table that shows a spread's legs as rows of text with a set of totals. A test builds
 * legs with Option and Stock, hands them over through the `spreads` signal or SetSpread, then
 * sends quotes through the `quotes` signal or OnSnapshot. An option quote fills the rows whose
 * expiration, strike and call flag equal its key, while greeks and probabilities come from
 * callbacks the test supplies. The later tests cover commands: the context menu, the trade ticket,
 * the colour strip and the choice of a strategy type, with changes reported through
 * onSpreadChanged.
 */
#include "views/spreadselect/spreadwidgets/SpreadWnd.h"

#include "core/data/SnapshotCache.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "studies/framework/ChartShell.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace spreadwnd_test
{
// Legs and quote keys share this value, so keys in these tests differ by strike or call flag
// alone.
constexpr std::int32_t kExpiry = 1700000000;

// A positive quantity buys and a negative one sells. `price` takes either a basis, worked out from
// the quote, or a plain number such as 1.5, which is a fixed fill price.
OptionSpread::Leg Option(const std::string& symbol, bool isCall, double strike, int quantity,
                         LegPrice price = LegPriceBasis::BidAskMid)
{
    OptionSpread::Leg leg;
    leg.symbol = symbol;
    leg.isCall = isCall;
    leg.strike = strike;
    leg.expiration = kExpiry;
    leg.quantity = quantity;
    leg.price = price;
    return leg;
}

OptionSpread::Leg Stock(int shares)
{
    OptionSpread::Leg leg;
    leg.symbol = "XYZ";
    leg.isStock = true;
    // Set although this is no option; the Call/Put text of a stock row stays empty all the same.
    leg.isCall = true;
    leg.quantity = shares;
    leg.price = LegPriceBasis::Last;
    return leg;
}

// Owns a filled snapshot cache and the handle that points to it, so a Quote has to stay alive
// while its handle is in use.
class Quote
{
public:
    Quote(double bid, double ask, double last) : cache("Q")
    {
        cache.bid = bid;
        cache.ask = ask;
        cache.last = last;
        cache.volume = 1234;
        cache.openInterest = 50;
        cache.state = SNAPSHOT_LOADED;
    }
    CSnapshot* Handle() { return &handle; }

private:
    // Declared before `handle`, which takes its address: members are built in this order and
    // destroyed in reverse, so the cache outlives the handle.
    CSnapshotCache cache;
    CSnapshot handle{&cache};
};

class SpreadWndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 900, 300), nullptr, 0));
    }

    // The table is given the fixture's two signals, so firing one reaches it without a direct
    // call. The test owns the table, which therefore goes before the fixture's signals and parent
    // window.
    std::unique_ptr<SpreadWnd> Make(SpreadWnd::Callbacks callbacks)
    {
        auto table = std::make_unique<SpreadWnd>(false, true, std::move(callbacks), quotes, spreads);
        EXPECT_TRUE(table->Create(&parent, CRect(0, 0, 880, 200), 1));
        return table;
    }

    static OptionSpreadData Data(std::vector<OptionSpread::Leg> legs)
    {
        OptionSpreadData data;
        data.spread.legs = std::move(legs);
        return data;
    }

    CWnd parent;
    SpreadQuoteSignal quotes;
    SpreadDataSignal spreads;
};

TEST_F(SpreadWndTest, RowTextsFollowTheirQuoteByExactKey)
{
    SpreadWnd::Callbacks callbacks;
    callbacks.getGreeks = [](CSnapshot*, OptionSpreadCalculatedNonsense& g)
    {
        // 0.5 is the delta, -0.04 the theta and 0.25 the implied volatility, shown as 25.00. The
        // same figures go to whichever option asks, so the second leg has a delta of 0.5 too.
        g = {0.5, 0.02, 0.03, 0.1, -0.04, 0.25};
        return true;
    };
    callbacks.getProbabilities = [](CSnapshot*, const OptionSpread::Leg&, double& itm, double& be)
    {
        itm = 40;
        be = 30;
        return true;
    };
    auto table = Make(callbacks);
    // The second strike is 0.000001 above the first, too little to show in two decimals but enough
    // to make another key. The legs are a bought pair, a sold single at a fixed 1.50, and stock.
    spreads(Data({Option("C50", true, 50, 2), Option("F", true, 50.000001, -1, 1.5), Stock(150)}));

    // The midpoint is (1.00 + 1.20) / 2 = 1.10, the price expected in the first row.
    Quote option(1.0, 1.2, 1.1);
    quotes(option.Handle(), true,
           SpreadSignals::SpreadSnapshotCriteria(LegOptionKeyValue{kExpiry, 50, true}));
    const SpreadWnd::LegValues row = table->GetLegValues(0);
    EXPECT_EQ(row.side, "Buy");
    EXPECT_EQ(row.quantity, "2");
    EXPECT_EQ(row.strike, "50.00");
    EXPECT_EQ(row.callPut, "Call");
    EXPECT_EQ(row.priceBasis, "Mid:");
    EXPECT_EQ(row.price, "1.10");
    EXPECT_EQ(row.bid, "1.00");
    EXPECT_EQ(row.ask, "1.20");
    EXPECT_EQ(row.iv, "25.00");
    EXPECT_EQ(row.delta, "0.5000");
    EXPECT_EQ(row.theta, "-0.0400");
    EXPECT_FALSE(row.probItm.empty());
    EXPECT_TRUE(table->GetLegValues(1).price.empty()) << "strike 50.000001 is another key";

    quotes(option.Handle(), true,
           SpreadSignals::SpreadSnapshotCriteria(LegOptionKeyValue{kExpiry, 50.000001, true}));
    EXPECT_EQ(table->GetLegValues(1).priceBasis, "Fill:");
    EXPECT_EQ(table->GetLegValues(1).price, "1.50") << "a fixed price whatever the quote says";

    Quote stock(10, 10.2, 10.1);
    // Criteria without an option key address the stock row.
    quotes(stock.Handle(), true, SpreadSignals::SpreadSnapshotCriteria());
    const SpreadWnd::LegValues stockRow = table->GetLegValues(2);
    EXPECT_TRUE(stockRow.expiration.empty());
    EXPECT_TRUE(stockRow.strike.empty());
    EXPECT_TRUE(stockRow.callPut.empty());
    EXPECT_TRUE(stockRow.probItm.empty());
    EXPECT_TRUE(stockRow.gamma.empty());
    EXPECT_EQ(stockRow.delta, "1.5000") << "150 shares are a delta of 1.5, as the total counts them";

    // 2 x 0.5 - 1 x 0.5 + 1.5
    EXPECT_EQ(table->GetTotals()[3], "2.0000");
    // 2 x 1.1 - 1.5 + 1.5 x 10.1
    EXPECT_EQ(table->GetTotals()[0], "15.85");
}

TEST_F(SpreadWndTest, PutDeltaFallsBackToTheProbabilityWhenNotFinite)
{
    struct Case
    {
        double itm;
        const char* delta;
    };
    // With no finite delta, a put takes minus its in-the-money probability over 100, so 40 gives
    // -0.4000. Near the ends the result snaps: 99.95 would be -0.9995 but shows -1.0000, and 0.05
    // would be -0.0005 but shows 0.0000.
    for (const Case c : {Case{40, "-0.4000"}, Case{99.95, "-1.0000"}, Case{0.05, "0.0000"}})
    {
        SpreadWnd::Callbacks callbacks;
        callbacks.getGreeks = [](CSnapshot*, OptionSpreadCalculatedNonsense& g)
        {
            g.delta = INFINITY;
            return true;
        };
        callbacks.getProbabilities = [c](CSnapshot*, const OptionSpread::Leg&, double& itm, double& be)
        {
            itm = c.itm;
            be = 1;
            return true;
        };
        auto table = Make(callbacks);
        table->SetSpread(Data({Option("P", false, 50, 1)}));
        Quote quote(1, 1.2, 1.1);
        table->OnSnapshot(quote.Handle(), LegOptionKeyValue{kExpiry, 50, false});
        EXPECT_EQ(table->GetLegValues(0).delta, c.delta) << c.itm;
    }
}

TEST_F(SpreadWndTest, AutoBasisShowsTheAskWhenBuyingAndTheBidWhenSelling)
{
    auto table = Make({});
    // Both legs have the same key, so one snapshot fills both rows. The side alone makes the
    // prices differ, 2.40 to buy and 2.00 to sell, and neither is the 2.20 midpoint.
    table->SetSpread(Data({Option("A", true, 60, 1, LegPriceBasis::AutoBidAsk),
                           Option("A", true, 60, -1, LegPriceBasis::AutoBidAsk)}));
    Quote quote(2.0, 2.4, 2.2);
    table->OnSnapshot(quote.Handle(), LegOptionKeyValue{kExpiry, 60, true});
    EXPECT_EQ(table->GetLegValues(0).priceBasis, "Auto:");
    EXPECT_EQ(table->GetLegValues(0).price, "2.40");
    EXPECT_EQ(table->GetLegValues(1).price, "2.00");
    EXPECT_TRUE(table->GetLegValues(0).iv.empty()) << "no greeks callback: the texts stay";
}

TEST_F(SpreadWndTest, EmptySpreadHasZeroTotalsAndTheMenuRefusesMoreThanFourLegs)
{
    auto table = Make({});
    // The totals are blank until a first spread is set; after that, a spread without legs gives
    // zeros instead.
    EXPECT_EQ(table->GetTotals()[0], "");
    table->SetSpread(Data({Stock(100)}));
    table->SetSpread(Data({}));
    EXPECT_EQ(table->GetTotals()[0], "0.00");
    EXPECT_EQ(table->GetTotals()[3], "0.0000");

    // Even an empty spread offers both commands, with a 0 entry between them.
    const std::vector<UINT> items = table->BuildContextMenuItems();
    EXPECT_EQ(items,
              (std::vector<UINT>{SpreadWnd::kPopulateTicketCommand, 0, SpreadWnd::kProjectionCommand}));

    std::vector<std::string> boxes;
    // Takes the place of the modal box, which would wait for a click, and keeps its text for the
    // checks.
    SetMessageBoxHook(
        [&](CWnd*, const std::string& text, const std::string&, UINT)
        {
            boxes.push_back(text);
            return IDOK;
        });
    // Five option legs are one over the limit, so the command ends at the message.
    table->SetSpread(Data({Option("a", true, 1, 1), Option("b", true, 2, 1), Option("c", true, 3, 1),
                           Option("d", true, 4, 1), Option("e", true, 5, 1)}));
    table->OnContextCommand(SpreadWnd::kPopulateTicketCommand);
    // Removed before `boxes` goes out of scope, as the hook holds a reference to it.
    SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot create trade ticket.\r\nMaximum 4 Option Legs Allowed.");
}

// The program's shell as far as the spread table uses it: what reached the ticket.
class TicketShell : public IChartShell
{
public:
    // SendSpreadToTicket is the one call recorded; this and the other overrides have empty bodies.
    void OpenViewForSymbol(UINT, const std::string&, int) override {}
    void OpenOptionChainAsOf(const std::string&, std::int32_t, int) override {}
    void OpenStrategyBuilder(const std::string&, double, std::int32_t, int) override {}
    void SendOptionOrderToTicket(const ChartTicketOrder&) override {}
    void SendStockOrderToTicket(const ChartTicketOrder&) override {}
    void OpenRiskGraph(const std::string&, const OptionSpread&, int) override {}
    void SendSpreadToTicket(const OptionSpread& spread, const std::string& symbol) override
    {
        // Keeps the number of legs and not the legs themselves, which is enough to tell that both
        // arrived.
        sent.push_back({spread.legs.size(), symbol});
    }
    std::vector<std::pair<std::size_t, std::string>> sent;
};

TEST_F(SpreadWndTest, PopulateTicketHandsTheSpreadToTheProgramsTicket)
{
    TicketShell shell;
    // The shell is set globally but lives on this test's stack, so it is cleared again before the
    // test ends.
    SetChartShell(&shell);
    SpreadWnd::Callbacks callbacks;
    // The ticket's symbol comes from this callback, not from the legs, which are called A and B.
    callbacks.getSymbol = [] { return "XYZ"; };
    auto table = Make(callbacks);
    table->SetSpread(Data({Option("A", true, 60, 1), Option("B", true, 65, -1)}));
    table->OnContextCommand(SpreadWnd::kPopulateTicketCommand);
    SetChartShell(nullptr);
    EXPECT_EQ(shell.sent, (std::vector<std::pair<std::size_t, std::string>>{{2u, "XYZ"}}));
}

TEST_F(SpreadWndTest, ColourChangeReportsWithoutResettingRows)
{
    std::vector<OptionSpreadData> reports;
    SpreadWnd::Callbacks callbacks;
    callbacks.onSpreadChanged = [&](const OptionSpreadData& data) { reports.push_back(data); };
    auto table = Make(callbacks);
    table->SetSpread(Data({Option("C", true, 50, 1)}));
    Quote quote(1, 1.2, 1.1);
    table->OnSnapshot(quote.Handle(), LegOptionKeyValue{kExpiry, 50, true});
    table->GetColorStrip().SetColor(RGB(1, 2, 3));
    // Sent by hand as the strip's notification; the low word of the first parameter carries the
    // control id.
    table->SendMessage(WM_COMMAND, SpreadWnd::kColorStripId, 0);
    // One report in total, and it holds the new colour, so the earlier SetSpread did not report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].color, RGB(1, 2, 3));
    // No further quote was sent, so a row rebuilt by the colour change would have lost this price.
    EXPECT_EQ(table->GetLegValues(0).price, "1.10");
}

TEST_F(SpreadWndTest, TypeChoiceKeepsTheColourAndIgnoresUnclassified)
{
    std::vector<OptionSpreadData> reports;
    SpreadWnd::Callbacks callbacks;
    callbacks.onSpreadChanged = [&](const OptionSpreadData& data) { reports.push_back(data); };
    callbacks.makeSpreadForType = [](int type)
    {
        OptionSpreadData data = Data({Option("N", true, 70, 1)});
        data.spread.strategyType = type;
        // Unlike the starting colour, so the check below shows that the table keeps its own over
        // what the callback returns.
        data.color = RGB(9, 9, 9);
        return data;
    };
    auto table = Make(callbacks);
    OptionSpreadData start = Data({Option("C", true, 50, 1)});
    start.color = RGB(200, 0, 0);
    table->SetSpread(start);
    // A refused type returns false and adds no report; the one counted below belongs to LongCall.
    EXPECT_FALSE(table->ApplyStrategyTypeForTest(strategy_type::NotClassified));
    EXPECT_TRUE(table->ApplyStrategyTypeForTest(strategy_type::LongCall));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].color, RGB(200, 0, 0));
    // Leg N comes from makeSpreadForType and has replaced leg C, so the type choice changes the
    // legs while the colour stays.
    EXPECT_EQ(reports[0].spread.legs[0].symbol, "N");
}
} // namespace spreadwnd_test
