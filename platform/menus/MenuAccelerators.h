#pragma once
// Accelerator tables: keys that turn into WM_COMMAND before a window sees them.
//
// Resources are text (type "ACCELERATOR"), one key per line:
//     # key             command
//     Ctrl+N            57600
//     Ctrl+Shift+Tab    34477
//     Shift+Delete      57635
//     F6                57680
// Keys: A-Z, 0-9, F1-F24, Tab, Enter, Escape, Space, Backspace, Insert,
// Delete, Home, End, PageUp, PageDown, Left, Up, Right, Down, or a virtual
// key number in hex (0x6B); modifiers Ctrl, Shift and Alt joined with "+".

#include "platform/base/Messages.h"

#include <string>
#include <string_view>

struct HACCEL__;
using HACCEL = HACCEL__*;

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL
{
    BYTE fVirt = 0; // FVIRTKEY and modifiers; without FVIRTKEY `key` is a character
    WORD key = 0;
    WORD cmd = 0;
};

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Copies up to `count` entries; with a null `entries` returns the table size.
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count);
// Tables loaded from resources live for the whole process (one per id).
HACCEL LoadAccelerators(const void* instance, UINT id);
HACCEL LoadAccelerators(UINT id);
// A new table from resource text; null (and `error`) when malformed.
HACCEL LoadAcceleratorsFromText(std::string_view text, std::string* error = nullptr);

// When `msg` is a key (WM_KEYDOWN/WM_SYSKEYDOWN, or WM_CHAR/WM_SYSCHAR for
// character entries) of the table with the current modifier state
// (GetKeyState), sends WM_COMMAND (command in the low word, 1 in the high
// word) to `wnd` and returns TRUE. The key is taken without a command when
// `wnd` is disabled or the command's update handler (CN_UPDATE_COMMAND_UI
// through `wnd`'s OnCmdMsg) disables it.
int TranslateAccelerator(HWND wnd, HACCEL table, const MSG* msg);

// The accelerator table a frame window translates its keys with (its
// accelerator handle; not owned); null removes it. Windows that hand keys to
// the main window first (themed dialogs) read it.
void SetWindowAccelerators(HWND wnd, HACCEL table);
// Null for a window that keeps none or no longer exists.
HACCEL GetWindowAccelerators(HWND wnd);
