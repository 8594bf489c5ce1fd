// A trader's session through the real main frame against the fake peers: start-up
// and sign-in, a chart with live bars and two studies, the option chain of its
// stock, a vertical spread picked there shown in the risk graph, the spread
// traded through the ticket and cancelled in the account view, and the page
// saved and restored by a second start. Each step checks what the user sees:
// texts and cells read through the program's controls, pixels of the painted
// windows; each main view leaves a screenshot in the build folder.

#include "app/KVChartApp.h"
#include "app/MainFrame.h"
#include "app/ViewKinds.h"
#include "chart/BaseFrame.h"
#include "chart/ChartView.h"
#include "core/data/DataSet.h"
#include "core/util/NumberText.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Settings.h"
#include "platform/window/HandlerExceptions.h"
#include "studies/framework/BarPane.h"
#include "studies/framework/StudyChartPane.h"
#include "studies/framework/StudyDialog.h"
#include "studies/framework/StudyFactory.h"
#include "tests/e2e/PngFile.h"
#include "tests/peers/FakeBroker.h"
#include "tests/peers/FakeMarket.h"
#include "tests/support/e2e/E2eChain.h"
#include "tests/support/e2e/E2eSession.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tools/demo/DemoPeers.h"
#include "tools/demo/DemoStart.h"
#include "trading/account/AccountView.h"
#include "trading/account/DlgTavroCancelOrder.h"
#include "trading/account/OrderTable.h"
#include "trading/ticket/DlgTavroTradeTicketPreview.h"
#include "trading/ticket/TavroMultilegPanel.h"
#include "trading/ticket/TradeTicketView.h"
#include "views/optionchain/DlgOptionSelection.h"
#include "views/optionchain/OptionChainTable.h"
#include "views/optionchain/OptionChainView.h"
#include "views/riskgraph/ProfitDataPanel.h"
#include "views/riskgraph/RiskGraphChildren.h"
#include "views/riskgraph/RiskGraphView.h"
#include "views/spreadselect/spreadwidgets/AutoHideSpreadWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace workstation_e2e
{
using e2e_chain::AtTheMoneyValued;
using e2e_chain::ChainCellText;
using e2e_chain::ColumnTitled;
using e2e_chain::StrikeRows;
using e2e_chain::ValuationArrived;

// Upper limit for a single wait, in milliseconds. A wait ends as soon as its condition holds, so a
// generous limit costs time only when something fails.
constexpr int kWaitMs = 30000;

// Exceptions that reached a message handler during the run.
std::atomic<int> handlerExceptions{0};
// Only counts, so the run goes on after an exception; the test compares the total with zero at its
// very end, after both starts and both shut-downs.
void CountHandlerException(UINT, const char*)
{
    ++handlerExceptions;
}

// Shot("chart") gives e2e-chart.png in the screenshot folder. The name is fixed for a view, so a
// later run replaces the picture of an earlier one.
std::string Shot(const std::string& view)
{
    return e2e_session::ScreenshotFolder() + "/e2e-" + view + ".png";
}

// The views of the main frame's child windows, front first.
std::vector<CBaseChartWnd*> ChildViews(CMainFrame& frame)
{
    std::vector<CBaseChartWnd*> views;
    // Passing nullptr asks for the first child, passing a child asks for the one after it.
    // Children that are no CBaseFrame, or have no view, are left out, so the list can be shorter
    // than the number of child windows.
    for (CMDIChildWnd* child = frame.NextChildFrame(nullptr); child != nullptr;
         child = frame.NextChildFrame(child))
        if (auto* host = dynamic_cast<CBaseFrame*>(child); host != nullptr && host->GetView() != nullptr)
            views.push_back(host->GetView());
    return views;
}

// Returns the frontmost view of the type, or nullptr when none is open. A view just opened by a
// command is thus found before an older one of its type behind it.
template <class View> View* FindView(CMainFrame& frame)
{
    for (CBaseChartWnd* view : ChildViews(frame))
        if (auto* found = dynamic_cast<View*>(view))
            return found;
    return nullptr;
}

// A window's pixels as the user sees them, with a screenshot for a person.
uitest::WindowImage Look(CWnd& wnd, const std::string& view)
{
    // Paints what is still invalid first, so the image does not show an outdated state. A
    // screenshot that cannot be saved is noted as a failure, but the image is still returned for
    // the checks.
    wnd.UpdateWindow();
    uitest::WindowImage image = uitest::PrintWindowToImage(&wnd);
    EXPECT_TRUE(WritePng(image, Shot(view))) << view;
    return image;
}

// Counts exact matches only, so pixels blended with the background by smoothing are not included.
// The area is clipped to the image, with right and bottom exclusive: an area from x = -5 to 10 is
// read from 0 to 9.
int CountPixels(const uitest::WindowImage& image, const CRect& area, COLORREF colour)
{
    int count = 0;
    for (int y = std::max(0, area.top); y < std::min(image.height, area.bottom); ++y)
        for (int x = std::max(0, area.left); x < std::min(image.width, area.right); ++x)
            count += image.Pixel(x, y) == colour ? 1 : 0;
    return count;
}

// A window's rectangle in the coordinates of an ancestor.
CRect RectIn(CWnd& wnd, CWnd& ancestor)
{
    // GetWindowRect answers in screen coordinates; the conversion makes them relative to the
    // ancestor's client area. The result holds only until the next change of layout.
    CRect rect;
    wnd.GetWindowRect(&rect);
    ancestor.ScreenToClient(&rect);
    return rect;
}

// Reads an amount as the program displays it: a bracket or a minus anywhere makes it negative, and
// blanks and thousands separators are dropped. "(1,250.00)" collects the digits 1250.00 and gives
// -1250, "1,234.50" gives 1234.5.
double MoneyValue(const std::string& text)
{
    std::string digits;
    bool negative = false;
    for (char c : text)
        if (c == '(' || c == '-')
            negative = true;
        else if (c != ')' && c != ' ' && c != ',')
            digits.push_back(c);
    double value = 0;
    // DBL_MIN marks text that holds no number. It is returned before the sign is applied, so
    // callers can compare with it exactly, and a displayed zero stays a valid value.
    if (TextToNumber(digits, value) == 0)
        return DBL_MIN;
    return negative ? -value : value;
}

using e2e_session::LastBarOf;

// Holds the fake peers and the user for the whole test, while the program is started and closed
// within it. The second start therefore meets the same broker and the same user as the first,
// which is what makes the restored page testable.
class Workstation : public testing::Test
{
protected:
    void SetUp() override
    {
        handlerExceptions = 0;
        // Both hooks go in before the peers start, so that trouble during start-up is recorded
        // too. The former ones are kept and put back by TearDown.
        previousReporter = SetHandlerExceptionReporter(&CountHandlerException);
        // A message box would wait for a click no one gives: each is noted and answered.
        previousMessageBox = SetMessageBoxHook(
            [this](CWnd*, const std::string& text, const std::string&, UINT)
            {
                // The hook writes into this fixture, so it must be taken out before the fixture is
                // destroyed. The test expects the list to be empty at its end, which turns any
                // noted message into a failure.
                messageBoxes.push_back(text);
                return IDOK;
            });
        std::string error;
        ASSERT_TRUE(peers.Start(user, error)) << error;
    }
    void TearDown() override
    {
        // Runs even when the assertion in SetUp has failed, so the hooks do not leak into the next
        // test.
        SetMessageBoxHook(previousMessageBox);
        SetHandlerExceptionReporter(previousReporter);
    }

    FakeBroker& Broker() { return peers.peers->Broker(); }

    // Pumps until `done`, the market beating about three times a second meanwhile.
    bool PumpWhileMarketMoves(const std::function<bool()>& done)
    {
        // The clock starts at the call, so a condition that already holds ends the wait without a
        // beat. Otherwise a beat is sent whenever more than 300 ms have passed since the last one,
        // and the condition is checked right after it.
        auto lastBeat = std::chrono::steady_clock::now();
        return uitest::PumpUntil(
            [&]
            {
                if (std::chrono::steady_clock::now() - lastBeat > std::chrono::milliseconds(300))
                {
                    peers.peers->Ticker().Beat();
                    lastBeat = std::chrono::steady_clock::now();
                }
                return done();
            },
            kWaitMs);
    }

    void StartProgram(CKVChartApp& app)
    {
        std::string error;
        frame = e2e_session::StartProgram(app, peers, 1400, 900, error);
        // An assertion leaves only this method, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE; without that the test would go on with a null
        // frame.
        ASSERT_NE(frame, nullptr) << error;
    }

    std::chrono::milliseconds CloseProgram(CKVChartApp& app)
    {
        const std::chrono::milliseconds took = e2e_session::CloseProgram(app, *frame);
        // The frame belongs to the program just closed, so the pointer is cleared until the next
        // StartProgram sets it.
        frame = nullptr;
        return took;
    }

    // Sends a command to the main frame as its menu would, answering the study
    // dialog it opens with OK.
    void AddStudy(int commandId)
    {
        // The answer has to be arranged before the command is sent: the modal dialog runs its own
        // message loop inside SendMessage, which does not return until the dialog is closed. For
        // the same reason this local flag is still alive when the answer sets it, and can be
        // checked right afterwards.
        bool answered = false;
        e2e_session::AnswerModal([](CWnd& wnd) { return dynamic_cast<CStudyDialog*>(&wnd) != nullptr; },
                                 [](CWnd& dialog)
                                 {
                                     e2e_session::PressButton(dialog, IDOK);
                                     return true;
                                 },
                                 answered);
        frame->SendMessage(WM_COMMAND, commandId, 0);
        EXPECT_TRUE(answered) << commandId;
    }

    // Declared before the peers that are started with it. Members are destroyed in reverse order,
    // so the peers go first and the user last.
    e2e_session::FreshUser user;
    e2e_session::Peers peers;
    // Null except between StartProgram and CloseProgram.
    CMainFrame* frame = nullptr;
    HandlerExceptionReporter previousReporter = nullptr;
    MessageBoxHook previousMessageBox;
    std::vector<std::string> messageBoxes;
};

TEST_F(Workstation, FromAQuoteToAnOrderAndBackAfterARestart)
{
    // The market's first stock is also the symbol the launcher's chart is expected to open with,
    // and the one whose price is moved further down.
    const std::string stock = SyntheticMarketStocks().front().symbol;
    std::map<int, int> channelsBefore; // view kind -> link channel
    std::string session;
    // Declared outside the block, like the channels, because the first program object is destroyed
    // at the block's end and the comparisons come after it.
    std::chrono::milliseconds firstClose{0};
    {
        // Start-up, login and the broker's sign-in through the redirect hook; a first start
        // has no page, so the launcher's chart on the default symbol opens.
        CKVChartApp app(MakeProgramServices());
        ASSERT_NO_FATAL_FAILURE(StartProgram(app));
        EXPECT_EQ(peers.redirects->Followed(), 1);
        ASSERT_TRUE(OpenChartOnEmptyPage(*frame));

        // The chart loads its history, follows a live bar and carries two studies.
        CChartView* chart = e2e_session::FirstChart(*frame);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->GetChartInfo().symbol, stock);
        // More than 20 bars can only come from the loaded history, not from a few live bars.
        ASSERT_TRUE(uitest::PumpUntil([&] { return LastBarOf(*chart).count > 20; }, kWaitMs));
        // The stream must be open before the bar is pushed, otherwise the chart would have nothing
        // to receive it with. The history alone does not show that, hence a separate wait on the
        // broker's side.
        ASSERT_TRUE(uitest::PumpUntil([&] { return e2e_session::StreamsBars(Broker()); }, kWaitMs));
        const double pushedHigh = e2e_session::PushRaisedBar(Broker());
        ASSERT_NE(pushedHigh, 0.0);
        // The high is compared exactly: the pushed number has to reach the chart's last bar
        // unchanged, and no bar of the history may pass for it.
        ASSERT_TRUE(uitest::PumpUntil([&] { return LastBarOf(*chart).high == pushedHigh; }, kWaitMs));

        AddStudy(study_ids::kMovingAverage);
        AddStudy(study_ids::kRSI);
        auto* panes = dynamic_cast<CStudyChartPane*>(&chart->GetChartPane());
        ASSERT_NE(panes, nullptr);
        EXPECT_EQ(frame->CountChartStudies(study_ids::kMovingAverage), 1);
        EXPECT_EQ(frame->CountChartStudies(study_ids::kRSI), 1);
        // Two studies but two panes in all: the moving average is drawn over the prices, and the
        // RSI adds the second pane. Three would mean that the average had been given a pane too.
        EXPECT_EQ(panes->GetPaneCount(), 2) << "the oscillator in a pane of its own";

        CBarPane* barPane = panes->GetBarPane();
        ASSERT_NE(barPane, nullptr);
        // Measured after the studies are in, since an added pane can change the height of the
        // price pane. The coordinates are the frame's because the image searched below is the
        // frame's.
        const CRect priceArea = RectIn(*barPane, *frame);
        EXPECT_TRUE(uitest::PumpUntil(
            [&]
            {
                // A new image is taken on each poll, as candles may be painted later than their
                // data arrives. Counting inside the price pane keeps the same colour elsewhere in
                // the frame from passing the check.
                return CountPixels(uitest::PrintWindowToImage(frame), priceArea,
                                   chart->GetChartInfo().GetColors().upBars) > 200;
            },
            kWaitMs))
            << "candles in the price pane";
        Look(*frame, "chart");

        // The option chain of the stock, opened by the main frame's command and linked to the
        // chart's channel, fills with quotes, greeks and probabilities.
        frame->SendMessage(WM_COMMAND, FindViewKind(kViewKindOptionChain)->command, 0);
        auto* chainView = FindView<OptionChainView>(*frame);
        ASSERT_NE(chainView, nullptr);
        OptionChainInfo& chain = chainView->GetInfo();
        EXPECT_EQ(chain.GetSymbol(), stock);
        EXPECT_EQ(chainView->GetLinkChannel(), chart->GetLinkChannel());
        CMXTableCtrl& table = chain.GetTable();
        // Calls and puts have columns with the same titles in one table; the last argument picks
        // the side, true for the calls and false for the puts.
        const int bidColumn = ColumnTitled(table, "Bid", true);
        const int askColumn = ColumnTitled(table, "Ask", true);
        const int deltaColumn = ColumnTitled(table, "Delta", true);
        const int itmColumn = ColumnTitled(table, "ITM", true);
        const int ivColumn = ColumnTitled(table, "IV", true);
        const int putIvColumn = ColumnTitled(table, "IV", false);
        // A negative index stands for a missing column, so one check on the smallest of the six
        // covers them all.
        ASSERT_GE(std::min({bidColumn, askColumn, deltaColumn, itmColumn, ivColumn, putIvColumn}), 0);
        std::map<double, int> strikes;
        // Quotes, valuations and probabilities in every strike row the table shows.
        // With `callsAgree` the calls' quotes agree with the stock's price, so the at-the-money
        // call is solved too.
        const auto filled = [&](bool callsAgree = true)
        {
            // The strikes are read anew on each poll, because rows appear and move while the chain
            // fills. The map is shared with the steps below, which rely on what the last poll left
            // in it. Fewer than two strikes are not enough, as the spread later needs a
            // neighbouring pair.
            strikes = StrikeRows(table);
            if (strikes.size() < 2)
                return false;
            for (const auto& [strike, row] : strikes)
                if (ChainCellText(table, bidColumn, row).empty() ||
                    ChainCellText(table, askColumn, row).empty() ||
                    ChainCellText(table, deltaColumn, row) == "-" ||
                    ChainCellText(table, itmColumn, row).empty() || !ValuationArrived(table, ivColumn, row) ||
                    !ValuationArrived(table, putIvColumn, row))
                    return false;
            // The worker solves the options near the money; the provisional delta says
            // nothing of the volatility.
            return (!callsAgree || AtTheMoneyValued(table, ivColumn, strikes)) &&
                   AtTheMoneyValued(table, putIvColumn, strikes);
        };
        // Called only while a failure message is built, so it shows the table as it stood when the
        // wait gave up, which tells a missing quote from a missing valuation.
        const auto describe = [&]
        {
            std::string rows = "groups " + std::to_string(chain.GetGroups().size()) + " rows " +
                               std::to_string(table.GetVisibleRowCount()) + " waiting " +
                               std::to_string(chain.IsWaiting()) + " price " +
                               NumberToText(chain.GetUnderlyingPrice(), 2);
            // A chain without data can show a notice in its first row instead of strikes; its text
            // then explains the empty list.
            if (auto* notice = dynamic_cast<CMXNotificationRow*>(table.GetTopLevelRow(0)))
                rows += " notice " + notice->text;
            for (const auto& [strike, row] : strikes)
                rows += "\n" + NumberToText(strike, 2) + ": " + ChainCellText(table, bidColumn, row) + " " +
                        ChainCellText(table, askColumn, row) + " " + ChainCellText(table, deltaColumn, row) +
                        " " + ChainCellText(table, itmColumn, row) + " IV " +
                        ChainCellText(table, ivColumn, row) + " " + ChainCellText(table, putIvColumn, row);
            return rows;
        };
        ASSERT_TRUE(uitest::PumpUntil([&] { return filled(); }, kWaitMs))
            << "quotes, greeks and probabilities in every strike row:\n"
            << describe();
        // Each option's change since its last close, calls and puts: the market closes its
        // options as it closes its stocks.
        const int netColumn = ColumnTitled(table, "Net", true);
        const int putNetColumn = ColumnTitled(table, "Net", false);
        ASSERT_GE(std::min(netColumn, putNetColumn), 0);
        const auto netShown = [&]
        {
            // A change of zero counts as shown, since only text without a number gives DBL_MIN. An
            // empty table is refused at the end, because the loop would otherwise pass without
            // having looked at a row.
            strikes = StrikeRows(table);
            for (const auto& [strike, row] : strikes)
                if (MoneyValue(ChainCellText(table, netColumn, row)) == DBL_MIN ||
                    MoneyValue(ChainCellText(table, putNetColumn, row)) == DBL_MIN)
                    return false;
            return !strikes.empty();
        };
        EXPECT_TRUE(uitest::PumpUntil(netShown, kWaitMs)) << "a net change in every option row";

        // The stock moves two strikes up and the user resets the strikes to the money: the
        // rows new to the table fill as the first ones did.
        // The options keep the quotes of the market's own price, so the calls in the money
        // are quoted below their worth (a failed solve, shown as "-") until that price comes
        // back, which it does for the spread below.
        const double firstLow = strikes.begin()->first;
        const double marketPrice = chain.GetUnderlyingPrice();
        // Sends a quote with bid and ask 0.05 either side of the price, so 110 gives 109.95 and
        // 110.05. The assertions inside leave only the lambda, so its callers check for fatal
        // failures themselves.
        const auto moveStockTo = [&](double price)
        {
            Json::Value update;
            update["LastUpdated"] = FakeBroker::BarTimeText(static_cast<long long>(std::time(nullptr)));
            update["Quote"]["Bid"] = price - 0.05;
            update["Quote"]["Ask"] = price + 0.05;
            update["PriceInfoDetails"]["LastTraded"] = price;
            ASSERT_TRUE(Broker().PushQuote(SyntheticMarketStocks().front().uic, update));
            // The chain must have taken the new price before the button is pressed; a reset that
            // came first would centre the strikes on the old price.
            ASSERT_TRUE(uitest::PumpUntil([&] { return chain.GetUnderlyingPrice() == price; }, kWaitMs));
            e2e_session::PressButton(*chain.GetSelectionStrip(), DlgOptionSelection::kResetId);
        };
        ASSERT_NO_FATAL_FAILURE(moveStockTo(marketPrice + 10));
        // filled() has to stand first in the condition: it refreshes the strikes and fails with
        // fewer than two, so begin() is not read from an empty map. The comparison with the old
        // lowest strike proves that the table has moved, since the former rows were already full.
        ASSERT_TRUE(
            uitest::PumpUntil([&] { return filled(false) && strikes.begin()->first > firstLow; }, kWaitMs))
            << "the re-centred rows fill:\n"
            << describe();
        ASSERT_NO_FATAL_FAILURE(moveStockTo(marketPrice));
        // The calls are included again here: at the market's own price their quotes agree with the
        // stock, so the at-the-money call can be valued as well.
        ASSERT_TRUE(
            uitest::PumpUntil([&] { return filled() && strikes.begin()->first == firstLow; }, kWaitMs))
            << "the rows back at the money fill:\n"
            << describe();
        Look(*chainView, "optionchain");

        // A bull call spread picked in the chain: the lower strike's ask bought, the next
        // strike's bid sold.
        CAutoHideSpreadWnd& spreadPanel = *chain.GetSpreadPanel();
        auto strikeIt = strikes.begin();
        // Picks the two strikes around the middle: of ten, the ones at index 4 and 5; of two,
        // those at 0 and 1. The at least two strikes that filled() demands keep the index from
        // going below zero and the next one within the map.
        std::advance(strikeIt, strikes.size() / 2 - 1);
        // The strike and row are copied out of the map, so they outlive a later refresh of it.
        const auto [lowStrike, lowRow] = *strikeIt;
        const auto [highStrike, highRow] = *std::next(strikeIt);
        // The clicks have to meet a panel that already holds a working spread, so its first legs
        // are awaited.
        ASSERT_TRUE(
            uitest::PumpUntil([&] { return !spreadPanel.GetWorkingSpread().spread.legs.empty(); }, kWaitMs));
        uitest::SendClick(&table, MK_LBUTTON, table.GetCellRect(askColumn, lowRow).CenterPoint(), MK_CONTROL);
        uitest::SendClick(&table, MK_LBUTTON, table.GetCellRect(bidColumn, highRow).CenterPoint());
        // Taken as a copy, so it keeps the legs as picked even when the panel changes later.
        const OptionSpread picked = spreadPanel.GetWorkingSpread().spread;
        ASSERT_EQ(picked.legs.size(), 2u);

        // In the risk graph: curves in the plot pane, the spread's figures in the summary.
        spreadPanel.OnContextCommand(SpreadWnd::kRiskGraphCommand);
        auto* graph = FindView<RiskGraphView>(*frame);
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(graph->HasChildren());
        RiskGraphChildren& children = graph->GetChildren();
        ASSERT_NE(children.profitPanel, nullptr);
        ProfitDataPanel& summary = *children.profitPanel;
        // The graph opens before its figures are worked out, so the wait is for text in the first
        // row and not merely for the row.
        ASSERT_TRUE(uitest::PumpUntil(
            [&] { return !summary.GetRows().empty() && !summary.GetRows().front().maxProfit.empty(); },
            kWaitMs));
        const ProfitRow& figures = summary.GetRows().front();
        // The panel shows a debit as a negative amount: "(250.00)" reads as -250 and gives a debit
        // of 250.
        const double debit = -MoneyValue(figures.creditDebit);
        EXPECT_EQ(figures.creditDebitLabel, "Debit (-):");
        EXPECT_GT(debit, 0.0);
        // The most a bull call spread can lose is what was paid for it, and the most it can gain
        // is the distance of the strikes times 100 less that debit. With strikes 100 and 105 and a
        // debit of 250 the gain is 500 - 250 = 250. The tolerance allows for the two decimals
        // displayed.
        EXPECT_NEAR(MoneyValue(figures.maxRisk), debit, 0.01) << figures.maxRisk;
        EXPECT_NEAR(MoneyValue(figures.maxProfit), (highStrike - lowStrike) * 100.0 - debit, 0.01)
            << figures.maxProfit;
        ASSERT_FALSE(graph->GetChart().GetActiveSpreads().empty());
        // The curve is looked for in the colour the graph itself gave the spread, so the check
        // does not depend on a fixed palette.
        const COLORREF curve = graph->GetChart().GetActiveSpreads().front().color;
        const CRect plot = RectIn(children.plotPane, *graph);
        // The market goes on ticking during this wait, so the curves have to appear while quotes
        // keep arriving.
        EXPECT_TRUE(PumpWhileMarketMoves(
            [&] { return CountPixels(uitest::PrintWindowToImage(graph), plot, curve) > 50; }))
            << "the spread's curves in the plot: cache " << graph->GetCurves().GetCache().size() << " shown "
            << graph->GetChart().m_currentCurves.size() << " prices " << graph->GetChart().m_scales[0].min
            << " to " << graph->GetChart().m_scales[0].max << " profit " << graph->GetChart().m_scales[2].min
            << " to " << graph->GetChart().m_scales[2].max
            << [&]
        {
            // Built and called on the spot, and only when the expectation has failed. A curve
            // without a calculator is listed with mode -1 and no value.
            std::string values =
                " panel multiplier " + NumberToText(picked.legs[0].multiplier, 1) + " graph multiplier " +
                NumberToText(graph->GetChart().GetActiveSpreads().front().spread.legs[0].multiplier, 1);
            for (const auto& [key, calc] : graph->GetChart().m_currentCurves)
                values += " mode " + std::to_string(calc ? calc->GetMode() : -1) + " splines " +
                          std::to_string(calc && calc->HasSplines()) + " at 100: " +
                          (calc ? NumberToText(calc->ValueAt(100, ValueGreeksPL::ProfitLoss, 0.0), 4) : "");
            return values;
        }();
        Look(*graph, "riskgraph");

        // The spread goes to the trade ticket, is previewed and placed: the broker takes one
        // multi-leg order with the spread's two legs at the limit the ticket showed.
        spreadPanel.OnContextCommand(SpreadWnd::kPopulateTicketCommand);
        auto* ticket = FindView<CTradeTicketView>(*frame);
        ASSERT_NE(ticket, nullptr) << "the spread panel opens the ticket";
        ASSERT_EQ(ticket->GetController().GetPanelKind(), CTavroTradeTicketViewInfo::PANEL_MULTI_LEG);
        auto* legsPanel =
            dynamic_cast<CTavroMultilegPanel*>(ticket->GetPanel(CTavroTradeTicketViewInfo::PANEL_MULTI_LEG));
        ASSERT_NE(legsPanel, nullptr);
        // Both bits are required. Comparing the masked state with the whole mask matters, as a
        // test for non-zero would accept a ticket with only one of the two parts loaded.
        const std::uint32_t loaded =
            CTavroTradeTicketViewInfo::STATE_QUOTE_LOADED | CTavroTradeTicketViewInfo::STATE_OPTIONS_LOADED;
        ASSERT_TRUE(PumpWhileMarketMoves(
            [&]
            {
                // The ticket is ready when both legs are visible, a net price exists (DBL_MIN
                // means none yet) and the instrument ids have arrived. The order sent below names
                // each leg by its id.
                return (ticket->GetController().GetState() & loaded) == loaded &&
                       legsPanel->GetVisibleLegs() == 2 && legsPanel->GetNetMid() != DBL_MIN &&
                       !legsPanel->IsWaitingForInstrument();
            }))
            << "the ticket prices the two legs: state " << ticket->GetController().GetState() << " legs "
            << legsPanel->GetVisibleLegs() << " net " << legsPanel->GetNetMid() << " waiting for ids "
            << legsPanel->IsWaitingForInstrument();
        // The button puts the net mid price into the limit field. The limit is then read back from
        // the field's text, so the order is later compared with what the user saw and not with an
        // internal value.
        e2e_session::PressButton(*legsPanel, CTavroMultilegPanel::IDC_NET_MID);
        std::string limitText;
        legsPanel->GetDlgItemText(CTavroTicketPanel::IDC_LIMIT, limitText);
        const double limit = TextToNumber(limitText);
        ASSERT_GT(limit, 0.0) << limitText << " order type " << legsPanel->GetOrderTypeCode() << " account "
                              << ticket->GetController().GetAccountIndex() << " net "
                              << legsPanel->GetNetMid();
        Look(*ticket, "tradeticket");

        std::string previewStatus;
        bool previewShown = false;
        // The handler is asked again and again until it returns true. The first stage presses OK
        // once the submit button is shown, the second waits until the preview may be closed. The
        // captured flag carries the stage from one call to the next and keeps the order from being
        // submitted twice.
        e2e_session::AnswerModal([](CWnd& wnd)
                                 { return dynamic_cast<CDlgTavroTradeTicketPreview*>(&wnd) != nullptr; },
                                 [&previewStatus, submitted = false](CWnd& wnd) mutable
                                 {
                                     auto& preview = dynamic_cast<CDlgTavroTradeTicketPreview&>(wnd);
                                     if (!submitted && preview.IsSubmitShown())
                                     {
                                         submitted = true;
                                         e2e_session::PressButton(preview, IDOK);
                                         return false;
                                     }
                                     if (!submitted || !preview.CanClose())
                                         return false;
                                     // The status has to be read before the dialog is closed; the
                                     // order number in it is compared with the account view
                                     // further down.
                                     previewStatus = preview.GetStatus();
                                     e2e_session::PressButton(preview, IDCANCEL);
                                     return true;
                                 },
                                 previewShown);
        // Forgets the calls made so far, so that the count below covers this one trade.
        Broker().ClearCalls();
        e2e_session::PressButton(*legsPanel, CTavroTicketPanel::IDC_TRADE);
        EXPECT_TRUE(previewShown);
        std::vector<FakeBrokerCall> placed;
        // Searching backwards from position 0 makes rfind a test for a prefix. Requests that only
        // check an order beforehand are posted under the same prefix and are left out, so what
        // remains are real orders.
        for (const FakeBrokerCall& call : Broker().Calls())
            if (call.method == "POST" && call.resource.rfind("trade/v2/orders", 0) == 0 &&
                call.resource.find("precheck") == std::string::npos)
                placed.push_back(call);
        ASSERT_EQ(placed.size(), 1u) << "exactly one order";
        EXPECT_EQ(placed[0].resource, "trade/v2/orders/multileg");
        Json::Value order;
        ASSERT_TRUE(Json::Reader().parse(placed[0].body, order)) << placed[0].body;
        // The limit has travelled from the ticket's text through JSON, so it is compared with a
        // tolerance for floating point only and not for a different price.
        EXPECT_NEAR(order["OrderPrice"].asDouble(), limit, 1e-9);
        ASSERT_EQ(order["Legs"].size(), 2u);
        EXPECT_EQ(order["Legs"][0]["BuySell"].asString(), "Buy");
        EXPECT_EQ(order["Legs"][1]["BuySell"].asString(), "Sell");
        // The same id in both legs would mean that one option is bought and sold at once.
        EXPECT_NE(order["Legs"][0]["Uic"], order["Legs"][1]["Uic"]);

        // The order shows in the account view, is cancelled there, and the broker hears one cancel.
        frame->SendMessage(WM_COMMAND, FindViewKind(kViewKindAccount)->command, 0);
        auto* account = FindView<CAccountView>(*frame);
        ASSERT_NE(account, nullptr);
        CTavroOrderTable& orders = account->Info().Orders();
        // The account's own orders are single-leg: the spread is the one row with legs under it.
        const auto spreadRow = [&]
        {
            // Rows shift as orders come and go, so the position is searched again whenever it is
            // needed and not kept. Rows that hold no order give nullptr and are passed over; -1
            // means that no spread is listed.
            for (int row = 0; row < orders.Table().GetVisibleRowCount(); ++row)
                if (const CTavroOrderRow* shown = orders.GetOrderAt(row);
                    shown != nullptr && shown->HasChildren())
                    return row;
            return -1;
        };
        ASSERT_TRUE(uitest::PumpUntil([&] { return spreadRow() >= 0; }, kWaitMs))
            << "the order in the account view";
        // No messages are pumped between the successful wait and this lookup, so the row just
        // found is still there.
        const CTavroOrderRow& shownOrder = *orders.GetOrderAt(spreadRow());
        EXPECT_EQ(OrderCellText(shownOrder, 2), "Strategy");
        // Links the row to the order placed above: its number has to occur in the status text that
        // the preview showed.
        EXPECT_NE(previewStatus.find(std::to_string(shownOrder.groupOrderId)), std::string::npos)
            << "the preview told the order number: " << previewStatus;
        Look(*account, "account");

        std::string cancelText;
        bool cancelShown = false;
        // Works in two stages like the preview: OK is pressed once to send the cancel, then the
        // dialog is polled until it may be closed. Its message is copied before the closing button
        // is pressed.
        e2e_session::AnswerModal([](CWnd& wnd)
                                 { return dynamic_cast<CDlgTavroCancelOrder*>(&wnd) != nullptr; },
                                 [&cancelText, sent = false](CWnd& wnd) mutable
                                 {
                                     auto& cancel = dynamic_cast<CDlgTavroCancelOrder&>(wnd);
                                     if (!sent)
                                     {
                                         sent = true;
                                         e2e_session::PressButton(cancel, IDOK);
                                         return false;
                                     }
                                     if (!cancel.CanClose())
                                         return false;
                                     cancelText = cancel.GetMessageText();
                                     e2e_session::PressButton(cancel, IDCANCEL);
                                     return true;
                                 },
                                 cancelShown);
        Broker().ClearCalls();
        // The command is given the row's present position, as the table may have changed since the
        // order was found.
        orders.OnOrderCommand(ID_ACCOUNT_CANCEL_ORDER, spreadRow());
        EXPECT_TRUE(cancelShown);
        EXPECT_EQ(cancelText.rfind("ORDER CANCELLED:", 0), 0u) << cancelText;
        // Both counts are one although the second path is narrower, so the single cancel went to
        // the multi-leg order and the legs were not cancelled one by one.
        EXPECT_EQ(Broker().CountCalls("DELETE", "trade/v2/orders"), 1) << "one cancel";
        EXPECT_EQ(Broker().CountCalls("DELETE", "trade/v2/orders/multileg/"), 1);
        EXPECT_TRUE(uitest::PumpUntil([&] { return spreadRow() < 0; }, kWaitMs))
            << "the cancelled order leaves the view";
        // Taken last before closing, so it is compared with the state that the session page saves.
        // The key is the kind of view, so views of the same kind would share one entry.
        for (CBaseChartWnd* view : ChildViews(*frame))
            channelsBefore[view->GetViewKind()] = view->GetLinkChannel();
        session = app.GetUserFolder() + "/Default.kvp";
        firstClose = CloseProgram(app);
    }
    EXPECT_LT(firstClose.count(), 15000) << "shut-down within the valuation worker's limit";

    // Started again: the session page brings the same windows back, linked as before.
    {
        CKVChartApp app(MakeProgramServices());
        ASSERT_NO_FATAL_FAILURE(StartProgram(app));
        std::map<int, int> channelsAfter;
        ASSERT_TRUE(uitest::PumpUntil(
            [&]
            {
                // Cleared on each poll, so a window that has closed again does not stay in the
                // map. The wait looks only at the number of kinds; the comparison after it then
                // reports which channel differs.
                channelsAfter.clear();
                for (CBaseChartWnd* view : ChildViews(*frame))
                    channelsAfter[view->GetViewKind()] = view->GetLinkChannel();
                return channelsAfter.size() == channelsBefore.size();
            },
            kWaitMs));
        EXPECT_EQ(channelsAfter, channelsBefore);
        CChartView* chart = e2e_session::FirstChart(*frame);
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(uitest::PumpUntil([&] { return LastBarOf(*chart).count > 20; }, kWaitMs));
        // Exactly one: the study has to come back with the page, and must not be added a second
        // time by the restore.
        EXPECT_EQ(frame->CountChartStudies(study_ids::kRSI), 1);
        EXPECT_NE(LastBarOf(*chart).state, 3) << "no failed data road";
        CloseProgram(app);
    }
    // Checked after the second close, so that exceptions during either shut-down count too.
    EXPECT_EQ(handlerExceptions.load(), 0) << "an exception reached a message handler";
    EXPECT_EQ(messageBoxes, std::vector<std::string>{}) << "no message told of a failure";
}
} // namespace workstation_e2e
