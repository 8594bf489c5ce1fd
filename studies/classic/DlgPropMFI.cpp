/*
 * Carries the length, display type, line and two coloured levels between the controls and the
 * inherited properties. The list and the line editor are made ready first, the base initialisation
 * then shows the values, and DoDataExchange later reads them back within their limits.
 */
#include "studies/classic/DlgPropMFI.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

CDlgPropMFI::CDlgPropMFI(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropMFI::OnInitDialog()
{
    FillDisplayTypeCombo(this, kDisplayTypeId);
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropMFI::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kDisplayTypeId, displayType);
    // The levels are taken as typed, not checked against each other.
    DDX_Text(dx, kUpperId, upperLevel, kPercentBandRange);
    DDX_Text(dx, kLowerId, lowerLevel, kPercentBandRange);
    // The combo object passes through the exchange before the colour that is shown or read under
    // the same id.
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
}

void CDlgPropMFI::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
