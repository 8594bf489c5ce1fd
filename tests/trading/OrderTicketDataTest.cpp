/*
 * Checks which order records IsValid() accepts and the exact JSON that ToJson() writes.
 * StockOrder(), OptionOrder() and MultiLegOrder() each return a new valid order, and a test
 * changes the fields it is about before asking for the result, so nothing passes from one test to
 * the next. Bodies are compared as text, whole or by a fragment, which makes key order, spacing
 * and number format part of the check. Body() does not validate, so tests that depend on a valid
 * order assert it themselves.
 */
#include "trading/OrderTicketData.h"

#include "core/util/DateTime.h"
#include "tests/support/TestLocale.h"

#include <gtest/gtest.h>

#include <functional>

namespace orderticketdata_test
{
// A valid stock Market order: buy 100 of instrument 12, day order.
OrderTicketData StockOrder()
{
    OrderTicketData order;
    order.kind = ORDER_KIND_STOCK;
    order.accountKey = "key-1";
    order.instrumentId = 12;
    order.legActions = {LEG_BUY};
    order.amount = 100;
    order.duration = DURATION_DAY;
    order.orderType = ORDER_TYPE_MARKET;
    return order;
}

// Keeps the stock order's account, instrument 12, day duration and Market type, and turns it into
// a sale to open of 2 calls.
OrderTicketData OptionOrder()
{
    OrderTicketData order = StockOrder();
    order.kind = ORDER_KIND_OPTION;
    order.legActions = {LEG_SELL_TO_OPEN};
    order.amount = 2;
    order.strike = 42.5;
    order.isCall = true;
    // Midnight in local time, which the body must write as the calendar date 05-Mar-2027.
    order.expiry = MakeLocalTime(2027, 3, 5, 0, 0, 0);
    return order;
}

// Entry i of the four leg lists describes leg i, so a leg is added or removed in all of them
// together. The order-level amount and instrument are not set, because each leg carries its own.
OrderTicketData MultiLegOrder()
{
    OrderTicketData order;
    order.kind = ORDER_KIND_MULTI_LEG;
    order.accountKey = "key-1";
    order.legActions = {LEG_BUY_TO_OPEN, LEG_SELL_TO_OPEN};
    order.legAmounts = {1, 1};
    order.legTexts = {"AAA Mar2027 40 C", "AAA Mar2027 45 C"};
    order.legInstrumentIds = {9001, 9002};
    order.duration = DURATION_GOOD_TILL_CANCEL;
    order.orderType = ORDER_TYPE_LIMIT;
    order.price = 1.25;
    return order;
}

// Setting precheck adds the FieldGroups list at the end of the body.
std::string Body(const OrderTicketData& order, bool precheck = false)
{
    std::string out;
    order.ToJson(out, precheck);
    return out;
}
} // namespace orderticketdata_test

using namespace orderticketdata_test;

