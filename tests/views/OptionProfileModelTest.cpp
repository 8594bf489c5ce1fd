/*
 * Checks the model that holds one record per option, time-and-sales entry and day, with the
 * samples and loaded flag of each. Records are added first; samples and flags then find them
 * through the entry, while lookups find them through the option and its day. Two unique indexes
 * stand behind this, so a record that collides in either one is refused. Days and strikes are
 * collected separately and can grow without a new record.
 */
#include "views/profiles/OptionProfileModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace optionprofilemodeltest
{
constexpr std::int32_t DAY = 86400;
// A whole multiple of DAY, as is the expiry derived from it below.
constexpr std::int32_t MAR15 = 1710460800;
constexpr std::int32_t APR19 = MAR15 + 35 * DAY;

// Entries are identities only: the model never reads them.
const CTimeSales* Entry(int n)
{
    // The address of each byte in this static array is a distinct pointer that stays the same
    // between calls, so Entry(0) always names the same entry. The number must stay below 8, and
    // the pointer may not be read through.
    static const char cells[8] = {};
    return reinterpret_cast<const CTimeSales*>(&cells[n]);
}

// "P/<expiry>/<strike>/<day>" for each record in the first order.
std::vector<std::string> Keys(const OptionProfileModel& model)
{
    std::vector<std::string> keys;
    for (const OptionDayRecord& record : model.Records())
        keys.push_back(std::string(record.isCall ? "C" : "P") + "/" + std::to_string(record.expiry) + "/" +
                       std::to_string(record.strike) + "/" + std::to_string(record.day / DAY));
    return keys;
}

class OptionProfileModelTest : public testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so each one starts with an empty
    // model.
    OptionProfileModel model;
};

TEST_F(OptionProfileModelTest, RecordsWalkPutsFirstThenExpiryStrikeAndDay)
{
    // The records go in out of order, so the order read back comes from the model and not from the
    // calls.
    model.AddRecord(APR19, true, 100, Entry(0), 2 * DAY);
    model.AddRecord(MAR15, true, 105, Entry(1), 1 * DAY);
    model.AddRecord(MAR15, true, 100, Entry(2), 2 * DAY);
    model.AddRecord(MAR15, true, 100, Entry(2), 1 * DAY);
    model.AddRecord(APR19, false, 95, Entry(3), 1 * DAY);
    model.AddRecord(MAR15, false, 110, Entry(4), 1 * DAY);
    const std::string mar = std::to_string(MAR15), apr = std::to_string(APR19);
    EXPECT_EQ(Keys(model),
              (std::vector<std::string>{"P/" + mar + "/110.000000/1", "P/" + apr + "/95.000000/1",
                                        "C/" + mar + "/100.000000/1", "C/" + mar + "/100.000000/2",
                                        "C/" + mar + "/105.000000/1", "C/" + apr + "/100.000000/2"}));

    std::vector<double> callStrikes;
    for (const OptionDayRecord& record : model.SideRecords(true))
        callStrikes.push_back(record.strike);
    // Strikes only rise within one expiry. The first 100 appears twice for its two days, and the
    // last 100 belongs to the later expiry.
    EXPECT_EQ(callStrikes, (std::vector<double>{100, 100, 105, 100}));
    EXPECT_EQ(model.Days(), (std::set<std::int32_t>{DAY, 2 * DAY}));
    EXPECT_EQ(model.Strikes(), (std::set<double>{95, 100, 105, 110}));
}

TEST_F(OptionProfileModelTest, EitherIndexRefusesADuplicateButDaysAndStrikesStillGrow)
{
    model.AddRecord(MAR15, true, 100, Entry(0), DAY);
    model.AddRecord(MAR15, true, 100, Entry(0), DAY); // the same five fields
    EXPECT_EQ(model.Records().size(), 1u);
    EXPECT_EQ(model.Days().size(), 1u);
    EXPECT_EQ(model.Strikes().size(), 1u);

    // One index is keyed by entry and day, the other by option and day. Each of these two calls
    // collides in just one of them and is refused, yet the first still adds strike 90.
    model.AddRecord(APR19, false, 90, Entry(0), DAY); // same entry and day, other option
    model.AddRecord(MAR15, true, 100, Entry(1), DAY); // same option and day, other entry
    EXPECT_EQ(model.Records().size(), 1u);
    EXPECT_EQ(model.Strikes(), (std::set<double>{90, 100}));

    // Strikes compare exactly.
    model.AddRecord(MAR15, true, 100.0000001, Entry(2), DAY);
    EXPECT_EQ(model.Records().size(), 2u);
    EXPECT_EQ(model.Strikes().size(), 3u);
}

