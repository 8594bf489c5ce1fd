/*
 * Works out a quote-sheet row's profit from its live quote, keeps the timed highlights of its
 * cells, and reads and writes the row's record. ComputeProfitFromUpdate filters updates by field
 * and hands on to ComputeProfit, which does the sum. DBL_MIN marks an entry or profit that is not
 * set. Load follows the nesting that Save writes: the row's own fields first, then an inner group
 * with the position.
 */
#include "views/quotesheet/QuoteSheetRow.h"

#include "core/store/FlexiStore.h"

#include <algorithm>

namespace
{
bool QuotePrice(const CSnapshot& quote, bool midpoint, double& price)
{
    if (!midpoint)
        return quote.GetValue(SSX_LAST, price);
    double bid = 0, ask = 0;
    // Both sides are needed, and price stays untouched when one is absent; bid 10.00 and ask 10.50
    // give 10.25.
    if (!quote.GetValue(SSX_BID, bid) || !quote.GetValue(SSX_ASK, ask))
        return false;
    price = (bid + ask) / 2;
    return true;
}
} // namespace

bool QuoteSheetRow::ComputeProfit(bool midpoint)
{
    if (live == nullptr || entry == DBL_MIN || size == 0)
        return false;
    double price = 0;
    if (!QuotePrice(*live, midpoint, price))
        return false;
    const CSnapshotCache* cache = live->GetOwner();
    const double multiplier = cache != nullptr ? cache->multiplier : 1.0;
    // A size of 200 entered at 10 and priced at 12.5 gives 500 with multiplier 1; a size of -200
    // gives -500.
    profit = (price - entry) * size * multiplier;
    return true;
}

bool QuoteSheetRow::ComputeProfitFromUpdate(bool midpoint)
{
    if (live == nullptr)
        return false;
    // In midpoint mode a change on either side is enough, as the midpoint depends on both.
    const bool changed =
        midpoint ? live->HasField(SSX_BID) || live->HasField(SSX_ASK) : live->HasField(SSX_LAST);
    return changed && ComputeProfit(midpoint);
}

void QuoteSheetRow::ResetPosition()
{
    size = 0;
    entry = DBL_MIN;
    positionFlag = 0;
    profit = DBL_MIN;
}

void QuoteSheetRow::SetHighlight(int column, DWORD expiry)
{
    // A column has at most one entry, so a repeated update only moves its expiry.
    for (Highlight& highlight : highlights)
        if (highlight.column == column)
        {
            highlight.expiry = expiry;
            return;
        }
    highlights.push_back({column, expiry});
}

DWORD QuoteSheetRow::GetHighlight(int column) const
{
    for (const Highlight& highlight : highlights)
        if (highlight.column == column)
            return highlight.expiry;
    return 0;
}

int QuoteSheetRow::ExpireHighlights(DWORD now)
{
    int removed = 0;
    // Runs from the back so that erasing an entry does not shift those still to be checked.
    for (std::size_t i = highlights.size(); i-- > 0;)
        if (highlights[i].expiry <= now)
        {
            highlights.erase(highlights.begin() + static_cast<std::ptrdiff_t>(i));
            ++removed;
        }
    return removed;
}

void QuoteSheetRow::Save(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteString(kTagText, text);
    store.WriteInt(kTagGroupRole, groupRole);
    store.WriteInt(kTagDisplayKind, displayKind);
    store.WriteString(kTagNotes, notes);
    store.BeginGroup();
    store.WriteDouble(kTagSize, size);
    store.WriteDouble(kTagEntry, entry);
    store.WriteInt(kTagPositionFlag, positionFlag);
    store.EndGroup();
    store.EndGroup();
}

void QuoteSheetRow::Load(CFlexiStore& store)
{
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagText:
            // A null string becomes empty, since std::string cannot be assigned from a null
            // pointer.
            text = record->GetString() != nullptr ? record->GetString() : "";
            break;
        case kTagDisplayKind:
            displayKind = record->GetInt();
            break;
        case kTagGroupRole:
            groupRole = record->GetInt();
            break;
        case kTagNotes:
            notes = record->GetString() != nullptr ? record->GetString() : "";
            break;
        default:
            break;
        }
    }
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagSize)
            size = record->GetDouble();
        else if (record->tag == kTagEntry)
            entry = record->GetDouble();
        else if (record->tag == kTagPositionFlag)
            positionFlag = record->GetInt();
    }
    store.EndGroup();
    store.EndGroup();
}
