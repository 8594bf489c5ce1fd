/*
 * Runs a collapsible table panel that holds one working option spread for the current symbol and
 * keeps its quotes and valuations up to date. Feed and valuation callbacks only record state and
 * pending bits under `lock`, then post one message; OnPendingUpdates drains the bits on the UI
 * thread and passes the news on through snapshotSignal and optionListSignal. Once a symbol's
 * underlying quote is loaded and its chain indexed, a default spread is built from them. Changes
 * to the spread go through ApplySpread, which renews the leg subscriptions before it emits
 * spreadSignal and the quotes. The panel listens to its own signals, and the editor dialog is
 * handed the quote and chain signals.
 */
#include "views/spreadselect/spreadwidgets/AutoHideSpreadWnd.h"

#include "core/data/DataFeed.h"
#include "core/data/OptionList.h"
#include "core/data/SnapshotCache.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "core/util/PrivateFonts.h"
#include "options/pricing/IVTracker.h"
#include "options/spread/LegProbabilities.h"
#include "options/spread/StrategyClassification.h"
#include "platform/base/UiThread.h"
#include "trading/StrategyLegs.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/VisualManager.h"
#include "views/spreadselect/spreadwidgets/DlgEditSpread.h"
#include "views/spreadselect/spreadwidgets/LegQuotes.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
// Length of the strategy bit arrays, so a strategy type is usable as a bit position only from 0 to
// 51. SetSymbol and MakeSpreadForType check that range before they call SetBit.
constexpr int kStrategyBits = 52;
constexpr int kLiveMode = 2;
constexpr int kFieldLast = 5;
constexpr std::int32_t kSecondsPerDay = 86400;

// Turns the user word of a feed callback back into the panel. This works because the panel's
// subscriptions pass `this`, cast the same way, as their user word.
CAutoHideSpreadWnd* Panel(FeedUserWord user)
{
    return reinterpret_cast<CAutoHideSpreadWnd*>(user);
}

// All terms must agree, the long-dated and weekly marks included. Two options with the same strike
// and date but a different weekly mark therefore stay separate legs in AddOption.
bool SameContract(const OptionSpread::Leg& leg, const OptionDescriptor& option)
{
    return leg.isStock == option.isStock && leg.symbol == option.symbol && leg.isCall == option.isCall &&
           leg.strike == option.strike && leg.expiration == option.expiry &&
           leg.longTermExpiration == option.longDated && leg.weeklyExpiration == option.weekly;
}

} // namespace

// A null feed or valuation service falls back to the shared one. The lambdas capture `this` and
// are handed to the base before this class's members are constructed, so they may run only once
// construction is complete.
CAutoHideSpreadWnd::CAutoHideSpreadWnd(std::function<void()> onLayoutChanged,
                                       std::function<double()> volatility, IDataFeed* dataFeed,
                                       IVTracker* valuationService)
    : SpreadWnd(true, true,
                Callbacks{
                    [this] { return symbol.c_str(); },
                    [this](SpreadWnd* table, OptionSpreadData data) { OpenEditor(table, data); },
                    [this](CSnapshot* quote, OptionSpreadCalculatedNonsense& values)
                    { return GetGreeks(quote, values); },
                    [this](int type) { return MakeSpreadForType(type); },
                    [this](CSnapshot* quote, const OptionSpread::Leg& leg, double& itm, double& breakeven)
                    { return GetProbabilities(quote, leg, itm, breakeven); },
                    std::move(onLayoutChanged),
                    [this](const OptionSpreadData& data) { ApplySpread(data); },
                }),
      feed(dataFeed != nullptr ? dataFeed : GetDataFeed()),
      valuations(valuationService != nullptr ? valuationService : &GetOptionValueWorkerQueue()),
      legSubscriptions(feed), volatilityPercent(std::move(volatility))
{
    // Kept as a member because ApplySpread registers the same callback for each leg it values.
    valuationCallback = [this](const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& values)
    { OnValuation(optionSymbol, values); };
    strategyTypes.Create(kStrategyBits);
    strategyTypes.SetBit(strategy_type::LongCall);
    workingSpread.spread.strategyType = strategy_type::NotClassified;
    // The table gets its quotes through the same signal that OpenEditor hands to the editor, so
    // one emission serves both.
    quoteConnections.push_back(snapshotSignal.connect(
        [this](CSnapshot* quote, bool, const SpreadSignals::SpreadSnapshotCriteria& key)
        { OnSnapshot(quote, key); }));
    spreadConnection = spreadSignal.connect([this](const OptionSpreadData& data) { SetSpread(data); });
}

