/*
 * Runs a tabbed sheet of quote rows: it subscribes the rows in view to the feed, merges info
 * replies, edits rows and tabs, and saves and loads the page. RelayoutVisibleRows and
 * ActivateRowIfVisible take live handles, whose updates reach OnQuote on a feed thread and turn
 * into profits and highlights. Info requests go out through SubmitInfo, and their replies queue in
 * m_responses until OnPendingWork merges them. m_rowLock covers changes to the tabs, rows and
 * handles that feed threads read. Feed calls run with m_rowLock free, because OnQuote takes it
 * while the quote record is locked.
 */
#include "views/quotesheet/QuoteSheetView.h"

#include "chart/ViewShell.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "core/util/UserFolder.h"
#include "dataservice/lookback/WorkerThread.h"
#include "platform/system/WorkerThread.h"
#include "platform/window/NonClient.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/controls/InPlaceEdit.h"
#include "ui/theme/VisualManager.h"
#include "views/quotesheet/QuoteSheetCatalogue.h"
#include "views/quotesheet/QuoteSheetPositions.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace
{
std::function<QuoteSheetServices()>& ServicesSource()
{
    static std::function<QuoteSheetServices()> source;
    return source;
}

// The installed source is asked only when the caller gave no feed. Hooks the caller did set are
// then kept and the gaps filled; the feed may still be null, in which case the constructor falls
// back to GetDataFeed. A caller that gives a feed keeps its hooks as passed, empty ones included.
QuoteSheetServices ChosenServices(QuoteSheetServices given)
{
    if (given.feed == nullptr && ServicesSource())
    {
        QuoteSheetServices installed = ServicesSource()();
        if (!given.handOffs.openViewForSymbol)
            given.handOffs = installed.handOffs;
        if (!given.submitInfo)
            given.submitInfo = installed.submitInfo;
        given.feed = installed.feed;
    }
    return given;
}

// Counts read from files are held to this, so a damaged file cannot make the reader build
// without bound.
constexpr int kMaxTabs = 1000;
} // namespace

void SetQuoteSheetServicesSource(std::function<QuoteSheetServices()> source)
{
    ServicesSource() = std::move(source);
}

QuoteSheetColors ColorsFromPalette(const CMXListPalette& palette)
{
    QuoteSheetColors colors;
    colors.rowText = palette.rowText;
    colors.background = palette.background;
    colors.alternate = palette.alternateBackground;
    colors.grid = palette.grid;
    colors.highlightBk = palette.highlightBackground;
    colors.highlightText = palette.highlightText;
    colors.headerBk = palette.headerBackground;
    colors.headerText = palette.headerText;
    colors.upText = palette.upText;
    colors.downText = palette.downText;
    colors.bandHeight = palette.alternateEvery;
    colors.labelBk = palette.extra[0];
    colors.labelText = palette.extra[1];
    return colors;
}

CQuoteSheetView::CQuoteSheetView(int linkChannel, QuoteSheetServices services)
    : m_services(ChosenServices(std::move(services))), m_linkChannel(linkChannel), m_bars(this)
{
    m_viewKind = kViewKind;
    m_feed = m_services.feed != nullptr ? m_services.feed : GetDataFeed();
    m_colors = ColorsFromPalette(GetMXVisualManager()->GetSchemeExtras());
    auto first = std::make_unique<QuoteSheetList>("Portfolio 1");
    AddDefaultColumns(*first);
    m_tabs.push_back(std::move(first));
    ComputeMetrics();
}

CQuoteSheetView::~CQuoteSheetView()
{
    // The records' release callbacks reach the info map: the rows go first.
    m_tabs.clear();
}

// With the global theme the palette is read afresh on each call; m_colors keeps the sheet's own
// colours, which are the ones WriteSettings stores.
QuoteSheetColors CQuoteSheetView::GetColorsInForce() const
{
    return m_useGlobalTheme ? ColorsFromPalette(GetMXVisualManager()->GetSchemeExtras()) : m_colors;
}

// Measures in a memory device context, so no window is needed yet. Each width is the larger of the
// column's starting width and its title plus one space's width on both sides: a 70-pixel title
// with a 4-pixel space needs 78, which wins over 60 but not over 90.
void CQuoteSheetView::AddDefaultColumns(QuoteSheetList& list)
{
    CFont font;
    CreateFontForHeight(&font, PointsToLogicalHeight(m_fontSize), false, false, false);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&font);
    const int margin = dc.GetTextExtent(" ").cx;
    for (int position : GetDefaultQuoteSheetFields())
    {
        const QuoteSheetField& field = GetQuoteSheetFields()[position];
        const int units =
            field.fieldId == kQuoteSheetNameField ? kQuoteSheetNameUnits : kQuoteSheetColumnUnits;
        auto column = std::make_unique<QuoteSheetColumn>(this, field.title, DlgUnits::XToPixels(units),
                                                         field.type, field.fieldId, field.format);
        column->width =
            std::max(column->width, static_cast<int>(dc.GetTextExtent(field.title).cx) + 2 * margin);
        list.columns.push_back(std::move(column));
    }
    dc.SelectObject(old);
}

