#pragma once
// The property dialog of V Trend: the pens of both sides and the transition
// markers. It edits its own copy of the settings; the stop's periods and
// multiplier are not shown and pass through unchanged.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/QSUTrend.h"
#include "ui/controls/LineEdit.h"

class CDlgPropQSUTrend : public CStudyDialog, public CQSUTrendProperties
{
public:
    static constexpr UINT kTemplateId = 4485;
    static constexpr int kUpLineId = 1016;
    static constexpr int kDownLineId = 1017;
    static constexpr int kMarkersId = 1020;
    static constexpr int kThicknessId = 4486;
    static constexpr int kThicknessSpinId = 4487;

    explicit CDlgPropQSUTrend(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_upLine;
    CLineEdit m_downLine;
};
