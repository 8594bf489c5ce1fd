/*
 * Follows an option chain from COptionList through the flat COptionTable into OptionListIndexed,
 * which groups it by side, expiration and strike, and then to the choice of a default expiration.
 * The first group of tests covers the copy into the table: its order, keys, duplicates and
 * refilling. The second covers the index and the search on it. All of them run with the option
 * lists' clock fixed at 1 March 2024.
 */
#include "options/lists/OptionListIndexed.h"
#include "core/data/OptionList.h"
#include "core/data/OptionTable.h"
#include "tests/options/OptionChainFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace optionlistindexedtest
{
using optionchainfixture::Day;

// Expirations are timestamps of local midnight. The 8th and 15th are Fridays, the 15th being the
// third of its month, the 20th is a Wednesday, and January 2026 is more than a year past the fixed
// clock.
const std::int32_t MAR8 = Day(2024, 3, 8);
const std::int32_t MAR15 = Day(2024, 3, 15);
const std::int32_t MAR20 = Day(2024, 3, 20);
const std::int32_t JAN2026 = Day(2026, 1, 16);

std::vector<std::string> SymbolsOf(const COptionTable& table)
{
    std::vector<std::string> symbols;
    // Returning true keeps the walk going, so the symbols come out in the table's own order.
    table.ForEach(
        [&](const OptionDescriptor& entry)
        {
            symbols.push_back(entry.symbol);
            return true;
        });
    return symbols;
}

class OptionTableCopyTest : public optionchainfixture::FixedClockTest
{
};

TEST_F(OptionTableCopyTest, PutsComeFirstWithKeysAndExpirationFlags)
{
    COptionList list("IBM");
    optionchainfixture::FillChain(list, {{true, 100, 2024, 3, 15},
                                         {false, 100, 2024, 3, 15},
                                         {true, 100, 2024, 3, 8},
                                         {false, 95, 2026, 1, 16}});
    COptionTable table;
    list.CopyToTable(table);
    EXPECT_EQ(table.underlying, "IBM");
    // Within each side the order is by expiration and not by insertion: the 8 March call was added
    // after the 15 March one but comes out before it.
    EXPECT_EQ(SymbolsOf(table), std::vector<std::string>(
                                    {"IBM/240315P100", "IBM/260116P95", "IBM/240308C100", "IBM/240315C100"}));
    const OptionDescriptor* call = table.FindBySymbol("IBM/240315C100");
    ASSERT_NE(call, nullptr);
    // The letter after the year carries both month and side: March is C for a call and O for the
    // put below. The strike has two decimals and the day follows the D.
    EXPECT_EQ(call->key, "O:IBM 24C100.00D15");
    EXPECT_TRUE(call->isCall);
    EXPECT_FALSE(call->isStock);
    EXPECT_FALSE(call->weekly);
    EXPECT_EQ(table.FindBySymbol("IBM/240315P100")->key, "O:IBM 24O100.00D15");
    EXPECT_TRUE(table.FindBySymbol("IBM/240308C100")->weekly);
    EXPECT_TRUE(table.FindBySymbol("IBM/260116P95")->longDated);
}

TEST_F(OptionTableCopyTest, DuplicateSymbolsKeepTheFirstCopied)
{
    COptionList list("IBM");
    // The call is added first and the strikes differ, so the surviving entry shows that the symbol
    // alone decides a duplicate and that copying order, not adding order, picks the winner.
    list.AddOption(new COption("IBM/SAME", "IBM", 100, MAR15), true);
    list.AddOption(new COption("IBM/SAME", "IBM", 105, MAR15), false);
    list.SetLoaded();
    COptionTable table;
    list.CopyToTable(table);
    ASSERT_EQ(table.GetCount(), 1u);
    EXPECT_FALSE(table.FindBySymbol("IBM/SAME")->isCall); // the put went in first
}

TEST_F(OptionTableCopyTest, FailedListGivesAnEmptyTableWithItsSymbol)
{
    COptionList loaded("IBM");
    optionchainfixture::FillChain(loaded, {{true, 100, 2024, 3, 15}});
    COptionTable table;
    // Fills the table once, so that the second copy has an older chain to replace.
    loaded.CopyToTable(table);
    COptionList failed("MSFT");
    failed.NotifyFailed();
    failed.CopyToTable(table); // refilled: the earlier chain is gone
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.underlying, "MSFT");
}

class OptionListIndexedTest : public optionchainfixture::FixedClockTest
{
protected:
    // Builds the index along the full path from list to table. Both are local, so the tests read
    // the index after its sources are gone.
    std::shared_ptr<OptionListIndexed> Index(const std::vector<optionchainfixture::ChainEntry>& entries)
    {
        COptionList list("IBM");
        optionchainfixture::FillChain(list, entries);
        COptionTable table;
        list.CopyToTable(table);
        return std::make_shared<OptionListIndexed>(table);
    }
};

