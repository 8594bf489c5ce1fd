/*
 * Keeps a risk graph window on one underlying: it subscribes to quotes, bars and the option list,
 * binds the spreads to the chain, prices them and reports through signals. Symbol changes funnel
 * into SetSymbol, which switches the shared state and then the subscriptions. The feed's callbacks
 * run on worker threads, so they record values and pending bits in m_feed, or post a message, and
 * leave drawing and pricing to the window's thread. State shared across threads is atomic, sits
 * behind m_volReplyLock, or is changed inside m_feed.Read and m_feed.Record.
 */
#include "views/riskgraph/RiskGraphView.h"

#include "chart/PriceScalePane.h"
#include "chart/ViewShell.h"
#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/OptionTable.h"
#include "core/data/SymbolHistory.h"
#include "core/links/LinkManager.h"
#include "core/store/FlexiStore.h"
#include "core/util/DateTime.h"
#include "options/pricing/IVTracker.h"
#include "platform/window/DragDrop.h"
#include "ui/controls/ColorSwatch.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphChildren.h"
#include "views/riskgraph/panes/RiskGraphPane.h"
#include "views/riskgraph/panes/RiskGraphStudyPane.h"
#include "views/riskgraph/panes/UnderlyingPricePane.h"
#include "views/spreadselect/spreadwidgets/OptionSpreadDialogData.h"

#include <initializer_list>

#include <boost/signals2/shared_connection_block.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace
{
constexpr std::int32_t kTagPaneCount = 165;

// Hands the volatility-header reply's liveness token to the request.
struct TokenSlot
{
    std::optional<cancel_spinlock_weak_ptr> weak;
    void track_foreign(const cancel_spinlock_weak_ptr& token) { weak.emplace(token); }
};

// The leg as the editor's rows would bind it to the new chain.
std::optional<OptionSpread::Leg> BindLegByContract(const OptionSpread::Leg& leg, const COptionTable& chain,
                                                   const std::string&)
{
    return BindLegToTable(leg, chain);
}

// The earliest expiration among a spread's option legs.
std::optional<std::int32_t> EarliestExpiration(const OptionSpread& spread)
{
    // Stays empty for a spread of stock legs alone, which SetSpreads turns into a plot line date
    // of -1 unless another active spread has options.
    std::optional<std::int32_t> earliest;
    for (const OptionSpread::Leg& leg : spread.legs)
        if (!leg.isStock && (!earliest || leg.expiration < *earliest))
            earliest = leg.expiration;
    return earliest;
}
} // namespace

RiskGraphView::RiskGraphView(int linkChannel)
    : RiskGraphView(linkChannel, GetDataFeed(), &GetOptionValueWorkerQueue())
{
}

// Either pointer may be null; the code below tests it before calling through it. The callbacks
// handed out here capture the view and read its members when called, not now, so they follow later
// changes of panes and scales.
RiskGraphView::RiskGraphView(int linkChannel, IDataFeed* feed, IVTracker* valuations)
    : m_feedSource(feed), m_valuationWorker(valuations), m_quoteSubs(feed), m_dailySubs(feed),
      m_legSubs(feed), m_dataSetSubs(feed), m_chart(linkChannel),
      m_feed(
          [this](unsigned period)
          {
              // Only the timer call crosses threads; without a window nothing is due.
              if (GetSafeHwnd() != nullptr)
                  SetTimer(kRecomputeTimerId, period);
          }),
      m_pricing(RiskGraphPricing::Sources{
          [this](const OptionSpread::Leg& leg) { return FindLegQuote(leg); },
          [this] { return m_underlyingQuote.load(); },
          [this](const OptionSpread::Leg& leg) { return FindLegVolatility(leg); },
          [] { return TodayLocal(); },
      }),
      m_legBinder(&BindLegByContract)
{
    m_feed.SetUpdateDelay(m_chart.m_updateDelay);
    m_viewKind = kViewKind;

    RiskGraphCurveAxes axes;
    // With the chart shown the curves are sampled up the chart's price axis, one value a row.
    axes.pixelCount = [this]
    {
        if (m_chart.m_chartShown)
        {
            CPriceScalePane* axis = m_chart.GetChartPriceAxis();
            if (axis == nullptr || axis->GetSafeHwnd() == nullptr)
                return 0;
            CRect client;
            axis->GetClientRect(&client);
            return static_cast<int>(client.Height());
        }
        const CUnderlyingPricePane* pane = m_chart.m_underlyingPricePane;
        if (pane == nullptr || pane->GetSafeHwnd() == nullptr)
            return 0;
        CRect client;
        pane->GetClientRect(&client);
        return static_cast<int>(client.Width());
    };
    // Has to read the column along the same axis pixelCount measured: a row of the chart's price
    // axis while the chart is shown, otherwise an x position in the underlying price pane.
    axes.priceAt = [this](int column)
    {
        if (m_chart.m_chartShown)
        {
            CPriceScalePane* axis = m_chart.GetChartPriceAxis();
            const ValueScale* scale = m_chart.GetChartPriceScale();
            if (axis != nullptr && scale != nullptr)
                return axis->GetAxis().YToValue(*scale, column);
        }
        const ValueScale& scale = m_chart.m_scales[0];
        if (const CUnderlyingPricePane* pane = m_chart.m_underlyingPricePane)
            return pane->XToValue(scale, column);
        // Without an axis the whole range is in view.
        return column <= 0 ? scale.min : scale.max;
    };
    axes.columnOf = [this](double price)
    {
        const CUnderlyingPricePane* pane = m_chart.m_underlyingPricePane;
        return pane != nullptr ? pane->ValueToX(m_chart.m_scales[0], price) : 0;
    };
    axes.plotWidth = [this]
    {
        const RiskGraphPane* pane = m_chart.m_plotPane;
        if (pane == nullptr || pane->GetSafeHwnd() == nullptr)
            return 0;
        CRect client;
        pane->GetClientRect(&client);
        return static_cast<int>(client.Width());
    };
    m_curves = std::make_unique<RiskGraphCurves>(m_chart, std::move(axes));
    m_curves->spreadSpan = [this](const OptionSpread& spread) { return GetStrikeRange(spread); };
    // Finished samples raise a pending bit, so they are taken up with the other recorded changes
    // instead of calling into the view.
    m_curves->wakeUp = [this] { m_feed.SetPending(riskgraph_pending::kCurvesSampled); };
    // Scales are updated before anything is invalidated, so the next paint uses the new ranges.
    // InvalidatePanes calls Invalidate on the view's own window, so the panes that have a window
    // are marked one by one.
    m_curves->rangesUpdated = [this]
    {
        if (m_chart.m_plotPane != nullptr)
            m_chart.m_plotPane->UpdateScales(0);
        if (m_chart.m_greekPane != nullptr)
            m_chart.m_greekPane->UpdateScales(0);
        InvalidatePanes(false);
        for (CWnd* pane : std::initializer_list<CWnd*>{m_chart.m_plotPane, m_chart.m_underlyingPricePane,
                                                       m_chart.m_priceScalePane})
            if (pane != nullptr && pane->GetSafeHwnd() != nullptr)
                pane->Invalidate(FALSE);
        if (m_chart.m_greekPaneShown)
            for (CWnd* pane : std::initializer_list<CWnd*>{m_chart.m_greekPane, m_chart.m_studyScalePane})
                if (pane != nullptr && pane->GetSafeHwnd() != nullptr)
                    pane->Invalidate(FALSE);
    };
}

