/*
 * Runs the positions table as a real child window over a position cache and checks its rows,
 * totals, colours, columns and commands. Messages go into the cache first; the table shows them
 * after Refresh, which updates the rows in place if just values changed and rebuilds them if a
 * position was added. Display indexes depend on which groups are expanded, so the tests look rows
 * up instead of fixing their numbers. The menu tests replace the table's outgoing commands with
 * recorders and compare what was sent.
 */
#include "core/util/NumberText.h"
#include "tests/support/ui/UiTestSupport.h"
#include "tests/trading/AccountTableFixture.h"

#include "broker/OrderOperations.h"
#include "platform/base/UiThread.h"
#include "platform/menus/Menu.h"
#include "trading/OrderEnums.h"
#include "trading/account/PositionTable.h"
#include "trading/account/SpreadDescription.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <cfloat>
#include <string>
#include <vector>

namespace positiontable_test
{
// Creates the table's window for each test and provides helpers that feed the cache and find the
// group row.
class PositionTableTest : public AccountTableFixture
{
protected:
    // The base SetUp has to run first: the code after it relies on the fixture's instruments and
    // parent window.
    void SetUp() override
    {
        AccountTableFixture::SetUp();
        instruments[9001].strike = 150;
        instruments[9001].isCall = true;
        instruments[9002].strike = 155;
        instruments[9002].isCall = true;
        AddInstrument(9004, ASSET_STOCK_OPTION, 101);
        instruments[9004].symbol = "aaa/21g25c160";
        // The symbol ends in 160 but the strike is 150, and the group text below shows C150:
        // descriptions use the strike field, not the symbol.
        instruments[9004].strike = 150;
        instruments[9004].isCall = true;
        // 28 days of 86400 seconds later, which gives the group its second expiry.
        instruments[9004].expiry = 1753056000 + 28 * 86400;
        ASSERT_TRUE(
            table.Create(nullptr, "Positions", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 300), &parent, 102));
    }

    // Instrument 101 is written as a stock and any other as an option. There is always a price, so
    // sending the same id again with another `price` acts as a price change.
    static std::string Position(int id, int uic, double amount, const std::string& key, double price = 2.0)
    {
        return "{\"PositionId\":\"" + std::to_string(id) +
               "\",\"PositionBase\":{\"AccountId\":\"ACC-1\",\"Uic\":" + std::to_string(uic) +
               ",\"AssetType\":\"" + (uic == 101 ? "Stock" : "StockOption") +
               "\",\"Amount\":" + NumberToText(amount) + ",\"OpenPrice\":1.5,\"CorrelationKey\":\"" + key +
               "\"},\"PositionView\":{\"CurrentPrice\":" + NumberToText(price) + "}}";
    }

    // The ASSERT ends this helper alone; the calling test is marked as failed but runs on.
    void Add(int id, int uic, double amount, const std::string& key, double price = 2.0)
    {
        ASSERT_TRUE(Positions()->ApplyUpdate(Parse(Position(id, uic, amount, key, price))));
    }

    // Returns the first group parent, or null if no top-level row has children; a dynamic_cast of
    // that null is null again, so callers can test the result of the cast.
    CMXTableRow* Parent()
    {
        for (int i = 0; i < table.Table().GetTopLevelRowCount(); ++i)
            if (table.Table().GetTopLevelRow(i)->HasChildren())
                return table.Table().GetTopLevelRow(i);
        return nullptr;
    }

    // Declared before the table, whose callback writes here, so it is destroyed after it.
    std::vector<std::string> messages;
    CTavroPositionTable table{
        Source(), {}, {}, [this](const std::string& text) { messages.push_back(text); }};
};
} // namespace positiontable_test

using positiontable_test::PositionTableTest;

TEST_F(PositionTableTest, PositionsOpenedTogetherFormAGroupAndEmptyKeysGroupNothing)
{
    Add(1, 9001, 1, "K");
    Add(2, 9002, -1, "K");
    Add(3, 9004, 1, "K");
    Add(4, 101, 100, "");
    Add(5, 101, 50, "");
    table.Refresh(0);
    // One parent for key K and the two stocks, whose empty keys do not bring them together.
    EXPECT_EQ(table.Table().GetTopLevelRowCount(), 3);
    // The 3 top-level rows plus the 3 children of the group, counted although it is collapsed.
    EXPECT_EQ(table.Table().GetRowCountWithChildren(), 6);
    auto* parent = dynamic_cast<CTavroPositionRow*>(Parent());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(PositionCellText(*parent, 3), "Strategy");
    // The second expiry follows the last strike of the first directly.
    EXPECT_EQ(parent->text, "AAA:XNAS 21N25 C150/C15518Q25 C150");
    // The grouped flag reaches the stored positions, not only the rows' copies.
    for (const BrokerPosition& stored : Positions()->CopyPositions())
        EXPECT_EQ(stored.grouped, stored.correlationKey == "K") << stored.positionId;
}

