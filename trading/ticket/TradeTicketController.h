#pragma once
// The trade ticket's controller: the current symbol with its broker details, the symbol's
// quote and option chain at the feed, which of the four order panels shows, and the fills
// other windows send (an order to repeat, a position, a spread, a strategy, an order to change).
//
// Threads: the feed's callbacks only set pending bits under the controller's lock, for the
// handle that is current, and ask for one data-ready message on the first bit (the host posts
// WM_APP + 3 to the view); everything else runs on the UI thread. Subscription handles are
// swapped under the lock, and the old ones unsubscribed after it is released, so a late
// callback for an old handle finds it no longer current and changes nothing.

#include "core/data/DataFeed.h"
#include "core/util/BitFlags.h"
#include "options/spread/OptionSpread.h"
#include "platform/system/CriticalSection.h"
#include "trading/OrderEnums.h"
#include "trading/OrderTicketData.h"
#include "trading/TradingLockOrder.h"
#include "trading/ticket/TicketLeg.h"

#include <array>
#include <cfloat>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the controller asks of an order panel.
class ITicketPanel
{
public:
    virtual ~ITicketPanel() = default;
    virtual void Clear() = 0;
    virtual void Populate() = 0;
    // The underlying's last (5), bid (10) or ask (12).
    virtual void OnQuote(int fieldId, double value) = 0;
    virtual void ShowPanel(bool show) = 0;
    virtual void FocusPanel() {}
    // Whether the panel can send a change of an order of this type without changing the type.
    virtual bool CanCarryOrderType(int) const { return true; }
};

// Shown when a change is refused because the ticket would send it as another order type.
std::string OrderTypeChangeRefusedText(int orderType);

// What the controller asks of the ticket form.
class ITicketForm
{
public:
    virtual ~ITicketForm() = default;
    virtual void ShowControllerState() = 0;
    virtual void ShowSymbol() = 0;
    virtual void ShowPanelChecks() = 0;
    virtual void SelectAccount() = 0;
    virtual void ClearForm() = 0;
    virtual void ShowWaiting() = 0;
    virtual void ShowDescription(const std::string& symbol) = 0;
    virtual void ShowNotFound() = 0;
    virtual void FocusSymbol() = 0;
    virtual void ShowEquityButton(bool show) = 0;
    virtual void ShowOptionButtons(bool hasOptions, bool canTradeMultileg) = 0;
    virtual void EnableControls() = 0;
};

// The broker's ids of a symbol: below 1 when it has none.
struct TicketSymbolIds
{
    std::int32_t instrumentId = 0;
    std::int32_t optionRootId = 0;
    bool canTradeMultileg = false;
    bool indexOption = false;
};

// The broker's answers about a symbol and its accounts.
struct TicketBroker
{
    // When set, a symbol's ids are looked up off the UI thread (they may take requests to the
    // broker): the call starts the look-up and returns; `done` runs once, on any thread, with
    // the ids. Without it the four functions below are asked at once.
    std::function<void(const std::string& symbol, std::function<void(const TicketSymbolIds&)> done)>
        lookUpSymbol;
    std::function<std::int32_t(const std::string&)> findInstrumentId;
    // When set, an option's instrument id is looked up off the UI thread: the call starts the
    // look-up and returns; `done` runs once, on any thread, with the id (below 1 when unknown).
    std::function<void(const std::string& symbol, std::function<void(std::int32_t)> done)> lookUpInstrumentId;
    std::function<std::int32_t(const std::string&)> getOptionRootId;
    std::function<bool(const std::string&)> canTradeMultileg;
    std::function<bool(const std::string&)> isIndexOption;
    std::function<int()> accountCount;
    // The position of the account id in the account list, -1 when absent.
    std::function<int(const std::string&)> accountIndex;
    // The order key of the account at the index, empty outside the list.
    std::function<std::string(int)> accountKey;
};

