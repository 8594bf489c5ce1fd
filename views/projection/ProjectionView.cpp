// The projection view's window, symbol, underlying data, pending-work handler
// and page record.
#include "views/projection/ProjectionView.h"

#include "chart/ViewShell.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "dataservice/DataServiceClient.h"
#include "dataservice/PassThroughRequests.h"
#include "options/pricing/IVTracker.h"
#include "platform/paint/Dc.h"
#include "platform/paint/GdiObjects.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/CollapsedSummaries.h"
#include "views/riskgraph/RiskGraphPageRecord.h"
#include "views/spreadselect/spreadwidgets/DlgEditSpread.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>

namespace projection_view
{
constexpr UINT kSpreadTableId = 1;
constexpr UINT kSummaryId = 2;
constexpr int kSeparatorGap = 4;
constexpr int kPanelGap = 8;

// The function-local static is built on the first call, so a source can be installed before any
// other static of this program is set up. Returning a reference lets SetServicesSource assign to
// the same object that DefaultServices later tests.
std::function<ProjectionView::Services()>& ServicesSource()
{
    static std::function<ProjectionView::Services()> source;
    return source;
}

// The shared loader is handed to the runner together with its raw pointer. The view keeps the
// returned handle in m_headerRequestHandle, replaces it with each new request and drops it in
// OnDestroy and in the destructor.
std::shared_ptr<void> RunHeaderLoader(const SymbolHeaderRequest& request,
                                      HistoricalVolatilityLoader::Completion completion,
                                      HistoricalVolatilityLoader::MessageFunction failure)
{
    auto loader =
        std::make_shared<HistoricalVolatilityLoader>(request, std::move(completion), std::move(failure));
    std::shared_ptr<void> handle = HistoricalVolatilityLoader::MakeDisarmHandle(loader);
    RequestRunner(loader.get(), loader).Run();
    return handle;
}

// An installed source wins over the program's own services. It is consulted once per constructed
// view, because the constructor stores the result in m_services, so changing the source later has
// no effect on existing views.
ProjectionView::Services DefaultServices()
{
    if (ServicesSource())
        return ServicesSource()();
    return {GetDataFeed(), &GetOptionValueWorkerQueue(), &RunHeaderLoader,
            [] { return DataServiceClient::GetInstance().GetUserName(); }};
}

// Strips spaces, tabs and line ends from both sides. For " SPY\r\n" first is 1 and last is 3,
// which gives substr(1, 3), "SPY". Text made only of such characters comes back empty, which the
// callers treat as no symbol.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Passes dropped text on to the view. It holds a plain pointer, so the view must outlive it: the
// view owns the target and revokes its registration in OnDestroy.
class ProjectionDropTarget : public CDropTarget
{
public:
    explicit ProjectionDropTarget(ProjectionView* view) : m_view(view) {}
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT, CPoint) override
    {
        // The drop is refused both when there is no text and when the view finds no symbol in it.
        return data.HasText() && m_view->OnDropSymbol(data.text) ? TRUE : FALSE;
    }

private:
    ProjectionView* m_view;
};
} // namespace projection_view

void ProjectionView::SetServicesSource(std::function<Services()> source)
{
    projection_view::ServicesSource() = std::move(source);
}

ProjectionView::ProjectionView(int linkGroup) : ProjectionView(linkGroup, projection_view::DefaultServices())
{
}

// m_underlyingSubs and m_legSubs are built from m_services.feed, so m_services must be declared
// before them in the class: members are initialised in order of declaration, not in the order of
// this list. The callbacks given to the table and the chart pane capture this, so neither may call
// them once the view is gone.
ProjectionView::ProjectionView(int linkGroup, Services services)
    : m_services(std::move(services)), m_info(linkGroup), m_underlyingSubs(m_services.feed),
      m_legSubs(m_services.feed),
      m_spreadTable(true, false,
                    SpreadWnd::Callbacks{
                        [this] { return m_info.GetSymbol(); },
                        [this](SpreadWnd* table, OptionSpreadData data) { OnEditSpread(table, data); },
                        [this](CSnapshot* handle, OptionSpreadCalculatedNonsense& out)
                        { return GetLegValues(handle, out); },
                        [this](int type) { return GetSpreadOfType(type); },
                        [this](CSnapshot* handle, const OptionSpread::Leg& leg, double& itm, double& beyond)
                        { return GetLegProbabilities(handle, leg, itm, beyond); },
                        [this] { UpdateSpreadPanel(false); },
                        [this](const OptionSpreadData& data) { ApplySpread(data); },
                    },
                    legQuoteSignal, spreadPanelSignal)
{
    m_viewKind = kViewKind;
    // One bit per strategy type. ChangeSymbol checks a type against this bit count before it
    // selects it.
    m_strategies.Create(52);
    m_strategies.SetBit(strategy_type::LongCall);
    m_headerResponse.symbol.clear();
    m_chartPane = std::make_unique<CProjectionChartPane>(
        linkGroup, &symbolSignal, &spreadSignal, &legQuoteSignal,
        [this](CSnapshot* handle, OptionSpreadCalculatedNonsense& out) { return GetLegValues(handle, out); },
        [this] { ResendSpread(); }, [this](const Criteria& criteria) { return GetLegSnapshot(criteria); },
        [this](bool show) { ShowLegColours(show); }, m_info.legColours);
    // Once new bars are in, the spread is sent again as forced, so that listeners work it out
    // afresh against the loaded data.
    m_barsLoadedConnection =
        m_chartPane->GetChartInfo().dataLoaded.connect([this] { spreadSignal(GetSpread(), true); });
    // The header re-hears every quote of the underlying.
    m_connections.emplace_back(legQuoteSignal.connect(
        [this](CSnapshot* quote, bool forced, const Criteria& criteria)
        {
            if (SpreadSignals::NamesUnderlying(criteria))
                headerQuoteSignal(quote, forced);
        }));
    m_connections.emplace_back(
        symbolSignal.connect([this](std::string& symbol) { headerSymbolSignal(symbol); }));
}

