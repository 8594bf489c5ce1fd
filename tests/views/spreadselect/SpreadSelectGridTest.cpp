// Spread select's result grid: the column table, cell texts with one line
// per leg and net lines, risk figures ("INF", " -- ", no ROI without risk),
// row heights, and the multi-key order of rows and legs.
#include "tests/views/spreadselect/SpreadSelectFixture.h"

#include "options/spread/StrategyCatalog.h"
#include "ui/table/GridCell.h"
#include "ui/table/GridCtrl.h"

#include <string>
#include <vector>

namespace spreadselectgrid_test
{
class SpreadSelectGridTest : public spreadselect_test::FiguresFixture
{
protected:
    SpreadSelectGridTest()
    {
        info->SetGrid(&grid);
        info->criteria.hideTargetColumns = false;
        // Text is measured at 6 pixels a character instead of with a real font, so the tests can
        // work out column widths by hand.
        info->SetupColumns([](const std::string& probe) { return static_cast<int>(probe.size()) * 6; }, 14);
    }

    // Looks the position up by id, because hiding the target columns shifts the ones behind them.
    // Gives -1 when the column is not in the table.
    int Column(int kind) const
    {
        const auto& columns = info->GetColumns();
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].id == kind)
                return static_cast<int>(i);
        return -1;
    }

    std::string Text(int row, int kind)
    {
        CGridCell cell;
        info->GetCellText(row, Column(kind), cell);
        return cell.GetText();
    }

    // Candidates into rows 1..n, in the given order.
    void Show(std::vector<OptionSpread> spreads)
    {
        info->SetCandidates(std::move(spreads));
        // Row 0 is the header, so candidate i sits in row i + 1 and the grid needs one row more
        // than there are candidates.
        grid.SetRowCount(static_cast<int>(info->GetCandidates().size()) + 1);
        grid.SetFixedRowCount(1);
    }

    std::vector<int> Sorted(std::vector<GridSortKey> keys)
    {
        grid.SetSortKeys(keys);
        info->SortRows();
        const std::vector<int>& order = grid.GetRowOrder();
        // The header's entry is dropped. The numbers left are rows as passed to Show, counted from
        // 1: a result starting with 5 puts the fifth candidate on top.
        return {order.begin() + 1, order.end()};
    }

    CGridCtrl grid;
};

TEST_F(SpreadSelectGridTest, Columns)
{
    const auto& columns = info->GetColumns();
    ASSERT_EQ(columns.size(), 30u);
    EXPECT_EQ(columns[14].header, "Theta");
    EXPECT_EQ(columns[15].header, "Vega");
    EXPECT_EQ(columns[16].format, SpreadSelectColumn::kMultiLineFormat);
    EXPECT_EQ(columns[0].format, SpreadSelectColumn::kSingleLineFormat);
    // Two characters of padding are asked for on top of the name: one of 14 letters needs (14 + 2)
    // * 6 = 96 pixels.
    for (const StrategyInfo& strategy : StrategyCatalog::GetAll())
        EXPECT_GE(columns[0].width, static_cast<int>(strategy.displayName.size() + 2) * 6)
            << "the type column cuts " << strategy.displayName;
    // The probe text has 10 characters, so the width is 10 * 6 + 8 = 68.
    EXPECT_EQ(columns[6].width, static_cast<int>(std::string(" 99999.99 ").size()) * 6 + 8);
    EXPECT_EQ(grid.GetColumnCount(), 30);

    info->criteria.hideTargetColumns = true;
    info->SetupColumns([](const std::string&) { return 10; }, 14);
    // Four columns go, 30 down to 26, and the two filter columns move up to positions 24 and 25.
    ASSERT_EQ(info->GetColumns().size(), 26u);
    EXPECT_EQ(info->GetColumns()[24].header, "Filter");
    EXPECT_EQ(info->GetColumns()[25].header, "Opt Sprd\nFilter");
    EXPECT_EQ(info->GetColumns()[25].width, 10 + 14);
}

