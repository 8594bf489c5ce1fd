/*
 * Runs the single-option ticket. The expiration, strike and call/put boxes are resolved to one
 * listed option, and its symbol then drives two things that answer later by window message: the
 * quote subscription and the instrument id look-up. A change of selection goes through
 * SelectOption, and when that fails the caller uses ForgetOption, so symbol, id and shown prices
 * move together. The selected positions of the expiration and strike boxes are indexes into
 * m_expirations and m_strikes, so each box and its vector must be refilled together. BuildOrder
 * finally reads the same state into the order.
 */
#include "trading/ticket/TavroOptionPanel.h"

namespace tavrooptionpanel_detail
{
// The inputs Clear disables and Populate enables again; the quote buttons are not among them.
const int kControls[] = {CTavroTicketPanel::IDC_TRADE,      CTavroOptionPanel::IDC_EXPIRATION,
                         CTavroOptionPanel::IDC_STRIKE,     CTavroOptionPanel::IDC_CALL_PUT,
                         CTavroOptionPanel::IDC_SIDE,       CTavroOptionPanel::IDC_QUANTITY,
                         CTavroTicketPanel::IDC_STOP,       CTavroTicketPanel::IDC_LIMIT,
                         CTavroTicketPanel::IDC_ORDER_TYPE, CTavroTicketPanel::IDC_DURATION};
} // namespace tavrooptionpanel_detail

CTavroOptionPanel::CTavroOptionPanel(CWnd* parent, CTavroTradeTicketViewInfo* controller)
    : CTavroTicketPanel(kTemplateId, parent, controller, true),
      m_side([](CMXColorStripeComboBox* box) { return TicketSideColor(box); })
{
}

CTavroOptionPanel::~CTavroOptionPanel()
{
    DropQuote();
}

BOOL CTavroOptionPanel::OnInitDialog()
{
    m_expiration.SubclassDlgItem(IDC_EXPIRATION, this);
    m_strike.SubclassDlgItem(IDC_STRIKE, this);
    m_callPut.SubclassDlgItem(IDC_CALL_PUT, this);
    m_side.SubclassDlgItem(IDC_SIDE, this);
    m_quantity.SubclassDlgItem(IDC_QUANTITY, this);
    CTavroTicketPanel::OnInitDialog();
    // Both targets need the window handle, which exists only by now; WindowProc takes them away
    // again on WM_DESTROY.
    m_optionQuote.SetTarget(GetSafeHwnd(), kQuoteMessage);
    m_ids.SetTarget(GetSafeHwnd(), kInstrumentIdMessage);
    m_callPut.ResetContent();
    // Call must stay first: position 0 is read as a call in SelectOption and BuildOrder, and
    // Populate selects by the same rule.
    m_callPut.AddString("Call");
    m_callPut.AddString("Put");
    FillSideCombo(m_side);
    FillOrderTypes();
    AddSeparatorAt(IDC_SEPARATOR_1);
    AddSeparatorAt(IDC_SEPARATOR_2);
    SetBandTop(IDC_SEPARATOR_2);
    // The places must be saved before OnOrderTypeChanged, which moves the price fields to the
    // saved rectangles.
    SavePricePlaces();
    OnOrderTypeChanged();
    return TRUE;
}

// Takes the handle out under the lock and unsubscribes it after: the feed may be delivering
// to the panel, and its callback takes the same lock.
void CTavroOptionPanel::DropQuote()
{
    m_optionQuote.Drop();
}

void CTavroOptionPanel::ClearQuoteTexts()
{
    for (int id : {IDC_BID, IDC_ASK, IDC_LAST, IDC_MID})
        SetDlgItemText(id, "");
}

void CTavroOptionPanel::Clear()
{
    DropQuote();
    m_optionSymbol.clear();
    m_instrumentId = 0;
    m_idPending = false;
    // The wait ends before the controls are disabled below, because ending it can enable Trade
    // again.
    ShowInstrumentWait(false);
    // Zero stands for no price yet; the state above and here is reset even when there is no
    // window.
    m_last = m_bid = m_ask = m_mid = 0;
    if (!GetSafeHwnd())
        return;
    ClearQuoteTexts();
    for (int id : tavrooptionpanel_detail::kControls)
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(FALSE);
    for (int id : {IDC_QUANTITY, IDC_STOP, IDC_LIMIT})
        SetDlgItemText(id, "");
    for (CComboBox* box : {static_cast<CComboBox*>(&m_callPut), static_cast<CComboBox*>(&m_side),
                           static_cast<CComboBox*>(&m_orderType), static_cast<CComboBox*>(&m_duration)})
        box->SetCurSel(-1);
    m_expirations.clear();
    m_strikes.clear();
    m_expiration.ResetContent();
    m_strike.ResetContent();
    OnOrderTypeChanged();
}

