#pragma once
// Small text helpers. Text inside the program is UTF-8; the 16-bit forms are
// UTF-16 for files and peers that need it. None of these throw on bad input.

#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 to UTF-16. A byte that does not start a valid UTF-8 sequence becomes
// the character of the same value (U+0080..U+00FF), so plain bytes survive.
std::u16string AsciiToWide(std::string_view text);
std::u16string StdStringToWide(const std::string& text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);

// Same length and every pair equal after tolower (ASCII letters only).
bool EqualsNoCase(const std::string& a, const std::string& b);

// The string hash of hashed containers with text keys: boost's range hash
// over the characters as signed values with its 32-bit combination, so keys
// hash the same as in files and tables built elsewhere.
std::uint32_t HashCString(std::string_view text);

// "2.5", "3/8", "1 3/4", "-1 1/4"; a zero denominator gives 0.
double ParseFraction(std::string_view text);

// The path without its folders, cut before its first "." (a.b.c gives a).
void FileNameOnly(std::string_view path, std::string& out);