void RiskGraphView::Recalculate(bool keepSamples, bool reuseUnchanged)
{
    m_curves->Recalculate(keepSamples, reuseUnchanged, m_rangeResetPending);
}

// Shuts off what can call back into the view before its members go: the curves hold lambdas on it,
// the link connection and the volatility request call its handlers, and the valuation worker knows
// it by address.
RiskGraphView::~RiskGraphView()
{
    m_curves->StopAll();
    m_linkConnection.disconnect();
    // No reply handler runs once the request's token is gone.
    {
        cancel_spinlock none;
        m_volRequest.swap(none);
    }
    if (m_valuationWorker != nullptr)
        m_valuationWorker->RemoveSubscriber(reinterpret_cast<FeedUserWord>(this));
    // The subscription sets release what they hold as they go; the feed's
    // callbacks cannot reach the view afterwards.
    m_legSubs.Clear();
    m_quoteSubs.Clear();
    m_dailySubs.Clear();
    m_dataSetSubs.Clear();
}

// ---------------------------------------------------------------------------
// The hub's getters

std::function<void(RiskGraphPlotLinesData&, bool)> RiskGraphView::GetSetPlotLines()
{
    // This function and those the next getters return hold the view's address and must not be
    // called after it is gone.
    return [this](RiskGraphPlotLinesData& lines, bool skipRecompute) { SetPlotLines(lines, skipRecompute); };
}

std::function<double()> RiskGraphView::GetSpreadImpliedVolatility()
{
    return [this]
    {
        if (m_chart.m_spreads.empty())
            return 0.0;
        // Solved on a copy, because pricing writes market prices into the legs.
        OptionSpread primary = m_chart.m_spreads.front().spread;
        return m_pricing.SolveSpreadVolatility(primary);
    };
}

std::function<bool(std::vector<double>&)> RiskGraphView::GetLegVolatilities()
{
    return [this](std::vector<double>& out)
    {
        // The pricing function appends, so entries of an earlier call go first.
        out.clear();
        if (m_chart.m_spreads.empty())
            return false;
        return m_pricing.GetLegVolatilities(m_chart.m_spreads.front().spread, out);
    };
}

std::function<double(unsigned)> RiskGraphView::GetLegVolatility()
{
    return [this](unsigned index)
    {
        if (m_chart.m_spreads.empty())
            return std::nan("");
        return m_pricing.GetLegVolatility(m_chart.m_spreads.front().spread, index);
    };
}

// ---------------------------------------------------------------------------
// Leg quotes and valuations

CSnapshot* RiskGraphView::GetLegQuote(const SpreadSignals::SpreadSnapshotCriteria& key) const
{
    // A key that names the underlying is answered from the underlying's own handle. For the others
    // the search runs on a copy of the map, so a change made meanwhile on another thread cannot
    // disturb it.
    if (SpreadSignals::NamesUnderlying(key))
        return m_underlyingQuote.load();
    const RiskGraphFeedState::LegQuoteMap quotes = m_feed.CopyLegQuotes();
    const auto found = quotes.find(key);
    return found == quotes.end() ? nullptr : found->second;
}

CSnapshot* RiskGraphView::FindLegQuote(const OptionSpread::Leg& leg) const
{
    return GetLegQuote(SpreadSignals::MakeSnapshotCriteria(leg));
}

std::optional<double> RiskGraphView::FindLegVolatility(const OptionSpread::Leg& leg) const
{
    std::optional<double> found;
    m_feed.Read(
        [&]
        {
            // m_valuations is cleared inside m_feed.Read too when the symbol changes. A volatility
            // that is zero, negative or not finite counts as unknown, so GetLegVolatilities keeps
            // reporting false for that leg.
            const auto it = m_valuations.find(leg.symbol);
            if (it != m_valuations.end() && std::isfinite(it->second.impliedVolatility) &&
                it->second.impliedVolatility > 0.0)
                found = it->second.impliedVolatility;
        });
    return found;
}

