/*
 * Pins down CDataSet, which keeps bars as parallel columns beside a time axis that runs on past
 * the last bar with projected times. The tests write bars singly, by appending, by paging in front
 * or in bulk, then read back times, values and counts. Two markers recur: -1 stands for no time or
 * index, and DBL_MIN for a missing value. Projections derive from the last bar, so code that sets
 * bars directly calls FillProjectedTimes afterwards, while AppendBar refreshes them itself. The
 * interval text formatter is shared state that the fixture installs and removes around each test.
 */
#include "core/data/DataSet.h"
#include "core/data/Interval.h"
#include "core/util/DateTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace datasettest
{
constexpr std::int32_t DAY = 86400;
constexpr std::int32_t MON_2024_03_11 = 1710115200;

// Hour and minute default to 0, so a plain date gives the midnight at which daily and monthly bars
// start.
std::int32_t At(int y, int mo, int d, int h = 0, int mi = 0)
{
    return MakeLocalTime(y, mo, d, h, mi, 0);
}

// Stands in for the chart layer's interval texts.
void FakeIntervalText(int interval, std::string& text)
{
    text = interval == 0    ? "Daily"
           : interval == -1 ? "Weekly"
           : interval == -2 ? "Monthly"
                            : "m" + std::to_string(interval);
}

class DataSetTest : public ::testing::Test
{
protected:
    void SetUp() override { SetIntervalTextFormatter(&FakeIntervalText); }
    // The formatter is set through a free function and outlives the fixture object; resetting it
    // keeps the fake texts out of tests that run later.
    void TearDown() override { SetIntervalTextFormatter(nullptr); }

    // A set holding bars at the given times, close = 1, 2, 3, ...
    static std::unique_ptr<CDataSet> MakeSet(int interval, const std::vector<std::int32_t>& times,
                                             bool intraday = false)
    {
        auto set = std::make_unique<CDataSet>("IBM", interval, intraday, 0, 0);
        set->AddStandardFields();
        set->Resize(static_cast<int>(times.size()));
        for (size_t i = 0; i < times.size(); ++i)
        {
            // Open, high, low and close share one value, index plus one, so a value read back
            // tells which bar it came from.
            const double v = static_cast<double>(i + 1);
            set->SetBar(static_cast<int>(i), times[i], v, v, v, v, 100.0, 0.0, false);
        }
        // Comes after the loop because the projected times are counted on from the last bar.
        set->FillProjectedTimes(set->GetCount());
        return set;
    }
};
} // namespace datasettest

using datasettest::At;
using datasettest::DataSetTest;
using datasettest::DAY;
using datasettest::MON_2024_03_11;

TEST_F(DataSetTest, NewSetDefaults)
{
    // The third argument selects the intraday session, which spans the whole day from 0 to 86400;
    // without it the start is 34200, 9:30.
    CDataSet set("SPY", 5, true, 7, 2);
    EXPECT_EQ(set.GetDisplayName(), "SPY");
    EXPECT_EQ(set.GetSectorId(), -1);
    EXPECT_EQ(set.GetSectorName(), "Sector");
    EXPECT_EQ(set.GetGroupName(), "Group");
    EXPECT_EQ(set.GetDecimals(), 2);
    EXPECT_EQ(set.GetMultiplier(), 1.0);
    EXPECT_EQ(set.GetState(), DATASET_NEW);
    EXPECT_EQ(set.GetSessionStart(), 0);
    EXPECT_EQ(set.GetSessionEnd(), 86400);
    EXPECT_EQ(CDataSet("SPY", 0, false, 0, 0).GetSessionStart(), 34200);
    // Reading a set without bars or columns is allowed and yields the markers. DBL_MIN is the
    // smallest positive normal double, not a negative number, so test for it by equality.
    EXPECT_EQ(set.GetTime(0), -1);
    EXPECT_EQ(set.GetField(0), nullptr);
    EXPECT_EQ(set.GetValue(3, 0), DBL_MIN);
}

