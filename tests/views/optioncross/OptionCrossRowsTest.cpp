// The option cross view's arithmetic: the strike-count table, which pairs
// become rows, the centring offset and the default expiration.
#include "views/optioncross/OptionCrossRows.h"

#include "core/util/DateTime.h"

#include <gtest/gtest.h>

// Both directions of the table are checked. It has 14 entries, index 0 to 13, with kAllStrikes
// last. A count not in it, such as 11, gives -1; an index outside it, on either side, falls back
// to 1 strike.
TEST(OptionCrossStrikeCounts, LookupsAnswerTheTableAndOneOutsideIt)
{
    EXPECT_EQ(StrikeCountIndexOf(15), 10);
    EXPECT_EQ(StrikeCountIndexOf(1), 0);
    EXPECT_EQ(StrikeCountIndexOf(kAllStrikes), 13);
    EXPECT_EQ(StrikeCountIndexOf(11), -1);
    EXPECT_EQ(StrikeCountFromIndex(13), kAllStrikes);
    EXPECT_EQ(StrikeCountFromIndex(10), 15);
    EXPECT_EQ(StrikeCountFromIndex(14), 1);
    EXPECT_EQ(StrikeCountFromIndex(-1), 1);
}

TEST(OptionCrossStrikeCounts, SettingsBarTexts)
{
    EXPECT_EQ(StrikeCountText(3), "3 Strikes Above/Below ATM");
    EXPECT_EQ(StrikeCountText(1), "1 Strike Above/Below ATM");
    EXPECT_EQ(StrikeCountText(kAllStrikes), "All Strikes Above/Below ATM");
    EXPECT_EQ(ChartSizeText(128), "Chart Size: Medium");
    EXPECT_EQ(ChartSizeText(192), "Chart Size: Large");
    // A size that is neither medium nor large leaves only the label.
    EXPECT_EQ(ChartSizeText(100), "Chart Size: ");
    EXPECT_EQ(OrderText(1), "Ascending Order");
    EXPECT_EQ(OrderText(2), "Descending Order");
}

TEST(OptionCrossRowSpan, SpansFromBelowTheLowerToAboveTheHigherAtTheMoneyPair)
{
    struct Case
    {
        const char* name;
        int callAtm, putAtm, n, pairs;
        int first, last;
    };
    // The span is half open, with last one past the final row. For 14, 15 and n = 3 it starts at
    // 14 - 3 = 11 and ends at 15 + 3 + 1 = 19, which is 8 rows. The lower index sets the start
    // whichever side holds it. Near an end, 1 - 3 is cut to 0.
    const Case cases[] = {
        {"between two strikes: 2n + 2 rows", 14, 15, 3, 30, 11, 19},
        {"on a strike: 2n + 1 rows", 14, 14, 3, 30, 11, 18},
        {"the 2.8 rule put the call above the put", 15, 14, 3, 30, 11, 19},
        {"cut at the first pair", 1, 2, 3, 30, 0, 6},
        {"cut at the last pair", 28, 29, 3, 30, 25, 30},
        {"all strikes does not overflow", 14, 15, kAllStrikes, 30, 0, 30},
        {"all strikes at the last pair", 29, 29, kAllStrikes, 30, 0, 30},
    };
    for (const Case& c : cases)
    {
        const RowSpan span = RowSpanAround(c.callAtm, c.putAtm, c.n, c.pairs);
        EXPECT_EQ(span.first, c.first) << c.name;
        EXPECT_EQ(span.last, c.last) << c.name;
    }
}

TEST(OptionCrossCentring, MiddleOfTheMoneyRowsGoesToTheMiddleOfThePanel)
{
    // Rows 4 and 5 of height 128 cover 512 to 768, with their middle at 640; less half the panel,
    // 250, that is 390.
    EXPECT_EQ(CentringOffset(128, 500, 4, 5), 390);
    EXPECT_EQ(CentringOffset(128, 500, 0, 0), 0) << "negative offsets clamp to 0";
    // Descending order mirrors the rows: 9 rows, ascending 4 and 5 become 4 and 3.
    EXPECT_EQ(MirrorRow(4, 9), 4);
    // The mirrored index is count - 1 - row: 9 - 1 - 5 = 3.
    EXPECT_EQ(MirrorRow(5, 9), 3);
    EXPECT_EQ(CentringOffset(128, 500, 4, 3), 512 - 250);
}

TEST(OptionCrossCentring, WheelScrollsTenPixelsPerNotchTowardTheFirstRow)
{
    // A wheel notch is 120 units. Two notches the other way keep their sign.
    EXPECT_EQ(WheelScrollPixels(120), 10);
    EXPECT_EQ(WheelScrollPixels(-240), -20);
    EXPECT_EQ(WheelScrollPixels(100), 0) << "less than a notch truncates toward zero";
}

TEST(OptionCrossDefaultExpiration, FirstMonthlyAtLeastTenDaysAfterTodaysMidnight)
{
    // A fixed midnight, so the limit of 10 * 86,400 = 864,000 s can be tested to the second.
    const std::int32_t today = MakeLocalTime(2025, 3, 3, 0, 0, 0);
    EXPECT_EQ(DefaultCrossExpiration(
                  {today + 3 * SECONDS_PER_DAY, today + 864000, today + 40 * SECONDS_PER_DAY}, today),
              today + 864000)
        << "exactly 864,000 s qualifies";
    EXPECT_EQ(DefaultCrossExpiration({today + 863999, today + 20 * SECONDS_PER_DAY}, today),
              today + 20 * SECONDS_PER_DAY);
    // -1 means that no expiration is far enough away, and an empty list gives the same.
    EXPECT_EQ(DefaultCrossExpiration({today + 2 * SECONDS_PER_DAY}, today), -1);
    EXPECT_EQ(DefaultCrossExpiration({}, today), -1);
}
