#pragma once
// The two probabilities a spread display shows for one option leg: of finishing in the money,
// and of finishing beyond the leg's break-even (strike plus price for a call, strike minus
// price for a put). Pure, safe on any thread.

struct LegProbabilityInputs
{
    bool isCall = true;
    double strike = 0.0;
    double legPrice = 0.0;   // per unit; not finite: no break-even probability
    double underlying = 0.0; // the underlying's last price
    double volatility = 0.0; // a fraction
    double days = 0.0;       // calendar days to expiration; 0 or less: expired
    double rate = 0.0;       // a fraction
};

// The break-even level of the leg's option alone.
double LegBreakEvenLevel(bool isCall, double strike, double legPrice);

// False, leaving both untouched, without a positive underlying price or volatility. Both
// results in percent; the break-even one is DBL_MIN when the leg price is not finite.
bool ComputeLegProbabilities(const LegProbabilityInputs& in, double& inTheMoney, double& beyondBreakEven);
