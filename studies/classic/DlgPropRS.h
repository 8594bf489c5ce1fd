#pragma once
// The property dialog of the comparative relative strength: the other
// symbol, the method (whose first character is the operator), reverse and
// the line. It edits its own copy of the settings.

#include "studies/classic/RelativeStrength.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropRS : public CStudyDialog, public CRelativeStrengthProperties
{
public:
    static constexpr UINT kTemplateId = 1557;
    static constexpr int kSymbolId = 1002;
    static constexpr int kLineId = 1016;
    static constexpr int kMethodId = 1263;
    static constexpr int kReverseId = 1264;

    explicit CDlgPropRS(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    // The method list shows the operator; taking the data makes the selected
    // item's first character the operator, so a saved default file holds it.
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
};
