/*
 * Edits the settings of the gamma squeeze index, moving values between the controls and the
 * inherited settings block through DoDataExchange. One check box chooses between two ways of
 * giving the threshold, a percentage or a pair of counts, and the edits of the way not chosen are
 * disabled.
 */
#include "studies/optionsvolume/DlgPropKVGammaSqz.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"
#include "ui/controls/ThemedDialog.h"

BOOL CDlgPropKVGammaSqz::OnInitDialog()
{
    FillCombos();
    FillCombo(4050, {"Day / Short Term", "Swing Trade"});
    FillCombo(1032, {"Current", "Open"});
    FillCombo(2113, {"8", "9", "10", "11", "12", "14", "16", "18", "21", "24", "36", "48", "60", "72"});
    const BOOL result = COptionsVolumeDialog::OnInitDialog();
    // These limits match the table in DoDataExchange, which also covers typed numbers, so both
    // places have to change together.
    SetSpinRange(this, 4609, 1, 100);
    SetSpinRange(this, 1080, 1, 100);
    SetSpinRange(this, 1069, 1, 50);
    SetSpinRange(this, 1194, 0, 150);
    SetSpinRange(this, 1048, 1, 100);
    // Runs after the base start-up, so that the check box already shows the stored setting when
    // the edits are enabled or disabled by it.
    ApplyThresholdRule();
    return result;
}

// With the box checked, the positive and negative counts are open and the percentage is closed;
// unchecked, it is the reverse. The rule goes by the control, since the field changes at the next
// saving exchange.
void CDlgPropKVGammaSqz::ApplyThresholdRule()
{
    const int counts[] = {kPositiveId, kNegativeId};
    const int percent[] = {kThresholdId};
    EnableWhenChecked(this, kAltThresholdId, counts, 2);
    EnableWhenUnchecked(this, kAltThresholdId, percent, 1);
}

BOOL CDlgPropKVGammaSqz::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The click is not consumed here: the base dialog still gets the command.
    if (LOWORD(wParam) == kAltThresholdId)
        ApplyThresholdRule();
    return COptionsVolumeDialog::OnCommand(wParam, lParam);
}

void CDlgPropKVGammaSqz::DoDataExchange(CDataExchange* dx)
{
    COptionsVolumeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kStrikeCountComboId, strikeCount);
    DDX_CBIndex(dx, 4050, mode);
    DDX_CBIndex(dx, 1032, source);
    DDX_DoubleText(dx, 2113, fontSize);
    DDV_MinMaxDouble(dx, fontSize, 4, 96); // points, as the study files hold them
    ExchangeChecks(dx, {{2172, &thresholdStrikes},
                        {2163, &thresholdLines},
                        {kAltThresholdId, &useAltThreshold},
                        {2142, &removePrevCopied},
                        {4684, &showLines},
                        {4662, &limitLines}});
    // A row holds the control id, the field and its lowest and highest value. The offset is the
    // one number that may be 0.
    ExchangeRangedInts(dx, {{1972, &widthFactor, 1, 50},
                            {1193, &offsetBars, 0, 150},
                            {kPositiveId, &positiveCount, 1, 100},
                            {kNegativeId, &negativeCount, 1, 100},
                            {1047, &maxLineThickness, 1, 100}});
    DDX_Text(dx, kThresholdId, thresholdPercent, kPercentRange);
    ExchangeColors(dx, {{1089, &callsCurrentColor},
                        {1090, &putsCurrentColor},
                        {1091, &callsOpenColor},
                        {1092, &putsOpenColor},
                        {1087, &backgroundColor}});
}
