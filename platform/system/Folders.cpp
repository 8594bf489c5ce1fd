/*
 * Finds the user's folders from environment variables with fallbacks, and wraps POSIX calls for
 * small file tasks. An empty variable counts as unset, and the lookups build on one another: the
 * documents folder is read from a file in the configuration folder, which itself defaults to a
 * place under home. Writing a file first creates its parent folders, then fills a temporary file
 * and renames it.
 */
#include "platform/system/Folders.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace folders_detail
{
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// Keeps a lone "/" so the root folder does not turn into an empty path; "/a//" becomes "/a".
std::string StripTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// One line of user-dirs.dirs: NAME="$HOME/sub" or NAME="/absolute".
bool ParseUserDirLine(const std::string& line, const std::string& name, std::string& value)
{
    std::string::size_type pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos || line.compare(pos, name.size(), name) != 0)
        return false;
    // A longer name that merely starts with `name` fails here, as its next character is not '='.
    pos = line.find_first_not_of(" \t", pos + name.size());
    if (pos == std::string::npos || line[pos] != '=')
        return false;
    pos = line.find('"', pos);
    if (pos == std::string::npos)
        return false;
    std::string text;
    for (++pos; pos < line.size() && line[pos] != '"'; ++pos)
    {
        if (line[pos] == '\\' && pos + 1 < line.size())
            ++pos;
        text += line[pos];
    }
    if (pos >= line.size())
        return false;
    // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs"; a relative path is refused.
    if (text.rfind("$HOME", 0) == 0)
        text = GetHomeFolder() + text.substr(5);
    else if (text.empty() || text[0] != '/')
        return false;
    value = StripTrailingSeparators(text);
    return true;
}
} // namespace folders_detail

std::string GetHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return folders_detail::StripTrailingSeparators(home);
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return folders_detail::StripTrailingSeparators(entry->pw_dir);
    return "/";
}

std::string GetConfigFolder()
{
    return folders_detail::StripTrailingSeparators(
        folders_detail::EnvOr("XDG_CONFIG_HOME", GetHomeFolder() + "/.config"));
}

std::string GetDocumentsFolder()
{
    std::ifstream file(GetConfigFolder() + "/user-dirs.dirs");
    std::string line;
    std::string value;
    while (std::getline(file, line))
    {
        if (folders_detail::ParseUserDirLine(line, "XDG_DOCUMENTS_DIR", value))
            return value;
    }
    return GetHomeFolder() + "/Documents";
}

std::string GetLocalAppDataFolder()
{
    return folders_detail::StripTrailingSeparators(
        folders_detail::EnvOr("XDG_DATA_HOME", GetHomeFolder() + "/.local/share"));
}

std::string GetTempFolder()
{
    return folders_detail::StripTrailingSeparators(folders_detail::EnvOr("TMPDIR", "/tmp"));
}

std::string GetRuntimeFolder()
{
    return folders_detail::StripTrailingSeparators(folders_detail::EnvOr("XDG_RUNTIME_DIR", GetTempFolder()));
}

std::string GetProgramFolder()
{
    char buffer[4096];
    // readlink writes no terminating zero, so the string is built from the returned length;
    // "/opt/app/run" gives "/opt/app/".
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return "./";
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

bool CreateDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Parents come first: with only "/a" present, "/a/b/c" makes "/a/b" and then itself. The
    // recursion ends at an existing folder, at a name without a slash or just below the root.
    std::string::size_type slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateDirectory(path.substr(0, slash)))
        return false;
    if (mkdir(path.c_str(), 0755) == 0)
        return true;
    // Another process may have made the folder since the first check. A trailing slash also leads
    // here: for "a/" the recursion has already made "a".
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

bool FileExists(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

bool GetReadOnly(const std::string& path, bool& readOnly)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0)
        return false;
    readOnly = (info.st_mode & S_IWUSR) == 0;
    return true;
}

bool SetReadOnly(const std::string& path, bool readOnly)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0)
        return false;
    mode_t mode = info.st_mode & 07777;
    // Making a file writable again gives the right back to the owner only: 0664 becomes 0444 and
    // then 0644.
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return chmod(path.c_str(), mode) == 0;
}

std::string ToNativePath(std::string path)
{
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    return path;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !CreateDirectory(path.substr(0, slash)))
        return false;
    static std::atomic<unsigned> counter{0};
    std::ostringstream temp;
    // Process id and counter keep writers in other processes and threads on separate temporary
    // files; staying in the same folder lets rename swap the file in one step.
    temp << path << ".tmp-" << getpid() << '-' << counter.fetch_add(1);
    const std::string tempPath = temp.str();
    // A file that exists keeps its permissions; a read-only one is not replaced.
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) == 0)
    {
        if ((info.st_mode & S_IWUSR) == 0)
            return false;
        mode = info.st_mode & 07777;
    }
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    // open applies the umask to the mode; this sets the exact bits.
    fchmod(fd, static_cast<mode_t>(mode));
    std::size_t written = 0;
    while (written < bytes.size())
    {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // The bytes must reach the disk before the rename, or a system crash could leave the final
    // name on incomplete content.
    bool ok = written == bytes.size() && fsync(fd) == 0;
    // close stands first in the test so the descriptor is released even when writing failed.
    ok = close(fd) == 0 && ok;
    if (ok && rename(tempPath.c_str(), path.c_str()) == 0)
        return true;
    unlink(tempPath.c_str());
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    // An empty file sets the fail bit on `content`, not on `file`, so it reads as success with no
    // bytes.
    if (file.bad())
        return false;
    bytes = content.str();
    return true;
}
