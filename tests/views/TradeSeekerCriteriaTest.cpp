/*
 * Checks scan criteria as a value: how the leading scan numbers classify them, which edits make
 * two of them unequal, which part Apply copies and what the resets leave alone. The later tests
 * save and load option filters through preset slot files. Their fixture points the user folder at
 * a fresh temporary directory, so that PresetPath leads there, and puts the old folder back
 * afterwards.
 */
#include "views/tradeseeker/TradeSeekerCriteria.h"

#include "core/store/FlexiStore.h"
#include "core/util/UserFolder.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// Fills the slots from the front and leaves the rest at their defaults. The count is not checked,
// so the list must not be longer than scanNumbers.
TradeSeekerCriteria WithScans(std::initializer_list<int> numbers)
{
    TradeSeekerCriteria criteria;
    int slot = 0;
    for (int number : numbers)
        criteria.scanNumbers[slot++] = number;
    return criteria;
}
} // namespace

TEST(TradeSeekerCriteriaTest, ClassifiesScansByTheirFirstSlots)
{
    // Neighbouring rows sit on both sides of a limit. Option scans begin at 2000000, and
    // price-volume scans run from 1002850 to 1002850 + 800 = 1003650, both ends included. 10095 is
    // still a money-percent scan and 10096 is not. An option number also counts in slot two, but
    // 10092 does not.
    const struct
    {
        std::initializer_list<int> scans;
        bool option, moneyPercent, priceVolume;
    } cases[] = {
        {{}, false, false, false},
        {{0, 0, 2003820}, false, false, false}, // only slots one and two count
        {{2000000}, true, false, false},
        {{1999999}, false, false, false},
        {{650, 2000000}, true, false, false},
        {{1002850}, false, false, true},
        {{1002850 + 800}, false, false, true},
        {{1002849}, false, false, false},
        {{1002850 + 801}, false, false, false},
        {{10092}, false, true, false},
        {{10095}, false, true, false},
        {{10096}, false, false, false},
        {{650, 10092}, false, false, false},
    };
    for (const auto& c : cases)
    {
        TradeSeekerCriteria criteria = WithScans(c.scans);
        // The trace shows slot one alone, so a failure under 650 can come from either row that
        // starts with it.
        SCOPED_TRACE(criteria.scanNumbers[0]);
        EXPECT_EQ(criteria.IsOptionScan(), c.option);
        EXPECT_EQ(criteria.IsMoneyPercentScan(), c.moneyPercent);
        EXPECT_EQ(criteria.IsPriceVolumeScan(), c.priceVolume);
    }
}

