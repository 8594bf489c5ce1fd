#pragma once
// Message boxes. The application installs a hook that shows its own themed
// box; without one a plain toolkit box is shown. Tests install a hook that
// answers at once, so nothing blocks.

#include "platform/base/Messages.h"

#include <functional>
#include <string>

class CWnd;

// Buttons.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button and modality.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Shows a box and returns the button id (IDOK, IDYES, ...). `owner` may be null.
using MessageBoxHook =
    std::function<int(CWnd* owner, const std::string& text, const std::string& caption, UINT type)>;
// Installs the hook every message box goes through; an empty one restores the
// plain box. Returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// What Escape answers for a box of this type: IDNO for MB_YESNO, else IDCANCEL.
int MessageBoxEscapeResult(UINT type);

// `caption` null: the application title (string 57344). UI thread.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
// Owned by the main window, captioned with the application title.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(const std::string& text, UINT type = MB_OK, UINT helpId = 0);
// The text is string `promptId` of the string table.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
