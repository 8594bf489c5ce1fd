/*
 * Edits a working copy of the format, m_values, and hands it back through the callback given at
 * construction. DoDataExchange is the one path between controls and values; ChoosePalette and
 * ApplyNow run it through UpdateData. OnCommand catches the Apply button, the palette button and
 * the commands of its popup menu before the base class sees them.
 */
#include "views/quotesheet/DlgQSColors.h"

#include "platform/controls/CommonControls.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/menus/Menu.h"
#include "ui/theme/VisualManager.h"

namespace
{
// Entry i here belongs to word i of ColourWords and to m_combos[i], which is why the ids are not
// ascending. Index 3, for example, joins combo 1110 with the grid colour, so a change of order
// must be made in both lists.
constexpr std::array<int, 12> kComboIds = {1085, 1086, 1087, 1110, 1089, 1088, 1093, 1092, 1094, 1095, 1097, 1096};

// The colour word of each combo, in the order of kComboIds.
std::array<COLORREF*, 12> ColourWords(QuoteSheetColors& colors)
{
    return {&colors.rowText,   &colors.background, &colors.alternate, &colors.grid,
            &colors.highlightBk, &colors.highlightText, &colors.headerBk, &colors.headerText,
            &colors.upText,    &colors.downText,   &colors.labelBk,   &colors.labelText};
}
} // namespace

CDlgQSColors::CDlgQSColors(Apply apply, CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_apply(std::move(apply))
{
}

BOOL CDlgQSColors::OnInitDialog()
{
    // The sizes are added before the base OnInitDialog, so a data exchange made there already
    // finds them in the list.
    for (const char* size : {"8", "9", "10", "11", "12", "14", "16", "18", "21", "24", "36", "48", "60", "72"})
        SendDlgItemMessage(kFontSizeId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // The spin button has the same limits as the DDV_MinMaxInt check in DoDataExchange; change
    // them together.
    SendDlgItemMessage(kBandSpinId, UDM_SETRANGE32, 0, 100);
    return result;
}

void CDlgQSColors::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    for (std::size_t i = 0; i < kComboIds.size(); ++i)
        DDX_ColorCombo(dx, kComboIds[i], m_combos[i]);
    DDX_Check(dx, kUseGlobalId, m_values.useGlobalTheme);
    DDX_CBString(dx, kFontSizeId, m_values.fontSize);
    const auto words = ColourWords(m_values.colors);
    for (std::size_t i = 0; i < kComboIds.size(); ++i)
        DDX_ColorComboValue(dx, kComboIds[i], *words[i]);
    DDX_Text(dx, kBandHeightId, m_values.colors.bandHeight);
    DDV_MinMaxInt(dx, m_values.colors.bandHeight, 0, 100);
}

void CDlgQSColors::ChoosePalette(int index)
{
    // UpdateData(TRUE) overwrites every exchanged value, so the font size is kept aside and put
    // back. The band height belongs to the colours and is replaced with them.
    const std::string fontSize = m_values.fontSize;
    UpdateData(TRUE);
    m_values.colors = ColorsFromPalette(GetMXVisualManager()->GetListPalette(index));
    m_values.useGlobalTheme = 0;
    m_values.fontSize = fontSize;
    UpdateData(FALSE);
}

bool CDlgQSColors::ApplyNow()
{
    // A band height of 101, for instance, fails the range check here, and the callback is not run.
    if (!UpdateData(TRUE))
        return false;
    if (m_apply)
        m_apply(m_values);
    return true;
}

BOOL CDlgQSColors::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == kApplyId)
    {
        ApplyNow();
        return TRUE;
    }
    if (id >= kFirstPaletteCommand && id <= kLastPaletteCommand)
    {
        ChoosePalette(static_cast<int>(id - kFirstPaletteCommand));
        return TRUE;
    }
    if (id == kCustomThemeId)
    {
        CMenu menu;
        menu.CreatePopupMenu();
        CMXVisualManager::AppendListPaletteMenu(&menu, kFirstPaletteCommand);
        CRect button;
        if (CWnd* item = GetDlgItem(kCustomThemeId))
            item->GetWindowRect(&button);
        // The chosen entry comes back to OnCommand as a command of its own: 50003 becomes palette
        // index 3.
        menu.TrackPopupMenu(TPM_LEFTALIGN, button.left, button.bottom, this);
        menu.DestroyMenu();
        return TRUE;
    }
    return CMXThemedChromeDialog::OnCommand(wParam, lParam);
}
