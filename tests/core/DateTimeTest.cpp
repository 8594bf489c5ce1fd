/*
 * Tests the conversions between 32-bit times, calendar fields, date numbers, texts and variant
 * times. A time counts seconds since 1970 as the wall clock shows them, so most conversions need
 * no time zone and a midnight is a multiple of 86400. The zone matters just for going to and from
 * real UTC, and that test switches the process to New York for its duration. Input that is invalid
 * or out of range gives -1, and the formatting functions turn -1 into empty text.
 */
#include "core/util/DateTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace datetimetest
{
constexpr std::int32_t FRI_2024_03_15 = 1710460800;
constexpr std::int32_t DT_DAY = 86400;

// Sets the process time zone for one test and restores it afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied into a string, since the pointer from getenv may become invalid
        // once setenv changes the variable. The flag tells an unset variable from an empty one.
        if (const char* old = std::getenv("TZ"))
            m_old = old, m_hadOld = true;
        setenv("TZ", zone, 1);
        // The C library reads TZ again here; changing the variable alone need not affect
        // conversions such as localtime_r.
        tzset();
    }
    // Runs however the test body is left, so a failed assertion does not pass the zone on to later
    // tests.
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_hadOld = false;
};
} // namespace datetimetest

using datetimetest::DT_DAY;
using datetimetest::FRI_2024_03_15;

TEST(DateTimeTest, MakeLocalTimeRangeAndOverflow)
{
    struct Case
    {
        int y, mo, d, h, mi, s;
        std::int32_t expected;
    };
    // The range runs from the start of 1969, with negative results before 1970, to INT32_MAX at
    // 2038-01-19 03:14:07. One second more gives -1 and does not wrap.
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {1969, 12, 31, 0, 0, 0, -DT_DAY},
        {1969, 1, 1, 0, 0, 0, -365 * DT_DAY},
        {2038, 1, 19, 3, 14, 7, INT32_MAX},
        {2038, 1, 19, 3, 14, 8, -1},
        {2039, 6, 1, 0, 0, 0, -1},
        {2040, 1, 1, 0, 0, 0, -1},
        {1968, 12, 31, 0, 0, 0, -1},
        {2024, 3, 15, 0, 0, 0, FRI_2024_03_15},
        {2024, 3, 15, 25, 0, 0, FRI_2024_03_15 + DT_DAY + 3600}, // hours are not moved into days
        {2024, 3, 0, 0, 0, 0, FRI_2024_03_15 - 15 * DT_DAY},     // day 0 is Feb 29
        {2000, 3, 1, 0, 0, 0, 951868800},                        // 2000 is a leap year
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeLocalTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected)
            << c.y << "-" << c.mo << "-" << c.d;
}

TEST(DateTimeTest, MonthNormalisation)
{
    EXPECT_EQ(MakeLocalTime(2023, 13, 1, 0, 0, 0), MakeLocalTime(2024, 1, 1, 0, 0, 0));
    EXPECT_EQ(MakeLocalTime(2024, 0, 1, 0, 0, 0), MakeLocalTime(2023, 12, 1, 0, 0, 0));
    // Month -11 is twelve months before January 2024, so January 2023; month 27 is two years and
    // three months on, so March 2026.
    EXPECT_EQ(MakeLocalTime(2024, -11, 1, 0, 0, 0), MakeLocalTime(2023, 1, 1, 0, 0, 0));
    EXPECT_EQ(MakeLocalTime(2024, 27, 1, 0, 0, 0), MakeLocalTime(2026, 3, 1, 0, 0, 0));
    EXPECT_EQ(MakeLocalTime(2039, 13, 1, 0, 0, 0), -1);
    // Month 0 of 1969 is December 1968. The year is in range as passed but not after the carry, so
    // the check has to use the normalised one.
    EXPECT_EQ(MakeLocalTime(1969, 0, 1, 0, 0, 0), -1);
    EXPECT_EQ(MakeLocalTime(2024, 3, 1, 0, 0, 0) - MakeLocalTime(2024, 2, 29, 0, 0, 0), DT_DAY);
    // A day past the end of its month runs on into the next: 29 February 2023 becomes 1 March.
    EXPECT_EQ(MakeLocalTime(2023, 2, 29, 0, 0, 0), MakeLocalTime(2023, 3, 1, 0, 0, 0));
}

