/*
 * Sets up and exchanges the replay settings that are specific to earnings, each time after the
 * base dialog has handled the shared ones.
 */
#include "studies/optionsvolume/DlgPropEarningsOptionsReplay.h"

#include "platform/dialogs/DataExchange.h"

BOOL CDlgPropEarningsOptionsReplay::OnInitDialog()
{
    const BOOL result = CReplayStudyDialog::OnInitDialog();
    SetSpinRange(this, kDaysBeforeSpinId, 1, 100);
    SetSpinRange(this, kRecentCountSpinId, 1, 100);
    return result;
}

void CDlgPropEarningsOptionsReplay::DoDataExchange(CDataExchange* dx)
{
    CReplayStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kDaysBeforeId, daysBefore);
    // Repeats the spin's 1 to 100, since a typed number bypasses the arrows.
    DDV_MinMaxInt(dx, daysBefore, 1, 100);
    DDX_Check(dx, kUseOnlyRecentId, useOnlyRecent);
    DDX_Text(dx, kRecentCountId, recentCount);
    DDV_MinMaxInt(dx, recentCount, 1, 100);
    DDX_Check(dx, kDrawEarningsLineId, drawEarningsLine);
}
