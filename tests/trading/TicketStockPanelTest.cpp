/*
 * Drives a stock ticket panel through window messages and checks what reaches the broker. The
 * fixture joins a fake feed, whose quotes pass through the controller to the panel, a fake broker
 * that records requests, and a host whose preview runs as a real modal dialog answered by a
 * callback. A test fills the controls, clicks Trade and then reads back control text, recorded
 * calls, refusal messages or preview statuses. The panel's window has to exist before the
 * controller is attached to it, and the symbol has to be set before its first quote is pushed.
 */
#include "trading/ticket/DlgTavroTradeTicketPreview.h"
#include "trading/ticket/TavroTicketPanel.h"

#include "core/util/PrivateFonts.h"
#include "platform/base/UiThread.h"
#include "platform/dialogs/DataExchange.h"
#include "tests/broker/BrokerFixture.h"
#include "tests/fakes/FakeFeed.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/trading/TicketTestSupport.h"

#include <gtest/gtest.h>

namespace ticketstockpanel_test
{
// A stock panel on a controller whose symbol "AAA" (no options) is loaded from a fake feed;
// orders go to the fake broker through the preview, which the script confirms.
class TicketStockPanelTest : public BrokerFixture, protected tickettest::TicketQuoteFeed
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        // The combos' item heights come from the shared fonts, as in the program.
        if (GetPrivateFonts().toolGlyphs.GetSafeHandle() == nullptr)
            GetPrivateFonts().Load();
        BrokerFixture::SetUp();
        MakeFeed();
        ASSERT_TRUE(feed->FetchAccounts());
        // Whatever the account fetch sent is dropped here, so that a test can demand an empty call
        // list or an exact count.
        broker.ClearCalls();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "ticket", WS_POPUP, CRect(0, 0, 800, 300), nullptr, 0));

        TicketBroker ids;
        // An instrument id with an option root of 0 makes the symbol a stock without options,
        // which leaves the stock panel as the one to show.
        ids.findInstrumentId = [](const std::string&) { return 11; };
        ids.getOptionRootId = [](const std::string&) { return 0; };
        ids.accountCount = [] { return 2; };
        ids.accountKey = [](int index) { return index == 0 ? "key-ACC-1" : "key-ACC-2"; };
        TicketHost host;
        // Only counts. DeliverQuote compares this count with the posts it has handled and calls
        // OnDataReady for the difference.
        host.postDataReady = [this] { ++posts; };
        host.messageBox = [this](const std::string& text) { messages.push_back(text); };
        host.closeFrame = [this] { ++closes; };
        host.runPreview = [this](OrderTicketData& order)
        {
            // The flag is true for a change, such as order 4711, and false for a new order, whose
            // id is 0.
            CDlgTavroTradeTicketPreview dialog(*feed, order.orderId != 0, &parent);
            dialog.order = order;
            dialog.SetAnswerLimit(20000);
            dialog.onStatusShown = [&](const std::string& status)
            {
                statuses.push_back(status);
                const bool ready = status == PREVIEW_READY_PLACE_TEXT || status == PREVIEW_READY_CHANGE_TEXT;
                // Posted, not sent, so the callback returns before the dialog handles the click. A
                // ready status is answered with OK and any other with Cancel: a good order goes
                // ready, OK, "ORDER SUBMITTED", Cancel. A failure status gets Cancel too, so
                // DoModal does not wait for a user.
                dialog.PostMessage(WM_COMMAND, MAKEWPARAM(ready ? IDOK : IDCANCEL, BN_CLICKED), 0);
            };
            return static_cast<int>(dialog.DoModal());
        };
        controller = std::make_unique<CTavroTradeTicketViewInfo>(quotes, ids, host);
        panel = std::make_unique<CTavroEquityPanel>(&parent, controller.get());
        ASSERT_TRUE(panel->Create(CTavroEquityPanel::kTemplateId, &parent));
        // Only the stock panel exists; the other three places stay null, so these tests must keep
        // to PANEL_STOCK.
        controller->Attach(&form, {panel.get(), nullptr, nullptr, nullptr});
        controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_STOCK);
        // Comes before the quote because the feed delivers only to a symbol that is already
        // streaming. With the quote handled the ticket is ready and the panel populated when the
        // test body starts.
        controller->SetSymbol("AAA");
        Quote(100, 99.9, 100.1);
    }

    void TearDown() override
    {
        // The controller is shut down while the panel it was attached to still exists. The panel
        // then goes before the controller, because it was built with a raw pointer to it, and the
        // parent window goes after its child.
        controller->Shutdown();
        panel->DestroyWindow();
        panel.reset();
        controller.reset();
        parent.DestroyWindow();
        quotes.WaitIdle();
        BrokerFixture::TearDown();
    }

    void Quote(double last, double bid, double ask) { DeliverQuote(*controller, "AAA", last, bid, ask); }

    // Sent synchronously: a click on Trade returns only after the modal preview it opened has
    // ended, so the checks can follow at once.
    void Click(int id) { panel->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void ChooseOrderType(int index)
    {
        // SetCurSel does not notify the parent, so the selection message is sent by hand; without
        // it the panel would not react to the new type. The order type codes serve as the list
        // indexes.
        static_cast<CComboBox*>(panel->GetDlgItem(CTavroTicketPanel::IDC_ORDER_TYPE))->SetCurSel(index);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(CTavroTicketPanel::IDC_ORDER_TYPE, CBN_SELCHANGE), 0);
    }
    std::string Text(int id)
    {
        std::string text;
        panel->GetDlgItemText(id, text);
        return text;
    }
    // Reads the control's own style bit. IsWindowVisible would also ask about the parent, which
    // most of these tests never show.
    bool Visible(int id) { return (panel->GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    int Durations()
    {
        return static_cast<CComboBox*>(panel->GetDlgItem(CTavroTicketPanel::IDC_DURATION))->GetCount();
    }
    void SetText(int id, const char* text) { panel->SetDlgItemText(id, text); }

    CWnd parent;
    tickettest::QuietTicketForm form;
    std::unique_ptr<CTavroTradeTicketViewInfo> controller;
    std::unique_ptr<CTavroEquityPanel> panel;
    int closes = 0;
    std::vector<std::string> messages;
    // Each status the preview showed, in order, so back() is the final outcome of the last order.
    std::vector<std::string> statuses;
};
} // namespace ticketstockpanel_test

