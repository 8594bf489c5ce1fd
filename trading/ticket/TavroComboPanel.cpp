/*
 * Runs the ticket for a stock line combined with one option line, and shows the net price of the
 * two. Expiration, strike and right together pick the option; a new one restarts its quote and its
 * instrument id request, whose answers return as window messages. Stock quotes, option quotes,
 * sides and quantities all lead to RecomputeNet, and a click on a net figure hands it on as the
 * order's price. m_optionSymbol ties this together: late ids are matched against it, and
 * BuildOrder refuses an incomplete choice when it is empty.
 */
#include "trading/ticket/TavroComboPanel.h"

#include "trading/ticket/TicketNet.h"

#include <cmath>

namespace tavrocombopanel_detail
{
// Clear disables this whole set and Populate enables it again, so a new input field belongs here
// too.
const int kInputs[] = {CTavroTicketPanel::IDC_TRADE,         CTavroComboPanel::IDC_STOCK_SIDE,
                       CTavroComboPanel::IDC_STOCK_QUANTITY, CTavroComboPanel::IDC_EXPIRATION,
                       CTavroComboPanel::IDC_STRIKE,         CTavroComboPanel::IDC_CALL_PUT,
                       CTavroComboPanel::IDC_OPTION_SIDE,    CTavroComboPanel::IDC_OPTION_QUANTITY,
                       CTavroTicketPanel::IDC_LIMIT,         CTavroTicketPanel::IDC_ORDER_TYPE,
                       CTavroTicketPanel::IDC_DURATION};
// The fields that say what is traded. Populate locks them for a change to an existing order,
// leaving order type, amount and duration editable.
const int kLegIdentity[] = {CTavroComboPanel::IDC_STOCK_SIDE,  CTavroComboPanel::IDC_STOCK_QUANTITY,
                            CTavroComboPanel::IDC_OPTION_SIDE, CTavroComboPanel::IDC_OPTION_QUANTITY,
                            CTavroComboPanel::IDC_EXPIRATION,  CTavroComboPanel::IDC_STRIKE,
                            CTavroComboPanel::IDC_CALL_PUT};

bool Known(double value)
{
    // DBL_MIN marks a missing price throughout the panel. It is assigned and never calculated, so
    // exact comparison works, and 0 or a negative net still counts as a known value.
    return value != DBL_MIN;
}

// A quantity field; 0 when it is empty.
double Quantity(CEditNumber& field)
{
    std::string text;
    field.GetWindowText(text);
    // Text of only spaces or tabs counts as empty too, and is not passed to the number reader.
    return text.find_first_not_of(" \t") == std::string::npos ? 0 : GetEditValue(&field);
}
} // namespace tavrocombopanel_detail

CTavroComboPanel::CTavroComboPanel(CWnd* parent, CTavroTradeTicketViewInfo* controller)
    : CTavroTicketPanel(kTemplateId, parent, controller, false),
      m_stockSide([](CMXColorStripeComboBox* box) { return TicketSideColor(box); }),
      m_optionSide([](CMXColorStripeComboBox* box) { return TicketSideColor(box); })
{
}

CTavroComboPanel::~CTavroComboPanel()
{
    DropQuote();
}

