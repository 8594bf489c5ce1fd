/*
 * Runs a criteria scan on a worker thread and shows the reply in a virtual table below a criteria
 * panel. RunScan records the request and its query text as the last ones and StartScan hands a
 * context to the worker. The reply comes back through OnScanResult or OnScanEnded, which store it,
 * set pending bits and post a message, so that OnPendingUpdate changes the table on the UI thread.
 * The pending lock guards the bits and the rows lock guards the row sets, the pending result and
 * the last query; where both are needed, the pending lock is taken first.
 */
#include "views/tradeseeker/TradeSeekerView.h"

#include "chart/ViewShell.h"
#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/lookback/WorkerThread.h"
#include "platform/menus/MenuAccelerators.h"
#include "platform/paint/Dc.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "platform/system/Shell.h"
#include "platform/system/WorkerThread.h"
#include "ui/controls/DlgMessageBox.h"
#include "ui/table/GridCtrl.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/tradeseeker/DlgTradeSeeker.h"
#include "views/tradeseeker/ScanCatalog.h"

#include <mutex>

namespace tradeseekerviewdetail
{
// The source lives in a function-local static, built on first use, so setting it does not depend
// on the initialization order of other globals.
std::function<TradeSeekerView::Services()>& ServicesSource()
{
    static std::function<TradeSeekerView::Services()> source;
    return source;
}

// Without a source the view gets default services, and Feed, CurrentToken, Report and StartScan
// each fall back to the application's own for a member that is unset.
TradeSeekerView::Services SourcedServices()
{
    return ServicesSource() ? ServicesSource()() : TradeSeekerView::Services();
}
} // namespace tradeseekerviewdetail

// Affects views constructed afterwards with the one-argument constructor; an existing view keeps
// the services it was built with.
void TradeSeekerView::SetServicesSource(std::function<Services()> source)
{
    tradeseekerviewdetail::ServicesSource() = std::move(source);
}

TradeSeekerView::TradeSeekerView(int linkChannel)
    : TradeSeekerView(linkChannel, tradeseekerviewdetail::SourcedServices())
{
}

// Builds the panel and table objects only; their windows are made in OnCreate. Code that can run
// earlier therefore tests GetSafeHwnd before touching them.
TradeSeekerView::TradeSeekerView(int linkChannel, Services services)
    : m_services(std::move(services)), m_catalog(BuildColumnCatalog()), m_record(linkChannel)
{
    m_viewKind = kViewKind;
    m_record.criteria.scanNumbers[0] = kDefaultScan;
    m_panel = std::make_unique<DlgTradeSeeker>(m_record.panelExpanded, [this] { Relayout(); }, this);
    m_table = std::make_unique<CGridCtrl>(0, 0, 0, 0);
}

TradeSeekerView::~TradeSeekerView()
{
    // The table and the panel hold callbacks that capture this view, so they go while the members
    // those callbacks use still exist.
    m_table.reset();
    m_panel.reset();
    // Detaches a request still running: it calls nothing here any more.
    if (m_requestHolder)
        if (auto context = m_requestHolder->lock())
            context->Detach();
    m_requestHolder.reset();
    m_pendingResult.reset();
}

IDataFeed* TradeSeekerView::Feed() const
{
    return m_services.feed != nullptr ? m_services.feed : GetDataFeed();
}

std::string TradeSeekerView::CurrentToken() const
{
    return m_services.sessionToken ? m_services.sessionToken()
                                   : DataServiceClient::GetInstance().GetSessionToken();
}

void TradeSeekerView::Report(const std::string& text) const
{
    if (m_services.report)
        m_services.report(text);
    else
        ShowThemedMessageBox(const_cast<TradeSeekerView*>(this), text, "Matrix", MB_OK | MB_ICONEXCLAMATION);
}

// ---- Window ------------------------------------------------------------------

