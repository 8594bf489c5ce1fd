/*
 * Runs the trade ticket: it loads a symbol, shows the matching panel and brings fills and price
 * changes to it. Loading goes in stages: LoadSymbol obtains the broker's ids, ApplySymbolIds
 * subscribes to the quote and the option chain, and OnDataReady turns the waiting bits into loaded
 * ones until OnSymbolReady can populate the panel. Feed callbacks only set pending bits under
 * m_lock and ask the host for a data-ready message. A fill is stored in the pending members before
 * BringToFill and is used up by the first population.
 */
#include "trading/ticket/TradeTicketController.h"

#include "core/data/OptionTable.h"
#include "core/util/BitArray.h"
#include "options/lists/OptionListIndexed.h"
#include "platform/base/Messages.h"
#include "trading/StrategyLegs.h"

#include <cmath>
#include <cstdlib>

namespace tradeticketcontroller_detail
{
constexpr int STRATEGY_SET_BITS = 52;
constexpr double STOCK_FILL_SHARES = 100;

bool Usable(double value)
{
    return value != DBL_MIN;
}

// Hooks of the host are optional: one left empty is skipped.
template <typename F, typename... Args> void Call(const F& function, Args&&... args)
{
    if (function)
        function(std::forward<Args>(args)...);
}
} // namespace tradeticketcontroller_detail

std::string OrderTypeChangeRefusedText(int orderType)
{
    return "This " + OrderTypeDisplayText(orderType) +
           " order cannot be changed in the Trade Ticket without changing its type. Cancel it from its row "
           "in the account view's Orders and place a new order.";
}

CTavroTradeTicketViewInfo::CTavroTradeTicketViewInfo(IDataFeed& feed, TicketBroker broker, TicketHost host)
    : m_feed(feed), m_broker(std::move(broker)), m_host(std::move(host))
{
    // The look-up's callback holds the inbox and not the controller, so the inbox needs its own
    // way to announce an answer.
    m_lookup->post = m_host.postDataReady;
}

CTavroTradeTicketViewInfo::~CTavroTradeTicketViewInfo()
{
    {
        // Taking the lock waits for an answer that is being stored at this moment; a later one
        // finds the flag and leaves without touching the host.
        std::lock_guard guard(m_lookup->lock);
        m_lookup->closed = true;
    }
    Unsubscribe();
}

void CTavroTradeTicketViewInfo::DropLookup()
{
    std::lock_guard guard(m_lookup->lock);
    // The new generation makes answers to earlier look-ups stale, and clearing the flag below
    // discards one that has arrived but is not applied yet.
    ++m_lookup->generation;
    m_lookup->ready = false;
}

void CTavroTradeTicketViewInfo::Attach(ITicketForm* form, std::array<ITicketPanel*, 4> panels)
{
    m_form = form;
    m_panels = panels;
}

ITicketPanel* CTavroTradeTicketViewInfo::PanelOf(int kind) const
{
    // A kind outside the array gives null, which callers must be ready for.
    return kind >= 0 && kind < static_cast<int>(m_panels.size()) ? m_panels[static_cast<std::size_t>(kind)]
                                                                 : nullptr;
}

int CTavroTradeTicketViewInfo::RunPreview(OrderTicketData& order)
{
    // Without a preview hook the order counts as cancelled, so it is not taken as confirmed by the
    // user.
    return m_host.runPreview ? m_host.runPreview(order) : IDCANCEL;
}

void CTavroTradeTicketViewInfo::ShowMessage(const std::string& text)
{
    tradeticketcontroller_detail::Call(m_host.messageBox, text);
}

void CTavroTradeTicketViewInfo::StartThrobber()
{
    tradeticketcontroller_detail::Call(m_host.startThrobber);
}

void CTavroTradeTicketViewInfo::StopThrobber()
{
    tradeticketcontroller_detail::Call(m_host.stopThrobber);
}

