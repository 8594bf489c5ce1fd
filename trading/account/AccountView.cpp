/*
 * Runs the account view: an account selector, two stacked tables and the balances beside them, all
 * showing one selected account. Account signals from the feed end in a posted kPendingMessage, and
 * OnPending then refreshes just the tables concerned. Creating the panes, picking an account and
 * loading settings refresh everything through TellTables. LayOut derives all positions from the
 * window size, the two height shares, the collapsed states and the maximised table. The signal has
 * to be disconnected before the window or the info object goes, as its slot calls back into both.
 */
#include "trading/account/AccountView.h"

#include "broker/TavroFeed.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/PrivateFonts.h"
#include "platform/base/ControlMessages.h"
#include "platform/window/Application.h"
#include "platform/window/NonClient.h"
#include "trading/account/DlgTavroCancelOrder.h"
#include "trading/account/SpreadDescription.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace accountview_detail
{
// The form height is in dialog units and is converted when the form is built. The other sizes are
// pixels, and kMinimumShare is a fraction of the height the two tables divide.
constexpr int kFormHeightUnits = 16;
constexpr int kMinimumOrdersHeight = 32;
constexpr double kMinimumShare = 0.1;
constexpr int kMinimumTrackWidth = 160;
constexpr int kMinimumTrackHeight = 120;
constexpr DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
} // namespace accountview_detail

AccountViewServices AccountViewServicesOf(CTavroFeed& feed)
{
    // The entries below keep a reference to the feed, so it must outlive the services and the view
    // made from them. Sectors, messages and commands stay empty here for the caller to fill.
    AccountViewServices services;
    services.source = AccountSource::Of(feed);
    services.connectAccountSignal = [&feed](AccountViewPending::SlotFunction slot)
    { return feed.ConnectAccountSignal(slot); };
    // The balances record is the feed's, under its balances lock.
    services.balancesOf = [&feed](const TavroAccount& account, BalanceValues& out)
    {
        AccountBalances balances;
        // On failure the caller's values are left untouched.
        if (!feed.ReadBalances(account.accountId, balances))
            return false;
        std::copy(balances.values.begin(), balances.values.end(), out.begin());
        return true;
    };
    services.runCancel = [&feed](const OrderCancelRequest& request)
    {
        CDlgTavroCancelOrder dialog(feed, AfxGetMainWnd(), request.accountKey, request.orderId,
                                    request.orderText, request.multiLeg);
        dialog.DoModal();
    };
    return services;
}

// ---- CTavroAccountForm ----------------------------------------------------------------------

CTavroAccountForm::CTavroAccountForm(CTavroAccountViewInfo* info)
    : m_info(info), m_height(DlgUnits::YToPixels(accountview_detail::kFormHeightUnits))
{
}

int CTavroAccountForm::OnCreate(LPCREATESTRUCT cs)
{
    if (CBufferedWnd::OnCreate(cs) == -1)
        return -1;
    m_label.Create("Account:", WS_CHILD | WS_VISIBLE, DlgUnits::RectToPixels(CRect(5, 4, 37, 12)), this);
    // There is no CBS_SORT because the position in the list serves as the account index; sorted
    // names would select the wrong account.
    m_combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                   DlgUnits::RectToPixels(CRect(37, 2, 157, 66)), this, kComboId);
    if (CFont* font = SharedUiFont())
    {
        m_label.SetFont(font);
        m_combo.SetFont(font);
    }
    // The list is normally still empty at this point; CreatePanes selects again once it has called
    // Fill.
    Select();
    return 0;
}

void CTavroAccountForm::Fill()
{
    if (m_combo.GetSafeHwnd() == nullptr || m_combo.GetCount() > 0)
        return;
    for (const std::string& name : m_info->GetAccountNames())
        m_combo.AddString(name.c_str());
}

void CTavroAccountForm::Select()
{
    if (m_combo.GetSafeHwnd() != nullptr)
        m_combo.SetCurSel(m_info->accountIndex);
}

void CTavroAccountForm::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

