#pragma once
// The projection view's own small records: its state (symbol, panel state,
// last price, spread, leg colours, link group) and its private copy of the
// underlying's option chain. Plain values owned by the view.

#include "core/data/OptionTable.h"
#include "options/spread/OptionSpread.h"
#include "platform/base/Types.h"

#include <array>
#include <cfloat>
#include <string>
#include <vector>

// The colours of a spread's legs, leg k taking entry k (the spread table, the
// chart's leg lines and the projected volatility lines share them). The first
// equals the default spread colour.
inline constexpr std::array<COLORREF, 8> kProjectionLegColours = {
    RGB(102, 153, 255), RGB(204, 127, 51), RGB(127, 51, 204), RGB(204, 204, 51),
    RGB(51, 51, 204),   RGB(37, 153, 37),  RGB(204, 51, 204), RGB(153, 38, 38)};

struct ProjectionInfo
{
    explicit ProjectionInfo(int linkGroupIn)
        : legColours(kProjectionLegColours.begin(), kProjectionLegColours.end()), linkGroup(linkGroupIn)
    {
    }

    const char* GetSymbol() const { return symbol.c_str(); }

    std::string symbol;
    bool expanded = true;
    // DBL_MIN: no value; -1.0 after a symbol change until the first quote.
    double lastPrice = DBL_MIN;
    OptionSpreadData spread;
    std::vector<COLORREF> legColours;
    int linkGroup; // -1: none
};

// A view's private copy of an option chain (filled by COptionList::CopyToTable).
struct OptionChainCopy
{
    std::string underlying;
    COptionTable table;
};