// Swaps the row's pointers to null under the lock and unsubscribes after it. A callback that
// arrives in between finds no row for the handle, and a second call for the same row does nothing.
// Each handle is unsubscribed with its own callback, QuoteCallback for live and SortQuoteCallback
// for snapshot.
void CQuoteSheetView::ReleaseHandles(QuoteSheetRow& row, bool live, bool snapshot)
{
    CSnapshot* liveHandle = nullptr;
    CSnapshot* snapshotHandle = nullptr;
    {
        std::lock_guard guard(m_rowLock);
        if (live)
            std::swap(liveHandle, row.live);
        if (snapshot)
            std::swap(snapshotHandle, row.snapshot);
    }
    const auto user = reinterpret_cast<FeedUserWord>(this);
    if (liveHandle != nullptr)
        m_feed->UnsubscribeSnapshot(liveHandle, &CQuoteSheetView::QuoteCallback, user);
    if (snapshotHandle != nullptr)
        m_feed->UnsubscribeSnapshot(snapshotHandle, &CQuoteSheetView::SortQuoteCallback, user);
}

void CQuoteSheetView::ReleaseRows(QuoteSheetList& list)
{
    for (auto& row : list.rows)
    {
        ReleaseHandles(*row, true, true);
        row->ReleaseInfo();
    }
}

void CQuoteSheetView::MarkModified()
{
    GetMainFrameReady();
}

// ---- Window ----------------------------------------------------------------------------

int CQuoteSheetView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    CDropTarget::Register(this);
    m_tabStrip.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TCS_BOTTOM, CRect(0, 0, 10, 10), this,
                      kTabStripId);
    m_tabStrip.SetTabFont(&GetPrivateFonts().font10);
    m_addTab.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 16, 16), this, kAddTabId);
    m_addTab.SetTooltip("Add Tab");
    CSize size;
    m_addTab.GetButtonSize(size);
    RebuildTabStrip();
    SetTimer(kHighlightTimer, 1000);
    m_highlightTimer = true;
    ComputeMetrics();
    CRect client;
    GetClientRect(&client);
    ApplyLayout(client.Width(), client.Height());
    UpdateScrollBars();
    // The handler captures this, so OnDestroy has to disconnect it before the view goes.
    m_schemeConnection = GetMXVisualManager()->SchemeChanged.connect(
        [this]
        {
            ComputeMetrics();
            CRect area;
            GetClientRect(&area);
            ApplyLayout(area.Width(), area.Height());
            RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
            UpdateScrollBars();
        });
    return 0;
}

// The order matters: the timer and the edit stop first, then the current tab gives up its handles
// and info, then the request contexts, whose callbacks hold this, are detached, and only then are
// the rows destroyed. An empty list takes the place of the tabs so that m_tabs[m_current] still
// exists afterwards.
void CQuoteSheetView::OnDestroy()
{
    KillTimer(kHighlightTimer);
    m_highlightTimer = false;
    CloseEdit();
    ReleaseRows(CurrentList());
    for (auto& weak : m_contexts)
        if (auto context = weak.lock())
            context->Detach();
    m_contexts.clear();
    {
        std::lock_guard guard(m_rowLock);
        m_tabs.clear();
        m_tabs.push_back(std::make_unique<QuoteSheetList>());
        m_current = 0;
    }
    m_schemeConnection.disconnect();
    if (m_lookup != nullptr && m_lookup->GetSafeHwnd() != nullptr)
        m_lookup->DestroyWindow();
    m_lookup.reset();
    m_sortOverlay.reset();
    CDropTarget::Revoke();
    m_destroyed = true;
    CBaseChartWnd::OnDestroy();
}

void CQuoteSheetView::RebuildTabStrip()
{
    if (m_tabStrip.GetSafeHwnd() == nullptr)
        return;
    m_tabStrip.DeleteAllItems();
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        m_tabStrip.InsertItem(static_cast<int>(i), m_tabs[i]->name.c_str());
    m_tabStrip.SetCurSel(m_current);
}

