/*
 * Picks option contracts around the money from sorted strike maps. NearestStrikeOption turns a
 * price into one contract of one side, and CollectOptionsAroundStrike walks the neighbouring
 * strikes by position from an exact strike. Neither keeps state: results go back as a shared
 * pointer or into the caller's set.
 */
#include "views/profiles/OptionStrikeRules.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr double kNearestStrikeRatio = 2.8;
} // namespace

std::shared_ptr<OptionDescriptor> NearestStrikeOption(const OptionListIndexed& list, double price,
                                                      std::int32_t expiry, bool isCall)
{
    const auto& sides = isCall ? list.calls : list.puts;
    const auto entry = sides.lower_bound(expiry);
    if (entry == sides.end() || !entry->second || entry->second->strikes.empty())
        return nullptr;
    const auto& strikes = entry->second->strikes;
    const auto exact = strikes.find(price);
    if (exact != strikes.end())
        return exact->second;
    const auto above = strikes.upper_bound(price);
    if (above == strikes.begin())
        return above->second;
    if (above == strikes.end())
        return std::prev(above)->second;
    const auto below = std::prev(above);
    const double b = below->first;
    const double a = above->first;
    // With strikes 100 and 105, a call at 103.5 gives 3.5 / 1.5 = 2.33 and takes 100; at 104 it
    // gives 4 and takes 105.
    if (isCall)
        return std::fabs((b - price) / (a - price)) <= kNearestStrikeRatio ? below->second : above->second;
    return std::fabs((a - price) / (b - price)) <= kNearestStrikeRatio ? above->second : below->second;
}

void CollectOptionsAroundStrike(const OptionSideIndexed& side, double strike, int strikes,
                                std::set<OptionDescriptor>& target)
{
    const auto& options = side.strikes;
    const auto centre = options.find(strike);
    if (centre == options.end())
        return;
    auto first = centre;
    for (int i = 0; i < strikes && first != options.begin(); ++i)
        --first;
    auto last = centre;
    // One step more than downwards, because `last` is exclusive: for 2 it stops three places past
    // the centre.
    for (int i = 0; i < strikes + 1 && last != options.end(); ++i)
        ++last;
    for (auto it = first; it != last; ++it)
        if (it->second)
            target.insert(*it->second);
}
