#pragma once

#include "options/spread/OptionSpread.h"

// The summary figures of a spread at expiration, in currency (break-evens are underlying
// prices). Unlimited amounts are +infinity, missing ones NaN.
//   risk          maximum loss, positive for a loss
//   profit        maximum profit
//   breakEvenUp   upper break-even price
//   breakEvenDown lower break-even price (equal to the upper one where there is one)
//   cost          net cost of opening: > 0 a debit, < 0 a credit
// The formulas follow the spread's stored strategy type; other spreads are evaluated at
// expiration over their strikes. Returns false, with the outputs untouched, when the leg
// count does not fit the stored type or a generically evaluated leg has no price.
// includeStockCost adds the stock leg's cost to the cost of a covered call, collar or
// married put.
bool ComputeSpreadRiskReward(const OptionSpread& spread, double& risk, double& profit, double& breakEvenUp,
                             double& breakEvenDown, double& cost, bool includeStockCost);

// With the stock leg's cost included.
bool CalculateSpreadRiskReward(const OptionSpread& spread, double& risk, double& profit, double& breakEvenUp,
                               double& breakEvenDown, double& cost);

// Without the stock leg's cost.
bool CalculateSpreadRiskRewardNoFlag(const OptionSpread& spread, double& risk, double& profit,
                                     double& breakEvenUp, double& breakEvenDown, double& cost);

// The payoff at expiration evaluated at price 0 and at every strike of the legs as given
// (normalise them first). Legs of different expirations give NaN figures and the cost only.
bool EvaluateExpiryPayoff(const OptionSpread& spread, double& risk, double& profit, double& breakEvenUp,
                          double& breakEvenDown, double& cost);
