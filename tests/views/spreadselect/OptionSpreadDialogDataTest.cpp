/*
 * Checks the conversions between a spread's legs and the rows of a dialog, and the binding of a
 * leg to another option table. A row holds a buy flag and a plain quantity, while a leg holds one
 * signed quantity, so the direction has to survive each crossing. BuildLegsFromSelectors goes from
 * rows to legs by looking them up in a table. RebuildSelectorsFromSpread and DialogLegsFromSpread
 * go back without a table, the first to a fixed layout of rows, the second leg by leg. The
 * builders at the top supply both kinds of input and one small chain.
 */
#include "views/spreadselect/spreadwidgets/OptionSpreadDialogData.h"

#include "core/data/OptionTable.h"
#include "options/spread/StrategyType.h"

#include <gtest/gtest.h>

namespace dialogdata_test
{
using OptionSpreadDialogData::Leg;
using OptionSpreadDialogData::LegPtr;

constexpr std::int32_t kNear = 1700000000;
constexpr std::int32_t kFar = 1710000000;

// Gives a call and a put at 90, 100 and 110 for the near date, named like XYZC90 with the key
// XYZC90k, and a single far call. The far call shares its strike of 100 with a near one, so only
// the expiration tells them apart.
void FillTable(COptionTable& table)
{
    table.underlying = "XYZ";
    for (double strike : {90.0, 100.0, 110.0})
        for (bool isCall : {true, false})
        {
            // The cast to int keeps the name short: to_string on the double would give 90.000000.
            const std::string name = std::string("XYZ") + (isCall ? "C" : "P") + std::to_string(int(strike));
            table.Insert(OptionDescriptor(name, name + "k", isCall, strike, kNear, false, false));
        }
    table.Insert(OptionDescriptor("XYZLEAP", "leapk", true, 100.0, kFar, true, true));
}

// The quantity is given without a sign, as the direction is in the buy flag.
LegPtr Record(bool buy, int quantity, bool stock, std::int32_t expiry, double strike, bool call,
              LegPrice price = LegPriceBasis::BidAskMid)
{
    auto record = std::make_shared<Leg>();
    record->buy = buy;
    record->quantity = quantity;
    record->stock = stock;
    record->expiration = expiry;
    record->strike = strike;
    record->call = call;
    record->price = price;
    return record;
}

// Here the sign of the quantity is the direction. Option symbols such as O90 do not occur in the
// table, so no test can pass by a match on the symbol.
OptionSpread::Leg SpreadLeg(bool stock, int quantity, double strike = 0, bool call = true)
{
    OptionSpread::Leg leg;
    leg.isStock = stock;
    leg.symbol = stock ? "XYZ" : "O" + std::to_string(int(strike));
    leg.quantity = quantity;
    leg.strike = strike;
    leg.expiration = stock ? 0 : kNear;
    leg.isCall = call;
    return leg;
}

struct BuildCase
{
    const char* name;
    std::vector<LegPtr> records;
    std::vector<std::pair<std::string, int>> legs; // symbol, signed quantity
    StrategyType type;
};

TEST(BuildLegsFromSelectors, MatchesRowsAgainstTheTableInOrder)
{
    COptionTable table;
    FillTable(table);
    // The table has no strike of 105, so that row is dropped and the strategy is classified from
    // what is left: a lone long put. Rows with a quantity of 0 fall away in the same manner, and
    // when none remains the type is NoLegs.
    const std::vector<BuildCase> cases = {
        {"sell turns negative",
         {Record(false, 2, false, kNear, 100, true)},
         {{"XYZC100", -2}},
         strategy_type::ShortCall},
        {"zero quantity gives no leg",
         {Record(true, 0, false, kNear, 100, true), Record(true, 1, false, kNear, 90, true)},
         {{"XYZC90", 1}},
         strategy_type::LongCall},
        {"unmatched option dropped, the rest classified",
         {Record(true, 1, false, kNear, 105, true), Record(true, 1, false, kNear, 100, false)},
         {{"XYZP100", 1}},
         strategy_type::LongPut},
        {"stock row takes the underlying",
         {Record(true, 100, true, 0, 0, true)},
         {{"XYZ", 100}},
         strategy_type::LongStock},
        {"long-dated match is used when alone",
         {Record(true, 1, false, kFar, 100, true)},
         {{"XYZLEAP", 1}},
         strategy_type::LongCall},
        {"every quantity zero", {Record(true, 0, false, kNear, 100, true)}, {}, strategy_type::NoLegs},
    };
    for (const BuildCase& c : cases)
    {
        const OptionSpread spread = BuildLegsFromSelectors(c.records, table);
        // Stops before the loop below would index past a list that came out too short.
        ASSERT_EQ(spread.legs.size(), c.legs.size()) << c.name;
        for (std::size_t i = 0; i < c.legs.size(); ++i)
        {
            EXPECT_EQ(spread.legs[i].symbol, c.legs[i].first) << c.name;
            EXPECT_EQ(spread.legs[i].quantity, c.legs[i].second) << c.name;
        }
        EXPECT_EQ(spread.strategyType, c.type) << c.name;
    }
}

TEST(BuildLegsFromSelectors, CopiesThePriceAndTheTablesKeyAndFlags)
{
    COptionTable table;
    FillTable(table);
    const OptionSpread spread =
        BuildLegsFromSelectors({Record(true, 1, false, kFar, 100, true, 1.25)}, table);
    ASSERT_EQ(spread.legs.size(), 1u);
    EXPECT_EQ(spread.legs[0].key, "leapk");
    EXPECT_TRUE(spread.legs[0].weeklyExpiration);
    // The price is either a number or a basis, and std::get throws if the other kind is held,
    // which also fails the test.
    EXPECT_EQ(std::get<double>(spread.legs[0].price), 1.25);
    EXPECT_EQ(spread.legs[0].expiration, kFar);
}

TEST(RebuildSelectorsFromSpread, AlwaysFiveRowsWithTheLastStockLegFirst)
{
    OptionSpread spread;
    // Two stock legs and six options meet a layout with one stock row and four option rows. The
    // last stock leg wins, so -200 shows as a sale of 200. The options fill the rest in their
    // order, and 110 and 115 find no room.
    spread.legs = {SpreadLeg(true, 100),     SpreadLeg(false, 1, 90),  SpreadLeg(true, -200),
                   SpreadLeg(false, -2, 95), SpreadLeg(false, 3, 100), SpreadLeg(false, 4, 105),
                   SpreadLeg(false, 5, 110), SpreadLeg(false, 6, 115)};
    std::vector<LegPtr> records;
    RebuildSelectorsFromSpread(spread, records);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_TRUE(records[0]->stock);
    EXPECT_FALSE(records[0]->buy);
    EXPECT_EQ(records[0]->quantity, 200);
    const double strikes[] = {90, 95, 100, 105};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(records[i + 1]->strike, strikes[i]);
    // Row 0 is the stock, so the second option, -2 at 95, is in row 2 and reads as a sale of 2.
    EXPECT_FALSE(records[2]->buy);
    EXPECT_EQ(records[2]->quantity, 2);

    // The vector still holds the rows from above, so this also shows that they are replaced and
    // not added to. Even an empty spread gives all the rows, with the stock priced at the last
    // trade and the options at the middle of bid and ask.
    RebuildSelectorsFromSpread(OptionSpread{}, records);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_TRUE(records[0]->stock);
    EXPECT_EQ(records[0]->quantity, 0);
    EXPECT_EQ(std::get<LegPriceBasis>(records[0]->price), LegPriceBasis::Last);
    for (int i = 1; i < 5; ++i)
    {
        EXPECT_FALSE(records[i]->stock);
        EXPECT_EQ(records[i]->strike, 0.0);
        EXPECT_EQ(std::get<LegPriceBasis>(records[i]->price), LegPriceBasis::BidAskMid);
    }
}

TEST(DialogLegsFromSpread, OneRowPerLegStockIncluded)
{
    OptionSpread spread;
    spread.legs = {SpreadLeg(false, -1, 100, false), SpreadLeg(true, 300)};
    // Starts with a leftover row, which must be gone afterwards: two legs give exactly two rows.
    // The stock leg also keeps its second place and is not moved to the front.
    std::vector<LegPtr> records{std::make_shared<Leg>()};
    DialogLegsFromSpread(spread, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0]->buy);
    EXPECT_FALSE(records[0]->call);
    EXPECT_EQ(records[0]->expiration, kNear);
    EXPECT_TRUE(records[1]->stock);
    EXPECT_EQ(records[1]->quantity, 300);
}

TEST(BindLegToTable, BindsToTheNewChainKeepingQuantityAndPrice)
{
    COptionTable table;
    FillTable(table);
    OptionSpread::Leg leg = SpreadLeg(false, -3, 110, false);
    // A symbol the table does not know shows that the leg is found by its contract terms. The
    // symbol is then taken from the table, while the quantity, sign included, and the price stay
    // the leg's own.
    leg.symbol = "OLD";
    leg.price = LegPriceBasis::Bid;
    const auto bound = BindLegToTable(leg, table);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->symbol, "XYZP110");
    EXPECT_EQ(bound->quantity, -3);
    EXPECT_EQ(std::get<LegPriceBasis>(bound->price), LegPriceBasis::Bid);
    // There is no strike of 111 and the nearest one is not taken instead, so the result is empty.
    leg.strike = 111;
    EXPECT_FALSE(BindLegToTable(leg, table));
}
} // namespace dialogdata_test
