#include "options/pricing/NormalDistribution.h"

#include <cfloat>

#include <cmath>
#include <limits>

namespace NormalDistributionDetail
{
// Hart's rational approximation of the normal tail in West's double-precision
// form; below this |x| the rational part holds, above it a continued fraction.
constexpr double RationalLimit = 7.07106781186547;
constexpr double TailCutoff = 37.0;

double RationalTail(double a)
{
    double numerator = 3.52624965998911e-02 * a + 0.700383064443688;
    numerator = numerator * a + 6.37396220353165;
    numerator = numerator * a + 33.912866078383;
    numerator = numerator * a + 112.079291497871;
    numerator = numerator * a + 221.213596169931;
    numerator = numerator * a + 220.206867912376;
    double denominator = 8.83883476483184e-02 * a + 1.75566716318264;
    denominator = denominator * a + 16.064177579207;
    denominator = denominator * a + 86.7807322029461;
    denominator = denominator * a + 296.564248779674;
    denominator = denominator * a + 637.333633378831;
    denominator = denominator * a + 793.826512519948;
    denominator = denominator * a + 440.413735824752;
    return numerator / denominator;
}

double ContinuedFractionTail(double a)
{
    double fraction = a + 0.65;
    fraction = a + 4.0 / fraction;
    fraction = a + 3.0 / fraction;
    fraction = a + 2.0 / fraction;
    fraction = a + 1.0 / fraction;
    return 1.0 / (2.506628274631 * fraction);
}

// P(X > a) for a >= 0.
double UpperTail(double a)
{
    if (a > TailCutoff)
        return 0.0;
    const double density = std::exp(-a * a / 2.0);
    return density * (a < RationalLimit ? RationalTail(a) : ContinuedFractionTail(a));
}
} // namespace NormalDistributionDetail

double NormalPdf(double x)
{
    return std::exp(-x * x / 2.0) * 0.39894228040143287;
}

double NormalCdf(double x)
{
    if (std::isnan(x))
        return x;
    const double tail = NormalDistributionDetail::UpperTail(std::fabs(x));
    return x > 0.0 ? 1.0 - tail : tail;
}

double ProbabilityBeyondPrice(double level, double underlying, double sigma, double days, bool beyondAbove,
                              double mu)
{
    if (std::isnan(level) || !std::isfinite(underlying) || underlying <= 0.0 || !std::isfinite(sigma) ||
        sigma < 0.0 || !std::isfinite(days) || !std::isfinite(mu))
        return DBL_MIN; // the program's missing value: callers show it as empty text
    if (level <= 0.0)
        return beyondAbove ? 1.0 : 0.0; // a lognormal price is always positive
    const double years = days > 0.0 ? days / 365.0 : 0.0;
    const double spread = sigma * std::sqrt(years);
    // Median of the finishing price's logarithm relative to today's price.
    const double logLevel = std::log(level / underlying) - (mu - sigma * sigma / 2.0) * years;
    double below;
    if (spread > 0.0 && std::isfinite(logLevel / spread))
        below = NormalCdf(logLevel / spread);
    else
        below = logLevel > 0.0 ? 1.0 : 0.0; // no spread left: the level's side decides
    return beyondAbove ? 1.0 - below : below;
}
