/*
 * Moves the Williams %R settings between the dialog's controls and the fields inherited from
 * CWilliamsPercentRProperties, checking the length and both levels against their limits on the
 * way.
 */
#include "studies/classic/DlgPropWilliamsPercentR.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropWilliamsPercentR::CDlgPropWilliamsPercentR(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropWilliamsPercentR::OnInitDialog()
{
    // Filled before the base OnInitDialog, so that an exchange run there can already select
    // displayType by its index.
    FillDisplayTypeCombo(this, kDisplayTypeId);
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, 1, kMaxLength);
    SetSpinRange(this, kUpperSpinId, kMinLevel, kMaxLevel);
    SetSpinRange(this, kLowerSpinId, kMinLevel, kMaxLevel);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropWilliamsPercentR::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    // Each DDV check directly follows the DDX call of its field, so that a failure leads back to
    // that control.
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kDisplayTypeId, displayType);
    DDX_Text(dx, kUpperId, upperLevel);
    DDV_MinMaxInt(dx, upperLevel, kMinLevel, kMaxLevel);
    DDX_Text(dx, kLowerId, lowerLevel);
    DDV_MinMaxInt(dx, lowerLevel, kMinLevel, kMaxLevel);
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
}

void CDlgPropWilliamsPercentR::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
