#pragma once
// The user's and the program's folders, and the few file operations the
// program needs beyond its own file classes. Paths are UTF-8 with '/' as the
// separator. Every folder honours the usual environment (HOME, XDG_*, TMPDIR),
// which is also how tests point them elsewhere.

#include <string>

// The user's home folder: $HOME, else the password database's entry.
std::string GetHomeFolder();

// $XDG_CONFIG_HOME, else ~/.config.
std::string GetConfigFolder();

// The user's documents folder as named by XDG_DOCUMENTS_DIR in user-dirs.dirs
// (in the configuration folder), else ~/Documents.
std::string GetDocumentsFolder();

// Where the program keeps local data: $XDG_DATA_HOME, else ~/.local/share.
std::string GetLocalAppDataFolder();

// $TMPDIR, else /tmp.
std::string GetTempFolder();

// The per-user runtime folder ($XDG_RUNTIME_DIR), else the temporary folder.
std::string GetRuntimeFolder();

// The folder of the running executable, with a trailing separator.
std::string GetProgramFolder();

// Creates the folder and any missing parents; an existing folder is no error.
bool CreateDirectory(const std::string& path);

// Removes a file; false when it could not be removed (also when absent).
bool DeleteFile(const std::string& path);

// True when a file or folder exists at the path.
bool FileExists(const std::string& path);

// The read-only attribute: a file is read-only when its owner may not write it.
// GetReadOnly fails when the file does not exist.
bool GetReadOnly(const std::string& path, bool& readOnly);
bool SetReadOnly(const std::string& path, bool readOnly);

// Paths written with backslashes by the program's code, with the platform separator.
std::string ToNativePath(std::string path);

// Replaces the file's content without ever leaving it half written: the bytes go
// to a temporary file beside it, which then takes the file's place. The parent
// folder is created when missing. `mode` applies to a newly created file; a
// read-only file is left alone (false), as the system would refuse to write it.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0644);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
