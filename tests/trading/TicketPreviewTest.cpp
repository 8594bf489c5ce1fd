/*
 * Covers the last step before an order leaves: the rows that describe it, the broker's pre-check
 * figures, and the dialog that pre-checks, waits for Submit and then places or changes the order.
 * The row tests call plain functions. The dialog tests run the real modal dialog against a fake
 * broker, with a callback on every status doing the clicking, and then compare the statuses shown
 * with the requests the broker counted. The rule behind most of them is that an order is sent at
 * most once, even when its outcome stays unknown. The last tests check the look-ups that the
 * ticket makes through the feed.
 */
#include "trading/ticket/TicketPreview.h"
#include "trading/ticket/DlgTavroTradeTicketPreview.h"
#include "trading/ticket/TicketBrokerFeed.h"

#include "broker/TavroAccount.h"
#include "core/util/DateTime.h"
#include "platform/base/UiThread.h"
#include "tests/broker/BrokerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <thread>

namespace ticketpreview_test
{
// A complete market order that tests alter field by field. The account key has to be one the fake
// broker serves, since the dialog refuses an unknown account before it sends anything.
OrderTicketData PreviewStockOrder()
{
    OrderTicketData order;
    order.kind = ORDER_KIND_STOCK;
    order.accountKey = "key-ACC-1";
    order.instrumentId = 12;
    order.symbol = order.description = "AAA";
    order.legActions = {LEG_BUY};
    order.amount = 100;
    order.duration = DURATION_DAY;
    order.orderType = ORDER_TYPE_MARKET;
    return order;
}

// The four leg vectors run in parallel: index i in each describes the same leg, so a test that
// adds a leg has to extend all four.
OrderTicketData PreviewMultiLegOrder()
{
    OrderTicketData order;
    order.kind = ORDER_KIND_MULTI_LEG;
    order.accountKey = "key-ACC-1";
    order.legActions = {LEG_BUY_TO_OPEN, LEG_SELL_TO_OPEN};
    order.legAmounts = {1, 2};
    order.legTexts = {"AAA 40 C", "AAA 45 C"};
    order.legInstrumentIds = {9001, 9002};
    order.duration = DURATION_DAY;
    order.orderType = ORDER_TYPE_LIMIT;
    order.price = 1.25;
    return order;
}

// Joins label and value without a separator, so {"Account:", "Main"} becomes "Account:Main". The
// tint is lost here and has to be checked separately.
std::vector<std::string> PreviewKeys(const std::vector<PreviewRow>& rows)
{
    std::vector<std::string> keys;
    for (const PreviewRow& row : rows)
        keys.push_back(row.key + row.value);
    return keys;
}
} // namespace ticketpreview_test

using namespace ticketpreview_test;

