#pragma once
// A multi-leg option order: two to four legs of one underlying, each with its side, quantity,
// expiration, strike and call or put and its own live quote, and the net bid, ask and mid of
// the whole spread, which the net buttons copy into the order's net price as a debit or a
// credit.
//
// Threads: the feed's quote callback searches the rows under each row's own lock, sets the
// row's and the panel's pending bits and posts WM_APP + 3 on the panel's first bit. Moving a
// leg between rows holds both rows' locks, the receiving row's first, so a callback for the
// moving handle waits and then finds it in its new row.

#include "trading/TradingLockOrder.h"
#include "trading/ticket/TavroTicketPanel.h"

#include "platform/system/CriticalSection.h"
#include "trading/ticket/TicketInstrumentIds.h"
#include "trading/ticket/TicketQuote.h"
#include "ui/controls/Button.h"

#include <array>
#include <string>
#include <vector>

class CTavroMultilegPanel;

// One option leg line of the multi-leg panel; its controls are its base id plus an offset.
class TicketLegRow
{
public:
    enum Offset
    {
        LAST_TEXT = 5,
        BID_TEXT = 7,
        ASK_TEXT = 9,
        MID_TEXT = 11,
        EXPIRATION = 13,
        STRIKE = 14,
        CALL_PUT = 15,
        SIDE = 16,
        QUANTITY = 17,
        ADD = 19,
        REMOVE = 20,
        LAST_OFFSET = 20,
    };
    // Pending bits of a row: the prices of its quote's events.
    enum : std::uint32_t
    {
        ROW_LAST = ticket_quote::kLast,
        ROW_BID = ticket_quote::kBid,
        ROW_ASK = ticket_quote::kAsk,
    };

    TicketLegRow();

    void Attach(CTavroMultilegPanel* panel, int baseId);
    int Id(int offset) const { return m_baseId + offset; }

    // Drops the quote and the option and puts the line back to a blank buy of one.
    void ClearRow();
    // Takes over the other row's whole leg, leaving the other row cleared.
    void MoveRowFrom(TicketLegRow& other);
    // Finds the option of the selections and follows its quote; false when there is none.
    bool SelectOption();
    // True when the bid or ask shown changed.
    bool ShowRowQuotes();
    void DropQuote();
    void ShowControls(bool show);
    void EnableInputs(bool enable);

    const std::string& GetOptionSymbol() const { return m_optionSymbol; }
    std::int32_t GetInstrumentId() const { return m_instrumentId; }
    // The option's instrument id is on its way.
    bool IsWaitingForInstrument() const { return m_idPending; }
    double GetQuantity() const;
    int GetSide() const { return m_side.GetCurSel(); }
    double GetBid() const { return m_bid; }
    double GetAsk() const { return m_ask; }
    double GetMid() const { return m_mid; }
    bool IsRequesting();
    // An expiration or strike is chosen.
    bool HasSelections() const;

private:
    friend class CTavroMultilegPanel;
    void ClearQuoteTexts();

    CTavroMultilegPanel* m_panel = nullptr;
    int m_baseId = 0;
    CMXComboBox m_expiration;
    CMXComboBox m_strike;
    CMXComboBox m_callPut;
    CMXColorStripeComboBox m_side;
    CEditNumber m_quantity{0, false};
    CMXGlyphButton m_add{'d'};
    CMXGlyphButton m_remove{'x'};
    std::vector<double> m_strikes;
    std::string m_optionSymbol;
    std::int32_t m_instrumentId = 0;
    bool m_idPending = false;

    // The pending bits and the quote handle.
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, tradinglocks::ORDER_MULTILEG_ROW,
                                  "a spread leg's row"};
    CSnapshot* m_quote = nullptr;
    std::uint32_t m_pending = 0;
    double m_last = DBL_MIN, m_bid = DBL_MIN, m_ask = DBL_MIN, m_mid = DBL_MIN;
};

class CTavroMultilegPanel : public CTavroTicketPanel
{
public:
    static constexpr UINT kTemplateId = 4434;
    static constexpr int kRowBaseIds[4] = {2201, 2222, 2243, 2264};
    static constexpr int IDC_ORDER_TYPE_LABEL = 2172;
    static constexpr int IDC_NET_BID = 2285;
    static constexpr int IDC_NET_ASK = 2287;
    static constexpr int IDC_NET_MID = 2289;
    static constexpr int IDC_NET_LABEL = 2291;
    static constexpr UINT kQuoteMessage = WM_APP + 3;
    static constexpr UINT kInstrumentIdMessage = WM_APP + 4;
    // Panel pending bits: 1, 2, 4, 8 a row's quote event; then loaded and failed.
    enum : std::uint32_t
    {
        PANEL_ROW_LOADED = 16,
        PANEL_ROW_FAILED = 32,
    };

    CTavroMultilegPanel(CWnd* parent, CTavroTradeTicketViewInfo* controller);
    ~CTavroMultilegPanel() override;

    void Clear() override;
    void Populate() override;
    void OnQuote(int, double) override {} // each leg shows its own option's quote
    void BuildOrder(OrderTicketData& order) override;

    void AddLeg(int row);
    void DeleteLeg(int row);
    void RecomputeNet();
    void RelayoutByLegs();
    int GetHeightForLegs(int legs) const;
    int GetVisibleLegs() const { return m_visibleLegs; }
    TicketLegRow& Row(int index) { return m_rows[static_cast<std::size_t>(index)]; }
    double GetNetBidSide() const { return m_netBid; }
    double GetNetAskSide() const { return m_netAsk; }
    double GetNetMid() const { return m_netMid; }
    // Handles the legs' quote message (the window procedure calls it).
    void OnLegQuotes();
    // Gives the looked-up instrument ids to the legs that still show their options.
    void OnInstrumentIds();
    bool IsWaitingForInstrument() const override;

    // Used by the rows.
    static void OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user);
    CTavroTradeTicketViewInfo& Controller() { return *m_controller; }
    const std::vector<std::int32_t>& Expirations() const { return m_expirations; }
    void LoadRowStrikes(TicketLegRow& row);
    // Starts the look-up of the row's option's instrument id (the row's option changed).
    void RequestRowInstrumentId(TicketLegRow& row);
    void ShowLegWait() { ShowInstrumentWait(IsWaitingForInstrument()); }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FillDurations(CComboBox& box, bool withGoodTillDate) override;
    void OnOrderTypeChanged() override;
    // The quantity of every row that holds a leg.
    void ExchangeQuantities(CDataExchange* dx) override;

private:
    void OnRowExpirationChanged(TicketLegRow& row);
    void ForgetRowOption(TicketLegRow& row);
    void ClearNet();
    void UseNet(double value);

    std::array<TicketLegRow, 4> m_rows;
    int m_visibleLegs = 2;
    // Lower controls, with their template places.
    std::vector<std::pair<int, CRect>> m_lowerPlaces;
    std::vector<int> m_separators; // below each leg, client pixels
    int m_bottomMargin = 0;
    double m_netBid = DBL_MIN, m_netAsk = DBL_MIN, m_netMid = DBL_MIN;

    // The panel's pending bits and its window.
    lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, tradinglocks::ORDER_MULTILEG_PANEL,
                                  "the spread panel"};
    std::uint32_t m_pending = 0;
    HWND m_window = nullptr;

    CTicketInstrumentIds m_ids;
};
