/*
 * Keeps typed settings (integer, text, binary) by section and entry name in memory, backed by a
 * text file. The constructor calls Reload, which reads the file and has Parse fill the sections;
 * the getters answer from memory alone. A write goes through Store, which changes the map and
 * calls Save, and Save formats the sections and replaces the whole file. One mutex per store
 * guards the sections and the two flags that govern saving. A separate list with its own lock
 * holds the program-wide stores, of which the last is current.
 */
#include "platform/system/Settings.h"

#include "platform/system/Folders.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <strings.h>

namespace settings_detail
{
// Orders names without regard to letter case, so "Zoom" and "zoom" are one key. The map keeps the
// spelling that was inserted first, and that is the one saved.
struct CaseLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// `type` tells which field counts: `number` for Int, `bytes` for String and Binary.
struct Value
{
    SettingType type = SettingType::None;
    int number = 0;
    std::string bytes; // text or binary
};

using Section = std::map<std::string, Value, CaseLess>;
using Sections = std::map<std::string, Section, CaseLess>;

const char kHex[] = "0123456789abcdef";

// Control bytes, the escape itself and (in names) the INI syntax become \xHH;
// everything else, UTF-8 included, stays as it is.
std::string Escape(const std::string& text, bool isName)
{
    std::string out;
    out.reserve(text.size());
    // Unsigned matters: as a signed char, a UTF-8 byte above 0x7F would be negative, pass for a
    // control byte and index kHex below its start.
    for (unsigned char c : text)
    {
        // A line feed becomes "\x0a", so a value always stays on one line. Names also escape '=',
        // since Parse splits at the first one, and ';', '#' and '[', which at the start of a line
        // mean a comment or a section. In a value these are harmless, being past the split.
        bool special = c < 0x20 || c == 0x7F || c == '\\' ||
                       (isName && (c == '=' || c == '[' || c == ']' || c == ' ' || c == ';' || c == '#'));
        if (special)
        {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reverses Escape: "\x41" gives 4 * 16 + 1 = 65, the letter A. On false, `out` may hold the part
// decoded so far.
bool Unescape(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            out += text[i];
            continue;
        }
        // An escape takes four characters, so the last of them, at i + 3, must still lie inside
        // the text.
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return false;
        int hi = HexDigit(text[i + 2]);
        int lo = HexDigit(text[i + 3]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        // Skips three; the loop's own step makes the fourth.
        i += 3;
    }
    return true;
}

// Writes a four-character tag and then the value: -5 becomes "int:-5", the bytes 01 AB become
// "hex:01ab". The tag is how DecodeValue gets the type back. None gives an empty text, which
// DecodeValue refuses.
std::string EncodeValue(const Value& value)
{
    switch (value.type)
    {
    case SettingType::Int:
        return "int:" + std::to_string(value.number);
    case SettingType::String:
        return "str:" + Escape(value.bytes, false);
    case SettingType::Binary:
    {
        std::string out = "hex:";
        for (unsigned char c : value.bytes)
        {
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        return out;
    }
    case SettingType::None:
        break;
    }
    return {};
}

// On false, `value` may be partly filled, so the caller must discard it, as Parse does.
bool DecodeValue(const std::string& text, Value& value)
{
    const std::string kind = text.substr(0, 4);
    const std::string body = text.size() > 4 ? text.substr(4) : std::string();
    if (kind == "int:")
    {
        char* end = nullptr;
        long long number = std::strtoll(body.c_str(), &end, 10);
        // Accepts the signed and the unsigned 32-bit range. "int:4294967295" passes and is stored
        // as -1, the same 32 bits. Numbers too long for strtoll come back as its extreme values
        // and fail the range test.
        if (body.empty() || *end != '\0' || number < INT32_MIN || number > UINT32_MAX)
            return false;
        value.type = SettingType::Int;
        value.number = static_cast<int>(static_cast<std::uint32_t>(number));
        return true;
    }
    if (kind == "str:")
    {
        value.type = SettingType::String;
        return Unescape(body, value.bytes);
    }
    if (kind == "hex:")
    {
        // Two digits make a byte, so an odd count is refused; no digits at all is a valid empty
        // value.
        if (body.size() % 2 != 0)
            return false;
        value.type = SettingType::Binary;
        value.bytes.clear();
        for (std::size_t i = 0; i < body.size(); i += 2)
        {
            int hi = HexDigit(body[i]);
            int lo = HexDigit(body[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            value.bytes += static_cast<char>(hi * 16 + lo);
        }
        return true;
    }
    return false;
}

// Parses the file; lines that make no sense are counted, not fatal.
Sections Parse(const std::string& content, int& badLines)
{
    Sections sections;
    Section* current = nullptr;
    std::size_t start = 0;
    badLines = 0;
    while (start < content.size())
    {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Comment lines are not kept in the sections, so the next save writes the file without
        // them.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        std::string name;
        if (line[0] == '[')
        {
            // The test of the last character comes first: for a lone "[" it fails before size() -
            // 2 could wrap around. "[]" is a section with an empty name.
            if (line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), name))
            {
                ++badLines;
                // Entries under a broken heading then count as bad lines instead of landing in the
                // section before it.
                current = nullptr;
                continue;
            }
            // A heading that occurs twice continues the same section. The pointer stays valid
            // because a map does not move its elements when others are inserted.
            current = &sections[name];
            continue;
        }
        std::size_t equals = line.find('=');
        Value value;
        if (current == nullptr || equals == std::string::npos || !Unescape(line.substr(0, equals), name) ||
            !DecodeValue(line.substr(equals + 1), value))
        {
            ++badLines;
            continue;
        }
        (*current)[name] = value;
    }
    return sections;
}

// An integer 3 named Zoom in section View comes out as "[View]", "Zoom=int:3" and an empty line.
// Sections and entries follow the order of CaseLess, not that of the file read.
std::string Format(const Sections& sections)
{
    std::string out;
    for (const auto& [sectionName, section] : sections)
    {
        // DeleteValue can leave a section without entries in memory; it gets no heading in the
        // file.
        if (section.empty())
            continue;
        out += '[' + Escape(sectionName, true) + "]\n";
        for (const auto& [name, value] : section)
            out += Escape(name, true) + '=' + EncodeValue(value) + '\n';
        out += '\n';
    }
    return out;
}
} // namespace settings_detail

namespace
{
// Far above any settings file the program writes (a few kilobytes).
constexpr std::uintmax_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// `absent` is an ordinary start with no settings, while `unreadable` blocks saving, so the two
// must stay apart.
enum class FileRead
{
    read,
    absent,
    unreadable,
};

FileRead ReadSettingsFile(const std::string& path, std::string& content)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before `error`, which can be set for a missing path too; the other order would report
    // a missing file as unreadable.
    if (status.type() == std::filesystem::file_type::not_found)
        return FileRead::absent;
    if (error || !std::filesystem::is_regular_file(status))
        return FileRead::unreadable;
    // The size is checked before reading, so an oversized file is not loaded. Exactly 16 MiB still
    // passes.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxSettingsFileBytes)
        return FileRead::unreadable;
    return ReadWholeFile(path, content) ? FileRead::read : FileRead::unreadable;
}
} // namespace

struct CSettingsStore::Impl
{
    std::string path;
    mutable std::mutex lock;
    settings_detail::Sections sections;
    // Set by Reload when Parse counted bad lines, and cleared once the copy is written, so that
    // later saves do not overwrite the copy with the rewritten file.
    bool keepDamagedCopy = false;
    bool unreadable = false; // the file is there and could not be read: it is never replaced

    // Called with the lock held. The pointer leads into the map, so callers must copy what they
    // need before they unlock.
    const settings_detail::Value* Find(const std::string& section, const std::string& entry) const
    {
        auto s = sections.find(section);
        if (s == sections.end())
            return nullptr;
        auto v = s->second.find(entry);
        return v == s->second.end() ? nullptr : &v->second;
    }

    // Called with the lock held.
    bool Save()
    {
        if (unreadable)
            return false;
        if (keepDamagedCopy)
        {
            // The unreadable lines of a damaged file are not lost: the file is kept aside once.
            std::string old;
            if (ReadWholeFile(path, old) && WriteFileAtomically(path + ".damaged", old, 0600))
                keepDamagedCopy = false;
        }
        // Mode 0600 lets only the file's owner read and write it.
        return WriteFileAtomically(path, settings_detail::Format(sections), 0600);
    }

    // Replaces the old value together with its type. The change stays in memory even when saving
    // fails, so false means "not on disk", not "not set".
    bool Store(const std::string& section, const std::string& entry, settings_detail::Value value)
    {
        std::lock_guard<std::mutex> guard(lock);
        sections[section][entry] = std::move(value);
        return Save();
    }
};

// The result of Reload is not passed on; IsUnreadable tells afterwards whether the file could be
// read.
CSettingsStore::CSettingsStore(std::string path) : impl_(std::make_unique<Impl>())
{
    impl_->path = std::move(path);
    Reload();
}

CSettingsStore::~CSettingsStore() = default;

const std::string& CSettingsStore::GetPath() const
{
    return impl_->path;
}

// When the file is unreadable the sections keep their former values and saving is blocked until a
// later Reload succeeds. A missing file counts as success and empties the store.
bool CSettingsStore::Reload()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    std::string content;
    switch (ReadSettingsFile(impl_->path, content))
    {
    case FileRead::unreadable:
        impl_->unreadable = true;
        return false;
    case FileRead::absent:
        impl_->sections.clear();
        impl_->keepDamagedCopy = false;
        break;
    case FileRead::read:
    {
        int badLines = 0;
        impl_->sections = settings_detail::Parse(content, badLines);
        impl_->keepDamagedCopy = badLines > 0;
        break;
    }
    }
    impl_->unreadable = false;
    return true;
}

bool CSettingsStore::IsUnreadable() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->unreadable;
}

