/*
 * Drives the feed's account side directly, without starting its streaming: the sign-in reads, the
 * position, order and balance subscriptions, the routing of updates and the retry of failed
 * subscriptions. A fake broker answers the requests, either from its own records or from replies
 * queued per resource, and keeps a list of the calls it received. Results are checked from three
 * sides: the lines the recording caches wrote, the signals raised per account, and the requests
 * the broker saw. Most cases need FetchAccounts first, since updates and snapshots are matched
 * against the accounts it read.
 */
#include "tests/broker/BrokerFixture.h"

#include "broker/BrokerJson.h"
#include "tests/broker/AccountCaches.h"
#include "tests/broker/ReplyShapes.h"

#include "core/util/DateTime.h"
#include "core/util/JsonAccess.h"

#include <climits>
#include <set>

namespace accounts_test
{
// Adds the recording caches and a list of raised signals to the broker fixture. The cache factory
// is in place before a test body calls MakeFeed, so the accounts read later get recording caches.
class AccountsTest : public BrokerFixture
{
protected:
    static Json::Value Message(const char* json)
    {
        Json::Value value;
        EXPECT_TRUE(ParseBrokerJson(json, value));
        return value;
    }

    // The signals the feed raised, as "<account>/<code>".
    std::vector<std::string> Signals()
    {
        std::lock_guard guard(recordLock);
        return signals;
    }

    // For checks where neither the order of the signals nor repeats matter, such as retries that
    // may tell an account more than once.
    std::set<std::string> SignalSet()
    {
        const std::vector<std::string> raised = Signals();
        return {raised.begin(), raised.end()};
    }

    // Signals raised before this call are not recorded, so it has to come after MakeFeed and
    // before the subscriptions under test.
    void WatchSignals()
    {
        feed->ConnectAccountSignal(
            [this](const std::string& accountId, int code)
            {
                std::lock_guard guard(recordLock);
                signals.push_back(accountId + "/" + std::to_string(code));
            });
    }

    AccountLog log;
    // Must stay below the log: members are built in order and destroyed in reverse, so the factory
    // is gone before the log it refers to.
    RecordingCacheFactory factory{log};
    std::vector<std::string> signals;
};
} // namespace accounts_test

using accounts_test::AccountsTest;

TEST_F(AccountsTest, SignInReadsPermissionsClientKeyAndAccounts)
{
    // With "Stock" as the only legal asset type, the stock permission must come out true and the
    // stock option permission false, which shows that each is looked up by itself.
    broker.user["LegalAssetTypes"] = Json::Value(Json::arrayValue);
    broker.user["LegalAssetTypes"].append("Stock");
    broker.user["MarketDataViaOpenApiTermsAccepted"] = false;
    broker.accounts["Data"].append(Json::Value()); // a null element makes no account
    MakeFeed();
    ASSERT_TRUE(feed->ReadUserInfo());
    EXPECT_TRUE(feed->AreStocksAllowed());
    EXPECT_FALSE(feed->AreStockOptionsAllowed());
    EXPECT_FALSE(feed->IsMarketDataAccepted());
    ASSERT_TRUE(feed->ReadClientKey());
    EXPECT_EQ(feed->GetClientKey(), "client-key-1");
    ASSERT_TRUE(feed->FetchAccounts());
    ASSERT_EQ(feed->GetAccounts().size(), 2u);
    EXPECT_EQ(feed->GetAccounts()[0].displayName, "Main");
    EXPECT_EQ(feed->GetAccounts()[1].displayName, "ACC-2"); // empty name: the id
    EXPECT_EQ(feed->GetAccounts()[1].accountKey, "key-ACC-2");
    // This index counts from 1, unlike the vector: index 2 is the account at GetAccounts()[1].
    EXPECT_EQ(feed->GetAccountIdByIndex(2), "ACC-2");
    EXPECT_TRUE(feed->RequestTradeLevel());
    // The trade level request must be the latest call at this point; another request in between
    // would take its place at the back of the list.
    const FakeBrokerCall last = broker.Calls().back();
    EXPECT_EQ(last.method, "PATCH");
    EXPECT_EQ(last.resource, "root/v1/sessions/capabilities");
    EXPECT_EQ(last.body, R"({"TradeLevel":"FullTradingAndChat"})");
}