// OnDestroy releases the same things when there is a window; the calls here also cover a panel
// whose window was never created. Repeating them does no harm to the underlying, since
// ReleaseUnderlying clears its pointers the first time.
CAutoHideSpreadWnd::~CAutoHideSpreadWnd()
{
    if (GetSafeHwnd() != nullptr)
        DestroyWindow(); // runs our OnDestroy while the object is whole
    valuations->RemoveSubscriber(reinterpret_cast<FeedUserWord>(this));
    ReleaseUnderlying();
    legSubscriptions.Clear();
}

int CAutoHideSpreadWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (SpreadWnd::OnCreate(cs) == -1)
        return -1;
    // Used only if there is no shared font; otherwise the collapsed strip is exactly one text line
    // high.
    collapsedHeight = 16;
    if (CFont* font = SharedUiFont())
    {
        TEXTMETRIC metrics{};
        GetFontMetrics(font, &metrics);
        collapsedHeight = metrics.tmHeight;
    }
    if (!toggleButton.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, collapsedHeight, collapsedHeight), this,
                             kToggleId))
        return -1;
    CSize glyph;
    toggleButton.GetButtonSize(glyph, true);
    // Centres the glyph in the strip: height 16 and glyph width 10 give a margin of 3. A glyph
    // wider than the strip gets 0 rather than a negative offset.
    const int margin = std::max(0, (collapsedHeight - glyph.cx) / 2);
    toggleButton.MoveWindow(CRect(margin, margin, margin + glyph.cx, margin + glyph.cy));
    if (!clearButton.Create("Clear", WS_CHILD | WS_VISIBLE | WS_TABSTOP, DlgRect(163, 2, 46, 12), this,
                            kClearId))
        return -1;
    clearButton.SetTooltip("Clear Spread");
    if (CFont* font = SharedUiFont())
        clearButton.SetFont(font);
    ShowControls();
    // Until a chain has been indexed, MakeSpreadForType returns its unclassified default, so the
    // table starts without a strategy. The signal is emitted directly because there are no legs to
    // subscribe yet.
    workingSpread = MakeSpreadForType(strategy_type::LongCall);
    spreadSignal(workingSpread);
    return 0;
}

// Valuations and feed subscriptions end first, so that they stop before the editor and the base
// window are torn down.
void CAutoHideSpreadWnd::OnDestroy()
{
    valuations->RemoveSubscriber(reinterpret_cast<FeedUserWord>(this));
    ReleaseUnderlying();
    legSubscriptions.Clear();
    if (editor)
    {
        if (editor->GetSafeHwnd() != nullptr)
            editor->DestroyWindow();
        editor.reset();
    }
    SpreadWnd::OnDestroy();
}

// Brings the buttons in line with `expanded`; the toggle itself stays visible in both states. The
// handle checks are needed because LoadState can call this before the windows exist.
void CAutoHideSpreadWnd::ShowControls()
{
    toggleButton.SetGlyph(expanded ? '^' : 'v');
    toggleButton.SetTooltip(expanded ? "Collapse" : "Expand");
    const int show = expanded ? SW_SHOW : SW_HIDE;
    for (CWnd* wnd : std::initializer_list<CWnd*>{&typeButton, &editButton, &clearButton})
        if (wnd->GetSafeHwnd() != nullptr)
            wnd->ShowWindow(show);
    if (toggleButton.GetSafeHwnd() != nullptr)
        toggleButton.Invalidate();
    if (GetSafeHwnd() != nullptr)
        Invalidate();
}

// The height returned by GetPreferredHeight changes with `expanded`, so the owner is told to lay
// out again after the flag has been switched.
void CAutoHideSpreadWnd::OnToggle()
{
    expanded = !expanded;
    ShowControls();
    if (callbacks.onLayoutChanged)
        callbacks.onLayoutChanged();
}

