/*
 * Runs the multi-leg and the stock-with-option panels from fill to broker request. Legs and quotes
 * enter through the controller, clicks go to the panels as messages, and Trade leads through the
 * host's runPreview into the real preview dialog, which talks to a fake broker. Tests then read
 * the panel's texts, the messages, the dialog's statuses and the JSON body that was sent. Two
 * rules recur: a net price needs a quote and a quantity on both sides, and a ticket with a missing
 * or unmatched leg is refused before any request is made.
 */
#include "trading/ticket/DlgTavroTradeTicketPreview.h"
#include "trading/ticket/TavroComboPanel.h"
#include "trading/ticket/TavroMultilegPanel.h"

#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "tests/broker/BrokerFixture.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/trading/TicketTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ticketspreadpanels_test
{
// "AAA" with March calls and puts at 100, 105 and 110, whose instrument ids are 9000 plus
// the strike (calls) or 9500 plus the strike (puts). Orders go to the fake broker through the
// preview, which the script confirms.
class TicketSpreadPanelsTest : public BrokerFixture, protected tickettest::TicketQuoteFeed
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        BrokerFixture::SetUp();
        MakeFeed();
        ASSERT_TRUE(feed->FetchAccounts());
        // Several tests end by checking that no request was made at all, so the account request
        // must not be counted.
        broker.ClearCalls();
        march = MakeLocalTime(2027, 3, 19, 0, 0, 0);
        std::vector<CFakeFeed::ChainOption> chain;
        for (int strike : {100, 105, 110})
            for (bool call : {true, false})
                chain.push_back({COption(Name(strike, call), "AAA", strike, march), call});
        quotes.SetOptionChain("AAA", chain);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "ticket", WS_POPUP, CRect(0, 0, 800, 400), nullptr, 0));

        TicketBroker ids;
        ids.findInstrumentId = [](const std::string& symbol)
        { return symbol == "AAA" ? 11 : tickettest::MarchOptionId(symbol); };
        ids.getOptionRootId = [](const std::string&) { return 111; };
        ids.canTradeMultileg = [](const std::string&) { return true; };
        ids.accountCount = [] { return 1; };
        // The key has to belong to an account of the fake broker, since orders here really pass
        // through the preview and its account look-up.
        ids.accountKey = [](int) { return std::string("key-ACC-1"); };
        TicketHost host;
        host.postDataReady = [this] { ++posts; };
        host.messageBox = [this](const std::string& text) { messages.push_back(text); };
        // A refused field of a panel is a message the user sees as well.
        SetDataExchangeMessageHook([this](const std::string& text) { messages.push_back(text); });
        // Records the height the panel asks for, so that tests can follow it as rows come and go.
        host.fitFrameToPanel = [this](int height) { fittedHeight = height; };
        host.runPreview = [this](OrderTicketData& order)
        {
            // An order number other than 0 marks a change, which the dialog sends as PATCH; with 0
            // a new order is posted.
            CDlgTavroTradeTicketPreview dialog(*feed, order.orderId != 0, &parent);
            dialog.order = order;
            dialog.SetAnswerLimit(20000);
            dialog.onStatusShown = [&](const std::string& status)
            {
                statuses.push_back(status);
                const bool ready = status == PREVIEW_READY_PLACE_TEXT || status == PREVIEW_READY_CHANGE_TEXT;
                // Posted so that the dialog finishes showing the status before the click is
                // handled. Anything but a ready status is closed.
                dialog.PostMessage(WM_COMMAND, MAKEWPARAM(ready ? IDOK : IDCANCEL, BN_CLICKED), 0);
            };
            const int result = static_cast<int>(dialog.DoModal());
            // Taken after the loop has ended but before the dialog object is destroyed; the tests
            // look at the rows later.
            previewRows = dialog.GetRows();
            return result;
        };
        controller = std::make_unique<CTavroTradeTicketViewInfo>(quotes, ids, host);
        panel = std::make_unique<CTavroMultilegPanel>(&parent, controller.get());
        ASSERT_TRUE(panel->Create(CTavroMultilegPanel::kTemplateId, &parent));
        combo = std::make_unique<CTavroComboPanel>(&parent, controller.get());
        ASSERT_TRUE(combo->Create(CTavroComboPanel::kTemplateId, &parent));
        // The slots are positional, with the multi-leg panel third and the combo panel fourth.
        // Both windows exist by now, and ShowPanel then selects the one that the next fill
        // reaches.
        controller->Attach(&form, {nullptr, nullptr, panel.get(), combo.get()});
        controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_MULTI_LEG);
        controller->SetSymbol("AAA");
        Push("AAA", 104, 103.9, 104.1);
    }

    void TearDown() override
    {
        // The hook refers to this fixture and is removed first. Both panels hold a raw pointer to
        // the controller and go before it, and the parent window goes after its children. The
        // broker fixture is torn down last, and has to be called here because this override
        // replaces it.
        SetDataExchangeMessageHook(nullptr);
        controller->Shutdown();
        panel->DestroyWindow();
        panel.reset();
        combo->DestroyWindow();
        combo.reset();
        controller.reset();
        parent.DestroyWindow();
        quotes.WaitIdle();
        BrokerFixture::TearDown();
    }

    static std::string Name(int strike, bool call) { return tickettest::MarchOptionName(strike, call); }

    void Push(const std::string& symbol, double last, double bid, double ask)
    {
        DeliverQuote(*controller, symbol, last, bid, ask);
        PumpEvents(20);
    }

    // Two calls, bought at 100 and sold at 105, as a spread window sends them.
    void FillCallSpread(int firstQuantity = 1, int secondQuantity = -1)
    {
        OptionSpread::Leg buy;
        buy.strike = 100;
        buy.expiration = march;
        buy.isCall = true;
        // The sign carries the direction: a positive quantity buys and a negative one sells, so
        // (1, -1) is a debit spread and (-2, 4) sells the lower strike.
        buy.quantity = firstQuantity;
        OptionSpread::Leg sell = buy;
        sell.strike = 105;
        sell.quantity = secondQuantity;
        controller->PopulateFromLegs({buy, sell}, "AAA");
    }

    // SendMessage returns when the click has been handled. For Trade that includes the whole modal
    // preview, so a test can check the broker's requests on the next line.
    void Click(int id) { panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::string Text(int id)
    {
        std::string text;
        panel->GetDlgItemText(id, text);
        return text;
    }
    std::vector<std::string> LegSymbols()
    {
        // One entry for each visible row. A row without an option gives an empty string, which
        // keeps the positions of the other legs.
        std::vector<std::string> symbols;
        for (int i = 0; i < panel->GetVisibleLegs(); ++i)
            symbols.push_back(panel->Row(i).GetOptionSymbol());
        return symbols;
    }
    std::string ComboText(int id)
    {
        std::string text;
        combo->GetDlgItemText(id, text);
        return text;
    }
    void ComboClick(int id) { combo->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Shares bought at the underlying's quote with a call sold against them.
    void FillCoveredCall(double shares, double contracts)
    {
        // Fills the combo panel by a position without a price. Both quotes have to follow, because
        // the net needs the shares' price as well as the call's.
        controller->SendPosition("ACC-1", "AAA",
                                 {TicketLeg{false, 0, 0, false, LEG_BUY_TO_OPEN, shares},
                                  TicketLeg{true, 100, march, true, LEG_SELL_TO_OPEN, contracts}},
                                 CTavroTradeTicketViewInfo::PANEL_COMBO);
        Push("AAA", 50.05, 50.00, 50.10);
        Push("AAA MAR 100C", 2.05, 2.00, 2.10);
    }
    Json::Value LastBody(const std::string& method)
    {
        // Later matches overwrite earlier ones, and the value stays null when there is none. The
        // exact path leaves out the pre-check, which is a POST as well.
        Json::Value value;
        for (const FakeBrokerCall& call : broker.Calls())
            if (call.method == method && call.resource == "trade/v2/orders/multileg")
                Json::Reader().parse(call.body, value);
        return value;
    }

    CWnd parent;
    tickettest::QuietTicketForm form;
    std::unique_ptr<CTavroTradeTicketViewInfo> controller;
    std::unique_ptr<CTavroMultilegPanel> panel;
    std::unique_ptr<CTavroComboPanel> combo;
    int fittedHeight = 0;
    std::int32_t march = 0;
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    std::vector<PreviewRow> previewRows;
};
} // namespace ticketspreadpanels_test

