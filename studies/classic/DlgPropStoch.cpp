/*
 * Edits the three stochastic lengths, the display type, the bands and two separate line styles.
 * The display list is filled and both line controls are attached before the base call runs the
 * first exchange. kPen and dPen are edited through their line controls, so they are absent from
 * DoDataExchange and both controls are bound again after a reload. Validate adds the rule that
 * spans two fields, the order of the bands.
 */
#include "studies/classic/DlgPropStoch.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

CDlgPropStoch::CDlgPropStoch(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropStoch::OnInitDialog()
{
    FillDisplayTypeCombo(this, kDisplayTypeId);
    m_kLine.SubclassDlgItem(kKLineId, this);
    m_dLine.SubclassDlgItem(kDLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    for (int spin : {kKLengthSpinId, kSpeedSpinId, kDLengthSpinId})
        SetSpinRange(this, spin, kMinLength, kMaxLength);
    m_kLine.SetBackground(chartBackground);
    m_dLine.SetBackground(chartBackground);
    m_kLine.Init(this, &kPen);
    m_dLine.Init(this, &dPen);
    return result;
}

void CDlgPropStoch::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kKLengthId, kLength);
    DDV_MinMaxInt(dx, kLength, kMinLength, kMaxLength);
    DDX_Text(dx, kSpeedId, speed);
    DDV_MinMaxInt(dx, speed, kMinLength, kMaxLength);
    DDX_Text(dx, kDLengthId, dLength);
    DDV_MinMaxInt(dx, dLength, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kDisplayTypeId, displayType);
    DDX_Text(dx, kUpperId, upperLevel, kPercentBandRange);
    DDX_Text(dx, kLowerId, lowerLevel, kPercentBandRange);
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
}

void CDlgPropStoch::Validate(std::string& error)
{
    // Equal bands are refused too: 80 over 20 passes, 50 over 50 does not.
    if (lowerLevel >= upperLevel)
        error = "Upper band must be higher than lower band";
}

void CDlgPropStoch::OnBlockReloaded()
{
    m_kLine.Init(this, &kPen);
    m_dLine.Init(this, &dPen);
    m_kLine.Invalidate();
    m_dLine.Invalidate();
}
