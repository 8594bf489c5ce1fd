// The collapsed summaries' texts, the profit panel's rows and figures, and
// the greek pane's quantity choice.
#include "core/data/SnapshotCache.h"
#include "core/util/DisplayFormat.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/options/SpreadFixture.h"
#include "views/riskgraph/CollapsedSummaries.h"
#include "views/riskgraph/ProfitDataPanel.h"
#include "views/riskgraph/panes/RiskGraphStudyPane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace riskgraphpanels
{
namespace
{
using namespace spreadfixture;

// The fixture needs a callback to subscribe with but reads the state from the handle itself, so
// this one does nothing. Unsubscribing names the same function and user word as subscribing, which
// a lambda written at each call could not do.
void IgnoreQuote(CSN_type, CSnapshot*, FeedUserWord) {}

// Three legs go in and two texts come out: the leg with quantity 0 is skipped, and the stock leg
// moves up to index 1.
TEST(SpreadSummary, OneTextPerLegWithAQuantity)
{
    OptionSpread::Leg call = Call(150, 2, 1.25);
    OptionSpread::Leg none = Call(160, 0, 1.0);
    OptionSpread::Leg stock = Stock(-100, 0.0);
    // A price basis replaces the number given to Stock, so the text ends in the name of the basis
    // and not in a dollar amount.
    stock.price = LegPriceBasis::Last;
    std::string expiry;
    // The expected date comes from the same formatter, so the test holds whatever expiration the
    // spread fixture uses.
    FormatExpiryDate(expiry, call.expiration, false);
    const std::vector<std::string> texts =
        SpreadSummaryTexts(Spread({call, none, stock}, strategy_type::NotClassified));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "    Buy 2 " + expiry + " $150.00 Call @ $1.25");
    EXPECT_EQ(texts[1], "    Sell 100 Shares @ Last");
}

// The summary puts expiration labels first and the enabled plot lines after them. Which spreads
// get a label depends on the mode and on their active flag.
TEST(PlotLinesSummary, SpreadsByModeAndLinesByTheirSwitches)
{
    DlgRiskGraphPlotLinesCollapsed summary;
    std::vector<OptionSpreadData> spreads(3);
    // Strikes run 100, 110, 120 and expirations lie one day apart, so no two spreads are equal.
    for (size_t i = 0; i < spreads.size(); ++i)
        spreads[i].spread =
            Spread({Call(100 + 10 * static_cast<double>(i), 1, 1.0, Near + 86400 * static_cast<int>(i))},
                   strategy_type::NotClassified);
    // Being inactive removes the third spread from compare mode, which leaves the labels Exp 1 and
    // Exp 2.
    spreads[2].active = false;
    summary.OnSpreadsChanged(spreads, RiskGraphCommon::CompareSpreads);
    EXPECT_TRUE(summary.Texts().empty()) << "nothing before the first plot lines";

    RiskGraphPlotLinesData lines;
    lines.lines = {MakeStandardPlotLine(0), MakeStandardPlotLine(1)};
    lines.lines[0].volatilities = {0.25};
    // A negative rate means the line has none of its own, so the text must fall back on the
    // default: 0.05 is shown as 5.00.
    lines.lines[0].interestRate = -1.0;
    lines.lines[0].defaultInterestRate = 0.05;
    lines.lines[1].enabled = false;
    summary.OnPlotLinesChanged(lines);
    // Only two lines were sent, yet the summary holds four. The text count checked next shows that
    // the added ones contribute no text.
    ASSERT_EQ(summary.GetPlotLines().size(), 4u);
    std::vector<std::string> texts = summary.Texts();
    ASSERT_EQ(texts.size(), 3u) << "two spreads and the first line; the second line is off";
    EXPECT_EQ(texts[0].rfind("Exp 1: ", 0), 0u);
    EXPECT_EQ(texts[1].rfind("Exp 2: ", 0), 0u);
    EXPECT_EQ(texts[2], "  Vol: 25.00  Int. Rate: 5.00 ");

    // The plot lines are not sent again: the summary keeps them, so one label and the one enabled
    // line give two texts.
    summary.OnSpreadsChanged(spreads, RiskGraphCommon::SingleSpread);
    EXPECT_EQ(summary.Texts().size(), 2u) << "one expiration label in single-spread mode";
}

// The two formatters differ for a negative finite amount, a minus sign against parentheses.
// Infinity and NaN have fixed texts in both, and each text without parentheses ends in a space.
TEST(ProfitMoneyTexts, Table)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double value;
        const char* plain;
        const char* money;
    } cases[] = {
        {3.0, "3.00 ", "3.00 "},
        {-3.0, "-3.00 ", "(3.00)"},
        {inf, "INF ", "INF "},
        {nan, "- ", "- "},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PlainMoneyText(c.value), c.plain) << c.value;
        EXPECT_EQ(FormatMoney(c.value), c.money) << c.value;
    }
}