TEST_F(PositionTableTest, PriceChangesRefreshEveryRowInPlaceAndANewPositionRebuilds)
{
    Add(1, 9001, 1, "K");
    Add(2, 9002, -1, "K");
    Add(3, 101, 100, "");
    table.Refresh(0);
    // Read after the first refresh, which builds the rows, so that later refreshes are measured
    // against it.
    const int rebuilds = table.GetRebuildCount();
    // With the group collapsed there are two rows, and the one without children is the stock; the
    // test does not depend on their order.
    auto* stock = table.GetPositionAt(0)->HasChildren() ? table.GetPositionAt(1) : table.GetPositionAt(0);
    ASSERT_TRUE(table.ToggleComboMember(*stock));

    // The group stays collapsed; its children take the new prices all the same.
    Add(1, 9001, 1, "K", 3.25);
    table.Refresh(0);
    EXPECT_EQ(table.GetRebuildCount(), rebuilds);
    auto* child = dynamic_cast<CTavroPositionRow*>(Parent()->GetChild(0));
    EXPECT_EQ(child->position.currentPrice, 3.25);
    // The stock is still ticked because an update in place keeps the rows.
    EXPECT_EQ(table.ComboGroup().Members().size(), 1u);

    Add(4, 101, 10, "");
    table.Refresh(0);
    EXPECT_EQ(table.GetRebuildCount(), rebuilds + 1);
    // A rebuild empties the combo group, so a tick does not outlive the rows it was set on.
    EXPECT_TRUE(table.ComboGroup().Members().empty());

    table.ShowNetworkError();
    // The notice takes the place of the positions at row 0.
    auto* notice = dynamic_cast<CMXNotificationRow*>(table.Table().GetRowAt(0));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, CTavroPositionTable::kNetworkErrorText);
}

TEST_F(PositionTableTest, TickingAGroupParentAddsItsChildrenAndCellsFormatTheirNumbers)
{
    Add(1, 9001, 1, "K");
    Add(2, 9002, -1, "K");
    table.Refresh(0);
    auto* parent = dynamic_cast<CTavroPositionRow*>(Parent());
    ASSERT_TRUE(table.ToggleComboMember(*parent));
    EXPECT_TRUE(parent->inComboGroup);
    // The two children are the members; the parent is flagged but is not a leg itself.
    EXPECT_EQ(table.ComboGroup().Members().size(), 2u);
    ASSERT_TRUE(table.ToggleComboMember(*parent));
    EXPECT_TRUE(table.ComboGroup().Members().empty());

    // This row never enters the table: PositionCellText needs just the row and its instrument.
    BrokerPosition position;
    position.instrument = &instruments[101];
    position.openPrice = -12.5;
    CTavroPositionRow row("ACC-1", position, "AAA");
    // A negative price is shown in parentheses with its minus sign kept.
    EXPECT_EQ(PositionCellText(row, 8), "(-12.50)");
    EXPECT_EQ(PositionCellText(row, 9), "");
    // A bond has no text for the type column, so the cell is empty.
    instruments[101].assetTypeCode = ASSET_BOND;
    EXPECT_EQ(PositionCellText(row, 3), "");
}

// With no position in the cache, a refresh shows a notice row instead of an empty table.
TEST_F(PositionTableTest, AnAccountWithoutPositionsShowsItsNotice)
{
    table.Refresh(0);
    auto* notice = dynamic_cast<CMXNotificationRow*>(table.Table().GetRowAt(0));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, CTavroPositionTable::kNoPositionsText);
}

