/*
 * Feeds order messages to the order cache and checks the entries, groups and signals that result.
 * ApplyUpdate takes a full order or a change holding only some fields, finds the order by its id,
 * and adds, changes or removes entries. A single order forms a group of its own; legs that share a
 * multi-leg id form one group behind a header entry. Order and Leg build the full messages, while
 * changes and deletions are written out in the tests.
 */
#include "tests/trading/CacheFixture.h"

namespace ordercache_test
{
class OrderCacheTest : public CacheFixture
{
protected:
    // The extra text is put in just before the closing brace, so it must begin with a comma.
    static std::string Order(int id, const char* buySell, const char* type, const char* extra = "")
    {
        return "{\"OrderId\":\"" + std::to_string(id) +
               "\",\"AccountId\":\"ACC-1\",\"Uic\":101,\"AssetType\":\"Stock\",\"Amount\":10,\"BuySell\":\"" +
               buySell + "\",\"OpenOrderType\":\"" + type +
               "\",\"Status\":\"Working\",\"Duration\":{\"DurationType\":\"DayOrder\"},"
               "\"OrderTime\":\"2030-03-12T14:30:00Z\",\"DisplayAndFormat\":{\"Currency\":\"USD\","
               "\"Decimals\":2}" +
               extra + "}";
    }

    // A leg of multi-leg order 500.
    static std::string Leg(int id, int uic, const char* buySell)
    {
        // The shared MultiLegOrderId of 500 is what joins the legs, and the price stands in the
        // details, not on the leg.
        return "{\"OrderId\":\"" + std::to_string(id) +
               "\",\"AccountId\":\"ACC-1\",\"Uic\":" + std::to_string(uic) +
               ",\"AssetType\":\"StockOption\",\"Amount\":1,\"BuySell\":\"" + buySell +
               "\",\"ToOpenClose\":\"ToOpen\",\"OpenOrderType\":\"Limit\",\"Status\":\"Working\","
               "\"MultiLegOrderDetails\":{\"MultiLegOrderId\":\"500\",\"Amount\":1,\"BuySell\":\"Buy\","
               "\"Price\":1.2}}";
    }

    std::vector<std::int32_t> Ids()
    {
        std::vector<std::int32_t> ids;
        for (const BrokerOrderEntry& entry : cache.CopyEntries())
            ids.push_back(entry.orderId);
        return ids;
    }

    // Built before SetUp adds the instruments. That works because the lookup goes to the fixture's
    // table when it is called.
    CTavroOrders cache{Context()};
};
} // namespace ordercache_test

using ordercache_test::OrderCacheTest;

TEST_F(OrderCacheTest, NewOrdersKeepSellAmountsNegativeAndStopLimitPrices)
{
    EXPECT_TRUE(cache.ApplyUpdate(Parse(Order(1, "Sell", "Limit", ",\"Price\":12.5"))));
    EXPECT_TRUE(
        cache.ApplyUpdate(Parse(Order(2, "Buy", "StopLimit", ",\"Price\":50,\"StopLimitPrice\":49"))));
    EXPECT_TRUE(cache.ApplyUpdate(Parse(Order(3, "Buy", "StopIfTraded", ",\"Price\":51"))));
    // Each new order raises 2 and then 128.
    EXPECT_EQ(TakeSignals(), (std::vector<std::string>{"ACC-1/2", "ACC-1/128", "ACC-1/2", "ACC-1/128",
                                                       "ACC-1/2", "ACC-1/128"}));
    const auto entries = cache.CopyEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].amount, -10);
    EXPECT_EQ(entries[0].action, LEG_SELL);
    EXPECT_EQ(entries[0].price, 12.5);
    EXPECT_EQ(entries[0].status, ORDER_STATUS_WORKING);
    EXPECT_EQ(entries[0].duration, DURATION_DAY);
    EXPECT_TRUE(entries[0].linkable);
    EXPECT_NE(entries[0].orderTime, -1);
    // For a stop-limit order the message's Price is the stop and StopLimitPrice is the limit: 50
    // goes to stopPrice and 49 to price. A plain stop order has only its Price, which also goes to
    // stopPrice.
    EXPECT_EQ(entries[1].stopPrice, 50);
    EXPECT_EQ(entries[1].price, 49);
    EXPECT_EQ(entries[2].stopPrice, 51);
    EXPECT_EQ(cache.Groups()[0]->currency, "USD");

    // A change keeps the sell negative and reads a stop-limit's prices the same way.
    EXPECT_TRUE(
        cache.ApplyUpdate(Parse(R"({"OrderId":"1","Amount":20,"Status":"WorkingLockedChangePending"})")));
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"OrderId":"2","Price":48,"StopLimitPrice":47.5})")));
    EXPECT_EQ(TakeSignals(), (std::vector<std::string>{"ACC-1/2", "ACC-1/128", "ACC-1/2", "ACC-1/128"}));
    const auto changed = cache.CopyEntries();
    // The change names neither the side nor the order type, so both come from the entry already
    // held: 20 on a sell becomes -20, and order 2 is still read as a stop-limit.
    EXPECT_EQ(changed[0].amount, -20);
    EXPECT_EQ(changed[0].status, ORDER_STATUS_WORKING_LOCKED_CHANGE_PENDING);
    EXPECT_EQ(changed[1].stopPrice, 48);
    EXPECT_EQ(changed[1].price, 47.5);

    // The distance to the market alone is no history.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"OrderId":"3","DistanceToMarket":0.4})")));
    EXPECT_EQ(TakeSignals(), std::vector<std::string>{"ACC-1/2"});

    // A deletion removes the order's group.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"OrderId":"3","__meta_deleted":true})")));
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(cache.Groups().size(), 2u);
}

