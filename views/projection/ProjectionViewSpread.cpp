// The projection view's spread: applying it, the legs' quote subscriptions
// and valuations, default spreads from the strategy builder, what the
// children ask about the legs, and the Edit Spread pop-up.
#include "views/projection/ProjectionView.h"

#include "core/data/DataFeed.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/IVTracker.h"
#include "options/spread/LegProbabilities.h"
#include "platform/base/UiThread.h"
#include "trading/StrategyLegs.h"
#include "views/riskgraph/CollapsedSummaries.h"
#include "views/spreadselect/spreadwidgets/DlgEditSpread.h"
#include "views/spreadselect/spreadwidgets/LegQuotes.h"
#include "views/spreadselect/spreadwidgets/OptionSpreadDialogData.h"

#include <cfloat>
#include <initializer_list>

namespace projection_spread
{
// Upper bound on the tries in FirstCandidate, which passes the try's number, 0 to 4, to the
// strategy builder.
constexpr int kAttempts = 5;
constexpr std::int32_t kSelectHorizon = 3024000; // 35 days

// True when a leg's identity (not its quantity or price) changed.
bool StructureChanged(const OptionSpread& current, const OptionSpread& next)
{
    // Equal legs end the test here, so a differing strategyType counts only when the legs differ
    // too.
    if (LegsEqual(current.legs, next.legs))
        return false;
    if (current.legs.size() != next.legs.size() || current.strategyType != next.strategyType)
        return true;
    // Legs are compared position by position. Once LegsEqual has said no, the same two options in
    // swapped order count as a new structure, while a leg going from quantity 1 to 2 falls through
    // to false.
    for (size_t i = 0; i < next.legs.size(); ++i)
        if (LegDescriptor(current.legs[i]) != LegDescriptor(next.legs[i]))
            return true;
    return false;
}
} // namespace projection_spread

// Undoes the Add calls of ApplySpread for the handles in the table. Valuations are keyed by option
// symbol and user word, so the word must be the same view pointer that was passed to Add.
void ProjectionView::WithdrawValuations(const LegHandleTable& table)
{
    if (m_services.valuations == nullptr)
        return;
    const auto user = reinterpret_cast<FeedUserWord>(this);
    for (const auto& [criteria, handle] : table)
        if (handle != nullptr && handle->GetOwner() != nullptr)
            m_services.valuations->Remove(handle->GetSymbol(), user);
}