int TradeSeekerView::OnCreate(LPCREATESTRUCT cs)
{
    // Minus one makes Windows abandon the creation, so neither child window is made when the base
    // class fails.
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // A panel that cannot be created does not fail the view: OnSize then counts its height as 0
    // and the table fills the client area.
    if (m_panel->Create(DlgTradeSeeker::kTemplateId, this))
    {
        m_panel->ConnectView(*this);
        if (GetPrivateFonts().font10.GetSafeHandle() != nullptr)
            m_panel->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetPrivateFonts().font10.GetSafeHandle()),
                                 FALSE);
        m_panel->ShowWindow(SW_SHOW);
    }
    CRect rect(0, 0, cs->cx, cs->cy);
    m_table->Create(CGridCtrl::kClassName, "", WS_CHILD | WS_VISIBLE, rect, this, kTableId);
    ConfigureTable();
    return 0;
}

void TradeSeekerView::ConfigureTable()
{
    CGridCtrl& table = *m_table;
    // In virtual mode the grid stores no cell contents; it asks OnGetCellInfo for a cell when it
    // needs one, so the row count can change without filling cells.
    table.SetVirtualMode(true);
    table.SetCallbackFunc([this](int row, int column, CGridCell& cell) { OnGetCellInfo(row, column, cell); });
    table.SetTrackFocusCell(false);
    table.SetGridLines(GVL_BOTH);
    table.EnableTitleTips(false);
    table.SetRowResize(false);
    table.SetColumnResize(true);
    table.ApplySchemeColors();
    // The connection is kept so that OnDestroy can cut it; a later scheme change must not call
    // into a destroyed window.
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_schemeConnection = manager->SchemeChanged.connect([this] { OnSchemeChanged(); });
    // Row 0 is the header, so a row count of 1 means an empty table throughout this class.
    table.SetFixedRowCount(1);
    table.SetFixedColumnCount(1);
    table.SetListMode(true);
    table.SetHeaderSort(true);
    table.SetColumnCount(1);
    table.SetRowCount(1);
    SizeColumns();
    // Rows stay in the reply's order: the server sorts, the grid never does.
    table.SetSortAction([] {});
    table.SetSortCallback([this](int column, bool additive) { return OnHeaderSort(column, additive); });
    table.onCacheHint = [this](int first, int last) { OnCacheHint(first, last); };
    table.onClick = [this](int row, int) { OnTableClick(row); };
    table.onRightClick = [this](int row, int column) { OnTableRightClick(row, column); };
    table.EnableDragAndDrop(true);
}

// The panel keeps its own height at the top and the table gets the rest. With cy 600 and a panel
// of 180 the table starts at 180 and is 420 high; with cy 100 the difference is -80 and the height
// is held at 0.
void TradeSeekerView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    int panelHeight = 0;
    if (m_panel && m_panel->GetSafeHwnd())
    {
        panelHeight = m_panel->GetPanelSize().cy;
        m_panel->SetWindowPos(nullptr, 0, 0, cx, panelHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_table && m_table->GetSafeHwnd())
        m_table->SetWindowPos(nullptr, 0, panelHeight, cx, std::max(0, cy - panelHeight),
                              SWP_NOZORDER | SWP_NOACTIVATE);
}

int TradeSeekerView::GetContentWidth() const
{
    return m_panel && m_panel->GetSafeHwnd() ? static_cast<int>(m_panel->GetPanelSize().cx) : 0;
}

// Calls OnSize directly with the present client size, because a panel that changes its height
// causes no size message for this window.
void TradeSeekerView::Relayout()
{
    CRect client;
    GetClientRect(&client);
    OnSize(0, client.Width(), client.Height());
    Invalidate(TRUE);
}

void TradeSeekerView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

void TradeSeekerView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // The base class fills the structure first, so the minimum track size set here wins.
    CBaseChartWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize = CPoint(kMinTrackWidth, kMinTrackHeight);
}

