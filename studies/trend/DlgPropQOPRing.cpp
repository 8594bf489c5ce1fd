/*
 * Moves the Zone Rings settings between the controls and the fields inherited from
 * CQOPRingProperties, with one exchange for both directions.
 */
#include "studies/trend/DlgPropQOPRing.h"

#include "platform/dialogs/DataExchange.h"
#include "ui/controls/ThemedDialog.h"

CDlgPropQOPRing::CDlgPropQOPRing(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropQOPRing::OnInitDialog()
{
    const BOOL result = CStudyDialog::OnInitDialog();
    // DoDataExchange checks offset against the same two limits, so the spin and the check have to
    // change together.
    SetSpinRange(this, kOffsetSpinId, kMinOffset, kMaxOffset);
    return result;
}

void CDlgPropQOPRing::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_DoubleText(dx, kCalibrationId, calibration);
    // A share of the bar's range.
    DDV_MinMaxDouble(dx, calibration, 0, 1);
    DDX_Check(dx, kShowStatsId, showStats);
    DDX_Check(dx, kShowBandsId, showBands);
    DDX_Check(dx, kShowLabelsId, showLabels);
    DDX_Check(dx, kHideHitId, hideHit);
    DDX_Text(dx, kOffsetId, offset);
    DDV_MinMaxInt(dx, offset, kMinOffset, kMaxOffset);
}
