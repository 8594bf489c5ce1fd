#pragma once
// Independent reference values from QuantLib, behind plain functions so only
// one test file pays for its headers. Theta is per year, vega and rho per 1.0.

struct OracleFigures
{
    double value = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double theta = 0.0;
    double vega = 0.0; // not given by the tree engine
    double rho = 0.0;  // not given by the tree engine
};

struct OracleOption
{
    bool call = true;
    double underlying = 100.0;
    double strike = 100.0;
    int days = 91;
    double rate = 0.05;
    double yield = 0.0; // continuous dividend yield
    double volatility = 0.25;
};

// Generalized Black-Scholes through QuantLib's analytic European engine.
OracleFigures QuantLibEuropean(const OracleOption& option);

// American exercise on QuantLib's Cox-Ross-Rubinstein binomial engine.
OracleFigures QuantLibAmericanTree(const OracleOption& option, int steps);

// Probability that a lognormal price with drift mu per year finishes above the level.
double QuantLibProbabilityAbove(double level, double underlying, double sigma, double years, double mu);
