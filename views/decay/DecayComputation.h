#pragma once
// The arithmetic of the decay curves, free of windows and threads: one point
// of a series, the order in which a series' days are computed, the daily
// curve interpolated from the days computed so far, and its sweet spot.
// Every function here may run on any thread.

#include "views/decay/DecayCommon.h"

#include <cstdint>
#include <vector>

namespace DecayTask
{
// One day of a series: `daysToExpiration` days before expiration, at `time`.
struct segment
{
    int daysToExpiration = 0;
    std::int32_t time = 0;
};

// The segments for days = `days` down to 0 (days + 1, ordered by increasing
// time); none for a negative count.
std::vector<segment> BuildSegments(int days, std::int32_t expiration);

// Takes out of `list` the days computed at once so that a curve shows both
// ends and a coarse shape immediately (at most 13), and returns them in the
// order taken. `list` keeps the rest, ordered by increasing days.
std::vector<segment> TakeEarlySegments(std::vector<segment>& list);

// Orders `list` coarse to fine: each next day halves the widest stretch of
// days not computed yet (ties go to the earlier stretch).
void OrderForRefinement(std::vector<segment>& list);

// A task pushes a notice after this many points, and at its end.
constexpr int kPointsPerNotice = 21;
} // namespace DecayTask

// The value and greeks of an American option `days` days before expiration
// at underlying `underlying` and volatility `volatility` (a fraction), at the
// process-wide interest rate. On the last day (days <= 0) the intrinsic value
// with a delta of 1 in the money and no other greeks, except that exactly at
// the money gamma is NaN. Inputs the pricer cannot value give NaN in every
// field; nothing is thrown.
DecayCommon::DataPoint ComputeDecayPoint(double strike, bool isCall, double underlying, int days,
                                         double volatility);

// The value at `x` of one field of a curve through `points` (ordered by
// time): clamped cubic Hermite between the two points around x, linear
// outside the points and with only two; NaN where a value it needs is not
// finite. At a point's own time the point's value is returned as it is.
double InterpolateCurve(const std::map<std::int32_t, DecayCommon::DataPoint>& points, int field, double x);

// The same over one field prepared once, for many values of x.
class DecayInterpolator
{
public:
    DecayInterpolator(const std::map<std::int32_t, DecayCommon::DataPoint>& points, int field);
    double At(double x) const;

private:
    struct Knot
    {
        double x;
        double y;
    };
    std::vector<Knot> m_curve;
};

// Writes into `curve` one point per day for the `days` + 1 days up to
// `expiration`, interpolated through `points`. A curve that already holds
// those days is rewritten in place (no allocation); any other is rebuilt.
void FillDailyCurve(const std::map<std::int32_t, DecayCommon::DataPoint>& points, std::int32_t expiration, int days,
                    std::map<std::int32_t, DecayCommon::DataPoint>& curve);
// Whether `curve` holds exactly the `days` + 1 days up to `expiration`.
bool IsDailyCurveOf(const std::map<std::int32_t, DecayCommon::DataPoint>& curve, std::int32_t expiration, int days);

// Finds the sweet-spot window of a daily curve (one point per day up to
// expiration) by the rule of `mode`, writing sweetSpotStart and sweetSpotEnd
// (0 for none).
void ComputeSweetSpot(DecayCommon::SeriesValue& series, DecayCommon::SweetSpot mode);

// Whole days from `today` (a day start) to `time`; 0 when it is not later.
int DaysBetween(std::int32_t today, std::int32_t time);
