#pragma once
// The property dialog of the trend strength study: the level whose trend is
// shown and the medium or long trend. It edits its own copy of the settings.

#include "studies/framework/StudyDialog.h"
#include "studies/trend/StrengthStudy.h"

class CDlgPropStrength : public CStudyDialog, public CStrengthStudyProperties
{
public:
    static constexpr UINT kTemplateId = 1570;
    static constexpr int kLevelId = 1675;
    static constexpr int kDisplayId = 1682;

    explicit CDlgPropStrength(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};
