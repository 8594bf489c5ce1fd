/*
 * Follows one underlying symbol and turns its daily bars, option chain, last price and option
 * trades into the model that the summary panel paints. Feed callbacks leave bits in m_pending, and
 * OnDataReady takes them and runs the needed stages in a fixed order: expirations, at-the-money
 * strikes, watch list, model, trades. A new symbol discards the collected state and waits for
 * bars, chain and price again, while a change of criteria reruns the stages whose inputs have
 * arrived. m_pendingLock guards the state shared with the callbacks and must not be held while
 * calling into the feed.
 */
#include "views/profiles/OptionProfileView.h"

#include "chart/ViewShell.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataFeed.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "options/headers/DlgSymbolHeader.h"
#include "platform/window/DragDrop.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/OptionStrikeRules.h"
#include "views/profiles/ProfileSymbolInput.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <mutex>
#include <span>
#include <vector>

namespace optionprofileviewdetail
{
constexpr UINT kPanelId = OptionProfileSummaryPanel::kControlId;
} // namespace optionprofileviewdetail

OptionProfileView::OptionProfileView(int linkChannel, IDataFeed* feed)
    : ProfileFeedView(kViewKind, "Option Profile", linkChannel, feed),
      m_model(std::make_shared<OptionProfileModel>())
{
    // The strip reports changes through OnCriteria. View and panel share one model object, so
    // filling it here changes what the panel paints, but a replaced model has to be handed over
    // again with SetModel.
    m_strip.SetCriteriaCallback(CriteriaFn());
    m_panel.SetModel(m_model);
}

OptionProfileView::~OptionProfileView()
{
    // A view destroyed without its window still lets go of the feed before its members go.
    ReleaseSubscriptions();
}

// ---- Registry --------------------------------------------------------------------------

SymbolEnteredFunction OptionProfileView::SymbolEnteredFn()
{
    // The returned functions capture the bare view pointer, so whoever stores one must not call it
    // after the view is gone.
    return [this](std::string& symbol) { SetSymbolText(symbol); };
}

OptionProfileRegistry::CriteriaFunction OptionProfileView::CriteriaFn()
{
    return [this](const OptionProfileCriteria& criteria) { OnCriteria(criteria); };
}

LoadButtonFunction OptionProfileView::BusyFn()
{
    return [this](bool busy) { return EnableCriteria(busy); };
}

// The flag is inverted on its way to the window: busy = true disables the strip, false enables it.
// Before the strip has a window the call changes nothing and still returns true.
bool OptionProfileView::EnableCriteria(bool busy)
{
    if (m_strip.GetSafeHwnd())
        m_strip.EnableWindow(busy ? FALSE : TRUE);
    return true;
}

// ---- Window ----------------------------------------------------------------------------

int OptionProfileView::OnCreate(LPCREATESTRUCT cs)
{
    using namespace optionprofileviewdetail;
    // Lets keyboard navigation such as Tab step into the child strip and its controls.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // The base must succeed first; returning -1 makes Windows abandon the creation of this window.
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    CreateSymbolInput(*this);

    m_strip.Create(DlgOptionProfileCriteria::kTemplateId, this);
    if (CFont* font = SharedUiFont())
        m_strip.SetFont(font);
    // Created with an empty rectangle because OnSize gives the panel its place once the strip's
    // size is known.
    m_panel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(), this, kPanelId);
    if (CFont* font = SharedUiFont())
        m_panel.SetFont(font);
    // The panel paints in the scheme's colours: a change of scheme repaints it.
    if (CMXVisualManager* manager = GetMXVisualManager())
        m_schemeConnection = manager->SchemeChanged.connect(
            [this]
            {
                if (m_panel.GetSafeHwnd() != nullptr)
                    m_panel.Invalidate(FALSE);
            });

    // The strip's size is read once, after its template and font are applied. OnSize only moves
    // the strip and keeps this size, so the band below the header does not depend on the view's
    // width.
    CRect client;
    m_strip.GetClientRect(&client);
    m_stripSize = client.Size();
    m_strip.ShowWindow(SW_SHOW);

    symbolChangedSignal(m_symbol);
    m_panel.SetCriteria(m_criteria);
    if (m_linkChannel != LinkManager::kNoLink)
    {
        ConnectLink();
        PublishOnOwnChannel();
    }
    return 0;
}

