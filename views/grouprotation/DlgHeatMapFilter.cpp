/*
 * Fills the stock filter dialog's controls from its members and, when the dialog is saved, reads
 * them back with range checks.
 */
#include "views/grouprotation/DlgHeatMapFilter.h"

#include "platform/base/ControlMessages.h"

CDlgHeatMapFilter::CDlgHeatMapFilter(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgHeatMapFilter::OnInitDialog()
{
    CMXThemedChromeDialog::OnInitDialog();
    // The order fixes the meaning of netFilter, which is the entry's index: 0 is "All", 4 is
    // "Losers Since Previous Day". The entries must exist before UpdateData(FALSE) can select one.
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
    // A day's options volume and a share price; an empty maximum means none.
    constexpr double kMaxVolume = 1e12;
    constexpr double kMaxPrice = 10000000;
    DDX_Text(dx, kMinimumVolumeId, minimumOptionsVolume);
    // Each range check directly follows its own field's exchange, so a failure puts the focus back
    // on that field.
    DDV_MinMaxDouble(dx, minimumOptionsVolume, 0, kMaxVolume);
    DDX_DoublePrecision(dx, kMinimumPriceId, minimumPrice, 2, false);
    DDV_MinMaxDouble(dx, minimumPrice, 0, kMaxPrice);
    DDX_DoublePrecision(dx, kMaximumPriceId, maximumPrice, 2, true);
    DDV_MinMaxDouble(dx, maximumPrice, 0, kMaxPrice);
    DDX_CBIndex(dx, kNetFilterId, netFilter);
}