TEST_F(AccountsTest, AccountRepliesWithoutDataFailAndEmptyListsSucceed)
{
    // An object without "Data" is a failed read, while an empty "Data" array is a valid answer
    // that leaves no accounts.
    broker.accounts = Json::Value(Json::objectValue);
    MakeFeed();
    EXPECT_FALSE(feed->FetchAccounts());
    broker.accounts["Data"] = Json::Value(Json::arrayValue);
    EXPECT_TRUE(feed->FetchAccounts());
    EXPECT_TRUE(feed->GetAccounts().empty());
    EXPECT_EQ(feed->FindAccount("ACC-1"), nullptr);
}

TEST_F(AccountsTest, StreamMessagesReachTheirAccountsCache)
{
    MakeFeed();
    ASSERT_TRUE(feed->FetchAccounts());
    // Sets the reference ids by hand, so the cases can address the position stream as 5 and the
    // order stream as 6 without subscribing.
    feed->SetAccountReferenceIds(5, 6);
    // Updates may carry only the id of a position or order. These two entries are what lets p2 and
    // o2 below find ACC-2, while position 78 has no entry and its update is dropped.
    feed->MapPositionToAccount(77, "ACC-2");
    feed->MapOrderToAccount(88, "ACC-2");
    const struct
    {
        int referenceId;
        const char* message;
        const char* reached; // null: dropped
    } cases[] = {
        {5, R"({"Tag":"p1","PositionBase":{"AccountId":"ACC-2"}})", "ACC-2/positions:p1"},
        {5, R"({"Tag":"p2","PositionId":77})", "ACC-2/positions:p2"},
        {5, R"({"Tag":"p3","PositionBase":{"AccountId":"NOPE"}})", nullptr}, // never the first account's
        {5, R"({"Tag":"p4"})", nullptr},
        {5, R"({"Tag":"p5","PositionId":78})", nullptr}, // a delta of a position never seen
        {6, R"({"Tag":"o4","AccountId":"NOPE"})", nullptr},
        {6, R"({"Tag":"o1","AccountId":"ACC-2"})", "ACC-2/orders:o1"},
        {6, R"({"Tag":"o2","OrderId":88})", "ACC-2/orders:o2"},
        {6, R"({"Tag":"o3","OrderId":0})", nullptr},
        {7, R"({"Tag":"old","AccountId":"ACC-2"})", nullptr}, // an earlier subscription's id
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        log.Clear();
        // The reference id comes back for dropped messages as well, so the return value does not
        // tell whether a cache was reached; the log does.
        EXPECT_EQ(feed->Handle(Message(c.message), c.referenceId), c.referenceId);
        EXPECT_EQ(log.Lines(), c.reached ? std::vector<std::string>{c.reached} : std::vector<std::string>{});
    }
    EXPECT_TRUE(Logged("Dropped a position update of unknown account \"NOPE\"\r\n"));
    EXPECT_GT(feed->GetPositionsLastUpdate(), 0);
    EXPECT_GT(feed->GetOrdersLastUpdate(), 0);
}

