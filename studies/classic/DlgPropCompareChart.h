#pragma once
// The property dialog of the comparative chart: the other symbol, bars
// and/or line, and the line's pen. It edits its own copy of the settings.

#include "studies/classic/CompareChart.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropCompareChart : public CStudyDialog, public CCompareChartProperties
{
public:
    static constexpr UINT kTemplateId = 1587;
    static constexpr int kSymbolId = 1002;
    static constexpr int kLineId = 1016;
    static constexpr int kDrawLineId = 1239;
    static constexpr int kDrawBarsId = 1715;

    explicit CDlgPropCompareChart(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
