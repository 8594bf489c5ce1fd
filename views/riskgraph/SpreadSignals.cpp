/*
 * Turns spread legs into variant keys and gives those keys equality and a map ordering.
 */
#include "views/riskgraph/SpreadSignals.h"

#include <tuple>

namespace SpreadSignals
{
SpreadSnapshotCriteria MakeSnapshotCriteria(const OptionSpread::Leg& leg)
{
    const LegOptionKey key = LegToOptionKey(leg);
    if (!key)
        return std::monostate{};
    return *key;
}

bool LegKeyEquals(const SpreadSnapshotCriteria& a, const SpreadSnapshotCriteria& b)
{
    return a == b;
}

bool NamesUnderlying(const SpreadSnapshotCriteria& key)
{
    // A valueless variant's index is variant_npos, not 0, so it needs its own test.
    return key.valueless_by_exception() || key.index() == 0;
}

bool SpreadSnapshotCriteriaLess::operator()(const SpreadSnapshotCriteria& a,
                                            const SpreadSnapshotCriteria& b) const
{
    const bool aUnderlying = NamesUnderlying(a);
    const bool bUnderlying = NamesUnderlying(b);
    // Two underlyings compare false both ways, so they share one map slot; this also keeps
    // std::get below from throwing.
    if (aUnderlying || bUnderlying)
        return aUnderlying && !bUnderlying;
    const LegOptionKeyValue& x = std::get<LegOptionKeyValue>(a);
    const LegOptionKeyValue& y = std::get<LegOptionKeyValue>(b);
    // Strike matters only when expiries tie, and isCall only when strikes tie too.
    return std::tie(x.expiration, x.strike, x.isCall) < std::tie(y.expiration, y.strike, y.isCall);
}
} // namespace SpreadSignals