void RiskGraphView::SetLegQuotes(RiskGraphFeedState::LegQuoteMap quotes)
{
    m_feed.SetLegQuotes(std::move(quotes));
}

void RiskGraphView::WithdrawValuations(const RiskGraphFeedState::LegQuoteMap& legs)
{
    if (m_valuationWorker == nullptr)
        return;
    // The worker tells its users apart by this word, the view's address, which the destructor uses
    // as well. Handles are dereferenced below, so the caller has to withdraw while its leg
    // subscriptions still hold them.
    const auto user = reinterpret_cast<FeedUserWord>(this);
    for (const auto& [key, handle] : legs)
        if (handle != nullptr && handle->GetOwner() != nullptr)
            m_valuationWorker->Remove(handle->GetSymbol(), user);
}

// ---------------------------------------------------------------------------
// Spreads

COLORREF RiskGraphView::NextSpreadColor() const
{
    ColorSwatch::InitColorTable();
    const std::vector<COLORREF>& palette = ColorSwatch::GetColorTable();
    if (palette.empty())
        return 0;
    // The first spread takes the first colour as it is. Later ones skip 0, because 0 is the answer
    // when the palette has run out: with two entries, both in use, the next spread gets 0.
    if (m_chart.m_spreads.empty())
        return palette.front();
    for (COLORREF color : palette)
    {
        if (color == 0)
            continue;
        const bool used =
            std::any_of(m_chart.m_spreads.begin(), m_chart.m_spreads.end(),
                        [color](const OptionSpreadData& entry) { return entry.color == color; });
        if (!used)
            return color;
    }
    return 0;
}

// Puts the spread in first place, keeping the colour and active flag of the one it replaces, and
// moves the first plot line to the earliest expiration.
void RiskGraphView::SetSpreads(const std::string& symbol, const OptionSpread& spread, bool recompute)
{
    m_chart.m_symbol = symbol;
    const StrategyType type = spread.strategyType;
    // Type 7 with legs sets the flag, type 1 or an empty leg list clears it; RebindSpreadsToChain
    // later chooses its refresh by it.
    m_symbolFromOutside = type != 0 && type != 1 && type != 2 && !spread.legs.empty();

    std::optional<std::int32_t> earliest = EarliestExpiration(spread);
    const std::vector<OptionSpreadData> active = m_chart.GetActiveSpreads();
    // Starts at 1 because the new spread stands in for the first. If it expires on day 40 and
    // another active spread on day 12, the plot line gets day 12.
    for (std::size_t i = 1; i < active.size(); ++i)
        if (const auto other = EarliestExpiration(active[i].spread);
            other && (!earliest || *other < *earliest))
            earliest = other;
    m_chart.m_plotLines.front().date = earliest.value_or(-1);

    // Forced, so the link channel test cannot refuse it, and done before the spread is stored,
    // since loading a new symbol clears the recorded spread prices.
    SetSymbol(m_chart.m_symbol, m_chart.m_linkChannel, 0, nullptr, true);

    OptionSpreadData entry;
    entry.spread.legs = spread.legs;
    entry.spread.strategyType = spread.strategyType;
    if (!m_chart.m_spreads.empty())
    {
        entry.color = m_chart.m_spreads.front().color;
        entry.active = m_chart.m_spreads.front().active;
    }
    else
    {
        entry.color = NextSpreadColor();
        entry.active = true;
    }
    if (recompute)
        ApplyPrimarySpread(entry);
    else if (m_chart.m_spreads.empty())
        m_chart.AddSpread(entry);
    else
        m_chart.ReplaceSpread(0, entry);

    StartRecomputeAfterChange();
}

// ---------------------------------------------------------------------------
// Symbol

void RiskGraphView::ReleaseDataSetReference(CDataSet* set)
{
    if (set != nullptr && m_feedSource != nullptr)
        m_feedSource->UnsubscribeDataSet(set, nullptr, 0);
}

