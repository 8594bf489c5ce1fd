/*
 * Runs the window that shows an engine's strategy list beside a risk graph chart. OnCreate makes
 * the children in a fixed order, and Layout places them from the heights of the header and the
 * form and from the splitter fraction kept in the engine. The bar between grid and chart has no
 * window of its own, so its mouse messages arrive here, and a drag becomes a new fraction followed
 * by a new layout. Grid clicks and the update message go to the engine, with standard exceptions
 * stopped at this boundary. Commands for the risk graph's panels are filtered out before the base
 * class sees them.
 */
#include "views/spreadselect/StrategySelectView.h"

#include "chart/ViewShell.h"
#include "core/data/DataFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "options/pricing/IVTracker.h"
#include "platform/paint/Resources.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphChildren.h"

#include <exception>

namespace strategyselectview_detail
{
// The risk graph's commands for the windows this view does not have: its mode buttons, zone
// check boxes, section toggles and side-panel buttons.
bool IsRiskGraphPanelCommand(UINT id)
{
    namespace ids = riskgraph_ids;
    // OnCommand and OnCmdMsg both ask here, so the two stay in agreement; an id that is not listed
    // goes on to RiskGraphView.
    switch (id)
    {
    case ids::kSingleMode:
    case ids::kCompareMode:
    case ids::kRepairMode:
    case ids::kCallsZone:
    case ids::kPutsZone:
    case ids::kSpreadToggle:
    case ids::kPlotLinesToggle:
    case ids::kProfitToggle:
    case ids::kPanelLess:
    case ids::kPanelMore:
        return true;
    default:
        return false;
    }
}

// A window that was not created counts as 0 pixels high, so what lies below it moves up instead of
// leaving a gap.
int ClientHeight(CWnd& wnd)
{
    if (wnd.GetSafeHwnd() == nullptr)
        return 0;
    CRect client;
    wnd.GetClientRect(&client);
    return client.Height();
}

void Place(CWnd& wnd, int x, int y, int cx, int cy)
{
    // Raised above its siblings as it is placed: the order of placing is the stacking order.
    if (wnd.GetSafeHwnd() != nullptr)
        wnd.SetWindowPos(nullptr, x, y, cx, cy, SWP_NOACTIVATE);
}
} // namespace strategyselectview_detail

namespace ssv = strategyselectview_detail;

CStrategySelectView::CStrategySelectView(int linkChannel)
    : CStrategySelectView(linkChannel, GetDataFeed(), &GetOptionValueWorkerQueue())
{
}

// The base class gets kNoLink because the link of this page is held by the engine. The engine
// receives `this` while the view is still under construction and has no window yet.
CStrategySelectView::CStrategySelectView(int linkChannel, IDataFeed* feed, IVTracker* valuations)
    : RiskGraphView(LinkManager::kNoLink, feed, valuations), m_engine(this, feed, valuations)
{
    m_viewKind = kViewKind;
    m_engine.SetLinkChannel(linkChannel);
    // No busy indicator of the risk graph's own and no reset of the plot lines per symbol: the
    // engine drives both. No ideal strike zones.
    LayoutFlag(2) = 0;
    LayoutFlag(3) = 0;
    GetChart().m_probability.callsIdealStrikeZone = false;
    GetChart().m_probability.putsIdealStrikeZone = false;
}

CStrategySelectView::~CStrategySelectView() = default;

// ---------------------------------------------------------------------------
// The window

int CStrategySelectView::OnCreate(LPCREATESTRUCT cs)
{
    // Lets keyboard navigation such as Tab step into the controls of the child windows.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    ModifyStyle(0, 0x400);
    // This goes past RiskGraphView's OnCreate straight to the chart window's, so the chart area
    // has to be made here.
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    CreateChartArea();
    // The connection captures `this`. It is scoped and is also cut in OnDestroy, so a colour
    // change cannot reach the engine once the window is gone.
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_schemeConnection = manager->SchemeChanged.connect([this] { m_engine.ApplyColors(); });

    // A child that cannot be created does not fail the view: OnCreate still returns 0, and
    // ClientHeight and Place skip a null handle.
    if (m_engine.GetHeader().Create(DlgSymbolHeader::kTemplateId, this))
        m_engine.GetHeader().ShowWindow(SW_SHOW);
    if (m_engine.GetForm().CreateForm(this))
        m_engine.GetForm().ShowWindow(SW_SHOW);
    // The grid comes last because Layout does nothing until its handle exists; by then the header
    // and the form have been made.
    CGridCtrl& grid = m_engine.GetGrid();
    if (grid.Create(CGridCtrl::kClassName, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(), this,
                    kGridId))
        grid.ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
    m_engine.SetupGridColumns();
    return 0;
}

