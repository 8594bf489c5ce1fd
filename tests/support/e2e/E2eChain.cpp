/*
 * Reads an option chain table through its row and column objects, so a test can check cell text
 * and wait for values without looking at the screen. A cell is reached by casting the column's
 * parser to the chain's parser type and asking it for its side of the row. ColumnTitled and
 * StrikeRows supply the column and row indexes the other functions take; the row indexes hold only
 * while the visible rows stay as they were.
 */
#include "tests/support/e2e/E2eChain.h"

#include "core/util/NumberText.h"
#include "ui/table/TableCtrl.h"
#include "views/optionchain/OptionChainTable.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace e2e_chain
{
// Empty when the column is not a chain column, the row has no data for that side, or the parser is
// of none of the three kinds handled here.
std::string ChainCellText(CMXTableCtrl& table, int column, int row)
{
    CMXTableRow* tableRow = table.GetRowAt(row);
    CMXColumnParser* parser = table.GetColumnParser(column);
    auto* side = dynamic_cast<COptionChainParser*>(parser);
    COptionChainStrikeData* data = side != nullptr ? side->SideOf(tableRow) : nullptr;
    if (data == nullptr)
        return {};
    if (auto* greek = dynamic_cast<COptionParserGreek*>(parser))
        return COptionParserGreek::ValueText(greek->ValueOf(*data), greek->format);
    if (auto* quote = dynamic_cast<COptionParserSnapshot*>(parser))
        return ChainQuoteText(data->quote, quote->field, quote->format);
    if (auto* probability = dynamic_cast<COptionParserRowData*>(parser))
    {
        const double value = probability->valueIndex == 0 ? data->breakEvenProbability : data->itmProbability;
        // DBL_MIN marks a missing value. It is the smallest positive normal double, so 0 and
        // negative numbers still count as values and are formatted.
        return value == DBL_MIN || !std::isfinite(value) ? std::string() : NumberToText(value, 2);
    }
    return {};
}

// The column only selects the side: implied volatility decides, whatever the column shows.
bool ValuationArrived(CMXTableCtrl& table, int column, int row)
{
    auto* side = dynamic_cast<COptionChainParser*>(table.GetColumnParser(column));
    const COptionChainStrikeData* data = side != nullptr ? side->SideOf(table.GetRowAt(row)) : nullptr;
    return data != nullptr && data->impliedVolatility != DBL_MIN;
}

// The lowest strike flagged at the money decides; without one the answer is false.
bool AtTheMoneyValued(CMXTableCtrl& table, int column, const std::map<double, int>& strikes)
{
    for (const auto& [strike, row] : strikes)
    {
        auto* side = dynamic_cast<COptionChainParser*>(table.GetColumnParser(column));
        const COptionChainStrikeData* data = side != nullptr ? side->SideOf(table.GetRowAt(row)) : nullptr;
        if (data != nullptr && data->atTheMoney)
            return ChainCellText(table, column, row) != "-";
    }
    return false;
}

// Title and side must both match; the first such column wins, and -1 means none.
int ColumnTitled(CMXTableCtrl& table, const std::string& title, bool call)
{
    for (int i = 0; i < table.GetColumnCount(); ++i)
        if (auto* side = dynamic_cast<COptionChainParser*>(table.GetColumnParser(i));
            side != nullptr && side->title == title && side->isCall == call)
            return i;
    return -1;
}

std::map<double, int> StrikeRows(CMXTableCtrl& table)
{
    std::map<double, int> rows;
    std::int32_t expiry = 0;
    for (int i = 0; i < table.GetVisibleRowCount(); ++i)
    {
        auto* sub = dynamic_cast<COptionChainSubRow*>(table.GetRowAt(i));
        if (sub == nullptr || sub->data->IsGap())
            continue;
        // The first row that is not a gap fixes the expiry; 0 means none chosen yet.
        if (expiry == 0)
            expiry = sub->data->call->descriptor.expiry;
        // Keyed by strike alone, the map would otherwise let a later expiry replace rows: strike
        // 100 at row 1, then again at row 9, must stay 1.
        if (sub->data->call->descriptor.expiry == expiry)
            rows[sub->data->strike] = i;
    }
    return rows;
}
} // namespace e2e_chain