// Prints the window into an image and compares one pixel of each row with the colour expected for
// its kind.
TEST_F(PositionTableTest, RowsArePaintedInTheColoursOfTheirKind)
{
    Add(1, 9001, 1, "K");
    Add(2, 9002, -1, "K");
    Add(3, 9003, 1, ""); // its underlying is not known: not priced
    table.Refresh(0);
    // Children are painted only when their group is expanded. There is a single group, so
    // expanding it cannot shift the index of another one still to come.
    for (int i = 0; i < table.Table().GetTopLevelRowCount(); ++i)
        if (table.Table().GetTopLevelRow(i)->HasChildren())
            table.Table().ToggleExpandRow(i);
    table.Table().RecountRows();
    // The parent, its two children and position 3.
    ASSERT_EQ(table.Table().GetVisibleRowCount(), 4);
    const CMXColorScheme& scheme = GetColorScheme();
    const uitest::WindowImage image = uitest::PrintWindowToImage(&table.Table());
    // The centre of an empty cell shows the background; in a column with text the pixel could fall
    // on a letter.
    constexpr int kCurrencyColumn = 4; // empty in these rows
    int checked = 0;
    for (int row = 0; row < table.Table().GetVisibleRowCount(); ++row)
    {
        const CTavroPositionRow* position = table.GetPositionAt(row);
        ASSERT_NE(position, nullptr);
        const CPoint centre = table.Table().GetCellRect(kCurrencyColumn, row).CenterPoint();
        // The parent's colour is the default. Missing pricing is tested before being a child, and
        // position 3, which is neither parent nor child, is covered by that first test.
        COLORREF expected = scheme.markedCellBackground; // a group parent
        if (!position->position.priced)
            expected = UnlinkedRowColour(scheme);
        else if (position->isChild)
            expected = GroupedRowColour(scheme);
        EXPECT_EQ(image.Pixel(centre.x, centre.y), expected) << "row " << row;
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

TEST_F(PositionTableTest, TheTotalsRowShowsTheAccountsNetGreeks)
{
    // Leaves out the correlation key, so the positions stay ungrouped, and sends a delta but no
    // other greek.
    const auto withDelta = [](int id, int uic, double amount, double delta)
    {
        return "{\"PositionId\":\"" + std::to_string(id) +
               "\",\"PositionBase\":{\"AccountId\":\"ACC-1\",\"Uic\":" + std::to_string(uic) +
               ",\"AssetType\":\"StockOption\",\"Amount\":" + NumberToText(amount) +
               "},\"PositionView\":{\"CurrentPrice\":2},\"Greeks\":{\"InstrumentDelta\":" +
               std::to_string(delta) + "}}";
    };
    ASSERT_TRUE(Positions()->ApplyUpdate(Parse(withDelta(1, 9001, 2, 0.5))));
    ASSERT_TRUE(Positions()->ApplyUpdate(Parse(withDelta(2, 9002, -1, 0.25))));
    table.Refresh(0);
    EXPECT_EQ(table.TotalRow().label, "Net Greeks");
    // 0.5 * 2 + 0.25 * -1 = 0.75.
    EXPECT_DOUBLE_EQ(table.TotalRow().totals[0], 0.75);
    EXPECT_EQ(table.TotalRow().totals[1], DBL_MIN) << "no gamma was sent";

    // A price-only change keeps the label and takes the new totals.
    ASSERT_TRUE(Positions()->ApplyUpdate(Parse(withDelta(1, 9001, 2, 0.75))));
    // The cache already has the new delta here, but rebuilding is up to Refresh, so this count is
    // still the one before it.
    const int rebuilds = table.GetRebuildCount();
    table.Refresh(0);
    EXPECT_EQ(table.GetRebuildCount(), rebuilds);
    // The new delta replaces the old one: 0.75 * 2 - 0.25 = 1.25.
    EXPECT_DOUBLE_EQ(table.TotalRow().totals[0], 1.25);

    Positions()->Clear();
    table.Refresh(0);
    // Without positions the label goes too, and the total returns to DBL_MIN instead of 0.
    EXPECT_EQ(table.TotalRow().label, "");
    EXPECT_EQ(table.TotalRow().totals[0], DBL_MIN);
}

TEST_F(PositionTableTest, HeaderChoicesHideColumnsAndTheSavedDefaultStartsANewTable)
{
    // The command id is ID_FIRST_COLUMN plus the number of the column, and choosing a visible
    // column hides it.
    table.OnHeaderCommand(CTavroPositionTable::ID_FIRST_COLUMN + 10); // "Delta"
    EXPECT_FALSE(table.Table().HasColumn(10));
    // The same command has no effect on column 3, which cannot be hidden.
    table.OnHeaderCommand(CTavroPositionTable::ID_FIRST_COLUMN + 3); // "Type" stays
    EXPECT_TRUE(table.Table().HasColumn(3));
    table.OnHeaderCommand(CTavroPositionTable::ID_SAVE_AS_DEFAULT);

    // A second table on the same parent, with its own control id. It was given nothing from the
    // first one, so the missing column can come only from the saved default.
    CTavroPositionTable fresh(Source(), {}, {});
    ASSERT_TRUE(fresh.Create(nullptr, "Positions", WS_CHILD, CRect(0, 0, 800, 300), &parent, 103));
    EXPECT_FALSE(fresh.Table().HasColumn(10));
    // One column fewer, so Delta is the only one missing.
    EXPECT_EQ(fresh.Table().GetColumnCount(), CTavroPositionTable::kColumnCount - 1);
    fresh.OnHeaderCommand(CTavroPositionTable::ID_LOAD_FACTORY_DEFAULT);
    EXPECT_TRUE(fresh.Table().HasColumn(10));
    // `fresh` is a local object; its window is destroyed while the object is still complete.
    fresh.DestroyWindow();

    // The notices' menu switches the totals to average greeks.
    Add(1, 9001, 2, "");
    table.Refresh(0);
    table.ToggleAverageGreeks();
    // The label changes at once, without another Refresh, and is there although the position sent
    // no greeks.
    EXPECT_EQ(table.TotalRow().label, "Average Greeks");
}

namespace positiontable_test
{
// Keeps copies of what one ticket command was given, since its arguments are references that need
// not outlive the call.
struct TicketSent
{
    std::string accountId;
    std::string symbol;
    std::vector<TicketLeg> legs;
    int kind;
};

// Offers a table with one group, a short option and a stock, and records the commands it sends
// out.
class PositionMenuTest : public PositionTableTest
{
protected:
    void SetUp() override
    {
        PositionTableTest::SetUp();
        // Now matches the 160 in the symbol and differs from the strikes of the two grouped
        // options.
        instruments[9004].strike = 160;
        // Recorded as the command number and the symbol, so one list can hold different commands
        // in the order they came.
        table.commands.openViewForSymbol = [this](UINT command, const std::string& symbol, int)
        { opened.push_back(std::to_string(command) + " " + symbol); };
        table.commands.openChart = [this](const std::string& text, int)
        { opened.push_back("chart " + text); };
        table.commands.openRiskGraph = [this](const std::string& symbol, const OptionSpread& spread, int)
        {
            opened.push_back("risk " + symbol);
            riskSpread = spread;
        };
        table.commands.sendPositionToTicket = [this](const std::string& account, const std::string& symbol,
                                                     const std::vector<TicketLeg>& legs, int kind) {
            tickets.push_back({account, symbol, legs, kind});
        };
        // Positions 1 and 2 share a key and form the group; 3 and 4 stay single rows. The refresh
        // at the end turns them into rows, which IndexOf needs.
        Add(1, 9001, 1, "K");
        Add(2, 9002, -1, "K");
        Add(3, 9004, -2, "");
        Add(4, 101, 100, "");
        table.Refresh(0);
    }

    // The display index of a position's row, or of the group parent for 0.
    int IndexOf(std::int32_t positionId)
    {
        // Searches the visible rows alone, so a child of a collapsed group is not found and gives
        // -1. GetPositionAt returns null for a row that is no position, such as a notice.
        for (int i = 0; i < table.Table().GetVisibleRowCount(); ++i)
            if (const CTavroPositionRow* row = table.GetPositionAt(i))
                if (positionId == 0 ? row->HasChildren() : row->position.positionId == positionId)
                    return i;
        return -1;
    }

    std::vector<std::string> opened;
    std::vector<TicketSent> tickets;
    OptionSpread riskSpread;
};
} // namespace positiontable_test

using positiontable_test::PositionMenuTest;

TEST_F(PositionMenuTest, ClosePositionSendsTheClosingLegsOfTheRowOrOfTheTickedGroup)
{
    // Nothing is ticked yet, so each command closes just its own row, with one leg.
    table.OnRowCommand(ID_ACCOUNT_CLOSE_POSITION, IndexOf(3));
    table.OnRowCommand(ID_ACCOUNT_CLOSE_POSITION, IndexOf(4));
    ASSERT_EQ(tickets.size(), 2u);
    EXPECT_EQ(tickets[0].accountId, "ACC-1");
    // The ticket gets the symbol of the underlying, not that of the option.
    EXPECT_EQ(tickets[0].symbol, "AAA:XNAS");
    EXPECT_EQ(tickets[0].kind, ORDER_KIND_OPTION);
    ASSERT_EQ(tickets[0].legs.size(), 1u);
    EXPECT_EQ(tickets[0].legs[0].action, LEG_BUY_TO_CLOSE);
    EXPECT_DOUBLE_EQ(tickets[0].legs[0].amount, 2);
    EXPECT_EQ(tickets[1].kind, ORDER_KIND_STOCK);
    EXPECT_EQ(tickets[1].legs.at(0).action, LEG_SELL);

    // The short call and the stock ticked: a combo group, the stock leg first.
    ASSERT_TRUE(table.ToggleComboMember(*table.GetPositionAt(IndexOf(3))));
    ASSERT_TRUE(table.ToggleComboMember(*table.GetPositionAt(IndexOf(4))));
    // Row 3 is now a member of the ticked group, so the command closes the whole group: two legs
    // from one row.
    table.OnRowCommand(ID_ACCOUNT_CLOSE_POSITION, IndexOf(3));
    ASSERT_EQ(tickets.size(), 3u);
    EXPECT_EQ(tickets[2].kind, ORDER_KIND_COMBINATION);
    ASSERT_EQ(tickets[2].legs.size(), 2u);
    EXPECT_FALSE(tickets[2].legs[0].isOption);
    EXPECT_EQ(tickets[2].legs[0].action, LEG_SELL_TO_CLOSE);
    // The actions follow the signs: the 100 shares are sold, the -2 contracts are bought back.
    EXPECT_EQ(tickets[2].legs[1].action, LEG_BUY_TO_CLOSE);
}

TEST_F(PositionMenuTest, AGroupParentActsThroughItsChildrenAndAChartOfATickedGroupShowsItsLegs)
{
    // The parent holds no position that could be drawn, so its two children supply the legs of the
    // spread.
    table.OnRowCommand(ID_ACCOUNT_RISK_GRAPH, IndexOf(0));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "risk AAA:XNAS");
    EXPECT_EQ(riskSpread.legs.size(), 2u);
    // The parent's children made a group for that command only.
    EXPECT_TRUE(table.ComboGroup().Members().empty());
    // The flag of the parent is reset as well; otherwise its row would look ticked with no members
    // behind it.
    EXPECT_FALSE(table.GetPositionAt(IndexOf(0))->inComboGroup);

    ASSERT_TRUE(table.ToggleComboMember(*table.GetPositionAt(IndexOf(3))));
    ASSERT_TRUE(table.ToggleComboMember(*table.GetPositionAt(IndexOf(4))));
    table.OnRowCommand(ID_ACCOUNT_CHART, IndexOf(4));
    // A view opened for a symbol needs just the underlying, so the ticked group makes no
    // difference to it.
    table.OnRowCommand(ID_ACCOUNT_OPTION_SKEW, IndexOf(4));
    ASSERT_EQ(opened.size(), 3u);
    // The expected text is built from the group itself, so it follows any change in how legs are
    // described.
    EXPECT_EQ(opened[1], "chart " + DescribeSpreadLegs(table.ComboGroup().BuildSpread().legs));
    EXPECT_EQ(opened[2], "34471 AAA:XNAS");
}

TEST_F(PositionMenuTest, TheRowMenuRunsTheChosenItemForTheRow)
{
    // The choice is queued before the menu opens, because ShowRowMenu returns only when the menu
    // is closed; the queued call runs while it is open.
    PostToUiThread([] { EXPECT_TRUE(ChooseMenuItem(ID_ACCOUNT_DECAY)); });
    table.ShowRowMenu(CPoint(100, 100), IndexOf(3));
    EXPECT_EQ(opened, std::vector<std::string>{"34473 AAA:XNAS"});

    // The square at the right end of the Symbol cell opens the same menu.
    int symbolColumn = -1;
    // Looks the column up by its id, because its place in the table need not equal the id.
    for (int i = 0; i < table.Table().GetColumnCount(); ++i)
        if (table.Table().GetColumn(i)->id == 2)
            symbolColumn = i;
    ASSERT_GE(symbolColumn, 0);
    const CRect cell = table.Table().GetCellRect(symbolColumn, IndexOf(4));
    PostToUiThread([] { EXPECT_TRUE(ChooseMenuItem(ID_ACCOUNT_OPTION_CHAIN)); });
    // Three pixels inside the right edge and halfway down the cell, which hits the square and not
    // the symbol's text.
    uitest::SendClick(&table.Table(), MK_LBUTTON, CPoint(cell.right - 3, cell.CenterPoint().y));
    EXPECT_EQ(opened, (std::vector<std::string>{"34473 AAA:XNAS", "34468 AAA:XNAS"}));

    // A notice row takes no command.
    table.ShowNetworkError();
    // Row 0 is now the notice, which has no position to close.
    table.OnRowCommand(ID_ACCOUNT_CLOSE_POSITION, 0);
    EXPECT_TRUE(tickets.empty());
}
