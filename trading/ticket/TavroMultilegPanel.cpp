/*
 * Runs the entry of an option spread order of two to four legs, where a leg is one row of controls
 * plus a streaming quote. Choosing an expiration, strike and right finds the option in the chain,
 * asks for its instrument id and subscribes its quote. The feed's callback only sets pending bits
 * and posts one window message; the handler of that message reads the snapshots, updates the row
 * texts and recomputes the net. The row locks guard the quote handles and row bits, and the
 * panel's lock guards its own bits and window handle. Populate resets the rows before it applies
 * pending legs, and BuildOrder turns filled rows into the order.
 */
#include "trading/ticket/TavroMultilegPanel.h"

#include "core/util/DisplayFormat.h"
#include "trading/ticket/TicketNet.h"

#include <cmath>

namespace tavromultilegpanel_detail
{
// The layout code also clamps to a literal 4 and expects one separator per row, so a different
// limit needs those places, the row base ids and the dialog template changed together.
constexpr int kMaxLegs = 4;
// Lower controls that follow the last visible leg (the stop field stays hidden).
const int kLowerIds[] = {CTavroMultilegPanel::IDC_ORDER_TYPE_LABEL,
                         CTavroTicketPanel::IDC_ORDER_TYPE,
                         CTavroTicketPanel::IDC_STOP,
                         CTavroTicketPanel::IDC_STOP_LABEL,
                         CTavroTicketPanel::IDC_LIMIT,
                         CTavroTicketPanel::IDC_LIMIT_LABEL,
                         CTavroTicketPanel::IDC_DURATION,
                         CTavroTicketPanel::IDC_DURATION_LABEL,
                         CTavroMultilegPanel::IDC_NET_LABEL,
                         2285,
                         2286,
                         2287,
                         2288,
                         2289,
                         2290,
                         CTavroTicketPanel::IDC_TRADE};

// DBL_MIN marks a price that has not arrived. It is the smallest positive normalized double, not a
// negative number, so 0 and negative nets still count as known values.
bool Known(double value)
{
    return value != DBL_MIN;
}

std::string PriceText(double value)
{
    std::string text;
    FormatPrice(text, value, 2);
    return text;
}
} // namespace tavromultilegpanel_detail

// ---- One leg line ---------------------------------------------------------------------------

TicketLegRow::TicketLegRow() : m_side([](CMXColorStripeComboBox* box) { return TicketSideColor(box); }) {}

// A row's controls are addressed as its base id plus a fixed offset, which lets one class serve
// all the rows. The base id must be stored before the first Id() call below.
void TicketLegRow::Attach(CTavroMultilegPanel* panel, int baseId)
{
    m_panel = panel;
    m_baseId = baseId;
    m_expiration.SubclassDlgItem(Id(EXPIRATION), panel);
    m_strike.SubclassDlgItem(Id(STRIKE), panel);
    m_callPut.SubclassDlgItem(Id(CALL_PUT), panel);
    m_side.SubclassDlgItem(Id(SIDE), panel);
    m_quantity.SubclassDlgItem(Id(QUANTITY), panel);
    m_add.SubclassDlgItem(Id(ADD), panel);
    m_remove.SubclassDlgItem(Id(REMOVE), panel);
}

// Rows without an option are skipped, so the quantity left in an unused or hidden row takes no
// part in the exchange.
void CTavroMultilegPanel::ExchangeQuantities(CDataExchange* dx)
{
    for (TicketLegRow& row : m_rows)
        if (!row.GetOptionSymbol().empty())
            ExchangeQuantity(dx, row.m_quantity);
}

// A blank or whitespace-only field counts as 0 and is not passed to GetEditValue. The casts are
// there because the window calls are not const, while BuildOrder and RecomputeNet read rows
// through const references.
double TicketLegRow::GetQuantity() const
{
    std::string text;
    const_cast<CEditNumber&>(m_quantity).GetWindowText(text);
    if (text.find_first_not_of(" \t") == std::string::npos)
        return 0;
    return GetEditValue(const_cast<CEditNumber*>(&m_quantity));
}

// Tells a row the user has begun from an untouched one. The call/put choice alone does not count:
// BuildOrder treats such a row as empty, whereas a row with an expiration or a strike but no
// option is refused.
bool TicketLegRow::HasSelections() const
{
    return m_expiration.GetCurSel() >= 0 || m_strike.GetCurSel() >= 0;
}

// The handle is tested and used under the row's lock, because the feed callback takes the same
// lock to compare it.
bool TicketLegRow::IsRequesting()
{
    std::unique_lock guard(m_lock);
    return m_quote != nullptr && m_quote->GetState() == SNAPSHOT_REQUESTED;
}

