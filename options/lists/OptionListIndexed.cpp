/*
 * Sorts an option table into calls and puts, then by expiration and strike, and finds a default
 * expiration in the result. The constructor feeds the table's entries to AddOption, which creates
 * a side the first time its expiration turns up. The maps are ordered, so a plain walk meets
 * expirations from earliest to latest, which ForEachExpiration and FirstQualifying rely on.
 */
#include "options/lists/OptionListIndexed.h"

#include "core/data/OptionTable.h"

namespace optionlistindexeddetail
{
std::int32_t FirstQualifying(const std::map<std::int32_t, OptionSideIndexedPtr>& sides, std::int32_t time,
                             bool skipWeeklies)
{
    // For time 1000000 the first expiry accepted is 1950400 or later. The subtraction is done in
    // 64 bits, so values far apart cannot overflow.
    for (const auto& [expiry, side] : sides)
        if ((!skipWeeklies || !side->weekly) &&
            static_cast<std::int64_t>(expiry) - time >= DEFAULT_EXPIRATION_LEAD)
            return expiry;
    return 0;
}
} // namespace optionlistindexeddetail

OptionSideIndexed::OptionSideIndexed(bool call, std::int32_t expiration, bool weeklyExpiration)
    : isCall(call), expiry(expiration), weekly(weeklyExpiration)
{
}

void OptionSideIndexed::AddOption(const OptionDescriptor& option)
{
    auto copy = std::make_shared<OptionDescriptor>(option);
    // try_emplace leaves an existing entry alone, so a duplicate strike is settled below: the
    // later entry wins unless it is long-dated.
    const auto [it, inserted] = strikes.try_emplace(option.strike, copy);
    if (!inserted && !copy->longDated)
        it->second = std::move(copy);
}

OptionListIndexed::OptionListIndexed(const COptionTable& table) : symbol(table.underlying)
{
    table.ForEach(
        [this](const OptionDescriptor& option)
        {
            AddOption(option);
            return true;
        });
}

OptionListIndexed::~OptionListIndexed()
{
    calls.clear();
    puts.clear();
}

void OptionListIndexed::AddOption(const OptionDescriptor& option)
{
    auto& sides = option.isCall ? calls : puts;
    auto it = sides.find(option.expiry);
    if (it == sides.end())
        it = sides
                 .emplace(option.expiry,
                          std::make_shared<OptionSideIndexed>(option.isCall, option.expiry, option.weekly))
                 .first;
    it->second->AddOption(option);
}

void OptionListIndexed::ForEachExpiration(const ExpirationVisitor& visit) const
{
    if (!visit)
        return;
    for (const auto& [expiry, side] : calls)
        if (!visit(expiry, side->weekly))
            return;
}

// Puts are searched to the end first: a call expiration answers only when no put one does.
std::int32_t FindFirstExpirationAfter(const OptionListIndexed& list, std::int32_t time, bool skipWeeklies)
{
    const std::int32_t put = optionlistindexeddetail::FirstQualifying(list.puts, time, skipWeeklies);
    if (put != 0)
        return put;
    return optionlistindexeddetail::FirstQualifying(list.calls, time, skipWeeklies);
}
