// Spread select's page record: a round trip of every stored value, the record
// order of the header group, pages of older versions (the type mask, the old
// link-channel tags), Saturday expirations, and the defaults it starts from.
#include "views/spreadselect/SpreadSelectSettings.h"

#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/UserFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/views/spreadselect/SpreadSelectTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace spreadselectsettings_test
{
using spreadselect_test::TypesOf;

// Writes SpreadSelectSettings pages to temporary store files and checks what comes back. Save runs
// the class's own writer, while WritePage builds a page by hand for record layouts a test wants to
// choose itself; both return a path that Load opens into a new settings object. The fixture points
// the process-wide user folder at a temporary one for the length of a test, which keeps a saved
// default preset out of the real folder. The two tests at the end need no fixture: they cover
// small value types, the column hook and the loading of a single leg filter.
class SpreadSelectSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be read before the next line replaces it; TearDown puts it back so that later
        // tests in the process find the folder they expect.
        previousFolder = GetUserFolder();
        SetUserFolder(folder.path.string());
    }
    void TearDown() override { SetUserFolder(previousFolder); }

    // A page whose header group holds what `header` writes and whose filter group is empty.
    std::string WritePage(const std::function<void(CFlexiStore&)>& header)
    {
        // The counter gives the pages of one test different names, page1.kvp then page2.kvp, so a
        // second page does not overwrite the first. gtest builds a new fixture for each test, so
        // it starts again from 0.
        const std::string path = folder.File("page" + std::to_string(++pages) + ".kvp");
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        store.BeginGroup();
        // The outer group is the page; the header group and the filter group sit inside it, one
        // after the other. `header` may write nothing, which leaves the settings at their
        // constructor values.
        store.BeginGroup();
        header(store);
        store.EndGroup();
        store.BeginGroup();
        store.EndGroup();
        store.EndGroup();
        // Closed before the path is handed back, since Load opens the same file through a store of
        // its own.
        store.Close();
        return path;
    }
    std::string Save(const SpreadSelectSettings& settings)
    {
        const std::string path = folder.File("page" + std::to_string(++pages) + ".kvp");
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        settings.Save(store);
        store.Close();
        return path;
    }
    // The default channel 9 is in no page these tests write, so reading 9 back means the
    // constructor's channel survived, while another number must have come from the page.
    static SpreadSelectSettings Load(const std::string& path, std::int32_t channel = 9)
    {
        SpreadSelectSettings settings(nullptr, channel);
        CFlexiStore store;
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
        settings.Load(store);
        return settings;
    }

    testsupport::TempFolder folder;
    std::string previousFolder;
    int pages = 0;
};

TEST_F(SpreadSelectSettingsTest, APageReadsBackEveryStoredValue)
{
    // A Friday at local midnight is already in the form Load turns expirations into, so this date
    // and the one a week later come back unchanged.
    const std::int32_t friday = MakeLocalTime(2024, 6, 21, 0, 0, 0);
    SpreadSelectSettings saved(nullptr, 4);
    saved.symbol = "XYZ";
    saved.numberOfStrikes = 8;
    saved.startingStrike = 95.5;
    saved.minimumRange = 2.5;
    saved.maximumRange = 12.0;
    saved.expirations = {friday, friday + 7 * 86400};
    saved.direction = 2;
    // This flag and hideTargetColumns start as true, so they can read back as false only if the
    // page carried them.
    saved.layoutFlag = false;
    saved.useFilters = true;
    saved.useOptionSpreadFilters = true;
    saved.hideTargetColumns = false;
    saved.legFilters[4].longDaysMin = 77;
    saved.legFilters[1].shortDeltaMax = -0.25;
    saved.optionSpreadFilters.m_roiMin = 33.0;
    saved.optionSpreadFilters.m_name = "Mine.osf";

    const SpreadSelectSettings read = Load(Save(saved));
    // The types were not touched above, so 3, 4 and 5 are the constructor's set. The 52 below is
    // the size of the bit array, not the number of types chosen.
    EXPECT_EQ(TypesOf(read.strategyTypes), (std::set<int>{3, 4, 5}));
    EXPECT_EQ(read.strategyTypes.GetBitCount(), 52);
    EXPECT_EQ(read.symbol, "XYZ");
    EXPECT_EQ(read.linkChannel, 4);
    EXPECT_EQ(read.numberOfStrikes, 8);
    EXPECT_EQ(read.startingStrike, 95.5);
    EXPECT_EQ(read.minimumRange, 2.5);
    EXPECT_EQ(read.maximumRange, 12.0);
    EXPECT_EQ(read.expirations, saved.expirations);
    EXPECT_EQ(read.direction, 2);
    EXPECT_FALSE(read.layoutFlag);
    EXPECT_TRUE(read.useFilters);
    EXPECT_TRUE(read.useOptionSpreadFilters);
    EXPECT_FALSE(read.hideTargetColumns);
    EXPECT_EQ(read.legFilters, saved.legFilters);
    EXPECT_FALSE(read.optionSpreadFilters.IsDifferent(saved.optionSpreadFilters));
    EXPECT_EQ(read.optionSpreadFilters.m_name, "Mine.osf");
}