// Takes the handle out under the row's lock and unsubscribes it after: the feed may be
// delivering to this row, and its callback takes the same lock.
void TicketLegRow::DropQuote()
{
    CSnapshot* quote = nullptr;
    {
        std::unique_lock guard(m_lock);
        quote = m_quote;
        m_quote = nullptr;
        m_pending = 0;
    }
    if (quote && m_panel)
        m_panel->Controller().GetFeed().UnsubscribeSnapshot(quote, &CTavroMultilegPanel::OnQuoteEvent,
                                                            reinterpret_cast<FeedUserWord>(m_panel));
}

void TicketLegRow::ClearQuoteTexts()
{
    for (int offset : {LAST_TEXT, BID_TEXT, ASK_TEXT, MID_TEXT})
        m_panel->SetDlgItemText(Id(offset), "");
}

// Returns the row to its defaults: no option, buy to open, quantity 1. The quote goes first so
// that no further event matches this row. The data is reset even when there is no window; only the
// controls need one. The strikes are emptied because they belong to one expiration, while the list
// of expirations stays and merely loses its selection.
void TicketLegRow::ClearRow()
{
    DropQuote();
    m_optionSymbol.clear();
    m_instrumentId = 0;
    m_idPending = false;
    m_last = m_bid = m_ask = m_mid = DBL_MIN;
    if (m_panel)
        m_panel->ShowLegWait();
    if (!m_panel || !m_panel->GetSafeHwnd())
        return;
    m_expiration.SetCurSel(-1);
    m_callPut.SetCurSel(-1);
    m_strikes.clear();
    m_strike.ResetContent();
    m_side.SetCurSel(LEG_BUY_TO_OPEN);
    SetEditValue(&m_quantity, 1);
    ClearQuoteTexts();
}

// Moves a leg, with its live subscription, into this row and leaves the other row cleared. This
// row must hold no quote of its own: its handle is overwritten without being unsubscribed. The
// callers meet this by clearing the target first or by filling it only after its own content has
// moved on.
void TicketLegRow::MoveRowFrom(TicketLegRow& other)
{
    {
        // Both locks are held so that the callback never finds the handle in neither row or in
        // both. The callback itself holds one row lock at a time, so it cannot block against this
        // pair.
        std::unique_lock mine(m_lock);
        std::unique_lock theirs(other.m_lock);
        m_quote = other.m_quote;
        m_pending = other.m_pending;
        other.m_quote = nullptr;
        other.m_pending = 0;
    }
    m_optionSymbol = std::move(other.m_optionSymbol);
    m_instrumentId = other.m_instrumentId;
    m_idPending = other.m_idPending;
    m_last = other.m_last;
    m_bid = other.m_bid;
    m_ask = other.m_ask;
    m_mid = other.m_mid;
    for (int offset : {LAST_TEXT, BID_TEXT, ASK_TEXT, MID_TEXT})
    {
        std::string text;
        m_panel->GetDlgItemText(other.Id(offset), text);
        m_panel->SetDlgItemText(Id(offset), text.c_str());
    }
    m_strikes = other.m_strikes;
    m_strike.ResetContent();
    for (double strike : m_strikes)
        m_strike.AddString(tavromultilegpanel_detail::PriceText(strike).c_str());
    // The rows' expiration boxes are filled from the same panel list, so an equal count is taken
    // to mean equal entries and the refill is skipped.
    if (m_expiration.GetCount() != other.m_expiration.GetCount())
    {
        m_expiration.ResetContent();
        for (int i = 0; i < other.m_expiration.GetCount(); ++i)
        {
            std::string text;
            other.m_expiration.GetLBText(i, text);
            m_expiration.AddString(text.c_str());
        }
    }
    // SetCurSel sends no CBN_SELCHANGE, so restoring the selections does not run SelectOption or
    // drop the quote that was just moved.
    m_expiration.SetCurSel(other.m_expiration.GetCurSel());
    m_strike.SetCurSel(other.m_strike.GetCurSel());
    m_callPut.SetCurSel(other.m_callPut.GetCurSel());
    m_side.SetCurSel(other.m_side.GetCurSel());
    std::string quantity;
    other.m_quantity.GetWindowText(quantity);
    m_quantity.SetWindowText(quantity.c_str());
    // The moved handle is already out of the other row: clearing it drops nothing.
    other.ClearRow();
}

