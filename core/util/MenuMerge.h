#pragma once
// A view's window menu: its own menu resource merged into the main menu
// resource, pop-ups matched by title and new ones placed before "Window",
// "?" or "Help".

#include "platform/menus/Menu.h"

// The main menu with the view menu merged in (the caller owns it); only one
// of them when the other does not load; null when neither does.
HMENU LoadMenuMerged(UINT mainMenuId, UINT viewMenuId);

// Merges `source` into `target`. At the top level a source pop-up joins the
// target pop-up of the same title (ignoring '&'), else a copy is inserted
// before the first "Window", "?" or "Help" pop-up (else at the end); below the
// top level the items are appended after a separator, pop-ups as copies.
// False when a pop-up cannot be made; `source` is left unchanged.
bool MergeWindowHelpMenus(HMENU target, HMENU source, bool topLevel);
