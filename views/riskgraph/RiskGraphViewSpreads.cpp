// Applying spreads to the risk graph: the legs' quote handles, subscriptions
// and valuation requests rebuilt, the spreads priced and badged, the curves
// recomputed, and the lookups its spread tables make per leg.
#include "views/riskgraph/RiskGraphView.h"

#include "core/data/DataFeed.h"
#include "core/data/SnapshotCache.h"
#include "core/util/BitArray.h"
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/IVTracker.h"
#include "options/spread/LegProbabilities.h"
#include "trading/StrategyLegs.h"
#include "ui/theme/VisualManager.h"
#include "views/riskgraph/RiskGraphChildren.h"
#include "views/spreadselect/spreadwidgets/LegQuotes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace riskgraph_spreads
{
// Expirations and today's date are counted in seconds; this turns their difference into days.
constexpr std::int32_t kSecondsPerDay = 86400;

// The earliest option expiration over the active spreads that have an option leg; -1 for none.
std::int32_t FirstLineDate(const std::vector<OptionSpreadData>& active)
{
    std::int32_t earliest = -1;
    for (const OptionSpreadData& entry : active)
    {
        bool hasOption = false;
        for (const OptionSpread::Leg& leg : entry.spread.legs)
            hasOption = hasOption || !leg.isStock;
        // A spread of stock alone has no expiration to offer and would otherwise disturb the
        // minimum.
        if (!hasOption)
            continue;
        const std::int32_t expiration = EarliestOptionExpiration(entry.spread);
        // The -1 marks that nothing was found yet, so the first expiration is taken as it is and
        // later ones only if earlier.
        if (earliest == -1 || expiration < earliest)
            earliest = expiration;
    }
    return earliest;
}
} // namespace riskgraph_spreads

std::int32_t RiskGraphView::FirstLineDateOf(const std::vector<OptionSpreadData>& spreads)
{
    return riskgraph_spreads::FirstLineDate(spreads);
}

// Puts the entry in the first place and leaves compared spreads where they are. The volatilities
// of the plot lines are then fitted to the new legs before ApplyCommon publishes the lines and
// recomputes.
void RiskGraphView::ApplyPrimarySpread(const OptionSpreadData& entry)
{
    const OptionSpread previous =
        m_chart.m_spreads.empty() ? OptionSpread{} : m_chart.m_spreads.front().spread;
    if (m_chart.m_spreads.empty())
        m_chart.AddSpread(entry);
    else
        m_chart.ReplaceSpread(0, entry);
    m_chart.PrunePrices();
    m_chart.m_plotLines.front().date = FirstLineDateOf(m_chart.GetActiveSpreads());

    const std::vector<OptionSpread::Leg>& legs = entry.spread.legs;
    for (RiskGraphPlotLineData& line : m_chart.m_plotLines)
    {
        switch (line.volatilityType)
        {
        case RiskGraphPlotLineData::OffsetAllLegs:
        case RiskGraphPlotLineData::IndividualLegs:
            // The worker's values replace these once they arrive.
            line.volatilities.assign(legs.size(), 0.01);
            break;
        case RiskGraphPlotLineData::CustomLegs:
        {
            // Custom volatilities are kept by position. With 0.2 and 0.3 stored and three option
            // legs the result is 0.2, 0.3, 0.01; a missing stock leg gets NaN, having no
            // volatility. Values beyond the number of legs are dropped.
            std::vector<double> kept(legs.size());
            for (std::size_t i = 0; i < legs.size(); ++i)
                kept[i] = i < line.volatilities.size() ? line.volatilities[i]
                                                       : (legs[i].isStock ? std::nan("") : 0.01);
            line.volatilities = std::move(kept);
            break;
        }
        default:
            break;
        }
    }
    (void)previous;
    ApplyCommon(true);
}

void RiskGraphView::ApplySpreads()
{
    m_chart.PrunePrices();
    m_chart.m_plotLines.front().date = FirstLineDateOf(m_chart.GetActiveSpreads());
    ApplyCommon(false);
}

