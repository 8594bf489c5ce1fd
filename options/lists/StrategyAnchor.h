#pragma once

#include "core/data/OptionDescriptor.h"
#include "options/lists/OptionListIndexed.h"

#include <cstdint>
#include <memory>

// The option a strategy is built around: on one side of a chain, the strike next to the
// price at a given expiration, or at the first expiration at least 11 days after now when
// the expiration is 0.
//
// Between the strikes lower < price <= upper the in-the-money neighbour is taken (lower for
// calls, upper for puts) unless it is more than 2.8 times as far from the price as the other
// neighbour. Fails when the side has no such expiration, when the price lies at or below the
// lowest strike or above the highest (an unset price, DBL_MIN, included), or when the
// expiration has fewer than two strikes; the anchor is then left as it was. Reads the chain
// only, holds no state and takes no lock.
bool FindStrategyAnchorOption(const OptionListIndexed& list, double price, std::int32_t expiry, bool useCalls,
                              OptionDescriptor& anchor);
// The same with the local time given, so that the 11-day rule can be checked at its edge.
bool FindStrategyAnchorOption(const OptionListIndexed& list, double price, std::int32_t expiry, bool useCalls,
                              OptionDescriptor& anchor, std::int32_t now);

// The at-the-money option of one expiration and side: the strike equal to the price, else
// the lowest strike below the chain, the highest above it, and between the strikes
// lower < price < upper the in-the-money neighbour unless it is more than 2.8 times as far
// from the price as the other (calls take lower, puts upper). Null when the side has no such
// expiration or it holds no strikes. Reads the chain only.
std::shared_ptr<OptionDescriptor> FindAtTheMoneyOption(const OptionListIndexed& list, double price,
                                                       std::int32_t expiry, bool useCalls);
