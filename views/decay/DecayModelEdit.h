#pragma once
// The texts and arithmetic of one model row of the decay view's model
// editor: offsets shown with their sign, values in dollars or percent, the
// conversions between an offset and the resulting value, and the floors the
// spin buttons and setters keep. Texts are written and read without the
// locale. DBL_MIN stands for "N/A".

#include <string>
#include <string_view>

namespace DecayModelEdit
{
// "+1.50", "-2.00"; "N/A" for DBL_MIN.
std::string FormatOffset(double value);
// "$105.00"; "N/A" for DBL_MIN.
std::string FormatPrice(double price);
// A fraction as percent: 0.3125 -> "31.25%"; "N/A" for DBL_MIN.
std::string FormatVolatility(double volatility);

// The most a typed value or offset may say, in dollars or percent, and the most a typed
// volatility offset may say as a fraction: typed digits beyond them are held to them (and the
// fields show it), so that no model value overflows the pricing.
constexpr double kMaximumValue = 10000000;
constexpr double kMaximumVolatilityOffset = 10;

// A price offset text ("+5.00", "5%"): DBL_MIN for "N/A"; held to +-kMaximumValue.
double ParsePriceOffset(std::string_view text);
// Volatility offset points ("+2.50") as a fraction (0.025): DBL_MIN for "N/A"; held to
// +-kMaximumVolatilityOffset.
double ParseVolatilityOffset(std::string_view text);
// A value text without its "$" or "%"; "N/A" reads as 0; held to 0..kMaximumValue.
double ParseValue(std::string_view text);

// The model price of an offset, and the offset of a price, in dollars or percent.
double PriceFromOffset(double reference, double offset, bool percent);
double OffsetFromPrice(double reference, double price, bool percent);

// Floors kept by the spins and setters: a percent offset of at least -100, a
// dollar offset of at least minus the reference, and a model volatility of
// at least 1 %.
double ClampPriceOffset(double offset, bool percent, double reference);
double ClampVolatilityOffset(double offset, double reference);
constexpr double kMinimumVolatility = 0.01;
} // namespace DecayModelEdit