// Each test builds its panel as a local variable on these signals, so the panel is destroyed
// before the signals and the feed are.
class ProfitPanelTest : public testing::Test
{
protected:
    void SetUp() override { EnsureGuiApplication(); }
    // Each handle is released with the callback and user word it was subscribed with, while the
    // feed member still exists.
    void TearDown() override
    {
        for (CSnapshot* handle : handles)
            feed.UnsubscribeSnapshot(handle, &IgnoreQuote, 0);
    }
    // Subscribes to a symbol and pushes a quote of 1.00 for it until the handle reports loaded.
    // The handle is returned even if that never happens, so callers assert its state first.
    CSnapshot* Quote(const std::string& symbol)
    {
        CSnapshot* handle = feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
        feed.SubscribeSnapshot(handle, &IgnoreQuote, 0);
        handles.push_back(handle);
        CFakeFeed::Quote q;
        q.last = 1.0;
        q.bid = 1.0;
        q.ask = 1.0;
        q.time = 100;
        // The feed is left to go idle before and after each push, so the state is read once the
        // quote has been worked off. The limit of 200 rounds turns a handle that never loads into
        // a failed assertion and not a hang.
        for (int i = 0; i < 200 && handle->GetState() != SNAPSHOT_LOADED; ++i)
        {
            feed.WaitIdle();
            feed.PushQuote(symbol, q);
            feed.WaitIdle();
        }
        return handle;
    }

    CFakeFeed feed;
    std::vector<CSnapshot*> handles;
    ProfitDataPanel::SymbolSignal symbolSignal;
    ProfitDataPanel::QuoteSignal snapshotSignal;
    ProfitDataPanel::SpreadsSignal spreadsSignal;
};