using namespace ticketstockpanel_test;

// The defaults come from the population in SetUp, where no fill was pending. The mid is derived
// from the quote: (99.90 + 100.10) / 2 = 100.00.
TEST_F(TicketStockPanelTest, OpensAsAMarketBuyOf100WithTheQuotesShown)
{
    EXPECT_EQ(panel->GetOrderTypeCode(), ORDER_TYPE_MARKET);
    EXPECT_EQ(Text(CTavroEquityPanel::IDC_QUANTITY), "100");
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_BID), "99.90");
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_MID), "100.00");
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_TRADE), "Trade");
    // Market: no price field and only "Day".
    EXPECT_FALSE(Visible(CTavroTicketPanel::IDC_LIMIT));
    EXPECT_FALSE(Visible(CTavroTicketPanel::IDC_STOP));
    EXPECT_EQ(Durations(), 1);

    ChooseOrderType(ORDER_TYPE_STOP_LIMIT);
    EXPECT_TRUE(Visible(CTavroTicketPanel::IDC_LIMIT));
    EXPECT_TRUE(Visible(CTavroTicketPanel::IDC_STOP));
    EXPECT_EQ(Durations(), 2);
}

// A quote button writes into the field of the current order type: the limit for a limit order, the
// stop for a stop order. A market order has no price field, so it is turned into a limit order
// first.
TEST_F(TicketStockPanelTest, QuoteButtonsFillThePriceTheOrderTypeUses)
{
    Click(CTavroTicketPanel::IDC_BID); // market becomes limit at the bid
    EXPECT_EQ(panel->GetOrderTypeCode(), ORDER_TYPE_LIMIT);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "99.90");

    ChooseOrderType(ORDER_TYPE_STOP);
    Click(CTavroTicketPanel::IDC_ASK);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_STOP), "100.10");

    controller->ShowPanel(CTavroTradeTicketViewInfo::PANEL_STOCK); // repopulated: market, no prices
    // Handed straight to the panel, past the feed and the controller, to replace the bid of 99.90
    // with 0.
    panel->OnQuote(SSX_BID, 0);
    Click(CTavroTicketPanel::IDC_BID); // a bid of 0 does nothing
    EXPECT_EQ(panel->GetOrderTypeCode(), ORDER_TYPE_MARKET);
}

