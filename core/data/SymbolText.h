#pragma once

#include <string>

// A symbol that begins with "=" is a compound expression over other symbols.
bool IsCompoundSymbol(const std::string& text);
bool ContainsComma(const std::string& text);
// Not empty, and only ASCII letters, digits, white space and "=$:".
bool IsValidSymbolText(const std::string& text);