TEST_F(ProfitPanelTest, RowsByModeAndTheFiguresOfAPricedSpread)
{
    CSnapshot* quote = Quote("XYZQ");
    ASSERT_EQ(quote->GetState(), SNAPSHOT_LOADED);
    // The lookup captures this flag by reference, so setting it later makes the quote appear to a
    // panel that already exists.
    bool quotesKnown = false;
    ProfitDataPanel panel(symbolSignal, snapshotSignal, spreadsSignal,
                          [&](const SpreadSignals::SpreadSnapshotCriteria&)
                          { return quotesKnown ? quote : nullptr; });
    std::vector<OptionSpreadData> spreads(3);
    // A debit: bought at 3.00, sold at 0.50 (per unit; multiplier from the quote).
    spreads[0].spread = Spread({Call(100, 1, 3.0), Call(110, -1, 0.5)}, strategy_type::NotClassified);
    // A single sold put brings money in, which gives the credit row to compare with the debit row.
    spreads[1].spread = Spread({Put(90, -1, 1.2)}, strategy_type::NotClassified);
    spreads[2].spread = spreads[1].spread;
    spreads[2].active = false;

    // Single-spread mode shows one row although two spreads are active.
    spreadsSignal(spreads, RiskGraphCommon::SingleSpread);
    ASSERT_EQ(panel.GetRows().size(), 1u);
    EXPECT_TRUE(panel.GetRows()[0].maxRisk.empty()) << "no quote: the figures stay empty";

    quotesKnown = true;
    spreadsSignal(spreads, RiskGraphCommon::CompareSpreads);
    ASSERT_EQ(panel.GetRows().size(), 2u) << "every active spread";
    // Two blocks take twelve and a half lines. The half is an integer division: with a line height
    // of 15 the content is 180 + 7 = 187 high.
    EXPECT_EQ(panel.GetContentHeight(), 12 * panel.GetLineHeight() + panel.GetLineHeight() / 2);
    // Paying 3.00 and receiving 0.50 leaves 2.50 per unit paid out, hence the debit label and the
    // leading minus.
    const ProfitRow& debit = panel.GetRows()[0];
    EXPECT_TRUE(debit.isDebit);
    EXPECT_EQ(debit.creditDebitLabel, "Debit (-):");
    EXPECT_EQ(debit.creditDebit.front(), '-');
    const ProfitRow& credit = panel.GetRows()[1];
    EXPECT_FALSE(credit.isDebit);
    EXPECT_EQ(credit.creditDebitLabel, "Credit:");
    EXPECT_NE(credit.creditDebit.front(), '-');
}

// A spread with one break-even shows it once, on the line of the side it gains on: a long
// call has no lower break-even, a long put no upper one; a straddle has both.
TEST_F(ProfitPanelTest, OneBreakevenShowsOnTheLineOfItsSide)
{
    CSnapshot* quote = Quote("XYZQ");
    ASSERT_EQ(quote->GetState(), SNAPSHOT_LOADED);
    ProfitDataPanel panel(symbolSignal, snapshotSignal, spreadsSignal,
                          [&](const SpreadSignals::SpreadSnapshotCriteria&) { return quote; });
    // The flags up and down say which of the two break-even lines must be filled for the spread.
    struct Case
    {
        const char* name;
        OptionSpread spread;
        bool up;
        bool down;
    };
    // At expiration the long call breaks even at 100 + 3 = 103 and the long put at 97. The short
    // put also breaks even at 97 but gains above it, so it belongs to the upper line. The straddle
    // costs 6 and has both 94 and 106.
    const Case cases[] = {
        {"long call", Spread({Call(100, 1, 3.0)}, strategy_type::LongCall), true, false},
        {"long put", Spread({Put(100, 1, 3.0)}, strategy_type::LongPut), false, true},
        {"short put", Spread({Put(100, -1, 3.0)}, strategy_type::ShortPut), true, false},
        {"bull call spread", Spread({Call(100, 1, 3.0), Call(110, -1, 0.5)}, strategy_type::BullCallSpread),
         true, false},
        {"long straddle", Spread({Call(100, 1, 3.0), Put(100, 1, 3.0)}, strategy_type::LongStraddle), true,
         true},
    };
    for (const Case& c : cases)
    {
        std::vector<OptionSpreadData> spreads(1);
        spreads[0].spread = c.spread;
        // One panel serves all cases, so a new spread must also clear the line its predecessor
        // filled, as when the long put follows the long call.
        spreadsSignal(spreads, RiskGraphCommon::SingleSpread);
        ASSERT_EQ(panel.GetRows().size(), 1u) << c.name;
        const ProfitRow& row = panel.GetRows()[0];
        // Without a price the break-even texts could be empty for that reason alone, so the row
        // must be priced before an empty line proves anything.
        ASSERT_FALSE(row.maxRisk.empty()) << c.name << ": priced";
        EXPECT_EQ(!row.breakevenUpLabel.empty(), c.up) << c.name;
        EXPECT_EQ(!row.breakevenUp.empty(), c.up) << c.name;
        EXPECT_EQ(!row.breakevenDownLabel.empty(), c.down) << c.name;
        EXPECT_EQ(!row.breakevenDown.empty(), c.down) << c.name;
    }
}