// The symbol is already loaded, so the fill populates the panel at once. DBL_MIN stands for "no
// price", here for the stop. The fill names no quantity; the 100 in the request is the default.
TEST_F(TicketStockPanelTest, TradePreviewsAndPlacesTheOrderOnce)
{
    controller->SendStockOrder("AAA", LEG_SELL_TO_OPEN, ORDER_TYPE_LIMIT, 101.5, DBL_MIN);
    EXPECT_EQ(static_cast<CComboBox*>(panel->GetDlgItem(CTavroEquityPanel::IDC_SIDE))->GetCurSel(),
              1); // "Sell"
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_LIMIT), "101.50");
    Click(CTavroTicketPanel::IDC_TRADE);
    ASSERT_EQ(broker.CountCalls("trade/v2/orders"), 1);
    const Json::Value body = [&]
    {
        Json::Value value;
        // Keeps the body of the last matching call, which is the only one, since the count of 1
        // was asserted above.
        for (const FakeBrokerCall& call : broker.Calls())
            if (call.resource == "trade/v2/orders")
                Json::Reader().parse(call.body, value);
        return value;
    }();
    EXPECT_EQ(body["BuySell"].asString(), "Sell");
    EXPECT_EQ(body["OrderType"].asString(), "Limit");
    EXPECT_EQ(body["OrderPrice"].asDouble(), 101.5);
    EXPECT_EQ(body["Amount"].asDouble(), 100);
    EXPECT_EQ(body["AccountKey"].asString(), "key-ACC-1");
    // rfind with position 0 can match only at the start, so this is a prefix test; the text after
    // it is left open.
    EXPECT_EQ(statuses.back().rfind("ORDER SUBMITTED", 0), 0u);
    EXPECT_EQ(closes, 1); // filled by another window: the ticket closes
}

// Four clicks give four refusals, each caused by one bad field while the others are valid or not
// in use. The hook holds a reference to the local list, so it is removed before the test ends.
TEST_F(TicketStockPanelTest, AnIncompleteTicketIsRefusedBeforeThePreviewByTheFieldsName)
{
    std::vector<std::string> refusals;
    SetDataExchangeMessageHook([&refusals](const std::string& text) { refusals.push_back(text); });
    SetText(CTavroEquityPanel::IDC_QUANTITY, "");
    Click(CTavroTicketPanel::IDC_TRADE);
    EXPECT_EQ(CWnd::GetFocus(), panel->GetDlgItem(CTavroEquityPanel::IDC_QUANTITY)) << "the field to mend";
    ChooseOrderType(ORDER_TYPE_LIMIT);
    SetText(CTavroEquityPanel::IDC_QUANTITY, "5");
    Click(CTavroTicketPanel::IDC_TRADE); // a limit order without its price
    SetText(CTavroTicketPanel::IDC_LIMIT, "0");
    Click(CTavroTicketPanel::IDC_TRADE);
    // The limit is made valid again so that the next refusal can only come from the quantity,
    // 5000000 against a maximum of 1000000.
    SetText(CTavroTicketPanel::IDC_LIMIT, "99.5");
    SetText(CTavroEquityPanel::IDC_QUANTITY, "5000000");
    Click(CTavroTicketPanel::IDC_TRADE);
    SetDataExchangeMessageHook(nullptr);
    EXPECT_EQ(refusals,
              (std::vector<std::string>{"Quantity: Please enter a number.", "Limit: Please enter a number.",
                                        "Limit: Please enter a number between 0.01 and 1000000.",
                                        "Quantity: Please enter a number between 1 and 1000000."}));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(broker.Calls().empty());
}

