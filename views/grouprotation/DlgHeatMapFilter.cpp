#include "views/grouprotation/DlgHeatMapFilter.h"

#include "platform/base/ControlMessages.h"

CDlgHeatMapFilter::CDlgHeatMapFilter(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgHeatMapFilter::OnInitDialog()
{
    CMXThemedChromeDialog::OnInitDialog();
    for (const char* text : {"All", "Gainers Since Open", "Gainers Since Previous Day", "Losers Since Open",
                             "Losers Since Previous Day"})
        SendDlgItemMessage(kNetFilterId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    UpdateData(FALSE);
    return TRUE;
}

void CDlgHeatMapFilter::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Check(dx, kFilterOnId, stockFilterOn);
    DDX_Text(dx, kMinimumVolumeId, minimumOptionsVolume);
    DDX_DoublePrecision(dx, kMinimumPriceId, minimumPrice, 2, false);
    DDX_DoublePrecision(dx, kMaximumPriceId, maximumPrice, 2, true);
    DDX_CBIndex(dx, kNetFilterId, netFilter);
}
