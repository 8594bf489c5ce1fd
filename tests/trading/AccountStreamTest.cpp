#include "tests/broker/StreamingFixture.h"

#include "broker/BrokerJson.h"
#include "trading/OrderTicketData.h"
#include "trading/TavroOrders.h"
#include "trading/TavroPositions.h"

#include <future>
#include <set>

namespace accountstream_test
{
// Whether another thread takes the lock within a generous bound: a lock some thread holds
// while it waits keeps it out.
bool FreeForOthers(lockorder::OrderedLock& lock)
{
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    std::thread(
        [&lock, taken]
        {
            {
                std::lock_guard guard(lock);
            }
            taken->set_value();
        })
        .detach();
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// The feed streaming from the fake broker, its accounts holding the trading caches.
class AccountStreamTest : public StreamingFixture
{
protected:
    void SetUp() override
    {
        StreamingFixture::SetUp();
        StartFeed();
        InstallAccountCaches(*feed);
        ASSERT_TRUE(feed->ReadClientKey());
        ASSERT_TRUE(feed->FetchAccounts());
        feed->ConnectAccountSignal(
            [this](const std::string& accountId, int code)
            {
                if (checkLocks.load())
                    CheckLocksAreFree();
                std::lock_guard guard(signalLock);
                signals.push_back(accountId + "/" + std::to_string(code));
            });
        feed->StartStreaming();
        ASSERT_TRUE(Eventually([&] { return broker.OpenStreamingConnections() == 1; }));
        ASSERT_TRUE(Eventually([&] { return !broker.OrdersReference().empty(); }));
        ASSERT_TRUE(Eventually([&] { return !broker.PositionsReference().empty(); }));
    }

    void TearDown() override
    {
        SetAccountCacheFactory(nullptr);
        StreamingFixture::TearDown();
    }

    // A broker that fills marketable orders at a bid of 49.90 and an ask of 50.10.
    void FillAtFixedQuotes()
    {
        broker.streamPlacedOrders = true;
        broker.fillMarketableOrders = true;
        broker.fillQuote = [](int, double& bid, double& ask)
        {
            bid = 49.90;
            ask = 50.10;
            return true;
        };
    }

    // An order for 10 shares of instrument 101 in ACC-2; true once the broker placed it.
    bool PlaceTenShares(LegAction legAction, OrderTypeCode orderType, double price)
    {
        OrderTicketData order;
        order.kind = ORDER_KIND_STOCK;
        order.accountKey = "key-ACC-2";
        order.instrumentId = 101;
        order.legActions = {legAction};
        order.amount = 10;
        order.duration = DURATION_DAY;
        order.orderType = orderType;
        order.price = price;
        if (!order.IsValid())
            return false;
        auto placed = std::make_shared<std::promise<bool>>();
        feed->PlaceOrderTask(order, [placed](bool ok, const OrderResult& result)
                             { placed->set_value(ok && result.success); });
        auto future = placed->get_future();
        return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready && future.get();
    }

    int CountSignal(const std::string& signal)
    {
        std::lock_guard guard(signalLock);
        return static_cast<int>(std::count(signals.begin(), signals.end(), signal));
    }

    // The net positions the broker's open positions of the account name, and the cache's.
    std::set<std::string> BrokerNetPositionIds(const std::string& accountId)
    {
        std::set<std::string> ids;
        for (const Json::Value& position : broker.positions)
            if (position["PositionBase"]["AccountId"].asString() == accountId)
                ids.insert(position["NetPositionId"].asString());
        return ids;
    }
    std::set<std::string> CachedNetPositionIds(const std::string& accountId)
    {
        std::set<std::string> ids;
        for (const BrokerNetPosition& net : CacheOf<CTavroNetPositions>(accountId)->CopyNetPositions())
            ids.insert(net.netPositionId);
        return ids;
    }

    bool HasSignal(const std::string& signal)
    {
        std::lock_guard guard(signalLock);
        return std::find(signals.begin(), signals.end(), signal) != signals.end();
    }

    template <typename Cache> std::shared_ptr<Cache> CacheOf(const std::string& accountId)
    {
        std::lock_guard guard(feed->GetAccountLock());
        TavroAccount* account = feed->FindAccountExact(accountId);
        if (!account)
            return nullptr;
        if constexpr (std::is_same_v<Cache, CTavroOrders>)
            return std::dynamic_pointer_cast<Cache>(account->orderCache);
        else if constexpr (std::is_same_v<Cache, CTavroNetPositions>)
            return std::dynamic_pointer_cast<Cache>(account->netPositionCache);
        else
            return std::dynamic_pointer_cast<Cache>(account->positionCache);
    }

    static Json::Value Parse(const char* text)
    {
        Json::Value value;
        EXPECT_TRUE(ParseBrokerJson(text, value));
        return value;
    }

    void CheckLocksAreFree()
    {
        const bool account = FreeForOthers(feed->GetAccountLock());
        const bool own = FreeForOthers(watched->GetLock());
        if (!account || !own)
            ++lockedOut;
        ++checked;
    }

    std::shared_ptr<CTavroPositions> watched;
    std::atomic<bool> checkLocks{false};
    std::atomic<int> checked{0};
    std::atomic<int> lockedOut{0};
    std::mutex signalLock;
    std::vector<std::string> signals;
};
} // namespace accountstream_test

using accountstream_test::AccountStreamTest;

TEST_F(AccountStreamTest, AStopLimitOrderComesBackWithItsStopAndLimit)
{
    broker.streamPlacedOrders = true;
    OrderTicketData order;
    order.kind = ORDER_KIND_STOCK;
    order.accountKey = "key-ACC-2";
    order.instrumentId = 101;
    order.legActions = {LEG_BUY};
    order.amount = 10;
    order.duration = DURATION_DAY;
    order.orderType = ORDER_TYPE_STOP_LIMIT;
    order.stopPrice = 50;
    order.price = 49;
    ASSERT_TRUE(order.IsValid());
    auto placed = std::make_shared<std::promise<bool>>();
    feed->PlaceOrderTask(order, [placed](bool ok, const OrderResult& result)
                         { placed->set_value(ok && result.success); });
    auto future = placed->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(future.get());

    const auto cache = CacheOf<CTavroOrders>("ACC-2");
    ASSERT_TRUE(cache);
    ASSERT_TRUE(Eventually([&] { return cache->CountEntries() == 1; }));
    const BrokerOrderEntry entry = cache->CopyEntries().front();
    EXPECT_EQ(entry.orderType, ORDER_TYPE_STOP_LIMIT);
    EXPECT_EQ(entry.stopPrice, 50);
    EXPECT_EQ(entry.price, 49);
    EXPECT_EQ(entry.amount, 10);
    {
        // The account view's Currency column shows the group's currency.
        std::lock_guard guard(cache->GetLock());
        ASSERT_EQ(cache->Groups().size(), 1u);
        EXPECT_EQ(cache->Groups().front()->currency, "USD");
    }
    EXPECT_TRUE(Eventually([&] { return HasSignal("ACC-2/2") && HasSignal("ACC-2/128"); }));
    EXPECT_EQ(CacheOf<CTavroOrders>("ACC-1")->CountEntries(), 0);
}

// The positions stream keeps each account's net positions: a record that names its net position
// adds or updates it and is announced; the many records that name none leave them alone.
TEST_F(AccountStreamTest, NetPositionsFollowThePositionsStream)
{
    const auto net = CacheOf<CTavroNetPositions>("ACC-2");
    const auto positions = CacheOf<CTavroPositions>("ACC-2");
    ASSERT_TRUE(net && positions);
    EXPECT_TRUE(CacheOf<CTavroNetPositions>("ACC-1")->CopyNetPositions().empty());
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"8","NetPositionId":"101__Stock",
        "PositionBase":{"AccountId":"ACC-2","Uic":101,"AssetType":"Stock","Amount":10},
        "PositionView":{"CurrentPrice":12},"DisplayAndFormat":{"Symbol":"AAA","Decimals":2}})")));
    ASSERT_TRUE(Eventually([&] { return net->CopyNetPositions().size() == 1; }));
    EXPECT_EQ(net->CopyNetPositions()[0].symbol, "AAA");
    EXPECT_EQ(net->CopyNetPositions()[0].netPositionId, "101__Stock");
    EXPECT_TRUE(Eventually([&] { return HasSignal("ACC-2/1"); }));
    // Both caches took the record; it is announced once.
    EXPECT_EQ(CountSignal("ACC-2/1"), 1);

    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"8","PositionView":{"CurrentPrice":13}})")));
    ASSERT_TRUE(Eventually(
        [&]
        {
            const auto copies = positions->CopyPositions();
            return copies.size() == 1 && copies[0].currentPrice == 13;
        }));
    EXPECT_EQ(net->CopyNetPositions().size(), 1u);
    EXPECT_TRUE(CacheOf<CTavroNetPositions>("ACC-1")->CopyNetPositions().empty());

    // A second position in the instrument; the net position goes with the last of the two.
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"9","NetPositionId":"101__Stock",
        "PositionBase":{"AccountId":"ACC-2","Uic":101,"AssetType":"Stock","Amount":5},
        "PositionView":{"CurrentPrice":13}})")));
    ASSERT_TRUE(Eventually([&] { return positions->Count() == 2; }));
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"8","__meta_deleted":true})")));
    ASSERT_TRUE(Eventually([&] { return positions->Count() == 1; }));
    EXPECT_EQ(net->CopyNetPositions().size(), 1u);
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"9","__meta_deleted":true})")));
    EXPECT_TRUE(Eventually([&] { return net->CopyNetPositions().empty(); }));
}