BOOL CTavroComboPanel::OnInitDialog()
{
    m_stockSide.SubclassDlgItem(IDC_STOCK_SIDE, this);
    m_stockQuantity.SubclassDlgItem(IDC_STOCK_QUANTITY, this);
    m_optionSide.SubclassDlgItem(IDC_OPTION_SIDE, this);
    m_optionQuantity.SubclassDlgItem(IDC_OPTION_QUANTITY, this);
    m_expiration.SubclassDlgItem(IDC_EXPIRATION, this);
    m_strike.SubclassDlgItem(IDC_STRIKE, this);
    m_callPut.SubclassDlgItem(IDC_CALL_PUT, this);
    CTavroTicketPanel::OnInitDialog();
    // Both sources learn the window and their message here, before an option can be chosen, so
    // that their answers reach WindowProc.
    m_optionQuote.SetTarget(GetSafeHwnd(), kQuoteMessage);
    m_ids.SetTarget(GetSafeHwnd(), kInstrumentIdMessage);
    m_callPut.ResetContent();
    // The order matters: index 0 is the call and 1 the put, which SelectOption and Populate rely
    // on.
    m_callPut.AddString("Call");
    m_callPut.AddString("Put");
    FillSideCombo(m_stockSide);
    FillSideCombo(m_optionSide);
    // The combo's price is the net of its two lines: a market order, or a limit, debit or
    // credit at the amount; the combo has no stop field.
    SetOrderTypeCodes({ORDER_TYPE_MARKET, ORDER_TYPE_LIMIT, ORDER_TYPE_DEBIT, ORDER_TYPE_CREDIT});
    FillDurations(m_duration, true);
    SavePricePlaces();
    AddSeparatorBetween(IDC_STOCK_QUANTITY, 2222);
    AddSeparatorBetween(IDC_OPTION_QUANTITY, 2172);
    SetBandTop(2172);
    OnOrderTypeChanged();
    return TRUE;
}

// The amount shows for the order types that carry a price; the duration moves up otherwise.
// The duration list stays as it is.
void CTavroComboPanel::OnOrderTypeChanged()
{
    const int code = GetOrderTypeCode();
    const bool priced = code == ORDER_TYPE_LIMIT || code == ORDER_TYPE_DEBIT || code == ORDER_TYPE_CREDIT;
    CWnd* amount = GetDlgItem(IDC_LIMIT);
    CWnd* amountText = GetDlgItem(IDC_LIMIT_LABEL);
    CWnd* durationText = GetDlgItem(IDC_DURATION_LABEL);
    for (CWnd* window : {amount, amountText})
        if (window)
            window->ShowWindow(priced ? SW_SHOW : SW_HIDE);
    // Places 4 and 5 hold the duration and its label while the amount shows, 2 and 3 while it is
    // hidden. OnInitDialog calls SavePricePlaces before this method first runs.
    if (m_duration.GetSafeHwnd())
        m_duration.MoveWindow(priced ? m_places[4] : m_places[2], FALSE);
    if (durationText)
        durationText->MoveWindow(priced ? m_places[5] : m_places[3], FALSE);
    Invalidate();
}

void CTavroComboPanel::DropQuote()
{
    m_optionQuote.Drop();
}

void CTavroComboPanel::ClearNet()
{
    // Numbers and texts are cleared together. RecomputeNet writes a figure only when it differs
    // from the stored number, so clearing the text alone would leave an equal net blank.
    m_netBid = m_netAsk = m_netMid = DBL_MIN;
    for (int id : {IDC_NET_LABEL, IDC_NET_BID, IDC_NET_ASK, IDC_NET_MID})
        SetDlgItemText(id, "");
}

void CTavroComboPanel::Clear()
{
    DropQuote();
    m_optionSymbol.clear();
    ForgetInstrumentId();
    m_last = m_bid = m_ask = m_mid = DBL_MIN;
    m_optionLast = m_optionBid = m_optionAsk = m_optionMid = DBL_MIN;
    m_expirations.clear();
    m_strikes.clear();
    // May be called while the panel has no window: then only the stored values are reset.
    if (!GetSafeHwnd())
    {
        m_netBid = m_netAsk = m_netMid = DBL_MIN;
        return;
    }
    for (int id : {IDC_BID, IDC_ASK, IDC_LAST, IDC_MID, IDC_OPTION_BID, IDC_OPTION_ASK, IDC_OPTION_LAST,
                   IDC_OPTION_MID, IDC_LIMIT, IDC_STOCK_QUANTITY, IDC_OPTION_QUANTITY})
        SetDlgItemText(id, "");
    ClearNet();
    for (int id : tavrocombopanel_detail::kInputs)
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(FALSE);
    for (CComboBox* box : {static_cast<CComboBox*>(&m_stockSide), static_cast<CComboBox*>(&m_optionSide),
                           static_cast<CComboBox*>(&m_callPut), static_cast<CComboBox*>(&m_orderType),
                           static_cast<CComboBox*>(&m_duration)})
        box->SetCurSel(-1);
    m_expiration.ResetContent();
    m_strike.ResetContent();
    OnOrderTypeChanged();
}