// Returns true when the selections name an option of the chain, whether new or already shown. On
// false the row still holds its previous option, so callers reacting to a user's change must
// follow with ForgetRowOption.
bool TicketLegRow::SelectOption()
{
    CTavroTradeTicketViewInfo& controller = m_panel->Controller();
    COptionList* list = controller.GetOptionList();
    const auto& expirations = m_panel->Expirations();
    const int expiration = m_expiration.GetCurSel();
    const int index = m_strike.GetCurSel();
    const int callPut = m_callPut.GetCurSel();
    if (list == nullptr || expiration < 0 || expiration >= static_cast<int>(expirations.size()) ||
        index < 0 || index >= static_cast<int>(m_strikes.size()) || callPut < 0)
        return false;
    // Index 0 of the right box is "Call", in the order OnInitDialog adds the entries, so callPut
    // == 0 asks for a call.
    const COption* option = list->FindOption(expirations[static_cast<std::size_t>(expiration)],
                                             m_strikes[static_cast<std::size_t>(index)], callPut == 0);
    if (option == nullptr)
        return false;
    // Choosing the same option again keeps the running subscription, the shown prices and the
    // instrument id.
    if (option->symbol == m_optionSymbol)
        return true;
    m_optionSymbol = option->symbol;
    m_panel->RequestRowInstrumentId(*this);
    ClearQuoteTexts();
    DropQuote();
    m_last = m_bid = m_ask = m_mid = DBL_MIN;
    IDataFeed& feed = controller.GetFeed();
    CSnapshot* quote = feed.GetSnapshot(m_optionSymbol, SNAPSHOT_MODE_STREAMING);
    // The handle is stored before subscribing because OnQuoteEvent finds the row by comparing
    // handles; an event that came before the assignment would match no row and be lost. The lock
    // is released before the feed is called, since a callback would need it.
    if (quote)
    {
        {
            std::unique_lock guard(m_lock);
            m_quote = quote;
        }
        controller.StartThrobber();
        feed.SubscribeSnapshot(quote, &CTavroMultilegPanel::OnQuoteEvent,
                               reinterpret_cast<FeedUserWord>(m_panel));
    }
    return true;
}

// Shows the fields whose bits are pending and returns whether the bid or ask changed. A new last
// price alone returns false, because the net is built from bid, ask and mid only.
bool TicketLegRow::ShowRowQuotes()
{
    using namespace tavromultilegpanel_detail;
    std::uint32_t pending = 0;
    CSnapshot* quote = nullptr;
    {
        // Bits are taken and zeroed in one locked step, so an event arriving during the read below
        // sets them afresh and is not wiped out.
        std::unique_lock guard(m_lock);
        pending = m_pending;
        m_pending = 0;
        quote = m_quote;
    }
    if (quote == nullptr)
        return false;
    const auto [last, bid, ask] = ticket_quote::Read(*quote);
    auto take = [this](double& shown, double value, int offset)
    {
        // An unknown value leaves the previous price on display, and an equal one avoids a
        // needless redraw.
        if (!Known(value) || value == shown)
            return false;
        shown = value;
        m_panel->SetDlgItemText(Id(offset), PriceText(value).c_str());
        return true;
    };
    if (pending & ROW_LAST)
        take(m_last, last, LAST_TEXT);
    bool changed = false;
    if (pending & ROW_BID)
        changed |= take(m_bid, bid, BID_TEXT);
    if (pending & ROW_ASK)
        changed |= take(m_ask, ask, ASK_TEXT);
    // The mid needs both sides known and nonzero: a bid of 1.20 and an ask of 1.30 give 1.25.
    if (changed && Known(m_bid) && Known(m_ask) && m_bid != 0 && m_ask != 0)
        take(m_mid, (m_bid + m_ask) / 2, MID_TEXT);
    return changed;
}

