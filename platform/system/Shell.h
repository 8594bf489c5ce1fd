#pragma once
// Shell services: opening a web address in the default browser, opening a
// file with its default application, sounds.

#include "platform/base/Types.h"

#include <functional>
#include <string>

// Hands a checked URL to the desktop; replaceable so tests never start a browser.
using UrlOpener = std::function<bool(const std::string& url)>;
// Returns the previous opener; an empty one restores the desktop's.
UrlOpener SetUrlOpener(UrlOpener opener);

// Only http and https addresses with a host are opened; anything else is
// refused with a reason in `error`. False also when the desktop fails.
bool OpenUrl(const std::string& url, std::string* error = nullptr);
// Opens an existing local file with its default application (through the opener).
bool OpenDocument(const std::string& path, std::string* error = nullptr);
// Shows an existing local folder in the desktop's file manager (through the opener).
bool OpenFolder(const std::string& path, std::string* error = nullptr);

// PlaySound flags.
constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_NOSTOP = 0x0010;
constexpr DWORD SND_PURGE = 0x0040;
constexpr DWORD SND_ALIAS = 0x00010000;
constexpr DWORD SND_FILENAME = 0x00020000;

// Plays a wave file (SND_FILENAME) or a system sound alias ("SystemAsterisk",
// "SystemExclamation", ...). A null sound stops the one playing. Without a
// sound player or device it fails quietly (FALSE); a missing file falls back
// to the default sound unless SND_NODEFAULT. SND_SYNC waits for the end.
BOOL PlaySound(const char* sound, void* module, DWORD flags);

// Takes every PlaySound call in place of the player (sound, flags; the
// result is PlaySound's), so tests can count alerts without a sound device.
using SoundPlayer = std::function<BOOL(const char* sound, DWORD flags)>;
// Returns the previous player; an empty one restores the platform's.
SoundPlayer SetSoundPlayer(SoundPlayer player);

constexpr UINT MB_SIMPLEBEEP = 0xFFFFFFFF;
BOOL MessageBeep(UINT type);