void CTavroComboPanel::Populate()
{
    if (!GetSafeHwnd())
        return;
    // SelectOption returns early for a symbol it already holds, so forgetting it here makes even
    // the same option get a new quote and id request.
    m_optionSymbol.clear();
    ForgetInstrumentId();
    DropQuote();
    for (int id : tavrocombopanel_detail::kInputs)
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(TRUE);
    // Defaults for a fresh ticket: 100 shares bought and 1 option contract sold, at market.
    // Pending legs replace them below.
    m_stockSide.SetCurSel(LEG_BUY_TO_OPEN);
    SetEditValue(&m_stockQuantity, 100);
    m_optionSide.SetCurSel(LEG_SELL_TO_OPEN);
    SetEditValue(&m_optionQuantity, 1);
    SelectOrderTypeCode(ORDER_TYPE_MARKET);
    m_duration.SetCurSel(0);
    SetDlgItemText(IDC_LIMIT, "");
    LoadExpirations();
    FillExpirationBox(m_expiration);

    CTavroTradeTicketViewInfo& c = *m_controller;
    bool change = false;
    // The stock comes first and the option second, the order BuildOrder also uses. With another
    // number of legs the defaults stand and the pending legs are left untouched.
    if (c.pendingLegs.size() == 2)
    {
        const TicketLeg stock = c.pendingLegs[0];
        const TicketLeg option = c.pendingLegs[1];
        m_stockSide.SetCurSel(stock.action);
        SetEditValue(&m_stockQuantity, stock.amount);
        SelectExpiration(m_expiration, option.expiration);
        // Loads the strikes of this expiration, so it must run before the strike is selected. It
        // may already settle on an option with the earlier strike and right, which the
        // SelectOption call further down corrects.
        OnExpirationChanged();
        SelectStrike(m_strikes, m_strike, option.strike);
        m_optionSide.SetCurSel(option.action);
        m_callPut.SetCurSel(option.isCall ? 0 : 1);
        SetEditValue(&m_optionQuantity, option.amount);
        SelectOption();
        c.pendingLegs.clear();
        // Legs without an order number only prefill a new order. A nonzero number means an
        // existing order is being changed, so its type, price and duration are taken over and its
        // legs locked.
        change = c.GetOrderNumber() != 0;
        if (change)
        {
            SelectOrderTypeCode(c.pendingOrderType);
            if (c.pendingLimitPrice != DBL_MIN)
                SetEditValue(&m_limit, c.pendingLimitPrice);
            m_duration.SetCurSel(c.pendingDuration);
            for (int id : tavrocombopanel_detail::kLegIdentity)
                GetDlgItem(id)->EnableWindow(FALSE);
        }
    }
    ShowEditMode(change);
    OnOrderTypeChanged();
    RecomputeNet();
    // Repeated at the end because SelectOption may have left an id request open.
    ShowInstrumentWait(m_idPending);
}

// The id may take a request to the broker: it is asked on the feed's tasks and Trade waits
// for it; an answer for an option no longer chosen is dropped when it comes.
void CTavroComboPanel::RequestInstrumentId()
{
    // Cleared first, so that the previous option's id cannot stand under the new symbol. An id
    // known at once is stored directly; otherwise kInstrumentIdMessage brings it later.
    m_optionInstrumentId = 0;
    const std::optional<std::int32_t> known = m_ids.Request(*m_controller, m_optionSymbol);
    m_idPending = !known.has_value();
    if (known)
        m_optionInstrumentId = *known;
    ShowInstrumentWait(m_idPending);
}

void CTavroComboPanel::ForgetInstrumentId()
{
    m_optionInstrumentId = 0;
    m_idPending = false;
    ShowInstrumentWait(false);
}

