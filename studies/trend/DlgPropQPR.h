#pragma once
// The property dialog of the pattern reversal: the pattern's bar counts, the
// ATR and hard stop, the QOsc confirmation, the zone colours and thickness,
// and the alert.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/QPR.h"

class CDlgPropQPR : public CStudyDialog, public CQPRProperties
{
public:
    static constexpr UINT kTemplateId = 4499;
    static constexpr int kTrendLengthId = 1972;
    static constexpr int kTrendStopId = 2181;
    static constexpr int kReversalLengthId = 1076;
    static constexpr int kSignalLengthId = 1078;
    static constexpr int kAtrLengthId = 1081;
    static constexpr int kHardStopId = 1611;
    static constexpr int kLength1Id = 1072;
    static constexpr int kLength2Id = 1074;
    static constexpr int kTypeId = 1080;
    static constexpr int kSourceId = 1066;
    static constexpr int kStdDevLengthId = 1019;
    static constexpr int kLongStdDevId = 1964;
    static constexpr int kShortStdDevId = 1966;
    static constexpr int kLongColorId = 1085;
    static constexpr int kShortColorId = 1086;
    static constexpr int kThicknessId = 1047;
    static constexpr int kAudibleAlertId = 1652;

    explicit CDlgPropQPR(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CColorComboBox m_longColor;
    CColorComboBox m_shortColor;
};
