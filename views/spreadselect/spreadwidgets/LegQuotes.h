#pragma once
// What the spread hosts read of a leg's option: its identity for the
// valuation worker and its own price from its quote.

#include "core/data/OptionDescriptor.h"
#include "options/spread/OptionSpread.h"

class CSnapshot;

// The leg's contract as the valuation worker and the feed name it.
OptionDescriptor LegDescriptor(const OptionSpread::Leg& leg);

// The leg's own price from its quote (read under the quote's lock): the mid when both sides
// are there, else one side, else the last; NaN when the quote gives none of them.
double LegQuotePrice(CSnapshot& quote);
