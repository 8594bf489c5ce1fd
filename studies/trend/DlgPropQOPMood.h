#pragma once
// The property dialog of the Mood Gauge: the average's length and price
// field, the directional movement's and the true range's lengths, the
// distance block of the summary and the shortest run that counts. It edits
// its own copy of the settings.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/QOPMood.h"

class CDlgPropQOPMood : public CStudyDialog, public CQOPMoodProperties
{
public:
    static constexpr UINT kTemplateId = 4506;
    static constexpr int kSourceId = 1066;
    static constexpr int kEmaPeriodId = 1067;
    static constexpr int kEmaPeriodSpinId = 1068;
    static constexpr int kDIPeriodId = 1074;
    static constexpr int kDIPeriodSpinId = 1075;
    static constexpr int kATRPeriodId = 1972;
    static constexpr int kATRPeriodSpinId = 1069;
    static constexpr int kShowMaxDistanceId = 1035;
    static constexpr int kMinRunLengthId = 1078;
    static constexpr int kMinRunLengthSpinId = 1079;

    explicit CDlgPropQOPMood(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