// Repeats the disconnecting steps of OnDestroy, because a view whose window was never created gets
// no OnDestroy. The sources of callbacks are cut off first, while the members those callbacks use
// still exist.
ProjectionView::~ProjectionView()
{
    m_headerRequestHandle.reset();
    if (m_services.valuations != nullptr)
        m_services.valuations->RemoveSubscriber(reinterpret_cast<FeedUserWord>(this));
    m_legSubs.Clear();
    m_underlyingSubs.Clear();
}

// ---------------------------------------------------------------------------
// Window

bool ProjectionView::OnHeaderBusy(bool busy, int reason)
{
    const BOOL enable = busy ? FALSE : TRUE;
    const auto enableWindow = [enable](CWnd* wnd)
    {
        if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
            wnd->EnableWindow(enable);
    };
    if (reason == editsSpreadTable)
    {
        enableWindow(&m_spreadTable);
    }
    else if (reason == editsHeader)
    {
        enableWindow(m_header.get());
        enableWindow(&m_collapseButton);
    }
    return true;
}

int ProjectionView::OnCreate(LPCREATESTRUCT cs)
{
    cs->style |= 0x400;
    cs->dwExStyle |= WS_EX_CONTROLPARENT;
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    m_dropTarget = std::make_unique<projection_view::ProjectionDropTarget>(this);
    m_dropTarget->Register(this);

    m_header = std::make_unique<DlgSymbolHeader>(
        headerSymbolSignal, headerQuoteSignal,
        [this](const char*, VolatilitySlot slot) { return volatilityHeaderSignal.connect(std::move(slot)); },
        [this](std::string& symbol) { ChangeSymbol(symbol); },
        [this](bool busy) { return OnHeaderBusy(busy, editsSpreadTable); }, this);
    // A header that can't be created is dropped, and the view goes on without it. That is why
    // later code tests m_header for null before using it.
    if (!m_header->Create(DlgSymbolHeader::kTemplateId, this))
        m_header.reset();
    else if (CFont* font = SharedUiFont())
        m_header->SetFont(font);
    // The children are created with placeholder rectangles; Layout gives them their real places.
    m_spreadTable.Create(this, CRect(0, 0, 100, 100), projection_view::kSpreadTableId);
    m_summary = std::make_unique<DlgOptionSpreadCollapsed>(legQuoteSignal, spreadPanelSignal);
    m_summary->CreateEx(0, nullptr, "", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 100, 100), this,
                        projection_view::kSummaryId);
    m_collapseButton.Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, CRect(0, 0, 16, 16),
                            this, kCollapseButtonId);
    m_collapseButton.SetGlyph('^');
    m_collapseButton.SetTooltip("Collapse");
    // The button gets the size it asks for before measure reads it, since Layout later uses
    // m_buttonSize both to place the button and to find the height of the collapsed panel.
    CSize buttonSize;
    m_collapseButton.GetButtonSize(buttonSize);
    m_collapseButton.SetWindowPos(nullptr, 0, 0, buttonSize.cx, buttonSize.cy, SWP_NOMOVE | SWP_NOZORDER);
    m_chartPane->Create(nullptr, "Projection Chart Pane",
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(0, 0, 100, 100),
                        this, kChartPaneId);

    auto measure = [](CWnd* wnd)
    {
        CRect rect;
        if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
            wnd->GetClientRect(&rect);
        return rect.Size();
    };
    // These sizes are taken once, here. Layout treats them as fixed, so a later change in the size
    // of the header, summary or button must also update them.
    m_headerSize = measure(m_header.get());
    m_summarySize = measure(m_summary.get());
    m_buttonSize = measure(&m_collapseButton);

    if (m_header)
        m_header->ShowWindow(SW_SHOW);
    m_spreadTable.ShowWindow(m_info.expanded ? SW_SHOW : SW_HIDE);
    m_summary->ShowWindow(m_info.expanded ? SW_HIDE : SW_SHOW);

    // The default spread is worked out before the lock is taken, so the guard covers the
    // assignment alone.
    const OptionSpreadData initial = GetSpreadOfType(strategy_type::LongCall);
    {
        std::lock_guard guard(m_lock);
        m_info.spread = initial;
    }
    // The signal passes its string by non-const reference. A local copy keeps a listener from
    // writing into m_info.symbol without the lock. The symbol goes out before the spread, so
    // listeners know the underlying when the legs arrive.
    std::string symbol = m_info.symbol;
    symbolSignal(symbol);
    spreadPanelSignal(initial);
    spreadSignal(initial, true);
    // A link group of -1 means that the view is not linked.
    if (m_info.linkGroup != -1)
        ConnectLink(true);
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_schemeConnection = manager->SchemeChanged.connect(
            [this]
            {
                ApplySchemeColours();
                RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            });
    ApplySchemeColours();
    return 0;
}

