/*
 * Charts the recent trades of a stock, or of one option contract on it, from the daily bars,
 * quote, option chain and time and sales of a feed. SetSymbol swaps the subscriptions and marks
 * bars, chain and price as awaited; OnDataReady then takes the recorded bits on the UI thread,
 * settles the contract, rebuilds the option set, subscribes to trades and feeds them to a model,
 * in that order, since each step reads what an earlier one left. The tab decides which model is
 * filled and which panel shows it. Tab clicks and criteria changes rerun the same
 * subscribe-then-feed pair, but subscribe only once nothing is awaited. The pending lock guards
 * the flags, the index and the entry map.
 */
#include "views/profiles/TradeProfileView.h"

#include "chart/ViewShell.h"
#include "core/data/CompoundSymbol.h"
#include "core/data/DataFeed.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "core/util/PrivateFonts.h"
#include "options/headers/DlgSymbolHeader.h"
#include "platform/window/NonClient.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"
#include "views/profiles/OptionStrikeRules.h"
#include "views/profiles/ProfileSymbolInput.h"

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cfloat>
#include <mutex>
#include <span>
#include <vector>

namespace tradeprofileviewdetail
{
// Gives the tab buttons one 9-point font that lives as long as the process. A failed creation
// leaves the handle null, so the next call tries again, and this call falls back to the shared
// font.
CFont* SmallUiFont()
{
    static CFont font;
    if (!font.GetSafeHandle())
        CreateFontForHeight(&font, PointsToLogicalHeight(9), false, false, false);
    return font.GetSafeHandle() ? &font : SharedUiFont();
}
} // namespace tradeprofileviewdetail

// The option strip receives the two selector signals here, so they must stay declared before it in
// the class: members are built in declaration order, whatever the order of this list.
TradeProfileView::TradeProfileView(int linkChannel, IDataFeed* feed)
    : ProfileFeedView(kViewKind, "Trade Profile", linkChannel, feed),
      m_optionCriteriaPanel(m_selectorReset, m_selectorQuote, optionListSignal),
      m_stockModel(std::make_shared<TradeProfileStockModel>()),
      m_optionModel(std::make_shared<TradeProfileOptionModel>())
{
    // Turns the symbol signal into the reset without arguments that the selector takes. The
    // connection is scoped and declared after the signals it feeds, so it is cut before they are
    // destroyed.
    m_selectorResetForward = symbolChangedSignal.connect([this](const std::string&) { m_selectorReset(); });
    m_selectorQuoteForward = spreadSnapshotSignal.connect(
        [this](CSnapshot* quote, bool, const SpreadSignals::SpreadSnapshotCriteria& key)
        {
            // Lets through only quotes whose key names the underlying; OnDataReady sends its
            // quotes with a default-built key for this.
            if (SpreadSignals::NamesUnderlying(key))
                m_selectorQuote(quote);
        });
    m_stockCriteriaPanel.SetApplyCallback(StockCriteriaFn());
    m_optionCriteriaPanel.SetApplyCallback(OptionCriteriaFn());
}

TradeProfileView::~TradeProfileView()
{
    // A view destroyed without its window still lets go of the feed before its members go.
    ReleaseSubscriptions();
}

// ---- Registry --------------------------------------------------------------------------

SymbolEnteredFunction TradeProfileView::SymbolEnteredFn()
{
    // Like the three functions below, this captures a bare this, so whoever keeps it must drop it
    // before the view is destroyed.
    return [this](std::string& symbol) { SetSymbolText(symbol); };
}

TradeProfileRegistry::StockCriteriaFunction TradeProfileView::StockCriteriaFn()
{
    return [this](const TradeProfileStockCriteria& criteria) { OnStockCriteria(criteria); };
}

TradeProfileRegistry::OptionCriteriaFunction TradeProfileView::OptionCriteriaFn()
{
    return [this](const TradeProfileOptionCriteria& criteria) { OnOptionCriteria(criteria); };
}

LoadButtonFunction TradeProfileView::BusyFn()
{
    return [this](bool busy) { return EnableCriteria(busy); };
}

// Greys out both criteria strips while busy and enables them again afterwards. A strip without a
// window is skipped, so calls before creation or after destruction do nothing. The result is true
// in either case, and BusyFn passes it on.
bool TradeProfileView::EnableCriteria(bool busy)
{
    for (CWnd* strip :
         {static_cast<CWnd*>(&m_stockCriteriaPanel), static_cast<CWnd*>(&m_optionCriteriaPanel)})
        if (strip->GetSafeHwnd())
            strip->EnableWindow(busy ? FALSE : TRUE);
    return true;
}

