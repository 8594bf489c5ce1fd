#pragma once
// A strategy type on an underlying at its current price as concrete option legs: the anchor
// option (FindStrategyAnchorOption) at the first standard expiration at least 11 days out,
// on calls or puts by the strategy, and the generator's spreads of that strategy around the
// anchor's strike. Shared by every window that offers a strategy for a symbol; no state.
//
// Callers set one code in a 52-bit set and try the strike ranges 0 to 4 in turn, stopping at
// the first call that leaves a spread.

#include "core/util/BitArray.h"
#include "options/lists/OptionListIndexed.h"
#include "options/spread/OptionSpread.h"

#include <cstdint>
#include <vector>

// True when the set holds a strategy that is built on calls.
bool IsCallAnchoredStrategySet(const CBitArray& strategies);

// Always true; `out` keeps its contents when no anchor is found (the generator is then not
// called), else holds the generator's spreads. `strikeRange` strikes on each side of the
// anchor; `generatorFlag` (every caller passes 1) asks for monthly back months.
bool BuildStrategyForSymbol(const CBitArray& strategies, const OptionListIndexed& chain, double price,
                            int strikeRange, std::vector<OptionSpread>& out, int generatorFlag,
                            std::int32_t now);

// The first spread of the set's strategies at the nearest strike range 0 to 4 that yields
// one; false, `out` untouched, when none does.
bool BuildFirstStrategyCandidate(const CBitArray& strategies, const OptionListIndexed& chain, double price,
                                 std::int32_t now, OptionSpread& out);
