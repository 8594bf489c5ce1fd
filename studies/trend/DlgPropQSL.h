#pragma once
// The property dialog of the strength levels: the four level lines, the
// estimate of the next higher time frame with its methods, and the neutral
// and extension colours.

#include "chart/ColorComboBox.h"
#include "studies/framework/StudyDialog.h"
#include "studies/trend/QSL.h"
#include "ui/controls/LineEdit.h"

#include <array>

class CDlgPropQSL : public CStudyDialog, public CQSLProperties
{
public:
    static constexpr UINT kTemplateId = 4488;
    static constexpr int kLevelCheckIds[4] = {1035, 1038, 1041, 1044};
    static constexpr int kEstimateId = 1054;
    static constexpr int kIntradayMethodId = 4506;
    static constexpr int kDailyMethodId = 4509;
    // The four level lines, then the estimate line.
    static constexpr int kLineIds[5] = {2167, 1017, 1018, 1021, 1022};
    static constexpr int kNeutralColorId = 1846;
    static constexpr int kExtensionColorId = 1086;

    explicit CDlgPropQSL(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    std::array<CLineEdit, 5> m_lines;
    CColorComboBox m_neutralColor;
    CColorComboBox m_extensionColor;
};
