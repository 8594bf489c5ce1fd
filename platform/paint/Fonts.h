#pragma once
// Fonts for this process: face-name aliases, private fonts registered from
// memory, enumeration of installed scalable families, and the screen's DPI.

#include "platform/paint/GdiTypes.h"

#include <string>
#include <vector>

class CDC;

// Registers the font files in `data` for this process only; returns a handle
// (null on failure) and the number of faces added in `fontsAdded`.
void* AddFontMemResourceEx(const void* data, DWORD size, void* reserved, DWORD* fontsAdded);
BOOL RemoveFontMemResourceEx(void* handle);

// Called once per family (or once for `family` when given); return 0 to stop.
using FONTENUMPROC = int (*)(const LOGFONT* logFont, const TEXTMETRIC* metrics, DWORD fontType, LPARAM data);
int EnumFontFamilies(CDC* dc, const char* family, FONTENUMPROC callback, LPARAM data);
// Installed and registered scalable families, sorted.
std::vector<std::string> GetScalableFontFamilies();

// The family a face name is drawn with ("Arial" draws as "Liberation Sans").
std::string ResolveFontFamily(const std::string& faceName);

// Pixels per logical inch of the screen (96 when headless) and its scale to 96.
int GetScreenLogPixelsX();
int GetScreenLogPixelsY();
double GetDpiScale();
