/*
 * Runs a strategy page for one underlying symbol, from loading its data to keeping the criteria
 * the form sets. LoadSymbol clears the previous symbol's state and requests quote, option chain,
 * daily data and header values. Callbacks record what arrived under m_lock, set a pending bit and
 * post one window message per burst. ProcessUpdates takes those bits, advances the load progress
 * and, once the four parts are in, calls OnReady, which enables the form and either calls Go for a
 * target set beforehand or proposes a price and date. Handles go into the members before they are
 * subscribed, because the callbacks compare against them.
 */
#include "views/spreadselect/StrategySelectInfo.h"

#include "core/data/CompoundSymbol.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "options/pricing/IVTracker.h"
#include "ui/controls/DlgMonthCalendar.h"
#include "views/riskgraph/RiskGraphView.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

namespace strategyselect_detail
{
// LoadSettings recognises a record by its tag alone and skips tags it does not know, so a changed
// number makes pages saved earlier lose that setting.
constexpr std::int32_t kTagSymbol = 102;
constexpr std::int32_t kTagLinkChannel = 357;
constexpr std::int32_t kTagSplitter = 171;
constexpr std::int32_t kDefaultTargetLead = 864000; // 10 days
constexpr int kStrategyTypeBits = 52;

// The quote fields a leg's row shows: a leg update that changes none of them repaints nothing.
constexpr int kShownLegFields[] = {SSX_LAST, SSX_NET_CHANGE, SSX_BID, SSX_ASK, SSX_VOLUME, SSX_OPEN_INTEREST};

// Cuts white space from both ends: "  abc " gives "abc". For blank text the forward search stops
// at the end and the backward one at the beginning, so first < last fails and the result is empty.
// The lambdas take unsigned char because isspace is undefined for negative char values.
std::string Trimmed(const std::string& text)
{
    const auto first =
        std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    const auto last =
        std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    return first < last ? std::string(first, last) : std::string();
}
} // namespace strategyselect_detail

StrategySelectInfo::StrategySelectInfo(RiskGraphView* view)
    : StrategySelectInfo(view, GetDataFeed(), &GetOptionValueWorkerQueue())
{
}

StrategySelectInfo::StrategySelectInfo(RiskGraphView* view, IDataFeed* feed, IVTracker* valuations)
    : m_view(view), m_feed(feed), m_valuationService(valuations), m_legSubscriptions(feed),
      m_header(
          m_headerSymbol, m_headerQuote, [this](std::string& text) { OnSymbolEntered(text); },
          [](bool) { return true; }, view),
      m_form(this, view)
{
    m_sortKeys = {ResultSortKey{0, true}, ResultSortKey{8, false}};
    m_typePositions = {{strategy_type::LongCall, 1},       {strategy_type::BullCallSpread, 2},
                       {strategy_type::BullPutSpread, 3},  {strategy_type::LongPut, 4},
                       {strategy_type::BearCallSpread, 5}, {strategy_type::BearPutSpread, 6},
                       {strategy_type::LongStraddle, 7},   {strategy_type::LongStrangle, 8}};
    // The callback captures this, so the valuation service has to be told to drop this subscriber
    // before the object goes; Unsubscribe does that through WithdrawValuations.
    m_valuationCallback = [this](const std::string& symbol, const OptionSpreadCalculatedNonsense& valuation)
    { OnValuation(symbol, valuation); };

    m_grid.SetVirtualMode(true);
    m_grid.SetGridLines(GVL_BOTH);
    m_grid.SetColumnCount(kColumnCount);
    m_grid.SetRowCount(1);
    // The one fixed row is the header. Row counts set elsewhere include it: 1 means no data rows,
    // 2 means the header plus one row.
    m_grid.SetFixedRowCount(1);
    m_grid.SetFixedColumnCount(5);
    m_grid.SetListMode(true);
    m_grid.SetCallbackFunc([this](int dataRow, int column, CGridCell& cell)
                           { FillResultGrid(dataRow, column, cell); });
    m_grid.SetSortAction([this] { SortResultRows(); });
    m_grid.SetSortCallback([this](int column, bool additive) { return OnSortColumn(column, additive); });
    ApplyColors();
    m_strategyTypes.Create(strategyselect_detail::kStrategyTypeBits);

    // The engine's own header hears the symbol and the underlying's quote.
    m_symbolChanged.connect([this](std::string& symbol) { m_headerSymbol(symbol); });
    m_underlyingQuoteChanged.connect([this](CSnapshot* quote, bool first) { m_headerQuote(quote, first); });
    // Until a search shows a spread, the chart area's price axis shows the stock's price.
    m_underlyingQuoteChanged.connect(
        [this](CSnapshot* quote, bool)
        {
            if (m_view == nullptr || quote == nullptr)
                return;
            // DBL_MIN marks a price that was never filled in. The snapshot is locked around the
            // read, and the lock is released before the view is called.
            double last = DBL_MIN;
            quote->Lock();
            quote->GetValue(SSX_LAST, last);
            quote->Unlock();
            m_view->ShowPriceWithoutSpreads(last);
        });
}