// Tags and kinds are compared as a sequence, so moving, adding or dropping a header record in Save
// fails here. The size 608 comes before the bytes 607, and the count 604 before the two 512 dates
// it counts.
TEST_F(SpreadSelectSettingsTest, TheHeaderGroupKeepsItsRecordOrder)
{
    SpreadSelectSettings saved(nullptr, 4);
    saved.expirations = {100 * 86400, 107 * 86400};
    CFlexiStore store;
    ASSERT_TRUE(store.Open(Save(saved), CFlexiStore::modeRead));
    // The first call enters the page and the second its header group. ReadNext gives null at the
    // end of that group, so the filter group's records stay out of the list.
    store.BeginGroup();
    store.BeginGroup();
    std::vector<std::pair<int, int>> records; // tag, kind
    while (const FlexiRecord* record = store.ReadNext())
        records.emplace_back(record->tag, record->kind);
    const std::vector<std::pair<int, int>> expected = {
        {102, 4}, {357, 2}, {608, 2}, {607, 1}, {515, 2}, {511, 3}, {603, 3}, {683, 3},
        {604, 2}, {512, 2}, {512, 2}, {605, 2}, {524, 2}, {432, 2}, {778, 2}, {180, 2},
    };
    EXPECT_EQ(records, expected);
}

TEST_F(SpreadSelectSettingsTest, OlderPagesGiveTheirTypesAndLinkChannel)
{
    struct Case
    {
        const char* name;
        std::function<void(CFlexiStore&)> header;
        std::set<int> types;
        std::int32_t channel;
    };
    // 0x20018 has bits 3, 4 and 17 set. The first two keep their numbers as types, but bit 17 of
    // the old mask reads as type 23. In the last case 105 is written first and still wins, so
    // precedence follows the tag, not the position in the page.
    const std::vector<Case> cases = {
        {"type mask with bit 17", [](CFlexiStore& s) { s.WriteInt(500, 0x20018); }, {3, 4, 23}, 9},
        {"no link tag: the constructor's", [](CFlexiStore&) {}, {3, 4, 5}, 9},
        {"357 alone", [](CFlexiStore& s) { s.WriteInt(357, 2); }, {3, 4, 5}, 2},
        {"516 over 357",
         [](CFlexiStore& s)
         {
             s.WriteInt(357, 2);
             s.WriteInt(516, 7);
         },
         {3, 4, 5},
         7},
        {"105 over both",
         [](CFlexiStore& s)
         {
             s.WriteInt(105, 3);
             s.WriteInt(357, 2);
             s.WriteInt(516, 7);
         },
         {3, 4, 5},
         3},
    };
    for (const Case& c : cases)
    {
        const SpreadSelectSettings read = Load(WritePage(c.header));
        EXPECT_EQ(TypesOf(read.strategyTypes), c.types) << c.name;
        EXPECT_EQ(read.linkChannel, c.channel) << c.name;
    }
}

TEST_F(SpreadSelectSettingsTest, StrategyTypeBytesNeverGrowTheSet)
{
    // 25 bytes are 200 bits, matching the 200 written under 608. The record agrees with itself, so
    // the limit of 52 has to come from the reader.
    const std::vector<std::uint8_t> allSet(25, 0xFF);
    SpreadSelectSettings read = Load(WritePage(
        [&](CFlexiStore& s)
        {
            s.WriteInt(608, 200);
            s.WriteBlob(607, allSet.data(), allSet.size());
        }));
    EXPECT_EQ(read.strategyTypes.GetBitCount(), 52);
    EXPECT_EQ(TypesOf(read.strategyTypes).size(), 52u);

    // One byte where 52 bits need seven. 0x48 is 64 + 8, and the missing bytes read as clear.
    // Types 4 and 5 are gone too, so the record replaces the starting set instead of adding to it.
    const std::uint8_t shorter[] = {0x48}; // bits 3 and 6
    read = Load(WritePage(
        [&](CFlexiStore& s)
        {
            s.WriteInt(608, 52);
            s.WriteBlob(607, shorter, sizeof shorter);
        }));
    EXPECT_EQ(TypesOf(read.strategyTypes), (std::set<int>{3, 6}));
}