// What the controller asks of the window that holds it.
struct TicketHost
{
    // Must be callable from any thread: posts the data-ready message to the view.
    std::function<void()> postDataReady;
    std::function<void()> startThrobber;
    std::function<void()> stopThrobber;
    std::function<void(const std::string&)> setFrameTitle;
    std::function<void(const std::string&)> messageBox;
    std::function<void()> closeFrame;
    std::function<bool()> clearTicketAfterTrade; // SETTINGS/CLEARTICKET
    std::function<void(int height)> fitFrameToPanel;
    // Runs the order preview modally for the order (a change when its order id is set) and
    // returns how it ended (IDOK: placed or changed).
    std::function<int(OrderTicketData& order)> runPreview;
};

class CTavroTradeTicketViewInfo
{
public:
    enum PanelKind
    {
        PANEL_STOCK = 0,
        PANEL_OPTION = 1,
        PANEL_MULTI_LEG = 2,
        PANEL_COMBO = 3,
    };
    // Pending bits set by the feed callbacks.
    enum : std::uint32_t
    {
        PENDING_QUOTE = 1,
        PENDING_OPTION_LIST = 2,
        PENDING_LAST = 8,
        PENDING_BID = 16,
        PENDING_ASK = 32,
        PENDING_QUOTE_FAILED = 64,
    };
    // Loading state.
    enum : std::uint32_t
    {
        STATE_WAITING_QUOTE = 1,
        STATE_QUOTE_LOADED = 2,
        STATE_WAITING_OPTIONS = 4,
        STATE_OPTIONS_LOADED = 8,
    };

    CTavroTradeTicketViewInfo(IDataFeed& feed, TicketBroker broker, TicketHost host);
    ~CTavroTradeTicketViewInfo();
    CTavroTradeTicketViewInfo(const CTavroTradeTicketViewInfo&) = delete;
    CTavroTradeTicketViewInfo& operator=(const CTavroTradeTicketViewInfo&) = delete;

    // The form and the four panels (stock, option, multi-leg, combo); none is owned.
    void Attach(ITicketForm* form, std::array<ITicketPanel*, 4> panels);

    // ---- Operations of the form and the panels (UI thread) ----
    void SetSymbol(const std::string& symbol);
    void ShowPanel(int kind);
    void ResetTicket();
    void OnTradeDone();
    void OnStrategyChosen(int strategyCode, std::int32_t now);
    void PopulateFromLegs(const std::vector<OptionSpread::Leg>& legs, const std::string& symbol);
    void SetAccountIndex(int index);
    std::string GetAccountKey() const;
    // The data-ready message.
    void OnDataReady();
    // The view goes: the panel is cleared and nothing stays subscribed.
    void Shutdown();

    // ---- Fills from other windows ----
    void SendStockOrder(const std::string& symbol, int action, int orderType, double limitPrice,
                        double stopPrice);
    void SendOptionOrder(const std::string& symbol, double strike, std::int32_t expiration, bool isCall,
                         int action, int orderType, double limitPrice, double stopPrice);
    void SendPosition(const std::string& accountId, const std::string& symbol,
                      const std::vector<TicketLeg>& legs, int panelKind);
    void EditOrder(const std::string& accountId, const std::string& symbol, std::int32_t orderNumber,
                   const std::vector<TicketLeg>& legs, int panelKind, int orderType, double limitPrice,
                   double stopPrice, int duration);

    // ---- Read by the form and the panels ----
    const std::string& GetSymbol() const { return m_symbol; }
    const std::string& GetDescription() const { return m_description; }
    std::int32_t GetInstrumentId() const { return m_instrumentId; }
    std::int32_t GetOptionRootId() const { return m_optionRootId; }
    bool CanTradeMultileg() const { return m_canTradeMultileg; }
    bool IsIndexOption() const { return m_indexOption; }
    int GetPanelKind() const { return m_panelKind; }
    int GetAccountIndex() const { return m_accountIndex; }
    std::int32_t GetOrderNumber() const { return m_orderNumber; }
    bool GetCloseAfterTrade() const { return m_closeAfterTrade; }
    std::uint32_t GetState() const { return m_state.Get(); }
    double GetLastPrice() const { return m_lastPrice; }
    COptionList* GetOptionList() const { return m_optionList; }
    IDataFeed& GetFeed() const { return m_feed; }
    ITicketPanel* GetCurrentPanel() const { return m_currentPanel; }