StrategySelectInfo::~StrategySelectInfo()
{
    // Many of the registered callbacks hold a plain pointer to this object, so they have to be
    // withdrawn before the members they use are destroyed.
    Unsubscribe();
}

// ---------------------------------------------------------------------------
// Page settings

void StrategySelectInfo::SaveSettings(CFlexiStore& store)
{
    using namespace strategyselect_detail;
    store.BeginGroup();
    store.WriteString(kTagSymbol, m_symbol);
    store.WriteInt(kTagLinkChannel, m_linkChannel);
    store.WriteDouble(kTagSplitter, m_splitterFraction);
    store.EndGroup();
}

// Restores the symbol's text without requesting data for it; that takes a call to LoadSymbol. The
// link channel is applied after the loop, so the order of the records does not matter and the
// restored symbol is the one published on the channel. A page without a channel record ends up
// unlinked.
void StrategySelectInfo::LoadSettings(CFlexiStore& store)
{
    using namespace strategyselect_detail;
    int channel = LinkManager::kNoLink;
    store.BeginGroup();
    while (const FlexiRecord* record = store.ReadNext())
    {
        switch (record->tag)
        {
        case kTagSymbol:
            if (const char* text = record->GetString())
                m_symbol = text;
            break;
        case kTagLinkChannel:
            channel = record->GetInt();
            break;
        case kTagSplitter:
            // A clamp lets no number through: such a record keeps the split there was.
            if (!std::isnan(record->GetDouble()))
                m_splitterFraction = std::clamp(record->GetDouble(), 0.1, 0.9);
            break;
        default:
            break;
        }
    }
    store.EndGroup();
    SetLinkChannel(channel);
    m_form.ShowResultCount();
    m_form.ShowMaxRiskCheck();
    m_form.ShowMaxRisk();
    m_form.ShowHideLosers();
}

// ---------------------------------------------------------------------------
// Symbol and link

void StrategySelectInfo::SetSymbol(const char* symbol, int channel, bool force)
{
    // A symbol from another channel is ignored unless force is set: with the page on channel 2,
    // one for channel 3 changes nothing. Force lifts just this channel test; a symbol equal to the
    // current one still causes no reload.
    if (symbol == nullptr)
        return;
    if (!force && channel != m_linkChannel)
        return;
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    LoadSymbol();
}

void StrategySelectInfo::SetLinkChannel(int channel)
{
    // Joining the channel already in use returns early, so the page is not connected twice and
    // does not publish its symbol again.
    if (channel == m_linkChannel)
        return;
    m_linkChannel = channel;
    m_linkConnection.disconnect();
    if (channel == LinkManager::kNoLink)
        return;
    m_linkConnection = LinkManager::GetInstance().Connect(channel, [this](const LinkPayload& payload)
                                                          { return OnLinkMessage(payload); });
    if (!m_symbol.empty())
    {
        // The page is already connected to the channel at this point. The block keeps its own
        // message from coming back to OnLinkMessage while the other listeners receive it.
        boost::signals2::shared_connection_block block(m_linkConnection);
        LinkManager::GetInstance().PublishText(channel, m_symbol);
    }
}

int StrategySelectInfo::OnLinkMessage(const LinkPayload& payload)
{
    const std::string text = payload.GetText();
    // Loads the symbol but does not publish it again: the message came from the channel, and
    // sending it back would make linked pages answer each other.
    if (text != m_symbol)
    {
        m_symbol = text;
        LoadSymbol();
    }
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        m_view->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
    return 22;
}

