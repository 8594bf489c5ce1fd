// The account view on the broker feed streaming from the fake broker.
#include "tests/broker/StreamingFixture.h"
#include "tests/support/ui/UiTestSupport.h"

#include "broker/BrokerJson.h"
#include "platform/base/UiThread.h"
#include "trading/AccountCaches.h"
#include "trading/account/AccountView.h"
#include "trading/account/DlgTavroCancelOrder.h"

namespace accountviewfeed_test
{
// Runs the whole path from fake broker through the live feed to the account view. SetUp seeds the
// broker's snapshots, Start brings up the feed and then a view on it, and the tests push deltas
// through the broker and pump the UI loop until the panes show them. Waiting is done by condition,
// because the data arrives over a streaming connection.
class AccountViewFeedTest : public StreamingFixture
{
protected:
    void SetUp() override
    {
        StreamingFixture::SetUp();
        EnsureGuiApplication();
        // The broker must hold its data before Start subscribes, since the first snapshots are
        // taken from it. One position is long 100 and the other short 50, so both signs of amount
        // reach the table.
        broker.positions = Parse(R"([
            {"PositionId":"1","PositionBase":{"AccountId":"ACC-1","Uic":101,"AssetType":"Stock","Amount":100,
             "OpenPrice":10},"PositionView":{"CurrentPrice":11}},
            {"PositionId":"2","PositionBase":{"AccountId":"ACC-1","Uic":102,"AssetType":"Stock","Amount":-50,
             "OpenPrice":20},"PositionView":{"CurrentPrice":19}}])");
        broker.orders = Parse(R"([{"OrderId":"77","AccountId":"ACC-1","Uic":101,"AssetType":"Stock",
            "BuySell":"Buy","Amount":10,"OpenOrderType":"Limit","Price":9.5,"Status":"Working",
            "Duration":{"DurationType":"DayOrder"}}])");
        Json::Value balances(Json::objectValue);
        balances["CashBalance"] = 1500.25;
        balances["TotalValue"] = 2800.0;
        broker.balances["key-ACC-1"] = balances;
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 400), nullptr, 0));
    }

    // The view goes first, while its parent window and the feed behind its services still exist.
    // The null checks matter when a test fails before Start has made the feed or the view.
    void TearDown() override
    {
        if (view && view->GetSafeHwnd() != nullptr)
            view->DestroyWindow();
        view.reset();
        parent.DestroyWindow();
        if (feed)
            feed->StopAll();
        // The factory is set through a free function and not held by the fixture, so it is cleared
        // here rather than left for the next test.
        SetAccountCacheFactory(nullptr);
        StreamingFixture::TearDown();
    }

    // The order matters: the caches are installed before the accounts are fetched, and the view is
    // made only once the subscriptions stand. A failed ASSERT leaves this function early, with
    // view still null.
    void Start(BrokerSettings settings)
    {
        StartFeed(settings);
        InstallAccountCaches(*feed);
        ASSERT_TRUE(feed->ReadClientKey());
        ASSERT_TRUE(feed->FetchAccounts());
        feed->StartStreaming();
        ASSERT_TRUE(Eventually([&] { return broker.OpenStreamingConnections() == 1; }));
        // A reference appears once the broker has been asked for that stream, and a later push
        // needs one. Balances are not waited for here, because some tests make that very
        // subscription fail.
        ASSERT_TRUE(Eventually([&] { return !broker.PositionsReference().empty(); }));
        ASSERT_TRUE(Eventually([&] { return !broker.OrdersReference().empty(); }));
        AccountViewServices services = AccountViewServicesOf(*feed);
        // The view gets sector services that know no sector: each symbol maps to -1, names are
        // empty and the change connection is an unconnected one.
        services.sectors.sectorOf = [](const std::string&) { return -1; };
        services.sectors.sectorName = [](int) { return std::string(); };
        services.sectors.connectChanged = [](std::function<void()>) { return boost::signals2::connection(); };
        view = std::make_unique<CAccountView>(services);
        ASSERT_TRUE(view->Create(nullptr, "Account", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                 CRect(0, 0, 900, 400), &parent, 1));
    }

    // Text that does not parse marks the test as failed but still returns a value, so the helper
    // can be used inside expressions.
    static Json::Value Parse(const char* text)
    {
        Json::Value value;
        EXPECT_TRUE(ParseBrokerJson(text, value));
        return value;
    }

    CTavroAccountViewInfo& Info() { return view->Info(); }

    // Shared by the tests of a failing balances subscription. The failure is queued before Start,
    // so that the first subscription already meets it; the view must show the notice, and then
    // recover without being rebuilt by the test.
    void ExpectBalancesMissingUntilMadeAgain(const FakeBrokerReply& failure)
    {
        // Failing until the test has seen the notice.
        broker.QueueReply("port/v1/balances/subscriptions", failure, 1000);
        Start(FastSettings());
        ASSERT_TRUE(uitest::PumpUntil(
            [&] { return IsNotice(Info().Balances().GetNotice(), CTavroBalancesTable::kUnavailableText); }, 20000));
        const auto* notice = dynamic_cast<const CMXNotificationRow*>(Info().Balances().Table().GetRowAt(0));
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->text, "Balances unavailable \u2014 retrying");
        // The notice replaces the balance rows instead of standing above them, so it is the only
        // row visible.
        EXPECT_EQ(Info().Balances().Table().GetVisibleRowCount(), 1);
        EXPECT_EQ(Info().Positions().GetNotice(), nullptr) << "the other streams show as usual";

        // With the queue empty, the next attempt gets the broker's ordinary answer, which carries
        // the 1500.25 and 2800 from SetUp.
        broker.ClearQueuedReplies();
        EXPECT_TRUE(uitest::PumpUntil(
            [&]
            { return Info().Balances().GetNotice() == nullptr && Info().Balances().Values()[0] == 1500.25; },
            20000));
        EXPECT_EQ(Info().Balances().Values()[7], 2800.0);
        EXPECT_FALSE(feed->IsExiting());
    }

    // Searches the visible rows, passing over those that hold no position, and returns null when
    // the id is not shown. The pointer leads into the table's row, so the tests look it up anew
    // after pumping instead of keeping it.
    const BrokerPosition* ShownPosition(std::int32_t id)
    {
        for (int i = 0; i < Info().Positions().Table().GetVisibleRowCount(); ++i)
            if (const CTavroPositionRow* row = Info().Positions().GetPositionAt(i);
                row && row->position.positionId == id)
                return &row->position;
        return nullptr;
    }

    // Declared before the view, so that it is also destroyed after it.
    CWnd parent;
    std::unique_ptr<CAccountView> view;
};
} // namespace accountviewfeed_test

