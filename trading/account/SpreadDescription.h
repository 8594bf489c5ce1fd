#pragma once
// The chart symbol of a spread: a single leg is its own symbol; several legs make a compound
// symbol, "=" followed by the legs with their signs and multipliers, which the data model
// reads as a synthetic price series. Only the legs' symbols and signed quantities count.
//
// Spreads travel on link channels as a list of texts, one per leg ("<quantity>|<symbol>");
// the chart turns such a list back into its symbol with DescribeLinkedSpreadLegs.

#include "options/spread/OptionSpread.h"

#include <string>
#include <vector>

// Long legs first, then the short ones in their order; legs of quantity 0 are left out
// when any leg is long. A spread of only short legs reads like the same spread held long.
std::string DescribeSpreadLegs(const std::vector<OptionSpread::Leg>& legs);

// One link text per leg.
std::vector<std::string> SpreadLinkList(const OptionSpread& spread);
// The legs a link list carries; texts that are not a leg are skipped.
std::vector<OptionSpread::Leg> LegsFromLinkList(const std::vector<std::string>& list);
// DescribeSpreadLegs of a link list; what the chart view installs as its describer.
std::string DescribeLinkedSpreadLegs(const std::vector<std::string>& list);
