/*
 * Draws the entries of two strike lists, both taking their text from StrikeEntryText and their
 * match colour from StrikeHighlightColor. The extended list also greys entries that its
 * restriction makes unavailable. CStrikeComboBox forces the owner-draw styles however its window
 * comes about, and remembers the selection at the moment the list drops so that DrawItem can
 * embolden it. Both DrawItem methods bracket their changes with SaveDC and RestoreDC, so no colour
 * or font carries over to the next entry.
 */
#include "ui/controls/StrikeComboBox.h"

#include "core/util/PrivateFonts.h"
#include "ui/controls/ControlFonts.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/VisualManager.h"

namespace
{
// CBS_HASSTRINGS makes the control keep the strings itself, which is what lets GetLBText return
// text in an owner-drawn list.
constexpr DWORD kStrikeListStyles = CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;

// The entry's text; the selection field shows the current selection's.
std::string StrikeEntryText(CComboBox& combo, const DRAWITEMSTRUCT& draw)
{
    // For the selection field the item id is replaced by the current selection. With nothing
    // selected that is -1, which fails the range test below and gives an empty text.
    int index = static_cast<int>(draw.itemID);
    if (draw.itemState & ODS_COMBOBOXEDIT)
        index = combo.GetCurSel();
    std::string text;
    if (index >= 0 && index < combo.GetCount())
        combo.GetLBText(index, text);
    return text;
}

CFont* StrikeFontOrNull(CFont* font)
{
    // A font object whose GDI font was not created counts as no font at all.
    return font != nullptr && font->GetSafeHandle() != nullptr ? font : nullptr;
}
} // namespace

// The match is on exact text, so "150" does not match "150.00". For the entry "150.00", highlights
// "150.00" and "155.00" give strikeKinds[0], while two highlights of "150.00" give strikeKinds[2].
// When nothing matches, the colour is left untouched and the caller must keep its own.
bool StrikeHighlightColor(const std::string& text, const std::string& first, const std::string& second,
                          COLORREF* color)
{
    const CMXColorScheme& scheme = GetColorScheme();
    const bool isFirst = text == first;
    const bool isSecond = text == second;
    if (isFirst && isSecond)
        *color = scheme.strikeKinds[2];
    else if (isFirst)
        *color = scheme.strikeKinds[0];
    else if (isSecond)
        *color = scheme.strikeKinds[1];
    return isFirst || isSecond;
}

void CMXComboBoxExtendedStrike::DrawItem(LPDRAWITEMSTRUCT draw)
{
    // An item id of -1 stands for no entry, as in an empty list, so there is nothing to draw.
    if (draw == nullptr || draw->hDC == nullptr || draw->itemID == static_cast<UINT>(-1))
        return;
    CDC* dc = draw->hDC;
    const CMXColorScheme& scheme = GetColorScheme();
    const std::string text = StrikeEntryText(*this, *draw);
    const bool field = (draw->itemState & ODS_COMBOBOXEDIT) != 0;
    const int index = field ? GetCurSel() : static_cast<int>(draw->itemID);
    // Availability is asked about a real index only; an empty selection field has index -1 and is
    // never greyed.
    const bool greyed = m_restrict != 0 && index >= 0 && !IsItemAvailable(index);
    const int saved = dc->SaveDC();
    CFont* font = WindowFontOrUi(this);
    // In the list, greying wins over selection, and selection over the strike colours, so an
    // unavailable entry looks the same when the cursor is on it. The selection field has just two
    // looks: greyed, on a background of its own, or plain, where the background is left as it
    // came.
    if (!field)
    {
        if (greyed)
        {
            font = StrikeFontOrNull(&GetPrivateFonts().font9Italic);
            dc->SetTextColor(scheme.disabledText);
            dc->SetBkColor(scheme.band0);
        }
        else if (draw->itemState & ODS_SELECTED)
        {
            dc->SetTextColor(scheme.selectionText);
            dc->SetBkColor(scheme.selectionBackground);
        }
        else
        {
            COLORREF color = 0;
            if (StrikeHighlightColor(text, m_highlight1, m_highlight2, &color))
                dc->SetTextColor(color);
        }
        // The background colour is either the one set by a branch above or the one the device
        // context arrived with.
        dc->FillSolidRect(&draw->rcItem, dc->GetBkColor());
    }
    else if (greyed)
    {
        font = StrikeFontOrNull(&GetPrivateFonts().font9Italic);
        dc->SetTextColor(scheme.disabledText);
        dc->FillSolidRect(&draw->rcItem, scheme.strikeKinds[3]);
    }
    SelectFontIfAny(dc, font);
    dc->SetBkMode(TRANSPARENT);
    CRect rect = draw->rcItem;
    rect.left += 2;
    dc->DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (draw->itemState & ODS_FOCUS)
        dc->DrawFocusRect(&draw->rcItem);
    dc->RestoreDC(saved);
}