TEST(TicketPreviewRows, DescribeTheOrderInItsOwnTerms)
{
    OrderTicketData stock = PreviewStockOrder();
    EXPECT_EQ(MakeOrderPreviewRows(stock, "Main"),
              (std::vector<PreviewRow>{{"Account:", "Main", PreviewTint::none},
                                       {"Buy:", "100 AAA", PreviewTint::buy},
                                       {"Order Type:", "@ Market", PreviewTint::none},
                                       {"Duration:", "Day", PreviewTint::none}}));

    // A change names its order; a leg without a text still gets its row, by its instrument,
    // and the order type and duration follow: every leg the body sends is shown.
    OrderTicketData legs = PreviewMultiLegOrder();
    legs.orderId = 4711;
    legs.legActions.push_back(LEG_SELL_TO_CLOSE);
    legs.legAmounts.push_back(1);
    legs.legTexts.push_back("");
    legs.legInstrumentIds.push_back(9003);
    EXPECT_EQ(PreviewKeys(MakeOrderPreviewRows(legs, "Main")),
              (std::vector<std::string>{"Account:Main", "Order ID:4711", "Buy to Open:1  AAA 40 C",
                                        "Sell to Open:2  AAA 45 C", "Sell to Close:1  instrument 9003",
                                        "Order Type:@ $1.25 Limit", "Duration:Day"}));
    // Row 3 is the sold leg, after the account, the order number and the bought leg.
    EXPECT_EQ(MakeOrderPreviewRows(legs, "Main")[3].tint, PreviewTint::sell);

    // A combo shows its stock leg and its option leg, and its debit price.
    OrderTicketData combo;
    combo.kind = ORDER_KIND_COMBINATION;
    combo.symbol = combo.description = "AAA";
    combo.legActions = {LEG_BUY_TO_OPEN, LEG_SELL_TO_OPEN};
    // The stock leg counts shares and the option leg contracts, and the rows show both as they
    // are, without converting the shares to hundreds.
    combo.legAmounts = {100, 1};
    combo.legTexts = {"AAA", "AAA 50 C"};
    combo.legInstrumentIds = {11, 9004};
    combo.orderType = ORDER_TYPE_DEBIT;
    combo.price = 48;
    combo.duration = DURATION_DAY;
    EXPECT_EQ(PreviewKeys(MakeOrderPreviewRows(combo, "Main")),
              (std::vector<std::string>{"Account:Main", "Buy to Open:100  AAA", "Sell to Open:1  AAA 50 C",
                                        "Order Type:@ $48.00 Debit", "Duration:Day"}));

    struct Case
    {
        OrderTypeCode type;
        double price, stop;
        const char* text;
    };
    for (const Case& c :
         {Case{ORDER_TYPE_LIMIT, 12.5, DBL_MIN, "@ $12.50 Limit"},
          Case{ORDER_TYPE_LIMIT, -12.5, DBL_MIN, "@ -$12.50 Limit"}, // sent negative, shown so
          Case{ORDER_TYPE_STOP, DBL_MIN, 11, "@ $11.00 Stop"},
          Case{ORDER_TYPE_STOP_LIMIT, 12.5, 11, "@ $11.00 Stop - $12.50 Limit"},
          Case{ORDER_TYPE_LIMIT, DBL_MIN, DBL_MIN, ""}, Case{ORDER_TYPE_DEBIT, 1, DBL_MIN, "@ $1.00 Debit"},
          Case{ORDER_TYPE_CREDIT, 0.75, DBL_MIN, "@ $0.75 Credit"},
          Case{ORDER_TYPE_EVEN, 0, DBL_MIN, "@ Even"}, Case{ORDER_TYPE_UNSET, 1, 1, ""}})
    {
        // One order serves all cases, so type, price and stop are set together each time; a price
        // left from the case before could otherwise fill a text that should be empty.
        stock.orderType = c.type;
        stock.price = c.price;
        stock.stopPrice = c.stop;
        EXPECT_EQ(OrderPriceText(stock), c.text) << c.type;
    }
}

TEST(TicketPreviewRows, PrecheckFiguresOnlyWhenTheBrokerSentThem)
{
    std::vector<PreviewRow> rows;
    AppendPrecheckRows(rows, OrderPreviewResult(), "USD");
    EXPECT_TRUE(rows.empty());

    OrderPreviewResult result;
    // Equal amounts in both currencies at a rate of 1 collapse into one row. The exchange fee
    // below differs, 2 against 1.8, and so gets a row for each figure, with the currency named on
    // the account's one.
    result.commission = result.accountCommission = 1.5; // one row, with the currency
    result.exchangeFee = 2;
    result.accountExchangeFee = 1.8; // two rows
    result.instrumentToAccountConversionRate = 1;
    result.estimatedTotalCost = result.estimatedTotalCostInAccountCurrency = 2101.5;
    result.initialMarginBuy = 300; // no margin currency: no margin rows
    AppendPrecheckRows(rows, result, "USD");
    EXPECT_EQ(PreviewKeys(rows),
              (std::vector<std::string>{"Est. Total Cost:2101.50 USD", "Commission:1.50 USD",
                                        "Exchange Fee:2.00", "Exchange Fee:1.80 USD"}));

    // Rows are appended to whatever the vector holds, so it is emptied to see the second result
    // alone.
    rows.clear();
    result = OrderPreviewResult();
    // A rate other than 1 gets a row of its own, while the rate of 1 above showed none. With a
    // margin currency present, a heading without a value comes before the margin rows, and the
    // sides left unset add none.
    result.instrumentToAccountConversionRate = 0.9;
    result.marginCurrency = "EUR";
    result.initialMarginBuy = 300;
    result.maintenanceMarginSell = 120;
    AppendPrecheckRows(rows, result, "USD");
    EXPECT_EQ(PreviewKeys(rows), (std::vector<std::string>{"Conversion Rate:0.9", "Margin Impact",
                                                           "Initial Margin Impact:300.00 EUR",
                                                           "Maintenance Margin Impact:120.00 EUR"}));
}