// The field drops the "e", which leaves "1308". That number lies within 1 to 1000000, so the range
// check would accept it; the refusal has to come from the panel knowing that a typed character was
// lost.
TEST_F(TicketStockPanelTest, AnExponentTypedIntoTheQuantityIsRefusedNotStripped)
{
    std::vector<std::string> refusals;
    SetDataExchangeMessageHook([&refusals](const std::string& text) { refusals.push_back(text); });
    CWnd* quantity = panel->GetDlgItem(CTavroEquityPanel::IDC_QUANTITY);
    quantity->SetFocus();
    // Ctrl+A selects the old text, so the typed characters replace the default 100 instead of
    // being added to it.
    uitest::SendKey(quantity, 'A', MK_CONTROL);
    uitest::SendText(quantity, "1e308");
    EXPECT_EQ(Text(CTavroEquityPanel::IDC_QUANTITY), "1308");
    Click(CTavroTicketPanel::IDC_TRADE);
    EXPECT_EQ(refusals, std::vector<std::string>{"Quantity: Please enter a number."});
    EXPECT_TRUE(broker.Calls().empty()) << "no preview of a number the user never typed";

    // Typed afresh over the whole text, the quantity goes to the preview.
    uitest::SendKey(quantity, 'A', MK_CONTROL);
    uitest::SendText(quantity, "25");
    Click(CTavroTicketPanel::IDC_TRADE);
    SetDataExchangeMessageHook(nullptr);
    // Still the one refusal from before: retyping the whole text has lifted the block.
    EXPECT_EQ(refusals.size(), 1u);
    EXPECT_EQ(broker.CountCalls("trade/v2/orders"), 1);
}

// A change goes out as a PATCH, not as a new order. Only the limit is altered, from 98 to 97.5;
// side and quantity are disabled because they identify the order.
TEST_F(TicketStockPanelTest, AChangeLocksTheOrdersIdentityAndSendsTheChange)
{
    controller->EditOrder("ACC-1", "AAA", 4711, {TicketLeg{false, 0, 0, false, LEG_BUY, 30}},
                          CTavroTradeTicketViewInfo::PANEL_STOCK, ORDER_TYPE_LIMIT, 98, DBL_MIN,
                          DURATION_GOOD_TILL_CANCEL);
    EXPECT_EQ(Text(CTavroTicketPanel::IDC_TRADE), "Edit");
    EXPECT_FALSE(panel->GetDlgItem(CTavroEquityPanel::IDC_SIDE)->IsWindowEnabled());
    EXPECT_FALSE(panel->GetDlgItem(CTavroEquityPanel::IDC_QUANTITY)->IsWindowEnabled());
    EXPECT_TRUE(panel->GetDlgItem(CTavroTicketPanel::IDC_LIMIT)->IsWindowEnabled());
    EXPECT_EQ(panel->GetDurationCode(), DURATION_GOOD_TILL_CANCEL);
    SetText(CTavroTicketPanel::IDC_LIMIT, "97.5");
    Click(CTavroTicketPanel::IDC_TRADE);
    EXPECT_EQ(broker.CountCalls("PATCH", "trade/v2/orders"), 1);
    EXPECT_EQ(statuses.back(), "ORDER CHANGED\nYour Order Number is #4711");
}

// The drop-downs show what they hold: the chosen order type and duration are drawn in their
// fields, which are blank only without a choice.
TEST_F(TicketStockPanelTest, TheDropDownsShowTheirChoices)
{
    // The other tests leave the parent hidden; here the fields have to be painted, so it is shown
    // and its messages are pumped first.
    parent.ShowWindow(SW_SHOW);
    uitest::Pump(20);
    for (const int id : {CTavroTicketPanel::IDC_ORDER_TYPE, CTavroTicketPanel::IDC_DURATION})
    {
        auto* combo = static_cast<CComboBox*>(panel->GetDlgItem(id));
        ASSERT_NE(combo, nullptr);
        const int chosen = combo->GetCurSel();
        ASSERT_GE(chosen, 0) << id;
        const uitest::WindowImage shown = uitest::PrintWindowToImage(combo);
        // Selection -1 means no choice. The same field drawn without its item gives the picture to
        // compare with, so borders and arrow cancel out.
        combo->SetCurSel(-1);
        combo->Invalidate();
        const uitest::WindowImage blank = uitest::PrintWindowToImage(combo);
        combo->SetCurSel(chosen);
        ASSERT_EQ(shown.pixels.size(), blank.pixels.size());
        int differing = 0;
        for (std::size_t i = 0; i < shown.pixels.size(); ++i)
            differing += shown.pixels[i] != blank.pixels[i] ? 1 : 0;
        // A field that failed to draw its item would look the same both times and give a count
        // near 0.
        EXPECT_GT(differing, 20) << id << ": the field draws its item";
    }
}