// Receivers of the account-data signal may take any lock: the cache holds none while it
// raises the signal.
TEST_F(AccountStreamTest, TheSignalRunsWithoutTheAccountOrCacheLocks)
{
    const auto cache = CacheOf<CTavroPositions>("ACC-1");
    ASSERT_TRUE(cache);
    watched = cache;
    checkLocks = true;
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"7","PositionBase":{"AccountId":"ACC-1","Uic":101,
                                                "AssetType":"Stock","Amount":100}})")));
    ASSERT_TRUE(Eventually([&] { return HasSignal("ACC-1/128"); }));
    EXPECT_EQ(cache->Count(), 1u);
    EXPECT_GE(checked.load(), 2);
    EXPECT_EQ(lockedOut.load(), 0);

    // A later delta without the account reaches it through the position's id.
    ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"7","__meta_deleted":true})")));
    EXPECT_TRUE(Eventually([&] { return cache->Count() == 0; }));
}

// A table reading under the account lock sees no delta half-applied: the cache waits.
TEST_F(AccountStreamTest, ReadersUnderTheAccountLockExcludeTheWriters)
{
    const auto cache = CacheOf<CTavroPositions>("ACC-1");
    ASSERT_TRUE(cache);
    {
        std::lock_guard reader(feed->GetAccountLock());
        ASSERT_TRUE(broker.PushPositions(Parse(R"({"PositionId":"8","PositionBase":{"AccountId":"ACC-1",
                                                    "Uic":101,"AssetType":"Stock","Amount":5}})")));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(cache->Positions().empty());
    }
    EXPECT_TRUE(Eventually([&] { return cache->Count() == 1; }));
}