void TicketLegRow::ShowControls(bool show)
{
    for (int offset = 0; offset <= LAST_OFFSET; ++offset)
        if (CWnd* item = m_panel->GetDlgItem(Id(offset)))
            item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The remove button is not in this list; Populate enables it separately.
void TicketLegRow::EnableInputs(bool enable)
{
    for (int offset : {EXPIRATION, STRIKE, CALL_PUT, SIDE, QUANTITY, ADD})
        if (CWnd* item = m_panel->GetDlgItem(Id(offset)))
            item->EnableWindow(enable ? TRUE : FALSE);
}

// ---- The panel ------------------------------------------------------------------------------

CTavroMultilegPanel::CTavroMultilegPanel(CWnd* parent, CTavroTradeTicketViewInfo* controller)
    : CTavroTicketPanel(kTemplateId, parent, controller, true)
{
}

// The subscriptions carry this panel's address as their user word, so they have to be ended before
// the rows and locks are destroyed.
CTavroMultilegPanel::~CTavroMultilegPanel()
{
    for (TicketLegRow& row : m_rows)
        row.DropQuote();
}

// Sets up the controls, then measures the template as designed with all four legs. These
// measurements are the fixed base of later layouts, so they must be taken before the first
// RelayoutByLegs moves anything.
BOOL CTavroMultilegPanel::OnInitDialog()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].Attach(this, kRowBaseIds[i]);
    CTavroTicketPanel::OnInitDialog();
    {
        // The callback reads m_window under this lock to decide whether it can post.
        std::unique_lock guard(m_lock);
        m_window = GetSafeHwnd();
    }
    m_ids.SetTarget(GetSafeHwnd(), kInstrumentIdMessage);
    FillDurations(m_duration, false);
    // A spread's limit is a net price: negative for a credit, as the body sends it.
    m_limit.SetAllowNegative(true);
    // A spread's net price goes out as a limit, or, from the net buttons, as the debit or
    // credit the net's sign names.
    SetOrderTypeCodes({ORDER_TYPE_LIMIT, ORDER_TYPE_DEBIT, ORDER_TYPE_CREDIT});
    for (TicketLegRow& row : m_rows)
    {
        row.m_callPut.ResetContent();
        row.m_callPut.AddString("Call");
        row.m_callPut.AddString("Put");
        FillSideCombo(row.m_side);
    }
    SavePricePlaces();
    for (int id : tavromultilegpanel_detail::kLowerIds)
        if (CWnd* item = GetDlgItem(id))
        {
            CRect place;
            item->GetWindowRect(&place);
            ScreenToClient(&place);
            m_lowerPlaces.emplace_back(id, place);
        }
    // Gives the height halfway between the bottom of the upper row's quantity and the top of the
    // lower control: a bottom of 50 and a top of 60 give 55. It relies on the quantity's id being
    // the side's id plus one.
    auto between = [this](int upper, int lower)
    {
        CRect a, b;
        GetDlgItem(upper)->GetWindowRect(&a);
        GetDlgItem(lower)->GetWindowRect(&b);
        ScreenToClient(&a);
        ScreenToClient(&b);
        // A drop-down box reports its list's height: its edit line is as high as the quantity's.
        CRect quantity;
        GetDlgItem(upper + 1)->GetWindowRect(&quantity);
        ScreenToClient(&quantity);
        return (quantity.bottom + b.top) / 2;
    };
    for (int i = 0; i < 3; ++i)
        m_separators.push_back(between(m_rows[i].Id(TicketLegRow::SIDE), m_rows[i + 1].Id(0)));
    m_separators.push_back(between(m_rows[3].Id(TicketLegRow::SIDE), IDC_ORDER_TYPE_LABEL));
    for (std::size_t i = 0; i < m_separators.size(); ++i)
        AddSeparatorBetween(m_rows[i].Id(TicketLegRow::QUANTITY),
                            i + 1 < m_rows.size() ? m_rows[i + 1].Id(0) : IDC_ORDER_TYPE_LABEL);
    CRect client;
    GetClientRect(&client);
    // The space below the last separator is the same for any number of legs. With separators at
    // 50, 90, 130 and 170 and a client height of 400 the margin is 230, so two legs need 90 + 230
    // = 320.
    m_bottomMargin = client.Height() - m_separators.back();
    for (int i = 2; i < tavromultilegpanel_detail::kMaxLegs; ++i)
        m_rows[static_cast<std::size_t>(i)].ShowControls(false);
    RelayoutByLegs();
    return TRUE;
}

// Day is the only duration offered here, so the flag of the base signature is ignored.
void CTavroMultilegPanel::FillDurations(CComboBox& box, bool)
{
    box.ResetContent();
    box.AddString(DurationDisplayText(DURATION_DAY).c_str());
}

// Every code this list offers carries its price in the limit field; the duration is a day.
void CTavroMultilegPanel::OnOrderTypeChanged()
{
    const int selection = m_duration.GetCurSel();
    FillDurations(m_duration, false);
    m_duration.SetCurSel(selection < 0 ? -1 : 0);
    RelayoutByLegs();
}

// Returns 0 until OnInitDialog has measured the separators. Counts outside 2 to 4 are clamped, and
// separator n - 1 lies below leg n.
int CTavroMultilegPanel::GetHeightForLegs(int legs) const
{
    if (m_separators.size() < 4)
        return 0;
    const int index = std::clamp(legs, 2, 4) - 1;
    return m_separators[static_cast<std::size_t>(index)] + m_bottomMargin;
}

// Places the lower controls, the band and the frame for the visible legs. It starts from the saved
// template positions and not from the current ones, so repeated calls do not add up.
void CTavroMultilegPanel::RelayoutByLegs()
{
    if (!GetSafeHwnd() || m_separators.size() < 4)
        return;
    const int below = m_separators[static_cast<std::size_t>(std::clamp(m_visibleLegs, 2, 4) - 1)];
    // The shift is zero for four legs and moves the controls up for fewer: with separators at 90
    // below leg two and 170 below leg four it is -80.
    const int offset = below - m_separators.back();
    const std::vector<std::pair<int, CRect>> fromPrice = {{IDC_LIMIT, m_places[0]},
                                                          {IDC_LIMIT_LABEL, m_places[1]},
                                                          {IDC_DURATION, m_places[2]},
                                                          {IDC_DURATION_LABEL, m_places[3]}};
    for (const auto& [id, place] : m_lowerPlaces)
    {
        CRect rect = place;
        // The limit takes the stop field's place and the duration the limit's.
        for (const auto& [movedId, movedPlace] : fromPrice)
            if (movedId == id)
                rect = movedPlace;
        rect.OffsetRect(0, offset);
        // Moving without a repaint avoids drawing intermediate positions; the Invalidate at the
        // end redraws the panel once.
        if (CWnd* item = GetDlgItem(id))
            item->MoveWindow(rect, FALSE);
    }
    for (int id : {IDC_STOP, IDC_STOP_LABEL})
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(SW_HIDE);
    for (int id : {IDC_LIMIT, IDC_LIMIT_LABEL})
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(SW_SHOW);
    SetBandTopAt(below);
    m_controller->FitFrameToPanel(below + m_bottomMargin);
    Invalidate();
}