// Stacks header, strip and panel from top to bottom. The strip gets 4 pixels above and 4 below:
// with a header of 24 and a strip of 60, the strip covers 28 to 88, the band 24 to 92, and the
// panel starts at 92.
void OptionProfileView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    const int hh = m_headerSize.cy;
    if (m_header && m_header->GetSafeHwnd())
        m_header->SetWindowPos(nullptr, 0, 0, std::min(cx, static_cast<int>(m_headerSize.cx)), hh,
                               SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_strip.GetSafeHwnd())
        m_strip.SetWindowPos(nullptr, 8, hh + 4, m_stripSize.cx, m_stripSize.cy,
                             SWP_NOZORDER | SWP_NOACTIVATE);
    m_band = CRect(0, hh, cx, std::max(0, hh + static_cast<int>(m_stripSize.cy) + 8));
    // Capped at the client height so that the panel's height cannot go negative: with the band
    // ending at 92 and a client height of 50, top is 50 and the panel is 0 high.
    const int top = std::min(static_cast<int>(m_band.bottom), cy);
    if (m_panel.GetSafeHwnd())
        m_panel.SetWindowPos(nullptr, 0, top, cx, cy - top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void OptionProfileView::OnDestroy()
{
    // The scheme handler captures this view and touches the panel, so it is cut off before any
    // window is torn down. The feed and the input are released next, while the view's own window
    // still exists.
    m_schemeConnection.disconnect();
    ReleaseFeedAndInput();
    if (m_strip.GetSafeHwnd())
        m_strip.DestroyWindow();
    CBaseChartWnd::OnDestroy();
}

// ---- Symbol, links and drops -----------------------------------------------------------

void OptionProfileView::SetSymbolText(const std::string& text)
{
    const std::string trimmed = TrimProfileSymbolText(text);
    const std::string normalised = NormalizeCompoundSymbol(trimmed);
    m_symbol = trimmed;
    // Expirations belong to the old chain. An empty set is the sign for RefreshExpirations to
    // choose a default when the new chain arrives, so it has to be emptied before SetSymbol starts
    // the loading.
    m_criteria.expirations.clear();
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(normalised);
    // The last argument forces the change, so the user's own entry is taken whatever link channel
    // is set.
    SetSymbol(normalised, m_linkChannel, 0, 0, 1);
    if (GetSafeHwnd())
        Invalidate(TRUE);
    if (m_linkChannel != LinkManager::kNoLink && !m_symbol.empty())
        PublishOnOwnChannel();
    if (GetSafeHwnd())
        SetFocus();
}

void OptionProfileView::SetLinkChannel(int channel)
{
    m_linkChannel = channel;
    GetMainFrameReady();
    if (GetSafeHwnd())
        SetFocus();
    // Leaving all channels only drops the connection and keeps the symbol. Joining one also
    // publishes the view's symbol there, so the others on the channel are told of it.
    if (channel == LinkManager::kNoLink)
        m_linkConnection.disconnect();
    else
    {
        ConnectLink();
        PublishOnOwnChannel();
    }
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void OptionProfileView::LoadSettings(CFlexiStore& store, int setSymbol)
{
    // Starting from defaults keeps settings of the previous page from surviving the load.
    m_criteria = OptionProfileCriteria();
    ReadPageRecord(store);
    // Forced like a typed symbol, but without emptying the expirations, so a selection that was
    // read from the store is not replaced by the default.
    if (setSymbol)
        SetSymbol(m_symbol, m_linkChannel, 0, 0, 1);
    m_panel.SetCriteria(m_criteria);
}

// ---- Data path -------------------------------------------------------------------------

void OptionProfileView::SetSymbol(const std::string& symbol, int channel, int, int, int force)
{
    if (!m_feed)
        return;
    // A symbol on a channel the view does not follow changes nothing: its data would be
    // loaded under the old symbol.
    const bool take = force != 0 || m_linkChannel == LinkManager::kAllGroups || m_linkChannel == channel ||
                      (channel == LinkManager::kAllGroups && m_linkChannel != LinkManager::kNoLink);
    // An empty symbol goes on even when it is not meant for this view; m_symbol then keeps its old
    // text.
    if (!take && !symbol.empty())
        return;
    CDataSet* set = m_feed->GetDataSet(symbol, 0, false, kDailyBars, 0, 0);
    CSnapshot* quote = m_feed->GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);
    // Asked before the pending lock: feed callbacks take that lock under the feed's own locks.
    COptionList* list = set ? m_feed->GetOptionList(symbol) : nullptr;
    {
        // Pointers, waiting flags and pending bits change under one lock, so a callback that takes
        // it sees either the old symbol's state or the new one's, not a mixture.
        std::unique_lock guard(m_pendingLock);
        if (set == m_dataSet)
        {
            // Released before calling the feed: its callbacks take this lock while holding feed
            // locks, so calling in with it held could deadlock.
            guard.unlock();
            // GetDataSet added a reference that nothing will subscribe; give it back.
            if (set)
                m_feed->UnsubscribeDataSet(set, nullptr, 0);
            if (quote && quote != m_quote)
                m_feed->UnsubscribeSnapshot(quote, QuoteCallback, UserWord());
            return;
        }
        if (!symbol.empty() && take)
            m_symbol = symbol;
        m_optionList = list;
        m_quote = quote;
        m_dataSet = set;
        // All three inputs count as outstanding again, and bits still pending for the old symbol
        // are dropped so that they cannot trigger work on the new one.
        m_waitingOptionList = true;
        m_waitingLastPrice = true;
        m_waitingDailyBars = true;
        m_pending = 0;
    }
    symbolChangedSignal(m_symbol);

    // The old subscriptions stay alive in previous until the new ones exist. Whatever both symbols
    // share is carried over instead of being dropped and loaded again; the Clear below lets go of
    // the rest.
    FeedSubscriptionSet previous(m_feed);
    previous.Swap(m_subscriptions);
    {
        std::lock_guard guard(m_pendingLock);
        // The index and the trade entries describe the old chain. With no entries FeedTrades has
        // nothing to do until RebuildModel fills the map again.
        m_indexed.reset();
        m_tradeEntries.clear();
    }
    m_model->Clear();
    m_panel.SetModel(m_model);

    const auto user = UserWord();
    // GetDataSet added a reference: a new subscription keeps it, a shared one gives it back.
    if (!m_subscriptions.SubscribeDataSet(set, DataSetCallback, user, &previous))
        m_feed->UnsubscribeDataSet(set, nullptr, 0);
    m_subscriptions.SubscribeQuote(quote, QuoteCallback, user);
    m_subscriptions.SubscribeOptionList(m_optionList, OptionListCallback, user, &previous);
    previous.Clear();
    SetTitle();
}

// Handles everything the callbacks have reported since the last run. The loop only notes which
// stages are needed, so several events in one batch cost one rebuild.
void OptionProfileView::OnDataReady()
{
    std::int32_t bits = 0;
    bool waitingList = false, waitingPrice = false, waitingBars = false;
    {
        std::lock_guard guard(m_pendingLock);
        // Bits are taken and zeroed in one step under the lock; one that is set from here on stays
        // for the next run.
        bits = m_pending;
        m_pending = 0;
        waitingList = m_waitingOptionList;
        waitingPrice = m_waitingLastPrice;
        waitingBars = m_waitingDailyBars;
    }
    bool chainChanged = false, updateStrikes = false, rebuildWatch = false, rebuildModel = false,
         feedTrades = false;
    const SpreadSignals::SpreadSnapshotCriteria underlying;
    for (const std::int32_t bit : {kDailyBarsLoaded, kOptionListCopied, kQuoteChanged, kTradesRecorded})
    {
        if ((bits & bit) == 0)
            continue;
        switch (bit)
        {
        case kDailyBarsLoaded:
            // Each case asks whether the other inputs are still awaited, so the model is built by
            // whichever of bars, chain and price comes last. If bars are last, the watch list
            // already exists, since it was built when chain and price had both arrived.
            rebuildModel = rebuildModel || (!waitingPrice && !waitingList);
            break;
        case kOptionListCopied:
        {
            optionListSignal(m_optionList);
            {
                std::lock_guard guard(m_pendingLock);
                // An immutable copy of the table. Readers take the shared pointer under the lock
                // and then search it without the lock, even if a newer index replaces it
                // meanwhile.
                m_indexed = std::make_shared<const OptionListIndexed>(m_optionTable);
            }
            chainChanged = true;
            if (!waitingPrice)
            {
                updateStrikes = true;
                rebuildWatch = true;
                rebuildModel = rebuildModel || !waitingBars;
            }
            break;
        }
        case kQuoteChanged:
            if (!waitingList)
                updateStrikes = true;
            // Ordinary price changes only move the at-the-money strikes. The first price also
            // builds the watch list and the model, which had no centre strike before.
            if (bits & kFirstLastPrice)
            {
                bits &= ~kFirstLastPrice;
                if (!waitingList)
                {
                    rebuildWatch = true;
                    rebuildModel = rebuildModel || !waitingBars;
                }
                spreadSnapshotSignal(m_quote, true, underlying);
            }
            else
                spreadSnapshotSignal(m_quote, false, underlying);
            break;
        case kTradesRecorded:
            feedTrades = true;
            break;
        }
    }
    // The order matters: the strikes are looked up per chosen expiration, the watch list is built
    // around those strikes, the model from the watch list, and the trades go into the finished
    // model.
    const bool choseDefault = chainChanged && RefreshExpirations();
    if (updateStrikes)
        UpdateAtmStrikes();
    if (choseDefault)
        m_panel.SetCriteria(m_criteria);
    if (rebuildWatch)
        RebuildWatchList();
    if (rebuildModel)
        RebuildModel();
    if (feedTrades)
        FeedTrades();
    if (rebuildModel || feedTrades)
        m_panel.SetModel(m_model);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// Offers the chain's expirations in the strip and picks one if none is selected. Returns true only
// when it picked, which tells the caller that the panel needs the changed criteria.
bool OptionProfileView::RefreshExpirations()
{
    std::vector<std::int32_t> expirations;
    if (m_optionList)
    {
        std::lock_guard<COptionList> listGuard(*m_optionList);
        m_optionList->GetExpirations(expirations, false);
    }
    if (m_strip.GetSafeHwnd())
        m_strip.SetExpirations(std::set<std::int32_t>(expirations.begin(), expirations.end()));
    bool chose = false;
    if (m_criteria.expirations.empty())
    {
        std::int32_t first = 0;
        {
            std::lock_guard guard(m_pendingLock);
            if (m_indexed)
                first = FindFirstExpirationAfter(*m_indexed, NowLocal(), true);
        }
        m_criteria.expirations.insert(first);
        chose = true;
    }
    m_strip.SetCriteria(m_criteria);
    return chose;
}

void OptionProfileView::UpdateAtmStrikes()
{
    std::shared_ptr<const OptionListIndexed> indexed;
    {
        std::lock_guard guard(m_pendingLock);
        indexed = m_indexed;
    }
    // Until quote and chain are both loaded the strikes are left as they are.
    if (!m_quote || !m_optionList || !indexed || m_quote->GetState() != SNAPSHOT_LOADED ||
        ChainState(*m_optionList) != OPTIONLIST_LOADED || m_optionList->GetSubscriberCount() < 1)
        return;
    // DBL_MIN stands for "no price": if the quote leaves it in place, the strikes are not touched.
    double last = DBL_MIN;
    m_quote->Lock();
    const bool hasLast = m_quote->GetValue(SSX_LAST, last);
    m_quote->Unlock();
    if (!hasLast || last == DBL_MIN)
        return;
    m_atTheMoney.clear();
    for (const std::int32_t expiry : m_criteria.expirations)
    {
        const auto call = NearestStrikeOption(*indexed, last, expiry, true);
        const auto put = NearestStrikeOption(*indexed, last, expiry, false);
        // An expiration gets an entry only when both sides have a nearest strike, so those with a
        // missing side drop out of the watch list and the model.
        if (call && put)
            m_atTheMoney[expiry] = {call->strike, put->strike};
    }
    m_model->atTheMoneyStrikes = m_atTheMoney;
}

void OptionProfileView::RebuildWatchList()
{
    // Call and put strikes of one expiration are often equal, and the set then keeps one pair. If
    // they differ, say 100 and 105, every shown side is collected around both, so the two grids
    // cover the same neighbourhood.
    std::set<std::pair<std::int32_t, double>> pairs;
    for (const auto& [expiry, strikes] : m_atTheMoney)
    {
        if (m_criteria.calls)
            pairs.insert({expiry, strikes.first});
        if (m_criteria.puts)
            pairs.insert({expiry, strikes.second});
    }
    m_watch.clear();
    std::shared_ptr<const OptionListIndexed> indexed;
    {
        std::lock_guard guard(m_pendingLock);
        indexed = m_indexed;
    }
    const int n = m_criteria.strikes;
    for (const auto& [expiry, strike] : pairs)
    {
        // The target is a set shared by both sides and all centre strikes of the expiration, so
        // contracts found around 100 and again around 105 are kept once.
        std::set<OptionDescriptor>& target = m_watch[expiry];
        if (!indexed)
            continue;
        const auto collect = [&](const std::map<std::int32_t, OptionSideIndexedPtr>& sides)
        {
            const auto side = sides.find(expiry);
            if (side != sides.end() && side->second)
                CollectOptionsAroundStrike(*side->second, strike, n, target);
        };
        if (m_criteria.calls)
            collect(indexed->calls);
        if (m_criteria.puts)
            collect(indexed->puts);
    }
}

// Replaces the model with one holding a record per watched contract and day, but no trades yet.
// The panel keeps the old model until the caller passes it the new one.
void OptionProfileView::RebuildModel()
{
    ++rebuildModelCount;
    std::shared_ptr<OptionProfileModel> old = std::move(m_model);
    m_model = std::make_shared<OptionProfileModel>();
    m_model->atTheMoneyStrikes = m_atTheMoney;

    TradeEntryMap entries;
    FeedSubscriptionSet previous(m_feed);
    previous.Swap(m_tradeSubscriptions);

    const int d = m_criteria.days;
    if (m_dataSet && m_feed)
    {
        // Copied under the set's lock, which is taken after the registry's: entries are got
        // with that lock released.
        m_dataSet->Lock();
        const int n = m_dataSet->GetCount();
        const std::span<const std::int32_t> axis = m_dataSet->GetTimeAxis();
        const std::vector<std::int32_t> times(axis.begin(), axis.end());
        m_dataSet->Unlock();
        const int length = static_cast<int>(times.size());
        for (const std::int32_t expiry : m_criteria.expirations)
        {
            const auto watched = m_watch.find(expiry);
            if (watched == m_watch.end())
                continue;
            for (const OptionDescriptor& contract : watched->second)
            {
                // The first of d days sits at index n - d. With 250 bars and 5 days, trades are
                // requested from bar 245 on and the loop below fills bars 249 down to 245. With
                // fewer bars than days the contract is skipped.
                if (n - d < 0 || n - d >= length)
                    continue;
                TimeSalesKey key;
                key.symbol = contract.symbol;
                key.startTime = times[static_cast<std::size_t>(n - d)];
                key.spare = 0;
                key.recordMode = TIMESALES_RECORD_TRADES;
                CTimeSales* entry = m_feed->GetTimeSales(key);
                if (!entry)
                    continue;
                for (int j = 0; j < d; ++j)
                {
                    // Walks back from the newest bar. The bar's time is cut to the start of its
                    // day by integer division: 1000000 / 86400 gives 11, and 11 * 86400 gives
                    // 950400.
                    const int i = n - 1 - j;
                    if (i >= 0 && i < length)
                        m_model->AddRecord(contract.expiry, contract.isCall, contract.strike, entry,
                                           times[static_cast<std::size_t>(i)] / SECONDS_PER_DAY *
                                               SECONDS_PER_DAY);
                }
                // The end iterator marks an entry from which nothing has been handed on, which
                // makes FeedTrades start at its first trade.
                entries.emplace(entry, entry->GetUpdates().end());
            }
        }
    }
    {
        // The map is in place before the subscriptions start, and the lock is released before the
        // feed is called. Passing previous lets entries that are still watched keep their
        // subscription.
        std::lock_guard guard(m_pendingLock);
        m_tradeEntries = entries;
    }
    const auto user = UserWord();
    for (const auto& entry : entries)
        m_tradeSubscriptions.SubscribeTimeSales(entry.first, TimeSalesCallback, user, &previous);
    previous.Clear();
    old.reset();
}

// Moves new trades of each loaded entry into the model. The iterator kept per entry is the last
// trade handed on: after trades 1 to 3 it points at 3, and when 4 arrives the walk starts at 4, so
// none is added twice.
void OptionProfileView::FeedTrades()
{
    ++feedTradesCount;
    const auto minimum = static_cast<std::uint32_t>(m_criteria.minimumVolume);
    // The entry map changes on the UI thread only; the feed's locks are taken without the
    // pending lock, which feed callbacks take under them.
    for (auto& [entry, handedOn] : m_tradeEntries)
    {
        // Asked before the entry is locked, so one the feed no longer holds is not touched.
        if (!m_feed || !m_feed->HoldsTimeSales(entry))
            continue;
        entry->Lock();
        if (entry->GetState() == TIMESALES_LOADED)
        {
            m_model->SetEntryLoaded(entry, true);
            const auto end = entry->GetUpdates().end();
            const auto last = entry->LastEntry();
            if (last != handedOn)
            {
                auto it = handedOn == end ? entry->FirstEntry() : std::next(handedOn);
                for (; it != end; ++it)
                    if (it->size >= minimum)
                        m_model->AddSample(entry, it->time, static_cast<double>(it->size));
                // The mark also passes trades below the minimum size. They are not looked at again
                // unless the mark is reset, as OnCriteria does for a new minimum.
                handedOn = last;
            }
        }
        entry->Unlock();
    }
}

// Applies a new selection from the strip with as little work as possible: a changed minimum
// replays trades, a changed selection rebuilds strikes, watch list and model.
void OptionProfileView::OnCriteria(const OptionProfileCriteria& criteria)
{
    const bool volumeChanged = criteria.minimumVolume != m_criteria.minimumVolume;
    if (volumeChanged)
    {
        // The sums were made with the old minimum, so they are emptied and each mark goes back to
        // "nothing handed on"; FeedTrades then filters all trades again.
        m_model->ResetSamples();
        for (auto& [entry, handedOn] : m_tradeEntries)
            handedOn = entry->GetUpdates().end();
    }
    // Compared before m_criteria is overwritten, as the volume was above; afterwards both would
    // look unchanged.
    const bool changed = !criteria.SameSelection(m_criteria);
    m_criteria = criteria;
    bool waitingList = false, waitingPrice = false, waitingBars = false;
    {
        std::lock_guard guard(m_pendingLock);
        waitingList = m_waitingOptionList;
        waitingPrice = m_waitingLastPrice;
        waitingBars = m_waitingDailyBars;
    }
    // While chain or price is missing, storing the criteria is enough, since OnDataReady builds
    // from them later. If only the bars are missing, the watch list is prepared and the model
    // waits.
    if (changed && !waitingList && !waitingPrice)
    {
        UpdateAtmStrikes();
        RebuildWatchList();
        if (!waitingBars)
        {
            RebuildModel();
            m_panel.SetModel(m_model);
        }
    }
    // Comes after the possible rebuild so that the trades land in the new model and not in the one
    // just replaced.
    if (volumeChanged)
    {
        FeedTrades();
        m_panel.SetModel(m_model);
    }
    m_panel.SetCriteria(m_criteria);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}