// Asks the feed for the new data first, then switches the shared state under the feed lock, then
// subscribes. An early return leaves the data sets, the quote handle and the subscriptions as they
// were.
void RiskGraphView::SetSymbol(const std::string& symbol, int channel, int interval, const OptionSpread::Leg*,
                              bool force)
{
    // Comes before the tests below, so it takes effect even when the symbol is then refused.
    if (m_layoutFlags[3] != 0)
        for (RiskGraphPlotLineData& line : m_chart.m_plotLines)
            line.volatilityType = RiskGraphPlotLineData::NetSpread;
    if (m_feedSource == nullptr)
        return;

    // A symbol this view does not follow loads nothing: the channel test comes
    // before anything is asked of the feed.
    const int ownChannel = m_chart.m_linkChannel;
    // On channel 3 a request from channel 5 is refused unless forced; on channel 0 requests from
    // other channels pass too.
    if (symbol.empty() || !(force || ownChannel == 0 || channel == ownChannel))
        return;

    IDataFeed& feed = *m_feedSource;
    CDataSet* set = feed.GetDataSet(symbol, interval, m_chart.allSessions != 0, m_chart.barsToLoad, 0, 0);
    if (set == nullptr)
        return;
    // The daily set is asked for separately even when it is the chart's set:
    // each subscription set holds its own reference.
    CDataSet* daily = feed.GetDataSet(symbol, 0, m_chart.allSessions != 0, m_chart.barsToLoad, 0, 0);
    CSnapshot* quote = feed.GetSnapshot(symbol, SNAPSHOT_MODE_STREAMING);

    if (set == m_dataSet)
    {
        // Nothing changes; the references just taken go back.
        ReleaseDataSetReference(set);
        ReleaseDataSetReference(daily);
        if (quote != nullptr && quote != m_underlyingQuote.load())
            feed.ReleaseSnapshot(quote);
        return;
    }

    COptionList* list = feed.GetOptionList(symbol);
    if (m_layoutFlags[2] != 0 && GetSafeHwnd() != nullptr)
        StartThrobber();
    m_chart.m_symbol = symbol;
    m_chart.symbol = symbol;
    // Compared now, because m_dailyDataSet is overwritten below and the subscription step still
    // needs the answer.
    const bool dailyChanged = daily != m_dailyDataSet;
    RiskGraphFeedState::LegQuoteMap oldLegs;
    m_feed.Read(
        [&]
        {
            // Quote, sets and price change in one step under the lock: a worker callback compares
            // its handle with these members, so a late notice about the old symbol no longer
            // matches and is dropped. DBL_MIN stands for no price yet, so the first real last
            // price counts as a change.
            m_underlyingQuote.store(quote);
            m_chart.interval = interval;
            m_firstQuotePending.store(true);
            m_dataSet = set;
            // The chart names the new set once it has loaded.
            m_chart.SetDataSetInUse(nullptr);
            m_dataLoading.store(true);
            if (dailyChanged)
                m_dailyDataSet = daily;
            m_valuations.clear();
            m_chart.m_underlyingPrice = DBL_MIN;
        });
    // Kept for withdrawing their valuations at the end, since the reset that follows is for the
    // new symbol.
    oldLegs = m_feed.TakeLegQuotes();
    m_feed.ResetForSymbol(list);
    m_optionList = list;

    m_chart.m_spreadPrices.clear();
    m_chart.m_plotLineExtras.clear();
    UpdateTitle();

    m_volInfo = SymbolHeaderResponse{};
    m_volInfo.symbol = m_chart.m_symbol;
    volatilitySignal(m_volInfo);
    symbolSignal(m_chart.m_symbol);

    const auto user = reinterpret_cast<FeedUserWord>(this);
    {
        // What is subscribed again below is shared from the old sets, so the
        // broker never sees it released in between.
        FeedSubscriptionSet oldQuotes(m_feedSource);
        FeedSubscriptionSet oldData(m_feedSource);
        FeedSubscriptionSet oldDaily(m_feedSource);
        // After the swaps the members start empty and the locals hold the former subscriptions.
        // What the calls below do not take over is released when the locals end with this block.
        m_quoteSubs.Swap(oldQuotes);
        m_dataSetSubs.Swap(oldData);
        if (quote != nullptr)
            m_quoteSubs.SubscribeQuote(quote, &RiskGraphView::OnUnderlyingQuoteThunk, user, &oldQuotes);
        // False means the reference from GetDataSet was not taken over, so it goes back here; the
        // daily set below follows the same rule.
        if (!m_dataSetSubs.SubscribeDataSet(set, &RiskGraphView::OnChartDataThunk, user, &oldData))
            ReleaseDataSetReference(set);
        // An unchanged daily set keeps its running subscription and the reference that one holds,
        // which makes the new reference surplus.
        if (dailyChanged)
        {
            m_dailySubs.Swap(oldDaily);
            if (!m_dailySubs.SubscribeDataSet(daily, &RiskGraphView::OnDailyDataThunk, user, &oldDaily))
                ReleaseDataSetReference(daily);
        }
        else
            ReleaseDataSetReference(daily);
        if (list != nullptr &&
            !m_quoteSubs.SubscribeOptionList(list, &RiskGraphView::OnOptionListThunk, user, &oldQuotes))
        {
            // Shared from before: the feed will not announce it again, so its
            // present state is taken now.
            list->Lock();
            const int state = list->state;
            list->Unlock();
            // The same notices a callback would bring. A list still loading needs none here, since
            // its callback comes later. The list's lock is released before m_feed is entered, so
            // the two are not nested here.
            if (state == OPTIONLIST_LOADED)
                m_feed.OnOptionList(CON_LOADED, list);
            else if (state == OPTIONLIST_FAILED)
                m_feed.OnOptionList(CON_FAILED, list);
        }
        RequestVolatilityHeader();
    }
    WithdrawValuations(oldLegs);
}

void RiskGraphView::SetSymbol(const std::string& symbol, int channel, int interval, int, int force)
{
    // The symbol first: a Long Call is then built on its own chain, never on the one before.
    SetSymbol(symbol, channel, interval, nullptr, force != 0);
    if (m_chart.m_symbol != symbol)
        return; // refused: the view keeps what it shows
    SelectStrategyType(strategy_type::LongCall);
    m_symbolFromOutside = true;
}

void RiskGraphView::AfterOpening(int force)
{
    std::string symbol;
    int period = 0;
    if (IViewShell* shell = GetViewShell())
        shell->GetDefaultSymbol(symbol, period);
    if (!symbol.empty())
        SetSymbol(symbol, 0, 0, 0, force);
}