using namespace ticketspreadpanels_test;

TEST_F(TicketSpreadPanelsTest, TheNetOfTheLegsBecomesADebitPriceAndTheOrderGoesOutOnce)
{
    FillCallSpread();
    EXPECT_EQ(LegSymbols(), (std::vector<std::string>{"AAA MAR 100C", "AAA MAR 105C"}));
    EXPECT_EQ(panel->Row(1).GetSide(), LEG_SELL_TO_OPEN);
    Push("AAA MAR 100C", 2.1, 2.00, 2.20);
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_MID), ""); // one leg quoted: no net yet
    Push("AAA MAR 105C", 1.05, 1.00, 1.10);
    // Shown without a sign: 2.00 - 1.10 = 0.90, 2.20 - 1.00 = 1.20 and 2.10 - 1.05 = 1.05. The
    // label alone tells whether this is paid or received.
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_BID), "0.90");
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_ASK), "1.20");
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_MID), "1.05");
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_LABEL), "Net Debit");

    // A click on a net figure takes over the price and also picks the order type that fits the
    // label, here a debit.
    Click(CTavroMultilegPanel::IDC_NET_MID);
    EXPECT_EQ(panel->GetOrderTypeCode(), ORDER_TYPE_DEBIT);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "1.05");
    Click(CTavroTicketPanel::IDC_TRADE);
    EXPECT_EQ(broker.CountCalls("POST", "trade/v2/orders/multileg/precheck"), 1);
    ASSERT_EQ(broker.CountCalls("trade/v2/orders/multileg"), 1);
    const Json::Value body = LastBody("POST");
    EXPECT_EQ(body["OrderType"].asString(), OrderTypeApiText(ORDER_TYPE_DEBIT));
    EXPECT_DOUBLE_EQ(body["OrderPrice"].asDouble(), 1.05);
    ASSERT_EQ(body["Legs"].size(), 2u);
    // Ids follow the fixture's scheme, 9000 + 100 and 9000 + 105, so they show which option was
    // sent in which place.
    EXPECT_EQ(body["Legs"][0]["Uic"].asInt(), 9100);
    EXPECT_EQ(body["Legs"][1]["Uic"].asInt(), 9105);
    EXPECT_EQ(body["Legs"][1]["BuySell"].asString(), "Sell");
    EXPECT_EQ(statuses.back().rfind("ORDER SUBMITTED", 0), 0u) << statuses.back();
}

