/*
 * Tests how a symbol is classed as instrument, group, sector or market, how two kinds compare, and
 * which name describes a symbol at a given level. The fixture installs a small in-memory directory
 * as the global source. A symbol found in the list is an instrument; otherwise its kind comes from
 * the directory's lookup by name.
 */
#include "core/data/SymbolKind.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace symbolkindtest
{
// Market "$MKT" with sector "$TECH" holding group "$SOFT"; instruments IBM (with group and
// sector) and NEW (without a sector).
class FakeDirectory : public ISymbolKindSource
{
public:
    // Leaves `record` untouched on a miss, so the return value has to be checked first.
    bool SymbolListFind(const std::string& symbol, SymbolRecord& record) const override
    {
        const auto it = records.find(symbol);
        if (it == records.end())
            return false;
        record = it->second;
        return true;
    }
    int FindByName(const std::string& symbol) const override
    {
        if (symbol == "$MKT")
            return GROUPSECTOR_ROOT;
        if (symbol == "$TECH")
            return GROUPSECTOR_FIRST_LEVEL;
        if (symbol == "$SOFT")
            return GROUPSECTOR_NESTED;
        return GROUPSECTOR_NONE;
    }
    std::string FindSectorOfGroup(const std::string& symbol) const override
    {
        return symbol == "$SOFT" ? "$TECH" : "";
    }

    std::map<std::string, SymbolRecord> records = {{"IBM", {"$SOFT", "$TECH"}}, {"NEW", {"$SOFT", ""}}};
};

class SymbolKindTest : public ::testing::Test
{
protected:
    void SetUp() override { SetSymbolKindSource(&directory); }
    void TearDown() override { SetSymbolKindSource(nullptr); }

    FakeDirectory directory;
};

TEST_F(SymbolKindTest, KindsComeFromTheListThenTheDirectory)
{
    EXPECT_EQ(GetSymbolKind("IBM"), SYMBOL_KIND_INSTRUMENT);
    EXPECT_EQ(GetSymbolKind("$SOFT"), SYMBOL_KIND_GROUP);
    EXPECT_EQ(GetSymbolKind("$TECH"), SYMBOL_KIND_SECTOR);
    EXPECT_EQ(GetSymbolKind("$MKT"), SYMBOL_KIND_MARKET);
    EXPECT_EQ(GetSymbolKind("XYZ"), SYMBOL_KIND_UNKNOWN);
    EXPECT_EQ(CompareSymbolKinds("IBM", SYMBOL_KIND_SECTOR), 1);
    // Without a source even IBM is unknown. TearDown clearing the source a second time is
    // harmless.
    SetSymbolKindSource(nullptr);
    EXPECT_EQ(GetSymbolKind("IBM"), SYMBOL_KIND_UNKNOWN);
}

TEST(SymbolKindOrder, ComparesWithinTheFourKinds)
{
    struct Case
    {
        int a, b, result;
    };
    // Results: 1 when the first kind is lower (0 against 2), 2 when it is higher, 0 when both are
    // equal, 3 when they differ and one is outside 0 to 3. Equality comes first, so 4 against 4
    // gives 0 although 4 is not a known kind.
    const std::vector<Case> cases = {{0, 2, 1}, {2, 0, 2}, {1, 4, 3}, {4, 4, 0}, {3, 3, 0}, {-1, 0, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(CompareKindOrder(c.a, c.b), c.result) << c.a << " " << c.b;
    EXPECT_TRUE(IsKnownSymbolKind(3));
    EXPECT_FALSE(IsKnownSymbolKind(4));
}

TEST_F(SymbolKindTest, DescriptionsLookUpTheLevelAbove)
{
    struct Case
    {
        std::string symbol;
        int level;
        std::string description;
    };
    // Going up from IBM, level 1 gives its group and level 2 its sector, while level 3 gives the
    // symbol itself, as it does for $TECH. A level below the symbol's own, an unknown symbol or a
    // level such as 7 gives an empty text.
    const std::vector<Case> cases = {
        {"IBM", 0, "IBM"},     {"IBM", 1, "$SOFT"}, {"IBM", 2, "$TECH"}, {"IBM", 3, "IBM"},
        {"$SOFT", 2, "$TECH"}, {"$SOFT", 0, ""},    {"$TECH", 1, ""},    {"$TECH", 3, "$TECH"},
        {"XYZ", 0, ""},        {"IBM", 7, ""},
    };
    for (const Case& c : cases)
    {
        // Starts filled, so that the empty expectations also prove the old text is cleared.
        std::string out = "stale";
        GetSymbolDescription(out, c.symbol, c.level);
        EXPECT_EQ(out, c.description) << c.symbol << " at " << c.level;
    }
    // NEW counts because it is listed with a group but no sector. IBM has both, and $SOFT is not
    // in the list.
    EXPECT_FALSE(IsBareGroupSymbol("IBM"));
    EXPECT_TRUE(IsBareGroupSymbol("NEW"));
    EXPECT_FALSE(IsBareGroupSymbol("$SOFT"));
}
} // namespace symbolkindtest
