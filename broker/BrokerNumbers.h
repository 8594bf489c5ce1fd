#pragma once
// Numbers in the broker's symbols, queries and headers, written and read without the
// process locale (which the toolkit sets from the environment).

#include <optional>
#include <string>
#include <string_view>

// As printf's "%g" in the C locale (six significant digits).
std::string FormatGeneral(double value);
// As printf's "%.<decimals>f" in the C locale.
std::string FormatFixed(double value, int decimals);
// The longest decimal number at the start of the text (as strtod reads it, without the
// locale); none when the text does not start with one.
std::optional<double> ParseLeadingDouble(std::string_view text);
// A whole decimal integer (optional sign, nothing else); none otherwise or when out of range.
std::optional<int> ParseDecimalInt(std::string_view text);
