/*
 * Moves the earnings marks' colours and line switch between the dialog's controls and the
 * inherited properties, after the base dialog's own exchange.
 */
#include "studies/optionsvolume/DlgPropEarningsInfo.h"

#include "platform/dialogs/DataExchange.h"

void CDlgPropEarningsInfo::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_ColorCombo(dx, kTextColorId, m_textColor);
    DDX_ColorComboValue(dx, kTextColorId, textColor);
    DDX_Check(dx, kDrawLineId, drawLine);
    DDX_ColorCombo(dx, kLineColorId, m_lineColor);
    DDX_ColorComboValue(dx, kLineColorId, lineColor);
}