TEST_F(ProfitPanelTest, BlocksThatDoNotFitScrollWithTheBar)
{
    // Line heights come from the shared UI font.
    if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
        GetPrivateFonts().Load();
    ProfitDataPanel panel(symbolSignal, snapshotSignal, spreadsSignal,
                          [](const SpreadSignals::SpreadSnapshotCriteria&) { return nullptr; });
    const int line = panel.GetLineHeight();
    ASSERT_GT(line, 0);
    // The window is eight lines high: one block fits in it and three do not.
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 200, 8 * line), nullptr, 0));
    std::vector<OptionSpreadData> spreads(3);
    for (OptionSpreadData& entry : spreads)
        entry.spread = Spread({Call(100, 1, 3.0)}, strategy_type::NotClassified);
    spreadsSignal(spreads, RiskGraphCommon::SingleSpread);
    EXPECT_FALSE(panel.GetScrollBars().IsBarVisible(true)) << "one block fits";

    spreadsSignal(spreads, RiskGraphCommon::CompareSpreads);
    ASSERT_TRUE(panel.GetScrollBars().IsBarVisible(true));
    CRect client;
    panel.GetClientRect(&client);
    // The furthest scroll position is the content height less the visible height, read after the
    // bar has appeared.
    const int range = panel.GetContentHeight() - client.Height();
    ASSERT_GT(range, 0);
    struct Step
    {
        UINT code;
        int thumb;
        int expected;
    };
    // The steps build on each other, each starting where the last one ended. A line moves a tenth
    // of the range, a page moves the visible height, and both stop at the ends.
    const Step steps[] = {
        {SB_LINEUP, 0, 0},
        {SB_LINEDOWN, 0, range / 10},
        {SB_PAGEDOWN, 0, std::min(range / 10 + client.Height(), range)},
        {SB_BOTTOM, 0, range},
        {SB_LINEDOWN, 0, range},
        {SB_THUMBTRACK, range / 3, range / 3},
        {SB_TOP, 0, 0},
    };
    for (const Step& step : steps)
    {
        // The low word carries the scroll code and the high word the thumb position, which matters
        // for SB_THUMBTRACK. The panel's own position and the bar's must agree after every
        // message.
        panel.SendMessage(WM_VSCROLL, MAKEWPARAM(step.code, step.thumb), 0);
        EXPECT_EQ(panel.GetScrollPosition(), step.expected) << "code " << step.code;
        EXPECT_EQ(panel.GetScrollBars().GetScrollPos(true), step.expected) << "code " << step.code;
    }

    spreadsSignal(spreads, RiskGraphCommon::SingleSpread);
    EXPECT_EQ(panel.GetScrollPosition(), 0) << "back within the shorter content";
    EXPECT_FALSE(panel.GetScrollBars().IsBarVisible(true));
}

// A choice made by the user is stored and reported, while one set by code is only stored. A view
// can therefore set the selection in reply to a report without causing another.
TEST(GreekPane, ChoosingAQuantityStoresItAndCallsBackOnce)
{
    EnsureGuiApplication();
    RiskGraphInfo chart(0);
    RiskGraphStudyPane pane(chart);
    EXPECT_EQ(pane.GetSelection(), 1) << "Delta at first";
    std::vector<int> heard;
    pane.quantityChanged = [&](int quantity) { heard.push_back(quantity); };
    ASSERT_TRUE(pane.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 300, 100), nullptr, 0));
    // The command id is kSwitchFirst plus the quantity, so this message chooses quantity 5 as a
    // click on its switch would.
    pane.SendMessage(WM_COMMAND, RiskGraphStudyPane::kSwitchFirst + 5, 0);
    EXPECT_EQ(pane.GetSelection(), 5);
    EXPECT_EQ(heard, std::vector<int>{5});
    pane.SetSelection(2);
    EXPECT_EQ(heard.size(), 1u) << "setting it from the view calls nobody";
}
} // namespace
} // namespace riskgraphpanels