void StrategySelectInfo::OnSymbolEntered(std::string& text)
{
    std::string symbol = NormalizeCompoundSymbol(strategyselect_detail::Trimmed(text));
    // The caller's text is overwritten with the normalized form, so whoever passed it in sees the
    // symbol that is really used. Blank input becomes an empty symbol, which clears the page but
    // goes neither into the history nor out on the link.
    text = symbol;
    if (!symbol.empty())
        if (SymbolHistory* history = SymbolHistory::Instance())
            history->Add(symbol);
    if (symbol != m_symbol)
    {
        m_symbol = symbol;
        LoadSymbol();
    }
    // Publishing does not depend on a change: entering the same symbol again loads nothing here
    // but still brings the linked pages back to it.
    if (m_linkChannel != LinkManager::kNoLink && !m_symbol.empty())
    {
        boost::signals2::shared_connection_block block(m_linkConnection);
        LinkManager::GetInstance().PublishText(m_linkChannel, m_symbol);
    }
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        m_view->RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

// Switches the page to m_symbol, which the caller has already set. The order is: detach the old
// symbol's handles and pending bits, clear what was derived from them, store the new handles,
// release the old ones, and subscribe last. An empty symbol runs through the same clearing but
// requests nothing.
void StrategySelectInfo::LoadSymbol()
{
    CSnapshot* oldQuote = nullptr;
    COptionList* oldList = nullptr;
    CDataSet* oldDaily = nullptr;
    {
        // Nothing the previous symbol's requests left behind counts for this one: its pending
        // bits and header values go, and its handles leave the members, so that its late
        // callbacks fail their check and its header replies their generation.
        std::lock_guard guard(m_lock);
        m_progress.Reset();
        m_pending.Reset();
        ++m_loadGeneration;
        m_volatilities = {};
        std::swap(oldQuote, m_underlyingQuote);
        std::swap(oldList, m_optionList);
        std::swap(oldDaily, m_dailyDataSet);
    }
    // For the dates -1 means none chosen. A price or date passed to SetTarget before this point is
    // lost, so SetTarget has to follow the call that starts the load.
    m_pickedDate = -1;
    m_targetPrice = 0.0;
    m_targetDate = -1;
    m_strategyTypes.ClearAll();
    m_form.EnableControls(false);

    // Withdrawn before the leg list is emptied. A valuation that still arrives afterwards finds no
    // leg in FindLegSnapshot and is dropped, and m_valuations is cleared further down to remove
    // anything stored in between.
    WithdrawValuations();
    {
        std::lock_guard guard(m_lock);
        m_legQuotes.clear();
    }
    m_results.clear();
    m_candidates.clear();
    m_rankPending = false;
    m_legValues.clear();
    m_legSubscriptions.Clear();

    ShowHeaderRowOnly();
    // The embedded risk graph drops its spread and underlying; nothing is asked of the feed.
    if (m_view != nullptr)
        m_view->ClearSymbol();

    ConnectSymbolHeader();
    {
        std::lock_guard guard(m_lock);
        m_valuations.clear();
    }
    StartBusy();

    CSnapshot* quote = nullptr;
    COptionList* list = nullptr;
    CDataSet* daily = nullptr;
    if (m_feed != nullptr && !m_symbol.empty())
    {
        // The feed is called without m_lock held, and the results wait in locals until they can be
        // stored together under it.
        quote = m_feed->GetSnapshot(m_symbol, SNAPSHOT_MODE_STREAMING);
        list = m_feed->GetOptionList(m_symbol);
        daily = m_feed->GetDataSet(m_symbol, 0, false, 300, 0, 0);
    }

    const auto user = reinterpret_cast<FeedUserWord>(this);
    {
        // The members must hold the new handles before the subscriptions below. A callback that
        // came first would not match its member and would be ignored, leaving the load waiting for
        // a report already spent.
        std::lock_guard guard(m_lock);
        m_underlyingQuote = quote;
        m_optionList = list;
        m_dailyDataSet = daily;
    }
    ReleaseUnderlyingHandles(oldQuote, oldList, oldDaily);

    using namespace strategyselect_progress;
    // The requested bit goes in before the subscription because ProcessUpdates skips chain and
    // daily reports whose requested bit is not set.
    const auto markRequested = [this](std::uint32_t bit)
    {
        std::lock_guard guard(m_lock);
        m_progress.Set(bit);
    };
    if (quote != nullptr)
    {
        markRequested(kQuoteRequested);
        m_feed->SubscribeSnapshot(quote, &StrategySelectInfo::OnUnderlyingQuote, user);
    }
    if (list != nullptr)
    {
        markRequested(kChainRequested);
        m_feed->SubscribeOptionList(list, &StrategySelectInfo::OnOptionChain, user);
    }
    if (daily != nullptr)
    {
        markRequested(kDailyRequested);
        m_feed->SubscribeDataSet(daily, &StrategySelectInfo::OnDataSet, user);
    }
    if (m_symbol.empty())
        StopBusy(); // nothing to wait for
    else if (quote == nullptr)
        OnLoadFailed();

    // The signal takes a non-const reference, so it gets a copy: a slot that edits the text cannot
    // change m_symbol.
    std::string symbol = m_symbol;
    m_symbolChanged(symbol);
    if (m_view != nullptr)
        m_view->RefreshTitle();
}

void StrategySelectInfo::ConnectSymbolHeader()
{
    const cancel_spinlock_weak_ptr weak = MakeTrackedCancelToken(m_token);
    if (m_feed == nullptr || m_symbol.empty())
        return;
    // The generation is captured by value when connecting. LoadSymbol raises the counter with each
    // load, so a reply still on its way from an earlier load carries a smaller number and
    // OnSymbolHeaderResponse refuses it.
    std::uint32_t generation = 0;
    {
        std::lock_guard guard(m_lock);
        generation = m_loadGeneration;
    }
    m_token.set_connection(
        m_feed->ConnectSymbolSignal(m_symbol,
                                    [this, weak, generation](const SymbolHeaderResponse& response)
                                    {
                                        // The token is locked before this is used. If it can no
                                        // longer be locked, the reply ends here and the engine is
                                        // not touched.
                                        const cancel_spinlock_shared_ptr alive = weak.lock();
                                        if (alive.get() == nullptr)
                                            return;
                                        OnSymbolHeaderResponse(response, generation);
                                    }));
}

// Cuts the sources off first and clears the stored results last, so that late callbacks have
// nothing to refill. The handles are swapped out under the lock, so a second call finds null
// pointers and does not release the same handle twice.
void StrategySelectInfo::Unsubscribe()
{
    {
        cancel_spinlock none;
        m_token.swap(none);
    }
    m_linkConnection.disconnect();
    CSnapshot* quote = nullptr;
    COptionList* list = nullptr;
    CDataSet* daily = nullptr;
    {
        std::lock_guard guard(m_lock);
        std::swap(quote, m_underlyingQuote);
        std::swap(list, m_optionList);
        std::swap(daily, m_dailyDataSet);
    }
    ReleaseUnderlyingHandles(quote, list, daily);
    WithdrawValuations();
    m_legSubscriptions.Clear();
    std::lock_guard guard(m_lock);
    m_legQuotes.clear();
    m_valuations.clear();
}

void StrategySelectInfo::ReleaseUnderlyingHandles(CSnapshot* quote, COptionList* list, CDataSet* daily)
{
    // The feed's callbacks take the feed's locks first, so this runs without m_lock.
    if (m_feed == nullptr)
        return;
    // The callback and user word are the same pair that LoadSymbol passed when subscribing. A null
    // handle is skipped, which covers the first load and requests that returned nothing.
    const auto user = reinterpret_cast<FeedUserWord>(this);
    if (quote != nullptr)
        m_feed->UnsubscribeSnapshot(quote, &StrategySelectInfo::OnUnderlyingQuote, user);
    if (list != nullptr)
        m_feed->UnsubscribeOptionList(list, &StrategySelectInfo::OnOptionChain, user);
    if (daily != nullptr)
        m_feed->UnsubscribeDataSet(daily, &StrategySelectInfo::OnDataSet, user);
}

void StrategySelectInfo::WithdrawValuations()
{
    if (m_valuationService != nullptr)
        m_valuationService->RemoveSubscriber(reinterpret_cast<FeedUserWord>(this));
}

// ---------------------------------------------------------------------------
// Worker-thread callbacks: record, set a pending bit, post once per burst

bool StrategySelectInfo::MarkPendingLocked(std::uint32_t bit)
{
    // Must be called with m_lock held. Returns true just for the first bit of a burst: if a quote
    // report finds no bits it asks for a post, and a chain report right after it sets its own bit
    // and returns false, since the message already on its way will deliver both.
    const bool wasPending = m_pending.Get() != 0;
    m_pending.Set(bit);
    return !wasPending;
}

void StrategySelectInfo::PostUpdate()
{
    if (m_view != nullptr && m_view->GetSafeHwnd() != nullptr)
        m_view->PostMessage(kUpdateMessage, 0, 0);
}

void StrategySelectInfo::SetPending(std::uint32_t bit)
{
    // The message is posted after the lock is released; the flag carries the decision out of the
    // locked block.
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        post = MarkPendingLocked(bit);
    }
    if (post)
        PostUpdate();
}

