#pragma once
// What the option views' symbol headers share of their symbol entry.

#include "platform/base/Types.h"

#include <string>

namespace symbol_entry
{
// Shift with this key (the '/' and '?' key) opens the symbol lookup.
constexpr UINT kLookupKey = 191;

// The symbol without leading and trailing white space.
inline std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
} // namespace symbol_entry