void TradeSeekerView::OnSchemeChanged()
{
    if (m_table && m_table->GetSafeHwnd())
        m_table->ApplySchemeColors();
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void TradeSeekerView::OnDestroy()
{
    ResultRowSet rows;
    ResultRowSet underlyings;
    // Swapping with empty local sets keeps the time under the rows lock short and leaves the
    // members empty for whatever runs later.
    ExchangeRowSets(rows, underlyings);
    // The old sets release their quote handles outside the lock.
    rows.Clear();
    underlyings.Clear();
    m_schemeConnection.disconnect();
    if (m_rerunTimer != 0)
        KillTimer(kRerunTimerId);
    m_rerunTimer = 0;
    KillTimer(kRepaintTimerId);
    CBaseChartWnd::OnDestroy();
}

// Keys are offered in a fixed order: the main window's accelerators, then the panel's dialog
// navigation, then the base class. An accelerator thus works even while a panel control has the
// focus.
BOOL TradeSeekerView::PreTranslateMessage(MSG* msg)
{
    CWnd* main = AfxGetMainWnd();
    if (msg != nullptr && main != nullptr && main->GetSafeHwnd() != nullptr)
    {
        const HACCEL table = GetWindowAccelerators(main->GetSafeHwnd());
        if (table != nullptr && TranslateAccelerator(main->GetSafeHwnd(), table, msg))
            return TRUE;
    }
    if (msg != nullptr && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_panel &&
        m_panel->GetSafeHwnd() && m_panel->IsDialogMessage(msg))
        return TRUE;
    return CBaseChartWnd::PreTranslateMessage(msg);
}

LRESULT TradeSeekerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Posted by the worker's callbacks and handled here on the UI thread. Exceptions stop at this
    // point because they must not pass through the system's message dispatch.
    if (message == kPendingMessage)
    {
        try
        {
            return OnPendingUpdate();
        }
        catch (const std::exception&)
        {
            // A result that cannot be shown leaves the table as it was.
            return 0;
        }
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

void TradeSeekerView::OnTimer(UINT_PTR id)
{
    try
    {
        if (id == kRerunTimerId)
            RunScan();
        else if (id == kRepaintTimerId)
            ExpireHighlights();
        else
            CBaseChartWnd::OnTimer(id);
    }
    catch (const std::exception&)
    {
        // A re-run that cannot start waits for the next period.
    }
}

// An update of the visible subscriptions put off during the drag is made once here, after m_sizing
// is cleared.
void TradeSeekerView::OnEndSizeMove()
{
    m_sizing = false;
    if (m_updateDeferred)
    {
        m_updateDeferred = false;
        UpdateVisibleSubscriptions();
    }
}

// ---- Page record, link group, new view ----------------------------------------------

void TradeSeekerView::LoadSettings(CFlexiStore& store, int flag)
{
    // The order of placement, then record, inside one group must match SaveSettings.
    store.BeginGroup();
    LoadPlacement(store);
    m_record.Load(store);
    store.EndGroup();
    Relayout();
    if (m_panel->GetSafeHwnd())
    {
        m_panel->SelectPageByKind(m_record.activePanelPage);
        // Works on a copy, so that all three signals describe the same criteria even if a slot
        // changes the record meanwhile.
        const TradeSeekerCriteria criteria = m_record.criteria;
        CriteriaSignal(criteria, true);
        ScanKindSignal(criteria.IsOptionScan(), criteria.IsMoneyPercentScan());
        PriceVolumeScanSignal(criteria.IsPriceVolumeScan());
    }
    if (flag != 0)
        RunScan();
    SetFrameTitle(nullptr);
}

void TradeSeekerView::SaveSettings(CFlexiStore& store)
{
    store.BeginGroup();
    SavePlacement(store);
    if (m_panel->GetSafeHwnd())
    {
        // A page kind outside 0 to 7, such as one for no active page, leaves the recorded page as
        // it was.
        const int kind = m_panel->ActivePageKind();
        if (kind >= 0 && kind <= 7)
            m_record.activePanelPage = kind;
    }
    m_record.Save(store);
    store.EndGroup();
}

void TradeSeekerView::AfterOpening(int)
{
    RunScan();
}

void TradeSeekerView::SetLinkChannel(int channel)
{
    m_record.linkChannel = channel;
    GetMainFrameReady();
    SetFocus();
    // The newly joined channel receives the selected row's symbol at once, but only when the quote
    // is loaded; channel -1 publishes nothing.
    const CCellRange selected = m_table->GetSelectedRange();
    if (selected.IsValid() && channel != -1)
    {
        const QuoteHandle quote = GetRowQuote(m_table->GetDataRow(selected.minRow));
        if (quote && quote->GetState() == SNAPSHOT_LOADED)
            LinkManager::GetInstance().PublishText(channel, quote->GetSymbol());
    }
    Invalidate(FALSE);
}

// ---- Signals towards the panel -------------------------------------------------------

void TradeSeekerView::GetSaveResultsSlot(SaveResultsSlot& slot)
{
    slot = [this](int kind) { OnSaveResults(kind); };
}

void TradeSeekerView::GetModifiedSlot(ModifiedSlot& slot)
{
    slot = [this](bool on) { OnPanelModified(on); };
}

void TradeSeekerView::GetCriteriaChangedSlot(CriteriaChangedSlot& slot)
{
    slot = [this](const TradeSeekerCriteria& criteria, TradeSeekerCriteria::modifyflags_t flags)
    { OnCriteriaChanged(criteria, flags); };
}

void TradeSeekerView::OnPanelModified(bool on)
{
    if (on)
        m_panel->MarkModified();
    else
        m_panel->ClearModified();
}

void TradeSeekerView::OnCriteriaChanged(const TradeSeekerCriteria& criteria, TradeSeekerCriteria::modifyflags_t flags)
{
    // The panel is told of the scan kind from the incoming criteria, before Apply merges into the
    // record the parts that the flags name.
    ScanKindSignal(criteria.IsOptionScan() && !criteria.etfScan, criteria.IsMoneyPercentScan());
    PriceVolumeScanSignal(criteria.IsPriceVolumeScan());
    m_record.criteria.Apply(criteria, flags);
    // The selection refers to rows of the old result, so it is cleared before the new scan
    // replaces them.
    m_table->SetSelectedRange(CCellRange(), true);
    RunScan();
}

// ---- The scan cycle ---------------------------------------------------------------

void TradeSeekerView::ExchangeRowSets(ResultRowSet& rows, ResultRowSet& underlyings)
{
    std::lock_guard guard(m_rowsLock);
    std::swap(rows, m_rows);
    std::swap(underlyings, m_underlyings);
}

void TradeSeekerView::ReduceTableToHeader()
{
    if (m_table && m_table->GetSafeHwnd())
    {
        m_table->SetRowCount(1);
        m_table->Invalidate(TRUE);
    }
}

// Starts a scan from the recorded criteria and restarts the re-run period, so a manual scan also
// postpones the next timed one. It runs on the UI thread, and must be entered without the pending
// or rows lock, since it takes both.
void TradeSeekerView::RunScan()
{
    if (m_rerunTimer != 0)
        KillTimer(kRerunTimerId);
    m_rerunTimer = 0;
    // Compared before m_lastQuery is overwritten below. A timed re-run with the same query keeps
    // the old row sets until its reply arrives; a different query drops them at once.
    const bool changed = BuildScanQuery(m_record.criteria) != m_lastQuery;
    if (GetSafeHwnd())
    {
        m_rerunTimer = SetTimer(kRerunTimerId, kRerunMs, nullptr);
        SetTimer(kRepaintTimerId, kRepaintMs, nullptr);
    }
    // The old result goes before the new request starts, so the new reply cannot be dropped
    // in its place; and in the same locked section as the query the replies are compared
    // with, so that a reply of the old scan arriving meanwhile is never taken as the new one.
    TradeSeekerRequest request;
    // The token is fetched and the query built before the locks are taken, so no outside call runs
    // under them.
    request.sessionToken = CurrentToken();
    request.criteria = m_record.criteria;
    std::string query = BuildScanQuery(request.criteria);
    // Declared outside the locked block, so the old sets and their quote handles are released
    // after both locks are.
    ResultRowSet oldRows;
    ResultRowSet oldUnderlyings;
    {
        // The request about to start replaces the last one: an end or a result that one
        // announced and the UI thread has not yet handled must not end or fill the new scan.
        std::lock_guard pending(m_pendingLock);
        // Clears just the two scan bits; a pending quotes bit survives and is handled by the
        // OnPendingUpdate call at the end. A message already posted then finds no bits and does
        // nothing.
        m_pending &= ~(kPendingResult | kPendingEnded);
        std::lock_guard guard(m_rowsLock);
        if (changed)
        {
            std::swap(oldRows, m_rows);
            std::swap(oldUnderlyings, m_underlyings);
            m_pendingResult.reset();
        }
        m_lastRequest = std::move(request);
        m_lastQuery = std::move(query);
    }
    if (changed)
        ReduceTableToHeader();
    StartScan();
    // Handles at once what is already pending, in particular the end that StartScan records when
    // the worker could not be started.
    OnPendingUpdate();
}

// Sends the request RunScan recorded as the last one.
void TradeSeekerView::StartScan()
{
    const int scan = m_record.criteria.scanNumbers[0];
    const ScanCatalog& catalog = ScanCatalog::Instance();
    const std::string title = "Matrix: " + catalog.CategoryOf(scan) + ": " + catalog.TitleOf(scan);
    SetFrameTitle(title.c_str());
    CriteriaSignal(m_record.criteria, true);
    // Scan number 0 means no scan: the title and the panel are updated, but no request is sent.
    if (scan != 0)
    {
        // The context gets its own copy of the request and hands it back with the reply, which
        // lets the callbacks tell a stale reply from the current one. Both callbacks run on the
        // worker thread.
        auto context = std::make_shared<TradeSeekerContext>(
            m_lastRequest,
            [this](TradeSeekerRequest request, const TradeSeekerResponse& response)
            { OnScanResult(std::move(request), response); },
            [this](const TradeSeekerRequest& request) { OnScanEnded(request); });
        // The previous request can no longer reach this view.
        if (m_requestHolder)
            if (auto previous = m_requestHolder->lock())
                previous->Detach();
        // The view holds only a weak reference; the worker keeps the context alive through the
        // lambda. The previous context is detached before this line replaces the reference to it,
        // and with no lock held, because a callback still in progress needs both locks to finish.
        m_requestHolder = std::make_shared<std::weak_ptr<TradeSeekerContext>>(context);
        bool started = false;
        if (m_services.startScan)
            started = m_services.startScan(context);
        else
            started = WorkerThread::Start([context] { context->SendRequest(); }, context);
        // A failed start takes the same path as a failed request, so the table and the throbber
        // are reset in one place.
        if (started)
        {
            if (GetSafeHwnd())
                StartThrobber();
            m_waiting = true;
        }
        else
            OnScanEnded(m_lastRequest);
    }
    ReduceTableToHeader();
}

// Posts a message only when no bit was set before, so a burst of quote updates costs one message:
// the first sets the bit and posts, the next ones find it set. The clear mask is applied first, so
// a bit in both arguments ends up set.
void TradeSeekerView::SetPending(unsigned bits, unsigned clear)
{
    bool post = false;
    {
        std::lock_guard guard(m_pendingLock);
        post = m_pending == 0;
        m_pending = (m_pending & ~clear) | bits;
    }
    if (post)
        PostMessage(kPendingMessage, 0, 0);
}

unsigned TradeSeekerView::GetPendingBits() const
{
    std::lock_guard guard(m_pendingLock);
    return m_pending;
}

void TradeSeekerView::OnScanResult(TradeSeekerRequest request, const TradeSeekerResponse& response)
{
    // The query is rebuilt from the request's criteria, so scans count as the same when their
    // query texts are equal, whichever context sent them.
    const std::string query = BuildScanQuery(request.criteria);
    // Held from the comparison until the bit is set. Otherwise RunScan could clear the bits in
    // between, and a reply of the old scan would then be announced as one of the new scan.
    std::lock_guard pending(m_pendingLock);
    {
        std::lock_guard rows(m_rowsLock);
        // Only the reply to the query last sent, in the session it was sent in, is shown.
        if (query != m_lastQuery || request.sessionToken != m_lastRequest.sessionToken)
            return;
        // The response belongs to the caller, so a shared copy is kept for the UI thread to read
        // later.
        m_pendingResult = std::make_shared<const TradeSeekerResponse>(response);
    }
    const bool post = m_pending == 0;
    // A result and an end exclude each other; the later one replaces the earlier, so
    // OnPendingUpdate does not show rows and then wipe them.
    m_pending = (m_pending & ~kPendingEnded) | kPendingResult;
    if (post)
        PostMessage(kPendingMessage, 0, 0);
}

// Called by the worker, and by StartScan on the UI thread when no worker starts. It applies the
// same test as OnScanResult, so the end of a replaced scan cannot clear the current one.
void TradeSeekerView::OnScanEnded(const TradeSeekerRequest& request)
{
    const std::string query = BuildScanQuery(request.criteria);
    std::lock_guard pending(m_pendingLock);
    {
        std::lock_guard rows(m_rowsLock);
        if (query != m_lastQuery || request.sessionToken != m_lastRequest.sessionToken)
            return;
    }
    const bool post = m_pending == 0;
    m_pending = (m_pending & ~kPendingResult) | kPendingEnded;
    // Without a window the bit still stays set, and the direct OnPendingUpdate call in RunScan
    // picks it up.
    if (post && GetSafeHwnd())
        PostMessage(kPendingMessage, 0, 0);
}

LRESULT TradeSeekerView::OnPendingUpdate()
{
    unsigned bits = 0;
    {
        // Takes all bits and zeroes them in one step. A bit set from here on finds zero and posts
        // its own message, so no update is lost.
        std::lock_guard guard(m_pendingLock);
        bits = m_pending;
        m_pending = 0;
    }
    if (bits & kPendingResult)
    {
        std::shared_ptr<const TradeSeekerResponse> result;
        ResultRowSet oldRows;
        ResultRowSet oldUnderlyings;
        {
            std::lock_guard guard(m_rowsLock);
            result = m_pendingResult;
            // With a positive scan number and no stored result there is nothing to show, and the
            // present rows stay.
            if (!result && m_record.criteria.scanNumbers[0] > 0)
                return 0;
            std::swap(oldRows, m_rows);
            std::swap(oldUnderlyings, m_underlyings);
        }
        // Called after the rows lock is released, with the old sets already swapped out into
        // locals that die at the end of this block.
        ShowResultSet(result);
    }
    if (bits & kPendingEnded)
    {
        ResultRowSet oldRows;
        ResultRowSet oldUnderlyings;
        ExchangeRowSets(oldRows, oldUnderlyings);
        oldRows.Clear();
        oldUnderlyings.Clear();
        m_shownResult.reset();
        if (m_table && m_table->GetSafeHwnd())
        {
            // One row below the header, although the row sets are now empty; ReduceTableToHeader,
            // in contrast, leaves the header alone.
            m_table->SetRowCount(2);
            m_table->Invalidate(TRUE);
        }
        // The re-run timer stays: a failed scan is tried again at the next period.
        if (GetSafeHwnd())
            StopThrobber();
        m_waiting = false;
    }
    // Quote changes are only noted here in a flag; this method repaints nothing for them.
    if (bits & kPendingQuotes)
        m_quotesChanged = true;
    return 0;
}