// Handles a symbol that was typed in or received over the link. A different symbol first drops the
// legs, prices, leg subscriptions and valuations of the old one; the same symbol again skips that
// and just goes through loading and refresh.
void RiskGraphView::ChangeSymbol(const std::string& text)
{
    const std::string previous = m_chart.m_symbol;
    m_chart.m_symbol = text;
    // The underlying-quote callback writes the price and the repaint flag under the lock.
    m_feed.Read([this] { m_chart.m_underlyingPrice = -1.0; });
    m_symbolFromOutside = true;
    m_chart.m_plotLineExtras.clear();
    m_chart.ClearMarkers();

    if (text != previous)
    {
        m_chart.ClearSpreadLegs();
        m_chart.m_spreadPrices.clear();
        m_chart.m_plotLines.front().date = -1;
        RiskGraphPlotLinesData lines{m_chart.m_plotLines, m_chart.m_plotLineExtras};
        plotLinesSignal(lines);

        // The old subscriptions live on in the local until the valuations are withdrawn, because
        // withdrawing reads the old handles. Only then are they let go.
        FeedSubscriptionSet oldLegSubs(m_feedSource);
        m_legSubs.Swap(oldLegSubs);
        const RiskGraphFeedState::LegQuoteMap oldLegs = m_feed.TakeLegQuotes();
        WithdrawValuations(oldLegs);
        oldLegSubs.Clear();
        // Without the chart this makes GetStrikeRange take in strikes outside the view, which
        // still shows the old symbol's prices.
        m_rangeResetPending = true;
        if (m_chart.m_spreads.empty())
        {
            // The view holds the long call it announces: the refresh below, or the one when
            // the chain arrives, gives it legs on the new chain. Announced only, it never got
            // any, and a typed symbol showed no spread and no curve.
            OptionSpreadData entry;
            entry.spread.strategyType = strategy_type::LongCall;
            entry.color = NextSpreadColor();
            entry.active = true;
            m_chart.AddSpread(entry);
        }
        spreadsSignal(m_chart.m_spreads, m_chart.m_mode);
    }

    if (SymbolHistory* history = SymbolHistory::Instance())
        history->AddRecent(text.c_str());
    SetSymbol(m_chart.m_symbol, m_chart.m_linkChannel, 0, nullptr, true);
    RefreshSpreads();
    // True again whatever the refresh did to it, so that RebindSpreadsToChain refreshes the
    // spreads when the new chain arrives.
    m_symbolFromOutside = true;
    InvalidatePanes(false);
    m_feed.Read([this] { m_layoutFlags[0] = 1; });

    for (const auto& [key, handle] : m_feed.CopyLegQuotes())
        snapshotSignal(handle, true, key);

    if (m_chart.m_linkChannel != LinkManager::kNoLink && !text.empty())
        PublishOnOwnChannel(text);
}

void RiskGraphView::PublishOnOwnChannel(const std::string& text)
{
    // The view must not hear its own message.
    boost::signals2::shared_connection_block block(m_linkConnection);
    LinkManager::GetInstance().PublishText(m_chart.m_linkChannel, text);
}

