/*
 * Checks the numbers behind a decay curve, from the price of one day to the marks set on a
 * finished curve. An option's days are split into segments, a few of which are computed at once
 * while the rest are ordered for later refinement. Interpolation fills the days not yet computed,
 * and the sweet spot is then read from the theta of the series. The helpers build curves from
 * simple numbers, so the expected results can be worked out by hand.
 */
#include "core/util/DateTime.h"
#include "core/util/InterestRate.h"
#include "options/pricing/OptionValue.h"
#include "views/decay/DecayComputation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace decay_computation_test
{
using DecayCommon::DataPoint;

constexpr std::int32_t kDay = SECONDS_PER_DAY;
// Rounded down to a whole number of days, so that expiry minus n days stays on a day boundary.
// With 86400 seconds to a day, 64000 is taken off and 1899936000 remains.
constexpr std::int32_t kExpiry = 1900000000 - 1900000000 % kDay;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Drops the times and keeps the order, so that a test can compare a sequence of segments with a
// plain list of days.
std::vector<int> Days(const std::vector<DecayTask::segment>& list)
{
    std::vector<int> days;
    for (const auto& s : list)
        days.push_back(s.daysToExpiration);
    return days;
}

// A curve of one field: day index (before expiry) -> value.
std::map<std::int32_t, DataPoint> ThetaCurve(const std::vector<std::pair<int, double>>& values)
{
    std::map<std::int32_t, DataPoint> points;
    for (auto [day, theta] : values)
    {
        DataPoint point;
        point.theta = theta;
        point.value = theta;
        // Day 3 gets the key 3 * kDay, so keys rise with the day number. A day given twice would
        // keep its first value.
        points.emplace(day * kDay, point);
    }
    return points;
}

// The interest rate is shared by the whole process. The fixture sets it to 3 percent for each test
// and puts the earlier rate back, so that no other test sees the change.
class DecayPointTest : public testing::Test
{
protected:
    void SetUp() override
    {
        previousRate = GetInterestRatePercent();
        SetInterestRatePercent(3.0);
    }
    void TearDown() override { SetInterestRatePercent(previousRate); }
    double previousRate = 0.0;
};

TEST_F(DecayPointTest, LastDayIsIntrinsicValue)
{
    struct Case
    {
        const char* name;
        bool isCall;
        double underlying;
        double value;
        double delta;
    };
    // With the strike at 100 a call at 105 is worth 105 - 100 = 5 and a put at 92 is worth 100 -
    // 92 = 8. Delta is 1 or -1 in the money and 0 outside.
    const Case cases[] = {
        {"call in the money", true, 105.0, 5.0, 1.0},
        {"call out of the money", true, 95.0, 0.0, 0.0},
        {"put in the money", false, 92.0, 8.0, -1.0},
        {"put out of the money", false, 101.0, 0.0, 0.0},
    };
    for (const Case& c : cases)
    {
        const DataPoint p = ComputeDecayPoint(100.0, c.isCall, c.underlying, 0, 0.3);
        EXPECT_DOUBLE_EQ(p.value, c.value) << c.name;
        EXPECT_DOUBLE_EQ(p.delta, c.delta) << c.name;
        EXPECT_EQ(p.gamma, 0.0) << c.name;
        EXPECT_EQ(p.theta, 0.0) << c.name;
        EXPECT_EQ(p.vega, 0.0) << c.name;
        EXPECT_EQ(p.rho, 0.0) << c.name;
    }
    // Exactly at the strike delta jumps, so gamma has no value there and must be NaN, while value
    // and theta stay 0.
    const DataPoint atTheMoney = ComputeDecayPoint(100.0, false, 100.0, 0, 0.3);
    EXPECT_EQ(atTheMoney.value, 0.0);
    EXPECT_TRUE(std::isnan(atTheMoney.gamma));
    EXPECT_EQ(atTheMoney.theta, 0.0);
}

TEST_F(DecayPointTest, LaterDaysComeFromTheTreeAtTheLoginRate)
{
    for (bool isCall : {true, false})
    {
        // The tree is called directly for comparison. It takes the underlying (52) before the
        // strike (50), the other way round from ComputeDecayPoint, and the fixture's 3 percent as
        // the fraction 0.03.
        OptionModelResult expected;
        const double value =
            OptionValueBinomial("a", isCall ? "c" : "p", 52.0, 50.0, 30.0, 0.03, 0.0, 0.0, 0.35, &expected);
        const DataPoint p = ComputeDecayPoint(50.0, isCall, 52.0, 30, 0.35);
        EXPECT_DOUBLE_EQ(p.value, value);
        EXPECT_DOUBLE_EQ(p.delta, expected.delta);
        EXPECT_DOUBLE_EQ(p.gamma, expected.gamma);
        EXPECT_DOUBLE_EQ(p.theta, expected.theta);
        EXPECT_DOUBLE_EQ(p.vega, expected.vega);
        EXPECT_DOUBLE_EQ(p.rho, expected.rho);
    }
}

TEST_F(DecayPointTest, InputsThePricerRefusesGiveNaNRatherThanThrow)
{
    // Ten days are left, so the pricer is asked and the last day's intrinsic rule does not apply.
    for (double volatility : {0.0, -0.2})
    {
        const DataPoint p = ComputeDecayPoint(50.0, true, 52.0, 10, volatility);
        EXPECT_TRUE(std::isnan(p.value));
        EXPECT_TRUE(std::isnan(p.theta));
    }
    EXPECT_TRUE(std::isnan(ComputeDecayPoint(50.0, true, -1.0, 10, 0.3).value));
}

TEST(DecaySegmentsTest, ThirtyDaysComputeBothEndsAndACoarseShapeFirst)
{
    std::vector<DecayTask::segment> list = DecayTask::BuildSegments(30, kExpiry);
    // Both ends count: 30 days before expiration plus the expiration day make 31 segments.
    ASSERT_EQ(list.size(), 31u);
    EXPECT_EQ(list.front().time, kExpiry - 30 * kDay);
    EXPECT_EQ(list.back().time, kExpiry);

    // The call moves segments out of `list`: 13 are taken and 18 remain. First come the two days
    // at each end, then 15, 8, 5, 3 and 2, each about halfway between day 1 and the one before,
    // and last the gaps up to day 9.
    const auto early = DecayTask::TakeEarlySegments(list);
    EXPECT_EQ(Days(early), (std::vector<int>{0, 1, 30, 29, 15, 8, 5, 3, 2, 4, 6, 7, 9}));
    EXPECT_EQ(list.size(), 18u);
    // The list started with the farthest day in front. What remains must run the other way, from
    // the nearest day up.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.daysToExpiration < b.daysToExpiration;
    }));
}

