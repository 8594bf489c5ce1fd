/*
 * Builds an owner-drawn menu whose items carry their link channel as item data: measuring and
 * drawing both read it back and derive the text from it, and drawing the colour too. Build has to
 * run first, since it creates the menu and stores the channels. Measuring and drawing use the same
 * text and font, so the measured size fits what is drawn.
 */
#include "chart/LockMenu.h"

#include "core/util/PrivateFonts.h"
#include "platform/paint/Gdi.h"
#include "ui/theme/DrawUtils.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Indexed by channel + 1: entry 0 is the grey of channel -1, also used for channels out of range,
// and entry 6 the white of channel 5.
constexpr COLORREF kGroupColors[CLockMenu::kItemCount] = {
    RGB(153, 153, 153), RGB(255, 204, 0),  RGB(51, 204, 51),   RGB(51, 102, 204),
    RGB(204, 51, 51),   RGB(127, 51, 204), RGB(255, 255, 255),
};
constexpr int kMargin = 2;

bool IsChannel(int channel)
{
    return channel >= kNoLinkChannel && channel <= kAllGroupsChannel;
}

// The shared UI font, or the DC's own until the fonts are loaded.
CFont* UiFont()
{
    CFont& font = GetPrivateFonts().font10;
    return font.GetSafeHandle() != nullptr ? &font : nullptr;
}

COLORREF Inverse(COLORREF color)
{
    return RGB(255 - GetRValue(color), 255 - GetGValue(color), 255 - GetBValue(color));
}

void FrameItem(CDC* dc, const CRect& rect, COLORREF color)
{
    CBrush brush(color);
    dc->FrameRect(&rect, &brush);
}

// A tick in the item's right-hand square, in the text colour.
void DrawCheckMark(CDC* dc, const CRect& rect, COLORREF color)
{
    // For an item 20 pixels high the unit is 2, and the tick runs from (right - 15, top + 11) down
    // to (right - 11, top + 15) and up to (right - 3, top + 7).
    const int side = rect.Height();
    const int left = rect.right - side + side / 4;
    const int bottom = rect.top + side * 3 / 4;
    const int unit = std::max(1, side / 8);
    CPen pen(PS_SOLID, std::max(1, side / 10), color);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(left, bottom - 2 * unit);
    dc->LineTo(left + 2 * unit, bottom);
    dc->LineTo(left + 6 * unit, bottom - 4 * unit);
    dc->SelectObject(old);
}
} // namespace

std::string CLockMenu::GroupText(int channel)
{
    if (channel == kNoLinkChannel)
        return "Not Grouped";
    if (channel == kAllGroupsChannel)
        return "All Groups";
    return "Group " + std::to_string(channel + 1);
}

COLORREF CLockMenu::GroupColor(int channel)
{
    return kGroupColors[IsChannel(channel) ? channel + 1 : 0];
}

BOOL CLockMenu::Build(UINT base, int currentChannel)
{
    if (!CreatePopupMenu())
        return FALSE;
    for (int channel = kNoLinkChannel; channel <= kAllGroupsChannel; ++channel)
    {
        const UINT command = base + static_cast<UINT>(channel + 1);
        const UINT checked = channel == currentChannel ? MF_CHECKED : MF_UNCHECKED;
        AppendMenu(MF_OWNERDRAW | checked, command, GroupText(channel).c_str());
        // For an owner-drawn item AppendMenu takes its last argument as the item data, so the
        // channel must be stored afterwards to replace the pointer to a temporary text. Widening
        // through intptr_t lets -1 come back as -1.
        SetMenuItemData(m_hMenu, command, MF_BYCOMMAND,
                        static_cast<UINT_PTR>(static_cast<std::intptr_t>(channel)));
    }
    return TRUE;
}

void CLockMenu::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    // Measuring comes without a device context, so a memory one is made for the text size.
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    if (CFont* font = UiFont())
        screen.SelectObject(font);
    const int channel = static_cast<int>(static_cast<std::intptr_t>(measure->itemData));
    const CSize text = screen.GetTextExtent(GroupText(channel));
    TEXTMETRIC metrics;
    screen.GetTextMetrics(&metrics);
    const int height = static_cast<int>(metrics.tmHeight) + 2 * kMargin;
    measure->itemWidth = static_cast<UINT>(text.cx + 2 * kMargin + height);
    measure->itemHeight = static_cast<UINT>(height);
}

void CLockMenu::DrawItem(LPDRAWITEMSTRUCT draw)
{
    CDC* dc = draw->hDC;
    const int channel = static_cast<int>(static_cast<std::intptr_t>(draw->itemData));
    const COLORREF color = GroupColor(channel);
    const COLORREF textColor = ContrastTextColor(color, RGB(255, 255, 255), RGB(0, 0, 0));
    const CRect rect = draw->rcItem;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    const int saved = dc->SaveDC();

    DrawLockedMenuBackground(dc, rect, color);
    if (CFont* font = UiFont())
        dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(textColor);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->TextOut(rect.left + kMargin, rect.top + kMargin, GroupText(channel));
    if (draw->itemState & ODS_CHECKED)
        DrawCheckMark(dc, rect, textColor);
    // A newly selected item gets the inverse frame; one that loses the selection gets its border
    // in the group colour again.
    if (selected && (draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
        FrameItem(dc, rect, Inverse(color));
    else if (!selected && (draw->itemAction & ODA_SELECT))
        FrameItem(dc, rect, color);
    dc->RestoreDC(saved);
}