void CTavroTradeTicketViewInfo::FitFrameToPanel(int height)
{
    tradeticketcontroller_detail::Call(m_host.fitFrameToPanel, height);
}

// ---- Feed callbacks (any thread) ----------------------------------------------------------

void CTavroTradeTicketViewInfo::OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    auto* self = reinterpret_cast<CTavroTradeTicketViewInfo*>(user);
    if (self == nullptr || handle == nullptr)
        return;
    bool post = false;
    {
        std::unique_lock guard(self->m_lock);
        // A delivery that was under way while the quote was being replaced no longer matches and
        // is dropped.
        if (handle != self->m_quote)
            return;
        // Read before any bit is set: only the event that finds the set empty posts, and later
        // ones join its batch.
        const bool idle = self->m_pending.Get() == 0;
        switch (static_cast<int>(code))
        {
        case CSN_LOADED:
            self->m_pending.Set(PENDING_LAST | PENDING_BID | PENDING_ASK);
            break;
        case CSN_FAILED:
        case 5:
            self->m_pending.Set(PENDING_QUOTE_FAILED);
            break;
        case CSN_UPDATED:
        {
            std::uint32_t bits = 0;
            if (handle->HasField(SSX_LAST))
                bits |= PENDING_LAST;
            if (handle->HasField(SSX_BID))
                bits |= PENDING_BID;
            if (handle->HasField(SSX_ASK))
                bits |= PENDING_ASK;
            // Leaves before PENDING_QUOTE is set, so an update of other fields wakes nobody.
            if (bits == 0)
                return;
            self->m_pending.Set(bits);
            break;
        }
        default:
            break;
        }
        // OnDataReady tests this bit first and looks at the other quote bits only when it is set.
        self->m_pending.Set(PENDING_QUOTE);
        post = idle;
    }
    // Called after m_lock is released, so the host's hook does not run inside it.
    if (post)
        tradeticketcontroller_detail::Call(self->m_host.postDataReady);
}

void CTavroTradeTicketViewInfo::OnOptionListEvent(CON_type, COptionList* list, FeedUserWord user)
{
    auto* self = reinterpret_cast<CTavroTradeTicketViewInfo*>(user);
    if (self == nullptr || list == nullptr)
        return;
    bool post = false;
    {
        std::unique_lock guard(self->m_lock);
        if (list != self->m_optionList)
            return;
        // Quote and chain share one pending set: a chain event that follows an unread quote event
        // does not post again, because the one message serves both.
        post = self->m_pending.Get() == 0;
        self->m_pending.Set(PENDING_OPTION_LIST);
    }
    if (post)
        tradeticketcontroller_detail::Call(self->m_host.postDataReady);
}

// ---- Symbol loading ------------------------------------------------------------------------

void CTavroTradeTicketViewInfo::SetSymbol(const std::string& symbol)
{
    // The same symbol again is not reloaded, and a fill waiting for it is kept.
    if (symbol == m_symbol)
        return;
    // A fill still waiting for its symbol's data was for that symbol: another one typed or
    // linked in meanwhile must not get its legs and prices.
    ClearPendingFill();
    m_symbol = symbol;
    LoadSymbol();
}

void CTavroTradeTicketViewInfo::ClearOrderNumber()
{
    if (m_orderNumber == 0)
        return;
    m_orderNumber = 0;
    if (m_form)
        m_form->EnableControls();
}

// Takes both handles out under the lock and unsubscribes them after it: the feed may be
// delivering to this controller at that moment, and its callback takes the same lock.
void CTavroTradeTicketViewInfo::Unsubscribe()
{
    CSnapshot* quote = nullptr;
    COptionList* list = nullptr;
    {
        std::unique_lock guard(m_lock);
        quote = m_quote;
        list = m_optionList;
        m_quote = nullptr;
        m_optionList = nullptr;
        // The bits belong to the handles just taken out. Left set, they would also make the next
        // subscription's first event look like part of an older batch, and it would not post.
        m_pending.Reset();
    }
    const auto user = reinterpret_cast<FeedUserWord>(this);
    if (quote)
        m_feed.UnsubscribeSnapshot(quote, &OnQuoteEvent, user);
    if (list)
        m_feed.UnsubscribeOptionList(list, &OnOptionListEvent, user);
}

