#pragma once
// Trend, range and directional kernels of the indicator math library. Conventions
// (inputs, outputs, start and shift, missing values) are those of MovingAverages.h.

#include "core/data/Field.h"

// State of the parabolic stop and reverse, owned by the calling study. The kernel
// leaves it as it stood before the last bar, so that a calculation resumed at the
// last computed index rebuilds that bar.
struct ParabolicState
{
    int direction = 0; // 1 rising (stop below the price), 2 falling (stop above), 0 not yet known
    double acceleration = 0.0;
    double extreme = 0.0; // highest high when rising, lowest low when falling
    double stop = 0.0;    // the stop of the previous bar
    double previousLow = 0.0;
    double previousHigh = 0.0;
};

// +DI, -DI and ADX. The three sums are the study's cells: the smoothed true-range,
// +DM and -DM sums as they stood before the last bar. A resumed call must start at
// the previous call's last computed index.
void CalcDirectionalMovement(const COperator& high, const COperator& low, const COperator& close,
                             CField& plusDI, CField& minusDI, CField& adx, int start, int diPeriod,
                             int adxPeriod, double& trueRangeSum, double& plusDMSum, double& minusDMSum);

// Stop-and-reverse values. A resumed call must start at the previous call's last
// computed index; start 0 resets the state.
void CalcParabolicSAR(const COperator& high, const COperator& low, CField& output, int start,
                      double startAcceleration, double maxAcceleration, double accelerationStep,
                      ParabolicState& state);

// Choppiness 0..100 over n bars, with the true high and true low written into their own outputs.
void CalcChoppiness(const COperator& high, const COperator& low, const COperator& close, CField& choppiness,
                    CField& trueHigh, CField& trueLow, int start, int n);

// Highest upper input, lowest lower input and their middle over the last n bars.
void CalcDonchianChannel(const COperator& upperInput, const COperator& lowerInput, CField& upper,
                         CField& lower, CField& middle, int start, int n, int shift);

// Simple average of the input plus and minus factors times the simple average of the true range.
void CalcKeltnerChannel(const COperator& input, const COperator& high, const COperator& low,
                        const COperator& close, CField& average, CField& trueRangeAverage, CField& upper,
                        CField& lower, int start, int n, double upperFactor, double lowerFactor);

// Heikin-Ashi candles.
void CalcHeikinAshi(const COperator& open, const COperator& high, const COperator& low,
                    const COperator& close, CField& haOpen, CField& haHigh, CField& haLow, CField& haClose,
                    int start);

// (highest high + lowest low) / 2 over the last n bars.
void CalcMidRange(const COperator& high, const COperator& low, CField& output, int start, int n, int shift);

// Conversion and base lines, the two spans displaced to the right and the lagging line
// displaced to the left; the spans need outputs of the bar count + displacement.
void CalcIchimoku(const COperator& high, const COperator& low, const COperator& close, CField& conversion,
                  CField& base, CField& spanA, CField& spanB, CField& lagging, int start,
                  int conversionPeriod, int basePeriod, int spanBPeriod, int displacement);

// Average of up to n present true ranges ending at the bar; DBL_MIN when the bar's true range is missing.
double CalcAverageTrueRange(const COperator& high, const COperator& low, const COperator& close, int bar,
                            int n);
