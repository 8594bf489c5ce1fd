/*
 * Checks a page file's bytes before they are loaded, and prepares the texts, names and folders
 * used around page and template files. CheckPageFile reads the file into memory, counts its view
 * records with a raw scan, then lets CheckPageBytes walk the record structure; PageCheckMessage
 * turns the result into text. The dialog helpers take extensions and descriptions from one table
 * indexed by file kind. No state is kept between calls.
 */
#include "app/PageFile.h"

#include "core/store/FlexiStore.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace
{
std::int32_t GetInt32(const std::uint8_t* in)
{
    // Least significant byte first: 2C 01 00 00 gives 300. The value is built unsigned so that
    // shifting into the top bit is well defined. The caller must have checked that four bytes are
    // there.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(value);
}

// Walks the records of a whole page held in memory.
PageCheck CheckPageBytes(const std::vector<std::uint8_t>& bytes, std::int32_t* version)
{
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    int depth = 0;
    // Until the opening version record's tag has matched, a failure means notAPage; after that it
    // means damaged or tooDeep.
    bool first = true;
    while (pos < size)
    {
        const std::uint8_t kind = bytes[pos++];
        if (kind == CFlexiStore::kindGroupStart || kind == CFlexiStore::kindGroupEnd)
        {
            if (first)
                return PageCheck::notAPage;
            // The short-circuit makes depth rise only on a group start, and likewise fall only on
            // a group end below. A depth of exactly kMaxPageGroupDepth is still accepted.
            if (kind == CFlexiStore::kindGroupStart && ++depth > kMaxPageGroupDepth)
                return PageCheck::tooDeep;
            if (kind == CFlexiStore::kindGroupEnd && --depth < 0)
                return PageCheck::damaged;
            continue;
        }
        if (first && kind != CFlexiStore::kindInt)
            return PageCheck::notAPage;
        // pos never passes size, so the subtraction cannot wrap, whereas adding an untested length
        // to pos could. The later length checks use the same form.
        if (size - pos < 4)
            return first ? PageCheck::notAPage : PageCheck::damaged;
        const std::int32_t tag = GetInt32(&bytes[pos]);
        pos += 4;
        if (first && tag != kPageTagVersion)
            return PageCheck::notAPage;
        std::size_t payload = 0;
        switch (kind)
        {
        case CFlexiStore::kindBlob:
        {
            if (size - pos < 4)
                return PageCheck::damaged;
            const std::int32_t length = GetInt32(&bytes[pos]);
            pos += 4;
            // Tested before the cast, which would turn -1 into a huge unsigned count.
            if (length < 0)
                return PageCheck::damaged;
            payload = static_cast<std::size_t>(length);
            break;
        }
        case CFlexiStore::kindInt:
            payload = 4;
            break;
        case CFlexiStore::kindDouble:
            payload = 8;
            break;
        case CFlexiStore::kindString:
            if (size - pos < 1)
                return PageCheck::damaged;
            // The length is a single byte, so a string holds at most 255 bytes.
            payload = bytes[pos++];
            break;
        default:
            break; // a record of its tag alone
        }
        // One check for all kinds: a blob that claims 12 bytes with 10 left is damaged.
        if (size - pos < payload)
            return PageCheck::damaged;
        // The first record is known to be an int whose four bytes are present, so this read stays
        // in range. The number is only reported; no version is refused here.
        if (first && version != nullptr)
            *version = GetInt32(&bytes[pos]);
        pos += payload;
        first = false;
    }
    if (first)
        return PageCheck::notAPage;
    // A group still open at the end means the file was cut short or its records do not balance.
    return depth == 0 ? PageCheck::ok : PageCheck::damaged;
}

struct FileKindInfo
{
    const char* description; // null: the application title
    const char* extension;
};

// The position in the table is the kind number, so the order must match the kFileKind constants.
constexpr std::array<FileKindInfo, 5> kFileKinds = {{
    {nullptr, "kvp"},
    {"Chart Template", "kcl"},
    {"Quote Sheet Template", "kql"},
    {"Account Template", "acl"},
    {"Option Spread Filter Template", "osf"},
}};

const FileKindInfo& KindInfo(int kind)
{
    // A kind outside the table falls back to entry 0, the page file, so the callers need no range
    // check.
    return kFileKinds[kind >= 0 && kind < static_cast<int>(kFileKinds.size()) ? kind : 0];
}

constexpr std::size_t kMaxDialogText = 260;

std::string Limited(std::string text)
{
    if (text.size() > kMaxDialogText)
        text.resize(kMaxDialogText);
    return text;
}

bool IsFullPath(const std::string& path)
{
    // "/a" and "C:\a" count as full paths; "C:a" does not, as it has no separator after the colon.
    if (!path.empty() && path[0] == '/')
        return true;
    // A drive path typed by a user of the other platform's habits.
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::string WithTrailingSeparator(std::string folder)
{
    // An empty folder becomes "/", which restores the root for a path such as "/x.kvp", whose
    // folder part is empty.
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    return folder;
}
} // namespace

int CountViewRecords(const std::vector<std::uint8_t>& bytes)
{
    constexpr std::size_t kRecord = 9; // kind byte, tag, value
    int count = 0;
    // Every offset is tried instead of walking the records, so a wrong length cannot hide the
    // views behind it. A match is an int record with the view tag followed directly by a group
    // start, so at least 10 bytes are needed; the bound written as a sum gives 0 for anything
    // shorter. LoadPage compares the count with the views it opened.
    for (std::size_t at = 0; at + kRecord < bytes.size(); ++at)
        if (bytes[at] == CFlexiStore::kindInt && GetInt32(&bytes[at + 1]) == kPageTagViewKind &&
            bytes[at + kRecord] == CFlexiStore::kindGroupStart)
            ++count;
    return count;
}

PageCheck CheckPageFile(const std::string& path, std::int32_t* version, std::string* systemError,
                        int* viewRecords)
{
    CStoreFile file;
    CStoreFileException error;
    if (!file.OpenForRead(path, &error))
    {
        if (systemError != nullptr)
            *systemError = error.what();
        return PageCheck::unreadable;
    }
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (file.GetLength() > kMaxPageFileBytes)
    {
        file.Abort();
        return PageCheck::tooLarge;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.GetLength()));
    try
    {
        const std::size_t got = bytes.empty() ? 0 : file.Read(bytes.data(), bytes.size());
        // A read may give fewer bytes than asked for; trimming keeps the zero filling of the
        // buffer from being taken for records.
        bytes.resize(got);
        file.Close();
    }
    catch (const CStoreFileException& e)
    {
        file.Abort();
        if (systemError != nullptr)
            *systemError = e.what();
        return PageCheck::unreadable;
    }
    // Counted before the structure check, so the caller gets a number even for a page that is then
    // refused.
    if (viewRecords != nullptr)
        *viewRecords = CountViewRecords(bytes);
    return CheckPageBytes(bytes, version);
}

