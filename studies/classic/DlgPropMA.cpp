/*
 * Moves the settings of a moving average between the controls and the inherited properties.
 * OnInitDialog prepares the lists and the line editor, the base class then runs the first
 * exchange, and DoDataExchange carries the same fields in both directions.
 */
#include "studies/classic/DlgPropMA.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

namespace
{
// The position in this list is the value stored in type: Weighted is 2.
constexpr const char* kTypes[] = {"Simple", "Exponential", "Weighted"};
} // namespace

CDlgPropMA::CDlgPropMA(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropMA::OnInitDialog()
{
    // The lists are filled and the line editor taken over before the first
    // exchange and the theming of the controls.
    if (CWnd* combo = GetDlgItem(kTypeId))
        for (const char* item : kTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    FillPriceFieldCombo(this, kSourceId);
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kOffsetSpinId, 0, kMaxOffset);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropMA::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    // The spin's range does not bind typed text, so the limits are checked here as well.
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_Text(dx, kOffsetId, offset);
    DDV_MinMaxInt(dx, offset, 0, kMaxOffset);
    DDX_CBIndex(dx, kTypeId, type);
    DDX_CBIndex(dx, kSourceId, source);
}

void CDlgPropMA::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