// Goes through ApplySpread even though nothing is left to show, because that is what drops the old
// legs' subscriptions and valuations.
void CAutoHideSpreadWnd::OnClear()
{
    workingSpread.spread.legs.clear();
    workingSpread.spread.strategyType = strategy_type::NotClassified;
    ApplySpread(workingSpread);
}

int CAutoHideSpreadWnd::GetPreferredHeight(int minimumRows)
{
    return expanded ? SpreadWnd::GetPreferredHeight(minimumRows) : collapsedHeight;
}

// When collapsed, only the background and a caption are drawn. The caption starts at x =
// collapsedHeight, just right of the square reserved for the toggle button.
void CAutoHideSpreadWnd::DrawTable(CDC* dc)
{
    if (expanded)
    {
        SpreadWnd::DrawTable(dc);
        return;
    }
    CRect client;
    GetClientRect(&client);
    dc->FillRect(&client, GetColorScheme().BandBrush(0));
    CFont* old = SelectFontIfAny(dc, SharedUiFont());
    dc->SetTextColor(GetColorScheme().text);
    dc->SetBkMode(TRANSPARENT);
    dc->TextOut(collapsedHeight, 0, "Spread");
    if (old != nullptr)
        dc->SelectObject(old);
}

void CAutoHideSpreadWnd::LoadState(CFlexiStore& store)
{
    store.BeginGroup();
    // Records with other tags are skipped, and a group without the expanded tag leaves the current
    // state as it is.
    while (const FlexiRecord* record = store.ReadNext())
        if (record->tag == kExpandedTag)
            expanded = record->GetInt() != 0;
    store.EndGroup();
    ShowControls();
    if (callbacks.onLayoutChanged)
        callbacks.onLayoutChanged();
}

void CAutoHideSpreadWnd::SaveState(CFlexiStore& store) const
{
    store.BeginGroup();
    store.WriteInt(kExpandedTag, expanded ? 1 : 0);
    store.EndGroup();
}

std::uint32_t CAutoHideSpreadWnd::GetStatusBits() const
{
    lock.Lock();
    const std::uint32_t bits = statusBits;
    lock.Unlock();
    return bits;
}

// ---- symbol ----------------------------------------------------------------------

void CAutoHideSpreadWnd::ReleaseUnderlying()
{
    // The members are cleared before unsubscribing, so a callback still on its way finds that its
    // handle no longer matches and returns without effect.
    lock.Lock();
    CSnapshot* oldQuote = underlyingQuote;
    COptionList* oldList = optionList;
    underlyingQuote = nullptr;
    optionList = nullptr;
    lock.Unlock();
    // Outside the panel's lock: the feed may be delivering to us under its own.
    if (oldQuote != nullptr)
        feed->UnsubscribeSnapshot(oldQuote, &UnderlyingQuoteCallback, reinterpret_cast<FeedUserWord>(this));
    if (oldList != nullptr)
        feed->UnsubscribeOptionList(oldList, &OptionListCallback, reinterpret_cast<FeedUserWord>(this));
}

// Starts over for a new symbol; the same symbol again is ignored. The default spread follows
// later, from OnPendingUpdates, when both quote and chain have arrived.
void CAutoHideSpreadWnd::SetSymbol(const std::string& newSymbol)
{
    if (newSymbol == symbol)
        return;
    // The strategy on display carries over: with a vertical shown, the next symbol's default is
    // sought among verticals. A spread that is unclassified, has no legs or has a type outside 0
    // to 51 falls back to a long call.
    const StrategyType type = workingSpread.spread.strategyType;
    lock.Lock();
    pendingBits = 0;
    statusBits = 0;
    symbol = newSymbol;
    // Forgets the old symbol's price, so that it can't be used to pick strikes for the new one.
    underlyingLast = -1.0;
    lock.Unlock();
    strategyTypes.ClearAll();
    strategyTypes.SetBit(type == strategy_type::NotClassified || type == strategy_type::NoLegs || type < 0 ||
                                 type >= kStrategyBits
                             ? strategy_type::LongCall
                             : type);

    CSnapshot* quote = feed->GetSnapshot(newSymbol, kLiveMode);
    COptionList* list = feed->GetOptionList(newSymbol);
    ReleaseUnderlying();
    lock.Lock();
    // Handles and status bits are stored before subscribing. A callback may arrive during the
    // subscribe call itself, and it would be dropped if its handle were not yet the current one.
    underlyingQuote = quote;
    optionList = list;
    if (quote != nullptr)
        statusBits |= UnderlyingSubscribed;
    if (list != nullptr)
        statusBits |= ChainSubscribed;
    lock.Unlock();
    if (quote != nullptr)
        feed->SubscribeSnapshot(quote, &UnderlyingQuoteCallback, reinterpret_cast<FeedUserWord>(this));
    if (list != nullptr)
        feed->SubscribeOptionList(list, &OptionListCallback, reinterpret_cast<FeedUserWord>(this));
    // Renews the subscriptions and valuations under the new symbol and shows the working spread
    // until the default one replaces it.
    ApplySpread(workingSpread);
}

