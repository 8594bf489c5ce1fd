/*
 * Turns a style number into a dash pattern and a pen width and draws each list entry as a sample
 * line in that pen. FillStyles stores the number as the entry's item data, and reading, selecting
 * and drawing all go through that data, not through the list index. The two private messages
 * handled in WindowProc lead to the same getter and setter, so a parent can work the control by
 * window handle alone.
 */
#include "ui/controls/LineStyleComboBox.h"

#include "core/util/PrivateFonts.h"
#include "platform/paint/Graphics.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

LineStylePen GetLineStylePen(int style)
{
    static const std::vector<float> patterns[] = {
        {}, {5, 5}, {1, 5}, {5, 5, 1, 5}, {5, 5, 1, 5, 1, 5},
    };
    // style / 3 picks the dash pattern and style % 3 the width: 1.5, 2.0 or 2.5. Style 7 gives
    // pattern 2, {1, 5}, at width 2.0. The upper bound keeps the index within the five patterns.
    if (style < 0 || style > 14)
        return {};
    return {patterns[style / 3], 1.5f + 0.5f * static_cast<float>(style % 3)};
}

void LineStyleComboBox::FillStyles(bool limited)
{
    const int last = limited ? 2 : 14;
    for (int style = 0; style <= last; ++style)
    {
        const int index = AddString("");
        if (index >= 0)
            SetItemData(index, static_cast<DWORD_PTR>(style));
    }
}

int LineStyleComboBox::GetSelectedStyle() const
{
    const int index = GetCurSel();
    return index < 0 ? -1 : static_cast<int>(GetItemData(index));
}

void LineStyleComboBox::SelectStyle(int style)
{
    for (int i = 0; i < GetCount(); ++i)
    {
        if (static_cast<int>(GetItemData(i)) == style)
        {
            SetCurSel(i);
            return;
        }
    }
    SetCurSel(-1);
}

void LineStyleComboBox::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    if (measure != nullptr)
        measure->itemHeight = static_cast<UINT>(GetPrivateFonts().listItemHeight);
}

void LineStyleComboBox::DrawItem(LPDRAWITEMSTRUCT draw)
{
    // Windows passes an item of -1 when there is no entry to draw, and GetItemData below needs a
    // real index.
    if (draw == nullptr || draw->hDC == nullptr || draw->itemID == static_cast<UINT>(-1))
        return;
    CDC* dc = draw->hDC;
    const CMXColorScheme& scheme = GetColorScheme();
    dc->FillSolidRect(&draw->rcItem,
                      (draw->itemState & ODS_SELECTED) ? scheme.selectionBackground : scheme.band0);
    CRect rect = draw->rcItem;
    rect.DeflateRect(1, 1);
    const LineStylePen style = GetLineStylePen(static_cast<int>(GetItemData(static_cast<int>(draw->itemID))));
    {
        // The inner block ends the GDI+ object before plain GDI draws the focus rectangle on the
        // same DC.
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        Gdiplus::Pen pen(
            Gdiplus::Color(255, GetRValue(scheme.text), GetGValue(scheme.text), GetBValue(scheme.text)),
            style.width);
        if (!style.dashes.empty())
            pen.SetDashPattern(style.dashes.data(), static_cast<Gdiplus::INT>(style.dashes.size()));
        const float y = static_cast<float>(rect.top + rect.Height() / 2);
        graphics.DrawLine(&pen, static_cast<float>(rect.left), y, static_cast<float>(rect.right), y);
    }
    if (draw->itemState & ODS_FOCUS)
        dc->DrawFocusRect(&draw->rcItem);
}

LRESULT LineStyleComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgGetStyle)
        return GetSelectedStyle();
    if (message == kMsgSelectStyle)
    {
        SelectStyle(static_cast<int>(wParam));
        return 1;
    }
    return CMXComboBox::WindowProc(message, wParam, lParam);
}
