#include "views/riskgraph/curves/ConstrainedSpline5.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace constrainedsplinetest
{
using Spline = ConstrainedSpline5<double, double>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Spline Over(std::initializer_list<std::pair<const double, double>> points, double spacing = 1e-6)
{
    return Spline([](const double& y) { return y; }, std::make_shared<const std::map<double, double>>(points),
                  spacing);
}

// The cubic through (x0, y0) and (x1, y1) with slopes s0 and s1 there.
double Hermite(double x0, double y0, double x1, double y1, double s0, double s1, double x)
{
    const double h = x1 - x0;
    const double t = (x - x0) / h;
    return (2 * t * t * t - 3 * t * t + 1) * y0 + (t * t * t - 2 * t * t + t) * h * s0 +
           (-2 * t * t * t + 3 * t * t) * y1 + (t * t * t - t * t) * h * s1;
}

// The harmonic mean of two secants.
double Harmonic(double a, double b)
{
    return 2 / (1 / a + 1 / b);
}

struct Case
{
    const char* name;
    Spline spline;
    double x;
    double expected;
};

TEST(ConstrainedSplineTest, ValuesBetweenAndBeyondTheSamples)
{
    const Spline rising = Over({{0, 0}, {1, 1}, {2, 3}, {3, 6}});
    const std::vector<Case> cases = {
        {"no points", Over({}), 5, 0},
        {"one point", Over({{2, 7}}), -100, 7},
        {"two points interpolate", Over({{0, 0}, {2, 4}}), 1.5, 3},
        {"below the first extrapolates", rising, -1, -1},
        {"above the last extrapolates", rising, 4, 9},
        {"on a sample", rising, 2, 3},
        {"harmonic slopes inside", rising, 1.5, Hermite(1, 1, 2, 3, Harmonic(1, 2), Harmonic(2, 3), 1.5)},
        // No left neighbour at the first point: 1.5 secants less half the right slope.
        {"first interval", rising, 0.5, Hermite(0, 0, 1, 1, 1.5 - 0.5 * Harmonic(1, 2), Harmonic(1, 2), 0.5)},
        {"last interval", rising, 2.5, Hermite(2, 3, 3, 6, Harmonic(2, 3), 4.5 - 0.5 * Harmonic(2, 3), 2.5)},
        // Secants changing sign at both ends: flat there.
        {"zigzag", Over({{0, 0}, {1, 1}, {2, 0}, {3, 1}}), 1.25, Hermite(1, 1, 2, 0, 0, 0, 1.25)},
        {"flat secant", Over({{0, 1}, {1, 1}, {2, 3}, {3, 4}}), 1.5,
         Hermite(1, 1, 2, 3, 0, Harmonic(2, 1), 1.5)},
        {"sample not finite", Over({{0, 0}, {1, NaN}, {2, 2}, {3, 3}}), 0.5, NaN},
        {"right slope point not finite", Over({{0, 0}, {1, 1}, {2, 2}, {3, NaN}}), 1.5, NaN},
        {"extrapolating from a point not finite", Over({{0, NaN}, {1, 1}, {2, 2}}), -1, NaN},
        // A left slope point that is not finite falls back on the end rule.
        {"left slope point not finite", Over({{0, NaN}, {1, 1}, {2, 2}, {3, 3}}), 1.5,
         Hermite(1, 1, 2, 2, 1.5 - 0.5 * 1, 1, 1.5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const double value = c.spline.ValueAt(c.x);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << value;
        else
            EXPECT_NEAR(value, c.expected, 1e-12);
    }
}

// Points within the spacing of an interval end are left out of its slopes, and x within the
// spacing of an end is read off the straight line.
TEST(ConstrainedSplineTest, PointsTooCloseAreSkippedForSlopes)
{
    const double close = 1.0000001;
    const double closeY = 1.0000005; // a steep secant from 1.0, which must not count
    const Spline spline = Over({{0, 0}, {1, 1}, {close, closeY}, {2, 3}}, 0.001);

    // Between 0 and 1 the right slope at 1 is taken towards 2.
    const double s1 = Harmonic(1, 2);
    EXPECT_NEAR(spline.ValueAt(0.5), Hermite(0, 0, 1, 1, 1.5 - 0.5 * s1, s1, 0.5), 1e-9);

    // Between 1.0000001 and 2 the left slope is taken towards 0.
    const double d = 3 - closeY;
    const double h = 2 - close;
    const double s0 = 2 / ((close - 0) / (closeY - 0) + h / d);
    EXPECT_NEAR(spline.ValueAt(1.5), Hermite(close, closeY, 2, 3, s0, 1.5 * d / h - 0.5 * s0, 1.5), 1e-9);

    const double x = 1.00005;
    EXPECT_NEAR(spline.ValueAt(x), 3 - d / h * (2 - x), 1e-12);
}

// However the samples zigzag, a value between two of them stays between them.
TEST(ConstrainedSplineTest, NeverLeavesTheRangeOfTheBracketingSamples)
{
    std::map<double, double> zigzag;
    const std::vector<double> ys = {0, 5, 4.9, 6, -2, -1.9, 3, 3, 8, 0.1, 7};
    double x = 0;
    for (std::size_t i = 0; i < ys.size(); ++i)
    {
        zigzag.emplace(x, ys[i]);
        x += 0.3 + 0.7 * static_cast<double>(i % 3);
    }
    const auto points = std::make_shared<const std::map<double, double>>(zigzag);
    const Spline spline([](const double& y) { return y; }, points, 1e-4);
    for (auto right = std::next(points->begin()); right != points->end(); ++right)
    {
        const auto left = std::prev(right);
        const double low = std::min(left->second, right->second);
        const double high = std::max(left->second, right->second);
        for (int k = 1; k < 50; ++k)
        {
            const double at = left->first + (right->first - left->first) * k / 50;
            const double value = spline.ValueAt(at);
            EXPECT_GE(value, low) << "at " << at;
            EXPECT_LE(value, high) << "at " << at;
        }
    }
}
} // namespace constrainedsplinetest
