/*
 * Carries the parabolic settings between the dialog's controls and the block it inherits, passing
 * one range for all three acceleration values. The marker control works on the block's pen, so
 * both the opening and a reload go through OnBlockReloaded to bind and repaint it.
 */
#include "studies/classic/DlgPropParabolic.h"

#include "platform/dialogs/DataExchange.h"
#include "studies/framework/StudyValueRanges.h"

namespace dlgpropparabolic_ranges
{
// Acceleration factors: a share of the distance to the extreme per bar.
constexpr StudyValueRange kAccelerationRange{0.0001, 1.0};
} // namespace dlgpropparabolic_ranges

CDlgPropParabolic::CDlgPropParabolic(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropParabolic::OnInitDialog()
{
    m_marker.SubclassDlgItem(kMarkerId, this);
    const BOOL result = CStudyDialog::OnInitDialog();
    m_marker.SetBackground(chartBackground);
    OnBlockReloaded();
    return result;
}

void CDlgPropParabolic::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kStartId, start, dlgpropparabolic_ranges::kAccelerationRange);
    DDX_Text(dx, kMaxId, maximum, dlgpropparabolic_ranges::kAccelerationRange);
    DDX_Text(dx, kIncrementId, increment, dlgpropparabolic_ranges::kAccelerationRange);
}

void CDlgPropParabolic::OnBlockReloaded()
{
    // The marker gets the address of the pen in this dialog's own copy.
    m_marker.Init(this, &pen);
    m_marker.Invalidate();
}
