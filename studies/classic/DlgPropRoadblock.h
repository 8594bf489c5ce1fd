#pragma once
// The property dialog of the roadblock study: the colours of the high and
// low blocks and the audible alert. It edits its own copy of the settings.

#include "chart/ColorComboBox.h"
#include "studies/classic/Roadblock.h"
#include "studies/framework/StudyDialog.h"

class CDlgPropRoadblock : public CStudyDialog, public CRoadblockProperties
{
public:
    static constexpr UINT kTemplateId = 1571;
    static constexpr int kHighColorId = 1646;
    static constexpr int kLowColorId = 1647;
    static constexpr int kAlertId = 1652;

    explicit CDlgPropRoadblock(CWnd* parent);

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CColorComboBox m_highColor;
    CColorComboBox m_lowColor;
};
