/*
 * Checks the normal distribution functions and the probability of a lognormal price finishing
 * beyond a level. The distribution functions are compared with formulas built on the standard
 * library, the price probability with a QuantLib reference. Expired options, zero volatility and
 * unusable inputs have fixed answers, which are compared exactly because no rounding is allowed
 * there.
 */
#include "options/pricing/NormalDistribution.h"

#include "tests/options/QuantLibOracle.h"

#include <gtest/gtest.h>

#include <cfloat>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
// Uses erfc of the negated argument instead of 1 + erf, which would cancel to nothing far down the
// lower tail.
double ReferenceCdf(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

TEST(NormalDistribution, CdfMatchesErfcAcrossTheLine)
{
    // The step is 1/16, which a double holds exactly, so x gathers no rounding error and the loop
    // does reach 38.
    for (double x = -38.0; x <= 38.0; x += 0.0625)
    {
        const double expected = ReferenceCdf(x);
        // Relative in the lower tail, absolute near 1 where only that is representable.
        EXPECT_NEAR(NormalCdf(x), expected, 1e-14 * expected + 2e-16) << "x = " << x;
    }
}

TEST(NormalDistribution, CdfLimitsAndCentre)
{
    EXPECT_NEAR(NormalCdf(0.0), 0.5, 1e-15);
    // At 40 the missing tail is far smaller than the spacing of doubles near 1, and at -40 the
    // true value is below the smallest double, so exact 1 and 0 are the correctly rounded results.
    EXPECT_EQ(NormalCdf(40.0), 1.0);
    EXPECT_EQ(NormalCdf(-40.0), 0.0);
    EXPECT_EQ(NormalCdf(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(NormalCdf(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_TRUE(std::isnan(NormalCdf(std::nan(""))));
}

TEST(NormalDistribution, PdfIsTheStandardDensity)
{
    for (double x : {-5.0, -1.0, 0.0, 0.3, 2.5})
        EXPECT_NEAR(NormalPdf(x), std::exp(-x * x / 2.0) / std::sqrt(2.0 * std::numbers::pi), 1e-15);
}

struct ProbabilityCase
{
    double level;
    double underlying;
    double sigma;
    double days;
    double mu;
};

TEST(ProbabilityBeyondPrice, MatchesTheLognormalLawWithDrift)
{
    const ProbabilityCase cases[] = {
        {100.0, 100.0, 0.25, 30.0, 0.05}, {110.0, 100.0, 0.25, 30.0, 0.05}, {90.0, 100.0, 0.40, 200.0, 0.03},
        {150.0, 100.0, 0.60, 365.0, 0.0}, {60.0, 100.0, 0.15, 10.5, 0.08},  {100.0, 100.0, 1.5, 700.0, 0.10},
    };
    for (const ProbabilityCase& c : cases)
    {
        // The reference takes time in years and the tested function in days, hence the division by
        // 365.
        const double above = QuantLibProbabilityAbove(c.level, c.underlying, c.sigma, c.days / 365.0, c.mu);
        EXPECT_NEAR(ProbabilityBeyondPrice(c.level, c.underlying, c.sigma, c.days, true, c.mu), above, 1e-12)
            << "level " << c.level;
        EXPECT_NEAR(ProbabilityBeyondPrice(c.level, c.underlying, c.sigma, c.days, false, c.mu), 1.0 - above,
                    1e-12)
            << "level " << c.level;
    }
}

TEST(ProbabilityBeyondPrice, DriftRaisesTheChanceOfFinishingAbove)
{
    const double slow = ProbabilityBeyondPrice(105.0, 100.0, 0.3, 90.0, true, 0.0);
    const double fast = ProbabilityBeyondPrice(105.0, 100.0, 0.3, 90.0, true, 0.10);
    EXPECT_GT(fast, slow);
}

TEST(ProbabilityBeyondPrice, LevelAtTheMedianIsEvenOdds)
{
    // With drift sigma^2/2 the median of the finishing price is today's price.
    const double sigma = 0.3;
    // The median is underlying * exp((mu - sigma^2 / 2) * t). With sigma 0.3 a drift of 0.045
    // makes the exponent 0, so the median stays at 100 whatever the number of days.
    EXPECT_NEAR(ProbabilityBeyondPrice(100.0, 100.0, sigma, 120.0, true, sigma * sigma / 2.0), 0.5, 1e-15);
    EXPECT_NEAR(ProbabilityBeyondPrice(100.0, 100.0, sigma, 120.0, false, sigma * sigma / 2.0), 0.5, 1e-15);
}

TEST(ProbabilityBeyondPrice, ExpiredOptionsAreDecidedByTheLevelsSide)
{
    EXPECT_EQ(ProbabilityBeyondPrice(110.0, 100.0, 0.3, 0.0, true, 0.05), 0.0);
    EXPECT_EQ(ProbabilityBeyondPrice(110.0, 100.0, 0.3, 0.0, false, 0.05), 1.0);
    EXPECT_EQ(ProbabilityBeyondPrice(90.0, 100.0, 0.3, 0.0, true, 0.05), 1.0);
    EXPECT_EQ(ProbabilityBeyondPrice(90.0, 100.0, 0.3, 0.0, false, 0.05), 0.0);
    // A price exactly at the level counts as above it, so the two sides still add up to 1.
    EXPECT_EQ(ProbabilityBeyondPrice(100.0, 100.0, 0.3, 0.0, true, 0.05), 1.0);
    EXPECT_EQ(ProbabilityBeyondPrice(100.0, 100.0, 0.3, 0.0, false, 0.05), 0.0);
    // Negative days are treated like an option that has just expired.
    EXPECT_EQ(ProbabilityBeyondPrice(90.0, 100.0, 0.3, -3.0, true, 0.05), 1.0);
    // No volatility: the forward price decides.
    EXPECT_EQ(ProbabilityBeyondPrice(102.0, 100.0, 0.0, 365.0, true, 0.05), 1.0);
    // The forward is 100 * exp(0.05), about 105.13, so 102 lies below it and 107 above.
    EXPECT_EQ(ProbabilityBeyondPrice(107.0, 100.0, 0.0, 365.0, true, 0.05), 0.0);
}

TEST(ProbabilityBeyondPrice, MeaninglessInputsGiveNoValue)
{
    const double nan = std::nan("");
    // Columns are level, underlying, sigma and days. Each row spoils one of them, and the answer
    // is DBL_MIN because 0 would be a genuine probability.
    const double cases[][4] = {
        {100.0, 0.0, 0.3, 30.0},  {100.0, -5.0, 0.3, 30.0}, {100.0, 100.0, -0.3, 30.0},
        {nan, 100.0, 0.3, 30.0},  {100.0, nan, 0.3, 30.0},  {100.0, 100.0, nan, 30.0},
        {100.0, 100.0, 0.3, nan},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbabilityBeyondPrice(c[0], c[1], c[2], c[3], true, 0.05), DBL_MIN)
            << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    // A lognormal price always finishes above a level that is not positive.
    EXPECT_EQ(ProbabilityBeyondPrice(0.0, 100.0, 0.3, 30.0, true, 0.05), 1.0);
    EXPECT_EQ(ProbabilityBeyondPrice(-1.0, 100.0, 0.3, 30.0, false, 0.05), 0.0);
}
} // namespace
