/*
 * Converts calendar fields and other date encodings to a 32-bit count of local wall-clock seconds,
 * takes that count apart again and prints it as text. The conversions from dates hand their fields
 * to MakeLocalTime, which answers -1 when it cannot build a time. SplitLocalTime goes the other
 * way and feeds the format functions. Because -1 stands for no time on both sides, a builder's
 * result can go straight into a formatter and failed input shows as empty text.
 */
#include "core/util/DateTime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Entry k - 1 added to a day of month k gives the day of the year counted from 0: 1 March of a
// common year is 58 + 1 = 59.
const int CommonYearDays[13] = {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364};
const int LeapYearDays[13] = {-1, 30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
const char* const MonthAbbreviations[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace datetimedetail
{
constexpr int FIRST_YEAR = 1969;
constexpr int LAST_YEAR = 2039;
// Four years of 365, 365, 366 and 365 days, or 1461 * 86400 seconds. Counted from 1970, the third
// year of each group is the leap year; 2000 is one as well, so the pattern holds up to the end of
// int32.
constexpr std::int32_t FOUR_YEARS = 126230400;
constexpr std::int32_t YEAR_SECONDS[4] = {31536000, 31536000, 31622400, 31536000};

// Every step of the time arithmetic is checked: an overflow means the time cannot be built.
bool MulAdd(std::int32_t value, std::int32_t factor, std::int32_t addend, std::int32_t& result)
{
    // The builtins return true on overflow, hence the negations. The value comes in by copy, so a
    // caller may pass the same variable as value and result.
    std::int32_t product = 0;
    return !__builtin_mul_overflow(value, factor, &product) &&
           !__builtin_add_overflow(product, addend, &result);
}

std::string Printf(const char* format, auto... args)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

struct Fields
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

Fields Split(std::int32_t t)
{
    Fields f;
    SplitLocalTime(t, f.year, f.month, f.day, f.hour, f.minute, f.second);
    return f;
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is taken to start in March, which puts the leap day at its end, so the month
    // lengths before it are the same in all years.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 gives the days before month n counted from March: 0 for March, 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day)
{
    // The inverse of DaysFromCivil, with the same March-based years and 400-year blocks of 146097
    // days. Day 0 becomes 719468, which is block 4, year 369 of the block and day 306 of that
    // year: 1 January 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before the division by 365; without them the last
    // days of a block would count as a later year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}
} // namespace datetimedetail

// Only the year is checked against a range. A month outside 1..12 moves the year, and the other
// fields simply add up, so 32 January comes out as 1 February and hour 24 as the next midnight.
std::int32_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second)
{
    using datetimedetail::FIRST_YEAR;
    using datetimedetail::LAST_YEAR;
    if (year < FIRST_YEAR || year > LAST_YEAR)
        return -1;
    int m = month - 1;
    if (m < 0 || m > 11)
    {
        // Whole years to carry, rounded down so that m lands in 0..11. Month 13 gives m = 12, one
        // year on and January; month 0 gives m = -1, one year back and December.
        const int years = m >= 0 ? m / 12 : -((11 - m) / 12);
        year += years;
        m -= years * 12;
        if (year < FIRST_YEAR || year > LAST_YEAR)
            return -1;
    }
    const int y = year - 1900;
    // Days from 1970 to the day before the month starts; adding the day completes it. For 1
    // January 1970: 70 * 365 + 69 / 4 - 1 - 25567 = -1, plus 1 is 0. The term (y - 1) / 4 counts
    // the leap days of earlier years.
    std::int32_t days = y * 365 + (y - 1) / 4 + CommonYearDays[m] - 25567;
    // This year's own leap day counts from March on, where m is 2 or more. Testing for a multiple
    // of 4 is enough, as 1900 and 2100 lie outside the range.
    if (y % 4 == 0 && m > 1)
        ++days;
    std::int32_t seconds = 0;
    if (__builtin_add_overflow(days, day, &days) || !datetimedetail::MulAdd(days, 24, hour, seconds) ||
        !datetimedetail::MulAdd(seconds, 60, minute, seconds) ||
        !datetimedetail::MulAdd(seconds, 60, second, seconds))
        return -1;
    return seconds;
}

std::int32_t MakeLocalTimeFromTm(const std::tm& tm)
{
    return MakeLocalTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int HmsToSeconds(int hour, int minute, int second)
{
    return hour * 3600 + minute * 60 + second;
}

std::int32_t UtcToLocalTime(std::time_t utc)
{
    // The fields come with the time zone and daylight saving applied, so the result follows the
    // clock on the wall and can jump or repeat an hour when that clock is changed.
    std::tm tm{};
    if (!localtime_r(&utc, &tm))
        return -1;
    return MakeLocalTimeFromTm(tm);
}

std::int32_t NowLocal()
{
    return UtcToLocalTime(std::time(nullptr));
}

std::int32_t TodayLocal()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&now, &tm))
        return -1;
    return MakeLocalTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, 0, 0, 0);
}

