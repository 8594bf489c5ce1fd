/*
 * Checks how option skew settings expand into line requests and how they survive a trip through a
 * store file. The store tests either save a model to a temporary file or lay out its tagged groups
 * by hand, then load that file into a fresh model through a second store and compare the records.
 * Loading is not a plain copy: some fields are left out, a Saturday date moves, and short or
 * incomplete files must still give a usable model.
 */
#include "views/optionskew/SkewSettings.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "tests/core/FlexiStoreTestSupport.h"
#include "views/optionskew/OptionSkewModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace skewsettingstest
{
using Line = DlgStrikeSkewData::Line;

// A model written through the store and read back through a second store.
class SkewSettingsStoreTest : public testing::Test
{
protected:
    void Write(const std::function<void(CFlexiStore&)>& write)
    {
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeWrite));
        write(store);
        // Closed here, so that Read opens a file no writer still holds.
        store.Close();
    }
    void WriteBytes(const flexi_test::Bytes& bytes) { flexi_test::WriteFileBytes(path, bytes.bytes); }
    void Read(OptionSkewModel& model)
    {
        // A failed ASSERT returns from this helper only; the test body would go on with a model
        // that was not loaded.
        CFlexiStore store;
        ASSERT_TRUE(store.Open(path, CFlexiStore::modeRead));
        model.Load(store);
        EXPECT_FALSE(store.HasError());
    }

    flexi_test::TempFolder folder;
    // Built from folder, so folder must stay declared above it: members are initialised in
    // declaration order.
    std::string path = folder.File("skew.kvp");
};

TEST(SkewSettingsTest, ExpandLinesGivesCallThenPutPerEnabledLine)
{
    DlgStrikeSkewData both;
    // Side 2 asks for both sides. Three of the four lines are enabled, so 3 x 2 = 6 requests, and
    // the disabled line with colour 2 leaves no gap.
    both.side = 2;
    both.count = 7;
    both.display = 2;
    both.lines = {Line(true, 1, std::int32_t{100}), Line(false, 2, std::int32_t{200}),
                  Line(true, 3, std::int32_t{300}), Line(true, 4, std::int32_t{400})};
    const SkewLineRequestSet set = both.ExpandLines();
    EXPECT_EQ(set.count, 7);
    EXPECT_EQ(set.display, 2);
    ASSERT_EQ(set.requests.size(), 6u);
    const COLORREF colours[] = {1, 1, 3, 3, 4, 4};
    // Even positions are calls and odd ones puts, so i % 2 is also the expected put value.
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(set.requests[i].colour, colours[i]) << i;
        EXPECT_EQ(set.requests[i].call, i % 2 == 0) << i;
        EXPECT_EQ(set.requests[i].put, static_cast<int>(i % 2)) << i;
        EXPECT_EQ(set.requests[i].weight, 2.0);
    }

    DlgStrikeSkewData calls;
    calls.lines = {Line(true, 1, 100.0), Line(false, 2, 105.0)};
    ASSERT_EQ(calls.ExpandLines().requests.size(), 1u);
    EXPECT_EQ(std::get<double>(calls.ExpandLines().requests[0].value), 100.0);

    // Same two lines, one of them enabled; side 1 turns its single request into a put.
    DlgStrikeSkewData puts = calls;
    puts.side = 1;
    ASSERT_EQ(puts.ExpandLines().requests.size(), 1u);
    EXPECT_FALSE(puts.ExpandLines().requests[0].call);
}

TEST_F(SkewSettingsStoreTest, RoundTripKeepsStoredFieldsAndDropsTheWindowFields)
{
    // A real Friday, so loading does not move the date and the whole record can be compared.
    const std::int32_t friday = MakeLocalTime(2024, 6, 21, 0, 0, 0);
    OptionSkewModel saved(3);
    saved.symbol = "XYZ";
    saved.Record(0).side = 2;
    saved.Record(0).count = 3;
    saved.Record(0).lines = {Line(true, 0x123456, friday), Line(false, 0x654321, std::int32_t{0})};
    saved.Record(1).display = 1;
    saved.Record(1).lines = {Line(true, 7, 102.5)};
    // These three differ from what is expected after loading, so a field that slipped into the
    // file would show. The count of 9 proves that the record itself was stored.
    saved.Record(2).back = 4;
    saved.Record(2).front = 2;
    saved.Record(2).skipWeeklies = true;
    saved.Record(2).count = 9;
    saved.SetActive(1);
    Write([&](CFlexiStore& store) { saved.Save(store); });

    OptionSkewModel loaded;
    Read(loaded);
    EXPECT_EQ(loaded.symbol, "XYZ");
    EXPECT_EQ(loaded.linkChannel, 3);
    EXPECT_EQ(loaded.GetActiveType(), 1);
    EXPECT_EQ(loaded.Record(0), saved.Record(0));
    EXPECT_EQ(loaded.Record(1), saved.Record(1));
    EXPECT_EQ(loaded.Record(2).count, 9);
    EXPECT_EQ(loaded.Record(2).back, 0);
    EXPECT_EQ(loaded.Record(2).front, 0);
    EXPECT_FALSE(loaded.Record(2).skipWeeklies);
    EXPECT_EQ(loaded.Record(2).type, common_definitions::skewWindow);
}