using accountviewfeed_test::AccountViewFeedTest;

TEST_F(AccountViewFeedTest, PositionsOrdersAndBalancesStreamLiveAndPricesRefreshInPlace)
{
    Start(FastSettings());
    ASSERT_TRUE(
        uitest::PumpUntil([&] { return ShownPosition(1) != nullptr && ShownPosition(2) != nullptr; }));
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().Orders().GetOrderAt(0) != nullptr; }));
    EXPECT_EQ(Info().Orders().GetOrderAt(0)->entry.orderId, 77);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().Balances().Values()[0] == 1500.25; }));
    EXPECT_EQ(Info().Balances().Values()[7], 2800.0);
    // Taken once both positions are on screen, so that rebuilds of the initial filling do not
    // count against the price delta.
    const int rebuilds = Info().Positions().GetRebuildCount();

    // A price-only delta: the same rows take the new price.
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"1","PositionView":{"CurrentPrice":12.5}})")));
    ASSERT_TRUE(uitest::PumpUntil([&] { return ShownPosition(1)->currentPrice == 12.5; }));
    EXPECT_EQ(Info().Positions().GetRebuildCount(), rebuilds);

    // A new position rebuilds; a balance message changes the value in place.
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"3","PositionBase":{"AccountId":"ACC-1","Uic":103,
        "AssetType":"Stock","Amount":5,"OpenPrice":3},"PositionView":{"CurrentPrice":3}})")));
    ASSERT_TRUE(uitest::PumpUntil([&] { return ShownPosition(3) != nullptr; }));
    EXPECT_GT(Info().Positions().GetRebuildCount(), rebuilds);
    const int balanceRebuilds = Info().Balances().GetRebuildCount();
    // Only the cash balance is sent. The rebuild count must stay the same even though the value
    // changes sign.
    ASSERT_TRUE(broker.PushBalances("key-ACC-1", Parse(R"({"CashBalance":-2000})")));
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().Balances().Values()[0] == -2000; }));
    EXPECT_EQ(Info().Balances().GetRebuildCount(), balanceRebuilds);

    // The order's status changes in its row.
    ASSERT_TRUE(broker.PushOrders(Parse(R"({"OrderId":"77","Status":"Filled"})")));
    ASSERT_TRUE(uitest::PumpUntil(
        [&] { return Info().Orders().GetOrderAt(0)->entry.status != ORDER_STATUS_WORKING; }));
}

