/*
 * Fills the dialogs' lists, moves values between the controls and each dialog's copy, and hands
 * the chart its new format. Lists are filled through window messages before the base OnInitDialog,
 * whose first data exchange selects in them. DoDataExchange serves both directions: copy to
 * controls at start-up, controls to copy on OK or Apply. The chart's colours go through tables of
 * member pointers paired by index with the control ids in the header, so the two orders must stay
 * in step.
 */
#include "chart/dialogs/ChartDialogs.h"

#include "core/data/Interval.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/menus/Menu.h"
#include "ui/theme/VisualManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// The table's colours in the order of the dialog's colour combos.
constexpr std::array<COLORREF ChartColorTable::*, CDlgChartColors::kColorIds.size()> kColorMembers = {
    &ChartColorTable::chartBackground,
    &ChartColorTable::chartGradient,
    &ChartColorTable::scaleBackground,
    &ChartColorTable::scaleGradient,
    &ChartColorTable::grid,
    &ChartColorTable::crosshairs,
    &ChartColorTable::text,
    &ChartColorTable::ohlcBars,
    &ChartColorTable::upBars,
    &ChartColorTable::downBars,
    &ChartColorTable::candleOutline,
    &ChartColorTable::closeLine,
    &ChartColorTable::area,
    &ChartColorTable::dataWindowBackground,
    &ChartColorTable::dataWindowText,
};
// Paired by index with kSwitchIds: the chart gradient goes with 1908, the scale gradient with
// 1910, the candle outline with 1911. Reordering one table alone would swap the switches.
constexpr std::array<std::int32_t ChartColorTable::*, CDlgChartColors::kSwitchIds.size()> kSwitchMembers = {
    &ChartColorTable::chartGradientOn, &ChartColorTable::scaleGradientOn, &ChartColorTable::candleOutlineOn};

constexpr const char* kFontSizes[] = {"8",  "9",  "10", "11", "12", "14", "16",
                                      "18", "21", "24", "36", "48", "60", "72"};
constexpr const char* kPriceSides[] = {"Midpoint", "Bid", "Ask"};

// DDX_Check works on an int, so the bool passes through a temporary. When loading, the write-back
// leaves `value` as it was; when saving, a non-zero state becomes true.
void DDX_CheckBool(CDataExchange* dx, int id, bool& value)
{
    int checked = value ? 1 : 0;
    DDX_Check(dx, id, checked);
    value = checked != 0;
}

// Template controls are plain windows until the themed dialog takes them
// over, so the lists are filled through messages.
struct ComboFiller
{
    // Null when the dialog has no such control; AddString then does nothing.
    CWnd* combo;
    void AddString(const char* text) const
    {
        if (combo != nullptr)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
};

// Asks for the length first, then reads into a buffer with one more character for the terminator.
// CB_GETLBTEXTLEN answers a bad index with CB_ERR (-1), so a bad index and an empty item both give
// an empty string.
std::string ComboItemText(CWnd& combo, int index)
{
    const LRESULT length = combo.SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    combo.SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    // The reported length may be larger than the text copied, so the string is cut at its first
    // terminator.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Strips blanks at both ends and keeps those inside: " es m " gives "ES M". In a text of blanks
// only, the first erase already removes everything and the second finds nothing to do.
std::string TrimmedUpper(std::string text)
{
    // The unsigned parameter keeps characters above 127 from reaching isspace as negative values,
    // for which it is undefined.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
} // namespace

void SelectComboText(CWnd* combo, const std::string& text)
{
    if (combo == nullptr || combo->GetSafeHwnd() == nullptr)
        return;
    const int count = static_cast<int>(combo->SendMessage(CB_GETCOUNT));
    // A partial match is only remembered, as an exact one may follow: for "1" in the list "10",
    // "1", index 0 is noted but index 1 selected. An empty text is contained in every item, so
    // without an empty item it selects the first.
    int contains = CB_ERR;
    for (int i = 0; i < count; ++i)
    {
        const std::string item = ComboItemText(*combo, i);
        if (item == text)
        {
            combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
            return;
        }
        if (contains == CB_ERR && item.find(text) != std::string::npos)
            contains = i;
    }
    if (contains != CB_ERR)
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(contains));
}

// ---------------------------------------------------------------------------
// Chart format

CDlgChartColors::CDlgChartColors(CChartInfo* chart, CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_chart(chart)
{
}

BOOL CDlgChartColors::OnInitDialog()
{
    // The lists are filled before the first exchange selects in them.
    for (const char* size : kFontSizes)
        ComboFiller{GetDlgItem(kFontSizeId)}.AddString(size);
    for (const char* side : kPriceSides)
        ComboFiller{GetDlgItem(kPriceSideId)}.AddString(side);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // The spins get the same limits that DoDataExchange checks, so stepping stays within what OK
    // accepts. The casts rely on 1558 and 1194 being spin buttons.
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(1558)))
        spin->SetRange32(CChartInfo::kMinBarsToLoad, CChartInfo::kMaxBarsToLoad);
    if (auto* spin = static_cast<CSpinButtonCtrl*>(GetDlgItem(1194)))
        spin->SetRange32(0, CChartInfo::kMaxRightOffset);
    for (int id : {1245, kPriceSideId})
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_SHOW);
    return result;
}