BOOL CTavroAccountForm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kComboId && HIWORD(wParam) == CBN_SELCHANGE)
    {
        // GetCurSel gives -1 when nothing is selected, which ClampedIndex turns into account 0.
        m_info->OnAccountSelected(m_combo.GetCurSel());
        return TRUE;
    }
    return CBufferedWnd::OnCommand(wParam, lParam);
}

CBrush* CTavroAccountForm::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor)
{
    return ThemedCtlColor(dc, wnd, ctlColor);
}

// ---- CTavroAccountViewInfo ------------------------------------------------------------------

CTavroAccountViewInfo::CTavroAccountViewInfo(CAccountView* view, AccountViewServices services)
    : m_view(view), m_services(std::move(services)),
      m_pending([this](const std::string& accountId) { return FindAccountIndex(accountId); },
                [this]
                {
                    // Can run on a feed thread, so it only posts and leaves the tables to
                    // OnPending.
                    if (m_view->GetSafeHwnd() != nullptr)
                        m_view->PostMessage(CAccountView::kPendingMessage, 0, 0);
                })
{
    // Shared by the three tables. It captures this, which holds because the info object owns them.
    const auto panelCallback = [this](CP_MSG message, CMXCollapsePanel* panel)
    { OnPanelState(message, panel); };
    m_form = std::make_unique<CTavroAccountForm>(this);
    m_orders = std::make_unique<CTavroOrderTable>(m_services.source, panelCallback,
                                                  [this](CPoint point, int column, int row)
                                                  { OnOrderClick(point, column, row); });
    m_positions = std::make_unique<CTavroPositionTable>(
        m_services.source, panelCallback,
        [this](CPoint point, int column, int row) { OnPositionClick(point, column, row); },
        m_services.messages);
    m_balances = std::make_unique<CTavroBalancesTable>(m_services.source, panelCallback, m_services.sectors,
                                                       m_services.balancesOf);
    m_orders->commands = m_services.commands;
    m_orders->messages = m_services.messages;
    m_orders->runCancel = m_services.runCancel;
    m_positions->commands = m_services.commands;
}

CTavroAccountViewInfo::~CTavroAccountViewInfo()
{
    // Has to come before the members are destroyed, since a running slot still uses the account
    // source and the view.
    Detach();
}

void CTavroAccountViewInfo::Detach()
{
    // Reached from OnDestroy and from both destructors, so Disconnect has to stand being called
    // again.
    m_pending.Disconnect();
}

int CTavroAccountViewInfo::FindAccountIndex(const std::string& accountId) const
{
    // m_pending looks the index up while it holds its own lock, which ranks before the account
    // lock taken here. Taking the two in the opposite order elsewhere could deadlock.
    const auto guard = LockIfAny(m_services.source.lock);
    for (int i = 0; i < m_services.source.Count(); ++i)
        if (m_services.source.At(i)->accountId == accountId)
            return i;
    return -1;
}

int CTavroAccountViewInfo::GetAccountCount() const
{
    const auto guard = LockIfAny(m_services.source.lock);
    return m_services.source.Count();
}

// Copies the names under the lock, so the caller can fill its control without holding it.
std::vector<std::string> CTavroAccountViewInfo::GetAccountNames() const
{
    std::vector<std::string> names;
    const auto guard = LockIfAny(m_services.source.lock);
    for (int i = 0; i < m_services.source.Count(); ++i)
        names.push_back(m_services.source.At(i)->displayName);
    return names;
}

int CTavroAccountViewInfo::ClampedIndex(int index) const
{
    // An index out of range goes to the first account, not the nearest: with three accounts, 5
    // gives 0. With no accounts it is also 0, for which At returns null.
    return index < 0 || index >= GetAccountCount() ? 0 : index;
}

