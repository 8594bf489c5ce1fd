#pragma once
// Which contracts the profile views watch around the money.

#include "options/lists/OptionListIndexed.h"

#include <cstdint>
#include <memory>
#include <set>

// The option of one side whose strike is nearest to the price at the first listed expiration
// not before `expiry`. A call takes the strike just below the price and a put the one just
// above, unless that strike lies more than 2.8 times as far from the price as the strike on
// the other side; a price on a strike takes it, one outside the strikes the nearest end.
// Null when no expiration from `expiry` on is listed or its side holds no option.
std::shared_ptr<OptionDescriptor> NearestStrikeOption(const OptionListIndexed& list, double price,
                                                      std::int32_t expiry, bool isCall);

// Adds to `target` the options of one side and expiration from `strikes` positions below the
// option at exactly `strike` to `strikes` above it (fewer at the ends): at most 2n + 1
// contracts. Nothing when no option has exactly that strike.
void CollectOptionsAroundStrike(const OptionSideIndexed& side, double strike, int strikes,
                                std::set<OptionDescriptor>& target);
