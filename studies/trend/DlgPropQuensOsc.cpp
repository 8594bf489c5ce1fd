/*
 * Delegates the QOsc controls to m_controls: Prepare comes before the base initialisation, Bind
 * after it. The dialog passes itself both as window and as settings.
 */
#include "studies/trend/DlgPropQuensOsc.h"

CDlgPropQuensOsc::CDlgPropQuensOsc(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropQuensOsc::OnInitDialog()
{
    m_controls.Prepare(this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_controls.Bind(this, *this, chartBackground);
    return result;
}

void CDlgPropQuensOsc::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    m_controls.Exchange(dx, *this);
}

void CDlgPropQuensOsc::OnBlockReloaded()
{
    m_controls.Rebind(this, *this);
}