void CTavroTradeTicketViewInfo::LoadSymbol()
{
    using namespace tradeticketcontroller_detail;
    m_state.Reset();
    ClearOrderNumber();
    if (m_currentPanel)
        m_currentPanel->Clear();
    if (m_form)
        m_form->ShowWaiting();
    // Must come before the new look-up, which takes its number from here. If symbol A was asked
    // for under generation 5, loading B raises it to 6 and A's late answer is ignored.
    DropLookup();
    m_symbolRefused = false;

    if (m_broker.lookUpSymbol)
    {
        // The old symbol's data stops here; the new symbol's ids come back through the
        // data-ready message while the form shows that it waits.
        Unsubscribe();
        // The old symbol's ids and permissions must not serve the new one while its answer is on
        // the way.
        m_instrumentId = m_optionRootId = 0;
        m_canTradeMultileg = m_indexOption = false;
        StartThrobber();
        std::uint64_t generation = 0;
        {
            std::lock_guard guard(m_lookup->lock);
            // The callback captures this number by value and compares it with the inbox's number
            // when the answer comes.
            generation = m_lookup->generation;
        }
        // Called with no lock held: a broker that answers at once, on this thread, takes the
        // inbox's lock in the callback.
        m_broker.lookUpSymbol(m_symbol,
                              [inbox = m_lookup, generation](const TicketSymbolIds& ids)
                              {
                                  std::lock_guard guard(inbox->lock);
                                  if (inbox->closed || inbox->generation != generation)
                                      return;
                                  inbox->ids = ids;
                                  inbox->ready = true;
                                  // Posted under the lock, so the destructor cannot close the
                                  // inbox between the check above and the call.
                                  if (inbox->post)
                                      inbox->post();
                              });
        return;
    }
    TicketSymbolIds ids;
    // Without a look-up hook the broker is asked directly and the ids are applied before
    // LoadSymbol returns. A question that has no hook counts as answered with 0 or false.
    ids.instrumentId = m_broker.findInstrumentId ? m_broker.findInstrumentId(m_symbol) : 0;
    ids.optionRootId = m_broker.getOptionRootId ? m_broker.getOptionRootId(m_symbol) : 0;
    ids.canTradeMultileg = m_broker.canTradeMultileg && m_broker.canTradeMultileg(m_symbol);
    ids.indexOption = m_broker.isIndexOption && m_broker.isIndexOption(m_symbol);
    ApplySymbolIds(ids);
}