// The wall-clock convention matches UTC calendar arithmetic, so gmtime is an oracle.
TEST(DateTimeTest, SplitAndMakeAgreeWithUtcCalendar)
{
    // The odd 3607 seconds move the time of day on with each step, so hours, minutes and seconds
    // vary along with the date. The counter has 64 bits because the last addition goes past
    // INT32_MAX.
    for (std::int64_t t = 0; t <= INT32_MAX; t += 37 * DT_DAY + 3607)
    {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        int f[6];
        SplitLocalTimeFields(static_cast<std::int32_t>(t), f);
        // struct tm counts years from 1900 and months from 0, while the split fields hold the full
        // year and months from 1.
        ASSERT_EQ(f[0], tm.tm_year + 1900) << t;
        ASSERT_EQ(f[1], tm.tm_mon + 1) << t;
        ASSERT_EQ(f[2], tm.tm_mday) << t;
        ASSERT_EQ(f[3] * 3600 + f[4] * 60 + f[5], tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) << t;
        ASSERT_EQ(MakeLocalTimeFromTm(tm), t);
    }
}

TEST(DateTimeTest, SplitEdges)
{
    // Filled with ones so that the zeros checked below must have been written by the call.
    int f[6] = {1, 1, 1, 1, 1, 1};
    SplitLocalTimeFields(-1, f);
    for (int v : f)
        EXPECT_EQ(v, 0);
    SplitLocalTimeFields(MakeLocalTime(2024, 12, 31, 23, 59, 59), f); // last second of a leap year
    EXPECT_EQ(f[0], 2024);
    EXPECT_EQ(f[1], 12);
    EXPECT_EQ(f[2], 31);
    EXPECT_EQ(ToYyyymmdd(-1), -1);
    EXPECT_EQ(ToYyyymmdd(FRI_2024_03_15 + 5000), 20240315);
    EXPECT_EQ(DateFromYyyymmdd(20240315), FRI_2024_03_15);
    // 0 is no date; it gives -1 and not the start of 1970.
    EXPECT_EQ(DateFromYyyymmdd(0), -1);
    EXPECT_EQ(HmsToSeconds(9, 30, 5), 34205);
}

