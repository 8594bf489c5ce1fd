#pragma once
// The property dialog of the on balance volume line: its pen.

#include "studies/classic/OBV.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropOBV : public CStudyDialog, public COBVProperties
{
public:
    static constexpr UINT kTemplateId = 195;
    static constexpr int kLineId = 1016;

    explicit CDlgPropOBV(CWnd* parent);

    CLineEdit& GetLineEdit() { return m_line; }

protected:
    BOOL OnInitDialog() override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