TEST_F(AccountStreamTest, AccountsByKeyAndIndex)
{
    std::lock_guard guard(feed->GetAccountLock());
    std::vector<TavroAccount>& accounts = feed->GetAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(FindAccountByKey(accounts, "key-ACC-2"), &accounts[1]);
    EXPECT_EQ(FindAccountByKey(accounts, "key-NONE"), nullptr);
    EXPECT_EQ(FindAccountIndex(accounts, "ACC-2"), 1);
    EXPECT_EQ(FindAccountIndex(accounts, "ACC-9"), -1);

    // Balances nobody sent stay missing.
    AccountBalances sent;
    AccountBalances unsent;
    EXPECT_EQ(unsent.values[0], DBL_MIN);
    EXPECT_FALSE(BalancesDiffer(sent, unsent));
    sent.values[8] = 0;
    EXPECT_TRUE(BalancesDiffer(sent, unsent));
}

// A broker that fills: a marketable order leaves the working orders and becomes a position at
// the quote; one that is not stays working; selling what is held closes the position.
TEST_F(AccountStreamTest, MarketableOrdersFillIntoPositionsAndOthersStayWorking)
{
    FillAtFixedQuotes();
    const auto place = [this](LegAction legAction, OrderTypeCode orderType, double price)
    { EXPECT_TRUE(PlaceTenShares(legAction, orderType, price)); };
    const auto orders = CacheOf<CTavroOrders>("ACC-2");
    const auto positions = CacheOf<CTavroPositions>("ACC-2");
    ASSERT_TRUE(orders && positions);

    place(LEG_BUY, ORDER_TYPE_LIMIT, 49.00); // below the ask: works
    ASSERT_TRUE(Eventually([&] { return orders->CountEntries() == 1; }));
    EXPECT_EQ(broker.orders.size(), 1u) << "kept for a later subscription";

    place(LEG_BUY, ORDER_TYPE_MARKET, 0);
    ASSERT_TRUE(Eventually([&] { return positions->Count() == 1; }));
    const BrokerPosition bought = positions->CopyPositions().front();
    EXPECT_EQ(CachedNetPositionIds("ACC-2"), BrokerNetPositionIds("ACC-2"));
    EXPECT_EQ(CachedNetPositionIds("ACC-2").size(), 1u);
    EXPECT_EQ(bought.instrumentId, 101);
    EXPECT_EQ(bought.amount, 10);
    EXPECT_NEAR(bought.openPrice, 50.10, 1e-9) << "bought at the ask";
    EXPECT_TRUE(Eventually([&] { return orders->CountEntries() == 1; })) << "the filled order is gone";

    place(LEG_SELL, ORDER_TYPE_LIMIT, 49.50); // at or below the bid: fills
    EXPECT_TRUE(Eventually([&] { return positions->Count() == 0; })) << "sold out";
    EXPECT_EQ(broker.positions.size(), 0u);
    EXPECT_TRUE(Eventually([&] { return CachedNetPositionIds("ACC-2") == BrokerNetPositionIds("ACC-2"); }))
        << "the closed position's net position goes with it";
    EXPECT_EQ(orders->CountEntries(), 1);
}