void RiskGraphView::SetLinkChannel(int channel)
{
    m_chart.m_linkChannel = channel;
    m_chart.linkChannel = channel;
    if (GetSafeHwnd() != nullptr)
        SetFocus();
    // The old connection goes before a new one is made, so the view listens on one channel at a
    // time and on none for kNoLink.
    m_linkConnection.disconnect();
    if (channel != LinkManager::kNoLink)
    {
        m_linkConnection = LinkManager::GetInstance().Connect(channel, [this](const LinkPayload& payload)
                                                              { OnLinkPayload(payload); });
        if (!m_chart.m_symbol.empty())
            PublishOnOwnChannel(m_chart.m_symbol);
    }
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

int RiskGraphView::OnLinkPayload(const LinkPayload& payload)
{
    const std::string text = payload.GetText();
    const RiskGraphLinkSpread* extra = nullptr;
    // The pointer, when present, must be to a RiskGraphLinkSpread: a void pointer carries no type
    // to check.
    if (const std::optional<void*> pointer = payload.GetPointer())
        extra = static_cast<const RiskGraphLinkSpread*>(*pointer);
    if (text != m_chart.m_symbol)
        ChangeSymbol(text);
    // The order matters: the symbol loads first so that strategy and spread meet the right chain,
    // and a full spread comes last so that it replaces what the strategy type built.
    if (extra != nullptr && extra->strategyType)
        SelectStrategyType(*extra->strategyType);
    if (extra != nullptr && extra->spread)
        SetSpreads(text, *extra->spread, true);
    return 4;
}

// ---------------------------------------------------------------------------
// Timer steps

void RiskGraphView::ProcessLegQuotes(bool reprice)
{
    // An updated handle refreshes the multiplier of the legs with its symbol and has their spreads
    // repriced; a single recalculation at the end serves them all, however many legs moved.
    const std::set<CSnapshot*> updated = m_feed.TakeUpdatedLegQuotes();
    int largest = 0;
    for (const auto& [key, handle] : m_feed.CopyLegQuotes())
    {
        if (updated.count(handle) == 0)
            continue;
        snapshotSignal(handle, true, key);
        CSnapshotCache* record = handle->GetOwner();
        if (record == nullptr)
            continue;
        // Symbol and multiplier are copied out so that the record is not locked while spreads are
        // priced and signals run.
        record->Lock();
        const std::string symbol = record->symbol;
        const double multiplier = record->multiplier;
        record->Unlock();
        // By index, and priced from a copy: pricing may recalculate, which may change the list.
        for (std::size_t i = 0; i < m_chart.m_spreads.size(); ++i)
            for (std::size_t j = 0; j < m_chart.m_spreads[i].spread.legs.size(); ++j)
            {
                OptionSpread::Leg& leg = m_chart.m_spreads[i].spread.legs[j];
                if (leg.symbol != symbol)
                    continue;
                // Has to precede the pricing, as GetSpreadCost gives NaN for a multiplier of 0.
                leg.multiplier = multiplier;
                const OptionSpreadData entry = m_chart.m_spreads[i];
                largest = std::max(largest, OnSpreadPrices(entry, reprice));
                // Without this the inner loop's condition would index a spread that is no longer
                // there.
                if (i >= m_chart.m_spreads.size())
                    break;
            }
    }
    if (largest == RiskGraphInfo::PricesNew)
        Recalculate(true, true);
    InvalidatePanes(false);
}

// Returns 0, recording nothing, while the cost is unknown. Otherwise it records cost and open
// profit and returns what the chart state makes of them, which ProcessLegQuotes compares.
int RiskGraphView::OnSpreadPrices(const OptionSpreadData& entry, bool reprice)
{
    OptionSpread spread = entry.spread;
    const double cost = m_pricing.GetSpreadCost(spread);
    if (!std::isfinite(cost))
        return 0;
    const double profit = m_pricing.GetSpreadOpenProfit(spread);
    // Solving may run the model over the legs up to 33 times, 3 samples to start and 30
    // iterations, so it is done here only on request and for a single spread.
    if (reprice && m_chart.m_mode == RiskGraphCommon::SingleSpread)
        netVolatilitySignal(GetSpreadImpliedVolatility()());
    if (!m_feed.GetUseUpdateDelay())
    {
        // Tried on each call until the valuation worker has supplied a volatility for the legs
        // that need one. Then the update delay is switched on, which also keeps this block from
        // running again, and the curves are computed afresh without the earlier samples.
        std::vector<double> volatilities;
        const bool known = GetLegVolatilities()(volatilities);
        m_feed.SetUseUpdateDelay(known);
        if (known)
        {
            legVolatilitiesKnownSignal();
            Recalculate(false, false);
        }
    }
    RiskGraphInfo::BadgeStyle style;
    return m_chart.RecordAndShowSpreadPrices(entry, cost, profit, style);
}

StrikeRange RiskGraphView::GetStrikeRange(const OptionSpread& spread)
{
    StrikeRangeView view;
    view.rangeResetPending = m_rangeResetPending;
    view.visibleLow = m_chart.m_scales[0].min;
    view.visibleHigh = m_chart.m_scales[0].max;
    // Shown, the chart's price axis is the one in view.
    if (const ValueScale* chartScale = m_chart.m_chartShown ? m_chart.GetChartPriceScale() : nullptr)
    {
        // Set only when the chart also has a price scale; otherwise the plot's own axis from above
        // stays in force.
        view.chartShown = true;
        view.chartAutoScale = chartScale->autoScale;
        view.visibleLow = chartScale->min;
        view.visibleHigh = chartScale->max;
    }
    // The cost is asked for lazily, for a lone stock leg alone. Recorded prices are preferred to
    // pricing anew, and the copy takes the market prices that GetSpreadCost writes.
    return ::GetStrikeRange(spread, view,
                            [&]
                            {
                                if (const auto prices = m_chart.FindSpreadPrices(spread.legs))
                                    return prices->cost;
                                OptionSpread copy = spread;
                                return m_pricing.GetSpreadCost(copy);
                            });
}

void RiskGraphView::RebindSpreadsToChain()
{
    // The shared pointer keeps this chain alive through the loop even if the feed state takes a
    // new one meanwhile.
    const std::shared_ptr<const COptionTable> chain = m_feed.GetChainCopy();
    const std::string chainName = m_feed.GetChainName();
    if (chain != nullptr && m_legBinder)
    {
        for (std::size_t i = 0; i < m_chart.m_spreads.size(); ++i)
        {
            OptionSpreadData entry = m_chart.m_spreads[i];
            if (entry.spread.legs.empty())
                continue;
            // One binding per leg: a spread keeps every leg, and a leg the
            // chain does not offer stays as it was.
            for (OptionSpread::Leg& leg : entry.spread.legs)
                if (std::optional<OptionSpread::Leg> bound = m_legBinder(leg, *chain, chainName))
                    leg = std::move(*bound);
            m_chart.ReplaceSpread(static_cast<int>(i), entry);
        }
    }
    if (m_symbolFromOutside || m_layoutFlags[1] != 0)
        RefreshSpreads();
    else if (!m_chart.m_spreads.empty())
    {
        if (m_chart.m_mode == RiskGraphCommon::SingleSpread)
            ApplyPrimarySpread(m_chart.m_spreads.front());
        else
            ApplySpreads();
    }
}

void RiskGraphView::RequestVolatilityHeader()
{
    if (m_feedSource == nullptr)
        return;
    // Building the token calls track_foreign on the slot, which keeps the weak side; the
    // dereference further down relies on that.
    TokenSlot slot;
    cancel_spinlock token(slot);
    // The previous request's token goes first: once it is cancelled no reply
    // to that request is handled, even one running now.
    m_volRequest.swap(token);
    {
        cancel_spinlock previous;
        token.swap(previous);
    }
    // Taken after the old request is cancelled. A reply carrying generation 4 is dropped once this
    // has moved on to 5.
    const std::uint32_t generation = RenewVolatilityGeneration();
    const cancel_spinlock_weak_ptr weak = *slot.weak;
    m_volRequest.set_connection(
        m_feedSource->ConnectSymbolSignal(m_chart.m_symbol,
                                          [this, weak, generation](const SymbolHeaderResponse& reply)
                                          {
                                              // A named local, so the token stays held until the
                                              // handler returns. A null result means the request
                                              // was cancelled.
                                              const cancel_spinlock_shared_ptr alive = weak.lock();
                                              if (alive.get() == nullptr)
                                                  return;
                                              OnVolatilityReply(reply, generation);
                                          }));
}

std::uint32_t RiskGraphView::RenewVolatilityGeneration()
{
    std::lock_guard guard(m_volReplyLock);
    // Dropping the waiting reply and raising the number happen under one lock, so an old reply
    // cannot slip in between them.
    m_volReply.reset();
    return ++m_volGeneration;
}

void RiskGraphView::OnVolatilityReply(const SymbolHeaderResponse& reply, std::uint32_t generation)
{
    {
        std::lock_guard guard(m_volReplyLock);
        if (generation != m_volGeneration)
            return;
        // The reply waits here and the message carries no data. TakeVolatilityReply fetches it and
        // leaves the member empty; a newer reply simply overwrites one not yet fetched.
        m_volReply = reply;
    }
    if (GetSafeHwnd() != nullptr)
        PostMessage(kVolatilityHeaderMessage);
}

std::optional<SymbolHeaderResponse> RiskGraphView::TakeVolatilityReply()
{
    std::lock_guard guard(m_volReplyLock);
    std::optional<SymbolHeaderResponse> taken;
    taken.swap(m_volReply);
    return taken;
}

// ---------------------------------------------------------------------------
// Plot lines

void RiskGraphView::SetAllPlotLines(std::int32_t date, RiskGraphPlotLineData::VolatilityType type,
                                    double volatility)
{
    for (RiskGraphPlotLineData& line : m_chart.m_plotLines)
    {
        line.date = date;
        line.volatilityType = type;
        line.volatilities = {volatility};
    }
}

// Undoes SetSymbol. The volatility request is cancelled and its generation renewed first, so no
// earlier reply lands in the cleared view, and valuations are withdrawn while the leg
// subscriptions still hold the handles.
void RiskGraphView::ClearSymbol()
{
    {
        cancel_spinlock none;
        m_volRequest.swap(none);
    }
    RenewVolatilityGeneration();
    const RiskGraphFeedState::LegQuoteMap oldLegs = m_feed.TakeLegQuotes();
    WithdrawValuations(oldLegs);
    m_feed.Read(
        [&]
        {
            // Cleared before the subscriptions go: a callback still on its way finds null instead
            // of its own handle and changes nothing.
            m_underlyingQuote.store(nullptr);
            m_dataSet = nullptr;
            m_dailyDataSet = nullptr;
            m_firstQuotePending.store(false);
            m_dataLoading.store(false);
            m_valuations.clear();
            m_chart.m_underlyingPrice = DBL_MIN;
        });
    m_feed.ResetForSymbol(nullptr);
    m_optionList = nullptr;
    m_legSubs.Clear();
    m_quoteSubs.Clear();
    m_dataSetSubs.Clear();
    m_dailySubs.Clear();
    m_chart.ClearSpreadLegs();
    m_chart.m_spreadPrices.clear();
    m_chart.m_plotLineExtras.clear();
    m_chart.m_symbol.clear();
    m_chart.symbol.clear();
    UpdateTitle();
    InvalidatePanes(false);
}

// ---------------------------------------------------------------------------
// Feed callbacks (worker threads)

void RiskGraphView::OnUnderlyingQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    reinterpret_cast<RiskGraphView*>(user)->OnUnderlyingQuote(code, handle);
}

