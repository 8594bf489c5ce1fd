#include "tests/trading/AccountTableFixture.h"

#include "core/store/FlexiStore.h"
#include "trading/account/OrderTable.h"

namespace ordertable_test
{
class OrderTableTest : public AccountTableFixture
{
protected:
    void SetUp() override
    {
        AccountTableFixture::SetUp();
        ASSERT_TRUE(
            table.Create(nullptr, "Orders", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 300), &parent, 101));
    }

    static std::string Order(int id, const char* status = "Working", double price = 12.5)
    {
        return "{\"OrderId\":\"" + std::to_string(id) +
               "\",\"AccountId\":\"ACC-1\",\"Uic\":101,\"AssetType\":\"Stock\",\"Amount\":10,\"BuySell\":"
               "\"Buy\","
               "\"OpenOrderType\":\"Limit\",\"Price\":" +
               std::to_string(price) + ",\"Status\":\"" + status +
               "\",\"Duration\":{\"DurationType\":\"DayOrder\"},\"DisplayAndFormat\":{\"Currency\":\"USD\","
               "\"Decimals\":2}}";
    }

    // A leg of multi-leg order 500.
    static std::string Leg(int id, int uic, const char* buySell)
    {
        return "{\"OrderId\":\"" + std::to_string(id) +
               "\",\"AccountId\":\"ACC-1\",\"Uic\":" + std::to_string(uic) +
               ",\"AssetType\":\"StockOption\",\"Amount\":1,\"BuySell\":\"" + buySell +
               "\",\"ToOpenClose\":\"ToOpen\",\"OpenOrderType\":\"Limit\",\"Status\":\"Working\","
               "\"MultiLegOrderDetails\":{\"MultiLegOrderId\":\"500\",\"Amount\":1,\"BuySell\":\"Buy\","
               "\"Price\":1.2}}";
    }

    void Fill()
    {
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Order(1))));
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Leg(501, 9001, "Buy"))));
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Leg(502, 9002, "Sell"))));
    }

    const CTavroOrderRow* RowOf(std::int32_t orderId)
    {
        for (int i = 0; i < table.Table().GetVisibleRowCount(); ++i)
            if (const CTavroOrderRow* row = table.GetOrderAt(i); row && row->entry.orderId == orderId)
                return row;
        return nullptr;
    }

    std::string NoticeText()
    {
        auto* notice = dynamic_cast<CMXNotificationRow*>(table.Table().GetRowAt(0));
        return notice ? notice->text : std::string();
    }

    CTavroOrderTable table{Source(), {}, {}};
};
} // namespace ordertable_test

using ordertable_test::OrderTableTest;

TEST_F(OrderTableTest, AMultiLegOrderIsOneRowWithItsLegsAndChangesRefreshInPlace)
{
    table.Refresh(0, true);
    EXPECT_EQ(NoticeText(), CTavroOrderTable::kNoOrdersText);

    Fill();
    table.Refresh(0, false);
    EXPECT_EQ(table.Table().GetTopLevelRowCount(), 2);
    EXPECT_EQ(table.Table().GetRowCountWithChildren(), 4);
    const int rebuilds = table.GetRebuildCount();

    // Expand the multi-leg order; a status change keeps the same rows and their expansion.
    for (int i = 0; i < table.Table().GetTopLevelRowCount(); ++i)
        if (table.Table().GetTopLevelRow(i)->HasChildren())
            table.Table().ToggleExpandRow(i);
    ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Order(1, "Filled"))));
    const CTavroOrderRow* before = RowOf(1);
    table.Refresh(0, false);
    EXPECT_EQ(table.GetRebuildCount(), rebuilds);
    EXPECT_EQ(RowOf(1), before);
    EXPECT_EQ(OrderCellText(*RowOf(1), 10), OrderStatusDisplayText(ORDER_STATUS_FILLED));
    EXPECT_NE(RowOf(501), nullptr) << "the expanded legs stay shown";

    // A new order rebuilds, and the multi-leg row stays expanded.
    ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Order(2))));
    table.Refresh(0, false);
    EXPECT_EQ(table.GetRebuildCount(), rebuilds + 1);
    EXPECT_EQ(table.Table().GetTopLevelRowCount(), 3);
    EXPECT_NE(RowOf(501), nullptr);

    table.ShowNetworkError();
    EXPECT_EQ(NoticeText(), CTavroOrderTable::kNetworkErrorText);
    table.Refresh(0, false);
    EXPECT_EQ(table.Table().GetTopLevelRowCount(), 3);
}

