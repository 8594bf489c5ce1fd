/*
 * Converts numbers to and from text with to_chars and from_chars, which ignore the process locale.
 * Both parsers drop one leading '+' and report failure as nullopt; they differ in whether trailing
 * text is accepted.
 */
#include "broker/BrokerNumbers.h"

#include <charconv>

std::string FormatGeneral(double value)
{
    char buffer[64];
    // Six significant digits: 1234567 becomes 1.23457e+06.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string FormatFixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, which leaves room for some 89 decimals;
    // a result that does not fit gives an empty string.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer, result.ptr);
}

std::optional<double> ParseLeadingDouble(std::string_view text)
{
    // from_chars takes no leading '+', which strtod does.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr == text.data())
        return std::nullopt;
    return value;
}

std::optional<int> ParseDecimalInt(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must reach the end of the text, so "12a" is refused here, where ParseLeadingDouble
    // would read 12.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}
