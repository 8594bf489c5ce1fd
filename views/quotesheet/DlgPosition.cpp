/*
 * Fills the dialog's controls, moves their values to and from the members with range checks, and
 * scales the spin steps.
 */
#include "views/quotesheet/DlgPosition.h"

#include "platform/controls/CommonControls.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"

CDlgPosition::CDlgPosition(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgPosition::OnInitDialog()
{
    // Added in index order, 0 then 1, and before the base call, whose data exchange selects
    // m_direction.
    for (const char* direction : {"Short", "Long"})
        SendDlgItemMessage(kDirectionId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(direction));
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    SendDlgItemMessage(kSpinId, UDM_SETRANGE32, 0, 10000);
    return result;
}

void CDlgPosition::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_Text(dx, kSymbolId, m_symbol);
    DDX_Text(dx, kSizeId, m_size);
    DDV_MinMaxDouble(dx, m_size, 0, kMaxSize);
    DDX_Text(dx, kPriceId, m_entry);
    // The size must be exchanged first: size 0 accepts price 0, while size 100 needs at least
    // 0.0001.
    DDV_MinMaxDouble(dx, m_entry, m_size > 0 ? kMinPrice : 0, kMaxPrice);
    DDX_CBIndex(dx, kDirectionId, m_direction);
}

BOOL CDlgPosition::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == kSpinId && header->code == UDN_DELTAPOS)
    {
        // A step of 1 becomes 100, and the result 0 lets the change proceed.
        reinterpret_cast<NMUPDOWN*>(lParam)->iDelta *= kSpinStep;
        *result = 0;
        return TRUE;
    }
    return CMXThemedChromeDialog::OnNotify(wParam, lParam, result);
}