// ---- Window ----------------------------------------------------------------------------

BOOL TradeProfileView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // BN_CLICKED is 0, which is also the high word of a menu command, so the ids are what single
    // out the tab buttons. Both lead to one handler because the auto radio style has already moved
    // the check mark by then.
    if ((id == kStockButtonId || id == kOptionButtonId) && HIWORD(wParam) == BN_CLICKED)
    {
        OnTabCommand();
        return TRUE;
    }
    return CBaseChartWnd::OnCommand(wParam, lParam);
}

int TradeProfileView::OnCreate(LPCREATESTRUCT cs)
{
    // Lets the Tab key travel into the controls of the child windows instead of stopping at the
    // view itself.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    if (CBaseChartWnd::OnCreate(cs) == -1)
        return -1;
    CreateSymbolInput(*this);

    // The strips and panels are created with empty rectangles, as OnSize places them.
    // WS_EX_COMPOSITED draws a strip and its children double-buffered, which keeps them from
    // flickering.
    const DWORD stripStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    m_stockCriteriaPanel.CreateEx(WS_EX_COMPOSITED, nullptr, "", stripStyle, CRect(), this,
                                  TradeProfileStockCriteriaPanel::kControlId);
    m_stockPanel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(), this,
                        TradeProfileStockPanel::kControlId);
    m_optionCriteriaPanel.CreateEx(WS_EX_COMPOSITED, nullptr, "", stripStyle, CRect(), this,
                                   TradeProfileOptionCriteriaPanel::kControlId);
    m_optionPanel.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(), this,
                         TradeProfileOptionPanel::kControlId);
    if (CFont* font = SharedUiFont())
        for (CWnd* child : {static_cast<CWnd*>(&m_stockCriteriaPanel), static_cast<CWnd*>(&m_stockPanel),
                            static_cast<CWnd*>(&m_optionCriteriaPanel), static_cast<CWnd*>(&m_optionPanel)})
            child->SetFont(font);

    // WS_GROUP goes on the first button only, so the two form one radio group and checking one
    // clears the other. The 80 by 17 size given here matters later: OnSize reads it back and keeps
    // it.
    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHLIKE | BS_AUTORADIOBUTTON;
    m_stockButton.Create("Stock", buttonStyle | WS_GROUP, CRect(0, 0, 80, 17), this, kStockButtonId);
    m_optionButton.Create("Option", buttonStyle, CRect(0, 0, 80, 17), this, kOptionButtonId);
    m_stockButton.SetFont(tradeprofileviewdetail::SmallUiFont());
    m_optionButton.SetFont(tradeprofileviewdetail::SmallUiFont());
    // Setting a check from code sends no BN_CLICKED, so OnTabCommand does not run here and
    // ShowTabPanels has to be called separately.
    m_stockButton.SetCheck(m_optionTab ? BST_UNCHECKED : BST_CHECKED);
    m_optionButton.SetCheck(m_optionTab ? BST_CHECKED : BST_UNCHECKED);

    ShowTabPanels();

    // Announces the current symbol once the child windows exist, which also resets the option
    // selector through the forward made in the constructor.
    symbolChangedSignal(m_symbol);
    m_stockPanel.SetCriteria(m_stockCriteria);
    // A view without a link neither listens nor publishes. A linked one connects first and then
    // tells its channel what it shows.
    if (m_linkChannel != LinkManager::kNoLink)
    {
        ConnectLink();
        PublishOnOwnChannel();
    }
    return 0;
}

// Shows the panel and strip of the current tab and hides the other pair. Each handle is tested
// because LoadSettings calls this too, without checking that the windows exist.
void TradeProfileView::ShowTabPanels()
{
    const int stock = m_optionTab ? SW_HIDE : SW_SHOW;
    const int option = m_optionTab ? SW_SHOW : SW_HIDE;
    if (m_stockPanel.GetSafeHwnd())
        m_stockPanel.ShowWindow(stock);
    if (m_stockCriteriaPanel.GetSafeHwnd())
        m_stockCriteriaPanel.ShowWindow(stock);
    if (m_optionPanel.GetSafeHwnd())
        m_optionPanel.ShowWindow(option);
    if (m_optionCriteriaPanel.GetSafeHwnd())
        m_optionCriteriaPanel.ShowWindow(option);
}

