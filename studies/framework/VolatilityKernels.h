#pragma once
// Volatility and probability kernels of the indicator math library: standard
// deviations, Bollinger bands, historical volatility from log returns, and the
// log-normal price projections (the probability envelope, the widening probability
// cone and the date at which a target price comes inside the cone). Conventions
// (inputs, outputs, start, missing values, periods below 1) are those of
// MovingAverages.h.

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <cstdint>
#include <span>

// Every historical volatility is a standard deviation of log returns times this
// factor, the square root of 252 trading days.
inline constexpr double AnnualisationFactor = 15.874507866387544;

// Divisor flag of the deviation kernels: population divides the sum of squares by n,
// any other value by n - 1 (sample).
inline constexpr int DIVISOR_POPULATION = 1;
inline constexpr int DIVISOR_SAMPLE = 0;

// Trading days per year of the projections: t in years = days / 252.
inline constexpr double TradingDaysPerYear = 252.0;

// Simple average of the input and bands k sample deviations (of the window's present
// values from that average) above and below it. A period of 1 has no deviation, so no
// bands.
void CalcBollingerBands(const COperator& input, CField& average, CField& upper, CField& lower, int start,
                        int n, double k);

// ln(x / previous present x); 0 when either is 0. A ratio below 0 (prices of opposite
// sign) has no logarithm: the bar is left missing.
void CalcLogReturns(const COperator& input, CField& output, int start);

// Annualised deviation of the present log returns of the last n bars:
// sqrt((Q - S^2 / n) / divisor) x AnnualisationFactor, with S and Q their sum and sum
// of squares (n, not the number of present values, in the S^2 term). Starts at bar n
// (bar 0 has no return). A window without a present value has none; returns that sum
// to exactly 0 are an ordinary window. A sample deviation over n = 1 is undefined.
void CalcHistoricalVolatility(const COperator& input, CField& output, int start, int n, int divisor);

// The same over the last n bars of the series; 0 when they hold no present value (or the
// deviation is undefined).
double HistoricalVolatilityAt(const COperator& series, int n, int divisor);

// sqrt((Q - S^2 / n) / divisor) over the present values of the last n bars, from bar
// n - 1 on; 0 for a window without present values. Nothing when the input has fewer
// than n bars.
void CalcRollingStdDev(const COperator& input, CField& output, int start, int n, int divisor);

// The same for the one window ending at the bar; DBL_MIN when undefined.
double StdDevAt(const COperator& series, int bar, int n, int divisor);

// The same over the n array values ending at lastIndex (no missing-value test);
// DBL_MIN when no value lies in range.
double StdDevOfValues(std::span<const double> values, int lastIndex, int n, int divisor);

// The price at the lower (lower set) or upper edge of the log-normal move after the
// given days at volatility s, drift r and probability p:
// price x exp((r - s^2 / 2) t -+ z s sqrt(t)), z the standard normal quantile of p,
// t = days / 252. p is clamped into [1e-13, 0.9999999999999], where the quantile is
// finite; negative days count as 0. A missing price or volatility gives DBL_MIN.
double ProbabilityConePrice(double price, double probability, double days, double volatility, double drift,
                            bool lower);

// Both edges at one probability along the time axis: every slot at or after the start
// time (up to the end time, -1 for none) is d slots after the first such slot and
// gets the edges for t = d / 252; earlier slots are missing.
void CalcProbabilityEnvelope(std::span<const std::int32_t> timeAxis, CField& lower, CField& upper,
                             std::int32_t startTime, std::int32_t endTime, double price, double probability,
                             double volatility, double drift);

// The widening cone from firstIndex on: day d (0 at firstIndex) at the level
// 30 + d^2 x 38 / n^2 percent while that is below 68, then at 68 % (one-sided 0.84);
// day 0 holds the price in both outputs. The cells of an earlier cone before
// firstIndex are cleared.
void CalcProbabilityCone(std::span<const std::int32_t> timeAxis, CField& lower, CField& upper, int firstIndex,
                         double price, double volatility, double drift, int wideningDays);

// The bar time of the first future slot (from close count + 8 on) whose 41-day cone
// around the last close encloses the target price; -1 when the data set has no closes,
// no volatility, or the cone never reaches the target. With computeVolatility the
// volatility is the historical volatility of the closes over volatilityPeriod bars
// (sample divisor) at the last bar.
std::int32_t ProjectTargetDate(const CDataSet& data, double target, double drift, bool computeVolatility,
                               int volatilityPeriod, double volatility);
