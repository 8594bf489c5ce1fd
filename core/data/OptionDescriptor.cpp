#include "core/data/OptionDescriptor.h"

#include <utility>

OptionDescriptor::OptionDescriptor(std::string symbolText, std::string keyText, bool call, double strikePrice,
                                   std::int32_t expiryTime, bool weeklyExpiration, bool longDatedExpiration)
    : symbol(std::move(symbolText)), key(std::move(keyText)), isCall(call), strike(strikePrice),
      expiry(expiryTime), longDated(longDatedExpiration), weekly(weeklyExpiration)
{
}

void OptionDescriptor::Set(std::string symbolText, std::string keyText, bool call, double strikePrice,
                           std::int32_t expiryTime, bool weeklyExpiration, bool longDatedExpiration)
{
    symbol = std::move(symbolText);
    key = std::move(keyText);
    isCall = call;
    strike = strikePrice;
    expiry = expiryTime;
    weekly = weeklyExpiration;
    longDated = longDatedExpiration;
}

bool OptionDescriptor::operator==(const OptionDescriptor& other) const
{
    return isStock == other.isStock && symbol == other.symbol && isCall == other.isCall &&
           strike == other.strike && expiry == other.expiry && longDated == other.longDated &&
           weekly == other.weekly;
}

// The expiration flags are compared long-dated first, then weekly, each set flag first.
// Comparing "either flag set where the other's is clear" instead would let a long-dated and
// a weekly contract each sort before the other, which sorted containers cannot live with.
bool OptionDescriptor::operator<(const OptionDescriptor& other) const
{
    if (isStock != other.isStock)
        return isStock;
    if (expiry != other.expiry)
        return expiry < other.expiry;
    if (strike != other.strike)
        return strike < other.strike;
    if (isCall != other.isCall)
        return isCall;
    if (longDated != other.longDated)
        return longDated;
    return weekly && !other.weekly;
}