TEST_F(OptionListIndexedTest, SidesByExpirationAndStrike)
{
    const auto index = Index({{true, 100, 2024, 3, 15},
                              {true, 95, 2024, 3, 15},
                              {false, 100, 2024, 3, 15},
                              {false, 100, 2024, 3, 20}, // puts only
                              {true, 100, 2024, 3, 8}});
    EXPECT_EQ(index->symbol, "IBM");
    // Calls have 8 and 15 March, puts 15 and 20 March, so each side counts two expirations.
    ASSERT_EQ(index->calls.size(), 2u);
    ASSERT_EQ(index->puts.size(), 2u);
    // An expiration with puts only gets no empty entry on the call side.
    EXPECT_EQ(index->calls.count(MAR20), 0u);
    const OptionSideIndexed& calls = *index->calls.at(MAR15);
    EXPECT_TRUE(calls.isCall);
    EXPECT_EQ(calls.expiry, MAR15);
    ASSERT_EQ(calls.strikes.size(), 2u);
    // Strikes are kept in ascending order, so 95 leads although 100 was added first.
    EXPECT_EQ(calls.strikes.begin()->first, 95);
    EXPECT_EQ(calls.strikes.at(100)->symbol, "IBM/240315C100");
    EXPECT_FALSE(index->puts.at(MAR15)->isCall);
    EXPECT_TRUE(index->calls.at(MAR8)->weekly);

    std::vector<std::pair<std::int32_t, bool>> visited;
    index->ForEachExpiration(
        [&](std::int32_t expiry, bool weekly)
        {
            visited.push_back({expiry, weekly});
            return true;
        });
    // 20 March is missing because it has no calls, while 8 March, with calls only, is visited.
    EXPECT_EQ(visited, (std::vector<std::pair<std::int32_t, bool>>{{MAR8, true}, {MAR15, false}}));
    visited.clear();
    index->ForEachExpiration(
        [&](std::int32_t expiry, bool weekly)
        {
            visited.push_back({expiry, weekly});
            // Returning false ends the walk after the first expiration.
            return false;
        });
    EXPECT_EQ(visited.size(), 1u);
}

TEST_F(OptionListIndexedTest, LaterEntryWinsAStrikeUnlessLongDated)
{
    COptionTable empty;
    OptionListIndexed index(empty);
    index.AddOption(OptionDescriptor("FIRST", "", true, 100, JAN2026, false, false));
    index.AddOption(OptionDescriptor("SECOND", "", true, 100, JAN2026, false, false));
    // A long-dated entry does not displace the one already at its strike, whereas SECOND did
    // replace FIRST.
    index.AddOption(OptionDescriptor("LONG", "", true, 100, JAN2026, false, true));
    EXPECT_EQ(index.calls.at(JAN2026)->strikes.at(100)->symbol, "SECOND");
    index.AddOption(OptionDescriptor("LONG", "", true, 105, JAN2026, false, true));
    EXPECT_EQ(index.calls.at(JAN2026)->strikes.at(105)->symbol, "LONG"); // a free strike takes it
}

TEST_F(OptionListIndexedTest, DefaultExpirationIsElevenDaysOut)
{
    COptionTable empty;
    OptionListIndexed index(empty);
    const auto add = [&](bool isCall, std::int32_t expiry, bool weekly)
    {
        index.AddOption(OptionDescriptor("S" + std::to_string(expiry) + (isCall ? "C" : "P"), "", isCall, 100,
                                         expiry, weekly, false));
    };
    add(false, MAR15, false);
    // The lead is in seconds. Searching from here puts the earliest acceptable expiration exactly
    // on 15 March, which shows that the bound is inclusive.
    const std::int32_t from = MAR15 - DEFAULT_EXPIRATION_LEAD;
    EXPECT_EQ(FindFirstExpirationAfter(index, from, true), MAR15); // exactly 11 days
    // A result of 0 means that no expiration qualifies.
    EXPECT_EQ(FindFirstExpirationAfter(index, from + 1, true), 0); // one second short

    add(true, MAR8, true);
    add(false, MAR20, true);
    const std::int32_t early = MAR8 - DEFAULT_EXPIRATION_LEAD;
    // With false as the last argument weeklies count too, so the 8 March call is just in range,
    // yet the put side answers with its own first match.
    EXPECT_EQ(FindFirstExpirationAfter(index, early, false), MAR15); // puts first, though a call is earlier
    // One second later 15 March is too near, and the next put expiration is the weekly of 20
    // March.
    EXPECT_EQ(FindFirstExpirationAfter(index, from + 1, false), MAR20);
    EXPECT_EQ(FindFirstExpirationAfter(index, from + 1, true), 0); // only weeklies in range
}
} // namespace optionlistindexedtest
