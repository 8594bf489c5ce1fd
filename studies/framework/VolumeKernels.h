#pragma once
// Volume kernels of the indicator math library: on-balance volume, accumulation/
// distribution, Chaikin money flow, the money-flow index and the two modes of the
// volume analysis, which split each bar's volume into buying and selling volume by
// where the bar stands against standard-deviation bands of the close. Conventions
// (inputs, outputs, start, missing values, periods below 1) are those of
// MovingAverages.h. Sell volumes are written as negative numbers.

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <vector>

// On-balance volume in thousands: the first bar with a price and a volume is the
// reference (no value); each later such bar adds its volume when the price rose,
// subtracts it when it fell. The running total is kept in thousands, so the output
// itself is the state a resumed call continues from.
void CalcOnBalanceVolume(const COperator& volume, const COperator& price, CField& output, int start);

// Cumulative close-location value x volume; a bar with high equal to low, or with a
// missing value, adds nothing and has no value.
void CalcAccumDistribution(const COperator& high, const COperator& low, const COperator& close,
                           const COperator& volume, CField& output, int start);

// Sum of close-location value x volume over sum of volume, over bar a and the complete
// bars before it, n complete bars in all; bars with a missing value are passed over.
// Needs at least one earlier complete bar, so bar 0 never has a value.
void CalcChaikinMoneyFlow(const COperator& high, const COperator& low, const COperator& close,
                          const COperator& volume, CField& output, int start, int n);

// Money-flow index 0..100 over the typical price (high + low + close) / 3: a bar whose
// typical price rose from the previous present one adds typical price x volume to the
// positive flow, a fall to the negative flow; the flows of the last n bars give
// 100 - 100 / (positive / negative + 1). A window without flow has no value.
void CalcMoneyFlowIndex(const COperator& high, const COperator& low, const COperator& close,
                        const COperator& volume, CField& output, int start, int n);

// Volume analysis, mode 0: the simple average of the close over n bars with two pairs
// of sample-deviation bands (k1 and k2 deviations), each bar's volume split by the part
// of its range beyond the bands (weights w1 and w2 for the first and second zone),
// cumulative buy and sell volume restarting on every new day and at the reset bars,
// their net sum and its change over the lookback. Reads high, low, close, volume and
// the bar times of the data set.
void CalcBandRangeVolume(const CDataSet& data, CField& average, CField& firstUpper, CField& secondUpper,
                         CField& firstLower, CField& secondLower, CField& buy, CField& sell,
                         CField& cumulativeBuy, CField& cumulativeSell, CField& netCumulative,
                         CField& netChange, int start, int n, int changeLookback, double k1, double k2,
                         double w1, double w2, const std::vector<int>& resetBars);

// Volume analysis, mode 1: the same bands; each bar's volume weighted by the zone of its
// close (0.6, times w1 or w2 beyond the bands) and by where the close lies in its range,
// as buying on an up close and selling on a down close, halved against the median
// average (a simple average of (high + low) / 2 over the median period, shifted). A bar
// with high equal to low has its close at both ends: all its weighted volume counts.
// The net sum is a rolling sum over the net-sum period, or, with reset bars, a running
// sum that restarts at each of them.
void CalcBandCloseVolume(const CDataSet& data, CField& average, CField& firstUpper, CField& secondUpper,
                         CField& firstLower, CField& secondLower, CField& buy, CField& sell, CField& netSum,
                         CField& net, CField& medianAverage, int start, int n, int medianPeriod,
                         int medianShift, double k1, double k2, double w1, double w2, int netSumPeriod,
                         const std::vector<int>& resetBars);
