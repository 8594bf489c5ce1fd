#include "core/data/Interval.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

const int IntervalTable[20] = {0,  -1, -2, 1,  2,  3,  5,   8,   13,  15,
                               21, 30, 35, 55, 60, 90, 145, 235, 380, INT_MAX};

namespace intervaldetail
{
std::atomic<IntervalTextFormatter> formatter{nullptr};
}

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
    const long n = std::strtol(text.c_str(), nullptr, 10);
    const bool hours = text.find_first_of("Hh") != std::string::npos;
    if (n <= 0 || n > (hours ? INT_MAX / 60 : INT_MAX))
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
    if (IntervalTextFormatter formatter = intervaldetail::formatter.load())
        formatter(interval, text);
    else
        text = std::to_string(interval);
    return text;
}