std::time_t LocalToTime32(std::int32_t local)
{
    if (local == -1)
        return -1;
    const datetimedetail::Fields f = datetimedetail::Split(local);
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1; // let the library decide daylight saving
    return std::mktime(&tm);
}

std::int32_t TimeFromVariantTime(double oleDate)
{
    if (oleDate == 0.0)
        return -1;
    // OLE dates count days from 1899-12-30; the fraction is the time of day, also for
    // negative dates. The range is that of the platform's conversion (years 100 to 9999).
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    // A value that fails this test leaves the fields at -1, and MakeLocalTime then turns down the
    // year. The test also comes before the cast to an integer, which is undefined for NaN or huge
    // values.
    if (std::isfinite(oleDate) && oleDate >= -657434.0 && oleDate < 2958466.0)
    {
        const double whole = std::trunc(oleDate);
        long long seconds = std::llround(std::fabs(oleDate - whole) * SECONDS_PER_DAY);
        long long days = static_cast<long long>(whole) + datetimedetail::DaysFromCivil(1899, 12, 30);
        // Rounding can fill up the day: 25569.999999 is 86399.9 seconds into 1 January 1970, which
        // rounds to 86400 and becomes midnight of 2 January.
        if (seconds >= SECONDS_PER_DAY)
        {
            seconds -= SECONDS_PER_DAY;
            days += whole < 0 ? -1 : 1;
        }
        datetimedetail::CivilFromDays(days, year, month, day);
        hour = static_cast<int>(seconds / 3600);
        minute = static_cast<int>(seconds % 3600 / 60);
        second = static_cast<int>(seconds % 60);
    }
    return MakeLocalTime(year, month, day, hour, minute, second);
}

std::int32_t DateFromYyyymmdd(int yyyymmdd)
{
    if (yyyymmdd <= 0)
        return -1;
    // 20240315 splits into 2024, 3 and 15.
    return MakeLocalTime(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100, 0, 0, 0);
}

std::int32_t ParseDateText(const std::string& text)
{
    const size_t first = text.find('/');
    if (first == std::string::npos)
        return -1;
    const size_t second = text.find('/', first + 1);
    if (second == std::string::npos)
        return -1;
    // The order is month/day/year. atoi stops at the slash, so each call reads just its own part.
    const int month = std::atoi(text.c_str());
    const int day = std::atoi(text.c_str() + first + 1);
    int year = std::atoi(text.c_str() + second + 1);
    // Two-digit years pivot at 37: 24 becomes 2024, while 70 becomes 1970.
    if (year < 100)
        year += year > 37 ? 1900 : 2000;
    return MakeLocalTime(year, month, day, 0, 0, 0);
}

void SplitLocalTime(std::int32_t t, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    year = month = day = hour = minute = second = 0;
    if (t < 0)
        return;
    // Example: 951782400 holds 7 whole groups, giving 1998 with 68169600 seconds left. Two common
    // years come off, so the year is 2000 and 5097600 seconds are left, which is day 59 counted
    // from 0.
    year = 1970 + 4 * (t / datetimedetail::FOUR_YEARS);
    std::int32_t r = t % datetimedetail::FOUR_YEARS;
    int cycleYear = 0;
    while (cycleYear < 3 && r >= datetimedetail::YEAR_SECONDS[cycleYear])
        r -= datetimedetail::YEAR_SECONDS[cycleYear++];
    year += cycleYear;
    const int* table = cycleYear == 2 ? LeapYearDays : CommonYearDays;
    const int yday = r / SECONDS_PER_DAY;
    // Finds the first month whose last day is not before yday. Day 59 passes January (30) and, in
    // a common year, February (58), so it is 1 March; in a leap year February ends at 59 and it is
    // 29 February.
    int k = 1;
    while (k < 12 && table[k] < yday)
        ++k;
    month = k;
    day = yday - table[k - 1];
    hour = r % SECONDS_PER_DAY / 3600;
    minute = r % 3600 / 60;
    second = r % 60;
}