// Common end of both apply calls. It swaps the leg subscriptions, requests valuations, prices the
// spreads, recomputes the curves and then tells the tables. With primaryOnly just the first spread
// is priced and the compare rows are left alone, though quotes are fetched for the legs of every
// spread.
void RiskGraphView::ApplyCommon(bool primaryOnly)
{
    RiskGraphPlotLinesData lines{m_chart.m_plotLines, m_chart.m_plotLineExtras};
    plotLinesSignal(lines);

    // The old handles stay subscribed until the new set holds what it shares with them.
    FeedSubscriptionSet oldSubs(m_feedSource);
    m_legSubs.Swap(oldSubs);
    m_chart.m_plotLineExtras.clear();
    // Off until the primary spread's leg volatilities prove to be known further down, so the first
    // results for new legs are not held back by the user's delay.
    m_feed.SetUseUpdateDelay(false);
    const RiskGraphFeedState::LegQuoteMap oldQuotes = m_feed.TakeLegQuotes();
    WithdrawValuations(oldQuotes);
    // The old options' values go before the new requests are made: the worker may answer a
    // request at once, from its own thread, and that answer must stay.
    m_feed.Read(
        [&]
        {
            for (const auto& [key, handle] : oldQuotes)
                if (handle != nullptr && handle->GetOwner() != nullptr)
                    m_valuations.erase(handle->GetSymbol());
        });

    bool hasStockLeg = false;
    RiskGraphFeedState::LegQuoteMap quotes;
    // The view's address identifies its subscriptions and valuation requests. The callbacks also
    // capture the view, so the requests must be withdrawn before it is destroyed.
    const auto user = reinterpret_cast<FeedUserWord>(this);
    for (const OptionSpreadData& spread : m_chart.m_spreads)
        for (const OptionSpread::Leg& leg : spread.spread.legs)
        {
            if (leg.isStock)
            {
                hasStockLeg = true;
                continue;
            }
            // A leg without a symbol, or a view without a feed, gets no quote. It stays in the
            // spread and is just absent from the quote map.
            if (leg.symbol.empty() || m_feedSource == nullptr)
                continue;
            const SpreadSignals::SpreadSnapshotCriteria key = SpreadSignals::MakeSnapshotCriteria(leg);
            // One quote handle and one valuation request per option, however many legs show it.
            if (quotes.count(key) != 0)
                continue;
            CSnapshot* handle = m_feedSource->GetSnapshot(leg.symbol, SNAPSHOT_MODE_STREAMING);
            if (handle == nullptr)
                continue;
            quotes.emplace(key, handle);
            // The old set is passed along so that a handle present in both can be carried over and
            // not dropped and requested again.
            m_legSubs.SubscribeQuote(handle, &RiskGraphView::OnLegQuoteThunk, user, &oldSubs);
            if (m_valuationWorker != nullptr)
                m_valuationWorker->Add(
                    m_chart.m_symbol, LegDescriptor(leg),
                    [this](const std::string& option, const OptionSpreadCalculatedNonsense& record)
                    { OnValuation(option, record); },
                    user);
        }
    // A quote already loaded before this subscription sends no update: its contract
    // multiplier is taken now, or the legs would price and draw as worth nothing.
    for (OptionSpreadData& spread : m_chart.m_spreads)
        for (OptionSpread::Leg& leg : spread.spread.legs)
        {
            // Stock legs are left to ProcessUnderlyingChange, and a multiplier already known is
            // not overwritten.
            if (leg.isStock || leg.multiplier != 0.0)
                continue;
            const auto found = quotes.find(SpreadSignals::MakeSnapshotCriteria(leg));
            CSnapshotCache* record =
                found != quotes.end() && found->second != nullptr ? found->second->GetOwner() : nullptr;
            if (record == nullptr)
                continue;
            record->Lock();
            const double multiplier = record->multiplier;
            record->Unlock();
            if (multiplier != 0.0)
                leg.multiplier = multiplier;
        }
    // The map is handed over once it is complete, so a reader of the feed state does not meet a
    // half-filled one.
    m_feed.SetLegQuotes(quotes);
    m_rangeResetPending = true;

    // Pricing and badges.
    RiskGraphInfo::BadgeStyle style;
    style.text = m_chart.GetColors().chartBackground;
    style.zeroFill = GetColorScheme().plotLine;
    int largest = 0;
    bool useDelay = false;
    // The minimum covers an empty list: with primaryOnly and no spreads the count is 0 and the
    // loop does not run.
    const std::size_t priced =
        primaryOnly ? std::min<std::size_t>(1, m_chart.m_spreads.size()) : m_chart.m_spreads.size();
    for (std::size_t i = 0; i < priced; ++i)
    {
        OptionSpreadData entry = m_chart.m_spreads[i];
        const double cost = m_pricing.GetSpreadCost(entry.spread);
        // A cost that is not finite means the spread cannot be priced yet. It gets no recorded
        // prices and no badges, and cannot trigger the recalculation below.
        if (!std::isfinite(cost))
            continue;
        if (i == 0 && !netVolatilitySignal.empty())
            netVolatilitySignal(GetSpreadImpliedVolatility()());
        if (primaryOnly)
        {
            std::vector<double> scratch;
            // The volatilities themselves are not needed here, only whether they are known, so
            // they go into a vector that is thrown away.
            useDelay = GetLegVolatilities()(scratch);
            m_feed.SetUseUpdateDelay(useDelay);
            if (useDelay)
                legVolatilitiesKnownSignal();
        }
        const double profit = m_pricing.GetSpreadOpenProfit(entry.spread);
        largest =
            std::max(largest, static_cast<int>(m_chart.RecordSpreadPrices(entry.spread.legs, cost, profit)));
        if (entry.active)
            m_chart.SetProfitBadges(entry, profit, style);
    }
    // New prices lead to the first form of recalculation. Failing that, known leg volatilities
    // alone are reason enough for the second; with neither, the curves are left as they are.
    if (largest == RiskGraphInfo::PricesNew)
        Recalculate(true, false);
    else if (useDelay)
        Recalculate(false, false);
    UpdateCurveRanges();
    InvalidateChartWindows();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);

    spreadsSignal(m_chart.m_spreads, m_chart.m_mode);
    RelayoutForSpreadTable();
    if (m_symbolFromOutside || m_layoutFlags[1] != 0)
    {
        // The first spread has no row in the compare panel, so spread 1 is row 0 and spread 3 is
        // row 2. An index past the end is skipped, as the list may have shrunk since it was noted.
        if (!primaryOnly && m_children)
            for (int index : m_rebuiltSpreadIndices)
                if (index > 0 && static_cast<std::size_t>(index) < m_chart.m_spreads.size())
                    m_children->comparePanel->ReplaceSpread(
                        static_cast<std::size_t>(index - 1),
                        m_chart.m_spreads[static_cast<std::size_t>(index)]);
        // The page flag outlives this call if nothing was rebuilt yet, so that a later
        // RefreshSpreads still treats the spreads as the page's own.
        if (m_layoutFlags[1] != 0 && !m_rebuiltSpreadIndices.empty())
            m_layoutFlags[1] = 0;
        m_rebuiltSpreadIndices.clear();
    }

    // Quotes that were loaded before send no update of their own, so the listeners are given the
    // underlying and each leg once here.
    snapshotSignal(m_underlyingQuote.load(), true, SpreadSignals::SpreadSnapshotCriteria{});
    for (const auto& [key, handle] : m_feed.CopyLegQuotes())
        snapshotSignal(handle, true, key);
    // Leads to ProcessUnderlyingChange in a later pass, which gives stock legs their multiplier
    // and prices them. A lone primary spread of options has no need of it.
    if (!primaryOnly || hasStockLeg)
        m_feed.SetPending(riskgraph_pending::kSpreadOrPrice);
    UpdateStrikeZoneChecks();
    if (m_chart.m_probability.displayProbability || m_chart.m_probability.shadeStandardDeviation)
        ComputeProbabilityLevels();
    // What the new set did not take over is released last, after the listeners were given the new
    // handles.
    oldSubs.Clear();
}

