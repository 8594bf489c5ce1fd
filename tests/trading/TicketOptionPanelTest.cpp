/*
 * Drives the single-option order panel through its controller, with a fake quote feed and no
 * broker behind it. Fills, edits and quotes go in through the controller, selections go in as
 * combo box notifications, and the results are read back from the panel's controls, from the order
 * it builds and from the messages it raises. The thread through the tests is that expiration,
 * strike and right together must name an option of the chain; when they do not, the symbol and the
 * quote are emptied and no valid order can be built.
 */
#include "trading/ticket/TavroOptionPanel.h"

#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/trading/TicketTestSupport.h"

#include <gtest/gtest.h>

namespace ticketoptionpanel_test
{
// "AAA" with two expirations: March has the strikes 100 and 105, April 100 and 110.
class TicketOptionPanelTest : public testing::Test, protected tickettest::TicketQuoteFeed
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        march = MakeLocalTime(2027, 3, 19, 0, 0, 0);
        april = MakeLocalTime(2027, 4, 16, 0, 0, 0);
        std::vector<CFakeFeed::ChainOption> chain;
        // The loops yield eight options, a call and a put for each strike of each expiration, with
        // names such as "AAA MAR 105C". The strike passes through int because std::to_string on a
        // double would write 105.000000 into the name.
        for (const auto& [expiry, name, strikes] : {std::tuple{march, "MAR", std::vector<double>{100, 105}},
                                                    std::tuple{april, "APR", std::vector<double>{100, 110}}})
            for (double strike : strikes)
                for (bool call : {true, false})
                    chain.push_back({COption("AAA " + std::string(name) + " " + std::to_string(int(strike)) +
                                                 (call ? "C" : "P"),
                                             "AAA", strike, expiry),
                                     call});
        quotes.SetOptionChain("AAA", chain);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "ticket", WS_POPUP, CRect(0, 0, 800, 300), nullptr, 0));
        TicketBroker ids;
        // The underlying is 11 and every other symbol is 9000, so an order carrying 9000 shows
        // that the option's symbol was looked up and not the stock's.
        ids.findInstrumentId = [](const std::string& symbol) { return symbol == "AAA" ? 11 : 9000; };
        ids.getOptionRootId = [](const std::string&) { return 111; };
        ids.accountCount = [] { return 1; };
        ids.accountKey = [](int) { return std::string("key-1"); };
        TicketHost host;
        host.postDataReady = [this] { ++posts; };
        host.messageBox = [this](const std::string& text) { messages.push_back(text); };
        // A refused field of a panel is a message the user sees as well.
        SetDataExchangeMessageHook([this](const std::string& text) { messages.push_back(text); });
        controller = std::make_unique<CTavroTradeTicketViewInfo>(quotes, ids, host);
        panel = std::make_unique<CTavroOptionPanel>(&parent, controller.get());
        ASSERT_TRUE(panel->Create(CTavroOptionPanel::kTemplateId, &parent));
        // The panel slots are positional: the option panel goes second, and the ticket has no
        // other panel here. The panel window must exist before this, and the panel must be
        // attached before ShowPanel and SetSymbol can reach it.
        controller->Attach(&form, {nullptr, panel.get(), nullptr, nullptr});
        controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_OPTION);
        controller->SetSymbol("AAA");
        Push("AAA", 100, 99.9, 100.1);
    }

    void TearDown() override
    {
        // The hook captures this fixture, so it goes first. The controller is shut down while the
        // panel still exists, and the panel is destroyed before the controller because it was
        // built with a raw pointer to it; the parent window outlives its child.
        SetDataExchangeMessageHook(nullptr);
        controller->Shutdown();
        panel->DestroyWindow();
        panel.reset();
        controller.reset();
        parent.DestroyWindow();
        quotes.WaitIdle();
    }

    void Push(const std::string& symbol, double last, double bid, double ask)
    {
        DeliverQuote(*controller, symbol, last, bid, ask);
        // Pumping lets work that the quote queued on this thread run before the caller looks at
        // the controls.
        PumpEvents(20);
    }

    CComboBox& Box(int id) { return *static_cast<CComboBox*>(panel->GetDlgItem(id)); }
    void Choose(int id, int index)
    {
        // SetCurSel does not notify the parent by itself, so the CBN_SELCHANGE that a user's
        // choice would cause is sent by hand. SendMessage returns after the panel has handled it,
        // and a test can check the result at once.
        Box(id).SetCurSel(index);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    }
    std::string Text(int id)
    {
        std::string text;
        panel->GetDlgItemText(id, text);
        return text;
    }

    CWnd parent;
    tickettest::QuietTicketForm form;
    std::unique_ptr<CTavroTradeTicketViewInfo> controller;
    std::unique_ptr<CTavroOptionPanel> panel;
    std::int32_t march = 0, april = 0;
    std::vector<std::string> messages;
};
} // namespace ticketoptionpanel_test

