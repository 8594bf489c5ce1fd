#pragma once
// The strip along the top of the trade ticket: the account, the symbol with completion and
// lookup, the description or status line, a small live quote box, the buttons that choose the
// order panel, the strategy pop-up and the reset button. It keeps no trading state: every
// choice goes to the controller, which calls the form back to show where the ticket stands.
// UI thread only.

#include "platform/menus/Menu.h"
#include "trading/ticket/TradeTicketController.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/ComboCompletion.h"
#include "ui/controls/DlgSymbolLookup.h"
#include "ui/controls/SnapshotWnd.h"
#include "ui/controls/ThemedDialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTavroTradeTicketForm : public CMXThemedDialog, public ITicketForm
{
public:
    static constexpr UINT kTemplateId = 4432;
    static constexpr int IDC_SYMBOL = 1002;
    static constexpr int IDC_LOOKUP = 1581;
    static constexpr int IDC_STATUS = 2200;
    static constexpr int IDC_ACCOUNT = 1854;
    static constexpr int IDC_EQUITY = 2191;
    static constexpr int IDC_OPTION = 2192;
    static constexpr int IDC_MULTILEG = 2194;
    static constexpr int IDC_STRATEGY = 4196;
    static constexpr int IDC_RESET = 2198;
    static constexpr int IDC_QUOTE_BOX = 1000;

    // `accountNames`: the display text of every account, in the feed's order.
    CTavroTradeTicketForm(CWnd* parent, CTavroTradeTicketViewInfo* controller,
                          std::function<std::vector<std::string>()> accountNames);

    // ITicketForm
    void ShowControllerState() override;
    void ShowSymbol() override;
    void ShowPanelChecks() override;
    void SelectAccount() override;
    void ClearForm() override;
    void ShowWaiting() override;
    void ShowDescription(const std::string& symbol) override;
    void ShowNotFound() override;
    void FocusSymbol() override;
    void ShowEquityButton(bool show) override;
    void ShowOptionButtons(bool hasOptions, bool canTradeMultileg) override;
    void EnableControls() override;

    // Enter or "Load": the typed symbol, without surrounding blanks, goes to the controller.
    void OnOK() override;
    // Escape: the last confirmed symbol comes back.
    void OnCancel() override;
    // The strategy pop-up without the strategies that need a stock leg.
    std::unique_ptr<CMenu> BuildStrategyMenu() const;
    // A strategy picked from the pop-up (its command id); none or code 1 does nothing.
    void OnStrategyCommand(UINT command, std::int32_t now);
    void OnLookup();
    bool IsLookupOpen() const { return m_lookup != nullptr; }
    DlgSymbolLookup* GetLookup() const { return m_lookup.get(); }
    bool IsLoadShown() const { return m_loadShown; }
    // Menu tracking; tests replace it.
    std::function<UINT(CMenu& menu, CPoint at)> trackMenu;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnColorSchemeChanged() override;

private:
    void ApplyColors();
    void ShowLoad(bool show);
    void OnTextEdited();
    void OnStrategyButton();

    CTavroTradeTicketViewInfo* m_controller;
    std::function<std::vector<std::string>()> m_accountNames;
    CMXComboBox m_account;
    CComboCompletion m_symbol;
    CMXGlyphButton m_lookupButton{'A'};
    CMXButton m_load;
    CMXButton m_equity;
    CMXButton m_option;
    CMXButton m_multileg;
    CMXButton m_strategy;
    CMXGlyphButton m_reset{'N'};
    CSnapshotWnd m_quoteBox;
    std::shared_ptr<DlgSymbolLookup> m_lookup;
    bool m_loadShown = false;
    std::string m_confirmed;
};
