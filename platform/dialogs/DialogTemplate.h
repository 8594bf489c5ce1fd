#pragma once
// Dialog templates: our own layouts, written as text and embedded as
// resources of type "DIALOG" under the dialog's id. Coordinates are dialog
// units: x pixels = x * average character width / 4, y pixels = y * character
// height / 8 of the dialog font.
//
// Format (one statement per line; '#' starts a comment line; strings are in
// double quotes with \" and \\ escapes; a style is one token of names or
// numbers joined by '|', a name prefixed with '~' is removed):
//
//   DIALOG <id> <x> <y> <width> <height>
//   CAPTION "<text>"
//   FONT <points> "<face>"
//   STYLE <style>                 (default WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME)
//   EXSTYLE <style>
//   CONTROL "<class>" <id> "<text>" <x> <y> <width> <height> [<style> [<exstyle>]]
//   END
//
// Controls are WS_CHILD|WS_VISIBLE plus their style; the class is a window
// class name ("Button", "Edit", "ComboBox", "ListBox", "Static",
// "msctls_updown32", "msctls_trackbar32", ...) or a class the program
// registered ("MXTable", ...). Controls come in tab and z-order as listed.

#include "platform/base/Types.h"

#include <string>
#include <string_view>
#include <vector>

class CFont;

struct DialogItemTemplate
{
    std::string className;
    int id = 0;
    std::string text;
    CRect units; // x, y, x + width, y + height in dialog units
    DWORD style = 0;
    DWORD exStyle = 0;
};

struct DialogTemplate
{
    UINT id = 0;
    std::string caption;
    std::string fontFace = "Arial";
    int pointSize = 10;
    DWORD style = 0;
    DWORD exStyle = 0;
    CRect units;
    std::vector<DialogItemTemplate> items;
};

// False with a message naming the line for malformed text.
bool ParseDialogTemplate(std::string_view text, DialogTemplate* result, std::string* error = nullptr);
// The embedded template with the id; false when there is none or it is malformed.
bool LoadDialogTemplate(UINT id, DialogTemplate* result);
// A style expression ("WS_TABSTOP|BS_AUTOCHECKBOX|0x10"); false for an unknown name.
bool ParseStyle(std::string_view text, DWORD base, DWORD* style);

// Average character width (of the letters A-Z and a-z, rounded) and height of `font`.
CSize GetDialogBaseUnits(CFont* font);
// Dialog units to pixels for the base units.
CRect DialogUnitsToPixels(const CRect& units, CSize baseUnits);
