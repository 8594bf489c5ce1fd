/*
 * Turns a symbol and a set of criteria into a table of calls and puts grouped by expiration, and
 * keeps its prices, break-evens, probabilities and greeks current. Feed, valuation and volatility
 * callbacks only record bits and results under the lock and post one window message; OnPendingWork
 * takes the bits on the UI thread. Reload asks for the chain and the underlying's quote, which may
 * arrive in either order. Once both are there, SelectExpirations picks the groups, BuildTable
 * makes the rows and UpdateVisibleSubscriptions subscribes the options on screen. Code that needs
 * a quote record and the controller lock takes the record first.
 */
#include "views/optionchain/OptionChainView.h"

#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/data/OptionTable.h"
#include "core/data/SnapshotCache.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "chart/ViewShell.h"
#include "dataservice/DataServiceClient.h"
#include "options/lists/OptionListIndexed.h"
#include "options/pricing/IVTracker.h"
#include "options/spread/OptionSpread.h"
#include "options/spread/StrategyType.h"
#include "platform/menus/Menu.h"
#include "platform/system/WorkerThread.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "studies/framework/ChartShell.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"
#include "views/optionchain/DlgOptionSelection.h"
#include "views/optionchain/OptionChainTable.h"
#include "views/spreadselect/spreadwidgets/AutoHideSpreadWnd.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace optionchainview_detail
{
constexpr int kMinTrackWidth = 180;
constexpr int kMinTrackHeight = 200;
// Floor for the table's height in Layout: with a client height of 200 and 210 taken by the windows
// above, the remainder of -10 becomes 8 instead of a negative size.
constexpr int kMinTableHeight = 8;

// Starts one request and returns the handle that governs its callbacks. The controller keeps the
// handle while it wants the reply; dropping it disarms the loader, whose own lifetime is shared
// and does not depend on the controller.
std::shared_ptr<void> RunVolatilityLoader(const SymbolHeaderRequest& request,
                                          HistoricalVolatilityLoader::Completion completion,
                                          HistoricalVolatilityLoader::MessageFunction error)
{
    auto loader =
        std::make_shared<HistoricalVolatilityLoader>(request, std::move(completion), std::move(error));
    std::shared_ptr<void> handle = HistoricalVolatilityLoader::MakeDisarmHandle(loader);
    RequestRunner(loader.get(), loader).Run();
    return handle;
}

std::function<OptionChainServices()>& ServicesSource()
{
    // A function-local static is built on first use, so a source can be set even while other
    // static objects are still being initialised. It starts empty, which DefaultServices takes as
    // "use the real services".
    static std::function<OptionChainServices()> source;
    return source;
}

// Text drops set the symbol.
class ChainDropTarget : public CDropTarget
{
public:
    // The pointer is not owned. The view holds this target and revokes it in its OnDestroy, before
    // the view goes.
    explicit ChainDropTarget(OptionChainView* view) : m_view(view) {}
    DROPEFFECT OnDragEnter(CWnd*, const CDropData& data, DWORD, CPoint) override
    {
        return data.HasText() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd* wnd, const CDropData& data, DWORD keys, CPoint point) override
    {
        return OnDragEnter(wnd, data, keys, point);
    }
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT, CPoint) override
    {
        if (!data.HasText())
            return FALSE;
        m_view->OnDroppedText(data.text);
        // The drop counts as taken even when the controller then ignores the text, for instance
        // because that symbol is already shown.
        return TRUE;
    }

private:
    OptionChainView* m_view;
};

// DBL_MIN is the mark for "no value" throughout this code, so it must not pass as a price. Zero,
// NaN and infinities fail too, while a negative number such as -1.5 passes.
bool ValidPrice(double value)
{
    return value != DBL_MIN && value != 0.0 && std::isfinite(value);
}
} // namespace optionchainview_detail

// ---------------------------------------------------------------------------
// Construction

OptionChainInfo::OptionChainInfo(OptionChainView& owner, int channel, OptionChainServices chosen)
    : view(owner), services(std::move(chosen)),
      table(nullptr, [this](CPoint point, int column, int row, bool inHeader)
            { OnTableRightClick(point, column, row, inHeader); }),
      underlyingPrice(DBL_MIN), chainSubscriptions(services.feed), optionSubscriptions(services.feed),
      linkChannel(channel)
{
    criteria.strikesPerSide = 3;
}

OptionChainInfo::~OptionChainInfo()
{
    // Nothing of the feed, the valuation worker or the volatility request reaches the
    // controller once these are gone.
    ReleaseValuations();
    optionSubscriptions.Clear();
    chainSubscriptions.Clear();
    // Taken out under the lock but released after it: OnVolatilityReply takes the same lock, so a
    // release that waits for a running reply while holding it could block for good.
    std::shared_ptr<void> request;
    {
        std::lock_guard guard(lock);
        request.swap(volatilityRequest);
    }
    request.reset();
}

void OptionChainInfo::BindSymbolHandler(std::function<void(std::string&)>& member)
{
    member = [this](std::string& text) { OnSymbolEntered(text); };
}

void OptionChainInfo::BindLoadButtonHandler(std::function<bool(bool)>& member)
{
    member = [](bool) { return true; };
}

void OptionChainInfo::BindCriteriaHandler(std::function<void(const OptionChainCriteria&)>& member)
{
    member = [this](const OptionChainCriteria& chosen) { OnCriteriaChanged(chosen); };
}

void OptionChainInfo::CreateChildren()
{
    CFont* font = SharedUiFont();
    std::function<void(std::string&)> onSymbol;
    std::function<bool(bool)> onLoad;
    BindSymbolHandler(onSymbol);
    BindLoadButtonHandler(onLoad);
    // The chain requests the volatility record itself and hands it to the header.
    SubscribeVolatilityFunction noVolatilitySource = [](const char*, VolatilitySlot)
    { return boost::signals2::connection(); };
    header = std::make_unique<DlgSymbolHeader>(headerSymbolSignal, headerQuoteSignal, noVolatilitySource,
                                               onSymbol, onLoad, &view);
    if (header->Create(DlgSymbolHeader::kTemplateId, &view))
    {
        header->SetFont(font);
        // The height measured here is the one Layout gives the header from then on. If the dialog
        // cannot be created its window handle stays null, and Layout leaves no room for it.
        CRect client;
        header->GetClientRect(&client);
        headerHeight = client.Height();
        header->ShowWindow(SW_SHOW);
        // These connections capture the controller and are kept in the list that OnDestroy clears
        // before the header's window is destroyed.
        connections.emplace_back(symbolSignal.connect([this](const std::string& s) { headerSymbolSignal(s); }));
        connections.emplace_back(
            underlyingQuoteSignal.connect([this](CSnapshot* q, bool force) { headerQuoteSignal(q, force); }));
    }

    selectionStrip = std::make_unique<DlgOptionSelection>(&view);
    BindCriteriaHandler(selectionStrip->onCriteriaChanged);
    if (selectionStrip->Create(DlgOptionSelection::kTemplateId, &view))
    {
        ConnectSelectionStrip();
        selectionStrip->SetFont(font);
        CRect client;
        selectionStrip->GetClientRect(&client);
        stripHeight = client.Height();
        selectionStrip->ShowWindow(SW_SHOW);
    }

    table.doubleClickExpands = true;
    table.onCellClick = [this](CPoint point, int column, int row) { OnTableCellClick(point, column, row); };
    table.onScrollEnd = [this](int what) { OnTableScroll(what); };
    table.onExpandToggled = [this](int row) { OnRowExpanded(row); };
    // The columns have to be in place before Create. The panel does not exist yet at this point,
    // so the leg counter looks it up on each call and answers 0 until CreateSpreadPanel has run.
    SetupOptionChainColumns(
        table,
        [this](const std::string& optionSymbol, bool buy)
        { return spreadPanel != nullptr ? spreadPanel->GetLegQuantity(optionSymbol, buy) : 0; },
        [this](COptionChainStrikeData* data, int field) { OnBidAskClick(data, field); });
    table.Create(CMXTableCtrl::kClassName, "Option Chain Table", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                 CRect(0, 0, 0, 0), &view, kTableId);

    CreateSpreadPanel();
    view.SetFont(font);
}

