#pragma once
// The arithmetic of the option cross view, apart from its windows: the
// strike-count choices of the settings bar, which strike pairs become rows,
// where the rows scroll to so that the money sits in the middle, and the
// default expiration. Pure functions, callable from any thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// "All Strikes".
inline constexpr int kAllStrikes = 2147483647;
// The strike counts the settings bar offers, in menu order.
inline constexpr std::array<int, 14> kStrikeCounts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, kAllStrikes};

// The position of the count in kStrikeCounts, -1 when it is not offered.
int StrikeCountIndexOf(int count);
// The count at the position; a position outside the table (negative ones too) gives 1.
int StrikeCountFromIndex(int index);

// The settings bar's texts: "3 Strikes Above/Below ATM", "Chart Size: Medium",
// "Descending Order".
std::string StrikeCountText(int count);
std::string ChartSizeText(int chartSize);
std::string OrderText(int order);

// The pairs [first, last) shown for the at-the-money pair positions callAtm and
// putAtm among `pairCount` pairs: `strikeCount` pairs below the lower one and
// above the higher one, cut at the chain's ends. kAllStrikes cannot overflow.
struct RowSpan
{
    int first = 0;
    int last = 0;
};
RowSpan RowSpanAround(int callAtm, int putAtm, int strikeCount, int pairCount);

// The scroll offset that puts the middle of the block from the top of row
// `callRow` to the bottom of row `putRow` (rows `rowHeight` high) in the middle
// of a panel `panelHeight` high; never negative.
int CentringOffset(int rowHeight, int panelHeight, int callRow, int putRow);

// Row positions after the order of `rowCount` rows was reversed.
inline int MirrorRow(int row, int rowCount)
{
    return rowCount - row - 1;
}

// What the rows scroll for a wheel delta (CMXVerticalScrollPanel::ScrollBy):
// ten pixels per whole notch, toward the first row for a positive delta.
inline int WheelScrollPixels(int delta)
{
    return (delta / 120) * 10;
}

// The first of the ascending, weekly-free expirations at least ten days
// (864,000 s) after today's midnight; -1 when none.
inline constexpr std::int32_t kDefaultExpirationLead = 864000;
std::int32_t DefaultCrossExpiration(const std::vector<std::int32_t>& monthlyExpirations,
                                    std::int32_t todayMidnight);