// ---- worker-thread callbacks -----------------------------------------------------

bool CAutoHideSpreadWnd::SetPendingLocked(std::uint32_t bit)
{
    // Only the change from no bits to some bits needs a message. If three quotes arrive before the
    // UI thread runs, the first posts and the other two merely add their bits. The caller must
    // hold `lock`, and should post after releasing it.
    const bool wasIdle = pendingBits == 0;
    pendingBits |= bit;
    return wasIdle;
}

// Callable from the feed's threads, since PostMessage does not wait for the window's thread.
// Without a window nothing is posted.
void CAutoHideSpreadWnd::Post()
{
    if (HWND wnd = GetSafeHwnd())
        ::PostMessage(wnd, kPendingMessage, 0, 0);
}

void CAutoHideSpreadWnd::UnderlyingQuoteCallback(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    Panel(user)->OnUnderlyingQuote(code, handle);
}

void CAutoHideSpreadWnd::OptionListCallback(CON_type, COptionList* list, FeedUserWord user)
{
    Panel(user)->OnOptionList(list);
}

void CAutoHideSpreadWnd::LegQuoteCallback(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    Panel(user)->OnLegQuote(handle);
}

void CAutoHideSpreadWnd::OnUnderlyingQuote(CSN_type code, CSnapshot* handle)
{
    // DBL_MIN stands for "no value" here, so a last price equal to it is treated as missing.
    double last = DBL_MIN;
    handle->Lock();
    const bool hasLast = handle->GetValue(kFieldLast, last) && last != DBL_MIN;
    handle->Unlock();
    lock.Lock();
    // A late delivery for the previous symbol's quote ends here, before it can change the price or
    // set a bit.
    if (handle != underlyingQuote)
    {
        lock.Unlock();
        return;
    }
    const bool post = SetPendingLocked(PendingUnderlying);
    // The price is taken only when this update carries the last-price field or the quote has just
    // loaded; other updates leave underlyingLast unchanged.
    if (hasLast && (handle->HasField(kFieldLast) || code == CSN_LOADED))
        underlyingLast = last;
    lock.Unlock();
    if (post)
        Post();
}

// Only notes that the list changed. Its contents are read later on the UI thread, under the list's
// own lock.
void CAutoHideSpreadWnd::OnOptionList(COptionList* list)
{
    lock.Lock();
    if (list != optionList)
    {
        lock.Unlock();
        return;
    }
    const bool post = SetPendingLocked(PendingOptionList);
    lock.Unlock();
    if (post)
        Post();
}

void CAutoHideSpreadWnd::OnLegQuote(CSnapshot* handle)
{
    bool post = false;
    lock.Lock();
    for (const auto& [key, entry] : legQuotes)
        if (entry.handle == handle)
        {
            // A second quote for the same handle before the UI thread drains the set adds nothing,
            // so bursts collapse into one repaint per leg.
            if (pendingLegQuotes.insert(handle).second)
                post = SetPendingLocked(PendingLegQuotes);
            break;
        }
    lock.Unlock();
    if (post)
        Post();
}

