/*
 * Edits two lengths, the average type, the price field, a histogram flag and one pen in the
 * inherited properties. The lists are filled before the base initialisation so that the first
 * exchange can select an entry; the spin limits and the pen follow it.
 */
#include "studies/classic/DlgPropOsc.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

namespace
{
// type holds the index into this list, so Exponential is 1.
constexpr const char* kOscAverageTypes[] = {"Simple", "Exponential", "Weighted"};
} // namespace

CDlgPropOsc::CDlgPropOsc(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropOsc::OnInitDialog()
{
    if (CWnd* combo = GetDlgItem(kTypeId))
        for (const char* item : kOscAverageTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    FillPriceFieldCombo(this, kSourceId);
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLength1SpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kLength2SpinId, kMinLength, kMaxLength);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropOsc::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLength1Id, length1);
    // The two lengths are limited one by one; this dialog lets length1 equal or exceed length2.
    DDV_MinMaxInt(dx, length1, kMinLength, kMaxLength);
    DDX_Text(dx, kLength2Id, length2);
    DDV_MinMaxInt(dx, length2, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kTypeId, type);
    DDX_CBIndex(dx, kSourceId, source);
    DDX_Check(dx, kHistogramId, histogram);
}

void CDlgPropOsc::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
