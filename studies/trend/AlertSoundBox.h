#pragma once
// The sound rows of the trend studies' dialogs: a read-only box naming the
// chosen wave file, "Browse ..." to choose one and "System" to go back to the
// system sound. UI thread only.

#include <string>

class CWnd;

// The file's name without folder and extension, "[System]" for none.
std::string SoundBoxText(const std::string& path);

// The controls of one sound row.
struct SoundRowIds
{
    int box;
    int browse;
    int system;
};
inline constexpr SoundRowIds kUpSoundRow{4547, 4679, 4686};
inline constexpr SoundRowIds kDownSoundRow{4548, 4685, 4687};

void ShowSoundRow(CWnd* dialog, const SoundRowIds& row, const std::string& path);
// A press of the row's "Browse ..." or "System": the path changes and the box
// follows. False for a command of another control.
bool HandleSoundRow(CWnd* dialog, int commandId, const SoundRowIds& row, std::string& path);

// Asks for a wave file, starting at the current one (or the user folder);
// true with `path` set when the user chose one.
bool BrowseSoundFile(CWnd* parent, std::string& path);