TEST_F(AccountsTest, SnapshotsFillTheCachesOfTheirOwnAccounts)
{
    // Positions 11 and 13 surround one of another account, so filling has to look up the account
    // for each record. Position 14 names an account the broker did not list and must not land in
    // another one.
    const char* positions = R"([
        {"PositionId":"11","PositionBase":{"AccountId":"ACC-1"}},
        {"PositionId":"12","PositionBase":{"AccountId":"ACC-2"}},
        {"PositionId":"13","PositionBase":{"AccountId":"ACC-1"}},
        {"PositionId":"14","PositionBase":{"AccountId":"GONE"}}])";
    // Order 0 comes first and names ACC-2, which is why ACC-2 precedes ACC-1 in the order signals
    // expected below. Orders 31 and 32 are legs of the same multi-leg order 30, and order 42 names
    // no account at all.
    const char* orders = R"([
        {"OrderId":"0","AccountId":"ACC-2"},
        {"OrderId":"21","AccountId":"ACC-1"},
        {"OrderId":"31","AccountId":"ACC-1","MultiLegOrderDetails":{"MultiLegOrderId":"30"}},
        {"OrderId":"32","AccountId":"ACC-1","MultiLegOrderDetails":{"MultiLegOrderId":"30"}},
        {"OrderId":"41","AccountId":"GONE"},
        {"OrderId":"42"}])";
    broker.positions = Message(positions);
    broker.orders = Message(orders);
    MakeFeed();
    ASSERT_TRUE(feed->ReadClientKey());
    ASSERT_TRUE(feed->FetchAccounts());
    WatchSignals();
    // A receiver that fails does not stop the subscription.
    feed->ConnectAccountSignal([](const std::string&, int) { throw std::runtime_error("receiver"); });

    ASSERT_TRUE(feed->SubscribePositions());
    ASSERT_TRUE(feed->SubscribeOrders());
    // Of the six orders only three leave a line: 0, 41 and 42 are skipped. Leg 31 opens multi-leg
    // order 30 because AddLeg does not know that id yet; leg 32 then joins it.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ACC-1/positions:+11", "ACC-2/positions:+12",
                                                     "ACC-1/positions:+13", "ACC-1/orders:+21",
                                                     "ACC-1/orders:multi 30/31", "ACC-1/orders:leg 30/32"}));
    // Each touched account once per stream; an order of id 0 adds nothing but touches its account.
    EXPECT_EQ(Signals(), (std::vector<std::string>{"ACC-1/1", "ACC-2/1", "ACC-2/2", "ACC-1/2"}));
    EXPECT_TRUE(Logged("Dropped position 14 of unknown account \"GONE\"\r\n"));
    EXPECT_TRUE(Logged("Dropped order 41 of unknown account \"GONE\"\r\n"));

    const int positionsId = feed->GetPositionsReferenceId();
    EXPECT_EQ(broker.PositionsReference(), std::to_string(positionsId));
    EXPECT_TRUE(feed->HasStreamHandler(positionsId));
    const auto calls = broker.Calls();
    const auto post = std::find_if(calls.begin(), calls.end(),
                                   [](const FakeBrokerCall& call)
                                   { return call.resource == "port/v1/orders/subscriptions"; });
    ASSERT_NE(post, calls.end());
    // The body is compared as text, so the order of the keys counts too. The context id and the
    // reference id are taken from the feed because they belong to this subscription.
    EXPECT_EQ(post->body, R"({"Arguments":{"FieldGroups":["DisplayAndFormat","ExchangeInfo","Greeks"],)"
                          R"("ClientKey":"client-key-1"},"ContextId":")" +
                              feed->GetContextId() +
                              R"(","Tag":"KVAcctOrdersTag","Status":"All","ReferenceId":")" +
                              std::to_string(feed->GetOrdersReferenceId()) + R"("})");

    // Both legs of the multi-leg order find their account; the snapshot's positions too.
    log.Clear();
    // These updates carry no account id, so they arrive only if the snapshot recorded which
    // account order 32 and position 12 belong to.
    feed->Handle(Message(R"({"Tag":"leg","OrderId":32})"), feed->GetOrdersReferenceId());
    feed->Handle(Message(R"({"Tag":"pos","PositionId":12})"), positionsId);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ACC-1/orders:leg", "ACC-2/positions:pos"}));
}