using namespace ticketoptionpanel_test;

TEST_F(TicketOptionPanelTest, AFillSelectsItsOptionAndShowsTheOptionsQuote)
{
    controller->SendOptionOrder("AAA", 105, march, true, LEG_SELL_TO_CLOSE, ORDER_TYPE_LIMIT, 2.5, DBL_MIN);
    EXPECT_EQ(panel->GetOptionSymbol(), "AAA MAR 105C");
    // The index in the side box is the leg action code itself, so the order of the box entries and
    // the values of the codes have to stay in step.
    EXPECT_EQ(Box(CTavroOptionPanel::IDC_SIDE).GetCurSel(), LEG_SELL_TO_CLOSE);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "2.50");
    // Only "Limit" is offered.
    EXPECT_EQ(Box(CTavroTicketPanel::IDC_ORDER_TYPE).GetCount(), 1);

    Push("AAA MAR 105C", 2.4, 2.3, 2.5);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_BID), "2.30");
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_MID), "2.40");
    Push("AAA", 101, 100.9, 101.1); // the underlying's quote is not this panel's
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LAST), "2.40");

    OrderTicketData order;
    panel->BuildOrder(order);
    EXPECT_EQ(order.kind, ORDER_KIND_OPTION);
    EXPECT_EQ(order.orderType, ORDER_TYPE_LIMIT);
    // This is the fixture's answer for a symbol other than "AAA", hence the option's id.
    EXPECT_EQ(order.instrumentId, 9000);
    EXPECT_EQ(order.description, "AAA MAR 105C");
    EXPECT_EQ(order.expiry, march);
    EXPECT_EQ(order.strike, 105);
    EXPECT_TRUE(order.IsValid());
}

TEST_F(TicketOptionPanelTest, AnotherExpirationKeepsTheStrikeOnlyWhenItHasIt)
{
    // DBL_MIN as the limit means that the fill brings no price.
    controller->SendOptionOrder("AAA", 100, march, false, LEG_BUY_TO_OPEN, ORDER_TYPE_LIMIT, DBL_MIN,
                                DBL_MIN);
    Choose(CTavroOptionPanel::IDC_EXPIRATION, 1);
    EXPECT_EQ(panel->GetOptionSymbol(), "AAA APR 100P");

    // Strike 100 exists in both months and survives the way back to March, so index 1 below moves
    // from 100 to 105.
    Choose(CTavroOptionPanel::IDC_EXPIRATION, 0);
    Choose(CTavroOptionPanel::IDC_STRIKE, 1); // 105, which April lacks
    EXPECT_EQ(panel->GetOptionSymbol(), "AAA MAR 105P");
    Push("AAA MAR 105P", 1.1, 1.0, 1.2);
    Choose(CTavroOptionPanel::IDC_EXPIRATION, 1);
    // The strike is left unselected instead of falling to a neighbour: April has 100 and 110, and
    // choosing either would change the order without the user asking for it.
    EXPECT_EQ(Box(CTavroOptionPanel::IDC_STRIKE).GetCurSel(), -1);
    EXPECT_EQ(panel->GetOptionSymbol(), "");
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_BID), "");
    Push("AAA MAR 105P", 1.3, 1.2, 1.4); // the dropped quote shows nothing
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_BID), "");
}

