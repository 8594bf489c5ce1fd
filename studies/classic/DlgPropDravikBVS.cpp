/*
 * Edits the bar counts, display switches and two pens of the spread study. OnInitDialog attaches
 * the line controls, gives the spins their range and binds the pens through OnBlockReloaded, which
 * also serves later reloads. DoDataExchange checks the counts before it exchanges the switches.
 */
#include "studies/classic/DlgPropDravikBVS.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropDravikBVS::CDlgPropDravikBVS(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropDravikBVS::OnInitDialog()
{
    m_upLine.SubclassDlgItem(kUpLineId, this);
    m_downLine.SubclassDlgItem(kDownLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    // The three spins share the limits that DoDataExchange applies to typed counts; a change to
    // one side must be matched on the other.
    for (int spin : {kMinBarsSpinId, kMaxBarsSpinId, kRecentSpinId})
        SetSpinRange(this, spin, kMinCount, kMaxCount);
    m_upLine.SetBackground(chartBackground);
    m_downLine.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropDravikBVS::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    // Typed counts beyond the spins' range would ask for any window at all.
    DDX_Text(dx, kMinBarsId, minBars);
    DDV_MinMaxInt(dx, minBars, kMinCount, kMaxCount);
    DDX_Text(dx, kMaxBarsId, maxBars);
    DDV_MinMaxInt(dx, maxBars, kMinCount, kMaxCount);
    // The recent count is checked whether or not onlyRecent is set, so an out-of-range number is
    // refused even while the box is clear.
    DDX_Text(dx, kRecentId, recentCount);
    DDV_MinMaxInt(dx, recentCount, kMinCount, kMaxCount);
    DDX_Check(dx, kShowUpsId, showUps);
    DDX_Check(dx, kShowDownsId, showDowns);
    DDX_Check(dx, kShowTarget1Id, showTarget1);
    DDX_Check(dx, kShowTarget2Id, showTarget2);
    DDX_Check(dx, kStrongTrendId, strongTrend);
    DDX_Check(dx, kUseAllPivotsId, useAllPivots);
    DDX_Check(dx, kOnlyRecentId, onlyRecent);
    DDX_Check(dx, kApplyMinPercentId, applyMinPercent);
}

void CDlgPropDravikBVS::OnBlockReloaded()
{
    m_upLine.Init(this, &upPen);
    m_downLine.Init(this, &downPen);
    m_upLine.Invalidate();
    m_downLine.Invalidate();
}