TEST_F(SpreadSelectSettingsTest, SaturdayExpirationsReadAsFridayDayStarts)
{
    // 22 June 2024 is a Saturday, so it moves back to the 21st and loses its 15:30. The Wednesday
    // keeps its date and loses just its time of day.
    const std::int32_t saturday = MakeLocalTime(2024, 6, 22, 15, 30, 0);
    const std::int32_t wednesday = MakeLocalTime(2024, 6, 26, 10, 0, 0);
    const SpreadSelectSettings read = Load(WritePage(
        [&](CFlexiStore& s)
        {
            s.WriteInt(604, 5); // more than the page holds: the list ends with the group
            s.WriteInt(512, saturday);
            s.WriteInt(512, wednesday);
        }));
    const std::vector<std::int32_t> expected = {MakeLocalTime(2024, 6, 21, 0, 0, 0),
                                                MakeLocalTime(2024, 6, 26, 0, 0, 0)};
    EXPECT_EQ(read.expirations, expected);
}

TEST_F(SpreadSelectSettingsTest, StartsFromTheDefaultPresetWhenThereIsOne)
{
    // Built before SaveDefault, while the temporary folder holds no preset, so the factory one is
    // used. After the save the same constructor call takes the default preset instead.
    const SpreadSelectSettings fresh(nullptr, 5);
    EXPECT_EQ(fresh.optionSpreadFilters.m_name, SpreadFilterSettings::kFactoryName);
    EXPECT_EQ(TypesOf(fresh.strategyTypes), (std::set<int>{3, 4, 5}));
    EXPECT_TRUE(fresh.layoutFlag);
    EXPECT_TRUE(fresh.hideTargetColumns);
    EXPECT_EQ(fresh.legFilters[0].netDeltaOn, 1);
    EXPECT_EQ(fresh.sortKeys, (std::vector<GridSortKey>{{0, true}, {3, true}, {4, true}}));

    SpreadFilterSettings preset;
    preset.m_maxRiskMax = 800.0;
    preset.SaveDefault();
    const SpreadSelectSettings withDefault(nullptr, 5);
    EXPECT_EQ(withDefault.optionSpreadFilters.m_name, SpreadFilterSettings::kDefaultName);
    EXPECT_EQ(withDefault.optionSpreadFilters.m_maxRiskMax, 800.0);
}

TEST(SpreadSelectSmallRecords, ColumnsZoneLevelsAndTheColumnHook)
{
    // The two formats differ in the bit 0x20, which is absent for the column whose title has a
    // line break and whose last argument is true.
    EXPECT_EQ(SpreadSelectColumn(3, "Strike", 60, 7, false).format, 0x8825u);
    const SpreadSelectColumn twoLines(4, "Max\nProfit", 70, 0, true);
    EXPECT_EQ(twoLines.format, 0x8805u);
    EXPECT_EQ(twoLines.reserved, 0) << "the fourth argument is ignored";

    StrikeZoneLevels levels;
    levels.Set(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(levels.lowerHigh, 6.0);
    // Clear sets the levels to DBL_MIN, the smallest positive normal double. That is neither zero
    // nor a negative number, so a check for an unset level has to compare with DBL_MIN itself.
    levels.Clear();
    for (double value : {levels.upperMark, levels.upperLow, levels.upperHigh, levels.lowerMark,
                         levels.lowerLow, levels.lowerHigh})
        EXPECT_EQ(value, DBL_MIN);

    // The count covers construction and the setter together: one run of the hook in total.
    int setups = 0;
    SpreadSelectSettings settings([&] { ++setups; }, 5);
    settings.SetHideTargetColumns(false);
    EXPECT_FALSE(settings.hideTargetColumns);
    EXPECT_EQ(setups, 1);
}

TEST(SpreadLegFilterRecord, LoadsTagsInAnyOrderAndSkipsOthers)
{
    testsupport::TempFolder folder;
    const std::string path = folder.File("filter.bin");
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        // The tags go in as 492, 777, 465 and 461, out of numeric order and with 777 as one the
        // filter has to pass over.
        store.BeginGroup();
        store.WriteDouble(492, 0.4);
        store.WriteInt(777, 1);
        store.WriteInt(465, 99);
        store.WriteDouble(461, -0.5);
        store.EndGroup();
        store.Close();
    }
    // The factory filter supplies the starting values, so a field with no record in the file can
    // be seen to survive. Load enters the group itself; the test does not call BeginGroup on the
    // reading store.
    SpreadLegFilter filter = SpreadLegFilter::Factory()[0];
    CFlexiStore store;
    ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
    filter.Load(store);
    EXPECT_EQ(filter.netDeltaMax, 0.4);
    EXPECT_EQ(filter.longDaysMax, 99);
    EXPECT_EQ(filter.longDeltaMin, -0.5);
    EXPECT_EQ(filter.shortDeltaMax, 0.4) << "a missing tag keeps its value";
}
} // namespace spreadselectsettings_test
