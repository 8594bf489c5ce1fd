#pragma once
// The options and model values the decay view chooses by itself: the default
// option of a chain, the next option "Add Option" proposes, and the price
// and volatility of a what-if model. Pure functions over a loaded chain
// (whose queries take no lock once it has loaded).

#include "views/decay/DecayCommon.h"

#include <cstdint>
#include <optional>
#include <vector>

class COptionList;

struct DecayOptionChoice
{
    std::int32_t expiration = 0;
    double strike = 0.0;
    bool isCall = true;
};

// The default call: the first non-weekly expiration more than 60 days after
// `today` (else the earliest non-weekly one) and its call strike nearest to
// `lastPrice` (the higher of two equally near). Nothing when the chain has no
// such expiration or that expiration lists no call.
std::optional<DecayOptionChoice> ChooseDefaultDecayOption(const COptionList& chain, double lastPrice,
                                                          std::int32_t today);

// The strike of an ascending list nearest to `price`, the higher one on a tie;
// nothing for an empty list.
std::optional<double> NearestStrikeHigherOnTie(const std::vector<double>& strikes, double price);

// "Add Option": from the last selected option outward (same side; the nearest
// expirations first, strikes in the out-of-the-money direction first), the
// first option that is not selected yet. Expiration 0, strike 0, call when
// there is none.
DecayOptionChoice ChooseNextDecayOption(const COptionList* chain,
                                        const std::vector<DecayCommon::SelectedOption>& selected);

// A model's underlying price from the reference price.
double ModelUnderlyingPrice(double referencePrice, const DecayCommon::OptionModel& model);
// A model's volatility (a fraction) from the option's implied volatility.
double ModelVolatility(double baseVolatility, const DecayCommon::OptionModel& model);