TEST(OrderTicketDataTest, Validation)
{
    // Each case builds its order through a function, so a change made for one cannot reach
    // another. Apart from the fresh record, a case starts from a valid order and varies one
    // aspect, so its name points to the rule that failed.
    struct Case
    {
        const char* name;
        std::function<OrderTicketData()> make;
        bool valid;
    } cases[] = {
        {"fresh record", [] { return OrderTicketData(); }, false},
        {"stock market order", [] { return StockOrder(); }, true},
        {"good till date",
         []
         {
             // Good till date is a duration the enums know, but a ticket order with it is refused.
             auto o = StockOrder();
             o.duration = DURATION_GOOD_TILL_DATE;
             return o;
         },
         false},
        {"unset duration",
         []
         {
             auto o = StockOrder();
             o.duration = DURATION_UNSET;
             return o;
         },
         false},
        {"unset order type",
         []
         {
             auto o = StockOrder();
             o.orderType = ORDER_TYPE_UNSET;
             return o;
         },
         false},
        {"no account key",
         []
         {
             auto o = StockOrder();
             o.accountKey.clear();
             return o;
         },
         false},
        {"unset kind",
         []
         {
             auto o = StockOrder();
             o.kind = ORDER_KIND_UNSET;
             return o;
         },
         false},
        {"instrument id 0",
         []
         {
             auto o = StockOrder();
             o.instrumentId = 0;
             return o;
         },
         false},
        {"limit price 0",
         []
         {
             // A limit of 0 counts as no price, while the limit of -1 below is valid. The rule is
             // therefore about a missing price, not about its sign.
             auto o = StockOrder();
             o.orderType = ORDER_TYPE_LIMIT;
             o.price = 0;
             return o;
         },
         false},
        {"limit price unset",
         []
         {
             auto o = StockOrder();
             o.orderType = ORDER_TYPE_LIMIT;
             return o;
         },
         false},
        {"limit price negative",
         []
         {
             auto o = StockOrder();
             o.orderType = ORDER_TYPE_LIMIT;
             o.price = -1;
             return o;
         },
         true},
        {"stop without stop price",
         []
         {
             // The price of 5 must not stand in for the missing stop price.
             auto o = StockOrder();
             o.orderType = ORDER_TYPE_STOP;
             o.price = 5;
             return o;
         },
         false},
        {"stop limit without limit",
         []
         {
             // The reverse case: the trigger is there, but the limit that the type also needs is
             // not.
             auto o = StockOrder();
             o.orderType = ORDER_TYPE_STOP_LIMIT;
             o.stopPrice = 5;
             return o;
         },
         false},
        {"stop limit",
         []
         {
             auto o = StockOrder();
             o.orderType = ORDER_TYPE_STOP_LIMIT;
             o.stopPrice = 5;
             o.price = 4.9;
             return o;
         },
         true},
        {"debit without price",
         []
         {
             // MultiLegOrder() comes with a price of 1.25, so it has to be taken away here.
             // DBL_MIN, the smallest positive normal double, marks a number as unset; a plain -1
             // could not serve, since it is a valid limit.
             auto o = MultiLegOrder();
             o.orderType = ORDER_TYPE_DEBIT;
             o.price = DBL_MIN;
             return o;
         },
         false},
        {"amount 0",
         []
         {
             // An amount of 0 counts as set and passes, unlike the DBL_MIN in the next case.
             // Prices differ from this, since a limit of 0 is refused.
             auto o = StockOrder();
             o.amount = 0;
             return o;
         },
         true},
        {"amount unset",
         []
         {
             auto o = StockOrder();
             o.amount = DBL_MIN;
             return o;
         },
         false},
        {"single leg without action",
         []
         {
             auto o = StockOrder();
             o.legActions.clear();
             return o;
         },
         false},
        {"single leg with two actions",
         []
         {
             // A stock order has a single leg, so it needs exactly one action: none, as in the
             // case before, and two are both refused.
             auto o = StockOrder();
             o.legActions = {LEG_BUY, LEG_SELL};
             return o;
         },
         false},
        {"single leg unknown action",
         []
         {
             auto o = StockOrder();
             o.legActions = {LEG_UNKNOWN};
             return o;
         },
         false},
        {"multi-leg", [] { return MultiLegOrder(); }, true},
        {"multi-leg without amount check",
         []
         {
             // With legs the order-level amount is not looked at. The entries in legAmounts count
             // instead, and the case that lacks one is refused.
             auto o = MultiLegOrder();
             o.amount = DBL_MIN;
             return o;
         },
         true},
        {"multi-leg missing instrument id",
         []
         {
             // Three actions and three amounts stand against two instrument ids, so the third leg
             // has no instrument and the order is refused.
             auto o = MultiLegOrder();
             o.legActions.push_back(LEG_BUY_TO_OPEN);
             o.legAmounts.push_back(1);
             return o;
         },
         false},
        {"multi-leg instrument id -1",
         []
         {
             // One bad id is enough to refuse the order, even though the lists have matching
             // lengths.
             auto o = MultiLegOrder();
             o.legInstrumentIds[1] = -1;
             return o;
         },
         false},
        {"multi-leg missing amount",
         []
         {
             auto o = MultiLegOrder();
             o.legAmounts.pop_back();
             return o;
         },
         false},
        {"combo without instrument ids",
         []
         {
             // A combination needs an instrument for each leg too; complete actions and amounts do
             // not make up for the missing ids.
             auto o = MultiLegOrder();
             o.kind = ORDER_KIND_COMBINATION;
             o.legInstrumentIds.clear();
             return o;
         },
         false},
        {"combo with both legs",
         []
         {
             auto o = MultiLegOrder();
             o.kind = ORDER_KIND_COMBINATION;
             return o;
         },
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.make().IsValid(), c.valid) << c.name;
}

TEST(OrderTicketDataTest, StockBodies)
{
    // The change function edits a new StockOrder(), and body is the whole text expected, without
    // spaces and with the keys in exactly this order.
    struct Case
    {
        const char* name;
        std::function<void(OrderTicketData&)> change;
        const char* body;
    } cases[] = {
        {"market buy", [](OrderTicketData&) {},
         R"({"ManualOrder":true,"Uic":12,"AccountKey":"key-1","AssetType":"Stock","Amount":100,"BuySell":"Buy",)"
         R"("ToOpenClose":"ToOpen","OrderType":"Market","OrderRelation":"StandAlone",)"
         R"("OrderDuration":{"DurationType":"DayOrder"}})"},
        {"change of a limit sell",
         [](OrderTicketData& o)
         {
             // Setting an id turns the placement into a change and adds a quoted OrderId, which
             // the first case does not have. LEG_SELL is written as Sell and ToClose, and the
             // price must come out as 10.1 without further digits.
             o.orderId = 1234567;
             o.legActions = {LEG_SELL};
             o.orderType = ORDER_TYPE_LIMIT;
             o.price = 10.1;
             o.amount = 12.5;
             o.duration = DURATION_GOOD_TILL_CANCEL;
         },
         R"({"ManualOrder":true,"Uic":12,"AccountKey":"key-1","OrderId":"1234567","AssetType":"Stock",)"
         R"("Amount":12.5,"BuySell":"Sell","ToOpenClose":"ToClose","OrderType":"Limit","OrderRelation":"StandAlone",)"
         R"("OrderPrice":10.1,"OrderDuration":{"DurationType":"GoodTillCancel"}})"},
        {"stop buy",
         [](OrderTicketData& o)
         {
             // A stop is sent as StopIfTraded with its trigger under OrderPrice, the key that a
             // limit order uses for its limit.
             o.orderType = ORDER_TYPE_STOP;
             o.stopPrice = 51.25;
         },
         R"({"ManualOrder":true,"Uic":12,"AccountKey":"key-1","AssetType":"Stock","Amount":100,"BuySell":"Buy",)"
         R"("ToOpenClose":"ToOpen","OrderType":"StopIfTraded","OrderRelation":"StandAlone","OrderPrice":51.25,)"
         R"("OrderDuration":{"DurationType":"DayOrder"}})"},
    };
    for (const Case& c : cases)
    {
        OrderTicketData order = StockOrder();
        c.change(order);
        ASSERT_TRUE(order.IsValid()) << c.name;
        EXPECT_EQ(Body(order), c.body) << c.name;
    }
}

// A stop-limit order carries its trigger under "OrderPrice" and its limit under
// "StopLimitPrice" whatever its kind and side.
TEST(OrderTicketDataTest, StopLimitKeysAreTheSameForEveryWriterAndSide)
{
    // Works on a copy, so the caller's order stays as it was. Trigger and limit differ, 50 against
    // 49, so swapped keys would not match the fragment.
    const auto stopLimit = [](OrderTicketData order)
    {
        order.orderType = ORDER_TYPE_STOP_LIMIT;
        order.stopPrice = 50;
        order.price = 49;
        return order;
    };
    for (LegAction action : {LEG_BUY, LEG_SELL})
    {
        OrderTicketData order = StockOrder();
        order.legActions = {action};
        const std::string body = Body(stopLimit(order));
        EXPECT_NE(body.find(R"("OrderPrice":50,"StopLimitPrice":49)"), std::string::npos) << body;
    }
    for (LegAction action : {LEG_BUY_TO_OPEN, LEG_SELL_TO_CLOSE})
    {
        OrderTicketData order = OptionOrder();
        order.legActions = {action};
        const std::string body = Body(stopLimit(order));
        EXPECT_NE(body.find(R"("OrderPrice":50,"StopLimitPrice":49)"), std::string::npos) << body;
    }
    // The order's own limit of 1.25 is replaced by 49. Its body has no top-level instrument, yet
    // the two price keys must be the same as for a single leg.
    const std::string body = Body(stopLimit(MultiLegOrder()));
    EXPECT_NE(body.find(R"("OrderPrice":50,"StopLimitPrice":49)"), std::string::npos) << body;
}

TEST(OrderTicketDataTest, OptionBodies)
{
    OrderTicketData order = OptionOrder();
    EXPECT_EQ(Body(order),
              R"({"ManualOrder":true,"Uic":12,"AccountKey":"key-1","AssetType":"StockOption","Amount":2,)"
              R"("BuySell":"Sell","ToOpenClose":"ToOpen","OrderType":"Market","OrderRelation":"StandAlone",)"
              R"("OrderDuration":{"DurationType":"DayOrder"},)"
              R"("OptionData":{"PutCall":"Call","Strike":42.5,"ExpiryDate":"05-Mar-2027"}})");
    // The flag alone changes the asset type to StockIndexOption; kind and instrument stay as they
    // were.
    order.isIndexOption = true;
    order.isCall = false;
    // Written with 17 digits the sum would read 0.30000000000000004, while 16 digits round it to
    // the expected 0.3.
    order.strike = 0.1 + 0.2; // 16 significant digits, not 17
    EXPECT_EQ(
        Body(order, true),
        R"({"ManualOrder":true,"Uic":12,"AccountKey":"key-1","AssetType":"StockIndexOption","Amount":2,)"
        R"("BuySell":"Sell","ToOpenClose":"ToOpen","OrderType":"Market","OrderRelation":"StandAlone",)"
        R"("OrderDuration":{"DurationType":"DayOrder"},)"
        R"("OptionData":{"PutCall":"Put","Strike":0.3,"ExpiryDate":"05-Mar-2027"},)"
        R"("FieldGroups":["AllocationMarginImpact","Costs","MarginImpactBuySell"]})");
}

TEST(OrderTicketDataTest, MultiLegAndComboBodies)
{
    OrderTicketData order = MultiLegOrder();
    // With legs the id is written under MultiLegOrderId instead of OrderId, and the instruments
    // move into the legs as Uic.
    order.orderId = 778899;
    EXPECT_EQ(
        Body(order),
        R"({"ManualOrder":true,"AccountKey":"key-1","MultiLegOrderId":"778899","OrderType":"Limit",)"
        R"("OrderPrice":1.25,"OrderDuration":{"DurationType":"GoodTillCancel"},"Legs":[)"
        R"({"Amount":1,"AssetType":"StockOption","BuySell":"Buy","ToOpenClose":"ToOpen","Uic":9001},)"
        R"({"Amount":1,"AssetType":"StockOption","BuySell":"Sell","ToOpenClose":"ToOpen","Uic":9002}]})");

    order.orderId = 0;
    order.orderType = ORDER_TYPE_STOP;
    order.stopPrice = 3;
    const std::string stop = Body(order, true);
    EXPECT_EQ(stop.find("Price"), std::string::npos) << stop;
    EXPECT_NE(stop.find(R"("FieldGroups":["AllocationMarginImpact","Costs","MarginImpactBuySell"])"),
              std::string::npos);

    // A combo: the stock leg and the option leg, each with its asset type and instrument.
    OrderTicketData combo = MultiLegOrder();
    combo.kind = ORDER_KIND_COMBINATION;
    // LEG_BUY on the share leg is written as Buy and ToOpen, so both legs of this combo open a
    // position.
    combo.legActions = {LEG_BUY, LEG_SELL_TO_OPEN};
    combo.legAmounts = {100, 1};
    combo.legInstrumentIds = {101, 9002};
    combo.orderType = ORDER_TYPE_DEBIT;
    combo.price = 40.5;
    ASSERT_TRUE(combo.IsValid());
    EXPECT_EQ(
        Body(combo),
        R"({"ManualOrder":true,"AccountKey":"key-1","OrderType":"Debit","OrderPrice":40.5,)"
        R"("OrderDuration":{"DurationType":"GoodTillCancel"},"Legs":[)"
        R"({"Amount":100,"AssetType":"Stock","BuySell":"Buy","ToOpenClose":"ToOpen","Uic":101},)"
        R"({"Amount":1,"AssetType":"StockOption","BuySell":"Sell","ToOpenClose":"ToOpen","Uic":9002}]})");
}

// A net-priced spread carries its net price; an even one has none to carry.
TEST(OrderTicketDataTest, DebitAndCreditOrdersCarryTheirNetPrice)
{
    // The priceKey text runs from OrderType to the comma after the price. The price must therefore
    // follow the type directly, and 0.9 cannot match the start of a longer number such as 0.95.
    struct Case
    {
        OrderTypeCode type;
        const char* priceKey;
    };
    for (const Case& c : {Case{ORDER_TYPE_DEBIT, R"("OrderType":"Debit","OrderPrice":0.9,)"},
                          Case{ORDER_TYPE_CREDIT, R"("OrderType":"Credit","OrderPrice":0.9,)"}})
    {
        OrderTicketData order = MultiLegOrder();
        order.orderType = c.type;
        order.price = 0.9;
        ASSERT_TRUE(order.IsValid());
        EXPECT_NE(Body(order).find(c.priceKey), std::string::npos) << Body(order);
        // The precheck body must carry the same net price, so that the check is made on the order
        // that will be placed.
        EXPECT_NE(Body(order, true).find(c.priceKey), std::string::npos);
    }
}

TEST(OrderTicketDataTest, NumbersIgnoreTheUserLocale)
{
    // Without a locale that uses a decimal comma the check would pass whatever the writer does, so
    // the test is skipped instead.
    if (!test_locale::EnsureLocale("de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    // Has to be in force before Body() writes the number. A writer that followed it would give
    // 2,5, which is not a single JSON number.
    test_locale::ScopedLocale locale("de_DE.UTF-8");
    OrderTicketData order = StockOrder();
    order.amount = 2.5;
    EXPECT_NE(Body(order).find(R"("Amount":2.5,)"), std::string::npos) << Body(order);
}