TEST(TradeSeekerCriteriaTest, EqualityIgnoresWhatDoesNotChangeTheResult)
{
    using Edit = std::function<void(TradeSeekerCriteria&)>;
    // An edit changes one field of default criteria, which are then compared with untouched ones.
    // A row marked true names a field that equality leaves out, a row marked false one that it
    // compares. A new field in the criteria needs a row here to pin on which side it falls.
    const struct
    {
        const char* what;
        Edit edit;
        bool equal;
    } cases[] = {
        {"number of rows", [](TradeSeekerCriteria& c) { c.price.numberOfRows = 100; }, true},
        {"mood gauge", [](TradeSeekerCriteria& c) { c.stock.moodGaugeOn = true; }, true},
        {"earnings", [](TradeSeekerCriteria& c) { c.earnings.earningsOn = true; }, true},
        {"third scan", [](TradeSeekerCriteria& c) { c.scanNumbers[2] = 10; }, true},
        {"signal scans", [](TradeSeekerCriteria& c) { c.signals.qslOn = true; }, true},
        {"slot text", [](TradeSeekerCriteria& c) { c.scanSlotTexts[0] = "x"; }, true},
        {"second scan", [](TradeSeekerCriteria& c) { c.scanNumbers[1] = 10; }, false},
        {"max price", [](TradeSeekerCriteria& c) { c.price.maxPrice = 50; }, false},
        {"exchange", [](TradeSeekerCriteria& c) { c.exchange = "NYSE"; }, false},
        {"sort direction",
         [](TradeSeekerCriteria& c) {
             c.sortKeys = {{"sym", false}};
         },
         false},
        {"scan list", [](TradeSeekerCriteria& c) { c.scanList.insert("IBM"); }, false},
        {"average open interest", [](TradeSeekerCriteria& c) { c.option.minAverageOpenInterest = 5; }, false},
        {"min delta NaN", [](TradeSeekerCriteria& c) { c.option.minDelta = std::nan(""); }, false},
        {"fund family", [](TradeSeekerCriteria& c) { c.fundFamily = ""; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TradeSeekerCriteria changed;
        c.edit(changed);
        EXPECT_EQ(changed == TradeSeekerCriteria(), c.equal);
    }
    // NaN is unequal to itself, so criteria that hold one do not even equal themselves. A
    // comparison by address or by bytes would fail this check.
    TradeSeekerCriteria nan;
    nan.option.minDelta = std::nan("");
    EXPECT_FALSE(nan == nan);
}

TEST(TradeSeekerCriteriaTest, ApplyTakesOverThePartTheFlagsName)
{
    // The exchange stands for the filters here and differs from the default "All US", so each
    // block can tell from it and from the sort keys which part was copied.
    TradeSeekerCriteria other;
    other.exchange = "NYSE";
    other.sortKeys = {{"name", true}};

    TradeSeekerCriteria all;
    all.sortKeys = {{"sym", false}};
    all.Apply(other, TradeSeekerCriteria::MODIFY_ALL);
    EXPECT_EQ(all.exchange, "NYSE");
    EXPECT_EQ(all.sortKeys, other.sortKeys);

    TradeSeekerCriteria filters;
    filters.sortKeys = {{"sym", false}};
    filters.Apply(other, TradeSeekerCriteria::MODIFY_FILTERS);
    EXPECT_EQ(filters.exchange, "NYSE");
    ASSERT_EQ(filters.sortKeys.size(), 1u);
    EXPECT_EQ(filters.sortKeys[0].key, "sym");

    TradeSeekerCriteria sort;
    sort.Apply(other, TradeSeekerCriteria::MODIFY_SORT);
    EXPECT_EQ(sort.exchange, "All US");
    EXPECT_EQ(sort.sortKeys, other.sortKeys);
    // Source and target are the same object. Clearing the target's keys before reading the source
    // would lose them.
    sort.Apply(sort, TradeSeekerCriteria::MODIFY_SORT);
    EXPECT_EQ(sort.sortKeys, other.sortKeys);

    TradeSeekerCriteria none;
    none.Apply(other, 0);
    EXPECT_EQ(none.exchange, "All US");
}

TEST(TradeSeekerCriteriaTest, ResetsKeepWhatBelongsToTheUser)
{
    TradeSeekerOptionFilter option;
    option.minAverageOpenInterest = 42;
    option.ApplyAtmCallPreset();
    // The preset adds its bits to the default mask: 0x361 | 0x1A = 0x37B. Reset goes back to
    // 0x361, and ClearSubFilters then clears the bits 0x61 and leaves 0x300.
    EXPECT_EQ(option.subFilterMask, 0x361 | 0x1A);
    EXPECT_EQ(option.maxProbability, TRADESEEKER_NO_LIMIT);
    EXPECT_EQ(option.callsPuts, 1);
    option.Reset();
    EXPECT_EQ(option.minAverageOpenInterest, 42);
    EXPECT_EQ(option.subFilterMask, 0x361);
    EXPECT_EQ(option.maxProbability, 0.7);
    option.ClearSubFilters();
    EXPECT_EQ(option.subFilterMask, 0x300);

    // The switch and the gauge stage survive Reset, while the rotation days go from 9 back to 3
    // and the preset from 4250 back to 4246, the code that the choice table labels "Default
    // Values".
    TradeSeekerStockFilter stock;
    stock.priceRangeOn = true;
    stock.moodGaugeStage[1] = 4;
    stock.stockRotationDays = 9;
    stock.stockPresetId = 4250;
    stock.Reset();
    EXPECT_TRUE(stock.priceRangeOn);
    EXPECT_EQ(stock.moodGaugeStage[1], 4);
    EXPECT_EQ(stock.stockRotationDays, 3);
    EXPECT_EQ(stock.stockPresetId, 4246);
}

// ---- Preset slot files ----------------------------------------------------

class FilterPresetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-presets-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer it is given, so it needs a writable
        // string, and folder must be copied after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        previous = GetUserFolder();
        SetUserFolder(folder);
    }
    void TearDown() override
    {
        // Restored before the delete, so the user folder does not name a directory that is gone.
        SetUserFolder(previous);
        // With an error code passed in, a failed delete is stored there instead of being thrown
        // out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A slot file written record by record.
    void WriteSlot(int slot, const std::function<void(CFlexiStore&)>& write)
    {
        CFlexiStore store;
        // A fatal assertion returns from this helper alone; the calling test goes on after it.
        ASSERT_TRUE(store.Open(TradeSeekerOptionFilter::PresetPath(slot), CFlexiStore::modeWrite));
        write(store);
        store.Close();
    }

    std::string folder;
    // The user folder in force before SetUp, kept so that TearDown can restore it.
    std::string previous;
};

TEST_F(FilterPresetTest, SlotRoundTripsEveryFieldButAverageOpenInterest)
{
    TradeSeekerOptionFilter saved;
    saved.minOptionPrice = 0.5;
    saved.maxOptionPrice = TRADESEEKER_NO_LIMIT;
    saved.minAverageOptionVolume = 10;
    saved.minOpenInterest = 20;
    saved.minAverageOpenInterest = 30;
    saved.callsPuts = -1;
    saved.moneyness = 3;
    saved.minDaysToExpiry = 7;
    saved.maxDaysToExpiry = 45;
    saved.minProbability = 0.1;
    saved.maxProbability = 0.9;
    saved.minImpliedVolatility = 0.15;
    saved.maxImpliedVolatility = 1.5;
    saved.minDelta = -0.5;
    saved.maxDelta = 0.4;
    saved.optionFilterOn = true;
    saved.optionPresetId = 4358;
    saved.subFilterMask = 0x7F;
    saved.minMoneynessRatio = 0.9;
    saved.maxMoneynessRatio = 1.2;
    saved.ignoreWeeklyOptions = true;
    saved.SavePreset(3);
    EXPECT_TRUE(std::filesystem::exists(folder + "/FILTER_3.cof"));

    TradeSeekerOptionFilter loaded;
    // Average open interest has no record in the slot. The 99 set here must survive the load,
    // although the saved filter held 30.
    loaded.minAverageOpenInterest = 99;
    loaded.LoadPreset(3);
    TradeSeekerOptionFilter expected = saved;
    expected.minAverageOpenInterest = 99;
    // The filters are compared through criteria equality. The three fields below are also checked
    // one by one, so the test does not rely on equality covering them.
    TradeSeekerCriteria a, b;
    a.option = loaded;
    b.option = expected;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(loaded.optionFilterOn, true);
    EXPECT_EQ(loaded.optionPresetId, 4358);
    EXPECT_EQ(loaded.ignoreWeeklyOptions, true);

    // Other slots are their own files.
    TradeSeekerOptionFilter untouched;
    // Slot 2 was not written, so the default 1.25 stays and the 0.5 of slot 3 does not show up.
    untouched.LoadPreset(2);
    EXPECT_EQ(untouched.minOptionPrice, 1.25);
}

TEST_F(FilterPresetTest, LoadsRecordsInAnyOrderAndKeepsMissingOnes)
{
    WriteSlot(1,
              [](CFlexiStore& store)
              {
                  store.WriteInt(629, 0x1);  // the mask alone
                  store.WriteInt(682, 2);    // a switch is on only at 1
                  store.WriteDouble(576, 9); // out of order
                  store.WriteInt(9999, 5);   // unknown: skipped
                  store.WriteDouble(575, 2);
              });
    TradeSeekerOptionFilter filter;
    // Starts as true, so the false expected below can come only from the load.
    filter.ignoreWeeklyOptions = true;
    filter.LoadPreset(1);
    // The stored mask replaces the default. Merging would give 0x361 | 0x1 = 0x361.
    EXPECT_EQ(filter.subFilterMask, 0x1);
    EXPECT_FALSE(filter.optionFilterOn);
    EXPECT_FALSE(filter.ignoreWeeklyOptions);
    EXPECT_EQ(filter.maxOptionPrice, 9);
    EXPECT_EQ(filter.minOptionPrice, 2);
    EXPECT_EQ(filter.minOpenInterest, 100); // absent: kept

    TradeSeekerOptionFilter missing;
    missing.minOptionPrice = 7;
    // There is no file for slot 5, and loading it leaves the filter as it was.
    missing.LoadPreset(5);
    EXPECT_EQ(missing.minOptionPrice, 7);
}

TEST_F(FilterPresetTest, TruncatedSlotKeepsTheRecordsBeforeTheDamage)
{
    TradeSeekerOptionFilter saved;
    saved.minOptionPrice = 3;
    saved.maxDelta = 0.1;
    saved.SavePreset(4);
    const std::string path = TradeSeekerOptionFilter::PresetPath(4);
    // Half the file still holds the minimum price but no longer the maximum delta. The load keeps
    // the 3 it could read and leaves maxDelta at its default 0.85 instead of the saved 0.1. This
    // depends on SavePreset writing the price in the first half and the delta in the second, so a
    // new record order can break the test.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);

    TradeSeekerOptionFilter loaded;
    loaded.LoadPreset(4);
    EXPECT_EQ(loaded.minOptionPrice, 3);
    EXPECT_EQ(loaded.maxDelta, 0.85); // beyond the cut
}

TEST_F(FilterPresetTest, UnwritableFolderLeavesNoFile)
{
    // The parent directory does not exist, so the slot file cannot be created, and SavePreset has
    // to return without it. The member folder is unchanged, so TearDown still deletes the right
    // directory.
    SetUserFolder(folder + "/missing");
    TradeSeekerOptionFilter().SavePreset(1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing/FILTER_1.cof"));
}