// The handle is checked and the bit set under one lock: a symbol change in between would
// otherwise let the old handle's bit count for the new one.
void StrategySelectInfo::OnUnderlyingQuote(CSN_type code, CSnapshot* handle, FeedUserWord engine)
{
    auto* self = reinterpret_cast<StrategySelectInfo*>(engine);
    // An update that does not carry the last price is dropped, as the page follows that price
    // alone. Other codes, such as a finished load, pass whatever fields they have.
    if (code == CSN_UPDATED && !handle->HasField(SSX_LAST))
        return;
    bool post = false;
    {
        std::lock_guard guard(self->m_lock);
        if (handle != self->m_underlyingQuote)
            return;
        post = self->MarkPendingLocked(strategyselect_pending::kUnderlyingQuote);
    }
    if (post)
        self->PostUpdate();
}

void StrategySelectInfo::OnOptionChain(CON_type, COptionList* list, FeedUserWord engine)
{
    auto* self = reinterpret_cast<StrategySelectInfo*>(engine);
    bool post = false;
    {
        std::lock_guard guard(self->m_lock);
        if (list != self->m_optionList)
            return;
        post = self->MarkPendingLocked(strategyselect_pending::kOptionChain);
    }
    if (post)
        self->PostUpdate();
}

void StrategySelectInfo::OnLegQuote(CSN_type code, CSnapshot* handle, FeedUserWord engine)
{
    // The field filter applies to updates with a handle. Reports with another code, or without a
    // handle, set the bit unconditionally.
    auto* self = reinterpret_cast<StrategySelectInfo*>(engine);
    // The reporting leg's own fields decide whether its row changed.
    if (code == CSN_UPDATED && handle != nullptr &&
        std::none_of(std::begin(strategyselect_detail::kShownLegFields),
                     std::end(strategyselect_detail::kShownLegFields),
                     [handle](int field) { return handle->HasField(field); }))
        return;
    self->SetPending(strategyselect_pending::kLegQuote);
}

