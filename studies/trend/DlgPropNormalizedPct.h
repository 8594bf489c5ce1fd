#pragma once
// The property dialog of the normalized percentages: the chart line, the
// other symbol (or the chart's own) with its line, and the zero line's
// colour. It edits its own copy of the settings.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/NormalizedPct.h"
#include "ui/controls/LineEdit.h"

class CDlgPropNormalizedPct : public CStudyDialog, public CNormalizedPctProperties
{
public:
    static constexpr UINT kTemplateId = 4483;
    static constexpr int kSymbolId = 1002;
    static constexpr int kChartLineId = 1016;
    static constexpr int kCompareLineId = 1017;
    static constexpr int kZeroColorId = 1048;
    static constexpr int kUseUnderlyingId = 1954;

    explicit CDlgPropNormalizedPct(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    // The symbol is typed only while the chart's own symbol is not used.
    void EnableSymbol();

    CLineEdit m_chartLine;
    CLineEdit m_compareLine;
    CColorComboBox m_zeroColor;
};