TEST_F(SpreadSelectGridTest, CellsHaveALinePerLegAndNetLines)
{
    OptionSpread vertical = Spread(strategy_type::BullCallSpread, {Leg(true, 100, 1), Leg(true, 105, -1)});
    OptionSpread single = Spread(strategy_type::LongCall, {Leg(true, 110, 1)});
    Quote(vertical.legs[0].symbol, 3.0, 3.2);
    Quote(vertical.legs[1].symbol, 2.0, 2.2);
    Quote(single.legs[0].symbol, 1.0, 1.2);
    // The second leg is left without a valuation on purpose; the delta cell below depends on it.
    Value(vertical.legs[0].symbol, 0.55);
    Show({vertical, single});

    EXPECT_EQ(Text(0, kColBid), "Bid");
    EXPECT_EQ(Text(1, kColType), StrategyCatalog::GetDisplayName(strategy_type::BullCallSpread));
    // The third line is the net of the legs, bought minus sold: 3.00 - 2.00 = 1.00.
    EXPECT_EQ(Text(1, kColBid), "3.00\n2.00\n1.00");
    // A leg with nothing to show still takes its line, so the quantities stay level with the
    // strikes in the next columns.
    EXPECT_EQ(Text(1, kColLong), "1\n");
    EXPECT_EQ(Text(1, kColShort), "\n1");
    EXPECT_EQ(Text(1, kColStrike), "100.00\n105.00");
    EXPECT_EQ(Text(1, kColCallPut), "C\nC");
    for (const int kind : {kColMonth, kColStrike})
    {
        CGridCell cell;
        info->GetCellText(1, Column(kind), cell);
        // With DT_SINGLELINE set, the line breaks in the text would not start new lines when
        // drawn.
        EXPECT_EQ(cell.GetFormat() & DT_SINGLELINE, 0u) << kind << ": each leg on a line of its own";
    }
    EXPECT_EQ(Text(1, kColDelta), "0.5500\n\n0.5500"); // a leg without a valuation adds nothing
    // One leg gets no net line, as it would repeat the same number.
    EXPECT_EQ(Text(2, kColBid), "1.00");
    EXPECT_EQ(Text(2, kColDelta), "");
    EXPECT_EQ(Text(3, kColBid), ""); // beyond the candidates

    EXPECT_EQ(SpreadSelectInfo::RowHeight(1, 20, 2), 20);
    // A line takes 20 - 2 * 2 = 16 pixels; two legs and the net line make 3 * 16, plus the margins
    // of 4, so 52. A single leg keeps the plain height of 20.
    EXPECT_EQ(SpreadSelectInfo::RowHeight(2, 20, 2), 3 * 16 + 4);
}

TEST_F(SpreadSelectGridTest, RiskFigures)
{
    OptionSpread call = Spread(strategy_type::LongCall, {Leg(true, 100, 1)});
    Quote(call.legs[0].symbol, 2.0, 2.0);
    OptionSpread free = Spread(strategy_type::BullCallSpread, {Leg(true, 105, 1), Leg(true, 110, -1)});
    Quote(free.legs[0].symbol, 1.0, 1.0);
    Quote(free.legs[1].symbol, 1.0, 1.0);
    OptionSpread unquoted = Spread(strategy_type::LongPut, {Leg(false, 90, 1)});
    Show({call, free, unquoted});

    EXPECT_EQ(Text(1, kColMaxProfit), "INF");
    EXPECT_EQ(Text(1, kColRoiMax), "INF");
    // The premium of 2.00 times the multiplier of 100 is the whole risk; the same amount paid
    // shows as a negative credit.
    EXPECT_EQ(Text(1, kColMaxRisk), "200.00");
    EXPECT_EQ(Text(1, kColCreditDebit), "-200.00");
    // Nothing at risk: no return to divide out.
    EXPECT_EQ(Text(2, kColMaxRisk), "0.00");
    EXPECT_EQ(Text(2, kColRoiMax), "");
    EXPECT_EQ(Text(2, kColRoiExpiration), "");
    // Without a quote the risk and return cells show dashes, while the profit at the target stays
    // blank.
    EXPECT_EQ(Text(3, kColMaxRisk), " -- ");
    EXPECT_EQ(Text(3, kColRoiTarget), " -- ");
    EXPECT_EQ(Text(3, kColProfitTarget), "");
    EXPECT_EQ(Text(1, kColFilter), ""); // filters off
    info->criteria.useOptionSpreadFilters = true;
    EXPECT_EQ(Text(3, kColSpreadFilter), "");
}