// Selections that name no option leave none behind: the order is refused with a message
// rather than sent with the previous option's instrument under the new strike or right.
TEST_F(TicketOptionPanelTest, ASelectionWithoutAnOptionIsRefusedNotSentAsThePreviousOption)
{
    // "BBB" has a March put at 100 but none at 105.
    quotes.SetOptionChain("BBB", {{COption("BBB MAR 100C", "BBB", 100, march), true},
                                  {COption("BBB MAR 100P", "BBB", 100, march), false},
                                  {COption("BBB MAR 105C", "BBB", 105, march), true}});
    controller->SendOptionOrder("BBB", 105, march, true, LEG_BUY_TO_OPEN, ORDER_TYPE_LIMIT, 1.5, DBL_MIN);
    Push("BBB", 100, 99.9, 100.1);
    ASSERT_EQ(panel->GetOptionSymbol(), "BBB MAR 105C");
    Push("BBB MAR 105C", 1.5, 1.4, 1.6);

    // Index 0 of this box is the call and index 1 the put.
    Choose(CTavroOptionPanel::IDC_CALL_PUT, 1); // the 105 put does not exist
    EXPECT_EQ(panel->GetOptionSymbol(), "");
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_BID), "");
    OrderTicketData order;
    panel->BuildOrder(order);
    EXPECT_FALSE(order.IsValid());
    // Exactly one message means that the selection itself was silent and that building the order
    // raised it.
    EXPECT_EQ(messages, std::vector<std::string>{kNoOptionText});

    // The right stays at put while the strike changes, so the pair names an existing option again
    // and the panel recovers without a new fill.
    Choose(CTavroOptionPanel::IDC_STRIKE, 0); // the 100 put
    EXPECT_EQ(panel->GetOptionSymbol(), "BBB MAR 100P");
    OrderTicketData put;
    panel->BuildOrder(put);
    EXPECT_TRUE(put.IsValid());
    EXPECT_FALSE(put.isCall);
    EXPECT_EQ(put.strike, 100);
}

// A fill is used by one population: showing the panel again starts from its defaults.
TEST_F(TicketOptionPanelTest, APopulationDoesNotApplyAnEarlierFillAgain)
{
    controller->SendOptionOrder("AAA", 105, march, true, LEG_BUY_TO_OPEN, ORDER_TYPE_LIMIT, 2.5, DBL_MIN);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "2.50");
    // Showing the panel that is already up still populates it anew, which empties the limit and
    // the option.
    controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_OPTION);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "");
    EXPECT_EQ(panel->GetOptionSymbol(), "");
}

// A change keeps the order's type: a stop order, which this panel cannot send as a stop, is
// refused instead of becoming a limit at its trigger.
TEST_F(TicketOptionPanelTest, AStopOrderIsNotChangedIntoALimit)
{
    const TicketLeg leg{true, 105, march, true, LEG_SELL_TO_CLOSE, 1};
    for (const int type : {ORDER_TYPE_STOP, ORDER_TYPE_STOP_LIMIT})
        controller->EditOrder("ACC-1", "AAA", 4711, {leg}, CTavroTradeTicketViewInfo::PANEL_OPTION, type, 2.5,
                              2.0, DURATION_DAY);
    // One refusal for each attempt, naming the type that was refused.
    EXPECT_EQ(messages, (std::vector<std::string>{OrderTypeChangeRefusedText(ORDER_TYPE_STOP),
                                                  OrderTypeChangeRefusedText(ORDER_TYPE_STOP_LIMIT)}));
    // The refusal comes before anything is taken over: no order number and no option stay behind
    // that could turn a later order into a change of 4711.
    EXPECT_EQ(controller->GetOrderNumber(), 0);
    EXPECT_EQ(panel->GetOptionSymbol(), "");

    // The same change as a limit order passes, so it was the type that was refused and not the leg
    // or the account.
    controller->EditOrder("ACC-1", "AAA", 4711, {leg}, CTavroTradeTicketViewInfo::PANEL_OPTION,
                          ORDER_TYPE_LIMIT, 2.5, DBL_MIN, DURATION_DAY);
    OrderTicketData order;
    panel->BuildOrder(order);
    EXPECT_EQ(order.orderId, 4711);
    EXPECT_EQ(order.orderType, ORDER_TYPE_LIMIT);
    EXPECT_EQ(order.price, 2.5);
}