bool CTavroAccountViewInfo::CreatePanes()
{
    using namespace accountview_detail;
    // The panes start with empty rectangles; LayOut gives them their real places.
    const CRect none(0, 0, 0, 0);
    if (!m_form->Create(nullptr, "Form", kPaneStyle, none, m_view, kFormId) ||
        !m_orders->Create(nullptr, "Orders", kPaneStyle, none, m_view, kOrdersId) ||
        !m_positions->Create(nullptr, "Positions", kPaneStyle, none, m_view, kPositionsId) ||
        !m_balances->Create(nullptr, "Balances", kPaneStyle, none, m_view, kBalancesId))
        return false;
    // Connected before the first full refresh. Done afterwards, a change arriving between the two
    // would go unnoticed until the next signal.
    m_pending.Connect(m_services.connectAccountSignal);
    m_form->Fill();
    accountIndex = ClampedIndex(accountIndex);
    TellTables(true);
    m_form->Select();
    return true;
}

void CTavroAccountViewInfo::TellTables(bool forceOrders)
{
    // Set before the tables read, so that signals arriving during the refreshes are matched
    // against the new account.
    m_pending.SetSelectedIndex(accountIndex);
    m_orders->Refresh(accountIndex, forceOrders);
    m_positions->Refresh(accountIndex);
    m_balances->Refresh(accountIndex);
    m_balances->RefreshPositionSummary(accountIndex);
}

void CTavroAccountViewInfo::OnAccountSelected(int index)
{
    accountIndex = ClampedIndex(index);
    TellTables(true);
}

void CTavroAccountViewInfo::OnPending()
{
    const std::uint32_t bits = m_pending.Take();
    // The position summary is worked out from the positions, so it is refreshed along with them
    // although it sits in the balances pane.
    if ((bits & PENDING_POSITIONS) != 0)
    {
        m_positions->Refresh(accountIndex);
        m_balances->RefreshPositionSummary(accountIndex);
    }
    if ((bits & PENDING_ORDERS) != 0)
        m_orders->Refresh(accountIndex, false);
    if ((bits & PENDING_BALANCES) != 0)
        m_balances->Refresh(accountIndex);
    // Failures are handled after the refreshes: if one batch carries both bits for a table, its
    // error notice is what stays on show.
    if ((bits & PENDING_POSITIONS_FAILED) != 0)
        m_positions->ShowNetworkError();
    if ((bits & PENDING_ORDERS_FAILED) != 0)
        m_orders->ShowNetworkError();
    if ((bits & PENDING_BALANCES_FAILED) != 0)
        m_balances->ShowNetworkError();
}

void CTavroAccountViewInfo::LayOut(int width, int height)
{
    const int form = m_form->GetHeight();
    if (m_form->GetSafeHwnd() != nullptr)
        m_form->MoveWindow(0, 0, width, form);
    // In a narrow window (tiled with others, say) the balances column gives way: the orders and
    // the positions keep at least half the width.
    m_balancesWidth = std::min(m_balances->GetPreferredWidth(), std::max(0, (width - kGap) / 2));
    // With a preferred balances width of 300, a window 800 wide gives balances 300 and left 490.
    // At 400 wide the balances are cut to (400 - 10) / 2 = 195, and left is 195 too.
    const int left = std::max(kMinimumColumn, width - m_balancesWidth - kGap);
    if (m_balances->GetSafeHwnd() != nullptr)
        m_balances->MoveWindow(left + kGap, form, m_balancesWidth, std::max(0, height - form));
    // Only the maximised table is placed. The stored heights keep their old values meanwhile,
    // which does no harm as HitSplitter refuses hits in this state.
    if (m_maximised != nullptr)
    {
        if (m_maximised->GetSafeHwnd() != nullptr)
            m_maximised->MoveWindow(0, form, left, std::max(0, height - form));
        return;
    }
    // The gap is taken off first, so the shares divide only what the tables can use: height 640
    // with a form of 30 leaves 600, or 300 each at equal shares. The minimum keeps the value above
    // zero when the window is minimised, as OnMouseMove divides by it.
    m_available = std::max(kMinimumColumn, height - form - kGap);
    int positions = static_cast<int>(m_available * positionsShare);
    int orders = static_cast<int>(m_available * ordersShare);
    // Collapsed orders shrink to their header and the positions take the rest. With 300 each and a
    // header of 24, the positions grow by 276 to 576.
    if (!m_orders->IsExpanded())
    {
        const double share = m_available * ordersShare;
        orders = m_orders->GetHeaderSize();
        positions += static_cast<int>(std::max(0.0, share - orders));
    }
    // The same the other way round, but the orders grow only if they are expanded. With both
    // collapsed, each gets its header height and the space below stays empty.
    if (!m_positions->IsExpanded())
    {
        const int header = m_positions->GetHeaderSize();
        if (m_orders->IsExpanded() && positions - header >= 0)
            orders += positions - header;
        positions = header;
    }
    // Kept for HitSplitter and for the start of a drag, which work from the heights last laid out.
    m_ordersHeight = orders;
    m_positionsHeight = positions;
    if (m_orders->GetSafeHwnd() != nullptr)
        m_orders->MoveWindow(0, form, left, orders);
    if (m_positions->GetSafeHwnd() != nullptr)
        m_positions->MoveWindow(0, form + orders + kGap, left, positions);
}

