// The strategy builder's search: target date, expiration, candidates, leg quotes, ranking.
#include "views/spreadselect/StrategySelectInfo.h"

#include "core/data/DataFeed.h"
#include "core/data/DataSet.h"
#include "core/data/OptionList.h"
#include "core/data/OptionTable.h"
#include "core/util/InterestRate.h"
#include "options/lists/OptionListIndexed.h"
#include "options/pricing/IVTracker.h"
#include "options/pricing/OptionValue.h"
#include "options/spread/SpreadRiskReward.h"
#include "options/spread/StrategyGenerator.h"
#include "studies/framework/VolatilityKernels.h"
#include "views/riskgraph/RiskGraphView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace strategysearch_detail
{
OptionDescriptor DescriptorOfLeg(const OptionSpread::Leg& leg)
{
    OptionDescriptor option(leg.symbol, leg.key, leg.isCall, leg.strike, leg.expiration, leg.weeklyExpiration,
                            leg.longTermExpiration);
    option.isStock = leg.isStock;
    return option;
}
} // namespace strategysearch_detail

// Runs the whole search, unlike Regenerate, which leaves the target date, search expirations and
// strategy types as they stand and builds new candidates from them at the current price.
void StrategySelectInfo::GoWithCurrentPrice()
{
    Go(ReadUnderlyingLast());
}

void StrategySelectInfo::Regenerate()
{
    EnableUpdate(false);
    GenerateCandidates(ReadUnderlyingLast());
}

// The price is the underlying's current one: compared with the target it decides the strategy
// types, and it is passed on to the generator. The steps run in order, since the expiration
// depends on the target date and the candidates on both the expiration and the types.
void StrategySelectInfo::Go(double price)
{
    // Without a form window the three criteria keep the values already in the members.
    if (m_form.GetSafeHwnd() != nullptr)
    {
        m_targetPrice = m_form.GetTargetPrice();
        m_hvLength = m_form.GetHvLength();
        m_customVolatility = m_form.GetCustomVolatility();
    }
    // Written as a negated test so that NaN is turned away along with zero and negative targets.
    if (!(m_targetPrice > 0.0))
    {
        ShowHeaderRowOnly();
        return;
    }
    std::vector<std::int32_t> expirations;
    if (m_optionList != nullptr)
        m_optionList->GetExpirations(expirations, true);

    // Mode 1 derives the date: the projection, capped at the final listed expiration, or that
    // expiration itself when the projection yields -1 or there is no daily data. With no
    // expirations the previous date stays.
    if (m_targetDateMode == 1)
    {
        if (!expirations.empty())
        {
            std::int32_t projected = -1;
            if (m_dailyDataSet != nullptr)
            {
                m_dailyDataSet->Lock();
                // Rates and volatilities are held in percent and passed as fractions, so a custom
                // volatility of 25 goes in as 0.25.
                projected = ProjectTargetDate(*m_dailyDataSet, m_targetPrice, GetInterestRatePercent() / 100.0,
                                              m_volatilitySource == 0, m_hvLength, m_customVolatility / 100.0);
                m_dailyDataSet->Unlock();
            }
            const std::int32_t last = expirations.back();
            m_targetDate = projected == -1 ? last : std::min(projected, last);
            m_form.ShowTargetDate();
        }
    }
    else if (m_targetDate != m_pickedDate)
    {
        // The picked date may be -1, meaning none; the check below then ends the search before the
        // busy indicator starts.
        m_targetDate = m_pickedDate;
        m_form.ShowTargetDate();
    }
    if (m_targetDate == -1)
        return;

    StartBusy();
    EnableUpdate(false);
    m_searchExpirations.clear();
    if (!expirations.empty())
        m_searchExpirations.push_back(PickSearchExpiration(expirations, m_targetDate, m_expirationMode));

    // Cleared first, or types chosen for an earlier target would stay in the set and be generated
    // again.
    m_strategyTypes.ClearAll();
    for (StrategyType type : StrategyTypesForTarget(price, m_targetPrice))
        m_strategyTypes.SetBit(type);
    GenerateCandidates(price);
}

