#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Times are int32 seconds since 1970 counted on the local wall clock (no zone offset, no
// daylight-saving shift), years 1969 to 2039 as far as int32 reaches; -1 means none.

inline constexpr int SECONDS_PER_DAY = 86400;

// Day of the year (from 0) of the last day of month k; entry 0 is -1.
extern const int CommonYearDays[13];
extern const int LeapYearDays[13];
// "Jan" .. "Dec" at 1 .. 12; entry 0 is empty.
extern const char* const MonthAbbreviations[13];

// Building local seconds.
std::int32_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second);
std::int32_t MakeLocalTimeFromTm(const std::tm& tm);
int HmsToSeconds(int hour, int minute, int second);
std::int32_t NowLocal();
std::int32_t TodayLocal();
std::int32_t UtcToLocalTime(std::time_t utc);
std::time_t LocalToTime32(std::int32_t local);
std::int32_t TimeFromVariantTime(double oleDate);
std::int32_t DateFromYyyymmdd(int yyyymmdd);
std::int32_t ParseDateText(const std::string& text);

// Taking local seconds apart; a negative time gives zeros.
void SplitLocalTime(std::int32_t t, int& year, int& month, int& day, int& hour, int& minute, int& second);
void SplitLocalTimeFields(std::int32_t t, int fields[6]);
int ToYyyymmdd(std::int32_t t);
std::int32_t StartOfTradingDay(std::int32_t t);
// 0 = Sunday .. 6 = Saturday.
int WeekdayOf(std::int32_t t);

// Texts; each is empty for -1.
std::string FormatDate(std::int32_t t, bool longYear);
std::string FormatDateAndTime(std::int32_t t, bool longYear);
std::string FormatIsoDate(std::int32_t t);
std::string FormatMonthDayDate(std::int32_t t, bool withYear, bool withComma);
std::string FormatHourMinute(std::int32_t t);
std::string FormatTimeOfDay(std::int32_t t, bool twelveHour);