TEST(TicketPreviewRows, AnUnknownAccountKeyFindsNoAccount)
{
    std::vector<TavroAccount> accounts(2);
    accounts[0].accountKey = "key-1";
    accounts[1].accountKey = "key-2";
    // The result points into the vector that was passed in, so it is valid only while that vector
    // is neither resized nor destroyed.
    EXPECT_EQ(FindOrderAccount(accounts, "key-2"), &accounts[1]);
    EXPECT_EQ(FindOrderAccount(accounts, "key-9"), nullptr);
    EXPECT_EQ(FindOrderAccount(accounts, ""), nullptr);
}

// The preview against the fake broker: each status it shows is answered by the script, the
// way a user would click.
class TicketPreviewDialog : public BrokerFixture
{
protected:
    void SetUp() override
    {
        EnsureGuiApplication();
        BrokerFixture::SetUp();
        MakeFeed();
        // The accounts have to be loaded before a dialog runs, because the order's account key is
        // looked up among them.
        ASSERT_TRUE(feed->FetchAccounts());
        // Forgets the requests made while setting up, so that the counts in the tests, and the
        // check for no request at all, cover the dialog alone.
        broker.ClearCalls();
    }

    struct Outcome
    {
        int result = 0;
        std::vector<std::string> statuses;
        std::vector<PreviewRow> readyRows; // as the user saw them when Submit appeared
    };

    // Clicks Submit (twice, as an impatient user would) when the order is ready, and closes
    // on any other answer.
    Outcome Run(const OrderTicketData& order, bool change, UINT limitMs = 20000,
                std::function<void(CDlgTavroTradeTicketPreview&)> atStart = {},
                std::function<void()> beforeSubmit = {})
    {
        CDlgTavroTradeTicketPreview dialog(*feed, change, nullptr);
        dialog.order = order;
        dialog.SetAnswerLimit(limitMs);
        Outcome outcome;
        // Runs whenever the dialog shows a status, and stands in for the user: Submit on a ready
        // status, Close on any other. It captures locals by reference, which is sound because
        // DoModal returns before they go out of scope.
        dialog.onStatusShown = [&](const std::string& status)
        {
            outcome.statuses.push_back(status);
            const bool ready = status == PREVIEW_READY_PLACE_TEXT || status == PREVIEW_READY_CHANGE_TEXT;
            const int button = ready ? IDOK : IDCANCEL;
            if (ready)
                outcome.readyRows = dialog.GetRows();
            // Called before the clicks are posted, so a test can change how the broker behaves
            // after the pre-check and before the order itself goes out.
            if (ready && beforeSubmit)
                beforeSubmit();
            // Posted and not sent: the click is handled after the dialog has finished showing this
            // status, not in the middle of it. The second Submit is then already queued behind the
            // first, and must not cause a second order.
            dialog.PostMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            if (ready)
                dialog.PostMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        };
        // Posted ahead of DoModal, so it runs once the modal loop is pumping and the dialog's
        // window exists.
        if (atStart)
            PostToUiThread([&] { atStart(dialog); });
        outcome.result = static_cast<int>(dialog.DoModal());
        return outcome;
    }
};