void RiskGraphView::OnChartDataThunk(CBN_type code, CDataSet* set, FeedUserWord user)
{
    reinterpret_cast<RiskGraphView*>(user)->OnChartData(code, set);
}

void RiskGraphView::OnDailyDataThunk(CBN_type code, CDataSet* set, FeedUserWord user)
{
    reinterpret_cast<RiskGraphView*>(user)->OnDailyData(code, set);
}

void RiskGraphView::OnLegQuoteThunk(CSN_type code, CSnapshot* handle, FeedUserWord user)
{
    reinterpret_cast<RiskGraphView*>(user)->m_feed.OnLegQuote(code, handle);
}

void RiskGraphView::OnOptionListThunk(CON_type code, COptionList* list, FeedUserWord user)
{
    reinterpret_cast<RiskGraphView*>(user)->m_feed.OnOptionList(code, list);
}

void RiskGraphView::OnUnderlyingQuote(int code, CSnapshot* handle)
{
    if (handle == nullptr || handle != m_underlyingQuote.load())
        return;
    if (code != CSN_LOADED && !handle->HasField(SSX_LAST))
        return;
    const double last = handle->GetLastPrice();
    bool changed = false;
    m_feed.Record(
        [&]() -> std::int32_t
        {
            std::int32_t bits = 0;
            // The exchange makes this bit go out once after SetSymbol, with the first accepted
            // notice, even if that brings no price.
            if (m_firstQuotePending.exchange(false))
                bits |= riskgraph_pending::kFirstQuote;
            if (last != DBL_MIN && last != m_chart.m_underlyingPrice)
            {
                m_chart.m_underlyingPrice = last;
                m_layoutFlags[0] = 1;
                bits |= riskgraph_pending::kSpreadOrPrice;
                changed = true;
            }
            return bits;
        });
    // m_posted keeps a burst of ticks down to one message in the queue; the price itself is
    // already stored, so that message finds the newest.
    if (changed && !m_posted.exchange(true) && GetSafeHwnd() != nullptr)
        PostMessage(kQuoteRefreshMessage);
}

void RiskGraphView::OnChartData(int code, CDataSet* set)
{
    m_feed.Record(
        [&]() -> std::int32_t
        {
            // Tested inside Record because SetSymbol replaces m_dataSet under the same lock. The
            // returned bits say what the window has to catch up on, and 0 adds nothing.
            if (set != m_dataSet)
                return 0;
            switch (code)
            {
            case CBN_LAST_BAR_CHANGED:
                return riskgraph_pending::kChartLastBar;
            case CBN_BAR_APPENDED:
                return riskgraph_pending::kChartNewBar;
            case CBN_LOADED:
                return riskgraph_pending::kChartLoaded;
            case CBN_FAILED:
                // No data will come: the view stops waiting for it.
                m_dataLoading.store(false);
                return riskgraph_pending::kChartReplaced;
            default:
                return 0;
            }
        });
}