void CTavroOptionPanel::Populate()
{
    if (!GetSafeHwnd())
        return;
    for (int id : tavrooptionpanel_detail::kControls)
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(TRUE);
    m_side.SetCurSel(LEG_BUY_TO_OPEN);
    SetEditValue(&m_quantity, 1);
    m_orderType.SetCurSel(0);
    OnOrderTypeChanged();
    SetDlgItemText(IDC_STOP, "");
    SetDlgItemText(IDC_LIMIT, "");
    LoadExpirations();
    FillExpirationBox(m_expiration);

    CTavroTradeTicketViewInfo& c = *m_controller;
    // Only a single waiting leg fits this panel; with none or several the defaults above stay and
    // the legs are left with the controller.
    if (c.pendingLegs.size() == 1)
    {
        const TicketLeg leg = c.pendingLegs.front();
        // The expiration comes first because OnExpirationChanged loads the strikes that
        // SelectStrike searches. Setting a selection from code sends no CBN_SELCHANGE, so the
        // option has to be resolved by hand once all three boxes are set.
        SelectExpiration(m_expiration, leg.expiration);
        OnExpirationChanged();
        SelectStrike(m_strikes, m_strike, leg.strike);
        m_side.SetCurSel(leg.action);
        m_callPut.SetCurSel(leg.isCall ? 0 : 1);
        SetEditValue(&m_quantity, leg.amount);
        if (!SelectOption())
            ForgetOption();
        // The leg is used up, so a later Populate does not apply it again.
        c.pendingLegs.clear();
    }
    m_orderType.SetCurSel(0);
    OnOrderTypeChanged();
    if (c.pendingLimitPrice != DBL_MIN)
        SetEditValue(&m_limit, c.pendingLimitPrice);
    if (c.pendingStopPrice != DBL_MIN)
        SetEditValue(&m_stop, c.pendingStopPrice);
    // A nonzero order number means an existing order is being changed: only its price and duration
    // stay open to input.
    if (c.GetOrderNumber() != 0)
    {
        // This has to follow OnOrderTypeChanged, which refills the duration box and selects its
        // first entry.
        m_duration.SetCurSel(c.pendingDuration);
        for (int id : {IDC_SIDE, IDC_QUANTITY, IDC_EXPIRATION, IDC_STRIKE, IDC_CALL_PUT, IDC_ORDER_TYPE})
            GetDlgItem(id)->EnableWindow(FALSE);
        ShowEditMode(true);
        // The enabling loop at the top also turned Trade on, so a look-up still under way must
        // hold it again.
        ShowInstrumentWait(m_idPending);
        return;
    }
    ShowEditMode(false);
    ShowInstrumentWait(m_idPending);
}

void CTavroOptionPanel::OnExpirationChanged()
{
    const int index = m_expiration.GetCurSel();
    if (index >= 0)
    {
        // The strike is carried over by value, since its position may differ in the new list. With
        // 105 chosen and a new list of 100, 105 and 110, position 1 is selected; if 105 is not
        // listed, nothing is selected and the option is forgotten below.
        const double strike = GetSelectedStrike(m_strikes, m_strike);
        LoadStrikes(index, m_strikes, m_strike);
        SelectStrike(m_strikes, m_strike, strike);
    }
    if (!SelectOption())
        ForgetOption();
}

// Selections that name no option leave no option behind: an order must never carry one
// option's instrument with another's strike or right.
void CTavroOptionPanel::ForgetOption()
{
    DropQuote();
    m_optionSymbol.clear();
    m_instrumentId = 0;
    m_idPending = false;
    ShowInstrumentWait(false);
    m_last = m_bid = m_ask = m_mid = 0;
    ClearQuoteTexts();
}

// The id may take a request to the broker: it is asked on the feed's tasks and Trade waits
// for it; an answer for an option no longer chosen is dropped when it comes.
void CTavroOptionPanel::RequestInstrumentId()
{
    m_instrumentId = 0;
    // An id already known is returned at once; an empty result means it will come with
    // kInstrumentIdMessage.
    const std::optional<std::int32_t> known = m_ids.Request(*m_controller, m_optionSymbol);
    m_idPending = !known.has_value();
    if (known)
        m_instrumentId = *known;
    ShowInstrumentWait(m_idPending);
}

void CTavroOptionPanel::OnInstrumentIds()
{
    for (const auto& [symbol, id] : m_ids.Take())
        if (m_idPending && symbol == m_optionSymbol)
        {
            m_instrumentId = id;
            m_idPending = false;
        }
    // If only answers for other symbols came, m_idPending is still true and Trade stays held.
    ShowInstrumentWait(m_idPending);
}