void CTavroAccountViewInfo::LayOutClient()
{
    if (m_view->GetSafeHwnd() == nullptr)
        return;
    CRect client;
    m_view->GetClientRect(&client);
    LayOut(client.Width(), client.Height());
}

bool CTavroAccountViewInfo::HitSplitter(int x, int y) const
{
    if (m_maximised != nullptr || m_view->GetSafeHwnd() == nullptr)
        return false;
    CRect client;
    m_view->GetClientRect(&client);
    // This is the left column's width as LayOut computes it; the two expressions must change
    // together, or the splitter would react beside the place where it is drawn.
    if (x >= std::max(kMinimumColumn, client.Width() - m_balancesWidth - kGap))
        return false;
    // With a form of 30 and orders of 300, the splitter takes y from 330 to 339. Both tables must
    // be expanded, because a collapsed one has a fixed height that no share can change.
    const int top = m_form->GetHeight() + m_ordersHeight;
    return y >= top && y < top + kGap && m_orders->IsExpanded() && m_positions->IsExpanded();
}

void CTavroAccountViewInfo::OnLButtonDown(CPoint point)
{
    if (!HitSplitter(point.x, point.y))
        return;
    // The drag remembers where it began, and each move is measured from there, so rounding does
    // not build up along the way.
    m_dragging = true;
    m_pressY = point.y;
    m_pressOrdersHeight = m_ordersHeight;
    // With the capture, moves and the release arrive here even when the pointer is over a child
    // pane or outside the window.
    m_view->SetCapture();
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
}

void CTavroAccountViewInfo::OnMouseMove(CPoint point)
{
    using namespace accountview_detail;
    // The capture is checked as well, so a drag whose capture another window has taken stops
    // moving the splitter.
    if (m_dragging && CWnd::GetCapture() == m_view)
    {
        ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
        // For example, a press at an orders height of 300 followed by 60 pixels downwards gives
        // 360; of 600 available that is a share of 0.6, leaving 0.4 for the positions.
        const int height = m_pressOrdersHeight + (point.y - m_pressY);
        if (height < kMinimumOrdersHeight || m_available <= 0)
            return;
        const double share = static_cast<double>(height) / m_available;
        // What one table gains the other loses, so the sum of the shares stays as it was.
        const double rest = ordersShare + positionsShare - share;
        // A move past a limit is dropped, not cut to the limit: after a quick drag the splitter
        // rests at the last position that was accepted.
        if (share < kMinimumShare || rest < kMinimumShare)
            return;
        positionsShare = rest;
        ordersShare = share;
        LayOutClient();
        CRect below;
        m_view->GetClientRect(&below);
        below.top = m_form->GetHeight();
        // Repaints at once, without waiting for the next paint message, so the tables follow the
        // pointer. The form above them does not change and is left out.
        m_view->RedrawWindow(&below, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_INVALIDATE);
        return;
    }
    ::SetCursor(::LoadCursor(nullptr, HitSplitter(point.x, point.y) ? IDC_SIZENS : IDC_ARROW));
}

void CTavroAccountViewInfo::OnLButtonUp(CPoint)
{
    // Releases that do not end a drag, such as one after a press beside the splitter, have no
    // capture to give back.
    if (CWnd::GetCapture() != m_view)
        return;
    m_dragging = false;
    ::ReleaseCapture();
}

