#pragma once
// Swing points and the cycle-adaptive oscillators built on them. A swing high is a
// high that stands above a number of bars on each side (and, optionally, a minimum
// percent above the last swing low); swing lows mirror it. The average spacing of the
// recent swings is a cycle length that the modified RSI, stochastic and money-flow
// index use as their period. Conventions are those of MovingAverages.h.

#include "core/data/Field.h"

// Swing presets (a study parameter): 0 weak, 1 medium, 2 strong.
inline constexpr int SWING_WEAK = 0;
inline constexpr int SWING_MEDIUM = 1;
inline constexpr int SWING_STRONG = 2;

// Marks swing highs and lows: a swing high holds the high in the swing-high column,
// every other bar the missing value; likewise for lows (a bar can be both).
// - A high qualifies when no present high of the left window (leftStrength bars) is
//   above it and none of the right window (rightStrength bars, shorter near the end of
//   the data) is at or above it; lows mirror this.
// - With a minimum percent and both kinds of swing found before, a high must stand that
//   percent above the last swing low (a low that percent below the last swing high).
// - Two highs without a low between them: a later high at or above the earlier one
//   replaces it, a lower one is dropped; lows mirror this.
// - The last excludedBars bars are not judged (the bar still forming).
// Swings near the end are provisional: a resumed call judges again every bar after the
// last swing that lies before start - strength, so it equals a full pass.
// Returns the swing-low column's count.
int FindSwingPoints(const COperator& high, const COperator& low, CField& swingHighs, CField& swingLows,
                    int start, int leftStrength, int rightStrength, int excludedBars, double minimumPercent);

// Strength (bars on each side) and minimum percent move of a preset: medium 13 and 5 %,
// strong 21 and 8 %, any other code 5 and 0.
void GetSwingPreset(int preset, int& strength, double& percent);

// The average spacing of the last `swings` swing bars (a bar with a swing high, a swing
// low or both), counted inclusively (neighbouring bars are 2 apart) and truncated;
// 0 when fewer than two swing bars exist.
int AverageSwingSpacing(const COperator& swingHighs, const COperator& swingLows, int swings);

// The average size of up to moves + 1 alternating moves between swings, walking back
// from the bar; the missing value when there is none.
double AverageSwingMove(const COperator& swingHighs, const COperator& swingLows, int bar, int moves);

// The cycle-adaptive oscillators: swings of the preset's strength on both sides (the
// forming bar excluded), their average spacing over `swings` swing bars as the period of
// the oscillator, and the oscillator itself with that period. They return the cycle. A
// cycle of 0 (fewer than two swings) has no oscillator: its outputs hold missing values
// (the RSI's average cells start again from 0).
int CalcCycleRSI(const COperator& high, const COperator& low, const COperator& input, CField& rsi,
                 CField& swingHighs, CField& swingLows, int start, int preset, int swings,
                 double& averageGain, double& averageLoss);
int CalcCycleStochastic(const COperator& high, const COperator& low, const COperator& close, CField& rawK,
                        CField& smoothedK, CField& percentD, CField& swingHighs, CField& swingLows, int start,
                        int preset, int swings, int smoothingPeriod, int dPeriod);
int CalcCycleMFI(const COperator& high, const COperator& low, const COperator& close, const COperator& volume,
                 CField& mfi, CField& swingHighs, CField& swingLows, int start, int preset, int swings);