TEST_F(AccountsTest, UnsubscribedStreamsDropTheirUpdatesUntilSubscribedAgain)
{
    MakeFeed();
    ASSERT_TRUE(feed->FetchAccounts());
    ASSERT_TRUE(feed->SubscribePositions());
    // Kept so that messages of the dropped subscription can be replayed later, when the feed
    // already uses another id.
    const int first = feed->GetPositionsReferenceId();
    feed->UnsubscribePositions();
    // INT_MAX as the last update marks a stream that is not subscribed: no clock value is later,
    // so it cannot look overdue.
    EXPECT_EQ(feed->GetPositionsLastUpdate(), INT_MAX);
    EXPECT_TRUE(feed->IsIgnoringPositions());
    const FakeBrokerCall last = broker.Calls().back();
    EXPECT_EQ(last.method, "DELETE");
    EXPECT_EQ(last.target, "port/v1/positions/subscriptions/" + feed->GetContextId() + "/?Tag=KVAcctPosTag");
    // The late message must neither reach a cache nor overwrite the INT_MAX mark with a real time,
    // which would put an unsubscribed stream under watch again.
    feed->Handle(Message(R"({"Tag":"late","PositionBase":{"AccountId":"ACC-1"}})"), first);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(feed->GetPositionsLastUpdate(), INT_MAX);

    // A refused re-subscription leaves the stream unwatched; a granted one applies updates.
    broker.QueueReply("port/v1/positions/subscriptions", {429, R"({"Message":"slow down"})"});
    EXPECT_FALSE(feed->SubscribePositions());
    EXPECT_EQ(feed->GetPositionsLastUpdate(), INT_MAX);
    ASSERT_TRUE(feed->SubscribePositions());
    const int second = feed->GetPositionsReferenceId();
    // Both messages name the same account and differ in the reference id, so only that id can
    // decide that "late" is dropped and "new" is applied.
    feed->Handle(Message(R"({"Tag":"late","PositionBase":{"AccountId":"ACC-1"}})"), first);
    feed->Handle(Message(R"({"Tag":"new","PositionBase":{"AccountId":"ACC-1"}})"), second);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ACC-1/positions:new"});
}

TEST_F(AccountsTest, BalancesReadEachValueFromItsOwnKey)
{
    Json::Value all(Json::objectValue);
    // A different number for each key exposes any mix-up between two entries: index 8 must read
    // 108, so 107 or 109 there would mean a neighbour's key was used.
    for (int i = 0; i < BALANCE_VALUE_COUNT; ++i)
        all[BalanceKeys[i]] = 100.0 + i;
    broker.balances["key-ACC-2"] = all;
    // The first account's subscription is refused: the second is made all the same.
    broker.QueueReply("port/v1/balances/subscriptions", {429, R"({"Message":"slow down"})"});
    MakeFeed();
    ASSERT_TRUE(feed->FetchAccounts());
    WatchSignals();
    feed->SubscribeBalances();
    const auto subscriptions = feed->GetBalanceSubscriptions();
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].second, "ACC-2");
    // The refused account is told too: its view says the balances are missing.
    EXPECT_EQ(Signals(), (std::vector<std::string>{"ACC-1/4", "ACC-2/4"}));
    EXPECT_FALSE(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_BALANCES, "ACC-1"));
    EXPECT_TRUE(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_BALANCES, "ACC-2"));
    AccountBalances balances;
    ASSERT_TRUE(feed->ReadBalances("ACC-2", balances));
    for (int i = 0; i < BALANCE_VALUE_COUNT; ++i)
        EXPECT_EQ(balances.values[static_cast<std::size_t>(i)], 100.0 + i) << BalanceKeys[i];
    EXPECT_STREQ(BalanceKeys[8], "CashAvailableForTrading");
    // ReadBalances succeeds for the refused account as well, since the account exists. DBL_MIN is
    // the value of a balance that has not arrived, so a true result alone does not mean there are
    // numbers to show.
    ASSERT_TRUE(feed->ReadBalances("ACC-1", balances));
    EXPECT_EQ(balances.values[0], DBL_MIN);

    const struct
    {
        const char* update;
        bool applied;
    } cases[] = {
        {R"({"TotalValue":5})", true},
        {R"({"MarginUsed":1})", false},
        {"[]", false},
    };
    // One record serves all three cases. The two updates that are not applied must leave the 5
    // from the first in place, and index 0 was in none of them, so it stays DBL_MIN.
    AccountBalances record;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.update);
        EXPECT_EQ(feed->ApplyBalances(Message(c.update), record), c.applied);
    }
    EXPECT_EQ(record.values[7], 5.0);
    EXPECT_EQ(record.values[0], DBL_MIN);

    // A broker that never sends the trading cash: that line shows the withdrawable cash,
    // until the trading cash's own key arrives; from then on it keeps its own value.
    AccountBalances older;
    // The updates build on each other in one record. 7 and then 8 are copied from the withdrawable
    // cash; the trading cash's own 3 replaces that, and the later 9 no longer changes it, so index
    // 8 stays at 3.
    for (const auto& [update, expected] :
         std::vector<std::pair<const char*, double>>{{R"({"CashAvailableForWithdrawal":7})", 7.0},
                                                     {R"({"CashAvailableForWithdrawal":8})", 8.0},
                                                     {R"({"CashAvailableForTrading":3})", 3.0},
                                                     {R"({"CashAvailableForWithdrawal":9})", 3.0}})
    {
        SCOPED_TRACE(update);
        feed->ApplyBalances(Message(update), older);
        EXPECT_EQ(older.values[8], expected);
    }

    // Unsubscribing empties the feed's list and sends a DELETE for the context and tag, which must
    // be the last call the broker saw.
    feed->UnsubscribeBalances();
    EXPECT_TRUE(feed->GetBalanceSubscriptions().empty());
    EXPECT_EQ(broker.Calls().back().target,
              "port/v1/balances/subscriptions/" + feed->GetContextId() + "/?Tag=KVBalancesTag");
}

