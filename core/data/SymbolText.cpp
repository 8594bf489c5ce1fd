/*
 * Tests a symbol's text character by character, without looking at whether the symbol exists.
 */
#include "core/data/SymbolText.h"

bool IsCompoundSymbol(const std::string& text)
{
    return !text.empty() && text[0] == '=';
}

bool ContainsComma(const std::string& text)
{
    return text.find(',') != std::string::npos;
}

bool IsValidSymbolText(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text)
    {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        // The range from tab to carriage return is codes 9 to 13; comparing codes keeps the result
        // independent of the locale.
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        if (!letter && !digit && !space && c != '=' && c != '$' && c != ':')
            return false;
    }
    return true;
}