TEST_F(DataSetTest, StandardColumns)
{
    CDataSet set("IBM", 0, false, 0, 0);
    set.AddStandardFields();
    set.AddStandardFields(); // a second call must not add a second set of columns
    ASSERT_EQ(set.GetFieldCount(), 6);
    const char* names[] = {"Open", "High", "Low", "Close", "Volume", "OpenInt"};
    for (int c = 0; c < 6; ++c)
    {
        EXPECT_EQ(set.GetField(c)->Name(), names[c]);
        // Close is the one column flagged as primary; the others carry no flags.
        EXPECT_EQ(set.GetField(c)->Flags(), c == COL_CLOSE ? FIELD_PRIMARY : 0);
    }
}

// Every path that stores a daily, weekly or monthly bar time uses the same bar start, so a
// streamed bar lands on the bar that history wrote for the same period.
TEST_F(DataSetTest, AlignmentIsTheSameOnEveryPath)
{
    struct Case
    {
        int interval;
        std::int32_t time;
        std::int32_t expected;
    };
    // Weekly times go back to Monday, so Saturday 16 March gives the 11th. Sunday the 17th is cut
    // to its own midnight and not moved six days back, which lets history stamped on Sundays keep
    // its stamps. Monthly times go to the first of the month.
    const Case cases[] = {
        {0, MON_2024_03_11 + 50000, MON_2024_03_11},
        {-1, MON_2024_03_11 + 3600, MON_2024_03_11},                     // Monday stays
        {-1, MON_2024_03_11 + DAY + 3600, MON_2024_03_11},               // Tuesday
        {-1, MON_2024_03_11 + 5 * DAY + 3600, MON_2024_03_11},           // Saturday
        {-1, MON_2024_03_11 + 6 * DAY + 3600, MON_2024_03_11 + 6 * DAY}, // Sunday stays Sunday
        {-2, At(2024, 3, 31, 23, 59), At(2024, 3, 1)},
        {-2, At(2024, 12, 1), At(2024, 12, 1)},
    };
    for (const Case& c : cases)
    {
        // Neither set has had columns added or room reserved; SetBar and AppendBar must both cope
        // with a bare set.
        CDataSet viaSetBar("IBM", c.interval, false, 0, 0);
        viaSetBar.SetBar(0, c.time, 1, 1, 1, 1, 1, 0, true);
        CDataSet viaAppend("IBM", c.interval, false, 0, 0);
        viaAppend.AppendBar(c.time, 1, 1, 1, 1, 1, 0);
        EXPECT_EQ(viaSetBar.AlignTime(c.time), c.expected) << c.interval << " " << c.time;
        EXPECT_EQ(viaSetBar.GetTime(0), c.expected) << c.interval << " " << c.time;
        EXPECT_EQ(viaAppend.GetTime(0), c.expected) << c.interval << " " << c.time;
    }
}

TEST_F(DataSetTest, WeeklyHistoryStampedOnSundayThenStreamed)
{
    const std::int32_t sun = MON_2024_03_11 - DAY;
    // The stamps are the Sundays 25 February, 3 March and 10 March; alignment leaves them as they
    // are.
    auto set = MakeSet(-1, {sun - 14 * DAY, sun - 7 * DAY, sun});
    // The index equal to the count is the first projected slot, here Sunday 17 March.
    const std::int32_t p = set->GetTime(set->GetCount());
    EXPECT_EQ(p, sun + 7 * DAY);
    // The current week's stream update finds the current week's bar.
    EXPECT_EQ(set->FindIndex(sun), 2);
    // The next week's first bar appends after it, in order, without a duplicate.
    EXPECT_TRUE(set->AppendBar(p, 5, 6, 4, 5, 10, 0));
    ASSERT_EQ(set->GetCount(), 4);
    // Even steps of seven days show that the streamed bar neither doubled a week nor slipped to a
    // Monday.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(set->GetTime(i) - set->GetTime(i - 1), 7 * DAY);
}

