/*
 * Holds what the order panels share, and the stock panel built on it. A panel's OnInitDialog
 * attaches the controls, fills the boxes and saves the price fields' places; from then on
 * OnOrderTypeChanged rearranges those fields for the chosen order type. Clicking a quote copies
 * its price into the fitting field, and Trade runs from BuildOrder through field validation to the
 * preview. Boxes are paired by position with vectors such as m_orderTypeCodes and m_expirations,
 * so each pair must be refilled together. DBL_MIN marks a value that is not set.
 */
#include "trading/ticket/TavroTicketPanel.h"

#include "core/util/DisplayFormat.h"
#include "core/util/NumberText.h"
#include "platform/dialogs/DataExchange.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tavroticketpanel_detail
{
// Zero counts as unset as well, because Clear resets the shown prices to 0.
bool IsSet(double value)
{
    return value != DBL_MIN && value != 0;
}

void Show(CWnd* window, bool show)
{
    if (window)
        window->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void Place(CWnd* window, const CRect& rect)
{
    // The move is made without a repaint of the window.
    if (window)
        window->MoveWindow(rect, FALSE);
}
} // namespace tavroticketpanel_detail

COLORREF TicketSideColor(const CComboBox* box)
{
    const int index = box ? box->GetCurSel() : -1;
    // With nothing selected there is no side to colour, and -1 is returned in place of a colour.
    if (index < 0)
        return static_cast<COLORREF>(-1);
    // The buys come first in the list. Position 1 is therefore a sell in the stock panel's two
    // entries but still a buy in a list of four.
    const int buyItems = box->GetCount() <= 2 ? 1 : 2;
    return index < buyItems ? GetColorScheme().risingValue : GetColorScheme().fallingValue;
}

CTavroTicketPanel::CTavroTicketPanel(UINT templateId, CWnd* parent, CTavroTradeTicketViewInfo* controller,
                                     bool limitOnly)
    : CMXThemedDialog(templateId, parent), m_controller(controller), m_limitOnly(limitOnly)
{
}

BOOL CTavroTicketPanel::OnInitDialog()
{
    m_trade.SubclassDlgItem(IDC_TRADE, this);
    m_orderType.SubclassDlgItem(IDC_ORDER_TYPE, this);
    m_stop.SubclassDlgItem(IDC_STOP, this);
    m_limit.SubclassDlgItem(IDC_LIMIT, this);
    m_duration.SubclassDlgItem(IDC_DURATION, this);
    CMXThemedDialog::OnInitDialog();
    ApplyColors();
    return TRUE;
}

void CTavroTicketPanel::ApplyColors()
{
    if (m_trade.GetSafeHwnd())
        m_trade.SetFaceColor(GetColorScheme().ticketButtonFace, FALSE);
}

void CTavroTicketPanel::ShowPanel(bool show)
{
    if (GetSafeHwnd())
        ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CTavroTicketPanel::FocusPanel()
{
    if (GetSafeHwnd() && IsWindowVisible())
        SetFocus();
}

bool CTavroTicketPanel::CanCarryOrderType(int code) const
{
    // Answers from the codes last given to SetOrderTypeCodes, so it is false for any code until
    // the box is filled.
    return std::find(m_orderTypeCodes.begin(), m_orderTypeCodes.end(), code) != m_orderTypeCodes.end();
}

void CTavroTicketPanel::SetOrderTypeCodes(std::vector<int> codes)
{
    // The codes and the box entries are kept in the same order, so a box position indexes
    // m_orderTypeCodes; change the list only through here. Resetting the box also drops its
    // selection, which the caller must set again.
    m_orderTypeCodes = std::move(codes);
    m_orderType.ResetContent();
    for (int code : m_orderTypeCodes)
        m_orderType.AddString(OrderTypeDisplayText(code).c_str());
}

void CTavroTicketPanel::FillOrderTypes()
{
    if (m_limitOnly)
        SetOrderTypeCodes({ORDER_TYPE_LIMIT});
    else
        FillAllOrderTypes();
}

void CTavroTicketPanel::FillAllOrderTypes()
{
    SetOrderTypeCodes({ORDER_TYPE_MARKET, ORDER_TYPE_LIMIT, ORDER_TYPE_STOP, ORDER_TYPE_STOP_LIMIT});
}

void CTavroTicketPanel::FillSideCombo(CComboBox& box)
{
    box.ResetContent();
    // Panels use a position in this box directly as a LegAction code, so the actions must be added
    // in code order without gaps.
    for (int code = LEG_BUY_TO_OPEN; code <= LEG_SELL_TO_CLOSE; ++code)
        box.AddString(LegActionDisplayText(code).c_str());
}

void CTavroTicketPanel::FillDurations(CComboBox& box, bool withGoodTillDate)
{
    box.ResetContent();
    box.AddString(DurationDisplayText(DURATION_DAY).c_str());
    box.AddString(DurationDisplayText(DURATION_GOOD_TILL_CANCEL).c_str());
    if (withGoodTillDate)
        box.AddString(DurationDisplayText(DURATION_GOOD_TILL_DATE).c_str());
}

// A code the list does not offer leaves the selection as it was, which UseNetAsPrice depends on.
// The fields are not rearranged here: callers that need it call OnOrderTypeChanged afterwards.
void CTavroTicketPanel::SelectOrderTypeCode(int code)
{
    for (std::size_t i = 0; i < m_orderTypeCodes.size(); ++i)
        if (m_orderTypeCodes[i] == code)
        {
            m_orderType.SetCurSel(static_cast<int>(i));
            return;
        }
}

int CTavroTicketPanel::GetOrderTypeCode() const
{
    // Before the box has a window, or with nothing selected, the type is unset.
    const int index = m_orderType.GetSafeHwnd() ? m_orderType.GetCurSel() : -1;
    if (index < 0 || index >= static_cast<int>(m_orderTypeCodes.size()))
        return ORDER_TYPE_UNSET;
    return m_orderTypeCodes[static_cast<std::size_t>(index)];
}

int CTavroTicketPanel::GetDurationCode() const
{
    // The position itself is the duration code, so a duration box must list its entries in code
    // order from day onwards.
    const int index = m_duration.GetCurSel();
    return index < 0 ? DURATION_UNSET : index;
}

void CTavroTicketPanel::ShowEditMode(bool change)
{
    m_trade.SetWindowText(change ? "Edit" : "Trade");
}

void CTavroTicketPanel::SavePricePlaces()
{
    // The order must match the enum in OnOrderTypeChanged, which indexes m_places by it.
    const int ids[] = {IDC_STOP,        IDC_STOP_LABEL, IDC_LIMIT,
                       IDC_LIMIT_LABEL, IDC_DURATION,   IDC_DURATION_LABEL};
    for (std::size_t i = 0; i < m_places.size(); ++i)
        if (CWnd* item = GetDlgItem(ids[i]))
        {
            item->GetWindowRect(&m_places[i]);
            // Places are kept in the panel's client coordinates, as MoveWindow expects for child
            // windows. They must be taken while the controls still stand where the template put
            // them; after OnOrderTypeChanged they would record moved positions.
            ScreenToClient(&m_places[i]);
        }
}

// Only the price fields the order type needs are shown; the duration moves up beside them.
void CTavroTicketPanel::OnOrderTypeChanged()
{
    using namespace tavroticketpanel_detail;
    // Indexes into m_places, in the order SavePricePlaces stores them.
    enum
    {
        stop,
        stopLabel,
        limit,
        limitLabel,
        duration,
        durationLabel
    };
    // A limit-only panel ignores the box, so its layout holds even when Clear has removed the
    // selection.
    const int code = m_limitOnly ? ORDER_TYPE_LIMIT : GetOrderTypeCode();
    CWnd* stopField = GetDlgItem(IDC_STOP);
    CWnd* stopText = GetDlgItem(IDC_STOP_LABEL);
    CWnd* limitField = GetDlgItem(IDC_LIMIT);
    CWnd* limitText = GetDlgItem(IDC_LIMIT_LABEL);
    CWnd* durationText = GetDlgItem(IDC_DURATION_LABEL);
    bool twoDurations = true;
    switch (code)
    {
    case ORDER_TYPE_LIMIT:
        // The limit field takes the stop field's place and the duration the limit's, leaving no
        // gap where the stop was.
        Place(limitField, m_places[stop]);
        Place(limitText, m_places[stopLabel]);
        Show(limitField, true);
        Show(limitText, true);
        Show(stopField, false);
        Show(stopText, false);
        Place(&m_duration, m_places[limit]);
        Place(durationText, m_places[limitLabel]);
        break;
    case ORDER_TYPE_STOP:
        Place(stopField, m_places[stop]);
        Place(stopText, m_places[stopLabel]);
        Show(stopField, true);
        Show(stopText, true);
        Show(limitField, false);
        Show(limitText, false);
        Place(&m_duration, m_places[limit]);
        Place(durationText, m_places[limitLabel]);
        break;
    case ORDER_TYPE_STOP_LIMIT:
        Place(stopField, m_places[stop]);
        Place(stopText, m_places[stopLabel]);
        Place(limitField, m_places[limit]);
        Place(limitText, m_places[limitLabel]);
        for (CWnd* window : {stopField, stopText, limitField, limitText})
            Show(window, true);
        Place(&m_duration, m_places[duration]);
        Place(durationText, m_places[durationLabel]);
        break;
    // Market orders and an empty selection come here: no price is needed, so the duration moves to
    // the first place and offers day only.
    default:
        for (CWnd* window : {stopField, stopText, limitField, limitText})
            Show(window, false);
        Place(&m_duration, m_places[stop]);
        Place(durationText, m_places[stopLabel]);
        twoDurations = false;
        break;
    }
    // Refilling resets the choice to day, so a duration taken from an existing order must be set
    // after this call.
    m_duration.ResetContent();
    m_duration.AddString(DurationDisplayText(DURATION_DAY).c_str());
    if (twoDurations)
        m_duration.AddString(DurationDisplayText(DURATION_GOOD_TILL_CANCEL).c_str());
    m_duration.SetCurSel(0);
}

void CTavroTicketPanel::UseQuoteAsPrice(double value)
{
    if (!tavroticketpanel_detail::IsSet(value))
        return;
    // The single order type needs no choice, and its price always goes to the limit field.
    if (m_limitOnly)
    {
        SetEditValue(&m_limit, value);
        return;
    }
    switch (GetOrderTypeCode())
    {
    case ORDER_TYPE_LIMIT:
    case ORDER_TYPE_STOP_LIMIT:
        SetEditValue(&m_limit, value);
        break;
    case ORDER_TYPE_STOP:
        SetEditValue(&m_stop, value);
        break;
    // A market order, or none chosen, cannot hold a price. Clicking an ask of 25.40 therefore
    // turns it into a limit order at 25.40, and OnOrderTypeChanged then shows the limit field.
    default:
        SelectOrderTypeCode(ORDER_TYPE_LIMIT);
        SetEditValue(&m_limit, value);
        OnOrderTypeChanged();
        break;
    }
}

bool CTavroTicketPanel::UseNetAsPrice(double value)
{
    if (!tavroticketpanel_detail::IsSet(value))
        return false;
    // The sign picks the type and the field gets the size: a net of -1.35 becomes a debit of 1.35,
    // a net of 1.35 a credit of 1.35. A net of exactly zero was already turned away above.
    const int wanted = value > 0 ? ORDER_TYPE_CREDIT : ORDER_TYPE_DEBIT;
    bool changed = false;
    if (GetOrderTypeCode() != wanted)
    {
        const int before = GetOrderTypeCode();
        SelectOrderTypeCode(wanted);
        // True only if the selection really moved. When the list does not offer the wanted type
        // the old one stays and the result is false, though the price is still filled in.
        changed = GetOrderTypeCode() != before;
    }
    SetEditValue(&m_limit, std::fabs(value));
    return changed;
}

double CTavroTicketPanel::FieldValue(CWnd* field)
{
    if (field == nullptr)
        return DBL_MIN;
    std::string text;
    field->GetWindowText(text);
    // A field that is empty or holds only spaces and tabs gives DBL_MIN, which keeps a blank apart
    // from a typed zero.
    if (text.find_first_not_of(" \t") == std::string::npos)
        return DBL_MIN;
    return GetEditValue(field);
}

void CTavroTicketPanel::SetPriceText(int id, double value)
{
    SetDlgItemText(id, value == DBL_MIN ? "" : NumberToText(value, 2).c_str());
}

void CTavroTicketPanel::LoadExpirations()
{
    // Without an option list the expirations end up empty, and FillExpirationBox then leaves its
    // box alone.
    m_expirations.clear();
    if (COptionList* list = m_controller->GetOptionList())
        list->GetExpirations(m_expirations, false);
}

void CTavroTicketPanel::FillExpirationBox(CComboBox& box)
{
    if (m_expirations.empty())
        return;
    box.ResetContent();
    // One entry per expiration in the same order, so the box position can index m_expirations.
    for (std::int32_t expiration : m_expirations)
    {
        std::string text;
        FormatExpiryDate(text, expiration, false);
        box.AddString(text.c_str());
    }
}

void CTavroTicketPanel::SelectExpiration(CComboBox& box, std::int32_t expiration)
{
    // An expiration that is not listed clears the selection, unlike SelectOrderTypeCode, which
    // keeps the old one.
    int index = -1;
    for (std::size_t i = 0; i < m_expirations.size(); ++i)
        if (m_expirations[i] == expiration)
            index = static_cast<int>(i);
    box.SetCurSel(index);
}

void CTavroTicketPanel::LoadStrikes(int expirationIndex, std::vector<double>& strikes, CComboBox& box)
{
    // Both are emptied before the checks, so a bad index or a missing option list leaves no
    // strikes of another expiration to choose from.
    strikes.clear();
    box.ResetContent();
    COptionList* list = m_controller->GetOptionList();
    if (list == nullptr || expirationIndex < 0 || expirationIndex >= static_cast<int>(m_expirations.size()))
        return;
    // The vector keeps the exact strikes while the box shows formatted text; both keep the same
    // order.
    list->GetStrikesForExpiration(strikes, m_expirations[static_cast<std::size_t>(expirationIndex)]);
    for (double strike : strikes)
    {
        std::string text;
        FormatPrice(text, strike, 2);
        box.AddString(text.c_str());
    }
}

double CTavroTicketPanel::GetSelectedStrike(const std::vector<double>& strikes, const CComboBox& box)
{
    const int index = box.GetCurSel();
    // The number comes from the vector and not from the box's text, so it still compares equal to
    // the listed strike. DBL_MIN means no strike is selected.
    return index >= 0 && index < static_cast<int>(strikes.size()) ? strikes[static_cast<std::size_t>(index)]
                                                                  : DBL_MIN;
}

void CTavroTicketPanel::SelectStrike(const std::vector<double>& strikes, CComboBox& box, double strike)
{
    int index = -1;
    if (strike != DBL_MIN)
        for (std::size_t i = 0; i < strikes.size(); ++i)
            if (strikes[i] == strike)
                index = static_cast<int>(i);
    box.SetCurSel(index);
}

void CTavroTicketPanel::ShowInstrumentWait(bool waiting)
{
    // Callers repeat the same state freely, so the throbber is touched only when it changes; each
    // start made here gets a single stop.
    if (waiting != m_instrumentWaitShown)
    {
        m_instrumentWaitShown = waiting;
        if (waiting)
            m_controller->StartThrobber();
        else
            m_controller->StopThrobber();
    }
    // The throbber follows the wait even without a window; only the button needs one.
    CWnd* trade = GetSafeHwnd() ? GetDlgItem(IDC_TRADE) : nullptr;
    if (trade == nullptr)
        return;
    // m_tradeHeld records that the wait disabled Trade. A button that was already disabled for
    // another reason, as after Clear, is not marked and so is not enabled when the wait ends.
    if (waiting && trade->IsWindowEnabled())
    {
        m_tradeHeld = true;
        trade->EnableWindow(FALSE);
    }
    else if (!waiting && m_tradeHeld)
    {
        m_tradeHeld = false;
        trade->EnableWindow(TRUE);
    }
}

void CTavroTicketPanel::DoDataExchange(CDataExchange* dx)
{
    CMXThemedDialog::DoDataExchange(dx);
    if (!dx->m_bSaveAndValidate)
        return; // the panel shows its values itself
    ExchangeQuantities(dx);
    // The prices the order type shows; the panel itself may be hidden while a test or a
    // population reads it.
    for (CEditNumber* price : {&m_stop, &m_limit})
        if (price->GetSafeHwnd() != nullptr && (price->GetStyle() & WS_VISIBLE) != 0)
            ExchangePrice(dx, *price);
}

void CTavroTicketPanel::ExchangeQuantity(CDataExchange* dx, CEditNumber& field)
{
    // A field without a window or with its visible style off, such as that of an unused leg, is
    // not checked.
    if (field.GetSafeHwnd() == nullptr || (field.GetStyle() & WS_VISIBLE) == 0)
        return;
    // The number read here serves only the range check and is then dropped; the order gets its
    // quantity from BuildOrder. A quantity of 0 is refused, since the range starts at 1.
    double quantity = 0;
    DDX_EditNumber(dx, field, quantity);
    DDV_MinMaxDouble(dx, quantity, 1, kMaxOrderQuantity);
}

void CTavroTicketPanel::ExchangePrice(CDataExchange* dx, CEditNumber& field)
{
    double price = 0;
    DDX_EditNumber(dx, field, price);
    // Where the field allows negatives, a price is checked by size on its own side of zero: -1.35
    // must lie between -kMaxOrderPrice and -kMinOrderPrice. A single range across zero would let
    // through prices smaller than the minimum.
    if (field.AllowsNegative() && price < 0)
        DDV_MinMaxDouble(dx, price, -kMaxOrderPrice, -kMinOrderPrice); // a net credit priced by hand
    else
        DDV_MinMaxDouble(dx, price, kMinOrderPrice, kMaxOrderPrice);
}

void CTavroTicketPanel::OnTrade()
{
    if (IsWaitingForInstrument())
        return; // the button is disabled meanwhile; a key press may still get here
    OrderTicketData order;
    BuildOrder(order); // says what is wrong with the legs itself
    if (!UpdateData(TRUE))
        return; // the refused field is named and has the focus
    if (!order.IsValid())
    {
        m_controller->ShowMessage("Invalid Ticket");
        return;
    }
    // Only a preview closed with OK finishes the trade; otherwise the ticket keeps its entries.
    if (m_controller->RunPreview(order) == IDOK)
        m_controller->OnTradeDone();
}

BOOL CTavroTicketPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == BN_CLICKED)
    {
        switch (id)
        {
        case IDC_TRADE:
            OnTrade();
            return TRUE;
        // The quote displays are buttons, and a click uses the stored price rather than the
        // rounded text on the button.
        case IDC_BID:
            UseQuoteAsPrice(m_bid);
            return TRUE;
        case IDC_ASK:
            UseQuoteAsPrice(m_ask);
            return TRUE;
        case IDC_LAST:
            UseQuoteAsPrice(m_last);
            return TRUE;
        case IDC_MID:
            UseQuoteAsPrice(m_mid);
            return TRUE;
        // Enter and Escape reach a dialog as these ids, and its default handling would end it.
        case IDOK:
        case IDCANCEL:
            return TRUE; // a panel never closes
        default:
            break;
        }
    }
    if (code == CBN_SELCHANGE && id == IDC_ORDER_TYPE)
    {
        OnOrderTypeChanged();
        return TRUE;
    }
    return CMXThemedDialog::OnCommand(wParam, lParam);
}

