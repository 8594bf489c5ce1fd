// The trade seeker's result table: rows and their live quotes, cells,
// header sorting and changed-value highlights.
#include "views/tradeseeker/TradeSeekerView.h"

#include "core/data/DataFeed.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/system/WorkerThread.h"
#include "platform/window/WndDc.h"
#include "ui/table/GridCtrl.h"
#include "ui/theme/ColorScheme.h"
#include "views/tradeseeker/DlgTradeSeeker.h"

#include <algorithm>

namespace tradeseekertabledetail
{
// Field numbers given to WatchFields by OnRowQuote. The count is taken from the array, so an entry
// can be added or removed here alone.
constexpr int kWatchedFields[] = {2, 3, 4, 5, 9, 7, 16};
// Zero-based index of the column that shows "(none)" when a scan found nothing.
constexpr int kNoneColumn = 7;
} // namespace tradeseekertabledetail

// ---- Rows and quotes ----------------------------------------------------------

const TradeSeekerRow* TradeSeekerView::FindRow(int row) const
{
    return m_rows.Find(row);
}

const TradeSeekerRow* TradeSeekerView::FindUnderlyingRow(int row) const
{
    return m_underlyings.Find(row);
}

QuoteHandle TradeSeekerView::GetRowQuote(int row) const
{
    const TradeSeekerRow* record = m_rows.Find(row);
    return record ? record->quote : nullptr;
}

std::size_t TradeSeekerView::GetQuoteHandleCount() const
{
    // Handles are counted per row, so a quote shared by two rows may count more than once.
    std::vector<QuoteHandle> handles;
    m_rows.CollectHandles(handles);
    m_underlyings.CollectHandles(handles);
    return handles.size();
}

void TradeSeekerView::OnCacheHint(int firstRow, int lastRow)
{
    // The grid may report the same range repeatedly; an unchanged one is dropped. While the window
    // is being sized only the range is stored and the update marked as due, which avoids
    // subscribing to rows that pass by during the drag.
    if (firstRow < 0 || (firstRow == m_firstVisibleRow && lastRow == m_lastVisibleRow))
        return;
    m_firstVisibleRow = firstRow;
    m_lastVisibleRow = lastRow;
    if (m_sizing)
        m_updateDeferred = true;
    else
        UpdateVisibleSubscriptions();
}

void TradeSeekerView::UpdateVisibleSubscriptions()
{
    IDataFeed* feed = Feed();
    if (m_firstVisibleRow < 0 || feed == nullptr)
        return;
    // UpdateVisible only sorts handles into the two lists; subscribing is done here once both row
    // sets are up to date. The underlying rows take part only in an option scan.
    std::vector<QuoteHandle> subscribe;
    std::vector<QuoteHandle> release;
    m_rows.UpdateVisible(m_firstVisibleRow, m_lastVisibleRow, *feed, subscribe, release);
    if (IsOptionScan())
        m_underlyings.UpdateVisible(m_firstVisibleRow, m_lastVisibleRow, *feed, subscribe, release);
    for (const QuoteHandle& handle : subscribe)
        feed->SubscribeSnapshot(handle.get(), &TradeSeekerView::OnRowQuoteThunk,
                                reinterpret_cast<FeedUserWord>(this));
    // New handles are in before the old go, so a symbol that stays visible keeps its quote.
    release.clear();
}

void TradeSeekerView::OnRowQuoteThunk(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    if (auto* view = reinterpret_cast<TradeSeekerView*>(user))
        view->OnRowQuote(handle);
}

// Runs on a feed thread, so it touches neither rows nor table: it opens the highlight window on
// the snapshot, ending 2000 ms from now, and leaves the rest to the pending message. A null handle
// still marks quotes as changed.
void TradeSeekerView::OnRowQuote(CSnapshot* handle)
{
    if (handle != nullptr)
        handle->WatchFields(tradeseekertabledetail::kWatchedFields,
                            static_cast<int>(std::size(tradeseekertabledetail::kWatchedFields)),
                            GetTickCount64() + kHighlightMs);
    SetPending(kPendingQuotes, 0);
}

void TradeSeekerView::ExpireHighlights()
{
    const std::uint64_t now = GetTickCount64();
    bool closed = false;
    // Each row is visited even after one watch has closed, because ExpireWatches does the expiring
    // itself; stopping early would leave stale highlights behind.
    const auto expire = [&](const TradeSeekerRow& row) {
        if (row.quote && row.quote->ExpireWatches(now))
            closed = true;
    };
    m_rows.ForEach(expire);
    m_underlyings.ForEach(expire);
    // However many quotes arrived since the last call, they cost one repaint of the table.
    if (closed || m_quotesChanged)
    {
        m_quotesChanged = false;
        ++m_repaintCount;
        if (m_table && m_table->GetSafeHwnd())
            m_table->Invalidate(FALSE);
    }
}

// ---- Showing a result ------------------------------------------------------------

void TradeSeekerView::ShowResultSet(const std::shared_ptr<const TradeSeekerResponse>& result)
{
    // Forgetting the visible range makes the next OnCacheHint count as new. Without this, new rows
    // shown at the same positions as the old ones would be taken as unchanged and never
    // subscribed.
    m_firstVisibleRow = -1;
    m_lastVisibleRow = -1;
    m_record.displayedColumnKeys.clear();
    if (result)
        for (const std::string& key : result->fieldKeys)
            if (m_catalog.count(key) != 0)
                m_record.displayedColumnKeys.push_back(key);
    m_shownResult = result;
    if (m_table && m_table->GetSafeHwnd())
        m_table->SetColumnCount(static_cast<int>(m_record.displayedColumnKeys.size()));
    // Widths come from the displayed keys, so this has to follow the rebuilding of that list.
    SizeColumns();
    if (result)
        BuildRowSets(*result, IsOptionScan(), m_rows, m_underlyings);
    if (m_table && m_table->GetSafeHwnd())
    {
        // One row is added for the header, so 50 results give 51 rows; an empty result gives 2,
        // the second holding "(none)".
        m_table->SetRowCount(m_rows.Empty() ? 2 : static_cast<int>(m_rows.Size()) + 1);
        m_table->Invalidate(TRUE);
    }
    // Sort indicators are stored by column index, which the new column list may have changed.
    ApplySortIndicators();
    if (GetSafeHwnd())
        StopThrobber();
    // Until this is cleared OnGetCellInfo leaves the data cells blank.
    m_waiting = false;
}

