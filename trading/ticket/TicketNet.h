#pragma once
// The net bid, ask and mid of a spread, per unit of the spread: the legs' quantities are
// divided by their greatest common divisor. A credit is positive and a debit negative.

#include <cfloat>
#include <optional>
#include <string>
#include <vector>

struct NetLeg
{
    double quantity = 0; // contracts, or for a stock line hundreds of shares
    bool sell = false;
    double bid = DBL_MIN;
    double ask = DBL_MIN;
    double mid = DBL_MIN;
};

struct NetValues
{
    double bidSide = DBL_MIN; // what the spread fetches at the legs' worse prices
    double askSide = DBL_MIN;
    double mid = DBL_MIN;
};

// Euclid's, on the absolute values; gcd(0, n) = n.
long long GreatestCommonDivisor(long long a, long long b);

// The multi-leg rule: the divisor is the gcd of every leg's whole quantity when the first two
// are non-zero, else 1. None when a leg lacks a quote, has quantity 0 or no side. Of the two
// sides, the one nearer zero is the bid side.
std::optional<NetValues> ComputeNet(const std::vector<NetLeg>& legs, bool anyLegWithoutSide = false);

// The combo rule: the stock line in hundreds of shares and the option line, divided by the
// gcd of their whole quantities.
std::optional<NetValues> ComputeComboNet(NetLeg stock, const NetLeg& option);

// "Net Credit" or "Net Debit" for a new mid: by its sign at first, afterwards only when the
// sign changes (`shown` is the label shown now, `previousMid` DBL_MIN when there was none).
std::string NetLabel(double mid, double previousMid, const std::string& shown);