// The service reports by option symbol while the table asks by quote handle, so the symbol is
// looked up among the current legs. A result for a leg that has since been removed matches nothing
// and is dropped.
void CAutoHideSpreadWnd::OnValuation(const std::string& optionSymbol,
                                     const OptionSpreadCalculatedNonsense& values)
{
    // Only what the lock guards: the UI thread rewrites the working spread without it.
    bool post = false;
    lock.Lock();
    for (const auto& [key, entry] : legQuotes)
        if (entry.symbol == optionSymbol)
        {
            // Stored before the handle is marked pending, so that GetGreeks finds the values when
            // the UI thread gets to it.
            greeksCache[entry.handle] = std::make_shared<OptionSpreadCalculatedNonsense>(values);
            if (pendingValuations.insert(entry.handle).second)
                post = SetPendingLocked(PendingValuations);
            break;
        }
    lock.Unlock();
    if (post)
        Post();
}

// ---- UI thread -------------------------------------------------------------------

LRESULT CAutoHideSpreadWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPendingMessage)
    {
        OnPendingUpdates();
        return 0;
    }
    return SpreadWnd::WindowProc(message, wParam, lParam);
}

// Takes all pending bits at once and handles underlying, chain, leg quotes and valuations in that
// order. Signals are emitted with `lock` released, since their slots may call back into methods
// that take it.
void CAutoHideSpreadWnd::OnPendingUpdates()
{
    lock.Lock();
    const std::uint32_t bits = pendingBits;
    // Cleared before the work starts, so news that arrives meanwhile sees an idle panel and posts
    // a fresh message.
    pendingBits = 0;
    CSnapshot* quote = underlyingQuote;
    COptionList* list = optionList;
    lock.Unlock();

    bool rebuild = false;
    if ((bits & PendingUnderlying) != 0 && quote != nullptr)
    {
        bool newlyLoaded = false;
        lock.Lock();
        // A quote that is not loaded yet keeps the bit, so its loading still counts.
        if ((statusBits & UnderlyingSubscribed) != 0 && quote->GetState() == SNAPSHOT_LOADED)
        {
            // Happens once per symbol, because the subscribed bit is swapped for the loaded bit. A
            // rebuild is due here only if the chain was indexed earlier; if the quote came first,
            // the chain branch below asks for it instead.
            statusBits = (statusBits & ~UnderlyingSubscribed) | UnderlyingLoaded;
            newlyLoaded = true;
            rebuild = (statusBits & ChainIndexed) != 0;
        }
        lock.Unlock();
        snapshotSignal(quote, newlyLoaded, SpreadSignals::SpreadSnapshotCriteria());
    }
    if ((bits & PendingOptionList) != 0 && list != nullptr)
    {
        optionListSignal(list);
        list->Lock();
        const bool loaded = list->state == OPTIONLIST_LOADED;
        const bool hasOptions = !list->calls.empty() || !list->puts.empty();
        list->Unlock();
        lock.Lock();
        // True only for the first loaded state after SetSymbol. Later updates of the same chain
        // still reach optionListSignal but do not index it again or replace the user's spread.
        const bool first = (statusBits & ChainSubscribed) != 0 && loaded;
        if (first)
            statusBits &= ~ChainSubscribed;
        lock.Unlock();
        if (first)
        {
            if (hasOptions)
            {
                optionTable.Clear();
                list->CopyToTable(optionTable);
                // A new index object is made rather than the old one changed, so anyone still
                // holding the previous shared pointer keeps a consistent chain.
                optionIndex = std::make_shared<const OptionListIndexed>(optionTable);
            }
            lock.Lock();
            statusBits |= ChainIndexed;
            rebuild = rebuild || (statusBits & UnderlyingLoaded) != 0;
            lock.Unlock();
        }
    }
    // Leg quotes and valuations take the same path: swap the set out under the lock, turn its
    // handles into leg keys, then signal each one. Handles that no longer belong to a leg yield no
    // key and drop out.
    for (auto [bit, set] :
         {std::pair{PendingLegQuotes, &pendingLegQuotes}, std::pair{PendingValuations, &pendingValuations}})
    {
        if ((bits & bit) == 0)
            continue;
        std::set<CSnapshot*> taken;
        std::vector<std::pair<SpreadSignals::SpreadSnapshotCriteria, CSnapshot*>> due;
        lock.Lock();
        taken.swap(*set);
        for (const auto& [key, entry] : legQuotes)
            if (taken.count(entry.handle) != 0)
                due.emplace_back(key, entry.handle);
        lock.Unlock();
        for (const auto& [key, handle] : due)
            snapshotSignal(handle, true, key);
    }
    // Left until last, because building the default spread replaces the legs that the loop above
    // was working on.
    if (rebuild)
        RebuildForSymbol();
}