    // The pending fill, consumed by the next population.
    std::vector<TicketLeg> pendingLegs;
    int pendingOrderType = ORDER_TYPE_MARKET;
    double pendingLimitPrice = DBL_MIN;
    double pendingStopPrice = DBL_MIN;
    int pendingDuration = DURATION_DAY;

    bool IsPanelReady(int kind) const;
    // Forgets the pending fill (legs, order type, prices, duration).
    void ClearPendingFill();
    // The broker's instrument id of any symbol (an option's, for its order); 0 when unknown.
    std::int32_t FindInstrumentId(const std::string& symbol) const
    {
        return m_broker.findInstrumentId ? m_broker.findInstrumentId(symbol) : 0;
    }
    // Starts looking up an option's instrument id off the UI thread; false when the broker
    // answers only at once (FindInstrumentId).
    bool LookUpInstrumentId(const std::string& symbol, std::function<void(std::int32_t)> done) const
    {
        if (!m_broker.lookUpInstrumentId)
            return false;
        m_broker.lookUpInstrumentId(symbol, std::move(done));
        return true;
    }
    // The preview's result, IDCANCEL without a preview.
    int RunPreview(OrderTicketData& order);
    void ShowMessage(const std::string& text);
    void StartThrobber();
    void StopThrobber();
    // A panel whose height follows its content (the multi-leg legs) asks the frame to fit.
    void FitFrameToPanel(int height);

private:
    static void OnQuoteEvent(CSN_type code, CSnapshot* handle, FeedUserWord user);
    static void OnOptionListEvent(CON_type code, COptionList* list, FeedUserWord user);

    void LoadSymbol();
    // The rest of the load, once the symbol's ids are known.
    void ApplySymbolIds(const TicketSymbolIds& ids);
    // Drops any look-up still out: its answer finds no one.
    void DropLookup();
    void Unsubscribe();
    void ClearOrderNumber();
    void PassQuotes(ITicketPanel* panel, bool last, bool bid, bool ask);
    void OnSymbolFailed();
    void OnSymbolReady();
    void PopulateCurrentPanel();
    void BringToFill(int kind, const std::string& symbol);
    ITicketPanel* PanelOf(int kind) const;

    IDataFeed& m_feed;
    TicketBroker m_broker;
    TicketHost m_host;
    ITicketForm* m_form = nullptr;
    std::array<ITicketPanel*, 4> m_panels{};

    int m_accountIndex = 0;
    std::string m_symbol;
    std::int32_t m_instrumentId = 0;
    std::int32_t m_optionRootId = 0;
    bool m_canTradeMultileg = false;
    bool m_indexOption = false;
    std::string m_description;
    int m_panelKind = PANEL_STOCK;

    // The answer of the symbol look-up that is out, shared with it: a late answer for an
    // earlier symbol, or for a controller that is gone, is dropped.
    struct LookupInbox
    {
        lockorder::OrderedLock lock{lockorder::RANK_LEAF, 0, "the ticket's symbol look-up"};
        bool closed = false;
        std::uint64_t generation = 0;
        bool ready = false;
        TicketSymbolIds ids;
        std::function<void()> post;
    };
    std::shared_ptr<LookupInbox> m_lookup = std::make_shared<LookupInbox>();

    // The pending bits and the two handles.
    mutable lockorder::OrderedLock m_lock{lockorder::RANK_VIEW, tradinglocks::ORDER_TICKET_CONTROLLER,
                                          "the ticket's controller"};
    CBitFlags m_pending;
    CSnapshot* m_quote = nullptr;
    COptionList* m_optionList = nullptr;

    CBitFlags m_state; // UI thread only
    double m_lastPrice = DBL_MIN;
    bool m_closeAfterTrade = false;
    bool m_freshOpen = false;
    ITicketPanel* m_currentPanel = nullptr;
    std::int32_t m_orderNumber = 0;
    bool m_symbolRefused = false; // the broker cannot trade the symbol being loaded

public:
    // Set by a ticket opened with the main frame's default symbol.
    void SetFreshOpen() { m_freshOpen = true; }
};
