/*
 * Edits the pivot count, swing type, display type, line and levels held in the inherited
 * properties, and disables the pivot controls while Use All is ticked. That state is set after the
 * first exchange, on a command from the box and after a reload. DoDataExchange moves the values
 * both ways and handles pivots whatever the box says.
 */
#include "studies/classic/DlgPropModMFI.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/classic/DlgPropMFI.h"
#include "studies/framework/StudyValueRanges.h"

CDlgPropModMFI::CDlgPropModMFI(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropModMFI::OnInitDialog()
{
    FillDisplayTypeCombo(this, kDisplayTypeId);
    // The list order fixes swingType, which is exchanged as an index: Weak 0, Medium 1, Strong 2.
    if (CWnd* combo = GetDlgItem(kSwingTypeId))
        for (const char* item : {"Weak", "Medium", "Strong"})
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    m_line.SubclassDlgItem(kLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kPivotsSpinId, kMinPivots, kMaxPivots);
    m_line.SetBackground(chartBackground);
    m_line.Init(this, &pen);
    // Comes after the base call, whose first exchange has set the tick that this depends on.
    EnablePivots();
    return result;
}

BOOL CDlgPropModMFI::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Commands from this box end here and do not reach the base.
    if (LOWORD(wParam) == kUseAllId)
    {
        EnablePivots();
        return TRUE;
    }
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropModMFI::EnablePivots()
{
    static constexpr int kPivotControls[] = {kPivotsId, kPivotsSpinId};
    EnableWhenUnchecked(this, kUseAllId, kPivotControls, 2);
}

void CDlgPropModMFI::DoDataExchange(CDataExchange* dx)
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

void CDlgPropModMFI::OnBlockReloaded()
{
    m_line.Init(this, &pen);
    m_line.Invalidate();
    EnablePivots();
}