void CQuoteSheetView::SetLinkChannel(int channel)
{
    m_linkChannel = channel;
    MarkModified();
    if (GetSafeHwnd() != nullptr)
        SetFocus();
    // Joining a channel publishes the symbol at m_selectionStart, but only once its live quote has
    // loaded; channel -1 publishes nothing.
    if (channel != -1 && m_selectionStart >= 0 &&
        m_selectionStart < static_cast<int>(CurrentList().rows.size()))
    {
        CSnapshot* live = CurrentList().rows[m_selectionStart]->live;
        if (live != nullptr && live->GetState() == SNAPSHOT_LOADED)
            LinkManager::GetInstance().PublishText(channel, CurrentList().rows[m_selectionStart]->text);
    }
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

void CQuoteSheetView::SetLocked(bool locked)
{
    CloseEdit();
    m_locked = locked;
    m_selectionStart = -1;
    m_selectionEnd = -1;
    if (m_addTab.GetSafeHwnd() != nullptr)
        m_addTab.ShowWindow(locked ? SW_HIDE : SW_SHOW);
}

void CQuoteSheetView::EndUpdate()
{
    m_relayoutSuspended = false;
    // The flag is not a count, so relayouts put off during an update come down to a single one
    // here.
    if (m_relayoutPending)
    {
        m_relayoutPending = false;
        RelayoutVisibleRows();
    }
}

// ---- Live quotes -----------------------------------------------------------------------

void CQuoteSheetView::RelayoutVisibleRows()
{
    // Under the lock, picks the rows with text that are in view without a live handle and those
    // out of view with one; the feed is called afterwards with the lock free. With m_firstRow 10
    // and 20 visible rows, indices 10 to 29 count as inside. Rows already in the right state are
    // left alone.
    std::vector<QuoteSheetRow*> subscribe;
    std::vector<QuoteSheetRow*> release;
    const int first = m_firstRow;
    const int end = first + m_visibleRows;
    {
        std::lock_guard guard(m_rowLock);
        auto& rows = CurrentList().rows;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        {
            QuoteSheetRow* row = rows[i].get();
            if (row->text.empty())
                continue;
            const bool inside = i >= first && i < end;
            if (inside && row->live == nullptr)
                subscribe.push_back(row);
            else if (!inside && row->live != nullptr)
                release.push_back(row);
        }
    }
    for (QuoteSheetRow* row : subscribe)
        if (row->displayKind == QS_ROW_QUOTE)
        {
            CSnapshot* handle = m_feed->GetSnapshot(row->text, SNAPSHOT_MODE_STREAMING);
            if (handle == nullptr)
                continue;
            {
                std::lock_guard guard(m_rowLock);
                row->live = handle;
            }
            // The handle is stored in the row before subscribing, because OnQuote finds the row by
            // comparing handles and would pass over a callback that came before the pointer was
            // set.
            m_feed->SubscribeSnapshot(handle, &CQuoteSheetView::QuoteCallback,
                                      reinterpret_cast<FeedUserWord>(this));
        }
    for (QuoteSheetRow* row : release)
        ReleaseHandles(*row, true, false);
}

// The single-row form of RelayoutVisibleRows, used after one row was set or moved into view. A row
// outside the visible range, without text or of another kind is left alone, and so is one that
// already has a live handle, which would otherwise be subscribed twice.
void CQuoteSheetView::ActivateRowIfVisible(int index)
{
    QuoteSheetRow* row = nullptr;
    {
        std::lock_guard guard(m_rowLock);
        auto& rows = CurrentList().rows;
        if (index < m_firstRow || index >= m_firstRow + m_visibleRows ||
            index >= static_cast<int>(rows.size()))
            return;
        row = rows[index].get();
        if (row->displayKind != QS_ROW_QUOTE || row->text.empty() || row->live != nullptr)
            return;
    }
    CSnapshot* handle = m_feed->GetSnapshot(row->text, SNAPSHOT_MODE_STREAMING);
    if (handle == nullptr)
        return;
    {
        std::lock_guard guard(m_rowLock);
        row->live = handle;
    }
    m_feed->SubscribeSnapshot(handle, &CQuoteSheetView::QuoteCallback, reinterpret_cast<FeedUserWord>(this));
}

void CQuoteSheetView::QuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    reinterpret_cast<CQuoteSheetView*>(user)->OnQuote(code, handle);
}

void CQuoteSheetView::SortQuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    reinterpret_cast<CQuoteSheetView*>(user)->OnSortQuote(code, handle);
}

// The smaller of the last row in the list and the last line on screen: first row 10 with 20
// visible gives 29 in a list of 50 and 14 in a list of 15. An empty list gives -1, so OnQuote's
// loop does not run.
int CQuoteSheetView::LastVisibleRow() const
{
    return std::min(static_cast<int>(m_tabs[m_current]->rows.size()) - 1, m_firstRow + m_visibleRows - 1);
}

// Runs on a feed thread with the handle's quote record locked.
void CQuoteSheetView::OnQuote(CSN_type code, CSnapshot* handle)
{
    {
        std::lock_guard guard(m_rowLock);
        auto& list = CurrentList();
        const int last = LastVisibleRow();
        for (int i = std::max(0, static_cast<int>(m_firstRow)); i <= last; ++i)
        {
            QuoteSheetRow& row = *list.rows[i];
            if (row.live != handle)
                continue;
            // Loading gives a profit but no highlight; only updates light cells. Subtotals are
            // worked out again only when the row's profit was.
            if (code == CSN_LOADED && row.ComputeProfit(m_midpoint))
                ComputeSubtotals(list.rows);
            if (code == CSN_UPDATED)
            {
                const DWORD expiry = GetTickCount() + kHighlightMs;
                if (row.ComputeProfitFromUpdate(m_midpoint))
                    ComputeSubtotals(list.rows);
                for (std::size_t c = 0; c < list.columns.size(); ++c)
                {
                    const CQuoteParser* parser = list.columns[c]->parser.get();
                    if (parser != nullptr && parser->HasUpdate(row))
                        row.SetHighlight(static_cast<int>(c), expiry);
                }
            }
            break;
        }
    }
    // A compound symbol with a comma is to be replaced by its normalised form, but not here:
    // changing the row means releasing and taking handles, and this thread still has the quote
    // record locked. The pair goes into m_replacements, and the posted message leaves the work to
    // the window's thread. A symbol that is already normalised, or normalises to nothing, is left
    // as it is.
    if (code == CSN_LOADED && handle->IsCompound())
    {
        const std::string symbol = handle->GetSymbol();
        if (symbol.find(',') != std::string::npos)
        {
            const std::string normalised = NormalizeCompoundSymbol(symbol);
            if (!normalised.empty() && normalised != symbol)
            {
                {
                    std::lock_guard guard(m_rowLock);
                    m_replacements.emplace(symbol, normalised);
                }
                PostMessage(kReplaceMessage);
            }
        }
    }
    Invalidate(FALSE);
}

