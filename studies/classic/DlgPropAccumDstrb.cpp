/*
 * Attaches the line control before the base initialisation, then points it at the dialog's pen,
 * and does so again after a reload.
 */
#include "studies/classic/DlgPropAccumDstrb.h"

CDlgPropAccumDstrb::CDlgPropAccumDstrb(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropAccumDstrb::OnInitDialog()
{
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropAccumDstrb::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