TEST_F(TicketSpreadPanelsTest, ACreditSpreadAsksForACreditAndAQuantityOfZeroEmptiesTheNet)
{
    FillCallSpread(-2, 4); // sell 2 at 100, buy 4 at 105: per one-and-two
    Push("AAA MAR 100C", 2.1, 2.00, 2.20);
    Push("AAA MAR 105C", 0.6, 0.50, 0.60);
    // A = 2 * 2.20 / 2 - 4 * 0.50 / 2 = 1.20, B = 2 * 2.00 / 2 - 4 * 0.60 / 2 = 0.80: swapped.
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_BID), "0.80");
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_ASK), "1.20");
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_LABEL), "Net Credit");
    // Taking the bid side of a credit asks for 0.80 as a positive price, since the order type
    // already says that it is money received.
    Click(CTavroMultilegPanel::IDC_NET_BID);
    EXPECT_EQ(panel->GetOrderTypeCode(), ORDER_TYPE_CREDIT);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "0.80");

    // Setting the text is enough to recompute the net; no button is involved. The label goes too,
    // as it would have no figure to describe.
    panel->SetDlgItemText(panel->Row(1).Id(TicketLegRow::QUANTITY), "0");
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_MID), "");
    EXPECT_EQ(Text(CTavroMultilegPanel::IDC_NET_LABEL), "");
}