void TradeSeekerView::SizeColumns()
{
    if (!m_table || !m_table->GetSafeHwnd())
        return;
    // Texts are measured in the grid's font, not the view's, and the previous font is selected
    // back before the device context goes away.
    CClientDC dc(this);
    CFont* previous = dc.SelectObject(m_table->GetGridFont());
    ColumnMetrics metrics;
    metrics.em = dc.GetTextExtent("M").cx;
    metrics.price = dc.GetTextExtent("9999.99").cx;
    metrics.small = dc.GetTextExtent("999.99").cx;
    metrics.volume = dc.GetTextExtent("999999").cx;
    const CGridDefaultCell* cell = m_table->GetDefaultCell(false, false);
    metrics.margin = static_cast<int>(cell->GetMargin());
    dc.SelectObject(previous);
    // The header is 1.3 times a normal cell's height, cut to whole pixels: 17 gives 22.
    m_table->SetRowHeight(0, static_cast<int>(cell->GetHeight() * 1.3));
    for (int column = 0; column < static_cast<int>(m_record.displayedColumnKeys.size()); ++column)
        m_table->SetColumnWidth(column, GetColumn(m_record.displayedColumnKeys[column]).width.Pixels(metrics));
}

ResultColumn TradeSeekerView::GetColumn(const std::string& key) const
{
    // The leading :: selects the free function; without it the name would resolve to this member.
    return ::GetColumn(m_catalog, key);
}

void TradeSeekerView::OnGetCellInfo(int row, int column, CGridCell& cell)
{
    if (row < 0 || column < 0)
        return;
    const std::string key = ColumnKeyAt(column);
    const auto found = m_catalog.find(key);
    if (row == 0)
    {
        cell.SetText(found == m_catalog.end() ? std::string() : found->second.title);
        cell.SetFormat(cell.GetFormat() | DT_CENTER | DT_VCENTER);
        return;
    }
    // Striped in pairs of rows.
    const CMXColorScheme& scheme = GetColorScheme();
    // Rows 1 and 2 give 0 and take background 1, rows 3 and 4 give 1 and take background 0, and
    // row 5 starts over.
    cell.SetBackClr(((row - 1) / 2) % 2 == 0 ? scheme.rowBackgrounds[1] : scheme.rowBackgrounds[0]);
    // The text is cleared first, so each early return below leaves a blank cell rather than old
    // content.
    cell.SetText(std::string());
    if (m_waiting)
        return;
    if (m_rows.Empty())
    {
        if (column == tradeseekertabledetail::kNoneColumn)
            cell.SetText("(none)");
        return;
    }
    if (found == m_catalog.end() || !found->second.cell)
        return;
    // Both row sets are addressed by the same grid row number, header included. A missing row is
    // passed on as null, which the column's cell function has to accept.
    const TradeSeekerRow* record = found->second.fromUnderlying ? FindUnderlyingRow(row) : FindRow(row);
    found->second.cell(cell, record);
}

// ---- Sorting ---------------------------------------------------------------------

bool TradeSeekerView::OnHeaderSort(int column, bool additive)
{
    const std::string key = ColumnKeyAt(column);
    const auto found = m_catalog.find(key);
    if (found == m_catalog.end() || !found->second.sortable)
        return false;
    std::vector<TradeSeekerSortKey>& keys = m_record.criteria.sortKeys;
    const auto entry =
        std::find_if(keys.begin(), keys.end(), [&](const TradeSeekerSortKey& k) { return k.key == key; });
    // An additive click cycles one key and leaves the others in their order: absent, ascending at
    // the end of the list, descending, removed. A plain click does the same cycle when the column
    // is the only key, and otherwise makes it the only key, ascending.
    if (additive)
    {
        if (entry == keys.end())
            keys.push_back({key, true});
        else if (entry->ascending)
            entry->ascending = false;
        else
            keys.erase(entry);
    }
    else if (keys.size() == 1 && keys.front().key == key)
    {
        if (keys.front().ascending)
            keys.front().ascending = false;
        else
            keys.clear();
    }
    else
        keys = {{key, true}};
    // The indicators change at once, but the rows are not reordered here: the new keys go into the
    // criteria, the listeners are told, and a new scan is requested.
    ApplySortIndicators();
    CriteriaSignal(m_record.criteria, true);
    RunScan();
    return true;
}

void TradeSeekerView::ApplySortIndicators()
{
    std::vector<GridSortKey> indicators;
    // The outer loop runs over the sort keys, so indicators keep the order of priority rather than
    // of columns. A key whose column is not displayed stays in the criteria but gets no indicator.
    for (const TradeSeekerSortKey& key : m_record.criteria.sortKeys)
        for (int column = 0; column < static_cast<int>(m_record.displayedColumnKeys.size()); ++column)
            if (m_record.displayedColumnKeys[column] == key.key)
                indicators.push_back({column, key.ascending});
    if (m_table)
        m_table->SetSortKeys(indicators);
}