TEST_F(OrderCacheTest, MultiLegOrdersAreOneGroupWithTheirHeader)
{
    cache.ApplyUpdate(Parse(Leg(501, 9001, "Buy")));
    cache.ApplyUpdate(Parse(Leg(502, 9002, "Sell")));
    ASSERT_EQ(cache.Groups().size(), 1u);
    auto entries = cache.CopyEntries();
    // Two legs make three entries: the header comes first and takes the multi-leg id as its order
    // id, then the legs in order of arrival.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].entryKind, ORDER_ENTRY_MULTI_LEG_HEADER);
    EXPECT_EQ(entries[0].orderId, 500);
    EXPECT_EQ(entries[0].instrument, &instruments[101]); // the legs' underlying
    EXPECT_EQ(entries[0].price, 1.2);
    EXPECT_EQ(entries[2].amount, -1);
    TakeSignals();

    // A leg's change carries the order's new price to the header.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"OrderId":"502","Status":"WorkingLockedChangePending",
                                           "MultiLegOrderDetails":{"MultiLegOrderId":"500","Price":1.4}})")));
    entries = cache.CopyEntries();
    EXPECT_EQ(entries[0].price, 1.4);
    EXPECT_EQ(entries[2].status, ORDER_STATUS_WORKING_LOCKED_CHANGE_PENDING);

    // Deleting the legs one by one: the last one takes the header and the group with it.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"OrderId":"501","__meta_deleted":true})")));
    // The header stays as long as one leg is left.
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{500, 502}));
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"OrderId":"502","__meta_deleted":true})")));
    EXPECT_TRUE(cache.Groups().empty());
    EXPECT_EQ(cache.CountEntries(), 0);
}

TEST_F(OrderCacheTest, UnknownAndIgnoredDeltas)
{
    // Without an order id nothing matches and nothing is added, but the lists are announced.
    EXPECT_TRUE(cache.ApplyUpdate(Parse(R"({"Status":"Working"})")));
    EXPECT_EQ(TakeSignals(), (std::vector<std::string>{"ACC-1/2", "ACC-1/128"}));
    EXPECT_EQ(cache.CountEntries(), 0);
    // An order of an instrument the broker does not know is not shown.
    cache.ApplyUpdate(Parse(R"({"OrderId":"9","Uic":4242,"AssetType":"Stock","Amount":1})"));
    // Instrument 4242 is not in the fixture's table, so the lookup gives null and no entry is
    // made.
    EXPECT_EQ(cache.CountEntries(), 0);
    // The deletion of an order no longer held brings nothing back, and looks nothing up.
    const int before = lookups;
    cache.ApplyUpdate(Parse(R"({"OrderId":"1","Uic":101,"__meta_deleted":true})"));
    EXPECT_EQ(cache.CountEntries(), 0);
    EXPECT_EQ(lookups, before);

    cache.ApplyUpdate(Parse(Order(1, "Buy", "Market")));
    TakeSignals();
    // While this is set, ApplyUpdate returns false, changes nothing and raises no signal, for a
    // deletion as for a new order.
    cache.ignoreUpdates = true;
    EXPECT_FALSE(cache.ApplyUpdate(Parse(R"({"OrderId":"1","__meta_deleted":true})")));
    EXPECT_FALSE(cache.ApplyUpdate(Parse(Order(2, "Buy", "Market"))));
    EXPECT_EQ(Ids(), std::vector<std::int32_t>{1});
    EXPECT_TRUE(TakeSignals().empty());
}

// The order id decides whether an entry takes over another's values. With a different id the call
// returns false and the amount stays at -5 instead of becoming 7.
TEST_F(OrderCacheTest, UpdateFromCopiesOnlyTheSameOrder)
{
    BrokerOrderEntry shown;
    shown.orderId = 1;
    shown.instrumentId = 101;
    BrokerOrderEntry fresh = shown;
    fresh.amount = -5;
    fresh.status = ORDER_STATUS_FILLED;
    EXPECT_TRUE(shown.UpdateFrom(fresh));
    EXPECT_EQ(shown.amount, -5);
    EXPECT_EQ(shown.status, ORDER_STATUS_FILLED);
    fresh.orderId = 2;
    fresh.amount = 7;
    EXPECT_FALSE(shown.UpdateFrom(fresh));
    EXPECT_EQ(shown.amount, -5);
}