TEST_F(TicketSpreadPanelsTest, AddAndDeleteMoveLegsWithTheirQuotes)
{
    FillCallSpread();
    Push("AAA MAR 105C", 1.05, 1.00, 1.10);
    const int twoLegHeight = fittedHeight;
    Click(panel->Row(0).Id(TicketLegRow::ADD)); // a blank leg right below the first
    EXPECT_EQ(LegSymbols(), (std::vector<std::string>{"AAA MAR 100C", "", "AAA MAR 105C"}));
    EXPECT_EQ(Text(panel->Row(2).Id(TicketLegRow::BID_TEXT)), "1.00");
    EXPECT_GT(fittedHeight, twoLegHeight);
    // The frame is fitted to the height the panel itself gives for three legs, so the check holds
    // whatever the row height is.
    EXPECT_EQ(fittedHeight, panel->GetHeightForLegs(3));

    // A gap between legs is refused before anything is sent.
    panel->SetDlgItemText(CTavroTicketPanel::IDC_LIMIT, "0.50");
    Click(CTavroTicketPanel::IDC_TRADE);
    // The specific reason comes first and the general refusal second. The limit was filled in
    // beforehand, so the gap is what stops the order.
    EXPECT_EQ(messages, (std::vector<std::string>{"Missing Leg", "Invalid Ticket"}));

    // The moved leg still hears its quote in its new row.
    Push("AAA MAR 105C", 1.15, 1.10, 1.20);
    EXPECT_EQ(Text(panel->Row(2).Id(TicketLegRow::BID_TEXT)), "1.10");

    Click(panel->Row(1).Id(TicketLegRow::REMOVE));
    EXPECT_EQ(LegSymbols(), (std::vector<std::string>{"AAA MAR 100C", "AAA MAR 105C"}));
    // Back to two rows, and exactly the height from before the blank leg was added.
    EXPECT_EQ(fittedHeight, twoLegHeight);

    // Deleting the first of two legs moves the second up and leaves the second row empty;
    // the dropped leg's quote no longer reaches the panel.
    Click(panel->Row(0).Id(TicketLegRow::REMOVE));
    EXPECT_EQ(LegSymbols(), (std::vector<std::string>{"AAA MAR 105C", ""}));
    // The removed leg was in row 0, and row 1 is now blank. A quote still bound to the old leg
    // could turn up in either, so the blank row must stay empty.
    Push("AAA MAR 100C", 3.1, 3.00, 3.20);
    EXPECT_EQ(Text(panel->Row(1).Id(TicketLegRow::BID_TEXT)), "");
    messages.clear();
    Click(CTavroTicketPanel::IDC_TRADE);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"There must be at least two valid legs.", "Invalid Ticket"}));
    EXPECT_TRUE(broker.Calls().empty());
}