void StrategySelectInfo::OnDataSet(CBN_type code, CDataSet* set, FeedUserWord engine)
{
    auto* self = reinterpret_cast<StrategySelectInfo*>(engine);
    // Only a finished load counts, so reports of later changes to the daily data do not wake the
    // UI thread.
    if (code != CBN_LOADED)
        return;
    bool post = false;
    {
        std::lock_guard guard(self->m_lock);
        if (set != self->m_dailyDataSet)
            return;
        post = self->MarkPendingLocked(strategyselect_pending::kDailyData);
    }
    if (post)
        self->PostUpdate();
}

void StrategySelectInfo::OnSymbolHeaderResponse(const SymbolHeaderResponse& response,
                                                std::uint32_t generation)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        // Header replies carry no feed handle to compare, so the generation number takes the place
        // of the handle check used by the other callbacks.
        if (generation != m_loadGeneration)
            return; // a reply for a symbol shown before
        m_headerTexts = {response.statusText, response.secondText, response.thirdText,
                         response.fourthText, response.fifthText,  response.symbol};
        m_headerInt = response.date;
        // The positions matter, because other methods read this array by index: 2 is hv45, 3 is
        // hv60, 6 is the call value and 7 the put value. Reordering it would silently change the
        // volatilities they choose.
        m_volatilities = {response.hv5,  response.hv20,  response.hv45,    response.hv60,
                          response.hv90, response.hv180, response.civCall, response.civPut};
        post = MarkPendingLocked(strategyselect_pending::kHeader);
    }
    if (post)
        PostUpdate();
}

void StrategySelectInfo::OnValuation(const std::string& symbol,
                                     const OptionSpreadCalculatedNonsense& valuation)
{
    bool wasPending = false;
    {
        std::lock_guard guard(m_lock);
        // The leg lookup, the pending bit and the store share one lock, so the leg list cannot be
        // emptied between finding the handle and filing the valuation under it. Symbols that are
        // no longer among the legs are ignored.
        CSnapshot* handle = FindLegSnapshot(symbol);
        if (handle == nullptr)
            return;
        wasPending = !MarkPendingLocked(strategyselect_pending::kValuation);
        // Each valuation becomes a new shared object instead of overwriting the old one, so a
        // reader that still holds the previous pointer keeps a consistent set of values.
        m_valuations[handle] = std::make_shared<OptionSpreadCalculatedNonsense>(valuation);
    }
    if (!wasPending)
        PostUpdate();
}

CSnapshot* StrategySelectInfo::FindLegSnapshot(const std::string& symbol) const
{
    // OnValuation calls this while it already holds m_lock, so the mutex has to allow the same
    // thread to lock it again. Returns the first entry with the symbol, or null if there is none.
    std::lock_guard guard(m_lock);
    for (const LegQuoteEntry& entry : m_legQuotes)
        if (entry.symbol == symbol)
            return entry.handle;
    return nullptr;
}

std::uint32_t StrategySelectInfo::GetPendingBits() const
{
    std::lock_guard guard(m_lock);
    return m_pending.Get();
}

std::uint32_t StrategySelectInfo::GetProgress() const
{
    std::lock_guard guard(m_lock);
    return m_progress.Get();
}

// ---------------------------------------------------------------------------
// The UI thread's side

