/*
 * Supplies the default menu colours from GetSysColor and keeps the single process-wide pointer to
 * an installed look, which GetMenuLook returns in place of its static plain one whenever it is
 * set.
 */
#include "platform/menus/MenuLook.h"

#include "platform/paint/Gdi.h"

namespace
{
// Returned by reference so that SetMenuLook can assign through it.
const CMenuLook*& InstalledLook()
{
    static const CMenuLook* look = nullptr;
    return look;
}
} // namespace

COLORREF CMenuLook::Background() const
{
    return GetSysColor(COLOR_MENU);
}

COLORREF CMenuLook::Border() const
{
    return GetSysColor(COLOR_BTNSHADOW);
}

COLORREF CMenuLook::Separator() const
{
    return GetSysColor(COLOR_BTNSHADOW);
}

void CMenuLook::HighlightItem(CDC* dc, const CRect& rect, COLORREF* text) const
{
    dc->FillSolidRect(&rect, GetSysColor(COLOR_HIGHLIGHT));
    if (text != nullptr)
        *text = GetSysColor(COLOR_HIGHLIGHTTEXT);
}

// The default ignores highlighting; HighlightItem reports that colour instead.
COLORREF CMenuLook::ItemText(bool, bool disabled) const
{
    return GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
}

void SetMenuLook(const CMenuLook* look)
{
    InstalledLook() = look;
}

const CMenuLook& GetMenuLook()
{
    static const CMenuLook plain;
    const CMenuLook* look = InstalledLook();
    return look != nullptr ? *look : plain;
}