// Builds the candidates and subscribes their legs' quotes. Ranking happens in OnLegQuotes once the
// quotes have answered, either in the call at the end or on a later update.
void StrategySelectInfo::GenerateCandidates(double price)
{
    ShowHeaderRowOnly();
    if (m_view != nullptr && !m_symbol.empty())
        m_view->SetSymbol(m_symbol, LinkManager::kNoLink, 0, nullptr, true);

    auto table = std::make_shared<COptionTable>();
    if (m_optionList != nullptr)
        m_optionList->CopyToTable(*table);
    const OptionListIndexed index(*table);

    // Has to be set before OnLegQuotes runs, which otherwise just repaints the grid.
    m_rankPending = true;
    std::vector<OptionSpread> out;
    StrategyGenerator::GenerateForTarget(m_strategyTypes, index, m_moneyness, m_minStrikeRange, price, m_targetPrice,
                                         m_searchExpirations, out);
    m_candidates = std::move(out);
    // No valuations are requested yet; OnLegQuotes asks for them once the candidates are cut down
    // to the kept results.
    SubscribeLegs(m_candidates, false);
    if (m_candidates.empty())
    {
        // Nothing will report: the search ends here.
        m_rankPending = false;
        m_results.clear();
        StopBusy();
        ShowMessageRow();
        return;
    }
    // Quotes already loaded were told at once; rank when they are all in.
    OnLegQuotes();
}

// Replaces the whole set of leg subscriptions with that of the given spreads. Each leg gets its
// own entry, so a symbol used by several spreads appears several times in m_legQuotes, with the
// spread and leg index telling the entries apart.
void StrategySelectInfo::SubscribeLegs(const std::vector<OptionSpread>& spreads, bool requestValuations)
{
    // Quotes subscribed again below are shared from the previous set, so they are never
    // released in between.
    FeedSubscriptionSet previous(m_feed);
    m_legSubscriptions.Swap(previous);
    WithdrawValuations();
    {
        std::lock_guard guard(m_lock);
        m_legQuotes.clear();
    }
    const auto user = reinterpret_cast<FeedUserWord>(this);
    for (std::size_t i = 0; i < spreads.size(); ++i)
        for (std::size_t j = 0; j < spreads[i].legs.size(); ++j)
        {
            const OptionSpread::Leg& leg = spreads[i].legs[j];
            CSnapshot* handle = m_feed != nullptr ? m_feed->GetSnapshot(leg.symbol, SNAPSHOT_MODE_STREAMING) : nullptr;
            if (handle != nullptr)
                m_legSubscriptions.SubscribeQuote(handle, &StrategySelectInfo::OnLegQuote, user, &previous);
            {
                // The lock covers just the push. Subscribing happens outside it because a quote
                // that is already loaded can report at once, and the callback takes m_lock to set
                // its pending bit.
                std::lock_guard guard(m_lock);
                m_legQuotes.push_back(
                    {leg.symbol, handle, static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)});
            }
            if (requestValuations && m_valuationService != nullptr && !leg.isStock)
                m_valuationService->Add(m_symbol, strategysearch_detail::DescriptorOfLeg(leg), m_valuationCallback,
                                        user);
        }
    // Valuations are keyed by quote handle. Those whose quote is no longer subscribed are dropped,
    // while those of quotes carried over stay available.
    std::lock_guard guard(m_lock);
    for (auto it = m_valuations.begin(); it != m_valuations.end();)
        it = m_legSubscriptions.Holds(it->first) ? std::next(it) : m_valuations.erase(it);
}

