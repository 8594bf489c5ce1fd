/*
 * Drives the order table from broker JSON to what it shows and passes on. Parsed updates go into
 * the store behind Orders(), Refresh() turns them into rows, and cells, cancel requests, menus and
 * commands are then read from those rows, so a test applies its updates and refreshes before it
 * looks up a row. Legs are reachable by visible-row index only once their multi-leg row is
 * expanded. OrderMenuTest builds on OrderTableTest and adds a filled order and callbacks that
 * record what the table asks for instead of opening anything.
 */
#include "tests/trading/AccountTableFixture.h"

#include "broker/OrderOperations.h"
#include "core/store/FlexiStore.h"
#include "platform/menus/Menu.h"
#include "trading/account/OrderTable.h"

#include <string>
#include <vector>

namespace ordertable_test
{
// Creates the table as a child window before each test. Its helpers write the broker's updates:
// Order() a single stock order, Leg() one option leg that names order 500 as its parent.
class OrderTableTest : public AccountTableFixture
{
protected:
    void SetUp() override
    {
        AccountTableFixture::SetUp();
        ASSERT_TRUE(
            table.Create(nullptr, "Orders", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 300), &parent, 101));
    }

    // There is no MultiLegOrderDetails here, so the order gets a row of its own. Passing a known
    // id with another status updates that order, as Order(1, "Filled") does after Order(1).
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
        // The leg has no price of its own. The price 1.2 and the id that ties legs together are in
        // MultiLegOrderDetails, so two legs that both name 500 become one header row with two
        // children.
        return "{\"OrderId\":\"" + std::to_string(id) +
               "\",\"AccountId\":\"ACC-1\",\"Uic\":" + std::to_string(uic) +
               ",\"AssetType\":\"StockOption\",\"Amount\":1,\"BuySell\":\"" + buySell +
               "\",\"ToOpenClose\":\"ToOpen\",\"OpenOrderType\":\"Limit\",\"Status\":\"Working\","
               "\"MultiLegOrderDetails\":{\"MultiLegOrderId\":\"500\",\"Amount\":1,\"BuySell\":\"Buy\","
               "\"Price\":1.2}}";
    }

    // Gives two top-level rows, stock order 1 and the header of order 500, and four rows with the
    // two legs counted. A failing ASSERT returns from this helper only, and the calling test runs
    // on.
    void Fill()
    {
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Order(1))));
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Leg(501, 9001, "Buy"))));
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Leg(502, 9002, "Sell"))));
    }

    // Searches the visible rows, so a leg under a collapsed header gives null just as an unknown
    // id does. The pointer is to the table's own row, so look it up again after a refresh.
    const CTavroOrderRow* RowOf(std::int32_t orderId)
    {
        for (int i = 0; i < table.Table().GetVisibleRowCount(); ++i)
            if (const CTavroOrderRow* row = table.GetOrderAt(i); row && row->entry.orderId == orderId)
                return row;
        return nullptr;
    }

    std::string NoticeText()
    {
        // The cast gives null when the first row is an order, so an empty result means that no
        // notice stands there.
        auto* notice = dynamic_cast<CMXNotificationRow*>(table.Table().GetRowAt(0));
        return notice ? notice->text : std::string();
    }

    // Constructed after the base fixture, whose Source() it needs, and destroyed before it.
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
    // Baseline for the two cases below: a changed status must leave the count alone, and a new
    // order must raise it by exactly one.
    const int rebuilds = table.GetRebuildCount();

    // Expand the multi-leg order; a status change keeps the same rows and their expansion.
    for (int i = 0; i < table.Table().GetTopLevelRowCount(); ++i)
        if (table.Table().GetTopLevelRow(i)->HasChildren())
            table.Table().ToggleExpandRow(i);
    ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Order(1, "Filled"))));
    // Taken before the refresh, so that the comparison after it shows the same row object was
    // kept, not an equal one put in its place.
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
    // No order has changed since the last refresh, yet the notice must give way to the three
    // top-level rows for orders 1, 2 and 500.
    table.Refresh(0, false);
    EXPECT_EQ(table.Table().GetTopLevelRowCount(), 3);
}