void StrategySelectInfo::ProcessUpdates()
{
    using namespace strategyselect_progress;
    namespace pending = strategyselect_pending;
    CBitFlags work;
    std::uint32_t progress = 0;
    CSnapshot* quote = nullptr;
    {
        // Bits are copied and cleared under the same lock. A callback that comes later finds no
        // bits pending and posts a new message, so its report is not lost.
        std::lock_guard guard(m_lock);
        work.Set(m_pending.Get());
        m_pending.Reset();
        progress = m_progress.Get();
        quote = m_underlyingQuote;
    }
    CBitFlags state;
    state.Set(progress);
    bool ready = false;
    // Tests that all the given bits are set, reading the working copy as it stands at that moment,
    // so parts completed earlier in this pass count.
    const auto has = [&state](std::uint32_t bits) { return (state.Get() & bits) == bits; };

    if (work.Test(pending::kUnderlyingQuote) && quote != nullptr)
    {
        if (state.Test(kQuoteRequested))
        {
            // A quote still loading leaves the request open: its load posts again.
            const int quoteState = quote->GetState();
            if (quoteState == SNAPSHOT_LOADED)
            {
                // Requested is exchanged for loaded once per load. The true passed here marks the
                // first quote; later updates take the branch below and pass false.
                state.Clear(kQuoteRequested);
                state.Set(kQuoteLoaded);
                m_underlyingQuoteChanged(quote, true);
                ready = has(kChainLoaded | kDailyLoaded | kHeaderReceived);
            }
            else if (quoteState == SNAPSHOT_FAILED)
            {
                state.Clear(kQuoteRequested);
                OnLoadFailed();
            }
        }
        else if (state.Test(kQuoteLoaded))
            m_underlyingQuoteChanged(quote, false);
    }
    if (work.Test(pending::kOptionChain) && state.Test(kChainRequested))
    {
        // Clearing the bit makes this a one-time step: further chain reports for the same symbol
        // are skipped, and the strike range the user has picked is not reset.
        state.Clear(kChainRequested);
        BuildStrikeRangeChoices();
        int listState = OPTIONLIST_NEW;
        if (m_optionList != nullptr)
        {
            m_optionList->Lock();
            listState = m_optionList->state;
            m_optionList->Unlock();
        }
        if (listState == OPTIONLIST_LOADED)
        {
            state.Set(kChainLoaded);
            if (has(kQuoteLoaded | kDailyLoaded))
                ready = has(kHeaderReceived) || ready;
        }
        else
            OnLoadFailed();
    }
    if (work.Test(pending::kDailyData) && state.Test(kDailyRequested))
    {
        state.Clear(kDailyRequested);
        state.Set(kDailyLoaded);
        if (has(kQuoteLoaded | kChainLoaded))
            ready = has(kHeaderReceived) || ready;
    }
    {
        // The working copy is written back before the leg and header steps. The header step
        // therefore has to add its own bit to m_progress itself.
        std::lock_guard guard(m_lock);
        m_progress.Reset();
        m_progress.Set(state.Get());
    }
    if (work.Test(pending::kLegQuote))
        OnLegQuotes();
    if (work.Test(pending::kValuation))
        OnLegQuotes();
    if (work.Test(pending::kHeader) && !state.Test(kHeaderReceived))
    {
        state.Set(kHeaderReceived);
        {
            std::lock_guard guard(m_lock);
            m_progress.Set(kHeaderReceived);
        }
        double hv45 = 0.0;
        {
            std::lock_guard guard(m_lock);
            hv45 = m_volatilities[2];
        }
        // The header gives volatility in percent and the page keeps it as a fraction: 32 becomes
        // 0.32. The grid is redrawn only if the value differs.
        const double probability = hv45 / 100.0;
        if (probability != m_probabilityVolatility)
        {
            m_probabilityVolatility = probability;
            InvalidateGrid();
        }
        ResolvePnlVolatility();
        // Sources 1 to 3 follow the header values, so the figure in the form is refreshed when
        // they arrive. Any other source leaves m_customVolatility as it was.
        if (m_volatilitySource >= 1 && m_volatilitySource <= 3)
        {
            const std::array<double, 8> vols = m_volatilities;
            m_customVolatility = m_volatilitySource == 1   ? (vols[6] + vols[7]) / 2.0
                                 : m_volatilitySource == 2 ? vols[6]
                                                           : vols[7];
            m_form.ShowVolatility();
        }
        if (has(kQuoteLoaded | kChainLoaded | kDailyLoaded))
            ready = true;
    }
    if (ready)
        OnReady();
}

void StrategySelectInfo::OnReady()
{
    ++m_readyCount;
    StopBusy();
    const double last = ReadUnderlyingLast();
    m_form.EnableControls(true);
    // A target set through SetTarget is used once: the flag is cleared before Go, and the default
    // price and date below are skipped so that they do not overwrite it.
    if (m_targetGiven)
    {
        m_targetGiven = false;
        Go(last);
        return;
    }
    m_targetPrice = last;
    m_pickedDate = -1;
    if (m_optionList != nullptr)
    {
        std::vector<std::int32_t> expirations;
        m_optionList->GetExpirations(expirations, true);
        // The proposed date is the first listed expiration at least ten days after today. With
        // expirations 3, 9 and 16 days away it is the one at 16. If none is far enough off,
        // m_pickedDate stays -1.
        const std::int64_t earliest =
            static_cast<std::int64_t>(TodayLocal()) + strategyselect_detail::kDefaultTargetLead;
        for (std::int32_t expiration : expirations)
            if (expiration >= earliest)
            {
                m_pickedDate = expiration;
                break;
            }
    }
}

