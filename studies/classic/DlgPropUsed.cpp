/*
 * Moves the swing and band settings between the dialog's controls and the members inherited from
 * CUsedProperties. OnInitDialog prepares the controls, DoDataExchange carries and checks the
 * values, and the preset buttons reach ShowPreset through OnCommand. The thickness field is given
 * the address of lineThickness instead of taking part in the exchange here, so OnBlockReloaded
 * hands that address over again and repaints the field.
 */
#include "studies/classic/DlgPropUsed.h"

#include "core/util/NumberText.h"
#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"
#include "studies/framework/SwingKernels.h"

CDlgPropUsed::CDlgPropUsed(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropUsed::OnInitDialog()
{
    m_thickness.SubclassDlgItem(kThicknessId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kUpper1SpinId, 1, 1000);
    SetSpinRange(this, kUpper2SpinId, 1, 1000);
    SetSpinRange(this, kLower1SpinId, -1000, -1);
    SetSpinRange(this, kLower2SpinId, -1000, -1);
    m_thickness.Init(this, &lineThickness);
    return result;
}

BOOL CDlgPropUsed::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // WM_COMMAND carries the control id in the low word and the notification code in the high
    // word. Returning TRUE for a preset click keeps it from the base class.
    if (HIWORD(wParam) == BN_CLICKED)
    {
        switch (LOWORD(wParam))
        {
        case kWeakId:
            ShowPreset(SWING_WEAK);
            return TRUE;
        case kMediumId:
            ShowPreset(SWING_MEDIUM);
            return TRUE;
        case kStrongId:
            ShowPreset(SWING_STRONG);
            return TRUE;
        default:
            break;
        }
    }
    return CStudyDialog::OnCommand(wParam, lParam);
}

// Writes both the members and the two edit fields, so they agree without a data exchange.
void CDlgPropUsed::ShowPreset(int preset)
{
    int strength = 0;
    double percent = 0;
    GetSwingPreset(preset, strength, percent);
    length = strength;
    minPercent = percent;
    SetDlgItemText(kLengthId, std::to_string(strength).c_str());
    SetDlgItemText(kMinPercentId, NumberToGeneralText(percent).c_str());
}

void CDlgPropUsed::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    // A typed length beyond the spin's range would ask for any window at all.
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_Text(dx, kMinPercentId, minPercent);
    DDV_MinMaxDouble(dx, minPercent, kMinPercent, kMaxPercent);
    DDX_Text(dx, kUpper1Id, upper1, kOpenBandRange);
    DDX_Text(dx, kUpper2Id, upper2, kOpenBandRange);
    DDX_Text(dx, kLower1Id, lower1, kOpenBandRange);
    DDX_Text(dx, kLower2Id, lower2, kOpenBandRange);
    // The row order ties each colour to m_colors by index: k = 2 pairs kLowerColor1Id with
    // m_colors[2] and lowerColor1.
    const std::pair<int, COLORREF*> colors[] = {{kUpperColor1Id, &upperColor1},
                                                {kUpperColor2Id, &upperColor2},
                                                {kLowerColor1Id, &lowerColor1},
                                                {kLowerColor2Id, &lowerColor2}};
    for (size_t k = 0; k < m_colors.size(); ++k)
    {
        DDX_ColorCombo(dx, colors[k].first, m_colors[k]);
        DDX_ColorComboValue(dx, colors[k].first, *colors[k].second);
    }
}

void CDlgPropUsed::OnBlockReloaded()
{
    m_thickness.Init(this, &lineThickness);
    m_thickness.Invalidate();
}
