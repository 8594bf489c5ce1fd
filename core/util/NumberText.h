#pragma once
// Numbers in keys, files, wire formats and symbols. The user interface toolkit
// sets the C library's locale from the user's environment, under which
// printf("%f") writes "2,5" and strtod stops at the point of "2.5"; these two
// always write and read a '.' and never look at the locale.

#include <cstddef>
#include <string>
#include <string_view>

// The shortest text that reads back as the same value, in plain decimal
// notation without an exponent: "2.5", "1000000", "0.0001", "-3". The
// non-finite values give "inf", "-inf" and "nan".
std::string NumberToText(double value);
// printf's "%.*f" in the "C" locale: decimals (held to 0..100) after the
// point, rounded to nearest.
std::string NumberToText(double value, int decimals);
// printf's "%g" in the "C" locale: six significant digits, trailing zeros of
// the fraction left out, an exponent for very large or small values.
std::string NumberToGeneralText(double value);
// "%.2f" of the value, or defaultText when the value equals unset: the
// views' way of showing a number that may not have been set.
std::string FormatDoubleOrDefault(double value, double unset, std::string_view defaultText);

// Reads the number at the start of text as strtod reads it in the "C" locale:
// leading white space, a sign, digits with at most one '.', an exponent, and
// the hexadecimal, "inf" and "nan" forms. Returns the count of characters
// read, 0 when no number starts the text (value is then 0). A number too large
// or too small reads as strtod gives it and sets *outOfRange when asked.
std::size_t TextToNumber(std::string_view text, double& value, bool* outOfRange = nullptr);
// The leading number of the text, 0 when there is none (atof's rule).
double TextToNumber(std::string_view text);