TEST_F(DataSetTest, MinuteAlignment)
{
    CDataSet regular("IBM", 30, false, 0, 0);
    const std::int32_t day = MON_2024_03_11;
    // 10:17 is 47 minutes after the 9:30 start, so one full half hour has passed and the bar
    // starts at 10:00.
    EXPECT_EQ(regular.AlignTime(day + 10 * 3600 + 17 * 60), day + 10 * 3600);
    EXPECT_EQ(regular.AlignTime(day + 34200), day + 34200);
    // The last second before 10:00 still belongs to the 9:30 bar.
    EXPECT_EQ(regular.AlignTime(day + 34200 + 1799), day + 34200);

    CDataSet wrapping("CL", 60, false, 0, 0);
    wrapping.SetSession(18 * 3600, 17 * 3600); // 18:00 .. 17:00 next day
    // 02:10 belongs to a session that began the evening before, yet the result stays on the same
    // date: 02:00.
    EXPECT_EQ(wrapping.AlignTime(day + 2 * 3600 + 600), day + 2 * 3600);
    EXPECT_EQ(wrapping.AlignTime(day + 19 * 3600 + 5), day + 19 * 3600);

    // Minute bars from history are stored as given.
    regular.SetBar(0, day + 34200 + 7, 1, 1, 1, 1, 1, 0, true);
    // SetBar keeps the seven extra seconds that AlignTime would remove. On minute sets the two
    // differ, unlike on daily, weekly and monthly ones.
    EXPECT_EQ(regular.GetTime(0), day + 34200 + 7);
}

TEST_F(DataSetTest, ProjectedTimes)
{
    const std::int32_t fri = MON_2024_03_11 + 4 * DAY;
    auto daily = MakeSet(0, {fri - DAY, fri});
    // The number of projected slots depends on the interval: 852 for daily, 130 for weekly and 30
    // for monthly sets.
    EXPECT_EQ(daily->GetTimeAxisSize(), 2 + 852);
    EXPECT_EQ(daily->GetTime(2), fri + DAY); // weekends are not skipped
    EXPECT_EQ(daily->GetTime(3), fri + 2 * DAY);
    EXPECT_EQ(daily->GetTime(4), fri + 3 * DAY);

    auto weekly = MakeSet(-1, {MON_2024_03_11});
    EXPECT_EQ(weekly->GetTimeAxisSize(), 1 + 130);
    EXPECT_EQ(weekly->GetTime(1), MON_2024_03_11 + 7 * DAY);

    auto monthly = MakeSet(-2, {At(2024, 11, 1)});
    EXPECT_EQ(monthly->GetTimeAxisSize(), 1 + 30);
    // Monthly steps follow the calendar and carry into the next year, where a fixed number of
    // seconds would drift off the first of the month.
    EXPECT_EQ(monthly->GetTime(1), At(2024, 12, 1));
    EXPECT_EQ(monthly->GetTime(2), At(2025, 1, 1));

    auto halfHour = MakeSet(30, {MON_2024_03_11 + 15 * 3600 + 1800});
    // The last bar starts at 15:30 and the next step, 16:00, is the session end. Projection
    // therefore jumps to 9:30 of the following day and goes on from there at 10:00.
    EXPECT_EQ(halfHour->GetTime(1), MON_2024_03_11 + DAY + 34200);
    EXPECT_EQ(halfHour->GetTime(2), MON_2024_03_11 + DAY + 36000);

    auto wrapping = std::make_unique<CDataSet>("CL", 60, false, 0, 0);
    wrapping->SetSession(18 * 3600, 17 * 3600);
    wrapping->SetBar(0, MON_2024_03_11 + 16 * 3600, 1, 1, 1, 1, 1, 0, true);
    wrapping->FillProjectedTimes(1);
    // After the 16:00 bar the session closes at 17:00 and reopens at 18:00 on the same date, so
    // just one hour is skipped and not the night.
    EXPECT_EQ(wrapping->GetTime(1), MON_2024_03_11 + 18 * 3600);

    CDataSet empty("IBM", 0, false, 0, 0);
    empty.Resize(0);
    empty.FillProjectedTimes(0); // no bars: nothing to project from
    EXPECT_EQ(empty.GetTime(0), -1);
}

TEST_F(DataSetTest, ProjectionsStopAtTheEndOfTheTimeRange)
{
    auto daily = MakeSet(0, {At(2037, 12, 1)});
    EXPECT_EQ(daily->GetTime(1), At(2037, 12, 2));
    // 852 days after 1 December 2037 is in April 2040, past the last 32-bit time in January 2038.
    // The slot has to read as no time instead of wrapping to a negative date.
    EXPECT_EQ(daily->GetTime(852), -1);
}

