/*
 * Turns clicks and typing in the ticket's top strip into calls on the controller, and shows what
 * the controller reports back. OnCommand routes button clicks, OnOK hands over the symbol, and the
 * Show methods read the controller again instead of trusting the click. Two values are kept here:
 * m_confirmed, the text Escape brings back, and m_loadShown, whether Load is visible. The Show
 * methods do nothing until the window exists, so OnInitDialog ends by pulling the whole state.
 */
#include "trading/ticket/TavroTradeTicketForm.h"

#include "options/spread/StrategyTypeMenu.h"
#include "ui/theme/VisualManager.h"

#include <ctime>

namespace tavrotradeticketform_detail
{
// Strategies that need a stock leg, which the ticket's spreads cannot carry.
constexpr UINT kCoveredCall = 10;
constexpr UINT kCollar = 16;
constexpr UINT kMarriedPut = 43;

// Cuts blanks, tabs and line ends from both ends and keeps those inside. For "\tABC " first is 1
// and last is 3, so three characters from index 1 remain: "ABC". Text of blanks alone gives an
// empty string, which OnOK ignores.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Accepts null so that BuildStrategyMenu can pass the result of GetSubMenu straight in.
void RemoveCommands(CMenu* menu, std::initializer_list<UINT> commands)
{
    if (menu == nullptr)
        return;
    for (UINT command : commands)
        menu->RemoveMenu(command, MF_BYCOMMAND);
}
} // namespace tavrotradeticketform_detail

// The completion callback ignores the string it receives, because OnOK reads the box again. It
// captures this, so the form must stay at one address for as long as m_symbol lives.
CTavroTradeTicketForm::CTavroTradeTicketForm(CWnd* parent, CTavroTradeTicketViewInfo* controller,
                                             std::function<std::vector<std::string>()> accountNames)
    : CMXThemedDialog(kTemplateId, parent), m_controller(controller), m_accountNames(std::move(accountNames)),
      m_symbol([this](const std::string&) { OnOK(); })
{
    m_backgroundStyle = 8;
}

BOOL CTavroTradeTicketForm::OnInitDialog()
{
    m_account.SubclassDlgItem(IDC_ACCOUNT, this);
    m_symbol.SubclassDlgItem(IDC_SYMBOL, this);
    m_lookupButton.SubclassDlgItem(IDC_LOOKUP, this);
    m_load.SubclassDlgItem(IDOK, this);
    m_equity.SubclassDlgItem(IDC_EQUITY, this);
    m_option.SubclassDlgItem(IDC_OPTION, this);
    m_multileg.SubclassDlgItem(IDC_MULTILEG, this);
    m_strategy.SubclassDlgItem(IDC_STRATEGY, this);
    m_reset.SubclassDlgItem(IDC_RESET, this);
    CMXThemedDialog::OnInitDialog();
    SetBandTop(2114);
    m_symbol.m_textChanged = [this] { OnTextEdited(); };
    m_symbol.m_escape = [this](CComboCompletion*, const std::string&) { OnCancel(); };

    // A name's position in this list is the account index that SelectAccount and OnCommand
    // exchange with the controller, so the names must keep the order in which they arrive.
    m_account.ResetContent();
    if (m_accountNames)
        for (const std::string& name : m_accountNames())
            m_account.AddString(name.c_str());

    // GetWindowRect answers in screen coordinates, but a child window is placed in client
    // coordinates, hence the conversion. With Load's right edge at 300 and its top at 10, the
    // quote box starts at (308, 10).
    CRect load;
    m_load.GetWindowRect(&load);
    ScreenToClient(&load);
    const CSize size = m_quoteBox.CalcSize(0);
    m_quoteBox.CreateEx(0, nullptr, "Snapshot", WS_CHILD | WS_VISIBLE,
                        CRect(CPoint(load.right + 8, load.top), size), this, IDC_QUOTE_BOX);
    ApplyColors();
    ShowControllerState();
    return TRUE;
}

void CTavroTradeTicketForm::ApplyColors()
{
    if (m_load.GetSafeHwnd())
        m_load.SetFaceColor(GetColorScheme().ticketButtonFace, FALSE);
    if (m_reset.GetSafeHwnd())
        m_reset.SetFaceColor(GetColorScheme().ticketButtonFace, FALSE);
}

void CTavroTradeTicketForm::OnColorSchemeChanged()
{
    ApplyColors();
}

void CTavroTradeTicketForm::ShowControllerState()
{
    SelectAccount();
    ShowSymbol();
    ShowPanelChecks();
}