TEST_F(TicketPreviewDialog, OrdersArePreviewedThenPlacedOrChangedExactlyOnce)
{
    const Outcome placed = Run(PreviewStockOrder(), false);
    // The script answers the final status with IDCANCEL, yet the result is IDOK: it reports that
    // the order went out, not which button closed the dialog.
    EXPECT_EQ(placed.result, IDOK);
    ASSERT_EQ(placed.statuses.size(), 2u);
    EXPECT_EQ(placed.statuses[0], PREVIEW_READY_PLACE_TEXT);
    // rfind with position 0 tests for a prefix; the rest of the number is the fake broker's
    // choice.
    EXPECT_EQ(placed.statuses[1].rfind("ORDER SUBMITTED\nYour Order Number is #7", 0), 0u)
        << placed.statuses[1];
    EXPECT_EQ(broker.CountCalls("POST", "trade/v2/orders/precheck"), 1);
    // The count matches this exact path. The pre-check has its own path and is not included,
    // otherwise this would be 2.
    EXPECT_EQ(broker.CountCalls("trade/v2/orders"), 1);

    OrderTicketData legs = PreviewMultiLegOrder();
    legs.orderId = 4711;
    const Outcome changed = Run(legs, true);
    EXPECT_EQ(changed.result, IDOK);
    EXPECT_EQ(changed.statuses.back(), "ORDER CHANGED\nYour Order Number is #4711");
    EXPECT_EQ(broker.CountCalls("PATCH", "trade/v2/orders/multileg"), 1);

    // The broker confirmed the change without repeating the id: the changed order's own number.
    broker.QueueReply("trade/v2/orders", {200, R"({"Other":1})"});
    OrderTicketData stock = PreviewStockOrder();
    stock.orderId = 808;
    const Outcome quiet = Run(stock, true);
    EXPECT_EQ(quiet.result, IDOK);
    EXPECT_EQ(quiet.statuses.back(), "ORDER CHANGED\nYour Order Number is #808");
}

// The cash figure is the broker's answer to this order, not one figure for every order.
TEST_F(TicketPreviewDialog, TheEstimatedCashIsTheBrokersFigureForTheOrder)
{
    const auto stock = [](LegAction action, double amount, OrderTypeCode type, double price)
    {
        OrderTicketData order = PreviewStockOrder();
        order.legActions = {action};
        order.amount = amount;
        order.orderType = type;
        order.price = price;
        return order;
    };
    // Starts from the stock order and replaces what makes it an option. Two contracts at 1.25 with
    // 100 shares each give 2 * 1.25 * 100 = 250.00.
    OrderTicketData option = stock(LEG_BUY_TO_OPEN, 2, ORDER_TYPE_LIMIT, 1.25);
    option.kind = ORDER_KIND_OPTION;
    option.instrumentId = 9001;
    option.strike = 40;
    option.isCall = true;
    option.expiry = MakeLocalTime(2030, 1, 18, 0, 0, 0);
    const auto spread = [](OrderTypeCode type, double price)
    {
        OrderTicketData order = PreviewMultiLegOrder();
        order.orderType = type;
        order.price = price;
        return order;
    };
    // Cash to be paid is positive and cash received negative. A market buy is valued at the ask,
    // 100 * 32.05 = 3205.00, and a sale at its limit, 100 * 30 = 3000.00 with a minus. A spread at
    // 1.25 costs 1.25 * 100 = 125.00, and a credit of 0.8 gives the same -80.00 as a limit of
    // -0.8.
    const struct
    {
        const char* name;
        OrderTicketData order;
        const char* cash;
    } cases[] = {
        // The fake quotes instrument 12 at 31.95 / 32.05.
        {"stock market buy", stock(LEG_BUY, 100, ORDER_TYPE_MARKET, DBL_MIN), "3205.00 USD"},
        {"stock market buy, more shares", stock(LEG_BUY, 105, ORDER_TYPE_MARKET, DBL_MIN), "3365.25 USD"},
        {"stock limit sell", stock(LEG_SELL, 100, ORDER_TYPE_LIMIT, 30), "-3000.00 USD"},
        {"option limit buy", option, "250.00 USD"},
        {"spread at a debit", spread(ORDER_TYPE_DEBIT, 1.25), "125.00 USD"},
        {"spread at a credit", spread(ORDER_TYPE_CREDIT, 0.8), "-80.00 USD"},
        {"spread at a negative limit", spread(ORDER_TYPE_LIMIT, -0.8), "-80.00 USD"},
    };
    for (const auto& c : cases)
    {
        const Outcome outcome = Run(c.order, false);
        // Stays empty when the row is missing, so that also fails the comparison, under the name
        // of the case.
        std::string shown;
        for (const PreviewRow& row : outcome.readyRows)
            if (row.key == "Est. Cash Required:")
                shown = row.value;
        EXPECT_EQ(shown, c.cash) << c.name;
    }
}