// ---- The stock panel -----------------------------------------------------------------------

CTavroEquityPanel::CTavroEquityPanel(CWnd* parent, CTavroTradeTicketViewInfo* controller)
    : CTavroTicketPanel(kTemplateId, parent, controller, false),
      m_side([](CMXColorStripeComboBox* box) { return TicketSideColor(box); })
{
}

BOOL CTavroEquityPanel::OnInitDialog()
{
    m_side.SubclassDlgItem(IDC_SIDE, this);
    m_quantity.SubclassDlgItem(IDC_QUANTITY, this);
    CTavroTicketPanel::OnInitDialog();
    m_side.ResetContent();
    // Buy must come before Sell: BuildOrder adds the position to LEG_BUY, and TicketSideColor
    // takes the first entry as the buy.
    m_side.AddString("Buy");
    m_side.AddString("Sell");
    FillOrderTypes();
    AddSeparatorAt(IDC_SEPARATOR_1);
    AddSeparatorAt(IDC_SEPARATOR_2);
    SetBandTop(IDC_SEPARATOR_2);
    SavePricePlaces();
    OnOrderTypeChanged();
    return TRUE;
}

void CTavroEquityPanel::Clear()
{
    // Zeroed even without a window, so that an old price can neither be used nor hide an equal new
    // one.
    m_last = m_bid = m_ask = m_mid = 0;
    if (!GetSafeHwnd())
        return;
    for (int id : {IDC_BID, IDC_ASK, IDC_LAST, IDC_MID, IDC_QUANTITY, IDC_STOP, IDC_LIMIT})
        SetDlgItemText(id, "");
    for (int id : {IDC_TRADE, IDC_SIDE, IDC_QUANTITY, IDC_STOP, IDC_LIMIT, IDC_ORDER_TYPE, IDC_DURATION})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(FALSE);
    m_side.SetCurSel(-1);
    m_orderType.SetCurSel(-1);
    m_duration.SetCurSel(-1);
    // With no type selected this hides both price fields.
    OnOrderTypeChanged();
}