void CAutoHideSpreadWnd::RebuildForSymbol()
{
    if (!optionTable.IsEmpty())
        MakeDefaultSpread();
}

// Answers false without an index. The price is copied under the lock because the feed callback
// writes it from another thread.
bool CAutoHideSpreadWnd::BuildFirstCandidate(const CBitArray& types, OptionSpread& out) const
{
    if (!optionIndex)
        return false;
    lock.Lock();
    const double price = underlyingLast;
    lock.Unlock();
    return BuildFirstStrategyCandidate(types, *optionIndex, price, NowLocal(), out);
}

// Tries the carried-over strategy first, then a long call, and finally shows an empty spread if
// neither yields a candidate.
void CAutoHideSpreadWnd::MakeDefaultSpread()
{
    OptionSpread candidate;
    bool found = BuildFirstCandidate(strategyTypes, candidate);
    if (!found)
    {
        // The fallback also replaces the remembered strategy, so strategyTypes matches what was
        // actually looked for.
        strategyTypes.ClearAll();
        strategyTypes.SetBit(strategy_type::LongCall);
        std::vector<OptionSpread> candidates;
        if (optionIndex)
        {
            lock.Lock();
            const double price = underlyingLast;
            lock.Unlock();
            BuildStrategyForSymbol(strategyTypes, *optionIndex, price, 0, candidates, 1, NowLocal());
        }
        found = !candidates.empty();
        if (found)
            candidate = candidates.front();
    }
    if (!found)
    {
        workingSpread.spread.legs.clear();
        workingSpread.spread.strategyType = strategy_type::NotClassified;
        ApplySpread(workingSpread);
        return;
    }
    // Copying the working data first keeps its other fields; only the spread itself is exchanged.
    OptionSpreadData data = workingSpread;
    data.spread = candidate;
    ApplySpread(data);
    lock.Lock();
    // Asks for one more pass so that the underlying's quote is signalled again for the new spread.
    // This can't loop: the subscribed bits are already gone, so that pass asks for no rebuild.
    const bool post = SetPendingLocked(PendingUnderlying);
    lock.Unlock();
    if (post)
        Post();
    if (GetSafeHwnd() != nullptr)
    {
        Invalidate();
        UpdateWindow();
    }
}

// Builds a spread without applying it; the table and the editor call this when a type is chosen. A
// missing index, a type out of range or no candidate gives an unclassified result.
OptionSpreadData CAutoHideSpreadWnd::MakeSpreadForType(int type)
{
    OptionSpreadData data;
    data.spread.strategyType = strategy_type::NotClassified;
    if (!optionIndex || type < 0 || type >= kStrategyBits)
        return data;
    CBitArray types;
    types.Create(kStrategyBits);
    types.SetBit(type);
    OptionSpread candidate;
    if (BuildFirstCandidate(types, candidate))
        data.spread = candidate;
    return data;
}

// Adds one contract to the working spread, bought or sold, or starts a new spread with it when
// `replace` is set.
void CAutoHideSpreadWnd::AddOption(const OptionDescriptor& option, bool buy, bool replace)
{
    OptionSpread& spread = workingSpread.spread;
    if (replace)
    {
        spread.legs.clear();
        spread.strategyType = strategy_type::NotClassified;
    }
    auto same = std::find_if(spread.legs.begin(), spread.legs.end(),
                             [&](const OptionSpread::Leg& leg) { return SameContract(leg, option); });
    if (same != spread.legs.end())
    {
        // Merges into the existing leg: buying onto 1 gives 2, and selling onto 1 gives 0, which
        // removes the leg. At the leg limit this still works; only a new contract is refused
        // there, leaving the spread as it was.
        same->quantity += buy ? 1 : -1;
        if (same->quantity == 0)
            spread.legs.erase(same);
    }
    else if (spread.legs.size() >= kMaxLegs)
        return;
    else
        spread.legs.push_back(
            OptionSpread::Leg::LegFromOption(option, buy ? 1 : -1, LegPriceBasis::BidAskMid));
    // Quantities and legs have changed, so the old type may no longer fit; it is worked out again
    // before anyone sees the spread.
    spread.strategyType = ClassifyStrategy(spread);
    if (!expanded)
    {
        expanded = true;
        ShowControls();
        if (callbacks.onLayoutChanged)
            callbacks.onLayoutChanged();
    }
    ApplySpread(workingSpread);
}

