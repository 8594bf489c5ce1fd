#include "core/util/QueryText.h"

std::string PercentEncode(std::string_view value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value)
    {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
        {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
}

void AppendQueryValue(std::string& query, std::string_view key, std::string_view value)
{
    query.append(key);
    query += PercentEncode(value);
}

void AppendQueryValue(std::string& query, std::string_view key, int value)
{
    query.append(key);
    query += std::to_string(value);
}

std::string BuildCommonQuery(std::string_view path, std::string_view userName, std::string_view token,
                             std::string_view productCode)
{
    std::string query(path);
    AppendQueryValue(query, "?username=", userName);
    AppendQueryValue(query, "&token=", token);
    AppendQueryValue(query, "&productcode=", productCode);
    return query;
}