void CTavroTradeTicketViewInfo::ApplySymbolIds(const TicketSymbolIds& ids)
{
    using namespace tradeticketcontroller_detail;
    m_instrumentId = ids.instrumentId;
    m_optionRootId = ids.optionRootId;
    m_canTradeMultileg = ids.canTradeMultileg;
    m_indexOption = ids.indexOption;

    // One id is enough to go on: the instrument id serves the stock panel and the option root the
    // option panels.
    if (m_instrumentId < 1 && m_optionRootId < 1)
    {
        // BringToFill reads this after LoadSymbol, so that it does not put an order number back
        // for a refused symbol. When the ids come later, ClearOrderNumber below ends the change
        // instead.
        m_symbolRefused = true;
        Unsubscribe();
        StopThrobber();
        ClearOrderNumber();
        // A fill for this symbol goes nowhere: it must not meet the next symbol's panel.
        ClearPendingFill();
        // The fill that asked for the frame to close is gone, so the next trade must not close it
        // on that account.
        m_closeAfterTrade = false;
        Call(m_host.messageBox, m_symbol + " is not availble to trade through Tavro Group");
        return;
    }

    StartThrobber();
    if (m_form)
    {
        m_form->ShowEquityButton(m_instrumentId > 0);
        m_form->ShowOptionButtons(m_optionRootId > 0, m_optionRootId > 0 && m_canTradeMultileg);
    }
    CSnapshot* quote = m_feed.GetSnapshot(m_symbol, SNAPSHOT_MODE_STREAMING);
    COptionList* list = nullptr;
    // Moves away from a panel the symbol cannot use. No loaded bit is set at this point, so
    // ShowPanel clears the new panel without populating it, and a pending fill survives the
    // switch.
    if (m_instrumentId < 1 && m_panelKind == PANEL_STOCK)
        ShowPanel(PANEL_OPTION);
    // At least one id is valid here, so this switch and the one above cannot both happen.
    if (m_optionRootId < 1)
    {
        if (m_panelKind == PANEL_OPTION || m_panelKind == PANEL_MULTI_LEG)
            ShowPanel(PANEL_STOCK);
    }
    else
        list = m_feed.GetOptionList(m_symbol);

    Unsubscribe();
    {
        // Stored before subscribing, because the callbacks ignore a handle that is not the current
        // one.
        std::unique_lock guard(m_lock);
        m_quote = quote;
        m_optionList = list;
    }
    const auto user = reinterpret_cast<FeedUserWord>(this);
    if (quote)
    {
        // Set before subscribing, so the bit is in place when the first event is handled;
        // OnDataReady accepts the loading result only while it is set.
        m_state.Set(STATE_WAITING_QUOTE);
        m_feed.SubscribeSnapshot(quote, &OnQuoteEvent, user);
    }
    if (list)
    {
        m_state.Set(STATE_WAITING_OPTIONS);
        m_feed.SubscribeOptionList(list, &OnOptionListEvent, user);
    }
    Call(m_host.setFrameTitle, "Trade Ticket: " + m_symbol);
    if (m_currentPanel)
        m_currentPanel->FocusPanel();
}

bool CTavroTradeTicketViewInfo::IsPanelReady(int kind) const
{
    const bool quote = m_state.Test(STATE_QUOTE_LOADED);
    const bool options = m_state.Test(STATE_OPTIONS_LOADED);
    // For a symbol with options the stock panel waits for the chain too, the same rule by which
    // OnDataReady decides that the symbol is ready.
    if (kind == PANEL_STOCK)
        return quote && (m_optionRootId < 1 || options);
    return quote && options;
}

// Passes the quote values the panel should hear about, each only when the feed has it.
void CTavroTradeTicketViewInfo::PassQuotes(ITicketPanel* panel, bool last, bool bid, bool ask)
{
    CSnapshot* quote = nullptr;
    {
        std::unique_lock guard(m_lock);
        quote = m_quote;
    }
    if (quote == nullptr || panel == nullptr)
        return;
    struct Value
    {
        int id;
        bool wanted;
        double value = DBL_MIN;
    };
    Value values[] = {{SSX_LAST, last}, {SSX_BID, bid}, {SSX_ASK, ask}};
    // The values are copied under the record's lock and passed on after it is released, so no
    // panel code runs while the record is locked.
    quote->Lock();
    for (Value& value : values)
        if (value.wanted && !quote->GetValue(value.id, value.value))
            value.value = DBL_MIN;
    quote->Unlock();
    for (const Value& value : values)
    {
        // A price the feed does not have is not reported, so the panel hears nothing about it.
        if (!value.wanted || !tradeticketcontroller_detail::Usable(value.value))
            continue;
        // Kept because OnStrategyChosen builds its spreads from the last price.
        if (value.id == SSX_LAST)
            m_lastPrice = value.value;
        panel->OnQuote(value.id, value.value);
    }
}