TEST_F(OrderTableTest, LegRowsLeaveTheOrderCellsEmptyAndUnknownAssetTypesShowNothing)
{
    Fill();
    // Changed before the refresh, so the rows are built with it. Instrument 9002 belongs to the
    // second leg, whose type cell is then expected to be empty.
    instruments[9002].assetTypeCode = ASSET_MUTUAL_FUND;
    table.Refresh(0, true);
    table.Table().ToggleExpandRow(1);
    const CTavroOrderRow* header = nullptr;
    // Only the multi-leg row has children, so this finds the header wherever it stands.
    for (int i = 0; i < table.Table().GetTopLevelRowCount(); ++i)
        if (table.Table().GetTopLevelRow(i)->HasChildren())
            header = dynamic_cast<CTavroOrderRow*>(table.Table().GetTopLevelRow(i));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(OrderCellText(*header, 2), "Strategy");
    EXPECT_EQ(OrderCellText(*header, 6), "");
    const auto* leg = dynamic_cast<CTavroOrderRow*>(header->GetChild(0));
    ASSERT_NE(leg, nullptr);
    // Column 10 is the status. It stays empty on a leg even though the leg's own JSON says
    // Working.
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
    // Takes the place of the real sending, so the requests are only collected.
    table.runCancel = [&](const OrderCancelRequest& request) { sent.push_back(request); };
    for (int i = 0; i < table.Table().GetVisibleRowCount(); ++i)
        table.CancelOrderAt(i);
    // Four visible rows give four requests: one for order 1 and three for order 500, from its
    // header and both legs. The legs' own ids 501 and 502 must not appear.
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
    // No refresh follows the change, so the account has to be looked up when the request is made.
    // The call still succeeds, with an empty key where key-ACC-1 stood before.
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
    // Market gets a price of 1 that must not be shown. The stop-limit case, with limit 49 and stop
    // 50, must name the stop first.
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
        // The starting text shows whether the function writes at all: the unset type must leave it
        // as it is, and the other types must replace it, not add to it.
        std::string text = "unchanged";
        FormatOrderPriceText(text, entry, 2);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(OrderTableTest, TheLayoutFileKeepsHiddenColumnsAndAForeignFileGivesTheDefaults)
{
    EXPECT_EQ(table.Table().GetColumnCount(), CTavroOrderTable::kColumnCount);
    // Hiding a column makes the saved layout differ from the defaults, so the second table can
    // prove that Create() took the layout from the file.
    table.Table().RemoveColumn(7);
    ASSERT_TRUE(table.SaveLayoutFile(folder.string()));
    CTavroOrderTable second(Source(), {}, {});
    ASSERT_TRUE(second.Create(nullptr, "Orders", WS_CHILD, CRect(0, 0, 800, 300), &parent, 102));
    EXPECT_EQ(second.Table().GetColumnCount(), CTavroOrderTable::kColumnCount - 1);
    EXPECT_FALSE(second.Table().HasColumn(7));

    {
        // Overwrites the layout file with a store that opens normally but holds a single integer.
        // It is closed before the third table is created, which must then have all the default
        // columns, the hidden one included.
        CFlexiStore store;
        ASSERT_TRUE(store.Open((folder / CTavroOrderTable::kLayoutFile).string(), CFlexiStore::modeWrite));
        store.WriteInt(99, 100);
        store.Close();
    }
    CTavroOrderTable third(Source(), {}, {});
    ASSERT_TRUE(third.Create(nullptr, "Orders", WS_CHILD, CRect(0, 0, 800, 300), &parent, 103));
    EXPECT_EQ(third.Table().GetColumnCount(), CTavroOrderTable::kColumnCount);
}

namespace ordertable_test
{
// The menu's items in order, a separator as "-".
std::vector<std::string> OrderMenuCaptions(const CMenu& menu)
{
    std::vector<std::string> captions;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
    {
        char text[64] = {};
        menu.GetMenuString(static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
        // A separator has the id 0, so the id decides and not the caption.
        captions.push_back(menu.GetMenuItemID(i) == 0 ? "-" : text);
    }
    return captions;
}

// Starts each test with five visible rows: order 1 working, order 2 filled, and order 500 expanded
// with its legs 501 and 502. The callbacks capture the fixture, which is sound because the table
// that holds them is a member of it.
class OrderMenuTest : public OrderTableTest
{
protected:
    void SetUp() override
    {
        OrderTableTest::SetUp();
        // The lower-case part tells commands that pass the key text on as it is from those that
        // pass AAA:XNAS.
        instruments[101].keySymbol = "AAA:xnas";
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Order(1))));
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Order(2, "Filled"))));
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Leg(501, 9001, "Buy"))));
        ASSERT_TRUE(Orders()->ApplyUpdate(Parse(Leg(502, 9002, "Sell"))));
        table.commands.openViewForSymbol = [this](UINT command, const std::string& symbol, int)
        { opened.push_back(std::to_string(command) + " " + symbol); };
        table.commands.openRiskGraph = [this](const std::string& symbol, const OptionSpread& spread, int)
        {
            opened.push_back("risk " + symbol);
            riskSpread = spread;
        };
        table.commands.sendOrderToTicket = [this](const TicketOrderEdit& order) { edits.push_back(order); };
        table.Refresh(0, true);
        for (int i = 0; i < table.Table().GetTopLevelRowCount(); ++i)
            if (table.Table().GetTopLevelRow(i)->HasChildren())
                table.Table().ToggleExpandRow(i);
        table.Table().RecountRows();
    }

    // Matches the kind of row as well as the id, and gives -1 when no visible row has both.
    int IndexOf(std::int32_t orderId, OrderEntryKind kind)
    {
        for (int i = 0; i < table.Table().GetVisibleRowCount(); ++i)
            if (const CTavroOrderRow* row = table.GetOrderAt(i);
                row && row->entry.orderId == orderId && row->entry.entryKind == kind)
                return i;
        return -1;
    }

    // A view is recorded as its command number and symbol, a risk graph as the word risk and its
    // symbol, in the order they were asked for.
    std::vector<std::string> opened;
    std::vector<TicketOrderEdit> edits;
    OptionSpread riskSpread;
};
} // namespace ordertable_test

