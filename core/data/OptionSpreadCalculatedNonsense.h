#pragma once
// The valuation service's result record for one option, handed to every
// subscriber with the option symbol. Greeks in the tree's units (theta per
// day, vega and rho per point); +infinity for a quote that cannot be solved;
// all 0 before the first valuation.

struct OptionSpreadCalculatedNonsense
{
    double delta = 0.0;
    double gamma = 0.0;
    double rho = 0.0;
    double vega = 0.0;
    double theta = 0.0;
    double impliedVolatility = 0.0;
};
static_assert(sizeof(OptionSpreadCalculatedNonsense) == 6 * sizeof(double), "subscribers read six doubles");
