#include "core/util/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace numbertextdetail
{
// Room for the longest plain decimal a double can need: 309 integer digits,
// or 100 decimals, or the 1074 fraction digits of the smallest subnormal in
// shortest form (which never need more than about 330 characters).
constexpr std::size_t BufferSize = 1200;

std::string ToChars(double value, std::chars_format format, int decimals)
{
    char buffer[BufferSize];
    const auto result = decimals < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value, format)
                                     : std::to_chars(buffer, buffer + sizeof buffer, value, format, decimals);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer, result.ptr);
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
} // namespace numbertextdetail

std::string NumberToText(double value)
{
    return numbertextdetail::ToChars(value, std::chars_format::fixed, -1);
}

std::string NumberToText(double value, int decimals)
{
    return numbertextdetail::ToChars(value, std::chars_format::fixed, std::clamp(decimals, 0, 100));
}

std::string FormatDoubleOrDefault(double value, double unset, std::string_view defaultText)
{
    return value == unset ? std::string(defaultText) : NumberToText(value, 2);
}

std::size_t TextToNumber(std::string_view text, double& value, bool* outOfRange)
{
    // strtod needs a terminated text; short texts stay on the stack.
    char small[128];
    std::string large;
    const char* start = small;
    if (text.size() < sizeof small)
    {
        text.copy(small, text.size());
        small[text.size()] = '\0';
    }
    else
    {
        large.assign(text);
        start = large.c_str();
    }
    char* end = nullptr;
    const int savedErrno = errno;
    errno = 0;
    value = strtod_l(start, &end, numbertextdetail::CLocale());
    if (outOfRange)
        *outOfRange = errno == ERANGE;
    errno = savedErrno;
    return static_cast<std::size_t>(end - start);
}

double TextToNumber(std::string_view text)
{
    double value = 0.0;
    TextToNumber(text, value);
    return value;
}

std::string NumberToGeneralText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}
