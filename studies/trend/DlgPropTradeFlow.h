#pragma once
// The property dialog of the trade flow: the bin size (from the ATR or the
// user's range), how the bars are scaled, the six colours, the column width
// and the empty slots kept right of the last bar.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/TradeFlow.h"

#include <array>

class CDlgPropTradeFlow : public CStudyDialog, public CTradeFlowProperties
{
public:
    static constexpr UINT kTemplateId = 4505;
    static constexpr int kAutoRangeId = 4540;
    static constexpr int kAtrPeriodId = 1067;
    static constexpr int kAtrPeriodSpinId = 1068;
    static constexpr int kUserRangeId = 1798;
    static constexpr int kScaleModeId = 4050;
    static constexpr int kDisplayDifferenceId = 1968;
    // Current ask, current bid, previous ask, previous bid, background, text.
    static constexpr std::array<int, 6> kColorIds = {1085, 1086, 1087, 1088, 1089, 1090};
    static constexpr int kWidthFactorId = 1972;
    static constexpr int kWidthFactorSpinId = 1069;
    static constexpr int kOffsetId = 1193;
    static constexpr int kOffsetSpinId = 1194;

    explicit CDlgPropTradeFlow(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    std::array<CColorComboBox, 6> m_colors;
};
