#pragma once
// The fonts the library's controls draw their text with.

class CDC;
class CFont;
class CWnd;

// The shared 10-point UI font, or null while the shared fonts are not loaded.
CFont* SharedUiFont();
// The font the window holds (WM_GETFONT), else the shared 10-point UI font.
CFont* WindowFontOrUi(CWnd* wnd);
// Selects `font` into `dc` when there is one; the previous font, or null.
CFont* SelectFontIfAny(CDC* dc, CFont* font);
