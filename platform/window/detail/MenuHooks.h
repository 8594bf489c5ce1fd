#pragma once
// What a window's default handling needs of menus: the menu bar in the
// non-client area, the CMenu wrapper passed to OnInitMenu(Popup), command
// update before a pop-up opens, and owner-drawn menu items. The menu module
// installs these when it makes its first menu; until then no window can meet
// a menu handle, and each hook is absent. Included only by platform .cpp files.

#include "platform/base/Messages.h"

class CMenu;

namespace window_detail
{
struct MenuHooks
{
    // The wrapper of a menu handle (temporary when none is attached), or null.
    CMenu* (*fromHandle)(HMENU menu) = nullptr;
    // True when the menu bar served the message.
    bool (*defMenuBarProc)(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = nullptr;
    // Offers each command item of `popup` to the window's update handlers.
    void (*updateCommandUI)(CWnd* target, CMenu* popup) = nullptr;
    // WM_MEASUREITEM and WM_DRAWITEM of an owner-drawn menu item.
    void (*measureItem)(MEASUREITEMSTRUCT* measure) = nullptr;
    void (*drawItem)(DRAWITEMSTRUCT* draw) = nullptr;
    // A dialog's loop is starting: an open menu ends and gives up the mouse and the keys.
    void (*endMenuForDialog)() = nullptr;
};

// The installed hooks; every member is null before the first menu exists.
const MenuHooks& GetMenuHooks();
// Called on the UI thread by the menu module.
void InstallMenuHooks(const MenuHooks& hooks);
} // namespace window_detail