void OptionChainInfo::CreateSpreadPanel()
{
    // The first callback makes Layout ask the panel for its preferred height again and move the
    // windows below it. The second gives the panel the current volatility in percent, read under
    // the lock because OnVolatilityReply replaces the whole record.
    spreadPanel = std::make_unique<CAutoHideSpreadWnd>(
        [this]
        {
            Layout();
            if (view.GetSafeHwnd() != nullptr)
                view.Invalidate(FALSE);
        },
        [this]
        {
            std::lock_guard guard(lock);
            return volatility.hv45;
        },
        services.feed, services.spreadValuations);
    // With WS_EX_COMPOSITED Windows paints the panel and its children through one off-screen
    // buffer, which keeps them from flickering.
    if (spreadPanel->Create(&view, CRect(0, 0, 0, 0), kSpreadPanelId))
        spreadPanel->ModifyStyleEx(0, WS_EX_COMPOSITED);
}

void OptionChainInfo::ConnectSelectionStrip()
{
    // The slots hold this plain pointer, so they must be disconnected before the strip goes;
    // OnDestroy clears the connections first.
    DlgOptionSelection* strip = selectionStrip.get();
    connections.emplace_back(chainLoadedSignal.connect(
        [strip](COptionList* list, long date, std::shared_ptr<OptionListIndexed> indexed)
        { strip->OnOptionListLoaded(list, date, std::move(indexed)); }));
    connections.emplace_back(symbolSignal.connect([strip](const std::string& s) { strip->Reset(s); }));
    connections.emplace_back(
        underlyingQuoteSignal.connect([strip](CSnapshot* quote, bool) { strip->OnUnderlyingQuote(quote); }));
    boost::signals2::connection apply =
        criteriaSignal.connect([strip](const OptionChainCriteria& c) { strip->ApplyCriteria(c); });
    // A copied connection refers to the same slot, so blocking or disconnecting it in the strip
    // acts on the one kept here as well.
    strip->applyConnection = apply;
    connections.emplace_back(apply);
}

void OptionChainInfo::Layout()
{
    if (view.GetSafeHwnd() == nullptr)
        return;
    CRect client;
    view.GetClientRect(&client);
    const int cx = client.Width();
    // The windows are stacked from the top: header, spread panel, selection strip, and the table
    // in what is left. A window that was not created adds nothing to y, so those below it move up.
    int y = 0;
    if (header != nullptr && header->GetSafeHwnd() != nullptr)
    {
        header->MoveWindow(0, y, cx, headerHeight);
        y += headerHeight;
    }
    if (spreadPanel != nullptr && spreadPanel->GetSafeHwnd() != nullptr)
    {
        const int h = spreadPanel->GetPreferredHeight(2);
        spreadPanel->MoveWindow(0, y, cx, h);
        y += h;
    }
    if (selectionStrip != nullptr && selectionStrip->GetSafeHwnd() != nullptr)
    {
        selectionStrip->MoveWindow(0, y, cx, stripHeight);
        y += stripHeight;
    }
    if (table.GetSafeHwnd() != nullptr)
        table.MoveWindow(0, y, cx, std::max(client.Height() - y, optionchainview_detail::kMinTableHeight));
    // A new height changes which rows are on screen. While subscriptions are held this step is
    // left out, and the renewal comes with HoldSubscriptions and its update flag.
    if (!subscriptionsHeld)
        UpdateVisibleSubscriptions();
}

// ---------------------------------------------------------------------------
// Pending bits

bool OptionChainInfo::AddPendingLocked(int bits)
{
    // The caller must hold the lock. The result tells it whether to post: the first bit set on an
    // empty word returns true, a second one before OnPendingWork runs returns false, since a
    // message is already due. That keeps a burst of quotes down to one message.
    const bool wasEmpty = pending == 0;
    pending |= bits;
    return wasEmpty;
}

void OptionChainInfo::Post()
{
    ++postCount;
    // PostMessage only queues, so a worker thread does not wait for the UI thread here. The
    // callers release the lock before they come to this point.
    if (view.GetSafeHwnd() != nullptr)
        view.PostMessage(kPendingMessage);
}

void OptionChainInfo::SetPending(int bits)
{
    bool post = false;
    {
        std::lock_guard guard(lock);
        post = AddPendingLocked(bits);
    }
    if (post)
        Post();
}

int OptionChainInfo::GetPendingBits() const
{
    std::lock_guard guard(lock);
    return pending;
}

double OptionChainInfo::GetUnderlyingPrice() const
{
    // DBL_MIN from Reload until the first usable last price of the new symbol.
    std::lock_guard guard(lock);
    return underlyingPrice;
}

bool OptionChainInfo::IsWaiting() const
{
    std::lock_guard guard(lock);
    return waitingForChain || waitingForPrice;
}

SymbolHeaderResponse OptionChainInfo::GetVolatility() const
{
    std::lock_guard guard(lock);
    return volatility;
}

// Returns null for an unknown symbol. The data belongs to a group in byExpiry, so the pointer is
// good only until ClearData or CloseExpiration frees that group; the lock covers the lookup, not
// the later use.
COptionChainStrikeData* OptionChainInfo::FindOption(const std::string& optionSymbol) const
{
    std::lock_guard guard(lock);
    const auto found = bySymbol.find(optionSymbol);
    return found == bySymbol.end() ? nullptr : found->second;
}

double OptionChainInfo::InterestRate() const
{
    // The rate comes in percent and is used as a fraction: 4.5 gives 0.045. A rate that is not
    // finite counts as 0, so it cannot spread NaN into the computed values.
    const double percent = services.interestRatePercent ? services.interestRatePercent() : GetInterestRatePercent();
    return std::isfinite(percent) ? percent / 100 : 0.0;
}

// The day that expirations are measured from: the chosen past day, or today when asOfDate is -1,
// the mark for the live chain.
std::int32_t OptionChainInfo::ReferenceDate() const
{
    return criteria.asOfDate != -1 ? criteria.asOfDate : TodayLocal();
}

// Call after a change of criteria, so that the strip shows what is in force and the header knows
// whether the day is a past one.
void OptionChainInfo::EmitCriteria()
{
    criteriaSignal(criteria);
    if (header != nullptr)
        header->historical = criteria.asOfDate != -1;
}

void OptionChainInfo::ShowNotice(const std::string& text)
{
    // Only the rows go here; the groups behind them stay until ClearData, which the callers see to
    // where it is needed.
    table.RemoveAllRows();
    table.AddNotificationRow(text);
    RepaintTable();
}