void CTavroEquityPanel::Populate()
{
    if (!GetSafeHwnd())
        return;
    for (int id : {IDC_TRADE, IDC_SIDE, IDC_QUANTITY, IDC_STOP, IDC_LIMIT, IDC_ORDER_TYPE, IDC_DURATION})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(TRUE);
    // A fresh ticket starts as a market buy of 100; a waiting leg below replaces these values.
    m_side.SetCurSel(0);
    SetEditValue(&m_quantity, 100);
    SelectOrderTypeCode(ORDER_TYPE_MARKET);
    OnOrderTypeChanged();
    SetDlgItemText(IDC_STOP, "");
    SetDlgItemText(IDC_LIMIT, "");

    CTavroTradeTicketViewInfo& c = *m_controller;
    if (c.pendingLegs.size() == 1)
    {
        int action = c.pendingLegs.front().action;
        // A stock order has no opening or closing side, so both kinds of buy become LEG_BUY and
        // both kinds of sell LEG_SELL. A leg marked buy to close thus selects Buy.
        if (action == LEG_BUY_TO_OPEN || action == LEG_BUY_TO_CLOSE)
            action = LEG_BUY;
        else if (action == LEG_SELL_TO_OPEN || action == LEG_SELL_TO_CLOSE)
            action = LEG_SELL;
        m_side.SetCurSel(action == LEG_SELL ? 1 : 0);
        SetEditValue(&m_quantity, c.pendingLegs.front().amount);
        c.pendingLegs.clear();
        const bool change = c.GetOrderNumber() != 0;
        // For a new market order the defaults already fit; otherwise the type is selected and the
        // fields rearranged before the prices go in.
        if (change || c.pendingOrderType != ORDER_TYPE_MARKET)
        {
            SelectOrderTypeCode(c.pendingOrderType);
            OnOrderTypeChanged();
            SetEditValue(&m_limit, c.pendingLimitPrice);
            SetEditValue(&m_stop, c.pendingStopPrice);
        }
        if (change)
        {
            // Set only now because OnOrderTypeChanged above put the duration back to day.
            m_duration.SetCurSel(c.pendingDuration);
            // Changing an existing order leaves its side, quantity and type fixed, with the prices
            // and duration still open.
            for (int id : {IDC_SIDE, IDC_QUANTITY, IDC_ORDER_TYPE})
                GetDlgItem(id)->EnableWindow(FALSE);
            ShowEditMode(true);
            return;
        }
    }
    ShowEditMode(false);
}

