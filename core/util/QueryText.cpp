/*
 * Builds query texts and takes them apart again. The encoding works byte by byte, so UTF-8 text
 * passes through both directions unchanged, and AppendQueryValue adds the key as it stands and
 * encodes just the value. DecodeQuery splits at the separators before it decodes, so an encoded
 * '&' or '=' stays part of its key or value.
 */
#include "core/util/QueryText.h"

std::string PercentEncode(std::string_view value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Read as unsigned, since the two halves index the hex table: byte 0xE9 gives 14 and 9, so
    // "%E9". A negative char would index outside it.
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

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Goes over the text once and never decodes its own output: "%2541" gives "%41", not "A". The
// result may hold zero bytes, as from "%00".
std::string PercentDecode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (plusIsBlank && text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                 HexValue(text[i + 2]) >= 0)
        {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> DecodeQuery(std::string_view query, bool plusIsBlank)
{
    std::vector<std::pair<std::string, std::string>> out;
    while (!query.empty())
    {
        const std::size_t end = query.find('&');
        const std::string_view item = query.substr(0, end);
        // The first '=' divides the item, so "a=b=c" gives the key "a" and the value "b=c".
        const std::size_t equals = item.find('=');
        if (!item.empty())
            out.emplace_back(PercentDecode(item.substr(0, equals), plusIsBlank),
                             equals == std::string_view::npos
                                 ? std::string()
                                 : PercentDecode(item.substr(equals + 1), plusIsBlank));
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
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