// Makes data the view's spread and moves the leg subscriptions and valuations over to it. The lock
// is taken in short stretches, so the feed, the valuations and the signals are called without it.
// Callers that change only the legs start from GetSpread() so that the other fields of the data
// survive.
void ProjectionView::ApplySpread(const OptionSpreadData& data)
{
    OptionSpreadData current;
    bool structureChanged = false;
    std::string underlying;
    {
        std::lock_guard guard(m_lock);
        // The comparison has to come before the assignment below, which overwrites the spread it
        // compares with.
        structureChanged = projection_spread::StructureChanged(m_info.spread.spread, data.spread);
        m_info.spread = data;
        current = data;
        underlying = m_info.symbol;
    }
    IDataFeed* feed = m_services.feed;
    // The old subscriptions stay until the new set took what it keeps.
    FeedSubscriptionSet old(feed);
    // After the swap m_legSubs is empty and old holds the former subscriptions, ready to be handed
    // over in the loop below.
    m_legSubs.Swap(old);
    LegHandleTable oldTable;
    {
        std::lock_guard guard(m_lock);
        // From here until a leg is entered again, OnLegQuote finds no match for its handle and
        // drops the quote.
        oldTable.swap(m_legHandles);
        m_pending &= ~kPendingLegQuotes;
    }
    // This must precede the Add calls below. Remove names only the symbol and this view, so a
    // later withdrawal could hit the new registration of an option that both spreads contain.
    WithdrawValuations(oldTable);

    const auto user = reinterpret_cast<FeedUserWord>(this);
    for (const OptionSpread::Leg& leg : current.spread.legs)
    {
        // Stock legs use the underlying's own snapshot, and a leg without a symbol has nothing to
        // subscribe to yet. Such legs stay in the spread but get no entry in m_legHandles.
        if (leg.isStock || leg.symbol.empty() || feed == nullptr)
            continue;
        const Criteria key = SpreadSignals::MakeSnapshotCriteria(leg);
        {
            std::lock_guard guard(m_lock);
            if (m_legHandles.count(key) != 0)
                continue; // one quote and one valuation per option, however many legs name it
        }
        CSnapshot* handle = feed->GetSnapshot(leg.symbol, SNAPSHOT_MODE_STREAMING);
        if (handle == nullptr)
            continue;
        {
            // The handle enters the table before the subscription is made, because a quote may
            // arrive on a worker at once and OnLegQuote ignores handles it cannot find there.
            std::lock_guard guard(m_lock);
            m_legHandles.emplace(key, handle);
        }
        m_legSubs.SubscribeQuote(handle, &ProjectionView::OnLegQuote, user, &old);
        if (m_services.valuations != nullptr)
            m_services.valuations->Add(
                underlying, LegDescriptor(leg),
                [this](const std::string& option, const OptionSpreadCalculatedNonsense& values)
                { OnLegValues(option, values); },
                user);
    }
    {
        std::lock_guard guard(m_lock);
        // Keeps the values of options that the new spread still holds, so they stay available
        // until the next valuation, and drops the rest. The erase call returns the next iterator,
        // which keeps the loop valid.
        for (auto it = m_legValues.begin(); it != m_legValues.end();)
            it = m_legSubs.Holds(it->first) ? std::next(it) : m_legValues.erase(it);
    }
    old.Clear();

    spreadPanelSignal(current);
    // The listeners get the spread before the leg quotes that belong to it. The flag tells them
    // whether the legs themselves changed or just quantities and prices.
    spreadSignal(current, structureChanged);
    EmitLegQuotes(false);
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Queues an underlying quote update as if one had just arrived, so that a new spread does not wait
// for the next real quote. An underlying that is not loaded yet is left to its own first
// notification.
void ProjectionView::AfterSpreadTaken()
{
    bool loaded = false;
    CSnapshot* underlying = nullptr;
    {
        std::lock_guard guard(m_lock);
        underlying = m_underlying;
    }
    if (underlying != nullptr)
    {
        // The snapshot's lock is taken after the view lock is released, since m_lock has leaf rank
        // in the lock order.
        underlying->Lock();
        loaded = underlying->GetState() == SNAPSHOT_LOADED;
        underlying->Unlock();
    }
    if (loaded)
    {
        bool wasEmpty = false;
        {
            std::lock_guard guard(m_lock);
            // Must be read before the bit is set. With m_pending at 0 a message is needed; with
            // 0x08 already there, one is on its way and will carry this bit too.
            wasEmpty = m_pending == 0;
            m_pending |= kPendingQuote;
        }
        SetPendingAndPost(kPendingQuote, wasEmpty);
    }
    if (GetSafeHwnd() != nullptr)
    {
        Invalidate(FALSE);
        // Paints at once instead of waiting for the message queue to run dry.
        UpdateWindow();
    }
}

void ProjectionView::SetSpread(const std::string& symbol, const OptionSpread& spread)
{
    // A spread built for a symbol the view has since left is dropped without any change.
    if (symbol != GetSymbol())
        return;
    OptionSpreadData data = GetSpread();
    // Cleared so that a later ResolveSpreadLegs does not replace this spread with a default one.
    m_spreadWanted = false;
    data.spread = spread;
    ApplySpread(data);
    AfterSpreadTaken();
}

// Finds one spread for the given strategies, or returns false and leaves out untouched. It needs
// an indexed option list and a known price of the underlying, and it changes nothing in the view.
bool ProjectionView::FirstCandidate(const CBitArray& strategies, std::int32_t reference, OptionSpread& out) const
{
    OptionListIndexedPtr index;
    double price = DBL_MIN;
    {
        std::lock_guard guard(m_lock);
        // The shared pointer keeps this index alive while the builder runs, even if the view takes
        // a new one meanwhile.
        index = m_index;
        price = m_info.lastPrice;
    }
    // Both -1.0 and DBL_MIN stand for a price that is not known.
    if (!index || price == -1.0 || price == DBL_MIN)
        return false;
    // The first try that yields anything wins. If tries 0 and 1 come back empty and try 2 finds a
    // spread, its first candidate is taken and tries 3 and 4 are not made.
    for (int attempt = 0; attempt < projection_spread::kAttempts; ++attempt)
    {
        std::vector<OptionSpread> candidates;
        BuildStrategyForSymbol(strategies, *index, price, attempt, candidates, 1, reference);
        if (!candidates.empty())
        {
            out = candidates.front();
            return true;
        }
    }
    return false;
}

bool ProjectionView::BuildDefaultSpread()
{
    OptionSpread built;
    // On failure m_spreadWanted stays set, so the next ResolveSpreadLegs tries again.
    if (!FirstCandidate(m_strategies, NowLocal(), built))
        return false;
    OptionSpreadData data = GetSpread();
    data.spread = built;
    ApplySpread(data);
    AfterSpreadTaken();
    m_spreadWanted = false;
    return true;
}

// Makes type the view's single strategy and applies a spread of it, with a reference 35 days after
// today where BuildDefaultSpread uses the present time. Without a candidate the shown spread
// stays, though m_strategies already holds the new choice.
void ProjectionView::SelectStrategy(int type)
{
    m_spreadWanted = false;
    m_strategies.ClearAll();
    // A type outside the bit range leaves the set empty.
    if (type >= 0 && type < m_strategies.GetBitCount())
        m_strategies.SetBit(type);
    OptionSpread built;
    if (!FirstCandidate(m_strategies, TodayLocal() + projection_spread::kSelectHorizon, built))
        return;
    OptionSpreadData data = GetSpread();
    data.spread = built;
    ApplySpread(data);
    AfterSpreadTaken();
}

// Answers the editor's request for a spread of another type. It works on a set of its own, so
// neither m_strategies nor the view's spread changes, and it returns default data when nothing can
// be built.
OptionSpreadData ProjectionView::GetSpreadOfType(int type)
{
    OptionSpreadData result;
    CBitArray set;
    set.Create(m_strategies.GetBitCount());
    if (type >= 0 && type < set.GetBitCount())
        set.SetBit(type);
    OptionSpread built;
    if (FirstCandidate(set, NowLocal(), built))
        result.spread = built;
    return result;
}

// Matches the spread's legs to the current option chain by turning them into selector rows and
// back. Without a chain the legs stay as they are.
void ProjectionView::ResolveSpreadLegs()
{
    std::vector<OptionSpreadDialogData::LegPtr> rows;
    RebuildSelectorsFromSpread(GetSpread().spread, rows);
    {
        std::lock_guard guard(m_lock);
        if (m_chain)
        {
            const OptionSpread rebuilt = BuildLegsFromSelectors(rows, m_chain->table);
            m_info.spread.spread.legs = rebuilt.legs;
            m_info.spread.spread.strategyType = rebuilt.strategyType;
        }
    }
    // A wanted default that cannot be built yet applies nothing and keeps waiting. A spread that
    // is already settled is applied again, which subscribes the legs that have just been resolved.
    if (m_spreadWanted && BuildDefaultSpread())
        return;
    if (!m_spreadWanted)
        ApplySpread(GetSpread());
}

// ---------------------------------------------------------------------------
// Leg notifications (worker threads)

void ProjectionView::OnLegQuote(CSN_type, CSnapshot* handle, FeedUserWord user)
{
    // The user word is the view pointer that ApplySpread passed when it subscribed.
    auto* view = reinterpret_cast<ProjectionView*>(user);
    bool post = false;
    {
        std::lock_guard guard(view->m_lock);
        // The table is keyed by criteria, so the handle has to be searched for. A late quote of a
        // leg that has been replaced ends here.
        const bool known = std::any_of(view->m_legHandles.begin(), view->m_legHandles.end(),
                                       [handle](const auto& entry) { return entry.second == handle; });
        if (!known)
            return;
        const bool wasEmpty = view->m_pending == 0;
        // In a burst, the first quote of leg A sets 0x08, a second one of A is already in the set,
        // and one of leg B joins the set without a new post. One message then serves both legs.
        if (view->m_quoteChanged.insert(handle).second && (view->m_pending & kPendingLegQuotes) == 0)
        {
            view->m_pending |= kPendingLegQuotes;
            post = wasEmpty;
        }
    }
    view->SetPendingAndPost(kPendingLegQuotes, post);
}

// Stores the values under the leg's handle, then marks that handle as changed for the UI thread.
// Values for an option no longer in the spread match neither loop and are dropped.
void ProjectionView::OnLegValues(const std::string& optionSymbol, const OptionSpreadCalculatedNonsense& values)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        for (const OptionSpread::Leg& leg : m_info.spread.spread.legs)
        {
            if (leg.isStock || leg.symbol.empty() || leg.symbol != optionSymbol)
                continue;
            auto found = m_legHandles.find(SpreadSignals::MakeSnapshotCriteria(leg));
            if (found != m_legHandles.end())
                m_legValues[found->second] = std::make_shared<const OptionSpreadCalculatedNonsense>(values);
            // Legs naming the same option share one handle, so the first match is enough.
            break;
        }
        for (const auto& [criteria, handle] : m_legHandles)
        {
            if (handle == nullptr || handle->GetSymbol() != optionSymbol)
                continue;
            const bool wasEmpty = m_pending == 0;
            if (m_valuesChanged.insert(handle).second && (m_pending & kPendingLegValues) == 0)
            {
                m_pending |= kPendingLegValues;
                post = wasEmpty;
            }
            break;
        }
    }
    SetPendingAndPost(kPendingLegValues, post);
}

