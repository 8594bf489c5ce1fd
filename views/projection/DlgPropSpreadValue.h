#pragma once
// The property dialog of the historical spread value study: its line.

#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"
#include "views/projection/SpreadValue.h"

class CDlgPropSpreadValue : public CStudyDialog, public SpreadValueProperties
{
public:
    static constexpr UINT kTemplateId = 4411;
    static constexpr int kLineId = 1016;

    explicit CDlgPropSpreadValue(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
