/*
 * Chooses a control's text font, falling back to the shared one.
 */
#include "ui/controls/ControlFonts.h"

#include "core/util/PrivateFonts.h"
#include "platform/window/Wnd.h"

CFont* SharedUiFont()
{
    CFont* font = &GetPrivateFonts().font10;
    // The font object exists before its handle does, so the handle decides.
    return font->GetSafeHandle() != nullptr ? font : nullptr;
}

CFont* WindowFontOrUi(CWnd* wnd)
{
    CFont* font = wnd != nullptr && wnd->GetSafeHwnd() != nullptr ? wnd->GetFont() : nullptr;
    return font != nullptr ? font : SharedUiFont();
}

CFont* SelectFontIfAny(CDC* dc, CFont* font)
{
    return font != nullptr ? dc->SelectObject(font) : nullptr;
}