// Returns false without touching the previous option, so each caller must follow a failure with
// ForgetOption.
bool CTavroOptionPanel::SelectOption()
{
    COptionList* list = m_controller->GetOptionList();
    const int expiration = m_expiration.GetCurSel();
    const double strike = GetSelectedStrike(m_strikes, m_strike);
    const int callPut = m_callPut.GetCurSel();
    if (list == nullptr || expiration < 0 || expiration >= static_cast<int>(m_expirations.size()) ||
        strike == DBL_MIN || callPut < 0)
        return false;
    const COption* option =
        list->FindOption(m_expirations[static_cast<std::size_t>(expiration)], strike, callPut == 0);
    if (option == nullptr)
        return false;
    // Choosing the same option again keeps its subscription, its prices and any look-up under way.
    if (option->symbol == m_optionSymbol)
        return true;
    // The symbol is stored first because RequestInstrumentId looks up whatever m_optionSymbol
    // holds.
    m_optionSymbol = option->symbol;
    RequestInstrumentId();
    ClearQuoteTexts();
    // Without this reset, a new option quoted at the old one's 2.50 would count as unchanged in
    // OnOptionQuotes and its cleared button would stay blank.
    m_last = m_bid = m_ask = m_mid = 0;
    DropQuote();
    // OnOptionQuotes stops the throbber when a last price event arrives.
    if (m_optionQuote.Follow(m_controller->GetFeed(), m_optionSymbol))
        m_controller->StartThrobber();
    return true;
}

void CTavroOptionPanel::OnOptionQuotes()
{
    using namespace tavrooptionpanel_detail;
    std::uint32_t pending = 0;
    ticket_quote::Prices prices;
    if (!m_optionQuote.Take(pending, prices))
        return;
    const auto [last, bid, ask] = prices;
    auto take = [this](double& shown, double value, int id)
    {
        // DBL_MIN means the feed gave no value, so the price on show is kept; an equal value saves
        // a redraw.
        if (value == DBL_MIN || value == shown)
            return;
        shown = value;
        SetPriceText(id, value);
    };
    if (pending & ticket_quote::kLast)
    {
        take(m_last, last, IDC_LAST);
        m_controller->StopThrobber();
    }
    if (pending & ticket_quote::kBid)
        take(m_bid, bid, IDC_BID);
    if (pending & ticket_quote::kAsk)
        take(m_ask, ask, IDC_ASK);
    // The mid needs both sides: 1.20 and 1.30 give 1.25, while a missing bid or ask leaves it
    // alone.
    if (m_bid != 0 && m_ask != 0 && m_bid != DBL_MIN && m_ask != DBL_MIN)
        take(m_mid, (m_bid + m_ask) / 2, IDC_MID);
}

LRESULT CTavroOptionPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kQuoteMessage)
    {
        OnOptionQuotes();
        return 0;
    }
    if (message == kInstrumentIdMessage)
    {
        OnInstrumentIds();
        return 0;
    }
    if (message == WM_DESTROY)
    {
        // Cutting the targets off before the window goes keeps later events from posting to a dead
        // handle.
        m_optionQuote.SetTarget(nullptr, 0);
        m_ids.SetTarget(nullptr, 0);
    }
    return CTavroTicketPanel::WindowProc(message, wParam, lParam);
}

BOOL CTavroOptionPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == CBN_SELCHANGE)
    {
        switch (LOWORD(wParam))
        {
        case IDC_EXPIRATION:
            OnExpirationChanged();
            return TRUE;
        case IDC_STRIKE:
        case IDC_CALL_PUT:
            if (!SelectOption())
                ForgetOption();
            return TRUE;
        default:
            break;
        }
    }
    return CTavroTicketPanel::OnCommand(wParam, lParam);
}

void CTavroOptionPanel::BuildOrder(OrderTicketData& order)
{
    // All three boxes are set but the list has no such option: the user is told and the order is
    // left unfilled.
    if (m_optionSymbol.empty() && m_expiration.GetCurSel() >= 0 && m_strike.GetCurSel() >= 0 &&
        m_callPut.GetCurSel() >= 0)
    {
        m_controller->ShowMessage(kNoOptionText);
        return;
    }
    order.kind = ORDER_KIND_OPTION;
    const int expiration = m_expiration.GetCurSel();
    if (expiration >= 0 && expiration < static_cast<int>(m_expirations.size()))
        order.expiry = m_expirations[static_cast<std::size_t>(expiration)];
    order.strike = GetSelectedStrike(m_strikes, m_strike);
    order.isCall = m_callPut.GetCurSel() == 0;
    order.accountKey = m_controller->GetAccountKey();
    order.orderId = m_controller->GetOrderNumber();
    order.symbol = m_controller->GetSymbol();
    // The order's symbol is the underlying; the option's own symbol travels in the description.
    order.description = m_optionSymbol;
    // Zero while the id is on its way: such an order is refused, never sent without it.
    order.instrumentId = m_optionSymbol.empty() || m_idPending ? 0 : m_instrumentId;
    order.isIndexOption = m_controller->IsIndexOption();
    order.orderType = ORDER_TYPE_LIMIT;
    order.duration = static_cast<DurationCode>(GetDurationCode());
    // The side box lists the leg actions in code order, so the position is cast straight to
    // LegAction.
    const int side = m_side.GetCurSel();
    if (side >= 0)
        order.legActions = {static_cast<LegAction>(side)};
    order.price = FieldValue(&m_limit);
    order.stopPrice = FieldValue(&m_stop);
    order.amount = FieldValue(&m_quantity);
}