// With a ranking pending, this returns at the first leg whose quote has not answered and starts
// over on the next call, so it can be called any number of times. After the ranking, leg quotes
// just repaint the grid.
void StrategySelectInfo::OnLegQuotes()
{
    if (!m_rankPending)
    {
        InvalidateGrid();
        return;
    }
    for (OptionSpread& candidate : m_candidates)
        for (OptionSpread::Leg& leg : candidate.legs)
        {
            // A leg without a snapshot cannot report, so it is passed over instead of holding up
            // the ranking.
            CSnapshot* handle = FindLegSnapshot(leg.symbol);
            if (handle == nullptr)
                continue;
            const int state = handle->GetState();
            // A failed quote has answered: its leg stays unpriced and its candidate unscored.
            if (state != SNAPSHOT_LOADED && state != SNAPSHOT_FAILED)
                return;
            // The multiplier scales both value and cost in ProfitAtTarget, so it must be filled in
            // before RankStrategies; one already set is kept.
            if (leg.multiplier == 0.0 && handle->GetOwner() != nullptr)
            {
                handle->Lock();
                leg.multiplier = handle->GetOwner()->multiplier;
                handle->Unlock();
            }
        }
    StopBusy();
    // Ranking copies the kept spreads out of m_candidates, so the list may be cleared afterwards.
    // The pending flag is dropped too, so that quotes arriving later do not rank again.
    std::vector<OptionSpread> results = RankStrategies();
    m_candidates.clear();
    m_rankPending = false;
    SubscribeLegs(results, true);
    m_results = std::move(results);

    // The keys are copied before the row count changes and set again afterwards, so the chosen
    // sort order carries over to the new results.
    const std::vector<ResultSortKey> keys = m_sortKeys;
    m_grid.SetRowCount(1);
    if (m_results.empty())
    {
        m_grid.SetRowCount(2);
        m_grid.SetSortKeys(keys);
        InvalidateGrid();
        return;
    }
    // Row 0 is the header, so three results need four rows.
    m_grid.SetRowCount(static_cast<int>(m_results.size()) + 1);
    m_grid.SetSortKeys(keys);
    SortResultRows();
    m_grid.SetSelectedRange(CCellRange(1, 0, 1, kColumnCount - 1), false);
    OptionSpread first;
    // Display row 1 is mapped to its data row after sorting, so the risk graph shows the result at
    // the top of the grid, which need not be the first one ranked.
    if (ResultAt(m_grid.GetDataRow(1), first))
        ShowResultInRiskGraph(first);
    InvalidateGrid();
}

void StrategySelectInfo::ShowResultInRiskGraph(const OptionSpread& result)
{
    if (m_view == nullptr)
        return;
    m_view->SetAllPlotLines(m_targetDate, static_cast<RiskGraphPlotLineData::VolatilityType>(m_pnlSourceResolved),
                            m_pnlVolatility / 100.0);
    m_view->SetSpreads(m_symbol, result, true);
    m_view->RefreshPlotLinesPanel();
}

// Prices and scores every candidate, then returns copies of those that pass the limits. The value
// map is shared by all candidates, so a leg that occurs in several is valued once.
std::vector<OptionSpread> StrategySelectInfo::RankStrategies()
{
    if (m_pnlSource == 9 && m_form.GetSafeHwnd() != nullptr)
        m_pnlVolatility = m_form.GetPnlVolatility();
    const double volatility = m_pnlVolatility / 100.0;
    LegValueMap values;
    std::vector<StrategyRankEntry> entries;
    for (std::size_t k = 0; k < m_candidates.size(); ++k)
    {
        OptionSpread& candidate = m_candidates[k];
        for (OptionSpread::Leg& leg : candidate.legs)
        {
            // The market price must be in the leg before ProfitAtTarget reads it for the cost.
            ResolveLegPrice(leg);
            ComputeLegValueAtTarget(leg, volatility, values);
        }
        // NaN marks a figure the calculation does not set as unknown, which 0 would not.
        double risk = NAN, profit = NAN, up = NAN, down = NAN, cost = NAN;
        CalculateSpreadRiskRewardNoFlag(candidate, risk, profit, up, down, cost);
        const double atTarget = ProfitAtTarget(candidate, values);
        const auto position = m_typePositions.find(candidate.strategyType);
        // The entry carries the candidate's index k, by which the kept ones are looked up again
        // below. A type without a listed position gets 0.
        entries.push_back({candidate.strategyType, ScoreStrategy(atTarget, risk), risk, static_cast<std::int32_t>(k),
                           position == m_typePositions.end() ? 0 : position->second});
    }
    RankLimits limits;
    limits.resultCount = m_resultCount;
    limits.maxRiskEnabled = m_maxRiskEnabled;
    limits.maxRisk = m_maxRisk;
    limits.hideLosers = m_hideLosers;
    std::vector<OptionSpread> kept;
    for (std::int32_t index : KeepRankedCandidates(entries, limits))
        kept.push_back(m_candidates[static_cast<std::size_t>(index)]);

    // Keeps the target values of the surviving legs for ReturnOnRisk; a symbol shared by several
    // results is stored once.
    m_legValues.clear();
    for (const OptionSpread& spread : kept)
        for (const OptionSpread::Leg& leg : spread.legs)
            if (const auto found = values.find(leg.symbol); found != values.end())
                m_legValues.emplace(leg.symbol, found->second);
    return kept;
}