void CTavroEquityPanel::OnQuote(int fieldId, double value)
{
    auto show = [this](double& shown, double value, int id)
    {
        // An unchanged price is not written again. Unlike on the option panel, DBL_MIN is accepted
        // here and blanks the button.
        if (value == shown)
            return false;
        shown = value;
        SetPriceText(id, value);
        return true;
    };
    switch (fieldId)
    {
    case SSX_LAST:
        show(m_last, value, IDC_LAST);
        break;
    case SSX_BID:
    case SSX_ASK:
        show(fieldId == SSX_BID ? m_bid : m_ask, value, fieldId == SSX_BID ? IDC_BID : IDC_ASK);
        // Worked out after either side changes, once both are set: a bid of 10.00 and an ask of
        // 10.04 give 10.02.
        if (m_bid != 0 && m_bid != DBL_MIN && m_ask != 0 && m_ask != DBL_MIN)
            show(m_mid, (m_bid + m_ask) / 2, IDC_MID);
        break;
    default:
        break;
    }
}

void CTavroEquityPanel::BuildOrder(OrderTicketData& order)
{
    order.kind = ORDER_KIND_STOCK;
    order.instrumentId = m_controller->GetInstrumentId();
    order.symbol = order.description = m_controller->GetSymbol();
    order.accountKey = m_controller->GetAccountKey();
    order.orderId = m_controller->GetOrderNumber();
    order.orderType = static_cast<OrderTypeCode>(GetOrderTypeCode());
    order.duration = static_cast<DurationCode>(GetDurationCode());
    // Position 0 becomes LEG_BUY and 1 the code after it; with nothing selected the order gets no
    // leg action.
    const int side = m_side.GetCurSel();
    if (side >= 0)
        order.legActions = {static_cast<LegAction>(side + LEG_BUY)};
    order.price = FieldValue(&m_limit);
    order.stopPrice = FieldValue(&m_stop);
    order.amount = FieldValue(&m_quantity);
}
