#pragma once
// Turning-point setups of an oscillator: two engines scan the oscillator, its
// deviation band and one or two confirmation oscillators for long and short setups
// (entry, confirmation levels, targets, stop, regression trigger), and four
// confirmation rules later decide whether a setup reached its level before its stop.
// The oscillator-trend and Elliott-wave turning-point studies keep the setups and the
// engine's tracker between calculations; the study drawing draws them.

#include "core/data/Field.h"

#include <cstdint>
#include <memory>
#include <vector>

// One found setup. Levels and stops are never below 0.
struct TurningPointSetup
{
    std::int32_t direction = 0; // 1 long, -1 short
    std::int32_t bar = -1;      // the setup bar
    // Long: the lower of the lows of the setup bar and the bar before; short: the higher high.
    double reference = 0.0;
    // Long: high of the setup bar + 5 % of (that high - reference); short: low - 5 % of (reference - low).
    double entry = 0.0;
    double firstLevel = 0.0; // reference +- range x first factor (+ long, - short)
    double secondLevel = 0.0;
    double thirdLevel = 0.0;
    double fullLevel = 0.0; // reference +- range
    double stop = 0.0;      // reference -+ stop range x stop factor
    bool confirmed = false; // set by the confirmation rules
    bool finished = false;  // the study's: set when it stops following the setup
    // The regression line of the highs (long) or lows (short) of the N bars before the
    // setup bar, at the setup bar, plus (long) or minus (short) two standard errors, and
    // its slope per bar; DBL_MIN when those bars hold no value.
    double regressionLevel = 0.0;
    double slope = 0.0;
    std::int32_t studyBars[3] = {-1, -1, -1}; // the study's
};

// The engine's state between calculations.
struct TurningPointTracker
{
    std::int32_t direction = 0;           // of the current phase: 1, -1, 0 none
    std::int32_t phaseStart = -1;         // its first bar, -1 none
    std::int32_t previousDirection = 0;   // of the phase before
    std::int32_t previousPhaseStart = -1; // its first bar
    bool armed = false;                   // the oscillator went beyond its arming level in this phase
    double extreme = NO_VALUE;            // the confirmation series' extreme in the phase
    double dip = NO_VALUE;                // its opposite swing
    bool extremeStarted = false;
    bool dipped = false;
    bool recrossSeen = false; // the re-arm option's crossing back inside the band
};

// Phases change where the oscillator crosses zero. Within a phase above zero (below:
// mirrored) a long setup needs: the oscillator armed (above arming factor x deviation),
// the confirmation series A rising above 0 to an extreme of at least aThreshold, dipping
// below 0 and turning up from its dip; then the second series B above bThreshold (and,
// with a ratio, the oscillator above deviation x ratio). With haConfirm the setup bar is
// the first of the three bars from there whose Heikin-Ashi candle rises (falls, short).
// Levels: range = the range series at the bar before the setup bar x rangeFactor; the
// stop from the stop-range series at the bar being processed. haOpen and haClose may be
// null when haConfirm is off; close is not read.
// start 0 resets the tracker and appends to the arrays as given (the study empties them
// first). A resumed call goes back to the start of the previous phase: the setups found
// since then are dropped and found again from fresh inputs, so the arrays equal those
// of a full calculation.
void FindTurningPointSetups(const COperator& oscillator, const COperator& deviation,
                            const COperator& confirmA, const COperator& confirmB, const COperator& high,
                            const COperator& low, const COperator& close, const COperator* haOpen,
                            const COperator* haClose, const COperator& range, const COperator& stopRange,
                            std::vector<TurningPointSetup>& longSetups,
                            std::vector<TurningPointSetup>& shortSetups, int start, double armingFactor,
                            double aThreshold, double ratio, double bThreshold, double firstFactor,
                            double secondFactor, double thirdFactor, double rangeFactor, double stopFactor,
                            bool walkBack, int regressionLength, bool haConfirm,
                            TurningPointTracker& tracker);

// The same with phases that change at the bands +-deviation x phaseFactor instead of
// zero; with the re-arm option, an oscillator that comes back inside the band and goes
// beyond it again starts the phase's search afresh.
void FindTurningPointSetupsAlt(const COperator& oscillator, const COperator& deviation,
                               const COperator& confirmA, const COperator& confirmB, const COperator& high,
                               const COperator& low, const COperator& close, const COperator* haOpen,
                               const COperator* haClose, const COperator& range, const COperator& stopRange,
                               std::vector<TurningPointSetup>& longSetups,
                               std::vector<TurningPointSetup>& shortSetups, int start, double armingFactor,
                               double aThreshold, double ratio, double bThreshold, double phaseFactor,
                               int rearm, double firstFactor, double secondFactor, double thirdFactor,
                               double rangeFactor, double stopFactor, bool walkBack, int regressionLength,
                               bool haConfirm, TurningPointTracker& tracker);

// A rule that decides whether a setup reached its level before its stop, scanning the
// bars after the setup bar up to the horizon (the stop is tested first in every bar).
// With the whole horizon in the data the flag tells whether the level was reached;
// with less, the setup counts as confirmed (still open) unless its stop was hit.
class COTPConfirm
{
public:
    virtual ~COTPConfirm() = default;
    virtual void ConfirmLong(TurningPointSetup& setup, const COperator& high, const COperator& low,
                             const COperator& unused, int horizon) const = 0;
    virtual void ConfirmShort(TurningPointSetup& setup, const COperator& high, const COperator& low,
                              const COperator& unused, int horizon) const = 0;
};

// The second level.
class COTPConfirmConservative : public COTPConfirm
{
public:
    void ConfirmLong(TurningPointSetup& setup, const COperator& high, const COperator& low,
                     const COperator& unused, int horizon) const override;
    void ConfirmShort(TurningPointSetup& setup, const COperator& high, const COperator& low,
                      const COperator& unused, int horizon) const override;
};

// The first level.
class COTPConfirmAggressive : public COTPConfirm
{
public:
    void ConfirmLong(TurningPointSetup& setup, const COperator& high, const COperator& low,
                     const COperator& unused, int horizon) const override;
    void ConfirmShort(TurningPointSetup& setup, const COperator& high, const COperator& low,
                      const COperator& unused, int horizon) const override;
};

// The entry.
class COTPConfirmBar : public COTPConfirm
{
public:
    void ConfirmLong(TurningPointSetup& setup, const COperator& high, const COperator& low,
                     const COperator& unused, int horizon) const override;
    void ConfirmShort(TurningPointSetup& setup, const COperator& high, const COperator& low,
                      const COperator& unused, int horizon) const override;
};

// The regression line: the regression level + slope on the bar after the setup bar,
// growing by the slope with each further bar.
class COTPConfirmRegression : public COTPConfirm
{
public:
    void ConfirmLong(TurningPointSetup& setup, const COperator& high, const COperator& low,
                     const COperator& unused, int horizon) const override;
    void ConfirmShort(TurningPointSetup& setup, const COperator& high, const COperator& low,
                      const COperator& unused, int horizon) const override;
};

// The rule of a confirmation mode: 0 conservative, 1 aggressive, 2 bar, 3 regression;
// null for another code.
std::unique_ptr<COTPConfirm> MakeTurningPointConfirm(int mode);