TEST(DecaySegmentsTest, ShortSeriesAreComputedWhollyAtOnce)
{
    // Zero days still mean one segment, the expiration day itself.
    for (int days : {0, 1, 3})
    {
        std::vector<DecayTask::segment> list = DecayTask::BuildSegments(days, kExpiry);
        const auto early = DecayTask::TakeEarlySegments(list);
        EXPECT_EQ(early.size(), static_cast<std::size_t>(days + 1)) << days;
        EXPECT_TRUE(list.empty()) << days;
    }
}

TEST(DecaySegmentsTest, RefinementHalvesTheWidestStretchFirst)
{
    std::vector<DecayTask::segment> list = DecayTask::BuildSegments(30, kExpiry);
    DecayTask::TakeEarlySegments(list);
    // Ordered on a copy, so that the untouched list can serve for the comparison at the end.
    std::vector<DecayTask::segment> ordered = list;
    DecayTask::OrderForRefinement(ordered);
    const std::vector<int> days = Days(ordered);
    // 10..28 (with 15 already known) is one stretch between 9 and 29: its
    // middle comes first, then the middles of its halves.
    ASSERT_EQ(days.size(), 18u);
    // 19 is the middle of 9 and 29, 14 the middle of 9 and 19, and 24 the middle of 19 and 29.
    EXPECT_EQ(days[0], 19);
    EXPECT_EQ(days[1], 14);
    EXPECT_EQ(days[2], 24);
    const std::vector<int> listed = Days(list);
    // Multisets ignore the order but still show a day that was lost or listed twice.
    std::multiset<int> before(listed.begin(), listed.end());
    std::multiset<int> after(days.begin(), days.end());
    EXPECT_EQ(before, after);
}