void StrategySelectInfo::OnLoadFailed()
{
    StopBusy();
    ShowMessageRow();
}

double StrategySelectInfo::ReadUnderlyingLast() const
{
    CSnapshot* quote = nullptr;
    {
        std::lock_guard guard(m_lock);
        quote = m_underlyingQuote;
    }
    // DBL_MIN stands for "no price" while reading, since no real quote has that value. Callers get
    // 0.0 instead, both without a quote and without a last price.
    double last = DBL_MIN;
    if (quote != nullptr)
    {
        quote->Lock();
        quote->GetValue(SSX_LAST, last);
        quote->Unlock();
    }
    return last == DBL_MIN ? 0.0 : last;
}

void StrategySelectInfo::BuildStrikeRangeChoices()
{
    std::vector<double> strikes;
    if (m_optionList != nullptr)
        m_optionList->GetStrikes(strikes, true);
    // The leading :: is needed: without it the name would find this member function, which takes
    // no arguments, and not the free function. With no option list it works on an empty set of
    // strikes.
    const StrikeRangeChoices built = ::BuildStrikeRangeChoices(strikes);
    m_strikeRangeChoices = built.choices;
    m_minStrikeRange = built.defaultChoice;
    m_form.FillMinStrikeRanges(m_strikeRangeChoices);
    m_form.SelectMinStrikeRange();
}

// Turns the chosen source into a volatility and notes which source was really used. Sources 1 to 5
// read array positions 0 to 4, hence the minus one: source 4 is position 3, hv60.
void StrategySelectInfo::ResolvePnlVolatility()
{
    std::array<double, 8> vols{};
    {
        std::lock_guard guard(m_lock);
        vols = m_volatilities;
    }
    const double civCall = vols[6];
    const double civPut = vols[7];
    m_pnlSourceResolved = m_pnlSource;
    switch (m_pnlSource)
    {
    case 0:
        // Automatic choice. With a call value of 30 and a put value of 34 the result is 32 and the
        // source is reported as 6, the average. If either is 0 an average would be misleading, so
        // hv60 is used and reported as 4.
        if (civCall == 0.0 || civPut == 0.0)
        {
            m_pnlVolatility = vols[3];
            m_pnlSourceResolved = 4;
        }
        else
        {
            m_pnlVolatility = (civCall + civPut) * 0.5;
            m_pnlSourceResolved = 6;
        }
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        m_pnlVolatility = vols[static_cast<std::size_t>(m_pnlSource - 1)];
        break;
    case 6:
        m_pnlVolatility = (civCall + civPut) * 0.5;
        break;
    case 7:
        m_pnlVolatility = civCall;
        break;
    case 8:
        m_pnlVolatility = civPut;
        break;
    default:
        return; // "Custom": what the user typed stands
    }
    m_form.ShowPnlVolatility();
}

// ---------------------------------------------------------------------------
// Criteria set by the form

void StrategySelectInfo::EnableUpdate(bool enable)
{
    m_form.EnableUpdate(enable);
}

void StrategySelectInfo::SetResultCount(int count)
{
    // Accepts 1 to 50. An out-of-range or unchanged count is ignored, so it does not enable the
    // update.
    if (count < 1 || count > 50 || count == m_resultCount)
        return;
    m_resultCount = count;
    EnableUpdate(true);
}

void StrategySelectInfo::SetMoneyness(int moneyness)
{
    m_moneyness = moneyness;
    EnableUpdate(true);
}

void StrategySelectInfo::SetMaxRiskEnabled(bool enabled)
{
    m_maxRiskEnabled = enabled;
    EnableUpdate(true);
}

void StrategySelectInfo::SetMaxRisk(double risk)
{
    m_maxRisk = risk;
    // While the limit is switched off its amount has no effect, so a new amount is stored without
    // enabling the update.
    if (m_maxRiskEnabled)
        EnableUpdate(true);
}

void StrategySelectInfo::SetHideLosers(bool hide)
{
    m_hideLosers = hide;
    EnableUpdate(true);
}

void StrategySelectInfo::SetExpirationMode(int mode)
{
    m_expirationMode = mode;
}

void StrategySelectInfo::SetPnlVolatilitySource(int source)
{
    m_pnlSource = source;
    ResolvePnlVolatility();
    EnableUpdate(true);
}