// Besides blanking the texts, this resets the remembered values, so the next computed net differs
// from them and is written again.
void CTavroMultilegPanel::ClearNet()
{
    m_netBid = m_netAsk = m_netMid = DBL_MIN;
    for (int id : {IDC_NET_LABEL, IDC_NET_BID, IDC_NET_ASK, IDC_NET_MID})
        SetDlgItemText(id, "");
}

// Empties the panel for a state without an instrument and disables entry. Rows, expirations and
// net values are reset even if the window does not exist yet; what follows the handle check
// touches controls.
void CTavroMultilegPanel::Clear()
{
    m_visibleLegs = 2;
    for (TicketLegRow& row : m_rows)
        row.ClearRow();
    m_expirations.clear();
    m_netBid = m_netAsk = m_netMid = DBL_MIN;
    if (!GetSafeHwnd())
        return;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        m_rows[i].m_expiration.ResetContent();
        m_rows[i].EnableInputs(false);
        if (i >= 2)
            m_rows[i].ShowControls(false);
    }
    SetDlgItemText(IDC_LIMIT, "");
    ClearNet();
    for (int id : {IDC_TRADE, IDC_LIMIT, IDC_ORDER_TYPE, IDC_DURATION})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(FALSE);
    m_orderType.SetCurSel(-1);
    m_duration.SetCurSel(-1);
    RelayoutByLegs();
}

// Prepares the panel for the controller's current instrument. The rows are cleared and given their
// expirations before pending legs are applied, because selecting a leg needs a filled list.
void CTavroMultilegPanel::Populate()
{
    if (!GetSafeHwnd())
        return;
    m_netBid = m_netAsk = m_netMid = DBL_MIN;
    m_last = m_bid = m_ask = m_mid = DBL_MIN;
    for (int id : {IDC_TRADE, IDC_LIMIT, IDC_ORDER_TYPE, IDC_DURATION})
        GetDlgItem(id)->EnableWindow(TRUE);
    SelectOrderTypeCode(ORDER_TYPE_LIMIT);
    FillDurations(m_duration, false);
    m_duration.SetCurSel(0);
    SetDlgItemText(IDC_LIMIT, "");
    LoadExpirations();
    for (TicketLegRow& row : m_rows)
    {
        row.ClearRow();
        row.EnableInputs(true);
        if (CWnd* remove = GetDlgItem(row.Id(TicketLegRow::REMOVE)))
            remove->EnableWindow(TRUE);
        row.m_expiration.ResetContent();
        FillExpirationBox(row.m_expiration);
    }
    m_visibleLegs = 2;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].ShowControls(i < 2);
    ClearNet();

    CTavroTradeTicketViewInfo& c = *m_controller;
    bool change = false;
    const std::size_t legs = c.pendingLegs.size();
    // A number of pending legs that the rows cannot hold is ignored as a whole, so a spread is not
    // shown with some legs cut off.
    if (legs >= 1 && legs <= m_rows.size())
    {
        // A nonzero order number means an existing order is being changed: its legs are shown with
        // their inputs disabled, and its price, duration and type are restored below.
        change = c.GetOrderNumber() != 0;
        for (std::size_t i = 0; i < legs; ++i)
        {
            const TicketLeg leg = c.pendingLegs[i];
            TicketLegRow& row = m_rows[i];
            SelectExpiration(row.m_expiration, leg.expiration);
            // The strikes depend on the expiration, so they must be loaded before SelectStrike.
            // The call is explicit because setting a selection from code raises no notification;
            // SelectOption is called below for the same reason, once strike and right are set.
            OnRowExpirationChanged(row);
            SelectStrike(row.m_strikes, row.m_strike, leg.strike);
            // The action code is used directly as the list index, and BuildOrder casts the index
            // back, so the side list must keep the order of LegAction.
            row.m_side.SetCurSel(leg.action);
            row.m_callPut.SetCurSel(leg.isCall ? 0 : 1);
            SetEditValue(&row.m_quantity, leg.amount);
            row.SelectOption();
            row.ShowControls(true);
            if (change)
                row.EnableInputs(false);
        }
        // A single pending leg still shows two rows, the second left for the user to fill.
        m_visibleLegs = std::max<int>(2, static_cast<int>(legs));
        // The legs are used once; left in place, they would be applied again by the next Populate.
        c.pendingLegs.clear();
        if (change)
        {
            if (c.pendingLimitPrice != DBL_MIN)
                SetEditValue(&m_limit, c.pendingLimitPrice);
            m_duration.SetCurSel(c.pendingDuration == DURATION_DAY ? 0 : -1);
            SelectOrderTypeCode(c.pendingOrderType);
        }
        RecomputeNet();
    }
    ShowEditMode(change);
    if (!change)
        SelectOrderTypeCode(ORDER_TYPE_LIMIT);
    RelayoutByLegs();
    ShowLegWait();
}

