/*
 * Moves the Mood Gauge settings between the controls and the fields inherited from
 * CQOPMoodProperties. DoDataExchange serves both directions, and OnInitDialog prepares the list
 * before that exchange and the spins after it.
 */
#include "studies/trend/DlgPropQOPMood.h"

#include "platform/dialogs/DataExchange.h"

CDlgPropQOPMood::CDlgPropQOPMood(CWnd* parent) : CStudyDialog(kTemplateId, parent) {}

BOOL CDlgPropQOPMood::OnInitDialog()
{
    // The list is filled before the first exchange selects the stored field.
    FillPriceFieldCombo(this, kSourceId);
    const BOOL result = CStudyDialog::OnInitDialog();
    // These limits repeat the range checks in DoDataExchange. Change both together, or a spin
    // could step to a number that the check then refuses.
    for (const int spin : {kEmaPeriodSpinId, kATRPeriodSpinId, kDIPeriodSpinId})
        SetSpinRange(this, spin, kMinPeriod, kMaxPeriod);
    SetSpinRange(this, kMinRunLengthSpinId, kMinRunLength, kMaxRunLength);
    return result;
}

void CDlgPropQOPMood::DoDataExchange(CDataExchange* dx)
{
    CStudyDialog::DoDataExchange(dx);
    DDX_Text(dx, kEmaPeriodId, emaPeriod);
    DDV_MinMaxInt(dx, emaPeriod, kMinPeriod, kMaxPeriod);
    DDX_CBIndex(dx, kSourceId, source);
    DDX_Text(dx, kDIPeriodId, diPeriod);
    DDV_MinMaxInt(dx, diPeriod, kMinPeriod, kMaxPeriod);
    DDX_Text(dx, kATRPeriodId, atrPeriod);
    DDV_MinMaxInt(dx, atrPeriod, kMinPeriod, kMaxPeriod);
    DDX_Check(dx, kShowMaxDistanceId, showMaxDistance);
    DDX_Text(dx, kMinRunLengthId, minRunLength);
    DDV_MinMaxInt(dx, minRunLength, kMinRunLength, kMaxRunLength);
}
