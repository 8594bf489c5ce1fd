#pragma once
// Averaging and series arithmetic of the indicator math library.
//
// Conventions shared by every kernel here and in the other kernel headers:
// - Inputs are any series; outputs are columns written in place, each cell of the
//   computed range receiving a value or the missing value (DBL_MIN), and each
//   output's count set to one past the last index reached. An output too small for
//   that is grown first.
// - start 0 computes from the beginning. A positive start s means the outputs are
//   valid before s and the kernel computes from bar s on; callers pass their last
//   computed index, so the last bar (which live ticks change) is computed again.
//   A resumed calculation gives exactly the values of a full one.
// - shift (non-negative; a negative shift counts as 0) writes the value of bar i at
//   output index i + shift.
// - A period below 1 computes nothing: the outputs hold missing values.

#include "core/data/Field.h"

// Moving-average type codes.
inline constexpr int MA_SIMPLE = 0;
inline constexpr int MA_EXPONENTIAL = 1;
inline constexpr int MA_WEIGHTED = 2;

// Average of the given type; any other type writes nothing and leaves the output's count.
void CalcMovingAverage(const COperator& input, CField& output, int start, int n, int shift, int type);

// Average of the last n present values (missing bars are skipped, not counted);
// nothing is written before the n-th present value.
void CalcSimpleMA(const COperator& input, CField& output, int start, int n, int shift);

// Exponential average, alpha 2 / (n + 1), with bias correction: the first output
// equals the first present input and the correction fades as values accumulate.
void CalcExponentialMA(const COperator& input, CField& output, int start, int n, int shift);

// Weights 1 .. n from the oldest to the newest bar of the window; a missing bar keeps
// its weight in the divisor and adds nothing (so an all-missing window gives 0).
void CalcWeightedMA(const COperator& input, CField& output, int start, int n, int shift);

// Simple average of up to n present values ending at bar i; DBL_MIN when bar i is missing.
double CalcSMAAt(const COperator& series, int i, int n);

// Average by type into average, then envelope = average x factor + average.
void CalcMAEnvelope(const COperator& input, CField& envelope, CField& average, int start, int n, int shift,
                    int type, double factor);

// Two averages of one input with the same type, then first - second.
void CalcPriceOscillator(const COperator& input, CField& difference, CField& firstAverage,
                         CField& secondAverage, int start, int firstPeriod, int firstShift, int secondPeriod,
                         int secondShift, int type);

// MACD line (fast minus slow exponential average), signal line (exponential average
// of the MACD line) and histogram (MACD minus signal); signal and histogram may be null.
void CalcMACD(const COperator& input, CField& macd, CField* signal, CField* histogram, CField& fastAverage,
              CField& slowAverage, int start, int fastPeriod, int slowPeriod, int signalPeriod);

// a - b; a / b and a / b x 100 (missing where b is 0).
void CalcSeriesDifference(const COperator& a, const COperator& b, CField& output, int start);
void CalcSeriesRatio(const COperator& a, const COperator& b, CField& output, int start);
void CalcSeriesPercentRatio(const COperator& a, const COperator& b, CField& output, int start);

// Sum of the present values of the last n bars (0 when all are missing).
void CalcRollingSum(const COperator& input, CField& output, int start, int n);

// (high + low) x 0.5 and (high + low + close) / 3.
void CalcMedianPrice(const COperator& high, const COperator& low, CField& output, int start);
void CalcTypicalPrice(const COperator& high, const COperator& low, const COperator& close, CField& output,
                      int start);

// Display name of a price field code 0..7 ("Open" .. "OpenInt"); empty for other codes.
const char* PriceFieldName(int code);
