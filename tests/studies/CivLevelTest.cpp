// The level of the volatility studies: which symbol stands for the chart
// symbol at the symbol, group and sector level, the title prefix, and the
// wait for the symbol list and the directory when a symbol cannot be placed.
#include "studies/classic/CivLevel.h"

#include "dataservice/GroupSectorDirectory.h"
#include "dataservice/SymbolList.h"
#include "tests/studies/CivLevelFakes.h"

#include <gtest/gtest.h>

#include <string>

using civlevelfakes::FakeLevelLists;

TEST(CivLevel, ResolvesTheSymbolThatStandsForTheChartSymbolAtEachLevel)
{
    FakeLevelLists lists;
    const struct
    {
        const char* symbol;
        int level;
        const char* request;
        int kind;
        const char* prefix;
    } cases[] = {
        {"IBM", 0, "IBM", 0, ""},
        {"IBM", 1, "$SOFT", 1, "Group,"},
        {"IBM", 2, "$TECH", 2, "Sector,"},
        // A symbol without a sector stands for itself at every level.
        {"NEW", 1, "NEW", 0, "Symbol,"},
        {"NEW", 2, "NEW", 0, "Symbol,"},
        {"$SOFT", 1, "$SOFT", 1, "Group,"},
        {"$SOFT", 2, "$TECH", 2, "Sector,"},
        // A sector or the market shown at a narrower level stands for itself.
        {"$TECH", 1, "$TECH", 2, "Sector,"},
        {"$MKT", 2, "$MKT", 3, "Market,"},
        // Symbol level asks for the chart symbol even when it is unknown.
        {"XYZ", 0, "XYZ", 0, ""},
        {"XYZ", 1, "", 1, "Group,"},
    };
    for (const auto& c : cases)
    {
        const CivLevelResolution resolved = ResolveCivLevel(c.symbol, c.level);
        EXPECT_EQ(resolved.requestSymbol, c.request) << c.symbol << " level " << c.level;
        EXPECT_EQ(resolved.resolvedKind, c.kind) << c.symbol << " level " << c.level;
        EXPECT_EQ(CivLevelTitlePrefix(c.level, resolved.resolvedKind), c.prefix)
            << c.symbol << " " << c.level;
    }
    lists.loaded = false;
    EXPECT_EQ(ResolveCivLevel("IBM", 1).requestSymbol, "") << "nothing is known before the lists arrive";
    EXPECT_EQ(CivLevelTitlePrefix(1, 4), "");
}

TEST(CivLevel, AWatchRebindsOnEitherListsChangeUntilItGoes)
{
    int rebinds = 0;
    {
        CCivLevelWatch watch([&] { ++rebinds; });
        GroupSectorDirectory::GetInstance().EmitChanged();
        EXPECT_EQ(rebinds, 0) << "nothing before the first wait";
        watch.Watch();
        watch.Watch();
        EXPECT_TRUE(watch.IsWatching());
        GroupSectorDirectory::GetInstance().EmitChanged();
        SymbolList::GetInstance().EmitChanged();
        EXPECT_EQ(rebinds, 2) << "one connection per list, however often the study waits";
    }
    SymbolList::GetInstance().EmitChanged();
    EXPECT_EQ(rebinds, 2) << "a study that is gone hears nothing";
}
