#pragma once
// Trend kernels of the program's own trend studies: the volatility stop, the adaptive
// moving average, the strength-level state machine, the oscillator crossing signals
// and the candle patterns of the three-bar reversals. Conventions (inputs, outputs,
// start, missing values, periods below 1) are those of MovingAverages.h. A signal is
// +1.0 or -1.0; no signal is DBL_MIN.

#include "core/data/Field.h"

// Candle colour codes of the bar patterns: the first series below the second (a rising
// Heikin-Ashi candle), above, or equal; a pattern code of 0 accepts any colour.
inline constexpr int CANDLE_RISING = 1;
inline constexpr int CANDLE_FALLING = 2;
inline constexpr int CANDLE_FLAT = 3;

// Wilder's average true range over n bars (seeded with the simple average of the true
// ranges at the first bar from n - 1 on that has one), and a stop k ATRs from the
// closes: below them in a rising trend (it only rises), above in a falling one; a close
// through the stop turns the trend and the stop jumps to the other side. The signal is
// +1 where the stop is above the close, else -1. The stop starts from the lowest and
// highest of the last m closes at the first bar from max(n, m) - 1 on with an ATR and a
// close. The three cells are the study's: the direction (0 undecided, 1 rising, -1
// falling) and both stops as they stood before the last bar, where the next call resumes.
void CalcVolatilityStop(const COperator& high, const COperator& low, const COperator& close, CField& atr,
                        CField& signal, CField& stop, int start, int n, int m, double k, int& direction,
                        double& upper, double& lower);

// Adaptive moving average: efficiency = |x - x n bars ago| / the sum of the n last
// absolute bar-to-bar changes; smoothing = (efficiency x (fast - slow constant) + slow
// constant)^2 with constants 2 / (period + 1); the average moves by smoothing x
// (x - average). Starts at bar n + 1 from the last present value at or before bar n. A
// bar without change in its window is left missing.
void CalcAdaptiveMA(const COperator& input, CField& output, int start, int n, int fastPeriod, int slowPeriod);

// Strength levels: after the input passes the entry threshold b and comes back inside
// level c, the level c is written while the input stays between -d and c with at most
// one return across zero (mirrored below zero with -c). The state cell (0 neutral,
// 1 above b, 2 positive level, -1 below -b, -2 negative level) and the sub-state cell
// (the zero crossings seen during a level) are the study's, as they stood before the
// last bar. Returns the input count.
int CalcStrengthLevelState(const COperator& input, CField& output, int start, double b, double c, double d,
                           int& state, int& subState);

// +1 where the input crosses above zero (from at or below it on the bar before), -1
// where it crosses below, from start to lastBar inclusive; later bars are missing.
void CalcZeroCrossSignal(const COperator& input, CField& output, int start, int lastBar);

// -1 where a positive input falls back inside f x band from above, +1 where a negative
// one rises back inside -f x band. With confirm, only after an unbroken run of values of
// the same sign before it reached g x their band.
void CalcBandCrossSignal(const COperator& input, const COperator& band, CField& output, int start,
                         int lastBar, double f, bool confirm, double g);

// Zero crosses whose run on the other side reached f x the band: +1 up, -1 down.
void CalcConfirmedZeroCross(const COperator& input, const COperator& band, CField& output, int start,
                            int lastBar, double f);

// Three- and four-bar reversal patterns of the candles (from bar 3): the low of the
// turning bar into "Up" (four-bar turn up), "UpWarningA" (three-bar turn up with a
// lower low) or "UpWarningB"; the high into "Down", "DownWarningA" or "DownWarningB".
// With confirm, upward patterns need oscillator >= upFactor x band and downward ones
// -oscillator >= downFactor x band.
void FindThreeBarReversals(const COperator& open, const COperator& high, const COperator& low,
                           const COperator& close, const COperator& oscillator, const COperator& band,
                           CField& up, CField& upWarningA, CField& upWarningB, CField& down,
                           CField& downWarningA, CField& downWarningB, int start, bool excludeLast,
                           bool confirm, double upFactor, double downFactor);

// Heikin-Ashi colour patterns over bars i - 2, i - 1, i (from bar 2): the value series
// (the Heikin-Ashi low for long, the high for short) is marked where the three colours
// match the codes, with confirm only where oscillator >= factor x band (long) or
// -oscillator >= factor x band (short).
void FindBarPatternLong(const COperator& haOpen, const COperator& haLow, const COperator& haClose,
                        const COperator& oscillator, const COperator& band, CField& output, int start,
                        int codeBefore2, int codeBefore1, int code, bool excludeLast, bool confirm,
                        double factor);
void FindBarPatternShort(const COperator& haOpen, const COperator& haHigh, const COperator& haClose,
                         const COperator& oscillator, const COperator& band, CField& output, int start,
                         int codeBefore2, int codeBefore1, int code, bool excludeLast, bool confirm,
                         double factor);
