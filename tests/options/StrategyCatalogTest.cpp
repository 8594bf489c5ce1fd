/*
 * Pins the contents of the strategy catalogue: its row count and end rows, codes, texts, flags and
 * the menus drawn from them. The tests read the table through GetAll and look rows up by code with
 * Find, which must lead to the same objects. Adding, removing or reflagging a row therefore means
 * updating the counts here.
 */
#include "options/spread/StrategyCatalog.h"

#include <gtest/gtest.h>

#include <set>

TEST(StrategyCatalog, HoldsDistinctRowsInMenuOrder)
{
    const auto& rows = StrategyCatalog::GetAll();
    // Stops on a wrong size, so front and back are not read from an empty table.
    ASSERT_EQ(rows.size(), 43u);
    EXPECT_EQ(rows.front().name, "LongStock");
    EXPECT_EQ(rows.back().name, "ShortStrap");
    std::set<StrategyType> codes;
    for (const StrategyInfo& row : rows)
    {
        // insert reports false for a code already seen, which exposes duplicates.
        EXPECT_TRUE(codes.insert(row.type).second) << row.name;
        // Compares addresses, so Find must return the table's own row and not a copy.
        EXPECT_EQ(StrategyCatalog::Find(row.type), &row);
    }
    for (StrategyType unused : {13, 14, 15, 17, 37, 38})
        EXPECT_EQ(codes.count(unused), 0u) << unused;
}

TEST(StrategyCatalog, RowsCarryTheirTextsAndFlags)
{
    const StrategyInfo* backspread = StrategyCatalog::Find(strategy_type::CallRatioBackspread);
    ASSERT_NE(backspread, nullptr);
    // The capital S matters: the comparison is case-sensitive, and the put counterpart below is
    // spelled differently.
    EXPECT_EQ(backspread->name, "CallRatioBackSpread");
    EXPECT_EQ(backspread->displayName, "Call Ratio Backspread");
    EXPECT_EQ(backspread->sentiment, STRATEGY_BULLISH);
    EXPECT_EQ(StrategyCatalog::Find(strategy_type::PutRatioBackspread)->name, "PutRatioBackspread");

    const StrategyInfo* collar = StrategyCatalog::Find(strategy_type::Collar);
    EXPECT_EQ(collar->sentiment, STRATEGY_BEARISH);
    EXPECT_TRUE(collar->extended);
    EXPECT_EQ(StrategyCatalog::Find(strategy_type::MarriedPut)->sentiment, STRATEGY_BEARISH);
    EXPECT_EQ(StrategyCatalog::Find(strategy_type::CallRatioSpread)->sentiment, STRATEGY_BEARISH);
    EXPECT_EQ(StrategyCatalog::Find(strategy_type::PutRatioSpread)->sentiment, STRATEGY_BULLISH);
    EXPECT_EQ(StrategyCatalog::Find(strategy_type::BullCallSpread)->displayName,
              "Bull Call Spread (Vertical)");
}

TEST(StrategyCatalog, DisplayNamesAndLookups)
{
    EXPECT_EQ(StrategyCatalog::GetDisplayName(7), "Long Butterfly");
    // Codes without a row, negative ones included, get a fallback text instead of an error.
    for (StrategyType code : {37, 0, 1, 2, 99, -1})
        EXPECT_EQ(StrategyCatalog::GetDisplayName(code), "Unknown") << code;
    EXPECT_EQ(StrategyCatalog::Find(14), nullptr);
    const StrategyInfo* strip = StrategyCatalog::Find(48);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->name, "LongStrip");
    EXPECT_FALSE(strip->selectable);
}

TEST(StrategyCatalog, MenusOfferRowsByTheirFlags)
{
    std::set<StrategyType> basic;
    int everyCount = 0;
    for (const StrategyInfo& row : StrategyCatalog::GetAll())
    {
        if (StrategyCatalog::IsOffered(row, false))
            basic.insert(row.type);
        everyCount += StrategyCatalog::IsOffered(row, true) ? 1 : 0;
    }
    // The flag passed to IsOffered widens the menu from 29 to 39 rows, so 4 of the 43 stay out of
    // both. The basic menu lacks 43 - 29 = 14 rows, as many as the codes listed below.
    EXPECT_EQ(everyCount, 39);
    EXPECT_EQ(basic.size(), 29u);
    for (StrategyType left : {23, 24, 10, 16, 31, 32, 34, 35, 18, 19, 48, 49, 50, 51})
        EXPECT_EQ(basic.count(left), 0u) << left;
}
