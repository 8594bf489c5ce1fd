/*
 * Edits the turning point settings through five groups of controls, each tied by a table of
 * control ids to one entry of the kinds array. Setup fills the combos and attaches the line and
 * multiplier controls before the base initialization, then sets spin ranges and binds the pens. A
 * data exchange walks the same table in either direction, and when saving it ends by copying group
 * entries to the kinds that have no controls.
 */
#include "studies/trend/DlgPropEWTP.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"

#include <initializer_list>

namespace ewtp_dialog
{
// ExchangeIndex stores an item's position, not its text, so the order of a list defines the saved
// values: in "Tight", "Loose" the second is saved as 1. A control that does not exist is skipped.
void Fill(CWnd* dialog, int id, std::initializer_list<const char*> items)
{
    if (CWnd* combo = dialog->GetDlgItem(id))
        for (const char* item : items)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

// A combo's index into the field; a combo showing nothing (a value it does
// not list, such as the two-stage trailing mode) leaves the field as it was.
void ExchangeIndex(CDataExchange* dx, int id, int& value)
{
    // The exchange works on a local copy because an empty combo reports -1, which must not reach
    // the field.
    int index = value;
    DDX_CBIndex(dx, id, index);
    if (dx->m_bSaveAndValidate && index >= 0)
        value = index;
}
} // namespace ewtp_dialog

CDlgPropEWTP::CDlgPropEWTP(CWnd* parent)
    : CStudyDialog(kTemplateId, parent), m_multipliers{CEditNumber(4, false), CEditNumber(4, false),
                                                       CEditNumber(4, false), CEditNumber(4, false),
                                                       CEditNumber(4, false)}
{
}

void CDlgPropEWTP::FollowGroups(CEWTPProperties& block)
{
    // Whole entries are copied, pen included. Entries 6 and 7 do not appear here because they have
    // groups of their own and no followers.
    for (size_t k = 1; k <= 3; ++k)
        block.kinds[k] = block.kinds[0];
    block.kinds[5] = block.kinds[4];
    block.kinds[9] = block.kinds[8];
}

BOOL CDlgPropEWTP::OnInitDialog()
{
    // Done before the base initialization, which, as in MFC, loads the controls: a combo needs its
    // items before an index can be selected in it.
    for (size_t g = 0; g < static_cast<size_t>(kGroups); ++g)
    {
        const GroupIds& ids = kGroupIds[g];
        ewtp_dialog::Fill(this, ids.confirmation, {"Conservative", "Aggressive", "Signal Bar", "Regression"});
        ewtp_dialog::Fill(this, ids.trailingMode, {"Tight", "Loose"});
        m_lines[g].SubclassDlgItem(static_cast<UINT>(ids.line), this);
        m_multipliers[g].SubclassDlgItem(static_cast<UINT>(ids.multiplier), this);
    }
    const BOOL result = CStudyDialog::OnInitDialog();
    for (const GroupIds& ids : kGroupIds)
        SetSpinRange(this, ids.atrSpin, kMinLength, kMaxLength);
    SetSpinRange(this, kRecentCountSpinId, kMinLength, kMaxLength);
    for (CDualMarkerEdit& line : m_lines)
        line.SetBackground(chartBackground);
    // Made visible explicitly; a template without this control is accepted.
    if (CWnd* heikinAshi = GetDlgItem(kHeikinAshiId))
        heikinAshi->ShowWindow(SW_SHOW);
    // Binds the pens by the same path that a later reload of the settings takes.
    OnBlockReloaded();
    return result;
}

void CDlgPropEWTP::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    for (size_t g = 0; g < static_cast<size_t>(kGroups); ++g)
    {
        const GroupIds& ids = kGroupIds[g];
        EWTPSetupSettings& kind = kinds[static_cast<size_t>(ids.kind)];
        DDX_Check(dx, ids.show, kind.show);
        DDX_Text(dx, ids.atrLength, kind.atrLength);
        // Each range check comes right after its own field's exchange, since a failed check
        // returns the user to the control exchanged last.
        DDV_MinMaxInt(dx, kind.atrLength, kMinLength, kMaxLength);
        // A multiple of the average true range.
        DDX_EditNumber(dx, m_multipliers[g], kind.multiplier);
        DDV_MinMaxDouble(dx, kind.multiplier, 0.0, 100.0);
        DDX_Check(dx, ids.lines, kind.lines);
        DDX_Check(dx, ids.zones, kind.zones);
        ewtp_dialog::ExchangeIndex(dx, ids.confirmation, kind.mode);
        DDX_Check(dx, ids.trailingStop, kind.trailingStop);
        ewtp_dialog::ExchangeIndex(dx, ids.trailingMode, kind.trailingMode);
    }
    DDX_Check(dx, kHideOverlapsId, hideOverlaps);
    DDX_Check(dx, kConfirmedOnlyId, confirmedOnly);
    DDX_Check(dx, kShowRecentId, showRecent);
    DDX_Text(dx, kRecentCountId, recentCount);
    DDV_MinMaxInt(dx, recentCount, kMinLength, kMaxLength);
    DDX_Check(dx, kHeikinAshiId, heikinAshi);
    // Last, so that the followers receive the values just read, and only when saving, so that
    // filling the controls does not alter the settings.
    if (dx->m_bSaveAndValidate)
        FollowGroups(*this);
}

void CDlgPropEWTP::OnBlockReloaded()
{
    for (size_t g = 0; g < static_cast<size_t>(kGroups); ++g)
    {
        // The line control works on the pen inside kinds and gets the same one for both pen
        // arguments; after a reload it must be initialized and repainted to show the new style.
        CPenStyle* pen = &kinds[static_cast<size_t>(kGroupIds[g].kind)].pen;
        m_lines[g].Init(this, pen, pen);
        m_lines[g].Invalidate();
    }
}
