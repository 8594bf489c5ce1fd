/*
 * Builds the trade ticket's window: the controller, the form and the four order panels are made in
 * the constructor, and their windows in OnCreate. The controller reaches the window through the
 * callbacks in TicketHost; the window reaches the controller through the fill entry points, which
 * pass their arguments on, and through the data-ready message, which WindowProc turns into
 * OnDataReady. CreateChildren measures the dialogs once, and the heights and frame size it stores
 * drive LayOut, FitFrameToPanel and the minimum tracking size. Shutdown has to come while the
 * panels still exist, so both OnDestroy and the destructor call it.
 */
#include "trading/ticket/TradeTicketView.h"

#include "core/store/FlexiStore.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/window/NonClient.h"
#include "trading/ticket/TavroComboPanel.h"
#include "trading/ticket/TavroMultilegPanel.h"
#include "trading/ticket/TavroOptionPanel.h"
#include "trading/ticket/TavroTradeTicketForm.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace tradeticketview_detail
{
int ClientHeight(CWnd& window)
{
    CRect rect;
    window.GetClientRect(&rect);
    return rect.Height();
}

int ClientWidth(CWnd& window)
{
    CRect rect;
    window.GetClientRect(&rect);
    return rect.Width();
}
} // namespace tradeticketview_detail

// Only C++ objects are made here, no windows. The controller comes before the form and the panels
// because they take its raw pointer, and Attach comes last because it needs them all.
CTradeTicketView::CTradeTicketView(TradeTicketServices services) : m_services(std::move(services))
{
    m_viewKind = kViewKind;
    TicketHost host;
    host.postDataReady = [this]
    {
        // Any thread: only a post crosses to the window.
        if (HWND window = GetSafeHwnd())
            ::PostMessage(window, kDataReadyMessage, 0, 0);
    };
    host.startThrobber = [this] { StartThrobber(); };
    host.stopThrobber = [this] { StopThrobber(); };
    host.setFrameTitle = [this](const std::string& title) { SetFrameTitle(title.c_str()); };
    host.messageBox = [this](const std::string& text)
    {
        if (m_services.messageBox)
            m_services.messageBox(text);
        else
            AfxMessageBox(text.c_str());
    };
    // Closing is posted, not sent, so the controller or panel code that asked for it returns
    // before the frame starts to go.
    host.closeFrame = [this]
    {
        if (CWnd* frame = GetParent())
            frame->PostMessage(WM_CLOSE, 0, 0);
    };
    host.clearTicketAfterTrade = [this]
    { return m_services.clearTicketAfterTrade && m_services.clearTicketAfterTrade(); };
    host.fitFrameToPanel = [this](int height) { FitFrameToPanel(height); };
    host.runPreview = [this](OrderTicketData& order)
    { return m_services.runPreview ? m_services.runPreview(order, this) : IDCANCEL; };
    // The services always name a feed: the program makes no ticket without one.
    m_controller =
        std::make_unique<CTavroTradeTicketViewInfo>(*m_services.feed, m_services.broker, std::move(host));
    m_form = std::make_unique<CTavroTradeTicketForm>(this, m_controller.get(), m_services.accountNames);
    // The index is the PanelKind value. CreateChildren and LayOut cast the entry at
    // PANEL_MULTI_LEG to CTavroMultilegPanel, so a changed order here would make those casts
    // invalid.
    m_panels[0] = std::make_unique<CTavroEquityPanel>(this, m_controller.get());
    m_panels[1] = std::make_unique<CTavroOptionPanel>(this, m_controller.get());
    m_panels[2] = std::make_unique<CTavroMultilegPanel>(this, m_controller.get());
    m_panels[3] = std::make_unique<CTavroComboPanel>(this, m_controller.get());
    m_controller->Attach(m_form.get(),
                         {m_panels[0].get(), m_panels[1].get(), m_panels[2].get(), m_panels[3].get()});
}

// Members are destroyed only after this body, so the controller clears a panel that is still alive
// and then lets go of its pointers to the form and panels. After a normal close this is the second
// Shutdown, which must therefore bear being called twice.
CTradeTicketView::~CTradeTicketView()
{
    m_controller->Shutdown();
    m_controller->Attach(nullptr, {});
}

CTavroTicketPanel* CTradeTicketView::GetPanel(int kind) const
{
    return kind >= 0 && kind < 4 ? m_panels[static_cast<std::size_t>(kind)].get() : nullptr;
}

int CTradeTicketView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    // The slot captures this, so OnDestroy disconnects it before the window goes.
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_schemeConnection = manager->SchemeChanged.connect(
            [this]
            {
                if (GetSafeHwnd())
                    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
            });
    CreateChildren();
    return 0;
}