void ProjectionView::ApplySchemeColours()
{
    const CMXColorScheme& scheme = GetColorScheme();
    if (m_collapseButton.GetSafeHwnd() != nullptr)
    {
        m_collapseButton.SetFaceColor(scheme.band0, FALSE);
        m_collapseButton.SetTextColor(scheme.buttonText);
    }
    if (m_chartPane->GetSafeHwnd() != nullptr)
        m_chartPane->ApplyButtonColors();
}

// Cuts off everything that can call back into the view before its child windows go: the header
// request, timer, drop target, valuations and feed subscriptions.
void ProjectionView::OnDestroy()
{
    m_headerRequestHandle.reset();
    KillTimer(kHeaderTimer);
    if (m_dropTarget)
        m_dropTarget->Revoke();
    if (m_services.valuations != nullptr)
        m_services.valuations->RemoveSubscriber(reinterpret_cast<FeedUserWord>(this));
    m_underlyingSubs.Clear();
    m_legSubs.Clear();
    {
        // With both pointers null, a quote or list callback that is already under way fails its
        // identity test and leaves without marking work or posting a message.
        std::lock_guard guard(m_lock);
        m_underlying = nullptr;
        m_optionList = nullptr;
    }
    if (m_editor && m_editor->GetSafeHwnd() != nullptr)
        m_editor->DestroyWindow();
    m_editor.reset();
    if (m_header && m_header->GetSafeHwnd() != nullptr)
        m_header->DestroyWindow();
    if (m_summary && m_summary->GetSafeHwnd() != nullptr)
        m_summary->DestroyWindow();
    m_schemeConnection.disconnect();
    m_barsLoadedConnection.disconnect();
    m_linkConnection.disconnect();
    CBaseChartWnd::OnDestroy();
}

void ProjectionView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    Layout(cx, cy);
}

CRect ProjectionView::GetChartPaneRect() const
{
    CRect rect;
    if (m_chartPane->GetSafeHwnd() != nullptr)
    {
        m_chartPane->GetWindowRect(&rect);
        // ScreenToClient is not a const method, hence the cast; it converts only the local
        // rectangle and leaves the view unchanged.
        const_cast<ProjectionView*>(this)->ScreenToClient(&rect);
    }
    return rect;
}

// Stacks header, spread panel and chart pane from top to bottom. With a header of 60, a table of
// 100 and a button of 16, the expanded split is 160 and the chart starts at 160 + 8 + 4 = 172;
// collapsed, the split is 76 and the chart starts at 88. In a client only 150 high, the expanded
// top is cut to 150 and the chart gets height 0, never a negative one.
void ProjectionView::Layout(int width, int height)
{
    const int hh = m_headerSize.cy;
    if (m_header && m_header->GetSafeHwnd() != nullptr)
        m_header->MoveWindow(0, 0, std::min<int>(m_headerSize.cx, width), hh, FALSE);
    const int tableHeight = m_spreadTable.GetSafeHwnd() != nullptr ? m_spreadTable.GetPreferredHeight(0) : 0;
    // Kept as a member because DrawPane places the separator line by it. The table is moved even
    // while hidden, so it is already in place when the panel is expanded.
    m_tableRect = CRect(0, hh, width, hh + tableHeight);
    if (m_spreadTable.GetSafeHwnd() != nullptr)
        m_spreadTable.MoveWindow(m_tableRect, FALSE);
    if (m_summary && m_summary->GetSafeHwnd() != nullptr)
    {
        CRect summary(0, hh, width, hh + m_summarySize.cy + projection_view::kPanelGap);
        // Cuts the summary to the client area, so a small window doesn't leave it reaching over
        // the edge.
        summary.IntersectRect(summary, CRect(0, 0, width, height));
        m_summary->MoveWindow(summary, FALSE);
    }
    const int split = m_info.expanded ? std::max(hh + tableHeight, 0) : hh + m_buttonSize.cy;
    // The button shares its top edge with the table or summary, so it is put on top of the other
    // children to stay visible.
    if (m_collapseButton.GetSafeHwnd() != nullptr)
        m_collapseButton.SetWindowPos(&CWnd::wndTop, 0, hh, m_buttonSize.cx, m_buttonSize.cy, SWP_NOACTIVATE);
    const int top =
        std::min(std::max(split + projection_view::kPanelGap, 0) + projection_view::kSeparatorGap, height);
    if (m_chartPane->GetSafeHwnd() != nullptr)
        m_chartPane->SetWindowPos(nullptr, 0, top, width, height - top, SWP_NOACTIVATE | SWP_NOZORDER);
    if (m_editor && m_editor->GetSafeHwnd() != nullptr)
    {
        CRect rect;
        m_editor->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // Pushes the editor back inside the client area. In a width of 800, an editor from 700 to
        // 900 moves left by 100 to 600. One wider than the view, from 50 to 450 in a width of 300,
        // would land at -100 and is held at 0, so its top left corner stays reachable.
        CPoint place = rect.TopLeft();
        if (rect.right > width)
            place.x -= rect.right - width;
        place.x = std::max(0, place.x);
        if (rect.bottom > height)
            place.y -= rect.bottom - height;
        place.y = std::max(0, place.y);
        if (place != rect.TopLeft())
            m_editor->SetWindowPos(nullptr, place.x, place.y, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void ProjectionView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    const CMXColorScheme& scheme = GetColorScheme();
    dc->FillSolidRect(&client, scheme.band0);
    CPen pen(PS_SOLID, 2, scheme.line);
    CPen* old = dc->SelectObject(&pen);
    // The line lies in the gap between table and chart: with a table bottom of 160 it is drawn at
    // 164, while the chart begins at 172.
    const int y = m_tableRect.bottom + projection_view::kSeparatorGap;
    dc->MoveTo(m_tableRect.left, y);
    dc->LineTo(m_tableRect.right, y);
    // The old pen must be selected back before the local pen is destroyed, because GDI objects
    // must not be deleted while selected into a device context.
    dc->SelectObject(old);
}

void ProjectionView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // The base class goes first, so the view's own minimum size has the last word.
    CBaseChartWnd::OnGetMinMaxInfo(info);
    info->ptMinTrackSize.x = kMinTrackWidth;
    info->ptMinTrackSize.y = kMinTrackHeight;
}

void ProjectionView::OnTimer(UINT_PTR id)
{
    // The request arms the same timer again, which keeps the header refreshing for as long as the
    // window exists.
    if (id == kHeaderTimer)
        RequestVolatilityHeader();
    CBaseChartWnd::OnTimer(id);
}

BOOL ProjectionView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kCollapseButtonId)
    {
        OnToggleSpreadPanel();
        return TRUE;
    }
    return CBaseChartWnd::OnCommand(wParam, lParam);
}