// Answers the size of the leg on the side asked for, without its sign: a leg of -3 gives 3 for
// selling and 0 for buying.
int CAutoHideSpreadWnd::GetLegQuantity(const std::string& optionSymbol, bool buy) const
{
    for (const OptionSpread::Leg& leg : workingSpread.spread.legs)
        if (leg.symbol == optionSymbol && (leg.quantity > 0) == buy)
            return std::abs(leg.quantity);
    return 0;
}

void CAutoHideSpreadWnd::ApplySpread(const OptionSpreadData& data)
{
    // Several callers change workingSpread in place and pass it back in, so the copy is skipped
    // when both are the same object.
    if (&data != &workingSpread)
        workingSpread = data;

    FeedSubscriptionSet old(feed);
    // The old subscriptions are set aside and dropped only near the end, after the new ones exist,
    // so a contract found in both spreads stays subscribed throughout.
    old.Swap(legSubscriptions);
    LegQuoteMap oldQuotes;
    lock.Lock();
    oldQuotes.swap(legQuotes);
    pendingBits &= ~static_cast<std::uint32_t>(PendingLegQuotes);
    pendingLegQuotes.clear();
    lock.Unlock();
    const FeedUserWord self = reinterpret_cast<FeedUserWord>(this);
    // Must come before the new legs are added below, otherwise a contract kept from the old spread
    // would lose the valuation just requested for it.
    for (const auto& [key, entry] : oldQuotes)
        valuations->Remove(entry.symbol, self);

    for (const OptionSpread::Leg& leg : workingSpread.spread.legs)
    {
        if (leg.isStock || leg.symbol.empty())
            continue;
        const SpreadSignals::SpreadSnapshotCriteria key = SpreadSignals::MakeSnapshotCriteria(leg);
        lock.Lock();
        const bool known = legQuotes.count(key) != 0;
        lock.Unlock();
        // Two legs with the same key share one entry, one subscription and one valuation.
        if (known)
            continue;
        CSnapshot* handle = feed->GetSnapshot(leg.symbol, kLiveMode);
        if (handle == nullptr)
            continue;
        lock.Lock();
        // Entered before subscribing, because OnLegQuote and OnValuation look handles and symbols
        // up in this map and ignore those they don't find.
        legQuotes[key] = LegQuote{handle, leg.symbol};
        lock.Unlock();
        legSubscriptions.SubscribeQuote(handle, &LegQuoteCallback, self);
        valuations->Add(symbol, LegDescriptor(leg), valuationCallback, self);
    }

    lock.Lock();
    // Drops cached values whose handle is no longer used by a leg. A contract kept across the
    // change keeps its values, so its figures needn't go blank while a new valuation is computed.
    for (auto it = greeksCache.begin(); it != greeksCache.end();)
    {
        bool held = false;
        for (const auto& [key, entry] : legQuotes)
            held = held || entry.handle == it->first;
        it = held ? std::next(it) : greeksCache.erase(it);
    }
    // A pending valuation without cached values has nothing to show, so it goes together with its
    // cache entry.
    for (auto it = pendingValuations.begin(); it != pendingValuations.end();)
        it = greeksCache.count(*it) != 0 ? std::next(it) : pendingValuations.erase(it);
    lock.Unlock();
    old.Clear();

    // The spread goes out before the quotes, so the rows exist by the time their values arrive.
    spreadSignal(workingSpread);
    EmitQuotes();
}

// Repeats the quotes already held, so a changed spread shows figures at once instead of waiting
// for the next tick. Handles are copied under the lock and signalled after it is released.
void CAutoHideSpreadWnd::EmitQuotes()
{
    lock.Lock();
    CSnapshot* quote = underlyingQuote;
    std::vector<std::pair<SpreadSignals::SpreadSnapshotCriteria, CSnapshot*>> legs;
    for (const auto& [key, entry] : legQuotes)
        legs.emplace_back(key, entry.handle);
    lock.Unlock();
    if (quote != nullptr)
        snapshotSignal(quote, false, SpreadSignals::SpreadSnapshotCriteria());
    for (const auto& [key, handle] : legs)
        snapshotSignal(handle, false, key);
}