void RiskGraphView::RelayoutForSpreadTable()
{
    // The layout check keeps a layout in progress from starting another one. A new layout is made
    // only if the table's height differs from what its rows now ask for.
    if (!m_children || m_inLayout || !m_children->spreadWnd ||
        m_children->spreadWnd->GetSafeHwnd() == nullptr)
        return;
    CRect table;
    m_children->spreadWnd->GetWindowRect(&table);
    if (table.Height() != m_children->spreadWnd->GetPreferredHeight(0))
        RelayoutAndRepaint();
}

// Derives both zone flags from the active spreads, overwriting earlier choices. Only a spread of
// exactly one option leg counts: a single call next to a two-legged put spread sets the calls flag
// and leaves the puts flag off.
void RiskGraphView::UpdateStrikeZoneChecks()
{
    RiskGraphProbabilityCriteria& probability = m_chart.m_probability;
    probability.callsIdealStrikeZone = false;
    probability.putsIdealStrikeZone = false;
    for (const OptionSpreadData& entry : m_chart.GetActiveSpreads())
    {
        if (entry.spread.legs.size() != 1 || entry.spread.legs.front().isStock)
            continue;
        (entry.spread.legs.front().isCall ? probability.callsIdealStrikeZone
                                          : probability.putsIdealStrikeZone) = true;
    }
    if (!m_children)
        return;
    if (m_children->callsZoneCheck.GetSafeHwnd() != nullptr)
        m_children->callsZoneCheck.SetCheck(probability.callsIdealStrikeZone ? BST_CHECKED : BST_UNCHECKED);
    if (m_children->putsZoneCheck.GetSafeHwnd() != nullptr)
        m_children->putsZoneCheck.SetCheck(probability.putsIdealStrikeZone ? BST_CHECKED : BST_UNCHECKED);
}