void CTavroTradeTicketViewInfo::ClearPendingFill()
{
    pendingLegs.clear();
    pendingOrderType = ORDER_TYPE_MARKET;
    pendingLimitPrice = DBL_MIN;
    pendingStopPrice = DBL_MIN;
    pendingDuration = DURATION_DAY;
}

void CTavroTradeTicketViewInfo::PopulateCurrentPanel()
{
    // Callers make sure that there is a current panel. The fill is cleared only afterwards, so it
    // is still in place while the panel populates.
    m_currentPanel->Populate();
    // The fill is used once: a later population (another panel, the same one again, the next
    // symbol) starts from the panel's defaults.
    ClearPendingFill();
}

void CTavroTradeTicketViewInfo::OnSymbolFailed()
{
    // With neither a waiting nor a loaded bit set, later price and chain events have no effect
    // until a symbol is loaded again.
    m_state.Reset();
    ClearPendingFill();
    StopThrobber();
    if (m_form)
    {
        m_form->ShowNotFound();
        m_form->FocusSymbol();
    }
}

void CTavroTradeTicketViewInfo::OnDataReady()
{
    bool idsReady = false;
    TicketSymbolIds ids;
    {
        std::lock_guard guard(m_lookup->lock);
        // Takes the flag and leaves false behind, so an answer is applied once even if several
        // messages come in.
        std::swap(idsReady, m_lookup->ready);
        ids = m_lookup->ids;
    }
    // Done before the pending bits are read: it replaces the subscriptions and resets those bits,
    // so what is read below belongs to the new handles.
    if (idsReady)
        ApplySymbolIds(ids);

    std::uint32_t pending = 0;
    CSnapshot* quote = nullptr;
    COptionList* list = nullptr;
    {
        std::unique_lock guard(m_lock);
        // Read and reset under one lock: an event that comes after this finds the set empty and
        // posts a new message.
        pending = m_pending.Get();
        m_pending.Reset();
        quote = m_quote;
        list = m_optionList;
    }
    bool ready = false;
    if (pending & PENDING_QUOTE)
    {
        if (pending & PENDING_QUOTE_FAILED)
        {
            OnSymbolFailed();
            return;
        }
        // The first quote event after a load only settles the loading, and its prices reach the
        // panel through OnSymbolReady. Once the quote is loaded, changes go straight to the panel.
        if (m_state.Test(STATE_WAITING_QUOTE))
        {
            m_state.Clear(STATE_WAITING_QUOTE);
            if (quote != nullptr && quote->GetState() == SNAPSHOT_LOADED)
            {
                m_state.Set(STATE_QUOTE_LOADED);
                // Whichever of quote and chain comes last makes the symbol ready. If the quote is
                // first and there are options, this is false, and the chain's branch below then
                // finds the quote loaded and sets it.
                ready = m_optionRootId < 1 || m_state.Test(STATE_OPTIONS_LOADED);
            }
        }
        else if (m_state.Test(STATE_QUOTE_LOADED) && m_currentPanel)
            PassQuotes(m_currentPanel, pending & PENDING_LAST, pending & PENDING_BID, pending & PENDING_ASK);
    }
    if ((pending & PENDING_OPTION_LIST) && m_state.Test(STATE_WAITING_OPTIONS))
    {
        m_state.Clear(STATE_WAITING_OPTIONS);
        // A chain that does not load fails the whole symbol, also when the stock panel is showing.
        if (list != nullptr && ChainState(*list) == OPTIONLIST_LOADED)
        {
            m_state.Set(STATE_OPTIONS_LOADED);
            ready = m_state.Test(STATE_QUOTE_LOADED);
        }
        else
        {
            OnSymbolFailed();
            return;
        }
    }
    if (ready)
        OnSymbolReady();
}

