#pragma once
// A single-option order: side, contracts, expiration, strike and call or put, at a limit
// price. The chosen option's own quote is shown on the quote buttons: the feed's callback
// only sets pending bits under the panel's lock for the panel's current handle and posts
// WM_APP + 3 on the first bit.

#include "trading/ticket/TavroTicketPanel.h"

#include "trading/ticket/TicketInstrumentIds.h"
#include "trading/ticket/TicketQuote.h"

#include <string>
#include <vector>

class CTavroOptionPanel : public CTavroTicketPanel
{
public:
    static constexpr UINT kTemplateId = 4433;
    static constexpr int IDC_EXPIRATION = 2214;
    static constexpr int IDC_STRIKE = 2215;
    static constexpr int IDC_CALL_PUT = 2216;
    static constexpr int IDC_SIDE = 2217;
    static constexpr int IDC_QUANTITY = 2218;
    static constexpr UINT kQuoteMessage = WM_APP + 3;
    static constexpr UINT kInstrumentIdMessage = WM_APP + 4;

    CTavroOptionPanel(CWnd* parent, CTavroTradeTicketViewInfo* controller);
    ~CTavroOptionPanel() override;

    void Clear() override;
    void Populate() override;
    void OnQuote(int, double) override {} // the underlying's quotes are not shown here
    void BuildOrder(OrderTicketData& order) override;

    const std::string& GetOptionSymbol() const { return m_optionSymbol; }
    // Handles the option's quote message (the window procedure calls it).
    void OnOptionQuotes();
    // Takes the instrument ids looked up since (the window procedure calls it).
    void OnInstrumentIds();
    // While the chosen option's instrument id is on its way, Trade waits.
    bool IsWaitingForInstrument() const override { return m_idPending; }
    std::int32_t GetInstrumentId() const { return m_instrumentId; }

protected:
    BOOL OnInitDialog() override;
    void ExchangeQuantities(CDataExchange* dx) override { ExchangeQuantity(dx, m_quantity); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnExpirationChanged();
    bool SelectOption();
    void ForgetOption();
    void DropQuote();
    void ClearQuoteTexts();
    void RequestInstrumentId();

    CMXComboBox m_expiration;
    CMXComboBox m_strike;
    CMXComboBox m_callPut;
    CMXColorStripeComboBox m_side;
    CEditNumber m_quantity{0, false};
    std::vector<double> m_strikes;
    std::string m_optionSymbol;
    std::int32_t m_instrumentId = 0; // of m_optionSymbol, once known
    bool m_idPending = false;
    CTicketInstrumentIds m_ids;

    CTicketQuote m_optionQuote;
};