TEST_F(SpreadSelectGridTest, RowOrder)
{
    const std::int32_t later = kExpiry + 7 * 86400;
    std::vector<OptionSpread> spreads = {
        Spread(strategy_type::LongCall, {Leg(true, 105, 1)}),                           // row 1
        Spread(strategy_type::BullCallSpread, {Leg(true, 110, 1), Leg(true, 100, -1)}), // row 2
        Spread(strategy_type::LongCall, {Leg(true, 100, 1, later)}),                    // row 3
        Spread(strategy_type::LongCall, {Leg(true, 100, 1)}),                           // row 4
        Spread(strategy_type::BullCallSpread, {Leg(true, 100, 1), Leg(true, 105, -1)}), // row 5
    };
    // Rows 2, 4 and 5 share the 100 call, which is quoted again with the same numbers. Equal
    // volumes on the legs make the later sort on column 9 a tie.
    for (const OptionSpread& spread : spreads)
        for (const OptionSpread::Leg& leg : spread.legs)
            Quote(leg.symbol, 1, 1).volume = 10;
    Show(spreads);

    // Name, then expiration, then strike: the default after a rebuild.
    EXPECT_EQ(Sorted({{0, true}, {3, true}, {4, true}}), (std::vector<int>{5, 2, 4, 1, 3}));
    // Row 5 comes before row 2 because their first legs are compared as they stand, 100 against
    // 110. Strike is the third key here and the legs are not rearranged.
    EXPECT_EQ(info->GetCandidates()[1].legs[0].strike, 110) << "legs keep their order";

    // By strike: the legs are ordered first; equal common legs put the longer spread first.
    EXPECT_EQ(Sorted({{4, true}}), (std::vector<int>{5, 2, 3, 4, 1}));
    // The sort rewrote the stored candidate: row 2 now runs 100, 110 and follows row 5 with 100,
    // 105. Rows 3 and 4 tie at 100 and keep their row order, though row 3 expires later.
    EXPECT_EQ(info->GetCandidates()[1].legs[0].strike, 100);
    EXPECT_EQ(Sorted({{4, false}}).front(), 2); // its legs now run 110, 100

    // Equal volumes end the comparison: Type as a second key is not tried.
    EXPECT_EQ(Sorted({{9, true}, {0, true}}), (std::vector<int>{1, 2, 3, 4, 5}));

    // Filter first while filters are off: nothing moves.
    const std::vector<int> before = Sorted({{0, false}});
    // The order to keep starts with the long calls, so it differs from 1 to 5 and a fall back to
    // plain row order would show.
    EXPECT_EQ(Sorted({{28, true}}), before);

    // A greek column is not sortable: the keys stay.
    grid.SetSortKeys({{0, true}});
    EXPECT_FALSE(info->IsSortableColumn(Column(kColDelta), false));
    EXPECT_EQ(grid.GetSortKeys(), (std::vector<GridSortKey>{{0, true}}));
    // The check also edits the grid's keys: with true, the strike is added behind the type key
    // instead of replacing it.
    EXPECT_TRUE(info->IsSortableColumn(Column(kColStrike), true));
    EXPECT_EQ(grid.GetSortKeys(), (std::vector<GridSortKey>{{0, true}, {4, true}}));
}
} // namespace spreadselectgrid_test