TEST_F(DataSetTest, LookupsByTime)
{
    const std::int32_t m = MON_2024_03_11;
    // The day m + 2 * DAY is left out on purpose, to tell "the bar at or before" from "the bar at
    // exactly this time".
    auto set = MakeSet(0, {m, m + DAY, m + 3 * DAY});
    double v = 0;
    EXPECT_TRUE(set->GetValueAtTime(COL_CLOSE, m + DAY, v));
    EXPECT_EQ(v, 2.0);
    EXPECT_TRUE(set->GetValueAtTime(COL_CLOSE, m + 2 * DAY, v)); // between bars: the earlier one
    EXPECT_EQ(v, 2.0);
    EXPECT_TRUE(set->GetValueAtTime(COL_CLOSE, m + 3 * DAY, v));
    EXPECT_EQ(v, 3.0);
    // One second after the last bar's time there is no value any more: the last close is not
    // carried forward into the projected part.
    EXPECT_FALSE(set->GetValueAtTime(COL_CLOSE, m + 3 * DAY + 1, v));
    EXPECT_FALSE(set->GetValueAtTime(COL_CLOSE, m - 1, v));
    // Column 9 does not exist; the call reports failure instead of reading past the six columns.
    EXPECT_FALSE(set->GetValueAtTime(9, m, v));
    EXPECT_FALSE(CDataSet("X", 0, false, 0, 0).GetValueAtTime(COL_CLOSE, m, v));

    // Unlike GetValueAtTime, FindIndex goes on into the projected slots. The last bar has index 2,
    // five days later is slot 7, and the ten extra seconds are ignored. A caller has to compare
    // the result with the count before reading a value.
    EXPECT_EQ(set->FindIndex(m + 3 * DAY + 5 * DAY + 10), 2 + 5); // a projected slot
    EXPECT_EQ(set->FindIndex(m + 2 * DAY), 1);
    EXPECT_EQ(set->FindIndex(m - 1), -1);
    EXPECT_EQ(set->FindIndexExact(m + DAY), 1);
    EXPECT_EQ(set->FindIndexExact(m + DAY + 1), -1);
    // -1 marks a missing time, so searching for it must not match a slot that has none.
    EXPECT_EQ(set->FindIndexExact(-1), -1);
    // 5000 seconds into the day still finds that day's bar, where FindIndexExact already fails at
    // one second.
    EXPECT_EQ(set->FindIndexSameDay(m + DAY + 5000), 1);
    EXPECT_EQ(set->GetTime(-1), -1);
    // The axis size is one past the last slot; both ends of the range are checked and give -1.
    EXPECT_EQ(set->GetTime(set->GetTimeAxisSize()), -1);
}

TEST_F(DataSetTest, Titles)
{
    CDataSet set("IBM", 0, false, 0, 1);
    // While the set is failed or waiting, the title shows that state in place of the interval.
    set.SetState(DATASET_FAILED);
    EXPECT_EQ(set.GetTitle(), "IBM (Symbol Not Found)");
    set.SetState(DATASET_REQUESTED);
    EXPECT_EQ(set.GetTitle(), "IBM (Waiting)");
    set.SetState(DATASET_LOADED);
    EXPECT_EQ(set.GetTitle(), "IBM-Daily");
    set.SetKind(KIND_BID_ASK);
    // The price side was 1 from the start, but it shows in the title just when the kind is
    // KIND_BID_ASK.
    EXPECT_EQ(set.GetTitle(), "IBM-Daily-Bid");
    set.SetDisplayName("Intl Business Machines");
    // The display name defaults to the symbol and was left out above; once it differs it goes
    // between symbol and interval. The short title leaves it out even then.
    EXPECT_EQ(set.GetTitle(), "IBM-Intl Business Machines-Daily-Bid");
    EXPECT_EQ(set.GetShortTitle(), "IBM-Daily-Bid");
    EXPECT_EQ(CDataSet("EUR", 15, false, 0, 0).GetShortTitle(), "EUR-m15");

    // Without a formatter of the chart layer the titles still read as words.
    SetIntervalTextFormatter(nullptr);
    // The fallback writes minutes as a bare number, while the daily interval keeps its word.
    EXPECT_EQ(CDataSet("EUR", 15, false, 0, 0).GetShortTitle(), "EUR-15");
    EXPECT_EQ(set.GetTitle(), "IBM-Intl Business Machines-Daily-Bid");
    EXPECT_EQ(CDataSet("IBM", 0, false, 0, 0).GetShortTitle(), "IBM-Daily");
}