// The id may take a request to the broker: it is asked on the feed's tasks and Trade waits
// for it. The answer goes to the leg that shows that option when it comes (a leg may have
// moved meanwhile); a leg that chose another option since drops it.
void CTavroMultilegPanel::RequestRowInstrumentId(TicketLegRow& row)
{
    row.m_instrumentId = 0;
    // An id already known is returned at once and the row does not wait. Otherwise the row stays
    // pending with id 0 until OnInstrumentIds finds its symbol.
    const std::optional<std::int32_t> known = m_ids.Request(*m_controller, row.m_optionSymbol);
    row.m_idPending = !known.has_value();
    if (known)
        row.m_instrumentId = *known;
    ShowLegWait();
}

// Answers are matched by symbol and not by row number, so two legs on the same option are both
// served by one answer.
void CTavroMultilegPanel::OnInstrumentIds()
{
    for (const auto& [symbol, id] : m_ids.Take())
        for (TicketLegRow& row : m_rows)
            if (row.m_idPending && row.m_optionSymbol == symbol)
            {
                row.m_instrumentId = id;
                row.m_idPending = false;
            }
    ShowLegWait();
}

bool CTavroMultilegPanel::IsWaitingForInstrument() const
{
    for (const TicketLegRow& row : m_rows)
        if (row.m_idPending)
            return true;
    return false;
}

void CTavroMultilegPanel::LoadRowStrikes(TicketLegRow& row)
{
    LoadStrikes(row.m_expiration.GetCurSel(), row.m_strikes, row.m_strike);
}

// Carries the strike price over to the new expiration. It is read before the lists are reloaded,
// since an index into the old list may mean a different price in the new one. If the selections
// then name no option, the row gives up its previous one.
void CTavroMultilegPanel::OnRowExpirationChanged(TicketLegRow& row)
{
    if (row.m_expiration.GetCurSel() >= 0)
    {
        const double strike = GetSelectedStrike(row.m_strikes, row.m_strike);
        LoadRowStrikes(row);
        SelectStrike(row.m_strikes, row.m_strike, strike);
    }
    if (!row.SelectOption())
        ForgetRowOption(row);
}

// Selections that name no option leave the row without one: its leg must never go out with
// the previous option's instrument under a new strike or right.
void CTavroMultilegPanel::ForgetRowOption(TicketLegRow& row)
{
    row.DropQuote();
    row.m_optionSymbol.clear();
    row.m_instrumentId = 0;
    row.m_idPending = false;
    ShowLegWait();
    row.m_last = row.m_bid = row.m_ask = row.m_mid = DBL_MIN;
    row.ClearQuoteTexts();
    RecomputeNet();
}

// The feed's callback, which may run while the window's thread is at work, so it touches no
// controls. It finds the row by handle; an event for a handle that no row holds any more is
// ignored.
void CTavroMultilegPanel::OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    auto* self = reinterpret_cast<CTavroMultilegPanel*>(user);
    if (self == nullptr || handle == nullptr)
        return;
    for (std::size_t i = 0; i < self->m_rows.size(); ++i)
    {
        TicketLegRow& row = self->m_rows[i];
        std::uint32_t panelBits = 0;
        {
            std::unique_lock rowGuard(row.m_lock);
            if (row.m_quote != handle)
                continue;
            const std::uint32_t bits = ticket_quote::EventBits(code, *handle);
            if (bits == 0)
                return;
            row.m_pending |= bits & (TicketLegRow::ROW_LAST | TicketLegRow::ROW_BID | TicketLegRow::ROW_ASK);
            if (bits & ticket_quote::kLoaded)
                panelBits |= PANEL_ROW_LOADED;
            if (bits & ticket_quote::kFailed)
                panelBits |= PANEL_ROW_FAILED;
        }
        // One lock at a time: the row's is released before the panel's is taken.
        std::unique_lock guard(self->m_lock);
        // Only the first bit posts a message; later events join the bits that message will
        // collect. Bit i stands for row i, so an event for row 2 sets 1 << 2 = 4, and the PANEL_
        // flags must stay clear of the row bits.
        const bool idle = self->m_pending == 0;
        self->m_pending |= panelBits | (1u << i);
        if (idle && self->m_window)
            ::PostMessage(self->m_window, kQuoteMessage, 0, 0);
        return;
    }
}

