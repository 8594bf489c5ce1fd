/*
 * Keeps a current colour in step with the selected entry of an owner-drawn list. Each entry
 * carries its colour as item data, and searching, selecting and painting go by that data, not by
 * the entry's text. A pick by the user reaches the box as a reflected notification, while a dialog
 * exchange reaches it as a private message; both end in the same stored colour. The list has to be
 * attached and filled before a value is exchanged, since the private messages are answered only by
 * the attached window.
 */
#include "chart/ColorComboBox.h"

#include "core/util/PrivateFonts.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/paint/Gdi.h"
#include "ui/theme/DrawUtils.h"

#include <array>

namespace
{
// COLORREF values, 0x00BBGGRR.
constexpr std::array<NamedColor, 116> kColors = {{
    {"Black", 0x000000},
    {"White", 0xFFFFFF},
    {"Chart Blue", 0xCC6633},
    {"Chart Green", 0x33CC33},
    {"Chart Red", 0x3333CC},
    {"Chart Yellow", 0x33CCCC},
    {"Chart Orange", 0x337FCC},
    {"Chart Magenta", 0xCC33CC},
    {"Chart Purple", 0xCC337F},
    {"Blue", 0xFF0000},
    {"Cyan", 0xFFFF00},
    {"Green", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Red", 0x0000FF},
    {"Magenta", 0xFF00FF},
    {"Dark Gray", 0x808080},
    {"Light Gray", 0xC0C0C0},
    {"Dark Blue", 0x800000},
    {"Dark Cyan", 0x808000},
    {"Dark Green", 0x008000},
    {"Dark Yellow", 0x008080},
    {"Dark Red", 0x000080},
    {"Dark Magenta", 0x800080},
    {"Purple", 0xCC0099},
    {"Orange", 0x0066FF},
    {"Pink", 0xCC99FF},
    {"Dark Brown", 0x333366},
    {"Powder Blue", 0xFFCCCC},
    {"Pastel Blue", 0xFF9999},
    {"Baby Blue", 0xFF9966},
    {"Electric Blue", 0xFF6666},
    {"Twilight Blue", 0xCC6666},
    {"Navy Blue", 0x993300},
    {"Deep Navy Blue", 0x660000},
    {"Desert Blue", 0x996633},
    {"Sky Blue", 0xFFCC00},
    {"Ice Blue", 0xFFFF99},
    {"Light Bluegreen", 0xCCCC99},
    {"Ocean Green", 0x999966},
    {"Moss Green", 0x666633},
    {"Deep Green", 0x333300},
    {"Forest Green", 0x336600},
    {"Grass Green", 0x339900},
    {"Kentucky Green", 0x669933},
    {"Light Green", 0x66CC33},
    {"Turquoise", 0xCCFF66},
    {"Sea Green", 0x99CC33},
    {"Faded Green", 0x99CC99},
    {"Ghost Green", 0xCCFFCC},
    {"Mint Green", 0x99FF99},
    {"Army Green", 0x669966},
    {"Avocado Green", 0x339966},
    {"Martian Green", 0x33CC99},
    {"Dull Green", 0x66CC99},
    {"Chartreuse", 0x00FF99},
    {"Moon Green", 0x66FFCC},
    {"Murky Green", 0x003333},
    {"Gray Green", 0x607070},
    {"Olive Drab", 0x336666},
    {"Khaki", 0x669999},
    {"Olive", 0x339999},
    {"Light Yellow", 0x66FFFF},
    {"Chalk", 0x99FFFF},
    {"Korvane Tan", 0xB8CCD0},
    {"Pale Yellow", 0xCCFFFF},
    {"Brown", 0x336699},
    {"Red Brown", 0x3366CC},
    {"Gold", 0x3399CC},
    {"Autumn Orange", 0x3366FF},
    {"Light Orange", 0x3399FF},
    {"Peach", 0x6699FF},
    {"Deep Yellow", 0x00CCFF},
    {"Sand", 0x99CCFF},
    {"Walnut", 0x003366},
    {"Ruby Red", 0x000099},
    {"Brick Red", 0x0033CC},
    {"Tropical Pink", 0x6666FF},
    {"Soft Pink", 0x9999FF},
    {"Faded Pink", 0xCCCCFF},
    {"Crimson", 0x663399},
    {"Regal Red", 0x6633CC},
    {"Deep Rose", 0x9933CC},
    {"Neon Red", 0x6600FF},
    {"Deep Pink", 0x9966FF},
    {"Hot Pink", 0x9933FF},
    {"Dusty Rose", 0x9966CC},
    {"Plum", 0x660066},
    {"Deep Violet", 0x990099},
    {"Light Violet", 0xFF99FF},
    {"Violet", 0xCC66CC},
    {"Dusty Plum", 0x996699},
    {"Pale Purple", 0xCC99CC},
    {"Majestic Purple", 0xCC3399},
    {"Neon Purple", 0xFF33CC},
    {"Light Purple", 0xFF66CC},
    {"Twilight Violet", 0xCC6699},
    {"Easter Purple", 0xFF99CC},
    {"Deep Purple", 0x660033},
    {"Grape", 0x993366},
    {"Blue Violet", 0xFF6699},
    {"Blue Purple", 0xFF0099},
    {"Deep River", 0xCC0066},
    {"Deep Azure", 0xFF3366},
    {"Storm Blue", 0x990033},
    {"Deep Blue", 0xCC0033},
    {"90%Black", 0x191919},
    {"80%Black", 0x333333},
    {"70%Black", 0x4C4C4C},
    {"60%Black", 0x666666},
    {"50%Black", 0x7F7F7F},
    {"40%Black", 0x999999},
    {"30%Black", 0xB2B2B2},
    {"20%Black", 0xCCCCCC},
    {"10%Black", 0xE5E5E5},
    {"Transparent", 0xFFFFFFFF},
    {"Custom", 0x80000000},
}};

// Adds the three channels and ignores the top byte, so the result lies between 0 and 765. Chart
// Blue, 0xCC6633, gives 51 + 102 + 204 = 357.
constexpr int ChannelSum(COLORREF c)
{
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}
} // namespace

std::span<const NamedColor> CColorComboBox::GetColorTable()
{
    // The table has static storage, so the returned span stays valid for the whole run.
    return kColors;
}

const char* CColorComboBox::NameOf(COLORREF color)
{
    // The first match wins, so table order decides the name. The loop ends with entry 114,
    // "Transparent"; the value stored beside "Custom" is never compared, and that entry serves
    // only as the fallback.
    for (int i = 0; i <= kTransparentEntry; ++i)
        if (kColors[i].value == color)
            return kColors[i].name;
    return kColors[kCustomEntry].name;
}

int CColorComboBox::CompareColors(COLORREF a, COLORREF b)
{
    if (a == b)
        return 0;
    const int sumA = ChannelSum(a);
    const int sumB = ChannelSum(b);
    // The darker sum goes first: Black (0) comes before Dark Red (128), which comes before Red
    // (255).
    if (sumA != sumB)
        return sumA < sumB ? -1 : 1;
    // On equal sums the larger blue, then green, then red comes first. Asking
    // whether any one channel is larger would put each of two colours before
    // the other, and a sorted list would then depend on insertion order.
    if (GetBValue(a) != GetBValue(b))
        return GetBValue(a) > GetBValue(b) ? -1 : 1;
    // Red, Green and Blue all sum to 255. Blue leads on the blue test, then Green beats Red here,
    // giving the order Blue, Green, Red.
    if (GetGValue(a) != GetGValue(b))
        return GetGValue(a) > GetGValue(b) ? -1 : 1;
    return GetRValue(a) > GetRValue(b) ? -1 : 1;
}

// Appends without clearing, so a second call would list every colour twice; DDX_ColorCombo calls
// it once per control.
void CColorComboBox::FillColors()
{
    // The transparent entry directly follows the ordinary ones in the table, so the count alone
    // decides whether it is offered: 115 entries with it, 114 without.
    const int count = m_offerTransparent ? kTransparentEntry + 1 : kOrdinaryColors;
    for (int i = 0; i < count; ++i)
    {
        // The colour is attached at the index AddString returns, not at i, because a sorting list
        // box may place the string elsewhere. A negative index means the string was not added.
        const int index = AddString(kColors[i].name);
        if (index >= 0)
            SetItemData(index, kColors[i].value);
    }
    const int more = AddString("More...");
    // The marker differs from Black only in its top byte, so item data must be compared as a whole
    // value, never by its channels.
    if (more >= 0)
        SetItemData(more, kMoreMarker);
}

int CColorComboBox::FindColor(COLORREF color) const
{
    for (int i = 0, count = GetCount(); i < count; ++i)
        if (static_cast<COLORREF>(GetItemData(i)) == color)
            return i;
    return -1;
}

void CColorComboBox::SelectOrAddColor(COLORREF color)
{
    // Stored before the list is touched, so GetColor answers the new colour even if the entry
    // cannot be inserted.
    m_color = color;
    int index = FindColor(color);
    if (index < 0)
    {
        // Before "More...", which stays last.
        const int count = GetCount();
        // InsertString puts the entry exactly where told, without sorting. With 114 colours and
        // "More..." the count is 115, so the new entry takes index 114 and "More..." moves to 115.
        // A transparent colour that was not offered is added here under the name "Transparent".
        index = InsertString(count > 0 ? count - 1 : 0, NameOf(color));
        if (index < 0)
            return;
        SetItemData(index, color);
    }
    // Selecting from code sends no CBN_SELCHANGE, so this does not lead back into OnSelChange.
    SetCurSel(index);
}

void CColorComboBox::OnSelChange()
{
    const int selected = GetCurSel();
    if (selected < 0)
        return;
    const auto color = static_cast<COLORREF>(GetItemData(selected));
    if (color != kMoreMarker)
    {
        m_color = color;
        return;
    }
    // The dialog opens on the colour that was current before "More..." was picked, as m_color has
    // not changed yet.
    CColorDialog dialog(m_color, CC_RGBINIT | CC_FULLOPEN, this);
    if (dialog.DoModal() == IDOK)
        m_color = dialog.GetColor();
    // Runs after a cancel too: the box still shows "More..." as selected, and this moves the
    // selection back to the unchanged colour.
    SelectOrAddColor(m_color);
}

BOOL CColorComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The parent still hears of the change, after the current colour follows it.
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE)
        OnSelChange();
    return CMXComboBox::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CColorComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages let DDX_ColorComboValue work with a plain window found by its control id, without
    // knowing the combo object.
    if (message == kMsgGetColor)
        return static_cast<LRESULT>(m_color);
    if (message == kMsgSetColor)
    {
        SelectOrAddColor(static_cast<COLORREF>(wParam));
        return 1;
    }
    return CMXComboBox::WindowProc(message, wParam, lParam);
}

