#pragma once
// The little series arithmetic the computed drawing tools need: a
// least-squares fit, the average true range and swing sizes. The chart layer
// sits below the studies' kernels, so the tools carry these few loops
// themselves. Every routine reads DBL_MIN as a missing value and never
// throws.

#include "core/data/Field.h"

// A straight line fitted to the present values of bars a..b, numbered 0, 1,
// 2, ... in bar order (missing bars take no number).
struct LeastSquaresFit
{
    double start = 0;     // the line's value at the first present value
    double slope = 0;     // change per present value
    double deviation = 0; // sqrt(sum of squared residuals / n)
    int count = 0;        // present values used
};

// False, and `fit` untouched, with fewer than two present values: one value
// gives no slope and none gives no line.
bool FitLeastSquares(const COperator& series, int a, int b, LeastSquaresFit& fit);

// The simple average of the true range over the `period` bars ending at
// `bar` (bars with a missing price are passed over); DBL_MIN when the bar's
// own prices are missing or the period is below 1.
double AverageTrueRangeAt(const COperator& high, const COperator& low, const COperator& close, int bar,
                          int period);

// Marks swing highs and lows in two columns of `high.count()` cells (other
// cells DBL_MIN): a high not exceeded within `lookback` bars before and
// `lookAhead` bars after it, and alternately a low not undercut likewise.
// The last `unexamined` bars are not judged. Two highs without a low between
// keep the higher one (and the same for lows).
void MarkSwingPoints(const COperator& high, const COperator& low, std::vector<double>& swingHighs,
                     std::vector<double>& swingLows, int lookback, int lookAhead, int unexamined);

// The average size of the latest swing legs (a swing high to the next swing
// low or the reverse) at or before `bar`, over at most `maxLegs` legs;
// DBL_MIN when there is no leg.
double AverageSwingSize(const std::vector<double>& swingHighs, const std::vector<double>& swingLows, int bar,
                        int maxLegs);