TEST_F(DataSetTest, EstimateBarCount)
{
    struct Case
    {
        int interval;
        int other;
        int expected;
    };
    // The results are for 100 bars. Daily to 5 minutes gives 78 per day, a 390-minute session:
    // 7800. With 60 minutes, 6.5 is rounded up to 7: 700. Weekly counts five days: 100 * 5 * 78 =
    // 39000. Monthly to 60 minutes gives 154 per bar (22 * 7), while monthly to daily gives 30. A
    // coarser target does not lower the count, and 45 to 30 minutes scales by 1.5.
    const Case cases[] = {
        {0, 5, 7800},  {0, 60, 700}, {-1, 5, 39000}, {-2, 60, 15400}, {-2, -1, 500},
        {-2, 0, 3000}, {-1, 0, 500}, {0, -1, 100},   {0, 0, 100},     {30, 5, 600},
        {30, 60, 100}, {30, 0, 100}, {45, 30, 150},
    };
    for (const Case& c : cases)
    {
        std::vector<std::int32_t> times;
        // Steps of 40 days put each bar in a month of its own, so aligning the times does not make
        // two bars equal. The hundredth still fits into 32 bits.
        for (int i = 0; i < 100; ++i)
            times.push_back(MON_2024_03_11 + i * (c.interval > 0 ? c.interval * 60 : 40 * DAY));
        CDataSet set("IBM", c.interval, true, 0, 0);
        for (int i = 0; i < 100; ++i)
            set.SetBar(i, times[static_cast<size_t>(i)], 1, 1, 1, 1, 1, 0, true);
        EXPECT_EQ(set.EstimateBarCount(c.other), c.expected) << c.interval << " -> " << c.other;
    }
}

TEST_F(DataSetTest, SessionTests)
{
    CDataSet regular("IBM", 5, false, 0, 0);
    EXPECT_TRUE(regular.InSession(34200));
    // The start of the session belongs to it and the end does not: 34200 is in, 57600 is out.
    EXPECT_FALSE(regular.InSession(57600));
    EXPECT_FALSE(regular.AfterSessionStart(34199));
    EXPECT_TRUE(regular.IsBeforeSession(MON_2024_03_11 + 3600));
    EXPECT_FALSE(regular.IsBeforeSession(MON_2024_03_11 + 40000));

    CDataSet wrapping("CL", 5, false, 0, 0);
    // The start, 18:00, is later than the end, 17:00, which marks a session running over midnight.
    // Only the hour between them is outside, as 62000 (17:13:20) shows below.
    wrapping.SetSession(64800, 61200);
    EXPECT_TRUE(wrapping.InSession(70000));
    EXPECT_TRUE(wrapping.InSession(3600));
    EXPECT_FALSE(wrapping.InSession(62000));
    // Midnight counts as after the start, because the session opened the evening before; a plain
    // comparison with 64800 would say no.
    EXPECT_TRUE(wrapping.AfterSessionStart(0));
    EXPECT_FALSE(wrapping.IsBeforeSession(MON_2024_03_11));
}

