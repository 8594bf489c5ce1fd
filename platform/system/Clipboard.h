#pragma once
// The clipboard: text (CF_TEXT, UTF-8 here) and the program's own named
// formats. UI thread only.

#include "platform/base/Types.h"

#include <cstddef>
#include <string>

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;

// Win32-style bracket; kept for code written that way. Reads and writes work without it.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();

// One stable id (0xC000 and up) per name for the process; 0 for an empty name.
UINT RegisterClipboardFormat(const char* name);
BOOL IsClipboardFormatAvailable(UINT format);

// CF_TEXT.
BOOL SetClipboardText(const std::string& text);
// At most `maxBytes` bytes (cut at a character boundary); empty when there is no text.
std::string GetClipboardText(size_t maxBytes = 1 << 20);

// Registered formats carry bytes; CF_TEXT carries UTF-8 text.
BOOL SetClipboardData(UINT format, const void* data, size_t size);
// False when the format is absent; at most `maxBytes` bytes are returned.
bool GetClipboardData(UINT format, std::string* data, size_t maxBytes = 1 << 20);
