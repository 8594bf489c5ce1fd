/*
 * Links the controls of the swing-based RSI to the settings the dialog inherits. The lists and the
 * line editor are set up before the base initialisation shows the values; EnablePivots then
 * follows the Use All box at start-up, on a click and after a reload. Ticking the box only
 * disables the pivot controls and does not clear the count.
 */
#include "studies/classic/DlgPropModRSI.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

namespace
{
// swingType is the index into this list, from 0 for Weak to 2 for Strong, so reordering would
// change the meaning of existing values.
constexpr const char* kModRSISwingTypes[] = {"Weak", "Medium", "Strong"};
} // namespace

CDlgPropModRSI::CDlgPropModRSI(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropModRSI::OnInitDialog()
{
    FillDisplayTypeCombo(this, kDisplayTypeId);
    if (CWnd* combo = GetDlgItem(kSwingTypeId))
        for (const char* item : kModRSISwingTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kPivotsSpinId, kMinPivots, kMaxPivots);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    EnablePivots();
    return result;
}

BOOL CDlgPropModRSI::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only a click counts, and the message still goes on to the base class.
    if (LOWORD(wParam) == kUseAllId && HIWORD(wParam) == BN_CLICKED)
        EnablePivots();
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropModRSI::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kPivotsId, pivots);
    DDV_MinMaxInt(dx, pivots, kMinPivots, kMaxPivots);
    DDX_Check(dx, kUseAllId, useAll);
    DDX_CBIndex(dx, kSwingTypeId, swingType);
    DDX_CBIndex(dx, kDisplayTypeId, displayType);
    DDX_Text(dx, kUpperId, upperLevel, kPercentBandRange);
    DDX_Text(dx, kLowerId, lowerLevel, kPercentBandRange);
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
}

void CDlgPropModRSI::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
    EnablePivots();
}

void CDlgPropModRSI::EnablePivots()
{
    static constexpr int kPivotControls[] = {kPivotsId, kPivotsSpinId};
    // The 2 is the number of entries in kPivotControls and must change with it.
    EnableWhenUnchecked(this, kUseAllId, kPivotControls, 2);
}