// Lays out header, button band and chart panel from top to bottom. With a header 40 high and
// buttons 17 high, the buttons sit at 42 and 59, the band's controls end at 76, the strips run
// from 48 for 28 pixels, and the panels start at 80.
void TradeProfileView::OnSize(UINT type, int cx, int cy)
{
    CBaseChartWnd::OnSize(type, cx, cy);
    const int hh = m_headerSize.cy;
    if (m_header && m_header->GetSafeHwnd())
        m_header->SetWindowPos(nullptr, 0, 0, std::min(cx, static_cast<int>(m_headerSize.cx)), hh,
                               SWP_NOZORDER | SWP_NOACTIVATE);
    CSize button(80, 17);
    if (m_stockButton.GetSafeHwnd())
    {
        CRect client;
        m_stockButton.GetClientRect(&client);
        button = client.Size();
        m_stockButton.SetWindowPos(nullptr, 8, hh + 2, button.cx, button.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        m_optionButton.SetWindowPos(nullptr, 8, hh + 2 + button.cy, button.cx, button.cy,
                                    SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int bandBottom = hh + 2 + 2 * button.cy;
    const int stripHeight = bandBottom - (hh + 8);
    // Both strips get the same place beside the buttons, as ShowTabPanels leaves only one visible.
    // The width comes from the strip itself, so a change in its needs takes effect at the next
    // OnSize.
    if (m_stockCriteriaPanel.GetSafeHwnd())
        m_stockCriteriaPanel.SetWindowPos(nullptr, button.cx + 8, hh + 8,
                                          m_stockCriteriaPanel.GetRequiredWidth(), stripHeight,
                                          SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_optionCriteriaPanel.GetSafeHwnd())
        m_optionCriteriaPanel.SetWindowPos(nullptr, button.cx + 8, hh + 8,
                                           m_optionCriteriaPanel.GetRequiredWidth(), stripHeight,
                                           SWP_NOZORDER | SWP_NOACTIVATE);
    m_band = CRect(0, hh, cx, std::max(0, bandBottom + 4));
    // Held to the client height so that a window shorter than the band gives the panels height 0,
    // not a negative one: with cy 60 and a band ending at 80, top is 60.
    const int top = std::min(static_cast<int>(m_band.bottom), cy);
    for (CWnd* panel : {static_cast<CWnd*>(&m_stockPanel), static_cast<CWnd*>(&m_optionPanel)})
        if (panel->GetSafeHwnd())
            panel->SetWindowPos(nullptr, 0, top, cx, std::max(0, cy - top), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TradeProfileView::OnDestroy()
{
    // WM_DESTROY reaches a parent before its children, so the feed is let go while the view's
    // window and panels still exist.
    ReleaseFeedAndInput();
    if (m_stockCriteriaPanel.GetSafeHwnd())
        m_stockCriteriaPanel.DestroyWindow();
    CBaseChartWnd::OnDestroy();
}

// ---- Tabs ------------------------------------------------------------------------------

void TradeProfileView::OnTabCommand()
{
    // The new tab is read from the option button's check mark; without a button window the view
    // falls to the Stock tab.
    m_optionTab = m_optionButton.GetSafeHwnd() && m_optionButton.GetCheck() == BST_CHECKED;
    const bool subscribe = NoDataAwaited();
    {
        std::lock_guard guard(m_pendingLock);
        // An end marker means that nothing has been handed on yet. The model is emptied below, so
        // every entry is rewound to make FeedTrades deliver its trades again from the first.
        for (auto& [entry, handedOn] : m_tradeEntries)
            handedOn = entry->GetUpdates().end();
    }
    if (m_optionTab)
    {
        // Must come before subscribing, because SubscribeOptionTrades takes its symbols from this
        // set.
        RebuildOptionSet();
        m_optionPanel.SetCriteria(m_optionCriteria);
        m_optionModel->ClearTrades();
        if (subscribe)
            SubscribeOptionTrades();
        // Delivers at once what the entries already hold instead of waiting for the next trade.
        // While data is still awaited there is nothing to deliver, as SetSymbol emptied the entry
        // map, and OnDataReady subscribes later.
        FeedOptionTrades();
        m_optionPanel.SetModel(m_optionModel);
    }
    else
    {
        m_stockPanel.SetCriteria(m_stockCriteria);
        m_stockModel->ClearTrades();
        if (subscribe)
            SubscribeStockTrades();
        FeedStockTrades();
        m_stockPanel.SetModel(m_stockModel, true);
    }
    ShowTabPanels();
    if (m_optionCriteriaPanel.GetSafeHwnd())
    {
        m_optionCriteriaPanel.GetSelector().SetOptionList(m_optionList, m_quote);
        std::shared_ptr<const OptionListIndexed> indexed;
        {
            // Only the pointer is copied under the lock. The index is const and gets replaced, not
            // altered, so the copy stays valid outside the lock.
            std::lock_guard guard(m_pendingLock);
            indexed = m_indexed;
        }
        m_optionCriteriaPanel.SetOptionIndex(indexed);
        m_optionCriteriaPanel.SetCriteria(m_optionCriteria);
    }
    if (GetSafeHwnd())
    {
        CRect client;
        GetClientRect(&client);
        // Runs the layout by hand, since the window's size has not changed but the width the
        // refilled strips ask for may have.
        OnSize(0, client.Width(), client.Height());
        m_stockCriteriaPanel.Invalidate(TRUE);
        m_optionCriteriaPanel.Invalidate(TRUE);
        Invalidate(TRUE);
    }
}

// ---- Symbol, links and drops -----------------------------------------------------------

void TradeProfileView::SetSymbolText(const std::string& text)
{
    const std::string trimmed = TrimProfileSymbolText(text);
    const std::string normalised = NormalizeCompoundSymbol(trimmed);
    // Holds the trimmed text for now. SetSymbol replaces it with the feed's key, unless it returns
    // early or the key is empty.
    m_symbol = trimmed;
    // SetSymbol clears these as well, but not when it returns early for an unchanged data set or a
    // missing feed. Clearing them here drops the old contract in those cases too.
    m_optionCriteria.expiration = 0;
    m_optionCriteria.strike = 0.0;
    if (SymbolHistory* history = SymbolHistory::Instance())
        history->Add(normalised);
    // The final 1 forces the symbol through, whatever channel the view follows.
    SetSymbol(normalised, m_linkChannel, 0, 0, 1);
    if (GetSafeHwnd())
        Invalidate(TRUE);
    PublishOnOwnChannel();
    if (GetSafeHwnd())
        SetFocus();
}

void TradeProfileView::LoadSettings(CFlexiStore& store, int setSymbol)
{
    ReadPageRecord(store);
    ShowTabPanels();
    // Goes before the criteria are handed to a panel, because loading another symbol zeroes the
    // option's expiration and strike.
    if (setSymbol)
        SetSymbol(m_symbol, m_linkChannel, 0, 0, 1);
    if (m_optionTab)
        m_optionPanel.SetCriteria(m_optionCriteria);
    else
        m_stockPanel.SetCriteria(m_stockCriteria);
}

// ---- Data path -------------------------------------------------------------------------

void TradeProfileView::SetSymbol(const std::string& symbol, int channel, int, int, int force)
{
    if (!m_feed)
        return;
    // A symbol on a channel the view does not follow changes nothing: its data would be
    // loaded under the old symbol.
    const bool take = force != 0 || m_linkChannel == LinkManager::kAllGroups || m_linkChannel == channel ||
                      (channel == LinkManager::kAllGroups && m_linkChannel != LinkManager::kNoLink);
    // A view on an ordinary channel 3 takes symbols sent on 3 or to all groups, and one sent on 5
    // only when forced. An unlinked view ignores the all-groups channel. An empty symbol passes
    // this test, but leaves m_symbol as it was.
    if (!take && !symbol.empty())
        return;
    std::string key = symbol;
    // The feed is asked by its own key, while the broker's spelling is kept for the option
    // criteria so that SettleOptionContract can find that exact contract in the chain.
    const bool brokerSymbol = m_feed->IsBrokerSymbol(symbol);
    if (brokerSymbol)
        m_feed->GetSymbolKey(key, symbol);
    CDataSet* set = m_feed->GetDataSet(key, 0, false, kDailyBars, 0, 0);
    CSnapshot* quote = m_feed->GetSnapshot(key, SNAPSHOT_MODE_STREAMING);
    // Asked before the pending lock: feed callbacks take that lock under the feed's own locks.
    COptionList* list = set ? m_feed->GetOptionList(key) : nullptr;
    {
        std::unique_lock guard(m_pendingLock);
        // The same data set means the symbol is already loaded, so its state and subscriptions
        // stay. The lock is released before the feed is called, to keep to the lock order given
        // above.
        if (set == m_dataSet)
        {
            guard.unlock();
            // Gives back the set fetched above, which got no callback. A quote equal to m_quote is
            // left alone because the view still uses it.
            if (set)
                m_feed->UnsubscribeDataSet(set, nullptr, 0);
            if (quote && quote != m_quote)
                m_feed->UnsubscribeSnapshot(quote, QuoteCallback, UserWord());
            return;
        }
        if (!key.empty() && take)
            m_symbol = key;
        // Pointers, waiting flags and pending bits change under one hold of the lock, so a
        // callback cannot see a mix of two symbols. Zeroing the bits drops what was recorded for
        // the previous one.
        m_optionList = list;
        m_quote = quote;
        m_dataSet = set;
        m_waitingOptionList = true;
        m_waitingLastPrice = true;
        m_waitingDailyBars = true;
        m_pending = 0;
    }
    m_optionCriteria.symbol = brokerSymbol ? symbol : std::string();
    // A new underlying's chain has its own contracts: the previous one's expiration and strike
    // would name another option, or none.
    m_optionCriteria.expiration = 0;
    m_optionCriteria.strike = 0.0;
    symbolChangedSignal(m_symbol);

    // The old subscriptions live on in this local set until the new ones are made, so data that
    // both need is not released in between.
    FeedSubscriptionSet previous(m_feed);
    previous.Swap(m_subscriptions);
    {
        std::lock_guard guard(m_pendingLock);
        // Index and entries belong to the previous symbol. Its trade subscriptions last until
        // SubscribeTrades swaps them out, but with the map empty FeedTrades no longer reads from
        // them.
        m_indexed.reset();
        m_tradeEntries.clear();
    }
    m_stockModel->Reset();
    m_optionModel->Reset();
    m_stockPanel.SetModel(m_stockModel, true);

    const auto user = UserWord();
    if (!m_subscriptions.SubscribeDataSet(set, DataSetCallback, user, &previous))
        m_feed->UnsubscribeDataSet(set, nullptr, 0);
    m_subscriptions.SubscribeQuote(quote, QuoteCallback, user);
    m_subscriptions.SubscribeOptionList(m_optionList, OptionListCallback, user, &previous);
    previous.Clear();
    SetTitle();
}

// True once bars, chain and a last price have all come, which is the condition for subscribing to
// trades. Callers on the UI thread need the lock because feed callbacks work on the same state.
bool TradeProfileView::NoDataAwaited() const
{
    std::lock_guard guard(m_pendingLock);
    return !m_waitingDailyBars && !m_waitingOptionList && !m_waitingLastPrice;
}

void TradeProfileView::OnDataReady()
{
    std::int32_t bits = 0;
    bool waitingList = false, waitingPrice = false, waitingBars = false;
    {
        // Takes the bits and clears them in one step, so whatever a callback records after this
        // belongs to the next message and is not lost.
        std::lock_guard guard(m_pendingLock);
        bits = m_pending;
        m_pending = 0;
        waitingList = m_waitingOptionList;
        waitingPrice = m_waitingLastPrice;
        waitingBars = m_waitingDailyBars;
    }
    bool rebuildSet = false, resubscribe = false, tradesUpdated = false, listChanged = false,
         firstPrice = false;
    const SpreadSignals::SpreadSnapshotCriteria underlying;
    // The order is fixed whatever order the data came in: listeners get a new chain before a quote
    // from the same burst, and the index is ready before the contract is settled.
    for (const std::int32_t bit : {kDailyBarsLoaded, kOptionListCopied, kQuoteChanged, kTradesRecorded})
    {
        if ((bits & bit) == 0)
            continue;
        switch (bit)
        {
        case kDailyBarsLoaded:
            // Each of the three arrivals checks that the other two are no longer awaited, so the
            // last one triggers the subscription. If bars and chain come first, nothing happens
            // until the price; if all come in one burst, the flag still leads to a single
            // subscription.
            resubscribe = resubscribe || (!waitingPrice && !waitingList);
            break;
        case kOptionListCopied:
            optionListSignal(m_optionList);
            {
                std::lock_guard guard(m_pendingLock);
                // Builds a new index instead of changing the old one, so copies of the pointer
                // taken earlier keep a consistent chain.
                m_indexed = std::make_shared<const OptionListIndexed>(m_optionTable);
            }
            listChanged = true;
            if (!waitingPrice)
            {
                rebuildSet = true;
                resubscribe = resubscribe || !waitingBars;
            }
            break;
        case kQuoteChanged:
            // Only the first last price can complete what is awaited. Later quotes are just passed
            // on, with false in place of true.
            if (bits & kFirstLastPrice)
            {
                bits &= ~kFirstLastPrice;
                firstPrice = true;
                if (!waitingList)
                {
                    rebuildSet = true;
                    resubscribe = resubscribe || !waitingBars;
                }
                spreadSnapshotSignal(m_quote, true, underlying);
            }
            else
                spreadSnapshotSignal(m_quote, false, underlying);
            break;
        case kTradesRecorded:
            tradesUpdated = true;
            break;
        }
    }
    // The contract needs both the chain and the price: settle it when the later of them comes.
    if (listChanged || (firstPrice && !waitingList))
        SettleOptionContract();
    // Skipped on the Stock tab, since OnTabCommand rebuilds the set when the Option tab is chosen.
    if (rebuildSet && m_optionTab)
        RebuildOptionSet();
    if (resubscribe)
    {
        if (m_optionTab)
            SubscribeOptionTrades();
        else
            SubscribeStockTrades();
    }
    // Follows the subscribing, which resets the model and replaces the entries; trades fed before
    // it would be thrown away.
    if (tradesUpdated)
    {
        if (m_optionTab)
            FeedOptionTrades();
        else
            FeedStockTrades();
    }
    if (resubscribe || tradesUpdated)
    {
        if (m_optionTab)
            m_optionPanel.SetModel(m_optionModel);
        else
            m_stockPanel.SetModel(m_stockModel, false);
    }
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void TradeProfileView::SettleOptionContract()
{
    // A broker symbol names one exact contract, so its expiration, strike and side override the
    // criteria. If the chain does not have it, the criteria stay as they are. The chain's own lock
    // is held while the found option is read.
    if (m_optionTab && !m_optionCriteria.symbol.empty() && m_optionList)
    {
        std::lock_guard<COptionList> listGuard(*m_optionList);
        const auto [isCall, option] = m_optionList->FindOptionBySymbol(m_optionCriteria.symbol);
        if (option)
        {
            m_optionCriteria.expiration = option->expiry;
            m_optionCriteria.strike = option->strike;
            m_optionCriteria.isCall = isCall;
        }
    }
    std::shared_ptr<const OptionListIndexed> indexed;
    bool chose = false;
    {
        std::lock_guard guard(m_pendingLock);
        indexed = m_indexed;
        // Expiration 0 means that none is chosen. A date that is already set is kept; without an
        // index it stays 0 and nothing is chosen.
        if (m_optionCriteria.expiration == 0 && indexed)
        {
            m_optionCriteria.expiration = FindFirstExpirationAfter(*indexed, TodayLocal(), true);
            chose = true;
        }
    }
    if (chose)
        m_optionCriteriaPanel.SetCriteria(m_optionCriteria);
    bool panelGot = false;
    // DBL_MIN stands for no value, so a last price that still equals it after the read does not
    // count as a price.
    double last = DBL_MIN;
    bool hasLast = false;
    if (m_quote)
    {
        m_quote->Lock();
        hasLast =
            m_quote->GetState() == SNAPSHOT_LOADED && m_quote->GetValue(SSX_LAST, last) && last != DBL_MIN;
        m_quote->Unlock();
    }
    if (hasLast && m_optionList && ChainState(*m_optionList) == OPTIONLIST_LOADED &&
        m_optionList->GetSubscriberCount() > 0 && indexed)
    {
        // Strike 0 means that none is chosen, so a call is picked from the last price, and the
        // side switches to calls with it. A strike that is already set is kept and only shown.
        if (m_optionCriteria.expiration != 0 && m_optionCriteria.strike == 0.0)
        {
            if (const auto call = NearestStrikeOption(*indexed, last, m_optionCriteria.expiration, true))
            {
                m_optionCriteria.isCall = true;
                m_optionCriteria.strike = call->strike;
                m_optionCriteriaPanel.SetCriteria(m_optionCriteria);
                panelGot = true;
            }
        }
        else if (m_optionCriteria.strike != 0.0)
        {
            m_optionCriteriaPanel.SetCriteria(m_optionCriteria);
            panelGot = true;
        }
        if (panelGot && m_optionTab)
            m_optionPanel.SetCriteria(m_optionCriteria);
    }
    // Covers an expiration chosen without a strike, for instance when there is no price yet: the
    // visible panel still has to get its criteria.
    if (!panelGot && chose)
    {
        if (m_optionTab)
            m_optionPanel.SetCriteria(m_optionCriteria);
        else
            m_stockPanel.SetCriteria(m_stockCriteria);
    }
}

// Reduces the set to the chosen contract, so it holds at most one. Without both an expiration and
// a strike it returns before clearing, and the set stays as it was.
void TradeProfileView::RebuildOptionSet()
{
    if (m_optionCriteria.expiration == 0 || m_optionCriteria.strike == 0.0)
        return;
    m_optionSet.clear();
    // The index operator creates the date's entry at once, so a contract that is not found leaves
    // an empty group under its date, which leads to no subscription.
    std::set<OptionDescriptor>& contracts = m_optionSet[m_optionCriteria.expiration];
    std::shared_ptr<const OptionListIndexed> indexed;
    {
        std::lock_guard guard(m_pendingLock);
        indexed = m_indexed;
    }
    if (!indexed)
        return;
    const auto& sides = m_optionCriteria.isCall ? indexed->calls : indexed->puts;
    const auto side = sides.find(m_optionCriteria.expiration);
    if (side == sides.end() || !side->second)
        return;
    // The strike is looked up as an exact double, so it has to be the chain's own value, as
    // SettleOptionContract copies it; a rounded one would find nothing.
    const auto strike = side->second->strikes.find(m_optionCriteria.strike);
    if (strike != side->second->strikes.end() && strike->second)
        contracts.insert(*strike->second);
}

void TradeProfileView::SubscribeTrades(TradeProfileModelBase& store, int days,
                                       const std::set<std::string>& symbols)
{
    ++subscribeCount;
    store.Reset();
    TradeEntryMap entries;
    FeedSubscriptionSet previous(m_feed);
    previous.Swap(m_tradeSubscriptions);
    if (m_dataSet && m_feed)
    {
        // Count and time axis are copied under one hold of the set's lock, so they match each
        // other and can be used after it is released.
        m_dataSet->Lock();
        const int n = m_dataSet->GetCount();
        const std::span<const std::int32_t> axis = m_dataSet->GetTimeAxis();
        const std::vector<std::int32_t> times(axis.begin(), axis.end());
        m_dataSet->Unlock();
        const int length = static_cast<int>(times.size());
        const int d = days;
        // Needs at least as many bars as days. With 10 bars and 3 days the start is bar 7, and the
        // loop below adds bars 9, 8 and 7. With 2 bars and 3 days, or with 0 days, nothing is
        // subscribed and the model stays empty.
        if (n - d >= 0 && n - d < length)
        {
            for (const std::string& symbol : symbols)
            {
                if (symbol.empty())
                    continue;
                TimeSalesKey key;
                key.symbol = symbol;
                key.startTime = times[static_cast<std::size_t>(n - d)];
                key.spare = 0;
                key.recordMode = TIMESALES_RECORD_TRADES;
                CTimeSales* entry = m_feed->GetTimeSales(key);
                if (!entry)
                    continue;
                for (int j = 0; j < d; ++j)
                {
                    const int i = n - 1 - j;
                    if (i >= 0 && i < length)
                        store.AddDay(TradeProfileDayOf(times[static_cast<std::size_t>(i)]));
                }
                // The end marker tells FeedTrades to begin with the entry's first trade.
                entries.emplace(entry, entry->GetUpdates().end());
            }
        }
    }
    {
        std::lock_guard guard(m_pendingLock);
        // The map is in place before the first subscription, so a callback that comes at once
        // finds its entry. The subscribing itself walks the local copy, without the lock.
        m_tradeEntries = entries;
    }
    const auto user = UserWord();
    for (const auto& entry : entries)
        m_tradeSubscriptions.SubscribeTimeSales(entry.first, TimeSalesCallback, user, &previous);
    previous.Clear();
}

void TradeProfileView::SubscribeStockTrades()
{
    SubscribeTrades(*m_stockModel, m_stockCriteria.days, {m_symbol});
}

// Takes the symbols stored under the chosen expiration. If there are none, SubscribeTrades still
// runs with an empty set, which resets the option model and drops the old subscriptions.
void TradeProfileView::SubscribeOptionTrades()
{
    std::set<std::string> symbols;
    const auto contracts = m_optionSet.find(m_optionCriteria.expiration);
    if (contracts != m_optionSet.end())
        for (const OptionDescriptor& contract : contracts->second)
            symbols.insert(contract.symbol);
    SubscribeTrades(*m_optionModel, m_optionCriteria.days, symbols);
}

void TradeProfileView::FeedTrades(TradeProfileModelBase& store)
{
    // The entry map changes on the UI thread only; the feed's locks are taken without the
    // pending lock, which feed callbacks take under them.
    for (auto& [entry, handedOn] : m_tradeEntries)
    {
        // Asks the feed whether it still holds the entry before the pointer is used.
        if (!m_feed || !m_feed->HoldsTimeSales(entry))
            continue;
        entry->Lock();
        const auto end = entry->GetUpdates().end();
        const auto last = entry->LastEntry();
        // Hands on only what is new. If the marker is at the third of five trades, the fourth and
        // fifth go to the model and the marker moves to the fifth; an empty entry is passed over.
        // The marker is an iterator kept between calls, so appending updates must not invalidate
        // it.
        if (last != handedOn && last != end)
        {
            const auto first = handedOn == end ? entry->FirstEntry() : std::next(handedOn);
            store.AddTrades(*entry, first);
            handedOn = last;
        }
        entry->Unlock();
    }
}

void TradeProfileView::FeedStockTrades()
{
    FeedTrades(*m_stockModel);
}

void TradeProfileView::FeedOptionTrades()
{
    FeedTrades(*m_optionModel);
}

void TradeProfileView::OnStockCriteria(const TradeProfileStockCriteria& criteria)
{
    if (criteria == m_stockCriteria)
        return;
    const bool daysChanged = criteria.days != m_stockCriteria.days;
    const bool volumeChanged = criteria.largeTradeVolume != m_stockCriteria.largeTradeVolume;
    m_stockCriteria = criteria;
    // Another number of days means another start time, hence new subscriptions. While data is
    // awaited only the criteria are stored, and OnDataReady subscribes with them later. A new
    // large-trade volume needs no new trades, so only the panel is told.
    if (daysChanged && NoDataAwaited())
    {
        SubscribeStockTrades();
        FeedStockTrades();
    }
    m_stockPanel.SetModel(m_stockModel, volumeChanged);
    m_stockPanel.SetCriteria(m_stockCriteria);
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void TradeProfileView::OnOptionCriteria(const TradeProfileOptionCriteria& criteria)
{
    // Has to be worked out before m_optionCriteria is overwritten below.
    const bool changed = !criteria.SameContractAndDays(m_optionCriteria) ||
                         criteria.largeTradeVolume != m_optionCriteria.largeTradeVolume;
    // With the same contract and days the subscribed trades still fit, so the criteria are
    // replaced without touching the feed.
    if (criteria.SameContractAndDays(m_optionCriteria))
    {
        // The strip never knows the broker's option symbol: keep the view's.
        const std::string symbol = m_optionCriteria.symbol;
        m_optionCriteria = criteria;
        if (criteria.symbol.empty())
            m_optionCriteria.symbol = symbol;
    }
    else
    {
        const std::string symbol = m_optionCriteria.symbol;
        m_optionCriteria = criteria;
        if (criteria.symbol.empty())
            m_optionCriteria.symbol = symbol;
        bool waitingList = false, waitingPrice = false, waitingBars = false;
        {
            std::lock_guard guard(m_pendingLock);
            waitingList = m_waitingOptionList;
            waitingPrice = m_waitingLastPrice;
            waitingBars = m_waitingDailyBars;
        }
        // The set needs the chain and the price, and the subscription needs the bars as well.
        // Whatever is skipped here, OnDataReady does when the missing part arrives, using the
        // criteria just stored.
        if (!waitingList && !waitingPrice)
        {
            RebuildOptionSet();
            if (!waitingBars)
            {
                SubscribeOptionTrades();
                FeedOptionTrades();
            }
        }
    }
    if (changed)
    {
        // The model goes to the panel after any feeding above, so the panel gets it with the
        // trades already in it.
        m_optionPanel.SetModel(m_optionModel);
        m_optionPanel.SetCriteria(m_optionCriteria);
        if (GetSafeHwnd())
            Invalidate(TRUE);
    }
}
