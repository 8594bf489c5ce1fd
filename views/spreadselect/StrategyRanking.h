#pragma once
// The strategy builder's arithmetic that needs no feed: how candidates are scored, ordered and
// kept per strategy type, which expiration a search works on, which strategy types suit a
// target, the "Min. Strike Range" choices of a chain, and a leg's mid price.

#include "options/spread/StrategyType.h"

#include <cstdint>
#include <vector>

// The score of a candidate that cannot be scored: no risk, or no P&L.
inline constexpr double kUnscoredStrategy = -9999999999.0;

// One candidate during a ranking.
struct StrategyRankEntry
{
    std::int32_t type = 0;
    double score = 0.0;
    double maxRisk = 0.0;
    std::int32_t candidate = 0; // index into the candidates
    std::int32_t position = 0;  // display position of the type, 0 when it has none
};

// P&L over risk; kUnscoredStrategy when the risk is 0 or either value is not finite.
double ScoreStrategy(double profitAtTarget, double maxRisk);

// Whether a ranks before b: display position ascending, type code ascending, then score
// descending with scores that are not finite after every finite one.
bool CompareStrategyScores(const StrategyRankEntry& a, const StrategyRankEntry& b);

struct RankLimits
{
    int resultCount = 3;
    bool maxRiskEnabled = false;
    double maxRisk = 2000.0;
    bool hideLosers = false;
};

// Sorts the entries (stably, by CompareStrategyScores) and returns the candidate indices kept:
// at most resultCount per type, the best first; a candidate over the risk limit (or without a
// risk) does not count, and a loser hidden by hideLosers still takes one of its type's places.
std::vector<std::int32_t> KeepRankedCandidates(std::vector<StrategyRankEntry>& entries,
                                               const RankLimits& limits);

// "Exp Mode" values.
enum StrategyExpirationMode
{
    EXPIRATION_NEAREST = 0,
    EXPIRATION_AUTO = 1,
    EXPIRATION_EXTENDED = 2,
};

// The expiration a search works on among the sorted expirations: the first at least 10 whole
// days after the target date (0 days with Nearest), one further in Extended mode when there is
// one; the last when none is far enough. -1 for an empty list.
std::int32_t PickSearchExpiration(const std::vector<std::int32_t>& expirations, std::int32_t targetDate,
                                  int expirationMode);

// The strategy types a target suits: the bullish ones above the price, the bearish ones below,
// and always the straddle and the strangle.
std::vector<StrategyType> StrategyTypesForTarget(double price, double targetPrice);

struct StrikeRangeChoices
{
    std::vector<double> choices;
    double defaultChoice = 0.0;
};

// The most choices a strike range combo is given (the strategy builder's "Min. Strike Range",
// spread select's minimum and maximum range), and so the most widths spread select generates:
// a feed's strikes with one tiny gap beside a wide one would otherwise ask for hundreds of
// thousands (or overflow the count).
constexpr int kMaxStrikeRangeChoices = 1000;

// The multiples of the smallest strike gap up to 8 times the largest one, at most
// kMaxStrikeRangeChoices of them; 2.5 is the default when it is one of them, else the smallest
// gap. {0} with fewer than two strikes.
StrikeRangeChoices BuildStrikeRangeChoices(const std::vector<double>& sortedStrikes);

// (bid + ask) / 2 when both are there, the one there when only one is, else last; DBL_MIN marks
// a missing value and comes back when nothing is there.
double LegMidPrice(double bid, double ask, double last);
