#include "studies/classic/DlgPropParabolic.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropParabolic::CDlgPropParabolic(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropParabolic::OnInitDialog()
{
    m_marker.SubclassDlgItem(kMarkerId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_marker.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropParabolic::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kStartId, start);
    DDX_Text(dx, kMaxId, maximum);
    DDX_Text(dx, kIncrementId, increment);
}

void CDlgPropParabolic::OnBlockReloaded()
{
    m_marker.Init(this, &pen);
    m_marker.Invalidate();
}
