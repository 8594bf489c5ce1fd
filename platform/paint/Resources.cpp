/*
 * Keeps two process-wide maps behind one mutex: byte blobs keyed by upper-cased type text plus id,
 * and strings keyed by id. Registration fills them and lookups copy an entry out under the same
 * lock, giving a default-constructed answer when the key is absent. For blobs just the pointer and
 * size are stored, while strings are copied. A string table is split into lines whose texts are
 * unescaped and registered one at a time.
 */
#include "platform/paint/Resources.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace
{
struct ResourceRegistry
{
    std::mutex lock;
    std::map<std::pair<std::string, UINT>, ResourceData> blobs;
    std::map<UINT, std::string> strings;
};

ResourceRegistry& Registry()
{
    // Built on the first call, so registration works in whatever order static initialisers run; it
    // is never deleted, so it also outlives static destructors.
    static ResourceRegistry* registry = new ResourceRegistry; // used from static initialisers
    return *registry;
}

std::string TypeKey(std::string_view type)
{
    std::string key(type);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

std::string Unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // An unknown escape yields the character itself, which is also how a doubled backslash
        // becomes one.
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}
} // namespace

ResourceData FindResourceData(std::string_view type, UINT id)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto it = registry.blobs.find({TypeKey(type), id});
    return it != registry.blobs.end() ? it->second : ResourceData{};
}

ResourceData FindResourceData(UINT numericType, UINT id)
{
    return FindResourceData("#" + std::to_string(numericType), id);
}

std::string LoadString(UINT id)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto it = registry.strings.find(id);
    return it != registry.strings.end() ? it->second : std::string();
}

void RegisterResource(std::string_view type, UINT id, const void* data, std::size_t size)
{
    if (data == nullptr)
        return;
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    registry.blobs[{TypeKey(type), id}] = ResourceData{static_cast<const unsigned char*>(data), size};
}

void RegisterString(UINT id, std::string_view text)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.lock);
    registry.strings[id] = std::string(text);
}

void RegisterStringTable(std::string_view table)
{
    size_t start = 0;
    while (start < table.size())
    {
        size_t end = table.find('\n', start);
        if (end == std::string_view::npos)
            end = table.size();
        std::string_view line = table.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t digits = 0;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
            ++digits;
        // Nine digits at most keeps the id within 999999999, which fits stoul and a 32-bit UINT.
        if (digits == 0 || digits > 9 || line.front() == '#')
            continue; // blank, comment or malformed line
        const UINT id = static_cast<UINT>(std::stoul(std::string(line.substr(0, digits))));
        std::string_view text = line.substr(digits);
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        // Takes the non-recursive registry lock itself, so this loop must not hold it.
        RegisterString(id, Unescape(text));
    }
}