void CTavroAccountViewInfo::OnPanelState(CP_MSG message, CMXCollapsePanel* panel)
{
    // Only the orders and the positions can take over the left column; the balances have a column
    // of their own. Other messages, such as a collapse, leave m_maximised alone but still need the
    // new layout below.
    if (message == CP_MAXIMISED && (panel == m_orders.get() || panel == m_positions.get()))
        m_maximised = panel;
    else if (message == CP_RESTORED)
        m_maximised = nullptr;
    ApplyMaximised();
    LayOutClient();
}

void CTavroAccountViewInfo::ApplyMaximised()
{
    const auto show = [](CWnd& pane, bool visible)
    {
        if (pane.GetSafeHwnd() != nullptr)
            pane.ShowWindow(visible ? SW_SHOW : SW_HIDE);
    };
    // Hides the table that is not maximised, as LayOut no longer moves it and it would otherwise
    // keep its old place in the column.
    show(*m_orders, m_maximised == nullptr || m_maximised == m_orders.get());
    show(*m_positions, m_maximised == nullptr || m_maximised == m_positions.get());
}

void CTavroAccountViewInfo::OnOrderClick(CPoint, int, int row)
{
    // A channel of -1 means the view is not linked, so there is nowhere to publish.
    if (linkChannel == -1)
        return;
    const CTavroOrderRow* order = m_orders->GetOrderAt(row);
    if (order == nullptr || order->entry.instrument == nullptr)
        return;
    // The linked views receive the text of the order's column 1, whichever column was clicked.
    LinkManager::GetInstance().PublishText(linkChannel, OrderCellText(*order, 1));
}

void CTavroAccountViewInfo::OnPositionClick(CPoint, int, int row)
{
    if (linkChannel == -1)
        return;
    const CTavroPositionRow* position = m_positions->GetPositionAt(row);
    if (position == nullptr || position->position.instrument == nullptr)
        return;
    OptionSpread spread;
    std::string text;
    const PositionComboGroup& group = m_positions->ComboGroup();
    // A position in a combo group of two or more is published as the whole group's spread under
    // its underlying. A lone member is treated like an ungrouped position, and nothing is
    // published if no spread can be made from it.
    if (position->inComboGroup && group.Members().size() >= 2)
    {
        spread = group.BuildSpread();
        text = group.Underlying();
    }
    else if (!SpreadFromPosition(position->position, spread, text))
        return;
    LinkManager::GetInstance().PublishTextList(linkChannel, text, SpreadLinkList(spread));
}

void CTavroAccountViewInfo::Save(CFlexiStore& store) const
{
    // Load opens and reads these groups in the same order: the view's own values first, then the
    // states of the orders and the positions. A change here needs the same change there.
    store.BeginGroup();
    store.BeginGroup();
    store.WriteInt(tagLinkChannel, linkChannel);
    store.WriteInt(tagAccountIndex, accountIndex);
    store.WriteDouble(tagOrdersShare, ordersShare);
    store.WriteDouble(tagPositionsShare, positionsShare);
    // The reserved values are written back as Load read them, so saving keeps what the store held.
    store.WriteInt(tagReservedA, reservedA);
    store.WriteInt(tagReservedB, reservedB);
    store.EndGroup();
    store.BeginGroup();
    m_orders->SaveState(&store);
    m_positions->SaveState(&store);
    store.EndGroup();
    store.EndGroup();
}