TEST_F(DataSetTest, AppendBar)
{
    const std::int32_t m = MON_2024_03_11;
    auto set = MakeSet(0, {m, m + DAY});
    // Open and high are missing and the time lies within the day. The bar must be stored at
    // midnight with both prices filled from the close of 10, while the low of 9 stays.
    EXPECT_TRUE(set->AppendBar(m + 2 * DAY + 40000, DBL_MIN, DBL_MIN, 9, 10, 500, 7));
    ASSERT_EQ(set->GetCount(), 3);
    EXPECT_EQ(set->GetTime(2), m + 2 * DAY);
    EXPECT_EQ(set->GetTime(3), m + 3 * DAY) << "projections refreshed";
    EXPECT_EQ(set->GetValue(COL_OPEN, 2), 10.0) << "a missing open takes the close";
    EXPECT_EQ(set->GetValue(COL_HIGH, 2), 10.0);
    EXPECT_EQ(set->GetValue(COL_LOW, 2), 9.0);
    EXPECT_EQ(set->GetValue(COL_VOLUME, 2), 500.0);
    EXPECT_EQ(set->GetValue(COL_OPENINT, 2), 7.0);
    // Columns are read by the same index as the time axis, so they must all grow together.
    for (const auto& field : set->GetFields())
        EXPECT_EQ(field->count(), 3);

    // A bar for a day that already has one updates it rather than breaking the order.
    EXPECT_FALSE(set->AppendBar(m + DAY + 100, 20, 21, 19, 20, 1, 0));
    EXPECT_EQ(set->GetCount(), 3);
    EXPECT_EQ(set->GetValue(COL_CLOSE, 1), 20.0);
    // A time before the first bar has no bar to update and is dropped, which keeps the axis in
    // ascending order.
    EXPECT_FALSE(set->AppendBar(m - 5 * DAY, 1, 1, 1, 1, 1, 0));
    EXPECT_EQ(set->GetCount(), 3);
}

TEST_F(DataSetTest, HistoryPagesInFront)
{
    const std::int32_t m = MON_2024_03_11;
    auto set = MakeSet(0, {m + 2 * DAY, m + 3 * DAY});
    // An older page of two bars goes in front of the two already there.
    set->Resize(set->GetCount() + 2);
    // Moves the two existing bars to indexes 2 and 3, into the room Resize has just made. Indexes
    // 0 and 1 are then free for the older page, so resizing, shifting and writing have to happen
    // in this order.
    set->InsertFront(2);
    set->SetBar(0, m, 10, 10, 10, 10, 1, 0, false);
    set->SetBar(1, m + DAY, 11, 11, 11, 11, 1, 0, false);
    set->FillProjectedTimes(set->GetCount());
    ASSERT_EQ(set->GetCount(), 4);
    const double closes[] = {10, 11, 1, 2};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(set->GetTime(i), m + i * DAY);
        EXPECT_EQ(set->GetValue(COL_CLOSE, i), closes[i]);
    }
    // The last bar is still the one of m + 3 * DAY, now at index 3, so the projection starts at
    // index 4.
    EXPECT_EQ(set->GetTime(4), m + 4 * DAY);
}

TEST_F(DataSetTest, ResizeKeepsBarsAndSetBarGrowsWhenNeeded)
{
    const std::int32_t m = MON_2024_03_11;
    auto set = MakeSet(-2, {At(2020, 1, 1), At(2020, 2, 1), At(2020, 3, 1)});
    // The three bars survive a size of 0; to remove bars use TruncateBars, as the bulk rewrite
    // test does.
    set->Resize(0); // a smaller size cuts projections only
    EXPECT_EQ(set->GetTime(2), At(2020, 3, 1));
    EXPECT_GE(set->GetTimeAxisSize(), 3);

    CDataSet daily("IBM", 0, false, 0, 0);
    daily.SetBar(5, m, 1, 2, 0.5, 1.5, 10, 0, false); // no room allocated yet
    // Writing index 5 makes the count 6. The skipped bars 0 to 4 exist from then on, with DBL_MIN
    // as their values.
    EXPECT_EQ(daily.GetCount(), 6);
    EXPECT_EQ(daily.GetValue(COL_CLOSE, 5), 1.5);
    EXPECT_EQ(daily.GetValue(COL_CLOSE, 4), DBL_MIN);

    daily.SetBarValues(5, 3, 4, 2, 3.5, 20);
    EXPECT_EQ(daily.GetValue(COL_CLOSE, 5), 3.5);
    EXPECT_EQ(daily.GetValue(COL_VOLUME, 5), 20.0);
    // Index 6 equals the count. SetBarValues changes existing bars and does not grow the set,
    // unlike SetBar.
    daily.SetBarValues(6, 9, 9, 9, 9, 9); // not a bar: ignored
    EXPECT_EQ(daily.GetCount(), 6);
}

