#pragma once
// The property dialog of the cycle RSI: swing type, the swing points
// averaged (or all of them), display type, the line and the bands. It edits
// its own copy of the settings.

#include "chart/ColorComboBox.h"
#include "studies/classic/ModRSI.h"
#include "studies/framework/StudyDialog.h"
#include "ui/controls/LineEdit.h"

class CDlgPropModRSI : public CStudyDialog, public CModRSIProperties
{
public:
    static constexpr UINT kTemplateId = 1568;
    static constexpr int kLineId = 1016;
    static constexpr int kDisplayTypeId = 1032;
    static constexpr int kSwingTypeId = 1033;
    static constexpr int kUpperColorId = 1034;
    static constexpr int kUpperId = 1035;
    static constexpr int kLowerId = 1036;
    static constexpr int kLowerColorId = 1037;
    static constexpr int kPivotsId = 1078;
    static constexpr int kPivotsSpinId = 1079;
    static constexpr int kUseAllId = 1570;

    explicit CDlgPropModRSI(CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnBlockReloaded() override;

private:
    void EnablePivots();

    CLineEdit m_line;
    CColorComboBox m_upperColor;
    CColorComboBox m_lowerColor;
};