using ordertable_test::OrderMenuTest;

TEST_F(OrderMenuTest, TheOrderMenuGreysChangesOfOrdersNotWorkingAndHasNoChartForMultiLegRows)
{
    // In each case working says whether Edit Order and Cancel Order are enabled, and chart whether
    // the menu has a Chart item.
    struct Case
    {
        std::int32_t orderId;
        OrderEntryKind kind;
        bool working;
        bool chart;
    };
    const Case cases[] = {{1, ORDER_ENTRY_SINGLE, true, true},
                          {2, ORDER_ENTRY_SINGLE, false, true},
                          {500, ORDER_ENTRY_MULTI_LEG_HEADER, true, false},
                          {502, ORDER_ENTRY_MULTI_LEG_LEG, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orderId);
        const int index = IndexOf(c.orderId, c.kind);
        ASSERT_GE(index, 0);
        // Each row gets a new menu, because BuildOrderMenu() adds its items to the one it is
        // given.
        CMenu menu;
        menu.CreatePopupMenu();
        ASSERT_TRUE(table.BuildOrderMenu(menu, index));
        std::vector<std::string> expected = {"Edit Order", "Cancel Order",         "-",
                                             "Chart",      "Option Chain",         "Spread Select",
                                             "Risk Graph", "Option Skew",          "Group Rotation",
                                             "Decay",      "KV Options Projection"};
        // Chart is at index 3, behind the two order commands and the separator. The remaining
        // items are the same for all four rows.
        if (!c.chart)
            expected.erase(expected.begin() + 3);
        EXPECT_EQ(ordertable_test::OrderMenuCaptions(menu), expected);
        for (const UINT item : {ID_ACCOUNT_EDIT_ORDER, ID_ACCOUNT_CANCEL_ORDER})
            EXPECT_EQ((menu.GetMenuState(item, MF_BYCOMMAND) & MF_GRAYED) != 0, !c.working);
    }
    // A notice row has no menu.
    table.ShowNetworkError();
    CMenu menu;
    menu.CreatePopupMenu();
    EXPECT_FALSE(table.BuildOrderMenu(menu, 0));
}