// An account with a cash ledger is kept as a broker keeps one: a fill takes its value and the
// commission from the cash, the positions follow the market with their profit and loss (an
// option contract is 100 shares) and greeks, and the balances follow both.
TEST_F(AccountStreamTest, ALedgerAccountsPositionsAndBalancesFollowItsFillsAndTheMarket)
{
    FillAtFixedQuotes();
    broker.SetAccountCash("ACC-2", 10000.0);
    const auto balance = [this](int value)
    {
        AccountBalances balances;
        return feed->ReadBalances("ACC-2", balances) ? balances.values[static_cast<std::size_t>(value)] : 0.0;
    };
    const auto positions = CacheOf<CTavroPositions>("ACC-2");
    ASSERT_TRUE(positions);

    ASSERT_TRUE(PlaceTenShares(LEG_BUY, ORDER_TYPE_MARKET, 0));
    // 10 shares at the ask and the commission; the shares at their price, less the estimate of
    // the commission to close them.
    ASSERT_TRUE(Eventually([&] { return balance(0) == 10000.0 - 501.0 - FakeBroker::kOrderCommission; }));
    EXPECT_EQ(balance(3), 501.0);
    EXPECT_EQ(balance(7), 10000.0 - 501.0 - FakeBroker::kOrderCommission + 501.0 - 5.0);

    // A written option joins; the market moves both.
    {
        Json::Value written;
        ASSERT_TRUE(ParseBrokerJson(R"({"PositionId":"77","NetPositionId":"5001__StockOption",
            "PositionBase":{"AccountId":"ACC-2","Uic":5001,"AssetType":"StockOption","Amount":-2,
            "OpenPrice":1.50,"Status":"Open"},"PositionView":{"CurrentPrice":1.50}})",
                                    written));
        broker.positions.append(written);
        ASSERT_TRUE(broker.PushPositions(written));
    }
    ASSERT_TRUE(Eventually([&] { return positions->Count() == 2; }));
    EXPECT_GT(broker.MarkToMarket(
                  [](int uic, const std::string&, double& price, Json::Value& greeks)
                  {
                      price = uic == 101 ? 52.0 : 2.0;
                      if (uic != 101)
                          greeks["InstrumentDelta"] = -0.4;
                      return true;
                  }),
              0);
    ASSERT_TRUE(Eventually(
        [&]
        {
            for (const BrokerPosition& position : positions->CopyPositions())
                if (position.positionId == 77 && position.delta == -0.4)
                    return true;
            return false;
        }));
    for (const BrokerPosition& position : positions->CopyPositions())
        if (position.positionId == 77)
            EXPECT_EQ(position.profitLoss, (2.0 - 1.5) * -2 * 100) << "two contracts of 100 shares";
        else
            EXPECT_NEAR(position.profitLoss, (52.0 - 50.10) * 10, 1e-9);
    const double cash = 10000.0 - 501.0 - FakeBroker::kOrderCommission;
    ASSERT_TRUE(Eventually([&] { return balance(4) == -400.0; })) << "the written option's value";
    EXPECT_EQ(balance(3), 520.0);
    EXPECT_EQ(balance(7), cash + 520.0 - 400.0 - 10.0);
    EXPECT_EQ(balance(8), cash - 400.0) << "the written option's value is held back";
}

