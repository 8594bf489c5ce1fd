/*
 * Edits the rate of change settings. OnInitDialog fills the two lists before the base call, since
 * the exchange selects their entries by index. The line control works on pen directly, so pen has
 * no line in DoDataExchange and is bound again after a reload.
 */
#include "studies/classic/DlgPropROC.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

CDlgPropROC::CDlgPropROC(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropROC::OnInitDialog()
{
    FillDisplayTypeCombo(this, kDisplayTypeId);
    FillPriceFieldCombo(this, kSourceId);
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropROC::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    // The check follows its own DDX_Text because a failed one returns to the control exchanged
    // last.
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_Check(dx, kMomentumId, momentum);
    DDX_CBIndex(dx, kSourceId, source);
    DDX_CBIndex(dx, kDisplayTypeId, displayType);
    DDX_Text(dx, kUpperId, upperLevel, kOpenBandRange);
    DDX_Text(dx, kLowerId, lowerLevel, kOpenBandRange);
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
    DDX_ColorCombo(dx, kZeroColorId, m_zeroColor);
    DDX_ColorComboValue(dx, kZeroColorId, zeroColor);
}

void CDlgPropROC::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
