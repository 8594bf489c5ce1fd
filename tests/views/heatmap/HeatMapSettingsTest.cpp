// Heat-map settings: the defaults of a new map, the summary window's size per
// display, and the page record's settings group (order, unknown tags, values
// outside the name tables, the net filter that is not kept).
#include "views/grouprotation/HeatMapSettings.h"
#include "core/store/FlexiStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace heatmap_settings_test
{
// Checks the heat map's settings in memory and through a page file on disk. RoundTrip lets the
// caller write a store, closes it, opens the same file for reading and loads it into the given
// start settings, so whatever the file leaves out keeps its start value, apart from the net
// filter, which Load resets. The write function may be the real Save or hand-written tags, which
// allows records that Save itself would not produce. Each call has its own temporary folder, so
// the cases cannot read each other's files.
HeatMapSettings RoundTrip(const std::function<void(CFlexiStore&)>& write, HeatMapSettings start = {})
{
    testsupport::TempFolder folder("kv-heatmap-");
    const std::string path = folder.File("page.kvp");
    {
        CFlexiStore store;
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns settings.
        EXPECT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        write(store);
        store.Close();
    }
    // Declared after the folder and therefore destroyed before it, so the file is no longer held
    // by this store when the folder object goes.
    CFlexiStore store;
    EXPECT_TRUE(store.Open(path, CFlexiStore::modeRead));
    start.Load(store);
    return start;
}

TEST(HeatMapSettingsTest, ANewMapAsksForMonthlyCurrentFiveStrikesAndFilters)
{
    const HeatMapSettings settings;
    EXPECT_EQ(settings.TypeText(), "M");
    EXPECT_EQ(settings.Offset(), 0);
    EXPECT_EQ(settings.strikes, 5);
    EXPECT_EQ(settings.sortMethod, 1);
    // The names are C strings: EXPECT_STREQ compares the characters, where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(GetSortMethodName(settings.sortMethod), "Total Options Volume");
    EXPECT_EQ(settings.display, 1);
    EXPECT_STREQ(GetDisplayName(settings.display), "Volume && 5-Day Avg");
    EXPECT_EQ(settings.stockFilterOn, 1);
    EXPECT_EQ(settings.minimumOptionsVolume, 100.0);
    EXPECT_EQ(settings.minimumPrice, 5.0);
    EXPECT_EQ(settings.maximumPrice, 0.0);
    EXPECT_EQ(settings.netFilter, 0);
    EXPECT_EQ(settings.popupSummary, 1);
    EXPECT_EQ(settings.summaryDisplay, 0);
    EXPECT_EQ(settings.historyMode, 0);

    HeatMapSettings weekly;
    weekly.optionType = 2;
    // The expiration counts from 1 and the offset from 0, so the second expiration gives offset 1.
    weekly.expiration = 2;
    EXPECT_EQ(weekly.TypeText(), "W");
    EXPECT_EQ(weekly.Offset(), 1);
}

TEST(HeatMapSettingsTest, SummarySizeAndDaysFollowTheDisplays)
{
    HeatMapSettings settings;
    // Height 200, chart 100, value column 40, label column 70, marker 8. History alone takes chart
    // and value (140), the summary alone label and value (110), both together 250. The marker adds
    // no width, and the unknown display 7 is sized like 0.
    settings.metrics = {200, 100, 40, 70, 8};
    const struct
    {
        int summaryDisplay;
        int width;
    } sizes[] = {{0, 100 + 2 * 40 + 70}, {1, 100 + 40}, {2, 70 + 40}, {7, 100 + 2 * 40 + 70}};
    for (const auto& row : sizes)
    {
        settings.summaryDisplay = row.summaryDisplay;
        EXPECT_EQ(settings.SummarySize(), CSize(row.width, 200)) << row.summaryDisplay;
    }
    // The index is the display: 2 and 4 look back ten days, the others five.
    const int days[] = {5, 5, 10, 5, 10};
    for (int display = 0; display < 5; ++display)
    {
        settings.display = display;
        EXPECT_EQ(settings.HistoryDays(), days[display]) << display;
    }
}

TEST(HeatMapSettingsTest, PageRecordRoundTripsAndRestartsTheNetFilter)
{
    // Every value set below differs from its default, so a field that was not saved or not loaded
    // shows up as the default.
    HeatMapSettings saved;
    saved.optionType = 2;
    saved.expiration = 2;
    saved.strikes = 8;
    saved.sortMethod = 9;
    saved.display = 4;
    saved.popupSummary = 0;
    saved.summaryDisplay = 2;
    saved.historyMode = 1;
    saved.stockFilterOn = 0;
    saved.minimumOptionsVolume = 2500.0;
    saved.minimumPrice = 12.5;
    saved.maximumPrice = 300.25;
    saved.netFilter = 3;
    const HeatMapSettings loaded = RoundTrip([&](CFlexiStore& store) { saved.Save(store); });
    EXPECT_EQ(loaded.optionType, 2);
    EXPECT_EQ(loaded.expiration, 2);
    EXPECT_EQ(loaded.strikes, 8);
    EXPECT_EQ(loaded.sortMethod, 9);
    EXPECT_EQ(loaded.display, 4);
    EXPECT_EQ(loaded.popupSummary, 0);
    EXPECT_EQ(loaded.summaryDisplay, 2);
    EXPECT_EQ(loaded.historyMode, 1);
    EXPECT_EQ(loaded.stockFilterOn, 0);
    EXPECT_EQ(loaded.minimumOptionsVolume, 2500.0);
    EXPECT_EQ(loaded.minimumPrice, 12.5);
    EXPECT_EQ(loaded.maximumPrice, 300.25);
    // The start settings hold 0 here, so this shows only that the 3 did not travel through the
    // file. The next test starts at 2 and shows that Load itself sets 0.
    EXPECT_EQ(loaded.netFilter, 0) << "the net filter is not kept";
}

TEST(HeatMapSettingsTest, ReadingTakesAnyOrderSkipsOthersAndRejectsValuesOffTheNameTables)
{
    struct Case
    {
        int sortMethod;
        int display;
        int expectedSort;
        int expectedDisplay;
    };
    // Sort methods run from 1 to 10 and displays from 0 to 4. The rows take the ends of both
    // ranges, the values just outside them and some far off; anything outside comes back as 1.
    const Case cases[] = {
        {10, 0, 10, 0}, {0, -1, 1, 1}, {11, 5, 1, 1}, {-3, 1000, 1, 1}, {7, 4, 7, 4},
    };
    for (const Case& row : cases)
    {
        HeatMapSettings start;
        start.netFilter = 2;
        const HeatMapSettings loaded = RoundTrip(
            [&](CFlexiStore& store)
            {
                store.BeginGroup();
                store.WriteInt(HeatMapSettings::kTagDisplay, row.display);
                // An unknown tag in the middle: the volume and the sort method written after it
                // must still be read.
                store.WriteInt(9999, 42);
                store.WriteDouble(HeatMapSettings::kTagMinimumOptionsVolume, 750.0);
                store.WriteInt(HeatMapSettings::kTagSortMethod, row.sortMethod);
                store.EndGroup();
            },
            start);
        EXPECT_EQ(loaded.sortMethod, row.expectedSort) << row.sortMethod;
        EXPECT_EQ(loaded.display, row.expectedDisplay) << row.display;
        EXPECT_STRNE(GetSortMethodName(loaded.sortMethod), "");
        EXPECT_EQ(loaded.minimumOptionsVolume, 750.0);
        // Tags 488 and 489 missing: the defaults stay.
        EXPECT_EQ(loaded.minimumPrice, 5.0);
        EXPECT_EQ(loaded.maximumPrice, 0.0);
        EXPECT_EQ(loaded.netFilter, 0);
    }
    // The name lookups guard themselves as well: a number outside the table gives the text of
    // entry 1, never a null pointer or an empty name.
    EXPECT_STREQ(GetSortMethodName(42), "Total Options Volume");
    EXPECT_STREQ(GetDisplayName(-1), "Volume && 5-Day Avg");
}
} // namespace heatmap_settings_test