void CTavroTradeTicketViewInfo::OnSymbolReady()
{
    StopThrobber();
    if (!m_currentPanel)
        return;
    CSnapshot* quote = nullptr;
    {
        std::unique_lock guard(m_lock);
        quote = m_quote;
    }
    if (quote)
    {
        std::string name;
        quote->Lock();
        quote->GetText(SSX_NAME, name);
        quote->Unlock();
        m_description = name;
    }
    if (m_form)
        m_form->ShowDescription(m_symbol);
    // The prices go in before the panel is populated, so it already has them when it takes up a
    // fill.
    PassQuotes(m_currentPanel, true, true, true);
    if (m_freshOpen)
    {
        m_freshOpen = false;
        if (m_form)
            m_form->ShowSymbol();
    }
    if (IsPanelReady(m_panelKind))
        PopulateCurrentPanel();
    else
        m_currentPanel->Clear();
}

void CTavroTradeTicketViewInfo::ShowPanel(int kind)
{
    m_panelKind = kind;
    if (m_form)
        m_form->ShowPanelChecks();
    if (m_currentPanel)
    {
        m_currentPanel->Clear();
        m_currentPanel->ShowPanel(false);
    }
    m_currentPanel = PanelOf(kind);
    if (!m_currentPanel)
        return;
    m_currentPanel->ShowPanel(true);
    m_currentPanel->FocusPanel();
    // With the symbol's data loaded, the panel is populated at once and a pending fill is used
    // here. Otherwise the fill stays pending until OnSymbolReady.
    if (IsPanelReady(kind))
    {
        PassQuotes(m_currentPanel, true, true, true);
        PopulateCurrentPanel();
    }
    else
        m_currentPanel->Clear();
}

// ---- Accounts ------------------------------------------------------------------------------

void CTavroTradeTicketViewInfo::SetAccountIndex(int index)
{
    const int count = m_broker.accountCount ? m_broker.accountCount() : 0;
    // An index outside the list becomes 0, also when there are no accounts.
    m_accountIndex = index >= 0 && index < count ? index : 0;
}

std::string CTavroTradeTicketViewInfo::GetAccountKey() const
{
    return m_broker.accountKey ? m_broker.accountKey(m_accountIndex) : std::string();
}

// ---- Fills ---------------------------------------------------------------------------------

// Brings the ticket to the fill's kind and symbol. For another symbol the panel is shown
// cleared and populated by the data-ready handler once the new symbol's data is in: the old
// symbol's data is never used for the fill.
void CTavroTradeTicketViewInfo::BringToFill(int kind, const std::string& symbol)
{
    // Kept aside because LoadSymbol clears the number, and a change to an order of another symbol
    // would then go on as a new order.
    const std::int32_t orderNumber = m_orderNumber;
    if (symbol != m_symbol)
    {
        // Shown without populating: the old symbol's data must not meet the fill.
        m_state.Reset();
        ShowPanel(kind);
        // The fill goes with this symbol: loaded without dropping it.
        m_symbol = symbol;
        LoadSymbol();
        // The new symbol's loading ends no change the fill starts, unless the symbol cannot
        // be traded at all.
        if (!m_symbolRefused)
            m_orderNumber = orderNumber;
    }
    else
        ShowPanel(kind);
    if (m_form)
    {
        m_form->ShowSymbol();
        m_form->ShowPanelChecks();
        m_form->EnableControls();
    }
}

void CTavroTradeTicketViewInfo::SendStockOrder(const std::string& symbol, int action, int orderType,
                                               double limitPrice, double stopPrice)
{
    TicketLeg leg;
    leg.action = action;
    leg.amount = tradeticketcontroller_detail::STOCK_FILL_SHARES;
    // The pending members must be complete before BringToFill: with the same symbol already
    // loaded, it populates the panel during the call.
    pendingLegs = {leg};
    pendingOrderType = orderType;
    pendingLimitPrice = limitPrice;
    pendingStopPrice = stopPrice;
    m_closeAfterTrade = true;
    // This is a new order. A number left from an earlier change would be carried over to it by
    // BringToFill.
    ClearOrderNumber();
    BringToFill(PANEL_STOCK, symbol);
}

