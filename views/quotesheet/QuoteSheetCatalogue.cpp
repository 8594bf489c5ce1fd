/*
 * Supplies the fixed table of fields a column can show and the selection a new tab starts with.
 * Both tables are built on the first call and returned by reference. Positions in the first one
 * are its interface: ChooseField indexes it by menu command, and the second table stores positions
 * as well.
 */
#include "views/quotesheet/QuoteSheetCatalogue.h"

#include "views/quotesheet/QuoteParser.h"

const std::array<QuoteSheetField, kQuoteSheetFieldCount>& GetQuoteSheetFields()
{
    // Position and field id are separate numbers: "Net %" stands at position 31 with field id 23.
    // The null entries hold positions 6 and 15 to 26 open; removing one would shift the later
    // fields to other menu commands.
    static const std::array<QuoteSheetField, kQuoteSheetFieldCount> fields = {{
        {"Symbol", 0, QP_INDEXED_SYMBOL, -1},
        {"Name", 1, QP_INDEXED_STRING, -1},
        {"Open", 2, QP_INDEXED_DOUBLE, kQuoteDecimalsFormat},
        {"High", 3, QP_INDEXED_DOUBLE, kQuoteDecimalsFormat},
        {"Low", 4, QP_INDEXED_DOUBLE, kQuoteDecimalsFormat},
        {"Last", 5, QP_INDEXED_DOUBLE, kQuoteDecimalsFormat},
        {nullptr, -1, 0, -1},
        {"Volume", 7, QP_INDEXED_DWORD, 11},
        {"Time", 8, QP_INDEXED_STRING, -1},
        {"Net", 9, QP_INDEXED_DOUBLE, kQuoteDecimalsFormat},
        {"Bid", 10, QP_INDEXED_DOUBLE, kQuoteDecimalsFormat},
        {"BSize", 11, QP_INDEXED_DWORD, 0},
        {"Ask", 12, QP_INDEXED_DOUBLE, kQuoteDecimalsFormat},
        {"ASize", 13, QP_INDEXED_DWORD, 0},
        // The previous close is a price: its column sorts by its value like the others.
        {"Prev Close", 14, QP_INDEXED_DOUBLE, kQuoteDecimalsFormat},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {nullptr, -1, 0, -1},
        {"Avg Vol", 105, QP_INFO_DOUBLE, 2},
        {"Sector", 106, QP_INFO_GROUP_SECTOR, 1005},
        {"Group", 107, QP_INFO_GROUP_SECTOR, 1004},
        {"ATR14", 108, QP_INFO_DOUBLE, 2},
        {"Net %", 23, QP_INDEXED_DOUBLE, 102},
        {"ATR5", 109, QP_INFO_DOUBLE, 2},
    }};
    return fields;
}

const std::array<int, 9>& GetDefaultQuoteSheetFields()
{
    // The order is the one in which the columns are listed for a new tab. Position 31, "Net %",
    // therefore stands between "Net" (9) and "Volume" (7).
    static const std::array<int, 9> positions = {0, 1, 2, 3, 4, 5, 9, 31, 7};
    return positions;
}
