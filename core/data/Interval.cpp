/*
 * Turns interval codes into text and text into codes. Parsing tries the first letter for day, week
 * or month before reading a number of minutes or hours. Formatting goes through one process-wide
 * function pointer, with built-in texts while it is null.
 */
#include "core/data/Interval.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

const int IntervalTable[20] = {0,  -1, -2, 1,  2,  3,  5,   8,   13,  15,
                               21, 30, 35, 55, 60, 90, 145, 235, 380, INT_MAX};

namespace intervaldetail
{
std::atomic<IntervalTextFormatter> formatter{nullptr};

std::string DefaultText(int interval)
{
    switch (interval)
    {
    case INTERVAL_DAILY:
        return "Daily";
    case INTERVAL_WEEKLY:
        return "Weekly";
    case INTERVAL_MONTHLY:
        return "Monthly";
    default:
        break;
    }
    if (interval > 0 && interval % 60 == 0)
        return std::to_string(interval / 60) + (interval > 60 ? " Hours" : " Hour");
    return std::to_string(interval);
}
} // namespace intervaldetail

int ParseInterval(const std::string& text)
{
    switch (text.empty() ? '\0' : text[0])
    {
    case 'D':
    case 'd':
        return INTERVAL_DAILY;
    case 'M':
    case 'm':
        return INTERVAL_MONTHLY;
    case 'W':
    case 'w':
        return INTERVAL_WEEKLY;
    default:
        break;
    }
    constexpr long kLongestMinutes = INTERVAL_LONGEST_MINUTES;
    const long n = std::strtol(text.c_str(), nullptr, 10);
    const bool hours = text.find_first_of("Hh") != std::string::npos;
    // Checked before the multiplication, so n * 60 stays within a week: "168H" gives 10080, "169H"
    // falls back to 5, as does a number strtol clamps.
    if (n <= 0 || n > (hours ? kLongestMinutes / 60 : kLongestMinutes))
        return 5;
    return static_cast<int>(hours ? n * 60 : n);
}

void SetIntervalTextFormatter(IntervalTextFormatter formatter)
{
    intervaldetail::formatter.store(formatter);
}

std::string IntervalText(int interval)
{
    std::string text;
    // Loaded once, so the pointer tested is the one called even if another thread replaces it
    // meanwhile.
    if (IntervalTextFormatter formatter = intervaldetail::formatter.load())
        formatter(interval, text);
    else
        text = intervaldetail::DefaultText(interval);
    return text;
}