void CTavroTradeTicketViewInfo::SendOptionOrder(const std::string& symbol, double strike,
                                                std::int32_t expiration, bool isCall, int action,
                                                int orderType, double limitPrice, double stopPrice)
{
    TicketLeg leg;
    leg.isOption = true;
    leg.strike = strike;
    leg.expiration = expiration;
    leg.isCall = isCall;
    leg.action = action;
    leg.amount = 1;
    pendingLegs = {leg};
    pendingOrderType = orderType;
    pendingLimitPrice = limitPrice;
    pendingStopPrice = stopPrice;
    m_closeAfterTrade = true;
    ClearOrderNumber();
    BringToFill(PANEL_OPTION, symbol);
}

void CTavroTradeTicketViewInfo::PopulateFromLegs(const std::vector<OptionSpread::Leg>& legs,
                                                 const std::string& symbol)
{
    m_closeAfterTrade = true;
    if (legs.empty())
        return;
    auto toTicketLeg = [](const OptionSpread::Leg& leg)
    {
        TicketLeg out;
        out.isOption = !leg.isStock;
        if (out.isOption)
        {
            out.strike = leg.strike;
            out.expiration = leg.expiration;
            out.isCall = leg.isCall;
        }
        // The sign gives the action and the size gives the amount: -2 becomes sell to open, 2.
        out.action = leg.quantity > 0 ? LEG_BUY_TO_OPEN : LEG_SELL_TO_OPEN;
        out.amount = std::abs(static_cast<double>(leg.quantity));
        return out;
    };
    ClearOrderNumber();
    pendingOrderType = ORDER_TYPE_MARKET;
    pendingLimitPrice = pendingStopPrice = DBL_MIN;
    if (legs.size() == 1)
    {
        pendingLegs = {toTicketLeg(legs.front())};
        BringToFill(legs.front().isStock ? PANEL_STOCK : PANEL_OPTION, symbol);
        return;
    }
    for (const OptionSpread::Leg& leg : legs)
        if (leg.isStock)
        {
            // Cleared here because SetSymbol keeps the pending fill when the symbol is the one
            // already shown.
            pendingLegs.clear();
            tradeticketcontroller_detail::Call(
                m_host.messageBox,
                std::string("The chosen spread is not currently supported by Tavro Group"));
            SetSymbol(symbol);
            if (m_form)
                m_form->ShowSymbol();
            return;
        }
    pendingLegs.clear();
    for (const OptionSpread::Leg& leg : legs)
        pendingLegs.push_back(toTicketLeg(leg));
    BringToFill(PANEL_MULTI_LEG, symbol);
}

void CTavroTradeTicketViewInfo::SendPosition(const std::string& accountId, const std::string& symbol,
                                             const std::vector<TicketLeg>& legs, int panelKind)
{
    // Without a hook the index is -1, and it is stored as it comes. SetAccountIndex would turn it
    // into 0 and so move the position to the first account.
    const int index = m_broker.accountIndex ? m_broker.accountIndex(accountId) : -1;
    m_accountIndex = index;
    if (m_form)
        m_form->SelectAccount();
    pendingLegs = legs;
    pendingOrderType = ORDER_TYPE_MARKET;
    pendingLimitPrice = pendingStopPrice = DBL_MIN;
    m_closeAfterTrade = true;
    ClearOrderNumber();
    BringToFill(panelKind, symbol);
}