void CQuoteSheetView::OnReplacedSymbols()
{
    // Changes are gathered as index and text under the lock and applied after it, because
    // SetRowSymbol ends in SetRow, which takes the lock itself and calls the feed. The indices
    // stay good meanwhile, as SetRow replaces an existing row in place without shifting the
    // others.
    std::vector<std::pair<int, std::string>> changes;
    {
        std::lock_guard guard(m_rowLock);
        auto& rows = CurrentList().rows;
        for (const auto& [from, to] : m_replacements)
            for (int i = 0; i < static_cast<int>(rows.size()); ++i)
                if (rows[i]->text == from)
                {
                    changes.emplace_back(i, to);
                    break;
                }
        m_replacements.clear();
    }
    for (const auto& [row, text] : changes)
        SetRowSymbol(text, row);
    std::lock_guard guard(m_rowLock);
    ComputeSubtotals(CurrentList().rows);
}

void CQuoteSheetView::ExpireHighlights()
{
    const DWORD now = GetTickCount();
    int removed = 0;
    {
        std::lock_guard guard(m_rowLock);
        for (auto& row : CurrentList().rows)
            removed += row->ExpireHighlights(now);
    }
    if (removed > 0)
        Invalidate(FALSE);
}

// ---- Pending work ----------------------------------------------------------------------

void CQuoteSheetView::SetPending(int bit, int clear)
{
    // Only the change from no pending work to some posts a message; later bits join the one
    // already on its way, since OnPendingWork takes them all at once. The bits in clear are
    // removed before bit is added, so a bit named in both stays set.
    bool post = false;
    {
        std::lock_guard guard(m_pendingLock);
        post = m_pending == 0;
        m_pending = (m_pending & ~clear) | bit;
    }
    if (post)
        PostMessage(kPendingMessage);
}

// Queues the reply and its bit under one lock, so OnPendingWork cannot see the bit without the
// reply. A PendingFailed bit still waiting is dropped.
void CQuoteSheetView::OnInfoResponse(const QuoteSheetResponse& response)
{
    bool post = false;
    {
        std::lock_guard guard(m_pendingLock);
        m_responses.push_back(response);
        post = m_pending == 0;
        m_pending = (m_pending & ~PendingFailed) | PendingResponses;
    }
    if (post)
        PostMessage(kPendingMessage);
}

void CQuoteSheetView::OnInfoFailed()
{
    // One request failing says nothing about the replies of others still queued: their bit stays.
    SetPending(PendingFailed, 0);
}

void CQuoteSheetView::OnPendingWork()
{
    // Takes the bits and replies out together and zeroes m_pending under the lock, then works on
    // the copies. Work that arrives meanwhile finds zero and posts a message of its own, so it is
    // not lost.
    int bits = 0;
    std::vector<QuoteSheetResponse> responses;
    {
        std::lock_guard guard(m_pendingLock);
        bits = m_pending;
        m_pending = 0;
        if ((bits & PendingResponses) != 0)
            responses.swap(m_responses);
    }
    if ((bits & PendingSortWait) != 0 && m_sorting)
    {
        // While quotes are still awaited the timer is set again under the same id, which restarts
        // its count, so the limit runs from the latest wait notice and not from the start of the
        // sort. Once nothing is awaited the sort finishes at once.
        if (GetWaitingCount() > 0)
        {
            SetTimer(kSortTimer, kSortWaitMs);
            m_sortTimer = true;
        }
        else
        {
            KillTimer(kSortTimer);
            m_sortTimer = false;
            FinishSort();
        }
    }
    if ((bits & PendingResponses) != 0)
        MergeResponses(std::move(responses));
    Invalidate();
}

void CQuoteSheetView::MergeResponses(std::vector<QuoteSheetResponse> responses)
{
    const DWORD expiry = GetTickCount() + kHighlightMs;
    for (const QuoteSheetResponse& response : responses)
        for (const QuoteSheetInfoRow& reply : response.rows)
        {
            // A reply whose symbol has no map entry, or whose record has expired because its last
            // holder let go, is skipped. Locking the weak pointer keeps the record alive through
            // the merge.
            const auto found = m_infoMap.find(reply.symbol);
            if (found == m_infoMap.end())
                continue;
            std::shared_ptr<QuoteSheetResult> record = found->second.lock();
            if (record == nullptr)
                continue;
            std::lock_guard guard(m_rowLock);
            MergeInfoRow(reply, *record);
            auto& list = CurrentList();
            for (auto& row : list.rows)
            {
                if (row->live == nullptr || row->text != reply.symbol)
                    continue;
                for (std::size_t c = 0; c < list.columns.size(); ++c)
                {
                    const CQuoteParser* parser = list.columns[c]->parser.get();
                    if (parser != nullptr && parser->IsInfoColumn() && parser->HasUpdate(*row))
                        row->SetHighlight(static_cast<int>(c), expiry);
                }
            }
            // Cleared after the row loop, because several rows can share this one record and each
            // has to be checked while the marks of this reply are still set.
            record->presence.ClearAll();
        }
}

// ---- Info records ----------------------------------------------------------------------

std::size_t CQuoteSheetView::GetInfoMapSize()
{
    return m_infoMap.size();
}

