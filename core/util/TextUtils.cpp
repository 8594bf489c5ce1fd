/*
 * Converts between UTF-8 and UTF-16 and offers small comparing, hashing and parsing helpers for
 * text. Both conversions go through code points: a decoding step reads one from the input and an
 * Append function writes it in the other form. Malformed input is replaced piece by piece, never
 * refused, so both run to the end of the text. The functions share no state.
 */
#include "core/util/TextUtils.h"

#include "core/util/NumberText.h"

#include <boost/container_hash/hash.hpp>

#include <cctype>
#include <cstdlib>

namespace TextUtilsDetail
{
// Length of the valid UTF-8 sequence at text[pos] and its code point, or 0.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& cp)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80)
    {
        cp = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms, and 0xF5 and up
    // because they lie past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        cp = lead & 0x1Fu;
        min = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        cp = lead & 0x0Fu;
        min = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        cp = lead & 0x07u;
        min = 0x10000;
    }
    else
        return 0;
    // A sequence cut off by the end of the text is invalid; without this test the loop would read
    // past the view.
    if (pos + length > text.size())
        return 0;
    // Each further byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and then 0x20AC.
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // Refuses what the lead byte alone cannot show: overlong forms such as E0 80 80, values past
    // the last code point, and surrogates, which UTF-8 must not carry.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // The 20 bits left are split in two halves: U+1F600 leaves 0xF600, which gives 0xD83D and
    // 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Does not check the code point: the caller must have replaced surrogates, as WideToUtf8 does.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The result points into the caller's text and is valid only as long as that is.
std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Reads up to the first character that is no digit, so "3/8" gives 3. Without digits the result is
// 0, and a number too large stops at the limit of the type.
long long LeadingInteger(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}
} // namespace TextUtilsDetail

std::u16string AsciiToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
    {
        char32_t cp = 0;
        const std::size_t length = TextUtilsDetail::DecodeUtf8(text, pos, cp);
        if (length == 0)
        {
            // Moves on by one byte, not by the length its lead announced, so a valid sequence
            // right after a bad byte is still found.
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[pos])));
            ++pos;
            continue;
        }
        TextUtilsDetail::AppendUtf16(out, cp);
        pos += length;
    }
    return out;
}

std::u16string StdStringToWide(const std::string& text)
{
    return AsciiToWide(text);
}

std::string WideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size(); ++pos)
    {
        char32_t cp = text[pos];
        if (cp >= 0xD800 && cp <= 0xDBFF && pos + 1 < text.size() && text[pos + 1] >= 0xDC00 &&
            text[pos + 1] <= 0xDFFF)
        {
            // The reverse of AppendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The second unit is skipped below, or it would count as unpaired.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[pos + 1] - 0xDC00u);
            ++pos;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        TextUtilsDetail::AppendUtf8(out, cp);
    }
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // The cast is needed because tolower is undefined for negative values other than EOF,
        // which bytes from 0x80 on would be where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::uint32_t HashCString(std::string_view text)
{
    boost::uint32_t seed = 0;
    for (const char c : text)
    {
        // Widened with its sign, so byte 0xE9 enters as 0xFFFFFFE9. Widened as unsigned it would
        // give another hash for any text beyond ASCII.
        const auto value = static_cast<boost::uint32_t>(static_cast<int>(static_cast<signed char>(c)));
        boost::hash_detail::hash_combine_impl(seed, value);
    }
    return seed;
}

// Without a slash the text is a plain number. With one, the blank tells a whole part from the
// fraction: "-1 1/4" reads whole -1 and part 0.25 and gives -1 - 0.25 = -1.25, as the part has to
// move away from zero.
double ParseFraction(std::string_view input)
{
    // Trimmed first, so that a blank found later stands inside the text and not before it.
    const std::string text(TextUtilsDetail::TrimBlanks(input));
    const auto slash = text.find('/');
    if (slash == std::string::npos)
        return TextToNumber(text);
    const long long denominator = TextUtilsDetail::LeadingInteger(text.substr(slash + 1));
    if (denominator == 0)
        return 0.0;
    const auto blank = text.find(' ');
    if (blank == std::string::npos)
        return static_cast<double>(TextUtilsDetail::LeadingInteger(text)) / static_cast<double>(denominator);
    const long long whole = TextUtilsDetail::LeadingInteger(text);
    const double part = static_cast<double>(TextUtilsDetail::LeadingInteger(text.substr(blank + 1))) /
                        static_cast<double>(denominator);
    // "-0 1/4" is negative too, although its whole part reads as 0.
    const bool negative = whole < 0 || text.front() == '-';
    return negative ? static_cast<double>(whole) - part : static_cast<double>(whole) + part;
}

void FileNameOnly(std::string_view path, std::string& out)
{
    const auto separator = path.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // The first dot of the name counts, not the last, so a name that starts with a dot gives an
    // empty result. Dots in folder names are already gone.
    const auto dot = name.find('.');
    out.assign(name.substr(0, dot));
}