TEST(DecayInterpolationTest, EveryDayGetsAValueAndComputedDaysKeepTheirs)
{
    // Days 2 and 5 are left out. Each has a computed day on both sides, which the bounds below
    // rely on.
    const auto points = ThetaCurve({{0, -0.50}, {1, -0.40}, {3, -0.25}, {4, -0.21}, {6, -0.15}});
    for (const auto& [time, point] : points)
        EXPECT_EQ(InterpolateCurve(points, DecayCommon::Theta, time), point.theta);
    for (int day : {2, 5})
    {
        const double v = InterpolateCurve(points, DecayCommon::Theta, day * kDay);
        EXPECT_TRUE(std::isfinite(v)) << day;
        const double lo = FieldOf(points.at((day - 1) * kDay), DecayCommon::Theta);
        const double hi = FieldOf(points.at((day + 1) * kDay), DecayCommon::Theta);
        EXPECT_GE(v, std::min(lo, hi)) << day;
        EXPECT_LE(v, std::max(lo, hi)) << day;
    }
}

TEST(DecayInterpolationTest, LocalExtremeTakesAFlatSlopeAndStaysInRange)
{
    // Day 2 is a peak: between days 2 and 4 the curve must start flat at the
    // peak and never rise above it or fall below day 4.
    const auto points = ThetaCurve({{0, 1.0}, {2, 3.0}, {4, 2.0}, {6, 2.5}});
    const double nearPeak = InterpolateCurve(points, DecayCommon::Theta, 2 * kDay + kDay / 4);
    // The chord falls by 1 over two days. A quarter of a day is an eighth of that, so the chord
    // stands at 2.875.
    const double linear = 3.0 - 0.125 * 1.0;
    EXPECT_GT(nearPeak, linear); // a flat start stays above the chord
    // Steps of an eighth of a day, from 1 to 15, cover the inside of the stretch without its two
    // ends.
    for (int step = 1; step < 16; ++step)
    {
        const double v = InterpolateCurve(points, DecayCommon::Theta, 2 * kDay + step * kDay / 8);
        EXPECT_LE(v, 3.0);
        EXPECT_GE(v, 2.0);
    }
}

TEST(DecayInterpolationTest, EdgesAreLinearAndNaNBreaksOnlyItsNeighbourhood)
{
    const auto two = ThetaCurve({{2, 1.0}, {4, 3.0}});
    EXPECT_DOUBLE_EQ(InterpolateCurve(two, DecayCommon::Theta, 3 * kDay), 2.0);
    // Outside the points the line simply goes on. The slope is 1 per day, so day 0 gives 1 - 2 =
    // -1 and day 5 gives 3 + 1 = 4.
    EXPECT_DOUBLE_EQ(InterpolateCurve(two, DecayCommon::Theta, 0), -1.0);
    EXPECT_DOUBLE_EQ(InterpolateCurve(two, DecayCommon::Theta, 5 * kDay), 4.0);
    // An empty curve reads as 0, and a single point lends its value to other days.
    EXPECT_EQ(InterpolateCurve({}, DecayCommon::Theta, 0), 0.0);
    EXPECT_EQ(InterpolateCurve(ThetaCurve({{1, 7.0}}), DecayCommon::Theta, 0), 7.0);

    const auto gap = ThetaCurve({{0, 1.0}, {2, kNaN}, {4, 3.0}, {6, 4.0}, {8, 5.0}, {10, 6.0}});
    // Days 1 and 3 touch the NaN at day 2. Day 7 lies between 6 and 8, whose outer neighbours 4
    // and 10 are finite too, so it must get a number.
    EXPECT_TRUE(std::isnan(InterpolateCurve(gap, DecayCommon::Theta, 1 * kDay)));
    EXPECT_TRUE(std::isnan(InterpolateCurve(gap, DecayCommon::Theta, 3 * kDay)));
    EXPECT_TRUE(std::isfinite(InterpolateCurve(gap, DecayCommon::Theta, 7 * kDay)));
}