BOOL CStrikeComboBox::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CMXComboBox::Create(style | kStrikeListStyles, rect, parent, id);
}

void CStrikeComboBox::PreSubclassWindow()
{
    // This covers a control made from a dialog template, which never passes through Create.
    // CBS_SIMPLE is 1, CBS_DROPDOWN 2 and CBS_DROPDOWNLIST 3, so clearing the first two empties
    // the type bits before the new type is set.
    CMXComboBox::PreSubclassWindow();
    ModifyStyle(CBS_SIMPLE | CBS_DROPDOWN, kStrikeListStyles);
}

void CStrikeComboBox::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    if (measure == nullptr)
        return;
    const int height = GetPrivateFonts().listItemHeight;
    measure->itemHeight = static_cast<UINT>(height);
    // Index -1 addresses the selection field, whose height is separate from the entries'. The flag
    // is raised before the call, so a measure request arriving during it does not set the height
    // again.
    if (!m_measured)
    {
        m_measured = true;
        SetItemHeight(-1, static_cast<UINT>(height));
    }
}

BOOL CStrikeComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The selection has to be noted now because it can move while the user walks through the open
    // list. The notification still goes on to the base class.
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN)
        m_dropSelection = GetCurSel();
    return CMXComboBox::OnChildNotify(message, wParam, lParam, result);
}

void CStrikeComboBox::DrawItem(LPDRAWITEMSTRUCT draw)
{
    if (draw == nullptr || draw->hDC == nullptr || draw->itemID == static_cast<UINT>(-1))
        return;
    CDC* dc = draw->hDC;
    const std::string text = StrikeEntryText(*this, *draw);
    const bool field = (draw->itemState & ODS_COMBOBOXEDIT) != 0;
    const int saved = dc->SaveDC();
    // Declared outside the branch that fills it so that it outlives RestoreDC: the font must be
    // out of the device context before its destructor deletes it.
    CFont bold;
    CFont* font = WindowFontOrUi(this);
    // The initial m_dropSelection of -1 matches no entry, so nothing is bold before the first
    // drop. If the bold font cannot be created, the entry keeps the normal one.
    if (!field && static_cast<int>(draw->itemID) == m_dropSelection && font != nullptr)
    {
        LOGFONT logFont{};
        font->GetLogFont(&logFont);
        logFont.lfWeight = FW_BOLD;
        if (bold.CreateFontIndirect(&logFont))
            font = &bold;
    }
    // The focused entry takes the system highlight colours in place of any strike colour, which
    // keeps its text readable on the highlight.
    if ((draw->itemAction & ODA_FOCUS) && (draw->itemState & ODS_FOCUS))
    {
        dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        dc->SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        dc->FillSolidRect(&draw->rcItem, GetSysColor(COLOR_HIGHLIGHT));
    }
    else
    {
        COLORREF color = 0;
        if (StrikeHighlightColor(text, m_highlight1, m_highlight2, &color))
            dc->SetTextColor(color);
        dc->FillSolidRect(&draw->rcItem, dc->GetBkColor());
    }
    SelectFontIfAny(dc, font);
    dc->SetBkMode(TRANSPARENT);
    CRect rect = draw->rcItem;
    rect.left += 2;
    dc->DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->RestoreDC(saved);
}
