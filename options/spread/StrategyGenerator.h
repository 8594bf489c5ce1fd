#pragma once

#include "core/util/BitArray.h"
#include "options/lists/OptionListIndexed.h"
#include "options/spread/OptionSpread.h"
#include "options/spread/StrategyLegBuilder.h"

#include <cstdint>
#include <vector>

// Which way the strike walk goes from its anchor.
enum StrikeWalkDirection
{
    WALK_BELOW = -1, // up to n strikes below, ending at the anchor
    WALK_BOTH = 0,   // up to n strikes on each side
    WALK_ABOVE = 1,  // the anchor and up to n strikes above
};

// How far from the money the target-price candidates reach; any other value acts as
// MONEYNESS_WAY_OUT.
enum MoneynessMode
{
    MONEYNESS_AT = 1,
    MONEYNESS_OUT = 2,
    MONEYNESS_WAY_OUT = 3,
};

// Builds candidate spreads of chosen strategy types from one underlying's indexed options.
// Holds no state: every call reads only the list (which never changes) and writes only the
// caller's output, so calls on different outputs may run at once. Every candidate carries the
// type it was built for and is kept only when classification of its legs agrees; each is
// classified exactly once, here, so callers need not classify again.
class StrategyGenerator
{
public:
    // Candidates of every type whose bit is set in `types` (bit n for code n), walking
    // `strikesToWalk` strikes from `anchorPrice` in `direction` on each expiration, with further
    // legs at least `width` apart. `out` is replaced. With one expiration, calendars and
    // diagonals add the next later one as their back month, the next monthly with
    // skipWeeklyBackMonth. False when no candidate was built.
    static bool Generate(const CBitArray& types, const OptionListIndexed& list,
                         const std::vector<std::int32_t>& expirations, double anchorPrice, int strikesToWalk,
                         double width, int direction, std::vector<OptionSpread>& out,
                         bool skipWeeklyBackMonth = false);

    // Candidates that suit a move from currentPrice to priceTarget: bullish types for a target
    // above, bearish ones below, straddles and strangles always, each enabled in `types`; sorted
    // by legs without repeats (the order ranks nothing). False when none, `out` then empty;
    // with no expirations false and `out` untouched.
    static bool GenerateForTarget(const CBitArray& types, const OptionListIndexed& list, int mode,
                                  double minWidth, double currentPrice, double priceTarget,
                                  const std::vector<std::int32_t>& expirations,
                                  std::vector<OptionSpread>& out);

    // The walks, one per family; each appends the builder's candidates to `out` unfiltered.
    // One side, one expiration at a time.
    static void WalkStrikes(StrategyLegBuilder builder, const OptionListIndexed& list, bool callSide,
                            const std::vector<std::int32_t>& expirations, double anchorPrice,
                            int strikesToWalk, double width, int direction, std::vector<OptionSpread>& out);
    // Each walked call with the put of its strike; a put side lacking one of the walked strikes
    // ends the walk for every later strike and expiration.
    static void WalkSameStrikePairs(StrategyPairLegBuilder builder, const OptionListIndexed& list,
                                    const std::vector<std::int32_t>& expirations, double anchorPrice,
                                    int strikesToWalk, double width, int direction,
                                    std::vector<OptionSpread>& out);
    // Each walked option of a near expiration with the option of a far one at its strike, else
    // the nearest strike on the in-the-money side.
    static void WalkExpirationPairs(StrategyPairLegBuilder builder, const OptionListIndexed& list,
                                    bool callSide, const std::vector<std::int32_t>& expirations,
                                    double anchorPrice, int strikesToWalk, double width, int direction,
                                    std::vector<OptionSpread>& out, bool skipWeeklyBackMonth);
    // Calls above and puts below the anchor, at least `width` apart, n + 1 of each.
    static void WalkCallPutPairs(StrategyPairLegBuilder builder, const OptionListIndexed& list,
                                 const std::vector<std::int32_t>& expirations, double anchorPrice,
                                 int strikesToWalk, double width, std::vector<OptionSpread>& out);

    // The one-leg stock candidate: 100 shares bought or sold at the last trade.
    static void AddStockSpread(const OptionListIndexed& list, bool isLong, std::vector<OptionSpread>& out);

    // The strike next below (pickLower) or above `price` among the side's strikes at the first
    // of `expirations`; a price on a strike counts as above the strike below it. `price`
    // unchanged when no two strikes bracket it or the expiration is missing.
    static double SnapToStrike(const OptionListIndexed& list, const std::vector<std::int32_t>& expirations,
                               bool calls, double price, bool pickLower);
    // The smallest gap between neighbouring strikes of the side at the expiration (0.5 without
    // the expiration, the largest single-precision value with fewer than two strikes), and the
    // widest ladder width for the mode: 2, 3.5 or 5 steps.
    static void GetStrikeStep(const OptionListIndexed& list, std::int32_t expiration, bool calls, int mode,
                              double& step, double& ceiling);

    enum class StrikeCountKind
    {
        SingleSide, // long options, straddles and verticals
        Strangle,
    };
    // How many strikes to walk for a target: more the farther the target lies from the anchor
    // in steps, fewer the farther out of the money the mode reaches. At least 1.
    static int TargetStrikeCount(StrikeCountKind kind, int mode, double priceTarget, double anchor,
                                 double step);

    // Keeps the first of each distinct leg vector and orders them by CompareLegVectors.
    static void SortUniqueSpreads(std::vector<OptionSpread>& spreads);
};