// Rows with the same symbol share one record, which m_infoMap holds weakly and the rows strongly.
// Returns true only when a new record had to be made.
bool CQuoteSheetView::AttachInfo(QuoteSheetRow& row)
{
    const std::string key = row.text;
    const auto found = m_infoMap.find(key);
    if (found != m_infoMap.end())
        if (auto record = found->second.lock())
        {
            row.info = std::move(record);
            return false;
        }
    // When the last holder lets go, the deleter also takes out the map entry, using its own copy
    // of the key because the row may be gone by then. The expired check spares an entry that
    // meanwhile points to a newer record for the same symbol.
    std::shared_ptr<QuoteSheetResult> record(new QuoteSheetResult,
                                             [this, key](QuoteSheetResult* gone)
                                             {
                                                 const auto entry = m_infoMap.find(key);
                                                 if (entry != m_infoMap.end() && entry->second.expired())
                                                     m_infoMap.erase(entry);
                                                 delete gone;
                                             });
    m_infoMap[key] = record;
    row.info = std::move(record);
    return true;
}

// Makes a context with the symbols and reply callbacks, and a token built on it for the rows to
// hold; nothing is sent until SubmitInfo. m_contexts is weak, so OnDestroy can detach live
// requests without the list prolonging them, and expired entries are pruned here.
CQuoteSheetView::InfoRequest CQuoteSheetView::RequestInfo(std::set<std::string> symbols)
{
    InfoRequest request;
    request.context = std::make_shared<QuoteSheetContext>(
        std::move(symbols), [this](const QuoteSheetResponse& response) { OnInfoResponse(response); },
        [this] { OnInfoFailed(); });
    request.token = std::make_shared<QuoteSheetRequestHolder>(request.context);
    std::erase_if(m_contexts, [](const std::weak_ptr<QuoteSheetContext>& weak) { return weak.expired(); });
    m_contexts.push_back(request.context);
    return request;
}

void CQuoteSheetView::SubmitInfo(const std::shared_ptr<QuoteSheetContext>& context)
{
    if (context == nullptr || context->GetSymbols().empty())
        return;
    // The hook, when set, replaces the worker thread altogether. Otherwise the lambda's copy of
    // the pointer keeps the context alive while Send runs.
    if (m_services.submitInfo)
    {
        m_services.submitInfo(context);
        return;
    }
    WorkerThread::Start([context] { context->Send(); }, context);
}

// One request covers the whole tab. The set folds repeated symbols together, so rows A, blank, A,
// B ask for A and B, while all three filled rows get the same token. Records and tokens are in
// place before the request is submitted, so a fast reply finds them.
void CQuoteSheetView::AttachAllInfo()
{
    std::set<std::string> symbols;
    std::vector<QuoteSheetRow*> attached;
    for (auto& row : CurrentList().rows)
        if (!row->text.empty())
        {
            AttachInfo(*row);
            symbols.insert(row->text);
            attached.push_back(row.get());
        }
    if (symbols.empty())
        return;
    InfoRequest request = RequestInfo(std::move(symbols));
    {
        std::lock_guard guard(m_rowLock);
        for (QuoteSheetRow* row : attached)
            row->request = request.token;
    }
    SubmitInfo(request.context);
}

// ---- Row content -----------------------------------------------------------------------

void CQuoteSheetView::SetRowSymbol(const std::string& text, int row)
{
    // An empty text makes a blank row with no request. Otherwise the text is normalised first, so
    // that the row and the request carry the same key, by which MergeResponses matches the reply.
    // Either way the row is built anew, with size 0 and no entry.
    if (text.empty())
    {
        SetRow({}, 0, DBL_MIN, QS_ROW_QUOTE, QS_GROUP_NONE, row, nullptr);
        return;
    }
    const std::string normalised = NormalizeCompoundSymbol(text);
    InfoRequest request = RequestInfo({normalised});
    SetRow(normalised, 0, DBL_MIN, QS_ROW_QUOTE, QS_GROUP_NONE, row, request.token);
    // Sent only after SetRow has attached the record that the reply is merged into.
    SubmitInfo(request.context);
}

// Replaces a whole row or adds one. A negative row appends. An index past the end is reached by
// padding: with 3 rows, setting row 5 adds blank rows 3 and 4 first. The request token is kept
// only when there is text.
void CQuoteSheetView::SetRow(const std::string& text, double size, double entry, int displayKind,
                             int groupRole, int row, QuoteSheetRequestToken request)
{
    std::unique_ptr<QuoteSheetRow> old;
    QuoteSheetRow* fresh = nullptr;
    {
        std::lock_guard guard(m_rowLock);
        auto& rows = CurrentList().rows;
        if (row < 0)
            row = static_cast<int>(rows.size());
        auto made = std::make_unique<QuoteSheetRow>();
        fresh = made.get();
        fresh->size = size;
        fresh->entry = entry;
        fresh->displayKind = displayKind;
        fresh->groupRole = groupRole;
        if (!text.empty())
        {
            fresh->text = text;
            fresh->request = std::move(request);
        }
        if (row < static_cast<int>(rows.size()))
        {
            old = std::move(rows[row]);
            rows[row] = std::move(made);
        }
        else
        {
            while (static_cast<int>(rows.size()) < row)
                rows.push_back(std::make_unique<QuoteSheetRow>());
            rows.push_back(std::move(made));
        }
    }
    // The new row is attached while the old one still holds its record, so setting the same symbol
    // again reuses the record; dropping the old row first would delete it if no other row shared
    // it.
    if (!fresh->text.empty())
        AttachInfo(*fresh);
    if (old != nullptr)
    {
        ReleaseHandles(*old, true, true);
        old.reset();
    }
    UpdateScrollBars();
    ActivateRowIfVisible(row);
    MarkModified();
}