void OptionChainInfo::RepaintTable()
{
    if (table.GetSafeHwnd() == nullptr)
        return;
    // The rows are counted before the scroll bars are set, because the scroll range depends on the
    // count.
    table.RecountRows();
    table.UpdateScrollBars();
    table.Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Symbol, reload

void OptionChainInfo::SetSymbol(const std::string& text, int sourceChannel, bool force)
{
    // The symbol already shown is ignored even with force, so a repeated message does not load the
    // chain again.
    if (text.empty() || text == symbol)
        return;
    if (!force)
    {
        // A view follows its own group, and a view on all groups follows every source. A message
        // sent to all groups reaches any view except one with no link. A message from one ordinary
        // group is ignored by a view on another.
        const bool follows = linkChannel == LinkManager::kAllGroups || linkChannel == sourceChannel ||
                             (sourceChannel == LinkManager::kAllGroups && linkChannel != LinkManager::kNoLink);
        if (!follows)
            return;
    }
    symbol = text;
    Reload();
}

void OptionChainInfo::SetSymbolAndDate(const std::string& text, int asOfDate)
{
    // Here -1 means "leave the date alone", not "go live". The date is stored before Reload reads
    // it, and a new symbol with a new date still loads only once.
    if (asOfDate != -1)
    {
        criteria.asOfDate = asOfDate;
        EmitCriteria();
    }
    if (!text.empty() && text != symbol)
    {
        symbol = text;
        Reload();
    }
    else if (asOfDate != -1 && !symbol.empty())
    {
        Reload();
    }
}

void OptionChainInfo::ReleaseValuations()
{
    // The controller's address is the key under which SubscribeOption registers, so this one call
    // gives up the values of all its options.
    if (services.releaseValues)
        services.releaseValues(reinterpret_cast<FeedUserWord>(this));
}

void OptionChainInfo::Reload()
{
    if (view.GetSafeHwnd() != nullptr)
    {
        view.StartThrobber();
        const std::string title = "Option Chain: " + symbol;
        view.SetWindowText(title);
        view.SetFrameTitle(title.c_str());
    }
    // Rows hold plain pointers to the groups that ClearData frees below, so none of them may be
    // left in the table when it next draws.
    table.RemoveAllRows();
    table.AddNotificationRow("Waiting for Data");
    RepaintTable();
    ClearData();
    {
        std::lock_guard guard(lock);
        // The flag goes up and the old chain goes away in one locked step, so no reader can find
        // the previous symbol's index marked as ready.
        waitingForChain = true;
        chainTable.reset();
        indexedChain.reset();
        // The volatility belongs to the symbol and date it was asked for.
        volatility = SymbolHeaderResponse{};
    }
    symbolSignal(symbol);
    // Sampled before the subscriptions, whose callbacks may set bits and post by themselves. In
    // that case the Post further down is a spare message, which finds the bits already taken and
    // does nothing.
    bool wasPending = false;
    {
        std::lock_guard guard(lock);
        wasPending = pending != 0;
    }
    // The new subscriptions are made before the old ones go.
    FeedSubscriptionSet previous(services.feed);
    chainSubscriptions.Swap(previous);
    ReleaseValuations();
    const auto user = reinterpret_cast<FeedUserWord>(this);
    COptionList* list = chainSubscriptions.GetOptionList(symbol, criteria.asOfDate);
    CSnapshot* quote = chainSubscriptions.GetSnapshot(symbol, symbol, criteria.asOfDate);
    {
        std::lock_guard guard(lock);
        // The handles are stored before they are subscribed. The callbacks drop events of a handle
        // that is not the current one, so a first event arriving during the subscription would
        // otherwise be lost.
        chain = list;
        underlyingQuote = quote;
        waitingForPrice = true;
        underlyingPrice = DBL_MIN;
    }
    // No list at all counts as "nothing found". When subscribing returns false no event is waited
    // for: the bit is set here as if it had come, and SelectExpirations still checks the state of
    // the list.
    if (list == nullptr)
        SetPending(PendingNoChain);
    else if (!chainSubscriptions.SubscribeOptionList(list, &OptionChainInfo::OnOptionListEventThunk, user,
                                                     &previous))
        SetPending(PendingChainLoaded);
    if (quote != nullptr &&
        !chainSubscriptions.SubscribeQuote(quote, &OptionChainInfo::OnUnderlyingQuoteThunk, user, &previous))
        SetPending(PendingUnderlying);
    previous.Clear();
    RequestVolatility();
    EmitCriteria();
    {
        // This bit makes OnPendingWork hand the volatility record to the header. Unless a reply
        // has come by then it is the blank one set above, so the old symbol's figures do not stay
        // on show.
        std::lock_guard guard(lock);
        pending |= PendingPass;
    }
    if (!wasPending)
        Post();
    // The panel works on the chain's feed; without one it stays empty.
    if (spreadPanel != nullptr && services.feed != nullptr)
        spreadPanel->SetSymbol(symbol);
}

// ---------------------------------------------------------------------------
// Worker callbacks

void OptionChainInfo::OnOptionListEventThunk(CON_type code, COptionList* list, FeedUserWord user)
{
    // The feed carries the controller's address as a plain word. It is valid as long as the
    // subscription is, which is why the destructor and OnDestroy drop the subscriptions first.
    reinterpret_cast<OptionChainInfo*>(user)->OnOptionListEvent(code, list);
}

void OptionChainInfo::OnUnderlyingQuoteThunk(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    reinterpret_cast<OptionChainInfo*>(user)->OnUnderlyingQuote(handle);
}

void OptionChainInfo::OnOptionQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    reinterpret_cast<OptionChainInfo*>(user)->OnOptionQuote(code, handle);
}

void OptionChainInfo::OnOptionListEvent(CON_type code, COptionList* list)
{
    bool post = false;
    {
        std::lock_guard guard(lock);
        // An event of a list that Reload has since replaced is dropped here, so it cannot mark the
        // new chain as loaded.
        if (list == nullptr || list != chain)
            return;
        // A list that loaded without a single call is treated like a failure: the view shows the
        // notice, or goes back from a past day to the live chain.
        const bool failed = code == CON_FAILED || list->calls.empty();
        post = AddPendingLocked(failed ? PendingNoChain : PendingChainLoaded);
    }
    if (post)
        Post();
}

void OptionChainInfo::OnUnderlyingQuote(CSnapshot* handle)
{
    bool post = false;
    {
        std::lock_guard guard(lock);
        if (handle == nullptr || handle != underlyingQuote)
            return;
        // The price is not read here. OnPendingWork reads it when the message is taken, so ten
        // updates before that cost one read, of the newest value.
        post = AddPendingLocked(PendingUnderlying);
    }
    if (post)
        Post();
}

void OptionChainInfo::OnOptionQuote(CSN_type code, CSnapshot* handle)
{
    if (handle == nullptr)
        return;
    // The feed calls with the quote record locked; the controller lock comes second.
    static constexpr int kWatched[] = {COptionChainStrikeData::kLast, COptionChainStrikeData::kBid,
                                       COptionChainStrikeData::kAsk};
    // The end of the highlight is a time on the GetTickCount64 clock. OnTimer compares with the
    // same clock, so the two must change together.
    handle->WatchFields(kWatched, 3, GetTickCount64() + kHighlightMs);
    const std::string optionSymbol = handle->GetSymbol();
    // The break-even follows the option's own prices: recomputed when one of them changed.
    const bool pricesChanged = code == CSN_LOADED || handle->HasField(COptionChainStrikeData::kLast) ||
                               handle->HasField(COptionChainStrikeData::kBid) ||
                               handle->HasField(COptionChainStrikeData::kAsk);
    bool post = false;
    {
        std::lock_guard guard(lock);
        // The strike data is painted without the lock: the UI thread recomputes the
        // break-even when it takes the pending bit.
        const auto found = bySymbol.find(optionSymbol);
        // The handle is compared too: a late call for an option that has scrolled away, whose
        // quote is null by then, or that has another handle now, asks for no recomputation.
        if (pricesChanged && found != bySymbol.end() && found->second->quote == handle)
            pendingBreakEvens.insert(optionSymbol);
        // A first load asks for a repaint at once, so empty cells fill without delay. Later
        // changes wait for the flash timer.
        post = AddPendingLocked(code == CSN_LOADED ? PendingOptionQuotes | PendingFirstValues
                                                   : PendingOptionQuotes);
    }
    if (post)
        Post();
}

// Valuation thread: the strike data is painted without the lock, so the result waits for
// the UI thread.
void OptionChainInfo::OnGreeks(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& values)
{
    bool post = false;
    {
        std::lock_guard guard(lock);
        // One result is kept per option: if two arrive before the message is taken, the second
        // replaces the first and only it is applied.
        pendingGreeks[optionSymbol] = values;
        post = AddPendingLocked(PendingGreeks);
    }
    if (post)
        Post();
}

void OptionChainInfo::ApplyPendingBreakEvens()
{
    std::set<std::string> symbols;
    double price = DBL_MIN;
    double sigma = 0;
    {
        std::lock_guard guard(lock);
        // Swapping takes the whole set in one short locked step; symbols added afterwards belong
        // to the next message.
        symbols.swap(pendingBreakEvens);
        price = underlyingPrice;
        // The record holds percent and the formulas take a fraction: 25 becomes 0.25.
        sigma = volatility.hv45 / 100;
    }
    // Without a price there is no table either: Reload blanks both, and BuildTable refuses to run
    // before a price is known. The symbols taken above then have no data to update.
    if (price == DBL_MIN)
        return;
    const double rate = InterestRate();
    // Each option's quote is locked on its own, outside the controller lock (the feed locks a
    // quote, then calls into the controller); only this thread changes the table's options.
    for (const std::string& optionSymbol : symbols)
        if (const auto found = bySymbol.find(optionSymbol); found != bySymbol.end())
            found->second->UpdateBreakEven(price, sigma, rate);
}