void CTavroComboPanel::OnInstrumentIds()
{
    for (const auto& [symbol, id] : m_ids.Take())
        if (m_idPending && symbol == m_optionSymbol)
        {
            m_optionInstrumentId = id;
            m_idPending = false;
        }
    ShowInstrumentWait(m_idPending);
}

void CTavroComboPanel::OnExpirationChanged()
{
    if (m_expiration.GetCurSel() >= 0)
    {
        // The strike is remembered as a value because its index can shift: 100 is at index 1 in
        // 95, 100, 105 but at index 2 in 90, 95, 100, 105.
        const double strike = GetSelectedStrike(m_strikes, m_strike);
        LoadStrikes(m_expiration.GetCurSel(), m_strikes, m_strike);
        SelectStrike(m_strikes, m_strike, strike);
    }
    if (!SelectOption())
        ForgetOption();
}

// Selections that name no option leave the combo without one: its option line must never go
// out as the previous option under a new strike or right.
void CTavroComboPanel::ForgetOption()
{
    DropQuote();
    m_optionSymbol.clear();
    ForgetInstrumentId();
    m_optionLast = m_optionBid = m_optionAsk = m_optionMid = DBL_MIN;
    for (int id : {IDC_OPTION_BID, IDC_OPTION_ASK, IDC_OPTION_LAST, IDC_OPTION_MID})
        SetDlgItemText(id, "");
    // Comes last, so that the net is worked out from the cleared prices and not from the old
    // option's.
    RecomputeNet();
}

bool CTavroComboPanel::SelectOption()
{
    COptionList* list = m_controller->GetOptionList();
    const int expiration = m_expiration.GetCurSel();
    const double strike = GetSelectedStrike(m_strikes, m_strike);
    const int callPut = m_callPut.GetCurSel();
    // False means the selections name no option, and the user's change handlers then call
    // ForgetOption. Nothing has been altered at that point, so the old symbol would otherwise
    // remain.
    if (list == nullptr || expiration < 0 || expiration >= static_cast<int>(m_expirations.size()) ||
        strike == DBL_MIN || callPut < 0)
        return false;
    const COption* option =
        list->FindOption(m_expirations[static_cast<std::size_t>(expiration)], strike, callPut == 0);
    if (option == nullptr)
        return false;
    // The same option keeps its running quote, prices and id; only a different one goes through
    // the reset below.
    if (option->symbol == m_optionSymbol)
        return true;
    // Reset before the new quote is followed, so that the first known price of the new option
    // differs from the stored value and gets written.
    m_optionLast = m_optionBid = m_optionAsk = m_optionMid = DBL_MIN;
    ClearNet();
    m_optionSymbol = option->symbol;
    RequestInstrumentId();
    for (int id : {IDC_OPTION_BID, IDC_OPTION_ASK, IDC_OPTION_LAST, IDC_OPTION_MID})
        SetDlgItemText(id, "");
    DropQuote();
    // The throbber started here is stopped in OnOptionQuotes, when the quote reports that it has
    // loaded or failed.
    if (m_optionQuote.Follow(m_controller->GetFeed(), m_optionSymbol))
        m_controller->StartThrobber();
    return true;
}

void CTavroComboPanel::OnOptionQuotes()
{
    using namespace tavrocombopanel_detail;
    std::uint32_t pending = 0;
    ticket_quote::Prices prices;
    if (!m_optionQuote.Take(pending, prices))
        return;
    const auto [last, bid, ask] = prices;
    // Stores and shows a price only if it is known and new, and returns whether it did. A repeated
    // quote therefore causes neither a redraw nor a new net.
    auto take = [this](double& shown, double value, int id)
    {
        if (!Known(value) || value == shown)
            return false;
        shown = value;
        SetPriceText(id, value);
        return true;
    };
    if (pending & ticket_quote::kLast)
        take(m_optionLast, last, IDC_OPTION_LAST);
    bool changed = false;
    if (pending & ticket_quote::kBid)
        changed |= take(m_optionBid, bid, IDC_OPTION_BID);
    if (pending & ticket_quote::kAsk)
        changed |= take(m_optionAsk, ask, IDC_OPTION_ASK);
    // The mid needs both sides: 1.20 and 1.30 give 1.25. It is updated before RecomputeNet, which
    // passes it on together with bid and ask.
    if (changed && Known(m_optionBid) && Known(m_optionAsk))
        take(m_optionMid, (m_optionBid + m_optionAsk) / 2, IDC_OPTION_MID);
    if (pending & (ticket_quote::kLoaded | ticket_quote::kFailed))
        m_controller->StopThrobber();
    if (changed)
        RecomputeNet();
}

