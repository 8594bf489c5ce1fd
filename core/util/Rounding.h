#pragma once
// Rounding of entered values to the steps a control offers.

// The whole number of increments nearest to the value, with the value's sign
// (halves away from zero); 0 for an increment of 0.
double RoundToIncrement(double value, double increment);