// Whatever the broker answers for the user, the client or the accounts, the sign-in's reads
// end in a verdict: a reply that is no object, or accounts without a "Data" array, fail.
TEST_F(AccountsTest, SignInReadsOfAnyReplyShapeEndInAVerdict)
{
    MakeFeed();
    // Each row pairs a resource with a valid reply, the keys whose values are varied, and the read
    // that consumes it. The lambdas use the feed made above, so MakeFeed has to run before they
    // are called.
    const struct
    {
        const char* resource;
        Json::Value valid;
        std::vector<std::string> keys;
        std::function<bool()> read;
    } handlers[] = {
        {"port/v1/users/me",
         broker.user,
         {"LegalAssetTypes", "MarketDataViaOpenApiTermsAccepted"},
         [this] { return feed->ReadUserInfo(); }},
        {"port/v1/clients/me", broker.client, {"ClientKey"}, [this] { return feed->ReadClientKey(); }},
        {"port/v1/accounts/me", broker.accounts, {"Data"}, [this] { return feed->FetchAccounts(); }},
    };
    for (const auto& handler : handlers)
        for (const reply_shapes::Shape& shape : reply_shapes::AllShapes(handler.valid, handler.keys))
        {
            SCOPED_TRACE(std::string(handler.resource) + ": " + shape.name);
            broker.QueueReply(handler.resource, {200, shape.body});
            bool read = true;
            EXPECT_NO_THROW(read = handler.read());
            const bool accounts = std::string(handler.resource) == "port/v1/accounts/me";
            // The user and client reads succeed for any reply that is an object, whatever its keys
            // hold. The accounts read must fail for each of these shapes, and so the account list
            // is still empty after the loop.
            EXPECT_EQ(read, shape.object && !accounts);
        }
    EXPECT_TRUE(feed->GetAccounts().empty());
}