TEST_F(TicketPreviewDialog, RefusalsAndLostAnswersAreShownAndNeverSentAgain)
{
    FakeBrokerReply drop;
    drop.dropConnection = true;
    // The two kinds of failure are kept apart. With 400 and 409 the broker has answered that it
    // did not take the order, and its reason is shown. After a 500, an order id of 0 or a dropped
    // connection the order may or may not exist, so the text says that the outcome is unknown.
    const struct
    {
        const char* name;
        FakeBrokerReply reply;
        std::string status;
    } cases[] = {
        {"refused", {400, R"({"ErrorInfo":{"Message":"Market closed"}})"}, "ERROR\nMarket closed"},
        {"duplicate", {409, "{}"}, std::string("ERROR\n") + ORDER_DUPLICATE_TEXT},
        {"server error", {500, "down"}, PREVIEW_UNKNOWN_OUTCOME_TEXT},
        {"no order id", {200, R"({"OrderId":"0"})"}, PREVIEW_UNKNOWN_OUTCOME_TEXT},
        {"connection dropped", drop, PREVIEW_UNKNOWN_OUTCOME_TEXT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        broker.ClearCalls();
        // The pre-check goes first; only the placement gets the reply under test.
        broker.QueueReply("trade/v2/orders/precheck", {200, R"({"PreCheckResult":"Ok"})"});
        broker.QueueReply("trade/v2/orders", c.reply, 3);
        const Outcome outcome = Run(PreviewStockOrder(), false);
        EXPECT_EQ(outcome.result, IDCANCEL);
        EXPECT_EQ(outcome.statuses.back(), c.status);
        // One request even after a lost answer: sending again could place the order twice.
        EXPECT_EQ(broker.CountCalls("trade/v2/orders"), 1);
        // Replies that were not used would otherwise be served to the next case.
        broker.ClearQueuedReplies();
    }
}

TEST_F(TicketPreviewDialog, APrecheckRefusalOrTransportFailureShowsItsText)
{
    // A pre-check places nothing, so a failure here is a plain error and never an unknown outcome,
    // not even for a 503. A refusal arrives with HTTP status 200 and is recognised by
    // PreCheckResult, with "Unknown" shown when the broker gives no message.
    const struct
    {
        const char* name;
        FakeBrokerReply reply;
        const char* status;
    } cases[] = {
        {"refused",
         {200, R"({"PreCheckResult":"Error","ErrorInfo":{"Message":"No funds"}})"},
         "ERROR\nNo funds"},
        {"without text", {200, R"({"PreCheckResult":"Error"})"}, "ERROR\nUnknown"},
        {"server error", {503, "down"}, "ERROR\nInternet Error 503"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        broker.ClearCalls();
        broker.QueueReply("trade/v2/orders/precheck", c.reply, 5);
        const Outcome outcome = Run(PreviewStockOrder(), false);
        EXPECT_EQ(outcome.result, IDCANCEL);
        // A single status means that the dialog never became ready, so Submit was not clicked and
        // no order followed.
        ASSERT_EQ(outcome.statuses.size(), 1u);
        EXPECT_EQ(outcome.statuses[0], c.status);
        EXPECT_EQ(broker.CountCalls("trade/v2/orders"), 0);
        broker.ClearQueuedReplies();
    }
}

TEST_F(TicketPreviewDialog, AnOrderForAnUnknownAccountIsRefusedBeforeAnyRequest)
{
    OrderTicketData order = PreviewStockOrder();
    order.accountKey = "key-ACC-9";
    const Outcome outcome = Run(order, false);
    EXPECT_EQ(outcome.result, IDCANCEL);
    EXPECT_EQ(outcome.statuses, std::vector<std::string>{PREVIEW_NO_ACCOUNT_TEXT});
    // Not even the pre-check went out. This relies on SetUp clearing the account request.
    EXPECT_TRUE(broker.Calls().empty());
}

// Closing is ignored while a request is out; a broker that stays silent past the limit lets
// the user close without the order being sent again.
TEST_F(TicketPreviewDialog, ASilentBrokerLetsTheUserCloseWithoutResending)
{
    broker.HoldCalls("trade/v2/orders/precheck");
    // Starts as true so that the test fails if the callback never runs.
    bool closedWhileWaiting = true;
    // The 400 ms limit keeps the wait short. The callback tries both ways to close, the window's
    // close message and the cancel button, and ContinueModal tells whether either ended the modal
    // loop.
    const Outcome precheck = Run(PreviewStockOrder(), false, 400,
                                 [&](CDlgTavroTradeTicketPreview& dialog)
                                 {
                                     dialog.SendMessage(WM_CLOSE);
                                     dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                                     closedWhileWaiting = !dialog.ContinueModal();
                                 });
    broker.ReleaseCalls();
    EXPECT_FALSE(closedWhileWaiting);
    EXPECT_EQ(precheck.result, IDCANCEL);
    EXPECT_EQ(precheck.statuses, std::vector<std::string>{PREVIEW_NO_PRECHECK_ANSWER_TEXT});

    broker.ClearCalls();
    // The hold begins when the order is ready, so the pre-check is answered as usual and the
    // placement is the request that hangs. Unlike the silent pre-check, this ends in the
    // unknown-outcome text, because the order may have reached the broker.
    const Outcome placement =
        Run(PreviewStockOrder(), false, 1500, {}, [&] { broker.HoldCalls("trade/v2/orders"); });
    broker.ReleaseCalls();
    EXPECT_EQ(placement.result, IDCANCEL);
    ASSERT_FALSE(placement.statuses.empty());
    EXPECT_EQ(placement.statuses.back(), PREVIEW_UNKNOWN_OUTCOME_TEXT);
    EXPECT_EQ(broker.CountCalls("trade/v2/orders"), 1);
}

TEST_F(TicketPreviewDialog, TheTicketFindsItsAccountsThroughTheFeed)
{
    const TicketBroker accounts = MakeTicketBroker(*feed);
    EXPECT_EQ(accounts.accountCount(), 2);
    EXPECT_EQ(accounts.accountIndex("ACC-2"), 1);
    // An unknown account is -1 as an index; as a key, an index past the last account gives an
    // empty string.
    EXPECT_EQ(accounts.accountIndex("ACC-9"), -1);
    EXPECT_EQ(accounts.accountKey(1), "key-ACC-2");
    EXPECT_EQ(accounts.accountKey(2), "");
}

// The ticket's symbol look-up runs on the feed's tasks and answers with what the feed knows.
TEST_F(TicketPreviewDialog, TheTicketLooksUpASymbolOffTheCallingThread)
{
    // This local hides the fixture's fake broker of the same name for the rest of the test.
    const TicketBroker broker = MakeTicketBroker(*feed);
    ASSERT_TRUE(broker.lookUpSymbol);
    // The callback fires on another thread, so the promise carries both its answer and the id of
    // that thread back here. The wait is bounded, so an answer that never comes fails the test
    // instead of hanging it.
    std::promise<std::pair<TicketSymbolIds, std::thread::id>> answered;
    broker.lookUpSymbol("AAA",
                        [&](const TicketSymbolIds& ids) {
                            answered.set_value({ids, std::this_thread::get_id()});
                        });
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [ids, thread] = future.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    // The feed's direct answers are the reference, so the test does not depend on which ids the
    // fake broker hands out.
    EXPECT_EQ(ids.instrumentId, feed->FindInstrumentId("AAA"));
    EXPECT_EQ(ids.optionRootId, feed->GetOptionRootId("AAA"));
    EXPECT_EQ(ids.canTradeMultileg, feed->CanTradeMultileg("AAA"));
}

// An option panel's instrument look-up runs on the feed's tasks too.
TEST_F(TicketPreviewDialog, TheTicketLooksUpAnOptionsIdOffTheCallingThread)
{
    const TicketBroker broker = MakeTicketBroker(*feed);
    ASSERT_TRUE(broker.lookUpInstrumentId);
    // The thread id has to be taken inside the callback; taken here it would be this thread's own.
    std::promise<std::pair<std::int32_t, std::thread::id>> answered;
    broker.lookUpInstrumentId("AAA",
                              [&](std::int32_t id) {
                                  answered.set_value({id, std::this_thread::get_id()});
                              });
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [id, thread] = future.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(id, feed->FindInstrumentId("AAA"));
}