// A daily curve whose theta falls steadily towards expiration.
DecayCommon::SeriesValue FallingThetaSeries(int days)
{
    DecayCommon::SeriesValue series;
    for (int n = days; n >= 0; --n)
    {
        DataPoint point;
        // Theta runs from -1/61 at 60 days out to -1 on the expiration day, so thresholds can be
        // solved for n by hand.
        point.theta = -1.0 / (n + 1.0);
        series.points.emplace(kExpiry - n * kDay, point);
    }
    return series;
}

TEST(DecaySweetSpotTest, ShortCurvesHaveNoneAndLongOnesAWindowBeforeTheRule)
{
    struct Case
    {
        int days;
        DecayCommon::SweetSpot mode;
        bool found;
    };
    const Case cases[] = {
        {19, DecayCommon::Normal, false}, // 20 points
        {23, DecayCommon::Early, false},  // 24 points
        {20, DecayCommon::Normal, false}, // only the 20th day itself is looked at
        {60, DecayCommon::Normal, true},
        {60, DecayCommon::Early, true},
    };
    for (const Case& c : cases)
    {
        DecayCommon::SeriesValue series = FallingThetaSeries(c.days);
        // A value other than 0 beforehand proves that a search without a result clears both fields
        // and does not just leave them alone.
        series.sweetSpotStart = series.sweetSpotEnd = 123;
        ComputeSweetSpot(series, c.mode);
        EXPECT_EQ(series.sweetSpotStart != 0, c.found) << c.days;
        EXPECT_EQ(series.sweetSpotEnd != 0, c.found) << c.days;
    }

    // Normal on 60 days: x = theta 20 days out = -1/21; the start is the
    // first day (walking back) with theta >= 0.63 x, the end the first with
    // theta >= 0.75 x: days 33 and 27 before expiration.
    DecayCommon::SeriesValue series = FallingThetaSeries(60);
    ComputeSweetSpot(series, DecayCommon::Normal);
    // 0.63 x is -0.03: day 32 has -1/33 = -0.0303, still below it, and day 33 has -1/34 = -0.0294.
    // For the end, -1/28 at day 27 equals 0.75 x, so equality has to count.
    EXPECT_EQ(series.sweetSpotStart, kExpiry - 33 * kDay);
    EXPECT_EQ(series.sweetSpotEnd, kExpiry - 27 * kDay);
    // Early looks from 24 days out with 0.6: -1/25 -> day 41.
    ComputeSweetSpot(series, DecayCommon::Early);
    // The threshold is -0.024: day 40 has -1/41 = -0.0244 and day 41 has -1/42 = -0.0238. The
    // second run replaces the marks of the first.
    EXPECT_EQ(series.sweetSpotStart, kExpiry - 41 * kDay);
}

TEST(DecaySweetSpotTest, NaNThetaFindsNothing)
{
    DecayCommon::SeriesValue series = FallingThetaSeries(30);
    // A >= comparison with NaN is false, so no day can pass a threshold and both marks end at 0.
    for (auto& [time, point] : series.points)
        point.theta = kNaN;
    ComputeSweetSpot(series, DecayCommon::Normal);
    EXPECT_EQ(series.sweetSpotStart, 0);
    EXPECT_EQ(series.sweetSpotEnd, 0);
}
} // namespace decay_computation_test
