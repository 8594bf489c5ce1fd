#pragma once
// The property dialog of the Dravik bullish vertical spreads: the bar
// windows of the breakout, the most recent setups, which setups and targets
// show, the swing choice and the two lines. It edits its own copy of the
// settings; it has no "Apply".

#include "studies/classic/DravikBVS.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropDravikBVS : public CStudyDialog, public CDravikBVSProperties
{
public:
    static constexpr UINT kTemplateId = 1782;
    static constexpr int kUpLineId = 1016;
    static constexpr int kDownLineId = 1017;
    static constexpr int kMinBarsSpinId = 1782;
    static constexpr int kMaxBarsSpinId = 1783;
    static constexpr int kMinBarsId = 1784;
    static constexpr int kMaxBarsId = 1785;
    static constexpr int kShowTarget1Id = 1788;
    static constexpr int kShowTarget2Id = 1789;
    static constexpr int kShowUpsId = 1792;
    static constexpr int kShowDownsId = 1793;
    static constexpr int kStrongTrendId = 1794;
    static constexpr int kUseAllPivotsId = 1795;
    static constexpr int kOnlyRecentId = 1814;
    static constexpr int kRecentSpinId = 1816;
    static constexpr int kRecentId = 1817;
    static constexpr int kApplyMinPercentId = 1837;

    explicit CDlgPropDravikBVS(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_upLine;
    CLineEdit m_downLine;
};