// Load is hidden last: should setting the text raise OnTextEdited, the button still ends up
// hidden.
void CTavroTradeTicketForm::ShowSymbol()
{
    if (!GetSafeHwnd())
        return;
    m_confirmed = m_controller->GetSymbol();
    m_symbol.SetWindowText(m_confirmed.c_str());
    ShowLoad(false);
}

void CTavroTradeTicketForm::ShowPanelChecks()
{
    if (!GetSafeHwnd())
        return;
    const int kind = m_controller->GetPanelKind();
    m_equity.SetCheck(kind == CTavroTradeTicketViewInfo::PANEL_STOCK ? 1 : 0);
    m_option.SetCheck(kind == CTavroTradeTicketViewInfo::PANEL_OPTION ? 1 : 0);
    m_multileg.SetCheck(kind == CTavroTradeTicketViewInfo::PANEL_MULTI_LEG ? 1 : 0);
}

void CTavroTradeTicketForm::SelectAccount()
{
    if (GetSafeHwnd())
        m_account.SetCurSel(m_controller->GetAccountIndex());
}

// Clearing m_confirmed along with the text keeps Escape from bringing back the symbol of the
// ticket that was cleared.
void CTavroTradeTicketForm::ClearForm()
{
    if (!GetSafeHwnd())
        return;
    m_quoteBox.Unsubscribe();
    m_quoteBox.Invalidate();
    SetDlgItemText(IDC_STATUS, "");
    m_symbol.SetWindowText("");
    m_confirmed.clear();
    m_strategy.EnableWindow(FALSE);
}

// Unlike ClearForm, this keeps the symbol text. The quote box is unsubscribed so that the previous
// symbol's quotes don't go on updating beside the waiting message.
void CTavroTradeTicketForm::ShowWaiting()
{
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(IDC_STATUS, "Waiting for data...");
    m_strategy.EnableWindow(FALSE);
    m_quoteBox.Unsubscribe();
    m_quoteBox.Invalidate();
}

void CTavroTradeTicketForm::ShowDescription(const std::string& symbol)
{
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(IDC_STATUS, m_controller->GetDescription().c_str());
    m_quoteBox.SetSymbol(symbol);
    // Order number 0 means a new order; a strategy can't be picked while an existing order is
    // being changed.
    m_strategy.EnableWindow(m_controller->GetOrderNumber() == 0 ? TRUE : FALSE);
}

void CTavroTradeTicketForm::ShowNotFound()
{
    if (GetSafeHwnd())
        SetDlgItemText(IDC_STATUS, "Symbol Not Found");
}

void CTavroTradeTicketForm::FocusSymbol()
{
    if (GetSafeHwnd())
        m_symbol.SetFocus();
}