TEST_F(AccountViewFeedTest, AFailedPositionsStreamShowsNetworkError)
{
    // Snapshots without positions or orders: a new subscription brings nothing that would
    // replace the notices.
    broker.positions = Json::Value(Json::arrayValue);
    broker.orders = Json::Value(Json::arrayValue);
    BrokerSettings settings = FastSettings();
    // One second without messages is enough to fail the streams, which keeps the test short. The
    // broker falls silent only after Start, which needs a working connection.
    settings.silenceLimitSeconds = 1;
    Start(settings);
    broker.SetSilent(true);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().Positions().IsShowingNetworkError(); }, 20000));
    const auto* notice = dynamic_cast<const CMXNotificationRow*>(Info().Positions().Table().GetRowAt(0));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, "Network Error");
    EXPECT_EQ(Info().Positions().Table().GetVisibleRowCount(), 1);
    // Each stream's failure reaches its own table, so the orders are waited for separately.
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().Orders().IsShowingNetworkError(); }, 20000));
}

// A balances subscription that fails (refused, or answered without a snapshot object) leaves
// the account without balances until it is made again: meanwhile the pane says so rather than
// show an empty account, and the balances arrive once a later subscription is answered.
TEST_F(AccountViewFeedTest, RefusedBalancesAreSaidMissingUntilTheSubscriptionIsMadeAgain)
{
    // An error status: the broker refuses the subscription outright.
    ExpectBalancesMissingUntilMadeAgain({429, R"({"Message":"slow down"})"});
}

TEST_F(AccountViewFeedTest, BalancesWithoutASnapshotAreSaidMissingUntilTheSubscriptionIsMadeAgain)
{
    // A success status whose body is an array, not an object with a snapshot. The status alone
    // must not count as balances received.
    ExpectBalancesMissingUntilMadeAgain({201, "[]"});
}

TEST_F(AccountViewFeedTest, CancelOrderConfirmsAndSendsOneCancelForTheRowsOrder)
{
    Start(FastSettings());
    ASSERT_TRUE(uitest::PumpUntil([&] { return Info().Orders().GetOrderAt(0) != nullptr; }));
    // The confirmation: "Yes", then, once the broker has answered, "OK".
    std::string shown;
    // Posts itself again until the dialog is ready for the next press. It is a named std::function
    // because it has to refer to itself.
    std::function<void()> answer = [&]
    {
        CDlgTavroCancelOrder* dialog = nullptr;
        // The focus may be on a control inside the dialog, so the parents are climbed until the
        // dialog itself is found.
        for (CWnd* wnd = CWnd::GetFocus(); wnd != nullptr && dialog == nullptr; wnd = wnd->GetParent())
            dialog = dynamic_cast<CDlgTavroCancelOrder*>(wnd);
        // Two reasons to try again later: the dialog is not up yet, or "Yes" has been pressed and
        // the dialog cannot close yet because the answer is outstanding. On the first pass shown
        // is empty, so CanClose is not considered.
        if (dialog == nullptr || (!dialog->CanClose() && !shown.empty()))
        {
            PostToUiThread(answer);
            return;
        }
        // The first pass keeps the question's text, which also marks that "Yes" has been pressed.
        if (shown.empty())
        {
            shown = dialog->GetMessageText();
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            PostToUiThread(answer);
            return;
        }
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    // Posted before the command, because the dialog runs inside OnOrderCommand: nothing after that
    // call could answer it.
    PostToUiThread(answer);
    Info().Orders().OnOrderCommand(ID_ACCOUNT_CANCEL_ORDER, 0);
    EXPECT_FALSE(shown.empty()) << "the cancel dialog asked first";
    // The order id in the path comes from the selected row, and a count of one rules out a second
    // request from the "OK" press.
    EXPECT_EQ(broker.CountCalls("DELETE", "trade/v2/orders/77"), 1);
}