void SplitLocalTimeFields(std::int32_t t, int fields[6])
{
    SplitLocalTime(t, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
}

int ToYyyymmdd(std::int32_t t)
{
    if (t == -1)
        return -1;
    const datetimedetail::Fields f = datetimedetail::Split(t);
    return f.year * 10000 + f.month * 100 + f.day;
}

int WeekdayOf(std::int32_t t)
{
    // Day 0 was a Thursday, hence the 4. The second remainder brings negative days into 0..6: day
    // -5 gives -1, then 6, a Saturday.
    return ((t / SECONDS_PER_DAY + 4) % 7 + 7) % 7;
}

std::int32_t StartOfTradingDay(std::int32_t t)
{
    if (t == -1)
        return -1;
    // Cuts the time of day. A Saturday goes back to its Friday, while a Sunday keeps its own date.
    const std::int32_t d = t / SECONDS_PER_DAY * SECONDS_PER_DAY;
    // A Saturday at the very start of the range has no Friday before it that an int holds.
    return WeekdayOf(d) == 6 && d >= INT32_MIN + SECONDS_PER_DAY ? d - SECONDS_PER_DAY : d;
}

std::string FormatDate(std::int32_t t, bool longYear)
{
    if (t == -1)
        return {};
    const datetimedetail::Fields f = datetimedetail::Split(t);
    return longYear ? datetimedetail::Printf("%02d/%02d/%04d", f.month, f.day, f.year)
                    : datetimedetail::Printf("%02d/%02d/%02d", f.month, f.day, f.year % 100);
}

std::string FormatDateAndTime(std::int32_t t, bool longYear)
{
    if (t == -1)
        return {};
    const datetimedetail::Fields f = datetimedetail::Split(t);
    if (longYear)
        return datetimedetail::Printf("%02d/%02d/%04d %02d:%02d:%02d", f.month, f.day, f.year, f.hour,
                                      f.minute, f.second);
    return datetimedetail::Printf("%02d/%02d/%02d  %02d:%02d:%02d", f.month, f.day, f.year % 100, f.hour,
                                  f.minute, f.second);
}

std::string FormatIsoDate(std::int32_t t)
{
    if (t == -1)
        return {};
    const datetimedetail::Fields f = datetimedetail::Split(t);
    return datetimedetail::Printf("%04d-%02d-%02d", f.year, f.month, f.day);
}

std::string FormatMonthDayDate(std::int32_t t, bool withYear, bool withComma)
{
    if (t == -1)
        return {};
    const datetimedetail::Fields f = datetimedetail::Split(t);
    // A negative time splits to month 0, whose abbreviation is empty.
    const char* month = MonthAbbreviations[f.month];
    if (!withYear)
        return datetimedetail::Printf("%s %02d", month, f.day);
    return datetimedetail::Printf(withComma ? "%s %02d, %04d" : "%s %02d %04d", month, f.day, f.year);
}

std::string FormatHourMinute(std::int32_t t)
{
    if (t == -1)
        return {};
    const datetimedetail::Fields f = datetimedetail::Split(t);
    return datetimedetail::Printf("%02d:%02d", f.hour, f.minute);
}

std::string FormatTimeOfDay(std::int32_t t, bool twelveHour)
{
    if (t == -1)
        return {};
    const datetimedetail::Fields f = datetimedetail::Split(t);
    if (!twelveHour)
        return datetimedetail::Printf("%02d:%02d:%02d", f.hour, f.minute, f.second);
    // Hours 0 and 12 both show as 12, told apart by AM and PM; 13 shows as 01 PM.
    const int hour = f.hour % 12 == 0 ? 12 : f.hour % 12;
    return datetimedetail::Printf("%02d:%02d:%02d %s", hour, f.minute, f.second, f.hour < 12 ? "AM" : "PM");
}
