/*
 * Edits the RSI length, display type, bands and line. The display list is filled before the base
 * call so that the first exchange can select by index, and the line control is attached there too.
 * That control is given the pen's address, so the pen needs no exchange of its own.
 */
#include "studies/classic/DlgPropRSI.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

CDlgPropRSI::CDlgPropRSI(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropRSI::OnInitDialog()
{
    FillDisplayTypeCombo(this, kDisplayTypeId);
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropRSI::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kDisplayTypeId, displayType);
    DDX_Text(dx, kUpperId, upperLevel, kPercentBandRange);
    DDX_Text(dx, kLowerId, lowerLevel, kPercentBandRange);
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
}

void CDlgPropRSI::OnBlockReloaded()
{
    // Bound and repainted again so the control shows the reloaded pen.
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
