/*
 * Moves two colours and the alert switch between controls and settings; each colour uses two
 * calls, one for the combo and one for its value.
 */
#include "studies/classic/DlgPropRoadblock.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropRoadblock::CDlgPropRoadblock(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

void CDlgPropRoadblock::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_ColorCombo(dx, kHighColorId, m_highColor);
    DDX_ColorComboValue(dx, kHighColorId, highColor);
    DDX_ColorCombo(dx, kLowColorId, m_lowColor);
    DDX_ColorComboValue(dx, kLowColorId, lowColor);
    DDX_Check(dx, kAlertId, alert);
}
