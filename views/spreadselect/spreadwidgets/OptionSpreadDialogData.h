#pragma once
// The editable form of a spread leg (one row of the spread editor) and the conversions between
// lists of such rows and a spread. The conversions need no window: panels and views use them
// to bind a spread's legs to a fresh option table of the underlying.

#include "options/spread/OptionSpread.h"

#include <cstdint>
#include <memory>
#include <vector>

class COptionTable;

namespace OptionSpreadDialogData
{
struct Leg
{
    LegPrice price = LegPriceBasis::BidAskMid;
    bool buy = true;
    int quantity = 0; // contracts or shares, never negative
    bool stock = false;
    std::int32_t expiration = 0; // 0: none chosen
    double strike = 0.0;         // 0: none chosen
    bool call = true;
};
using LegPtr = std::shared_ptr<Leg>;
} // namespace OptionSpreadDialogData

// The legs of the rows in row order against the chain's table: zero quantities give no leg;
// an option row takes symbol, key and weekly flag from the first table entry of its expiry,
// strike and side that is not long-dated (a long-dated match stands until a later one), and
// gives no leg when the table has none. The type is classified anew.
OptionSpread BuildLegsFromSelectors(const std::vector<OptionSpreadDialogData::LegPtr>& records,
                                    const COptionTable& table);

// Exactly five rows: the spread's last stock leg (else an empty stock row priced at the last
// trade) followed by its first four option legs, padded with default rows.
void RebuildSelectorsFromSpread(const OptionSpread& spread,
                                std::vector<OptionSpreadDialogData::LegPtr>& records);

// One row per leg, in leg order.
void DialogLegsFromSpread(const OptionSpread& spread, std::vector<OptionSpreadDialogData::LegPtr>& records);

// One leg bound to the table as the rows would bind it; nothing when the table lacks the
// contract or the quantity is 0. Keeps the leg's quantity and price.
std::optional<OptionSpread::Leg> BindLegToTable(const OptionSpread::Leg& leg, const COptionTable& table);