namespace
{
std::atomic<SettingsIntReadHook> g_intReadHook{nullptr};
} // namespace

// One hook serves every store in the process; null removes it.
void SetSettingsIntReadHook(SettingsIntReadHook hook)
{
    g_intReadHook.store(hook);
}

int CSettingsStore::GetProfileInt(const std::string& section, const std::string& entry,
                                  int defaultValue) const
{
    // The hook is loaded once, so clearing it between the test and the call does no harm. It runs
    // before the lock is taken, because the mutex is not recursive and a hook that read another
    // kind of value from this store would otherwise deadlock.
    if (const SettingsIntReadHook hook = g_intReadHook.load(std::memory_order_relaxed))
        hook(section, entry);
    std::lock_guard<std::mutex> guard(impl_->lock);
    const settings_detail::Value* value = impl_->Find(section, entry);
    // Types are not converted: an entry stored as the text "5" gives the default here.
    return value != nullptr && value->type == SettingType::Int ? value->number : defaultValue;
}

std::string CSettingsStore::GetProfileString(const std::string& section, const std::string& entry,
                                             const std::string& defaultValue) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const settings_detail::Value* value = impl_->Find(section, entry);
    return value != nullptr && value->type == SettingType::String ? value->bytes : defaultValue;
}

// On false `bytes` is left untouched; a stored empty value gives true and an empty vector.
bool CSettingsStore::GetProfileBinary(const std::string& section, const std::string& entry,
                                      std::vector<std::uint8_t>& bytes) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const settings_detail::Value* value = impl_->Find(section, entry);
    if (value == nullptr || value->type != SettingType::Binary)
        return false;
    bytes.assign(value->bytes.begin(), value->bytes.end());
    return true;
}