// Runs for quotes or for values, depending on which set the member pointer names, and emits one
// signal per changed leg.
void ProjectionView::OnLegQuotesChanged(bool withSpread, std::set<CSnapshot*> ProjectionView::* changed)
{
    std::set<CSnapshot*> taken;
    LegHandleTable legs;
    {
        std::lock_guard guard(m_lock);
        // The swap takes the changes and empties the set in one step, so an update arriving during
        // the signals below is collected for the next message.
        taken.swap(this->*changed);
        legs = m_legHandles;
    }
    bool emitted = false;
    // Walking the current table skips handles that changed but have since left the spread.
    for (const auto& [criteria, handle] : legs)
        if (taken.count(handle) != 0)
        {
            legQuoteSignal(handle, true, criteria);
            emitted = true;
        }
    // Sent once after all the legs, with false because the structure is the same.
    if (withSpread && emitted)
        spreadSignal(GetSpread(), false);
}

// ---------------------------------------------------------------------------
// The children's questions

CSnapshot* ProjectionView::GetLegSnapshot(const Criteria& criteria) const
{
    std::lock_guard guard(m_lock);
    if (SpreadSignals::NamesUnderlying(criteria))
        return m_underlying;
    auto found = m_legHandles.find(criteria);
    return found != m_legHandles.end() ? found->second : nullptr;
}