// Moves the waiting results into the strike data and tells whether one of them was an option's
// first, seen by its implied volatility still being DBL_MIN. Results for options that have left
// the table since are skipped.
bool OptionChainInfo::ApplyPendingGreeks()
{
    std::map<std::string, OptionSpreadCalculatedNonsense> results;
    bool first = false;
    std::lock_guard guard(lock);
    results.swap(pendingGreeks);
    for (const auto& [optionSymbol, values] : results)
    {
        const auto found = bySymbol.find(optionSymbol);
        if (found == bySymbol.end())
            continue;
        first = first || found->second->impliedVolatility == DBL_MIN;
        found->second->SetGreeks(values);
    }
    // The next flash tick repaints, so values of a chain without quote traffic show too;
    // a row's first values are painted at once.
    if (!results.empty())
        quotesChanged = true;
    return first;
}

// ---------------------------------------------------------------------------
// Pending work (UI thread)

void OptionChainInfo::OnPendingWork()
{
    int bits = 0;
    CSnapshot* quote = nullptr;
    {
        std::lock_guard guard(lock);
        // Reading and clearing the bits is one locked step. A bit set after it finds an empty word
        // and posts a new message, so no work is lost between the two.
        bits = pending;
        pending = 0;
        quote = underlyingQuote;
    }
    if ((bits & PendingUnderlying) != 0 && quote != nullptr)
    {
        double last = DBL_MIN;
        quote->Lock();
        quote->GetValue(COptionChainStrikeData::kLast, last);
        quote->Unlock();
        if (optionchainview_detail::ValidPrice(last))
        {
            // The price and the chain may come in either order, and the later one builds the
            // table. If both bits are in one message, the price comes first here, finds the chain
            // not ready and only stores itself; the chain step below then sees the price and
            // selects once.
            bool first = false, chainReady = false, changed = false;
            {
                std::lock_guard guard(lock);
                first = waitingForPrice;
                chainReady = !waitingForChain;
                changed = last != underlyingPrice;
                waitingForPrice = false;
                underlyingPrice = last;
            }
            if (first && chainReady)
                SelectExpirations();
            else if (!first && changed)
            {
                // UpdateProbabilities takes the lock itself, so it has to run before the guard on
                // the next line.
                UpdateProbabilities();
                std::lock_guard guard(lock);
                quotesChanged = true;
            }
        }
        // Sent even when the last price was unusable, since the header and the strip read the
        // quote for themselves. No lock is held, so their slots may call back into the controller.
        underlyingQuoteSignal(quote, true);
    }
    if ((bits & PendingNoChain) != 0)
    {
        if (view.GetSafeHwnd() != nullptr)
            view.StopThrobber();
        if (criteria.asOfDate == -1)
        {
            ShowNotice("Nothing Found");
        }
        else
        {
            // A past day the service cannot serve: the live chain instead.
            criteria.asOfDate = -1;
            Reload();
            // The bits left over belong to the chain just given up, and Reload has set its own. A
            // second failure finds asOfDate at -1 and ends in the notice, so this cannot go round
            // in circles.
            return;
        }
    }
    if ((bits & PendingChainLoaded) != 0)
    {
        COptionList* list = nullptr;
        {
            std::lock_guard guard(lock);
            list = chain;
        }
        if (view.GetSafeHwnd() != nullptr)
            view.StopThrobber();
        if (list != nullptr)
        {
            // The index is built from a private copy, not from the feed's list, and the copy is
            // stored next to it so that both last equally long.
            auto copy = std::make_shared<COptionTable>();
            list->CopyToTable(*copy);
            auto indexed = std::make_shared<OptionListIndexed>(*copy);
            bool priceReady = false;
            {
                std::lock_guard guard(lock);
                chainTable = copy;
                indexedChain = indexed;
                waitingForChain = false;
                priceReady = !waitingForPrice;
            }
            if (priceReady)
                SelectExpirations();
            // The strip gets the list first and the criteria second, so the chosen expirations
            // reach it when it already has the dates they refer to.
            chainLoadedSignal(list, criteria.asOfDate, indexed);
            EmitCriteria();
        }
    }
    if ((bits & PendingOptionQuotes) != 0)
    {
        // Break-evens are computed before quotesChanged goes up, so the next repaint shows the new
        // figures. The call must stay outside the guard, as it locks for itself.
        ApplyPendingBreakEvens();
        std::lock_guard guard(lock);
        quotesChanged = true;
    }
    if ((bits & PendingGreeks) != 0 && ApplyPendingGreeks())
        bits |= PendingFirstValues;
    if ((bits & PendingCriteria) != 0)
    {
        SelectExpirations();
        EmitCriteria();
    }
    if ((bits & PendingPass) != 0)
    {
        // The probabilities and the provisional delta rest on the volatility: a reply that
        // comes after the table was built recomputes them and fills the cells that waited.
        UpdateProbabilities();
        bits |= PendingFirstValues;
        if (header != nullptr && header->GetSafeHwnd() != nullptr)
            header->OnVolatilityRecord(GetVolatility());
    }
    // This test comes last because the greeks step and the volatility step above can both raise
    // the bit.
    if ((bits & PendingFirstValues) != 0 && table.GetSafeHwnd() != nullptr)
        table.Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Expirations, table

void OptionChainInfo::SelectExpirations()
{
    COptionList* list = nullptr;
    std::shared_ptr<OptionListIndexed> indexed;
    CSnapshot* quote = nullptr;
    {
        std::lock_guard guard(lock);
        list = chain;
        indexed = indexedChain;
        quote = underlyingQuote;
    }
    // All three parts are needed: a loaded list, its index and the underlying's quote. If one is
    // missing nothing changes, and the arrival of the last one leads back here.
    if (list == nullptr || ChainState(*list) != OPTIONLIST_LOADED || quote == nullptr || indexed == nullptr)
        return;
    // The requested dates win over those in force, because the latter were narrowed or cleared for
    // an earlier chain.
    if (!requestedCriteria.expirations.empty())
        criteria.expirations = requestedCriteria.expirations;
    ReleaseValuations();
    bool usedDefaults = false;
    const std::vector<std::int32_t> chosen = ChooseChainExpirations(
        *indexed, criteria.expirations, ReferenceDate(), useDefaultExpirations, usedDefaults);
    if (!chosen.empty())
    {
        // The choice becomes the request and the defaults are switched off, so later rebuilds keep
        // these dates. A typed symbol, a changed date or a link message switches the defaults on
        // again.
        criteria.expirations = chosen;
        requestedCriteria.expirations = chosen;
        useDefaultExpirations = false;
        BuildTable();
        return;
    }
    criteria.expirations.clear();
    ClearData();
    ShowNotice("No expirations selected.");
}

void OptionChainInfo::BuildTable()
{
    COptionList* list = nullptr;
    CSnapshot* quote = nullptr;
    double price = DBL_MIN;
    {
        std::lock_guard guard(lock);
        if (waitingForChain || waitingForPrice)
            return;
        list = chain;
        quote = underlyingQuote;
        price = underlyingPrice;
    }
    if (list == nullptr || price == DBL_MIN || criteria.expirations.empty())
        return;
    // A reset fills only an empty set. With 0.0 put in, the check for missing strikes below
    // passes, while chosen anchors such as 95 and 100 stay. Without a reset an empty set means
    // that no strikes are wanted, and the notice is shown.
    if (resetStrikesToAtm)
    {
        if (criteria.anchorStrikes.empty())
        {
            criteria.anchorStrikes.insert(0.0);
            EmitCriteria();
        }
        resetStrikesToAtm = false;
    }
    ReleaseValuations();
    table.RemoveAllRows();
    ClearData();
    if (criteria.anchorStrikes.empty())
    {
        ShowNotice("No strikes selected.");
        return;
    }
    ChainGroupInputs inputs;
    inputs.underlying = symbol;
    inputs.price = price;
    // Two decimals when the quote or its owner is not there to ask.
    inputs.decimals = quote != nullptr && quote->GetOwner() != nullptr ? quote->GetOwner()->GetDecimals() : 2;
    inputs.reference = ReferenceDate();
    inputs.historical = criteria.asOfDate != -1;
    inputs.criteria = &criteria;
    std::map<std::int32_t, std::unique_ptr<OptionChainExpiration>> groups;
    for (const std::int32_t expiry : criteria.expirations)
    {
        std::set<double> strikes;
        list->CollectStrikes(strikes, expiry);
        if (strikes.empty())
            break;
        if (auto group = BuildChainExpiration(*list, expiry, strikes, inputs))
            groups.emplace(expiry, std::move(group));
    }
    {
        std::lock_guard guard(lock);
        byExpiry = std::move(groups);
    }
    // The index has been empty since ClearData. A callback arriving between the move above and
    // this call finds no option, not a pointer to freed data.
    RebuildSymbolIndex();
    for (const auto& [expiry, group] : byExpiry)
    {
        // The table takes over the row objects, while the strike data they point to stays with
        // byExpiry. Hence rows must leave the table whenever their group is freed.
        auto row = std::make_unique<COptionChainRow>(group.get());
        for (const auto& [key, strikeRow] : group->rows)
            row->AddChild(new COptionChainSubRow(strikeRow.get()));
        table.AddRow(row.release());
    }
    // Counts the new rows first: the subscriptions below ask the table for its first and last
    // visible row.
    RepaintTable();
    UpdateVisibleSubscriptions();
}

void OptionChainInfo::ClearData()
{
    // The index is emptied together with the map, so callbacks can no longer reach the groups.
    // They are destroyed after the lock is released, which keeps the locked step short.
    std::map<std::int32_t, std::unique_ptr<OptionChainExpiration>> groups;
    {
        std::lock_guard guard(lock);
        bySymbol.clear();
        groups.swap(byExpiry);
    }
    groups.clear();
    FeedSubscriptionSet previous(services.feed);
    optionSubscriptions.Swap(previous);
    previous.Clear();
}

void OptionChainInfo::RebuildSymbolIndex()
{
    std::lock_guard guard(lock);
    bySymbol.clear();
    for (const auto& [expiry, group] : byExpiry)
    {
        for (const auto& [key, row] : group->rows)
        {
            // A gap row stands for left-out strikes and has no options to index, so it must be
            // skipped before call and put are dereferenced below.
            if (row->IsGap())
                continue;
            bySymbol[row->call->descriptor.symbol] = row->call.get();
            bySymbol[row->put->descriptor.symbol] = row->put.get();
        }
    }
}

void OptionChainInfo::UpdateProbabilities()
{
    // Quotes are read first, outside the controller lock (the feed locks a quote, then
    // calls into the controller).
    struct Prices
    {
        COptionChainStrikeData* data;
        double bid = DBL_MIN, ask = DBL_MIN, last = DBL_MIN;
    };
    std::vector<Prices> prices;
    // The map is walked without the lock, which holds only because this runs on the UI thread, the
    // one thread that changes it. Prices not found stay at DBL_MIN.
    for (const auto& [optionSymbol, data] : bySymbol)
    {
        if (data->quote == nullptr)
            continue;
        Prices p{data};
        data->quote->Lock();
        data->quote->GetValue(COptionChainStrikeData::kBid, p.bid);
        data->quote->GetValue(COptionChainStrikeData::kAsk, p.ask);
        data->quote->GetValue(COptionChainStrikeData::kLast, p.last);
        data->quote->Unlock();
        prices.push_back(p);
    }
    std::lock_guard guard(lock);
    if (underlyingPrice == DBL_MIN)
        return;
    const double sigma = volatility.hv45 / 100;
    const double rate = InterestRate();
    for (const Prices& p : prices)
        p.data->UpdateProbabilities(underlyingPrice, sigma, rate,
                                    COptionChainStrikeData::PriceOf(p.bid, p.ask, p.last));
}

// ---------------------------------------------------------------------------
// Visible rows

void OptionChainInfo::SubscribeOption(COptionChainStrikeData& data, FeedSubscriptionSet& previous)
{
    const auto user = reinterpret_cast<FeedUserWord>(this);
    CSnapshot* quote = data.quote;
    // An option that stayed on screen still has its handle, which the set named previous keeps
    // alive until the end of the renewal. Only options that have just come into view ask the feed
    // for one.
    if (quote == nullptr)
        quote = optionSubscriptions.GetSnapshot(data.descriptor.symbol, symbol, criteria.asOfDate);
    if (quote == nullptr)
        return;
    {
        std::lock_guard guard(lock);
        // Stored before subscribing, because OnOptionQuote compares the handle with this field and
        // would not mark the break-even for a first quote that came earlier.
        data.quote = quote;
    }
    optionSubscriptions.SubscribeQuote(quote, &OptionChainInfo::OnOptionQuoteThunk, user, &previous);
    if (services.subscribeValue)
        services.subscribeValue(
            symbol, data.descriptor.symbol,
            [this](const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& values)
            { OnGreeks(optionSymbol, values); },
            user, criteria.asOfDate);
}

// Renews the option subscriptions so that only strikes on screen have one. If rows 10 to 30 were
// visible and now 15 to 35 are, rows 15 to 30 keep their handles, 31 to 35 get new ones, and 10 to
// 14 are cleared and lose theirs with the old set. Hidden rows cost no feed traffic or valuation.
void OptionChainInfo::UpdateVisibleSubscriptions()
{
    if (table.GetSafeHwnd() == nullptr)
        return;
    ++resubscribeCount;
    FeedSubscriptionSet previous(services.feed);
    optionSubscriptions.Swap(previous);
    ReleaseValuations();
    const auto clear = [this](COptionChainStrikeData* data)
    {
        if (data == nullptr)
            return;
        // The field is written under the lock because OnOptionQuote reads it there. It must be
        // cleared before the old set is released, or the data would point to a handle no longer
        // held.
        std::lock_guard guard(lock);
        data->quote = nullptr;
    };
    const int first = table.GetFirstRow();
    const int last = table.GetLastVisibleRow();
    const int count = table.GetVisibleRowCount();
    for (int index = 0; index < count; ++index)
    {
        CMXTableRow* row = table.GetRowAt(index);
        if (auto* group = dynamic_cast<COptionChainRow*>(row))
        {
            // The children of an expanded group come up in this loop as rows of their own. Those
            // of a collapsed group do not, so they are cleared through their parent.
            if (group->expanded)
                continue;
            for (int child = 0; child < group->ChildCount(); ++child)
                if (auto* sub = dynamic_cast<COptionChainSubRow*>(group->GetChild(child)))
                {
                    clear(sub->data->call.get());
                    clear(sub->data->put.get());
                }
            continue;
        }
        auto* sub = dynamic_cast<COptionChainSubRow*>(row);
        if (sub == nullptr || sub->data == nullptr || sub->data->IsGap())
            continue;
        if (index < first || index > last)
        {
            clear(sub->data->call.get());
            clear(sub->data->put.get());
            continue;
        }
        SubscribeOption(*sub->data->call, previous);
        SubscribeOption(*sub->data->put, previous);
    }
    // Options that stayed visible were subscribed again above: only those that left go here.
    previous.Clear();
    // Options that have just received a handle had no figures from their quote so far, so the
    // probabilities are computed again for the whole table.
    UpdateProbabilities();
}

void OptionChainInfo::OnTableScroll(int what)
{
    if (what == 1)
    {
        UpdateVisibleSubscriptions();
    }
    else if (what == 4 && view.GetSafeHwnd() != nullptr)
    {
        // Setting a timer that is already running restarts it. A run of such scroll steps
        // therefore ends in one renewal, kResubscribeDelayMs after the last, instead of one for
        // each step.
        resubscribePending = true;
        view.SetTimer(kResubscribeTimer, kResubscribeDelayMs);
    }
}

void OptionChainInfo::OnRowExpanded(int)
{
    UpdateVisibleSubscriptions();
}

// ---------------------------------------------------------------------------
// Commands

COptionChainStrikeData* OptionChainInfo::OptionAt(int column, int row) const
{
    // With the strike in column 13, columns 0 to 12 belong to the call and 14 to 26 to the put.
    // The strike column, group rows and gap rows have no option and give null.
    if (column < 0 || column >= kChainColumnCount || column == kChainStrikeColumn)
        return nullptr;
    auto* sub = dynamic_cast<COptionChainSubRow*>(table.GetRowAt(row));
    if (sub == nullptr || sub->data == nullptr || sub->data->IsGap())
        return nullptr;
    return column < kChainStrikeColumn ? sub->data->call.get() : sub->data->put.get();
}

void OptionChainInfo::OnTableRightClick(CPoint point, int column, int row, bool inHeader)
{
    if (inHeader)
        return;
    if (COptionChainStrikeData* data = OptionAt(column, row))
        ShowContextMenu(point, data);
}

// Returns a pop-up that the caller must destroy, or null when the resource cannot be loaded.
HMENU OptionChainInfo::MakeContextMenu(bool trading, bool live)
{
    HMENU menu = LoadMenu(kContextMenuId);
    if (menu == nullptr)
        return nullptr;
    HMENU popup = GetSubMenu(menu, 0);
    if (popup == nullptr)
    {
        DestroyMenu(menu);
        return nullptr;
    }
    // The pop-up outlives the menu it was loaded in.
    RemoveMenu(menu, 0, MF_BYPOSITION);
    DestroyMenu(menu);
    // The two ticket entries need a feed that allows trading and the live chain. They take
    // positions 0 and 1, with a separator at 2 ahead of the loaded entries.
    if (trading && live)
    {
        InsertMenu(popup, 0, MF_BYPOSITION | MF_STRING, 34582, "Populate Trade Ticket - Buy To Open");
        InsertMenu(popup, 1, MF_BYPOSITION | MF_STRING, 34583, "Populate Trade Ticket - Sell To Open");
        InsertMenu(popup, 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    for (const UINT id : {34465u, 34511u, 57634u})
        RemoveMenu(popup, id, MF_BYCOMMAND);
    return popup;
}

void OptionChainInfo::ShowContextMenu(CPoint point, COptionChainStrikeData* data)
{
    if (data == nullptr)
        return;
    const bool trading = services.feed != nullptr && services.feed->AllowsTrading();
    HMENU popup = MakeContextMenu(trading, criteria.asOfDate == -1);
    if (popup == nullptr)
        return;
    // The row may go while the menu is open: the command works on a copy.
    const COptionChainStrikeData chosen = *data;
    CPoint screen = point;
    table.ClientToScreen(&screen);
    const UINT command = TrackContextMenu(popup, screen.x, screen.y, &table, false);
    // Destroyed before the command runs; by then only the returned number is needed, and 0 means
    // that nothing was picked.
    DestroyMenu(popup);
    if (command != 0)
        RunCommand(command, chosen);
}

void OptionChainInfo::RunCommand(UINT command, const COptionChainStrikeData& data)
{
    IChartShell* shell = GetChartShell();
    if (shell == nullptr || command == 0)
        return;
    OptionSpread spread;
    // The views opened below take a spread, so the option is wrapped as a single leg of quantity
    // 1, priced at the middle of bid and ask.
    spread.legs.push_back(OptionSpread::Leg::LegFromOption(data.descriptor, 1, LegPriceBasis::BidAskMid));
    spread.strategyType = data.isCall ? strategy_type::LongCall : strategy_type::LongPut;
    switch (command)
    {
    case 34469:
        shell->SendToSpreadSelect(symbol, spread, linkChannel);
        break;
    case 34470:
        shell->OpenRiskGraph(symbol, spread, linkChannel);
        break;
    case 34471:
        shell->SendToOptionSkew(symbol, spread, linkChannel);
        break;
    case 34474:
        shell->OpenProjection(symbol, spread, linkChannel);
        break;
    case 34473:
        shell->OpenDecayForOption(symbol, data.descriptor, linkChannel);
        break;
    case 34486:
        // This command opens its view on the option's own symbol; the default case passes the
        // underlying's symbol and leaves the command number unchanged.
        shell->OpenViewForSymbol(command, data.descriptor.symbol, linkChannel);
        break;
    case 34582:
    case 34583:
    {
        ChartTicketOrder order;
        order.symbol = symbol;
        // The side follows the menu entry: buy to open gives 0, sell to open gives 2. Both prices
        // stay at DBL_MIN, the mark for none.
        order.side = command == 34582 ? 0 : 2;
        order.type = 0;
        order.limitPrice = DBL_MIN;
        order.stopPrice = DBL_MIN;
        order.option = true;
        order.root = symbol;
        order.strike = data.strike;
        order.expiration = data.descriptor.expiry;
        order.isCall = data.isCall;
        shell->SendOptionOrderToTicket(order);
        break;
    }
    default:
        shell->OpenViewForSymbol(command, symbol, linkChannel);
        break;
    }
}

void OptionChainInfo::OnTableCellClick(CPoint point, int, int row)
{
    CMXTableRow* tableRow = table.GetRowAt(row);
    // Only group rows have children, so clicks on strike rows end here and are left to the column
    // parsers. The column does not matter, as a group row spans the full width; a click between
    // its two buttons does nothing.
    if (tableRow == nullptr || !tableRow->HasChildren())
        return;
    const CRect rect = table.GetRowRect(row);
    if (COptionChainRow::LeftButton(rect).PtInRect(point))
        table.ToggleExpandAt(row);
    else if (COptionChainRow::RightButton(rect).PtInRect(point))
        CloseExpiration(row);
}

void OptionChainInfo::CloseExpiration(int row)
{
    auto* groupRow = dynamic_cast<COptionChainRow*>(table.GetRowAt(row));
    if (groupRow == nullptr || groupRow->group == nullptr)
        return;
    std::unique_ptr<OptionChainExpiration> closed;
    {
        std::lock_guard guard(lock);
        // The whole index goes before the map changes and is rebuilt after the row is removed, so
        // a callback in between finds nothing instead of a half-changed index. The group itself
        // lives on in closed while its row and handles are still around.
        bySymbol.clear();
        const auto found = byExpiry.find(groupRow->group->expiry);
        if (found != byExpiry.end())
        {
            closed = std::move(found->second);
            byExpiry.erase(found);
        }
    }
    table.RemoveRow(groupRow);
    // Its options' quote handles go with the subscriptions renewed below.
    RebuildSymbolIndex();
    std::vector<std::int32_t> left;
    for (const auto& [expiry, group] : byExpiry)
        left.push_back(expiry);
    // Both copies are updated. SelectExpirations puts the requested dates over those in force, so
    // a date left in the request would bring the closed group back at the next rebuild.
    criteria.expirations = left;
    requestedCriteria.expirations = left;
    EmitCriteria();
    if (left.empty())
    {
        ReleaseValuations();
        ClearData();
        ShowNotice("No expirations selected.");
    }
    RepaintTable();
    UpdateVisibleSubscriptions();
    // Released last: the renewed set no longer holds the closed options' handles.
    closed.reset();
}

void OptionChainInfo::OnBidAskClick(COptionChainStrikeData* data, int field)
{
    // Legs are added only from the live chain; on a past day a click has no effect.
    if (data == nullptr || criteria.asOfDate != -1 || spreadPanel == nullptr)
        return;
    // GetKeyState returns a negative number while the key is down, so a click with Ctrl held asks
    // the panel to replace and a plain click to add. A click on the ask passes true for buying,
    // one on the bid false.
    const bool replace = GetKeyState(VK_CONTROL) < 0;
    spreadPanel->AddOption(data->descriptor, field == COptionChainStrikeData::kAsk, replace);
    // The bid and ask cells show the panel's leg counts, which have just changed without a quote
    // arriving.
    if (table.GetSafeHwnd() != nullptr)
        table.Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Timers and volatility

void OptionChainInfo::OnTimer(UINT_PTR id)
{
    if (id == kVolatilityTimer)
    {
        RequestVolatility();
    }
    else if (id == kFlashTimer)
    {
        bool repaint = false;
        {
            std::lock_guard guard(lock);
            // However many quotes arrived since the last tick, the table is painted once for all
            // of them.
            repaint = quotesChanged;
            quotesChanged = false;
        }
        // Only the UI thread changes the map and the handles, so they are read without the lock.
        const std::uint64_t now = GetTickCount64();
        // The loop does not stop at the first hit, because each quote has to end its own
        // highlights. One that has ended needs a repaint even if no price changed.
        for (const auto& [optionSymbol, data] : bySymbol)
            if (data->quote != nullptr && data->quote->ExpireWatches(now))
                repaint = true;
        if (repaint && table.GetSafeHwnd() != nullptr)
            table.Invalidate(FALSE);
    }
    else if (id == kResubscribeTimer)
    {
        // A window timer repeats until it is killed, and this one must fire only once after the
        // scrolling.
        view.KillTimer(kResubscribeTimer);
        resubscribePending = false;
        UpdateVisibleSubscriptions();
    }
}

void OptionChainInfo::RequestVolatility()
{
    SymbolHeaderRequest key;
    key.symbol = symbol;
    // The live chain keeps -1 as its date; a past day is sent in year-month-day form, as one
    // number.
    key.asOfDate = criteria.asOfDate == -1 ? -1 : ToYyyymmdd(criteria.asOfDate);
    key.sessionToken = services.userName;
    {
        std::lock_guard guard(lock);
        // Stored before the request starts, so even a reply that comes at once is compared with
        // the right key.
        requestedVolatility = key;
    }
    if (services.requestVolatility)
    {
        // A failed request changes nothing: the record in hand stays, and the volatility timer
        // asks again.
        std::shared_ptr<void> request = services.requestVolatility(
            key, [this](SymbolHeaderRequest reply, SymbolVolatilityInfo info) { OnVolatilityReply(reply, info); },
            [](const std::string&) {});
        {
            std::lock_guard guard(lock);
            // After the swap the local variable holds the previous request, and the new one is in
            // place.
            volatilityRequest.swap(request);
        }
        // The previous request is disarmed here, outside the lock its callbacks take.
        request.reset();
    }
    // The timers start with the first request made while there is a window, and the flag keeps
    // later requests from restarting them. Restarting here would also push back the flash tick
    // each time.
    if (!timersRunning && view.GetSafeHwnd() != nullptr)
    {
        view.SetTimer(kVolatilityTimer, kVolatilityPeriodMs);
        view.SetTimer(kFlashTimer, kFlashPeriodMs);
        timersRunning = true;
    }
}

void OptionChainInfo::OnVolatilityReply(const SymbolHeaderRequest& request, const SymbolHeaderResponse& record)
{
    bool post = false;
    {
        std::lock_guard guard(lock);
        // A late reply for another symbol, date or user is dropped, so it cannot put wrong
        // volatility under the current chain.
        if (!(request == requestedVolatility))
            return;
        volatility = record;
        post = AddPendingLocked(PendingPass);
    }
    if (post)
        Post();
}

// ---------------------------------------------------------------------------
// Header, selection bar, links

void OptionChainInfo::OnSymbolEntered(std::string& text)
{
    if (text == symbol)
        return;
    std::string trimmed = text;
    // Blanks are cut at both ends: "  XYZ " becomes "XYZ". For blanks only, the first erase
    // removes everything and the second starts at 0 on an empty string, so the text ends up empty
    // and is ignored.
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    if (trimmed.empty())
        return;
    symbol = trimmed;
    // A typed symbol starts afresh: live chain, default expirations and strikes reset, since the
    // old dates and strikes belong to another underlying.
    criteria.asOfDate = -1;
    criteria.anchorStrikes.clear();
    criteria.expirations.clear();
    requestedCriteria.expirations.clear();
    useDefaultExpirations = true;
    resetStrikesToAtm = true;
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->AddRecent(symbol.c_str());
    Reload();
    Post();
    if (linkChannel != LinkManager::kNoLink)
        PublishOnOwnChannel(symbol);
}

void OptionChainInfo::OnCriteriaChanged(const OptionChainCriteria& chosen)
{
    bool wasPending = false;
    {
        std::lock_guard guard(lock);
        wasPending = pending != 0;
    }
    // The argument may be the criteria member itself, so its values are copied before that member
    // is written.
    const OptionChainCriteria copy = chosen;
    criteria.expirations = copy.expirations;
    requestedCriteria.expirations = copy.expirations;
    criteria.strikesPerSide = copy.strikesPerSide;
    if (&chosen != &criteria)
        criteria.anchorStrikes = copy.anchorStrikes;
    const int previousDate = criteria.asOfDate;
    criteria.asOfDate = copy.asOfDate;
    // Another day has its own chain, so it is loaded again. Changes of strikes or expirations work
    // on the chain in hand and need only the rebuild requested below.
    if (criteria.asOfDate != previousDate)
    {
        useDefaultExpirations = true;
        resetStrikesToAtm = true;
        Reload();
    }
    {
        std::lock_guard guard(lock);
        // The rebuild is left to OnPendingWork, so it does not run inside the strip's callback,
        // and several changes before the message is taken give one rebuild.
        pending |= PendingCriteria;
    }
    if (!wasPending)
        Post();
}

void OptionChainInfo::PublishOnOwnChannel(const std::string& text)
{
    // The view listens on the channel it publishes to. Its own connection is blocked for the
    // length of this call, so the message does not come back to OnLinkMessage.
    boost::signals2::shared_connection_block block(linkConnection);
    LinkManager::GetInstance().PublishText(linkChannel, text);
}

void OptionChainInfo::ConnectLink()
{
    // The old connection goes first; otherwise a change of group would leave the view listening to
    // both.
    linkConnection.disconnect();
    if (linkChannel == LinkManager::kNoLink)
        return;
    linkConnection = LinkManager::GetInstance().Connect(
        linkChannel, [this](const LinkPayload& payload) { OnLinkMessage(payload); });
    // On joining a group the view announces its symbol to the other members instead of waiting for
    // theirs.
    if (!symbol.empty())
        PublishOnOwnChannel(symbol);
}

void OptionChainInfo::SetLinkChannel(int channel)
{
    linkChannel = channel;
    ConnectLink();
}

int OptionChainInfo::OnLinkMessage(const LinkPayload& payload)
{
    std::string text = payload.GetText();
    if (services.feed != nullptr && services.feed->IsBrokerSymbol(text))
    {
        std::string key;
        services.feed->GetSymbolKey(key, text);
        // A broker's spelling is translated to the feed's key. Any other text is cut at the first
        // slash, so "ABC/X" becomes "ABC".
        text = key;
    }
    else if (const auto slash = text.find('/'); slash != std::string::npos)
    {
        text = text.substr(0, slash);
    }
    // Set even when the symbol stays the same; the flags then take effect at the next selection
    // and build.
    useDefaultExpirations = true;
    resetStrikesToAtm = true;
    if (!text.empty() && text != symbol)
    {
        symbol = text;
        Reload();
    }
    return OptionChainView::kViewKind;
}

// ---------------------------------------------------------------------------
// Page record

void OptionChainInfo::Save(CFlexiStore& store)
{
    store.BeginGroup();
    store.BeginGroup();
    store.WriteString(kTagSymbol, symbol);
    store.WriteInt(kTagLinkChannel, linkChannel);
    store.EndGroup();
    store.BeginGroup();
    criteria.Save(store);
    store.EndGroup();
    // An empty group that Load steps over. Both sides must keep it, or whatever is read next would
    // be out of step.
    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();
    if (spreadPanel != nullptr)
        spreadPanel->SaveState(store);
}

void OptionChainInfo::Load(CFlexiStore& store)
{
    // -2 marks an old tag that was not in the record, since -1 or a group number could be a stored
    // value.
    int channel = linkChannel, oldA = -2, oldB = -2;
    OptionChainCriteria loaded;
    // Emptied so that the result holds the stored anchors and no default one.
    loaded.anchorStrikes.clear();
    store.BeginGroup();
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        if (record->tag == kTagSymbol && record->GetString() != nullptr)
            symbol = record->GetString();
        else if (record->tag == kTagLinkChannel)
            channel = record->GetInt();
        else if (record->tag == kTagOldChannelA)
            oldA = record->GetInt();
        else if (record->tag == kTagOldChannelB)
            oldB = record->GetInt();
    }
    store.EndGroup();
    store.BeginGroup();
    loaded.Load(store);
    store.EndGroup();
    store.BeginGroup();
    store.EndGroup();
    store.EndGroup();
    // The old tags win when present, the first before the second. With no first tag, 3 in the
    // second and 1 in the current one, the view joins 3.
    linkChannel = oldA != -2 ? oldA : oldB != -2 ? oldB : channel;
    if (spreadPanel != nullptr && spreadPanel->GetSafeHwnd() != nullptr)
        spreadPanel->LoadState(store);
    criteria = loaded;
    requestedCriteria.expirations = loaded.expirations;
    ConnectLink();
    // The slots get a copy, so one that answers through OnCriteriaChanged cannot alter the values
    // while others still read them. Nothing is loaded here; LoadSettings decides on that.
    const OptionChainCriteria copy = criteria;
    criteriaSignal(copy);
    if (header != nullptr)
        header->historical = criteria.asOfDate != -1;
}

// ---------------------------------------------------------------------------
// Destruction

void OptionChainInfo::OnDestroy()
{
    // The table is emptied before its data is freed, and the feed and the valuations are let go
    // before the windows are destroyed, so nothing draws or calls into parts already gone.
    table.RemoveAllRows();
    ClearData();
    FeedSubscriptionSet previousChain(services.feed);
    chainSubscriptions.Swap(previousChain);
    previousChain.Clear();
    ReleaseValuations();
    std::shared_ptr<void> request;
    {
        std::lock_guard guard(lock);
        request.swap(volatilityRequest);
        // No request made here carries the date -2, so a reply that slipped through still fails
        // the comparison. Clearing the two handles likewise makes late feed events fall out at
        // their first test.
        requestedVolatility = SymbolHeaderRequest{"", -2, ""};
        chain = nullptr;
        underlyingQuote = nullptr;
    }
    // Disarmed: a reply still on its way calls nothing of the controller.
    request.reset();
    view.KillTimer(kVolatilityTimer);
    view.KillTimer(kFlashTimer);
    view.KillTimer(kResubscribeTimer);
    timersRunning = false;
    linkConnection.disconnect();
    // Cut before the windows go, because the slots hold plain pointers to the strip and the
    // controller.
    connections.clear();
    for (CWnd* child : {static_cast<CWnd*>(header.get()), static_cast<CWnd*>(selectionStrip.get())})
        if (child != nullptr && child->GetSafeHwnd() != nullptr)
            child->DestroyWindow();
}

// ---------------------------------------------------------------------------
// The window

void OptionChainView::SetServicesSource(std::function<OptionChainServices()> source)
{
    // Affects views created afterwards through the constructor that takes only a channel; existing
    // views keep the services they were given.
    optionchainview_detail::ServicesSource() = std::move(source);
}

OptionChainServices OptionChainView::DefaultServices()
{
    if (optionchainview_detail::ServicesSource())
        return optionchainview_detail::ServicesSource()();
    // The interest rate source is left unset, so InterestRate falls back to the application's own
    // rate.
    OptionChainServices services;
    services.feed = GetDataFeed();
    services.subscribeValue = [](const std::string& underlying, const std::string& optionSymbol,
                                 OptionValueCallback callback, FeedUserWord user, int asOfDate)
    { LookbackManager::GetInstance().SubscribeOptionValue(underlying, optionSymbol, std::move(callback), user, asOfDate); };
    services.releaseValues = [](FeedUserWord user) { LookbackManager::GetInstance().ReleaseCachedValuation(user); };
    services.requestVolatility = &optionchainview_detail::RunVolatilityLoader;
    services.userName = DataServiceClient::GetInstance().GetUserName();
    return services;
}

OptionChainView::OptionChainView(int linkChannel) : OptionChainView(linkChannel, DefaultServices()) {}

OptionChainView::OptionChainView(int linkChannel, OptionChainServices services)
    : info(*this, linkChannel, std::move(services))
{
    m_viewKind = kViewKind;
}

OptionChainView::~OptionChainView() = default;

int OptionChainView::OnCreate(LPCREATESTRUCT cs)
{
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    dropTarget = std::make_unique<optionchainview_detail::ChainDropTarget>(this);
    dropTarget->Register(this);
    info.CreateChildren();
    // Passing the channel it already has looks idle, but this is what makes the link connection.
    // It comes after the children, since a link message may call Reload, which works on them.
    info.SetLinkChannel(info.GetLinkChannel());
    return 0;
}

void OptionChainView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    // A size message can come before the children exist; Layout checks each window handle and
    // skips those that are missing.
    info.Layout();
}

void OptionChainView::OnDestroy()
{
    // The drop target goes first, because it reaches the controller through the view. The base
    // class is called last, when the controller has let go of its timers and children.
    if (dropTarget)
        dropTarget->Revoke();
    info.OnDestroy();
    CBaseChartWnd::OnDestroy();
}

void OptionChainView::OnTimer(UINT_PTR id)
{
    if (id == OptionChainInfo::kVolatilityTimer || id == OptionChainInfo::kFlashTimer ||
        id == OptionChainInfo::kResubscribeTimer)
        info.OnTimer(id);
    else
        CBaseChartWnd::OnTimer(id);
}

void OptionChainView::OnGetMinMaxInfo(MINMAXINFO* minMax)
{
    CBaseChartWnd::OnGetMinMaxInfo(minMax);
    minMax->ptMinTrackSize = CPoint(optionchainview_detail::kMinTrackWidth, optionchainview_detail::kMinTrackHeight);
}

LRESULT OptionChainView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == OptionChainInfo::kPendingMessage)
    {
        info.OnPendingWork();
        return 0;
    }
    return CBaseChartWnd::WindowProc(message, wParam, lParam);
}

