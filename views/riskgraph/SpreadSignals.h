#pragma once
// The key a spread view's quote signal carries with each quote: the
// underlying (no data) or a leg option's {expiry, strike, call flag}.

#include "options/spread/OptionSpread.h"

#include <variant>

namespace SpreadSignals
{
using SpreadSnapshotCriteria = std::variant<std::monostate, LegOptionKeyValue>;

// The underlying for a stock leg, else the leg's option key.
SpreadSnapshotCriteria MakeSnapshotCriteria(const OptionSpread::Leg& leg);
// Same alternative and, for option keys, the same expiry, strike (exactly) and side.
bool LegKeyEquals(const SpreadSnapshotCriteria& a, const SpreadSnapshotCriteria& b);
// Whether the key names the underlying; a key left valueless counts as the underlying.
bool NamesUnderlying(const SpreadSnapshotCriteria& key);

// Map order: the underlying first, then option keys by expiry, strike, puts before calls.
struct SpreadSnapshotCriteriaLess
{
    bool operator()(const SpreadSnapshotCriteria& a, const SpreadSnapshotCriteria& b) const;
};
} // namespace SpreadSignals