std::string PageCheckMessage(PageCheck result, const std::string& path, const std::string& systemError)
{
    switch (result)
    {
    case PageCheck::ok:
        return {};
    case PageCheck::unreadable:
        return "The page " + path + " could not be opened." +
               (systemError.empty() ? std::string() : "\n" + systemError);
    case PageCheck::notAPage:
        return path + " is not a page file.\nThe current page was kept.";
    case PageCheck::tooLarge:
        return path + " is too large to be a page file.\nThe current page was kept.";
    case PageCheck::damaged:
    case PageCheck::tooDeep:
        // Both share the text below the switch.
        break;
    }
    return path + " is damaged and cannot be opened.\nThe current page was kept.";
}

std::string ViewCountText(int count)
{
    return std::to_string(count) + (count == 1 ? " view" : " views");
}

std::string PagePartMessage(const std::string& path, int leftOut)
{
    return "The page " + path + " could not be read completely: " + ViewCountText(leftOut) +
           (leftOut == 1 ? " was" : " were") +
           " left out.\nThe file keeps them: saving the page asks before it replaces the file.";
}

std::string PageFileTitle(const std::string& path)
{
    // Either separator counts, and a path without one is returned whole.
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileKindFilter(int kind, const std::string& appTitle)
{
    const FileKindInfo& info = KindInfo(kind);
    const std::string pattern = std::string("*.") + info.extension;
    const std::string description = info.description != nullptr ? info.description : appTitle;
    // Kind 1 gives "Chart Template(*.kcl)|*.kcl||"; the double bar ends the filter list.
    return description + "(" + pattern + ")|" + pattern + "||";
}

const char* FileKindExtension(int kind)
{
    return KindInfo(kind).extension;
}

std::string MakeSafeFileName(const std::string& name)
{
    // Characters are replaced one for one, so "A/B:C" becomes "A_B-C" and the length stays the
    // same.
    std::string safe = name;
    for (char& c : safe)
    {
        switch (c)
        {
        case '<':
        case '>':
        case '|':
        case '/':
        case '"':
        case '\\':
            c = '_';
            break;
        case ':':
        case ';':
        case ',':
            c = '-';
            break;
        default:
            break;
        }
    }
    return safe;
}

FileDialogStart GetFileDialogStart(bool save, const std::string& path, const std::string& userFolder,
                                   const char* subFolder, int kind)
{
    FileDialogStart start;
    if (path.empty())
    {
        start.folder = userFolder;
        if (subFolder != nullptr && *subFolder != '\0')
            start.folder = WithTrailingSeparator(start.folder) + subFolder;
        // With no path the name is just the extension, such as ".kvp" for kind 0.
        start.name = std::string(".") + FileKindExtension(kind);
    }
    else if (!IsFullPath(path))
    {
        start.folder = userFolder;
        // A path that is not full is taken as a plain name, so "a/b" becomes "a_b" in the user
        // folder.
        start.name = MakeSafeFileName(path);
    }
    else
    {
        // IsFullPath has made sure there is a separator, so slash is never npos here.
        const std::size_t slash = path.find_last_of("\\/");
        start.folder = path.substr(0, slash);
        start.name = path.substr(slash + 1);
    }
    // When opening, the user folder replaces whatever was chosen above, the subfolder included;
    // only the name is kept.
    if (!save)
        start.folder = userFolder;
    start.folder = Limited(WithTrailingSeparator(start.folder));
    start.name = Limited(start.name);
    return start;
}
