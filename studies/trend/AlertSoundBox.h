#pragma once
// The sound rows of the trend studies' dialogs: a read-only box naming the
// chosen wave file, "Browse ..." to choose one and "System" to go back to the
// system sound. UI thread only.

#include <string>

class CWnd;

// The file's name without folder and extension, "[System]" for none.
std::string SoundBoxText(const std::string& path);

// Asks for a wave file, starting at the current one (or the user folder);
// true with `path` set when the user chose one.
bool BrowseSoundFile(CWnd* parent, std::string& path);
