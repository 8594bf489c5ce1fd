#pragma once
// What the shell keeps for the whole program: its title and instance name,
// binary settings read only at their exact size, rounding to a price
// increment, the user's folders, and the small records start-up restores
// (the printer blocks and the main window's placement).

#include "platform/window/NonClient.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSettingsStore;
struct AFX_CMDHANDLERINFO;

inline constexpr const char* kAppTitle = "Korvane for Tavro Group";
inline constexpr const char* kProfileKeyName = "Korvane";
// One running instance per user: later starts hand over to it.
inline constexpr const char* kInstanceName = "A86A6E6F-D3A1-4A99-98AE-0BE5A6670422";

// The maker's web pages: online help and release notes.
inline constexpr const char* kHelpAddress = "https://www.korvane.example/help/";
inline constexpr const char* kReleaseNotesAddress = "https://www.korvane.example/release-notes/";

std::string GetAppTitle();

// Succeeds only when the value is binary and holds exactly `size` bytes; a
// value of any other size counts as missing and leaves the buffer alone.
bool ReadRegistryBinary(const CSettingsStore& settings, const char* section, const char* entry, void* buffer,
                        std::size_t size);
bool WriteRegistryBinary(CSettingsStore& settings, const char* section, const char* entry, const void* buffer,
                         std::size_t size);

// Formats into a caller buffer of 256 characters; the length, or -1 when the
// text did not fit or the format failed. For message texts, not for numbers
// that files or keys store (those are written without the locale).
int FormatString256(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

struct AppFolders
{
    std::string program;       // the executable's folder, with a trailing separator
    std::string user;          // "<Documents>/<title> User Files"
    std::string localAppData;  // "<local data>/<title>", else the user folder
    std::string importLists;   // user + "/Import Lists"
    std::string studyDefaults; // user + "/Study Defaults"
};

// Builds and creates the folders. An empty documents folder falls back to
// the program folder; an empty local-data root to the user folder. A folder
// that cannot be created is no error here: later file operations fail on
// their own. Removes a setup program an earlier update left in the user folder.
AppFolders InitUserFolders(const std::string& programFolder, const std::string& documentsFolder,
                           const std::string& localDataRoot);

// Copies every "Factory*.kvs" of `shippedFolder` that `userFolder` lacks;
// files already there are never replaced. The number of files copied.
int CopyMissingFactoryDefaults(const std::string& shippedFolder, const std::string& userFolder);

// The print setup kept between runs (PRINTER section): two opaque blocks,
// kept only when both read back at their stored sizes. A stored size above
// kMaxBlockBytes is damage: nothing is allocated for it.
struct PrinterSettings
{
    // A printer's settings and names take a few kilobytes; the size words of
    // its settings allow 128 KiB at the very most.
    static constexpr int kMaxBlockBytes = 128 * 1024;

    std::vector<std::uint8_t> devMode;
    std::vector<std::uint8_t> devNames;

    void Load(const CSettingsStore& settings);
    // Writes both blocks with their sizes; nothing when either is missing.
    void Save(CSettingsStore& settings) const;
};

// The main window's placement stored at close (DEFAULTS/FRAME). False when
// there is none, or the record is damaged: of another size than 44 bytes, or
// with an empty normal rectangle (the window would open invisible).
bool ReadFramePlacement(const CSettingsStore& settings, WINDOWPLACEMENT& placement);
void WriteFramePlacement(CSettingsStore& settings, const WINDOWPLACEMENT& placement);
// A window minimised at close opens maximised when it was maximised before,
// else normal.
void PrepareStoredPlacement(WINDOWPLACEMENT& placement);

// For a command the shell handles itself: answers the router's handler query
// and enables the command's user interface. The answer to return, or nothing
// when the command is to run now.
std::optional<BOOL> AnswerOwnCommandQuery(int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
