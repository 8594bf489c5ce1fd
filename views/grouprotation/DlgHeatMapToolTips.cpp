/*
 * Fills the two combo boxes of a small settings dialog and moves three settings between its public
 * members and its controls through one data exchange that serves both directions.
 */
#include "views/grouprotation/DlgHeatMapToolTips.h"

#include "platform/base/ControlMessages.h"

CDlgHeatMapToolTips::CDlgHeatMapToolTips(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgHeatMapToolTips::OnInitDialog()
{
    CMXThemedChromeDialog::OnInitDialog();
    // Entry order matters: DDX_CBIndex trades list positions, so "Summary Only" stands for the
    // value 2.
    for (const char* text : {"Both History and Summary", "History Only", "Summary Only"})
        SendDlgItemMessage(kSummaryDisplayId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    for (const char* text : {"Calls and Puts", "Call/Put Difference", "Call/Put Imbalance"})
        SendDlgItemMessage(kHistoryModeId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Runs once both lists are filled, since only an existing entry can be selected.
    UpdateData(FALSE);
    return TRUE;
}

void CDlgHeatMapToolTips::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Check(dx, kPopupId, popupSummary);
    DDX_CBIndex(dx, kSummaryDisplayId, summaryDisplay);
    DDX_CBIndex(dx, kHistoryModeId, historyMode);
}
