/*
 * Turns a set of strategy codes into concrete option spreads for one underlying. It picks an
 * expiration, finds an anchor option on calls or puts, and has the generator build spreads around
 * the anchor's strike. BuildFirstStrategyCandidate repeats this with a growing strike range until
 * a spread appears.
 */
#include "trading/StrategyLegs.h"

#include "options/lists/StrategyAnchor.h"
#include "options/spread/StrategyGenerator.h"
#include "options/spread/StrategyType.h"

namespace strategylegs_detail
{
// Codes whose first option is a call; 14 is a classification code without a catalogue row.
constexpr std::int32_t CallAnchoredCodes[] = {3,  5,  6,  7,  8,  12, 14, 16, 18, 20, 22, 23, 25,
                                              27, 29, 30, 31, 32, 33, 36, 39, 40, 41, 44, 46};
} // namespace strategylegs_detail

bool IsCallAnchoredStrategySet(const CBitArray& strategies)
{
    // One call-based code is enough, so a mixed set is anchored on calls as a whole.
    for (const std::int32_t code : strategylegs_detail::CallAnchoredCodes)
        if (strategies.TestBit(code))
            return true;
    return false;
}

bool BuildStrategyForSymbol(const CBitArray& strategies, const OptionListIndexed& chain, double price,
                            int strikeRange, std::vector<OptionSpread>& out, int generatorFlag,
                            std::int32_t now)
{
    // Zero means that no expiration was found; the search is then repeated with its last argument
    // false.
    std::int32_t expiration = FindFirstExpirationAfter(chain, now, true);
    if (expiration == 0)
        expiration = FindFirstExpirationAfter(chain, now, false);
    const bool useCalls = IsCallAnchoredStrategySet(strategies);
    OptionDescriptor anchor;
    if (!FindStrategyAnchorOption(chain, price, expiration, useCalls, anchor, now))
        return true;
    const std::vector<std::int32_t> expirations{expiration};
    StrategyGenerator::Generate(strategies, chain, expirations, anchor.strike, strikeRange, 0.01, WALK_BOTH,
                                out, generatorFlag != 0);
    return true;
}

bool BuildFirstStrategyCandidate(const CBitArray& strategies, const OptionListIndexed& chain, double price,
                                 std::int32_t now, OptionSpread& out)
{
    for (int range = 0; range <= 4; ++range)
    {
        // A new list for each range matters: the call returns true even without an anchor, so
        // emptiness is the only sign of failure.
        std::vector<OptionSpread> candidates;
        BuildStrategyForSymbol(strategies, chain, price, range, candidates, 1, now);
        if (!candidates.empty())
        {
            out = candidates.front();
            return true;
        }
    }
    return false;
}
