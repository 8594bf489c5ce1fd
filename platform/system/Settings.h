#pragma once
// The program's settings store, in place of the registry profile: values by
// section and name (SETTINGS, DEFAULTS, PRINTER, Membership, ...), each an
// integer, a text or a binary block. Kept in an INI file that every write
// replaces atomically, so a crash never loses the previous settings. Section
// and value names compare without regard to letter case, as the registry's do.
// Thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class SettingType
{
    None,
    Int,
    String,
    Binary,
};

class CSettingsStore
{
public:
    // Loads the file at `path` (a missing file is an empty store).
    explicit CSettingsStore(std::string path);
    ~CSettingsStore();
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    const std::string& GetPath() const;

    // Reads the file again, dropping unsaved state; false when it exists but
    // cannot be read (the store is then left as it was).
    bool Reload();
    // The file is there but could not be read (not a regular file, larger
    // than any settings file, or a read error) at the last load: writes keep
    // their values in memory and never replace the file, whose settings would
    // otherwise be lost to the one value written.
    bool IsUnreadable() const;

    // Reads answer the default when the value is absent or of another type.
    int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue = {}) const;
    bool GetProfileBinary(const std::string& section, const std::string& entry,
                          std::vector<std::uint8_t>& bytes) const;
    // Succeeds only when the value is binary and holds exactly `size` bytes.
    bool ReadBinaryExact(const std::string& section, const std::string& entry, void* buffer,
                         std::size_t size) const;
    SettingType GetValueType(const std::string& section, const std::string& entry) const;

    // Writes change the value and save the file; false when saving failed
    // (the value is kept in memory all the same).
    bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
    bool WriteProfileBinary(const std::string& section, const std::string& entry, const void* data,
                            std::size_t size);
    bool DeleteValue(const std::string& section, const std::string& entry);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Tests: told of every integer the program asks a store for (whether or not the
// store holds it), so that a test finds every number the program takes from its
// settings without a list of them. Null (the program's state) tells nothing.
using SettingsIntReadHook = void (*)(const std::string& section, const std::string& entry);
void SetSettingsIntReadHook(SettingsIntReadHook hook);

// "<config folder>/<folderName>/settings.ini".
std::string DefaultSettingsPath(const std::string& folderName);

// The program's own store. Until SetAppSettingsPath chooses a file it lives at
// DefaultSettingsPath("kvchart").
CSettingsStore& GetAppSettings();
void SetAppSettingsPath(const std::string& path);