// Each DDV check stands directly after the DDX call of its field, because the check refers to the
// control exchanged last.
void CDlgChartColors::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    for (size_t i = 0; i < kColorIds.size(); ++i)
    {
        DDX_ColorCombo(dx, kColorIds[i], m_colorCombos[i]);
        DDX_ColorComboValue(dx, kColorIds[i], m_format.colours.*kColorMembers[i]);
    }
    for (size_t i = 0; i < kSwitchIds.size(); ++i)
    {
        // The table holds the switches as 32-bit integers. Any non-zero value becomes 1 before the
        // exchange, so a stored 5 is 1 in m_format after the first pass.
        int on = m_format.colours.*kSwitchMembers[i] != 0 ? 1 : 0;
        DDX_Check(dx, kSwitchIds[i], on);
        m_format.colours.*kSwitchMembers[i] = on;
    }
    DDX_Check(dx, 1905, m_format.grid);
    DDX_Text(dx, kRightOffsetId, m_format.rightOffset);
    DDV_MinMaxInt(dx, m_format.rightOffset, 0, CChartInfo::kMaxRightOffset);
    DDX_Text(dx, kBarsToLoadId, m_format.barsToLoad);
    DDV_MinMaxInt(dx, m_format.barsToLoad, CChartInfo::kMinBarsToLoad, CChartInfo::kMaxBarsToLoad);
    DDX_CBIndex(dx, kPriceSideId, m_format.priceSide);
    DDX_Check(dx, 1953, m_format.allSessions);
    DDX_CheckBool(dx, 1954, m_format.linkOnlyUnderlying);
    DDX_CheckBool(dx, kFollowThemeId, m_format.followTheme);
    DDX_DoubleText(dx, kFontSizeId, m_format.fontSize);
    DDV_MinMaxDouble(dx, m_format.fontSize, CChartInfo::kMinFontSize, CChartInfo::kMaxFontSize);
}

BOOL CDlgChartColors::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Menu commands come with a zero lParam, while a control's notification carries its window
    // handle there, so a control cannot be mistaken for a palette. Command 50003 gives palette
    // index 3.
    if (id >= kFirstPaletteCommand && id <= kLastPaletteCommand && lParam == 0)
    {
        OnPalette(static_cast<int>(id - kFirstPaletteCommand));
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == kApplyId)
    {
        OnApply();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == kCustomThemeId)
    {
        OnCustomTheme();
        return TRUE;
    }
    return CMXThemedChromeDialog::OnCommand(wParam, lParam);
}

// UpdateData(TRUE) fails when a check rejects a value, and the chart is then left alone. The
// dialog stays open after Apply, and cancelling later does not take back what was applied.
void CDlgChartColors::OnApply()
{
    if (m_chart != nullptr && UpdateData(TRUE))
        m_chart->ApplyFormat(m_format);
}

// Opens the palette menu at the dialog's lower left corner. Without TPM_RETURNCMD the choice
// arrives as a command, so it comes back through OnCommand to OnPalette.
void CDlgChartColors::OnCustomTheme()
{
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    CMXVisualManager::AppendChartPaletteMenu(&menu, kFirstPaletteCommand);
    CRect window;
    GetWindowRect(&window);
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_TOPALIGN, window.left, window.bottom, this);
}

