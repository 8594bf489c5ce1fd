/*
 * Picks option contracts for the decay view and turns a what-if model into a price and a
 * volatility. The default choice takes an expiration from the chain, then the call strike nearest
 * the last price. The next choice walks outward from the last selected option until it meets a
 * contract not yet selected. Nothing here keeps state; results depend only on the arguments.
 */
#include "views/decay/DecayOptionChoice.h"

#include "core/data/OptionList.h"

#include <algorithm>

namespace
{
constexpr std::int32_t kDecayDefaultHorizon = 5184000; // 60 days
} // namespace

// Strikes must be ascending for the binary search. With 100 and 105, a price of 102 gives 100,
// while 102.5 is equally far from both and gives 105. Prices beyond either end get the end strike.
std::optional<double> NearestStrikeHigherOnTie(const std::vector<double>& strikes, double price)
{
    if (strikes.empty())
        return std::nullopt;
    const auto upper = std::lower_bound(strikes.begin(), strikes.end(), price);
    if (upper == strikes.end())
        return strikes.back();
    if (upper == strikes.begin() || *upper == price)
        return *upper;
    const double below = *(upper - 1);
    return price - below < *upper - price ? below : *upper;
}

std::optional<DecayOptionChoice> ChooseDefaultDecayOption(const COptionList& chain, double lastPrice,
                                                          std::int32_t today)
{
    std::vector<std::int32_t> expirations;
    chain.GetExpirations(expirations, true);
    if (expirations.empty())
        return std::nullopt;
    // Takes the first listed expiration more than 60 days after today, in seconds; exactly 60 days
    // does not qualify. If none does, the front one is used.
    const auto later = std::find_if(expirations.begin(), expirations.end(),
                                    [&](std::int32_t e) { return e > today + kDecayDefaultHorizon; });
    const std::int32_t expiration = later != expirations.end() ? *later : expirations.front();
    std::vector<double> strikes;
    chain.GetStrikesOfSide(strikes, expiration, true);
    const std::optional<double> strike = NearestStrikeHigherOnTie(strikes, lastPrice);
    if (!strike)
        return std::nullopt;
    return DecayOptionChoice{expiration, *strike, true};
}

DecayOptionChoice ChooseNextDecayOption(const COptionList* chain,
                                        const std::vector<DecayCommon::SelectedOption>& selected)
{
    if (!chain || selected.empty())
        return {};
    const DecayCommon::SelectedOption& last = selected.back();
    const bool isCall = last.isCall;

    std::vector<std::int32_t> sideExpirations;
    chain->GetExpirationsOfSide(sideExpirations, isCall, false);
    std::vector<std::int32_t> expirations;
    // The last option's own expiration and later ones are tried before earlier ones, which are
    // then walked backwards.
    for (std::int32_t e : sideExpirations)
        if (e >= last.expiration)
            expirations.push_back(e);
    for (auto it = sideExpirations.rbegin(); it != sideExpirations.rend(); ++it)
        if (*it < last.expiration)
            expirations.push_back(*it);

    // Strikes are compared exactly, and the other side's options don't count as taken.
    auto taken = [&](std::int32_t e, double k) {
        return std::any_of(selected.begin(), selected.end(), [&](const DecayCommon::SelectedOption& s) {
            return s.expiration == e && s.strike == k && s.isCall == isCall;
        });
    };
    for (std::int32_t e : expirations)
    {
        std::vector<double> strikes;
        chain->GetStrikesOfSide(strikes, e, isCall);
        std::vector<double> ordered;
        // With strikes 95, 100, 105, 110 and 105 selected last, calls try 105, 110, 100, 95 and
        // puts 105, 100, 95, 110. As 105 is taken, a call moves to 110, a put to 100.
        if (isCall)
        {
            for (double k : strikes)
                if (k >= last.strike)
                    ordered.push_back(k);
            for (auto it = strikes.rbegin(); it != strikes.rend(); ++it)
                if (*it < last.strike)
                    ordered.push_back(*it);
        }
        else
        {
            for (auto it = strikes.rbegin(); it != strikes.rend(); ++it)
                if (*it <= last.strike)
                    ordered.push_back(*it);
            for (double k : strikes)
                if (k > last.strike)
                    ordered.push_back(k);
        }
        for (double k : ordered)
            if (!taken(e, k))
                return {e, k, isCall};
    }
    return {};
}

double ModelUnderlyingPrice(double referencePrice, const DecayCommon::OptionModel& model)
{
    // From 200, an offset of 5 gives 210 in percent and 205 in dollars.
    return referencePrice + (model.isPercent ? model.priceOffset / 100.0 * referencePrice : model.priceOffset);
}

double ModelVolatility(double baseVolatility, const DecayCommon::OptionModel& model)
{
    // The offset is added, not scaled: 0.20 with 0.05 gives 0.25.
    return baseVolatility + model.volatilityOffset;
}
