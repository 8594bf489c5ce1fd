/*
 * Holds the drawing-tool table and shows it as an owner-drawn pop-up menu. TrackLineToolMenu
 * rebuilds the menu through Build, which stores the table row in each item's data, and then tracks
 * it. MeasureItem and DrawItem turn that row back into a table entry, and they must agree on fonts
 * and margins for the text to fit.
 */
#include "ui/toolbars/LineToolMenu.h"

#include "core/util/PrivateFonts.h"
#include "platform/paint/Dc.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>

namespace
{
// The position in this table is the row kept as item data, while the commands need not be in
// numeric order. kLineToolCount must match the entries: a count too high leaves entries with
// command 0, which would also end the drawing-tool bar's row early.
constexpr MXLineToolEntry kLineTools[kLineToolCount] = {
    {14000, 'Q', "Pointer"},
    {14001, 'R', "Trend Line"},
    {14002, 'S', "Ray"},
    {14003, 'T', "Extended Line"},
    {14014, '^', "Rectangle"},
    {14015, '_', "Ellipse"},
    {14009, 'U', "Linear Regression"},
    {14006, 'V', "Speed and Resistance Line"},
    {14004, 'W', "Fibonacci Retracement"},
    {14005, 'X', "Fibonacci Extension"},
    {14007, 'Y', "Profit Line"},
    {14008, 'Z', "Text"},
    {14016, 'c', "Rewind (Training Mode)"},
    {14011, '[', "Quen's Magic Lines"},
    {14018, 'e', "Quen's Magic Lines B"},
    {14017, 'd', "Quen's Speed Bumps"},
    {14012, '\\', "OTA"},
    {14013, ']', "OTA Curve"},
};

// Item margins, scaled by the screen's DPI factor.
CSize ItemMargins()
{
    // The casts cut off fractions: a scale of 1.5 gives margins of 6 and 1.
    const double scale = GetPrivateFonts().scale;
    return CSize(static_cast<int>(4 * scale), static_cast<int>(1 * scale));
}

const MXLineToolEntry* EntryOfRow(UINT_PTR row)
{
    // The row is unsigned, so this one comparison rejects every value outside the table.
    return row < static_cast<UINT_PTR>(kLineToolCount) ? &kLineTools[row] : nullptr;
}
} // namespace

std::span<const MXLineToolEntry> GetLineToolTable()
{
    return kLineTools;
}

char GetLineToolGlyph(int command)
{
    for (const MXLineToolEntry& tool : kLineTools)
        if (tool.command == command)
            return tool.glyph;
    return 0;
}

bool CMXLineToolMenu::Build(int checkedCommand)
{
    // Build may run again on the same object, so the earlier menu is released before a new one is
    // made.
    DestroyMenu();
    if (!CreatePopupMenu())
        return false;
    for (int row = 0; row < kLineToolCount; ++row)
    {
        const MXLineToolEntry& tool = kLineTools[row];
        const UINT checked = tool.command == checkedCommand ? MF_CHECKED : MF_UNCHECKED;
        AppendMenu(MF_OWNERDRAW | checked, static_cast<UINT_PTR>(tool.command), tool.name);
        // Replaces the item data with the row that EntryOfRow expects. The item is found by its
        // command, so commands must be unique in the table.
        SetMenuItemData(m_hMenu, static_cast<UINT>(tool.command), MF_BYCOMMAND, static_cast<UINT_PTR>(row));
    }
    return true;
}

UINT CMXLineToolMenu::TrackLineToolMenu(CMXLineToolMenu& menu, int checkedCommand, int x, int y, CWnd* owner)
{
    if (owner == nullptr || !menu.Build(checkedCommand))
        return 0;
    // TPM_RETURNCMD makes the choice the return value instead of a command message to the owner,
    // so the caller has to carry it out.
    return static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, x, y, owner));
}

void CMXLineToolMenu::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    const MXLineToolEntry* tool = measure != nullptr ? EntryOfRow(measure->itemData) : nullptr;
    if (tool == nullptr)
        return;
    PrivateFonts& fonts = GetPrivateFonts();
    const CSize margins = ItemMargins();
    // No item is being painted yet, so a memory DC serves to measure the name in the font that
    // DrawItem uses.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = fonts.font10.GetSafeHandle() != nullptr ? dc.SelectObject(&fonts.font10) : nullptr;
    const int nameWidth = dc.GetTextExtent(tool->name).cx;
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    if (old != nullptr)
        dc.SelectObject(old);
    const CSize cell = fonts.iconCell16;
    // Three margins: left of the glyph, between glyph and name, and right of the name. With a 16
    // by 16 cell, margins 4 and 1, a 60-pixel name and 13-pixel text, the item is 88 by 18.
    measure->itemWidth = static_cast<UINT>(cell.cx + 3 * margins.cx + nameWidth);
    measure->itemHeight = static_cast<UINT>(std::max<int>(metrics.tmHeight, cell.cy) + 2 * margins.cy);
}

void CMXLineToolMenu::DrawItem(LPDRAWITEMSTRUCT draw)
{
    const MXLineToolEntry* tool = draw != nullptr ? EntryOfRow(draw->itemData) : nullptr;
    if (tool == nullptr || draw->hDC == nullptr)
        return;
    CDC* dc = draw->hDC;
    PrivateFonts& fonts = GetPrivateFonts();
    const CMXColorScheme& scheme = GetMXVisualManager()->GetScheme();
    const CSize margins = ItemMargins();
    const int saved = dc->SaveDC();
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    // Covers the whole item, margins included, so no earlier highlight remains when the selection
    // moves on.
    dc->FillSolidRect(&draw->rcItem, selected ? scheme.selectionBackground : scheme.band0);
    dc->SetTextColor(scheme.text);
    dc->SetBkMode(TRANSPARENT);

    CRect inner = draw->rcItem;
    inner.DeflateRect(margins.cx, margins.cy);
    CRect cell(inner.left, inner.top, inner.left + fonts.iconCell16.cx, inner.bottom);
    if (fonts.iconGlyphs16.GetSafeHandle() != nullptr)
        dc->SelectObject(&fonts.iconGlyphs16);
    dc->DrawText(std::string(1, tool->glyph), &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    // Mirrors the width sum in MeasureItem: in an 88-pixel item with margin 4 and a 16-pixel cell,
    // the glyph takes 4 to 20 and the name 24 to 84, the 60 pixels measured.
    CRect name(cell.right + margins.cx, inner.top, draw->rcItem.right - margins.cx, inner.bottom);
    if (fonts.font10.GetSafeHandle() != nullptr)
        dc->SelectObject(&fonts.font10);
    dc->DrawText(tool->name, &name, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->RestoreDC(saved);
}
