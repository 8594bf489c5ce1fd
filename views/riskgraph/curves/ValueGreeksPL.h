#pragma once

#include <functional>

// Value, greeks and profit/loss of a whole position (or of one leg) at one underlying price.
// The price itself is the key of the curve that holds the record. The field order is fixed:
// selectors, sums and the sampler's queue records rely on it.
struct ValueGreeksPL
{
    // Selects one field; the codes double as indices and as combo-box item data.
    enum DataType
    {
        Value = 0,
        Delta = 1,
        Gamma = 2,
        Theta = 3,
        Vega = 4,
        Rho = 5,
        ProfitLoss = 6,
    };
    static constexpr int FieldCount = 7;

    double value = 0.0;
    double delta = 0.0;
    double gamma = 0.0;
    double theta = 0.0;
    double vega = 0.0;
    double rho = 0.0;
    double pl = 0.0;

    // The field a DataType code selects; 0 for any other code.
    double Get(int type) const;
    // The same field to write; null for any other code.
    double* Field(int type);

    // "Value", "Delta", "Gamma", "Theta", "Vega", "Rho"; empty for ProfitLoss (it has its own pane,
    // not a combo entry) and for any other code.
    static const char* DisplayText(int type);

    bool operator==(const ValueGreeksPL&) const = default;
};

// Reads one field of a record: the quantity a spline interpolates.
using ValueGreeksSelector = std::function<double(const ValueGreeksPL&)>;

// The slot a DataType takes among a curve's seven splines, which are made in the order pl,
// delta, gamma, theta, vega, rho, value; -1 for a code that selects nothing.
int CurveSlotOf(int type);
// The seven selectors in that order.
const ValueGreeksSelector& CurveSelector(int slot);
