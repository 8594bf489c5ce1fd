/*
 * Edits the two pens and the transition markers of V Trend in the inherited CQSUTrendProperties
 * fields. The line controls are subclassed before the base class runs and receive their pens at
 * the end, through OnBlockReloaded.
 */
#include "studies/trend/DlgPropQSUTrend.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropQSUTrend::CDlgPropQSUTrend(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropQSUTrend::OnInitDialog()
{
    m_upLine.SubclassDlgItem(kUpLineId, this);
    m_downLine.SubclassDlgItem(kDownLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kThicknessSpinId, kMinThickness, kMaxThickness);
    m_upLine.SetBackground(chartBackground);
    m_downLine.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropQSUTrend::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Check(dx, kMarkersId, showMarkers);
    DDX_Text(dx, kThicknessId, markerThickness);
    DDV_MinMaxInt(dx, markerThickness, kMinThickness, kMaxThickness);
}

void CDlgPropQSUTrend::OnBlockReloaded()
{
    // The controls receive the addresses of the dialog's own pens, so they work on its copy.
    m_upLine.Init(this, &upPen);
    m_downLine.Init(this, &downPen);
    m_upLine.Invalidate();
    m_downLine.Invalidate();
}
