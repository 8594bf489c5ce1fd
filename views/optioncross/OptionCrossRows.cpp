/*
 * Works out which strike pairs the option cross view shows, where its rows scroll to, the default
 * expiration and the settings texts, from plain numbers and without any shared state.
 */
#include "views/optioncross/OptionCrossRows.h"

#include <algorithm>
#include <cstdint>

int StrikeCountIndexOf(int count)
{
    const auto found = std::find(kStrikeCounts.begin(), kStrikeCounts.end(), count);
    return found == kStrikeCounts.end() ? -1 : static_cast<int>(found - kStrikeCounts.begin());
}

int StrikeCountFromIndex(int index)
{
    // The cast turns a negative index into a huge unsigned number, so one comparison rejects both
    // ends of the range.
    if (static_cast<unsigned>(index) >= kStrikeCounts.size())
        return 1;
    return kStrikeCounts[static_cast<size_t>(index)];
}

std::string StrikeCountText(int count)
{
    if (count == kAllStrikes)
        return "All Strikes Above/Below ATM";
    if (count == 1)
        return "1 Strike Above/Below ATM";
    return std::to_string(count) + " Strikes Above/Below ATM";
}

std::string ChartSizeText(int chartSize)
{
    std::string text = "Chart Size: ";
    if (chartSize == 64)
        text += "Small";
    else if (chartSize == 128)
        text += "Medium";
    else if (chartSize == 192)
        text += "Large";
    return text;
}

std::string OrderText(int order)
{
    return order == 1 ? "Ascending Order" : "Descending Order";
}

RowSpan RowSpanAround(int callAtm, int putAtm, int strikeCount, int pairCount)
{
    // Done in 64 bits, so "All Strikes" neither wraps the upper end nor the lower.
    const std::int64_t n = std::max(strikeCount, 0);
    const std::int64_t low = std::min(callAtm, putAtm);
    const std::int64_t high = std::max(callAtm, putAtm);
    RowSpan span;
    span.first = static_cast<int>(std::max<std::int64_t>(low - n, 0));
    // With callAtm 20, putAtm 19, a count of 3 and 38 pairs this gives [16, 24), eight rows.
    span.last = static_cast<int>(std::min<std::int64_t>(high + n + 1, pairCount));
    return span;
}

int CentringOffset(int rowHeight, int panelHeight, int callRow, int putRow)
{
    // Rows 128 high, a panel of 600, callRow 5 and putRow 6 give 640 - (600 - 256) / 2 = 468.
    const int offset = callRow * rowHeight - (panelHeight - rowHeight * (putRow - callRow + 1)) / 2;
    return std::max(offset, 0);
}

std::int32_t DefaultCrossExpiration(const std::vector<std::int32_t>& monthlyExpirations,
                                    std::int32_t todayMidnight)
{
    // The first match is the nearest one only because the list is ascending.
    for (const std::int32_t expiration : monthlyExpirations)
        if (static_cast<std::int64_t>(expiration) - todayMidnight >= kDefaultExpirationLead)
            return expiration;
    return -1;
}
