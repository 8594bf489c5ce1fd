/*
 * Scores and ranks candidate spreads by profit per unit of risk, and works out the inputs of a
 * search: expiration, strategy types, strike ranges and leg prices. The functions share no state.
 * Scores must be in the entries before KeepRankedCandidates sorts them with CompareStrategyScores.
 * Missing or unusable numbers lead to fallback values, not errors.
 */
#include "views/spreadselect/StrategyRanking.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

double ScoreStrategy(double profitAtTarget, double maxRisk)
{
    if (maxRisk == 0.0 || !std::isfinite(maxRisk) || !std::isfinite(profitAtTarget))
        return kUnscoredStrategy;
    // A profit of 150 on a risk of 50 scores 3. Even two finite numbers can overflow when divided,
    // hence the second check.
    const double score = profitAtTarget / maxRisk;
    return std::isfinite(score) ? score : kUnscoredStrategy;
}

bool CompareStrategyScores(const StrategyRankEntry& a, const StrategyRankEntry& b)
{
    if (a.position != b.position)
        return a.position < b.position;
    if (a.type != b.type)
        return a.type < b.type;
    // A score that is not finite must still take a place in the order, or the sort breaks.
    const bool finiteA = std::isfinite(a.score);
    const bool finiteB = std::isfinite(b.score);
    if (finiteA != finiteB)
        return finiteA;
    // Two non-finite scores count as equal, so the stable sort keeps them in their incoming order.
    return finiteA && a.score > b.score;
}

std::vector<std::int32_t> KeepRankedCandidates(std::vector<StrategyRankEntry>& entries,
                                               const RankLimits& limits)
{
    std::stable_sort(entries.begin(), entries.end(), CompareStrategyScores);
    std::vector<std::int32_t> kept;
    int counter = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const StrategyRankEntry& entry = entries[i];
        if (i > 0 && entry.type != entries[i - 1].type)
            counter = 0;
        if (counter >= limits.resultCount)
            continue;
        // A NaN risk fails the comparison and so the limit.
        if (limits.maxRiskEnabled && !(limits.maxRisk >= entry.maxRisk))
            continue;
        // Counted before the loser test: a hidden loser still uses up one of its type's places,
        // while an entry over the risk limit does not.
        ++counter;
        if (limits.hideLosers && !(entry.score > 0.0))
            continue;
        kept.push_back(entry.candidate);
    }
    return kept;
}

std::int32_t PickSearchExpiration(const std::vector<std::int32_t>& expirations, std::int32_t targetDate,
                                  int expirationMode)
{
    if (expirations.empty())
        return -1;
    const int minimumDays = expirationMode != EXPIRATION_NEAREST ? 10 : 0;
    const std::size_t last = expirations.size() - 1;
    for (std::size_t i = 0; i < expirations.size(); ++i)
    {
        // Division drops the fraction, so an expiration a few hours before the target still counts
        // as day 0.
        const std::int64_t days = (static_cast<std::int64_t>(expirations[i]) - targetDate) / 86400;
        if (days < minimumDays)
            continue;
        // With expirations 5, 12 and 40 days after the target, nearest picks 5, extended picks 40
        // and any other mode 12.
        if (expirationMode == EXPIRATION_EXTENDED && i != last)
            ++i;
        return expirations[i];
    }
    return expirations[last];
}

std::vector<StrategyType> StrategyTypesForTarget(double price, double targetPrice)
{
    std::vector<StrategyType> types;
    if (targetPrice > price)
        types = {strategy_type::LongCall, strategy_type::BullCallSpread, strategy_type::BullPutSpread};
    if (price > targetPrice)
        types = {strategy_type::LongPut, strategy_type::BearCallSpread, strategy_type::BearPutSpread};
    // Added whatever the direction; when both prices are equal, these two are the whole list.
    types.push_back(strategy_type::LongStraddle);
    types.push_back(strategy_type::LongStrangle);
    return types;
}

StrikeRangeChoices BuildStrikeRangeChoices(const std::vector<double>& sortedStrikes)
{
    StrikeRangeChoices result;
    if (sortedStrikes.size() < 2)
    {
        result.choices = {0.0};
        return result;
    }
    double largest = 0.0;
    double smallest = DBL_MAX;
    for (std::size_t i = 1; i < sortedStrikes.size(); ++i)
    {
        const double gap = sortedStrikes[i] - sortedStrikes[i - 1];
        largest = std::max(largest, gap);
        smallest = std::min(smallest, gap);
    }
    if (!(smallest > 0.0) || !std::isfinite(largest))
    {
        result.choices = {0.0};
        return result;
    }
    // Gaps of 2.5 and 5 want 5 * 8 / 2.5 = 16 choices, in steps of 2.5, subject to the cap.
    const double wanted = largest * 8.0 / smallest;
    const int count = wanted < kMaxStrikeRangeChoices ? static_cast<int>(wanted) : kMaxStrikeRangeChoices;
    result.defaultChoice = smallest;
    for (int n = 1; n <= count; ++n)
    {
        const double choice = n * smallest;
        result.choices.push_back(choice);
        if (choice == 2.5)
            result.defaultChoice = 2.5;
    }
    return result;
}

double LegMidPrice(double bid, double ask, double last)
{
    // DBL_MIN marks a missing quote. With 1.20 bid and 1.40 asked the result is 1.30; with one
    // side missing, the other is used as it is.
    const bool hasBid = bid != DBL_MIN;
    const bool hasAsk = ask != DBL_MIN;
    if (hasBid && hasAsk)
        return (bid + ask) / 2.0;
    if (hasBid)
        return bid;
    if (hasAsk)
        return ask;
    return last;
}
