#pragma once
// The property dialog of the cross reference zone: the zone colours and the
// entry and exit levels in standard deviations.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/CRZ.h"

class CDlgPropCRZ : public CStudyDialog, public CCRZProperties
{
public:
    static constexpr UINT kTemplateId = 4492;
    static constexpr int kLongColorId = 1085;
    static constexpr int kShortColorId = 1086;
    static constexpr int kThresholdId = 1895;
    static constexpr int kStopId = 1799;

    explicit CDlgPropCRZ(CWnd* parent);

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CColorComboBox m_longColor;
    CColorComboBox m_shortColor;
};