void CTavroAccountViewInfo::Load(CFlexiStore& store)
{
    // The shares are read into locals because they can only be judged as a pair, once both are
    // known.
    double orders = ordersShare;
    double positions = positionsShare;
    store.BeginGroup();
    store.BeginGroup();
    // Values may come in any order. Unknown tags are skipped, and a missing one leaves the current
    // value in place.
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case tagLinkChannel:
            linkChannel = record->GetInt();
            break;
        case tagAccountIndex:
            accountIndex = record->GetInt();
            break;
        case tagOrdersShare:
            orders = record->GetDouble();
            break;
        case tagPositionsShare:
            positions = record->GetDouble();
            break;
        case tagReservedA:
            reservedA = record->GetInt();
            break;
        case tagReservedB:
            reservedB = record->GetInt();
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    // The two tables share the height left: shares that are no fractions of it, or that add
    // up to more than all of it, would lay the tables out past the window (or past any int).
    if (orders >= 0 && positions >= 0 && orders + positions <= 1.0 + 1e-9)
    {
        // Both are taken or neither: 0.7 and 0.4 make 1.1, so the present pair stays. The 1e-9
        // allows for rounding in the stored sum, and a NaN fails the comparisons and is refused
        // too.
        ordersShare = orders;
        positionsShare = positions;
    }
    store.BeginGroup();
    m_orders->LoadState(&store);
    m_positions->LoadState(&store);
    store.EndGroup();
    store.EndGroup();

    // Which table is maximised is not stored by the view itself but follows from the states just
    // loaded. If both claim it, the orders win.
    if (m_orders->IsMaximised())
        m_maximised = m_orders.get();
    else if (m_positions->IsMaximised())
        m_maximised = m_positions.get();
    else
        m_maximised = nullptr;
    ApplyMaximised();
    LayOutClient();
    // The stored index may name an account that is no longer in the list, so it is checked before
    // the tables and the selector use it.
    accountIndex = ClampedIndex(accountIndex);
    TellTables(true);
    m_form->Select();
}

// ---- CAccountView ---------------------------------------------------------------------------

CAccountView::CAccountView(AccountViewServices services) : m_info(this, std::move(services))
{
    m_viewKind = kViewKind;
}

CAccountView::~CAccountView()
{
    m_info.Detach();
}

int CAccountView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    // There may be no visual manager, and the view then simply does not follow scheme changes.
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_schemeConnection = manager->SchemeChanged.connect(
            [this]
            {
                if (GetSafeHwnd() != nullptr)
                    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
            });
    // Returning -1 makes the creation of the window fail, so no view is left with only some of its
    // panes.
    return m_info.CreatePanes() ? 0 : -1;
}

void CAccountView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    // LayOut checks each pane's window, so a size that arrives before the panes exist moves
    // nothing.
    m_info.LayOut(cx, cy);
}

void CAccountView::OnDestroy()
{
    // Both signals are cut while the window still exists, because their slots use its handle.
    m_schemeConnection.disconnect();
    // Waits for an account slot that is running: nothing posts to this window afterwards.
    m_info.Detach();
    CBaseChartWnd::OnDestroy();
}

void CAccountView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CBaseChartWnd::OnGetMinMaxInfo(info);
    if (info != nullptr)
    {
        // Pixels, and a limit on resizing by the user; LayOut still has to cope with smaller
        // sizes.
        info->ptMinTrackSize.x = accountview_detail::kMinimumTrackWidth;
        info->ptMinTrackSize.y = accountview_detail::kMinimumTrackHeight;
    }
}

void CAccountView::OnLButtonDown(UINT, CPoint point)
{
    m_info.OnLButtonDown(point);
}

// A second press soon after the first arrives as a double click: it grabs the splitter too.
void CAccountView::OnLButtonDblClk(UINT, CPoint point)
{
    m_info.OnLButtonDown(point);
}

void CAccountView::OnLButtonUp(UINT, CPoint point)
{
    m_info.OnLButtonUp(point);
}

void CAccountView::OnMouseMove(UINT, CPoint point)
{
    m_info.OnMouseMove(point);
}

LRESULT CAccountView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPendingMessage)
    {
        // Handled entirely here and not passed on to the base class.
        m_info.OnPending();
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

void CAccountView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

void CAccountView::SaveSettings(CFlexiStore& store)
{
    // The placement comes before the view's own values, and LoadSettings reads them in that order.
    store.BeginGroup();
    SavePlacement(store);
    m_info.Save(store);
    store.EndGroup();
}

void CAccountView::LoadSettings(CFlexiStore& store, int)
{
    store.BeginGroup();
    LoadPlacement(store);
    m_info.Load(store);
    store.EndGroup();
    SetFrameTitle(nullptr);
}