void CTavroTradeTicketViewInfo::EditOrder(const std::string& accountId, const std::string& symbol,
                                          std::int32_t orderNumber, const std::vector<TicketLeg>& legs,
                                          int panelKind, int orderType, double limitPrice, double stopPrice,
                                          int duration)
{
    // A change goes out with the panel's order type: an order whose type the panel does not
    // offer (an option's stop) would turn into another kind of order, so it is refused.
    if (const ITicketPanel* panel = PanelOf(panelKind);
        panel != nullptr && !panel->CanCarryOrderType(orderType))
    {
        // Refused before anything is changed, so the ticket keeps its account, fill and order
        // number.
        ShowMessage(OrderTypeChangeRefusedText(orderType));
        return;
    }
    const int index = m_broker.accountIndex ? m_broker.accountIndex(accountId) : -1;
    m_accountIndex = index;
    if (m_form)
        m_form->SelectAccount();
    pendingLegs = legs;
    pendingOrderType = orderType;
    pendingLimitPrice = limitPrice;
    pendingStopPrice = stopPrice;
    pendingDuration = duration;
    m_closeAfterTrade = true;
    // Assigned directly, without ClearOrderNumber: BringToFill keeps the number through a symbol
    // change and then refreshes the form's controls.
    m_orderNumber = orderNumber;
    BringToFill(panelKind, symbol);
}

// ---- Reset, trade done, strategies ---------------------------------------------------------

void CTavroTradeTicketViewInfo::ResetTicket()
{
    // Goes first, so that ids still on their way cannot bring the old symbol back into the emptied
    // ticket.
    DropLookup();
    Unsubscribe();
    m_symbol.clear();
    m_description.clear();
    if (m_form)
        m_form->ClearForm();
    m_state.Reset();
    ClearOrderNumber();
    ClearPendingFill();
    if (m_currentPanel)
        m_currentPanel->Clear();
    tradeticketcontroller_detail::Call(m_host.setFrameTitle, std::string("Trade Ticket"));
    if (m_form)
        m_form->FocusSymbol();
    // An emptied ticket no longer comes from a fill, so its next trade leaves the frame open.
    m_closeAfterTrade = false;
}

void CTavroTradeTicketViewInfo::OnTradeDone()
{
    // A ticket opened by a fill closes after its trade. One filled in by hand stays open and is
    // emptied only if the host says so.
    if (m_closeAfterTrade)
        tradeticketcontroller_detail::Call(m_host.closeFrame);
    else if (m_host.clearTicketAfterTrade && m_host.clearTicketAfterTrade())
        ResetTicket();
}

void CTavroTradeTicketViewInfo::OnStrategyChosen(int strategyCode, std::int32_t now)
{
    // A strategy is built from the last price and the chain, so both must have finished loading.
    if (!m_state.Test(STATE_QUOTE_LOADED) || !m_state.Test(STATE_OPTIONS_LOADED) || m_optionList == nullptr)
        return;
    COptionTable table;
    // The spreads are built from this table, not from the feed's list itself.
    m_optionList->CopyToTable(table);
    const OptionListIndexed chain(table);
    CBitArray strategies;
    strategies.Create(tradeticketcontroller_detail::STRATEGY_SET_BITS);
    strategies.SetBit(strategyCode);
    // Ranges are tried from 0 upwards, and the first one that yields a spread ends the search. If
    // none does, the ticket stays as it is.
    for (int range = 0; range < 5; ++range)
    {
        std::vector<OptionSpread> spreads;
        BuildStrategyForSymbol(strategies, chain, m_lastPrice, range, spreads, 1, now);
        if (!spreads.empty())
        {
            const std::vector<OptionSpread::Leg> legs = spreads.front().legs;
            // The symbol is the current one, so nothing is reloaded and the panel can be populated
            // at once from data already loaded.
            PopulateFromLegs(legs, m_symbol);
            return;
        }
    }
}

void CTavroTradeTicketViewInfo::Shutdown()
{
    // Ends the look-up and the subscriptions while the host and panels are still there. The
    // destructor's Unsubscribe then finds no handles and does nothing more.
    DropLookup();
    if (m_currentPanel)
        m_currentPanel->Clear();
    Unsubscribe();
}
