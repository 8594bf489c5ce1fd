/*
 * Edits three periods and a line style, applying the same period limits to the spin buttons and to
 * typed values. Setup attaches the line control before the base initialization and gives it its
 * background and pen afterwards.
 */
#include "studies/trend/DlgPropKAMA.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropKAMA::CDlgPropKAMA(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropKAMA::OnInitDialog()
{
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    for (const int spin : {kEfficiencySpinId, kFastSpinId, kSlowSpinId})
        SetSpinRange(this, spin, kMinPeriod, kMaxPeriod);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropKAMA::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kEfficiencyId, efficiency);
    DDV_MinMaxInt(dx, efficiency, kMinPeriod, kMaxPeriod);
    DDX_Text(dx, kFastId, fast);
    DDV_MinMaxInt(dx, fast, kMinPeriod, kMaxPeriod);
    DDX_Text(dx, kSlowId, slow);
    DDV_MinMaxInt(dx, slow, kMinPeriod, kMaxPeriod);
}

void CDlgPropKAMA::OnBlockReloaded()
{
    // The control does not notice that the settings behind it were replaced, so it is given the
    // pen again and repainted.
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