TEST_F(OrderTableTest, LegRowsLeaveTheOrderCellsEmptyAndUnknownAssetTypesShowNothing)
{
    Fill();
    instruments[9002].assetTypeCode = ASSET_MUTUAL_FUND;
    table.Refresh(0, true);
    table.Table().ToggleExpandRow(1);
    const CTavroOrderRow* header = nullptr;
    for (int i = 0; i < table.Table().GetTopLevelRowCount(); ++i)
        if (table.Table().GetTopLevelRow(i)->HasChildren())
            header = dynamic_cast<CTavroOrderRow*>(table.Table().GetTopLevelRow(i));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(OrderCellText(*header, 2), "Strategy");
    EXPECT_EQ(OrderCellText(*header, 6), "");
    const auto* leg = dynamic_cast<CTavroOrderRow*>(header->GetChild(0));
    ASSERT_NE(leg, nullptr);
    for (int column : {8, 9, 10})
        EXPECT_EQ(OrderCellText(*leg, column), "") << column;
    EXPECT_EQ(OrderCellText(*leg, 1), "AAA/21G25C150");
    EXPECT_EQ(OrderCellText(*dynamic_cast<CTavroOrderRow*>(header->GetChild(1)), 2), "");
}

TEST_F(OrderTableTest, AnyRowOfAMultiLegOrderCancelsTheWholeOrderInItsOwnAccount)
{
    Fill();
    table.Refresh(0, true);
    for (int i = 0; i < table.Table().GetTopLevelRowCount(); ++i)
        if (table.Table().GetTopLevelRow(i)->HasChildren())
            table.Table().ToggleExpandRow(i);
    std::vector<OrderCancelRequest> sent;
    table.runCancel = [&](const OrderCancelRequest& request) { sent.push_back(request); };
    for (int i = 0; i < table.Table().GetVisibleRowCount(); ++i)
        table.CancelOrderAt(i);
    ASSERT_EQ(sent.size(), 4u);
    for (const OrderCancelRequest& request : sent)
    {
        EXPECT_EQ(request.accountKey, "key-ACC-1");
        if (request.multiLeg == 0)
            EXPECT_EQ(request.orderId, 1);
        else
            EXPECT_EQ(request.orderId, 500) << request.orderText;
    }

    // The row's account has gone: the cancel names no account rather than another one.
    accounts[0].accountId = "ACC-OTHER";
    OrderCancelRequest request;
    ASSERT_TRUE(table.GetCancelRequest(0, request));
    EXPECT_EQ(request.accountKey, "");
}

TEST(OrderPriceText, EachOrderTypeShowsItsPrices)
{
    struct Case
    {
        OrderTypeCode type;
        double price, stop;
        const char* text;
    };
    const Case cases[] = {
        {ORDER_TYPE_MARKET, 1, 0, "Market"},
        {ORDER_TYPE_LIMIT, 12.5, 0, "Limit at 12.50"},
        {ORDER_TYPE_STOP, 51, 51, "Stop at 51.00"},
        {ORDER_TYPE_STOP_LIMIT, 49, 50, "Stop at 50.00 - Limit at 49.00"},
        {ORDER_TYPE_DEBIT, 1.2, 0, "Debit at 1.20"},
        {ORDER_TYPE_CREDIT, 0.8, 0, "Credit at $0.80"},
        {ORDER_TYPE_EVEN, 0, 0, "Even"},
        {ORDER_TYPE_UNSET, 0, 0, "unchanged"},
    };
    for (const Case& c : cases)
    {
        BrokerOrderEntry entry;
        entry.orderType = c.type;
        entry.price = c.price;
        entry.stopPrice = c.stop;
        std::string text = "unchanged";
        FormatOrderPriceText(text, entry, 2);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(OrderTableTest, TheLayoutFileKeepsHiddenColumnsAndAForeignFileGivesTheDefaults)
{
    EXPECT_EQ(table.Table().GetColumnCount(), CTavroOrderTable::kColumnCount);
    table.Table().RemoveColumn(7);
    ASSERT_TRUE(table.SaveLayoutFile(folder.string()));
    CTavroOrderTable second(Source(), {}, {});
    ASSERT_TRUE(second.Create(nullptr, "Orders", WS_CHILD, CRect(0, 0, 800, 300), &parent, 102));
    EXPECT_EQ(second.Table().GetColumnCount(), CTavroOrderTable::kColumnCount - 1);
    EXPECT_FALSE(second.Table().HasColumn(7));

    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open((folder / CTavroOrderTable::kLayoutFile).string(), CFlexiStore::modeWrite));
        store.WriteInt(99, 100);
        store.Close();
    }
    CTavroOrderTable third(Source(), {}, {});
    ASSERT_TRUE(third.Create(nullptr, "Orders", WS_CHILD, CRect(0, 0, 800, 300), &parent, 103));
    EXPECT_EQ(third.Table().GetColumnCount(), CTavroOrderTable::kColumnCount);
}