TEST_F(TicketSpreadPanelsTest, FourLegsFillTheRowsAndAfterADeleteEachKeepsItsOwnId)
{
    std::vector<TicketLeg> legs;
    // Strike 105 becomes the put and the other two become calls. With the sold 105 call added
    // below, two legs share a strike and differ by their right, which a mix-up of rows would
    // reveal.
    for (int strike : {100, 105, 110})
        legs.push_back({true, double(strike), march, strike != 105, LEG_BUY_TO_OPEN, 1});
    legs.push_back({true, 105, march, true, LEG_SELL_TO_OPEN, 2});
    controller->SendPosition("ACC-1", "AAA", legs, CTavroTradeTicketViewInfo::PANEL_MULTI_LEG);
    EXPECT_EQ(LegSymbols(),
              (std::vector<std::string>{"AAA MAR 100C", "AAA MAR 105P", "AAA MAR 110C", "AAA MAR 105C"}));
    Click(panel->Row(0).Id(TicketLegRow::ADD)); // four legs: nothing to add
    EXPECT_EQ(panel->GetVisibleLegs(), 4);

    // Removes the 105 put, so the last two legs move up one row, and their ids and amounts have to
    // move with them.
    Click(panel->Row(1).Id(TicketLegRow::REMOVE));
    // The price is typed and not taken from a net figure, so the order goes out as a plain limit
    // and not as a debit or credit.
    panel->SetDlgItemText(CTavroTicketPanel::IDC_LIMIT, "0.35");
    Click(CTavroTicketPanel::IDC_TRADE);
    ASSERT_EQ(broker.CountCalls("trade/v2/orders/multileg"), 1);
    const Json::Value body = LastBody("POST");
    ASSERT_EQ(body["Legs"].size(), 3u);
    EXPECT_EQ(body["Legs"][0]["Uic"].asInt(), 9100);
    EXPECT_EQ(body["Legs"][1]["Uic"].asInt(), 9110);
    EXPECT_EQ(body["Legs"][2]["Uic"].asInt(), 9105);
    // The amount of 2 belongs to the former fourth leg and proves that quantity and id moved
    // together.
    EXPECT_EQ(body["Legs"][2]["Amount"].asDouble(), 2);
    EXPECT_EQ(body["OrderType"].asString(), "Limit");
}

// A leg whose new strike or right the chain does not hold is refused with a message; it never
// goes out as the option the row held before.
TEST_F(TicketSpreadPanelsTest, ALegWithoutAnOptionIsRefusedNotSentAsThePreviousOption)
{
    // "BBB" has no put at 110.
    std::vector<CFakeFeed::ChainOption> chain;
    for (int strike : {100, 110})
        chain.push_back({COption("BBB MAR " + std::to_string(strike) + "C", "BBB", strike, march), true});
    chain.push_back({COption("BBB MAR 100P", "BBB", 100, march), false});
    quotes.SetOptionChain("BBB", chain);
    OptionSpread::Leg buy;
    buy.strike = 100;
    buy.expiration = march;
    buy.isCall = true;
    buy.quantity = 1;
    OptionSpread::Leg sell = buy;
    sell.strike = 110;
    sell.quantity = -1;
    controller->PopulateFromLegs({buy, sell}, "BBB");
    Push("BBB", 104, 103.9, 104.1);
    ASSERT_EQ(LegSymbols(), (std::vector<std::string>{"BBB MAR 100C", "BBB MAR 110C"}));

    auto* callPut = static_cast<CComboBox*>(panel->GetDlgItem(panel->Row(1).Id(TicketLegRow::CALL_PUT)));
    callPut->SetCurSel(1);
    // SetCurSel alone sends no notification, so the panel has to be told about the change, and it
    // matches strike and right against the chain again.
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(panel->Row(1).Id(TicketLegRow::CALL_PUT), CBN_SELCHANGE), 0);
    EXPECT_EQ(LegSymbols(), (std::vector<std::string>{"BBB MAR 100C", ""}));
    // The id is dropped along with the symbol. If it stayed, the order could go out for the 110
    // call while the row shows a put.
    EXPECT_EQ(panel->Row(1).GetInstrumentId(), 0);
    panel->SetDlgItemText(CTavroTicketPanel::IDC_LIMIT, "1.00");
    Click(CTavroTicketPanel::IDC_TRADE);
    EXPECT_EQ(messages, (std::vector<std::string>{kNoOptionText, "Invalid Ticket"}));

    // The combo's option line likewise.
    messages.clear();
    // Sending a position to the combo panel also switches the ticket to it. No price is set, as
    // the combo starts as a market order and needs none.
    controller->SendPosition("ACC-1", "BBB",
                             {TicketLeg{false, 0, 0, false, LEG_BUY_TO_OPEN, 100},
                              TicketLeg{true, 110, march, true, LEG_SELL_TO_OPEN, 1}},
                             CTavroTradeTicketViewInfo::PANEL_COMBO);
    ASSERT_EQ(combo->GetOptionSymbol(), "BBB MAR 110C");
    auto* comboCallPut = static_cast<CComboBox*>(combo->GetDlgItem(CTavroComboPanel::IDC_CALL_PUT));
    comboCallPut->SetCurSel(1);
    combo->SendMessage(WM_COMMAND, MAKEWPARAM(CTavroComboPanel::IDC_CALL_PUT, CBN_SELCHANGE), 0);
    EXPECT_EQ(combo->GetOptionSymbol(), "");
    ComboClick(CTavroTicketPanel::IDC_TRADE);
    EXPECT_EQ(messages, (std::vector<std::string>{kNoOptionText, "Invalid Ticket"}));
    EXPECT_TRUE(broker.Calls().empty());
}