TEST_F(DataSetTest, SnapshotDiffers)
{
    auto set = MakeSet(0, {MON_2024_03_11});
    // The stored bar is 1 throughout. A missing first value means no difference, even though the
    // other three are 5.
    EXPECT_FALSE(set->SnapshotDiffers({DBL_MIN, 5, 5, 5}));
    // A first value of 1.2 against the stored 1 does not count by itself; in the next line the
    // second value, 1.1, does.
    EXPECT_FALSE(set->SnapshotDiffers({1.2, 1, 1, 1}));
    EXPECT_TRUE(set->SnapshotDiffers({1.2, 1.1, 1, 1}));
    // An empty set differs even from a snapshot whose first value is missing, so that case takes
    // precedence.
    EXPECT_TRUE(CDataSet("IBM", 0, false, 0, 0).SnapshotDiffers({DBL_MIN, 1, 1, 1}));
    // A weekly set reports a difference although all four values are equal.
    EXPECT_TRUE(MakeSet(-1, {MON_2024_03_11})->SnapshotDiffers({1, 1, 1, 1}));
}

// Appending keeps the projections exactly as a full refresh would make them, whether the
// new bar lands on its projected slot or not.
TEST_F(DataSetTest, AppendKeepsProjectionsCurrent)
{
    const std::int32_t day = MON_2024_03_11;
    CDataSet set("IBM", 30, false, 0, 0);
    // The starts are 9:30, 10:00, 11:00, 15:30 and 9:30 on the next day. The second and fifth land
    // on the projected slot; the third and fourth skip slots, which shifts the whole projection.
    const std::int32_t times[] = {day + 34200, day + 36000, day + 39600, day + 55800, day + DAY + 34200};
    for (std::int32_t t : times)
    {
        set.AppendBar(t, 1, 1, 1, 1, 1, 0);
        // Copies the axis as AppendBar left it, since the full refresh below overwrites the
        // projected part in place.
        std::vector<std::int32_t> before;
        for (int i = 0; i < set.GetTimeAxisSize(); ++i)
            before.push_back(set.GetTime(i));
        set.FillProjectedTimes(set.GetCount());
        for (int i = 0; i < set.GetTimeAxisSize(); ++i)
            ASSERT_EQ(set.GetTime(i), before[static_cast<size_t>(i)]) << "slot " << i << " after " << t;
    }
    EXPECT_EQ(set.GetCount(), 5);
}

TEST_F(DataSetTest, SetBarOnASetSizedBeforeItHadColumns)
{
    CDataSet set("IBM", 0, false, 0, 0);
    set.Resize(10);
    set.SetBar(3, MON_2024_03_11, 1, 2, 0.5, 1.5, 10, 0, false);
    EXPECT_EQ(set.GetValue(COL_HIGH, 3), 2.0);
    // The count follows the highest index written, 3 + 1, and not the ten bars of room reserved
    // before.
    EXPECT_EQ(set.GetCount(), 4);
}

namespace datasettest
{
// Everything a reader can see of a set, cells past the count included, compared by bits.
void ExpectSameBits(const CDataSet& actual, const CDataSet& expected)
{
    // A failed ASSERT leaves just this helper, not the calling test, which goes on with its next
    // case.
    ASSERT_EQ(actual.GetCount(), expected.GetCount());
    EXPECT_EQ(actual.GetAllocatedBars(), expected.GetAllocatedBars());
    const auto actualAxis = actual.GetTimeAxis();
    const auto expectedAxis = expected.GetTimeAxis();
    EXPECT_EQ(std::vector<std::int32_t>(actualAxis.begin(), actualAxis.end()),
              std::vector<std::int32_t>(expectedAxis.begin(), expectedAxis.end()));
    ASSERT_EQ(actual.GetFieldCount(), expected.GetFieldCount());
    for (int c = 0; c < actual.GetFieldCount(); ++c)
    {
        const CField& a = *actual.GetField(c);
        const CField& e = *expected.GetField(c);
        ASSERT_EQ(a.count(), e.count()) << c;
        // Has to hold before the loop below, which reads both columns up to the capacity of the
        // first one.
        ASSERT_EQ(a.Capacity(), e.Capacity()) << c;
        // Bytes are compared because == would call two NaNs different and -0.0 equal to 0.0. Cells
        // between count and capacity are included, so leftovers of a longer series show up.
        for (int i = 0; i < a.Capacity(); ++i)
            EXPECT_EQ(std::memcmp(a.Values() + i, e.Values() + i, sizeof(double)), 0) << c << " " << i;
    }
}
} // namespace datasettest