void StrategySelectInfo::SetMinStrikeRange(int index)
{
    // The form passes a position in the list last built by BuildStrikeRangeChoices. What is stored
    // is the choice at that position, not the index, so it does not depend on the list afterwards.
    if (index < 0 || static_cast<std::size_t>(index) >= m_strikeRangeChoices.size())
        return;
    m_minStrikeRange = m_strikeRangeChoices[static_cast<std::size_t>(index)];
    EnableUpdate(true);
}

void StrategySelectInfo::SetTargetDateMode(int mode)
{
    m_targetDateMode = mode;
    // Changing the mode also resets the expiration mode, automatic for mode 1 and nearest for the
    // others, and drops the target date that belonged to the old mode.
    m_expirationMode = mode == 1 ? EXPIRATION_AUTO : EXPIRATION_NEAREST;
    m_form.ShowExpirationMode();
    ClearTargetDate();
    EnableUpdate(true);
}

void StrategySelectInfo::SetVolatilitySource(int source)
{
    m_volatilitySource = source;
    if (source >= 1 && source <= 3)
    {
        std::array<double, 8> vols{};
        {
            std::lock_guard guard(m_lock);
            vols = m_volatilities;
        }
        m_customVolatility = source == 1 ? (vols[6] + vols[7]) / 2.0 : source == 2 ? vols[6] : vols[7];
        m_form.ShowVolatility();
    }
    EnableUpdate(true);
}

void StrategySelectInfo::SetHideRiskGraph(bool hide)
{
    // The choice is stored even when there is no window yet. With a window, the view is laid out
    // again at its current size, because hiding the graph changes how the space is shared.
    m_hideRiskGraph = hide ? 1 : 0;
    if (m_view == nullptr || m_view->GetSafeHwnd() == nullptr)
        return;
    CRect client;
    m_view->GetClientRect(&client);
    m_view->Layout(client.Width(), client.Height());
    m_view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

void StrategySelectInfo::ClearTargetDate()
{
    // With no date set the form is left alone, which avoids a needless refresh.
    if (m_targetDate == -1)
        return;
    m_targetDate = -1;
    m_form.ShowTargetDate();
}

void StrategySelectInfo::PickTargetDate(int x, int y)
{
    CDlgMonthCalendar calendar(x, y, m_view);
    const auto oleOf = [](std::int32_t t)
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        SplitLocalTime(t, year, month, day, hour, minute, second);
        return OleDateFromDay(year, month, day);
    };
    // One day is added to the current local time and the time of day is then dropped, so the
    // earliest date offered is tomorrow: at 15:00 on the 9th it is the 10th. A chosen date of 0.0
    // tells the calendar that nothing is picked yet.
    calendar.m_earliestDate = oleOf(NowLocal() + 86400);
    calendar.m_chosenDate = m_pickedDate != -1 ? oleOf(m_pickedDate) : 0.0;
    if (calendar.DoModal() != IDOK)
        return;
    int year = 0, month = 0, day = 0;
    // The picked day is stored as local midnight. A value that does not convert to a day gives -1,
    // meaning no date, while cancelling the dialog has already returned and kept the earlier one.
    m_pickedDate = DayFromOleDate(calendar.m_chosenDate, year, month, day)
                       ? MakeLocalTime(year, month, day, 0, 0, 0)
                       : -1;
    m_form.ShowPickedDate();
}

void StrategySelectInfo::SetTarget(double price, std::int32_t date)
{
    m_targetPrice = price;
    m_pickedDate = date;
    m_form.ShowTargetPrice();
    m_form.ShowPickedDate();
    // Without a date the page goes to target date mode 1. The member is set directly, so the
    // expiration mode and the current target date are not reset as they are in SetTargetDateMode.
    if (date == -1)
    {
        m_targetDateMode = 1;
        m_form.UpdateTargetDateMode();
    }
    // Nothing is started here. The next OnReady sees the flag and calls Go with this target.
    m_targetGiven = true;
}

// ---------------------------------------------------------------------------
// Busy indicator and grid rows

void StrategySelectInfo::StartBusy()
{
    m_busy = true;
    if (m_view != nullptr)
        m_view->StartThrobber();
}

void StrategySelectInfo::StopBusy()
{
    m_busy = false;
    if (m_view != nullptr)
        m_view->StopThrobber();
}

void StrategySelectInfo::ShowHeaderRowOnly()
{
    m_grid.SetRowCount(1);
    InvalidateGrid();
}

void StrategySelectInfo::ShowMessageRow()
{
    // One data row is added below the header, and the grid's fill callback supplies its contents.
    m_grid.SetRowCount(2);
    InvalidateGrid();
}

void StrategySelectInfo::InvalidateGrid()
{
    // The grid may not have a window yet, and Invalidate needs one. FALSE leaves the background
    // unerased, which avoids flicker when the cells are repainted.
    if (m_grid.GetSafeHwnd() != nullptr)
        m_grid.Invalidate(FALSE);
}