TEST(DateTimeTest, ParseDateText)
{
    struct Case
    {
        const char* text;
        std::int32_t expected;
    };
    // The order is month, day, year, with slashes and all three parts required. Two-digit years
    // reach from 69 (1969) to 37 (2037); 3/15/38 gives -1.
    const Case cases[] = {
        {"3/15/24", FRI_2024_03_15},
        {"03/15/2024", FRI_2024_03_15},
        {"3/15/38", -1},
        {"3-15-24", -1},
        {"3/15", -1},
        {"12/31/69", MakeLocalTime(1969, 12, 31, 0, 0, 0)},
        {"1/1/37", MakeLocalTime(2037, 1, 1, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDateText(c.text), c.expected) << c.text;
}

TEST(DateTimeTest, StartOfTradingDay)
{
    EXPECT_EQ(StartOfTradingDay(-1), -1);
    EXPECT_EQ(StartOfTradingDay(FRI_2024_03_15 + 50000), FRI_2024_03_15);
    EXPECT_EQ(StartOfTradingDay(FRI_2024_03_15 + DT_DAY + 3600), FRI_2024_03_15);                  // Saturday
    // Saturday goes back to Friday, but Sunday keeps its own date, the same treatment of Sunday as
    // in the weekly bar alignment.
    EXPECT_EQ(StartOfTradingDay(FRI_2024_03_15 + 2 * DT_DAY + 3600), FRI_2024_03_15 + 2 * DT_DAY); // Sunday
    // 1 January 1970 was a Thursday, so 4 means that weekdays count from Sunday as 0.
    EXPECT_EQ(WeekdayOf(0), 4);
    EXPECT_EQ(WeekdayOf(FRI_2024_03_15), 5);
}

TEST(DateTimeTest, Texts)
{
    const std::int32_t t = MakeLocalTime(2024, 3, 5, 13, 7, 9);
    struct Case
    {
        std::string text;
        const char* expected;
    };
    // On the 12-hour clock both hour 0 and hour 12 are written as 12, told apart by AM and PM.
    // FormatTimeOfDay takes a full time or plain seconds since midnight. With a two-digit year,
    // two spaces stand before the time.
    const Case cases[] = {
        {FormatDate(t, false), "03/05/24"},
        {FormatDate(t, true), "03/05/2024"},
        {FormatDateAndTime(t, false), "03/05/24  13:07:09"},
        {FormatDateAndTime(t, true), "03/05/2024 13:07:09"},
        {FormatIsoDate(t), "2024-03-05"},
        {FormatMonthDayDate(t, true, true), "Mar 05, 2024"},
        {FormatMonthDayDate(t, true, false), "Mar 05 2024"},
        {FormatMonthDayDate(t, false, false), "Mar 05"},
        {FormatHourMinute(t), "13:07"},
        {FormatTimeOfDay(t, false), "13:07:09"},
        {FormatTimeOfDay(t, true), "01:07:09 PM"},
        {FormatTimeOfDay(HmsToSeconds(0, 5, 0), true), "12:05:00 AM"},
        {FormatTimeOfDay(HmsToSeconds(12, 30, 0), true), "12:30:00 PM"},
        {FormatTimeOfDay(HmsToSeconds(11, 59, 59), true), "11:59:59 AM"},
        {FormatDate(-1, true), ""},
        {FormatMonthDayDate(-1, true, true), ""},
        {FormatTimeOfDay(-1, true), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(DateTimeTest, VariantTime)
{
    EXPECT_EQ(TimeFromVariantTime(0.0), -1);
    // Variant times count days, and 25569 is 1 January 1970. So 45366 is 19797 days later, 15
    // March 2024, and the fraction .75 adds 18 hours.
    EXPECT_EQ(TimeFromVariantTime(25569.0), 0);
    EXPECT_EQ(TimeFromVariantTime(45366.0), FRI_2024_03_15);
    EXPECT_EQ(TimeFromVariantTime(45366.75), FRI_2024_03_15 + 18 * 3600);
    EXPECT_EQ(TimeFromVariantTime(1.5), -1); // 1899 is outside the range
    // Far too large for 32 bits: the range has to be checked before the double is converted to an
    // integer.
    EXPECT_EQ(TimeFromVariantTime(1e12), -1);
}

TEST(DateTimeTest, ZoneConversions)
{
    datetimetest::ScopedTimeZone zone("America/New_York");
    // 2024-03-15 16:00 UTC is 12:00 daylight time in New York.
    EXPECT_EQ(UtcToLocalTime(FRI_2024_03_15 + 16 * 3600), FRI_2024_03_15 + 12 * 3600);
    // The way back adds four hours in March, and five in January below, so the offset must come
    // from the date converted and not from today's.
    EXPECT_EQ(LocalToTime32(FRI_2024_03_15 + 12 * 3600), FRI_2024_03_15 + 16 * 3600);
    // January is standard time: five hours.
    const std::int32_t jan = MakeLocalTime(2024, 1, 10, 9, 30, 0);
    EXPECT_EQ(LocalToTime32(jan), jan + 5 * 3600);
    EXPECT_EQ(LocalToTime32(-1), -1);
    // Midnight by the wall clock leaves no remainder even in New York; a UTC time of local
    // midnight would leave four or five hours.
    EXPECT_EQ(TodayLocal() % DT_DAY, 0);
    EXPECT_GE(NowLocal(), TodayLocal());
}