TEST_F(OptionProfileModelTest, SamplesGoToTheRecordOfTheirDayKeepingTheirTime)
{
    model.AddRecord(MAR15, true, 100, Entry(0), 0);
    model.AddRecord(MAR15, true, 100, Entry(0), DAY);
    // A sample belongs to its time rounded down to a day: DAY - 1 falls on day 0 and DAY on day 1,
    // and the exact time is stored with it.
    model.AddSample(Entry(0), DAY - 1, 1.5);
    model.AddSample(Entry(0), DAY, 2.5);
    model.AddSample(Entry(0), DAY + 7, 3.5);
    model.AddSample(Entry(0), 5 * DAY, 9.0); // no record for that day
    model.AddSample(Entry(1), 10, 9.0);      // no record for that entry

    EXPECT_EQ(model.FindRecord(MAR15, true, 100, 0).samples, (std::vector<OptionDaySample>{{DAY - 1, 1.5}}));
    EXPECT_EQ(model.FindRecord(MAR15, true, 100, DAY).samples,
              (std::vector<OptionDaySample>{{DAY, 2.5}, {DAY + 7, 3.5}}));
    // Samples without a matching record are dropped; they do not create one.
    EXPECT_EQ(model.Records().size(), 2u);
}

TEST_F(OptionProfileModelTest, LoadedFlagCoversEveryDayOfTheEntryOnly)
{
    model.AddRecord(MAR15, true, 100, Entry(0), 0);
    model.AddRecord(MAR15, true, 100, Entry(0), DAY);
    model.AddRecord(MAR15, false, 100, Entry(1), 0);
    // The flag is set through the entry, so it reaches both of its day records and leaves the
    // other entry's record alone.
    model.SetEntryLoaded(Entry(0), true);
    model.SetEntryLoaded(Entry(5), true); // no record: nothing happens

    EXPECT_TRUE(model.FindRecord(MAR15, true, 100, 0).loaded);
    EXPECT_TRUE(model.FindRecord(MAR15, true, 100, DAY).loaded);
    EXPECT_FALSE(model.FindRecord(MAR15, false, 100, 0).loaded);
    model.SetEntryLoaded(Entry(0), false);
    EXPECT_FALSE(model.FindRecord(MAR15, true, 100, DAY).loaded);
}

TEST_F(OptionProfileModelTest, ResetSamplesKeepsRecordsAndClearKeepsOnlyTheAtTheMoneyMap)
{
    // This map is filled in directly and is not derived from the records, so clearing them has no
    // reason to touch it.
    model.atTheMoneyStrikes = {{MAR15, {100, 105}}};
    model.AddRecord(MAR15, true, 100, Entry(0), 0);
    model.AddRecord(MAR15, false, 105, Entry(1), 0);
    model.SetEntryLoaded(Entry(0), true);
    model.AddSample(Entry(0), 5, 1.0);

    // Resetting drops the samples and the loaded flags together, while records, days and strikes
    // stay.
    model.ResetSamples();
    EXPECT_EQ(model.Records().size(), 2u);
    const OptionDayCell reset = model.FindRecord(MAR15, true, 100, 0);
    EXPECT_TRUE(reset.samples.empty());
    EXPECT_FALSE(reset.loaded);
    EXPECT_EQ(model.Days().size(), 1u);
    EXPECT_EQ(model.Strikes().size(), 2u);

    model.Clear();
    EXPECT_TRUE(model.Records().empty());
    EXPECT_TRUE(model.Days().empty());
    EXPECT_TRUE(model.Strikes().empty());
    EXPECT_EQ(model.atTheMoneyStrikes, (OptionProfileModel::AtTheMoneyMap{{MAR15, {100, 105}}}));

    // After a clear the same keys are welcome again.
    model.AddRecord(MAR15, true, 100, Entry(0), 0);
    // If either index had kept its old key, this record would be refused as a duplicate and the
    // size would be 0.
    EXPECT_EQ(model.Records().size(), 1u);
}

TEST_F(OptionProfileModelTest, FindRecordWithoutARecordIsEmptyAndNotLoaded)
{
    model.AddRecord(MAR15, true, 100, Entry(0), 0);
    // Only the side differs from the stored record. The result looks the same as for a record that
    // is not loaded yet, so a caller cannot tell the two apart from it.
    const OptionDayCell missing = model.FindRecord(MAR15, false, 100, 0);
    EXPECT_TRUE(missing.samples.empty());
    EXPECT_FALSE(missing.loaded);
}
} // namespace optionprofilemodeltest