void CTavroComboPanel::OnQuote(int fieldId, double value)
{
    auto show = [this](double& shown, double value, int id)
    {
        if (value == shown)
            return;
        shown = value;
        SetPriceText(id, value);
    };
    switch (fieldId)
    {
    case SSX_LAST:
        show(m_last, value, IDC_LAST);
        break;
    case SSX_BID:
    case SSX_ASK:
        show(fieldId == SSX_BID ? m_bid : m_ask, value, fieldId == SSX_BID ? IDC_BID : IDC_ASK);
        // The stock's mid must also be current before the net is worked out. The last price does
        // not enter the net, so SSX_LAST skips that step.
        if (tavrocombopanel_detail::Known(m_bid) && tavrocombopanel_detail::Known(m_ask))
            show(m_mid, (m_bid + m_ask) / 2, IDC_MID);
        RecomputeNet();
        break;
    default:
        break;
    }
}

void CTavroComboPanel::RecomputeNet()
{
    using namespace tavrocombopanel_detail;
    std::optional<NetValues> net;
    bool hasQuote = false;
    {
        hasQuote = m_optionQuote.HasQuote();
    }
    const int stockSide = m_stockSide.GetCurSel();
    const int optionSide = m_optionSide.GetCurSel();
    // A net needs a quote for the option and a side on both lines. Side codes from
    // LEG_SELL_TO_OPEN upwards count as selling, so the order of the codes matters here.
    if (hasQuote && stockSide >= 0 && optionSide >= 0)
        net = ComputeComboNet({Quantity(m_stockQuantity), stockSide >= LEG_SELL_TO_OPEN, m_bid, m_ask, m_mid},
                              {Quantity(m_optionQuantity), optionSide >= LEG_SELL_TO_OPEN, m_optionBid,
                               m_optionAsk, m_optionMid});
    if (!net)
    {
        // Clears only if something is stored, so repeated calls without a net do not keep
        // rewriting empty texts.
        if (Known(m_netBid) || Known(m_netAsk) || Known(m_netMid))
            ClearNet();
        return;
    }
    // The figure is shown without its sign while the member keeps it: a net of -1.25 reads 1.25,
    // and a click still hands -1.25 to UseNet.
    if (net->bidSide != m_netBid)
        SetPriceText(IDC_NET_BID, std::fabs(net->bidSide));
    if (net->askSide != m_netAsk)
        SetPriceText(IDC_NET_ASK, std::fabs(net->askSide));
    if (net->mid != m_netMid)
    {
        std::string shown;
        GetDlgItemText(IDC_NET_LABEL, shown);
        SetPriceText(IDC_NET_MID, std::fabs(net->mid));
        // NetLabel gets the new mid, the previous one and the label now shown, so m_netMid may
        // only be overwritten after this call.
        SetDlgItemText(IDC_NET_LABEL, NetLabel(net->mid, m_netMid, shown).c_str());
    }
    m_netBid = net->bidSide;
    m_netAsk = net->askSide;
    m_netMid = net->mid;
}

void CTavroComboPanel::UseNet(double value)
{
    // The order type list may have a new selection once the net was accepted, so the amount and
    // duration are laid out again.
    if (UseNetAsPrice(value))
        OnOrderTypeChanged();
}

