/*
 * Moves the two zone colours and the entry and exit levels between the controls and the settings
 * the dialog inherits, with one routine serving both loading and saving.
 */
#include "studies/trend/DlgPropCRZ.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

CDlgPropCRZ::CDlgPropCRZ(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

void CDlgPropCRZ::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_ColorCombo(dx, kLongColorId, m_longColor);
    DDX_ColorComboValue(dx, kLongColorId, longColor);
    DDX_ColorCombo(dx, kShortColorId, m_shortColor);
    DDX_ColorComboValue(dx, kShortColorId, shortColor);
    // Free levels: any number is taken.
    DDX_Text(dx, kThresholdId, threshold, kSignedStdDevLevelRange);
    DDX_Text(dx, kStopId, stop, kSignedStdDevLevelRange);
}