// A subscription answered with anything but a snapshot object is not made: nothing is
// registered and the stream stays due for the supervisor's next attempt. The three are made
// one after another whatever the one before met.
TEST_F(AccountsTest, SubscriptionRepliesOfAnyShapeLeaveTheStreamRegisteredOrDue)
{
    MakeFeed();
    ASSERT_TRUE(feed->ReadClientKey());
    ASSERT_TRUE(feed->FetchAccounts());
    // The count of four requests further down rests on these two accounts: one for positions, one
    // for orders and one for the balances of each account.
    ASSERT_EQ(feed->GetAccounts().size(), 2u);
    Json::Value valid;
    ASSERT_TRUE(ParseBrokerJson(R"({"ContextId":"c","Snapshot":{"Data":[]}})", valid));
    std::vector<reply_shapes::Shape> shapes = reply_shapes::AllShapes(valid, {"Snapshot"});
    // Here the snapshot is an object but its "Data" is a string, or an array of elements that are
    // not records. Such a subscription still counts as made; the unusable content is passed over
    // without throwing.
    for (const char* body : {R"({"Snapshot":{"Data":"x"}})", R"({"Snapshot":{"Data":[7,"x",[]]}})"})
        shapes.push_back({body, body, true});
    for (const reply_shapes::Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        Json::Value reply;
        // The expected outcome is worked out from the body itself, because being an object is not
        // enough: a reply without a "Snapshot" object must be turned down too.
        const bool made = ParseBrokerJson(shape.body, reply) && JsonMember(reply, "Snapshot").isObject();
        // Balances start unsubscribed for each shape, so the one or two subscriptions counted
        // below come from this round and not from the one before.
        feed->UnsubscribeBalances();
        broker.ClearCalls();
        for (const char* resource : {"port/v1/positions/subscriptions", "port/v1/orders/subscriptions",
                                     "port/v1/balances/subscriptions"})
            broker.QueueReply(resource, {201, shape.body});
        bool positions = false, orders = false;
        // The three calls run regardless of each other's result, since a failed positions
        // subscription must not keep the orders and balances from being requested.
        EXPECT_NO_THROW(positions = feed->SubscribePositions());
        EXPECT_NO_THROW(orders = feed->SubscribeOrders());
        EXPECT_NO_THROW(feed->SubscribeBalances());
        EXPECT_EQ(positions, made);
        EXPECT_EQ(orders, made);
        EXPECT_EQ(feed->HasStreamHandler(feed->GetPositionsReferenceId()), made);
        EXPECT_EQ(feed->HasStreamHandler(feed->GetOrdersReferenceId()), made);
        EXPECT_EQ(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_POSITIONS, "ACC-1"), made);
        EXPECT_EQ(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_ORDERS, "ACC-2"), made);
        EXPECT_EQ(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_BALANCES, "ACC-1"), made);
        EXPECT_TRUE(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_BALANCES, "ACC-2"));
        // Only the first account's subscription met the shape; the second was answered as usual.
        EXPECT_EQ(feed->GetBalanceSubscriptions().size(), made ? 2u : 1u);
        EXPECT_EQ(broker.CountCalls("POST", "port/v1/"), 4);
        // A queued reply that was not used would otherwise answer a request of the next shape and
        // blur which body caused a result.
        broker.ClearQueuedReplies();
    }
    EXPECT_FALSE(feed->IsExiting());
}

