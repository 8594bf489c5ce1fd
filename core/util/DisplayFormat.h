#pragma once
// Display formats: one integer code turns every number the program shows into
// text, and gives the price step and the room a value range needs. DBL_MIN,
// the missing value, always formats as empty text.

#include <cstdint>
#include <functional>
#include <string>

// Writes the text of value under the code. Unknown codes leave out as it was.
void FormatPrice(std::string& out, double value, int code);

double TickSizeFromFormat(int code);
// Rounds to the code's tick, halves up. DBL_MIN stays DBL_MIN.
double RoundToTick(double value, int code);
// Characters that values between low and high need under the code.
int FormatFieldWidth(double high, double low, int code);

// Codes of 6000 and more show fractions of one as hundredfold values.
double ToDisplayScale(double value, int code);
double FromDisplayScale(double value, int code);
// Values derived from prices get two more decimals than the prices.
int StudyFormatCode(int code);

// Greatest common divisor, never negative; Gcd(0, b) = |b|.
int Gcd(int a, int b);

void FormatThousandsK(std::string& out, int value);
void FormatWithCommas(std::string& out, int value);
void FormatDecimalWithCommas(std::string& out, double value, int decimals);

// "Mar 15, 2024", with " w" for a weekly expiry; a month outside 1..12 gives
// empty text.
void FormatExpiryDateParts(std::string& out, int year, int month, int day, bool weekly);
// The same from local seconds; a negative time gives empty text.
void FormatExpiryDate(std::string& out, std::int32_t time, bool weekly);
// "IBM  Jan 17, 2025 $150.00 Call"; a negative expiry gives empty text.
void FormatOptionDescription(std::string& out, const std::string& root, std::int32_t expiry, bool weekly,
                             double strike, bool isCall);

// Code 1001 shows a quote field with the decimals of the symbol's own quote
// record: this turns it into the plain decimals code for the symbol.
int ResolveQuoteFormat(int code, const std::string& symbol);

// Services of higher layers, installed once at start-up (null restores the
// default). Until installed: group id -> "Unknown", symbol -> 2 decimals.
void SetFormatGroupNameLookup(std::function<std::string(int id)> lookup);
void SetFormatSymbolDecimalsLookup(std::function<int(const std::string& symbol)> lookup);

namespace DisplayFormatDetail
{
// Currency text of value in the named locale (empty name: the user's); the
// plain "$1,234.56" form when the locale has no currency.
std::string FormatCurrency(double value, const char* localeName);
} // namespace DisplayFormatDetail