TEST_F(SkewSettingsStoreTest, SaturdayExpiryComesBackAsTheFridayBefore)
{
    const std::int32_t saturday = MakeLocalTime(2015, 1, 17, 0, 0, 0);
    // Guards the premise: Saturday is day 6 here, and the date must come back one day lower. The
    // strike 97.25 in record 1 is a double and must not move.
    ASSERT_EQ(WeekdayOf(saturday), 6);
    OptionSkewModel saved;
    saved.Record(0).lines = {Line(true, 1, saturday)};
    saved.Record(1).lines = {Line(true, 1, 97.25)};
    Write([&](CFlexiStore& store) { saved.Save(store); });

    OptionSkewModel loaded;
    Read(loaded);
    ASSERT_EQ(loaded.Record(0).lines.size(), 1u);
    EXPECT_EQ(std::get<std::int32_t>(loaded.Record(0).lines[0].value), MakeLocalTime(2015, 1, 16, 0, 0, 0));
    ASSERT_EQ(loaded.Record(1).lines.size(), 1u);
    EXPECT_EQ(std::get<double>(loaded.Record(1).lines[0].value), 97.25);
}

// An older page: two records and the active type in the first group's marker, the link
// channel under both tags.
TEST_F(SkewSettingsStoreTest, OlderFileWithTwoRecordsTakesMarkerAndOldLinkTag)
{
    flexi_test::Bytes bytes;
    bytes.Begin();
    // Tags 357 and 105 carry different channels, 2 and 4, so the result shows which one counts: 4.
    bytes.Begin().String(102, "ABC").Int(357, 2).Int(105, 4).Int(548, 1).End();
    // Record 0: one line, then display/side/count.
    bytes.Begin()
        .Begin()
        .Begin()
        .Int(539, 1)
        .Int(540, 255)
        .Int(549, 0)
        .Begin()
        .Int(543, MakeLocalTime(2024, 7, 19, 0, 0, 0))
        .End()
        .End()
        .End()
        .Begin()
        .Int(544, 2)
        .Int(545, 1)
        .Int(546, 8)
        .End()
        .End();
    // Record 1: no lines.
    bytes.Begin().Begin().End().Begin().Int(546, 3).End().End();
    bytes.End();
    WriteBytes(bytes);

    OptionSkewModel loaded;
    Read(loaded);
    EXPECT_EQ(loaded.symbol, "ABC");
    EXPECT_EQ(loaded.linkChannel, 4);
    EXPECT_EQ(loaded.GetActiveType(), 1);
    ASSERT_EQ(loaded.Record(0).lines.size(), 1u);
    EXPECT_TRUE(loaded.Record(0).lines[0].enabled);
    EXPECT_EQ(loaded.Record(0).lines[0].colour, 255u);
    EXPECT_EQ(loaded.Record(0).display, 2);
    EXPECT_EQ(loaded.Record(0).side, 1);
    EXPECT_EQ(loaded.Record(0).count, 8);
    EXPECT_EQ(loaded.Record(1).count, 3);
    // The file ends after two records, so the third must equal a default record apart from its
    // type.
    DlgStrikeSkewData untouched;
    untouched.type = common_definitions::skewWindow;
    EXPECT_EQ(loaded.Record(2), untouched);
}

TEST_F(SkewSettingsStoreTest, ValueGroupWithoutValueEndsTheLines)
{
    flexi_test::Bytes bytes;
    bytes.Begin();
    bytes.Begin().Int(548, 0).End();
    // Three lines: the first holds the bits of the double 100.0, the second an empty value group,
    // the third no value group at all. Reading the lines stops at the second, which is not kept
    // either, so one line remains.
    bytes.Begin()
        .Begin()
        .Begin()
        .Int(539, 1)
        .Int(549, 0)
        .Begin()
        .Double(542, 0x4059000000000000ull)
        .End()
        .End()
        .Begin()
        .Int(539, 1)
        .Int(549, 0)
        .Begin()
        .End()
        .End()
        .Begin()
        .Int(539, 1)
        .End()
        .End()
        .End();
    bytes.End();
    WriteBytes(bytes);

    OptionSkewModel loaded;
    Read(loaded);
    ASSERT_EQ(loaded.Record(0).lines.size(), 1u);
    EXPECT_EQ(std::get<double>(loaded.Record(0).lines[0].value), 100.0);
    EXPECT_EQ(loaded.GetActiveType(), 0);
    // The marker held no channel, which leaves the model unlinked at -1.
    EXPECT_EQ(loaded.linkChannel, -1);
}
} // namespace skewsettingstest