// Copies the values out under the lock, as a worker may replace them at any time. Returns false
// with out untouched while the leg has not been valued.
bool ProjectionView::GetLegValues(CSnapshot* handle, OptionSpreadCalculatedNonsense& out) const
{
    std::lock_guard guard(m_lock);
    auto found = m_legValues.find(handle);
    if (found == m_legValues.end() || !found->second)
        return false;
    out = *found->second;
    return true;
}

bool ProjectionView::GetLegProbabilities(CSnapshot* handle, const OptionSpread::Leg& leg, double& itm,
                                         double& beyond) const
{
    // Criteria left at their defaults name the underlying.
    CSnapshot* underlying = GetLegSnapshot(Criteria{});
    if (handle == nullptr || underlying == nullptr)
        return false;
    LegProbabilityInputs in;
    in.isCall = leg.isCall;
    in.strike = leg.strike;
    underlying->Lock();
    double last = DBL_MIN;
    underlying->GetValue(SSX_LAST, last);
    underlying->Unlock();
    in.underlying = last;
    {
        std::lock_guard guard(m_lock);
        // The header gives a percentage and the calculation takes a fraction: 25 becomes 0.25.
        in.volatility = m_headerResponse.hv45 / 100.0;
    }
    const std::int32_t today = TodayLocal();
    // Seconds to days: an expiration 3024000 seconds after today gives 35. One that is today or
    // past gives 0, never a negative count.
    in.days = leg.expiration > today ? (leg.expiration - today) / 86400 : 0;
    in.legPrice = LegQuotePrice(*handle);
    in.rate = GetInterestRatePercent() / 100.0;
    // A put's break-even lies below its strike: the shared rule of the spread tables.
    return ComputeLegProbabilities(in, itm, beyond);
}

