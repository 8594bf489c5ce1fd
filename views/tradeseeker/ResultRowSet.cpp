/*
 * Holds the rows of a result table, keyed by their order number, with a second index of the
 * symbols in use. BuildRowSets fills the sets from a reply, and UpdateVisible then hands quote
 * handles in and out as the visible range moves. Each handle returns its snapshot to the feed by
 * itself when its last copy goes, so the feed must outlive them all.
 */
#include "views/tradeseeker/ResultRowSet.h"

#include "core/data/DataFeed.h"
#include "core/data/SnapshotCache.h"

bool ResultRowSet::Insert(TradeSeekerRow row)
{
    if (m_rows.count(row.order) != 0 || m_symbols.count(row.quoteSymbol) != 0)
        return false;
    m_symbols.insert(row.quoteSymbol);
    // Copied out first, so that the key does not depend on a row being moved from.
    const int order = row.order;
    m_rows.emplace(order, std::move(row));
    return true;
}

const TradeSeekerRow* ResultRowSet::Find(int order) const
{
    const auto found = m_rows.find(order);
    return found == m_rows.end() ? nullptr : &found->second;
}

void ResultRowSet::Clear()
{
    m_rows.clear();
    m_symbols.clear();
}

void ResultRowSet::UpdateVisible(int first, int last, IDataFeed& feed, std::vector<QuoteHandle>& subscribe,
                                 std::vector<QuoteHandle>& release)
{
    for (auto& [order, row] : m_rows)
    {
        const bool visible = order >= first && order <= last;
        // The move leaves the row's handle null, so a repeated call with the same range releases
        // nothing twice.
        if (!visible && row.quote)
            release.push_back(std::move(row.quote));
        else if (visible && !row.quote)
        {
            row.quote = TakeQuoteHandle(feed, row.quoteSymbol);
            // A row the feed had no snapshot for stays without a handle and is tried again at the
            // next call.
            if (row.quote)
                subscribe.push_back(row.quote);
        }
    }
}

void ResultRowSet::CollectHandles(std::vector<QuoteHandle>& handles) const
{
    for (const auto& [order, row] : m_rows)
        if (row.quote)
            handles.push_back(row.quote);
}

QuoteHandle TakeQuoteHandle(IDataFeed& feed, const std::string& symbol)
{
    CSnapshot* handle = feed.GetSnapshot(symbol, 2);
    if (handle == nullptr)
        return nullptr;
    IDataFeed* owner = &feed;
    return QuoteHandle(handle, [owner](CSnapshot* released) { owner->ReleaseSnapshot(released); });
}

void BuildRowSets(const TradeSeekerResponse& reply, bool optionScan, ResultRowSet& rows,
                  ResultRowSet& underlyings)
{
    int next = 1;
    for (const ScanResultRow& resultRow : reply.rows)
    {
        // Numbers count the records that enter, so the table's rows stay gap-free.
        if (!rows.Insert(TradeSeekerRow(next, resultRow.symbol, resultRow)))
            continue;
        // A refused repeat is ignored here, which leaves gaps: options on X, X and Y get rows 1, 2
        // and 3, their underlyings 1 and 3.
        if (optionScan)
            underlyings.Insert(TradeSeekerRow(next, resultRow.UnderlyingSymbol(), resultRow));
        ++next;
    }
}
