#pragma once
// The property dialog of the projected spread value study: its line.

#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"
#include "views/projection/ProjectedSpreadValue.h"

class CDlgPropProjectedSpreadValue : public CStudyDialog, public CProjectedSpreadValueProperties
{
public:
    static constexpr UINT kTemplateId = 4408;
    static constexpr int kLineId = 1016;

    explicit CDlgPropProjectedSpreadValue(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