void RiskGraphView::OnDailyData(int code, CDataSet* set)
{
    m_feed.Record(
        [&]() -> std::int32_t
        {
            if (set != m_dailyDataSet)
                return 0;
            switch (code)
            {
            case CBN_LOADED:
                return riskgraph_pending::kDailyLoaded;
            case CBN_LAST_BAR_CHANGED:
                return riskgraph_pending::kDailyLastBar;
            case CBN_BAR_APPENDED:
                return riskgraph_pending::kDailyNewBar;
            // Unlike a failed chart set this leaves m_dataLoading alone, which belongs to the
            // chart set.
            case CBN_FAILED:
                return riskgraph_pending::kDailyReplaced;
            default:
                return 0;
            }
        });
}

// ---------------------------------------------------------------------------
// Window

void RiskGraphView::DrawPane(CDC* dc)
{
    // The background the panes and panels leave uncovered.
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetColorScheme().band0);
}

void RiskGraphView::UpdateTitle()
{
    std::string title = "Risk Graph: " + m_chart.m_symbol;
    if (m_chart.m_chartShown)
    {
        // The chart's own title while it is shown; none until its data set is there.
        title.clear();
        // Both conditions are needed: the set is known before its bars are, and until they are
        // loaded the title is left empty.
        if (CDataSet* set = m_dataSet; set != nullptr && !m_dataLoading.load())
        {
            set->Lock();
            title = "Risk Graph: " + set->GetShortTitle();
            set->Unlock();
        }
    }
    if (GetSafeHwnd() == nullptr)
        return;
    SetWindowText(title.c_str());
    SetFrameTitle(title.c_str());
}

void RiskGraphView::InvalidatePanes(bool update)
{
    if (GetSafeHwnd() == nullptr)
        return;
    Invalidate(FALSE);
    if (update)
        UpdateWindow();
}

void RiskGraphView::RefreshPlotLinesPanel()
{
    RiskGraphPlotLinesData lines{m_chart.m_plotLines, m_chart.m_plotLineExtras};
    plotLinesSignal(lines);
    if (!m_children || !m_children->plotLinesPanel || m_children->plotLinesPanel->GetSafeHwnd() == nullptr)
        return;
    m_children->plotLinesPanel->ResetVolatilities();
    m_children->plotLinesPanel->FirePlotLinesChanged(false);
}

void RiskGraphView::RefreshScales()
{
    // A value still being typed is taken first, so that what follows shows it.
    RiskGraphPlotLinesPanel* panel = m_children ? m_children->plotLinesPanel.get() : nullptr;
    if (panel != nullptr && panel->GetSafeHwnd() != nullptr)
        panel->CommitEdits();
    SetScaleBadges();
    if (GetSafeHwnd() != nullptr)
        ApplyButtonColors();
    if (panel != nullptr && panel->GetSafeHwnd() != nullptr)
        panel->Invalidate(TRUE);
    m_chart.m_plotLineExtras.clear();
    InvalidatePanes(false);
}

void RiskGraphView::SetScaleBadges()
{
    RiskGraphInfo::BadgeStyle style;
    // Badge text in the chart's background colour, zero profits and the price on the plot line's colour.
    style.text = m_chart.GetColors().chartBackground;
    style.zeroFill = GetColorScheme().plotLine;
    // Badge i + 1 belongs to active spread i, and badge 0 is left alone here. With two active
    // spreads on a scale of five badges, 1 and 2 get profits and 3 and 4 are set to DBL_MIN.
    const std::vector<OptionSpreadData> active = m_chart.GetActiveSpreads();
    for (std::size_t i = 0; i < active.size(); ++i)
    {
        const auto prices = m_chart.FindSpreadPrices(active[i].spread.legs);
        // A spread not priced yet shows 0 in the neutral colour, the same as one that breaks even.
        const double profit = prices ? prices->openProfit : 0.0;
        const COLORREF fill = profit == 0.0 ? style.zeroFill : active[i].color;
        // A scale without that many badges leaves the spread without one.
        for (int scale : {2, 4})
            m_chart.m_scales[scale].SetBadge(static_cast<int>(i) + 1, profit, style.format, style.text, fill);
    }
    // The badges of spreads no longer shown go: a badge left at its first value would read as
    // a second spread's profit of 0.
    for (int scale : {2, 4})
        for (int badge = static_cast<int>(active.size()) + 1; badge < m_chart.m_scales[scale].GetBadgeCount();
             ++badge)
            m_chart.m_scales[scale].SetBadge(badge, DBL_MIN, style.format, style.text, style.zeroFill);
    double price = 0.0;
    // Copied under the lock, since the underlying's callback writes this price on a worker thread.
    m_feed.Read([&] { price = m_chart.m_underlyingPrice; });
    for (int scale : {0, 1})
        m_chart.m_scales[scale].SetBadge(1, price, style.format, style.text, style.zeroFill);
}

// ---------------------------------------------------------------------------
// Page

void RiskGraphView::SaveSettings(CFlexiStore& store)
{
    // The order of placement, chart state and chart has to match LoadSettings, which reads them
    // back one after another.
    store.BeginGroup();
    SavePlacement(store);
    m_chart.SaveState(store);
    m_chart.Save(store, 0);
    // No study panes yet.
    store.WriteInt(kTagPaneCount, 0);
    store.EndGroup();
}

void RiskGraphView::LoadSettings(CFlexiStore& store, int loadSymbol)
{
    store.BeginGroup();
    LoadPlacement(store);
    m_chart.LoadState(store);
    m_chart.Load(store);
    store.EndGroup();
    // The constructor passed on the delay from before the load, so the loaded one is set again
    // here, before RestoreState runs.
    m_feed.SetUpdateDelay(m_chart.m_updateDelay);
    RestoreState(loadSymbol != 0, true, true);
}
