#pragma once
// The rows of the positions table: positions the broker opened together (equal, non-empty
// correlation key, different position ids) under a group parent row, every other position a
// row of its own.

#include "trading/account/PositionComboGroup.h"

#include <memory>
#include <string>
#include <vector>

// The parent's text: the underlying, then per expiry its code and the strikes of that
// expiry's members ("AAA 21G25 C150/C155"); a stock member adds its symbol. A parent
// without an instrument starts with its first member's symbol.
std::string PositionGroupText(const CTavroPositionRow& parent);

// Under the cache's lock. Sets the grouped flag of every grouped position in `positions`.
std::vector<std::unique_ptr<CTavroPositionRow>> BuildPositionRows(const std::string& accountId,
                                                                  std::vector<BrokerPosition>& positions);
// The rows BuildPositionRows makes for the positions.
int CountPositionRowsOf(const std::vector<BrokerPosition>& positions);
