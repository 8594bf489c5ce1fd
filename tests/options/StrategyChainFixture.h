#pragma once

#include "core/data/OptionTable.h"
#include "core/util/NumberText.h"
#include "options/lists/OptionListIndexed.h"
#include "options/spread/OptionSpread.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace strategychainfixture
{
// Expirations of the hand-made chains, a week apart, in local seconds.
constexpr std::int32_t E0 = 1718409600;
constexpr std::int32_t E1 = E0 + 7 * 86400;
constexpr std::int32_t E2 = E0 + 14 * 86400;
constexpr std::int32_t E3 = E0 + 21 * 86400;

inline std::vector<double> Strikes(double from, double to, double by)
{
    std::vector<double> strikes;
    for (double strike = from; strike <= to + 1e-9; strike += by)
        strikes.push_back(strike);
    return strikes;
}

// A hand-made chain of the underlying "XYZ". Strikes in option symbols are zero-padded, so
// symbols of one side and expiration sort as their strikes do.
// "XYZ/<expiration><C|P><strike as 0000.000>", written without the locale.
inline std::string OptionSymbolText(std::int32_t expiration, bool isCall, double strike)
{
    std::string price = NumberToText(strike, 3);
    if (price.size() < 8)
        price.insert(0, 8 - price.size(), '0');
    return "XYZ/" + std::to_string(expiration) + (isCall ? 'C' : 'P') + price;
}

class Chain
{
public:
    Chain()
    {
        COptionTable empty;
        empty.underlying = "XYZ";
        m_list = std::make_shared<OptionListIndexed>(empty);
    }

    Chain& Calls(std::int32_t expiration, const std::vector<double>& strikes, bool weekly = false)
    {
        return Add(true, expiration, strikes, weekly);
    }
    Chain& Puts(std::int32_t expiration, const std::vector<double>& strikes, bool weekly = false)
    {
        return Add(false, expiration, strikes, weekly);
    }
    Chain& Both(std::int32_t expiration, const std::vector<double>& strikes, bool weekly = false)
    {
        return Calls(expiration, strikes, weekly).Puts(expiration, strikes, weekly);
    }

    const OptionListIndexed& List() const { return *m_list; }
    std::shared_ptr<const OptionListIndexed> Shared() const { return m_list; }

    const OptionSideIndexed& Side(bool isCall, std::int32_t expiration) const
    {
        return *(isCall ? m_list->calls : m_list->puts).at(expiration);
    }

private:
    Chain& Add(bool isCall, std::int32_t expiration, const std::vector<double>& strikes, bool weekly)
    {
        for (const double strike : strikes)
        {
            const std::string symbol = OptionSymbolText(expiration, isCall, strike);
            m_list->AddOption(
                OptionDescriptor(symbol, "K:" + symbol, isCall, strike, expiration, weekly, false));
        }
        return *this;
    }

    std::shared_ptr<OptionListIndexed> m_list; // copies share one list
};

// "3: C100+1 C105/1-1": the type, then each leg's side, strike, expiration (index into E0..E3,
// left out for E0) and quantity; a stock leg is "S".
inline std::string Describe(const OptionSpread& spread)
{
    static const std::map<std::int32_t, int> index = {{E0, 0}, {E1, 1}, {E2, 2}, {E3, 3}};
    std::string text = std::to_string(spread.strategyType) + ":";
    for (const OptionSpread::Leg& leg : spread.legs)
    {
        char part[64];
        if (leg.isStock)
            std::snprintf(part, sizeof part, " S%+d", leg.quantity);
        else
        {
            const auto found = index.find(leg.expiration);
            const int at = found == index.end() ? -1 : found->second;
            char where[16] = "";
            if (at != 0)
                std::snprintf(where, sizeof where, "/%d", at);
            std::snprintf(part, sizeof part, " %c%g%s%+d", leg.isCall ? 'C' : 'P', leg.strike, where,
                          leg.quantity);
        }
        text += part;
    }
    return text;
}

inline std::vector<std::string> Describe(const std::vector<OptionSpread>& spreads)
{
    std::vector<std::string> texts;
    for (const OptionSpread& spread : spreads)
        texts.push_back(Describe(spread));
    return texts;
}
} // namespace strategychainfixture