LRESULT ProjectionView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPendingMessage)
    {
        try
        {
            OnDataPending();
        }
        catch (const std::exception&)
        {
            // A failed pass leaves the view as it was; the next notification tries again.
        }
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

void ProjectionView::OnToggleSpreadPanel()
{
    m_info.expanded = !m_info.expanded;
    UpdateSpreadPanel(true);
}

// With show false only the layout is redone, which is what the table's callback asks for; with
// show true the glyph, tooltip and visible panel are also brought in line with m_info.expanded.
void ProjectionView::UpdateSpreadPanel(bool show)
{
    // Without a window there is nothing to arrange. OnCreate reads m_info.expanded itself, so a
    // state loaded earlier is not lost.
    if (GetSafeHwnd() == nullptr)
        return;
    CWnd* shown = m_info.expanded ? static_cast<CWnd*>(&m_spreadTable) : m_summary.get();
    if (show)
    {
        m_collapseButton.SetGlyph(m_info.expanded ? '^' : 'v');
        m_collapseButton.SetTooltip(m_info.expanded ? "Collapse" : "Expand");
        // The old panel is hidden before the new one is shown, as both occupy the same area below
        // the header.
        CWnd* hidden = m_info.expanded ? static_cast<CWnd*>(m_summary.get()) : &m_spreadTable;
        if (hidden != nullptr && hidden->GetSafeHwnd() != nullptr)
            hidden->ShowWindow(SW_HIDE);
        if (shown != nullptr && shown->GetSafeHwnd() != nullptr)
            shown->ShowWindow(SW_SHOW);
    }
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    if (show && shown != nullptr && shown->GetSafeHwnd() != nullptr)
        shown->Invalidate(TRUE);
    Invalidate(FALSE);
}

bool ProjectionView::OnDropSymbol(const std::string& text)
{
    // Only the text before the first tab counts, so "spy\t100" becomes "SPY". Without a tab, find
    // returns npos and substr takes the whole text.
    std::string symbol = text.substr(0, text.find('\t'));
    std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (symbol.empty())
        return false;
    // Being forced, the load takes the dropped text as the view's symbol whatever the link group
    // is.
    LoadSymbol(symbol, -1, 0, 0, true);
    return true;
}

// ---------------------------------------------------------------------------
// Symbol

std::string ProjectionView::GetSymbol() const
{
    std::lock_guard guard(m_lock);
    return m_info.symbol;
}

OptionSpreadData ProjectionView::GetSpread() const
{
    std::lock_guard guard(m_lock);
    return m_info.spread;
}

int ProjectionView::GetPending() const
{
    std::lock_guard guard(m_lock);
    return m_pending;
}

double ProjectionView::GetLastPrice() const
{
    std::lock_guard guard(m_lock);
    return m_info.lastPrice;
}

ProjectionView::LegHandleTable ProjectionView::GetLegHandles() const
{
    std::lock_guard guard(m_lock);
    return m_legHandles;
}

// Blank text is ignored. A different symbol goes through ChangeSymbol, which uses the view's own
// link group and zero for interval and parameter; only a repeat of the current symbol passes the
// arguments on to LoadSymbol.
void ProjectionView::SetSymbol(const std::string& symbol, int channel, int interval, int parameter, int force)
{
    const std::string trimmed = projection_view::Trim(symbol);
    if (trimmed.empty())
        return;
    if (trimmed != GetSymbol())
        ChangeSymbol(trimmed);
    else
        LoadSymbol(trimmed, channel, interval, parameter, force != 0);
}

// Switches the view to another underlying: records it, loads it, empties the spread and tells
// listeners and the link group. The typed text stands in m_info.symbol only until the forced
// LoadSymbol replaces it with the normalised form.
void ProjectionView::ChangeSymbol(const std::string& text)
{
    const std::string trimmed = projection_view::Trim(text);
    const std::string normalised = NormalizeCompoundSymbol(trimmed);
    int type = strategy_type::LongCall;
    {
        std::lock_guard guard(m_lock);
        m_info.symbol = trimmed;
        // -1.0 marks a price not yet known. OnUnderlyingQuote looks for it to tell the first real
        // price of the new symbol from later ones.
        m_info.lastPrice = -1.0;
        m_spreadWanted = true;
        const int current = m_info.spread.spread.strategyType;
        // The strategy is carried over to the new symbol, except that types 1 and 2 fall back to
        // LongCall.
        if (current != 1 && current != 2)
            type = current;
    }
    m_strategies.ClearAll();
    // The type can come from a stored page, so it is checked against the bit count before it is
    // used as an index.
    if (type >= 0 && type < m_strategies.GetBitCount())
        m_strategies.SetBit(type);
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(normalised);
    LoadSymbol(normalised, m_info.linkGroup, 0, 0, true);
    // The old legs belong to the previous underlying and are dropped, while the rest of the
    // spread, with its strategy type, is kept. This follows LoadSymbol, so ApplySpread works with
    // the new symbol's state.
    OptionSpreadData empty = GetSpread();
    empty.spread.legs.clear();
    ApplySpread(empty);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    EmitLegQuotes(true);
    if (m_info.linkGroup != -1 && !m_chartPane->GetChartInfo().symbol.empty())
        Publish(m_chartPane->GetChartInfo().symbol);
    if (GetSafeHwnd() != nullptr)
        SetFocus();
}

// Moves the view's data from one underlying to another. State is replaced under the lock, while
// calls to the feed and signals are made outside it. If the feed, the text or the handle is
// missing, the view keeps its present data, though the chart pane has already been told of the
// symbol.
void ProjectionView::LoadSymbol(const std::string& text, int linkSource, int interval, int chartParameter,
                                bool forced)
{
    if (m_chartPane->GetSafeHwnd() != nullptr)
        m_chartPane->SetSymbol(text, linkSource, interval, chartParameter, forced ? 1 : 0);
    IDataFeed* feed = m_services.feed;
    if (feed == nullptr || text.empty())
        return;
    CSnapshot* handle = feed->GetSnapshot(text, SNAPSHOT_MODE_STREAMING);
    if (handle == nullptr)
        return;
    const auto user = reinterpret_cast<FeedUserWord>(this);
    LegHandleTable oldLegs;
    bool same = false;
    {
        std::lock_guard guard(m_lock);
        // Compares the owners of the two handles, not the handles themselves, to decide whether
        // both stand for the same underlying.
        same = m_underlying != nullptr && handle->GetOwner() == m_underlying->GetOwner();
        if (!same)
        {
            // The old leg handles are only moved aside here; their valuations are withdrawn at the
            // end, after the lock has been released.
            oldLegs.swap(m_legHandles);
            // An unforced load renames the view only if its link group is 0 or is the group the
            // request came from.
            if (forced || m_info.linkGroup == 0 || linkSource == m_info.linkGroup)
                m_info.symbol = text;
            m_underlying = handle;
            m_firstQuote = true;
            // Work noted for the previous symbol is dropped. A message already posted for it finds
            // no bits set and only repaints.
            m_pending = 0;
            m_legValues.clear();
            // Holds back the default spread until the new option list has arrived: OnDataPending
            // doesn't resolve legs on a quote while this is set.
            m_optionListPending = true;
            m_index.reset();
            m_chain.reset();
            // Until the new list is set, no list event is the current symbol's.
            m_optionList = nullptr;
        }
    }
    // The handle asked for again goes back outside the view's lock: the feed takes its own.
    if (same)
    {
        feed->ReleaseSnapshot(handle);
        return;
    }
    // The retries the previous symbol spent are not the new symbol's.
    m_headerRetries = 0;
    std::string symbol = GetSymbol();
    symbolSignal(symbol);

    // The previous subscriptions move into old and stay alive while the new ones are made; they
    // are cleared only afterwards.
    FeedSubscriptionSet old(feed);
    m_underlyingSubs.Swap(old);
    COptionList* list = feed->GetOptionList(text);
    {
        std::lock_guard guard(m_lock);
        // Set before subscribing, because OnOptionList ignores events from a list other than
        // m_optionList, and the first one may come at once.
        m_optionList = list;
    }
    m_underlyingSubs.SubscribeQuote(handle, &ProjectionView::OnUnderlyingQuote, user, &old);
    if (list != nullptr)
        m_underlyingSubs.SubscribeOptionList(list, &ProjectionView::OnOptionList, user, &old);
    old.Clear();

    // An answer carrying only the symbol replaces the previous one, so the header doesn't show the
    // old symbol's volatility while the new request runs.
    SymbolHeaderResponse fresh;
    fresh.symbol = symbol;
    {
        std::lock_guard guard(m_lock);
        m_headerResponse = fresh;
    }
    volatilityHeaderSignal(fresh);
    RequestVolatilityHeader();
    WithdrawValuations(oldLegs);
}

void ProjectionView::InitNewView(bool forced)
{
    std::string symbol;
    int period = 0;
    GetShellDefaultSymbol(symbol, period);
    SelectStrategy(strategy_type::LongCall);
    m_spreadWanted = true;
    {
        std::lock_guard guard(m_lock);
        // The symbol is stored beforehand because an unforced LoadSymbol would leave m_info.symbol
        // alone in a view with a link group other than 0.
        m_info.symbol = symbol;
    }
    LoadSymbol(symbol, 0, 0, 0, forced);
}

void ProjectionView::AfterOpening(int how)
{
    if (how == 1)
        InitNewView(true);
}

// ---------------------------------------------------------------------------
// Worker-thread notifications

void ProjectionView::SetPendingAndPost(int bits, bool wasEmpty)
{
    // The lock is held by the caller; the post happens after it is released.
    (void)bits;
    // Callers have set their bits and left the lock by now. Only the one that found m_pending
    // empty posts; later bits travel with the message already queued, so a burst of quotes costs
    // one pass.
    if (wasEmpty && GetSafeHwnd() != nullptr)
        PostMessage(kPendingMessage, 0, 0);
}

// Runs as a feed callback, with user carrying the view's address. It only records the price and
// the pending bits under the lock; signals are left to OnDataPending on the UI thread.
void ProjectionView::OnUnderlyingQuote(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    auto* view = reinterpret_cast<ProjectionView*>(user);
    bool wasEmpty = false;
    {
        std::lock_guard guard(view->m_lock);
        // Drops quotes still arriving for a handle or symbol that the view has since left.
        if (handle != view->m_underlying || handle->GetSymbol() != view->m_info.symbol)
            return;
        wasEmpty = view->m_pending == 0;
        view->m_pending |= kPendingQuote;
        const bool first = view->m_firstQuote;
        if (first)
        {
            view->m_firstQuote = false;
            view->m_pending |= kPendingFirstQuote;
        }
        // DBL_MIN stands for no price. If a first update has none, the stored price goes from -1.0
        // to DBL_MIN; when a later one brings 101.5, before is still DBL_MIN, so
        // kPendingFirstPrice is set. Further quotes find a real price in before and don't set it
        // again.
        double last = DBL_MIN;
        const bool has = handle->GetValue(SSX_LAST, last);
        const double before = view->m_info.lastPrice;
        if ((has || first) && last != before)
            view->m_info.lastPrice = last;
        if (has && last != DBL_MIN && (before == -1.0 || before == DBL_MIN))
            view->m_pending |= kPendingFirstPrice;
    }
    view->SetPendingAndPost(kPendingQuote, wasEmpty);
}

void ProjectionView::OnOptionList(CON_type code, COptionList* list, FeedUserWord user)
{
    auto* view = reinterpret_cast<ProjectionView*>(user);
    {
        std::lock_guard guard(view->m_lock);
        if (list == nullptr || list->symbol != view->m_info.symbol || list != view->m_optionList ||
            code != CON_LOADED || list->state != OPTIONLIST_LOADED)
            return;
    }
    // The table is copied and indexed without the view's lock, so quotes aren't held up meanwhile.
    // With neither calls nor puts the table stays empty but still gets an index.
    auto chain = std::make_shared<OptionChainCopy>();
    chain->underlying = list->symbol;
    if (!list->calls.empty() || !list->puts.empty())
        list->CopyToTable(chain->table);
    auto index = std::make_shared<const OptionListIndexed>(chain->table);
    bool wasEmpty = false;
    {
        std::lock_guard guard(view->m_lock);
        // The symbol may have changed during the copy, so the list is checked again before its
        // data is stored.
        if (list != view->m_optionList)
            return;
        // Chain and index are replaced under one lock, so a reader holding it never pairs the
        // index of one list with the chain of another.
        view->m_chain = chain;
        view->m_index = index;
        view->m_optionListPending = false;
        wasEmpty = view->m_pending == 0;
        view->m_pending |= kPendingOptionList;
    }
    view->SetPendingAndPost(kPendingOptionList, wasEmpty);
}

void ProjectionView::OnSymbolHeader(const SymbolHeaderRequest& request, const SymbolHeaderResponse& response)
{
    bool wasEmpty = false;
    {
        std::lock_guard guard(m_lock);
        // An answer counts only if its symbol and user still match the latest request.
        if (!(request == m_headerRequest))
            return;
        // If neither answer orders before the other they are equal, and nothing needs to be sent
        // to the header again.
        if (!(response < m_headerResponse) && !(m_headerResponse < response))
            return;
        m_headerResponse = response;
        wasEmpty = m_pending == 0;
        m_pending |= kPendingHeader;
    }
    SetPendingAndPost(kPendingHeader, wasEmpty);
}

void ProjectionView::OnSymbolHeaderFailed(int serial)
{
    bool wasEmpty = false;
    {
        std::lock_guard guard(m_lock);
        // A failure of a request since replaced (another symbol, or a newer ask) must neither
        // ask again for the current symbol nor spend its retries.
        if (serial != m_headerRequestSerial)
            return;
        wasEmpty = m_pending == 0;
        m_pending |= kPendingHeaderFailed;
    }
    SetPendingAndPost(kPendingHeaderFailed, wasEmpty);
}

void ProjectionView::RequestVolatilityHeader()
{
    // Asked before the view lock: the service takes its own.
    std::string userName = m_services.userName ? m_services.userName() : std::string();
    SymbolHeaderRequest request;
    int serial = 0;
    {
        std::lock_guard guard(m_lock);
        m_headerRequest.symbol = m_info.symbol;
        m_headerRequest.sessionToken = std::move(userName);
        request = m_headerRequest;
        // The failure callback brings only a message, not its request, so it captures this number
        // to let OnSymbolHeaderFailed recognise an outdated request.
        serial = ++m_headerRequestSerial;
    }
    if (m_services.headerLoader)
        m_headerRequestHandle = m_services.headerLoader(
            request,
            [this](SymbolHeaderRequest done, SymbolVolatilityInfo info) { OnSymbolHeader(done, info); },
            [this, serial](const std::string&) { OnSymbolHeaderFailed(serial); });
    if (GetSafeHwnd() != nullptr)
        SetTimer(kHeaderTimer, kHeaderRefreshMs, nullptr);
}

// ---------------------------------------------------------------------------
// Pending work (UI thread)

void ProjectionView::EmitLegQuotes(bool forced)
{
    CSnapshot* underlying = nullptr;
    LegHandleTable legs;
    {
        std::lock_guard guard(m_lock);
        underlying = m_underlying;
        legs = m_legHandles;
    }
    legQuoteSignal(underlying, forced, Criteria{});
    for (const auto& [criteria, handle] : legs)
        legQuoteSignal(handle, forced, criteria);
}

// Takes all pending bits at once and works through them by kind. Clearing m_pending at the start
// means the next notification finds it empty and posts a new message, even if this pass ends in an
// exception.
void ProjectionView::OnDataPending()
{
    int bits = 0;
    bool listPending = false;
    bool firstQuotePending = false;
    {
        std::lock_guard guard(m_lock);
        bits = m_pending;
        m_pending = 0;
        listPending = m_optionListPending;
        firstQuotePending = m_firstQuote;
    }
    // Both a quote and an option list may ask for the legs to be resolved; the flag makes that
    // happen once, after all signals of this pass have gone out.
    bool resolve = false;
    while (bits != 0)
    {
        if (bits & kPendingQuote)
        {
            const bool forced = (bits & kPendingFirstQuote) != 0;
            // The default spread needs a price: the first update may have come without one.
            if ((forced || (bits & kPendingFirstPrice) != 0) && !listPending)
                resolve = true;
            // The two first-quote bits only qualify kPendingQuote and are cleared with it.
            bits &= ~(kPendingQuote | kPendingFirstQuote | kPendingFirstPrice);
            CSnapshot* underlying = nullptr;
            OptionSpreadData spread;
            {
                std::lock_guard guard(m_lock);
                underlying = m_underlying;
                spread = m_info.spread;
            }
            legQuoteSignal(underlying, forced, Criteria{});
            // A stock leg's value follows the underlying: the chart hears the spread again.
            for (const OptionSpread::Leg& leg : spread.spread.legs)
                if (leg.isStock && leg.quantity != 0)
                {
                    spreadSignal(spread, false);
                    break;
                }
        }
        else if (bits & kPendingOptionList)
        {
            bits &= ~kPendingOptionList;
            COptionList* list = nullptr;
            {
                std::lock_guard guard(m_lock);
                list = m_optionList;
            }
            optionListSignal(list);
            // The legs need both a quote and the list, and whichever comes last triggers them. If
            // the list is first, m_firstQuote is still set and nothing happens here; the first
            // quote then finds listPending false and resolves.
            if (!firstQuotePending)
                resolve = true;
        }
        else if (bits & kPendingLegQuotes)
        {
            bits &= ~kPendingLegQuotes;
            OnLegQuotesChanged(true, &ProjectionView::m_quoteChanged);
        }
        else if (bits & kPendingLegValues)
        {
            bits &= ~kPendingLegValues;
            OnLegQuotesChanged(false, &ProjectionView::m_valuesChanged);
        }
        else if (bits & kPendingHeader)
        {
            bits &= ~kPendingHeader;
            m_headerRetries = 0;
            SymbolHeaderResponse copy;
            {
                std::lock_guard guard(m_lock);
                copy = m_headerResponse;
            }
            volatilityHeaderSignal(copy);
        }
        else if (bits & kPendingHeaderFailed)
        {
            bits &= ~kPendingHeaderFailed;
            // Retries are limited so that a failing service isn't asked without end. Once they are
            // spent, the header timer still asks again at its next tick; an answer that changes
            // the header, or a new symbol, restores the full number.
            if (m_headerRetries < kMaxHeaderRetries)
            {
                ++m_headerRetries;
                RequestVolatilityHeader();
            }
        }
        else
        {
            // Bits that no branch knows are dropped, as the loop would otherwise never end.
            bits = 0;
        }
    }
    if (resolve)
        ResolveSpreadLegs();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Links and pages

void ProjectionView::Publish(const std::string& symbol)
{
    // Blocks the view's own link connection until the end of this method, so the view doesn't
    // receive the symbol it is publishing.
    boost::signals2::shared_connection_block block(m_linkConnection);
    LinkManager::GetInstance().PublishText(m_info.linkGroup, symbol);
}

// The old connection goes first, so the view listens to one group at most, and group -1 leaves it
// unlinked.
void ProjectionView::ConnectLink(bool publish)
{
    m_linkConnection.disconnect();
    if (m_info.linkGroup == -1)
        return;
    m_linkConnection = LinkManager::GetInstance().Connect(m_info.linkGroup, [this](const LinkPayload& payload)
                                                          { return OnLink(payload); });
    const std::string symbol = GetSymbol();
    if (publish && !symbol.empty())
        Publish(symbol);
}

int ProjectionView::OnLink(const LinkPayload& payload)
{
    const std::string symbol = projection_view::Trim(payload.GetText());
    // Ignoring the symbol already shown stops linked views from sending the same change back and
    // forth, since ChangeSymbol publishes in its turn.
    if (!symbol.empty() && symbol != GetSymbol())
        ChangeSymbol(symbol);
    return kViewKind;
}

void ProjectionView::SetLinkChannel(int channel)
{
    m_info.linkGroup = channel;
    // The chart pane keeps its own copy of the link group, which must change together with the
    // view's; Load sets both as well.
    m_chartPane->GetChartInfo().linkChannel = channel;
    GetMainFrameReady();
    if (GetSafeHwnd() != nullptr)
        SetFocus();
    ConnectLink(true);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

int ProjectionView::GetLinkChannel() const
{
    return m_info.linkGroup;
}

void ProjectionView::SaveSettings(CFlexiStore& store)
{
    Save(store);
}

void ProjectionView::LoadSettings(CFlexiStore& store, int flag)
{
    Load(store, flag == 1);
}

// The nesting and order of groups here must match Load step by step. The two empty groups hold
// nothing but are opened and closed on both sides, so they can't be removed from one alone.
void ProjectionView::Save(CFlexiStore& store)
{
    const OptionSpreadData spread = GetSpread();
    store.BeginGroup();
    SavePlacement(store);
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kTagSymbol, GetSymbol());
    store.WriteInt(kTagLinkGroup, m_info.linkGroup);
    store.WriteInt(kTagExpanded, m_info.expanded ? 1 : 0);
    // This record is only a marker: the spread's own records follow directly, and Load calls
    // LoadOptionSpreadData as soon as it reads the tag.
    store.WriteInt(kTagSpread, 0);
    SaveOptionSpreadData(spread, store);
    store.EndGroup();
    store.BeginGroup();
    store.EndGroup();
    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();
    store.BeginGroup();
    m_chartPane->Save(store, false);
    store.EndGroup();
    store.EndGroup();
}

void ProjectionView::Load(CFlexiStore& store, bool reload)
{
    store.BeginGroup();
    LoadPlacement(store);
    store.BeginGroup();
    store.BeginGroup();
    // Reading starts from the current spread, so a page without a spread record leaves it as it
    // is.
    OptionSpreadData spread = GetSpread();
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagSymbol:
            if (const char* text = record->GetString())
            {
                std::lock_guard guard(m_lock);
                m_info.symbol = text;
            }
            break;
        case kTagLinkGroup:
            m_info.linkGroup = record->GetInt();
            m_chartPane->GetChartInfo().linkChannel = m_info.linkGroup;
            break;
        case kTagSpread:
            LoadOptionSpreadData(spread, store);
            break;
        case kTagExpanded:
            m_info.expanded = record->GetInt() != 0;
            break;
        // Unknown tags are skipped, so a page with further records still loads.
        default:
            break;
        }
    }
    store.EndGroup();
    store.BeginGroup();
    store.EndGroup();
    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();
    store.BeginGroup();
    m_chartPane->Load(store, false, false);
    store.EndGroup();
    store.EndGroup();
    {
        std::lock_guard guard(m_lock);
        m_info.spread = spread;
        // The page's spread is the one to show, not a default one.
        m_spreadWanted = false;
    }

    // The link is joined only after the whole page has been read, because connecting publishes the
    // symbol just loaded to the group.
    if (m_info.linkGroup != -1)
        ConnectLink(true);
    if (reload)
    {
        // The interval comes from the chart pane, so the pane must have been loaded before. The
        // spread is applied after the symbol because a change of underlying empties the table of
        // leg handles.
        LoadSymbol(GetSymbol(), -1, m_chartPane->GetChartInfo().interval, 0, true);
        ApplySpread(spread);
    }
    // The page may have changed m_info.expanded, so the visible panel, button and layout are
    // brought in line with it.
    UpdateSpreadPanel(true);
    SetFrameTitle(nullptr);
}
