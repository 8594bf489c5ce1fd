#pragma once
// The trade seeker's table rows: one record per reply row (the result rows)
// and, for option scans, one per distinct underlying (the underlying rows),
// numbered from 1 in the reply's order. Only the rows the table shows hold a
// live quote handle.
//
// A set is read and changed on the UI thread; the view exchanges whole sets
// under its rows lock.

#include "views/tradeseeker/TradeSeekerScan.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class IDataFeed;

using QuoteHandle = std::shared_ptr<CSnapshot>;

class ResultRowSet
{
public:
    // False, and nothing stored, when the order or the quote symbol is present already.
    bool Insert(TradeSeekerRow row);
    // The record of exactly that order, or null.
    const TradeSeekerRow* Find(int order) const;
    bool ContainsSymbol(const std::string& symbol) const { return m_symbols.count(symbol) != 0; }
    std::size_t Size() const { return m_rows.size(); }
    bool Empty() const { return m_rows.empty(); }
    void Clear();

    // Rows in order.
    template <typename Function> void ForEach(Function&& function) const
    {
        for (const auto& [order, row] : m_rows)
            function(row);
    }

    // Brings the handles in line with the visible rows first..last (inclusive):
    // rows that left give theirs up into `release`, visible rows without one
    // take a live handle from the feed, listed in `subscribe`.
    void UpdateVisible(int first, int last, IDataFeed& feed, std::vector<QuoteHandle>& subscribe,
                       std::vector<QuoteHandle>& release);
    // Every handle of the set.
    void CollectHandles(std::vector<QuoteHandle>& handles) const;

private:
    std::map<int, TradeSeekerRow> m_rows;
    std::set<std::string> m_symbols;
};

// A live quote handle of the feed whose last release gives it back to the feed.
QuoteHandle TakeQuoteHandle(IDataFeed& feed, const std::string& symbol);

// Both sets from a reply: result rows numbered over the records inserted (a
// repeated symbol is skipped and takes no number), and for option scans one
// underlying row per distinct "undersym", numbered with its first result row.
void BuildRowSets(const TradeSeekerResponse& reply, bool optionScan, ResultRowSet& rows,
                  ResultRowSet& underlyings);
