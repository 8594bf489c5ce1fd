#pragma once
// The page file: the user's window layout in the tagged-record store. A page
// holds its version record, then a group of the MDI child views, a group of
// the floating frames' views and an empty group; each view is its kind record
// followed by the one group its own save writes.
//
// Also the common open and save dialog's starting place and filter for pages
// and the four kinds of template files.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::int32_t kPageTagVersion = 100;
inline constexpr std::int32_t kPageTagViewKind = 101;
inline constexpr std::int32_t kPageVersion = 105;

// Outside bytes: a page larger than this, or nested deeper, is refused
// before the current layout is touched.
inline constexpr std::int64_t kMaxPageFileBytes = 64 * 1024 * 1024;
inline constexpr int kMaxPageGroupDepth = 64;

// Why a file cannot be loaded as a page.
enum class PageCheck
{
    ok,
    unreadable, // cannot be opened or read
    notAPage,   // its first record is not the page version
    damaged,    // cut short, groups that do not match, a record reaching past the end
    tooLarge,
    tooDeep,
};

// Walks the whole file's records without loading anything; `version`
// receives the page version when the file is a page, `viewRecords` the count
// of its view records (CountViewRecords).
PageCheck CheckPageFile(const std::string& path, std::int32_t* version = nullptr,
                        std::string* systemError = nullptr, int* viewRecords = nullptr);
// How many views the bytes hold, found by their bytes wherever they lie: a kind
// record (integer, tag 101) right before a group start. A damaged record that
// makes the ones after it read as something else hides a view from the load,
// not from this count.
int CountViewRecords(const std::vector<std::uint8_t>& bytes);
// The message the user sees for a refused page.
std::string PageCheckMessage(PageCheck result, const std::string& path, const std::string& systemError);
// The message for a page that opened without `leftOut` of its views.
std::string PagePartMessage(const std::string& path, int leftOut);
// "1 view", "3 views".
std::string ViewCountText(int count);
// The file name of a page path, as questions about it name the page.
std::string PageFileTitle(const std::string& path);

// File dialog kinds.
inline constexpr int kFileKindPage = 0;
inline constexpr int kFileKindChartTemplate = 1;
inline constexpr int kFileKindQuoteSheetTemplate = 2;
inline constexpr int kFileKindAccountTemplate = 3;
inline constexpr int kFileKindSpreadFilterTemplate = 4;

// The dialog's filter ("Description|pattern||") and default extension
// (without the dot) of a kind; pages are described by the application title.
std::string FileKindFilter(int kind, const std::string& appTitle);
const char* FileKindExtension(int kind);

// Where the dialog starts: the folder, with a trailing separator, and the
// proposed name, each at most 260 characters. An empty path proposes the
// extension alone in the user folder (and sub-folder); a bare name is made
// safe for a file name and proposed in the user folder; a full path is split
// at its last separator. The open dialog always starts in the user folder.
struct FileDialogStart
{
    std::string folder;
    std::string name;
};
FileDialogStart GetFileDialogStart(bool save, const std::string& path, const std::string& userFolder,
                                   const char* subFolder, int kind);
// A typed name made usable as a file name: < > | / " \ become '_', and
// : ; , become '-'.
std::string MakeSafeFileName(const std::string& name);