// Empty because the child windows placed by Layout show the content.
void OptionChainView::DrawPane(CDC*) {}

void OptionChainView::LoadSettings(CFlexiStore& store, int flag)
{
    store.BeginGroup();
    LoadPlacement(store);
    info.Load(store);
    store.EndGroup();
    // With a flag of 0 the settings are restored without asking the feed for anything.
    if (flag != 0)
        info.Reload();
    if (GetSafeHwnd() != nullptr)
        SetFrameTitle(nullptr);
}

void OptionChainView::SaveSettings(CFlexiStore& store)
{
    store.BeginGroup();
    SavePlacement(store);
    info.Save(store);
    store.EndGroup();
}

void OptionChainView::SetSymbol(const std::string& symbol, int channel, int, int, int force)
{
    info.SetSymbol(symbol, channel, force != 0);
}

void OptionChainView::AfterOpening(int force)
{
    if (force == 0)
        return;
    std::string symbol;
    int period = 0;
    IViewShell* shell = GetViewShell();
    // Channel 0 is only a filler: force makes SetSymbol skip the comparison of link groups.
    if (shell != nullptr && shell->GetDefaultSymbol(symbol, period))
        info.SetSymbol(symbol, 0, true);
}

void OptionChainView::SetLinkChannel(int channel)
{
    info.SetLinkChannel(channel);
    GetMainFrameReady();
    if (GetSafeHwnd() != nullptr)
    {
        SetFocus();
        Invalidate(FALSE);
    }
}

void OptionChainView::SetSymbolAndDate(const std::string& symbol, int asOfDate)
{
    info.SetSymbolAndDate(symbol, asOfDate);
}

void OptionChainView::HoldSubscriptions(bool held, bool update)
{
    // The flag only stops the renewals that Layout would make. Whoever ends a hold passes update
    // as well, so that the rows now on screen get their quotes.
    info.SetSubscriptionsHeld(held);
    if (update)
        info.UpdateVisibleSubscriptions();
}

void OptionChainView::OnDroppedText(const std::string& text)
{
    // Only the text before the first tab counts: "xyz\t100" gives "XYZ". Without a tab, find
    // returns npos and the whole text is taken.
    std::string symbol = text.substr(0, text.find('\t'));
    // The characters pass through unsigned char because toupper is undefined for negative values
    // other than EOF.
    std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    info.SetSymbol(symbol, 0, true);
}