void CStrategySelectView::OnDestroy()
{
    // The engine lets go of the feed and the valuation service before the chart area goes.
    m_engine.Unsubscribe();
    m_schemeConnection.disconnect();
    RiskGraphView::OnDestroy();
}

void CStrategySelectView::DrawPane(CDC* dc)
{
    // This fill is what shows at the splitter bar, the strip that Layout leaves free between grid
    // and chart.
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

void CStrategySelectView::UpdateTitle()
{
    if (GetSafeHwnd() == nullptr)
        return;
    const std::string title = LoadString(kTitleString) + ": " + m_engine.GetSymbol();
    SetFrameTitle(title.c_str());
}

// ---------------------------------------------------------------------------
// Layout and the splitter

int CStrategySelectView::TopHeight()
{
    return ssv::ClientHeight(m_engine.GetHeader()) + m_engine.GetForm().GetFormHeight();
}

int CStrategySelectView::SplitterLeft(int width) const
{
    // The bar's width is taken off before the fraction is applied, so the fraction divides the
    // space the two sides share. With a width of 1010 and a fraction of 0.6 the grid gets 600
    // pixels, the bar covers 600 to 609 and the chart starts at 610.
    return static_cast<int>((width - kSplitterWidth) * m_engine.GetSplitterFraction());
}

void CStrategySelectView::Layout(int cx, int cy)
{
    // Children ask for layouts while they are made: the first one that counts comes with the grid.
    if (!HasChildren() || m_engine.GetGrid().GetSafeHwnd() == nullptr)
        return;
    DlgSymbolHeader& header = m_engine.GetHeader();
    const int headerHeight = ssv::ClientHeight(header);
    ssv::Place(header, 0, 0, cx, headerHeight);
    const int formHeight = m_engine.GetForm().GetFormHeight();
    ssv::Place(m_engine.GetForm(), 0, headerHeight, cx, formHeight);
    const int y0 = headerHeight + formHeight;

    int left = SplitterLeft(cx);
    int splitX = left + kSplitterWidth;
    // Without the risk graph, left and splitX are both cx: the grid takes the whole width and
    // rightWidth becomes 0.
    if (m_engine.GetHideRiskGraph())
    {
        left = cx;
        splitX = cx;
    }
    const int rightWidth = cx - splitX;
    ssv::Place(m_engine.GetGrid(), 0, y0, left, cy - y0);

    // The plot-lines panel sets its own height and sits on the bottom edge; the chart area gets
    // what is left above it.
    RiskGraphPlotLinesPanel& lines = *GetChildren().plotLinesPanel;
    const int linesHeight = lines.GetPreferredHeight();
    LayoutPlotArea(CRect(splitX, y0, splitX + rightWidth, cy - linesHeight));
    ssv::Place(lines, splitX, cy - linesHeight, rightWidth, linesHeight);
    GetChart().m_plotLineExtras.clear();
}

void CStrategySelectView::Relayout()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

bool CStrategySelectView::OverSplitter(CPoint point)
{
    if (GetSafeHwnd() == nullptr)
        return false;
    CRect client;
    GetClientRect(&client);
    const int x0 = SplitterLeft(client.Width());
    // Half open in x: the pixel at x0 + kSplitterWidth already belongs to the chart.
    return point.y > TopHeight() && point.x >= x0 && point.x < x0 + kSplitterWidth;
}

void CStrategySelectView::ShowSizingCursor() const
{
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
}

void CStrategySelectView::OnLButtonDown(UINT flags, CPoint point)
{
    if (!OverSplitter(point))
    {
        CBaseChartWnd::OnLButtonDown(flags, point);
        return;
    }
    // The mouse capture is the drag state itself. No flag is kept; OnMouseMove and OnLButtonUp ask
    // GetCapture.
    SetCapture();
    m_dragOrigin = point.x;
    ShowSizingCursor();
}

void CStrategySelectView::OnMouseMove(UINT flags, CPoint point)
{
    if (GetCapture() != this)
    {
        if (OverSplitter(point))
            ShowSizingCursor();
        CBaseChartWnd::OnMouseMove(flags, point);
        return;
    }
    ShowSizingCursor();
    CRect client;
    GetClientRect(&client);
    const int span = client.Width() - kSplitterWidth;
    // The bar moves by the distance from the last accepted position, so it keeps the offset at
    // which it was grabbed. At width 1010 with the bar at 600, a grab at 605 and a move to 655
    // give 650, a ratio of 0.65.
    const int candidate = SplitterLeft(client.Width()) + point.x - m_dragOrigin;
    // A window no wider than the bar has no span to divide, and the division below must not meet a
    // zero.
    if (span <= 0 || candidate == 0)
        return;
    // The grid keeps more than a tenth and less than nine tenths of the width.
    const double ratio = static_cast<double>(candidate) / span;
    if (!(ratio > 0.1 && ratio < 0.9))
        return;
    // The origin moves only with an accepted position. After a refused one the bar stays put, and
    // the difference is still right when the pointer comes back into range.
    m_dragOrigin = point.x;
    m_engine.SetSplitterFraction(ratio);
    Layout(client.Width(), client.Height());
    // RDW_UPDATENOW paints before the call returns, so the windows follow the pointer during the
    // drag.
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE | RDW_UPDATENOW);
}

