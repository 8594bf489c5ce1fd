#pragma once
// The property dialog of the adaptive moving average: its three periods and
// the line. It edits its own copy of the settings.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/KAMA.h"
#include "ui/controls/LineEdit.h"

class CDlgPropKAMA : public CStudyDialog, public CKAMAProperties
{
public:
    static constexpr UINT kTemplateId = 4487;
    static constexpr int kLineId = 1016;
    static constexpr int kEfficiencyId = 1072;
    static constexpr int kEfficiencySpinId = 1073;
    static constexpr int kFastId = 1074;
    static constexpr int kFastSpinId = 1075;
    static constexpr int kSlowId = 1972;
    static constexpr int kSlowSpinId = 1069;

    explicit CDlgPropKAMA(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
