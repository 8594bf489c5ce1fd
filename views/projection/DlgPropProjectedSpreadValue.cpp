/*
 * Binds the line control to the pen of the property block when the dialog opens, and binds and
 * repaints it after the block is reloaded.
 */
#include "views/projection/DlgPropProjectedSpreadValue.h"

CDlgPropProjectedSpreadValue::CDlgPropProjectedSpreadValue(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropProjectedSpreadValue::OnInitDialog()
{
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropProjectedSpreadValue::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