void CColorComboBox::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    measure->itemHeight = static_cast<UINT>(GetPrivateFonts().listItemHeight);
}

void CColorComboBox::DrawItem(LPDRAWITEMSTRUCT draw)
{
    // An item id of -1 stands for an empty box, which has no item data to paint.
    if (draw->itemID == static_cast<UINT>(-1))
        return;
    CDC* dc = draw->hDC;
    const auto color = static_cast<COLORREF>(draw->itemData);
    const bool marker = color == kMoreMarker || color == kTransparent;
    // The two special values are not paintable colours, so their entries use the background
    // already set in the device context. It is read here, before the fill below can change it.
    const COLORREF fill = marker ? dc->GetBkColor() : color;
    const CRect rect = draw->rcItem;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;

    if (draw->itemAction & ODA_DRAWENTIRE)
    {
        // Saving and restoring undoes the text colour and background mode set for this entry, so
        // they do not carry over into later drawing.
        const int saved = dc->SaveDC();
        dc->FillSolidRect(&rect, fill);
        dc->SetBkMode(TRANSPARENT);
        if (!marker)
            dc->SetTextColor(ContrastTextColor(fill, RGB(255, 255, 255), RGB(0, 0, 0)));
        CRect text = rect;
        text.DeflateRect(1, 1);
        // NameOf would answer "Custom" for the marker, as it is not in the table.
        const char* name = color == kMoreMarker ? "More..." : NameOf(color);
        dc->DrawText(name, &text, DT_SINGLELINE | DT_VCENTER);
        dc->RestoreDC(saved);
    }
    if (selected && (draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
    {
        // Flips the three channels and leaves the top byte alone, so the frame differs from the
        // fill: 0xCC6633 gets a frame of 0x3399CC.
        CBrush inverse(fill ^ 0x00FFFFFF);
        dc->FrameRect(&rect, &inverse);
    }
    else if (!selected && (draw->itemAction & ODA_SELECT))
    {
        // Losing the selection repaints only the one-pixel frame in the fill colour. The text was
        // drawn one pixel inside the edge, so it stays intact.
        CBrush erase(fill);
        dc->FrameRect(&rect, &erase);
    }
}

void DDX_ColorCombo(CDataExchange* dx, int id, CColorComboBox& combo)
{
    // An attached combo is left alone on later exchanges, which keeps added colours and the
    // selection.
    if (combo.GetSafeHwnd() != nullptr)
        return;
    DDX_Control(dx, id, combo);
    combo.FillColors();
}

void DDX_ColorComboValue(CDataExchange* dx, int id, COLORREF& color)
{
    CWnd* control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        color = static_cast<COLORREF>(control->SendMessage(CColorComboBox::kMsgGetColor));
    else
        control->SendMessage(CColorComboBox::kMsgSetColor, color);
}
