#pragma once
// A stock-and-option combination in one order: a stock line and an option line of the same
// underlying (shares bought with a call sold against them, say). The underlying's quotes come
// from the controller, the option's from its own subscription, whose callback only sets
// pending bits under the panel's lock and posts WM_APP + 3 on the first bit. The net of the
// two lines, with the stock counted in hundreds of shares, can be copied into the order's net
// amount as a debit or a credit.

#include "trading/ticket/TavroTicketPanel.h"

#include "trading/ticket/TicketInstrumentIds.h"
#include "trading/ticket/TicketQuote.h"

#include <string>
#include <vector>

class CTavroComboPanel : public CTavroTicketPanel
{
public:
    static constexpr UINT kTemplateId = 4435;
    static constexpr int IDC_STOCK_SIDE = 2190;
    static constexpr int IDC_STOCK_QUANTITY = 2189;
    static constexpr int IDC_OPTION_SIDE = 2217;
    static constexpr int IDC_OPTION_QUANTITY = 2218;
    static constexpr int IDC_EXPIRATION = 2214;
    static constexpr int IDC_STRIKE = 2215;
    static constexpr int IDC_CALL_PUT = 2216;
    static constexpr int IDC_OPTION_BID = 2229;
    static constexpr int IDC_OPTION_ASK = 2231;
    static constexpr int IDC_OPTION_LAST = 2227;
    static constexpr int IDC_OPTION_MID = 2233;
    static constexpr int IDC_NET_BID = 2285;
    static constexpr int IDC_NET_ASK = 2287;
    static constexpr int IDC_NET_MID = 2289;
    static constexpr int IDC_NET_LABEL = 2291;
    static constexpr UINT kQuoteMessage = WM_APP + 3;
    static constexpr UINT kInstrumentIdMessage = WM_APP + 4;

    CTavroComboPanel(CWnd* parent, CTavroTradeTicketViewInfo* controller);
    ~CTavroComboPanel() override;

    void Clear() override;
    void Populate() override;
    void OnQuote(int fieldId, double value) override;
    void BuildOrder(OrderTicketData& order) override;
    void OnOrderTypeChanged() override;

    const std::string& GetOptionSymbol() const { return m_optionSymbol; }
    double GetNetMid() const { return m_netMid; }
    // Handles the option's quote message (the window procedure calls it).
    void OnOptionQuotes();
    // Takes the option instrument ids looked up since (the window procedure calls it).
    void OnInstrumentIds();
    bool IsWaitingForInstrument() const override { return m_idPending; }

protected:
    BOOL OnInitDialog() override;
    void ExchangeQuantities(CDataExchange* dx) override
    {
        ExchangeQuantity(dx, m_stockQuantity);
        ExchangeQuantity(dx, m_optionQuantity);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnExpirationChanged();
    bool SelectOption();
    void ForgetOption();
    void RequestInstrumentId();
    void ForgetInstrumentId();
    void DropQuote();
    void RecomputeNet();
    void ClearNet();
    void UseNet(double value);

    CMXColorStripeComboBox m_stockSide;
    CEditNumber m_stockQuantity{0, false};
    CMXColorStripeComboBox m_optionSide;
    CEditNumber m_optionQuantity{0, false};
    CMXComboBox m_expiration;
    CMXComboBox m_strike;
    CMXComboBox m_callPut;
    std::vector<double> m_strikes;
    std::string m_optionSymbol;
    std::int32_t m_optionInstrumentId = 0; // of m_optionSymbol, once known
    bool m_idPending = false;
    CTicketInstrumentIds m_ids;
    double m_optionLast = DBL_MIN, m_optionBid = DBL_MIN, m_optionAsk = DBL_MIN, m_optionMid = DBL_MIN;
    double m_netBid = DBL_MIN, m_netAsk = DBL_MIN, m_netMid = DBL_MIN;

    CTicketQuote m_optionQuote;
};