void ProjectionView::ShowLegColours(bool show)
{
    m_spreadTable.SetLegColors(show, m_info.legColours);
    if (m_spreadTable.GetSafeHwnd() != nullptr)
        m_spreadTable.Invalidate(TRUE);
}

// Sends the whole state again for listeners that need it from scratch: the spread flagged as
// changed, then each leg's quote. The handles are copied first so that no lock is held during the
// signals.
void ProjectionView::ResendSpread()
{
    spreadSignal(GetSpread(), true);
    LegHandleTable legs = GetLegHandles();
    for (const auto& [criteria, handle] : legs)
        legQuoteSignal(handle, true, criteria);
}

// ---------------------------------------------------------------------------
// Edit Spread

void ProjectionView::EnableChildren(bool enable)
{
    // The list may hold null for children that do not exist, and others may have no window yet;
    // both are skipped.
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_spreadTable, m_header.get(), m_summary.get(),
                                                  m_chartPane.get(), &m_collapseButton})
        if (wnd != nullptr && wnd->GetSafeHwnd() != nullptr)
            wnd->EnableWindow(enable ? TRUE : FALSE);
}

void ProjectionView::OnEditSpread(SpreadWnd* table, const OptionSpreadData& data)
{
    // A set m_editor means an editor is already open, so there is at most one per view.
    if (table == nullptr || GetSafeHwnd() == nullptr || m_editor)
        return;
    m_editedTable = table;
    EnableChildren(false);
    std::shared_ptr<OptionChainCopy> chain;
    OptionListIndexedPtr index;
    CSnapshot* underlying = nullptr;
    COptionList* list = nullptr;
    {
        std::lock_guard guard(m_lock);
        chain = m_chain;
        index = m_index;
        underlying = m_underlying;
        list = m_optionList;
    }
    static const COptionTable none;
    m_editor = std::make_shared<DlgEditSpread>(
        this, underlying, list, chain ? chain->table : none, index, legQuoteSignal, optionListSignal,
        [this](const OptionSpreadData& result, bool ok) { OnEditSpreadDone(result, ok); },
        [this](int type) { return GetSpreadOfType(type); });
    // The editor opens just right of the table's content. With the table's left edge at 10 in
    // client coordinates and a content width of 300, it starts at x = 310.
    CRect tableRect;
    table->GetWindowRect(&tableRect);
    ScreenToClient(&tableRect);
    if (!m_editor->CreateEditor(this, CPoint(tableRect.left + SpreadWnd::GetContentWidth(true), tableRect.top),
                                WS_EX_COMPOSITED | WS_EX_DLGMODALFRAME))
    {
        // Takes back the steps above; otherwise the children would stay disabled and the m_editor
        // test would refuse every later edit.
        m_editor.reset();
        m_editedTable = nullptr;
        EnableChildren(true);
        return;
    }
    // The spread is filled in while the window is still hidden, and the next call shows it.
    m_editor->SetSpread(data);
    m_editor->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
}

// Ends the edit for both outcomes. A cancelled edit skips the apply step but goes through the same
// cleanup.
void ProjectionView::OnEditSpreadDone(const OptionSpreadData& data, bool ok)
{
    if (ok && m_editedTable != nullptr)
    {
        m_editedTable->SetSpread(data);
        ApplySpread(data);
    }
    EnableChildren(true);
    m_editedTable = nullptr;
    // Called from the editor's own button: it goes once its handler returned.
    std::shared_ptr<DlgEditSpread> editor = std::move(m_editor);
    if (editor)
    {
        // Hidden right away, because the window itself is destroyed later.
        if (editor->GetSafeHwnd() != nullptr)
            editor->ShowWindow(SW_HIDE);
        // The lambda's copy of the pointer keeps the editor alive until the posted call has run,
        // while m_editor is already empty and a new edit can start.
        PostToUiThread(
            [editor]
            {
                // Checked again, since the window may have gone between the post and this call.
                if (editor->GetSafeHwnd() != nullptr)
                    editor->DestroyWindow();
            });
    }
    if (GetSafeHwnd() != nullptr)
    {
        Invalidate(FALSE);
        UpdateWindow();
    }
}
