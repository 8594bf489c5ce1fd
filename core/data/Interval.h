#pragma once

#include <climits>
#include <string>

// Interval codes: 0 daily, -1 weekly, -2 monthly, n > 0 minutes.
inline constexpr int INTERVAL_DAILY = 0;
inline constexpr int INTERVAL_WEEKLY = -1;
inline constexpr int INTERVAL_MONTHLY = -2;
// The longest minute interval, a week: longer bars are the weekly and monthly ones, and a count of
// minutes without bound overflows the seconds its bars span and asks for more bars than any count
// holds.
inline constexpr int INTERVAL_LONGEST_MINUTES = 7 * 24 * 60;

// The intervals offered in interval combo boxes, in order, ending with INT_MAX.
extern const int IntervalTable[20];

// "D" daily, "W" weekly, "M" monthly, else the leading number of minutes ("2H" is 120), at most
// a week of them; anything without such a number gives 5.
int ParseInterval(const std::string& text);

// The chart layer may install its own interval texts at start-up. Until then, and after
// null is installed: "Daily", "Weekly", "Monthly"; a whole number of hours "1 Hour",
// "2 Hours"; any other count of minutes in decimal ("90").
using IntervalTextFormatter = void (*)(int interval, std::string& text);
void SetIntervalTextFormatter(IntervalTextFormatter formatter);
std::string IntervalText(int interval);

// Adds the text of every interval of the table, in order, to a combo box.
template <class ComboBox> void FillIntervalCombo(ComboBox& combo)
{
    for (int i = 0; IntervalTable[i] != INT_MAX; ++i)
        combo.AddString(IntervalText(IntervalTable[i]).c_str());
}