// A spread priced by hand as a credit keeps its sign: the limit field takes a minus, the body
// carries the negative price and the preview shows it.
TEST_F(TicketSpreadPanelsTest, AMultiLegLimitMayBeNegative)
{
    FillCallSpread();
    CWnd* limit = panel->GetDlgItem(CTavroTicketPanel::IDC_LIMIT);
    // The characters are typed one by one into the focused field, so the test covers what the
    // field accepts at each stage, beginning with a lone minus.
    limit->SetFocus();
    for (const char c : std::string("-0.35"))
        uitest::SendText(limit, std::string(1, c));
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "-0.35");
    Click(CTavroTicketPanel::IDC_TRADE);
    ASSERT_EQ(broker.CountCalls("trade/v2/orders/multileg"), 1);
    const Json::Value body = LastBody("POST");
    EXPECT_EQ(body["OrderType"].asString(), "Limit");
    // The minus reaches the broker because the type stays Limit. Orders priced by a click on a net
    // figure use Debit or Credit with a positive price instead.
    EXPECT_DOUBLE_EQ(body["OrderPrice"].asDouble(), -0.35);
    EXPECT_NE(std::find(previewRows.begin(), previewRows.end(),
                        PreviewRow{"Order Type:", "@ -$0.35 Limit", PreviewTint::none}),
              previewRows.end());
}

TEST_F(TicketSpreadPanelsTest, AChangeLocksTheLegsAndSendsOneChange)
{
    controller->EditOrder("ACC-1", "AAA", 5150,
                          {TicketLeg{true, 100, march, true, LEG_BUY_TO_OPEN, 1},
                           TicketLeg{true, 110, march, true, LEG_SELL_TO_OPEN, 1}},
                          CTavroTradeTicketViewInfo::PANEL_MULTI_LEG, ORDER_TYPE_LIMIT, 2.5, DBL_MIN,
                          DURATION_DAY);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_TRADE), "Edit");
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "2.50");
    // What identifies a leg is locked during a change, while its remove button stays enabled.
    EXPECT_FALSE(panel->GetDlgItem(panel->Row(0).Id(TicketLegRow::STRIKE))->IsWindowEnabled());
    EXPECT_TRUE(panel->GetDlgItem(panel->Row(0).Id(TicketLegRow::REMOVE))->IsWindowEnabled());
    panel->SetDlgItemText(CTavroTicketPanel::IDC_LIMIT, "2.4");
    Click(CTavroTicketPanel::IDC_TRADE);
    EXPECT_EQ(broker.CountCalls("PATCH", "trade/v2/orders/multileg"), 1);
    EXPECT_EQ(broker.CountCalls("trade/v2/orders/multileg"), 1); // the change only, nothing placed
    // The order number travels as a string, in a field that belongs to multi-leg changes.
    EXPECT_EQ(LastBody("PATCH")["MultiLegOrderId"].asString(), "5150");
    EXPECT_EQ(statuses.back(), "ORDER CHANGED\nYour Order Number is #5150");
}

