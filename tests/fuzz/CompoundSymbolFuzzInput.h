#pragma once
// The fuzz entry of compound symbol texts, shared by the libFuzzer target and
// the unit test that runs it on seeded inputs. Every input is read as it is
// and with "=" in front. The oracle: the text form of what a text parses to
// parses to the same expression, and normalising twice changes nothing.

#include "core/data/CompoundSymbol.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace compound_fuzz
{
[[noreturn]] inline void CheckFailed(const char* what, const std::string& text)
{
    std::fprintf(stderr, "compound symbol check failed: %s\ntext: ", what);
    for (const unsigned char c : text)
        std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

#define COMPOUND_FUZZ_CHECK(condition, text)                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
            ::compound_fuzz::CheckFailed(#condition, text);                                                  \
    } while (0)

// A list the parser makes has its base element last, at most once.
inline bool BaseIsLast(const CompoundExpression& expression)
{
    for (std::size_t i = 0; i < expression.size(); ++i)
        if (expression[i].Kind() == COMPOUND_BASE && i + 1 != expression.size())
            return false;
    return true;
}

inline void CheckText(const std::string& text)
{
    const CompoundExpression parsed = ParseCompoundSymbol(text);
    COMPOUND_FUZZ_CHECK(BaseIsLast(parsed), text);
    const std::string formatted = FormatCompoundSymbol(parsed);
    if (!formatted.empty())
    {
        COMPOUND_FUZZ_CHECK(ParseCompoundSymbol(formatted) == parsed, text);
        COMPOUND_FUZZ_CHECK(FormatCompoundSymbol(ParseCompoundSymbol(formatted)) == formatted, text);
    }
    const std::string normal = NormalizeCompoundSymbol(text);
    COMPOUND_FUZZ_CHECK(NormalizeCompoundSymbol(normal) == normal, text);
}

inline int CompoundSymbolFuzzInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckText(text);
    CheckText("=" + text);
    return 0;
}
} // namespace compound_fuzz