TEST_F(OrderMenuTest, EditOrderHandsTheTicketTheLegsKindAndPricesOfTheOrder)
{
    table.OnOrderCommand(ID_ACCOUNT_EDIT_ORDER, IndexOf(2, ORDER_ENTRY_SINGLE)); // filled: nothing
    EXPECT_TRUE(edits.empty());

    table.OnOrderCommand(ID_ACCOUNT_EDIT_ORDER, IndexOf(1, ORDER_ENTRY_SINGLE));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].accountId, "ACC-1");
    EXPECT_EQ(edits[0].symbol, "AAA:xnas"); // no underlying: the instrument's key text
    EXPECT_EQ(edits[0].orderId, 1);
    EXPECT_EQ(edits[0].orderKind, ORDER_KIND_STOCK);
    EXPECT_EQ(edits[0].orderType, ORDER_TYPE_LIMIT);
    EXPECT_DOUBLE_EQ(edits[0].price, 12.5);
    // A single order is handed over as one leg, and its amount of 10 is read from there.
    ASSERT_EQ(edits[0].legs.size(), 1u);
    EXPECT_FALSE(edits[0].legs[0].isOption);
    EXPECT_DOUBLE_EQ(edits[0].legs[0].amount, 10);

    table.OnOrderCommand(ID_ACCOUNT_EDIT_ORDER, IndexOf(500, ORDER_ENTRY_MULTI_LEG_HEADER));
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1].orderId, 500);
    EXPECT_EQ(edits[1].symbol, "AAA:xnas"); // the header's instrument is the underlying
    EXPECT_EQ(edits[1].orderKind, ORDER_KIND_MULTI_LEG);
    ASSERT_EQ(edits[1].legs.size(), 2u);
    EXPECT_TRUE(edits[1].legs[0].isOption);
    // Sell and ToOpen in the second leg's JSON are joined into this one action.
    EXPECT_EQ(edits[1].legs[1].action, LEG_SELL_TO_OPEN);
}

// A leg is changed as part of its multi-leg order: the same edit as its header's, never a
// single-option change under the multi-leg order's id.
TEST_F(OrderMenuTest, EditOrderOnALegChangesTheWholeMultiLegOrder)
{
    // Asked for on the second leg, the edit still lists both legs in the order they arrived, buy
    // first.
    table.OnOrderCommand(ID_ACCOUNT_EDIT_ORDER, IndexOf(502, ORDER_ENTRY_MULTI_LEG_LEG));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].orderId, 500);
    EXPECT_EQ(edits[0].orderKind, ORDER_KIND_MULTI_LEG);
    ASSERT_EQ(edits[0].legs.size(), 2u);
    EXPECT_EQ(edits[0].legs[0].action, LEG_BUY_TO_OPEN);
    EXPECT_EQ(edits[0].legs[1].action, LEG_SELL_TO_OPEN);
}

TEST_F(OrderMenuTest, ViewCommandsOpenOnTheUnderlyingAndTheRiskGraphTakesTheLegs)
{
    table.OnOrderCommand(ID_ACCOUNT_OPTION_CHAIN, IndexOf(502, ORDER_ENTRY_MULTI_LEG_LEG));
    table.OnOrderCommand(ID_ACCOUNT_RISK_GRAPH, IndexOf(500, ORDER_ENTRY_MULTI_LEG_HEADER));
    // Both commands name the underlying in upper case, whether the row is a leg or the header,
    // while Edit Order on the same header passes AAA:xnas.
    EXPECT_EQ(opened, (std::vector<std::string>{"34468 AAA:XNAS", "risk AAA:XNAS"}));
    ASSERT_EQ(riskSpread.legs.size(), 2u);
    // The risk graph takes the side as a sign: both legs have an amount of 1, and the sold one
    // becomes -1.
    EXPECT_EQ(riskSpread.legs[0].quantity, 1);
    EXPECT_EQ(riskSpread.legs[1].quantity, -1);
}

TEST_F(OrderTableTest, TheColumnMenuHidesAColumnAndShowsItAgainAtItsDefaultWidth)
{
    // Gives -1 for a hidden column, so a column that did not come back fails the width comparison.
    const auto widthOf = [&](int id)
    {
        for (int i = 0; i < table.Table().GetColumnCount(); ++i)
            if (table.Table().GetColumn(i)->id == id)
                return table.Table().GetColumn(i)->width;
        return -1;
    };
    const int width = widthOf(7);
    // The menu id is the first column id plus the column's own id. The same command hides a shown
    // column and shows a hidden one.
    table.OnHeaderCommand(TableColumnMenu::ID_FIRST_COLUMN + 7); // "Qty."
    EXPECT_FALSE(table.Table().HasColumn(7));
    table.OnHeaderCommand(TableColumnMenu::ID_FIRST_COLUMN + 7);
    EXPECT_EQ(widthOf(7), width);
    table.OnHeaderCommand(TableColumnMenu::ID_FIRST_COLUMN + 2); // "Type" always shows
    EXPECT_TRUE(table.Table().HasColumn(2));
}
