/*
 * Stateless helpers for start-up, exit and command routing: they build the user's folder tree,
 * move binary records between the settings store and memory, and answer the router's queries for
 * commands the shell runs itself. Records read from the store are checked before they reach the
 * caller, so a damaged one looks the same as a missing one and the caller uses its defaults.
 * InitUserFolders has to run before CopyMissingFactoryDefaults, which copies into a folder made
 * there.
 */
#include "app/AppSupport.h"

#include "platform/base/Messages.h"
#include "platform/menus/CmdUI.h"
#include "platform/system/Folders.h"
#include "platform/system/Settings.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

std::string GetAppTitle()
{
    return kAppTitle;
}

bool ReadRegistryBinary(const CSettingsStore& settings, const char* section, const char* entry, void* buffer,
                        std::size_t size)
{
    return settings.ReadBinaryExact(section, entry, buffer, size);
}

bool WriteRegistryBinary(CSettingsStore& settings, const char* section, const char* entry, const void* buffer,
                         std::size_t size)
{
    return settings.WriteProfileBinary(section, entry, buffer, size);
}

int FormatString256(char* buffer, const char* format, ...)
{
    constexpr std::size_t kSize = 256;
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, kSize, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text needs without its terminator, so 255 still fits
    // and 256 does not. After a cut the buffer holds the first 255 characters, terminated.
    if (length < 0 || static_cast<std::size_t>(length) >= kSize)
        return -1;
    return length;
}

AppFolders InitUserFolders(const std::string& programFolder, const std::string& documentsFolder,
                           const std::string& localDataRoot)
{
    AppFolders folders;
    folders.program = programFolder;
    std::string documents = documentsFolder;
    if (documents.empty())
    {
        documents = programFolder;
        // Drops trailing separators so that the join below adds just one: "/opt/app/" becomes
        // "/opt/app". A lone "/" is kept.
        while (documents.size() > 1 && documents.back() == '/')
            documents.pop_back();
    }
    folders.user = documents + "/" + GetAppTitle() + " User Files";
    // The user folder comes first because the two folders below lie inside it.
    CreateDirectory(folders.user);
    folders.importLists = folders.user + "/Import Lists";
    folders.studyDefaults = folders.user + "/Study Defaults";
    CreateDirectory(folders.importLists);
    CreateDirectory(folders.studyDefaults);
    // StartUp hands this same path to RunUpdate, so the removal must stay ahead of the login that
    // may ask for an update.
    DeleteFile(folders.user + "/WebSetup.exe");
    if (localDataRoot.empty())
    {
        folders.localAppData = folders.user;
    }
    else
    {
        folders.localAppData = localDataRoot + "/" + GetAppTitle();
        CreateDirectory(folders.localAppData);
    }
    return folders;
}

int CopyMissingFactoryDefaults(const std::string& shippedFolder, const std::string& userFolder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error code a missing or unreadable shipped folder gives 0 copies instead of an
    // exception.
    fs::directory_iterator it(shippedFolder, error);
    if (error)
        return 0;
    int copied = 0;
    for (const fs::directory_entry& entry : it)
    {
        const std::string name = entry.path().filename().string();
        // "Factory" and ".kvs" take 11 characters, so at least one must stand between them:
        // "Factory1.kvs" is taken, "Factory.kvs" is not. The length test also keeps size() - 4
        // from wrapping on short names.
        const bool factoryFile = name.size() > 11 && name.compare(0, 7, "Factory") == 0 &&
                                 name.compare(name.size() - 4, 4, ".kvs") == 0;
        if (!factoryFile || !entry.is_regular_file(error))
            continue;
        const fs::path target = fs::path(userFolder) / name;
        if (fs::exists(target, error))
            continue;
        // skip_existing covers a file that appears after the test above; copy_file then returns
        // false and it is not counted.
        if (fs::copy_file(entry.path(), target, fs::copy_options::skip_existing, error) && !error)
            ++copied;
    }
    return copied;
}

namespace
{
bool ReadSizedBlock(const CSettingsStore& settings, const char* sizeEntry, const char* entry,
                    std::vector<std::uint8_t>& block)
{
    // The size is checked against the bound and the stored block before anything
    // is allocated for it: a damaged size must not take memory at every start.
    const int size = settings.GetProfileInt("PRINTER", sizeEntry, 0);
    if (size <= 0 || size > PrinterSettings::kMaxBlockBytes)
        return false;
    std::vector<std::uint8_t> stored;
    if (!settings.GetProfileBinary("PRINTER", entry, stored) ||
        stored.size() != static_cast<std::size_t>(size))
        return false;
    // Reached only when the stored block has the announced size; on every failure the caller's
    // vector is left as it was.
    block = std::move(stored);
    return true;
}
} // namespace

void PrinterSettings::Load(const CSettingsStore& settings)
{
    devMode.clear();
    devNames.clear();
    if (!ReadSizedBlock(settings, "DEVMODESIZE", "DEVMODE", devMode))
        return;
    // Both blocks load or neither does: without the names the settings already read are dropped.
    if (!ReadSizedBlock(settings, "DEVNAMESSIZE", "DEVNAMES", devNames))
        devMode.clear();
}

void PrinterSettings::Save(CSettingsStore& settings) const
{
    // Returning here leaves the blocks of an earlier run in the store untouched.
    if (devMode.empty() || devNames.empty())
        return;
    settings.WriteProfileInt("PRINTER", "DEVMODESIZE", static_cast<int>(devMode.size()));
    WriteRegistryBinary(settings, "PRINTER", "DEVMODE", devMode.data(), devMode.size());
    settings.WriteProfileInt("PRINTER", "DEVNAMESSIZE", static_cast<int>(devNames.size()));
    WriteRegistryBinary(settings, "PRINTER", "DEVNAMES", devNames.data(), devNames.size());
}

bool ReadFramePlacement(const CSettingsStore& settings, WINDOWPLACEMENT& placement)
{
    // Read into a local record, so a failure leaves the caller's placement unchanged.
    WINDOWPLACEMENT stored;
    if (!ReadRegistryBinary(settings, "DEFAULTS", "FRAME", &stored, sizeof stored))
        return false;
    const CRect& normal = stored.rcNormalPosition;
    if (normal.right <= normal.left || normal.bottom <= normal.top)
        return false;
    stored.length = sizeof(WINDOWPLACEMENT);
    placement = stored;
    return true;
}

void WriteFramePlacement(CSettingsStore& settings, const WINDOWPLACEMENT& placement)
{
    WINDOWPLACEMENT stored = placement;
    stored.length = sizeof(WINDOWPLACEMENT);
    WriteRegistryBinary(settings, "DEFAULTS", "FRAME", &stored, sizeof stored);
}

void PrepareStoredPlacement(WINDOWPLACEMENT& placement)
{
    placement.length = sizeof(WINDOWPLACEMENT);
    // Only a minimised state is rewritten; other show commands pass through as stored.
    if (placement.showCmd == static_cast<std::uint32_t>(SW_SHOWMINIMIZED))
        placement.showCmd = (placement.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

std::optional<BOOL> AnswerOwnCommandQuery(int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // A handler query only asks whether the command has a taker, so it is answered before anything
    // is enabled or run. Only CN_COMMAND without handlerInfo gets past all the tests and returns
    // nothing.
    if (handlerInfo != nullptr)
        return TRUE;
    if (code == CN_UPDATE_COMMAND_UI)
    {
        if (extra != nullptr)
            static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return TRUE;
    }
    if (code != CN_COMMAND)
        return FALSE;
    return std::nullopt;
}