// For callers with a fixed-size buffer: with 8 bytes stored and 12 asked for, it returns false and
// leaves the buffer as it was.
bool CSettingsStore::ReadBinaryExact(const std::string& section, const std::string& entry, void* buffer,
                                     std::size_t size) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const settings_detail::Value* value = impl_->Find(section, entry);
    if (value == nullptr || value->type != SettingType::Binary || value->bytes.size() != size)
        return false;
    if (size > 0)
        std::memcpy(buffer, value->bytes.data(), size);
    return true;
}

SettingType CSettingsStore::GetValueType(const std::string& section, const std::string& entry) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const settings_detail::Value* value = impl_->Find(section, entry);
    return value == nullptr ? SettingType::None : value->type;
}

bool CSettingsStore::WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    settings_detail::Value stored;
    stored.type = SettingType::Int;
    stored.number = value;
    return impl_->Store(section, entry, std::move(stored));
}

bool CSettingsStore::WriteProfileString(const std::string& section, const std::string& entry,
                                        const std::string& value)
{
    settings_detail::Value stored;
    stored.type = SettingType::String;
    stored.bytes = value;
    return impl_->Store(section, entry, std::move(stored));
}

bool CSettingsStore::WriteProfileBinary(const std::string& section, const std::string& entry,
                                        const void* data, std::size_t size)
{
    settings_detail::Value stored;
    stored.type = SettingType::Binary;
    // With size 0 `data` is not touched, so it may be null; an empty binary value is stored.
    if (size > 0)
        stored.bytes.assign(static_cast<const char*>(data), size);
    return impl_->Store(section, entry, std::move(stored));
}

bool CSettingsStore::DeleteValue(const std::string& section, const std::string& entry)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto s = impl_->sections.find(section);
    // An entry that is already absent counts as deleted, and the file is not rewritten.
    if (s == impl_->sections.end() || s->second.erase(entry) == 0)
        return true;
    return impl_->Save();
}

std::string DefaultSettingsPath(const std::string& folderName)
{
    return GetConfigFolder() + "/" + folderName + "/settings.ini";
}

namespace settings_detail
{
std::mutex g_appLock;
// Stores replaced by SetAppSettingsPath stay alive: callers may still hold them.
std::vector<std::unique_ptr<CSettingsStore>> g_appSettings;
} // namespace settings_detail

// The first call opens the default file, unless SetAppSettingsPath has already added a store. The
// reference outlives the lock: the vector holds pointers, so its growth does not move the stores
// themselves.
CSettingsStore& GetAppSettings()
{
    std::lock_guard<std::mutex> guard(settings_detail::g_appLock);
    if (settings_detail::g_appSettings.empty())
        settings_detail::g_appSettings.push_back(
            std::make_unique<CSettingsStore>(DefaultSettingsPath("kvchart")));
    return *settings_detail::g_appSettings.back();
}

// Affects later calls of GetAppSettings only; a reference obtained earlier goes on reading and
// writing its own file.
void SetAppSettingsPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(settings_detail::g_appLock);
    settings_detail::g_appSettings.push_back(std::make_unique<CSettingsStore>(path));
}