// Creates the child windows and derives the frame's opening size. The panels share one area, so
// the largest width and height among them count: a form of 400 by 150 over panels of at most 420
// by 200 gives a client area of 420 by 350, to which the visual manager adds its chrome.
void CTradeTicketView::CreateChildren()
{
    using namespace tradeticketview_detail;
    m_form->Create(CTavroTradeTicketForm::kTemplateId, this);
    const UINT templates[] = {CTavroEquityPanel::kTemplateId, CTavroOptionPanel::kTemplateId,
                              CTavroMultilegPanel::kTemplateId, CTavroComboPanel::kTemplateId};
    for (std::size_t i = 0; i < m_panels.size(); ++i)
    {
        m_panels[i]->Create(templates[i], this);
        // A panel whose window could not be created takes no part in the measuring, and LayOut
        // passes over it too.
        if (!m_panels[i]->GetSafeHwnd())
            continue;
        m_panelWidth = std::max(m_panelWidth, ClientWidth(*m_panels[i]));
        // The multi-leg panel's height follows its legs, so it is measured for two legs and not by
        // its dialog template.
        const int height = i == CTavroTradeTicketViewInfo::PANEL_MULTI_LEG
                               ? static_cast<CTavroMultilegPanel&>(*m_panels[i]).GetHeightForLegs(2)
                               : ClientHeight(*m_panels[i]);
        m_panelHeight = std::max(m_panelHeight, height);
    }
    m_formHeight = m_form->GetSafeHwnd() ? ClientHeight(*m_form) : 0;
    const int formWidth = m_form->GetSafeHwnd() ? ClientWidth(*m_form) : 0;
    m_frameSize = CSize(std::max(formWidth, m_panelWidth), m_formHeight + m_panelHeight);
    if (CMXVisualManager* manager = GetMXVisualManager())
        manager->AddChromeFrameSize(&m_frameSize);
    ResizeFrame();
    m_controller->ShowPanel(m_controller->GetPanelKind());
    m_form->FocusSymbol();
}

void CTradeTicketView::ResizeFrame()
{
    if (CWnd* frame = GetParent())
        frame->SetWindowPos(nullptr, 0, 0, m_frameSize.cx, m_frameSize.cy,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Puts the form on top at its fixed height and every panel in the area below, shown or not, so a
// panel is already in place when the controller switches to it. A window narrower than the widest
// panel clips the panels instead of squeezing them.
void CTradeTicketView::LayOut(int width)
{
    if (m_form->GetSafeHwnd())
        m_form->MoveWindow(CRect(0, 0, width, m_formHeight));
    for (std::size_t i = 0; i < m_panels.size(); ++i)
    {
        if (!m_panels[i]->GetSafeHwnd())
            continue;
        int height = m_panelHeight;
        if (i == CTavroTradeTicketViewInfo::PANEL_MULTI_LEG)
        {
            auto& legs = static_cast<CTavroMultilegPanel&>(*m_panels[i]);
            height = legs.GetHeightForLegs(legs.GetVisibleLegs());
        }
        m_panels[i]->MoveWindow(CRect(0, m_formHeight, std::max(width, m_panelWidth), m_formHeight + height));
    }
}

// The height is not passed on, because the heights come from the form and the panels' content.
void CTradeTicketView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    LayOut(cx);
}

// The multi-leg panel grew or shrank with its legs: the frame follows unless it is maximised.
void CTradeTicketView::FitFrameToPanel(int height)
{
    CWnd* frame = GetParent();
    // A form height of 0 means that CreateChildren has not measured the form, so there is nothing
    // to fit to yet.
    if (!GetSafeHwnd() || frame == nullptr || m_formHeight == 0)
        return;
    // A maximised frame keeps its size and no WM_SIZE would follow, so the children are laid out
    // directly.
    if (frame->IsZoomed())
    {
        CRect client;
        GetClientRect(&client);
        LayOut(client.Width());
        RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
        return;
    }
    CSize size(m_panelWidth, m_formHeight + height);
    if (CMXVisualManager* manager = GetMXVisualManager())
        manager->AddChromeFrameSize(&size);
    // A height below the opening one leaves the frame as it is: with an opening height of 350, a
    // request that comes to 330 ends here and one of 390 resizes the frame. The resize then lays
    // out the children through OnSize.
    if (size.cy < m_frameSize.cy)
        return;
    frame->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Focus goes to the current panel once a symbol is loading or loaded (a state other than 0) and
// the panel is visible; otherwise to the symbol field, where an empty ticket starts.
void CTradeTicketView::OnSetFocus(CWnd* oldWnd)
{
    CBaseChartWnd::OnSetFocus(oldWnd);
    CTavroTicketPanel* panel = GetPanel(m_controller->GetPanelKind());
    if (m_controller->GetState() != 0 && panel && panel->GetSafeHwnd() && panel->IsWindowVisible())
        panel->SetFocus();
    else
        m_form->FocusSymbol();
}

// The opening size is also the smallest. Windows may send this message before the children are
// measured, hence the test of the width.
void CTradeTicketView::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CBaseChartWnd::OnGetMinMaxInfo(info);
    if (info && m_frameSize.cx > 0)
    {
        info->ptMinTrackSize.x = m_frameSize.cx;
        info->ptMinTrackSize.y = m_frameSize.cy;
    }
}

// WM_DESTROY reaches a parent before its children are destroyed, so the controller can still clear
// the panel's controls here.
void CTradeTicketView::OnDestroy()
{
    m_schemeConnection.disconnect();
    m_controller->Shutdown();
    CBaseChartWnd::OnDestroy();
}

LRESULT CTradeTicketView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDataReadyMessage)
    {
        m_controller->OnDataReady();
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

void CTradeTicketView::DrawPane(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().workspace);
}

