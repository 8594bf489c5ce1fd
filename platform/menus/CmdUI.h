#pragma once
// Command routing and command-update: before a pop-up menu opens, each of its
// commands is offered to the owner's OnCmdMsg with CN_UPDATE_COMMAND_UI and a
// CCmdUI that the handler uses to enable, check or retitle the item.

#include "platform/base/Messages.h"

class CMenu;
class CWnd;

class CCmdUI
{
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    CMenu* m_pMenu = nullptr;    // the menu holding the item, or null
    CMenu* m_pSubMenu = nullptr; // the item's sub-menu, or null
    CWnd* m_pOther = nullptr;    // a control (toolbar button) instead of a menu item
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked (2 indeterminate counts as checked in menus).
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(const char* text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Offers the update to `target`; with `disableIfNoHandler`, an item that
    // no update handler touched and no command handler serves is greyed.
    BOOL DoUpdate(CWnd* target, BOOL disableIfNoHandler);
};

// Runs the update for every command item of `popup` (not separators or sub-menus).
void UpdateMenuCommandUI(CWnd* target, CMenu* popup, BOOL disableIfNoHandler = FALSE);