namespace accountstream_test
{
// The account snapshots name an instrument the feed has not met (ZZZ is only found by a search),
// so the caches ask the broker for it; the broker holds that answer.
class AccountSnapshotTest : public StreamingFixture
{
protected:
    void StartWithHeldInstrument(const char* positions, const char* orders)
    {
        ParseBrokerJson(positions, broker.positions);
        ParseBrokerJson(orders, broker.orders);
        broker.HoldCalls("ref/v1/instruments/details");
        StartFeed();
        InstallAccountCaches(*feed);
        ASSERT_TRUE(feed->ReadClientKey());
        ASSERT_TRUE(feed->FetchAccounts());
        feed->StartStreaming();
        ASSERT_TRUE(Eventually([&] { return broker.CountCalls("GET", "ref/v1/instruments/details") >= 1; }));
    }

    void TearDown() override
    {
        broker.ReleaseCalls();
        SetAccountCacheFactory(nullptr);
        StreamingFixture::TearDown();
    }

    std::size_t CountOf(const std::string& accountId, bool orders)
    {
        std::lock_guard guard(feed->GetAccountLock());
        TavroAccount* account = feed->FindAccountExact(accountId);
        if (account == nullptr)
            return 0;
        if (orders)
            return static_cast<std::size_t>(
                std::dynamic_pointer_cast<CTavroOrders>(account->orderCache)->CountEntries());
        return std::dynamic_pointer_cast<CTavroPositions>(account->positionCache)->Count();
    }
};
} // namespace accountstream_test

using accountstream_test::AccountSnapshotTest;

// Windows read the accounts under the account lock on the UI thread: a snapshot's instrument
// look-up, which waits on the broker, must not hold it.
TEST_F(AccountSnapshotTest, APositionsInstrumentLookUpLeavesTheAccountsReadable)
{
    StartWithHeldInstrument(R"([{"PositionId":"91","PositionBase":{"AccountId":"ACC-1","Uic":109,
                                  "AssetType":"Stock","Amount":3}}])",
                            "[]");
    EXPECT_TRUE(accountstream_test::FreeForOthers(feed->GetAccountLock()));
    broker.ReleaseCalls();
    EXPECT_TRUE(Eventually([&] { return CountOf("ACC-1", false) == 1; }));
}

TEST_F(AccountSnapshotTest, AnOrdersInstrumentLookUpLeavesTheAccountsReadable)
{
    StartWithHeldInstrument("[]", R"([{"OrderId":"92","AccountId":"ACC-1","Uic":109,"AssetType":"Stock",
                                        "BuySell":"Buy","Amount":5,"OpenOrderType":"Limit","Price":18}])");
    EXPECT_TRUE(accountstream_test::FreeForOthers(feed->GetAccountLock()));
    broker.ReleaseCalls();
    EXPECT_TRUE(Eventually([&] { return CountOf("ACC-1", true) == 1; }));
}