// Changes only the copy and the controls; the chart gets the palette on Apply or OK. The index is
// checked because the command range is set independently of the number of palettes.
void CDlgChartColors::OnPalette(int index)
{
    if (index < 0 || index >= kChartPaletteCount)
        return;
    m_format.colours = GetMXVisualManager()->GetChartPalette(index);
    ShowColors();
    // The chart keeps the colours chosen here rather than following the theme.
    CheckDlgButton(kFollowThemeId, BST_UNCHECKED);
}

// Sets just these controls rather than calling UpdateData(FALSE), which would reload every field
// from m_format and drop edits not yet read.
void CDlgChartColors::ShowColors()
{
    for (size_t i = 0; i < kColorIds.size(); ++i)
        if (m_colorCombos[i].GetSafeHwnd() != nullptr)
            m_colorCombos[i].SelectOrAddColor(m_format.colours.*kColorMembers[i]);
    for (size_t i = 0; i < kSwitchIds.size(); ++i)
        CheckDlgButton(kSwitchIds[i], m_format.colours.*kSwitchMembers[i] != 0 ? BST_CHECKED : BST_UNCHECKED);
}

// Runs the dialog on a copy of the chart's format and applies it on OK, after the focus is back on
// the chart. A false result does not mean the chart is unchanged, since Apply may have written to
// it before the user cancelled.
bool CChartInfo::ShowFormatDialog(CWnd* parent)
{
    CDlgChartColors dialog(this, parent);
    dialog.m_format = GetFormat();
    const bool ok = dialog.DoModal() == IDOK;
    SetFocus();
    if (ok)
        ApplyFormat(dialog.m_format);
    return ok;
}

// ---------------------------------------------------------------------------
// Global settings

CDlgPreferences::CDlgPreferences(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgPreferences::OnInitDialog()
{
    ComboFiller periods{GetDlgItem(kPeriodId)};
    FillIntervalCombo(periods);
    for (const char* scheme : GetSchemeNames())
        ComboFiller{GetDlgItem(kThemeId)}.AddString(scheme);
    if (CWnd* symbol = GetDlgItem(kSymbolId))
        symbol->SendMessage(EM_LIMITTEXT, kMaxSymbolLength);
    return CMXThemedChromeDialog::OnInitDialog();
}

// Symbol and period are stored in another form than they are shown, so each direction has its own
// branch. Saving trims and upper-cases the symbol and parses the period's text into a number;
// loading turns the number back into text and selects it in the list.
void CDlgPreferences::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Radio(dx, 1266, m_askSave);
    if (dx->m_bSaveAndValidate)
    {
        std::string symbol;
        DDX_Text(dx, kSymbolId, symbol);
        m_defaultSymbol = TrimmedUpper(symbol);
        std::string period;
        DDX_CBString(dx, kPeriodId, period);
        m_defaultPeriod = ParseInterval(period);
    }
    else
    {
        std::string symbol = TrimmedUpper(m_defaultSymbol);
        // EM_LIMITTEXT limits typing, not text set by the program, so a longer stored symbol is
        // cut here.
        if (symbol.size() > static_cast<size_t>(kMaxSymbolLength))
            symbol.resize(kMaxSymbolLength);
        DDX_Text(dx, kSymbolId, symbol);
        SelectComboText(GetDlgItem(kPeriodId), IntervalText(m_defaultPeriod));
    }
    DDX_Check(dx, kLastOpenedId, m_useLastOpened);
    DDX_CBIndex(dx, kThemeId, m_theme);
    DDX_Check(dx, 2198, m_singleUse);
    DDX_Check(dx, 2199, m_clearTicket);
    // Reads the state of the check box, so it has to come after the exchange of kLastOpenedId.
    EnableSymbol();
}

// The base class sees the command first and its answer is returned; the click only brings the
// symbol box in line with the check box.
BOOL CDlgPreferences::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL handled = CMXThemedChromeDialog::OnCommand(wParam, lParam);
    if (LOWORD(wParam) == kLastOpenedId && HIWORD(wParam) == BN_CLICKED)
        EnableSymbol();
    return handled;
}

// While the last opened page is used, the default symbol does not apply.
void CDlgPreferences::EnableSymbol()
{
    if (CWnd* symbol = GetDlgItem(kSymbolId))
        symbol->EnableWindow(IsDlgButtonChecked(kLastOpenedId) != BST_CHECKED);
}

// ---------------------------------------------------------------------------
// Name prompt

CDlgName::CDlgName(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

// The name is taken as typed: nothing is trimmed or checked here, so it may be empty.
void CDlgName::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Text(dx, kNameId, m_name);
}
