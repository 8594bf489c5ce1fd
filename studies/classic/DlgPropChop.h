#pragma once
// The property dialog of the choppiness index: length (1..1000), display
// type, the line and the two bands with their colours. It edits its own copy
// of the settings.

#include "chart/ColorComboBox.h"
#include "studies/classic/Choppiness.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropChop : public CStudyDialog, public CChoppinessProperties
{
public:
    static constexpr UINT kTemplateId = 220;
    static constexpr int kLineId = 1016;
    static constexpr int kDisplayTypeId = 1032;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kUpperId = 1035;
    static constexpr int kLowerId = 1036;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kLengthId = 1067;
    static constexpr int kLengthSpinId = 1068;

    explicit CDlgPropChop(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    CLineEdit m_line;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