void StrategySelectInfo::ComputeLegValueAtTarget(const OptionSpread::Leg& leg, double volatility, LegValueMap& values)
{
    // One value per symbol is enough because target price, target date and volatility are the same
    // for the whole ranking.
    if (values.count(leg.symbol) != 0)
        return;
    auto record = std::make_shared<SymbolToLegProfitWithoutCost>();
    record->symbol = leg.symbol;
    values.emplace(leg.symbol, record);
    if (leg.isStock)
    {
        record->value = m_targetPrice;
        return;
    }
    // Dates are in seconds, and the division drops part days: 43200 seconds give 0 days. At 0 the
    // leg is worth its intrinsic value, so with a target of 105 a 100 call is worth 5 and a 100
    // put 0. The 64-bit cast keeps the subtraction from overflowing.
    const std::int64_t days = (static_cast<std::int64_t>(leg.expiration) - m_targetDate) / 86400;
    if (days != 0)
    {
        double out[7] = {};
        OptionValueGreeksBinomial("a", leg.isCall ? "c" : "p", m_targetPrice, leg.strike, static_cast<double>(days),
                                  GetInterestRatePercent() / 100.0, 0.0, 0.0, volatility, out);
        record->value = out[0];
    }
    else
        record->value = leg.isCall ? std::max(m_targetPrice - leg.strike, 0.0) : std::max(leg.strike - m_targetPrice, 0.0);
}

// Value at the target less the cost of entry, with the sign of the quantity separating long from
// short. One call worth 5, bought at 2 with multiplier 100, gives 500 - 200 = 300; sold, it gives
// -300.
double StrategySelectInfo::ProfitAtTarget(const OptionSpread& spread, const LegValueMap& values)
{
    double value = 0.0;
    for (const OptionSpread::Leg& leg : spread.legs)
        if (const auto found = values.find(leg.symbol); found != values.end())
            value += leg.quantity * found->second->value * leg.multiplier;
    double cost = 0.0;
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        // An unused leg must not turn the result into NaN for want of a price.
        if (leg.quantity == 0)
            continue;
        // A fixed price takes precedence over the market price and may be 0; a market price of 0
        // means unknown and makes the whole profit NaN.
        const double* fixed = std::get_if<double>(&leg.price);
        const double price = fixed != nullptr ? *fixed : leg.marketPrice;
        if (fixed == nullptr && price == 0.0)
            return NAN;
        cost += leg.quantity * price * leg.multiplier;
    }
    return value - cost;
}

// Without a snapshot the leg keeps the market price it had.
void StrategySelectInfo::ResolveLegPrice(OptionSpread::Leg& leg) const
{
    CSnapshot* handle = FindLegSnapshot(leg.symbol);
    if (handle == nullptr)
        return;
    double bid = DBL_MIN, ask = DBL_MIN, last = DBL_MIN;
    // The three fields are read under one lock so that they belong to the same state of the quote.
    handle->Lock();
    handle->GetValue(SSX_BID, bid);
    handle->GetValue(SSX_ASK, ask);
    handle->GetValue(SSX_LAST, last);
    handle->Unlock();
    const double price = leg.isStock ? last : LegMidPrice(bid, ask, last);
    // DBL_MIN marks a missing quote and becomes 0.0, which ProfitAtTarget and LegsPriced treat as
    // unpriced.
    leg.marketPrice = price == DBL_MIN ? 0.0 : price;
}

void StrategySelectInfo::ResolveLegPrices(OptionSpread& spread) const
{
    for (OptionSpread::Leg& leg : spread.legs)
        ResolveLegPrice(leg);
}

// Uses the leg values stored by the last ranking and the prices already in the legs, so resolve
// those first. A profit of 300 on a risk of 200 gives 1.5.
double StrategySelectInfo::ReturnOnRisk(const OptionSpread& spread) const
{
    double risk = NAN, profit = NAN, up = NAN, down = NAN, cost = NAN;
    if (!CalculateSpreadRiskRewardNoFlag(spread, risk, profit, up, down, cost) || risk == 0.0)
        return NAN;
    return ProfitAtTarget(spread, m_legValues) / risk;
}

// A fixed price counts even when it is 0. Legs of zero quantity are checked too, unlike in
// ProfitAtTarget, and a spread without legs passes.
bool StrategySelectInfo::LegsPriced(const OptionSpread& spread)
{
    return std::all_of(spread.legs.begin(), spread.legs.end(),
                       [](const OptionSpread::Leg& leg)
                       { return std::holds_alternative<double>(leg.price) || leg.marketPrice != 0.0; });
}