BOOL CTavroComboPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Messages handled here return TRUE and do not reach the base panel. Others, such as a change
    // of the order type, fall through to it at the end.
    if (code == CBN_SELCHANGE)
    {
        switch (id)
        {
        case IDC_EXPIRATION:
            OnExpirationChanged();
            return TRUE;
        case IDC_STRIKE:
        case IDC_CALL_PUT:
            // A strike or right that matches no listed option has to drop the old one, or its
            // symbol and id would stay behind the new selection.
            if (!SelectOption())
                ForgetOption();
            return TRUE;
        case IDC_STOCK_SIDE:
        case IDC_OPTION_SIDE:
            RecomputeNet();
            return TRUE;
        default:
            break;
        }
    }
    if (code == EN_CHANGE && (id == IDC_STOCK_QUANTITY || id == IDC_OPTION_QUANTITY))
    {
        RecomputeNet();
        return TRUE;
    }
    if (code == BN_CLICKED)
    {
        switch (id)
        {
        case IDC_NET_BID:
            UseNet(m_netBid);
            return TRUE;
        case IDC_NET_ASK:
            UseNet(m_netAsk);
            return TRUE;
        case IDC_NET_MID:
            UseNet(m_netMid);
            return TRUE;
        case IDC_BID:
        case IDC_ASK:
        case IDC_LAST:
        case IDC_MID:
            return TRUE; // the underlying's quotes are shown, not used as the combo's price
        default:
            break;
        }
    }
    return CTavroTicketPanel::OnCommand(wParam, lParam);
}

LRESULT CTavroComboPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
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
    // The targets are removed before the base class handles the destruction, so that later quotes
    // and ids are not addressed to a dead window.
    if (message == WM_DESTROY)
    {
        m_optionQuote.SetTarget(nullptr, 0);
        m_ids.SetTarget(nullptr, 0);
    }
    return CTavroTicketPanel::WindowProc(message, wParam, lParam);
}

// Both lines carry their instrument ids, the stock's and the option's, so the order
// validates and its body names both legs.
void CTavroComboPanel::BuildOrder(OrderTicketData& order)
{
    using namespace tavrocombopanel_detail;
    // A half-made choice stops here with a message and leaves the order as it was passed in. With
    // neither expiration nor strike chosen it goes on, with an empty option text and the id -1.
    if (m_optionSymbol.empty() && (m_expiration.GetCurSel() >= 0 || m_strike.GetCurSel() >= 0))
    {
        m_controller->ShowMessage(kNoOptionText);
        return;
    }
    order.kind = ORDER_KIND_COMBINATION;
    order.instrumentId = m_controller->GetInstrumentId();
    order.symbol = order.description = m_controller->GetSymbol();
    order.accountKey = m_controller->GetAccountKey();
    order.orderId = m_controller->GetOrderNumber();
    order.duration = static_cast<DurationCode>(GetDurationCode());
    order.orderType = static_cast<OrderTypeCode>(GetOrderTypeCode());
    order.price = FieldValue(&m_limit);
    order.isIndexOption = m_controller->IsIndexOption();
    const int stockSide = m_stockSide.GetCurSel();
    const int optionSide = m_optionSide.GetCurSel();
    // The side lists hold their rows in LegAction order, so the index is the code; no selection
    // (-1) becomes LEG_UNKNOWN. In all the leg lists below the stock is first and the option
    // second.
    order.legActions = {stockSide < 0 ? LEG_UNKNOWN : static_cast<LegAction>(stockSide),
                        optionSide < 0 ? LEG_UNKNOWN : static_cast<LegAction>(optionSide)};
    order.legAmounts = {Quantity(m_stockQuantity), Quantity(m_optionQuantity)};
    order.legTexts = {order.symbol, m_optionSymbol};
    const std::int32_t stockId = m_controller->GetInstrumentId();
    // Refused while the option's id is on its way, never sent without it.
    const std::int32_t optionId = m_optionSymbol.empty() || m_idPending ? 0 : m_optionInstrumentId;
    // An id that is not above 0 goes out as -1: stock 5001 with the option's id still pending
    // gives 5001 and -1.
    order.legInstrumentIds = {stockId > 0 ? stockId : -1, optionId > 0 ? optionId : -1};
}
