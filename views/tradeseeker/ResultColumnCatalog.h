#pragma once
// The columns the trade seeker's result table can show, by the key under which
// the scan reply names a result field: header title, how a cell is filled
// (from the row's result values, its live quote or its symbol), alignment,
// width rule, whether a header click sorts by it, and whether it reads the
// quote of the option's underlying.

#include "views/tradeseeker/TradeSeekerScan.h"

#include <functional>
#include <map>
#include <string>

class CGridCell;

// What a width rule is measured in: the grid font's widths of "M" (em),
// "9999.99" (price), "999.99" (small) and "999999" (volume), and the default
// cell's margin.
struct ColumnMetrics
{
    int em = 0;
    int price = 0;
    int small = 0;
    int volume = 0;
    int margin = 0;
};

struct ColumnWidthRule
{
    enum Base
    {
        EMS,              // count M
        PRICE_PLUS_EMS,   // price + count M
        SMALL_PLUS_EMS,   // small + count M
        VOLUME_PLUS_EMS,  // volume + count M
        PRICE_PLUS_MARGIN // price + margin + count pixels
    };
    Base base = PRICE_PLUS_MARGIN;
    int count = 6;

    int Pixels(const ColumnMetrics& metrics) const;
};

struct ResultColumn
{
    using CellFunction = std::function<bool(CGridCell& cell, const TradeSeekerRow* row)>;

    bool sortable = false;
    std::string title;
    CellFunction cell; // empty for a key the catalogue lacks
    bool fromUnderlying = false;
    ColumnWidthRule width;
};

using ResultColumnCatalog = std::map<std::string, ResultColumn>;

// The 97 columns; built once by the view.
ResultColumnCatalog BuildColumnCatalog();
// The keys in the order the catalogue is built.
const std::vector<std::string>& ColumnCatalogOrder();
// A copy of the entry; for an unknown key one without title or cell function.
ResultColumn GetColumn(const ResultColumnCatalog& catalog, const std::string& key);

// A result value as a cell shows it: numbers under the display-format code;
// a text as sent under -1, else behind "? " (a text in a numeric column).
std::string FormatResultValue(const ResultValue& value, int formatCode);

// Tick glyphs of the glyph font; 0xFF keeps the glyph's room free.
inline constexpr signed char TICK_GLYPH_UP = 'i';
inline constexpr signed char TICK_GLYPH_DOWN = 'j';
inline constexpr signed char TICK_GLYPH_NONE = static_cast<signed char>(0xFF);