TEST_F(TicketSpreadPanelsTest, AComboNetsTheStockInHundredsAndGoesOutWithBothIds)
{
    FillCoveredCall(100, 1);
    EXPECT_EQ(combo->GetOptionSymbol(), "AAA MAR 100C");
    // Per share: 50.00 - 2.10 = 47.90 on the bid side, 50.10 - 2.00 = 48.10 on the ask side and
    // 50.05 - 2.05 = 48.00 in the middle.
    EXPECT_EQ(ComboText(CTavroComboPanel::IDC_NET_BID), "47.90");
    EXPECT_EQ(ComboText(CTavroComboPanel::IDC_NET_ASK), "48.10");
    EXPECT_EQ(ComboText(CTavroComboPanel::IDC_NET_MID), "48.00");
    EXPECT_EQ(ComboText(CTavroComboPanel::IDC_NET_LABEL), "Net Debit");
    // The style bit is read because IsWindowVisible would also depend on the parent, which is
    // created without WS_VISIBLE. A market order has no use for a limit, so the field is hidden
    // until a net figure is clicked.
    EXPECT_FALSE(combo->GetDlgItem(CTavroTicketPanel::IDC_LIMIT)->GetStyle() & WS_VISIBLE); // market

    ComboClick(CTavroComboPanel::IDC_NET_MID);
    EXPECT_EQ(combo->GetOrderTypeCode(), ORDER_TYPE_DEBIT);
    EXPECT_TRUE(combo->GetDlgItem(CTavroTicketPanel::IDC_LIMIT)->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(ComboText(CTavroTicketPanel::IDC_LIMIT), "48.00");
    ComboClick(CTavroTicketPanel::IDC_TRADE);
    ASSERT_EQ(broker.CountCalls("trade/v2/orders/multileg"), 1) << (messages.empty() ? "" : messages.back());
    const Json::Value body = LastBody("POST");
    EXPECT_EQ(body["OrderType"].asString(), OrderTypeApiText(ORDER_TYPE_DEBIT));
    EXPECT_DOUBLE_EQ(body["OrderPrice"].asDouble(), 48.0);
    ASSERT_EQ(body["Legs"].size(), 2u);
    EXPECT_EQ(body["Legs"][0]["AssetType"].asString(), "Stock");
    EXPECT_EQ(body["Legs"][0]["Uic"].asInt(), 11);
    // The body carries the real number of shares; counting in hundreds is for the net price alone.
    EXPECT_EQ(body["Legs"][0]["Amount"].asDouble(), 100);
    EXPECT_EQ(body["Legs"][1]["Uic"].asInt(), 9100);
    EXPECT_EQ(body["Legs"][1]["BuySell"].asString(), "Sell");
}

TEST_F(TicketSpreadPanelsTest, ComboNetPerUnitNoNetWithoutSharesAndNoGoodTillDate)
{
    // Two hundreds and two contracts share the divisor 2, so the mid stays at 48.00 as it is for
    // 100 shares and one call.
    FillCoveredCall(200, 2); // per 100 shares and one contract
    EXPECT_EQ(ComboText(CTavroComboPanel::IDC_NET_MID), "48.00");
    combo->SetDlgItemText(CTavroComboPanel::IDC_STOCK_QUANTITY, "0");
    EXPECT_EQ(ComboText(CTavroComboPanel::IDC_NET_MID), "");
    EXPECT_EQ(ComboText(CTavroComboPanel::IDC_NET_LABEL), "");

    // The shares are restored first, so that the duration is the one thing wrong with the ticket.
    combo->SetDlgItemText(CTavroComboPanel::IDC_STOCK_QUANTITY, "200");
    auto* duration = static_cast<CComboBox*>(combo->GetDlgItem(CTavroTicketPanel::IDC_DURATION));
    ASSERT_EQ(duration->GetCount(), 3);
    // The duration code serves as the index in the box. No notification is sent, so the panel has
    // to read the box when Trade is clicked.
    duration->SetCurSel(DURATION_GOOD_TILL_DATE);
    ComboClick(CTavroTicketPanel::IDC_TRADE);
    // Here the general refusal stands alone, without a more specific message before it.
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid Ticket"}));
    EXPECT_TRUE(broker.Calls().empty());
}
