#pragma once
// What every order panel of the trade ticket has: the order type, the stop and limit prices
// it needs, the duration, the Trade button that runs the preview, and the quote buttons that
// copy a quote into the price. Derived panels add their order's lines and fill the order
// record.

#include "trading/OrderTicketData.h"
#include "trading/ticket/TradeTicketController.h"
#include "ui/controls/Button.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/EditNumber.h"
#include "ui/controls/ThemedDialog.h"

#include <array>
#include <vector>

// Shown when a panel's expiration, strike and call/put name no option of the chain.
inline constexpr const char* kNoOptionText =
    "There is no option for the chosen expiration, strike and Call/Put.";

// The stripe colour of a side box: none without a selection, the buy colour for "Buy" (two
// items) or the two buy actions (four items), else the sell colour.
COLORREF TicketSideColor(const CComboBox* box);

class CTavroTicketPanel : public CMXThemedDialog, public ITicketPanel
{
public:
    static constexpr int IDC_TRADE = 2199;
    static constexpr int IDC_ORDER_TYPE = 2171;
    static constexpr int IDC_STOP = 1799;
    static constexpr int IDC_LIMIT = 1855;
    static constexpr int IDC_DURATION = 1764;
    static constexpr int IDC_STOP_LABEL = 2195;
    static constexpr int IDC_LIMIT_LABEL = 2196;
    static constexpr int IDC_DURATION_LABEL = 2197;
    static constexpr int IDC_BID = 2208;
    static constexpr int IDC_ASK = 2210;
    static constexpr int IDC_LAST = 2206;
    static constexpr int IDC_MID = 2212;
    static constexpr int IDC_SEPARATOR_1 = 2114;
    static constexpr int IDC_SEPARATOR_2 = 2115;
    static constexpr int IDC_DIVIDER = 2292;

    CTavroTicketPanel(UINT templateId, CWnd* parent, CTavroTradeTicketViewInfo* controller, bool limitOnly);

    // ITicketPanel
    void ShowPanel(bool show) override;
    void FocusPanel() override;
    bool CanCarryOrderType(int code) const override;

    // Fills the record as the panel stands; validation decides whether it may go out.
    virtual void BuildOrder(OrderTicketData& order) = 0;
    // True while an instrument id the order needs is still being looked up: Trade waits.
    virtual bool IsWaitingForInstrument() const { return false; }

    // The Trade button: validation, then the preview; a placed or changed order tells the
    // controller.
    void OnTrade();
    // The quote buttons: the value goes into the price the order type uses; a market order
    // becomes a limit order.
    void UseQuoteAsPrice(double value);
    // The net buttons: a positive net asks for a credit order and a negative one for a debit
    // order, when the list offers them; the absolute value becomes the price. True when the
    // order type changed.
    bool UseNetAsPrice(double value);
    void SelectOrderTypeCode(int code);
    int GetOrderTypeCode() const;
    void ShowEditMode(bool change);
    virtual void OnOrderTypeChanged();

    int GetDurationCode() const;
    double GetLast() const { return m_last; }
    double GetBid() const { return m_bid; }
    double GetAsk() const { return m_ask; }
    double GetMid() const { return m_mid; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Reading the panel before Trade: each quantity and each price the order type shows must be
    // a number in its range, else the field is named and Trade goes no further.
    void DoDataExchange(CDataExchange* dx) override;
    // The panel's own quantities, each through ExchangeQuantity.
    virtual void ExchangeQuantities(CDataExchange*) {}
    static void ExchangeQuantity(CDataExchange* dx, CEditNumber& field);
    static void ExchangePrice(CDataExchange* dx, CEditNumber& field);
    void ApplyColors();

    // The order types the list offers, by code; an item's index finds its code here.
    void FillOrderTypes();
    void FillAllOrderTypes();
    void SetOrderTypeCodes(std::vector<int> codes);
    void FillSideCombo(CComboBox& box);
    virtual void FillDurations(CComboBox& box, bool withGoodTillDate);
    void SavePricePlaces();
    void SetPriceText(int id, double value);
    // A price field's value; DBL_MIN when it is empty.
    static double FieldValue(CWnd* field);

    // Expirations and strikes of the controller's option list.
    void LoadExpirations();
    void FillExpirationBox(CComboBox& box);
    void SelectExpiration(CComboBox& box, std::int32_t expiration);
    void LoadStrikes(int expirationIndex, std::vector<double>& strikes, CComboBox& box);
    static double GetSelectedStrike(const std::vector<double>& strikes, const CComboBox& box);
    static void SelectStrike(const std::vector<double>& strikes, CComboBox& box, double strike);
    // While an option's instrument id is on its way the ticket shows that it waits and Trade
    // is held disabled; when the wait ends Trade is given back as it was. Panels call it after
    // each change of what they wait for, and at the end of a population.
    void ShowInstrumentWait(bool waiting);

    CTavroTradeTicketViewInfo* m_controller;
    bool m_limitOnly;
    std::vector<std::int32_t> m_expirations;
    CMXButton m_trade;
    CMXComboBox m_orderType;
    CEditNumber m_stop{2, false};
    CEditNumber m_limit{2, false};
    CMXComboBox m_duration;
    std::vector<int> m_orderTypeCodes;
    // Stop field, "Stop", limit field, "Limit", duration, "Duration".
    std::array<CRect, 6> m_places{};
    double m_last = 0, m_bid = 0, m_ask = 0, m_mid = 0;
    bool m_instrumentWaitShown = false;
    bool m_tradeHeld = false; // Trade was enabled when a wait disabled it
};

// A stock order: side "Buy" or "Sell" and a number of shares.
class CTavroEquityPanel : public CTavroTicketPanel
{
public:
    static constexpr UINT kTemplateId = 582;
    static constexpr int IDC_SIDE = 2190;
    static constexpr int IDC_QUANTITY = 2189;

    CTavroEquityPanel(CWnd* parent, CTavroTradeTicketViewInfo* controller);

    void Clear() override;
    void Populate() override;
    void OnQuote(int fieldId, double value) override;
    void BuildOrder(OrderTicketData& order) override;

protected:
    BOOL OnInitDialog() override;
    void ExchangeQuantities(CDataExchange* dx) override { ExchangeQuantity(dx, m_quantity); }

private:
    CMXColorStripeComboBox m_side;
    CEditNumber m_quantity{0, false};
};