// The bulk rewrite leaves what writing the bars one by one, truncating and projecting left,
// on every interval, after longer and shorter series, with times that need aligning and
// values that are missing, negative zero or no number.
TEST_F(DataSetTest, ReplaceBarsLeavesWhatBarByBarWritingLeft)
{
    struct Case
    {
        const char* name;
        int interval;
        std::vector<std::int32_t> before; // bars already in the set
        std::vector<std::int32_t> times;  // the rewrite
    };
    const std::int32_t monday = MON_2024_03_11;
    // Weekly and monthly times start in the middle of their period and must be aligned, whereas
    // the minute bar with 17 extra seconds must keep them. The case near INT32_MAX leaves almost
    // no room for projected days.
    const Case cases[] = {
        {"daily into an empty set", INTERVAL_DAILY, {}, {monday, monday + DAY, monday + 3 * DAY + 3600}},
        {"daily over more bars",
         INTERVAL_DAILY,
         {monday - 4 * DAY, monday - 3 * DAY, monday - 2 * DAY, monday - DAY, monday, monday + DAY},
         {monday + 7200, monday + DAY}},
        {"daily over fewer bars",
         INTERVAL_DAILY,
         {monday},
         {monday, monday + DAY, monday + 2 * DAY, monday + 4 * DAY}},
        {"daily at the end of the time range", INTERVAL_DAILY, {}, {INT32_MAX - 2 * DAY, INT32_MAX - DAY}},
        {"weekly from midweek",
         INTERVAL_WEEKLY,
         {monday},
         {monday + 2 * DAY, monday + 9 * DAY, monday + 14 * DAY}},
        {"monthly from mid-month", INTERVAL_MONTHLY, {monday, monday + 40 * DAY}, {monday + 3 * DAY}},
        {"minutes", 5, {monday + 34200}, {monday + 34200, monday + 34500 + 17, monday + 57000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDataSet bulk("=A-B", c.interval, false, 0, 0);
        CDataSet single("=A-B", c.interval, false, 0, 0);
        // Both sets get the same earlier bars one at a time, so a later difference can come only
        // from the way the rewrite was done.
        for (CDataSet* set : {&bulk, &single})
            for (std::size_t i = 0; i < c.before.size(); ++i)
                set->SetBar(static_cast<int>(i), c.before[i], 7, 8, 6, 7, 5, 1, false);
        const std::size_t n = c.times.size();
        std::vector<double> price(n);
        std::vector<double> volume(n);
        std::vector<double> zeros(n, 0.0);
        // With at most four bars, prices alone would not reach -2.25. Volume starts two places
        // further on (-0.0, NaN, -2.25, 1.5), so the longest case covers all five values.
        const double values[] = {1.5, DBL_MIN, -0.0, std::nan(""), -2.25};
        for (std::size_t i = 0; i < n; ++i)
        {
            price[i] = values[i % 5];
            volume[i] = values[(i + 2) % 5];
        }
        bulk.ReplaceBars(c.times, {price, price, price, price, volume, zeros});
        // In the cases without earlier bars SetBar has not run yet, so the columns are still
        // missing here.
        if (single.GetFieldCount() == 0)
            single.AddStandardFields();
        single.Resize(static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
            single.SetBar(static_cast<int>(i), c.times[i], price[i], price[i], price[i], price[i], volume[i],
                          0.0, false);
        // Resize keeps existing bars: in the case that writes two bars over six, the count would
        // stay 6 without this cut.
        single.TruncateBars(static_cast<int>(n));
        // Follows the cut, because the projection must start from the last bar that remains.
        single.FillProjectedTimes(static_cast<int>(n));
        datasettest::ExpectSameBits(bulk, single);
    }
}
