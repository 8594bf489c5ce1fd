/*
 * Picks one option from the call or put side of an indexed chain by where the price falls among
 * the strikes of one expiration. Both searches find the first strike at or above the price, step
 * back to its lower neighbour and weigh the two distances. The anchor search can choose an
 * expiration itself, rejects prices outside the strikes and copies its result out. The
 * at-the-money search needs an exact expiration, falls back to the end strikes and returns the
 * chain's own pointer.
 */
#include "options/lists/StrategyAnchor.h"

#include "core/util/DateTime.h"

#include <cmath>
#include <iterator>

namespace strategyanchordetail
{
// Beyond this many times the other neighbour's distance, the in-the-money neighbour gives way.
constexpr double FAR_NEIGHBOUR_RATIO = 2.8;

const OptionSideIndexed* FindSide(const std::map<std::int32_t, OptionSideIndexedPtr>& sides,
                                  std::int32_t expiry, std::int32_t now)
{
    for (const auto& [sideExpiry, side] : sides)
    {
        // Keys ascend, so with expiry 0 the first match is the nearest one far enough ahead.
        // Widening to 64 bits keeps the subtraction from overflowing.
        if (expiry != 0 ? sideExpiry == expiry
                        : static_cast<std::int64_t>(sideExpiry) - now >= DEFAULT_EXPIRATION_LEAD)
            return side.get();
    }
    return nullptr;
}
} // namespace strategyanchordetail

bool FindStrategyAnchorOption(const OptionListIndexed& list, double price, std::int32_t expiry, bool useCalls,
                              OptionDescriptor& anchor)
{
    return FindStrategyAnchorOption(list, price, expiry, useCalls, anchor, NowLocal());
}

bool FindStrategyAnchorOption(const OptionListIndexed& list, double price, std::int32_t expiry, bool useCalls,
                              OptionDescriptor& anchor, std::int32_t now)
{
    using namespace strategyanchordetail;
    const OptionSideIndexed* side = FindSide(useCalls ? list.calls : list.puts, expiry, now);
    if (side == nullptr || side->strikes.size() < 2)
        return false;

    // The first strike at or above the price is the upper neighbour; a NaN price finds none.
    auto upper = side->strikes.lower_bound(price);
    if (upper == side->strikes.begin() || upper == side->strikes.end() || !(price <= upper->first))
        return false;
    const auto lower = std::prev(upper);

    // With strikes 100 and 105 and a price of 103, the call ratio is 3 / 2 = 1.5, so calls keep
    // 100; at 104 it is 4 / 1 = 4, so they move to 105.
    const double lowerDistance = std::fabs(lower->first - price);
    const double upperDistance = std::fabs(upper->first - price);
    // A price on the upper strike makes the call ratio infinite and the put ratio 0: both
    // sides then take that strike.
    const bool takeUpper = useCalls ? lowerDistance / upperDistance > FAR_NEIGHBOUR_RATIO
                                    : !(upperDistance / lowerDistance > FAR_NEIGHBOUR_RATIO);
    const OptionDescriptor* chosen = (takeUpper ? upper : lower)->second.get();
    if (chosen == nullptr)
        return false;
    anchor = *chosen;
    return true;
}

std::shared_ptr<OptionDescriptor> FindAtTheMoneyOption(const OptionListIndexed& list, double price,
                                                       std::int32_t expiry, bool useCalls)
{
    using namespace strategyanchordetail;
    const auto& sides = useCalls ? list.calls : list.puts;
    // Expiry 0 has no special meaning here; it is looked up like any other key.
    const auto found = sides.find(expiry);
    if (found == sides.end() || found->second == nullptr || found->second->strikes.empty())
        return nullptr;
    const auto& strikes = found->second->strikes;

    auto upper = strikes.lower_bound(price);
    if (upper == strikes.end())
        return std::prev(strikes.end())->second; // above the highest strike, or a NaN price
    // This must precede std::prev, since the first strike has no predecessor; taking an exact
    // match here also keeps both distances below nonzero.
    if (upper->first == price || upper == strikes.begin())
        return upper->second;
    const auto lower = std::prev(upper);
    const double lowerDistance = std::fabs(lower->first - price);
    const double upperDistance = std::fabs(upper->first - price);
    const bool takeUpper = useCalls ? lowerDistance / upperDistance > FAR_NEIGHBOUR_RATIO
                                    : !(upperDistance / lowerDistance > FAR_NEIGHBOUR_RATIO);
    return (takeUpper ? upper : lower)->second;
}
