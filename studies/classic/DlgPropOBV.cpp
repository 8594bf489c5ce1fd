/*
 * Attaches the line editor before the base initialisation, then gives it the inherited pen, and
 * again with a repaint after a reload.
 */
#include "studies/classic/DlgPropOBV.h"

CDlgPropOBV::CDlgPropOBV(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropOBV::OnInitDialog()
{
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropOBV::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