// Copies the valuation out under the feed state's Read, as the worker's thread may be storing one
// at the same time. On false, out is left as the caller passed it.
bool RiskGraphView::GetValuation(CSnapshot* handle, OptionSpreadCalculatedNonsense& out) const
{
    if (handle == nullptr || handle->GetOwner() == nullptr)
        return false;
    const std::string symbol = handle->GetSymbol();
    bool found = false;
    m_feed.Read(
        [&]
        {
            const auto it = m_valuations.find(symbol);
            if (it != m_valuations.end())
            {
                out = it->second;
                found = true;
            }
        });
    return found;
}

bool RiskGraphView::GetLegProbabilities(CSnapshot* handle, const OptionSpread::Leg& leg, double& inTheMoney,
                                        double& beyondBreakEven) const
{
    CSnapshot* underlying = m_underlyingQuote.load();
    if (handle == nullptr || underlying == nullptr)
        return false;
    LegProbabilityInputs in;
    in.isCall = leg.isCall;
    in.strike = leg.strike;
    in.underlying = underlying->GetLastPrice();
    if (in.underlying == DBL_MIN)
        return false;
    // The volatility and the rate arrive as percentages and are used as fractions, so 30 becomes
    // 0.3.
    in.volatility = m_volInfo.hv45 / 100.0;
    const std::int32_t today = TodayLocal();
    // Whole days, rounded down: 864000 seconds ahead gives 10. An expiration of today or earlier
    // gives 0, not a negative number.
    in.days = leg.expiration > today ? (leg.expiration - today) / riskgraph_spreads::kSecondsPerDay : 0;
    in.legPrice = LegQuotePrice(*handle);
    in.rate = GetInterestRatePercent() / 100.0;
    // The shared rule: a put's break-even lies at strike minus price.
    return ComputeLegProbabilities(in, inTheMoney, beyondBreakEven);
}

