/*
 * Moves the average true range settings between the dialog's controls and its inherited copy of
 * them. OnInitDialog prepares the controls, DoDataExchange transfers and checks the values, and
 * OnBlockReloaded points the line control at the pen again.
 */
#include "studies/classic/DlgPropATR.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

namespace
{
// The position in this list is the value stored in `type`, so reordering the entries would change
// what existing settings mean.
constexpr const char* kAtrAverageTypes[] = {"Simple", "Exponential", "Weighted"};
} // namespace

CDlgPropATR::CDlgPropATR(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropATR::OnInitDialog()
{
    // The entries must be in the list before the base class runs its first data exchange, which
    // selects one by index.
    if (CWnd* combo = GetDlgItem(kTypeId))
        for (const char* item : kAtrAverageTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    // The spin limits match the range checks in DoDataExchange, which also cover typed numbers;
    // change both together.
    SetSpinRange(this, kLengthSpinId, 1, kMaxLength);
    SetSpinRange(this, kOffsetSpinId, 0, kMaxOffset);
    SetSpinRange(this, kLookBackSpinId, 1, kMaxLookBack);
    SetSpinRange(this, kUpperSpinId, kMinPercent, kMaxPercent);
    SetSpinRange(this, kLowerSpinId, kMinPercent, kMaxPercent);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropATR::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    // Each check directly follows the transfer of its field, so a failure refers to that control.
    DDV_MinMaxInt(dx, length, 1, kMaxLength);
    DDX_Text(dx, kOffsetId, offset);
    DDV_MinMaxInt(dx, offset, 0, kMaxOffset);
    DDX_CBIndex(dx, kTypeId, type);
    DDX_Check(dx, kBandsId, showBands);
    DDX_Text(dx, kLookBackId, lookBack);
    DDV_MinMaxInt(dx, lookBack, 1, kMaxLookBack);
    DDX_Text(dx, kUpperId, upperPercent);
    DDV_MinMaxInt(dx, upperPercent, kMinPercent, kMaxPercent);
    DDX_Text(dx, kLowerId, lowerPercent);
    DDV_MinMaxInt(dx, lowerPercent, kMinPercent, kMaxPercent);
    DDX_Check(dx, kSolidLinesId, solidLines);
    DDX_ColorCombo(dx, kRangeColorId, m_rangeColor);
    DDX_ColorComboValue(dx, kRangeColorId, rangeColor);
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
}

void CDlgPropATR::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
