/*
 * Moves the trade flow settings between the dialog's controls and the property fields the class
 * inherits. OnInitDialog fills the scale list and sets the spin ranges. DoDataExchange then serves
 * both directions, and on saving it checks each number right after reading it.
 */
#include "studies/trend/DlgPropTradeFlow.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

#include <cmath>

namespace tradeflow_dialog
{
// The position in this list is the stored scaleMode, so reordering the items changes what saved
// settings mean.
constexpr const char* kScaleModes[] = {"Independent", "Shared Interval", "Shared"};

// The bin size divides every price: zero, a negative or a non-number range
// would divide by zero or never end the price ladder.
void DDV_PositiveRange(CDataExchange* dx, double value)
{
    // Values on their way to the screen are not checked, only those the user submits.
    if (!dx->m_bSaveAndValidate || (std::isfinite(value) && value > 0))
        return;
    ShowDataExchangeMessage("Please enter a user range above 0.");
    // Fail throws, so the fields after this one keep their old values.
    dx->Fail();
}
} // namespace tradeflow_dialog

CDlgPropTradeFlow::CDlgPropTradeFlow(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropTradeFlow::OnInitDialog()
{
    // The items go in before the base class runs, so that a transfer made there finds an entry to
    // select.
    if (CWnd* combo = GetDlgItem(kScaleModeId))
        for (const char* item : tradeflow_dialog::kScaleModes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kAtrPeriodSpinId, kMinAtrPeriod, kMaxAtrPeriod);
    SetSpinRange(this, kWidthFactorSpinId, kMinWidthFactor, kMaxWidthFactor);
    SetSpinRange(this, kOffsetSpinId, kMinOffset, kMaxOffset);
    return result;
}

void CDlgPropTradeFlow::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Check(dx, kAutoRangeId, autoRange);
    DDX_Text(dx, kAtrPeriodId, atrPeriod);
    DDV_MinMaxInt(dx, atrPeriod, kMinAtrPeriod, kMaxAtrPeriod);
    DDX_Text(dx, kUserRangeId, userRange);
    tradeflow_dialog::DDV_PositiveRange(dx, userRange);
    DDX_CBIndex(dx, kScaleModeId, scaleMode);
    DDX_Check(dx, kDisplayDifferenceId, displayDifference);
    // Same order as kColorIds: entry k of both belongs to one combo.
    COLORREF* colors[] = {&currentAskColor,  &currentBidColor, &previousAskColor,
                          &previousBidColor, &backgroundColor, &textColor};
    for (size_t k = 0; k < m_colors.size(); ++k)
    {
        DDX_ColorCombo(dx, kColorIds[k], m_colors[k]);
        DDX_ColorComboValue(dx, kColorIds[k], *colors[k]);
    }
    DDX_Text(dx, kWidthFactorId, widthFactor);
    DDV_MinMaxInt(dx, widthFactor, kMinWidthFactor, kMaxWidthFactor);
    DDX_Text(dx, kOffsetId, offset);
    DDV_MinMaxInt(dx, offset, kMinOffset, kMaxOffset);
}