// Leaves `values` untouched and answers false until the first valuation for this quote has
// arrived.
bool CAutoHideSpreadWnd::GetGreeks(CSnapshot* quote, OptionSpreadCalculatedNonsense& values)
{
    lock.Lock();
    auto found = greeksCache.find(quote);
    const bool known = found != greeksCache.end();
    if (known)
        values = *found->second;
    lock.Unlock();
    return known;
}

bool CAutoHideSpreadWnd::GetProbabilities(CSnapshot* quote, const OptionSpread::Leg& leg, double& inTheMoney,
                                          double& beyondBreakEven)
{
    lock.Lock();
    CSnapshot* underlying = underlyingQuote;
    lock.Unlock();
    if (quote == nullptr || underlying == nullptr || !volatilityPercent)
        return false;
    LegProbabilityInputs in;
    in.isCall = leg.isCall;
    in.strike = leg.strike;
    in.underlying = underlying->GetLastPrice();
    // The volatility callback and the interest rate are in percent, while the calculation takes
    // fractions: 25 becomes 0.25.
    in.volatility = volatilityPercent() / 100.0;
    const std::int32_t today = TodayLocal();
    // Whole days from local midnight: 1036800 seconds ahead gives 12. A leg that expires today or
    // earlier counts as 0 days, never negative.
    in.days = leg.expiration > today ? (leg.expiration - today) / kSecondsPerDay : 0;
    in.legPrice = LegQuotePrice(*quote);
    in.rate = GetInterestRatePercent() / 100.0;
    return ComputeLegProbabilities(in, inTheMoney, beyondBreakEven);
}

void CAutoHideSpreadWnd::OpenEditor(SpreadWnd*, const OptionSpreadData& data)
{
    CWnd* parent = GetParent();
    if (parent == nullptr)
        return;
    // Only one editor exists at a time; an open one is closed before the new one is made.
    if (editor && editor->GetSafeHwnd() != nullptr)
        editor->DestroyWindow();
    lock.Lock();
    CSnapshot* quote = underlyingQuote;
    COptionList* list = optionList;
    lock.Unlock();
    editor = std::make_shared<DlgEditSpread>(
        this, quote, list, optionTable, optionIndex, snapshotSignal, optionListSignal,
        [this](const OptionSpreadData& result, bool ok) { OnEditFinished(result, ok); },
        [this](int type) { return MakeSpreadForType(type); });
    CRect panel;
    GetWindowRect(&panel);
    parent->ScreenToClient(&panel);
    // Placed level with the panel's top edge and to the right of its content, in the parent's
    // client coordinates. If creation fails, the editor is freed so that no dialog without a
    // window stays behind.
    if (!editor->CreateEditor(parent, CPoint(panel.left + GetContentWidth(true), panel.top)))
    {
        editor.reset();
        return;
    }
    editor->SetSpread(data);
}

// Called by the editor when it is done; a cancelled edit leaves the working spread as it was.
void CAutoHideSpreadWnd::OnEditFinished(const OptionSpreadData& data, bool accepted)
{
    if (accepted)
        ApplySpread(data);
    // The editor is still inside its own button's handler: hide it now, free it afterwards.
    std::shared_ptr<DlgEditSpread> closing = std::move(editor);
    if (closing && closing->GetSafeHwnd() != nullptr)
        closing->ShowWindow(SW_HIDE);
    PostToUiThread(
        [closing]
        {
            if (closing->GetSafeHwnd() != nullptr)
                closing->DestroyWindow();
        });
    if (GetSafeHwnd() != nullptr)
    {
        Invalidate();
        UpdateWindow();
    }
}

BOOL CAutoHideSpreadWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only the two buttons created here are handled; the type and edit buttons belong to the base
    // class, which gets the other commands.
    switch (LOWORD(wParam))
    {
    case kToggleId:
        OnToggle();
        return TRUE;
    case kClearId:
        OnClear();
        return TRUE;
    default:
        return SpreadWnd::OnCommand(wParam, lParam);
    }
}
