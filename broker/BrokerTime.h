#pragma once
// The broker's date texts ("2025-01-15", "2025-01-15T14:30:00Z") and the conversions between
// its UTC times and the program's exchange wall-clock seconds.

#include <cstdint>
#include <ctime>
#include <string>

// The program's clock is the exchange's: US Eastern wall time with US daylight-saving rules,
// whatever the machine's zone. Sets the process time zone once. Setting the zone races with
// every other thread that reads the clock, so the program calls it first thing in main,
// before any thread starts; the feed's construction calls it too, which is then a no-op.
void UseExchangeTimeZone();
// The machine's own zone as it was before UseExchangeTimeZone: seconds west of UTC while
// daylight saving is in effect (standard time for a zone without it), whatever the season.
std::int32_t MachineTimeZoneBias();

// "%Y-%m-%d" / "%Y-%m-%dT%H:%M:%S" at the start of the text; what follows (fractions, "Z")
// is ignored. False when the text does not match or a field is out of range.
bool ReadDateText(const std::string& text, std::tm& tm);
bool ReadDateTimeText(const std::string& text, std::tm& tm);

// Seconds since 1970 of a broken-down time read as UTC (calendar arithmetic only); -1 when
// it is outside the program's years.
std::int32_t UtcSecondsOf(const std::tm& tm);
// "2030-03-12T14:30:00Z" of UTC seconds (the seconds are always written as 00).
std::string FormatUtcMinute(std::time_t utc);

// NowLocal, converted once per second of the clock and thread: cheap enough to stamp every
// streamed message.
std::int32_t NowLocalCoarse();

// A UTC date-time text as exchange wall-clock seconds; -1 when it does not parse.
std::int32_t ExchangeTimeOfUtcText(const std::string& text);
