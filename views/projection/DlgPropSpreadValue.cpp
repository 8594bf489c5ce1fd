/*
 * Ties the line control to the block's pen as the dialog opens, and ties and redraws it again once
 * the block is reloaded.
 */
#include "views/projection/DlgPropSpreadValue.h"

CDlgPropSpreadValue::CDlgPropSpreadValue(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropSpreadValue::OnInitDialog()
{
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropSpreadValue::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