// Collects what the callback marked since the last message. The bits are zeroed before the rows
// are read, so an event that comes in the meantime posts a new message. The net is recomputed
// once, after the marked rows.
void CTavroMultilegPanel::OnLegQuotes()
{
    std::uint32_t pending = 0;
    {
        std::unique_lock guard(m_lock);
        pending = m_pending;
        m_pending = 0;
    }
    bool changed = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (pending & (1u << i))
            changed |= m_rows[i].ShowRowQuotes();
    // The throbber is shared by the legs, so one finished or failed quote stops it only when no
    // visible leg is still requesting.
    if (pending & (PANEL_ROW_LOADED | PANEL_ROW_FAILED))
    {
        bool requesting = false;
        for (int i = 0; i < m_visibleLegs; ++i)
            requesting |= m_rows[static_cast<std::size_t>(i)].IsRequesting();
        if (!requesting)
            m_controller->StopThrobber();
    }
    if (changed)
        RecomputeNet();
}

// Builds the net from the visible rows, including those without an option, and rewrites only the
// values that changed. The members keep the sign while the price texts show the absolute value: a
// mid of -1.25 reads 1.25, and the sign goes to NetLabel.
void CTavroMultilegPanel::RecomputeNet()
{
    using namespace tavromultilegpanel_detail;
    std::vector<NetLeg> legs;
    bool withoutSide = false;
    for (int i = 0; i < m_visibleLegs; ++i)
    {
        const TicketLegRow& row = m_rows[static_cast<std::size_t>(i)];
        const int side = row.GetSide();
        withoutSide |= side < 0;
        // Sides from LEG_SELL_TO_OPEN upward count as sells, which again depends on the order of
        // the action codes. A row with no side is reported through withoutSide.
        legs.push_back({row.GetQuantity(), side >= LEG_SELL_TO_OPEN, row.m_bid, row.m_ask, row.m_mid});
    }
    const std::optional<NetValues> net = ComputeNet(legs, withoutSide);
    if (!net)
    {
        if (Known(m_netBid) || Known(m_netAsk) || Known(m_netMid))
            ClearNet();
        return;
    }
    if (net->bidSide != m_netBid)
        SetDlgItemText(IDC_NET_BID, PriceText(std::fabs(net->bidSide)).c_str());
    if (net->askSide != m_netAsk)
        SetDlgItemText(IDC_NET_ASK, PriceText(std::fabs(net->askSide)).c_str());
    if (net->mid != m_netMid)
    {
        std::string shown;
        GetDlgItemText(IDC_NET_LABEL, shown);
        SetDlgItemText(IDC_NET_MID, PriceText(std::fabs(net->mid)).c_str());
        // NetLabel takes the previous mid and the label on display, so m_netMid must not be
        // updated before this call.
        SetDlgItemText(IDC_NET_LABEL, NetLabel(net->mid, m_netMid, shown).c_str());
    }
    m_netBid = net->bidSide;
    m_netAsk = net->askSide;
    m_netMid = net->mid;
}

void CTavroMultilegPanel::UseNet(double value)
{
    if (UseNetAsPrice(value))
        RelayoutByLegs();
}

// Inserts an empty leg after row k. Rows move from the bottom up so that none is overwritten: with
// three legs and k = 0, row 2 goes to row 3, then row 1 to row 2, and row 1 is left cleared for
// the new leg.
void CTavroMultilegPanel::AddLeg(int k)
{
    if (m_visibleLegs >= tavromultilegpanel_detail::kMaxLegs || k < 0 || k >= m_visibleLegs)
        return;
    for (int i = m_visibleLegs - 1; i > k; --i)
        m_rows[static_cast<std::size_t>(i + 1)].MoveRowFrom(m_rows[static_cast<std::size_t>(i)]);
    TicketLegRow& added = m_rows[static_cast<std::size_t>(m_visibleLegs)];
    added.ShowControls(true);
    // The first row's side box shows whether leg inputs are currently enabled, and both the new
    // leg and the newly shown row follow it.
    const bool enabled = m_rows[0].m_side.IsWindowEnabled() != FALSE;
    m_rows[static_cast<std::size_t>(k + 1)].EnableInputs(enabled);
    added.EnableInputs(enabled);
    ++m_visibleLegs;
    RelayoutByLegs();
    RecomputeNet();
}

// Removes leg k and closes the gap. Two rows stay visible at the least, so with two legs the row
// is emptied instead, and deleting the first moves the second up.
void CTavroMultilegPanel::DeleteLeg(int k)
{
    if (k < 0 || k >= m_visibleLegs)
        return;
    if (m_visibleLegs == 2)
    {
        if (k == 0)
        {
            m_rows[0].ClearRow();
            m_rows[0].MoveRowFrom(m_rows[1]);
        }
        else
            m_rows[1].ClearRow();
    }
    else
    {
        --m_visibleLegs;
        m_rows[static_cast<std::size_t>(k)].ClearRow();
        // With four legs and k = 1, row 2 goes to row 1 and row 3 to row 2, which leaves row 3
        // cleared; it is then hidden, as m_visibleLegs is already 3.
        for (int i = k; i + 1 < tavromultilegpanel_detail::kMaxLegs; ++i)
            m_rows[static_cast<std::size_t>(i)].MoveRowFrom(m_rows[static_cast<std::size_t>(i + 1)]);
        m_rows[static_cast<std::size_t>(m_visibleLegs)].ShowControls(false);
        RelayoutByLegs();
    }
    RecomputeNet();
}

