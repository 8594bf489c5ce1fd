/*
 * Converts between the texts of a model row and numbers, and between an offset and the value it
 * gives on a reference. Formatters and parsers share DBL_MIN as the mark for "N/A" and compare it
 * exactly, so callers must test for it before they calculate. Text that is not a number reads as
 * 0.
 */
#include "views/decay/DecayModelEdit.h"

#include "core/util/NumberText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace DecayModelEdit
{
namespace
{
constexpr std::string_view kNotAvailable = "N/A";

std::string_view TrimDecayText(std::string_view text, std::string_view characters)
{
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

double ReadDecayNumber(std::string_view text)
{
    double value = 0.0;
    // NaN has to be caught here, because std::clamp in the callers would let it through.
    return TextToNumber(text, value) > 0 && std::isfinite(value) ? value : 0.0;
}
} // namespace

std::string FormatOffset(double value)
{
    if (value == DBL_MIN)
        return std::string(kNotAvailable);
    return (value >= 0.0 ? "+" : "") + NumberToText(value, 2);
}

std::string FormatPrice(double price)
{
    return price == DBL_MIN ? std::string(kNotAvailable) : "$" + NumberToText(price, 2);
}

std::string FormatVolatility(double volatility)
{
    return volatility == DBL_MIN ? std::string(kNotAvailable) : NumberToText(volatility * 100.0, 2) + "%";
}

double ParsePriceOffset(std::string_view text)
{
    if (TrimDecayText(text, " ") == kNotAvailable)
        return DBL_MIN;
    // A minus sign is not among the trimmed characters, so "-2.00" keeps its sign.
    return std::clamp(ReadDecayNumber(TrimDecayText(text, " +%")), -kMaximumValue, kMaximumValue);
}

double ParseVolatilityOffset(std::string_view text)
{
    if (TrimDecayText(text, " ") == kNotAvailable)
        return DBL_MIN;
    return std::clamp(ReadDecayNumber(TrimDecayText(text, " +%")) / 100.0, -kMaximumVolatilityOffset,
                      kMaximumVolatilityOffset);
}

double ParseValue(std::string_view text)
{
    return std::clamp(ReadDecayNumber(TrimDecayText(text, " $%")), 0.0, kMaximumValue);
}

double PriceFromOffset(double reference, double offset, bool percent)
{
    // With a reference of 200, an offset of 5 percent gives 105 * 200 / 100 = 210.
    return percent ? (offset + 100.0) * reference / 100.0 : reference + offset;
}

double OffsetFromPrice(double reference, double price, bool percent)
{
    if (!percent)
        return price - reference;
    // No percentage of a zero reference exists, so 0 stands in for the division.
    return reference != 0.0 ? (price - reference) / reference * 100.0 : 0.0;
}

double ClampPriceOffset(double offset, bool percent, double reference)
{
    return std::max(offset, percent ? -100.0 : -reference);
}

double ClampVolatilityOffset(double offset, double reference)
{
    // With a reference of 0.20, an offset of -0.30 would lead to -0.10, so it becomes 0.01 - 0.20
    // = -0.19.
    return reference + offset < kMinimumVolatility ? kMinimumVolatility - reference : offset;
}
} // namespace DecayModelEdit
