#pragma once
// The property dialog of Zone Rings: the indecision calibration, what is
// drawn (statistic, bands, labels, tested zones) and the empty bars kept
// right of the chart. It edits its own copy of the settings.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/QOPRing.h"

class CDlgPropQOPRing : public CStudyDialog, public CQOPRingProperties
{
public:
    static constexpr UINT kTemplateId = 4507;
    static constexpr int kCalibrationId = 1895;
    static constexpr int kShowStatsId = 1035;
    static constexpr int kShowBandsId = 1041;
    static constexpr int kShowLabelsId = 1044;
    static constexpr int kHideHitId = 1054;
    static constexpr int kOffsetId = 1193;
    static constexpr int kOffsetSpinId = 1194;

    explicit CDlgPropQOPRing(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
