/*
 * Edits the pivot count, swing type, speed, dLength, display type, bands and two line pens in the
 * dialog's own settings. OnInitDialog ends in OnBlockReloaded, so start-up and reload share one
 * path that hands over the pens and sets the state of the pivot controls.
 */
#include "studies/classic/DlgPropModStoch.h"

#include "platform/base/ControlMessages.h"
#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

namespace
{
// The index in this list is what swingType holds: Medium is 1.
constexpr const char* kModStochSwingTypes[] = {"Weak", "Medium", "Strong"};
} // namespace

CDlgPropModStoch::CDlgPropModStoch(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropModStoch::OnInitDialog()
{
    FillDisplayTypeCombo(this, kDisplayTypeId);
    if (CWnd* combo = GetDlgItem(kSwingTypeId))
        for (const char* item : kModStochSwingTypes)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    m_kLine.SubclassDlgItem(kKLineId, this);
    m_dLine.SubclassDlgItem(kDLineId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    SetSpinRange(this, kPivotsSpinId, kMinPivots, kMaxPivots);
    SetSpinRange(this, kSpeedSpinId, kMinLength, kMaxLength);
    SetSpinRange(this, kDLengthSpinId, kMinLength, kMaxLength);
    m_kLine.SetBackground(chartBackground);
    m_dLine.SetBackground(chartBackground);
    // Must follow the base call: EnablePivots, reached from here, needs the tick that the first
    // exchange puts in the box.
    OnBlockReloaded();
    return result;
}

BOOL CDlgPropModStoch::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The state goes by the box itself, so the pivot controls change at once, before an exchange
    // updates useAll.
    if (LOWORD(wParam) == kUseAllId && HIWORD(wParam) == BN_CLICKED)
        EnablePivots();
    return CStudyDialog::OnCommand(wParam, lParam);
}

void CDlgPropModStoch::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kPivotsId, pivots);
    // Checked even while Use All disables the edit, so a count outside the range is still refused.
    DDV_MinMaxInt(dx, pivots, kMinPivots, kMaxPivots);
    DDX_Check(dx, kUseAllId, useAll);
    DDX_CBIndex(dx, kSwingTypeId, swingType);
    DDX_Text(dx, kSpeedId, speed);
    DDV_MinMaxInt(dx, speed, kMinLength, kMaxLength);
    DDX_Text(dx, kDLengthId, dLength);
    DDV_MinMaxInt(dx, dLength, kMinLength, kMaxLength);
    DDX_CBIndex(dx, kDisplayTypeId, displayType);
    DDX_Text(dx, kUpperId, upperLevel, kPercentBandRange);
    DDX_Text(dx, kLowerId, lowerLevel, kPercentBandRange);
    DDX_ColorCombo(dx, kUpperColorId, m_upperColor);
    DDX_ColorComboValue(dx, kUpperColorId, upperColor);
    DDX_ColorCombo(dx, kLowerColorId, m_lowerColor);
    DDX_ColorComboValue(dx, kLowerColorId, lowerColor);
}

void CDlgPropModStoch::OnBlockReloaded()
{
    m_kLine.Init(this, &kPen);
    m_dLine.Init(this, &dPen);
    m_kLine.Invalidate();
    m_dLine.Invalidate();
    EnablePivots();
}

void CDlgPropModStoch::EnablePivots()
{
    static constexpr int kPivotControls[] = {kPivotsId, kPivotsSpinId};
    EnableWhenUnchecked(this, kUseAllId, kPivotControls, 2);
}
