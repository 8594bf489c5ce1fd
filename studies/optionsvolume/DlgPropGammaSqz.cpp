/*
 * Fills the gamma study's dialog, exchanges its settings and offers presets for the four
 * expiration edits. A preset is picked from a popup menu under a button and reaches ApplyPreset
 * either as the menu's result or as a command. It writes text into the edits and leaves the
 * properties alone, so the values take effect with the next data exchange and pass the same range
 * checks as typed ones.
 */
#include "studies/optionsvolume/DlgPropGammaSqz.h"

#include "platform/dialogs/DataExchange.h"
#include "platform/menus/Menu.h"
#include "studies/framework/StudyValueRanges.h"
#include "ui/controls/ThemedDialog.h"
#include "ui/theme/VisualManager.h"

namespace dlgpropgammasqz_ranges
{
// The gamma that fills a line's full width.
constexpr StudyValueRange kGammaScaleRange{0.0001, 1000000.0};
} // namespace dlgpropgammasqz_ranges

namespace gammasqzdialog
{
struct Preset
{
    const char* name;
    const char* texts[4]; // months, their minimum days, weeks, their minimum days
};
// A row's position is its command offset and its menu position, so the number of rows must stay
// equal to kPresetCount.
constexpr Preset kPresets[CDlgPropGammaSqz::kPresetCount] = {
    {"Day Trading", {"0", "5", "2", "0"}},
    {"1 to 3 Day Swing", {"0", "5", "2", "1"}},
    {"3 to 10 Day Swings", {"1", "5", "2", "2"}},
    {"10 or More Day Swings", {"2", "5", "2", "2"}},
};
// Runs parallel to Preset::texts: the second preset writes 0 months, 5 days, 2 weeks and 1 day
// into these edits in turn.
constexpr int kPresetEdits[4] = {1067, 2090, 1074, 2091};
} // namespace gammasqzdialog

// The lists are filled before the base class initialises, because an index can select an item only
// once the item exists.
BOOL CDlgPropGammaSqz::OnInitDialog()
{
    FillCombos();
    FillCombo(1032, {"Open", "Current", "CV", "Last", "Dual", "PriceOI Last", "PriceOI Open", "PriceOI Dual",
                     "PriceVol"});
    // Both this list and the one above are exchanged by index, so reordering items would change
    // the meaning of stored settings: here 0 is Raw and 1 is Net.
    FillCombo(4051, {"Raw", "Net"});
    FillCombo(2113, {"8", "9", "10", "11", "12", "14", "16", "18", "21", "24", "36", "48", "60", "72"});
    const BOOL result = COptionsVolumeDialog::OnInitDialog();
    // Each row is a control, its low and its high. The same limits stand in DoDataExchange, which
    // checks typed numbers, so change both together.
    const int spins[][3] = {{1068, 0, 12},  {1075, 0, 12},  {2089, 0, 100}, {2092, 0, 100}, {1069, 1, 50},
                            {1194, 0, 150}, {1048, 1, 100}, {4609, 1, 100}, {1080, 1, 100}, {1077, 0, 10}};
    for (const auto& spin : spins)
        SetSpinRange(this, spin[0], spin[1], spin[2]);
    return result;
}

void CDlgPropGammaSqz::ApplyPreset(UINT command)
{
    // Command 34642 gives 34642 - 34641 = 1, the second preset. A command of 0 turns into a
    // negative index and is ignored by the test below.
    const int index = static_cast<int>(command - kFirstPresetCommand);
    if (index < 0 || index >= kPresetCount)
        return;
    for (int k = 0; k < 4; ++k)
        SetDlgItemText(gammasqzdialog::kPresetEdits[k], gammasqzdialog::kPresets[index].texts[k]);
}

void CDlgPropGammaSqz::ShowPresets()
{
    CWnd* button = GetDlgItem(kPresetsId);
    if (button == nullptr)
        return;
    CMenu menu;
    menu.CreatePopupMenu();
    // Consecutive ids let ApplyPreset recover the row by subtraction.
    for (int k = 0; k < kPresetCount; ++k)
        menu.AppendMenu(MF_STRING, kFirstPresetCommand + static_cast<UINT>(k),
                        gammasqzdialog::kPresets[k].name);
    CRect rect;
    button->GetWindowRect(&rect);
    // The window rectangle is in screen coordinates, and its lower left corner opens the menu
    // directly below the button.
    ApplyPreset(TrackContextMenu(menu.GetSafeHmenu(), rect.left, rect.bottom, this, false));
}

BOOL CDlgPropGammaSqz::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the control or menu id; the high word carries the notification code,
    // which is not looked at here.
    const UINT id = LOWORD(wParam);
    if (id == kPresetsId)
    {
        ShowPresets();
        return TRUE;
    }
    if (id >= kFirstPresetCommand && id < kFirstPresetCommand + kPresetCount)
    {
        ApplyPreset(id);
        return TRUE;
    }
    return COptionsVolumeDialog::OnCommand(wParam, lParam);
}

void CDlgPropGammaSqz::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kStrikeCountComboId, strikeCount);
    DDX_CBIndex(dx, 1032, source);
    DDX_CBIndex(dx, 4051, mode);
    // Exchanged as a number and not as an index, so the list of sizes can change without altering
    // what is stored.
    DDX_DoubleText(dx, 2113, fontSize);
    DDV_MinMaxDouble(dx, fontSize, 4, 96); // points, as the study files hold them
    ExchangeChecks(dx, {{2162, &lockToOpenPrice},
                        {2173, &thresholdStrikes},
                        {2163, &thresholdLines},
                        {2171, &useAltThreshold},
                        {2172, &copyUseAltThreshold},
                        {2142, &removePrevCopied},
                        {4684, &showLines},
                        {4662, &limitLines}});
    ExchangeRangedInts(dx, {{1067, &monthsToUse, 0, 12},
                            {2090, &monthsMinDays, 0, 100},
                            {1074, &weeksToUse, 0, 12},
                            {2091, &weeksMinDays, 0, 100},
                            {1972, &widthFactor, 1, 50},
                            {1193, &offsetBars, 0, 150},
                            {1973, &positiveCount, 1, 100},
                            {1974, &negativeCount, 1, 100},
                            {1047, &maxLineThickness, 1, 100},
                            {1076, &zoneSkipCount, 0, 10}});
    DDX_Text(dx, 1895, thresholdPercent, kPercentRange);
    DDX_Text(dx, 1810, maxGamma, dlgpropgammasqz_ranges::kGammaScaleRange);
    DDX_Text(dx, 1897, blendPercent, kPercentRange);
    DDX_Text(dx, 1896, copyThresholdPercent, kPercentRange);
    DDX_Text(dx, 1901, zoneThresholdPercent, kPercentRange);
    ExchangeColors(dx, {{1085, &callsCVColor},
                        {1086, &putsCVColor},
                        {1089, &callsLastColor},
                        {1090, &putsLastColor},
                        {1091, &callsOpenColor},
                        {1092, &putsOpenColor},
                        {1093, &callsCurrentColor},
                        {1094, &putsCurrentColor},
                        {1087, &backgroundCurrentColor},
                        {1088, &backgroundHistoricColor}});
}
