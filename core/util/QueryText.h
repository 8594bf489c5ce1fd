#pragma once
// Query texts of the data service. Every value is percent-encoded (RFC 3986:
// only the unreserved characters A-Z a-z 0-9 - . _ ~ stay as they are), so a
// value can never add keys to a query or change its path.

#include <string>
#include <string_view>

std::string PercentEncode(std::string_view value);

// Appends "<key><encoded value>"; key is the program's own text, such as "&symbol=".
void AppendQueryValue(std::string& query, std::string_view key, std::string_view value);
void AppendQueryValue(std::string& query, std::string_view key, int value);

// path + "?username=" user + "&token=" token + "&productcode=" product code.
std::string BuildCommonQuery(std::string_view path, std::string_view userName, std::string_view token,
                             std::string_view productCode);