void CQuoteSheetView::InsertRow(int row, int displayKind, int groupRole)
{
    if (row < 0)
        return;
    QuoteSheetRow* pushedOut = nullptr;
    {
        std::lock_guard guard(m_rowLock);
        auto& rows = CurrentList().rows;
        auto made = std::make_unique<QuoteSheetRow>();
        made->displayKind = displayKind;
        made->groupRole = groupRole;
        if (row < static_cast<int>(rows.size()))
            rows.insert(rows.begin() + row, std::move(made));
        else
        {
            while (static_cast<int>(rows.size()) < row)
                rows.push_back(std::make_unique<QuoteSheetRow>());
            rows.push_back(std::move(made));
        }
        // The row pushed just below the visible range gives up its live handle: with first row 0
        // and 10 visible lines it is index 10, which was index 9 before an insertion above it.
        // Only the pointer is picked under the lock; the release comes after.
        const int below = m_firstRow + m_visibleRows;
        if (below < static_cast<int>(rows.size()))
            pushedOut = rows[below].get();
    }
    if (pushedOut != nullptr)
        ReleaseHandles(*pushedOut, true, false);
    UpdateScrollBars();
    MarkModified();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

// An index outside the list changes nothing. The row is moved out of the list under the lock and
// destroyed only after its handles are released. Subtotals are worked out again at once, as the
// list they are taken from has changed.
void CQuoteSheetView::DeleteRow(int row)
{
    std::unique_ptr<QuoteSheetRow> removed;
    {
        std::lock_guard guard(m_rowLock);
        auto& rows = CurrentList().rows;
        if (row < 0 || row >= static_cast<int>(rows.size()))
            return;
        removed = std::move(rows[row]);
        rows.erase(rows.begin() + row);
        ComputeSubtotals(rows);
    }
    UpdateScrollBars();
    MarkModified();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
    ReleaseHandles(*removed, true, true);
    removed.reset();
    // The rows below have moved up by one, so the last visible line may now show a row without a
    // live handle: first row 5 with 10 visible checks index 14.
    ActivateRowIfVisible(m_firstRow + m_visibleRows - 1);
}

// ---- Tabs ------------------------------------------------------------------------------

void CQuoteSheetView::ActivateCurrentTab()
{
    // A relayout still waiting on the timer is cancelled, because the one below does the same work
    // at once.
    if (m_relayoutTimer)
    {
        KillTimer(kRelayoutTimer);
        m_relayoutTimer = false;
    }
    RelayoutVisibleRows();
    AttachAllInfo();
}

// The tab being left gives up its handles and records while it is still the current one; then
// m_current changes under the lock that OnQuote holds while reading the list. m_firstRow is reset
// before the new rows are subscribed, since it decides which are in view. The current index is
// accepted too and reloads the tab.
void CQuoteSheetView::SwitchTab(int index)
{
    if (index < 0 || index >= GetTabCount())
        return;
    ReleaseRows(CurrentList());
    {
        std::lock_guard guard(m_rowLock);
        m_current = index;
    }
    m_firstRow = 0;
    m_firstColumn = 0;
    m_selectionStart = -1;
    m_selectionEnd = -1;
    UpdateScrollBars();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
    ActivateCurrentTab();
    m_draggedTab = index;
    m_mouseMode = 0;
}

// An empty set is refused, so m_current keeps a tab to point at. The current rows are released
// first, and the old lists are moved out under the lock but destroyed after it. ReadState selects
// the stored tab afterwards.
void CQuoteSheetView::ReplaceTabs(std::vector<std::unique_ptr<QuoteSheetList>> lists)
{
    if (lists.empty())
        return;
    ReleaseRows(CurrentList());
    std::vector<std::unique_ptr<QuoteSheetList>> old;
    {
        std::lock_guard guard(m_rowLock);
        old.swap(m_tabs);
        m_tabs = std::move(lists);
        m_current = 0;
    }
    old.clear();
}

// ---- Page record -----------------------------------------------------------------------

void CQuoteSheetView::WriteSettings(CFlexiStore& store, bool templateMode, bool withTabs)
{
    // Writes two groups, the settings and then the lists. The list count has to be in the first,
    // because ReadState must know it before it reads the second. Without tabs only the settings
    // group is written. A template holds one list, the current tab, and so stores a count of 1.
    store.BeginGroup();
    store.WriteDouble(kTagFontSize, m_fontSize);
    store.WriteInt(kTagUseGlobalTheme, m_useGlobalTheme ? 1 : 0);
    store.WriteInt(kTagGrid, static_cast<std::int32_t>(m_colors.grid));
    store.WriteInt(kTagRowText, static_cast<std::int32_t>(m_colors.rowText));
    store.WriteInt(kTagBackground, static_cast<std::int32_t>(m_colors.background));
    store.WriteInt(kTagAlternate, static_cast<std::int32_t>(m_colors.alternate));
    store.WriteInt(kTagHighlightBk, static_cast<std::int32_t>(m_colors.highlightBk));
    store.WriteInt(kTagHighlightText, static_cast<std::int32_t>(m_colors.highlightText));
    store.WriteInt(kTagHeaderBk, static_cast<std::int32_t>(m_colors.headerBk));
    store.WriteInt(kTagHeaderText, static_cast<std::int32_t>(m_colors.headerText));
    store.WriteInt(kTagUpText, static_cast<std::int32_t>(m_colors.upText));
    store.WriteInt(kTagDownText, static_cast<std::int32_t>(m_colors.downText));
    if (withTabs)
        store.WriteInt(kTagCurrentTab, m_current);
    store.WriteInt(kTagBandHeight, m_colors.bandHeight);
    store.WriteInt(kTagLabelBk, static_cast<std::int32_t>(m_colors.labelBk));
    store.WriteInt(kTagLabelText, static_cast<std::int32_t>(m_colors.labelText));
    if (!store.templateMode)
        store.WriteInt(kTagLinkChannel, m_linkChannel);
    store.WriteInt(kTagLocked, m_locked ? 1 : 0);
    store.WriteInt(kTagMidpoint, m_midpoint ? 1 : 0);
    if (withTabs)
        store.WriteInt(kTagListCount, templateMode ? 1 : GetTabCount());
    store.EndGroup();
    if (!withTabs)
        return;
    store.BeginGroup();
    if (templateMode)
        CurrentList().Save(store, true);
    else
        for (const auto& list : m_tabs)
            list->Save(store, false);
    store.EndGroup();
}

void CQuoteSheetView::SaveSettings(CFlexiStore& store)
{
    store.BeginGroup();
    SavePlacement(store);
    WriteSettings(store, false, true);
    store.EndGroup();
}

// Accepts the records in any order and ignores unknown tags. A setting whose tag is absent keeps
// its present value, except the global theme, which is switched off first and needs its tag to
// come on. The counts and tab index are returned for ReadState, as the lists follow in later
// groups.
CQuoteSheetView::SettingsRead CQuoteSheetView::ReadSettingsGroup(CFlexiStore& store)
{
    SettingsRead read;
    m_useGlobalTheme = false;
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        const auto colour = static_cast<COLORREF>(record->GetInt());
        switch (record->tag)
        {
        case kTagFontSize:
            // A size the sheet could not draw with (from a damaged or foreign record) is the default.
            m_fontSize = record->GetDouble() >= kMinFontSize && record->GetDouble() <= kMaxFontSize
                             ? record->GetDouble()
                             : 10.0;
            break;
        case kTagUseGlobalTheme:
            m_useGlobalTheme = record->GetInt() != 0;
            break;
        case kTagGrid:
            m_colors.grid = colour;
            break;
        case kTagRowText:
            m_colors.rowText = colour;
            break;
        case kTagBackground:
            m_colors.background = colour;
            break;
        case kTagAlternate:
            m_colors.alternate = colour;
            break;
        case kTagHighlightBk:
            m_colors.highlightBk = colour;
            break;
        case kTagHighlightText:
            m_colors.highlightText = colour;
            break;
        case kTagHeaderBk:
            m_colors.headerBk = colour;
            break;
        case kTagHeaderText:
            m_colors.headerText = colour;
            break;
        case kTagUpText:
            m_colors.upText = colour;
            break;
        case kTagDownText:
            m_colors.downText = colour;
            break;
        case kTagCurrentTab:
            read.currentTab = record->GetInt();
            break;
        case kTagBandHeight:
            m_colors.bandHeight = std::clamp(record->GetInt(), 0, 100);
            break;
        case kTagLabelBk:
            m_colors.labelBk = colour;
            break;
        case kTagLabelText:
            m_colors.labelText = colour;
            break;
        case kTagLinkChannel:
            m_linkChannel = record->GetInt();
            break;
        case kTagOldChannel:
            read.oldChannel = record->GetInt();
            break;
        case kTagLocked:
            m_locked = record->GetInt() == 1;
            break;
        case kTagMidpoint:
            m_midpoint = record->GetInt() == 1;
            break;
        case kTagListCount:
            // Clamping also means that a count that was read is never negative: -3 becomes 0 and
            // 5000 becomes 1000. ReadState can therefore take a negative count to mean that the
            // tag was absent.
            read.listCount = std::clamp(record->GetInt(), 0, kMaxTabs);
            break;
        case QuoteSheetList::kTagColumnCount:
            read.columnCount = std::clamp(record->GetInt(), 0, kMaxTabs);
            break;
        case QuoteSheetList::kTagRowCount:
            read.rowCount = std::clamp(record->GetInt(), 0, 100000);
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    return read;
}

// Reads records that hold one sheet's columns and rows directly as well as those with a list of
// tabs; the counts tell which groups follow. In template mode the settings and columns change,
// while the window placement, tabs and rows stay.
void CQuoteSheetView::ReadState(CFlexiStore& store, bool templateMode)
{
    store.BeginGroup();
    if (!templateMode)
        LoadPlacement(store);
    const SettingsRead read = ReadSettingsGroup(store);
    if (read.columnCount >= 0)
    {
        std::vector<std::unique_ptr<QuoteSheetColumn>> columns;
        store.BeginGroup();
        // A store error ends the loop early, and the columns read up to then are still used. They
        // are collected without the lock, which is taken only to put them in place.
        for (int i = 0; i < read.columnCount && !store.HasError(); ++i)
        {
            auto column = std::make_unique<QuoteSheetColumn>(this, 0);
            column->Load(store);
            columns.push_back(std::move(column));
        }
        store.EndGroup();
        std::lock_guard guard(m_rowLock);
        CurrentList().columns = std::move(columns);
    }
    if (read.rowCount >= 0 && !templateMode)
    {
        std::vector<std::unique_ptr<QuoteSheetRow>> rows;
        store.BeginGroup();
        for (int i = 0; i < read.rowCount && !store.HasError(); ++i)
        {
            auto row = std::make_unique<QuoteSheetRow>();
            row->Load(store);
            rows.push_back(std::move(row));
        }
        store.EndGroup();
        // The present rows give up their handles before they are swapped out, and they are
        // destroyed at the end of this block, when the lock is free again.
        ReleaseRows(CurrentList());
        std::vector<std::unique_ptr<QuoteSheetRow>> old;
        {
            std::lock_guard guard(m_rowLock);
            old.swap(CurrentList().rows);
            CurrentList().rows = std::move(rows);
        }
    }
    if (read.listCount >= 0)
    {
        store.BeginGroup();
        if (templateMode)
        {
            // Inside this block, read is the loaded list and hides the settings of the same name.
            // Only its columns are taken, so the current tab keeps its name and rows.
            QuoteSheetList read;
            read.Load(store, true, this);
            std::lock_guard guard(m_rowLock);
            CurrentList().columns = std::move(read.columns);
        }
        else
        {
            std::vector<std::unique_ptr<QuoteSheetList>> lists;
            for (int i = 0; i < read.listCount && !store.HasError(); ++i)
            {
                auto list = std::make_unique<QuoteSheetList>();
                list->Load(store, false, this);
                lists.push_back(std::move(list));
            }
            ReplaceTabs(std::move(lists));
        }
        store.EndGroup();
    }
    store.EndGroup();
    // A value of -2 is treated as no old channel; any other value overrides the link channel read
    // with the settings.
    if (read.oldChannel != -2)
        m_linkChannel = read.oldChannel;
    m_firstRow = 0;
    m_firstColumn = 0;
    if (!templateMode)
    {
        RebuildTabStrip();
        ActivateCurrentTab();
        // With 4 tabs loaded, a stored index of 2 selects that tab, and SwitchTab releases what
        // the first tab had just taken; a stored 7 is out of range and leaves the first tab
        // active.
        if (read.currentTab >= 0 && read.currentTab < GetTabCount() && read.currentTab != m_current)
        {
            if (m_tabStrip.GetSafeHwnd() != nullptr)
                m_tabStrip.SetCurSel(read.currentTab);
            SwitchTab(read.currentTab);
        }
    }
    RefreshAfterLoad();
}

void CQuoteSheetView::LoadSettings(CFlexiStore& store, int)
{
    ReadState(store, false);
}

void CQuoteSheetView::RefreshAfterLoad()
{
    ComputeMetrics();
    // Before the window exists only the metrics are needed; OnCreate does the layout and scroll
    // bars later.
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    ApplyLayout(client.Width(), client.Height());
    RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    UpdateScrollBars();
    if (m_addTab.GetSafeHwnd() != nullptr)
        m_addTab.ShowWindow(m_locked ? SW_HIDE : SW_SHOW);
    SetFrameTitle(nullptr);
}

bool CQuoteSheetView::SaveTemplate(const std::string& path)
{
    try
    {
        CFlexiStore store;
        if (!store.Open(path, CFlexiStore::modeWrite))
            return false;
        // LoadTemplate requires this record to come first; it checks the tag, not the value.
        store.WriteInt(kTagVersion, 100);
        store.BeginGroup();
        WriteSettings(store, true, true);
        store.EndGroup();
        store.Close();
        return true;
    }
    catch (const CStoreFileException&)
    {
        return false;
    }
}

// A file that does not open, or does not begin with the version record, is refused before anything
// in the view changes.
bool CQuoteSheetView::LoadTemplate(const std::string& path)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeRead))
        return false;
    const FlexiRecord* first = store.ReadNext();
    if (first == nullptr || first->tag != kTagVersion)
        return false;
    ReadState(store, true);
    return true;
}

void CQuoteSheetView::LoadDefaultTemplate(int)
{
    const std::string folder = GetUserFolder();
    if (folder.empty())
        return;
    if (!LoadTemplate(folder + "/QuoteTemplate.def"))
        return;
    RebuildTabStrip();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

// ---- Messages --------------------------------------------------------------------------

void CQuoteSheetView::OnTimer(UINT_PTR id)
{
    // The bars see the timer first, and a non-zero answer ends the handling here.
    if (m_bars.OnTimer(id) != 0)
        return;
    switch (id)
    {
    case kHighlightTimer:
        ExpireHighlights();
        break;
    case kRelayoutTimer:
        // Windows timers repeat until they are killed, so this makes the relayout run once.
        KillTimer(kRelayoutTimer);
        m_relayoutTimer = false;
        RelayoutVisibleRows();
        break;
    case kSortTimer:
        KillTimer(kSortTimer);
        m_sortTimer = false;
        // The wait is over, so the sort goes ahead even if some quotes have not come in.
        FinishSort();
        break;
    default:
        CBaseChartWnd::OnTimer(id);
        break;
    }
}