void CTavroTradeTicketForm::ShowEquityButton(bool show)
{
    if (GetSafeHwnd())
        m_equity.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The multi-leg button needs both conditions: a symbol with options but no multi-leg permission
// shows the option and strategy buttons only.
void CTavroTradeTicketForm::ShowOptionButtons(bool hasOptions, bool canTradeMultileg)
{
    if (!GetSafeHwnd())
        return;
    m_option.ShowWindow(hasOptions ? SW_SHOW : SW_HIDE);
    m_strategy.ShowWindow(hasOptions ? SW_SHOW : SW_HIDE);
    m_multileg.ShowWindow(hasOptions && canTradeMultileg ? SW_SHOW : SW_HIDE);
}

// While an order is being changed, nothing that would change which order it is can be used.
void CTavroTradeTicketForm::EnableControls()
{
    if (!GetSafeHwnd())
        return;
    const BOOL enable = m_controller->GetOrderNumber() == 0 ? TRUE : FALSE;
    // Reset is left out of the list, so it stays usable while an order is being changed.
    for (CWnd* control : std::initializer_list<CWnd*>{&m_account, &m_symbol, &m_lookupButton, &m_load,
                                                      &m_equity, &m_option, &m_multileg, &m_strategy})
        control->EnableWindow(enable);
}

void CTavroTradeTicketForm::ShowLoad(bool show)
{
    if (!m_load.GetSafeHwnd())
        return;
    m_load.ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_loadShown = show;
}

void CTavroTradeTicketForm::OnTextEdited()
{
    if (!m_loadShown)
        ShowLoad(true);
}

// Reached from the completion box, the Load button and a finished lookup. The base class is not
// called, so Enter does not close the form. A blank entry returns early and leaves Load and
// m_confirmed as they were.
void CTavroTradeTicketForm::OnOK()
{
    std::string text;
    m_symbol.GetWindowText(text);
    const std::string symbol = tavrotradeticketform_detail::Trimmed(text);
    if (symbol.empty())
        return;
    if (m_loadShown)
        ShowLoad(false);
    // Stored before the controller is told, so that a ShowSymbol made from inside SetSymbol has
    // the last word.
    m_confirmed = symbol;
    m_controller->SetSymbol(symbol);
}

// With "ABC" confirmed and "XY" typed, the box shows "ABC" again and the controller hears nothing.
// The base class is not called, so Escape leaves the form open.
void CTavroTradeTicketForm::OnCancel()
{
    m_symbol.SetWindowText(m_confirmed.c_str());
    if (m_loadShown)
        ShowLoad(false);
}

void CTavroTradeTicketForm::OnLookup()
{
    std::string text;
    m_symbol.GetWindowText(text);
    OpenSymbolLookup(m_lookup, text, GetParent(),
                     [this](const std::string& symbol)
                     {
                         // The answer can come after the window is destroyed and is then dropped.
                         // The check itself reads the form, so the form object must outlive the
                         // callback.
                         if (!GetSafeHwnd())
                             return;
                         if (!symbol.empty())
                             m_symbol.SetWindowText(symbol.c_str());
                         // Posted rather than called, so the symbol is handled after this callback
                         // has returned. An empty answer goes the way of Escape and restores the
                         // confirmed symbol.
                         PostMessage(WM_COMMAND, MAKEWPARAM(symbol.empty() ? IDCANCEL : IDOK, BN_CLICKED), 0);
                     });
}

std::unique_ptr<CMenu> CTavroTradeTicketForm::BuildStrategyMenu() const
{
    using namespace tavrotradeticketform_detail;
    std::unique_ptr<CMenu> menu = StrategyTypeMenu::Instance().Build(true);
    if (!menu)
        return menu;
    // Submenus are found by position, so these three lines depend on the order in which
    // StrategyTypeMenu builds them.
    RemoveCommands(menu->GetSubMenu(0), {kCoveredCall, kCollar, kMarriedPut});
    RemoveCommands(menu->GetSubMenu(1), {kCoveredCall});
    RemoveCommands(menu->GetSubMenu(2), {kCollar, kMarriedPut});
    return menu;
}

// A menu command id is the strategy's code itself, so the cast is the whole translation; ids the
// catalog doesn't know are dropped.
void CTavroTradeTicketForm::OnStrategyCommand(UINT command, std::int32_t now)
{
    if (command == 0)
        return;
    const StrategyInfo* row = StrategyCatalog::Find(static_cast<StrategyType>(command));
    if (row == nullptr || row->type == 1)
        return;
    m_controller->OnStrategyChosen(row->type, now);
}

void CTavroTradeTicketForm::OnStrategyButton()
{
    std::unique_ptr<CMenu> menu = BuildStrategyMenu();
    if (!menu)
        return;
    CRect button;
    m_strategy.GetWindowRect(&button);
    UINT command = 0;
    if (trackMenu)
        command = trackMenu(*menu, CPoint(button.left, button.bottom));
    else
        command = TrackContextMenu(menu->GetSafeHmenu(), button.left, button.bottom, GetParent(), false);
    // The choice is already held as a plain number, so the menu can go before the controller acts
    // on it.
    menu->DestroyMenu();
    OnStrategyCommand(command, static_cast<std::int32_t>(std::time(nullptr)));
}

BOOL CTavroTradeTicketForm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED)
    {
        const int kind = m_controller->GetPanelKind();
        switch (id)
        {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        case IDC_LOOKUP:
            OnLookup();
            return TRUE;
        case IDC_EQUITY:
        case IDC_OPTION:
        case IDC_MULTILEG:
        {
            const int wanted = id == IDC_EQUITY   ? CTavroTradeTicketViewInfo::PANEL_STOCK
                               : id == IDC_OPTION ? CTavroTradeTicketViewInfo::PANEL_OPTION
                                                  : CTavroTradeTicketViewInfo::PANEL_MULTI_LEG;
            // A click on the button of the panel already shown does not make the controller show
            // it again.
            if (wanted != kind)
                m_controller->ShowPanel(wanted);
            return TRUE;
        }
        case IDC_STRATEGY:
            OnStrategyButton();
            return TRUE;
        case IDC_RESET:
            m_controller->ResetTicket();
            return TRUE;
        default:
            break;
        }
    }
    // Windows sends this notification for the user's choice, not for SetCurSel, so SelectAccount
    // does not echo back to the controller.
    if (code == CBN_SELCHANGE && id == IDC_ACCOUNT)
    {
        m_controller->SetAccountIndex(m_account.GetCurSel());
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}