void CStrategySelectView::OnLButtonUp(UINT flags, CPoint point)
{
    // This ends the drag; the fraction was already stored by the last accepted move.
    if (GetCapture() == this)
        ReleaseCapture();
    CBaseChartWnd::OnLButtonUp(flags, point);
}

// ---------------------------------------------------------------------------
// Messages

BOOL CStrategySelectView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Tested before the cast below, which reads lParam as an NM_GRIDVIEW: that holds for the
    // grid's click notifications, not for every sender.
    if (header == nullptr || header->idFrom != kGridId ||
        (header->code != NM_CLICK && header->code != NM_RCLICK))
        return RiskGraphView::OnNotify(wParam, lParam, result);
    const int row = reinterpret_cast<const NM_GRIDVIEW*>(lParam)->iRow;
    // The header row is not a result.
    if (row <= 0)
        return TRUE;
    try
    {
        if (header->code == NM_CLICK)
            m_engine.OnGridClick(row);
        else
            m_engine.OnGridRightClick(row);
    }
    catch (const std::exception&)
    {
        // A failed click leaves the view as it was.
    }
    return TRUE;
}

BOOL CStrategySelectView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (ssv::IsRiskGraphPanelCommand(LOWORD(wParam)))
        return FALSE;
    return RiskGraphView::OnCommand(wParam, lParam);
}

BOOL CStrategySelectView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // MFC routes command handlers and the enabling of menu and toolbar items through OnCmdMsg, so
    // the same ids are stopped here too. FALSE reports that there is no handler.
    if (ssv::IsRiskGraphPanelCommand(id))
        return FALSE;
    return RiskGraphView::OnCmdMsg(id, code, extra, handlerInfo);
}

LRESULT CStrategySelectView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != StrategySelectInfo::kUpdateMessage)
        return RiskGraphView::WindowProc(message, wParam, lParam);
    try
    {
        // A std::exception is caught here because it must not pass through the window procedure
        // into the system code that called it.
        m_engine.ProcessUpdates();
    }
    catch (const std::exception&)
    {
        // The next update starts from the pending bits again.
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Symbols, links and the page

void CStrategySelectView::SetSymbol(const std::string& symbol, int channel, int, int, int force)
{
    m_engine.SetSymbol(symbol.c_str(), channel, force != 0);
}

void CStrategySelectView::AfterOpening(int force)
{
    std::string symbol;
    int period = 0;
    // Without a shell the symbol stays empty and is still handed to the engine.
    if (IViewShell* shell = GetViewShell())
        shell->GetDefaultSymbol(symbol, period);
    m_engine.SetSymbol(symbol.c_str(), 0, force != 0);
}

void CStrategySelectView::SetLinkChannel(int channel)
{
    m_engine.SetLinkChannel(channel);
}

void CStrategySelectView::ShowSpread(const std::string& symbol, const OptionSpread& spread)
{
    SetSpreads(symbol, spread, true);
}

void CStrategySelectView::OpenWith(const std::string& symbol, double targetPrice, std::int32_t targetDate)
{
    // Forced, so that the engine takes the symbol whichever channel it is linked to.
    m_engine.SetSymbol(symbol.c_str(), LinkManager::kNoLink, true);
    m_engine.SetTarget(targetPrice, targetDate);
}

void CStrategySelectView::SaveSettings(CFlexiStore& store)
{
    // LoadSettings reads in this same order inside one group, so a change to one method needs the
    // matching change in the other.
    store.BeginGroup();
    SavePlacement(store);
    m_engine.SaveSettings(store);
    store.EndGroup();
}

void CStrategySelectView::LoadSettings(CFlexiStore& store, int reload)
{
    store.BeginGroup();
    LoadPlacement(store);
    m_engine.LoadSettings(store);
    store.EndGroup();
    // The reload waits until the engine has its settings back and the group is closed.
    if (reload != 0)
        m_engine.LoadSymbol();
    SetFrameTitle(nullptr);
    if (GetSafeHwnd() == nullptr)
        return;
    // Layout reads the splitter fraction and the hide flag from the engine, so it runs again once
    // the settings are in.
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
}