BOOL CTavroMultilegPanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        TicketLegRow& row = m_rows[i];
        // The distance from the row's base id identifies both the row and the control. A row
        // control with a notification not handled here leaves the loop and ends up in the base
        // class.
        const int offset = id - row.Id(0);
        if (offset < 0 || offset > TicketLegRow::LAST_OFFSET)
            continue;
        if (code == CBN_SELCHANGE && offset == TicketLegRow::EXPIRATION)
            OnRowExpirationChanged(row);
        else if (code == CBN_SELCHANGE &&
                 (offset == TicketLegRow::STRIKE || offset == TicketLegRow::CALL_PUT))
        {
            if (!row.SelectOption())
                ForgetRowOption(row);
        }
        else if ((code == CBN_SELCHANGE && offset == TicketLegRow::SIDE) ||
                 (code == EN_CHANGE && offset == TicketLegRow::QUANTITY))
            RecomputeNet();
        else if (code == BN_CLICKED && offset == TicketLegRow::ADD)
            AddLeg(static_cast<int>(i));
        else if (code == BN_CLICKED && offset == TicketLegRow::REMOVE)
            DeleteLeg(static_cast<int>(i));
        else
            break;
        return TRUE;
    }
    if (code == BN_CLICKED)
    {
        switch (id)
        {
        case IDC_NET_BID:
            // The signed member is passed on, not the text, which has lost its sign.
            UseNet(m_netBid);
            return TRUE;
        case IDC_NET_ASK:
            UseNet(m_netAsk);
            return TRUE;
        case IDC_NET_MID:
            UseNet(m_netMid);
            return TRUE;
        default:
            break;
        }
    }
    return CTavroTicketPanel::OnCommand(wParam, lParam);
}

LRESULT CTavroMultilegPanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kQuoteMessage)
    {
        OnLegQuotes();
        return 0;
    }
    if (message == kInstrumentIdMessage)
    {
        OnInstrumentIds();
        return 0;
    }
    if (message == WM_DESTROY)
    {
        // After this neither id answers nor quote events are posted to the destroyed window. The
        // lock ends with this block, before the base class handles the message.
        m_ids.SetTarget(nullptr, 0);
        std::unique_lock guard(m_lock);
        m_window = nullptr;
    }
    return CTavroTicketPanel::WindowProc(message, wParam, lParam);
}

// Checks the legs first and writes to the order only when they pass, so a refusal shows a message
// and leaves the order untouched.
void CTavroMultilegPanel::BuildOrder(OrderTicketData& order)
{
    std::vector<const TicketLegRow*> legs;
    bool gap = false;
    for (int i = 0; i < m_visibleLegs; ++i)
    {
        // A leg the user chose but the chain does not hold is refused, not left out.
        const TicketLegRow& row = m_rows[static_cast<std::size_t>(i)];
        if (row.GetOptionSymbol().empty() && row.HasSelections())
        {
            m_controller->ShowMessage(kNoOptionText);
            return;
        }
    }
    // Filled rows must be contiguous from the first: option, empty, option is refused, while empty
    // rows at the end are accepted.
    for (const TicketLegRow& row : m_rows)
    {
        if (row.GetOptionSymbol().empty())
        {
            gap = true;
            continue;
        }
        if (gap)
        {
            m_controller->ShowMessage("Missing Leg");
            return;
        }
        legs.push_back(&row);
    }
    if (legs.size() < 2)
    {
        m_controller->ShowMessage("There must be at least two valid legs.");
        return;
    }
    order.kind = ORDER_KIND_MULTI_LEG;
    order.accountKey = m_controller->GetAccountKey();
    order.orderId = m_controller->GetOrderNumber();
    order.symbol = order.description = m_controller->GetSymbol();
    order.duration = static_cast<DurationCode>(GetDurationCode());
    order.orderType = static_cast<OrderTypeCode>(GetOrderTypeCode());
    order.price = FieldValue(&m_limit);
    for (const TicketLegRow* row : legs)
    {
        const int side = row->GetSide();
        // The four lists run in parallel, one entry per leg at the same index, and are appended
        // to, so the order must arrive with them empty. A missing side becomes LEG_UNKNOWN and an
        // id that is not positive becomes -1, which keeps the indexes aligned.
        order.legTexts.push_back(row->GetOptionSymbol());
        order.legActions.push_back(side < 0 ? LEG_UNKNOWN : static_cast<LegAction>(side));
        order.legAmounts.push_back(row->GetQuantity());
        order.legInstrumentIds.push_back(row->GetInstrumentId() > 0 ? row->GetInstrumentId() : -1);
    }
}
