#pragma once
// Query texts of the data service. Every value is percent-encoded (RFC 3986:
// only the unreserved characters A-Z a-z 0-9 - . _ ~ stay as they are), so a
// value can never add keys to a query or change its path.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

std::string PercentEncode(std::string_view value);

// The reverse: %XX becomes its byte, and with `plusIsBlank` (form encoding) '+' a blank; a '%'
// without two hex digits stays as it is.
std::string PercentDecode(std::string_view text, bool plusIsBlank = false);

// The "key=value" items of a query or form body in their order, each side decoded; an item
// without '=' has an empty value, empty items are left out.
std::vector<std::pair<std::string, std::string>> DecodeQuery(std::string_view query,
                                                             bool plusIsBlank = false);

// Appends "<key><encoded value>"; key is the program's own text, such as "&symbol=".
void AppendQueryValue(std::string& query, std::string_view key, std::string_view value);
void AppendQueryValue(std::string& query, std::string_view key, int value);

// path + "?username=" user + "&token=" token + "&productcode=" product code.
std::string BuildCommonQuery(std::string_view path, std::string_view userName, std::string_view token,
                             std::string_view productCode);
