#pragma once
// Base64 of RFC 4648 in the standard or the URL and file-name safe alphabet.
// Padding is "=" with the standard alphabet and "." with the URL-safe one,
// the form peers of the program expect.

#include <cstddef>
#include <cstdint>
#include <string>

std::string Base64Encode(const std::uint8_t* bytes, std::size_t length, bool urlSafe, bool noPadding);
