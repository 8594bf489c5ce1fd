/*
 * Edits the length, deviation type, price field and pen of the volatility study. Both lists are
 * filled before the base initialisation, because the data exchange selects their entries by index.
 */
#include "studies/classic/DlgPropHistVola.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

namespace
{
// The position is the stored type: 0 is "Sample" and 1 is "Population", so new entries belong at
// the end.
constexpr const char* kHistVolaTypes[] = {"Sample", "Population"};
} // namespace

CDlgPropHistVola::CDlgPropHistVola(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropHistVola::OnInitDialog()
{
    if (CWnd* combo = GetDlgItem(kTypeId))
        for (const char* item : kHistVolaTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    FillPriceFieldCombo(this, kSourceId);
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kLengthSpinId, kMinLength, kMaxLength);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    return result;
}

void CDlgPropHistVola::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kLengthId, length);
    DDV_MinMaxInt(dx, length, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kTypeId, type);
    DDX_CBIndex(dx, kSourceId, defaultSource);
}

void CDlgPropHistVola::OnBlockReloaded()
{
    // Binds the pen again after a reload, then requests a repaint to show its new look.
    m_line.Init(this, &pen);
    m_line.Invalidate();
}
