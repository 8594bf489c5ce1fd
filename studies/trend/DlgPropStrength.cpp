/*
 * Lets the user choose the trend level and the medium or long trend, both stored as list positions
 * in the inherited CStrengthStudyProperties fields.
 */
#include "studies/trend/DlgPropStrength.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropStrength::CDlgPropStrength(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropStrength::OnInitDialog()
{
    // Filled before the base exchange selects the current entries.
    if (CWnd* levels = GetDlgItem(kLevelId))
        for (const char* name : kCivLevelNames)
            levels->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The order is the stored value: displayedTrend 0 is "Medium Trend" and 1 is "Long Trend".
    if (CWnd* display = GetDlgItem(kDisplayId))
        for (const char* name : {"Medium Trend", "Long Trend"})
            display->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    return CStudyDialog::OnInitDialog();
}

void CDlgPropStrength::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kLevelId, trendLevel);
    DDX_CBIndex(dx, kDisplayId, displayedTrend);
}