// Without a default symbol the ticket stays empty and is not marked as freshly opened.
void CTradeTicketView::InitNewWindow()
{
    const std::string symbol = m_services.defaultSymbol ? m_services.defaultSymbol() : std::string();
    if (symbol.empty())
        return;
    m_controller->SetSymbol(symbol);
    m_controller->SetFreshOpen();
}

// Only the value 1 loads the default symbol; any other leaves the ticket as it is.
void CTradeTicketView::AfterOpening(int how)
{
    if (how == 1)
        InitNewWindow();
}

// The page keeps only where the window was: a restored ticket opens empty.
void CTradeTicketView::SaveSettings(CFlexiStore& store)
{
    // The groups nest as one outer group holding the placement and then a group with two empty
    // groups inside. They carry no ticket data, but they are part of the stored layout.
    store.BeginGroup();
    SavePlacement(store);
    store.BeginGroup();
    store.BeginGroup();
    store.EndGroup();
    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();
    store.EndGroup();
}

void CTradeTicketView::LoadSettings(CFlexiStore& store, int)
{
    store.BeginGroup();
    LoadPlacement(store);
    // Reads past whatever follows the placement, the empty groups included, before the outer group
    // is closed.
    while (store.ReadNext() != nullptr)
    {
    }
    store.EndGroup();
    m_form->ShowControllerState();
    // Applied after the placement, so the frame gets the size computed from the panels whatever
    // size was stored.
    ResizeFrame();
    // The joined string is a temporary that lives until the end of the whole statement, so its
    // c_str() stays valid during the call.
    SetFrameTitle(m_controller->GetSymbol().empty() ? "Trade Ticket"
                                                    : ("Trade Ticket: " + m_controller->GetSymbol()).c_str());
}

// ---- Entry points --------------------------------------------------------------------------

void CTradeTicketView::SendStockOrder(const std::string& symbol, int action, int orderType, double limitPrice,
                                      double stopPrice)
{
    m_controller->SendStockOrder(symbol, action, orderType, limitPrice, stopPrice);
}

void CTradeTicketView::SendOptionOrder(const std::string& symbol, double strike, std::int32_t expiration,
                                       bool isCall, int action, int orderType, double limitPrice,
                                       double stopPrice)
{
    m_controller->SendOptionOrder(symbol, strike, expiration, isCall, action, orderType, limitPrice,
                                  stopPrice);
}

void CTradeTicketView::SendSpread(const std::vector<OptionSpread::Leg>& legs, const std::string& symbol)
{
    m_controller->PopulateFromLegs(legs, symbol);
}

void CTradeTicketView::SendPosition(const std::string& accountId, const std::string& symbol,
                                    const std::vector<TicketLeg>& legs, int panelKind)
{
    m_controller->SendPosition(accountId, symbol, legs, panelKind);
}

void CTradeTicketView::EditOrder(const std::string& accountId, const std::string& symbol,
                                 std::int32_t orderNumber, const std::vector<TicketLeg>& legs, int panelKind,
                                 int orderType, double limitPrice, double stopPrice, int duration)
{
    m_controller->EditOrder(accountId, symbol, orderNumber, legs, panelKind, orderType, limitPrice, stopPrice,
                            duration);
}

// A stop order's price is its trigger; any other order's first price is its limit.
void CTradeTicketView::FillStockOrder(const std::string& symbol, int side, int orderType, double price,
                                      double secondPrice)
{
    // DBL_MIN stands for no price, as in the controller's pending fill. A stop order at 50 goes on
    // with limit DBL_MIN and stop 50; a stop-limit order with prices 50 and 49.5 goes on with
    // limit 49.5 and stop 50. A limit order at 20 keeps 20 as its limit, and its second price
    // passes through as the stop.
    if (orderType == ORDER_TYPE_STOP || orderType == ORDER_TYPE_STOP_LIMIT)
        SendStockOrder(symbol, side, orderType, orderType == ORDER_TYPE_STOP ? DBL_MIN : secondPrice, price);
    else
        SendStockOrder(symbol, side, orderType, price, secondPrice);
}

// Limit and stop arrive already told apart here, so unlike FillStockOrder nothing is swapped by
// order type.
void CTradeTicketView::FillOptionOrder(const std::string& underlying, double strike, std::int32_t expiration,
                                       bool isCall, int side, int orderType, double limitPrice, double stopPrice)
{
    SendOptionOrder(underlying, strike, expiration, isCall, side, orderType, limitPrice, stopPrice);
}

void CTradeTicketView::FillSpread(const std::vector<OptionSpread::Leg>& legs, const std::string& symbol)
{
    SendSpread(legs, symbol);
}
