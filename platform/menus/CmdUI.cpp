/*
 * Runs command updates for menu items and controls. UpdateMenuCommandUI walks a pop-up and fills
 * one CCmdUI per command, DoUpdate offers it to the target's OnCmdMsg, and the handler calls back
 * into Enable, SetCheck, SetRadio or SetText. Those change the menu item by position, so m_nIndex
 * must match the menu's present contents.
 */
#include "platform/menus/CmdUI.h"

#include "platform/menus/Menu.h"
#include "platform/window/Wnd.h"

void CCmdUI::Enable(BOOL on)
{
    if (m_pMenu != nullptr)
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    else if (m_pOther != nullptr)
        m_pOther->EnableWindow(on);
    // Set even when there is nothing to change: it tells DoUpdate that a handler has decided the
    // state.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    if (m_pMenu != nullptr)
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetRadio(BOOL on)
{
    if (m_pMenu == nullptr)
        return;
    // ModifyMenu replaces the whole item, so its text and the flags to keep are read first.
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    const std::string text = GetMenuText(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION);
    const UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_DEFAULT);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | keep | MFT_RADIOCHECK | (on ? MF_CHECKED : 0),
                        m_nID, text.c_str());
}

void CCmdUI::SetText(const char* text)
{
    if (m_pMenu == nullptr || text == nullptr)
        return;
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    // Unlike in SetRadio, the check mark is kept too.
    const UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MFT_RADIOCHECK | MF_DEFAULT);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | keep, m_nID, text);
}

BOOL CCmdUI::DoUpdate(CWnd* target, BOOL disableIfNoHandler)
{
    if (target == nullptr || m_nID == 0)
        return TRUE;
    m_bEnableChanged = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged)
    {
        // With a handler info passed, OnCmdMsg looks for a command handler without running it; the
        // item is enabled if one is found.
        AFX_CMDHANDLERINFO info;
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}

void UpdateMenuCommandUI(CWnd* target, CMenu* popup, BOOL disableIfNoHandler)
{
    if (target == nullptr || popup == nullptr)
        return;
    // Update handlers may destroy the target, so the loop checks its handle before each item.
    const HWND handle = target->GetSafeHwnd();
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = static_cast<UINT>(popup->GetMenuItemCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax && CWnd::FromHandle(handle) == target;
         ++state.m_nIndex)
    {
        const UINT id = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (id == 0 || id == kMenuItemMissing)
            continue; // separators and sub-menus
        state.m_nID = id;
        state.DoUpdate(target, disableIfNoHandler);
        // A handler may have removed items.
        state.m_nIndexMax = static_cast<UINT>(popup->GetMenuItemCount());
    }
}
