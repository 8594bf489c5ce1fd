#pragma once
// The items behind menu handles, shared by the menu model and the pop-up
// windows. Included only by platform .cpp files.

#include "platform/menus/Menu.h"

#include <string>
#include <vector>

namespace menu_detail
{
struct MenuItem
{
    UINT flags = 0; // MF_* state and type bits, MF_BYPOSITION excluded
    UINT id = 0;
    HMENU popup = nullptr;
    std::string text;
    UINT_PTR data = 0;

    bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
    bool IsPopup() const { return popup != nullptr; }
    bool IsEnabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
};

struct MenuData
{
    std::vector<MenuItem> items;
    bool bar = false;
    CMenu* permanent = nullptr; // the CMenu attached by Attach/Create/Load
    CMenu* temporary = nullptr; // FromHandle's wrapper
};

// Null for an unknown handle.
MenuData* Find(HMENU menu);
// The menu that holds the item and its index, searching sub-menus by command.
bool Locate(HMENU menu, UINT item, UINT flags, HMENU* holder, size_t* index);
// The menu whose owner-drawn items are being measured now (WM_MEASUREITEM), or null.
HMENU MeasuringMenu();
// Ends the open menu, if any, before a dialog's loop starts: its windows hide and release the
// mouse at once, and its keys go to the dialog, even while its own loop is still on the stack.
void EndMenuForDialog();
} // namespace menu_detail
