/*
 * Merges one menu into another by walking the source items: plain entries are appended, while
 * pop-ups join a target pop-up of equal title or are rebuilt as copies. Copying and merging call
 * each other, so nested pop-ups are handled level by level. The target never receives a pop-up
 * handle of the source, so each menu can be destroyed on its own.
 */
#include "core/util/MenuMerge.h"

#include <string>

namespace
{
std::string TitleWithoutAmpersands(HMENU menu, int position)
{
    std::string text = GetMenuText(menu, static_cast<UINT>(position), MF_BYPOSITION);
    std::erase(text, '&');
    return text;
}

// A new pop-up holding a copy of `source` (below the top level), or null.
HMENU CopyPopup(HMENU source)
{
    HMENU popup = CreatePopupMenu();
    if (popup == nullptr)
        return nullptr;
    if (!MergeWindowHelpMenus(popup, source, false))
    {
        // Also frees the nested copies already attached to the partly filled pop-up.
        DestroyMenu(popup);
        return nullptr;
    }
    return popup;
}
} // namespace

bool MergeWindowHelpMenus(HMENU target, HMENU source, bool topLevel)
{
    const int count = GetMenuItemCount(source);
    // A failed count is -1 and is treated like an empty menu: nothing to merge.
    if (count <= 0)
        return true;
    // A fresh copy is still empty here, so it does not start with a separator.
    if (!topLevel && GetMenuItemCount(target) > 0)
        AppendMenu(target, MF_SEPARATOR, 0, nullptr);
    for (int i = 0; i < count; ++i)
    {
        const std::string text = GetMenuText(source, static_cast<UINT>(i), MF_BYPOSITION);
        HMENU sourcePopup = GetSubMenu(source, i);
        if (sourcePopup == nullptr)
        {
            const UINT state = GetMenuState(source, static_cast<UINT>(i), MF_BYPOSITION);
            const UINT flags = state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK |
                                        MF_MENUBARBREAK | MF_DEFAULT | MFT_RADIOCHECK);
            if (!AppendMenu(target, flags, GetMenuItemID(source, i),
                            (flags & MF_SEPARATOR) ? nullptr : text.c_str()))
                return false;
            continue;
        }
        // Stays -1 when no such title is found, which means append. With File, Window, Help in the
        // target, a new Chart goes in at 1; Window moves to 2, where the next new pop-up goes, so
        // the source order is kept.
        int insertAt = -1;
        if (topLevel)
        {
            const std::string title = TitleWithoutAmpersands(source, i);
            HMENU match = nullptr;
            // Counted again for each source item, because earlier rounds may have added to the
            // target.
            const int targetCount = GetMenuItemCount(target);
            for (int t = 0; t < targetCount && match == nullptr; ++t)
            {
                const std::string targetTitle = TitleWithoutAmpersands(target, t);
                if (targetTitle == title && GetSubMenu(target, t) != nullptr)
                    match = GetSubMenu(target, t);
                else if (insertAt < 0 &&
                         (targetTitle == "Window" || targetTitle == "?" || targetTitle == "Help"))
                    insertAt = t;
            }
            if (match != nullptr)
            {
                if (!MergeWindowHelpMenus(match, sourcePopup, false))
                    return false;
                continue;
            }
        }
        HMENU copy = CopyPopup(sourcePopup);
        if (copy == nullptr)
            return false;
        const auto handle = reinterpret_cast<UINT_PTR>(copy);
        const BOOL placed = insertAt >= 0 ? InsertMenu(target, static_cast<UINT>(insertAt),
                                                       MF_BYPOSITION | MF_POPUP, handle, text.c_str())
                                          : AppendMenu(target, MF_POPUP, handle, text.c_str());
        if (!placed)
        {
            // Only a placed pop-up belongs to the target and is destroyed with it; this one must
            // be freed here.
            DestroyMenu(copy);
            return false;
        }
    }
    return true;
}

HMENU LoadMenuMerged(UINT mainMenuId, UINT viewMenuId)
{
    HMENU main = LoadMenu(mainMenuId);
    HMENU view = LoadMenu(viewMenuId);
    if (main == nullptr || view == nullptr)
        return main != nullptr ? main : view;
    MergeWindowHelpMenus(main, view, true);
    DestroyMenu(view);
    return main;
}