// A subscription that fails in any way (refused, or a 201 whose body holds no snapshot object)
// is made again once the pause has passed, and again until one succeeds; meanwhile the feed
// says the stream is missing and is not watched for silence, and the accounts are told when it
// goes missing and when it comes back.
TEST_F(AccountsTest, FailedAccountSubscriptionsAreMadeAgainUntilTheySucceed)
{
    Json::Value cash(Json::objectValue);
    cash["CashBalance"] = 250.0;
    broker.balances["key-ACC-1"] = cash;
    broker.balances["key-ACC-2"] = cash;
    BrokerSettings settings = Settings();
    // The pause between attempts. The times handed to RetryAccountSubscriptions below are chosen
    // around these 30 seconds, so nothing has to wait for the clock.
    settings.segmentRetrySeconds = 30;
    MakeFeed(settings);
    ASSERT_TRUE(feed->ReadClientKey());
    ASSERT_TRUE(feed->FetchAccounts());
    WatchSignals();
    // Queued replies are used up in order per resource. For the balances, the 429 meets ACC-1, the
    // first "[]" meets ACC-2 and the second is left for the retry of ACC-1; after that the broker
    // answers from its own records.
    broker.QueueReply("port/v1/positions/subscriptions", {429, R"({"Message":"slow down"})"});
    broker.QueueReply("port/v1/orders/subscriptions", {201, "[]"});
    broker.QueueReply("port/v1/balances/subscriptions", {429, R"({"Message":"slow down"})"});
    broker.QueueReply("port/v1/balances/subscriptions", {201, "[]"});
    broker.QueueReply("port/v1/balances/subscriptions", {201, "[]"}); // the first retry of ACC-1
    EXPECT_FALSE(feed->SubscribePositions());
    EXPECT_FALSE(feed->SubscribeOrders());
    feed->SubscribeBalances();
    for (AccountStream stream : {ACCOUNT_STREAM_POSITIONS, ACCOUNT_STREAM_ORDERS, ACCOUNT_STREAM_BALANCES})
        for (const char* account : {"ACC-1", "ACC-2"})
            EXPECT_FALSE(feed->IsAccountStreamSubscribed(stream, account)) << stream << account;
    EXPECT_EQ(feed->GetPositionsLastUpdate(), INT_MAX) << "not subscribed, so never silent";
    const std::set<std::string> everyAccount{"ACC-1/1", "ACC-2/1", "ACC-1/2",
                                             "ACC-2/2", "ACC-1/4", "ACC-2/4"};
    EXPECT_EQ(SignalSet(), everyAccount);

    // Before the pause is over nothing is sent.
    broker.ClearCalls();
    // Read after the failures, so now + 31 lies more than 30 seconds behind each of them, while
    // now itself is still within the pause.
    const std::int32_t now = NowLocal();
    feed->RetryAccountSubscriptions(now);
    EXPECT_EQ(broker.CountCalls("POST", "port/v1/"), 0);

    // After it, every failed one is made again; ACC-1's balances meet one more failure.
    {
        std::lock_guard guard(recordLock);
        // Only signals raised by the retry may count from here on; the set compared afterwards is
        // the same as the one for the failures.
        signals.clear();
    }
    feed->RetryAccountSubscriptions(now + 31);
    // Positions, orders and the balances of two accounts make four requests. The failure of
    // ACC-1's balances must not keep ACC-2's from being made in the same pass.
    EXPECT_EQ(broker.CountCalls("POST", "port/v1/"), 4);
    EXPECT_TRUE(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_POSITIONS, "ACC-1"));
    EXPECT_TRUE(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_ORDERS, "ACC-1"));
    EXPECT_TRUE(feed->HasStreamHandler(feed->GetPositionsReferenceId()));
    EXPECT_FALSE(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_BALANCES, "ACC-1"));
    EXPECT_TRUE(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_BALANCES, "ACC-2"));
    EXPECT_EQ(SignalSet(), everyAccount) << "each account is told that the streams came back";
    AccountBalances balances;
    ASSERT_TRUE(feed->ReadBalances("ACC-2", balances));
    EXPECT_EQ(balances.values[0], 250.0);

    // The one still missing is made at the following retry, and only it.
    broker.ClearCalls();
    // ACC-1's balances failed again during the call with now + 31. Adding the pause gives now +
    // 61, so this time is late enough even when counted from the time passed there.
    feed->RetryAccountSubscriptions(NowLocal() + 61);
    // A single request shows that streams already subscribed are left alone, and the two balance
    // subscriptions at the end show that ACC-2's was kept beside the new one.
    EXPECT_EQ(broker.CountCalls("POST", "port/v1/"), 1);
    EXPECT_TRUE(feed->IsAccountStreamSubscribed(ACCOUNT_STREAM_BALANCES, "ACC-1"));
    ASSERT_TRUE(feed->ReadBalances("ACC-1", balances));
    EXPECT_EQ(balances.values[0], 250.0);
    EXPECT_EQ(feed->GetBalanceSubscriptions().size(), 2u);
    EXPECT_FALSE(feed->IsExiting());
}
