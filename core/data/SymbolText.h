#pragma once

#include <string>

// The longest symbol a user may type. Longer texts name no instrument, and
// shown in a caption they push what follows out of sight.
constexpr int kMaxSymbolLength = 30;
// The same for boxes that also take a compound "=" expression over a few symbols.
constexpr int kMaxSymbolExpressionLength = 80;
// What follows a symbol the feed does not know, wherever it is shown.
inline constexpr const char* kSymbolNotFoundSuffix = " (Symbol Not Found)";

// A symbol that begins with "=" is a compound expression over other symbols.
bool IsCompoundSymbol(const std::string& text);
bool ContainsComma(const std::string& text);
// Not empty, and only ASCII letters, digits, white space and "=$:".
bool IsValidSymbolText(const std::string& text);
