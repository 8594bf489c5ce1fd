#pragma once
// Classic oscillator kernels of the indicator math library: relative strength index,
// rate of change and momentum, stochastic, commodity channel index and Williams %R.
// Conventions (inputs, outputs, start, missing values, periods below 1) are those
// of MovingAverages.h; every output is written at the bar's own index.

#include "core/data/Field.h"

// Wilder's relative strength index, 0..100. Bars 1 .. n - 1 seed the two averages
// (their changes summed and divided by n); the first value stands at bar n. A bar
// without a change (missing, or no present value before it) is skipped. The two
// cells are the study's: the averages as they stood before the last bar, where the
// next call resumes. A flat window (no gain and no loss) has no value: it is left
// missing, as the money-flow index does.
void CalcWilderRSI(const COperator& input, CField& output, int start, int n, double& averageGain,
                   double& averageLoss);

// Percent change against the last present value at or before bar i - n; 0 when that
// value is 0.
void CalcRateOfChange(const COperator& input, CField& output, int start, int n);

// Difference to the last present value at or before bar i - n.
void CalcMomentum(const COperator& input, CField& output, int start, int n);

// Raw %K over the highest high and lowest low of the last %K-period bars (100 when
// they are equal), smoothed %K and %D as sums of the present values of their windows
// divided by the full period. A bar with a missing high, low or close has no values.
void CalcStochastic(const COperator& high, const COperator& low, const COperator& close, CField& rawK,
                    CField& smoothedK, CField& percentD, int start, int kPeriod, int smoothingPeriod,
                    int dPeriod);

// Simple average of the input into `average`, then (x - average) / (0.015 x the mean
// absolute deviation of the window's present values from that average). A zero mean
// deviation leaves the bar missing.
void CalcCCI(const COperator& input, CField& average, CField& cci, int start, int n);

// (close - highest high) x 100 / (highest high - lowest low) over the last n bars,
// -100..0; a zero range leaves the bar missing.
void CalcWilliamsPercentR(const COperator& high, const COperator& low, const COperator& close, CField& output,
                          int start, int n);