void RiskGraphView::SetPlotLines(RiskGraphPlotLinesData& lines, bool styleOnly)
{
    // The caller may pass the chart's own lines after editing them in place; the address test then
    // skips a needless copy onto itself.
    if (&lines.lines != &m_chart.m_plotLines)
        m_chart.m_plotLines = lines.lines;
    m_chart.m_plotLineExtras.clear();
    // A change of style alone leaves the curve values as they are, so the lines are published and
    // repainted without a recalculation.
    if (!styleOnly)
        Recalculate(true, true);
    // Per-leg volatilities show each leg's colour in the primary spread's table.
    const bool perLeg = std::any_of(m_chart.m_plotLines.begin(), m_chart.m_plotLines.end(),
                                    [](const RiskGraphPlotLineData& line)
                                    {
                                        return line.volatilityType == RiskGraphPlotLineData::IndividualLegs ||
                                               line.volatilityType == RiskGraphPlotLineData::CustomLegs;
                                    });
    if (m_children && m_children->spreadWnd)
    {
        const auto& legColours = CMXVisualManager::GetLegColors();
        m_children->spreadWnd->SetLegColors(
            perLeg,
            perLeg ? std::vector<COLORREF>(legColours.begin(), legColours.end()) : std::vector<COLORREF>{});
    }
    RiskGraphPlotLinesData own{m_chart.m_plotLines, m_chart.m_plotLineExtras};
    plotLinesSignal(own);
    InvalidateChartWindows();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void RiskGraphView::OnCompareCriteria(const RiskGraphCommon::CompareCriteria& criteria)
{
    // Compares what the graph shows of a spread: whether it is active, its colour and its legs. A
    // difference in the strategy type alone does not count as a change.
    const auto same = [](const OptionSpreadData& a, const OptionSpreadData& b)
    { return a.active == b.active && a.color == b.color && LegsEqual(a.spread.legs, b.spread.legs); };
    const RiskGraphCommon::CompareCriteria& current = m_chart.m_compareCriteria;
    if (criteria.combineActiveSpreads == current.combineActiveSpreads &&
        criteria.spreads.size() == current.spreads.size() &&
        std::equal(criteria.spreads.begin(), criteria.spreads.end(), current.spreads.begin(), same))
        return;

    std::optional<OptionSpreadData> primary;
    // The primary spread is not part of the compare criteria. It is copied before the list is
    // cleared and goes back in first, so it keeps index 0 and the compared spreads follow from 1.
    if (!m_chart.m_spreads.empty())
        primary = m_chart.m_spreads.front();
    m_chart.m_compareCriteria = RiskGraphCommon::CompareCriteria{criteria.combineActiveSpreads, {}};
    m_chart.m_spreads.clear();
    if (primary)
        m_chart.AddSpread(*primary);
    for (const OptionSpreadData& spread : criteria.spreads)
        m_chart.AddSpread(spread);
    // Curve work for the old set is stopped before its recorded prices are dropped, and both
    // happen before ApplySpreads prices the new set.
    m_curves->StopAll();
    m_chart.m_spreadPrices.clear();
    ApplySpreads();
    if (GetSafeHwnd() == nullptr)
        return;
    // The number of compared spreads may have changed, so the view is laid out again and not just
    // repainted.
    CRect client;
    GetClientRect(&client);
    Layout(client.Width(), client.Height());
    InvalidatePanes(false);
    Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// Spread set changes

bool RiskGraphView::BuildSpreadOfType(StrategyType type, OptionSpread& out) const
{
    constexpr int kStrategyBits = 52;
    const OptionListIndexedPtr index = m_feed.GetOptionIndex();
    // A chain of another underlying (the one before a symbol change) builds nothing.
    if (!index || type < 0 || type >= kStrategyBits || m_feed.GetChainName() != m_chart.m_symbol)
        return false;
    // The builder takes a set of types, so the set holds just the one wanted. The range check
    // above keeps the bit within its 52 places.
    CBitArray types;
    types.Create(kStrategyBits);
    types.SetBit(type);
    double price = DBL_MIN;
    m_feed.Read([&] { price = m_chart.m_underlyingPrice; });
    return BuildFirstStrategyCandidate(types, *index, price, NowLocal(), out);
}

void RiskGraphView::StartRecomputeAfterChange()
{
    // The quote's own lock comes before the feed state's.
    bool loaded = false;
    if (CSnapshot* quote = m_underlyingQuote.load())
    {
        // The state is read and the quote unlocked before the pending bit is set, so the two locks
        // are not held together here.
        quote->Lock();
        loaded = quote->GetState() == CSN_LOADED;
        quote->Unlock();
    }
    if (loaded)
        m_feed.SetPending(riskgraph_pending::kSpreadOrPrice);
    if (GetSafeHwnd() != nullptr)
    {
        // Invalidate only marks the window; UpdateWindow has it painted at once instead of when
        // the message queue is next empty.
        Invalidate(FALSE);
        UpdateWindow();
    }
}

void RiskGraphView::SelectStrategyType(StrategyType type)
{
    m_symbolFromOutside = false;
    if (m_chart.m_spreads.empty())
    {
        OptionSpreadData entry;
        entry.spread.strategyType = type;
        entry.color = NextSpreadColor();
        entry.active = true;
        m_chart.AddSpread(entry);
    }
    else
    {
        OptionSpreadData entry = m_chart.m_spreads.front();
        // The type is stored without legs before anything is built. If no chain is ready,
        // RefreshSpreads later finds the empty legs and builds them from this type.
        entry.spread.legs.clear();
        entry.spread.strategyType = type;
        m_chart.ReplaceSpread(0, entry);
    }
    OptionSpread built;
    if (!BuildSpreadOfType(type, built))
        return; // the primary spread stays without legs until a chain can build it
    OptionSpreadData entry = m_chart.m_spreads.front();
    // Only the legs and the type come from the built spread; colour and active state stay those of
    // the stored entry.
    entry.spread.legs = built.legs;
    entry.spread.strategyType = built.strategyType;
    ApplyPrimarySpread(entry);
    StartRecomputeAfterChange();
}

void RiskGraphView::RefreshSpreads()
{
    if (m_chart.m_spreads.empty())
        return;
    const bool fromPage = m_layoutFlags[1] != 0;
    // Collects in m_rebuiltSpreadIndices the spreads whose compare rows ApplyCommon has to
    // replace. Outside a page restore, spreads that already have legs are neither rebuilt nor
    // listed.
    for (std::size_t i = 0; i < m_chart.m_spreads.size(); ++i)
    {
        OptionSpreadData entry = m_chart.m_spreads[i];
        const StrategyType type = entry.spread.strategyType;
        const int index = static_cast<int>(i);
        if (fromPage)
        {
            // A page's spreads keep their legs; only classified ones are stored again.
            if (type == strategy_type::NotClassified)
                continue;
            m_chart.ReplaceSpread(index, entry);
            m_rebuiltSpreadIndices.push_back(index);
            continue;
        }
        if (!entry.spread.legs.empty())
            continue;
        // Spreads of these three types are not built from the chain, yet they are listed so that
        // their rows are still brought up to date.
        if (type == 0 || type == 1 || type == 2)
        {
            m_rebuiltSpreadIndices.push_back(index);
            continue;
        }
        OptionSpread built;
        // A strategy the chain cannot supply is left without legs and unlisted, so a later call
        // tries it again.
        if (!BuildSpreadOfType(type, built))
            continue;
        entry.spread.legs = built.legs;
        entry.spread.strategyType = built.strategyType;
        m_chart.ReplaceSpread(index, entry);
        m_rebuiltSpreadIndices.push_back(index);
    }

    std::vector<OptionSpreadData> active = m_chart.GetActiveSpreads();
    active.erase(std::remove_if(active.begin(), active.end(),
                                [](const OptionSpreadData& entry) { return !entry.active; }),
                 active.end());
    m_chart.m_plotLines.front().date = FirstLineDateOf(active);

    if (m_chart.m_mode == RiskGraphCommon::SingleSpread)
        ApplyPrimarySpread(m_chart.m_spreads.front());
    else if (m_chart.m_mode == RiskGraphCommon::CompareSpreads)
        ApplySpreads();
    StartRecomputeAfterChange();
    // Reset after the spreads were applied, because ApplyCommon still reads the flag to decide
    // about the compare rows.
    m_symbolFromOutside = false;
}

// If nothing can be built, the result is still an active spread with its own colour, but without
// legs and not classified. Callers must be ready for empty legs.
OptionSpreadData RiskGraphView::MakeSpreadOfType(int type)
{
    OptionSpreadData result;
    result.spread.strategyType = strategy_type::NotClassified;
    result.color = NextSpreadColor();
    result.active = true;
    OptionSpread built;
    if (BuildSpreadOfType(static_cast<StrategyType>(type), built))
    {
        result.spread.legs = built.legs;
        result.spread.strategyType = built.strategyType;
    }
    return result;
}

OptionSpreadData RiskGraphView::CopyPrimarySpread(bool newColour)
{
    // With no primary spread to copy, a long call is built in its place, which may itself come
    // back without legs. Unless a new colour is asked for, a copy shares the primary spread's
    // colour.
    OptionSpreadData result =
        m_chart.m_spreads.empty() ? MakeSpreadOfType(strategy_type::LongCall) : m_chart.m_spreads.front();
    if (newColour)
        result.color = NextSpreadColor();
    return result;
}
