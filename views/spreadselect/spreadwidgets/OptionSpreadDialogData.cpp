/*
 * Converts between the signed legs of a spread and the editor's rows, which hold an absolute
 * quantity and a buy flag. RecordFromLeg turns a leg into a row; LegFromRecord goes back, with
 * MatchOption looking up the contract in the option table, and yields nothing when no symbol
 * results. The list functions apply these leg by leg, and BindLegToTable chains both to rebind one
 * leg. Nothing is kept between calls.
 */
#include "views/spreadselect/spreadwidgets/OptionSpreadDialogData.h"

#include "core/data/OptionTable.h"
#include "options/spread/StrategyClassification.h"

#include <cstdlib>

namespace
{
using OptionSpreadDialogData::Leg;
using OptionSpreadDialogData::LegPtr;

LegPtr RecordFromLeg(const OptionSpread::Leg& leg)
{
    auto record = std::make_shared<Leg>();
    // The sign moves into `buy` and the size into `quantity`: -3 becomes a sell of 3, and 0 counts
    // as a buy. A row has no place for symbol, key, market price or multiplier, so they are
    // dropped here.
    record->buy = leg.quantity >= 0;
    record->quantity = std::abs(leg.quantity);
    record->price = leg.price;
    record->stock = leg.isStock;
    if (!leg.isStock)
    {
        record->strike = leg.strike;
        record->expiration = leg.expiration;
        record->call = leg.isCall;
    }
    return record;
}

// The table's contract for the record's expiry, strike and side; the symbol stays empty when
// there is none.
void MatchOption(const Leg& record, const COptionTable& table, OptionSpread::Leg& leg)
{
    table.ForEach(
        [&](const OptionDescriptor& entry)
        {
            // Returning true asks for the next entry. Strikes are compared exactly, so the row
            // must hold the very value the table has.
            if (entry.isStock || entry.expiry != record.expiration || entry.strike != record.strike ||
                entry.isCall != record.call)
                return true;
            leg.symbol = entry.symbol;
            leg.key = entry.key;
            leg.weeklyExpiration = entry.weekly;
            return entry.longDated; // a standard match ends the search
        });
}

std::optional<OptionSpread::Leg> LegFromRecord(const Leg& record, const COptionTable& table)
{
    const int signedQuantity = record.buy ? record.quantity : -record.quantity;
    if (signedQuantity == 0)
        return std::nullopt;
    OptionSpread::Leg leg;
    if (record.stock)
    {
        leg.symbol = table.underlying;
        leg.isStock = true;
        leg.isCall = true;
    }
    else
    {
        leg.strike = record.strike;
        leg.expiration = record.expiration;
        leg.isCall = record.call;
        MatchOption(record, table, leg);
    }
    // Covers both kinds: a stock leg also ends here when the table names no underlying.
    if (leg.symbol.empty())
        return std::nullopt;
    leg.quantity = signedQuantity;
    leg.price = record.price;
    return leg;
}
} // namespace

OptionSpread BuildLegsFromSelectors(const std::vector<LegPtr>& records, const COptionTable& table)
{
    OptionSpread spread;
    spread.strategyType = strategy_type::NotClassified;
    for (const LegPtr& record : records)
        if (record)
            if (auto leg = LegFromRecord(*record, table))
                spread.legs.push_back(std::move(*leg));
    spread.strategyType = ClassifyStrategy(spread);
    return spread;
}

void RebuildSelectorsFromSpread(const OptionSpread& spread, std::vector<LegPtr>& records)
{
    constexpr std::size_t kRows = 5;
    records.clear();
    auto stock = std::make_shared<Leg>();
    stock->stock = true;
    stock->price = LegPriceBasis::Last;
    std::vector<LegPtr> options;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        if (leg.isStock)
            stock = RecordFromLeg(leg);
        else
            options.push_back(RecordFromLeg(leg));
    }
    records.push_back(stock);
    for (LegPtr& option : options)
    {
        // The stock row counts towards the five: of six option legs the first four fit and two are
        // dropped, while a single one is followed by three default rows.
        if (records.size() == kRows)
            break;
        records.push_back(std::move(option));
    }
    while (records.size() < kRows)
        records.push_back(std::make_shared<Leg>());
}

void DialogLegsFromSpread(const OptionSpread& spread, std::vector<LegPtr>& records)
{
    records.clear();
    for (const OptionSpread::Leg& leg : spread.legs)
        records.push_back(RecordFromLeg(leg));
}

std::optional<OptionSpread::Leg> BindLegToTable(const OptionSpread::Leg& leg, const COptionTable& table)
{
    auto bound = LegFromRecord(*RecordFromLeg(leg), table);
    if (bound)
    {
        // Rows do not carry these two, so they are taken from the original leg after the round
        // trip.
        bound->marketPrice = leg.marketPrice;
        bound->multiplier = leg.multiplier;
    }
    return bound;
}
